// The bin value displays and extractors on a running instance: the bin chosen by "Bin Number",
// the value passed on as a parameter and an audio block, displays renamed through the board's
// event queue at GUI idle, and the Terminal forms reading from the post-clock list.

#include "modules/spectral/spectral_value_displays.h"

#include <limits>

#include "engine/clock.h"

#include "tests/modules/audio/monitors_test_support.h"
#include "tests/modules/spectral/spectral_effects_test_support.h"

namespace korvane::testing {
namespace {

class SpectralValueTest : public MonitorBoardTest {
 protected:
  // A kind of the family made by the catalogue, its spectral input fed by a frame feed whose
  // bin j holds frequency 10 j + 0.5 and magnitude j / 1000 in every frame.
  template <class T>
  T& makeReader(const std::string& typeId, bool feedFrames = true) {
    bindSpectralEffectsOnce();
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
    EXPECT_NE(generator, nullptr) << typeId;
    auto* reader = dynamic_cast<T*>(generator ? generator->create() : nullptr);
    EXPECT_NE(reader, nullptr) << typeId;
    EXPECT_TRUE(reader->init(instance.get(), instance->getDSPInfo()));
    root->members.push_back(reader);
    modules.emplace_back(reader);
    frames = &make<FrameFeed>();
    std::vector<FrameFeed::Bin> bins;
    for (uint32_t j = 0; j < instance->getDSPInfo()->binCount; ++j)
      bins.push_back({j, 10.0f * float(j) + 0.5f, float(j) / 1000.0f});
    frames->setEveryFrame(bins);
    if (feedFrames) {
      const bool magnitude = reader->getPorts(kSideInput)[1].kind == PortKind::Magnitude;
      connectModules(*frames, magnitude ? 1 : 0, *reader, 1);
    }
    return *reader;
  }
  // One cycle that pulls the reader's spectral output (the normal forms).
  void pulledCycle(Zimble& reader) {
    cycles(1, [&](int64_t stamp) {
      std::vector<float*> out(instance->getDSPInfo()->framesPerBlock, nullptr);
      PortDescriptor& port = reader.getPorts(kSideOutput).back();
      if (port.kind == PortKind::Magnitude)
        reader.pull(&port, stamp, nullptr, nullptr, out.data(), nullptr);
      else
        reader.pull(&port, stamp, nullptr, nullptr, nullptr, out.data());
    });
  }
  void idleAndApply() {
    guiIdle();
    applyEvents();
  }
  FrameFeed* frames = nullptr;
};

TEST_F(SpectralValueTest, BinNumberIsTruncatedAndHeldInsideTheBins) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    bool connected;
    double binInput;
    int32_t bin;
  };
  const Case cases[] = {{false, 0.0, 0}, {true, -3.7, 0}, {true, 2.9, 2},
                        {true, 1e6, 255}, {true, 255.0, 255}, {true, nan, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.binInput);
    auto& extractor = makeReader<FrequencyValueExtractor>("com.korvane.FrequencyValueExtractor");
    if (c.connected) feed(extractor, 0, [v = c.binInput](int64_t) { return v; });
    pulledCycle(extractor);
    EXPECT_EQ(extractor.bin(), c.bin);
    const double expected = double(10.0f * float(c.bin) + 0.5f);
    double parameter = -1.0;
    extractor.getParameter(0)->getValue(parameter);
    EXPECT_EQ(parameter, expected);  // outside the parameter's 0..1 range, unclamped
    for (uint32_t s = 0; s < block(); ++s) ASSERT_EQ(extractor.sampleOutput(0)[s], expected);
    // The frames pass through.
    for (uint32_t j = 0; j < instance->getDSPInfo()->binCount; ++j)
      ASSERT_EQ(extractor.frequencyOutput(0)[0][j], frames->frequencies[0][j]);
    dropModules();
  }
}

