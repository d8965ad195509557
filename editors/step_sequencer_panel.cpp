/*
 * Builds the step sequencer's control panel and the playlist window it can open. User events go to
 * the On... handlers, which set module parameters and notify of the edit; parametersChanged runs
 * the other way, from parameters to controls. PlayListGrid presents the playlist to a wxGrid, one
 * column per entry, and writes edits back as whole entries. Panel and playlist window point at
 * each other: the window reports its opening and closing, and a panel that goes first detaches the
 * window before destroying it. Sequences and channels count from 0 in the module's tables and from
 * 1 in parameters and on screen.
 */
#include "editors/step_sequencer_panel.h"

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "board/skin.h"
#include "editors/step_sequencer_canvas.h"
#include "model/parameter.h"
#include "modules/midigen/midi_step_sequencer.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr long kStepPanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;  // 0x280000

std::string utf8(const wxString& text) { return std::string(text.utf8_str()); }

// The grid's cell text, its choice list and the parser all take the word from here; if they
// differed, a chosen "none" would not be read back.
wxString noneText() { return wxGetTranslation("none"); }

KColour skinColour(int32_t id) {
  const Colour& c = Skin::instance()->getColour(id);
  return KColour{c.r, c.g, c.b, c.a};
}

wxString formatted(const char* format, long value) { return wxString::Format(format, value); }

}  // namespace

// ---- texts ----------------------------------------------------------------------------------

bool playListIntegerFromText(const std::string& text, long& value) {
  // Takes a decimal number with blanks or tabs around it and nothing else: " 12 " gives 12, while
  // "12x" and an empty text are refused. value is written only on success.
  const char* start = text.c_str();
  while (*start == ' ' || *start == '\t') ++start;
  if (*start == '\0') return false;
  char* end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so an older error
  // would otherwise look like a new one.
  errno = 0;
  const long n = std::strtol(start, &end, 10);
  if (errno != 0 || end == start) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  value = n;
  return true;
}

// "64" gives index 63 and a refused text -1. PlayListGrid::SetValue drops every negative result,
// so kNoSequence gets through there only as a non-negative value.
int32_t playListChannelFromText(const std::string& text) {
  if (text == utf8(noneText())) return MIDIStepSequencer::kNoSequence;
  long n = 0;
  if (!playListIntegerFromText(text, n) || n < 1 || n > 64) return -1;
  return int32_t(n - 1);
}

uint32_t playListLengthFromText(const std::string& text) {
  long n = 0;
  // 0 can stand for a refused text because the shortest list has one entry. The bounds are tested
  // before the cast, which would turn -1 into a huge length.
  if (!playListIntegerFromText(text, n) || n < 1 || n > MIDIStepSequencer::kMaxPlayListSize)
    return 0;
  return uint32_t(n);
}

// ---- PlayListGrid ---------------------------------------------------------------------------

int PlayListGrid::GetNumberCols() {
  return module != nullptr ? int(module->playList().size()) : 0;
}

wxString PlayListGrid::GetValue(int row, int col) {
  const PlayListEntry* e = module != nullptr && col >= 0 ? module->playListEntry(uint32_t(col)) : nullptr;
  if (e == nullptr) return noneText();
  // Rows 0 to 15 are the channels, 16 is the tempo and 17 the number of steps. A stored sequence 4
  // is shown as 5.
  if (row >= 0 && row < 16) {
    const int32_t s = e->sequences[row];
    return s == MIDIStepSequencer::kNoSequence ? noneText() : formatted("%ld", long(s) + 1);
  }
  if (row == 16) return wxString::Format("%f", double(e->tempo));
  if (row == 17) return formatted("%ld", long(e->steps));
  return wxString();
}

void PlayListGrid::SetValue(int row, int col, const wxString& text) {
  PlayListEntry* e = module != nullptr && col >= 0 ? module->playListEntry(uint32_t(col)) : nullptr;
  if (e == nullptr) return;
  // The change is made in a copy and handed over as a whole, so a refused text leaves the stored
  // entry as it was.
  PlayListEntry edited = *e;
  if (row >= 0 && row < 16) {
    const int32_t s = playListChannelFromText(utf8(text));
    if (s < 0) return;
    edited.sequences[row] = s;
  } else if (row == 16) {
    double bpm = 0.0;
    // Negating the range, rather than testing for values outside it, refuses NaN as well.
    if (!KStringToDouble(utf8(text), bpm) || !(bpm > 0.0 && bpm <= 999.99)) return;
    edited.tempo = float(bpm);
  } else {
    return;
  }
  module->setPlayListEntry(uint32_t(col), edited);
}

