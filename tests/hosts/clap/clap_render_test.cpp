// Offline renders of boards holding CLAP modules of the test plug-ins: exact samples in both
// widths, parameter values both ways, the latency output, notes and MIDI through the dialects,
// and a restart asked for from inside the plug-in's process call.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

#include "hosts/clap/zimble_clap.h"
#include "model/parameter.h"
#include "model/worker_pool.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/midi_test_modules.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

using namespace korvane::clap;

// Every plug-in module of these tests comes from place(), and the audio tests wire it with
// wireEffect(), so they share one channel layout in the recorder. Each check compares an output
// with the input recorded in the same block, so it does not depend on how far the render had got.
class CLAPRender : public GroupFixture {
 protected:
  // Initialises the module before it joins the root, and hands back a pointer that the root goes
  // on holding. The check on init is an EXPECT because gtest's ASSERT macros return without a
  // value and so cannot stand in a function that returns one. After a failed init the caller
  // therefore still gets the module.
  ZimbleCLAP* place(const std::string& id, const std::string& file) {
    auto* m = new ZimbleCLAP(id, "Fixture", "Zimble Tests", claptest::fixture(file), id);
    m->setContext(instance.get());
    m->setName(file);
    EXPECT_TRUE(m->init(instance.get(), dsp())) << file;
    root->addZimble(m);
    return m;
  }

  // The values do not fit in a float, so a 64-bit path that narrowed them anywhere would fail the
  // exact comparison. Sample 0 already shows it: 0.1 halved is 0.05 in double, but about
  // 0.0500000007 if it went through float. The signal also changes from sample to sample, so a
  // block of zeros cannot be taken for the input.
  static double input(int64_t s) { return std::sin(0.001 * double(s)) / 3.0 + 0.1 + 1e-9 * double(s); }

  // The plug-in's two outputs and the latency output, then its two inputs.
  Recorder& wireEffect(ZimbleCLAP& m, uint32_t outputs) {
    // The recorder's first channels are the module's outputs, and the last two are copies of the
    // input that bypass the module. With outputs = 3, channels 0 and 1 are audio, 2 is the latency
    // and 3 and 4 the input; with outputs = 2 the input sits at 2 and 3. Tests must index the
    // input as outputs + ch.
    auto& src = member<ConstantSource>(*root, [](int64_t s) { return input(s); });
    auto& rec = member<Recorder>(*root, outputs + 2);
    for (uint32_t ch = 0; ch < 2; ++ch) {
      EXPECT_TRUE(root->linkZimbles(cable(src, 0, m, ch), true));
      EXPECT_TRUE(root->linkZimbles(cable(src, 0, rec, outputs + ch), true));
    }
    for (uint32_t w = 0; w < outputs; ++w) EXPECT_TRUE(root->linkZimbles(cable(m, w, rec, w), true));
    return rec;
  }
};

// One row runs in double and the other in float. Both use the gain of 0.5 that holds while no
// parameter is set.
TEST_F(CLAPRender, GainGivesExactSamplesInBothWidthsAndItsLatencyOutput) {
  struct Row {
    std::string id, file;
    bool wide;
    uint32_t outputs;
  } rows[] = {{claptest::kGain, "Gain.clap", true, 3}, {claptest::kMixed, "more/Mixed.clap", false, 2}};
  for (const Row& row : rows) {
    ZimbleCLAP* m = place(row.id, row.file);
    ASSERT_EQ(m->uses64Bit(), row.wide);
    Recorder& rec = wireEffect(*m, row.outputs);
    const auto blocks = renderOffline(rec, 4);
    ASSERT_GE(blocks.size(), 4u);
    for (size_t b = 0; b < 4; ++b) {
      for (uint32_t ch = 0; ch < 2; ++ch) {
        for (uint32_t k = 0; k < kGroupBlock; ++k) {
          const double in = blocks[b][row.outputs + ch][k];
          // The narrow row rounds once, when the input becomes a float; halving a float of this
          // size is exact, and widening it again for the comparison loses nothing. That is why
          // ASSERT_EQ on doubles works without a tolerance in both rows.
          const double expected = row.wide ? in * 0.5 : double(float(in) * 0.5f);
          ASSERT_EQ(blocks[b][ch][k], expected) << row.file << " block " << b << " @" << k;
        }
      }
      // Channel 2 is the latency only in the row with three outputs; in the other it is the first
      // input copy. The latency is a constant signal of 64 samples, present from the first block.
      if (row.outputs == 3) {
        for (uint32_t k = 0; k < kGroupBlock; ++k) ASSERT_EQ(blocks[b][2][k], 64.0) << k;
      }
    }
    // The recorder goes before the module it reads from. removeZimble gives the object back, and
    // the test deletes it so that the next row starts with its own pair.
    delete root->removeZimble(rec.getUID(), true, true, false);
    delete root->removeZimble(m->getUID(), true, true, false);
  }
}

