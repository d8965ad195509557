#include "modules/spectral/spectral_freeze.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>

#include "media/pvoc_file.h"
#include "media/take_names.h"
#include "model/control_types.h"
#include "model/zimble_commands.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/user_paths.h"

namespace korvane {

namespace {

static_assert(std::endian::native == std::endian::little,
              "the frame file is written in the host's byte order");

constexpr int32_t kFreezeCheckbox = kControlToggle;
constexpr int32_t kFreezeFileSelector = 7;
constexpr int32_t kFreezeButton = 6;
constexpr int32_t kFreezeMessageEvent = 5;
constexpr int32_t kFreezeMediaLoadEvent = 6;
bool freezeFlag(Parameter* p) {
  bool value = false;
  if (p != nullptr) p->getValue(value);
  return value;
}

}  // namespace

SpectralFreeze::SpectralFreeze() {
  setTypeId(kTypeId);
  setTypeName("Spectral Freeze");
  setName(getTypeName());
  setPortCounts(PortKind::Sample, 2, 0);
  setPortCounts(PortKind::Frequency, 1, 1);
  setPortCounts(PortKind::Magnitude, 1, 1);
  auto flag = [this](int32_t id, const char* name, bool value, int32_t control) {
    return insertParameter(new Parameter(this, id, name, value, control, true, kScalingLinear));
  };
  flag(kFreezeFrequencies, "Freeze Frequencies", true, kFreezeCheckbox);
  flag(kFreezeMagnitudes, "Freeze Magnitudes", true, kFreezeCheckbox);
  flag(kForceGate, "Force Gate", false, kFreezeCheckbox)->setSaveable(false);
  Parameter* file = insertParameter(new Parameter(this, kPVOCFile, "PVOC File", std::string(),
                                                  kFreezeFileSelector, false, "", kScalingLinear));
  file->setSecondExposed(true);
  file->setSaveable(false);
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "PVOC");
  file->setAttribute("isFilename", "1");
  file->setAttribute("isDisabled", "1");
  save_ = flag(kSave, "Save", false, kFreezeButton);
  save_->setStrictThreshold(true);
  save_->setSaveable(false);
  save_->setEnabled(false);
  flag(kNeverOverwrite, "Never overwrite files", false, kFreezeCheckbox);
}

SpectralFreeze::~SpectralFreeze() { freeHeldFrames(); }

void SpectralFreeze::describePorts() {
  setPortName(kSideInput, 0, "Gate Input");
  setPortName(kSideInput, 1, "Trigger Input");
}

// Zeroed, so that a save before the first capture writes silence rather than old memory.
void SpectralFreeze::allocateHeldFrames() {
  const DSPInfo& dsp = *getDSPInfo();
  const std::lock_guard<std::mutex> turn(saving_);
  frames_ = dsp.framesPerBlock;
  bins_ = dsp.binCount;
  for (std::vector<float>& set : held_) set.assign(2 * size_t(frames_) * bins_, 0.0f);
  capturing_ = 0;
  latest_ = 1;
  published_.store(1, std::memory_order_relaxed);
  reading_ = 2;
}

void SpectralFreeze::freeHeldFrames() {
  const std::lock_guard<std::mutex> turn(saving_);
  for (std::vector<float>& set : held_) std::vector<float>().swap(set);
  frames_ = bins_ = 0;
}

void SpectralFreeze::initialize() { allocateHeldFrames(); }

void SpectralFreeze::dspSettingsChanged() {
  freeHeldFrames();
  allocateHeldFrames();
}

void SpectralFreeze::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  auto follow = [this](int32_t which, std::atomic<bool>& freeze, std::atomic<bool>& held) {
    const bool on = freezeFlag(getParameter(which));
    freeze.store(on, std::memory_order_relaxed);
    if (!on) held.store(false, std::memory_order_relaxed);  // turning it off releases the hold
  };
  const bool all = id == kParamAll;
  if (all || id == kFreezeFrequencies)
    follow(kFreezeFrequencies, freezeFrequencies_, frequenciesHeld_);
  if (all || id == kFreezeMagnitudes)
    follow(kFreezeMagnitudes, freezeMagnitudes_, magnitudesHeld_);
  if (all || id == kForceGate)
    forceGate_.store(freezeFlag(getParameter(kForceGate)), std::memory_order_relaxed);
  if (all || id == kNeverOverwrite)
    neverOverwrite_.store(freezeFlag(getParameter(kNeverOverwrite)), std::memory_order_relaxed);
  if (id == kSave && freezeFlag(getParameter(kSave))) postModuleCommand(*this, kSaveCommand, "");
}