// wxGrid picks a cell's renderer and editor by this name. The channel rows get
// "choice:1,2,...,64," followed by the word for none, built on first use and then kept.
wxString PlayListGrid::GetTypeName(int row, int) {
  if (row == 16) return "double";
  if (row == 17) return "long";
  if (channelType.empty()) {
    channelType = "choice:";
    for (int i = 1; i <= 64; ++i) channelType += formatted("%ld,", i);
    channelType += noneText();
  }
  return channelType;
}

// "double" is not offered, so the tempo row is read and written as text through GetValue and
// SetValue.
bool PlayListGrid::CanGetValueAs(int, int, const wxString& typeName) {
  return typeName == "string" || typeName == "long";
}

bool PlayListGrid::CanSetValueAs(int row, int col, const wxString& typeName) {
  return CanGetValueAs(row, col, typeName);
}

long PlayListGrid::GetValueAsLong(int row, int col) {
  const PlayListEntry* e = module != nullptr && col >= 0 ? module->playListEntry(uint32_t(col)) : nullptr;
  return row == 17 && e != nullptr ? long(e->steps) : 1;
}

void PlayListGrid::SetValueAsLong(int row, int col, long value) {
  PlayListEntry* e = module != nullptr && col >= 0 ? module->playListEntry(uint32_t(col)) : nullptr;
  // Only the steps row takes numbers, and only 1 to 32; otherwise the entry stays unchanged.
  if (row != 17 || e == nullptr || value < 1 || value > 32) return;
  PlayListEntry edited = *e;
  edited.steps = int32_t(value);
  module->setPlayListEntry(uint32_t(col), edited);
}

wxString PlayListGrid::GetRowLabelValue(int row) {
  if (row < 16) return formatted("Channel %ld", long(row) + 1);
  return row == 16 ? wxGetTranslation("BPM") : wxGetTranslation("Nb of steps");
}

wxString PlayListGrid::GetColLabelValue(int col) { return formatted("%ld", long(col) + 1); }

// ---- MyGridCellAttrProvider -----------------------------------------------------------------

MyGridCellAttrProvider::MyGridCellAttrProvider() : oddRows(new wxGridCellAttr) {
  // One shared attribute serves the odd rows' cells that have none of their own. The provider
  // holds a reference to it from here to its destructor.
  oddRows->SetBackgroundColour(*wxLIGHT_GREY);
}

MyGridCellAttrProvider::~MyGridCellAttrProvider() { oddRows->DecRef(); }

wxGridCellAttr* MyGridCellAttrProvider::GetAttr(int row, int col,
                                                wxGridCellAttr::wxAttrKind kind) const {
  // The caller gives up one reference to a returned attribute, so each path hands one over: the
  // base class's own, the shared one with its count raised, or a new clone.
  wxGridCellAttr* attr = wxGridCellAttrProvider::GetAttr(row, col, kind);
  if (row % 2 == 0) return attr;
  if (attr == nullptr) {
    oddRows->IncRef();
    return oddRows;
  }
  if (!attr->HasBackgroundColour()) {
    // The attribute may be shared with other cells, so the grey goes on a clone, and the reference
    // to the original is released because it is not returned. A cell with a background of its own
    // keeps it.
    wxGridCellAttr* copy = attr->Clone();
    attr->DecRef();
    copy->SetBackgroundColour(*wxLIGHT_GREY);
    return copy;
  }
  return attr;
}