TEST_F(CLAPRender, ParameterValuesTravelBothWaysAndTheLatestWins) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ZimbleCLAP* m = place(claptest::kGain, "Gain.clap");
  Parameter* gain = m->getParameter(0);
  Parameter* mix = m->getParameter(3);
  ASSERT_NE(gain, nullptr);
  // Two values before the first block: the later one reaches the plug-in.
  m->setParameterDouble(gain, 0.75);
  m->fireParameterUpdate(gain, true);
  m->setParameterDouble(gain, 0.25);
  m->fireParameterUpdate(gain, true);
  m->setParameterDouble(mix, 0.5);
  m->fireParameterUpdate(mix, true);
  Recorder& rec = wireEffect(*m, 3);
  // The transport keeps running while the test exchanges values with the plug-in, but only the
  // first recorded block is looked at in the end.
  rec.limit = 3;
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > 0; }));
  // The plug-in sends a value of its read-only "Meter" back.
  probe->emitParamValue = 0.125;
  // The id is the trigger and is written after the value; the other way round, a process call
  // between the two lines could send a stale value. The plug-in sets the id back to -1 once it has
  // taken it, which is what the next wait looks for.
  probe->emitParamId = 13;
  ASSERT_TRUE(testenv::eventually([&] { return probe->emitParamId.load() == -1; }));
  const int after = probe->processes;
  // Waits for at least two more process calls. An echo of the meter value could only arrive in a
  // call after the one that sent it, so checking at once could miss it.
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > after + 1; }));
  // Playback stops before the event list and the recorded blocks are read, so the process call no
  // longer changes them.
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
  double meter = 0;
  ASSERT_TRUE(m->getParameter(2)->getValue(meter));
  EXPECT_EQ(meter, 0.125);
  // The value the plug-in sent does not come back to it.
  for (int k = 0; k < probe->eventCount; ++k)
    EXPECT_NE(probe->events[k].type, CLAP_EVENT_PARAM_VALUE) << k;
  // The probe's slots are not the module's parameter numbers: the gain is 0 in both, but the mix
  // is parameter 3 of the module and slot 4 of the probe.
  EXPECT_EQ(probe->values[0].load(), 0.25);
  EXPECT_EQ(probe->values[4].load(), 0.5);
  std::lock_guard<std::mutex> lock(rec.mutex);
  // The gain must be 0.25 from the very first sample. A block rendered with the overwritten 0.75,
  // or with the 0.5 that holds when nothing is set, would fail here. Channel 3 is the copy of the
  // first input.
  ASSERT_GE(rec.blocks.size(), 1u);
  for (uint32_t k = 0; k < kGroupBlock; ++k)
    ASSERT_EQ(rec.blocks[0][0][k], rec.blocks[0][3][k] * 0.25) << k;
}

// Turns the recorded events into text so that a whole sequence can be compared at once and a
// failure prints readably. At most 64 entries are read, even if the count is higher.
std::vector<std::string> describe(const ClapFixtureProbe& probe) {
  std::vector<std::string> out;
  for (int k = 0; k < probe.eventCount && k < 64; ++k) {
    const ClapFixtureProbe::Event& e = probe.events[k];
    char text[96];
    if (e.type == CLAP_EVENT_MIDI) {
      // For a MIDI event the probe's key is the status byte and its value the first data byte; the
      // second is not printed. The controller message 0xB1, 1, 5 at sample 6 thus reads "midi B1 1
      // ... @6", without the 5.
      std::snprintf(text, sizeof text, "midi %02X %g port %d @%u", unsigned(e.key), e.value, e.port, e.time);
    } else {
      // Velocities print with three decimals, so 100/127 reads v0.787 and 64/127 reads v0.504. An
      // event of another type becomes "?" instead of being dropped, so it makes the comparison
      // fail.
      std::snprintf(text, sizeof text, "%s %d v%.3f port %d @%u",
                    e.type == CLAP_EVENT_NOTE_ON ? "on" : e.type == CLAP_EVENT_NOTE_OFF ? "off" : "?",
                    e.key, e.value, e.port, e.time);
    }
    out.push_back(text);
  }
  return out;
}

