#include "media/sample_kernels.h"

namespace korvane {

void copyInt16Frames(const int16_t* src, double* dst, uint32_t n, int64_t start) {
  const int16_t* s = src + start;
  for (uint32_t j = 0; j < n; ++j) dst[j] = s[j] * (1.0 / 32768.0);
}

void copyFloatFrames(const float* src, double* dst, uint32_t n, int64_t start) {
  const float* s = src + start;
  for (uint32_t j = 0; j < n; ++j) dst[j] = s[j];
}

namespace {
template <class T>
void interpolate(const T* src, double* dst, uint32_t n, double x, float step, double scale) {
  for (uint32_t j = 0; j < n; ++j) {
    const int64_t i = static_cast<int64_t>(x);
    const double t = x - static_cast<double>(i);
    dst[j] = catmullRom(src[i - 1], src[i], src[i + 1], src[i + 2], t) * scale;
    x += step;
  }
}
}  // namespace

void interpolateFloatFrames(const float* src, double* dst, uint32_t n, double x, float step) {
  interpolate(src, dst, n, x, step, 1.0);
}

void interpolateInt16Frames(const int16_t* src, double* dst, uint32_t n, double x, float step) {
  interpolate(src, dst, n, x, step, 1.0 / 32768.0);
}

}  // namespace korvane
