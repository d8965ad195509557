// FIR across threads: requests from other threads wait for the GUI thread's idle handler, a
// module made off the GUI thread processes before its first list, and lists applied while
// another thread processes give whole blocks of one table or silence, never a freed table.

#include <atomic>
#include <thread>

#include "model/zimble_commands.h"
#include "tests/modules/envelopes/fir_test_support.h"

namespace korvane::filetest {
namespace {

using FIRThreadsTest = FIRBoardTest;

TEST_F(FIRThreadsTest, RequestsFromOtherThreadsWaitForTheGUIIdle) {
  FIR& fir = makeFIR(impulseAt(0));
  typeZeroes(fir, "1");
  // An editor change made on another thread (a link, MIDI learn): queued as event 12.
  std::thread([&fir] { typeZeroes(fir, "0.25,0.5,0.25"); }).join();
  EXPECT_EQ(fir.taps(), (std::vector<double>{1.0}));
  instance->OnIdle(50);
  EXPECT_EQ(fir.taps(), (std::vector<double>{0.25, 0.5, 0.25}));
  // The OSC server thread: the text, then the same request.
  std::thread([&fir] {
    OSCCommandArgument text;
    text.kind = OSCCommandArgument::kString;
    text.stringValue = "2,,3";
    fir.executeOSCCommand("/board/FIR/zeroes_set", {text});
  }).join();
  EXPECT_EQ(fir.taps(), (std::vector<double>{0.25, 0.5, 0.25}));
  instance->OnIdle(50);
  EXPECT_EQ(fir.taps(), (std::vector<double>{2.0, 3.0}));
  // The named command itself, as the queue runs it.
  std::thread([&fir] {
    Parameter* p = fir.getParameter(FIR::kZeroes);
    fir.setParameterText(p, "4");
    postModuleCommand(fir, FIR::kSetZeroesCommand, "");
  }).join();
  instance->OnIdle(50);
  EXPECT_EQ(fir.taps(), (std::vector<double>{4.0}));
}

TEST_F(FIRThreadsTest, ModuleMadeOffTheGUIThreadIsSilentUntilItsListArrives) {
  FIR* fir = nullptr;
  std::thread([&] {
    fir = dynamic_cast<FIR*>(Factory::instance()->newInstance(instance.get(), FIR::kTypeId, ""));
    ASSERT_NE(fir, nullptr);
    fir->setParameterText(fir->getParameter(FIR::kZeroes), "0.5");
    EXPECT_TRUE(fir->init(instance.get(), dsp()));
  }).join();
  ASSERT_NE(fir, nullptr);
  root->addZimble(fir);
  source = new korvane::testing::SignalSource([](int64_t) { return 1.0; });
  ASSERT_TRUE(source->init(instance.get(), dsp()));
  root->addZimble(source);
  connectModules(*source, 0, *fir, 0);
  EXPECT_EQ(fir->taps(), (std::vector<double>{0.0}));
  std::vector<double> latency;
  for (double v : render(*fir, kGroupBlockSize, &latency)) ASSERT_EQ(v, 0.0);
  EXPECT_EQ(latency[0], 0.0);
  instance->OnIdle(50);
  EXPECT_EQ(render(*fir, 1)[0], 0.5);
}

TEST_F(FIRThreadsTest, ListsAppliedWhileProcessingGiveWholeBlocks) {
  FIR& fir = makeFIR([](int64_t) { return 1.0; });
  typeZeroes(fir, "1");
  std::atomic<bool> done{false};
  std::atomic<int> silent{0}, blocks{0};
  std::atomic<int> bad{0};
  std::thread audio([&] {
    int64_t at = 1 << 20;
    while (!done.load()) {
      const double* out = pullOut(fir, at, 0);
      const double* late = pullOut(fir, at, 1);
      at += kGroupBlockSize;
      const double first = out[0];
      // A constant input through "1" gives 1, through "2,0" 2 (after its first sample, whose
      // history is new: also 2 as the older tap is 0); a busy lock gives a silent block.
      if (first != 0.0 && first != 1.0 && first != 2.0) ++bad;
      for (uint32_t k = 0; k < kGroupBlockSize; ++k) {
        if (out[k] != first) ++bad;
        if (late[k] != 0.0 && late[k] != 0.5) ++bad;
      }
      if (first == 0.0) ++silent;
      ++blocks;
    }
  });
  // At least 400 changes, and on until the other thread has rendered some blocks meanwhile.
  for (int i = 0; i < 400 || blocks.load() < 4; ++i) typeZeroes(fir, i % 2 ? "1" : "2,0");
  done = true;
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(blocks.load(), 0);
  RecordProperty("silent_blocks", silent.load());
}

}  // namespace
}  // namespace korvane::filetest