// ---- PlayListGridFrame ----------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(PlayListGridFrame, wxFrame)
  EVT_TIMER(PlayListGridFrame::kTimerId, PlayListGridFrame::OnTimer)
  EVT_TEXT_ENTER(PlayListGridFrame::kLengthId, PlayListGridFrame::OnCommand)
  EVT_TEXT_ENTER(PlayListGridFrame::kStartId, PlayListGridFrame::OnCommand)
  EVT_TEXT_ENTER(PlayListGridFrame::kEndId, PlayListGridFrame::OnCommand)
  EVT_BUTTON(PlayListGridFrame::kSetBPMId, PlayListGridFrame::OnCommand)
  EVT_BUTTON(PlayListGridFrame::kSetStepsId, PlayListGridFrame::OnCommand)
  EVT_BUTTON(PlayListGridFrame::kResetId, PlayListGridFrame::OnCommand)
wxEND_EVENT_TABLE()

PlayListGridFrame::PlayListGridFrame(MIDIStepSequencerGUI* panel, MIDIStepSequencer* module)
    : wxFrame(panel, wxID_ANY,
              wxGetTranslation("Playlist for ") + wxString::FromUTF8(module->getName()),
              wxDefaultPosition, wxSize(745, 500), getToolFrameStyle(), "frame"),
      panel(panel),
      module(module),
      timer(this, kTimerId) {
  // Sets the panel's open flag, which keeps OnControl from making a second window; the destructor
  // clears it again.
  panel->playListOpened(this);
  auto* inner = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  auto* main = new wxFlexGridSizer(1, 5, 5);
  auto* fields = new wxFlexGridSizer(8, 5, 5);
  auto labelled = [&](const char* label, int id, const wxString& text) {
    auto* column = new wxFlexGridSizer(1, 5, 5);
    column->Add(new StaticText(inner, wxID_ANY, wxGetTranslation(label)), 0,
                wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* box = new TextBox(inner, id, text, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    column->Add(box, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    fields->Add(column);
    return box;
  };
  auto button = [&](const char* label, int id) {
    fields->Add(new wxButton(inner, id, wxGetTranslation(label), wxDefaultPosition, wxDefaultSize,
                             0, wxDefaultValidator, "button"),
                0, wxALIGN_CENTER_VERTICAL);
  };
  lengthField = labelled("PlayList Length", kLengthId, formatted("%ld", long(module->playList().size())));
  startField = labelled("PlayList Start", kStartId, formatted("%ld", long(module->playListStart())));
  endField = labelled("PlayList End", kEndId, formatted("%ld", long(module->playListEnd())));
  bpmField = labelled("BPM", kBPMId, wxString::Format("%.3f", double(module->defaultBPM())));
  button("Set BPM", kSetBPMId);
  stepsField = labelled("Num Steps", kStepsId, formatted("%ld", long(module->defaultNumSteps())));
  button("Set Num Steps", kSetStepsId);
  button("Reset Events", kResetId);
  // These three apply on Enter or on a commit. The BPM and step-count fields are left out: their
  // text takes effect only through the Set buttons.
  for (TextBox* box : {lengthField, startField, endField})
    box->Bind(wxEVT_TEXTBOX_COMMIT, &PlayListGridFrame::OnCommand, this);
  main->Add(fields, 0, wxEXPAND | wxALL, 5);

  grid = new wxGrid(inner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxWANTS_CHARS, "panel");
  main->Add(grid, 1, wxEXPAND);
  // Row 1 holds the grid: it takes the extra height when the window grows, while the fields keep
  // theirs.
  main->AddGrowableRow(1);
  main->AddGrowableCol(0);
  grid->SetMinSize(wxSize(main->CalcMin().x, 350));
  inner->SetSizer(main);
  main->SetSizeHints(inner);
  const wxSize least = main->GetMinSize();
  SetClientSize(least.x, least.y + 50);

  table = new PlayListGrid(module);
  table->SetAttrProvider(new MyGridCellAttrProvider);
  // true gives the table to the grid, which deletes it; the table in turn owns its attribute
  // provider. The frame only borrows its table pointer.
  grid->SetTable(table, true, wxGrid::wxGridSelectCells);
  grid->SetMargins(0, 0);
  grid->SetGridLineColour(*wxLIGHT_GREY);

  wxStatusBar* status = CreateStatusBar(2, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, 0, "status_line");
  applySkinWindowBackground(status);
  // Four times a second OnTimer writes the current event into the second status field.
  timer.Start(250);
}

PlayListGridFrame::~PlayListGridFrame() {
  timer.Stop();
  if (panel != nullptr) panel->playListClosed();
}

// Called by the panel's destructor. wxWidgets puts off the deletion of a destroyed frame, so this
// window can outlive the panel's own data: with module null OnTimer and OnCommand return at once,
// and with panel null the destructor makes no call back.
void PlayListGridFrame::detach() {
  timer.Stop();
  panel = nullptr;
  module = nullptr;
  if (table != nullptr) table->detach();
}

TextBox* PlayListGridFrame::field(int id) const {
  switch (id) {
    case kLengthId: return lengthField;
    case kStartId: return startField;
    case kEndId: return endField;
    case kBPMId: return bpmField;
    case kStepsId: return stepsField;
    default: return nullptr;
  }
}

void PlayListGridFrame::OnTimer(wxTimerEvent&) {
  if (module == nullptr) return;
  SetStatusText(wxString::Format(wxGetTranslation("Current event: %d"), int(module->currentEntry()) + 1), 1);
}

void PlayListGridFrame::OnCommand(wxCommandEvent& event) {
  if (module == nullptr) return;
  // A refused text is replaced by the value in force. ChangeValue is the call for that because it
  // sends no text event.
  switch (event.GetId()) {
    case kLengthId: {
      const uint32_t old = uint32_t(module->playList().size());
      const uint32_t n = playListLengthFromText(utf8(lengthField->GetValue()));
      if (n == 0) {
        lengthField->ChangeValue(formatted("%ld", long(old)));
        return;
      }
      if (n == old) return;
      module->resizePlayList(n);
      // The grid keeps its own column count and has to be told after the list has changed. Going
      // from 4 to 6 entries appends 2 columns; going from 8 to 5 deletes 3 columns from position
      // 5.
      if (n > old) {
        wxGridTableMessage appended(table, wxGRIDTABLE_NOTIFY_COLS_APPENDED, int(n - old));
        grid->ProcessTableMessage(appended);
      } else {
        wxGridTableMessage removed(table, wxGRIDTABLE_NOTIFY_COLS_DELETED, int(n), int(old - n));
        grid->ProcessTableMessage(removed);
      }
      startField->ChangeValue(formatted("%ld", long(module->playListStart())));
      endField->ChangeValue(formatted("%ld", long(module->playListEnd())));
      return;
    }
    case kStartId:
    case kEndId: {
      const bool first = event.GetId() == kStartId;
      TextBox* box = first ? startField : endField;
      long a = 0;
      // The range is checked before the cast to unsigned. Whether the limit suits the list is the
      // module's decision: false from it puts the old number back.
      const bool read = playListIntegerFromText(utf8(box->GetValue()), a) && a >= 1 &&
                        a <= MIDIStepSequencer::kMaxPlayListSize;
      if (read && (first ? module->setPlayListStart(uint32_t(a)) : module->setPlayListEnd(uint32_t(a))))
        return;
      box->ChangeValue(formatted("%ld", long(first ? module->playListStart() : module->playListEnd())));
      return;
    }
    case kSetBPMId: {
      double bpm = 0.0;
      if (KStringToDouble(utf8(bpmField->GetValue()), bpm) && module->setDefaultBPM(float(bpm))) {
        grid->ForceRefresh();
        return;
      }
      bpmField->ChangeValue(wxString::Format("%.3f", double(module->defaultBPM())));
      return;
    }
    case kSetStepsId: {
      long n = 0;
      if (playListIntegerFromText(utf8(stepsField->GetValue()), n) && n >= 1 && n <= 32 &&
          module->setDefaultNumSteps(int32_t(n))) {
        grid->ForceRefresh();
        return;
      }
      stepsField->ChangeValue(formatted("%ld", long(module->defaultNumSteps())));
      return;
    }
    case kResetId:
      // No column message is sent after this, so the redraw fits a change of cell contents, not of
      // the number of entries.
      module->resetPlayList();
      grid->ForceRefresh();
      return;
    default: return;
  }
}

// ---- MIDIStepSequencerGUI -------------------------------------------------------------------

MIDIStepSequencerGUI::MIDIStepSequencerGUI(MIDIStepSequencer* module, wxWindow* frameWindow)
    : wxPanel(frameWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, kStepPanelStyle, "panel"),
      module(module),
      frameWindow(frameWindow),
      frame(editorFrameServicesOf(frameWindow)) {
  // The ids are known only at run time, so the handlers are bound in the constructor instead of in
  // an event table, and OnControl compares with ids[] where a switch would need constants.
  for (int& id : ids)
    id = frame != nullptr ? int(frame->allocateControlIds(1)) : int(wxWindow::NewControlId());
  applySkinWindowBackground(this);

  const KColour fill = skinColour(kTransportButtonsFillColour);
  const KColour edge = skinColour(kTransportButtonsFrameColour);
  const KColour disabled = skinColour(kTransportButtonsDisabledColour);
  play = new KTransportButton(this, ids[kPlay], wxSize(20, 20), wxRect(2, 2, 16, 16),
                              kKTransportPlay, fill, edge, disabled, false);
  stop = new KTransportButton(this, ids[kStop], wxSize(20, 20), wxRect(2, 2, 16, 16),
                              kKTransportStop, fill, edge, disabled, false);
  open = new KButton(this, ids[kOpen], wxGetTranslation("Open"), false);
  save = new KButton(this, ids[kSave], wxGetTranslation("Save"), false);
  zoomIn = new KButton(this, ids[kZoomIn], "+", false);
  zoomOut = new KButton(this, ids[kZoomOut], "-", false);

  auto* files = new wxBoxSizer(wxHORIZONTAL);
  files->Add(open, 0, wxALIGN_CENTER_VERTICAL);
  files->Add(save, 0, wxALIGN_CENTER_VERTICAL);
  files->Add(scaledLength(5), 0);
  files->Add(zoomIn, 0, wxALIGN_CENTER_VERTICAL);
  files->Add(zoomOut, 0, wxALIGN_CENTER_VERTICAL);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(files, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(scaledLength(5), scaledLength(30));
  row->Add(play, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(stop, 0, wxALIGN_CENTER_VERTICAL);
  row->Add(scaledLength(10), scaledLength(30));
  auto labelled = [&](int32_t parameterId, wxWindow* control) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    Parameter* p = parameter(parameterId);
    column->Add(new StaticText(this, wxID_ANY,
                               wxString::FromUTF8(p != nullptr ? p->getName() : std::string())));
    column->Add(control);
    row->Add(column);
  };
  Parameter* bpm = parameter(MIDIStepSequencer::kBPM);
  std::string bpmText;
  if (bpm != nullptr) bpm->getValue(bpmText);
  tempo = new TextBox(this, ids[kTempo], wxString::FromUTF8(bpmText), wxDefaultPosition,
                      scaledSize(50, 20), wxTE_PROCESS_ENTER);
  tempo->Enable(bpm != nullptr && bpm->isEnabled());
  labelled(MIDIStepSequencer::kBPM, tempo);
  row->Add(scaledLength(5), scaledLength(30));
  steps = numberChoice(kStepsChoice, MIDIStepSequencer::kSteps);
  labelled(MIDIStepSequencer::kSteps, steps);
  row->Add(scaledLength(5), scaledLength(30));
  channel = numberChoice(kChannelChoice, MIDIStepSequencer::kChannel);
  labelled(MIDIStepSequencer::kChannel, channel);
  row->Add(scaledLength(5), scaledLength(30));
  sequence = numberChoice(kSequenceChoice, MIDIStepSequencer::kSequence);
  labelled(MIDIStepSequencer::kSequence, sequence);
  row->Add(scaledLength(5), scaledLength(30));
  Parameter* mode = parameter(MIDIStepSequencer::kPlaylistMode);
  playlistBox = new CheckBox(this, ids[kPlaylistBox],
                             wxString::FromUTF8(mode != nullptr ? mode->getName() : std::string()));
  playlistBox->setControlListener(this, this);
  bool playlistOn = false;
  if (mode != nullptr) mode->getValue(playlistOn);
  playlistBox->SetValue(playlistOn);
  row->Add(playlistBox, 0, wxALIGN_CENTER_VERTICAL);
  editPlayList = new KButton(this, ids[kEditPlayList], wxGetTranslation("Edit PlayList"), false);
  row->Add(editPlayList, 0, wxALIGN_CENTER_VERTICAL);
  // In playlist mode these three are locked, while the sequence choice stays usable, so other
  // sequences can still be shown in the canvas.
  if (playlistOn) {
    tempo->Enable(false);
    channel->Enable(false);
    steps->Enable(false);
  }

  tempo->Bind(wxEVT_TEXT_ENTER, &MIDIStepSequencerGUI::OnControl, this);
  tempo->Bind(wxEVT_TEXTBOX_COMMIT, &MIDIStepSequencerGUI::OnControl, this);
  for (Choice* c : {sequence, steps, channel}) c->Bind(wxEVT_CHOICE, &MIDIStepSequencerGUI::OnControl, this);
  playlistBox->Bind(wxEVT_CHECKBOX, &MIDIStepSequencerGUI::OnControl, this);
  // These buttons are heard through wxEVT_MENU, unlike the wxButtons of the playlist window.
  editPlayList->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnControl, this);
  open->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnOpen, this);
  save->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnSave, this);
  zoomIn->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnZoom, this);
  zoomOut->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnZoom, this);
  play->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnTransport, this);
  stop->Bind(wxEVT_MENU, &MIDIStepSequencerGUI::OnTransport, this);
  // The canvas starts at zoom 32, the upper limit.
  zoomIn->Enable(false);
  showTransportState();

  auto* main = new wxBoxSizer(wxVERTICAL);
  main->Add(row, 0, wxTOP, 5);
  canvas = new SequencerCanvas(module, this);
  main->Add(canvas, 1, wxEXPAND | wxALL, 2);
  canvas->setStatusFrame(frame);
  SetSizer(main);
  main->SetSizeHints(this);
  setFocusWindow(canvas);
}

