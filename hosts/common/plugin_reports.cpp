#include "hosts/common/plugin_reports.h"

#include <atomic>

#include "runtime/log.h"

namespace korvane {

namespace {
std::atomic<PluginStatusSink> statusSink{nullptr};
}  // namespace

void setPluginStatusSink(PluginStatusSink sink) { statusSink.store(sink); }

void showPluginStatus(const std::string& line) {
  if (PluginStatusSink sink = statusSink.load()) sink(line);
}

bool PluginReports::reportOnce(const std::string& line, bool showInStatusBar, bool force) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (!reported_.insert(line).second && !force) return false;
  }
  logInfo(line);
  if (showInStatusBar) showPluginStatus(line);
  return true;
}

std::string thrownText(const PluginThrow& thrown) {
  return thrown.known ? "a " + thrown.what : std::string("an unknown exception");
}

std::string bypassText(const PluginThrow& thrown, const char* call) {
  return "caused " + thrownText(thrown) + (call ? std::string(" in ") + call : std::string()) +
         " and will be set to bypass!!";
}

std::string failedBypassText(const char* call) {
  return std::string("failed in ") + call + " and will be set to bypass!!";
}

}  // namespace korvane
