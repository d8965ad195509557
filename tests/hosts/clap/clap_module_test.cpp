// The CLAP module with the test plug-ins: ports, sample width and parameters from init, the
// activation result, what every path gives back, and the host structure's answers.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "hosts/clap/zimble_clap.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "tests/hosts/clap/clap_test_support.h"

namespace {

using korvane::ZimbleCLAP;
using namespace korvane::clap;

// Fixture the tests share: a recording context standing in for the board, the DSP settings passed
// to init, and helpers to build a module and look at it. Modules are locals of the test bodies, so
// they are destroyed before the context they were initialised with, and a test can still look at
// the context after a module is gone.
struct CLAPModule : ::testing::Test {
  claptest::RecordingContext context;
  korvane::DSPInfo dsp{44100, 64, 1024, 4, 0, false};

  // The id goes in twice, as type id and as the plug-in's id in the library. init is left to the
  // caller, so a test can set port counts first or expect init to fail. The name "clap_0" is the
  // prefix the log checks look for; a test with two modules renames the second.
  std::unique_ptr<ZimbleCLAP> make(const std::string& id, const std::string& file) {
    auto m = std::make_unique<ZimbleCLAP>(id, "Fixture", "Zimble Tests", claptest::fixture(file), id);
    m->setName("clap_0");
    return m;
  }
  // Takes the ports of one side in their order and of whatever kind, so note ports and the latency
  // output show up next to the audio channels.
  static std::vector<std::string> names(ZimbleCLAP& m, int side) {
    std::vector<std::string> out;
    for (const korvane::PortDescriptor& p : m.getPorts(side)) out.push_back(p.name);
    return out;
  }
  // Counts the holders of a fixture library in the shared cache. A HeldProbe on the same file is a
  // holder too, so tests with a probe expect 1 where the others expect 0 once the modules have let
  // go.
  static int32_t references(const std::string& file) {
    return korvane::CLAPDLLCache::instance()->referenceCount(claptest::fixture(file));
  }
};

// Each row builds one module from a different fixture and checks what init made of the plug-in's
// ports.
TEST_F(CLAPModule, InitTurnsPortsLatencyAndSampleWidthIntoTheModule) {
  struct Row {
    std::string id, file;
    std::vector<std::string> ins, outs;
    bool wide;
    // An index that equals the number of audio outputs in each row: 2 after two channels, 0 for
    // the note-only Arp. It has a value even where the expected names hold no latency port, as
    // with Mixed and Synth, so it does not prove that such a port exists.
    uint32_t latencyOutput;
  } rows[] = {
      {claptest::kGain, "Gain.clap", {"Input", "Input"},
       {"Output", "Output", "Latency in samples"}, true, 2},
      // One 32-bit port makes every port 32-bit.
      {claptest::kMixed, "more/Mixed.clap", {"Input", "Input"}, {"Output", "Output"}, false, 2},
      {claptest::kSynth, "more/Synth.clap", {"Notes In", "Notes In 2"},
       {"Output", "Output", "Notes Out"}, true, 2},
      {claptest::kArp, "more/Arp.clap", {"Notes In"}, {"Notes Out"}, false, 0},
  };
  for (const Row& row : rows) {
    // The module lives for one pass of the loop, so its reference must be gone by the time the
    // next row starts.
    auto m = make(row.id, row.file);
    ASSERT_TRUE(m->init(&context, &dsp)) << row.file;
    EXPECT_EQ(names(*m, korvane::kSideInput), row.ins) << row.file;
    EXPECT_EQ(names(*m, korvane::kSideOutput), row.outs) << row.file;
    EXPECT_EQ(m->uses64Bit(), row.wide) << row.file;
    EXPECT_EQ(m->latencyOutput(), row.latencyOutput) << row.file;
    EXPECT_EQ(references(row.file), 1) << row.file;
  }
  // Checked after the loop because the modules have been destroyed by then: a count of 0 shows
  // that destruction gives the library back.
  for (const Row& row : rows) EXPECT_EQ(references(row.file), 0) << row.file;
}

// A module made for one of the plug-in's audio-port configurations (the factory's cached port
// counts) selects it before the ports are read; without a matching one it stays off and holds
// nothing.
TEST_F(CLAPModule, CachedPortCountsSelectTheMatchingAudioPortConfiguration) {
  // The probe keeps the library loaded between rows, so what the plug-in recorded can be read even
  // when a module failed and released its own hold.
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  struct Row {
    int32_t ins, outs;
    bool loaded;
    // The index of the configuration the plug-in was asked to select; -1 means that no selection
    // reached it.
    int selected;
    std::vector<std::string> inNames;
    const char* line;
  } rows[] = {
      {1, 1, true, 1, {"Input"}, "clap_0 selects audio port configuration Mono"},
      {2, 2, true, 0, {"Input", "Input"}, "clap_0 selects audio port configuration Stereo"},
      {4, 4, false, -1, {}, "clap_0 has no audio port configuration with 4 ins and 4 outs"},
  };
  // Read before a module exists, so it is the count a failed init has to return to.
  const int32_t held = references("Gain.clap");  // the probe's own
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // Cleared for each row. Without this the third row would find the 0 left by Stereo instead of
    // the -1 it expects.
    probe->selectedConfig = -1;
    auto m = make(claptest::kGain, "Gain.clap");
    // Must come before init, which picks the configuration by these counts and then reads the
    // ports.
    m->setCachedPortCounts(row.ins, row.outs);
    testing::internal::CaptureStdout();
    EXPECT_EQ(m->init(&context, &dsp), row.loaded);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(row.line), std::string::npos) << log;
    EXPECT_EQ(probe->selectedConfig.load(), row.selected);
    if (row.loaded) {
      EXPECT_EQ(names(*m, korvane::kSideInput), row.inNames);
      // The input count serves for the outputs too, since the loaded rows have as many of each:
      // Mono gives 1 + 1 = 2 sample outputs, Stereo 2 + 1 = 3.
      EXPECT_EQ(m->portCount(korvane::kSideOutput, korvane::PortKind::Sample),
                uint32_t(row.ins + 1));  // and the latency output
    } else {
      // The module object is still alive here, so it is the failed init itself, not the
      // destructor, that dropped the plug-in and the library.
      EXPECT_EQ(m->hostRecord(), nullptr);
      EXPECT_EQ(references("Gain.clap"), held);
    }
  }
}

