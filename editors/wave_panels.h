#pragma once
// The editor panels of the modules whose state is audio:
//
// - WaveViewContained (Basic Audio Buffer 2, WaveViewer): the module's audio as a waveform with
//   zoom buttons on the module row and rows of parameter controls; on the buffer a drag of the
//   loop handles, or a Shift-drag, sets "In Point" and "Out Point".
// - AudioFileStreamerGUI (Audio File Player): the file, the position against the length, a seek
//   slider, back to start, stop, play, loop and open; dropped files are opened in path order.
// - AudioFileLooper2GUI (Looper): the pool file, amplitudes, meter, beats, tempo, stretch and
//   pitch, and a loop editor window over the file's waveform.
//
// installWavePanels sets the four factories into the modules' hooks. GUI thread only, except
// the streamer panel's two flags, which the player's processing thread sets.

#include <wx/dnd.h>
#include <wx/panel.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "editors/panel_support.h"
#include "media/media_file.h"
#include "toolkit/control.h"
#include "toolkit/drag_drop.h"
#include "widgets/contained_gui.h"
#include "widgets/timeline_layer.h"
#include "widgets/wave_view.h"

class wxScrollBar;
class wxScrollEvent;

namespace VSTGUI {
class CTextLabel;
class CZ01TransportButton;
class CZ03Slider;
}  // namespace VSTGUI

namespace korvane {

class AudioContextProvider;
class AudioDataProvider;
class AudioFileLooper2;
class AudioFileStreamerBase;
class AudioFileStreamerView;
class BasicAudioBuffer2;
class CheckBox;
class Choice;
class FileSelectorPanel;
class KButton;
class Slider;
class TextBox;
class TLLayerWave;

// ---- shared rules ----

// Whole seconds as "hh:mm:ss" (hours beyond 99 with more digits).
std::string formatTime(uint64_t seconds);
// "position / length" of a stream; a rate of 0 or no frames gives "00:00:00 / 00:00:00".
std::string streamTimeText(uint64_t position, uint32_t rate, uint64_t frames);
// Whether a stream can place a position on the seek slider (a rate and frames).
bool streamHasLength(uint32_t rate, uint64_t frames);

// What a range edit of a waveform does to a loop of (in, out): the moved end alone when the
// other stayed, else both, in first.
struct LoopEdit {
  bool setIn = false;
  bool setOut = false;
  int32_t in = 0;
  int32_t out = 0;
};
LoopEdit loopEditFor(int32_t in, int32_t out, uint32_t start, uint32_t end);

// ---- WaveViewContained ----

class WaveViewContained : public WaveLayerWindow<wxPanel>, public ContainedGUI {
 public:
  // The buffer passes its provider as data and context provider and itself as module and
  // buffer; the viewer its provider and itself, no buffer and no context.
  WaveViewContained(wxWindow* frameWindow, AudioDataProvider* provider, Zimble* module,
                    BasicAudioBuffer2* buffer, AudioContextProvider* context);
  ~WaveViewContained() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;

  // TLLayerWaveParent: a range edit of the buffer's waveform sets its loop.
  void rangeChanged(unsigned startFrame, unsigned endFrame) override;

  void onZoomButton(wxCommandEvent& event);
  void onControlEvent(wxCommandEvent& event);

  TLLayerWave* getLayer() const { return layer_; }
  TLViewState& getViewState() { return state_; }
  KButton* getZoomInButton() const { return zoomIn; }
  KButton* getZoomOutButton() const { return zoomOut; }
  TextBox* getSizeBox() const { return sizeBox; }
  Choice* getInterpolationChoice() const { return interpolation; }
  FileSelectorPanel* getFileSelector() const { return fileSelector; }
  KButton* getSendButton() const { return sendButton; }
  CheckBox* getCheckBox(int index) const { return checks[index]; }

 private:
  void finishEvent();
  void applySizeText();
  void showSizeText();
  void showLoopPoints();

  EditorFrameServices* frame = nullptr;
  Zimble* module = nullptr;
  BasicAudioBuffer2* buffer = nullptr;
  int zoomInId = -1, zoomOutId = -1, textId = -1, choiceId = -1, fileId = -1, sendId = -1;
  int checkIds[3] = {-1, -1, -1};
  KButton* zoomIn = nullptr;
  KButton* zoomOut = nullptr;
  TextBox* sizeBox = nullptr;
  Choice* interpolation = nullptr;
  FileSelectorPanel* fileSelector = nullptr;
  KButton* sendButton = nullptr;
  CheckBox* checks[3] = {nullptr, nullptr, nullptr};
  wxDECLARE_EVENT_TABLE();
};

// ---- AudioFileStreamerGUI ----

class AudioFileStreamerGUI : public ToolkitPanel,
                             public ControlListener,
                             public VSTGUI::CControlListener,
                             public VSTGUI::DropListener {
 public:
  static constexpr double kWidth = 280;
  static constexpr double kHeight = 140;
  // The slow refresh of the position while the stream is read.
  static constexpr double kRefreshMs = 950;
  enum Button { kHome, kStop, kPlay, kLoop, kOpen, kButtons };

  AudioFileStreamerGUI(AudioFileStreamerBase* module, wxWindow* frameWindow);
  ~AudioFileStreamerGUI() override;

  // What the player tells the panel (through its view of it): both only mark work for the next
  // idle tick, so the processing thread may call them.
  void setFileLoaded(bool loaded);
  // The stream ran out: the position display goes back to the start on the next tick.
  void markStreamEnded();

  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                    int32_t effect) override;
  void urlDropped(const std::string&, int32_t, int32_t, int32_t) override {}
  void textDropped(const std::string&, int32_t, int32_t, int32_t) override {}

