// Allocations on the processing threads while a board file with modules of several families
// plays: the board is opened through the board reader and rendered by the offline driver, the
// kind under test on the driving thread or assigned to a DSP worker; after a warm-up the heap
// allocations are counted over a window of cycles, those of the driving thread ("allocs") and
// those of every thread of the program ("allocs_all", workers included), and the blocking locks
// taken on the processing threads ("locks"). Target: 0 each. One board per kind, so that a count
// names the kind that allocates or locks.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/allocation_counter.h"
#include "bench/lock_counter.h"
#include "bench/bench_support.h"
#include "bench/offline_board.h"
#include "files/board_io_binding.h"
#include "modules/audio/bind_matrices.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audiofile/bind_audiofile.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "modules/midi/bind_midi.h"
#include "modules/midigen/bind_midigen.h"
#include "modules/spectral/bind_spectral.h"
#include "modules/utility/bind_utility.h"

namespace korvane {
namespace {

constexpr int kRate = 48000;
constexpr int kBlock = 64;
constexpr int kWarmCycles = 2000;

void prepare() {
  static bool done = [] {
    bench::usePrivateSettings();
    workerboards::bindWorkerBoardKinds();
    bindSwitcherKinds();
    bindAudioFileKinds();
    bindMatrixKinds();
    bindTriggerKinds();
    bindFormulaKinds();
    bindMIDIValueKinds();
    bindUtilityKinds();
    bindMIDIProcessingKinds();
    bindMIDIGeneratorKinds();
    bindSpectralKinds();
    installBoardFileSerializer();
    return true;
  }();
  (void)done;
}

// What the kind under test is fed and what of it reaches the mixer.
enum class Feed {
  Audio,     // the oscillator into its first `inputs` inputs from `in` on
  Notes,     // a Note Creator's notes (gated by a square at 5 Hz) into its input `in`
  Spectrum,  // an FFT of the oscillator: frequencies into `in`, magnitudes into `in2`
  Magnitude,  // the FFT's magnitudes into `in` (its frequencies go on to the iFFT)
  Frequency,  // the FFT's frequencies into `in` (its magnitudes go on to the iFFT)
  None,       // nothing
};
enum class Result {
  Sample,     // its output `out` into the mixer
  MIDI,       // its MIDI output `out` into a Note Extractor, whose first output the mixer takes
  Spectrum,   // its outputs `out` (frequencies) and `out2` (magnitudes) into an iFFT
  Magnitude,  // its output `out` as the iFFT's magnitudes
  Frequency,  // its output `out` as the iFFT's frequencies
};

struct KindUnderTest {
  const char* name;
  const char* type;
  int32_t parameter;  // one parameter set on the board (-1 none)
  double value;
  uint32_t inputs;  // audio inputs cabled to the oscillator (0, 1 or 2; Feed::Audio)
  Feed feed = Feed::Audio;
  Result result = Result::Sample;
  uint32_t in = 0, in2 = 1, out = 0, out2 = 1;
};

// The board of one kind: its feed, the kind, what of it reaches the mixer the sink reads.
std::string boardOf(const KindUnderTest& kind, bool onWorker) {
  workerboards::BoardText board;
  board.module("hz", "com.korvane.Constant", "Frequency", workerboards::kConstantValue, 220.0);
  board.module("osc", ToneGenerator::kTypeId, "Oscillator");
  board.module("kind", kind.type, "Under test", kind.parameter, kind.value);
  board.module(workerboards::kMixerId, "com.korvane.MonoMixer4", "Mixer");
  board.module("level", "com.korvane.Constant", "Level", workerboards::kConstantValue, 0.5);
  board.link("hz", 0, "osc", 0);
  board.link("level", 0, "osc", 1);
  const bool spectral = kind.feed == Feed::Spectrum || kind.feed == Feed::Magnitude ||
                        kind.feed == Feed::Frequency || kind.result == Result::Spectrum ||
                        kind.result == Result::Magnitude || kind.result == Result::Frequency;
  if (spectral) {
    board.module("fft", "com.korvane.FFT", "FFT");
    board.link("osc", 0, "fft", 0);
  }
  constexpr uint32_t kFFTFrequencies = 0, kFFTMagnitudes = 1;
  switch (kind.feed) {
    case Feed::Audio:
      for (uint32_t in = 0; in < kind.inputs; ++in) board.link("osc", 0, "kind", kind.in + in);
      break;
    case Feed::Notes:
      board.module("tempo", "com.korvane.Constant", "Tempo", workerboards::kConstantValue, 5.0);
      board.module("gate", ToneGenerator::kTypeId, "Gate", {{0, 3}, {1, 0}});  // square
      board.module("notes", "com.korvane.MIDINoteCreator", "Notes");
      board.link("tempo", 0, "gate", 0);
      board.link("level", 0, "gate", 1);
      board.link("hz", 0, "notes", 0);
      board.link("level", 0, "notes", 1);
      board.link("gate", 0, "notes", 2);
      board.link("notes", 0, "kind", kind.in);
      break;
    case Feed::Spectrum:
      board.link("fft", kFFTFrequencies, "kind", kind.in);
      board.link("fft", kFFTMagnitudes, "kind", kind.in2);
      break;
    case Feed::Magnitude:
      board.link("fft", kFFTMagnitudes, "kind", kind.in);
      break;
    case Feed::Frequency:
      board.link("fft", kFFTFrequencies, "kind", kind.in);
      break;
    case Feed::None:
      break;
  }
  constexpr uint32_t kIFFTFrequencies = 0, kIFFTMagnitudes = 1;
  switch (kind.result) {
    case Result::Sample:
      board.link("kind", kind.out, workerboards::kMixerId, 0);
      break;
    case Result::MIDI:
      board.module("extractor", "com.korvane.MIDINoteExtractor", "Note Extractor");
      board.link("kind", kind.out, "extractor", 0);
      board.link("extractor", 0, workerboards::kMixerId, 0);
      break;
    case Result::Spectrum:
    case Result::Magnitude:
    case Result::Frequency:
      board.module("ifft", "com.korvane.iFFT", "iFFT");
      board.link("kind", kind.out, "ifft",
                 kind.result == Result::Magnitude ? kIFFTMagnitudes : kIFFTFrequencies);
      if (kind.result == Result::Spectrum) board.link("kind", kind.out2, "ifft", kIFFTMagnitudes);
      if (kind.result == Result::Magnitude) board.link("fft", kFFTFrequencies, "ifft", kIFFTFrequencies);
      if (kind.result == Result::Frequency) board.link("fft", kFFTMagnitudes, "ifft", kIFFTMagnitudes);
      board.link("ifft", 0, workerboards::kMixerId, 0);
      break;
  }
  if (onWorker) board.assign("kind", 1);
  return board.text();
}

// Every cable the board file holds made it onto the board (a kind unknown to the catalogue, or
// a port the kind does not have, would leave one out).
std::string cablesOf(const std::string& text, ZimbleGroup& board) {
  size_t written = 0;
  for (size_t at = text.find("<Link "); at != std::string::npos; at = text.find("<Link ", at + 1))
    ++written;
  if (board.getLinks().size() == written) return "";
  return std::to_string(board.getLinks().size()) + " of the board file's " +
         std::to_string(written) + " cables on the board";
}

void BM_ProcessingThreadAllocations(benchmark::State& state, KindUnderTest kind) {
  prepare();
  const bool onWorker = state.range(0) != 0;
  const std::string text = boardOf(kind, onWorker);
  bench::OfflineBoard board("allocations", text, kRate, kBlock, 1,
                            [&text](ZimbleGroup& group) { return cablesOf(text, group); });
  if (!board.fault().empty()) {
    state.SkipWithError(board.fault().c_str());
    return;
  }
  for (int i = 0; i < kWarmCycles; ++i) board.renderBlock();
  uint64_t cycles = 0;
  const uint64_t before = bench::countedThreadAllocations();
  const uint64_t beforeAll = bench::countedAllocations();
  const uint64_t beforeLocks = bench::countedProcessingLocks();
  for (auto _ : state) {
    board.renderBlock();
    ++cycles;
  }
  const uint64_t allocations = bench::countedThreadAllocations() - before;
  const uint64_t all = bench::countedAllocations() - beforeAll;
  const uint64_t locks = bench::countedProcessingLocks() - beforeLocks;
  state.counters["allocs"] = double(allocations);
  state.counters["allocs_all"] = double(all);
  state.counters["allocs_per_cycle"] = cycles ? double(all) / double(cycles) : 0.0;
  // Blocking locks taken on the processing threads (the driving thread's and the workers').
  state.counters["locks"] = double(locks);
  // 1 when the mixer got anything but silence: the kind's board played.
  state.counters["sounded"] = board.sink().total != 0.0 ? 1.0 : 0.0;
}

// The kinds that run without devices or media (the Looper and the sampler without files).
const KindUnderTest kKinds[] = {
    {"Gain", "com.korvane.Gain", -1, 0.0, 1},
    {"Pan", "com.korvane.Pan", -1, 0.0, 1},
    {"BasicFilter", "com.korvane.BasicFilter", -1, 0.0, 1},
    {"MoogVCF", "com.korvane.MoogVCF", -1, 0.0, 1},
    {"Deconcrisseur", "com.korvane.Deconcrisseur", -1, 0.0, 1},
    {"DelayLine", "com.korvane.DelayLine", -1, 0.0, 1},
    {"AudioSwitcher", "com.korvane.AudioSwitcher", -1, 0.0, 1},
    {"AudioSwitcher2_32", "com.korvane.AudioSwitcher2_32", -1, 0.0, 1},
    {"AudioBufferCapture", "com.korvane.AudioBuffer", 0, 1.0, 2},
    {"AudioBufferPlayback", "com.korvane.AudioBuffer", 0, 2.0, 2},
    {"LooperWithoutFile", "com.korvane.AudioFileLooper2", -1, 0.0, 0},
    {"VandrioSampler", "com.korvane.VandrioSampler", -1, 0.0, 0},
    // Control.
    {"Counter", "com.korvane.Counter", -1, 0.0, 1},
    {"Trigger", "com.korvane.Trigger", -1, 0.0, 0, Feed::None},
    {"TriggerClock", "com.korvane.TriggerClock", -1, 0.0, 1},
    {"SampleAndHold", "com.korvane.SampleAndHold", -1, 0.0, 2},
    {"Smoother", "com.korvane.Smoother", -1, 0.0, 1},
    {"Accum", "com.korvane.Accum", -1, 0.0, 1},
    {"LFSR", "com.korvane.LFSR", -1, 0.0, 1},
    {"Function", "com.korvane.Function", -1, 0.0, 1},
    {"ValueList", "com.korvane.ValueList", -1, 0.0, 1},
    {"LookupTable", "com.korvane.LookupTable", -1, 0.0, 1},
    {"UnitConverter", "com.korvane.UnitConverter", -1, 0.0, 1},
    {"Clip", "com.korvane.Clip", -1, 0.0, 1},
    {"Change", "com.korvane.Change", -1, 0.0, 1},
    {"UnaryOperator", "com.korvane.UnaryOperator", -1, 0.0, 1},
    {"BinaryOperator", "com.korvane.BinaryOperator", -1, 0.0, 2},
    {"Random", "com.korvane.Random", -1, 0.0, 0, Feed::None},
    {"GateTriggerSequencer", "com.korvane.GateTriggerSequencer_32", -1, 0.0, 1},
    {"SampleStack", "com.korvane.SampleStack", -1, 0.0, 1},
    {"SampleMap", "com.korvane.SampleMap", -1, 0.0, 1},
    {"NoteExtractor", "com.korvane.MIDINoteExtractor", -1, 0.0, 0, Feed::Notes},
    {"MIDIToValue", "com.korvane.MIDIToValue", -1, 0.0, 0, Feed::Notes},
    // MIDI.
    {"MIDIDelay", "com.korvane.MIDIDelay", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDIBasicDelay", "com.korvane.MIDIBasicDelay", -1, 0.0, 0, Feed::Notes, Result::MIDI, 1},
    {"MIDIQuantizer", "com.korvane.MIDIQuantizer", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"Arpeggiator", "com.korvane.Arpeggiator", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDIEcho", "com.korvane.MIDIEcho", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDITranspose", "com.korvane.MIDITranspose", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"VelocityScaler", "com.korvane.MidiVelocityScaler", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"NoteShuffler", "com.korvane.MidiNoteShuffler", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"ParticleArpeggiator", "com.korvane.MidiParticleArpegiator", -1, 0.0, 0, Feed::None, Result::MIDI},
    {"Splitter", "com.korvane.MidiSplitter", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"KeySwitch", "com.korvane.MIDIKeySwitch", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDIBuffer", "com.korvane.MIDIBuffer", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"NoteLatch", "com.korvane.MIDINoteLatch", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"NoteRemapper", "com.korvane.MIDINoteRemapper", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"NoteFilterRange", "com.korvane.MIDINoteFilterRange", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"NoteCloser", "com.korvane.MIDINoteCloser", -1, 0.0, 0, Feed::Notes, Result::MIDI, 1},
    {"MIDIGate", "com.korvane.MIDIGate", -1, 0.0, 0, Feed::Notes, Result::MIDI, 1},
    {"MIDISwitcher", "com.korvane.MIDISwitcher", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDISwitcher2", "com.korvane.MIDISwitcher2", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"MIDIMatrix", "com.korvane.MIDIMatrix", -1, 0.0, 0, Feed::Notes, Result::MIDI},
    {"VandrioSamplerPlaying", "com.korvane.VandrioSampler", -1, 0.0, 0, Feed::Notes},
    // Spectral.
    {"PitchScaler", "com.korvane.PitchScaler", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum},
    {"SpectralFreeze", "com.korvane.SpectralFreeze", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum, 2, 3},
    {"SpectralSustain", "com.korvane.SpectralSustain", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum, 2, 3},
    {"SpectralBinDelay", "com.korvane.SpectralBinDelay2", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum},
    {"SpectralInverter", "com.korvane.SpectralInverter", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum},
    {"SpectralCherizer", "com.korvane.SpectralCherizer", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum},
    {"SpectralCrossFader", "com.korvane.SpectralCrossFader", -1, 0.0, 0, Feed::Spectrum, Result::Spectrum, 0, 2},
    {"SpectralResynthesizer", "com.korvane.SpectralResynthesizer", -1, 0.0, 0, Feed::Spectrum},
    {"SpectralToFreqAmp", "com.korvane.SpectralToFreqAmp", -1, 0.0, 0, Feed::Spectrum},
    {"SpectralToMIDI", "com.korvane.SpectralToMidi", -1, 0.0, 0, Feed::Spectrum, Result::MIDI},
    {"MagnitudeScaler", "com.korvane.MagnitudeScaler", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"MagBinaryOperator", "com.korvane.MagBinaryOperator", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"MagnitudeBuffer", "com.korvane.MagnitudeBuffer", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"MagnitudeShifter", "com.korvane.MagnitudeShifter", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"MagnitudeGate", "com.korvane.MagnitudeGate", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"GraphEQ", "com.korvane.SpectralGraphEditor", -1, 0.0, 0, Feed::Magnitude, Result::Magnitude},
    {"FrequencyShifter", "com.korvane.FrequencyShifter", -1, 0.0, 0, Feed::Frequency, Result::Frequency},
    {"FrequencyBuffer", "com.korvane.FrequencyBuffer", -1, 0.0, 0, Feed::Frequency, Result::Frequency},
    {"FrequencyInversion", "com.korvane.FrequencyInversion", -1, 0.0, 0, Feed::Frequency, Result::Frequency},
};

const int kRegistered = [] {
  for (const KindUnderTest& kind : kKinds) {
    benchmark::RegisterBenchmark(
        (std::string("BM_ProcessingThreadAllocations/") + kind.name).c_str(),
        [kind](benchmark::State& state) { BM_ProcessingThreadAllocations(state, kind); })
        ->ArgName("worker")
        ->Arg(0)
        ->Arg(1);
  }
  return 0;
}();

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