// The hidden parameter has plug-in id 11 and takes no module id, so the ids behind it move up by
// one place: plug-in id 12 becomes module id 1, not 2.
TEST_F(CLAPModule, VisibleParametersBecomeModuleParametersInOrder) {
  auto m = make(claptest::kGain, "Gain.clap");
  ASSERT_TRUE(m->init(&context, &dsp));
  // Five plug-in parameters, the second hidden: module ids 0 to 3.
  struct Row {
    int32_t module;
    clap_id plugin;
    std::string name;
    bool exposed;
    double step;
  } rows[] = {{0, 10, "Gain", true, 0.01},
              {1, 12, "Steps", true, 1.0},
              {2, 13, "Meter", false, 0.01},  // read-only
              {3, 14, "Mix", true, 0.01}};
  for (const Row& row : rows) {
    korvane::Parameter* p = m->getParameter(row.module);
    ASSERT_NE(p, nullptr) << row.name;
    EXPECT_EQ(p->getName(), row.name);
    EXPECT_EQ(p->isExposed(), row.exposed) << row.name;
    EXPECT_EQ(m->moduleParameterId(row.plugin), row.module);
  }
  // Four visible parameters fill ids 0 to 3, so 4 is the first free one; 11 is the hidden
  // parameter and maps to nothing.
  EXPECT_EQ(m->getParameter(4), nullptr);
  EXPECT_FALSE(m->hasModuleParameterFor(11));
  EXPECT_EQ(m->getParameter(1)->getScaling(), korvane::kScalingSteps);
}

