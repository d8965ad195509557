// The VST3 module's loading and initialisation with the test bundles: ports from the buses, a
// requested bus configuration, latency output, 32-bit processors, modules that do not load,
// and what destruction gives back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "hosts/vst3/host/vst3_dll_cache.h"
#include "hosts/vst3/zimble_vst3.h"
#include "model/dsp_info.h"
#include "tests/hosts/vst3/vst3_scan_support.h"
#include "tests/support/log_lines.h"

namespace {

namespace fs = std::filesystem;
using korvane::ZimbleVST3;

using vst3test::kGain;
using vst3test::kSynth;
// Another name for kGainInfo, the class id used below with the GainLatency and Gain32 bundles.
const std::string& kGainOther = vst3test::kGainInfo;

// A board context that records the boxes pushed and the idle listeners registered.
class RecordingContext : public korvane::NullZimbleContext {
 public:
  // Stores kind and text as one string, so a box of kind 5 reads "5 Plugin found...". The event is
  // read at once and its pointer is not kept.
  void pushEvent(int32_t kind, const korvane::ContextEvent* event) override {
    boxes.push_back(std::to_string(kind) + " " + event->text);
  }
  void addGuiIdleListener(korvane::GuiIdleListener* l) override { idle.push_back(l); }
  // Removing a listener that is not in the list changes nothing. The pointers are not owned; an
  // empty list at the end of a test shows that the modules took themselves off.
  void removeGuiIdleListener(korvane::GuiIdleListener* l) override {
    idle.erase(std::remove(idle.begin(), idle.end(), l), idle.end());
  }
  std::vector<std::string> boxes;
  std::vector<korvane::GuiIdleListener*> idle;
};

// GoogleTest builds a new fixture for each test, so `boxes` and `idle` start empty. Modules are
// locals of the test body and are destroyed before `context` and `dsp`, whose addresses init
// receives.
struct VST3Module : ::testing::Test {
  RecordingContext context;
  // The 64 is the block size: it comes back as processData().numSamples and makes 63 the last
  // valid sample index.
  korvane::DSPInfo dsp{44100, 64, 1024, 4, 0, false};

  // Passes the class id as the type id as well. The channel request has to be set before init,
  // which chooses the buses; tests that leave it at -1, -1 get the plug-in's own arrangement.
  std::unique_ptr<ZimbleVST3> make(const std::string& classId, const std::string& bundle,
                                   int ins = -1, int outs = -1) {
    auto module = std::make_unique<ZimbleVST3>(classId, "Fixture", "Zimble Tests",
                                               vst3test::fixture(bundle), classId);
    module->setChannelRequest(ins, outs);
    return module;
  }

