#pragma once
// The GUI thread's run loop as plug-ins of every format ask for it on Linux (VST3's IRunLoop,
// CLAP's timer and descriptor support): timers and descriptor watches as GLib sources on the
// default main context, which the GUI library's main loop runs, so every handler runs on the
// GUI thread between the program's own events. A handler may remove itself or others while it
// runs. GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace korvane {

class PluginRunLoop {
 public:
  using Id = uint32_t;  // 0 names nothing
  enum Condition : int { kReadable = 1, kWritable = 2, kError = 4 };

  static PluginRunLoop& instance();

  // Calls handler every intervalMs (at least 1) until removed.
  Id addTimer(uint32_t intervalMs, std::function<void()> handler);
  // Calls handler(fd, conditions met) while fd meets one of the conditions, until removed.
  Id addWatch(int fd, int conditions, std::function<void(int fd, int conditions)> handler);
  // False for an id that names nothing (any more).
  bool remove(Id id);
  size_t size() const { return sources_.size(); }

 private:
  struct Source;
  static int dispatchTimer(void* data);
  static int dispatchWatch(int fd, unsigned conditions, void* data);
  std::map<Id, std::shared_ptr<Source>> sources_;
};

}  // namespace korvane