  // Sets "Audio File" and opens it; true when a stream is open afterwards.
  bool openFile(const std::string& path);
  void refreshPosition(uint64_t position);
  void showPosition(uint64_t position);

  VSTGUI::CTextLabel* getFileLabel() const { return fileLabel; }
  VSTGUI::CTextLabel* getTimeLabel() const { return timeLabel; }
  VSTGUI::CZ03Slider* getSlider() const { return slider; }
  VSTGUI::CZ01TransportButton* getButton(Button b) const { return buttons[b]; }

  void OnSize(wxSizeEvent& event);

 private:
  void setAndNotify(int32_t id, bool value);
  void showFileOf(const std::string& path);
  void setTransport(bool playing);
  void openDialog();

  AudioFileStreamerBase* module;
  std::unique_ptr<AudioFileStreamerView> playerView;
  int32_t buttonIds[kButtons] = {};
  int32_t sliderId = -1, timeId = -1, fileId = -1;
  // -1 nothing pending, 0 no file, 1 a file open.
  std::atomic<int> fileState{-1};
  // The status shown while a file opens on its own thread; empty otherwise (GUI thread).
  std::string openingShown;
  // Set by the processing thread when the stream ends, and by a new "Audio File".
  std::atomic<bool> resetPending{false};
  std::atomic<uint64_t> lastShown{0};
  double sinceRefresh = 0;
  VSTGUI::CTextLabel* fileLabel = nullptr;
  VSTGUI::CTextLabel* timeLabel = nullptr;
  VSTGUI::CZ03Slider* slider = nullptr;
  VSTGUI::CZ01TransportButton* buttons[kButtons] = {};
  wxDECLARE_EVENT_TABLE();
};

// ---- AudioFileLooper2GUI ----

class AudioFileLooper2GUI : public wxPanel,
                            public ContainedGUI,
                            public MediaPoolUser,
                            public ControlListener,
                            public WaveViewParent {
 public:
  AudioFileLooper2GUI(wxWindow* frameWindow, AudioFileLooper2* module);
  ~AudioFileLooper2GUI() override;

  void parametersChanged(const std::set<int32_t>& ids) override;
  void moduleRenamed(const std::string& name) override;
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  Parameter* getParameter(int controlId) override;
  void rangeChanged(WaveViewBase* view, unsigned startFrame, unsigned endFrame) override;
  void viewClosed(WaveViewBase* view) override;

  // "Edit loop points": opens the loop editor, or raises the open one.
  void openLoopEditor();
  void updateLoopEditorTitle();

  WaveViewFrame* getLoopEditor() const { return loopEditorOpen ? loopEditor : nullptr; }
  Choice* getFileChoice() const { return fileChoice; }
  wxWindow* getControl(int32_t parameterId, bool text) const;
  KButton* getEditButton() const { return editButton; }

 private:
  struct Row {
    int32_t parameter = -1;
    int sliderId = -1, textId = -1;
    Slider* slider = nullptr;
    TextBox* text = nullptr;
  };
  void onEvent(wxCommandEvent& event);
  void onText(int32_t parameter, TextBox* box);
  void showValue(int32_t parameter);
  void setFileProvider();
  Row* rowOf(int32_t parameter);
  Choice* choiceOf(int32_t parameter) const;

  AudioFileLooper2* module;
  EditorFrameServices* frame = nullptr;
  int fileChoiceId = -1, addFilesId = -1, numeratorId = -1, denominatorId = -1, tempoId = -1,
      editId = -1, updateId = -1, meterId = -1, stretchId = -1, interpolationId = -1;
  Row rows[5];  // main amplitude, beats, file amplitude, pitch shift, grain size
  Choice* fileChoice = nullptr;
  Choice* choices[6] = {};  // 4, 5, 6, 11, 12, 15
  TextBox* tempoBox = nullptr;
  KButton* editButton = nullptr;
  WaveViewFrame* loopEditor = nullptr;
  bool loopEditorOpen = false;
};

// The looper panel's drop target: dropped files join the media pool; the first new audio file
// among them becomes the looper's file. Every drop is accepted.
class MediaPoolDropTargetAudioFileLooper2 : public wxFileDropTarget {
 public:
  explicit MediaPoolDropTargetAudioFileLooper2(AudioFileLooper2* module) : module(module) {}
  bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;
  // The drop itself, in the order the files arrive.
  void dropped(const std::vector<std::string>& paths);

 private:
  AudioFileLooper2* module;
};

void installWavePanels();
void clearWavePanels();

}  // namespace korvane
