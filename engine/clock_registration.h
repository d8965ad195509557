#pragma once
// Keeps one ClockListener of a module on the right clock list.
//
// A module that ticks before or after each cycle sits on the pre- or
// post-clock list of the clock of its DSP configuration when that
// configuration has one (inside a rate-adapter group), otherwise on its
// running instance's clock through the context. The registration remembers
// exactly where it joined, so that leaving never touches the wrong list, and
// it moves when a DSP change gives the module another configuration:
//   attach       from Zimble::initialize
//   beforeChange from Zimble::preDSPInfoChanged (leaves a configuration
//                clock while that clock still exists)
//   afterChange  from Zimble::dspSettingsChanged (joins the new place)
//   detach       from the destructor (also safe when never attached)
// All on the GUI thread while audio is stopped.

#include <cstdint>

#include "model/clock_listener.h"

namespace korvane {

class Clock;
class DSPInfo;
class Zimble;
class ZimbleContext;

class ClockRegistration {
 public:
  enum class List { Pre, Post };

  ClockRegistration(ClockListener* listener, List list) : listener_(listener), list_(list) {}
  ~ClockRegistration() { detach(); }
  ClockRegistration(const ClockRegistration&) = delete;
  ClockRegistration& operator=(const ClockRegistration&) = delete;

  // Joins the list of the module's configuration clock or its context.
  void attach(Zimble& module);
  // Remembers whether the current configuration has its own clock and leaves
  // that clock (it is deleted with its configuration). Gives the remembered flag.
  bool beforeChange(Zimble& module);
  // Joins the list of the new configuration's clock or the context's,
  // leaving the context's list when the module moves to a clock.
  void afterChange(Zimble& module);
  // Leaves whatever list it is on.
  void detach();

  bool isAttached() const { return context_ != nullptr || clock_ != nullptr; }
  bool onConfigurationClock() const { return clock_ != nullptr; }
  bool hadOwnClock() const { return hadOwnClock_; }

  // The clock of the module's configuration, null when it has none.
  static Clock* configurationClock(const Zimble& module);

 private:
  void join(Zimble& module);
  void leaveClock();

  ClockListener* listener_;
  List list_;
  ZimbleContext* context_ = nullptr;  // joined through the context
  Clock* clock_ = nullptr;            // joined a configuration clock
  bool hadOwnClock_ = false;
};

}  // namespace korvane
