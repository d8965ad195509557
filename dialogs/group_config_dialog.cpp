#include "dialogs/group_config_dialog.h"

#include <algorithm>

#include "controls/cz01_knob.h"
#include "engine/zimble_group.h"
#include "toolkit/draw_shape.h"
#include "toolkit/view_container.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr double kGroupDialogWidth = 510;
constexpr double kGroupDialogHeight = 360;

// The port kind behind each knob of a row, left to right.
constexpr std::array<PortKind, 5> kGroupKnobKinds = {PortKind::Sample, PortKind::MIDI,
                                                     PortKind::Discrete, PortKind::Frequency,
                                                     PortKind::Magnitude};
constexpr std::array<const char*, 5> kGroupKnobLabels = {"Samples", "MIDI", "Discrete",
                                                         "Frequencies", "Magnitudes"};
// Label and knob columns of a row: label left, label right, knob left.
constexpr std::array<std::array<double, 3>, 5> kGroupKnobColumns = {
    {{10, 60, 70}, {100, 150, 160}, {190, 240, 250}, {280, 350, 360}, {390, 460, 470}}};

CColor lightenedBy20Percent(const CColor& c) {
  auto up = [](uint8_t v) { return uint8_t(std::min(255.0, v * 1.2)); };
  return CColor(up(c.red), up(c.green), up(c.blue), c.alpha);
}

}  // namespace

GroupConfigDialog::GroupConfigDialog(wxWindow* parent, ZimbleGroup* group)
    : ToolkitModalDialog(parent, "Group Properties", kGroupDialogWidth, kGroupDialogHeight),
      group_(group) {
  if (group_ != nullptr) {
    counts_ = ChannelCounts::ofPorts(*group_);
    if (!group_->channelsConfigured()) {
      for (int side = ChannelCounts::kInputs; side <= ChannelCounts::kOutputs; ++side) {
        counts_.set(PortKind::Sample, side, 2);
        counts_.set(PortKind::MIDI, side, 1);
      }
    }
    name_ = group_->getName();
    author_ = group_->getAuthor();
    displayPath_ = group_->getDisplayPath();
    group_->getVersion(versionMajor_, versionMinor_);
  }
  buildContent();
  finishConstruction();
}

void GroupConfigDialog::buildContent() {
  UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  const CColor rowColour =
      lightenedBy20Percent(styles->getColour(style, kStyleContainerBackground, 1));
  const double roundRatio = styles->getProperty(style, kStylePropertyOnOffRoundedRectRatio);

  for (int side = ChannelCounts::kInputs; side <= ChannelCounts::kOutputs; ++side) {
    const double top = side == ChannelCounts::kInputs ? 8 : 83;
    addLabel(side == ChannelCounts::kInputs ? "Inputs" : "Outputs",
             CRect(10, top, 110, top + 15));
    const CRect band(4, top + 15, 500, top + 67);
    auto* shape = new CDrawShape(band);
    shape->setKind(CDrawShape::kRoundRect);
    shape->setRoundRectFactor(float(roundRatio * std::min(band.getWidth(), band.getHeight())));
    shape->setDrawStyle(kDrawFilled);
    shape->setFillColor(rowColour);
    content()->addDrawShape(shape);

    const double y = top + 31;
    for (size_t i = 0; i < kGroupKnobKinds.size(); ++i) {
      const auto& column = kGroupKnobColumns[i];
      addLabel(kGroupKnobLabels[i], CRect(column[0], y, column[1], y + 20));
      const double byDefault = kGroupKnobKinds[i] == PortKind::Sample ? 2 : 1;
      addKnob(CRect(column[2], y, column[2] + 20, y + 20), 0, 128, byDefault,
              counts_.get(kGroupKnobKinds[i], side), this,
              kFirstCountTag + int32_t(side * kGroupKnobKinds.size() + i));
    }
  }

  auto addEditor = [&](const CRect& rect, const std::string& text, int32_t tag) {
    TextEditorDesc desc;
    styles->fillTextEditorStyle(desc, style, 1, 1.0);
    desc.viewRect = rect;
    desc.textRect = CRect(0, 0, rect.getWidth(), rect.getHeight());
    auto* editor = new CTextEditor(desc, tag);
    editor->setText(text);
    editor->setTextListener(this);
    editor->setWantsFocus(true);
    content()->addView(editor);
  };
  addLabel("Name", CRect(10, 158, 60, 178));
  addEditor(CRect(70, 158, 190, 178), name_, kNameTag);
  addLabel("Author", CRect(200, 158, 250, 178));
  addEditor(CRect(260, 158, 340, 178), author_, kAuthorTag);

  addLabel("Version", CRect(10, 186, 60, 206));
  addKnob(CRect(70, 186, 90, 206), 0, 99, 1, versionMajor_, this, kVersionMajorTag);
  addLabel(".", CRect(90, 186, 100, 206));
  addKnob(CRect(100, 186, 120, 206), 0, 99, 1, versionMinor_, this, kVersionMinorTag);

  addLabel("Display path (use \\t as separator)", CRect(10, 214, 235, 234));
  addEditor(CRect(10, 242, 410, 262), displayPath_, kDisplayPathTag);

  const double left = (kGroupDialogWidth - 110) / 2;
  addTextButton(CRect(left, 294, left + 50, 314), "OK", this, kOkTag);
  addTextButton(CRect(left + 60, 294, left + 110, 314), "Cancel", this, kCancelTag);
}

void GroupConfigDialog::valueChanged(CControl* control) {
  if (control == nullptr) return;
  const auto tag = int32_t(control->getTag());
  const auto value = int32_t(control->getValue());
  const int32_t perSide = int32_t(kGroupKnobKinds.size());
  if (tag >= kFirstCountTag && tag < kFirstCountTag + 2 * perSide) {
    const int32_t index = tag - kFirstCountTag;
    counts_.set(kGroupKnobKinds[size_t(index % perSide)], index / perSide, value);
  } else if (tag == kVersionMajorTag) {
    versionMajor_ = uint16_t(value);
  } else if (tag == kVersionMinorTag) {
    versionMinor_ = uint16_t(value);
  } else if ((tag == kOkTag || tag == kCancelTag) && control->getValue() != 0) {
    finish(tag == kOkTag ? kDialogConfirmed : kDialogCancelled);
  }
}

void GroupConfigDialog::textChanged(CTextEditor* editor, const std::string& text) {
  if (editor == nullptr) return;
  switch (editor->getTag()) {
    case kNameTag:
      name_ = text;
      break;
    case kAuthorTag:
      author_ = text;
      break;
    case kDisplayPathTag:
      displayPath_ = text;
      break;
    default:
      break;
  }
}

// clang-format off
wxBEGIN_EVENT_TABLE(GroupConfigDialog, ModalDialog)
  EVT_MENU(wxID_OK, GroupConfigDialog::OnOK)
  EVT_SIZE(GroupConfigDialog::OnSize)
  EVT_ACTIVATE(GroupConfigDialog::OnActivate)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
