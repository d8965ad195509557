/*
 * Checks a transport record that a source has filled in and derives the fields that depend on
 * block size and sample rate. The checks apply only while playing, and the first one that fails
 * decides the reason code; the derivation then never runs and the record is left at its defaults.
 */
#include "model/transport_info.h"

#include <cmath>
#include <cstring>

#include "runtime/log.h"

namespace korvane {

namespace {

// Brings a distance in quarter notes into (0, barLength] from above and
// [0, barLength) from below, as repeated subtraction or addition of the bar
// length would, without looping over far-away positions.
double wrapBarDistance(double distance, double barLength) {
  if (!(barLength > 0.0) || !std::isfinite(barLength) || !std::isfinite(distance)) {
    return distance;
  }
  if (distance < 0.0) {
    distance = std::fmod(distance, barLength);
    if (distance < 0.0) distance += barLength;
    if (distance >= barLength) distance = 0.0;  // rounding of a tiny negative
  }
  if (distance > barLength) {
    // With a bar of 4, a distance of 9 gives 1, but 8 gives 4 and not 0, since repeated
    // subtraction stops at the bar length.
    const double rest = std::fmod(distance, barLength);
    distance = rest == 0.0 ? barLength : rest;
  }
  return distance;
}

// Truncates toward zero into an int32; negative and not-a-number give 0,
// values beyond the range the largest int32.
int32_t samplesFromDouble(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

}  // namespace


void TransportInfo::reset() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  tempo = 120.0;
  timeSigNumerator = 4;
  timeSigDenominator = 4;
  samplesToNextBar = kNoBarAhead;
  barLength = 4.0;
  lastLoggedPpq = -1.0;
}

int TransportInfo::validate(uint32_t blockSizeArg, double sampleRateArg, const char* prefix) {
  // The leading 4.0 keeps the division in floating point: 6/8 gives 3 quarter notes, 7/8 gives
  // 3.5.
  barLength = timeSigDenominator > 0 ? 4.0 * timeSigNumerator / timeSigDenominator : 4.0;
  sampleRate = sampleRateArg;
  blockSize = static_cast<uint16_t>(blockSizeArg);

  if (playing) {
    int code = kValid;
    if (!(sampleRate > 0.0)) {
      code = kBadSampleRate;
    } else if (!(tempo > 0.0)) {
      code = kBadTempo;
    } else if (timeSigNumerator <= 0) {
      code = kBadNumerator;
    } else if (timeSigDenominator <= 0) {
      code = kBadDenominator;
    } else if (barStartPpq > ppqPos) {
      code = kBarStartAfterPosition;
    } else if (ppqPos > barStartPpq + barLength) {
      code = kPositionAfterBarEnd;
    } else if (looping) {
      if (loopEndPpq < 0.0) {
        code = kBadLoopEnd;
      } else if (loopStartPpq < 0.0) {
        code = kBadLoopStart;
      } else if (ppqPos + ppqPerBlock < loopStartPpq || ppqPos > loopEndPpq ||
                 loopStartPpq > loopEndPpq) {
        // A loop that does not fit the position is switched off, not rejected: with a loop from 4
        // to 8 and position 9, the record stays valid.
        looping = 0;
      }
    }
    if (code != kValid) {
      // Logged before the reset, which wipes the values the line reports.
      log(code, prefix);
      reset();
      return code;
    }
  }

  double distance = 0.0;
  // Exactly on the bar start the distance stays 0; wrapBarDistance would give a whole bar.
  if (ppqPos != barStartPpq) {
    distance = wrapBarDistance(barLength + barStartPpq - ppqPos, barLength);
  }
  // At 120 bpm and 48000 Hz, 3 quarter notes to go give 3 * 48000 * 0.5 = 72000 samples.
  samplesToNextBar = samplesFromDouble(distance * sampleRate * (60.0 / tempo));
  ppqPerBlock = sampleRate > 0.0 ? blockSizeArg / sampleRate * (tempo * (1.0 / 60.0)) : 0.0;
  // The comparison is strict, so a block that ends exactly on the bar line leaves the flag to the
  // next block, which starts on it.
  barInBlock = ppqPos == barStartPpq ? 1 : (ppqPos + ppqPerBlock > barStartPpq + barLength);
  if (!looping) {
    loopWrapInBlock = 0;
  } else {
    loopWrapInBlock = ppqPos == loopStartPpq ? 1 : (ppqPos + ppqPerBlock > loopEndPpq);
  }
  return kValid;
}

void TransportInfo::log(int code, const char* prefix) {
  const char* format =
      "%s: %d ppq:%f L:%f D:%f bar:%f (%d/%d) bpm:%f play:%d loop:%d diff:%d sr:%f sl:%u sp:%f "
      "ls:%f le:%f";
  const char* name = prefix ? prefix : "";
  if (code != 0) {
    logErrorf(format, name, code, ppqPos, ppqPerBlock, ppqPos - lastLoggedPpq, barStartPpq,
              timeSigNumerator, timeSigDenominator, tempo, playing ? 1 : 0, looping ? 1 : 0,
              transportChanged ? 1 : 0, sampleRate, unsigned(blockSize), samplePos, loopStartPpq,
              loopEndPpq);
  } else {
    logInfof(format, name, code, ppqPos, ppqPerBlock, ppqPos - lastLoggedPpq, barStartPpq,
             timeSigNumerator, timeSigDenominator, tempo, playing ? 1 : 0, looping ? 1 : 0,
             transportChanged ? 1 : 0, sampleRate, unsigned(blockSize), samplePos, loopStartPpq,
             loopEndPpq);
  }
  // Updated after printing, so lines at ppq 4 and then 6.5 show D as 2.5.
  lastLoggedPpq = ppqPos;
}

}  // namespace korvane