MIDIStepSequencerGUI::~MIDIStepSequencerGUI() {
  // The window holds pointers to this panel and to the module, so it is detached before Destroy.
  // If it has been deleted already, playListClosed has cleared both fields and nothing is left to
  // do.
  if (playListOpen && playList != nullptr) {
    playList->detach();
    playList->Destroy();
  }
  playListOpen = false;
  playList = nullptr;
}

void MIDIStepSequencerGUI::playListOpened(PlayListGridFrame* window) {
  playList = window;
  playListOpen = true;
}

void MIDIStepSequencerGUI::playListClosed() {
  playListOpen = false;
  playList = nullptr;
}

Parameter* MIDIStepSequencerGUI::parameter(int32_t id) const { return module->getParameter(id); }

int32_t MIDIStepSequencerGUI::intValue(int32_t id) const {
  // A missing parameter gives 0; the callers subtract 1 and clamp, which makes it index 0.
  int32_t value = 0;
  if (Parameter* p = parameter(id)) p->getValue(value);
  return value;
}

// notify is false where the sequence merely follows a change of channel; those callers use
// fireParameterUpdate instead.
void MIDIStepSequencerGUI::setIntParameter(int32_t id, int32_t value, bool notify) {
  Parameter* p = parameter(id);
  if (p == nullptr) return;
  module->setParameterInt(p, value);
  if (notify) notifyParameterEdited(module, p);
}

