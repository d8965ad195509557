/*
 * Builds the control row and canvas of each table panel and keeps them in step with the module's
 * parameters in both directions. A user's action arrives in OnControl, which writes a parameter
 * and then reports it with notifyParameterEdited or setParameterValue. Changes made elsewhere
 * arrive in parametersChanged, which brings the widgets and the canvas up to date. The base class
 * holds the block of five control ids and the file choice. The media pool callbacks use that
 * choice unchecked, so each constructor creates it before it calls followMediaPool.
 */
#include "editors/table_panels.h"

#include <wx/sizer.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "editors/graph_settings_dialog.h"
#include "editors/table_canvas.h"
#include "media/media_pool.h"
#include "model/parameter.h"
#include "modules/control/lookup_table.h"
#include "modules/utility/fir_table.h"
#include "toolkit/clipboard_text.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kTablePanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;

// The first of count control ids of the frame (a panel outside a frame numbers its own).
int tableControlIds(EditorFrameServices* frame, int count) {
  // The panels add 0 to count - 1 to the result, so the ids have to be consecutive.
  // NewControlId(count) reserves such a run and returns its first id.
  return frame != nullptr ? int(frame->allocateControlIds(count))
                          : int(wxWindow::NewControlId(count));
}

// Parameter texts are UTF-8 while the widgets hold wxString. FromUTF8 returns an empty string for
// bytes that are not valid UTF-8.
wxString tableWx(const std::string& text) { return wxString::FromUTF8(text); }

// A null parameter gives an empty text, so the constructors can fill widgets from it without a
// check of their own.
std::string tableParameterText(const Parameter* parameter) {
  std::string text;
  if (parameter != nullptr) parameter->getValue(text);
  return text;
}

// A right-aligned label of the control row.
void addRowLabel(wxWindow* panel, wxSizer* row, const Parameter* parameter) {
  // Without a parameter an empty label is still added. The grid fills cell by cell, and a left-out
  // label would shift the controls after it by one column.
  const wxString name = parameter != nullptr ? tableWx(parameter->getName()) : wxString();
  row->Add(new StaticText(panel, wxID_ANY, name), 1, wxALIGN_RIGHT | wxLEFT, 5);
}

// A parameter's choice of the control row, filled with its choices; events to the handler.
template <class Panel>
Choice* addRowChoice(Panel* panel, wxSizer* row, int id, Parameter* parameter) {
  auto* choice = new Choice(panel, id, wxDefaultPosition, wxDefaultSize, wxArrayString());
  choice->setControlListener(panel, panel);
  // Entries are appended in the parameter's order, so entry k is choice k. The Interpolation
  // choice is set and read by index and depends on this.
  if (parameter != nullptr)
    for (const std::string& c : parameter->getChoices()) choice->Append(tableWx(c));
  choice->Bind(wxEVT_CHOICE, &Panel::OnControl, panel, id);
  row->Add(choice, 1, wxEXPAND | wxLEFT, 5);
  return choice;
}

// "Select file(s)" of the control row.
template <class Panel>
void addSelectFilesButton(Panel* panel, wxSizer* row, int id) {
  auto* button = new KButton(panel, id, "Select file(s)", false);
  // Button clicks are taken as wxEVT_MENU and end in the same OnControl as the choices, where the
  // id tells them apart.
  button->Bind(wxEVT_MENU, &Panel::OnControl, panel, id);
  row->Add(button, 0, wxLEFT, 5);
}

// The panel's sizer: the control row above the canvas, which grows.
void layOutTablePanel(wxWindow* panel, wxSizer* row, wxWindow* canvas) {
  // One column with gaps of 5: row 0 holds the controls, row 1 the canvas. Only row 1 and the
  // single column grow, so extra height goes to the canvas alone.
  auto* main = new wxFlexGridSizer(1, 5, 5);
  main->Add(row, 0, wxLEFT | wxTOP, 5);
  main->AddGrowableRow(1);
  main->AddGrowableCol(0);
  main->Add(canvas, 0, wxEXPAND | wxALL, 5);
  panel->SetSizer(main);
  // Makes the sizer's minimum the smallest size of the panel, so the row and canvas can't be
  // squeezed below what they ask for.
  main->SetSizeHints(panel);
  panel->Fit();
}

