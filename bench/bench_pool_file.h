#pragma once
// A 32-bit float WAV that a benchmark writes into the temporary folder and loads into the media
// pool; unloaded and removed again when the benchmark ends. Without libsndfile, or when the file
// cannot be written, the benchmark is skipped with an error.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/media_pool.h"

namespace korvane::bench {

class BenchPoolFile {
 public:
  // `interleaved` holds channels samples per frame.
  BenchPoolFile(benchmark::State& state, const std::string& fileName, unsigned sampleRate,
                unsigned channels, const std::vector<double>& interleaved)
      : path_(std::filesystem::temp_directory_path() / fileName) {
    if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1")) {
      state.SkipWithError("libsndfile is not installed");
      return;
    }
    {
      KxAudioFile out(path_);
      if (!out.openForWrite(sampleRate, 32, channels, 0)) {
        state.SkipWithError("cannot write the bench file");
        return;
      }
      out.writeDoubleFrames(interleaved.data(), interleaved.size() / channels);
      out.close();
    }
    loaded_ = MediaPool::instance()->load(path_) == MediaPool::kLoaded;
    if (!loaded_) state.SkipWithError("cannot load the bench file");
  }
  ~BenchPoolFile() {
    if (loaded_) MediaPool::instance()->unload(path_);
    std::filesystem::remove(path_);
  }
  BenchPoolFile(const BenchPoolFile&) = delete;
  BenchPoolFile& operator=(const BenchPoolFile&) = delete;

  bool loaded() const { return loaded_; }
  // The file's short name in the pool.
  std::string name() const { return MediaPool::instance()->nameForPath(path_); }

 private:
  std::string path_;
  bool loaded_ = false;
};

}  // namespace korvane::bench
