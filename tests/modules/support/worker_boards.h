#pragma once
// The boards of the DSP worker render test and of the worker scaling and standard workload
// benchmarks, written as board files and opened as the program opens one (the document over the
// board reader):
//  - filter chains: 8 independent chains of 100 Basic Filter stages (one-pole low pass), each fed
//    by its own oscillator, the chains' ends on the 8 strips of one mono mixer;
//  - fan-in voices: 64 voices (oscillator -> Basic Filter) whose 64 cables all end on the first
//    strip of one mono mixer;
//  - ten-module voices: 64 voices of a subtractive synthesizer's work, whose 64 cables all end on
//    the first strip of one mono mixer. A voice: its pitch Constant, a band-limited saw at the
//    pitch, a band-limited square at the pitch times a shared detune ratio (a "*" Binary
//    Operator), the two summed ("+"), a gate from a table square at a shared tempo, an ADSR
//    Envelope on the gate, the filter's cutoff as the envelope times a shared depth ("*"), a
//    Basic Moog VCF (cutoff and resonance inputs), and the envelope applied to its output ("*").
// Oscillator i reads its frequency (unitFrequency: 110 + 3.7 (i mod 5000) Hz, below 18.7 kHz and so
// under Nyquist at 48 kHz for any number of units) from a Constant of its own and its level from
// one shared Constant; every filter reads its cutoff (2000 Hz) from one shared Constant. Which DSP
// worker evaluates a module is stored as the board file stores it (MPAssign elements).

#include <charconv>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/tone_generator.h"
#include "modules/control/bind_control.h"
#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane::workerboards {

// What a unit is: an oscillator into a chain of Basic Filters, or a synthesizer's voice.
enum class UnitKind { FilterChain, SynthVoice };

struct WorkerBoardShape {
  const char* name;
  uint32_t units;   // chains or voices
  uint32_t stages;  // filters per unit (filter chains)
  bool fanIn;       // every unit into the first mixer strip, else unit i into strip i
  const char* mixerType;
  int32_t wave = 0;  // the oscillators' "Wave Type" (0 sine; filter chains)
  UnitKind kind = UnitKind::FilterChain;
};

inline constexpr WorkerBoardShape kFilterChains{"filter chains", 8, 100, false,
                                                "com.korvane.MonoMixer8"};
inline constexpr WorkerBoardShape kFanInVoices{"fan-in voices", 64, 1, true,
                                               "com.korvane.MonoMixer4"};
inline constexpr WorkerBoardShape kSynthVoices{"ten-module voices", 64, 0, true,
                                               "com.korvane.MonoMixer4", 0, UnitKind::SynthVoice};
inline constexpr uint32_t kSynthVoiceModules = 10;

// The standard workload of `voices` voices, as the standard-workload benchmark renders it: an
// oscillator of wave `wave` into a one-pole low pass each, all into the first strip of one mono
// mixer; at kStandardWorkloadRate, blocks of 64.
inline constexpr WorkerBoardShape standardWorkload(const char* name, uint32_t voices,
                                                   int32_t wave = 0) {
  return {name, voices, 1, true, "com.korvane.MonoMixer4", wave};
}
inline constexpr int kStandardWorkloadRate = 48000;

// How the modules are spread over the threads: thread 0 is the driving thread, thread t > 0
// worker t - 1. The shared constants and the mixer stay on the driving thread.
enum class WorkerSpread {
  Units,    // unit i (its frequency constant, oscillator and filters) on thread i mod threads
  Modules,  // module k of unit i on thread (i + k) mod threads: every cable of a unit crosses
};

// The frequency of unit i's oscillators: units a step of 3.7 Hz apart, 5000 of them before the
// steps begin again at 110 Hz.
inline double unitFrequency(uint32_t unit) { return 110.0 + 3.7 * (unit % 5000); }