Choice* MIDIStepSequencerGUI::numberChoice(int slot, int32_t parameterId) {
  wxArrayString items;
  Parameter* p = parameter(parameterId);
  if (p != nullptr)
    for (int v = int(p->getMin()); v <= int(p->getMax()); ++v) items.Add(formatted("%ld", long(v)));
  auto* choice = new Choice(this, ids[slot], wxDefaultPosition, scaledSize(50, 20), items);
  // The index is the value minus 1, which fits a parameter whose minimum is 1: a value of 8
  // selects index 7. The handlers add the 1 again, so another minimum would need a change in both
  // places.
  choice->SetSelection(std::clamp(intValue(parameterId) - 1, 0, std::max(0, int(items.size()) - 1)));
  choice->Enable(p != nullptr && p->isEnabled());
  return choice;
}

Parameter* MIDIStepSequencerGUI::getParameter(int controlId) {
  return controlId == ids[kPlaylistBox] ? parameter(MIDIStepSequencer::kPlaylistMode) : nullptr;
}

void MIDIStepSequencerGUI::showTransportState() {
  const bool playing = module->playState();
  // Just one of the two buttons is enabled at a time, and OnTransport relies on it.
  play->Enable(!playing);
  stop->Enable(playing);
}

void MIDIStepSequencerGUI::repaintCanvas() { canvas->Refresh(false); }

