#pragma once
// IRunLoop for the plug-ins of one module, on the GUI thread's run loop: a plug-in registers
// descriptor handlers and timers through its view's frame; whatever it left registered goes
// when the module goes. Not reference counted (a member of its module).

#include <map>
#include <vector>

#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/window/plugin_run_loop.h"

namespace korvane {

class VST3RunLoop final : public vst3::IRunLoop {
 public:
  VST3RunLoop() = default;
  VST3RunLoop(const VST3RunLoop&) = delete;
  VST3RunLoop& operator=(const VST3RunLoop&) = delete;
  ~VST3RunLoop();

  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }

  // onFDIsSet(fd) while fd is readable.
  vst3::tresult registerEventHandler(vst3::IEventHandler* handler,
                                     vst3::FileDescriptor fd) override;
  // Every descriptor of the handler.
  vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
  vst3::tresult registerTimer(vst3::ITimerHandler* handler,
                              vst3::TimerInterval milliseconds) override;
  vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

  size_t registrations() const;

 private:
  std::multimap<vst3::IEventHandler*, PluginRunLoop::Id> handlers_;
  std::multimap<vst3::ITimerHandler*, PluginRunLoop::Id> timers_;
};

}  // namespace korvane
