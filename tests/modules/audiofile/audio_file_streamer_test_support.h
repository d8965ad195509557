#pragma once
// The Audio File Player's rig: files made by sox, a small board at a chosen engine rate whose
// cycle ticks the pre-clock list (where the player renders) and then pulls the player's outputs,
// and a context that keeps what the player posts and runs its kind-12 commands when the test
// lets the GUI thread idle, as the running instance does.

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "model/zimble_commands.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

class StreamerTestContext : public ClockContext {
 public:
  struct Posted {
    int32_t kind;
    std::string uid, text, name;
  };
  // Any thread (the player posts from the processing thread too).
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> hold(postedMutex);
    posted.push_back(event != nullptr ? Posted{kind, event->uid, event->text, event->name}
                                      : Posted{kind, "", "", ""});
    postedChanged.notify_all();
  }
  // Waits until something is posted (a file opening on its own thread posts when it is open).
  void waitForPost() {
    std::unique_lock<std::mutex> hold(postedMutex);
    postedChanged.wait(hold, [this] { return !posted.empty(); });
  }
  // The GUI thread's idle: every posted named command runs on its module.
  void runCommands() {
    std::vector<Posted> now;
    {
      std::lock_guard<std::mutex> hold(postedMutex);
      now.swap(posted);
    }
    for (const Posted& p : now) {
      if (p.kind == kEventModuleCommand) {
        if (Zimble* m = Zimble::findByUID(p.uid)) m->executeCommand(p.name, "");
      } else {
        kept.push_back(p);
      }
    }
  }
  std::vector<std::string> messages() const {  // kind 5 texts
    std::vector<std::string> out;
    for (const auto* list : {&kept, &posted})
      for (const Posted& p : *list)
        if (p.kind == 5) out.push_back(p.text);
    return out;
  }
  void forget() {
    posted.clear();
    kept.clear();
  }
  std::vector<Posted> posted, kept;
  std::mutex postedMutex;
  std::condition_variable postedChanged;
};

// Takes the player's outputs so that they count as connected.
class StreamerSink : public Zimble {
 public:
  explicit StreamerSink(uint32_t inputs) { setPortCounts(PortKind::Sample, inputs, 0); }
  void process() override {}
};

class StreamerBoard {
 public:
  StreamerBoard(int rate, uint32_t block, bool offline = true) : dsp(rate, block, 1024, 4, 0, false) {
    useTemporarySettings();
    dsp.offline.store(offline ? 1 : 0);
  }
  ~StreamerBoard() { modules.clear(); }

  // A player of N outputs with every output taken by a sink.
  AudioFileStreamer& player(int N) {
    auto m = std::make_unique<AudioFileStreamer>(N);
    AudioFileStreamer& p = *m;
    EXPECT_TRUE(p.init(&context, &dsp));
    modules.push_back(std::move(m));
    auto s = std::make_unique<StreamerSink>(uint32_t(N));
    EXPECT_TRUE(s->init(&context, &dsp));
    for (int k = 0; k < N; ++k) Board::connect(p, k, *s, k);
    modules.push_back(std::move(s));
    return p;
  }
  // One cycle: the pre-clock tick, then a pull of every output: [output][sample].
  std::vector<std::vector<double>> cycle(AudioFileStreamer& p) {
    context.tickPre(uint64_t(stamp));
    std::vector<std::vector<double>> out;
    for (PortDescriptor& port : p.getPorts(kSideOutput)) {
      double* block = nullptr;
      p.pull(&port, stamp, &block, nullptr, nullptr, nullptr);
      out.emplace_back(block, block + dsp.bufferSize);
    }
    context.tickPost(uint64_t(stamp));
    stamp += dsp.bufferSize;
    return out;
  }
  // `frames` samples of every output.
  std::vector<std::vector<double>> render(AudioFileStreamer& p, size_t frames) {
    std::vector<std::vector<double>> all(size_t(p.outputCount()));
    while (all[0].size() < frames) {
      const auto b = cycle(p);
      for (size_t c = 0; c < b.size(); ++c) all[c].insert(all[c].end(), b[c].begin(), b[c].end());
    }
    for (auto& c : all) c.resize(frames);
    return all;
  }

  DSPInfo dsp;
  StreamerTestContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  int64_t stamp = 0;
};

inline std::string parameterTextOf(AudioFileStreamer& p, int32_t id) {
  std::string text;
  p.getParameter(id)->getValue(text);
  return text;
}

// The file as the module's parameter 0 takes it, then the GUI's idle that opens it.
inline void chooseStreamerFile(StreamerBoard& board, AudioFileStreamer& p,
                               const std::string& path) {
  Parameter* file = p.getParameter(AudioFileStreamer::kAudioFile);
  p.setParameterText(file, path);
  p.fireParameterUpdate(file, true);
  board.context.runCommands();
  // A compressed file is opened on a thread of its own, which posts when it is done: the GUI's
  // idle then installs it (or shows the refusal, which clears the path).
  while (p.stream() == nullptr && !path.empty() &&
         parameterTextOf(p, AudioFileStreamer::kAudioFile) == path) {
    board.context.waitForPost();
    board.context.runCommands();
  }
}

inline void setStreamerPlay(AudioFileStreamer& p, bool on) {
  Parameter* play = p.getParameter(AudioFileStreamer::kPlay);
  p.setParameterBool(play, on);
  p.fireParameterUpdate(play, true);
}

inline bool streamerPlayShown(AudioFileStreamer& p) {
  bool on = false;
  p.getParameter(AudioFileStreamer::kPlay)->getValue(on);
  return on;
}

// Channel c of interleaved sox samples.
inline std::vector<double> streamerChannel(const std::vector<float>& interleaved,
                                           size_t channels, size_t c) {
  std::vector<double> out;
  for (size_t k = c; k < interleaved.size(); k += channels) out.push_back(interleaved[k]);
  return out;
}

}  // namespace korvane::testing
