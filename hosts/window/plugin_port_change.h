#pragma once
// A hosted plug-in's module whose ports change while it stands on a board (the plug-in announces
// new channel counts, or a latency it had not reported): the request silences and bypasses the
// module and posts the rebuild to the GUI thread (context event 13); there the ports are made
// again, the cables put back on the ports of the same kind and index, and the module gets back
// the mode it had (a mode the user chose meanwhile stays).

#include <atomic>
#include <cstdint>
#include <functional>

namespace korvane {

class Zimble;

class PluginPortChange {
 public:
  // Any thread. The channel counts before and after go with the event.
  void request(Zimble& module, int32_t oldIn, int32_t oldOut, int32_t newIn, int32_t newOut);
  // GUI thread, once the ports were made again: fades back on, and the mode the request found.
  void finish(Zimble& module);
  // GUI thread: the module's cables taken off, rebuild run, and each cable put back when its
  // port remains.
  static void rebuildKeepingCables(Zimble& module, const std::function<void()>& rebuild);

 private:
  std::atomic<int32_t> modeBefore_{-1};
};

}  // namespace korvane
