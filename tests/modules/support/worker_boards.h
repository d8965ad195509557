#pragma once
// The boards of the DSP worker render test and of the worker scaling benchmark, written as board
// files and opened as the program opens one (the document over the board reader):
//  - filter chains: 8 independent chains of 100 Basic Filter stages (one-pole low pass), each fed
//    by its own oscillator, the chains' ends on the 8 strips of one mono mixer;
//  - fan-in voices: 64 voices (oscillator -> Basic Filter) whose 64 cables all end on the first
//    strip of one mono mixer.
// Oscillator i reads its frequency (110 + 3.7 i Hz) from a Constant of its own and its level from
// one shared Constant; every filter reads its cutoff (2000 Hz) from one shared Constant. Which DSP
// worker evaluates a module is stored as the board file stores it (MPAssign elements).

#include <charconv>
#include <cstdint>
#include <fstream>
#include <string>

#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/tone_generator.h"
#include "modules/control/bind_control.h"
#include "modules/envelopes/basic_filter.h"
#include "modules/envelopes/bind_envelope_filter.h"

namespace korvane::workerboards {

struct WorkerBoardShape {
  const char* name;
  uint32_t units;   // chains or voices
  uint32_t stages;  // filters per unit
  bool fanIn;       // every unit into the first mixer strip, else unit i into strip i
  const char* mixerType;
  int32_t wave = 0;  // the oscillators' "Wave Type" (0 sine)
};

inline constexpr WorkerBoardShape kFilterChains{"filter chains", 8, 100, false,
                                                "com.korvane.MonoMixer8"};
inline constexpr WorkerBoardShape kFanInVoices{"fan-in voices", 64, 1, true,
                                               "com.korvane.MonoMixer4"};

// How the modules are spread over the threads: thread 0 is the driving thread, thread t > 0
// worker t - 1. The shared constants and the mixer stay on the driving thread.
enum class WorkerSpread {
  Units,    // unit i (its frequency constant, oscillator and filters) on thread i mod threads
  Modules,  // module k of unit i on thread (i + k) mod threads: every cable of a unit crosses
};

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
inline std::string unitEndId(const WorkerBoardShape& shape, uint32_t unit) {
  return filterId(unit, shape.stages);
}
inline constexpr char kMixerId[] = "mix";

// The thread of module k (0 frequency, 1 oscillator, 1 + s filter s) of a unit.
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
    modules += "\t\t<Zimble id=\"" + id + "\" type=\"" + type + "\" displayName=\"" + name +
               "\" processingMode=\"" + mode + "\">\r\n";
    if (parameter >= 0)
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

// The board file of `shape` with its modules spread over the driving thread and `workers`
// workers.
inline std::string workerBoardText(const WorkerBoardShape& shape, uint32_t workers,
                                   WorkerSpread spread) {
  BoardText board;
  board.module("cutoff", "com.korvane.Constant", "Cutoff", kConstantValue, 2000.0);
  board.module("level", "com.korvane.Constant", "Level", kConstantValue, 0.5);
  board.module(kMixerId, shape.mixerType, "Mixer");
  for (uint32_t u = 0; u < shape.units; ++u) {
    const std::string unit = std::to_string(u + 1);
    board.module(frequencyId(u), "com.korvane.Constant", "Frequency " + unit, kConstantValue,
                 110.0 + 3.7 * u);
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