TEST_F(CLAPRender, NotesAndMIDIReachThePluginInItsDialectAndComeBack) {
  struct Row {
    std::string id, file;
    std::vector<std::string> seen;
  } rows[] = {
      // Prefers the CLAP dialect: notes from either input on note port 0, other messages as
      // MIDI of their input; a note-on of velocity 0 stays a note-on.
      {claptest::kSynth, "more/Synth.clap",
       {"on 60 v0.787 port 0 @3", "on 62 v1.000 port 0 @4", "on 60 v0.000 port 0 @5",
        "midi B1 1 port 1 @6", "off 60 v0.504 port 0 @7", "midi B0 7 port 0 @7"}},
      // Prefers MIDI (one input): notes too arrive as MIDI.
      {claptest::kArp, "more/Arp.clap",
       {"midi 91 60 port 0 @3", "midi 91 60 port 0 @5", "midi 81 60 port 0 @7",
        "midi B0 7 port 0 @7"}},
  };
  for (const Row& row : rows) {
    claptest::HeldProbe probe(claptest::fixture(row.file));
    auto& a = member<MIDISource>(*root, std::vector<MIDIEvent>{
                                            MIDIEvent::make(0x91, 60, 100, 3),
                                            MIDIEvent::make(0x91, 60, 0, 5),
                                            MIDIEvent::make(0x81, 60, 64, 7),
                                            MIDIEvent::make(0xB0, 7, 9, 7),
                                        });
    // These offsets fall between those of the first source, so the expected list also proves that
    // the two inputs are merged by time: 3 and 5 come from one, 4 and 6 from the other.
    auto& b = member<MIDISource>(*root, std::vector<MIDIEvent>{
                                            MIDIEvent::make(0x90, 62, 127, 4),
                                            MIDIEvent::make(0xB1, 1, 5, 6),
                                        });
    ZimbleCLAP* m = place(row.id, row.file);
    // The arp has one MIDI input, so the second source stays unlinked in its row and none of its
    // events may show up. The number of the MIDI output differs too: 2 for the synth, 0 for the
    // arp.
    const bool twoInputs = row.id == claptest::kSynth;
    const uint32_t midiOut = twoInputs ? 2 : 0;
    auto& rec = member<MIDIRecorder>(*root, 0u, 1u);
    ASSERT_TRUE(root->linkZimbles(cable(a, 0, *m, 0), true));
    if (twoInputs) {
      ASSERT_TRUE(root->linkZimbles(cable(b, 0, *m, 1), true));
    }
    ASSERT_TRUE(root->linkZimbles(cable(*m, midiOut, rec, 0), true));
    renderMIDIOffline(*instance, dm(), rec, 3);
    EXPECT_EQ(describe(*probe), row.seen) << row.file;
    std::lock_guard<std::mutex> lock(rec.mutex);
    ASSERT_FALSE(rec.midi.empty()) << row.file;
    // Sent back one sample later: note-on velocity 100/127 leaves as 100.
    const MIDIEvent first = rec.midi[0].second;
    // The low digit of the status is the channel, so it has to survive the way into the plug-in's
    // dialect and back.
    EXPECT_EQ(first.status, 0x91) << row.file;
    EXPECT_EQ(first.data1, 60);
    EXPECT_EQ(first.data2, 100);
    EXPECT_EQ(first.offset, 4);
    for (Zimble* z : std::vector<Zimble*>{&rec, m, &a, &b})
      delete root->removeZimble(z->getUID(), true, true, false);
  }
}

