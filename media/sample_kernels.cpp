#include "media/sample_kernels.h"

#include <cstdint>

namespace korvane {

namespace {

// Base index of a read position: truncated toward zero.
inline int64_t kernelIndex(double position) { return static_cast<int64_t>(position); }

// The single-precision coefficients shared by the 4-point reads.
struct CubicCoefficients {
  float c1, c2, c3;
};

inline CubicCoefficients cubicDoubleDestination(float xm1, float x0, float x1, float x2) {
  return {0.5f * (x1 - xm1), xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2,
          1.5f * (x0 - x1) + 0.5f * (x2 - xm1)};
}

inline CubicCoefficients cubicFloatDestination(float xm1, float x0, float x1, float x2) {
  const float c1 = 0.5f * (x1 - xm1);
  const float c3 = 1.5f * (x0 - x1) + 0.5f * (x2 - xm1);
  return {c1, c1 - c3 + (xm1 - x0), c3};
}

inline float cubicValue(const CubicCoefficients& c, float x0, float f) {
  return ((c.c3 * f + c.c2) * f + c.c1) * f + x0;
}

}  // namespace

int copyInt16ToDouble(const int16_t* src, double* dst, int count, int64_t start) {
  if (count <= 0) return 0;
  const int16_t* s = src + start;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    dst[k] = static_cast<double>(s[k]) * kInt16SampleScale;
    dst[k + 1] = static_cast<double>(s[k + 1]) * kInt16SampleScale;
    dst[k + 2] = static_cast<double>(s[k + 2]) * kInt16SampleScale;
    dst[k + 3] = static_cast<double>(s[k + 3]) * kInt16SampleScale;
  }
  for (; k < count; ++k) dst[k] = static_cast<double>(s[k]) * kInt16SampleScale;
  return 0;
}

int copyFloatToDouble(const float* src, double* dst, int count, int64_t start) {
  if (count <= 0) return 0;
  const float* s = src + start;
  int k = 0;
  for (; k + 4 <= count; k += 4) {
    dst[k] = s[k];
    dst[k + 1] = s[k + 1];
    dst[k + 2] = s[k + 2];
    dst[k + 3] = s[k + 3];
  }
  for (; k < count; ++k) dst[k] = s[k];
  return 0;
}

namespace {
// One output per position: value(src, i, f) with i the base index and f the 64-bit fraction;
// then the position advances by the widened step.
template <class Src, class Dst, class Value>
inline void readEach(const Src* src, Dst* dst, int count, double position, float step,
                     Value value) {
  const double s = step;
  for (int k = 0; k < count; ++k) {
    const int64_t i = kernelIndex(position);
    dst[k] = value(src, i, position - static_cast<double>(i));
    position += s;
  }
}
}  // namespace

int hermiteInt16ToDouble(const int16_t* src, double* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const int16_t* x, int64_t i, double f) {
    const float x0 = x[i];
    const CubicCoefficients c = cubicDoubleDestination(x[i - 1], x0, x[i + 1], x[i + 2]);
    const double v = ((static_cast<double>(c.c3) * f + static_cast<double>(c.c2)) * f +
                      static_cast<double>(c.c1)) *
                         f +
                     static_cast<double>(x0);
    return v * kInt16SampleScale;
  });
  return 0;
}

int hermiteFloatToDouble(const float* src, double* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const float* x, int64_t i, double f) {
    const CubicCoefficients c = cubicDoubleDestination(x[i - 1], x[i], x[i + 1], x[i + 2]);
    return static_cast<double>(cubicValue(c, x[i], static_cast<float>(f)));
  });
  return 0;
}

int hermiteInt16ToFloat(const int16_t* src, float* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const int16_t* x, int64_t i, double f) {
    const float x0 = x[i];
    const CubicCoefficients c = cubicFloatDestination(x[i - 1], x0, x[i + 1], x[i + 2]);
    return cubicValue(c, x0, static_cast<float>(f)) * kInt16SampleScaleFloat;
  });
  return 0;
}

