#pragma once
// Phase-vocoder files for the file looper tests, written byte by byte in the Csound format the
// media pool reads: frame k holds, in bin j, magnitude levels[k] + 0.001 j and frequency
// 100 levels[k] + j.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/modules/spectral/spectral_synthesis_test_support.h"

namespace korvane::testing {

inline void writeLooperTestFile(const std::string& path, int fftSize,
                                const std::vector<float>& levels) {
  const int32_t frames = int32_t(levels.size());
  const int32_t pairs = fftSize / 2 + 1;
  const int32_t ints[] = {517730, 56, pairs * 8 * frames, 36};
  const float rate = 44100.0f;
  const int32_t more[] = {1, fftSize, fftSize / 2, pairs * 8, 7};
  const float range[] = {0.0f, rate / 2};
  const int32_t tail[] = {1, 0};
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(ints), sizeof ints);
  out.write(reinterpret_cast<const char*>(&rate), sizeof rate);
  out.write(reinterpret_cast<const char*>(more), sizeof more);
  out.write(reinterpret_cast<const char*>(range), sizeof range);
  out.write(reinterpret_cast<const char*>(tail), sizeof tail);
  for (const float level : levels) {
    for (int32_t j = 0; j < pairs; ++j) {
      const float pair[] = {(level + 0.001f * float(j)) * float(fftSize), 100.0f * level + float(j)};
      out.write(reinterpret_cast<const char*>(pair), sizeof pair);
    }
  }
}

}  // namespace korvane::testing
