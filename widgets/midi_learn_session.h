#pragma once
// MIDI learn of an editor window: a parameter of a MIDI input module (the learn source, chosen
// among the board's learn sources, with the dialogs when there are several) is linked to the
// parameter last touched, whichever of the two moved first. Learning stays on after a link, so
// several links can be made in a row; it ends with the toggle, with the window, or when the
// learn source is destroyed. The editor frames and the plug-in windows share it. GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "model/midi_parameter_source.h"
#include "widgets/contained_gui.h"

class wxWindow;

namespace korvane {

class KToggleButton;
class Parameter;

class MIDILearnSession : public ParameterUpdateCallback, public MIDIParamsSourceLifeListener {
 public:
  // Shows a status text; now: at once rather than at the window's next refresh.
  using StatusSink = std::function<void(const std::string& text, bool now)>;
  // Learning starts (true) or ends (false): whoever reports touches of its own (a panel, a
  // plug-in) is told to report them, or to stop.
  using FollowHook = std::function<void(bool on)>;

  // quietLinks: a refused link shows no message.
  MIDILearnSession(wxWindow* owner, bool quietLinks, StatusSink status, FollowHook follow);
  ~MIDILearnSession() override;

  // "MIDI Learn" was pressed (the press already flipped the toggle; null: none).
  void toggled(KToggleButton* toggle);
  bool isLearning() const { return learning; }
  // Ends learning: the toggle back up (when asked), the source forgotten, the status emptied.
  void stop(bool releaseToggle);
  // The user touched the parameter (null cancels the learn of the touched one).
  void parameterTouched(Parameter* parameter) override;
  // A control of the window changed the parameter: touched while learning.
  void touchedInWindow(Parameter* parameter) {
    if (learning) parameterTouched(parameter);
  }
  // The idle step: a learned controller links to the touched parameter.
  void poll();
  void sourceDestroyed() override;

 private:
  wxWindow* owner;
  bool quietLinks;
  StatusSink status;
  FollowHook follow;
  KToggleButton* toggle = nullptr;
  bool learning = false;
  MIDIParamsSource* source = nullptr;
  Parameter* touched = nullptr;
  int32_t ccType = 0;
};

}  // namespace korvane