TEST_F(CLAPRender, ARestartAskedInsideProcessSkipsBlocksSilentlyAndResumes) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ZimbleCLAP* m = place(claptest::kGain, "Gain.clap");
  Recorder& rec = wireEffect(*m, 3);
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > 2; }));
  const int activates = probe->activates;
  // The hold is set before the restart is requested. In the other order the restart could finish
  // before the hold took effect, and there would be no stretch of skipped blocks to observe.
  probe->holdActivate = true;
  probe->restartInNextProcess = true;
  ASSERT_TRUE(testenv::eventually([&] { return probe->restartsAsked.load() == 1; }));
  // Not from inside the plug-in's call: the idle tick restarts it.
  EXPECT_EQ(probe->activates.load(), activates);
  {
    // The tick runs on a thread of its own because it gets stuck in the held activation, while
    // this thread has to go on watching the counters.
    const claptest::HeldActivationTick tick(*probe, [&] { m->onGuiIdle(10); });
    ASSERT_TRUE(testenv::eventually([&] { return probe->activates.load() == activates + 1; }));
    const uint64_t skipped = m->skippedBlocks();
    // Two more skipped blocks while the activation is still held show that the render goes on past
    // the module and does not wait for the restart.
    ASSERT_TRUE(testenv::eventually([&] { return m->skippedBlocks() >= skipped + 2; }));
  }  // the activation let go, the tick's thread joined
  EXPECT_TRUE(m->isProcessing());
  const int resumed = probe->processes;
  ASSERT_TRUE(testenv::eventually([&] { return probe->processes.load() > resumed + 2; }));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
  std::lock_guard<std::mutex> lock(rec.mutex);
  // Silent blocks while the restart held the plug-in, then the gain again.
  size_t silent = 0, afterSilence = 0;
  for (const auto& block : rec.blocks) {
    // Only an exact zero in every sample counts as silence, which the gain cannot produce from
    // this input.
    const bool quiet = std::all_of(block[0].begin(), block[0].end(), [](double x) { return x == 0.0; });
    if (quiet) {
      ++silent;
    } else if (silent > 0) {
      ++afterSilence;
      // Blocks from before the restart are counted neither way. The ones after the first silence
      // must carry the full gain over their whole length, with no partly filled block in between.
      for (uint32_t k = 0; k < kGroupBlock; ++k) ASSERT_EQ(block[0][k], block[3][k] * 0.5);
    }
  }
  EXPECT_GE(silent, 2u);
  EXPECT_GE(afterSilence, 1u);
  EXPECT_EQ(probe->destroyedWhileActive, 0);
}

// The plug-in tries to push 3000 events in each block, of which 2048 fit and 952 are refused.
TEST_F(CLAPRender, OutputBuffersKeepAtMost2048EventsAKindAndTheSurplusIsReportedOnce) {
  claptest::HeldProbe probe(claptest::fixture("more/Synth.clap"));
  ZimbleCLAP* m = place(claptest::kSynth, "more/Synth.clap");
  auto& rec = member<MIDIRecorder>(*root, 0u, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(*m, 2, rec, 0), true));
  probe->pushesPerBlock = 3000;
  renderMIDIOffline(*instance, dm(), rec, 3);
  probe->pushesPerBlock = 0;
  {
    std::lock_guard<std::mutex> lock(rec.mutex);
    EXPECT_EQ(rec.midi.size(), 3u * 2048u);
  }
  // More blocks may be processed than the three that are recorded, so the total is not fixed. It
  // must be a multiple of 952 and at least 3 * 952 = 2856.
  EXPECT_EQ(probe->pushesRefused.load() % (3000 - 2048), 0);
  EXPECT_GE(probe->pushesRefused.load(), 3 * (3000 - 2048));
  ::testing::internal::CaptureStdout();
  m->onGuiIdle(10);
  m->onGuiIdle(10);
  const std::string log = ::testing::internal::GetCapturedStdout();
  // The first and the last match are the same when the phrase occurs once, but also when it is
  // absent, since both searches then give npos. The next check rules that out; only the two
  // together mean "exactly once" over both ticks.
  EXPECT_EQ(log.find("more than 2048 events"), log.rfind("more than 2048 events")) << log;
  EXPECT_NE(log.find("more than 2048 events"), std::string::npos) << log;
}

