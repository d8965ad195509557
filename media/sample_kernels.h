#pragma once
// Kernels that turn stored samples (16-bit integer or 32-bit float) into
// 64-bit float output frames, straight or resampled with a 4-point cubic
// Hermite (Catmull-Rom) interpolator.

#include <cstdint>

namespace korvane {

// dst[j] = src[start + j] / 32768 for j below n.
void copyInt16Frames(const int16_t* src, double* dst, uint32_t n, int64_t start);
// dst[j] = src[start + j] for j below n.
void copyFloatFrames(const float* src, double* dst, uint32_t n, int64_t start);

// For each of the n frames: i = x truncated, t = x - i, the Catmull-Rom value
// through src[i - 1], src[i], src[i + 1], src[i + 2] at t; then x += step.
// Reads src[trunc(x) - 1] to src[trunc(x_last) + 2].
void interpolateFloatFrames(const float* src, double* dst, uint32_t n, double x, float step);
// The same on 16-bit samples, the result divided by 32768.
void interpolateInt16Frames(const int16_t* src, double* dst, uint32_t n, double x, float step);

// The cubic through b, v, c, d (samples at -1, 0, 1, 2) at t.
inline double catmullRom(double b, double v, double c, double d, double t) {
  return v + t * (c - b) * 0.5 + t * t * (b - 2.5 * v + 2.0 * c - d * 0.5) +
         t * t * t * (1.5 * (v - c) + (d - b) * 0.5);
}

}  // namespace korvane
