#include "modules/audiofile/audio_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "media/full_scale.h"
#include "media/kx_audio_file.h"
#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "runtime/log.h"

namespace korvane {

namespace {

constexpr int32_t kAudioBufferFileSelector = 7;
constexpr int32_t kAudioBufferMultiState = 9;
constexpr int32_t kAudioBufferMediaLoadEvent = 6;
constexpr size_t kAudioBufferLongestLoadPath = 511;
// +10 dB as a linear gain.
constexpr double kAudioBufferMaxAmplitude = 3.1622776601683795;

int32_t audioBufferChoiceIndex(const Parameter* p) {
  int32_t v = 0;
  if (p != nullptr) p->getValue(v);
  return v;
}

}  // namespace

AudioBuffer::AudioBuffer() {
  setTypeId("com.korvane.AudioBuffer");
  setTypeName("Audio Buffer");
  setName("Audio Buffer");
  setPortCounts(PortKind::Sample, 2, 2);
  Parameter* mode =
      insertParameter(new Parameter(this, kBufferMode, "Buffer Mode", 0.0, kControlChoice, true, "",
                                    0, 0.0, 2.0, 1.0, kScalingLinear, ""));
  mode->addChoices({"Bypass", "Capture", "Playback"});
  insertParameter(new Parameter(this, kBufferSize, "Buffer Size", 5.0, kControlSlider, true, "s", 3,
                                0.0, 5.0, 0.01, kScalingLinear, ""));
  Parameter* depth =
      insertParameter(new Parameter(this, kBitDepth, "Bit depth", 0.0, kControlChoice, true, "", 0,
                                    0.0, 2.0, 1.0, kScalingLinear, ""));
  depth->addChoices({"16 bits", "24 bits", "32 bits float"});
  Parameter* file = insertParameter(new Parameter(
      this, kFile, "File", std::string(), kAudioBufferFileSelector, false, "", kScalingLinear));
  file->setSecondExposed(true);
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "audio");
  file->setAttribute("isDisabled", "1");
  // As the recorders' save paths: a preset keeps the path with its saved flag.
  file->setAttribute("isMutableSaveable", "1");
  recordingParameter_ = insertParameter(new Parameter(
      this, kRecording, "Recording", false, kAudioBufferMultiState, true, kScalingLinear));
  recordingParameter_->addChoices({"Start", "Stop"});
  recordingParameter_->setStrictThreshold(true);
  recordingParameter_->setSaveable(false);
  recordingParameter_->setEnabled(false);
  amplitude_ = insertParameter(new Parameter(this, kPlaybackAmplitude, "Playback Amplitude", 1.0,
                                             kControlSlider, true, "dB", 3, 0.0,
                                             kAudioBufferMaxAmplitude, 0.01, kScalingGain, ""));
  Parameter* clear = insertParameter(new Parameter(this, kClearBuffer, "Clear Buffer", false,
                                                   kControlTrigger, true, kScalingLinear));
  clear->setStrictThreshold(true);
  clear->setSaveable(false);
}

// A take still being recorded is finished with its header; the module is going, so the file is
// not offered to the media pool.
AudioBuffer::~AudioBuffer() {
  idle_.detach();
  {
    std::lock_guard<std::mutex> lock(takeLock_);
    serviceTake(true);
    finishTake(false);
  }
  freeSlots();
}

void AudioBuffer::initialize() {
  allocateSlots();
  idle_.attach(getContext());
}

// Audio is stopped: a take in progress is written and closed before its ring goes.
void AudioBuffer::dspSettingsChanged() {
  {
    std::lock_guard<std::mutex> lock(takeLock_);
    serviceTake(true);
    finishTake(true);
  }
  freeSlots();
  allocateSlots();
  slotIndex_ = 0;
}