void SpectralFreeze::capture(float* const* input, float* held) {
  for (uint32_t f = 0; f < frames_; ++f)
    std::memcpy(held + size_t(f) * bins_, input[f], size_t(bins_) * sizeof(float));
}

void SpectralFreeze::process() {
  const DSPInfo& dsp = *getDSPInfo();
  const uint32_t B = dsp.bufferSize;
  const bool wasGate = gate_;
  const double* gateIn = sampleInput(0);
  const double* triggerIn = sampleInput(1);
  bool blockGate = true, doCapture = false;
  for (uint32_t i = 0; i < B; ++i) {
    if (gateIn[i] != 1.0) blockGate = false;
    if (triggerIn[i] == 1.0) doCapture = true;
  }
  gate_ = blockGate || forceGate_.load(std::memory_order_relaxed);
  if (!gate_) {
    frequenciesHeld_.store(false, std::memory_order_relaxed);
    magnitudesHeld_.store(false, std::memory_order_relaxed);
  }
  if (gate_ && !wasGate) {
    doCapture = true;
    setParameterEnabled(save_, true);
  }
  const bool captureMagnitudes = doCapture && freezeMagnitudes_.load(std::memory_order_relaxed);
  const bool captureFrequencies =
      doCapture && freezeFrequencies_.load(std::memory_order_relaxed);
  if ((captureMagnitudes || captureFrequencies) && frames_ == dsp.framesPerBlock) {
    // A part not captured keeps the newest capture's frames.
    const size_t part = size_t(frames_) * bins_ * sizeof(float);
    if (captureMagnitudes) capture(magnitudeInput(0), heldMagnitudes(capturing_));
    else std::memcpy(heldMagnitudes(capturing_), heldMagnitudes(latest_), part);
    if (captureFrequencies) capture(frequencyInput(0), heldFrequencies(capturing_));
    else std::memcpy(heldFrequencies(capturing_), heldFrequencies(latest_), part);
    // The set the slot held comes back to be written next: a save that took it earlier has
    // handed it back through the same slot, after reading it.
    latest_ = capturing_;
    capturing_ = published_.exchange(latest_ | kPublished, std::memory_order_acq_rel) & 3u;
    if (captureMagnitudes) magnitudesHeld_.store(true, std::memory_order_relaxed);
    if (captureFrequencies) frequenciesHeld_.store(true, std::memory_order_relaxed);
  }
  const size_t bytes = size_t(dsp.binCount) * sizeof(float);
  const bool holdMagnitudes = gate_ && magnitudesHeld_.load(std::memory_order_relaxed);
  const bool holdFrequencies = gate_ && frequenciesHeld_.load(std::memory_order_relaxed);
  for (uint32_t f = 0; f < dsp.framesPerBlock; ++f) {
    const bool fromHeld = f < frames_;
    std::memcpy(magnitudeOutput(0)[f],
                holdMagnitudes && fromHeld ? heldMagnitudes(latest_) + size_t(f) * bins_
                                           : magnitudeInput(0)[f],
                bytes);
    std::memcpy(frequencyOutput(0)[f],
                holdFrequencies && fromHeld ? heldFrequencies(latest_) + size_t(f) * bins_
                                            : frequencyInput(0)[f],
                bytes);
  }
}

void SpectralFreeze::copyHeld(std::vector<float>& magnitudes, std::vector<float>& frequencies) {
  const std::lock_guard<std::mutex> turn(saving_);
  // A set published since the last save replaces the one that save read, which goes back to the
  // processing thread; the set taken stays unwritten until the next save hands it back.
  if (published_.load(std::memory_order_acquire) & kPublished)
    reading_ = published_.exchange(reading_, std::memory_order_acq_rel) & 3u;
  const size_t part = size_t(frames_) * bins_;
  magnitudes.assign(heldMagnitudes(reading_), heldMagnitudes(reading_) + part);
  frequencies.assign(heldFrequencies(reading_), heldFrequencies(reading_) + part);
}

// Never-overwrite: the take's name with the local date and time, and "_1", "_2", ... after it
// while that name is taken too (two saves within one second).
std::string SpectralFreeze::freeName(const std::string& name) const {
  const bool keep = neverOverwrite_.load(std::memory_order_relaxed);
  const std::string stamped = takeFileName(name, splitTakePath(name, "pv"), false, 0, keep);
  if (stamped == name || !fileExists(stamped)) return stamped;
  const TakePath split = splitTakePath(stamped, "pv");
  for (int n = 1;; ++n) {
    const std::string next = split.base + "_" + std::to_string(n) + "." + split.extension;
    if (!fileExists(next)) return next;
  }
}