// The parameter id doubles as the point number, because the points of both tables occupy the ids
// from 0 on.
void showPointStatus(EditorFrameServices* frame, Zimble* module, int32_t id) {
  Parameter* p = module->getParameter(id);
  if (frame == nullptr || p == nullptr) return;
  std::string value;
  module->formatValue(p, value);
  // snprintf cuts a longer line to 159 characters and still terminates it, so the length of the
  // formatted value needs no check.
  char text[160];
  std::snprintf(text, sizeof text, "%s %d: %s", "Point", int(id), value.c_str());
  frame->setStatusText(text);
}

void removeChoiceEntry(Choice* choice, const std::string& name) {
  if (choice == nullptr) return;
  // The comparison respects case, so removing "Kick.wav" leaves "kick.wav" alone. One entry goes
  // per call: of two equal names, the second stays.
  const int index = choice->FindString(tableWx(name), true);
  if (index != wxNOT_FOUND) choice->Delete(unsigned(index));
}

}  // namespace

void alignChoiceWithParameter(Choice* choice, Parameter* parameter) {
  if (choice == nullptr || parameter == nullptr) return;
  const std::vector<std::string> choices = parameter->getChoices();
  const unsigned entries = choice->GetCount();
  // Missing entries go to the end, so the order can differ from the parameter's. The file choice
  // is therefore selected and read by text, not by index.
  if (entries < choices.size()) {
    for (const std::string& c : choices)
      if (choice->FindString(tableWx(c), true) == wxNOT_FOUND) choice->Append(tableWx(c));
  } else if (entries > choices.size()) {
    // Runs from the last entry to the first, because Delete moves the later entries down by one.
    // Testing i before the decrement ends the loop at 0 without the unsigned counter wrapping into
    // the body.
    for (unsigned i = entries; i-- > 0;) {
      const std::string entry(choice->GetString(i).utf8_str());
      if (std::find(choices.begin(), choices.end(), entry) == choices.end()) choice->Delete(i);
    }
  }
  // SetStringSelection fails when no entry has the text and would leave the former selection
  // standing, so that case clears it.
  if (!choice->SetStringSelection(tableWx(tableParameterText(parameter)))) choice->SetSelection(wxNOT_FOUND);
}

// ---- TablePanelBase -------------------------------------------------------------------------

TablePanelBase::TablePanelBase(Zimble* module, wxWindow* frameWindow)
    : wxPanel(frameWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, kTablePanelStyle, "panel"),
      owner(module),
      frame(editorFrameServicesOf(frameWindow)) {
  // Five ids cover both panels, whose highest offset is 4. The frame member is initialized before
  // this line runs, and the ids come from it when it exists.
  ids = tableControlIds(frame, 5);
  applySkinWindowBackground(this);
}

// The listener goes before the wxPanel base destroys the child widgets, so no pool callback can
// reach a deleted file choice.
TablePanelBase::~TablePanelBase() { MediaPool::instance()->removeListener(this, kMediaAudio); }

void TablePanelBase::followMediaPool() { MediaPool::instance()->addListener(this, kMediaAudio); }

void TablePanelBase::fileChosen(Parameter* fileParameter) {
  if (fileParameter == nullptr) return;
  // The entry's text is written rather than its index, since entries added or removed by the pool
  // can shift the indexes. Without a selection the text is empty.
  fileParameter->setValue(std::string(fileChoice->GetStringSelection().utf8_str()));
  notifyParameterEdited(owner, fileParameter);
}

void TablePanelBase::mediaAdded(const std::string&, const std::string& name, int kind) {
  // The entry is the pool's name for the file; the path is not used. The same name is what
  // mediaRemoved looks for and fileChosen writes.
  if (kind == kMediaAudio) fileChoice->Append(tableWx(name));
}

void TablePanelBase::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind == kMediaAudio) removeChoiceEntry(fileChoice, name);
}

