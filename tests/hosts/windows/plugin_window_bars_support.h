#pragma once
// What the tests of the plug-in windows' bars share: the Sync choice's entries and a choice made
// in it, a click of xdotool on a control's centre, a controller arriving at a "CC To Params"
// input and a link looked up in the parameter pool.

#include <wx/choice.h>
#include <wx/window.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "model/parameter_pool.h"
#include "modules/midi/midi_to_parameter.h"

namespace korvane::testing {

// The message of "MIDI Learn" pressed on a board without a MIDI input.
inline constexpr const char* kNoMIDIInputMessage =
    "You need at least a MIDI input in the patchbay\n to control a parameter from a MIDI "
    "controller";

// The Sync choice's entries without the group's own ("Same as group").
inline std::vector<std::string> syncEntries(wxChoice* sync) {
  std::vector<std::string> out;
  for (unsigned i = 0; i < sync->GetCount(); ++i) {
    const std::string text = sync->GetString(i).utf8_string();
    if (text != "Same as group") out.push_back(text);
  }
  return out;
}

// Selects the entry and sends the choice's event, as a user's choice does.
inline void chooseSyncEntry(wxChoice* sync, int index) {
  sync->SetSelection(index);
  wxCommandEvent chosen(wxEVT_CHOICE, sync->GetId());
  chosen.SetInt(index);
  chosen.SetEventObject(sync);
  sync->GetEventHandler()->ProcessEvent(chosen);
}

// xdotool moves the pointer to the control's centre and clicks; false when xdotool failed.
inline bool clickCentreOf(wxWindow* control) {
  const wxPoint at = control->GetScreenPosition() + wxPoint(control->GetSize().GetWidth() / 2,
                                                            control->GetSize().GetHeight() / 2);
  return std::system(("xdotool mousemove " + std::to_string(at.x) + " " + std::to_string(at.y) +
                      " click 1")
                         .c_str()) == 0;
}

// A controller of channel 1 arriving at the MIDI input, converted as its processing does.
inline void moveController(MIDICCToParams& input, uint8_t controller, uint8_t value) {
  input.ccToParameters({MIDIEvent::make(0xB0, controller, value, 0)});
}

inline bool linkedInPool(Parameter* start, Parameter* follower) {
  for (const ParameterLink& l : ParameterPool::instance()->getLinks())
    if (l.start == start && l.follower == follower) return true;
  return false;
}

}  // namespace korvane::testing
