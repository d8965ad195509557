// The GUI thread's run loop for plug-ins and VST3's IRunLoop on it, driven by iterations of
// the main context as the GUI library's main loop runs it.

#include "hosts/vst3/window/vst3_run_loop.h"

#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "hosts/vst3/zimble_vst3.h"
#include "hosts/window/plugin_run_loop.h"

namespace {

using korvane::PluginRunLoop;
using namespace korvane::vst3;

// Runs the main context until done() holds (each iteration waits for a source to be ready).
template <class Done>
void iterateUntil(Done done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

TEST(PluginRunLoop, TimersRepeatAndWatchesSeeTheirDescriptor) {
  PluginRunLoop& loop = PluginRunLoop::instance();
  // The loop is one shared instance, so the test compares its size with this starting value
  // instead of expecting zero.
  const size_t before = loop.size();
  int ticks = 0;
  PluginRunLoop::Id timer = 0;
  // The callback captures timer by reference because the id exists only once addTimer() has
  // returned. Capturing a copy would leave it removing id 0.
  timer = loop.addTimer(1, [&] {
    if (++ticks == 3) { EXPECT_TRUE(loop.remove(timer)) << "a timer removes itself"; }
  });
  iterateUntil([&] { return ticks == 3; });
  EXPECT_FALSE(loop.remove(timer));

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  int seen = -1, conditions = 0;
  const PluginRunLoop::Id watch =
      loop.addWatch(fds[0], PluginRunLoop::kReadable, [&](int fd, int met) {
        char byte = 0;
        // The byte has to be read: a pipe with data left in it stays readable, and the watch would
        // be called again on later iterations.
        EXPECT_EQ(::read(fd, &byte, 1), 1);
        seen = fd;
        conditions = met;
      });
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  iterateUntil([&] { return seen >= 0; });
  EXPECT_EQ(seen, fds[0]);
  EXPECT_EQ(conditions & PluginRunLoop::kReadable, PluginRunLoop::kReadable);
  EXPECT_TRUE(loop.remove(watch));
  EXPECT_EQ(loop.size(), before);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Lives on the test's stack, so the reference counting does nothing and release() never deletes.
class CountingTimer final : public ITimerHandler {
 public:
  tresult queryInterface(const TUID, void** obj) override {
    *obj = nullptr;
    return kNoInterface;
  }
  uint32 addRef() override { return 1; }
  uint32 release() override { return 1; }
  void onTimer() override { ++ticks; }
  int ticks = 0;
};

TEST(VST3RunLoop, TheModulesFrameAnswersItAndItsRegistrationsGoWithTheModule) {
  const size_t before = PluginRunLoop::instance().size();
  CountingTimer timer, forgotten;
  {
    // The module is never initialised and its bundle path need not exist; only its component
    // handler is used, which leads to the frame and from there to the run loop.
    korvane::ZimbleVST3 module("{5A474E31-0000-0000-5A69-6D626C654731}", "Fixture", "Zimble Tests",
                               "/nowhere/Gain.vst3", "{5A474E31-0000-0000-5A69-6D626C654731}");
    void* obj = nullptr;
    ASSERT_EQ(module.componentHandler()->queryInterface(iid::IPlugFrame.data(), &obj), kResultOk);
    auto* frame = static_cast<IPlugFrame*>(obj);
    ASSERT_EQ(frame->queryInterface(iid::IRunLoop.data(), &obj), kResultOk);
    auto* runLoop = static_cast<IRunLoop*>(obj);

    ASSERT_EQ(runLoop->registerTimer(&timer, 1), kResultOk);
    iterateUntil([&] { return timer.ticks >= 2; });
    EXPECT_EQ(runLoop->unregisterTimer(&timer), kResultOk);
    EXPECT_EQ(runLoop->unregisterTimer(&timer), kInvalidArgument);
    EXPECT_EQ(runLoop->registerTimer(nullptr, 1), kInvalidArgument);
    // Left registered on purpose. It is the single registration counted next, and the module's
    // destruction has to remove it. Both timers are declared outside this block, so they outlive
    // the module.
    EXPECT_EQ(runLoop->registerTimer(&forgotten, 1000), kResultOk);
    EXPECT_EQ(module.runLoop().registrations(), 1u);
  }
  EXPECT_EQ(PluginRunLoop::instance().size(), before) << "what the plug-in left goes";
}

}  // namespace
