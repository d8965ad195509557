#pragma once
// The step sequencer's editor panel and its play-list window.
//
// - MIDIStepSequencerGUI: a row of controls ("Open" and "Save" of step data files ".zmsd", the
//   canvas zoom "+" and "-", play and stop, the tempo, "Steps", "Channel" and "Sequence", the
//   "Playlist Mode" box and "Edit PlayList") above the piano roll (SequencerCanvas). "Sequence"
//   and the current channel's entry of the module's channel table move together.
// - PlayListGridFrame: the play list as a grid, one column per entry (rows: the sequence of each
//   of the 16 channels, or "none"; the tempo; the number of steps), with its length, first and
//   last played entries, default tempo and steps, and the entry playing in its status line.
//   PlayListGrid is the grid's table, MyGridCellAttrProvider greys its odd rows.
//
// installStepSequencerPanels sets the panel's factory into the module's hook. GUI thread only;
// the grid cells and play-list entries the panel and the window write are the module's relaxed
// words (cells through setStepValue, entries through setPlayListEntry).

#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <cstdint>
#include <set>
#include <string>

#include "widgets/contained_gui.h"

namespace korvane {

class CheckBox;
class Choice;
class KButton;
class KTransportButton;
class MIDIStepSequencer;
class Parameter;
class PlayListGridFrame;
class SequencerCanvas;
class TextBox;

// ---- texts of the play list -----------------------------------------------------------------

// A channel cell's text as a sequence index: "none" (translated) 64, "1".."64" 0..63; -1 for
// any other text.
int32_t playListChannelFromText(const std::string& text);
// The length field's text as an entry count 1..kMaxPlayListSize; 0 for any other text.
uint32_t playListLengthFromText(const std::string& text);
// A whole decimal integer (surrounding blanks allowed); false for any other text.
bool playListIntegerFromText(const std::string& text, long& value);

class PlayListGrid : public wxGridTableBase {
 public:
  explicit PlayListGrid(MIDIStepSequencer* module) : module(module) {}
  // The window closes without its module: the table reads "none" and ignores edits.
  void detach() { module = nullptr; }

  int GetNumberRows() override { return 18; }
  int GetNumberCols() override;
  bool IsEmptyCell(int, int) override { return false; }
  wxString GetValue(int row, int col) override;
  void SetValue(int row, int col, const wxString& text) override;
  wxString GetTypeName(int row, int col) override;
  bool CanGetValueAs(int row, int col, const wxString& typeName) override;
  bool CanSetValueAs(int row, int col, const wxString& typeName) override;
  long GetValueAsLong(int row, int col) override;
  void SetValueAsLong(int row, int col, long value) override;
  bool GetValueAsBool(int, int) override { return false; }
  void SetValueAsBool(int, int, bool) override {}
  wxString GetRowLabelValue(int row) override;
  wxString GetColLabelValue(int col) override;

 private:
  MIDIStepSequencer* module;
  // The channel rows' type: "choice:" with "1" to "64" and "none", built on first use.
  wxString channelType;
};

class MyGridCellAttrProvider : public wxGridCellAttrProvider {
 public:
  MyGridCellAttrProvider();
  ~MyGridCellAttrProvider() override;
  wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) const override;

 private:
  wxGridCellAttr* oddRows;
};

class MIDIStepSequencerGUI;

class PlayListGridFrame : public wxFrame {
 public:
  enum : int {
    kTimerId = 2002,
    kLengthId = 2003,
    kStartId = 2004,
    kEndId = 2005,
    kBPMId = 2006,
    kSetBPMId = 2007,
    kStepsId = 2008,
    kSetStepsId = 2009,
    kResetId = 2010,
  };

  PlayListGridFrame(MIDIStepSequencerGUI* panel, MIDIStepSequencer* module);
  ~PlayListGridFrame() override;

  // The panel goes first: the window forgets it and its module and stops its timer.
  void detach();

  wxGrid* getGrid() const { return grid; }
  TextBox* field(int id) const;
  wxTimer& getTimer() { return timer; }

  void OnTimer(wxTimerEvent& event);
  void OnCommand(wxCommandEvent& event);

 private:
  MIDIStepSequencerGUI* panel;
  MIDIStepSequencer* module;
  wxGrid* grid = nullptr;
  PlayListGrid* table = nullptr;
  wxTimer timer;
  TextBox* lengthField = nullptr;
  TextBox* startField = nullptr;
  TextBox* endField = nullptr;
  TextBox* bpmField = nullptr;
  TextBox* stepsField = nullptr;

  wxDECLARE_EVENT_TABLE();
};

class MIDIStepSequencerGUI : public wxPanel, public ContainedGUI, public ControlListener {
 public:
  MIDIStepSequencerGUI(MIDIStepSequencer* module, wxWindow* frameWindow);
  ~MIDIStepSequencerGUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  Parameter* getParameter(int controlId) override;

  void OnControl(wxCommandEvent& event);
  void OnOpen(wxCommandEvent& event);
  void OnSave(wxCommandEvent& event);
  void OnZoom(wxCommandEvent& event);
  void OnTransport(wxCommandEvent& event);

  // The play-list window tells the panel it opened and closed.
  void playListOpened(PlayListGridFrame* window);
  void playListClosed();

  SequencerCanvas* getCanvas() const { return canvas; }
  PlayListGridFrame* getPlayList() const { return playListOpen ? playList : nullptr; }
  // The control ids in their order: tempo, "Sequence", "Steps", "Channel", "Open", "Save",
  // "Playlist Mode", "Edit PlayList", "+", "-", play, stop.
  int controlId(int index) const { return ids[index]; }
  TextBox* getTempoField() const { return tempo; }
  Choice* getSequenceChoice() const { return sequence; }
  Choice* getStepsChoice() const { return steps; }
  Choice* getChannelChoice() const { return channel; }
  CheckBox* getPlaylistBox() const { return playlistBox; }
  KButton* getZoomIn() const { return zoomIn; }
  KButton* getZoomOut() const { return zoomOut; }
  KTransportButton* getPlayButton() const { return play; }
  KTransportButton* getStopButton() const { return stop; }

 private:
  enum Slot : int {
    kTempo = 0,
    kSequenceChoice,
    kStepsChoice,
    kChannelChoice,
    kOpen,
    kSave,
    kPlaylistBox,
    kEditPlayList,
    kZoomIn,
    kZoomOut,
    kPlay,
    kStop,
  };
  Parameter* parameter(int32_t id) const;
  int32_t intValue(int32_t id) const;
  void setIntParameter(int32_t id, int32_t value, bool notify);
  Choice* numberChoice(int slot, int32_t parameterId);
  void showTransportState();
  void repaintCanvas();
  // The file dialog of "Open" or "Save" in the last step data folder; empty when cancelled.
  std::string chooseStepFile(bool open);

  MIDIStepSequencer* module;
  wxWindow* frameWindow;
  EditorFrameServices* frame;
  int ids[12] = {};
  KTransportButton* play = nullptr;
  KTransportButton* stop = nullptr;
  KButton* open = nullptr;
  KButton* save = nullptr;
  KButton* zoomIn = nullptr;
  KButton* zoomOut = nullptr;
  KButton* editPlayList = nullptr;
  TextBox* tempo = nullptr;
  Choice* sequence = nullptr;
  Choice* steps = nullptr;
  Choice* channel = nullptr;
  CheckBox* playlistBox = nullptr;
  SequencerCanvas* canvas = nullptr;
  bool playListOpen = false;
  PlayListGridFrame* playList = nullptr;
};

void installStepSequencerPanels();
void clearStepSequencerPanels();

}  // namespace korvane