// ---- GraphGUI -------------------------------------------------------------------------------

GraphGUI::GraphGUI(LookupTable* module, wxWindow* frameWindow)
    : TablePanelBase(module, frameWindow), module(module), size(module->getTableSize()) {
  // The clipboard buttons live in the frame's tool bar, not in this panel, so a panel without a
  // frame or bar has none.
  if (KToolBar* bar = frame != nullptr ? frame->getToolBar() : nullptr) {
    // The button order is the reverse of the id order: "From Clipboard" has offset 4 but comes
    // first.
    for (int k : {4, 3}) {
      auto* button =
          new KButton(bar, ids + k, k == 4 ? "From Clipboard" : "To Clipboard", false);
      bar->addButton(button);
      button->Bind(wxEVT_MENU, &GraphGUI::OnControl, this, ids + k);
    }
  }
  // Five columns hold the whole row: label, Interpolation, label, Audio File and the button.
  auto* row = new wxFlexGridSizer(5, 5, 5);
  // Parameter ids follow the table size: points take 0 to size - 1, interpolation is size and the
  // audio file size + 1. With 128 points these are 0 to 127, 128 and 129.
  Parameter* interpolationParameter = module->getParameter(size);
  Parameter* fileParameter = module->getParameter(size + 1);
  addRowLabel(this, row, interpolationParameter);
  interpolation = addRowChoice(this, row, ids, interpolationParameter);
  int32_t selected = 0;
  if (interpolationParameter != nullptr && interpolationParameter->getValue(selected))
    interpolation->SetSelection(selected);
  addRowLabel(this, row, fileParameter);
  fileChoice = addRowChoice(this, row, ids + 1, fileParameter);
  fileChoice->SetStringSelection(tableWx(tableParameterText(fileParameter)));
  addSelectFilesButton(this, row, ids + 2);

  canvas = new BaseGraphCanvas(this, module);
  canvas->setOwnerFrame(frame);
  layOutTablePanel(this, row, canvas);
  followMediaPool();
  // The window takes ownership of its drop target and deletes it, so the panel keeps no pointer.
  SetDropTarget(new MediaPoolDropTargetLookupTable(module));
}

void GraphGUI::OnControl(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == ids) {
    if (Parameter* p = module->getParameter(size)) {
      // The entry index is the parameter's value, which holds because the entries were filled in
      // the order of its choices.
      p->setValue(int32_t(interpolation->GetSelection()));
      notifyParameterEdited(module, p);
    }
  } else if (id == ids + 1) {
    fileChosen(module->getParameter(size + 1));
  } else if (id == ids + 2) {
    openMediaFiles(this, kMediaFilesAudio);
  } else if (id == ids + 3) {
    toClipboard();
  } else if (id == ids + 4) {
    fromClipboard();
  }
}

void GraphGUI::fromClipboard() {
  std::string text;
  if (!getClipboardText(text)) return;
  const std::vector<std::optional<double>> values = parseTableClipboard(text, size);
  // Parts that are not numbers are skipped and the others keep their place: "0.5;x;-1" sets points
  // 0 and 2 and leaves point 1 as it was. Points beyond the last part are not touched either.
  for (size_t i = 0; i < values.size(); ++i) {
    Parameter* p = module->getParameter(int32_t(i));
    if (!values[i] || p == nullptr) continue;
    module->setParameterDouble(p, *values[i]);
    notifyParameterEdited(module, p);
  }
}

void GraphGUI::toClipboard() {
  // The vector starts as zeros at full size, so a point without a parameter is written as 0 and
  // the points after it keep their position in the text.
  std::vector<double> values(size_t(size), 0.0);
  for (int32_t i = 0; i < size; ++i)
    if (Parameter* p = module->getParameter(i)) p->getValue(values[size_t(i)]);
  setClipboardText(tableClipboardText(values));
}