// M = (int)((float)(int)(R x 5) / (float)B); both channels' slots zeroed, so that Playback of
// slots never captured gives silence.
void AudioBuffer::allocateSlots() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->bufferSize == 0) return;
  blockSize_ = int32_t(dsp->bufferSize);
  slotCount_ = int32_t(float(int32_t(dsp->sampleRate * 5.0)) / float(blockSize_));
  const size_t samples = size_t(std::max(slotCount_, 1)) * size_t(blockSize_);
  left_ = alignedAllocZeroed<double>(samples);
  right_ = alignedAllocZeroed<double>(samples);
  takeRing_ = alignedAllocZeroed<double>(samples);
  takeFrames_ = samples;
  if (left_ == nullptr || right_ == nullptr || takeRing_ == nullptr) {
    logError(getName() + " can't allocate its buffer");
    freeSlots();
  }
}

void AudioBuffer::freeSlots() {
  alignedFreeIfSet(left_);
  alignedFreeIfSet(right_);
  alignedFreeIfSet(takeRing_);
  left_ = right_ = takeRing_ = nullptr;
  takeFrames_ = 0;
  slotCount_ = 0;
}

int32_t AudioBuffer::activeSlots() const {
  const double seconds = bufferSeconds_.load(std::memory_order_relaxed);
  const double slots = double(slotCount_) * (seconds * 0.2);
  if (!(slots > 0.0)) return 0;
  return std::min(int32_t(std::min(slots, double(slotCount_))), slotCount_);
}

void AudioBuffer::postRequest(uint32_t bits) {
  // A full queue (processing stopped) merges the oldest waiting record into this one: the bits
  // mean the same however often they are posted, so nothing is lost.
  while (!requests_.push(bits)) {
    uint32_t waiting = 0;
    if (requests_.pop(waiting)) bits |= waiting;
  }
  requests_.takeDropped();
}

uint32_t AudioBuffer::takeRequests() {
  uint32_t bits = 0;
  uint32_t record = 0;
  while (requests_.pop(record)) bits |= record;
  return bits;
}

void AudioBuffer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (id == kBufferMode || all) mode_.store(audioBufferChoiceIndex(getParameter(kBufferMode)));
  if (id == kBufferSize || all) {
    double seconds = 5.0;
    if (Parameter* p = getParameter(kBufferSize)) p->getValue(seconds);
    bufferSeconds_.store(seconds, std::memory_order_relaxed);
  }
  if (id == kBitDepth || all) {
    static constexpr int32_t kDepths[] = {16, 24, 32};
    const int32_t choice = audioBufferChoiceIndex(getParameter(kBitDepth));
    if (choice >= 0 && choice <= 2) bitDepth_.store(kDepths[choice], std::memory_order_relaxed);
  }
  if (id == kFile || all) {
    std::string path;
    if (Parameter* p = getParameter(kFile)) p->getValue(path);
    hasFile_.store(!path.empty(), std::memory_order_relaxed);
    setParameterEnabled(recordingParameter_, !path.empty());
  }
  if (id == kRecording) {
    bool on = false;
    recordingParameter_->getValue(on);
    recordRequested_.store(on, std::memory_order_release);
    if (!on) postRequest(kRequestStop);
  }
  if (id == kClearBuffer) postRequest(kRequestClear);
  if (all) postRequest(kRequestFadeIn);
}

// Processing thread, at a block's ring control: a take starts when none is left to finish (else
// the request waits for a later block). Its file is opened by the idle tick.
void AudioBuffer::startTake() {
  if (isRecordingFileOpen() || activeSlots() < 1 || !hasFile_.load(std::memory_order_relaxed))
    return;
  if (take_.load(std::memory_order_acquire) != kNoTake) {
    recordRequested_.store(true, std::memory_order_release);
    return;
  }
  takeBits_ = bitDepth();
  takeRate_ = getDSPInfo()->sampleRateInt;
  produced_.store(0, std::memory_order_relaxed);
  take_.store(kTakeOpening, std::memory_order_release);
}

