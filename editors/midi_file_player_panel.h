#pragma once
// The MIDI file player's editor panel: the file menu over the media pool's MIDI files (it follows
// the pool), "Add files", the file's info line, a seek slider, the transport (back to start, stop,
// play, loop), the speed knob and the two playback options. Files dropped on it are loaded into
// the pool; the first newly loaded MIDI file (by path) becomes the choice. The module tells the
// panel about loads, "Home" and the end of the file through flags the next idle tick applies;
// the info line and the position refresh about once a second while playing. GUI thread, except
// the three notices, which only set flags.

#include <atomic>
#include <set>
#include <string>

#include "editors/panel_support.h"
#include "media/media_file.h"
#include "modules/midi/midi_file_player.h"
#include "toolkit/control.h"
#include "toolkit/drag_drop.h"

namespace VSTGUI {
class COptionMenu2;
class CTextLabel;
class CZ01OnOffButton;
class CZ01TextButton;
class CZ01TransportButton;
class CZ03Knob;
class CZ03Slider;
}  // namespace VSTGUI

namespace korvane {

class MIDIFilePlayerGUI : public ToolkitPanel,
                          public ControlListener,
                          public MediaPoolUser,
                          public MIDIFilePlayerPanel,
                          public VSTGUI::CControlListener,
                          public VSTGUI::DropListener {
 public:
  static constexpr double kWidth = 330;
  static constexpr double kHeight = 200;
  // The slow refresh: info line and position, after more than this many idle milliseconds.
  static constexpr double kSlowRefreshMs = 950;

  MIDIFilePlayerGUI(MIDIFilePlayer* module, wxWindow* parent);
  ~MIDIFilePlayerGUI() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  // ControlListener
  Parameter* getParameter(int controlId) override;
  // MediaPoolUser
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  // MIDIFilePlayerPanel (any thread)
  void fileLoaded(bool loaded) override;
  void resetPositionDisplay() override;
  void refreshControls() override;
  // CControlListener
  void valueChanged(VSTGUI::CControl* control) override;
  // DropListener
  void filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                    int32_t effect) override;
  void urlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) override;
  void textDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) override;

  // Replaces the info line when it changed and, with a file, sets the slider to the position
  // (without telling its listener).
  void refreshInfo(double position);

  VSTGUI::COptionMenu2* getFileMenu() const { return fileMenu_; }
  VSTGUI::CTextLabel* getInfoLabel() const { return info_; }
  VSTGUI::CZ03Slider* getSlider() const { return slider_; }
  VSTGUI::CZ01TransportButton* getHomeButton() const { return home_; }
  VSTGUI::CZ01TransportButton* getStopButton() const { return stop_; }
  VSTGUI::CZ01TransportButton* getPlayButton() const { return play_; }
  VSTGUI::CZ01TransportButton* getLoopButton() const { return loop_; }
  VSTGUI::CZ03Knob* getSpeedKnob() const { return speed_; }
  VSTGUI::CZ01OnOffButton* getFollowButton() const { return follow_; }
  VSTGUI::CZ01OnOffButton* getResetButton() const { return resetAtEnd_; }
  VSTGUI::CZ01TextButton* getAddButton() const { return add_; }

  void OnSize(wxSizeEvent& event);

 private:
  void setAndNotify(int32_t id, bool value);
  // Chooses the pool file of `path` in the menu (the last entry when its name is not there) and
  // sets "MIDI File" to it.
  void choosePoolFile(const std::string& path);
  void showPlaying(bool playing);
  void redraw(VSTGUI::CView* view);

  MIDIFilePlayer* module_;
  int32_t homeId_ = 0, stopId_ = 0, playId_ = 0, sliderId_ = 0, menuId_ = 0, addId_ = 0,
          infoId_ = 0, speedId_ = 0, loopId_ = 0, followId_ = 0, resetId_ = 0;
  VSTGUI::COptionMenu2* fileMenu_ = nullptr;
  VSTGUI::CZ01TextButton* add_ = nullptr;
  VSTGUI::CTextLabel* info_ = nullptr;
  VSTGUI::CZ03Slider* slider_ = nullptr;
  VSTGUI::CZ01TransportButton* home_ = nullptr;
  VSTGUI::CZ01TransportButton* stop_ = nullptr;
  VSTGUI::CZ01TransportButton* play_ = nullptr;
  VSTGUI::CZ01TransportButton* loop_ = nullptr;
  VSTGUI::CZ03Knob* speed_ = nullptr;
  VSTGUI::CZ01OnOffButton* follow_ = nullptr;
  VSTGUI::CZ01OnOffButton* resetAtEnd_ = nullptr;
  // Set by the module from any thread: -1 nothing pending, 0 no file, 1 a file loaded.
  std::atomic<int> fileState_{-1};
  std::atomic<bool> infoDirty_{false};
  std::atomic<bool> positionDirty_{false};
  double sinceRefresh_ = 0;
  wxDECLARE_EVENT_TABLE();
};

// Sets (and clears) the MIDI file player's panel factory. GUI thread, at start-up and shutdown.
void installMIDIFilePlayerPanels();
void clearMIDIFilePlayerPanels();

}  // namespace korvane