void GraphGUI::parametersChanged(const std::set<int32_t>& changed) {
  // A set runs in ascending order, so this ends as the highest changed point. For the changes 3, 7
  // and the interpolation id, the status line shows point 7.
  int32_t last = -1;
  for (int32_t id : changed) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    if (id >= 0 && id < size) {
      canvas->setPoint(id, p->getNormalized());
      last = id;
    } else if (id == size) {
      int32_t index = 0;
      if (p->getValue(index)) interpolation->SetSelection(index);
    } else if (id == size + 1) {
      alignChoiceWithParameter(fileChoice, p);
    }
  }
  // Without a changed point the curve is the same, so neither status nor canvas is touched.
  // Otherwise one Refresh after the loop serves all points set in it.
  if (last < 0) return;
  showPointStatus(frame, module, last);
  canvas->Refresh();
}

// Only the two choices stand for a parameter; the buttons get null.
Parameter* GraphGUI::getParameter(int controlId) {
  if (controlId == ids) return module->getParameter(size);
  if (controlId == ids + 1) return module->getParameter(size + 1);
  return nullptr;
}

// ---- GraphGUI2 ------------------------------------------------------------------------------

GraphGUI2::GraphGUI2(FIRTable* module, wxWindow* frameWindow, int32_t taps)
    : TablePanelBase(module, frameWindow), module(module), taps(taps) {
  // Six columns: the file label, choice and button and the length label, slider and box fill the
  // first row. The fade label and its box wrap into the second.
  auto* row = new wxFlexGridSizer(6, 5, 5);
  Parameter* fileParameter = module->getParameter(FIRTable::kAudioFile);
  Parameter* length = module->getParameter(FIRTable::kLength);
  Parameter* fade = module->getParameter(FIRTable::kFadeOut);
  addRowLabel(this, row, fileParameter);
  fileChoice = addRowChoice(this, row, ids, fileParameter);
  fileChoice->SetStringSelection(tableWx(tableParameterText(fileParameter)));
  addSelectFilesButton(this, row, ids + 1);

  addRowLabel(this, row, length);
  // The slider's 0 to 255 stands for the normalized length 0 to 1. OnControl divides by 255 for
  // the way back, so position 51 becomes 0.2.
  slider = new Slider(this, ids + 2, 0, 0, 255, wxDefaultPosition, wxDefaultSize, wxSL_HORIZONTAL);
  if (length != nullptr) slider->SetValue(slider->positionOf(length->getNormalized()));
  slider->setControlListener(this, this);
  slider->Bind(wxEVT_SLIDER, &GraphGUI2::OnControl, this, ids + 2);
  row->Add(slider, 1, wxEXPAND, 5);
  // wxTE_PROCESS_ENTER is what makes the box send wxEVT_TEXT_ENTER when Return is pressed.
  lengthBox = new TextBox(this, ids + 3, tableWx(tableParameterText(length)), wxDefaultPosition, wxDefaultSize,
                          wxTE_PROCESS_ENTER);
  lengthBox->Bind(wxEVT_TEXT_ENTER, &GraphGUI2::OnControl, this, ids + 3);
  lengthBox->Bind(wxEVT_TEXTBOX_COMMIT, &GraphGUI2::OnControl, this, ids + 3);
  row->Add(lengthBox, 1, wxEXPAND, 5);

  addRowLabel(this, row, fade);
  fadeBox = new CheckBox(this, ids + 4, wxEmptyString);
  fadeBox->setControlListener(this, this);
  bool on = false;
  if (fade != nullptr && fade->getValue(on)) fadeBox->SetValue(on);
  fadeBox->Bind(wxEVT_CHECKBOX, &GraphGUI2::OnControl, this, ids + 4);
  row->Add(fadeBox, 1, wxALIGN_CENTER, 5);

  canvas = new BaseGraphCanvas2(this, module, taps);
  canvas->setOwnerFrame(frame);
  layOutTablePanel(this, row, canvas);
  followMediaPool();
  SetDropTarget(new MediaPoolDropTargetFIRTable(module));
}