void SpectralFreeze::postMessage(const std::string& text) {
  if (getContext() == nullptr) return;
  const ContextEvent message(kFreezeMessageEvent, text);
  getContext()->pushEvent(kFreezeMessageEvent, &message);
}

std::string SpectralFreeze::writeFrozenFrames(const std::string& name) {
  std::string chosen;
  toSystemPath(name, chosen);
  const std::string path = freeName(chosen);
  const DSPInfo& dsp = *getDSPInfo();
  const int32_t N = int32_t(dsp.fftSize);
  const int32_t F = int32_t(frames_);
  const float rate = float(dsp.sampleRate);
  PVOCHeader header{};
  header.magic = PVOCHeader::kCsoundMagic;
  header.headerBytes = int32_t(sizeof(PVOCHeader));
  header.dataBytes = (N + 2) * F * 4;
  header.dataFormat = 36;
  header.sampleRate = rate;
  header.channels = 1;
  header.frameSize = N;
  header.frameIncrement = N / int32_t(dsp.fftOverlap > 0 ? dsp.fftOverlap : 1);
  header.frameBytes = 4 * N + 8;
  header.frameFormat = 7;
  header.minFrequency = 0.0f;
  header.maxFrequency = rate / 2.0f;
  header.frequencyFormat = 1;

  std::vector<float> magnitudes, frequencies;
  copyHeld(magnitudes, frequencies);
  // Per frame the (magnitude x N, frequency) pair of every bin, then (0, R / 2).
  std::vector<float> data;
  data.reserve(size_t(N + 2) * size_t(F));
  for (int32_t f = 0; f < F; ++f) {
    for (uint32_t j = 0; j < bins_; ++j) {
      data.push_back(magnitudes[size_t(f) * bins_ + j] * float(N));
      data.push_back(frequencies[size_t(f) * bins_ + j]);
    }
    data.push_back(0.0f);
    data.push_back(rate / 2.0f);
  }

  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    const std::string text = "SpectralFreeze: cannot create the file " + path;
    logError(text);
    postMessage(text);
    return {};
  }
  bool written = std::fwrite(&header, sizeof header, 1, out) == 1;
  written = written && std::fwrite(data.data(), sizeof(float), data.size(), out) == data.size();
  written = std::fclose(out) == 0 && written;
  if (!written) {
    const std::string text = "SpectralFreeze: cannot write the file " + path;
    logError(text);
    postMessage(text);
    return {};
  }
  if (path.size() > kLongestLoadPath) {
    logError("SpectralFreeze: filename is too long!!");
  } else if (getContext() != nullptr) {
    const ContextEvent load(kFreezeMediaLoadEvent, path);
    getContext()->pushEvent(kFreezeMediaLoadEvent, &load);
  }
  return path;
}

bool SpectralFreeze::executeCommand(const std::string& command, const std::string& argument) {
  const bool handled = Zimble::executeCommand(command, argument);
  if (command != kSaveCommand) return handled;
  Parameter* file = getParameter(kPVOCFile);
  std::string name;
  if (file != nullptr) file->getValue(name);
  if (!name.empty()) {
    writeFrozenFrames(name);
    setParameterText(file, "");
    fireParameterUpdate(file, false);
  }
  setParameterBool(getParameter(kSave), false);
  return true;
}

void SpectralFreeze::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kFilenameSet);
}

bool SpectralFreeze::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name != kFilenameSet) return false;
  out = "Set the filename for recording:\n[string]";
  return true;
}

// A path from the network is written to only inside the user's folders.
void SpectralFreeze::executeOSCCommand(const std::string& address,
                                       const std::vector<OSCCommandArgument>& arguments) {
  std::string command;
  if (!lastAddressComponent(address, command) || command != kFilenameSet) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return;
  std::string resolved;
  if (!checkUserFilePath(arguments[0].stringValue, UserPathUse::Write,
                         "SpectralFreeze: filename_set", resolved, kLongestLoadPath)) {
    return;
  }
  Parameter* file = getParameter(kPVOCFile);
  setParameterText(file, resolved);
  fireParameterUpdate(file, true);
}

}  // namespace korvane