  // Gives one name per port, so a stereo bus shows up as the same name twice.
  static std::vector<std::string> names(ZimbleVST3& m, int side) {
    std::vector<std::string> out;
    for (const korvane::PortDescriptor& p : m.getPorts(side)) out.push_back(p.name);
    return out;
  }
};

// The inner scope ends the module's life before the last two checks, which then see what its
// destructor gave back: the idle listener and its use of the cached library.
TEST_F(VST3Module, StereoEffectGetsPortsFromItsBusesAndGivesEverythingBack) {
  const std::string path = vst3test::fixture("Gain.vst3");
  {
    auto module = make(kGain, "Gain.vst3");
    ASSERT_TRUE(module->init(&context, &dsp));
    EXPECT_TRUE(module->isLoaded());
    EXPECT_FALSE(module->controllerIsComponent());
    EXPECT_EQ(names(*module, korvane::kSideInput), (std::vector<std::string>{"Input", "Input"}));
    EXPECT_EQ(names(*module, korvane::kSideOutput), (std::vector<std::string>{"Output", "Output"}));
    EXPECT_EQ(module->audioInBuses().at(0), std::make_pair(0u, 2u));
    EXPECT_EQ(module->processData().numInputs, 1);
    EXPECT_EQ(module->processData().numSamples, 64);
    EXPECT_EQ(module->processData().symbolicSampleSize, korvane::vst3::kSample64);
    EXPECT_EQ(context.idle.size(), 1u);
    module->start();
    module->stop();
    EXPECT_EQ(korvane::VST3DLLCache::instance()->count(path), 1);
  }
  EXPECT_TRUE(context.idle.empty());
  EXPECT_EQ(korvane::VST3DLLCache::instance()->count(path), 0);
}

// Asks for one input and two outputs, which the plug-in accepts, then for five and five, which it
// does not.
TEST_F(VST3Module, RequestedConfigurationsAndASearchThatFindsNone) {
  auto mono = make(kGain, "Gain.vst3", 1, 2);
  ASSERT_TRUE(mono->init(&context, &dsp));
  EXPECT_TRUE(mono->busSearch().accepted);
  EXPECT_EQ(names(*mono, korvane::kSideInput).size(), 1u);
  EXPECT_EQ(names(*mono, korvane::kSideOutput).size(), 2u);

  // No five-speaker arrangement is accepted: the search ends once every candidate was tried
  // and the plug-in keeps the arrangements it reports.
  auto five = make(kGain, "Gain.vst3", 5, 5);
  // A search without a match is no failure: init still answers true and the module has the
  // plug-in's two outputs, not the five requested.
  ASSERT_TRUE(five->init(&context, &dsp));
  EXPECT_FALSE(five->busSearch().accepted);
  EXPECT_GT(five->busSearch().attempts, 1);
  EXPECT_EQ(names(*five, korvane::kSideOutput).size(), 2u);
}

// The instrument maps controllers 1 and 7, pitch bend and pressure on all 16 channels of its
// event input, controller 7 to an id its controller does not list; its units name the unit of
// its program-change parameter for channels 0 to 7 only.
TEST_F(VST3Module, MidiMappingLogsIdsWithoutAParameterAndUnitsMapProgramChanges) {
  // Only init runs while stdout is captured, so the log holds the mapping lines of this one
  // module.
  auto synth = make(kSynth, "Instruments/Synth.vst3");
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(synth->init(&context, &dsp));
  const std::string log = ::testing::internal::GetCapturedStdout();
  std::vector<std::string> unlisted;
  for (const auto& line : testenv::parseLogLines(log)) {
    if (line.text.rfind("NEW PARAMETER : ", 0) == 0) unlisted.push_back(line.text);
  }
  std::vector<std::string> expected;
  // Controller 7 is mapped on each channel to the unlisted id 77, which gives 16 lines, for
  // channels 0 to 15. Comparing whole vectors also checks their order and that no other id is
  // reported.
  for (int c = 0; c < 16; ++c)
    expected.push_back("NEW PARAMETER : 77 for CC 7 of channel " + std::to_string(c) + " on bus 0");
  EXPECT_EQ(unlisted, expected) << log;
  // The counts follow from the mapping: 2 controllers on 16 channels make 32, pitch bend and
  // pressure 16 each, and program changes 8 for channels 0 to 7. Controller 7 counts although its
  // id has no parameter.
  for (const char* line : {"param 3000000000 is program change, step count is 2",
                           "m_ccToParam count : 32", "m_pbToParam count : 16",
                           "m_cpToParam count : 16", "m_pcToParam count : 8"}) {
    // The added newline makes the number match in full, so a count of 160 would not pass for 16.
    EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(synth->getParameter(77), nullptr) << "a mapped id does not become a parameter";
}

// Three bundles show how the port list and the sample buffers follow from what the plug-in
// reports.
TEST_F(VST3Module, InstrumentLatencyAndThirtyTwoBitProcessors) {
  auto synth = make(kSynth, "Instruments/Synth.vst3");
  ASSERT_TRUE(synth->init(&context, &dsp));
  EXPECT_EQ(names(*synth, korvane::kSideInput), std::vector<std::string>{"Notes"});
  EXPECT_EQ(names(*synth, korvane::kSideOutput),
            (std::vector<std::string>{"Output", "Output", "Notes Out"}));

  auto latency = make(kGainOther, "module/GainLatency.vst3");
  ASSERT_TRUE(latency->init(&context, &dsp));
  EXPECT_EQ(latency->latencySamples(), 64u);
  // The latency port comes after the audio outputs: those take 0 and 1, so it has index 2.
  EXPECT_EQ(latency->latencyPort(), 2u);
  EXPECT_EQ(names(*latency, korvane::kSideOutput),
            (std::vector<std::string>{"Output", "Output", "Latency in samples"}));

  auto only32 = make(kGainOther, "module/Gain32.vst3");
  ASSERT_TRUE(only32->init(&context, &dsp));
  EXPECT_TRUE(only32->only32Bit());
  EXPECT_EQ(only32->processData().symbolicSampleSize, korvane::vst3::kSample32);
  ASSERT_NE(only32->processData().outputs, nullptr);
  // Reads the last sample of the second channel, which needs 32-bit buffers for both channels over
  // the full 64-sample block, zeroed by init.
  EXPECT_EQ(only32->processData().outputs[0].channelBuffers32[1][63], 0.0f);
}

// Goes through failures at successive stages: no library in the bundle, an entry that refuses, no
// factory, and a class the factory does not know.
TEST_F(VST3Module, ModulesThatDoNotLoadAnswerFalseAndLeaveNothingRegistered) {
  testenv::TempDir dir;
  // The bundle folder exists but holds no library, so the path alone is not enough to load it.
  fs::create_directories(dir.path / "Empty.vst3/Contents");
  {
    auto missing = std::make_unique<ZimbleVST3>(kGain, "Fixture", "Zimble Tests",
                                                (dir.path / "Empty.vst3").string(), kGain);
    EXPECT_FALSE(missing->init(&context, &dsp));
    // After a failed init the module must still answer queries, here with editor kind 2 and no
    // ports.
    EXPECT_EQ(missing->getEditorKind(), 2);
    EXPECT_TRUE(missing->getPorts(korvane::kSideInput).empty());
  }
  ASSERT_EQ(context.boxes.size(), 1u);
  EXPECT_EQ(context.boxes[0],
            "5 Plugin found in VST3 cache but not on disk!\nPlease rescan your plugins and retry!");

  for (const char* bundle : {"faulty/EntryFalse.vst3", "faulty/NoFactory.vst3"}) {
    auto module = make(kGain, bundle);
    EXPECT_FALSE(module->init(&context, &dsp)) << bundle;
    // The module is still alive here, so a count of 0 means the failed init released the library
    // itself and did not leave that to the destructor.
    EXPECT_EQ(korvane::VST3DLLCache::instance()->count(vst3test::fixture(bundle)), 0) << bundle;
  }
  {
    // A class the factory does not make: the component is not created.
    auto unknown = make("{00000000-0000-0000-0000-000000000001}", "Gain.vst3");
    EXPECT_FALSE(unknown->init(&context, &dsp));
  }
  // By now every module of the test is destroyed, and none has left a listener behind in the
  // context.
  EXPECT_TRUE(context.idle.empty());
}

}  // namespace