TEST_F(CLAPModule, StartActivatesAndStopOrDestructionDeactivatesBeforeDestroy) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ASSERT_TRUE(probe);
  // Activations and destructions are compared as differences from here, so those checks do not
  // rely on the plug-in's counters starting at zero.
  const int activates = probe->activates, destroys = probe->destroys;
  {
    auto m = make(claptest::kGain, "Gain.clap");
    ASSERT_TRUE(m->init(&context, &dsp));
    m->start();
    EXPECT_TRUE(m->isActive());
    EXPECT_TRUE(m->isProcessing());
    // start_processing runs as an audio-thread call.
    EXPECT_FALSE(probe->startSawMainThread);
    EXPECT_TRUE(probe->startSawAudioThread);
    m->stop();
    EXPECT_FALSE(m->isActive());
    // Second start without a stop: the closing brace destroys a running module, and the destructor
    // has to stop and deactivate the plug-in before destroying it.
    m->start();  // destroyed while running
  }
  EXPECT_EQ(probe->activates - activates, 2);
  // Equal totals after two activations mean that the second deactivation came from the destructor,
  // as the test called stop only once.
  EXPECT_EQ(probe->deactivates.load(), probe->activates.load());
  EXPECT_EQ(probe->stops.load(), probe->starts.load());
  EXPECT_EQ(probe->destroys - destroys, 1);
  EXPECT_EQ(probe->destroyedWhileActive, 0);
  // The module has taken itself off the context's idle list; an entry left there would be ticked
  // after the module's end.
  EXPECT_TRUE(context.idle.empty());
  EXPECT_EQ(references("Gain.clap"), 1);  // the probe's own
}

// init succeeds with this fixture and only activation is refused, so the module stays loaded and
// must still cope with process and stop.
TEST_F(CLAPModule, AFailedActivationLeavesThePluginInactiveAndTheOutputsSilent) {
  auto m = make(claptest::kActivateFails, "faulty/ActivateFails.clap");
  ASSERT_TRUE(m->init(&context, &dsp));
  testing::internal::CaptureStdout();
  m->start();
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("clap_0 activate failed"), std::string::npos) << log;
  EXPECT_FALSE(m->isActive());
  EXPECT_FALSE(m->isProcessing());
  // Filled with a value other than zero first, so the zeros found below must have been written by
  // process and are not left over from allocation.
  for (uint32_t w = 0; w < 2; ++w) std::fill(m->sampleOutput(w), m->sampleOutput(w) + 64, 0.25);
  m->process();
  for (uint32_t w = 0; w < 2; ++w) {
    for (uint32_t k = 0; k < 64; ++k) ASSERT_EQ(m->sampleOutput(w)[k], 0.0) << w << " @" << k;
  }
  // The one process call above is counted as a skipped block.
  EXPECT_EQ(m->skippedBlocks(), 1u);
  m->stop();
}

// Three ways for init to fail, each checked while the module object still exists, so the cleanup
// has to happen inside init.
TEST_F(CLAPModule, FailedInitsGiveBackThePluginAndTheLibrary) {
  claptest::HeldProbe probe(claptest::fixture("faulty/InitFails.clap"));
  ASSERT_TRUE(probe);
  {
    auto m = make(claptest::kInitFails, "faulty/InitFails.clap");
    EXPECT_FALSE(m->init(&context, &dsp));
    EXPECT_EQ(m->hostRecord(), nullptr);
    // Each instance the library created was destroyed again, including the one whose own init
    // returned false. The reference left over is the probe's.
    EXPECT_EQ(probe->destroys.load(), probe->creates.load());
    EXPECT_EQ(references("faulty/InitFails.clap"), 1);
  }
  {
    // An id the library does not make.
    auto m = make("com.zimble.tests.none", "Gain.clap");
    EXPECT_FALSE(m->init(&context, &dsp));
    EXPECT_EQ(references("Gain.clap"), 0);
  }
  {
    auto m = make(claptest::kGain, "gone/Gain.clap");
    EXPECT_FALSE(m->init(&context, &dsp));
    // The context is shared by the three cases, so exactly one box also shows that the two earlier
    // failures opened none; only the missing file is told to the user.
    ASSERT_EQ(context.boxes.size(), 1u);
    EXPECT_EQ(context.boxes[0],
              "Plugin found in CLAP cache but not on disk!\nPlease rescan your plugins and retry!");
    EXPECT_EQ(m->getEditorKind(), 2);
  }
  EXPECT_TRUE(context.idle.empty());
}

