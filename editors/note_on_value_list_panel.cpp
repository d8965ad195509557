/*
 * Builds two number fields and a text editor, then carries changes both ways between them and the
 * module's parameters. User edits come in through valueChanged and textChanged, which write to a
 * parameter and then fire its update. Changes on the module's side come in through
 * parametersChanged, which writes to the controls instead. shownMin_ and shownMax_ hold the bounds
 * last put on show, so a refresh touches a field only if its bound differs.
 */
#include "editors/note_on_value_list_panel.h"

#include <algorithm>

#include "containers/cz01_text_display.h"
#include "model/parameter.h"
#include "modules/midigen/midi_note_converters.h"
#include "toolkit/view_container.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// Used with both signs as the limits of the fields, so wide that refusing a bound is left to
// setRangeMin and setRangeMax.
constexpr double kFullRange = 3.4028234663852886e38;

}  // namespace

KORVANE_PANEL_SIZE_HANDLER(MIDINoteOnToValueListGUI)

MIDINoteOnToValueListGUI::MIDINoteOnToValueListGUI(MIDINoteOnToValueList* module,
                                                   wxWindow* parent)
    : ToolkitPanel(parent), module_(module) {
  minId_ = nextControlId();
  maxId_ = nextControlId();
  listId_ = nextControlId();
  output_ = module_->getParameter(MIDINoteOnToValueList::kModulationId);
  // Without an output parameter both fields show 0, and valueChanged then ignores their edits.
  shownMin_ = output_ != nullptr ? output_->getRangeMin() : 0.0;
  shownMax_ = output_ != nullptr ? output_->getRangeMax() : 0.0;
  buildFrame(kWidth, kHeight);

  const UIStyles& styles = panelStyles();
  const std::string_view style = styles.currentStyleName();
  CFontDesc* font = panelFont(0);
  // Both labels take the wider width L, which fixes every position in the row. With L = 24 the
  // labels start at 10 and 94 and the 40-unit fields at 44 and 128, so the row ends at 168 of 220.
  const double L = std::max(panelLabelWidth(font, "Min"), panelLabelWidth(font, "Max"));
  const double h = panelTextHeight(font, "Max");

  TextDisplayDesc field;
  styles.fillTextDisplayStyle(field, style, 1, 1.0);
  field.format = "%g";
  field.editFormat = "%lf";
  field.minValue = -kFullRange;
  field.maxValue = kFullRange;
  auto addField = [&](double left, int32_t tag, double value) {
    TextDisplayDesc d = field;
    d.viewRect = CRect(left, 8, left + 40, 8 + h);
    d.initialValue = value;
    return addTextDisplay(d, this, tag, value);
  };
  addLabel(CRect(10, 8, L + 10, 8 + h), "Min");
  minField_ = addField(L + 20, minId_, shownMin_);
  addLabel(CRect(L + 70, 8, 2 * L + 70, 8 + h), "Max");
  maxField_ = addField(2 * L + 80, maxId_, shownMax_);

  TextEditorDesc editor;
  styles.fillTextEditorStyle(editor, style, 1, 1.0);
  // The editor starts 8 units below the fields. With h = 14 it spans 30 to 330 and leaves 10 units
  // of kHeight free; a larger font moves it down without shrinking it.
  editor.viewRect = CRect(10, h + 16, 210, h + 316);
  editor.textRect = CRect(0, 0, 200, 300);
  editor.fontColor = panelColour(kStyleLabelFont, 1);
  editor.fillColor = kPanelClearWhite;
  editor.editOnClick = true;
  editor.multiLine = true;
  editor.writable = true;
  editor.multiLineEdit = true;
  listEditor_ = new CTextEditor(editor, listId_);
  // The text goes in before the listener is set, so this first fill can't come back as an edit.
  listEditor_->setText(parameterText(module_->getParameter(MIDINoteOnToValueList::kValuesId)));
  listEditor_->setTextListener(this);
  listEditor_->setWantsFocus(true);
  getContainer()->addView(listEditor_);
}

void MIDINoteOnToValueListGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  if ((tag != minId_ && tag != maxId_) || output_ == nullptr) return;
  const bool isMin = tag == minId_;
  const double v = control->getValue();
  if (v == (isMin ? output_->getRangeMin() : output_->getRangeMax())) return;
  if (isMin ? output_->setRangeMin(v) : output_->setRangeMax(v)) {
    (isMin ? shownMin_ : shownMax_) = v;
    // The shown bound already holds v here, so a parametersChanged that follows finds the same
    // number and leaves the field alone.
    module_->fireParameterUpdate(output_, true);
    return;
  }
  control->setValueSilently(isMin ? output_->getRangeMin() : output_->getRangeMax());
  control->invalid();
}

void MIDINoteOnToValueListGUI::textChanged(CTextEditor* editor, const std::string& text) {
  if (editor != listEditor_) return;
  Parameter* values = module_->getParameter(MIDINoteOnToValueList::kValuesId);
  // This comparison also ends the round trip if the setText in parametersChanged is reported back
  // as an edit.
  if (values == nullptr || text == parameterText(values)) return;
  values->setValue(text);
  module_->fireParameterUpdate(values, true);
}

void MIDINoteOnToValueListGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    if (id == MIDINoteOnToValueList::kModulationId && output_ != nullptr) {
      if (output_->getRangeMin() != shownMin_) {
        shownMin_ = output_->getRangeMin();
        minField_->setValueSilently(shownMin_);
        minField_->invalid();
      }
      if (output_->getRangeMax() != shownMax_) {
        shownMax_ = output_->getRangeMax();
        maxField_->setValueSilently(shownMax_);
        maxField_->invalid();
      }
    } else if (id == MIDINoteOnToValueList::kValuesId) {
      listEditor_->setText(parameterText(module_->getParameter(id)));
      listEditor_->invalid();
    }
  }
}

namespace {
// The cast from void* is right only if the caller passed a wxWindow*; a pointer to another type
// must be converted to wxWindow* first.
ContainedGUI* newValueListPanel(MIDINoteOnToValueList* module, void* parent) {
  return new MIDINoteOnToValueListGUI(module, static_cast<wxWindow*>(parent));
}
}  // namespace

void installNoteOnValueListPanels() {
  setMIDINoteOnToValueListEditorFactory(&newValueListPanel);
}

void clearNoteOnValueListPanels() { setMIDINoteOnToValueListEditorFactory(nullptr); }

}  // namespace korvane
