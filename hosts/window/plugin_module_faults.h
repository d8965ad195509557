#pragma once
// What a plug-in module of any format does when its plug-in fails (throws, or answers an error)
// in processing or in a call that keeps it processing (activation, a parameter call): the user
// is told once per module (status bar and log), it is set to bypass, where it stays until its mode
// is set again, and the board's change flag is raised; in its processing call its audio outputs
// are cleared too. A failure of a call that does not process (a view, a state) is only told. Any
// thread.

#include <atomic>
#include <map>
#include <string>

#include "hosts/common/plugin_reports.h"

namespace korvane {

class Zimble;

// A module bypassed for its plug-in's fault leaves the plug-in alone: it is not called again to
// process or for its parameters until the user brings the module back (sets its mode other than
// bypass). Any thread; lock-free.
class FaultHold {
 public:
  void hold() { held_.store(true, std::memory_order_release); }
  // True while the plug-in is to be left alone: held, and the module still bypassed (a module
  // the user brought back ends the hold).
  bool leftAlone(const Zimble& module);

 private:
  std::atomic<bool> held_{false};
};

// line is the report ("CLAP: <name> caused a ... and will be set to bypass!!"); `reported` keeps
// it to once per module; inProcess: called from the module's processing call (its outputs are
// cleared). The hold leaves the plug-in alone from now on.
void bypassFailedPlugin(Zimble& module, PluginReports& reports, std::atomic<bool>& reported,
                        FaultHold& hold, const std::string& line, bool inProcess);

// The calls of one module into its plug-in, kept from ending the program.
class PluginFaultGuard {
 public:
  // format names the module's kind in reports ("CLAP", "VST3").
  PluginFaultGuard(Zimble& module, const char* format) : module_(module), format_(format) {}

  // Runs a call that keeps the plug-in processing; one that throws bypasses the module.
  template <class Call>
  bool run(const char* call, Call&& c) {
    PluginThrow thrown;
    if (guardedPluginCall(c, thrown)) return true;
    bypass(bypassText(thrown, call));
    return false;
  }
  // Runs any other call; one that throws is told (what it was doing: "could not open its
  // view"), and false.
  template <class Call>
  bool runTold(const char* doing, Call&& c) {
    PluginThrow thrown;
    if (guardedPluginCall(c, thrown)) return true;
    tell(std::string(doing) + ": it threw " + thrownText(thrown));
    return false;
  }
  // Runs a call that hands the plug-in something (a state); one that throws leaves why ("it threw
  // a ...") for the user's message, and false.
  template <class Call>
  bool runNoting(std::string& why, Call&& c) {
    PluginThrow thrown;
    if (guardedPluginCall(c, thrown)) return true;
    why = "it threw " + thrownText(thrown);
    return false;
  }
  // "<format>: <plug-in> <what>", once per module, and the bypass (inProcess: from the module's
  // processing call).
  void bypass(const std::string& what, bool inProcess = false);
  // "<format>: <plug-in> <what>", once per text, in the status bar.
  void tell(const std::string& what);
  // The line of a report.
  std::string line(const std::string& what) const;
  // "<format>: <plug-in>".
  std::string who() const;
  // Bypassed for a fault and not brought back by the user: the plug-in is not to be called.
  bool leftAlone() { return hold_.leftAlone(module_); }

 private:
  Zimble& module_;
  const char* format_;
  PluginReports reports_;
  std::atomic<bool> bypassed_{false};
  FaultHold hold_;
};

// The named values of a module's last good plug-in state: the ones the board gave it (before the
// module clears them once the plug-in has them) or the last save wrote. A save whose state the
// plug-in could not give puts them back, so that the board file keeps that state, and tells the
// user. GUI thread.
//
// A state the board gave that the plug-in would not take (refused) is held the same way: every save
// writes it back unchanged, without asking the plug-in, until the plug-in takes a new state or the
// user changes it (release); the user is told once, in a message box naming module and plug-in.
class LastGoodState {
 public:
  // Every named value the module holds now (ends a refusal's hold).
  void keep(Zimble& module);
  // A save without the plug-in's state (why: "it threw a ..."): the kept values the module now
  // lacks are set again, and a message box names the plug-in (who: "VST3: <plug-in>"), why, and
  // whether the board keeps its earlier state; told once until a save has the state again.
  void missed(Zimble& module, const std::string& who, const std::string& why);
  // After keep, in a board load: the plug-in would not take the kept state (why: "it refused",
  // "it threw a ..."); it is held for the saves to come and the user is told.
  void refused(Zimble& module, const std::string& who, const std::string& why);
  // While a refused state is held: its values are set on the module for a save, and true.
  bool writeHeld(Zimble& module);
  // The plug-in's own state is the user's again: it took a new state, or the user changed it.
  // Any thread.
  void release() { held_.store(false, std::memory_order_relaxed); }
  bool holdsRefused() const { return held_.load(std::memory_order_relaxed); }

 private:
  std::map<std::string, std::string> values_;
  bool told_ = false;
  std::atomic<bool> held_{false};
};

}  // namespace korvane
