#pragma once
// The sync transport's editor panel: the loop's in and out points as musical times and in
// quarter notes, the tempo, the time signature, the current position, eight transport buttons
// and a slider over the loop. Edits go through the module's parameters and its in, out and
// locate operations; the position, the slider and the points moved by the module itself are
// refreshed every 50 ms of GUI idle time while the frame is shown. GUI thread only.

#include <string>

#include "controls/cz01_text_editor.h"
#include "editors/panel_support.h"
#include "toolkit/control.h"

namespace VSTGUI {
class CTextLabel;
class CZ01Knob;
class CZ01TextDisplay;
class CZ01TransportButton;
class CZ03Slider;
}  // namespace VSTGUI

namespace korvane {

class SyncTransport;

class SyncTransportGUI : public ToolkitPanel,
                         public ControlListener,
                         public VSTGUI::CControlListener,
                         public VSTGUI::CTextEditorListener {
 public:
  static constexpr double kWidth = 580;
  static constexpr double kHeight = 140;
  // The transport buttons in their order on the panel.
  enum Button { kPlay, kPause, kStop, kHome, kRewind, kFastForward, kEnd, kLoop, kButtons };

  SyncTransportGUI(SyncTransport* module, wxWindow* parent);

  void parametersChanged(const std::set<int32_t>& ids) override;
  // Every tick: the toolkit frame's idle processing and, every 50 ms, the refresh.
  void idle(double elapsedMs) override;
  Parameter* getParameter(int controlId) override;
  void valueChanged(VSTGUI::CControl* control) override;
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  VSTGUI::CTextEditor* getInEditor() const { return inEditor_; }
  VSTGUI::CTextEditor* getOutEditor() const { return outEditor_; }
  VSTGUI::CZ01TextDisplay* getInDisplay() const { return inDisplay_; }
  VSTGUI::CZ01TextDisplay* getOutDisplay() const { return outDisplay_; }
  VSTGUI::CZ01TextDisplay* getTempoDisplay() const { return tempoDisplay_; }
  VSTGUI::CTextLabel* getPositionDisplay() const { return positionDisplay_; }
  VSTGUI::CZ01TransportButton* getButton(Button b) const { return buttons_[b]; }
  VSTGUI::CZ03Slider* getSlider() const { return slider_; }
  bool isPaused() const { return paused_; }

  void OnSize(wxSizeEvent& event);

 private:
  void refresh();
  void showPoints();
  void setTransportState(bool playing);
  void status(const char* text);
  // Sets parameter id and notifies.
  void setAndNotify(int32_t id, double value);
  void setAndNotify(int32_t id, bool value);

  SyncTransport* module_;
  int32_t sliderId_ = 0, positionId_ = 0, buttonIds_[kButtons] = {}, numeratorId_ = 0,
          denominatorId_ = 0, inEditorId_ = 0, outEditorId_ = 0, inDisplayId_ = 0,
          outDisplayId_ = 0, tempoId_ = 0;
  VSTGUI::CTextEditor* inEditor_ = nullptr;
  VSTGUI::CTextEditor* outEditor_ = nullptr;
  VSTGUI::CZ01TextDisplay* inDisplay_ = nullptr;
  VSTGUI::CZ01TextDisplay* outDisplay_ = nullptr;
  VSTGUI::CZ01TextDisplay* tempoDisplay_ = nullptr;
  VSTGUI::CZ01Knob* numerator_ = nullptr;
  VSTGUI::CZ01Knob* denominator_ = nullptr;
  VSTGUI::CTextLabel* positionDisplay_ = nullptr;
  VSTGUI::CZ01TransportButton* buttons_[kButtons] = {};
  VSTGUI::CZ03Slider* slider_ = nullptr;
  bool paused_ = false;
  std::string shownPosition_;
  double idleTime_ = 0;
  wxDECLARE_EVENT_TABLE();
};

// Sets (and clears) the sync transport's panel factory. GUI thread, at start-up and shutdown.
void installTransportPanels();
void clearTransportPanels();

}  // namespace korvane
