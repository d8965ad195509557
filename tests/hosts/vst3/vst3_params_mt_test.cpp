// Parameters of a VST3 module changed from three threads while the board renders: the values
// reach the processor through the module's hand-off queue, the last one winning. The GUI idle
// tick handing the processor's output values to the controller while the board renders.
// Presets saved on the GUI thread while another thread chooses presets through "Preset Number".

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hosts/vst3/zimble_vst3.h"
#include "model/parameter.h"
#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/midi_test_modules.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

class VST3ParameterThreads : public GroupFixture {};

TEST_F(VST3ParameterThreads, ChangesFromThreeThreadsDuringARenderEndWithTheLastValue) {
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.8; });
  auto* vst3 = new ZimbleVST3(vst3test::kGain, "Fixture", "Zimble Tests",
                              vst3test::fixture("Gain.vst3"), vst3test::kGain);
  vst3->setContext(instance.get());
  vst3->setName("gain");
  ASSERT_TRUE(vst3->init(instance.get(), dsp()));
  root->addZimble(vst3);
  auto& rec = member<Recorder>(*root, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *vst3, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(*vst3, 0, rec, 0), true));
  Parameter* gain = vst3->getParameter(1);
  ASSERT_NE(gain, nullptr);

  std::atomic<bool> stop{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; !stop.load(); ++i) {
        vst3->setParameterDouble(gain, 0.1 * double(t + 1) + 0.001 * double(i % 50));
        vst3->fireParameterUpdate(gain, true);
        std::this_thread::yield();
      }
    });
  }
  const auto during = renderOffline(rec, 8);
  stop.store(true);
  for (std::thread& w : writers) w.join();
  EXPECT_GE(during.size(), 8u);

  vst3->setParameterDouble(gain, 0.125);
  vst3->fireParameterUpdate(gain, true);
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    rec.blocks.clear();
    rec.stamps.clear();
  }
  const auto after = renderOffline(rec, 2);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after.back()[0][0], 0.8 * 0.125);
}

TEST_F(VST3ParameterThreads, TheIdleTickTakesOutputValuesWhileTheBoardRenders) {
  // Every block brings controller 1 at 64, which the instrument maps to its gain and reports
  // back as an output value.
  auto& src = member<MIDISource>(*root, std::vector<MIDIEvent>{MIDIEvent::make(0xB0, 1, 64, 0)});
  auto* synth = new ZimbleVST3(vst3test::kSynth, "Fixture", "Zimble Tests",
                               vst3test::fixture("Instruments/Synth.vst3"), vst3test::kSynth);
  synth->setContext(instance.get());
  synth->setName("synth");
  ASSERT_TRUE(synth->init(instance.get(), dsp()));
  root->addZimble(synth);
  auto& rec = member<MIDIRecorder>(*root, 0u, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *synth, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(*synth, 2, rec, 0), true));
  std::atomic<bool> stop{false};
  std::thread idle([&] {
    while (!stop.load()) {
      synth->onGuiIdle(1);
      std::this_thread::yield();
    }
  });
  renderMIDIOffline(*instance, dm(), rec, 50);
  stop.store(true);
  idle.join();
  synth->onGuiIdle(1);
  synth->preSave();
  EXPECT_EQ(vst3test::savedGain(*synth, "VST3ControllerState"), 64 / 127.0);
}

// The chooser reads the module's presets while each save adds one (as OSC or a link would set
// "Preset Number" while the user saves from the window).
TEST_F(VST3ParameterThreads, PresetsSavedWhileAnotherThreadChoosesPresetsAllJoinTheList) {
  testenv::TempDir home;
  testenv::ScopedEnv env;
  env.set("HOME", home.str());
  // The view fixture's controller has programs.
  const std::string gainView = "{5A474E33-0000-0000-5A69-6D626C654733}";
  auto* vst3 = new ZimbleVST3(gainView, "Fixture", "Zimble Tests",
                              vst3test::fixture("view/GainView.vst3"), gainView);
  vst3->setContext(instance.get());
  vst3->setName("gain");
  ASSERT_TRUE(vst3->init(instance.get(), dsp()));
  root->addZimble(vst3);
  Parameter* number = vst3->getParameter(kParamPresetNumber);
  ASSERT_NE(number, nullptr);
  ASSERT_EQ(vst3->presetCount(), 3u) << "the programs";

  std::atomic<bool> stop{false};
  std::thread chooser([&] {
    for (int i = 0; !stop.load(); ++i) {
      vst3->setParameterDouble(number, double(i % 3));
      vst3->fireParameterUpdate(number, true);
      std::this_thread::yield();
    }
  });
  constexpr int kSaves = 20;
  int saved = 0;
  for (int i = 0; i < kSaves; ++i) saved += vst3->savePresetFile("Saved " + std::to_string(i));
  stop.store(true);
  chooser.join();
  EXPECT_EQ(saved, kSaves);
  EXPECT_EQ(vst3->presetCount(), size_t(3 + kSaves));
  EXPECT_TRUE(std::filesystem::exists(home.str() +
                                      "/.vst3/presets/Zimble Tests/Fixture/Saved 19.vstpreset"));
}

}  // namespace
}  // namespace korvane::testing
