#pragma once
// A 10-minute stereo WAV (44.1 kHz, 16 bits; 440 Hz left, 660 Hz right at
// half scale) in a private temporary folder, removed with the object. The
// audio libraries are loaded first (no KVAF, the system's libsndfile).

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/sndfile_library.h"

namespace korvane::bench {

struct TenMinuteStereoWav {
  static constexpr unsigned kRate = 44100;
  static constexpr unsigned kSeconds = 600;

  std::string dir, path;

  explicit TenMinuteStereoWav(const char* tag) {
    std::string pattern = std::string("/tmp/zimble_") + tag + "_XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back('\0');
    dir = mkdtemp(tmpl.data());
    path = dir + "/ten_minutes.wav";
    KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary);
    KxAudioFile out(path);
    out.openForWrite(kRate, 16, 2, 0);
    std::vector<float> chunk(2 * kRate);
    for (unsigned s = 0; s < kSeconds; ++s) {
      for (unsigned i = 0; i < kRate; ++i) {
        const double t = s + static_cast<double>(i) / kRate;
        chunk[2 * i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t));
        chunk[2 * i + 1] = static_cast<float>(0.5 * std::sin(2 * M_PI * 660 * t));
      }
      out.writeFloatFrames(chunk.data(), kRate);
    }
  }
  ~TenMinuteStereoWav() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  TenMinuteStereoWav(const TenMinuteStereoWav&) = delete;
  TenMinuteStereoWav& operator=(const TenMinuteStereoWav&) = delete;
};

}  // namespace korvane::bench