void MIDIStepSequencerGUI::OnControl(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == ids[kTempo]) {
    Parameter* p = parameter(MIDIStepSequencer::kBPM);
    if (p == nullptr) return;
    double value = 0.0;
    // A text that is no number or lies outside the parameter's range gives way to the current
    // value, and nothing is set.
    if (!KStringToDouble(utf8(tempo->GetValue()), value) || value < p->getRangeMin() ||
        value > p->getRangeMax()) {
      std::string text;
      p->getValue(text);
      tempo->ChangeValue(wxString::FromUTF8(text));
      return;
    }
    module->setParameterDouble(p, value);
    notifyParameterEdited(module, p);
  } else if (id == ids[kSequenceChoice]) {
    // GetSelection gives -1 with nothing selected; the clamp makes that the first sequence. The
    // choice is also stored for the current channel, so that returning to the channel brings it
    // back.
    const int32_t s = std::clamp(sequence->GetSelection(), 0, 63);
    setIntParameter(MIDIStepSequencer::kSequence, s + 1, true);
    module->setChannelSequence(std::clamp(intValue(MIDIStepSequencer::kChannel) - 1, 0, 15), s);
    repaintCanvas();
  } else if (id == ids[kChannelChoice]) {
    const int32_t c = std::clamp(channel->GetSelection(), 0, 15);
    setIntParameter(MIDIStepSequencer::kChannel, c + 1, true);
    // The shown sequence follows the channel. If the module has sequence 5 for it, the parameter
    // becomes 6 and the list index 5.
    const int32_t s = std::clamp(module->channelSequence(c), 0, 63);
    setIntParameter(MIDIStepSequencer::kSequence, s + 1, false);
    if (Parameter* p = parameter(MIDIStepSequencer::kSequence)) module->fireParameterUpdate(p, true);
    sequence->SetSelection(s);
    repaintCanvas();
  } else if (id == ids[kStepsChoice]) {
    setIntParameter(MIDIStepSequencer::kSteps, steps->GetSelection() + 1, true);
    repaintCanvas();
  } else if (id == ids[kPlaylistBox]) {
    const bool on = playlistBox->GetValue();
    if (Parameter* p = parameter(MIDIStepSequencer::kPlaylistMode)) {
      module->setParameterBool(p, on);
      notifyParameterEdited(module, p);
    }
    // With a sync source the tempo and steps controls keep their present state; only the channel
    // follows the check box.
    if (module->getSyncSource() == nullptr) {
      tempo->Enable(!on);
      steps->Enable(!on);
    }
    channel->Enable(!on);
  } else if (id == ids[kEditPlayList]) {
    if (playListOpen) return;
    // No delete is needed: the frame registers itself with the panel and, as a child window, is
    // deleted by wxWidgets.
    auto* window = new PlayListGridFrame(this, module);
    window->Show();
    window->Raise();
  }
}

