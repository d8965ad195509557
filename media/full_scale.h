#pragma once
// Samples bound for an audio file. A file that stores integers (and FLAC,
// which encodes integers) takes them limited to full scale: converted, a
// sample beyond it would wrap around to the other sign or stop the encoder.
// Files of floats keep every sample as it is.

#include <algorithm>
#include <cstddef>

#include "media/audio_backend.h"

namespace korvane {

inline bool holdsFloatSamples(const AudioFileHeader& header) {
  const int sub = header.subtype();
  return sub == sf::kFormatFloat || sub == sf::kFormatDouble;
}

// out[k * stride] = in[k] for k below count, limited to [-1, 1] when limit
// is set. No allocation: safe on processing threads.
inline void copySamplesForFile(const double* in, float* out, size_t count, size_t stride,
                               bool limit) {
  if (limit) {
    for (size_t k = 0; k < count; ++k) out[k * stride] = float(std::clamp(in[k], -1.0, 1.0));
  } else {
    for (size_t k = 0; k < count; ++k) out[k * stride] = float(in[k]);
  }
}

}  // namespace korvane