inline std::string boardNumber(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// Ids of the modules as the file names them.
inline std::string frequencyId(uint32_t unit) { return "hz" + std::to_string(unit); }
inline std::string oscillatorId(uint32_t unit) { return "osc" + std::to_string(unit); }
inline std::string filterId(uint32_t unit, uint32_t stage) {
  return "lp" + std::to_string(unit) + "_" + std::to_string(stage);
}
// Module k of a synthesizer's voice (k = 0, its pitch Constant, is frequencyId).
inline std::string synthVoiceId(uint32_t unit, uint32_t k) {
  static const char* const kNames[kSynthVoiceModules] = {
      "hz", "saw", "detune", "square", "blend", "gate", "env", "sweep", "vcf", "vca"};
  return kNames[k] + std::to_string(unit);
}
inline std::string unitEndId(const WorkerBoardShape& shape, uint32_t unit) {
  if (shape.kind == UnitKind::SynthVoice) return synthVoiceId(unit, kSynthVoiceModules - 1);
  return filterId(unit, shape.stages);
}
// The modules of one unit.
inline uint32_t unitModuleCount(const WorkerBoardShape& shape) {
  return shape.kind == UnitKind::SynthVoice ? kSynthVoiceModules : shape.stages + 2;
}
inline constexpr char kMixerId[] = "mix";

// The thread of module k (0 frequency, 1 oscillator, 1 + s filter s; in a synthesizer's voice
// module k of synthVoiceId) of a unit.
inline uint32_t workerBoardThread(WorkerSpread spread, uint32_t workers, uint32_t unit,
                                  uint32_t k) {
  const uint32_t threads = workers + 1;
  return spread == WorkerSpread::Units ? unit % threads : (unit + k) % threads;
}

// A board file written module by module: its modules, cables and DSP worker assignments.
struct BoardText {
  std::string modules, links, assignments;

  // A module in "process" mode (or `mode`) with at most one parameter set.
  void module(const std::string& id, const std::string& type, const std::string& name,
              int32_t parameter = -1, double value = 0.0, const char* mode = "process") {
    if (parameter < 0) return module(id, type, name, {}, mode);
    module(id, type, name, {{parameter, value}}, mode);
  }
  // A module with the parameters (id, value) set.
  void module(const std::string& id, const std::string& type, const std::string& name,
              std::initializer_list<std::pair<int32_t, double>> parameters,
              const char* mode = "process") {
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
               "\" processingMode=\"" + mode + "\">\r\n";
    for (const auto& [parameter, value] : parameters)
      modules += "\t\t\t<Parameter id=\"" + std::to_string(parameter) + "\">" + boardNumber(value) +
                 "</Parameter>\r\n";
    modules += "\t\t</Zimble>\r\n";
  }
  void link(const std::string& from, uint32_t out, const std::string& to, uint32_t in) {
    links += "\t\t<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) +
             "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\r\n";
  }
  // On thread `thread` (0 the driving thread, t > 0 worker t - 1).
  void assign(const std::string& id, uint32_t thread) {
    if (thread == 0) return;
    assignments += "\t<MPAssign zimbleId=\"" + id + "\" workerNum=\"" + std::to_string(thread - 1) +
                   "\"/>\r\n";
  }
  std::string text() const {
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
           "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xsi:noNamespaceSchemaLocation='Zimble.xsd' offline=\"true\" scaleFactor=\"1\">\r\n"
           "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
           "version=\"1.0\">\r\n" +
           modules + links + "\t</ZimbleGroup>\r\n" + assignments + "</BoardLayout>\r\n";
  }
};

inline constexpr int32_t kConstantValue = 1;  // the Constant's "Value"

// The board file of the ten-module voices (shape.kind SynthVoice).
inline std::string synthVoiceBoardText(const WorkerBoardShape& shape, uint32_t workers,
                                       WorkerSpread spread) {
  constexpr int32_t kAdd = 0, kMultiply = 2;  // the Binary Operator's "Operator"
  constexpr const char* kOperator = "com.korvane.BinaryOperator";
  BoardText board;
  board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
  board.module("ratio", "com.korvane.Constant", "Detune", kConstantValue, 1.007);
  board.module("one", "com.korvane.Constant", "Gate Level", kConstantValue, 1.0);
  board.module("tempo", "com.korvane.Constant", "Tempo", kConstantValue, 5.0);
  board.module("depth", "com.korvane.Constant", "Sweep", kConstantValue, 4000.0);
  board.module("resonance", "com.korvane.Constant", "Resonance", kConstantValue, 0.4);
  board.module(kMixerId, shape.mixerType, "Mixer");
  for (uint32_t u = 0; u < shape.units; ++u) {
    const std::string unit = " " + std::to_string(u + 1);
    auto id = [u](uint32_t k) { return synthVoiceId(u, k); };
    board.module(id(0), "com.korvane.Constant", "Pitch" + unit, kConstantValue,
                 unitFrequency(u));
    board.module(id(1), ToneGenerator::kTypeId, "Saw" + unit, 0, 2);
    board.module(id(2), kOperator, "Detune" + unit, 0, kMultiply);
    board.module(id(3), ToneGenerator::kTypeId, "Square" + unit, 0, 3);
    board.module(id(4), kOperator, "Blend" + unit, 0, kAdd);
    board.module(id(5), ToneGenerator::kTypeId, "Gate" + unit, {{0, 3}, {1, 0}});  // no band limit
    board.module(id(6), "com.korvane.ADSREnvelope", "Envelope" + unit);
    board.module(id(7), kOperator, "Cutoff" + unit, 0, kMultiply);
    board.module(id(8), "com.korvane.BasicMoogVCF", "Filter" + unit);
    board.module(id(9), kOperator, "Amplifier" + unit, 0, kMultiply);
    board.link(id(0), 0, id(1), 0);
    board.link("level", 0, id(1), 1);
    board.link(id(0), 0, id(2), 0);
    board.link("ratio", 0, id(2), 1);
    board.link(id(2), 0, id(3), 0);
    board.link("level", 0, id(3), 1);
    board.link(id(1), 0, id(4), 0);
    board.link(id(3), 0, id(4), 1);
    board.link("tempo", 0, id(5), 0);
    board.link("one", 0, id(5), 1);
    board.link(id(5), 0, id(6), 0);  // "Gate Input"
    board.link(id(6), 0, id(7), 0);
    board.link("depth", 0, id(7), 1);
    board.link(id(4), 0, id(8), 0);
    board.link(id(7), 0, id(8), 1);
    board.link("resonance", 0, id(8), 2);
    board.link(id(8), 0, id(9), 0);
    board.link(id(6), 0, id(9), 1);
    board.link(id(9), 0, kMixerId, shape.fanIn ? 0 : u);
    for (uint32_t k = 0; k < kSynthVoiceModules; ++k)
      board.assign(id(k), workerBoardThread(spread, workers, u, k));
  }
  return board.text();
}

// The board file of `shape` with its modules spread over the driving thread and `workers`
// workers.
inline std::string workerBoardText(const WorkerBoardShape& shape, uint32_t workers,
                                   WorkerSpread spread) {
  if (shape.kind == UnitKind::SynthVoice) return synthVoiceBoardText(shape, workers, spread);
  BoardText board;
  board.module("cutoff", "com.korvane.Constant", "Cutoff", kConstantValue, 2000.0);
  board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
  board.module(kMixerId, shape.mixerType, "Mixer");
  for (uint32_t u = 0; u < shape.units; ++u) {
    const std::string unit = std::to_string(u + 1);
    board.module(frequencyId(u), "com.korvane.Constant", "Frequency " + unit, kConstantValue,
                 unitFrequency(u));
    board.module(oscillatorId(u), ToneGenerator::kTypeId, "Oscillator " + unit, 0, shape.wave);
    board.link(frequencyId(u), 0, oscillatorId(u), 0);
    board.link("level", 0, oscillatorId(u), 1);
    board.assign(frequencyId(u), workerBoardThread(spread, workers, u, 0));
    board.assign(oscillatorId(u), workerBoardThread(spread, workers, u, 1));
    std::string previous = oscillatorId(u);
    for (uint32_t s = 1; s <= shape.stages; ++s) {
      const std::string id = filterId(u, s);
      board.module(id, "com.korvane.BasicFilter", "Low Pass " + unit + "." + std::to_string(s), 0,
                   BasicFilter::kOnePoleLP);
      board.link(previous, 0, id, 0);
      board.link("cutoff", 0, id, 1);
      board.assign(id, workerBoardThread(spread, workers, u, 1 + s));
      previous = id;
    }
    board.link(previous, 0, kMixerId, shape.fanIn ? 0 : u);
  }
  return board.text();
}

// The module kinds of the boards, bound once.
inline void bindWorkerBoardKinds() {
  static const int bound =
      bindControlKinds() + bindGeneratorKinds() + bindMixerKinds() + bindEnvelopeFilterKinds();
  (void)bound;
}

// Writes the board to `path` and opens it through the instance's document, as the program opens
// a board file (a board serializer must be installed); the board's main group, or null when
// it did not open complete.
inline ZimbleGroup* openWorkerBoard(ZimbleInstance& instance, const std::string& path,
                                    const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
  ZimbleDocument* document = instance.getDocument();
  if (document == nullptr || !document->open(path, nullptr)) return nullptr;
  return document->getMainGroup();
}

}  // namespace korvane::workerboards