TEST_F(CLAPModule, HostExtensionsAndTheirAnswers) {
  auto m = make(claptest::kGain, "Gain.clap");
  ASSERT_TRUE(m->init(&context, &dsp));
  // Points into the module's host record, so it and the extension pointers asked through it are
  // used only while the module lives.
  const clap_host* host = &m->hostRecord()->host;
  EXPECT_EQ(host->clap_version.major, 1u);
  EXPECT_EQ(host->clap_version.minor, 1u);
  EXPECT_EQ(host->clap_version.revision, 8u);
  EXPECT_STREQ(host->name, "Zimble");
  EXPECT_STREQ(host->version, "0.1207");
  for (const char* id : {"clap.latency", "clap.tail", "clap.note-ports", "clap.audio-ports",
                         "clap.state", "clap.log", "clap.params", "clap.thread-check", "clap.gui",
                         "clap.timer-support", "clap.posix-fd-support"}) {
    EXPECT_NE(host->get_extension(host, id), nullptr) << id;
  }
  testing::internal::CaptureStdout();
  // An extension the host does not offer gives null and leaves a log line naming it.
  EXPECT_EQ(host->get_extension(host, "clap.render"), nullptr);
  std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("clap_0 requested CLAP_EXT clap.render"), std::string::npos) << log;

  // Rescans the module cannot serve are refused: ports and buffers would differ.
  const auto* ports =
      static_cast<const clap_host_audio_ports*>(host->get_extension(host, "clap.audio-ports"));
  struct Flag {
    uint32_t flag;
    bool supported;
  } flags[] = {{CLAP_AUDIO_PORTS_RESCAN_NAMES, true},
               {CLAP_AUDIO_PORTS_RESCAN_FLAGS, false},
               {CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT, false},
               {CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE, true},
               {CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR, true},
               {CLAP_AUDIO_PORTS_RESCAN_LIST, false}};
  for (const Flag& f : flags)
    EXPECT_EQ(ports->is_rescan_flag_supported(host, f.flag), f.supported) << f.flag;

  const auto* notes =
      static_cast<const clap_host_note_ports*>(host->get_extension(host, "clap.note-ports"));
  // The value is a bit set: 1 (CLAP) + 2 (MIDI) + 4 (MIDI MPE) = 7. The MIDI 2 bit, 8, is not
  // offered.
  EXPECT_EQ(notes->supported_dialects(host), 7u);
  // Rescans that would change ports are answered with their line and change nothing.
  const auto before = names(*m, korvane::kSideOutput);
  testing::internal::CaptureStdout();
  notes->rescan(host, CLAP_NOTE_PORTS_RESCAN_ALL);
  ports->rescan(host, CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT);
  ports->rescan(host, CLAP_AUDIO_PORTS_RESCAN_LIST);
  ports->rescan(host, CLAP_AUDIO_PORTS_RESCAN_NAMES);
  log = testing::internal::GetCapturedStdout();
  for (const char* line : {"clap_0 CLAP_NOTE_PORTS_RESCAN_ALL NOT IMPLEMENTED",
                           "clap_0 CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT NOT IMPLEMENTED",
                           "clap_0 CLAP_AUDIO_PORTS_RESCAN_LIST NOT IMPLEMENTED"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  EXPECT_EQ(names(*m, korvane::kSideOutput), before) << "names rescanned, the latency output kept";

  const auto* logExt = static_cast<const clap_host_log*>(host->get_extension(host, "clap.log"));
  testing::internal::CaptureStdout();
  // Debug messages are dropped. The others are printed with their severity number, which is why
  // the checks look for 2 for the warning and 3 for the error.
  logExt->log(host, CLAP_LOG_DEBUG, "quiet");
  logExt->log(host, CLAP_LOG_WARNING, "careful");
  logExt->log(host, CLAP_LOG_ERROR, "broken");
  log = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log.find("quiet"), std::string::npos);
  EXPECT_NE(log.find("I:"), std::string::npos);
  EXPECT_NE(log.find("clap_0 CLAP 2 : careful"), std::string::npos) << log;
  EXPECT_NE(log.find("clap_0 CLAP 3 : broken"), std::string::npos) << log;

  const auto* threads = static_cast<const clap_host_thread_check*>(
      host->get_extension(host, "clap.thread-check"));
  const auto* gui = static_cast<const clap_host_gui*>(host->get_extension(host, "clap.gui"));
  EXPECT_TRUE(threads->is_main_thread(host));
  EXPECT_FALSE(threads->is_audio_thread(host));
  // Each flag starts as the opposite of the expected answer, so a call that did not run or did not
  // answer would fail the checks.
  bool otherMain = true, otherAudio = false, otherResize = true;
  std::thread other([&] {
    otherMain = threads->is_main_thread(host);
    otherAudio = threads->is_audio_thread(host);
    otherResize = gui->request_resize(host, 300, 200);
  });
  // Joining first makes the answers written by the other thread visible here without a lock. A
  // thread other than the main one counts as an audio thread, and its resize request is refused.
  other.join();
  EXPECT_FALSE(otherMain);
  EXPECT_TRUE(otherAudio);
  EXPECT_FALSE(otherResize);

  // A host structure without its module answers nothing.
  clap_host orphan = *host;
  // Changed on a copy, so the module's own structure stays intact. The callbacks find their module
  // through host_data and must check it for null before use.
  orphan.host_data = nullptr;
  EXPECT_EQ(orphan.get_extension(&orphan, "clap.log"), nullptr);
  EXPECT_FALSE(ports->is_rescan_flag_supported(&orphan, CLAP_AUDIO_PORTS_RESCAN_NAMES));
}