TEST_F(SpectralValueTest, PortsAndParametersOfEachKind) {
  struct Case {
    const char* typeId;
    const char* spectralInput;
    std::vector<std::string> outputs;
    const char* parameter;  // null: none
  };
  const Case cases[] = {
      {"com.korvane.FrequencyValueDisplay", "Frequency Input Channel 1",
       {"Frequency Output Channel 1"}, nullptr},
      {"com.korvane.MagnitudeValueDisplay", "Magnitude Input Channel 1",
       {"Magnitude Output Port 1"}, nullptr},
      {"com.korvane.FrequencyValueExtractor", "Frequency Input Channel 1",
       {"Sample Output Channel 1", "Frequency Output Channel 1"}, "Frequency Value"},
      {"com.korvane.MagnitudeValueExtractor.Terminal", "Magnitude Input Channel 1", {},
       "Magnitude Value"},
      {"com.korvane.FrequencyValueDisplay.Terminal", "Frequency Input Channel 1", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    auto& reader = makeReader<SpectralValueReader>(c.typeId, false);
    EXPECT_EQ(reader.getTypeId(), c.typeId);
    ASSERT_EQ(reader.getPorts(kSideInput).size(), 2u);
    EXPECT_EQ(reader.getPorts(kSideInput)[0].name, "Bin Number  [0, 255]");
    EXPECT_EQ(reader.getPorts(kSideInput)[1].name, c.spectralInput);
    std::vector<std::string> outputs;
    for (const PortDescriptor& p : reader.getPorts(kSideOutput)) outputs.push_back(p.name);
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_EQ(reader.getParameter(0) != nullptr, c.parameter != nullptr);
    if (c.parameter != nullptr) {
      EXPECT_EQ(reader.getParameter(0)->getName(), c.parameter);
    }
    EXPECT_EQ(reader.getEditorKind(), 2);
    EXPECT_FALSE(reader.getParameter(kParamMode)->isExposed());
    dropModules();
  }
}

// The name follows the value at GUI idle; a first value of 0 is no change. Both forms of both
// displays.
TEST_F(SpectralValueTest, DisplaysAreRenamedToTheBinValue) {
  struct Case {
    const char* typeId;
    double bin;               // where the feed holds 861.328125 Hz / 440 Hz
    const char* firstName;    // after 0, then the first non-zero value
    const char* secondName;
  };
  const Case cases[] = {
      {"com.korvane.FrequencyValueDisplay", 3.0, "861.328125", "440.0"},
      {"com.korvane.FrequencyValueDisplay.Terminal", 3.0, "861.328125", "440.0"},
      {"com.korvane.MagnitudeValueDisplay", 3.0, "0.250000", "4.0"},
      {"com.korvane.MagnitudeValueDisplay.Terminal", 3.0, "0.250000", "4.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    auto& display = makeReader<SpectralValueDisplay>(c.typeId);
    const bool magnitude = display.getPorts(kSideInput)[1].kind == PortKind::Magnitude;
    feed(display, 0, [b = c.bin](int64_t) { return b; });
    auto run = [&] {
      if (display.isTerminal())
        cycles(1);
      else
        pulledCycle(display);
      idleAndApply();
    };
    const std::string initial = display.getName();
    frames->setEveryFrame({});
    run();
    EXPECT_EQ(display.getName(), initial) << "renamed for a first value of 0";
    frames->setEveryFrame({{3, 861.328125f, 0.25f}});
    run();
    EXPECT_EQ(display.getName(), c.firstName);
    frames->setEveryFrame({{3, 440.0f, 4.0f}});
    run();
    EXPECT_EQ(display.getName(), c.secondName);
    EXPECT_EQ(display.lastValue(), magnitude ? 4.0 : 440.0);
    dropModules();
  }
}

// A Terminal form without a spectral cable reads nothing and keeps its last value; with one it
// reads after every cycle, unpulled.
TEST_F(SpectralValueTest, TerminalReadsFromThePostClockListOnlyWithASpectralCable) {
  auto& extractor =
      makeReader<FrequencyValueExtractor>("com.korvane.FrequencyValueExtractor.Terminal", false);
  feed(extractor, 0, [](int64_t) { return 4.0; });
  cycles(2);
  EXPECT_EQ(extractor.lastValue(), 0.0);
  EXPECT_EQ(extractor.bin(), 0);
  connectModules(*frames, 0, extractor, 1);
  cycles(1);
  EXPECT_EQ(extractor.bin(), 4);
  EXPECT_EQ(extractor.lastValue(), 40.5);
  Board::disconnect(*frames, 0, extractor, 1);
  frames->setEveryFrame({});
  cycles(2);
  EXPECT_EQ(extractor.lastValue(), 40.5);
  double parameter = 0.0;
  extractor.getParameter(0)->getValue(parameter);
  EXPECT_EQ(parameter, 40.5);
}

class SpectralValueTwoFramesTest : public SpectralValueTest {
 protected:
  int blockSizeForTest() const override { return 512; }  // FFT 512, overlap 2: two frames
};

TEST_F(SpectralValueTwoFramesTest, OnlyTheFirstFrameOfTheBlockIsRead) {
  auto& extractor = makeReader<MagnitudeValueExtractor>("com.korvane.MagnitudeValueExtractor");
  ASSERT_EQ(instance->getDSPInfo()->framesPerBlock, 2u);
  feed(extractor, 0, [](int64_t) { return 6.0; });
  frames->setFrame(0, {{6, 100.0f, 0.5f}});
  frames->setFrame(1, {{6, 200.0f, 0.75f}});
  pulledCycle(extractor);
  EXPECT_EQ(extractor.lastValue(), 0.5);
  EXPECT_EQ(extractor.magnitudeOutput(0)[1][6], 0.75f);  // every frame passes through
}


// A change of engine settings moves the Terminal form to the new configuration's own clock and
// back to the board's list; the destructor leaves whichever it is on.
TEST(SpectralValueTerminal, FollowsItsConfigurationBetweenClocks) {
  Clock::installFactory();
  Board board(44100, 256, 512, 2);
  auto* display = makeSpectralKind<MagnitudeValueDisplay>(
      board, "com.korvane.MagnitudeValueDisplay.Terminal");
  ASSERT_NE(display, nullptr);
  ASSERT_EQ(board.context.post.size(), 1u);
  DSPInfo inner(44100, 256, 512, 2, 0, true);
  ASSERT_NE(inner.clock, nullptr);
  display->preDSPInfoChanged();
  ASSERT_TRUE(display->resetDSPInfo(&inner));
  EXPECT_TRUE(board.context.post.empty());
  EXPECT_EQ(inner.clock->postClockCount(), 1u);
  display->preDSPInfoChanged();
  EXPECT_EQ(inner.clock->postClockCount(), 0u);
  ASSERT_TRUE(display->resetDSPInfo(&board.dsp));
  EXPECT_EQ(board.context.post.size(), 1u);
  board.modules.clear();
  EXPECT_TRUE(board.context.post.empty());
}

}  // namespace
}  // namespace korvane::testing
