#pragma once
// Stateless kernels that turn a run of stored samples (16-bit signed integers
// or 32-bit floats, the forms in which streamed file blocks are held) into
// output samples: a plain copy at the stored rate, or a read at a fractional
// position that advances by `step` after each output (the play speed).
//
// Common rules:
//  - 16-bit samples are scaled by 2^-15: -32768 gives -1.0, 32767 gives
//    0.999969482421875. Float samples are taken as they are.
//  - A position is a 64-bit sample index into the run; the step is a 32-bit
//    float widened to 64 bits before each addition, so long reads do not
//    drift. The base index is the position truncated toward zero (a position
//    in (-1, 0) uses index 0), the fraction is position - index.
//  - Every kernel writes exactly `count` outputs (the "x4"/"Float4" kernels:
//    whole groups of four, a remainder of one to three is not written),
//    writes nothing for a count of 0 or less, and returns 0.
//  - Reads: the 4-point kernels read one sample before and two after each
//    base index, the linear kernels the base index and the one after. The
//    caller provides those samples (streamed blocks carry a lead-in and a
//    tail for this).
// No allocation, no locks: safe on processing threads.

#include <cstdint>

namespace korvane {

inline constexpr double kInt16SampleScale = 1.0 / 32768.0;        // 2^-15
inline constexpr float kInt16SampleScaleFloat = 1.0f / 32768.0f;  // 2^-15

// ---- copies at the stored rate ---------------------------------------------

// dst[k] = src[start + k] * 2^-15, in 64 bits.
int copyInt16ToDouble(const int16_t* src, double* dst, int count, int64_t start);
// dst[k] = src[start + k], widened.
int copyFloatToDouble(const float* src, double* dst, int count, int64_t start);

// ---- 4-point cubic (Catmull-Rom) reads --------------------------------------
// With x(-1), x0, x1, x2 the samples around the base index and f the fraction,
// coefficients in single precision:
//   c1 = 0.5 (x1 - x(-1))
//   c2 = x(-1) - 2.5 x0 + 2 x1 - 0.5 x2
//   c3 = 1.5 (x0 - x1) + 0.5 (x2 - x(-1))
//   value = ((c3 f + c2) f + c1) f + x0
// A step of 1.0 from an integral position gives the stored samples.

// 16-bit samples taken as floats unscaled; c1, c2, c3 and x0 widened, the
// polynomial evaluated with the 64-bit fraction, then scaled by 2^-15 in 64 bits.
int hermiteInt16ToDouble(const int16_t* src, double* dst, int count, double position, float step);
// Single precision throughout (fraction narrowed to 32 bits); widened when stored.
int hermiteFloatToDouble(const float* src, double* dst, int count, double position, float step);
// Single precision, c2 formed as c1 - c3 + (x(-1) - x0), scaled by 2^-15 in
// single precision.
int hermiteInt16ToFloat(const int16_t* src, float* dst, int count, double position, float step);
// Single precision, c2 formed as c1 - c3 + (x(-1) - x0).
int hermiteFloatToFloat(const float* src, float* dst, int count, double position, float step);

// ---- 2-point linear reads ------------------------------------------------------
// One output at a time: f narrowed to 32 bits, a = x0, b = x1 (16-bit samples
// scaled by 2^-15 in 64 bits, then narrowed), value = (b - a) f + a in single
// precision.
int linearInt16ToFloat(const int16_t* src, float* dst, int count, double position, float step);
int linearFloatToFloat(const float* src, float* dst, int count, double position, float step);

// Four at a time, whole groups only (count / 4 groups): the positions p, p + s,
// p + 2s, p + 3s by successive 64-bit additions, the fraction kept in 64 bits,
// the samples widened (16-bit ones scaled by 2^-15 in single precision first),
// value = (b - a) f + a in 64 bits, narrowed when stored; the next group starts
// one step after the fourth position.
int linearInt16ToFloat4(const int16_t* src, float* dst, int count, double position, float step);
int linearFloatToFloat4(const float* src, float* dst, int count, double position, float step);

// ---- layout and conversion ---------------------------------------------------------

// Interleaved stereo (L R L R ...) of n frames into two runs laid one after the
// other: dst[k] = src[2k], dst[n + k] = src[2k + 1].
int deinterleaveInt16Stereo(const int16_t* src, int16_t* dst, int frames);
int deinterleaveFloatStereo(const float* src, float* dst, int frames);

// 4 x groups values, each truncated toward zero (outside the 32-bit range:
// saturated; NaN gives INT32_MIN, as the processor's conversion does).
int truncateFloatToInt32x4(const float* src, int32_t* dst, int groups);

}  // namespace korvane