std::string MIDIStepSequencerGUI::chooseStepFile(bool open) {
  std::string folder;
  readRegistryString(settingsRoot, Application_zmsdDir, folder);
  // A remembered folder that is no longer a directory is dropped, and the dialog gets an empty
  // folder.
  if (!folder.empty() && !isDirectory(folder)) folder.clear();
  std::string path;
  selectFile(path, "Select a file", "zmsd", folder, "", open, this);
  // Without a chosen file the function ends before the folder is stored, so the remembered one
  // stays.
  if (path.empty()) return path;
  std::string chosen;
  fileDirectoryOf(chosen, path);
  writeRegistryString(settingsRoot, Application_zmsdDir, chosen);
  return path;
}

void MIDIStepSequencerGUI::OnOpen(wxCommandEvent&) {
  const std::string path = chooseStepFile(true);
  if (path.empty()) return;
  module->manualLoad(path);
  repaintCanvas();
}

void MIDIStepSequencerGUI::OnSave(wxCommandEvent&) {
  const std::string path = chooseStepFile(false);
  if (!path.empty()) module->manualSave(path);
}

void MIDIStepSequencerGUI::OnZoom(wxCommandEvent& event) {
  const int32_t z = canvas->getZoom();
  const bool in = event.GetId() == ids[kZoomIn];
  // Zoom moves in steps of 2 from 14 to 32. With even values z >= 15 means 16 or more: 16 goes to
  // 14, and at 14 the call ends without a change.
  if (in && z < 32) {
    canvas->setZoom(z + 2);
  } else if (!in && z >= 15) {
    canvas->setZoom(z - 2);
  } else {
    return;
  }
  zoomIn->Enable(canvas->getZoom() < 32);
  zoomOut->Enable(canvas->getZoom() > 14);
}

