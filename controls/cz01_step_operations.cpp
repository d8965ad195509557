// The step editing surface's whole-row operations: shapes, the clipboard texts, rotation, reset
// and fold. None of them reads or writes past the source's last step.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "controls/cz01_step_editor.h"
#include "runtime/random.h"
#include "toolkit/clipboard_text.h"
#include "toolkit/option_menu2.h"

namespace VSTGUI {

namespace {

constexpr const char* kPlainHeader = "CZ01StepEditor";
constexpr const char* kExtendedHeader = "CZ01StepEditorEx";

// Splits at ';', keeping empty inner parts and dropping an empty trailing part.
std::vector<std::string> splitParts(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    const size_t semi = text.find(';', start);
    if (semi == std::string::npos) {
      if (start < text.size()) parts.push_back(text.substr(start));
      break;
    }
    parts.push_back(text.substr(start, semi - start));
    start = semi + 1;
  }
  return parts;
}

// The leading decimal integer of a part (0 when it is no number), kept inside 64 bits.
int64_t leadingNumber(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

int32_t toInt32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

int16_t truncate16(double v) { return int16_t(int32_t(std::trunc(v))); }

}  // namespace

using Surface = CZ01StepEditor::CZ01StepEditorEditor;

void Surface::generateShape(int32_t shape, uint16_t firstStep, uint16_t lastStep, int16_t low,
                            int16_t high, double amplitude) {
  if (data == nullptr || shape >= 11 || shape < 0 || bitMode || firstStep == lastStep) return;
  const int32_t n = int16_t(lastStep - firstStep + 1);
  if (n < 1) return;
  const int32_t h = n / 2;
  const int32_t q = n / 4;
  const double L = low, H = high, A = amplitude, S = shownHigh;
  const bool bipolar = high < 1 || low < 0;
  const int64_t base = int64_t(firstStep) + stepOffset;
  auto put = [&](int64_t at, double v) { writeStep(at, truncate16(v * A)); };
  auto putRaw = [&](int64_t at, double v) { writeStep(at, truncate16(v)); };
  auto frac = [](int32_t i, int32_t m) { return m - 1 > 0 ? double(i) / double(m - 1) : 0.0; };
  // i x (H - L) / (m - 1), truncated and taken to 16 bits.
  auto ramp = [&](int32_t i, int32_t m) -> double {
    if (m - 1 <= 0) return 0;
    return double(int16_t(int32_t(std::trunc(i * (H - L) / double(m - 1)))));
  };
  switch (shape) {
    case 0:
      for (int32_t i = 0; i < n; ++i) put(base + i, L + ramp(i, n));
      break;
    case 1:
      for (int32_t i = 0; i < n; ++i) put(base + i, H - ramp(i, n));
      break;
    case 2:
      if (!bipolar) {
        for (int32_t i = 0; i < n; ++i) put(base + i, L + std::pow(H - L, frac(i, n)));
      } else {
        for (int32_t i = 0; i < h; ++i)
          put(base + i, i == 0 ? L : L - std::log10(1000 * frac(i, h)) * L / 3);
        for (int32_t i = 0; i < h; ++i) put(base + h + i, std::pow(H, frac(i, h)));
      }
      break;
    case 3:
      if (!bipolar) {
        for (int32_t i = 0; i < n; ++i)
          put(base + i, i == 0 ? L : S - std::log10(1000 * frac(i, n)) / 3 * (H - L));
      } else {
        for (int32_t i = 0; i < h; ++i)
          put(base + i, i == 0 ? L : H - std::log10(1000 * frac(i, h)) / 3 * H);
        for (int32_t i = 0; i < h; ++i) putRaw(base + h + i, -std::pow(-L, frac(i, h)) * A);
      }
      break;
    case 4:
      if (!bipolar) {
        for (int32_t i = 0; i < n; ++i)
          put(base + i, i == 0 ? L : L + std::log10(1000 * frac(i, n)) / 3 * (H - L));
      } else {
        for (int32_t i = 0; i < h; ++i) put(base + i, L + std::pow(-L, frac(i, h)));
        for (int32_t i = 0; i < h; ++i)
          putRaw(base + h + i, i == 0 ? 0 : std::log10(1000 * frac(i, h)) / 3 * A * H);
      }
      break;
    case 5:
      if (!bipolar) {
        for (int32_t i = 0; i < n; ++i)
          put(base + i, i == 0 ? H : H - std::pow(H - L, frac(i, n)));
      } else {
        for (int32_t i = 0; i < h; ++i) put(base + i, H - std::pow(H, frac(i, h)));
        for (int32_t i = 0; i < h; ++i)
          putRaw(base + h + i, i == 0 ? 0 : std::log10(1000 * frac(i, h)) * L * A / 3);
      }
      break;
    case 6:
      for (int32_t i = 0; i < n; ++i) put(base + i, i < h ? L : H);
      break;
    case 7:
      for (int32_t i = 0; i < n; ++i) put(base + i, i < h ? H : L);
      break;
    case 8:
      if (!bipolar) {
        for (int32_t i = 0; i < h; ++i) put(base + i, L + ramp(i, h));
        for (int32_t i = 0; i < h; ++i) put(base + h + i, H - ramp(i, h));
      } else {
        for (int32_t i = 0; i < q; ++i) put(base + i, std::trunc(frac(i, q) * H));
        for (int32_t i = 0; i < h; ++i) put(base + q + i, H - ramp(i, h));
        for (int32_t i = 0; i < q; ++i)
          put(base + (3 * n) / 4 + i, L + std::trunc(-(frac(i, q) * L)));
      }
      break;
    case 9:
      for (int32_t i = 0; i < n; ++i) {
        const double r = korvane::random11();
        putRaw(base + i, (r + 1) * 0.5 * (H * A - L * A) + L * A);
      }
      break;
    case 10:
      for (int32_t i = 0; i < n; ++i) {
        const double angle = n - 1 > 0 ? i * 6.283185307179586 / double(n - 1) : 0.0;
        put(base + i, L + (std::sin(angle) + 1) * 0.5 * (H - L));
      }
      break;
    default:
      break;
  }
  invalid();
}

std::string Surface::stepsText(int32_t loop) {
  std::string text;
  if (data == nullptr) return text;
  if (loop == -1) {
    text = std::string(kPlainHeader) + ";";
  } else {
    const int mode = stepModes ? 1 : bitMode ? 2 : 0;
    text = std::string(kExtendedHeader) + ";" + std::to_string(shownLow) + ";" +
           std::to_string(shownHigh) + ";" + std::to_string(mode) + ";" +
           std::to_string(visibleSteps) + ";" + std::to_string(loop) + ";" +
           std::to_string(frameStart) + ";" + std::to_string(frameEnd) + ";";
  }
  const uint64_t count = data->getNumSteps();
  for (uint64_t i = uint64_t(std::max(stepOffset, 0)); i < count; ++i)
    text += std::to_string(readStep(i)) + ";";
  return text;
}

void Surface::copySteps(int32_t loop) {
  if (data == nullptr) return;
  korvane::setClipboardText(stepsText(loop));
}

void Surface::pasteSteps() {
  if (data == nullptr) return;
  std::string text;
  if (!korvane::getClipboardText(text)) return;
  pasteText(text);
}

bool Surface::pasteText(const std::string& text) {
  if (data == nullptr) return false;
  const std::vector<std::string> parts = splitParts(text);
  if (parts.empty()) return false;
  const int64_t count = data->getNumSteps();
  if (parts[0] == kPlainHeader) {
    for (size_t k = 1; k < parts.size(); ++k) {
      const int64_t index = int64_t(k) - 1 + stepOffset;
      if (index >= count) break;
      const int64_t v = std::clamp<int64_t>(leadingNumber(parts[k]), shownLow, shownHigh);
      writeStep(index, int16_t(v));
    }
    invalid();
    return true;
  }
  if (parts[0] != kExtendedHeader || parts.size() < 8) return false;
  const int32_t oldLow = toInt32(leadingNumber(parts[1]));
  const int32_t oldHigh = toInt32(leadingNumber(parts[2]));
  const int64_t steps = leadingNumber(parts[4]);
  const int32_t loop = toInt32(leadingNumber(parts[5]));
  const int64_t newStart = leadingNumber(parts[6]);
  const int64_t newEnd = leadingNumber(parts[7]);
  const bool sameRange = oldLow == shownLow && oldHigh == shownHigh;
  // A step count the source cannot show, or a flat old range that cannot be rescaled.
  if (steps < 1 || steps > count) return false;
  if (!sameRange && oldLow == oldHigh) return false;
  for (size_t k = 8; k < parts.size(); ++k) {
    const int64_t index = int64_t(k) - 8 + stepOffset;
    if (index >= count) break;
    const int64_t v = leadingNumber(parts[k]);
    double out = double(v);
    if (!sameRange)
      out = std::floor(double(shownHigh - shownLow) * ((double(v) - oldLow) / double(oldHigh - oldLow)) +
                       shownLow + 0.5);
    writeStep(index, int16_t(int32_t(std::clamp(out, -2147483648.0, 2147483647.0))));
  }
  setNumVisibleSteps(int32_t(steps), false);
  if (loop != -1) {
    frameStart = newStart < 0 || newStart >= int64_t(kStepNoFrame) ? kStepNoFrame : uint64_t(newStart);
    frameEnd = newEnd < 0 || newEnd >= int64_t(kStepNoFrame) ? kStepNoFrame : uint64_t(newEnd);
  }
  if (container != nullptr) {
    container->setGridScaleValue(double(steps));
    if (loop != -1) {
      container->setLoopModeValue(loop);
      setLoopMode(loop);
      container->reportFrame(int64_t(frameStart), int64_t(frameEnd));
    }
  }
  invalid();
  return true;
}

void Surface::rotateSteps(int32_t direction) {
  if (data == nullptr) return;
  const int64_t count = data->getNumSteps();
  const int64_t first = std::max(stepOffset, 0);
  const int64_t n = count - first;
  if (n <= 1) return;
  std::vector<int16_t> values(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) values[size_t(i)] = readStep(uint64_t(first + i));
  if (direction == 0)
    std::rotate(values.begin(), values.begin() + 1, values.end());
  else
    std::rotate(values.begin(), values.end() - 1, values.end());
  for (int64_t i = 0; i < n; ++i) writeStep(first + i, values[size_t(i)]);
  invalid();
}

void Surface::clearSteps() {
  if (data == nullptr) return;
  data->resetSteps();
  invalid();
}

void Surface::setFold(bool on) {
  foldOn = on;
  fit(on);
}

void Surface::refitToData() { fit(true); }

void Surface::fit(bool on) {
  if (data == nullptr) return;
  int16_t low = shownLow, high = shownHigh;
  if (on) {
    int32_t runningHigh = baseLow, runningLow = baseHigh;
    const uint64_t count = data->getNumSteps();
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t v = readStep(i);
      if (v > runningHigh) runningHigh = v;
      if (v < runningLow) runningLow = v;
    }
    if (baseLow < 0 && baseHigh > 0) {
      const int32_t m = std::max(std::abs(runningLow), std::abs(runningHigh));
      const int32_t newHigh = m == 128 ? 127 : m;
      const int32_t newLow = std::max(-m, int32_t(baseLow));
      if (baseHigh < newHigh) {
        low = int16_t(newLow);
        high = baseHigh;
      } else if (newHigh != 0) {
        low = int16_t(newLow);
        high = int16_t(newHigh);
      }
    } else if (runningHigh != 0) {
      low = int16_t(runningLow);
      high = int16_t(runningHigh);
    }
  } else {
    low = baseLow;
    high = baseHigh;
  }
  if (low == shownLow && high == shownHigh) return;
  shownLow = low;
  shownHigh = high;
  relayout();
  invalid();
}

}  // namespace VSTGUI
