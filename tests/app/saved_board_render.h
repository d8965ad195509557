#pragma once
// What a saved board sounds like: the board file opened through the document, as the program
// opens it, one module's first output rendered by the offline driver, and sox's `stat` report of
// those samples.

#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "tests/app/startup_support.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/modules/support/board_file_render.h"

namespace roadtest {

struct SavedBoardSound {
  std::string fault;   // empty when the board rendered
  std::string report;  // sox's stat report
  double rms = 0.0, frequency = 0.0;
};

// The engine of one offline render, set up and taken down around it.
class SavedBoardRender : public korvane::testing::BoardFileRenderTest {
 public:
  void TestBody() override {}

  // `seconds` of output 0 of the module named `moduleName` on the root of the board file at
  // `path`, measured by sox; `work` is a folder for the samples.
  static SavedBoardSound render(const std::string& path, const std::string& moduleName,
                                double seconds, const std::string& work) {
    static const int bound = korvane::bindControlKinds() + korvane::bindGeneratorKinds() +
                             korvane::bindMixerKinds() + korvane::bindEnvelopeFilterKinds();
    (void)bound;
    testenv::CapturedLog quiet;  // the engine's own log lines
    SavedBoardRender engine;
    engine.SetUp();
    SavedBoardSound sound = engine.renderOpened(path, moduleName, seconds, work);
    engine.TearDown();
    return sound;
  }

 private:
  SavedBoardSound renderOpened(const std::string& path, const std::string& moduleName,
                               double seconds, const std::string& work) {
    SavedBoardSound sound;
    const std::string text = startup_test::readFile(path);
    std::smatch found;
    const std::regex module("<Zimble id=\"([^\"]+)\"[^>]*displayName=\"" + moduleName + "\"");
    if (!std::regex_search(text, found, module)) {
      sound.fault = "no module \"" + moduleName + "\" in the saved board";
      return sound;
    }
    const std::string id = found[1].str();
    korvane::ZimbleDocument* document = instance->getDocument();
    if (document == nullptr || !document->open(path, nullptr) ||
        document->getMainGroup() == nullptr) {
      sound.fault = "the saved board did not open";
      return sound;
    }
    korvane::ZimbleGroup* board = document->getMainGroup();
    auto& recorder = member<korvane::testing::Recorder>(*board, 1u);
    if (!board->linkZimbles(korvane::ZimbleLink(id, 0, recorder.getUID(), 0), true)) {
      sound.fault = "no cable to \"" + moduleName + "\"'s output";
      return sound;
    }
    const double rate = instance->getDSPInfo()->sampleRate;
    const size_t blocks = size_t(seconds * rate) / korvane::testing::kGroupBlock;
    const auto rendered = renderOffline(recorder, blocks);
    const std::string samples = work + "/render.f64";
    {
      std::ofstream out(samples, std::ios::binary);
      for (const auto& block : rendered) {
        out.write(reinterpret_cast<const char*>(block[0].data()),
                  std::streamsize(block[0].size() * sizeof(double)));
      }
    }
    sound.report = korvane::testing::soxPeerRun("sox -t f64 -r " + std::to_string(int(rate)) +
                                                " -c 1 '" + samples + "' -n stat 2>&1");
    sound.rms = korvane::testing::soxStatValue(sound.report, "RMS     amplitude");
    sound.frequency = korvane::testing::soxStatValue(sound.report, "Rough   frequency");
    std::remove(samples.c_str());
    return sound;
  }
};

}  // namespace roadtest