int hermiteFloatToFloat(const float* src, float* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const float* x, int64_t i, double f) {
    const CubicCoefficients c = cubicFloatDestination(x[i - 1], x[i], x[i + 1], x[i + 2]);
    return cubicValue(c, x[i], static_cast<float>(f));
  });
  return 0;
}

int linearInt16ToFloat(const int16_t* src, float* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const int16_t* x, int64_t i, double f) {
    const float a = static_cast<float>(static_cast<double>(x[i]) * kInt16SampleScale);
    const float b = static_cast<float>(static_cast<double>(x[i + 1]) * kInt16SampleScale);
    return (b - a) * static_cast<float>(f) + a;
  });
  return 0;
}

int linearFloatToFloat(const float* src, float* dst, int count, double position, float step) {
  readEach(src, dst, count, position, step, [](const float* x, int64_t i, double f) {
    return (x[i + 1] - x[i]) * static_cast<float>(f) + x[i];
  });
  return 0;
}

namespace {
// One group of four linear reads in 64 bits; sample(i) gives the widened sample.
template <class Sample>
inline double linearGroup4(const Sample& sample, float* dst, double p, double s) {
  double positions[4];
  positions[0] = p;
  positions[1] = positions[0] + s;
  positions[2] = positions[1] + s;
  positions[3] = positions[2] + s;
  for (int j = 0; j < 4; ++j) {
    const int64_t i = kernelIndex(positions[j]);
    const double f = positions[j] - static_cast<double>(i);
    const double a = sample(i);
    const double b = sample(i + 1);
    dst[j] = static_cast<float>((b - a) * f + a);
  }
  return positions[3] + s;
}
}  // namespace

int linearInt16ToFloat4(const int16_t* src, float* dst, int count, double position, float step) {
  const double s = step;
  auto sample = [src](int64_t i) {
    return static_cast<double>(static_cast<float>(src[i]) * kInt16SampleScaleFloat);
  };
  for (int g = 0; g < count / 4; ++g) position = linearGroup4(sample, dst + 4 * g, position, s);
  return 0;
}

int linearFloatToFloat4(const float* src, float* dst, int count, double position, float step) {
  const double s = step;
  auto sample = [src](int64_t i) { return static_cast<double>(src[i]); };
  for (int g = 0; g < count / 4; ++g) position = linearGroup4(sample, dst + 4 * g, position, s);
  return 0;
}

namespace {
template <class T>
inline void deinterleaveStereo(const T* src, T* dst, int frames) {
  T* right = dst + frames;
  int k = 0;
  for (; k + 4 <= frames; k += 4) {
    dst[k] = src[2 * k];
    right[k] = src[2 * k + 1];
    dst[k + 1] = src[2 * k + 2];
    right[k + 1] = src[2 * k + 3];
    dst[k + 2] = src[2 * k + 4];
    right[k + 2] = src[2 * k + 5];
    dst[k + 3] = src[2 * k + 6];
    right[k + 3] = src[2 * k + 7];
  }
  for (; k < frames; ++k) {
    dst[k] = src[2 * k];
    right[k] = src[2 * k + 1];
  }
}
}  // namespace

int deinterleaveInt16Stereo(const int16_t* src, int16_t* dst, int frames) {
  if (frames > 0) deinterleaveStereo(src, dst, frames);
  return 0;
}

int deinterleaveFloatStereo(const float* src, float* dst, int frames) {
  if (frames > 0) deinterleaveStereo(src, dst, frames);
  return 0;
}

int truncateFloatToInt32x4(const float* src, int32_t* dst, int groups) {
  for (int k = 0; k < 4 * groups; ++k) {
    const float v = src[k];
    // Comparisons first: converting a value outside the range is undefined.
    dst[k] = v >= 2147483648.0f  ? INT32_MAX
             : v > -2147483904.0f ? static_cast<int32_t>(v)
                                  : INT32_MIN;
  }
  return 0;
}

}  // namespace korvane