// Processing thread: the take's blocks stop here; the idle tick writes the rest and closes it.
void AudioBuffer::endTake() {
  int32_t state = take_.load(std::memory_order_acquire);
  while (state == kTakeOpening || state == kTakeOpen) {
    if (take_.compare_exchange_weak(state, kTakeEnded, std::memory_order_acq_rel)) break;
  }
  if (state == kTakeFailed) take_.store(kNoTake, std::memory_order_release);
  if (state != kTakeOpening && state != kTakeOpen) return;
  if (getDSPInfo() != nullptr && getDSPInfo()->offline.load(std::memory_order_relaxed) != 0) {
    // Offline the render thread may wait: the file is finished at once, as it would be live.
    std::lock_guard<std::mutex> lock(takeLock_);
    serviceTake(false);
  }
}

void AudioBuffer::writeTakeBlock(const double* block) {
  const uint64_t produced = produced_.load(std::memory_order_relaxed);
  const uint64_t at = produced % takeFrames_;
  const uint64_t first = std::min<uint64_t>(uint64_t(blockSize_), takeFrames_ - at);
  std::memcpy(takeRing_ + at, block, size_t(first) * sizeof(double));
  std::memcpy(takeRing_, block + first, size_t(uint64_t(blockSize_) - first) * sizeof(double));
  produced_.store(produced + uint64_t(blockSize_), std::memory_order_release);
  if (getDSPInfo()->offline.load(std::memory_order_relaxed) != 0) {
    std::lock_guard<std::mutex> lock(takeLock_);
    serviceTake(false);
  }
}

void AudioBuffer::onNonGuiIdle() {
  std::lock_guard<std::mutex> lock(takeLock_);
  serviceTake(false);
}

// Opens the file of a starting take, writes what the ring holds and finishes an ended take.
// finishing: audio is stopped, so an open take is written up to its last block as well.
void AudioBuffer::serviceTake(bool finishing) {
  int32_t state = take_.load(std::memory_order_acquire);
  if (state == kNoTake || state == kTakeFailed) return;
  if (recording_ == nullptr) {
    std::string path;
    Parameter* file = getParameter(kFile);
    if (file == nullptr || !file->getValue(path)) {
      if (!finishing) return;  // the parameter lock is busy: at the next tick
    }
    written_ = 0;
    auto opened = std::make_unique<KxAudioFile>(path);
    if (path.empty() || !opened->openForWrite(unsigned(takeRate_), takeBits_, 1, -1)) {
      logError(getTypeName() + " can't create audio file " + path);
      int32_t opening = kTakeOpening;
      if (!take_.compare_exchange_strong(opening, kTakeFailed, std::memory_order_acq_rel)) {
        take_.store(kNoTake, std::memory_order_release);  // ended meanwhile: nothing to finish
      }
      return;
    }
    recording_ = std::move(opened);
    int32_t opening = kTakeOpening;  // unless the take ended meanwhile
    take_.compare_exchange_strong(opening, kTakeOpen, std::memory_order_acq_rel);
  }
  state = take_.load(std::memory_order_acquire);
  if (!drainTake()) {
    failTake();
    return;
  }
  if (state == kTakeEnded) finishTake(true);
}

// Writes the frames the processing thread has put in the ring since the last call, limited to
// full scale for integer and FLAC files. Frames the ring overwrote before they could be written
// are lost and logged. False when the file took fewer frames than it was given.
bool AudioBuffer::drainTake() {
  if (recording_ == nullptr || takeRing_ == nullptr) return true;
  const uint64_t produced = produced_.load(std::memory_order_acquire);
  if (produced - written_ > takeFrames_) {
    logError(getTypeName() + ": recording fell behind, " +
             std::to_string(produced - written_ - takeFrames_) + " frames lost");
    written_ = produced - takeFrames_;
  }
  const bool limit = !holdsFloatSamples(recording_->header());
  float converted[1024];
  while (written_ < produced) {
    const uint64_t at = written_ % takeFrames_;
    const uint64_t count =
        std::min({produced - written_, takeFrames_ - at, uint64_t(std::size(converted))});
    copySamplesForFile(takeRing_ + at, converted, size_t(count), 1, limit);
    if (recording_->writeFloatFrames(converted, int64_t(count)) != int64_t(count)) return false;
    written_ += count;
  }
  return true;
}

