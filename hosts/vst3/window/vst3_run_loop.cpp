/*
 * Forwards a plug-in's descriptor watches and timers to the shared PluginRunLoop and keeps each
 * returned id under its handler. Unregistering finds the ids by handler, so both multimaps must
 * mirror what the shared loop still holds. The callbacks capture plain handler pointers, so a
 * handler must outlive its registrations.
 */
#include "hosts/vst3/window/vst3_run_loop.h"

namespace korvane {

using namespace vst3;

namespace {

template <class Handler>
tresult removeAll(std::multimap<Handler*, PluginRunLoop::Id>& map, Handler* handler) {
  // A handler registered for descriptors 5 and 7 has two entries; one call ends both. An unknown
  // handler gives kInvalidArgument.
  auto range = map.equal_range(handler);
  if (range.first == range.second) return kInvalidArgument;
  for (auto it = range.first; it != range.second; ++it)
    PluginRunLoop::instance().remove(it->second);
  map.erase(range.first, range.second);
  return kResultOk;
}

}  // namespace

VST3RunLoop::~VST3RunLoop() {
  // Ids left in the shared loop would keep calling handlers after this object is gone.
  for (const auto& [handler, id] : handlers_) PluginRunLoop::instance().remove(id);
  for (const auto& [handler, id] : timers_) PluginRunLoop::instance().remove(id);
}

tresult VST3RunLoop::queryInterface(const TUID iid, void** obj) {
  if (iid::FUnknown.matches(iid) || iid::IRunLoop.matches(iid)) {
    *obj = static_cast<IRunLoop*>(this);
    return kResultOk;
  }
  *obj = nullptr;
  return kNoInterface;
}

tresult VST3RunLoop::registerEventHandler(IEventHandler* handler, FileDescriptor fd) {
  if (!handler || fd < 0) return kInvalidArgument;
  const PluginRunLoop::Id id = PluginRunLoop::instance().addWatch(
      fd, PluginRunLoop::kReadable, [handler](int ready, int) { handler->onFDIsSet(ready); });
  handlers_.emplace(handler, id);
  return kResultOk;
}

tresult VST3RunLoop::unregisterEventHandler(IEventHandler* handler) {
  return removeAll(handlers_, handler);
}

tresult VST3RunLoop::registerTimer(ITimerHandler* handler, TimerInterval milliseconds) {
  if (!handler) return kInvalidArgument;
  // Clamped before the cast to 32 bits: 0x100000000 would otherwise wrap to 0, now it becomes
  // 0xFFFFFFFF.
  const PluginRunLoop::Id id = PluginRunLoop::instance().addTimer(
      uint32_t(std::min<TimerInterval>(milliseconds, 0xFFFFFFFFu)),
      [handler] { handler->onTimer(); });
  timers_.emplace(handler, id);
  return kResultOk;
}

tresult VST3RunLoop::unregisterTimer(ITimerHandler* handler) { return removeAll(timers_, handler); }

// Counts registrations, not handlers: one handler on two descriptors adds 2.
size_t VST3RunLoop::registrations() const { return handlers_.size() + timers_.size(); }

}  // namespace korvane
