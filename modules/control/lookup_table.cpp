#include "modules/control/lookup_table.h"

#include <cmath>
#include <new>
#include <vector>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"

namespace korvane {

namespace {
// 1/24 rounded to single precision, the 6-point spline's scale.
const double kSixth24 = double(1.0f / 24.0f);

// The four sizes; anything else is the smallest.
int32_t validTableSize(int size) {
  return size == 1024 || size == 2048 || size == 4096 ? size : 512;
}

std::atomic<LookupTablePanelFactory> gLookupTablePanelFactory{nullptr};
}  // namespace

void setLookupTablePanelFactory(LookupTablePanelFactory factory) {
  gLookupTablePanelFactory.store(factory, std::memory_order_release);
}

ContainedGUI* LookupTable::createContainedGUI(void* parentWindow) {
  if (LookupTablePanelFactory make = gLookupTablePanelFactory.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {

// One read of kind K at position x.
template <int32_t K>
inline double interpolateAt(const double* table, uint32_t mask, double x) {
  if (!(std::fabs(x) < 2147483648.0) && std::isfinite(x)) {
    // Beyond the integer range: the same position modulo the size (fmod is exact).
    x = std::fmod(x, double(mask + 1));
  }
  const int32_t i = truncToInt32(x);
  const double f = x - double(i);
  auto y = [table, mask, i](int32_t k) { return table[uint32_t(i + k) & mask]; };
  if constexpr (K == kTableRounding) {
    return table[uint64_t(truncToInt64(std::floor(x + 0.5))) & mask];
  } else if constexpr (K == kTableLinear) {
    const double y0 = y(0);
    return y0 + (y(1) - y0) * f;
  } else if constexpr (K == kTableSpline4) {
    const double ym1 = y(-1), y0 = y(0), y1 = y(1), y2 = y(2);
    const double c1 = y1 - ym1;
    const double c2 = y1 - 2.0 * y0 + ym1;
    const double c3 = 9.0 * (y1 - y0) + 3.0 * (ym1 - y2);
    const double c4 = 15.0 * (y0 - y1) + 5.0 * (y2 - ym1);
    const double c5 = 2.0 * (ym1 - y2) + 6.0 * (y1 - y0);
    return y0 + 0.5 * f * (c1 + f * (c2 + f * (c3 + f * (c4 + f * c5))));
  } else if constexpr (K == kTableHermite4) {
    const double ym1 = y(-1), y0 = y(0), y1 = y(1), y2 = y(2);
    const double h1 = 0.5 * (y1 - ym1);
    const double h2 = ym1 - 2.5 * y0 + 2.0 * y1 - 0.5 * y2;
    const double h3 = 1.5 * (y0 - y1) + 0.5 * (y2 - ym1);
    return y0 + f * (h1 + f * (h2 + f * h3));
  } else if constexpr (K == kTableSpline6) {
    const double ym2 = y(-2), ym1 = y(-1), y0 = y(0), y1 = y(1), y2 = y(2), y3 = y(3);
    const double s1 = 16.0 * (y1 - ym1) + 2.0 * (ym2 - y2);
    const double s2 = 16.0 * (y1 + ym1) - ym2 - 30.0 * y0 - y2;
    const double s3 = 66.0 * y1 - 70.0 * y0 - 33.0 * y2 + 39.0 * ym1 + 7.0 * y3 - 9.0 * ym2;
    const double s4 = 126.0 * y0 - 124.0 * y1 + 61.0 * y2 - 64.0 * ym1 - 12.0 * y3 + 13.0 * ym2;
    const double s5 = 50.0 * (y1 - y0) + 25.0 * (ym1 - y2) + 5.0 * (y3 - ym2);
    return y0 + kSixth24 * f * (s1 + f * (s2 + f * (s3 + f * (s4 + f * s5))));
  } else {
    (void)f;
    return y(0);
  }
}

template <int32_t K>
void interpolateRun(const double* table, uint32_t mask, const double* in, double* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = interpolateAt<K>(table, mask, in[i]);
}

}  // namespace

double interpolateTable(const double* table, uint32_t mask, int32_t interpolation, double x) {
  double out = 0.0;
  interpolateBlock(table, mask, interpolation, &x, &out, 1);
  return out;
}

// The kind is chosen once per block, so the per-sample loop has no branch on it.
void interpolateBlock(const double* table, uint32_t mask, int32_t interpolation, const double* in,
                      double* out, uint32_t n) {
  switch (interpolation) {
    case kTableRounding:
      return interpolateRun<kTableRounding>(table, mask, in, out, n);
    case kTableLinear:
      return interpolateRun<kTableLinear>(table, mask, in, out, n);
    case kTableSpline4:
      return interpolateRun<kTableSpline4>(table, mask, in, out, n);
    case kTableHermite4:
      return interpolateRun<kTableHermite4>(table, mask, in, out, n);
    case kTableSpline6:
      return interpolateRun<kTableSpline6>(table, mask, in, out, n);
    default:
      return interpolateRun<kTableTruncation>(table, mask, in, out, n);
  }
}

void LookupTable::AlignedFree::operator()(double* p) const {
  ::operator delete[](p, std::align_val_t(32));
}

LookupTable::LookupTable(int size)
    : ControlValueZimble("LookupTable", "Lookup Table", false, 1, 1),
      tableSize_(validTableSize(size)) {
  if (tableSize_ != 512) setTypeId("com.korvane.LookupTable" + std::to_string(tableSize_));
  const size_t entries = size_t(tableSize_) + 8;
  storage_.reset(
      static_cast<double*>(::operator new[](entries * sizeof(double), std::align_val_t(32))));
  for (size_t k = 0; k < entries; ++k) storage_.get()[k] = 0.0;
  table_ = storage_.get() + 4;
  for (int32_t k = 0; k < tableSize_; ++k) {
    const double v = std::sin(2.0 * M_PI * double(k) / double(tableSize_));
    insertParameter(new Parameter(this, k, "Point " + std::to_string(k), v, kControlSlider, true,
                                  "", 6, -1.0, 1.0, 0.01, kScalingLinear, ""));
    table_[k] = v;
  }
  refreshGuards();
  Parameter* interpolation =
      insertParameter(new Parameter(this, tableSize_, "Interpolation", 2.0, kControlChoice, true,
                                    "", 0, 0.0, 5.0, 1.0, kScalingLinear, ""));
  interpolation->addChoices({"Truncation", "Rounding", "2-point linear", "4-point spline4",
                             "4-point hermite", "6-point spline"});
  audioFileParameter_ = insertParameter(new Parameter(this, tableSize_ + 1, "Audio File", kNoFile,
                                                      kControlChoice, true, "", kScalingLinear));
  audioFileParameter_->setAttribute("isMediaPoolAudio", "1");
  std::vector<std::string> choices{kNoFile};
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(kMediaAudio, paths);
  for (const std::string& path : paths) choices.push_back(pool->nameForPath(path));
  audioFileParameter_->addChoices(choices);
  audioFileParameter_->setValue(std::string(kNoFile));
  Parameter* shortcut = insertParameter(new Parameter(this, tableSize_ + 2, "MediaPool Shortcut",
                                                      0.0, kControlNoRandom, false, "", 3, 0.0, 1.0,
                                                      0.01, kScalingLinear, ""));
  shortcut->setSecondExposed(true);
  pool->addListener(this, kMediaAudio);
}

LookupTable::~LookupTable() { MediaPool::instance()->removeListener(this, kMediaAudio); }

void LookupTable::describePorts() {
  setPortName(kSideInput, 0, "Index [0," + std::to_string(tableSize_ - 1) + "]");
  setPortName(kSideOutput, 0, "Value");
}

void LookupTable::initialize() {
  for (int32_t k = 0; k < tableSize_ + 6; ++k) storage_.get()[k] = 0.0;
}

void LookupTable::refreshGuards() {
  const int32_t n = tableSize_;
  table_[-2] = table_[n - 2];
  table_[-1] = table_[n - 1];
  table_[n] = table_[0];
  table_[n + 1] = table_[1];
  table_[n + 2] = table_[2];
}

void LookupTable::copyPoints() {
  for (int32_t k = 0; k < tableSize_; ++k) table_[k] = realParameter(k);
  refreshGuards();
}

bool LookupTable::fillFromFile(const std::string& name, bool fire) {
  MediaPool* pool = MediaPool::instance();
  const std::string path = pool->pathForName(name);
  if (path.empty()) return false;
  // The use keeps the file loaded while it is read.
  MediaFile* file = pool->acquire(path);
  auto* audio = dynamic_cast<KxAudioFile*>(file);
  if (audio == nullptr || audio->channelCount() == 0) {
    if (file != nullptr) pool->removeRef(path);
    return false;
  }
  const uint32_t frames = audio->frameCount();
  const double* samples = audio->channelData(0);
  const uint32_t taken = frames < uint32_t(tableSize_) ? frames : uint32_t(tableSize_);
  for (int32_t k = 0; k < tableSize_; ++k) {
    const double v = uint32_t(k) < taken ? samples[k] : 0.0;
    if (fire) {
      Parameter* p = getParameter(k);
      if (uint32_t(k) < taken) {
        setParameterDouble(p, v);
      } else {
        setParameterFloat(p, 0.0f);
      }
      fireParameterUpdate(p, true);
    } else {
      table_[k] = v;
    }
  }
  pool->removeRef(path);
  refreshGuards();
  return true;
}

void LookupTable::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const int32_t n = tableSize_;
  if (id == kParamAll) {
    copyPoints();
    interpolation_.store(intParameter(n), std::memory_order_relaxed);
    const std::string name = textParameter(n + 1);
    if (name == loadedFileName_) return;
    fillFromFile(name, false);
    loadedFileName_ = name;
  } else if (id >= 0 && id < n) {
    table_[id] = realParameter(id);
    if (id <= 2) table_[n + id] = table_[id];
    if (id >= n - 2) table_[id - n] = table_[id];
  } else if (id == n) {
    interpolation_.store(intParameter(n), std::memory_order_relaxed);
  } else if (id == n + 1) {
    const std::string name = textParameter(n + 1);
    if (name == loadedFileName_) return;
    fillFromFile(name, true);
    loadedFileName_ = name;
  }
}

void LookupTable::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  audioFileParameter_->addChoice(name);
  resetParameterChoices(audioFileParameter_);
}

void LookupTable::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  const bool selected = textParameter(tableSize_ + 1) == name;
  audioFileParameter_->removeChoice(name);
  resetParameterChoices(audioFileParameter_);
  if (selected) {
    setParameterInt(audioFileParameter_, 0);
    fireParameterUpdate(audioFileParameter_, true);
  }
}

void LookupTable::process() {
  interpolateBlock(table_, uint32_t(tableSize_ - 1), interpolation_.load(std::memory_order_relaxed),
                   sampleInput(0), sampleOutput(0), blockSize());
}

void LookupTable::processOneValue() {
  outputValue(0) = interpolateTable(table_, uint32_t(tableSize_ - 1),
                                    interpolation_.load(std::memory_order_relaxed), inputValue(0));
}

}  // namespace korvane