TEST_F(CLAPRender, AFlushAskedForWithoutOutputCablesRunsOnTheWorkerAfterTheCycle) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  // The generic worker runs as in the program (a pool already started stays as it is).
  DSPWorkerThreadPool::instance()->start(0);
  ZimbleCLAP* m = place(claptest::kGain, "Gain.clap");
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.5; });
  auto& rec = member<Recorder>(*root, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *m, 0), true));
  // The source also feeds the recorder directly. The module has no output cable, so this is the
  // test's sign that the cycle is running.
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, rec, 0), true));
  // The request goes through the host record and its "clap.params" extension, the same way a
  // plug-in would make it.
  const clap_host* host = &m->hostRecord()->host;
  const auto* params = static_cast<const clap_host_params*>(host->get_extension(host, "clap.params"));
  rec.limit = 1u << 30;
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  ASSERT_TRUE(testenv::eventually([&] {
    std::lock_guard<std::mutex> lock(rec.mutex);
    return rec.blocks.size() > 1;
  }));
  // The count is taken before the request, and the value is set before it too, so that the flush
  // waited for below has the 0.375 to deliver.
  const int flushes = probe->flushes;
  EXPECT_FALSE(m->outputsConnected());
  m->setParameterDouble(m->getParameter(0), 0.375);
  m->fireParameterUpdate(m->getParameter(0), true);
  params->request_flush(host);
  ASSERT_TRUE(testenv::eventually([&] { return probe->flushes.load() > flushes; }));
  EXPECT_EQ(probe->values[0].load(), 0.375);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
}

// A playing, looping transport in 3/4 at 96 beats a minute, a quarter note further each block.
class LoopingSource : public SyncSource {
 public:
  // The position follows the number of calls, not the audio clock. For blocks = 4 the position is
  // 4.5 and the bar start 3.0 * (4 / 3) = 3.0, as the division is between integers. The base
  // method comes last so that listeners find the record already filled.
  void notifyListeners() override {
    TransportInfo& t = getTransportRecord();
    t.reset();
    t.sampleRate = 44100.0;
    t.playing = 1;
    t.looping = 1;
    t.ppqPos = double(blocks) + 0.5;
    t.barStartPpq = 3.0 * double(blocks / 3);
    t.loopStartPpq = 1.0;
    t.loopEndPpq = 9.0;
    t.tempo = 96.0;
    t.timeSigNumerator = 3;
    t.timeSigDenominator = 4;
    ++blocks;
    SyncSource::notifyListeners();
  }
  int blocks = 0;
};

TEST_F(CLAPRender, TheSyncSourcesTransportReachesThePluginAndOfflineRenderingIsSaid) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ZimbleCLAP* m = place(claptest::kGain, "Gain.clap");
  Recorder& rec = wireEffect(*m, 3);
  LoopingSource source;
  instance->getSyncSourceManager()->addSource(&source);
  m->setSyncSource(&source);
  source.addListener(m);
  renderOffline(rec, 4);
  // The source is a local that dies before the fixture's board does, so the module and the manager
  // have to let go of it here.
  m->setSyncSource(nullptr);
  instance->getSyncSourceManager()->removeSource(&source);
  const int64_t flags = probe->transportFlags;
  // Equality, not a test of single bits: a flag too many, such as recording or a seconds timeline,
  // fails as well.
  EXPECT_EQ(flags, int64_t(CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                           CLAP_TRANSPORT_HAS_TIME_SIGNATURE | CLAP_TRANSPORT_IS_PLAYING |
                           CLAP_TRANSPORT_IS_LOOP_ACTIVE));
  EXPECT_EQ(probe->transportTempo.load(), 96.0);
  // The probe packs the time signature as numerator * 100 + denominator, so 3/4 gives 304. The
  // loop start of 1.0 quarter note is exactly one CLAP_BEATTIME_FACTOR in CLAP's fixed-point beat
  // time.
  EXPECT_EQ(probe->transportSignature.load(), 304);
  EXPECT_EQ(probe->transportLoopStart.load(), CLAP_BEATTIME_FACTOR);
  // A whole number of quarter notes and a half, in beat time.
  EXPECT_EQ(probe->transportBeats.load() % CLAP_BEATTIME_FACTOR, CLAP_BEATTIME_FACTOR / 2);
  EXPECT_EQ(probe->renderMode.load(), CLAP_RENDER_OFFLINE);
}

}  // namespace
}  // namespace korvane::testing
