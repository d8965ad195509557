// Parameters of the frame effects and spectrum-to-MIDI set from another thread while blocks run,
// and a display's GUI idle tick running beside its post-clock reads: no races (the threaded
// tests run under ThreadSanitizer), and the last values set are the ones in use afterwards. A
// value extractor's reading in a block that runs while another thread holds the parameter lock
// reaches its parameter and the parameter linked to it.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "model/parameter_lock.h"
#include "modules/spectral/spectral_effects.h"
#include "modules/spectral/spectral_to_midi.h"
#include "modules/spectral/spectral_value_displays.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/spectral/spectral_effects_test_support.h"

namespace korvane::testing {
namespace {

// Keeps the rename texts the GUI side posts.
class RenameContext : public ClockContext {
 public:
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex);
    if (kind == 9 && event != nullptr) renames.emplace_back(event->text);
  }
  std::mutex mutex;
  std::vector<std::string> renames;
};

TEST(SpectralEffectsThreads, ParameterChangesAndGuiIdleDuringBlocksLeaveTheLastValuesInUse) {
  RenameContext context;  // outlives the modules
  Board board(44100, 256, 512, 2);
  bindSpectralEffectsOnce();
  auto make = [&](const char* typeId) {
    Zimble* m = BuiltinBindings::instance().makeGenerator(typeId)->create();
    EXPECT_TRUE(m->init(&context, &board.dsp));
    board.modules.emplace_back(m);
    return m;
  };
  Zimble* fader = make("com.korvane.SpectralCrossFader");
  Zimble* inverter = make("com.korvane.SpectralInverter");
  Zimble* toMidi = make("com.korvane.SpectralToMidi");
  auto* display =
      dynamic_cast<SpectralValueDisplay*>(make("com.korvane.FrequencyValueDisplay.Terminal"));
  ASSERT_NE(display, nullptr);
  FrameFeed& feed = board.add<FrameFeed>();
  feed.setEveryFrame({{0, 100.0f, 0.9f}, {1, 440.0f, 0.6f}});
  for (Zimble* m : {fader, inverter, toMidi}) {
    Board::connect(feed, 0, *m, 0);
    Board::connect(feed, 1, *m, m == fader ? 2 : 1);
  }
  Board::connect(feed, 0, *display, 1);  // after its "Bin Number" input
  FrameFeed& second = board.add<FrameFeed>();  // the crossfader's other stream
  second.setEveryFrame({{1, 880.0f, 0.6f}});
  Board::connect(second, 0, *fader, 1);
  Board::connect(second, 1, *fader, 3);

  std::atomic<bool> done{false};
  std::thread gui([&] {
    for (int i = 0; !done.load(std::memory_order_acquire); ++i) {
      setReal(*fader, 0, (i % 10) / 10.0);
      setReal(*inverter, 0, (i % 4) / 4.0);
      setReal(*toMidi, 0, (i % 2) ? 0.95 : 0.5);
      display->onGuiIdle(10.0);
    }
  });
  int64_t stamp = 0;
  for (int block = 0; block < 2000; ++block) {
    for (Zimble* m : {fader, inverter, toMidi}) {
      std::vector<float*> frames(board.dsp.framesPerBlock, nullptr);
      std::vector<MIDIEvent> events;
      if (m == toMidi)
        m->pull(&m->getPorts(kSideOutput)[0], stamp, nullptr, &events, nullptr, nullptr);
      else
        m->pull(&m->getPorts(kSideOutput)[0], stamp, nullptr, nullptr, nullptr, frames.data());
    }
    context.tickPost(uint64_t(stamp));
    stamp += board.dsp.bufferSize;
  }
  done.store(true, std::memory_order_release);
  gui.join();

  // The last settings are the ones the next block uses.
  setReal(*fader, 0, 1.0);
  setReal(*toMidi, 0, 0.95);
  fader->pull(&fader->getPorts(kSideOutput)[0], stamp, nullptr, nullptr, nullptr,
              std::vector<float*>(1).data());
  toMidi->pull(&toMidi->getPorts(kSideOutput)[0], stamp, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(fader->frequencyOutput(0)[0][1], 880.0f);  // fader 1: the second stream alone
  EXPECT_LT(dynamic_cast<SpectralToMIDI*>(toMidi)->currentNote(), 0);  // 0.9 under 0.95
  display->onGuiIdle(10.0);
  std::lock_guard<std::mutex> lock(context.mutex);
  ASSERT_FALSE(context.renames.empty());
  EXPECT_EQ(context.renames.back(), "100.0");
}

// The bin read in a block while another thread (an edit on the GUI thread) holds the parameter
// lock: the value reaches the parameter and its link at the GUI's idle, although the input stays
// the same in the blocks after it.
TEST(SpectralEffectsThreads, AnExtractorsValueReachesItsParameterAndLinkWhileTheLockIsBusy) {
  const struct Case {
    const char* typeId;
    int input;  // the feed's output: 0 frequencies, 1 magnitudes
    double value;
  } cases[] = {{"com.korvane.FrequencyValueExtractor", 0, 0.25},
               {"com.korvane.MagnitudeValueExtractor", 1, 0.75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    Board board(44100, 256, 512, 2);
    auto* extractor = makeSpectralKind<SpectralValueReader>(board, c.typeId);
    ASSERT_NE(extractor, nullptr);
    auto* follower = makeSpectralKind<SpectralValueReader>(board, c.typeId);
    ASSERT_NE(follower, nullptr);
    FrameFeed& feed = board.add<FrameFeed>();
    feed.setEveryFrame({{0, 0.25f, 0.75f}});  // bin 0, the one "Bin Number" 0 reads
    Board::connect(feed, c.input, *extractor, 1);
    Parameter* value = extractor->getParameter(0);
    Parameter* linked = follower->getParameter(0);
    extractor->addLink(0, linked);
    onProcessingThreadWhileParameterLockBusy([&] { board.cycle(*extractor); });
    drainParameterChanges();  // the GUI's idle
    board.cycle(*extractor);
    double v = -1.0;
    value->getValue(v);
    EXPECT_EQ(v, c.value);
    linked->getValue(v);
    EXPECT_EQ(v, c.value);
    extractor->removeLink(0, linked);
  }
}

}  // namespace
}  // namespace korvane::testing
