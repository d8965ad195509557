/*
 * Builds a small modal window of controls, seeds them from a polyphonic group when the module is
 * one, and copies each later change into plain integer members. Controls are told apart by tag
 * alone: the constructor hands out the tags, and valueChanged() switches on them and either
 * updates a member or ends the run with a result code. The module itself is only read here. The
 * Retrigger button depends on the voice count, so both functions apply the same test for one
 * voice.
 */
#include "dialogs/polyphony_config_dialog.h"

#include <array>

#include "board/board_dialogs.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "engine/poly_group.h"
#include "toolkit/font.h"
#include "toolkit/option_menu2.h"
#include "toolkit/view_container.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// The position in the list is the value exchanged with the group, so "Lowest" is 2; reordering the
// entries would change what existing numbers mean.
constexpr std::array<const char*, 4> kNoteProtectionNames = {"None", "All", "Lowest", "Highest"};
constexpr std::array<const char*, 5> kStealingPriorityNames = {
    "Arbitrary", "Quietest", "Closest to new", "Oldest", "Newest"};

}  // namespace

PolyphonyConfigDialog::PolyphonyConfigDialog(wxWindow* parent, Zimble* module)
    : ToolkitModalDialog(parent, "Polyphonic Adapter", 250, 200), module_(module) {
  // The cast yields null for a plain group, and the member defaults then stay: 12 voices, the
  // first entry of both menus, retrigger off.
  auto* poly = dynamic_cast<PolyphonicZimble*>(module_);
  if (poly != nullptr) {
    voices_ = int(poly->getPolyphony());
    noteProtection_ = poly->getNoteProtection();
    stealingPriority_ = poly->getStealingPriority();
    retrigger_ = poly->getRetrigger() ? 1 : 0;
  }

  UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();

  addLabel("Number of Voices", CRect(10, 8, 110, 28));
  addKnob(CRect(120, 8, 140, 28), 1, 128, 12, voices_, this, kVoicesTag);

  // Generic in names because the two arrays have different lengths, 4 and 5, and therefore
  // different types.
  auto addMenu = [&](const CRect& rect, int32_t tag, const auto& names, int current) {
    auto* menu = new COptionMenu2(rect, this, tag);
    for (const char* name : names) menu->addEntry(name);
    menu->setFont(styles->getFont(style, 0, 1.0));
    menu->setFontColor(styles->getColour(style, kStyleLabelFont, 1));
    menu->setHoverFontColor(styles->getColour(style, kStyleLabelFontHL, 1));
    menu->setBackColor(styles->getColour(style, kStyleValueOff, 0));
    menu->setHoverBackColor(styles->getColour(style, kStyleValueOffHL, 0));
    menu->setRoundRectRatio(float(styles->getProperty(style, kStylePropertyOnOffRoundedRectRatio)));
    menu->setHoriAlign(1);
    menu->setCurrent(current);
    content()->addView(menu);
  };
  addLabel("Note Protection", CRect(10, 36, 110, 56));
  addMenu(CRect(120, 36, 220, 56), kNoteProtectionTag, kNoteProtectionNames, noteProtection_);
  addLabel("Stealing priority", CRect(10, 64, 110, 84));
  addMenu(CRect(120, 64, 220, 84), kStealingPriorityTag, kStealingPriorityNames,
          stealingPriority_);

  OnOffButtonDesc retrigger;
  styles->fillOnOffButtonStyle(retrigger, style, 1, 1.0);
  retrigger.viewRect = CRect(120, 92, 220, 112);
  retrigger.shapeRect = CRect(0, 0, 100, 20);
  retrigger.titleRect = CRect(0, 0, 100, 20);
  retrigger.title = "Retrigger";
  retrigger.initialValue = float(retrigger_);
  auto* button = new CZ01OnOffButton(retrigger, this, kRetriggerTag);
  button->setValue(retrigger_);
  button->setActive(voices_ == 1);
  content()->addView(button);
  // Kept because valueChanged() must switch the button when the voice count changes.
  retriggerButton_ = button;

  addTextButton(CRect(10, 136, 110, 156), "UnPolyphonize", this, kUnpolyphonizeTag)
      ->setActive(poly != nullptr);
  addTextButton(CRect(120, 136, 170, 156), "OK", this, kOkTag);
  addTextButton(CRect(180, 136, 230, 156), "Cancel", this, kCancelTag);
  finishConstruction();
}

void PolyphonyConfigDialog::valueChanged(CControl* control) {
  if (control == nullptr) return;
  const double value = control->getValue();
  switch (int32_t(control->getTag())) {
    case kVoicesTag:
      voices_ = int(value);
      // Leaving one voice disables the button but keeps retrigger_: switched on and then taken to
      // 2 voices, getRetrigger() still returns 1.
      retriggerButton_->setActive(voices_ == 1);
      retriggerButton_->invalid();
      break;
    case kNoteProtectionTag:
      noteProtection_ = int(value);
      break;
    case kStealingPriorityTag:
      stealingPriority_ = int(value);
      break;
    case kRetriggerTag:
      retrigger_ = value == 1.0 ? 1 : 0;
      break;
    case kUnpolyphonizeTag:
      // A value of 0 is ignored here and in the two cases below, so only a button's pressed state
      // ends the run.
      if (value != 0) finish(kPolyphonyUnpolyphonize);
      break;
    case kOkTag:
      if (value != 0) finish(kDialogConfirmed);
      break;
    case kCancelTag:
      if (value != 0) finish(kDialogCancelled);
      break;
    default:
      break;
  }
}

// clang-format off
wxBEGIN_EVENT_TABLE(PolyphonyConfigDialog, ModalDialog)
  EVT_MENU(wxID_OK, PolyphonyConfigDialog::OnOK)
  EVT_SIZE(PolyphonyConfigDialog::OnSize)
  EVT_ACTIVATE(PolyphonyConfigDialog::OnActivate)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