void MIDIStepSequencerGUI::OnTransport(wxCommandEvent&) {
  // Both buttons toggle. Each still does what it shows, because showTransportState enables only
  // the one that leads out of the present state; it runs again below to swap them.
  module->togglePlay();
  if (Parameter* p = parameter(MIDIStepSequencer::kPlay)) notifyParameterEdited(module, p);
  showTransportState();
}

void MIDIStepSequencerGUI::parametersChanged(const std::set<int32_t>& changed) {
  // SetSelection and ChangeValue send no events, so updating the controls here does not run
  // OnControl in turn. The canvas is repainted once at the end, however many parameters changed.
  bool repaint = false;
  for (int32_t id : changed) {
    switch (id) {
      case MIDIStepSequencer::kBPM: {
        Parameter* p = parameter(id);
        if (p == nullptr) break;
        std::string text;
        p->getValue(text);
        tempo->ChangeValue(wxString::FromUTF8(text));
        tempo->Enable(p->isEnabled());
        break;
      }
      case MIDIStepSequencer::kSequence: {
        const int32_t s = std::clamp(intValue(MIDIStepSequencer::kSequence) - 1, 0, 63);
        module->setChannelSequence(std::clamp(intValue(MIDIStepSequencer::kChannel) - 1, 0, 15), s);
        sequence->SetSelection(s);
        repaint = true;
        break;
      }
      case MIDIStepSequencer::kSteps: {
        steps->SetSelection(std::clamp(intValue(MIDIStepSequencer::kSteps) - 1, 0, 31));
        if (Parameter* p = parameter(id)) steps->Enable(p->isEnabled());
        repaint = true;
        break;
      }
      case MIDIStepSequencer::kChannel: {
        const int32_t c = std::clamp(intValue(MIDIStepSequencer::kChannel) - 1, 0, 15);
        channel->SetSelection(c);
        if (Parameter* p = parameter(id)) channel->Enable(p->isEnabled());
        const int32_t s = std::clamp(module->channelSequence(c), 0, 63);
        setIntParameter(MIDIStepSequencer::kSequence, s + 1, false);
        if (Parameter* p = parameter(MIDIStepSequencer::kSequence)) module->fireParameterUpdate(p, true);
        sequence->SetSelection(s);
        repaint = true;
        break;
      }
      case MIDIStepSequencer::kPlay: showTransportState(); break;
      default: break;
    }
  }
  if (repaint) repaintCanvas();
}

// ---- installation ---------------------------------------------------------------------------

namespace {

// parentWindow must have been a wxWindow pointer when it became void*: static_cast cannot check
// it, and a pointer to a derived class could hold a different address. The parent window owns the
// new panel.
ContainedGUI* makeStepSequencerPanel(MIDIStepSequencer* module, void* parentWindow) {
  return new MIDIStepSequencerGUI(module, static_cast<wxWindow*>(parentWindow));
}

}  // namespace

// Hands over a plain function pointer; clearStepSequencerPanels puts null in its place, so the two
// calls enclose the time in which panels can be made.
void installStepSequencerPanels() { setMIDIStepSequencerEditorFactory(&makeStepSequencerPanel); }

void clearStepSequencerPanels() { setMIDIStepSequencerEditorFactory(nullptr); }

}  // namespace korvane