void GraphGUI2::showLength() {
  Parameter* length = module->getParameter(FIRTable::kLength);
  if (length == nullptr) return;
  slider->SetValue(slider->positionOf(length->getNormalized()));
  // ChangeValue sends no text event, unlike SetValue, so showing a length isn't taken for an edit.
  lengthBox->ChangeValue(tableWx(tableParameterText(length)));
}

void GraphGUI2::OnControl(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == ids) {
    fileChosen(module->getParameter(FIRTable::kAudioFile));
  } else if (id == ids + 1) {
    openMediaFiles(this, kMediaFilesAudio);
  } else if (id == ids + 2) {
    Parameter* length = module->getParameter(FIRTable::kLength);
    setParameterValue(module, length, slider->GetValue() / 255.0, frame);
    // The text is read back from the parameter after the write, so the box shows the length it
    // took rather than the raw slider position.
    lengthBox->ChangeValue(tableWx(tableParameterText(length)));
  } else if (id == ids + 3) {
    commitLength();
  } else if (id == ids + 4) {
    if (Parameter* p = module->getParameter(FIRTable::kFadeOut)) {
      p->setValue(fadeBox->GetValue());
      notifyParameterEdited(module, p);
    }
  }
}

void GraphGUI2::commitLength() {
  Parameter* length = module->getParameter(FIRTable::kLength);
  if (length == nullptr) return;
  long value = 0;
  // The range is tested on the long, both ends included, before the cast to int32_t, so a number
  // too large for that type is refused rather than wrapped. Refused text is replaced by the
  // parameter's current one.
  if (parseWholeNumber(std::string(lengthBox->GetValue().utf8_str()), value) &&
      double(value) >= length->getRangeMin() && double(value) <= length->getRangeMax()) {
    length->setValue(int32_t(value));
    slider->SetValue(slider->positionOf(length->getNormalized()));
    notifyParameterEdited(module, length);
  } else {
    lengthBox->ChangeValue(tableWx(tableParameterText(length)));
  }
}

void GraphGUI2::parametersChanged(const std::set<int32_t>& changed) {
  int32_t last = -1;
  for (int32_t id : changed) {
    Parameter* p = module->getParameter(id);
    if (p == nullptr) continue;
    // The tap test comes first, so the file, length and fade ids reach their branches only because
    // they lie outside 0 to taps - 1.
    if (id >= 0 && id < taps) {
      canvas->setPoint(id, p->getNormalized());
      last = id;
    } else if (id == FIRTable::kAudioFile) {
      alignChoiceWithParameter(fileChoice, p);
    } else if (id == FIRTable::kLength) {
      showLength();
    } else if (id == FIRTable::kFadeOut) {
      bool on = false;
      if (p->getValue(on)) fadeBox->SetValue(on);
    }
  }
  if (last < 0) return;
  showPointStatus(frame, module, last);
  canvas->Refresh();
}

Parameter* GraphGUI2::getParameter(int controlId) {
  if (controlId == ids) return module->getParameter(FIRTable::kAudioFile);
  // The slider and the text box are two views of the same length parameter.
  if (controlId == ids + 2 || controlId == ids + 3) return module->getParameter(FIRTable::kLength);
  return nullptr;
}

// ---- installation ---------------------------------------------------------------------------

namespace {

// The void pointer must really point to a wxWindow, as static_cast doesn't check it. The parent
// window deletes the panel with its other children.
ContainedGUI* makeLookupTablePanel(LookupTable* module, void* parentWindow) {
  return new GraphGUI(module, static_cast<wxWindow*>(parentWindow));
}
ContainedGUI* makeFIRTablePanel(FIRTable* module, void* parentWindow) {
  return new GraphGUI2(module, static_cast<wxWindow*>(parentWindow), FIRTable::kPoints);
}

}  // namespace

void installTablePanels() {
  setLookupTablePanelFactory(&makeLookupTablePanel);
  setFIRTablePanelFactory(&makeFIRTablePanel);
}

// Sets both hooks to null, the counterpart of installTablePanels; a factory added there needs its
// line here too.
void clearTablePanels() {
  setLookupTablePanelFactory(nullptr);
  setFIRTablePanelFactory(nullptr);
}

}  // namespace korvane
