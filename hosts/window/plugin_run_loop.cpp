/*
 * Runs timers and descriptor watches as GLib sources, each known by an id of its own. GLib is
 * handed the id instead of a pointer to the entry, and each dispatch looks it up in sources_
 * before calling the handler. That map decides whether a source lives on: once remove has erased
 * the id, the dispatch answers G_SOURCE_REMOVE.
 */
#include "hosts/window/plugin_run_loop.h"

#include <glib-unix.h>
#include <glib.h>

#include <algorithm>

namespace korvane {

// An entry has either timer or watch set, depending on which add call made it.
struct PluginRunLoop::Source {
  Id id = 0;
  unsigned glibId = 0;
  std::function<void()> timer;
  std::function<void(int, int)> watch;
};

PluginRunLoop& PluginRunLoop::instance() {
  static PluginRunLoop loop;
  return loop;
}

int PluginRunLoop::dispatchTimer(void* data) {
  PluginRunLoop& loop = instance();
  const Id id = Id(reinterpret_cast<uintptr_t>(data));
  auto it = loop.sources_.find(id);
  if (it == loop.sources_.end()) return G_SOURCE_REMOVE;
  // Held while it runs: the handler may remove its own source.
  std::shared_ptr<Source> source = it->second;
  source->timer();
  // Looked up afresh, because the handler may have erased the entry and left the iterator invalid.
  return loop.sources_.count(id) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

int PluginRunLoop::dispatchWatch(int fd, unsigned conditions, void* data) {
  PluginRunLoop& loop = instance();
  const Id id = Id(reinterpret_cast<uintptr_t>(data));
  auto it = loop.sources_.find(id);
  if (it == loop.sources_.end()) return G_SOURCE_REMOVE;
  std::shared_ptr<Source> source = it->second;
  // Several conditions can be met in one call: G_IO_IN with G_IO_HUP gives kReadable | kError,
  // that is 1 | 4 = 5.
  int met = 0;
  if (conditions & (G_IO_IN | G_IO_PRI)) met |= kReadable;
  if (conditions & G_IO_OUT) met |= kWritable;
  if (conditions & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) met |= kError;
  source->watch(fd, met);
  return loop.sources_.count(id) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

namespace {
// Starts at 1, since 0 names nothing.
PluginRunLoop::Id gNextId = 1;
}  // namespace

PluginRunLoop::Id PluginRunLoop::addTimer(uint32_t intervalMs, std::function<void()> handler) {
  auto source = std::make_shared<Source>();
  source->id = gNextId++;
  source->timer = std::move(handler);
  // An interval of 0 is raised to 1 ms, so the timer does not fire on every turn of the loop.
  source->glibId = g_timeout_add(std::max<uint32_t>(intervalMs, 1), &PluginRunLoop::dispatchTimer,
                                 reinterpret_cast<void*>(uintptr_t(source->id)));
  sources_[source->id] = source;
  return source->id;
}

PluginRunLoop::Id PluginRunLoop::addWatch(int fd, int conditions,
                                          std::function<void(int, int)> handler) {
  unsigned glibConditions = 0;
  if (conditions & kReadable) glibConditions |= G_IO_IN | G_IO_PRI;
  if (conditions & kWritable) glibConditions |= G_IO_OUT;
  // Errors and hang-ups are reported even if the caller did not ask for kError.
  glibConditions |= G_IO_ERR | G_IO_HUP;
  auto source = std::make_shared<Source>();
  source->id = gNextId++;
  source->watch = std::move(handler);
  source->glibId = g_unix_fd_add(fd, GIOCondition(glibConditions),
                                 reinterpret_cast<GUnixFDSourceFunc>(&PluginRunLoop::dispatchWatch),
                                 reinterpret_cast<void*>(uintptr_t(source->id)));
  sources_[source->id] = source;
  return source->id;
}

bool PluginRunLoop::remove(Id id) {
  auto it = sources_.find(id);
  if (it == sources_.end()) return false;
  // From inside its own dispatch GLib removes it on return; elsewhere now.
  if (GSource* s = g_main_context_find_source_by_id(nullptr, it->second->glibId)) {
    if (!g_source_is_destroyed(s)) g_source_destroy(s);
  }
  // A handler now running keeps its entry through the dispatch's own shared pointer, so erasing
  // here does not destroy it under its feet.
  sources_.erase(it);
  return true;
}

}  // namespace korvane