// A take whose file came up short: closed and never offered as whole. A take still running
// writes no more blocks.
void AudioBuffer::failTake() {
  logError(getTypeName() + " could not write the whole take to " + recording_->fileName() +
           ": the file is incomplete");
  recording_->close();
  recording_.reset();
  int32_t open = kTakeOpen;
  if (!take_.compare_exchange_strong(open, kTakeFailed, std::memory_order_acq_rel))
    take_.store(kNoTake, std::memory_order_release);
}

// Closes the take's file and, when asked, offers it to the media pool (context event 6).
void AudioBuffer::finishTake(bool offerToPool) {
  if (recording_ != nullptr) {
    recording_->close();
    const std::string& path = recording_->fileName();
    if (!offerToPool) {
    } else if (path.size() > kAudioBufferLongestLoadPath) {
      logError("AudioBuffer::endRecording, filename is too long!!");
    } else if (getContext() != nullptr) {
      ContextEvent load(kAudioBufferMediaLoadEvent, path);
      getContext()->pushEvent(kAudioBufferMediaLoadEvent, &load);
    }
    recording_.reset();
  }
  take_.store(kNoTake, std::memory_order_release);
}

void AudioBuffer::process() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || left_ == nullptr || int32_t(dsp->bufferSize) != blockSize_) return;
  const int32_t B = blockSize_;

  const uint32_t requests = takeRequests();
  if (requests & kRequestFadeIn) currentGain_ = 0.0;
  if (requests & kRequestStop) endTake();
  if (requests & kRequestClear) {
    const size_t bytes = size_t(slotCount_) * size_t(B) * sizeof(double);
    std::memset(left_, 0, bytes);
    std::memset(right_, 0, bytes);
  }

  double target = 0.0;
  amplitude_->getValue(target);
  const double step = (target - currentGain_) * dsp->bufferSizeInverse;

  const int32_t mode = mode_.load(std::memory_order_relaxed);
  const int32_t active = activeSlots();
  if (!(mode == previousMode_ && slotIndex_ < active && slotIndex_ <= slotCount_)) {
    endTake();
    slotIndex_ = 0;
  }
  if (take_.load(std::memory_order_acquire) == kTakeFailed) {
    take_.store(kNoTake, std::memory_order_release);  // its file could not be made
  }
  if (recordRequested_.exchange(false, std::memory_order_acq_rel)) startTake();
  if (isRecordingFileOpen()) writeTakeBlock(leftSlot(slotIndex_));

  const double* inL = sampleInput(0);
  const double* inR = sampleInput(1);
  double* outL = sampleOutput(0);
  double* outR = sampleOutput(1);
  double g = currentGain_;
  switch (mode) {
    case kBypass:
      for (int32_t i = 0; i < B; ++i, g += step) {
        outL[i] = g * inL[i];
        outR[i] = g * inR[i];
      }
      break;
    case kCapture: {
      double* slotL = leftSlot(slotIndex_);
      double* slotR = rightSlot(slotIndex_);
      std::memcpy(slotL, inL, size_t(B) * sizeof(double));
      std::memcpy(slotR, inR, size_t(B) * sizeof(double));
      ++slotIndex_;
      for (int32_t i = 0; i < B; ++i, g += step) {
        outL[i] = g * inL[i];
        outR[i] = g * inR[i];
      }
      break;
    }
    case kPlayback: {
      const double* slotL = leftSlot(slotIndex_);
      const double* slotR = rightSlot(slotIndex_);
      ++slotIndex_;
      for (int32_t i = 0; i < B; ++i, g += step) {
        outL[i] = g * slotL[i];
        outR[i] = g * slotR[i];
      }
      break;
    }
    default:
      break;
  }
  currentGain_ = g;
  previousMode_ = mode;
}

}  // namespace korvane
