#pragma once
// Reports about a misbehaving plug-in, shared by the formats' modules: each text once per
// module, in the log and, when asked, in the main window's status bar (through the sink the
// program installs); and the guard that keeps a plug-in's exception inside the call that raised
// it. Any thread.

#include <exception>
#include <mutex>
#include <set>
#include <string>

namespace korvane {

using PluginStatusSink = void (*)(const std::string& line);
void setPluginStatusSink(PluginStatusSink sink);
// The line in the status bar (nothing before a sink is installed).
void showPluginStatus(const std::string& line);

class PluginReports {
 public:
  // Logs line once per text (again with force) and shows it in the status bar when asked.
  // True when it was reported now.
  bool reportOnce(const std::string& line, bool showInStatusBar, bool force = false);

 private:
  std::mutex lock_;
  std::set<std::string> reported_;
};

// What a guarded plug-in call threw.
struct PluginThrow {
  bool known = false;  // a standard exception, whose text is `what`
  std::string what;
};

// Runs call; true when it returned, false when it threw (`thrown` tells what). Allocates
// nothing when the call returns.
template <class Call>
bool guardedPluginCall(Call&& call, PluginThrow& thrown) {
  try {
    call();
    return true;
  } catch (const std::exception& e) {
    thrown.known = true;
    thrown.what = e.what();
  } catch (...) {
    thrown.known = false;
    thrown.what.clear();
  }
  return false;
}

// "a <text>" for a standard exception, "an unknown exception" for any other.
std::string thrownText(const PluginThrow& thrown);
// "caused a <text> and will be set to bypass!!" (or "caused an unknown exception and ..."); with
// a call named, "caused a <text> in <call> and will be set to bypass!!".
std::string bypassText(const PluginThrow& thrown, const char* call = nullptr);
// For a call that answered an error: "failed in <call> and will be set to bypass!!".
std::string failedBypassText(const char* call);

}  // namespace korvane