// A request may come from any thread and is only noted there; the plug-in's main-thread callback
// runs from onGuiIdle.
TEST_F(CLAPModule, RequestCallbackRunsOnMainThreadAtTheIdleTick) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  auto m = make(claptest::kGain, "Gain.clap");
  ASSERT_TRUE(m->init(&context, &dsp));
  const clap_host* host = &m->hostRecord()->host;
  const int before = probe->mainThreadCallbacks;
  std::thread other([&] { host->request_callback(host); });
  other.join();
  EXPECT_EQ(probe->mainThreadCallbacks, before);
  m->onGuiIdle(10);
  EXPECT_EQ(probe->mainThreadCallbacks, before + 1);
  // The first tick used up the request, so a second one must not call the plug-in again.
  m->onGuiIdle(10);
  EXPECT_EQ(probe->mainThreadCallbacks, before + 1);
}

TEST_F(CLAPModule, OnlyBuiltInParametersAreFormatted) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  auto m = make(claptest::kGain, "Gain.clap");
  ASSERT_TRUE(m->init(&context, &dsp));
  std::string builtIn;
  // Negative ids belong to the module's own parameters, while those of the plug-in start at 0. For
  // the latter formatValue leaves the passed string as it was.
  m->formatValue(m->getParameter(-2), builtIn);
  EXPECT_FALSE(builtIn.empty());
  std::string plugin = "as passed";
  m->formatValue(m->getParameter(0), plugin);
  EXPECT_EQ(plugin, "as passed");
}

