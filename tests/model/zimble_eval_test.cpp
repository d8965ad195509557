/*
 * Checks block evaluation of a module graph by pull. A test builds small modules from port counts
 * and a lambda, joins them with cables and asks one of them for its output at a sample stamp. That
 * request first runs whatever feeds the module, and the stamp tells whether a module has already
 * run, so the stamp has to move on between cycles. The tests then read the port buffers directly,
 * comparing values where cables are mixed and pointers where a buffer is to be shared. Two tests
 * use the per-value path instead, with modules that override processOneValue.
 */
#include <cmath>

#include "model/zimble.h"
#include "zimble_test_support.h"

namespace korvane::testing {
namespace {

using Ports = TestModule::Ports;
class ZimbleEvalTest : public ModuleFixture {
 protected:
  // A source whose output 0 holds v every block.
  TestModule& constant(double v) {
    // The lambda captures v by value because it runs on later pulls, after this call has returned.
    return make(Ports{.sampleOut = 1}, [v](TestModule& m) { m.fill(0, v); });
  }
  // Output 0 = gain * input 0.
  TestModule& scaler(double gain) {
    // With a gain of 1.0 this is a plain pass-through, so its output shows what was gathered at
    // its input.
    return make(Ports{.sampleIn = 1, .sampleOut = 1}, [gain](TestModule& m) {
      for (uint32_t k = 0; k < m.getDSPInfo()->bufferSize; ++k)
        m.sampleOutput(0)[k] = gain * m.sampleInput(0)[k];
    });
  }
};

TEST_F(ZimbleEvalTest, FanInSumsAndSingleCableReadsInPlace) {
  TestModule& a = constant(1.5);
  TestModule& b = constant(2.0);
  TestModule& t = scaler(1.0);
  connect(a, 0, t, 0);
  connect(b, 0, t, 0);
  const double* out = pullSample(t, 0);
  // 1.5 + 2.0 = 3.5. Index 255 is the last sample of the block, so the mix has to cover the whole
  // block.
  EXPECT_EQ(out[0], 3.5);
  EXPECT_EQ(out[255], 3.5);
  EXPECT_NE(t.sampleInput(0), a.sampleOutput(0));  // own mix buffer

  // The next cycle starts the sum afresh.
  out = pullSample(t, 256);
  // A mix buffer that still held the previous block would give 7.0 here.
  EXPECT_EQ(out[17], 3.5);

  // With one cable left, the input points straight at the source's output. Writing through such an
  // input would change what other readers of that source see.
  disconnect(b, 0, t, 0);
  pullSample(t, 512);
  EXPECT_EQ(t.sampleInput(0), a.sampleOutput(0));  // in place, no copy
  EXPECT_EQ(t.sampleOutput(0)[3], 1.5);

  disconnect(a, 0, t, 0);
  pullSample(t, 768);
  // Without a cable the input points at the silent buffer instead of being null, so the lambda can
  // read it unconditionally.
  EXPECT_EQ(t.sampleInput(0), dsp.silentBuffer);
  EXPECT_EQ(t.sampleOutput(0)[3], 0.0);
}

TEST_F(ZimbleEvalTest, ModuleReadByTwoReadersRunsOncePerStamp) {
  TestModule& src = constant(1.0);
  TestModule& x = scaler(2.0);
  TestModule& y = scaler(3.0);
  connect(src, 0, x, 0);
  connect(src, 0, y, 0);
  // Both readers ask for the source at the same stamp, and the second request reuses the block
  // made for the first. Stamps 0, 256, 512 and 768 with two readers give 4 runs of the source, not
  // 8.
  for (int64_t s = 0; s < 4 * 256; s += 256) {
    EXPECT_EQ(pullSample(x, s)[0], 2.0);
    EXPECT_EQ(pullSample(y, s)[0], 3.0);
  }
  EXPECT_EQ(src.processed.load(), 4);
}

// No running order can satisfy both modules of a loop, so when the pull comes back round to a, b
// has to take what a left from the block before. Block 1: b reads 0 and gives 0, a gives 1. Block
// 2: b gives 1, a gives 2.
TEST_F(ZimbleEvalTest, CableLoopDelaysByOneBlock) {
  // a: out = in + 1; b: out = in; a -> b -> a.
  TestModule& a = make(Ports{.sampleIn = 1, .sampleOut = 1}, [](TestModule& m) {
    for (uint32_t k = 0; k < 256; ++k) m.sampleOutput(0)[k] = m.sampleInput(0)[k] + 1.0;
  });
  TestModule& b = scaler(1.0);
  connect(a, 0, b, 0);
  connect(b, 0, a, 0);
  for (int block = 1; block <= 4; ++block) {
    const double* out = pullSample(a, (block - 1) * 256);
    EXPECT_EQ(out[0], block);
    EXPECT_EQ(b.sampleOutput(0)[0], block - 1) << "b gets a's previous block";
  }
  // Coming back to a module through the loop must not run it a second time for the same stamp.
  EXPECT_EQ(a.processed.load(), 4);
  EXPECT_EQ(b.processed.load(), 4);
}

TEST_F(ZimbleEvalTest, MidiEventsMergeInTimeOrderKeepingCableOrderAtEqualOffsets) {
  auto emitter = [this](std::vector<MIDIEvent> events) -> TestModule& {
    // The list is captured by value, since the module emits the same events again on each cycle.
    return make(Ports{.midiOut = 1}, [events](TestModule& m) {
      for (const MIDIEvent& e : events) m.midiOutput(0).push_back(e);
    });
  };
  TestModule& first =
      emitter({MIDIEvent::make(0x90, 1, 100, 5), MIDIEvent::make(0x90, 2, 100, 10)});
  TestModule& second =
      emitter({MIDIEvent::make(0x90, 3, 100, 5), MIDIEvent::make(0x90, 4, 100, 0)});
  std::vector<uint8_t> seen;
  TestModule& sink = make(Ports{.midiIn = 1}, [&seen](TestModule& m) {
    for (const MIDIEvent& e : m.midiInput(0)) seen.push_back(e.data1);
  });
  connect(first, 0, sink, 0);
  connect(second, 0, sink, 0);
  // The sink has no output to pull, so processCycle is called directly to gather its inputs and
  // run it.
  sink.processCycle(0);
  // By offset: note 4 at 0, notes 1 and 3 both at 5 with the first cable's ahead, then note 2 at
  // 10. The second source emits out of time order, so joining two lists taken as sorted would not
  // be enough.
  EXPECT_EQ(seen, (std::vector<uint8_t>{4, 1, 3, 2}));
  // Inputs are refilled, not accumulated, each cycle.
  seen.clear();
  sink.processCycle(256);
  // Appending to the previous cycle's input would give 8.
  EXPECT_EQ(seen.size(), 4u);
}

TEST_F(ZimbleEvalTest, DiscreteInputsAreGatheredByGettersNotByPull) {
  TestModule& src = make(Ports{.discreteOut = 1}, [](TestModule& m) {
    m.discreteOutput(0).push_back(DiscreteEvent::makeReal(9, 1.0));
    m.discreteOutput(0).push_back(DiscreteEvent::makeReal(2, 2.0));
  });
  size_t seen = 0;
  int32_t firstOffset = -1;
  TestModule& sink = make(Ports{.sampleOut = 1, .discreteIn = 1}, [&](TestModule& m) {
    seen = m.discreteInput(0).size();
    if (seen) firstOffset = m.discreteInput(0)[0].offset;
  });
  connect(src, 0, sink, 0);
  // The pull runs the sink but leaves its discrete input empty; processCycle below fills it. The
  // source emits offset 9 before 2, and the sink finds 2 first, so the gathered list is sorted
  // too.
  pullSample(sink, 0);
  EXPECT_EQ(seen, 0u);
  sink.processCycle(256);
  EXPECT_EQ(seen, 2u);
  EXPECT_EQ(firstOffset, 2);
}

TEST_F(ZimbleEvalTest, DisabledModuleHandsOutItsFirstOutputWithoutRunning) {
  TestModule& m = make(Ports{.sampleOut = 2}, [](TestModule& t) { t.fill(1, 5.0); });
  m.setEnabled(false);
  // Port 1 is asked for, yet the buffer of port 0 comes back.
  EXPECT_EQ(pullSample(m, 0, 1), m.sampleOutput(0));
  EXPECT_EQ(m.processed.load(), 0);
  m.runCycle(0, true);
  EXPECT_EQ(m.processed.load(), 0);
}

TEST_F(ZimbleEvalTest, WaitReturnsAtOnceForADoneStampAndRunCycleGathersOnly) {
  TestModule& src = constant(4.0);
  TestModule& rec = scaler(1.0);
  connect(src, 0, rec, 0);
  // Gathering pulls src, so the input holds 4.0, but rec's own processing is not run and its count
  // stays 0.
  rec.runCycle(0, true);
  EXPECT_EQ(rec.processed.load(), 0);
  EXPECT_EQ(rec.sampleInput(0)[0], 4.0);
  double* block = nullptr;
  // src has already run for stamp 0 through rec, so the block pointer is handed out without an
  // underrun being counted.
  src.waitSampleOutput(&src.getPorts(kSideOutput)[0], 0, &block);
  EXPECT_EQ(block, src.sampleOutput(0));
  EXPECT_EQ(src.outputWaitUnderruns(), 0u);
}

TEST_F(ZimbleEvalTest, RunCycleWithoutResetKeepsEarlierEventsAndStopClearsOutputs) {
  TestModule& src = make(Ports{.sampleOut = 1, .midiOut = 1}, [](TestModule& m) {
    m.fill(0, 1.0);
    m.midiOutput(0).push_back(MIDIEvent::make(0xB0, 7, 64, 1));
  });
  TestModule& rec = make(Ports{.midiIn = 1});
  connect(src, 1, rec, 0);
  rec.runCycle(0, true);
  // The second argument decides whether inputs are emptied before gathering. With false, the event
  // of stamp 256 joins that of stamp 0, making 2; with true, the count is back to 1.
  rec.runCycle(256, false);
  EXPECT_EQ(rec.midiInput(0).size(), 2u);
  rec.runCycle(512, true);
  EXPECT_EQ(rec.midiInput(0).size(), 1u);

  // The last cycle left 1.0 in the sample block and an event in the list; stop has to remove both.
  src.stop();
  EXPECT_TRUE(src.midiOutput(0).empty());
  for (uint32_t k = 0; k < 256; ++k) ASSERT_EQ(src.sampleOutput(0)[k], 0.0);
}

TEST_F(ZimbleEvalTest, ControlRatePathSumsValuesAndFollowsTheMode) {
  struct ValueSource : TestModule {
    explicit ValueSource(double v) : TestModule(Ports{.sampleOut = 1}), value(v) {}
    void processOneValue() override { outputValue(0) = value; }
    double value;
  };
  struct Doubler : TestModule {
    Doubler() : TestModule(Ports{.sampleIn = 1, .sampleOut = 1}) {}
    void processOneValue() override { outputValue(0) = 2 * inputValue(0); }
  };
  ValueSource a(1.25), b(0.5);
  Doubler d;
  for (Zimble* z : std::initializer_list<Zimble*>{&a, &b, &d}) ASSERT_TRUE(z->init(&context, &dsp));
  connect(a, 0, d, 0);
  connect(b, 0, d, 0);
  // None of the three modes yields -1 here, so a value that was not written would show.
  double v = -1;
  // (1.25 + 0.5) * 2 = 3.5: the cables are summed before the doubling.
  d.pullEvents(&d.getPorts(kSideOutput)[0], 0, &v, nullptr, nullptr);
  EXPECT_EQ(v, 3.5);
  d.setMode(kModeBypass, false);
  // Bypass hands on the summed input without doubling it, 1.25 + 0.5 = 1.75.
  d.pullEvents(&d.getPorts(kSideOutput)[0], 256, &v, nullptr, nullptr);
  EXPECT_EQ(v, 1.75);
  d.setMode(kModeMute, false);
  d.pullEvents(&d.getPorts(kSideOutput)[0], 512, &v, nullptr, nullptr);
  EXPECT_EQ(v, 0.0);
}

TEST_F(ZimbleEvalTest, ControlRateStepsSeeOnlyTheirOwnEvents) {
  // A source that emits one note per sample step and a reader that counts what it gets.
  struct NotePerStep : TestModule {
    NotePerStep() : TestModule(Ports{.midiOut = 1}) {}
    void processOneValue() override {
      // The note number rises by one per step, so the reader can tell a new event from a leftover.
      midiOutput(0).push_back(MIDIEvent::make(0x90, uint8_t(60 + steps++), 100, 0));
    }
    int steps = 0;
  };
  struct Reader : TestModule {
    Reader() : TestModule(Ports{.sampleOut = 1, .midiIn = 1}) {}
    void processOneValue() override {
      outputValue(0) = double(midiInput(0).size());
      if (!midiInput(0).empty()) last = midiInput(0).back().data1;
    }
    int last = -1;
  };
  NotePerStep src;
  Reader reader;
  ASSERT_TRUE(src.init(&context, &dsp));
  ASSERT_TRUE(reader.init(&context, &dsp));
  connect(src, 0, reader, 0);
  // Stamps move by 1 here, not by a block, and each is a step of its own. Events kept from stamp 0
  // would make v 2 at stamp 1.
  for (int64_t stamp = 0; stamp < 3; ++stamp) {
    double v = -1;
    reader.pullEvents(&reader.getPorts(kSideOutput)[0], stamp, &v, nullptr, nullptr);
    EXPECT_EQ(v, 1.0) << stamp;
    EXPECT_EQ(reader.last, 60 + stamp);
  }
  // The source's own output list is also emptied between steps, so it holds just the third note.
  EXPECT_EQ(src.midiOutput(0).size(), 1u);
}

TEST_F(ZimbleEvalTest, SpectralFramesFanInSumBinsAndSingleCableReadsInPlace) {
  auto frames = [this](float v) -> TestModule& {
    return make(Ports{.magnitudeOut = 1}, [v](TestModule& m) {
      const DSPInfo* d = m.getDSPInfo();
      for (uint32_t f = 0; f < d->framesPerBlock; ++f)
        for (uint32_t b = 0; b < d->binCount; ++b) m.magnitudeOutput(0)[f][b] = v;
    });
  };
  TestModule& a = frames(0.25f);
  TestModule& b = frames(0.5f);
  TestModule& sink = make(Ports{.sampleOut = 1, .magnitudeIn = 1});
  connect(a, 0, sink, 0);
  connect(b, 0, sink, 0);
  pullSample(sink, 0);
  // The first and the very last bin are both checked, so a sum that skipped frames or bins at the
  // end would show.
  const uint32_t last = dsp.framesPerBlock - 1;
  EXPECT_EQ(sink.magnitudeInput(0)[0][0], 0.75f);
  EXPECT_EQ(sink.magnitudeInput(0)[last][dsp.binCount - 1], 0.75f);
  disconnect(b, 0, sink, 0);
  pullSample(sink, 256);
  EXPECT_EQ(sink.magnitudeInput(0)[last], a.magnitudeOutput(0)[last]);
  disconnect(a, 0, sink, 0);
  // There is no pull after this disconnect, so the input must refer to the silent frame as soon as
  // disconnect returns.
  EXPECT_EQ(sink.magnitudeInput(0)[0], dsp.silentFrame);
}

}  // namespace
}  // namespace korvane::testing
