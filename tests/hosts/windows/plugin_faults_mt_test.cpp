// The fault test plug-ins of the three formats processing on a thread of their own, as the board's
// audio thread runs them: when the plug-in starts to throw from its process call, the module is
// bypassed there; once that thread has stopped, as the board stops its audio first, the GUI
// thread's stop and the module's end go through (the throw left no lock held).

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "model/dsp_info.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/windows/plugin_faults_support.h"

namespace korvane::testing {
namespace {

TEST(PluginFaultsThreads, AProcessThatStartsToThrowOnTheAudioThreadLeavesTheModuleFreeToStop) {
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    setFaults("");
    claptest::RecordingContext context;
    DSPInfo dsp{44100, 64, 1024, 4, 0, false};
    std::unique_ptr<Zimble> m(f.make());
    m->setContext(&context);
    ASSERT_TRUE(m->init(&context, &dsp));
    m->start();
    std::atomic<bool> playing{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
      while (playing.load()) {
        m->process();
        ++blocks;
      }
    });
    // The plug-in plays, then throws from every block on.
    while (blocks.load() < 8) std::this_thread::yield();
    setFaults("process=throw");
    while (m->getMode() != kModeBypass) std::this_thread::yield();
    playing = false;
    audio.join();
    m->stop();
    setFaults("");
    m.reset();
  }
}

}  // namespace
}  // namespace korvane::testing