TEST_F(CLAPModule, ParameterRescansRenameHideRereadAndKeepLinks) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  auto a = make(claptest::kGain, "Gain.clap");
  auto b = make(claptest::kGain, "Gain.clap");
  b->setName("clap_1");
  ASSERT_TRUE(a->init(&context, &dsp));
  ASSERT_TRUE(b->init(&context, &dsp));
  korvane::ParameterPool* pool = korvane::ParameterPool::instance();
  // Links a parameter of one module to the module that is rescanned below, with the rescanned side
  // as the follower. The full rescan must keep that link.
  ASSERT_TRUE(pool->link(a->getParameter(0), b->getParameter(0), nullptr, true));
  const clap_host* host = &b->hostRecord()->host;
  const auto* params = static_cast<const clap_host_params*>(host->get_extension(host, "clap.params"));

  // From here the plug-in reports "Volume" instead of "Gain" and hides "Mix". The switch sits in
  // the library, which both modules share, so the test sets it back at its end.
  probe->renamed = true;
  struct Row {
    uint32_t flags;
    std::string name0;
    bool mixExposed;
  } rows[] = {
      {CLAP_PARAM_RESCAN_TEXT, "Volume", true},
      {CLAP_PARAM_RESCAN_INFO, "Volume", false},  // "Mix" is hidden now
  };
  for (const Row& row : rows) {
    // The text rescan takes over the new name only, so "Mix" stays exposed although the plug-in
    // already hides it; the info rescan then reads the flags as well. The order of the rows
    // matters, as both work on the same module.
    params->rescan(host, row.flags);
    EXPECT_EQ(b->getParameter(0)->getName(), row.name0) << row.flags;
    EXPECT_EQ(b->getParameter(3)->isExposed(), row.mixExposed) << row.flags;
  }
  // Values read back from the plug-in mark the board changed only when one differs from the
  // module's: here the module's "Volume" was set without the plug-in learning of it.
  for (const bool moved : {false, true}) {
    // The qualified call goes past the CLAP module's override, so the module holds 0.125 while the
    // plug-in keeps its old value and the rescan finds a difference.
    if (moved) b->korvane::Zimble::setParameterDouble(b->getParameter(0), 0.125);
    // Counted anew in each pass: the first rescan must add no change notice, the second exactly
    // one.
    const auto changes = std::count(context.kinds.begin(), context.kinds.end(), 1);
    params->rescan(host, CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(std::count(context.kinds.begin(), context.kinds.end(), 1), changes + (moved ? 1 : 0))
        << moved;
  }
  // The whole list again: "Mix" hidden takes no id; the link to "Volume" stays, and so does a
  // virtual parameter standing for it (as a group exports a member's parameter).
  korvane::VirtualParameter standIn(a.get(), 100, b->getParameter(0));
  params->rescan(host, CLAP_PARAM_RESCAN_ALL);
  // The parameter is fetched from the module again after the full rescan, here and below, instead
  // of reusing a pointer taken before it.
  ASSERT_NE(b->getParameter(0), nullptr);
  EXPECT_EQ(b->getParameter(0)->getName(), "Volume");
  EXPECT_EQ(b->getParameter(3), nullptr);
  std::vector<korvane::ParameterLink> links;
  pool->getLinksOfParameter(a->getParameter(0), links);
  // Stops the test on any other count, since the next line reads the first entry.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0].follower, b->getParameter(0));
  EXPECT_EQ(standIn.getTarget(), b->getParameter(0));
  std::vector<korvane::Parameter*> standIns;
  b->getVirtualParameters(0, standIns);
  EXPECT_EQ(standIns, std::vector<korvane::Parameter*>{&standIn});
  ASSERT_TRUE(standIn.setValue(0.25));
  double value = 0.0;
  b->getParameter(0)->getValue(value);
  EXPECT_EQ(value, 0.25);
  probe->renamed = false;
}

}  // namespace
