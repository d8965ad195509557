#pragma once
// A small board for the Audio Buffer and Basic Audio File Player tests: a context that keeps
// the posted events with their texts and the idle listeners, signal sources, one cycle at a
// time; sox-made pool files from sample tables; the pool emptied of the test's files after.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {

class AudioFileBoardContext : public ClockContext {
 public:
  struct Posted {
    int32_t kind;
    std::string text;
  };
  // Callable from any thread, as the instance's queue is.
  void pushEvent(int32_t kind, const ContextEvent* event) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ClockContext::pushEvent(kind, event);
    posted.push_back({kind, event != nullptr ? std::string(event->text) : std::string()});
  }
  std::vector<std::string> textsOfKind(int32_t kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const Posted& p : posted)
      if (p.kind == kind) out.push_back(p.text);
    return out;
  }
  std::vector<Posted> posted;

 private:
  mutable std::mutex mutex_;
};

class AudioFileBoard {
 public:
  AudioFileBoard(int rate, uint32_t block) : dsp(rate, block, 1024, 4, 0, false) {
    useTemporarySettings();
  }
  ~AudioFileBoard() {
    while (!modules.empty()) modules.pop_back();  // players before sources
  }

  template <typename T, typename... A>
  T& add(A&&... args) {
    auto m = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *m;
    EXPECT_TRUE(ref.init(&context, &dsp));
    modules.push_back(std::move(m));
    return ref;
  }
  // A source whose sample is f(absolute sample index), cabled to input `input` of target.
  SignalSource& feed(Zimble& target, int input, std::function<double(int64_t)> f) {
    SignalSource& s = add<SignalSource>(std::move(f));
    Board::connect(s, 0, target, input);
    return s;
  }
  // One cycle that pulls m; its outputs are then m.sampleOutput(k).
  void cycle(Zimble& m) {
    double* block = nullptr;
    m.pull(&m.getPorts(kSideOutput)[0], stamp, &block, nullptr, nullptr, nullptr);
    stamp += dsp.bufferSize;
  }
  // One block of output k after a cycle.
  std::vector<double> output(Zimble& m, uint32_t k) const {
    const double* p = m.sampleOutput(k);
    return std::vector<double>(p, p + dsp.bufferSize);
  }

  DSPInfo dsp;
  AudioFileBoardContext context;
  std::vector<std::unique_ptr<Zimble>> modules;
  int64_t stamp = 0;
};

// Audio files that sox makes from sample tables, loaded into the media pool as the program
// loads them; unloaded again at the end of the test (after the modules that used them).
class SoxPoolFiles {
 public:
  ~SoxPoolFiles() { unloadAll(); }

  // frames[k][c] written as raw 32-bit floats and converted by sox to `name` with the given
  // sox output options ("-e floating-point -b 32", "-e signed-integer -b 16"); the path.
  std::string make(const std::string& name, int rate, const std::vector<std::vector<float>>& frames,
                   const std::string& format) {
    const std::string raw = dir_.file(name + ".f32");
    {
      std::ofstream out(raw, std::ios::binary);
      for (const std::vector<float>& frame : frames)
        out.write(reinterpret_cast<const char*>(frame.data()), std::streamsize(frame.size() * 4));
    }
    const std::string path = dir_.file(name);
    const size_t channels = frames.empty() ? 1 : frames[0].size();
    EXPECT_TRUE(media_test::sox("-D -t f32 -r " + std::to_string(rate) + " -c " +
                                std::to_string(channels) + " " + media_test::quote(raw) + " " +
                                format + " " + media_test::quote(path)))
        << name;
    return path;
  }
  // Loads a path into the pool; its short name.
  std::string load(const std::string& path) {
    MediaPool* pool = MediaPool::instance();
    EXPECT_EQ(pool->load(path), MediaPool::kLoaded) << path;
    loaded_.push_back(path);
    return pool->nameForPath(path);
  }
  void unloadAll() {
    for (const std::string& p : loaded_) MediaPool::instance()->unload(p);
    loaded_.clear();
  }
  const media_test::TempDir& dir() const { return dir_; }

 private:
  media_test::TempDir dir_;
  std::vector<std::string> loaded_;
};

// Mono frames of f(k) for k in [0, count).
inline std::vector<std::vector<float>> monoFrames(size_t count,
                                                  const std::function<float(size_t)>& f) {
  std::vector<std::vector<float>> frames(count);
  for (size_t k = 0; k < count; ++k) frames[k] = {f(k)};
  return frames;
}

// The pool's use count of the file with this short name.
inline int poolUseCount(const std::string& name) {
  MediaPool* pool = MediaPool::instance();
  return pool->useCount(pool->pathForName(name));
}

// Chooses `name` in a module's media-pool file choice `id`, as an editor does.
inline void chooseMediaPoolFile(Zimble& m, int32_t id, const std::string& name) {
  Parameter* choice = m.getParameter(id);
  m.setParameterText(choice, name);
  m.parameterChanged(id, choice);
}

}  // namespace korvane::testing
