#pragma once
// Marks the board changed after the user edited a module in its editor frame, whatever the panel
// edits: parameters, tables, curves, grids, names, presets.
//
// Each frame holds one watch. When the user presses a mouse button, turns the wheel, presses a
// key, takes the focus from a control (a text field commits then) or gives a command in the frame
// or in a window its panel opened (a play list, a curve or a waveform window), the watch takes
// a fingerprint of what a board file keeps of the module (its state as the module writes it
// before a save, its attributes, its saveable parameters with their ranges, its presets and its
// name). At the next idle tick with no button held and no modal dialog open (a dialog opened from
// the panel edits when it closes), it takes the fingerprint again; when the two differ the board
// is marked changed. So looking, scrolling or a click that changes nothing does not mark the
// board, and every edit does, in every panel, without each panel telling.
//
// GUI thread only.

#include <cstdint>

class wxWindow;

namespace korvane {

class Zimble;

class EditWatch {
 public:
  // frame: the editor frame whose input is watched. withModuleState: the module's own state
  // (written before a save) takes part; false for the generic editor, whose edits are all
  // parameters, so that a plug-in's state is not asked for at each click.
  EditWatch(wxWindow* frame, Zimble* module, bool withModuleState);
  ~EditWatch();
  EditWatch(const EditWatch&) = delete;
  EditWatch& operator=(const EditWatch&) = delete;

  // The frame's idle tick: compares once the gesture is over.
  void idle();

  // The user began something in the frame (the program's event filter calls it; tests too).
  void inputBegins();
  // Every open frame's watch compares now, as its next idle tick would (and within the same
  // limits: no modal dialog open, no button held). A document command calls it once it has taken
  // the text being typed: the edit that text made counts as a change before the command asks
  // about changes, and no comparison is left pending to mark a board it then saves.
  static void settleAll();
  wxWindow* frame() const { return frame_; }

  // What a board file keeps of the module, hashed.
  static uint64_t fingerprint(Zimble* module, bool withModuleState);

 private:
  wxWindow* frame_;
  Zimble* module_;
  bool withModuleState_;
  bool pending_ = false;
  uint64_t before_ = 0;
};

}  // namespace korvane
