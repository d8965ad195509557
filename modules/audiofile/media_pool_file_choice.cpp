/*
 * Turns a chosen name into a counted pool file and passes it to the thread that plays it. choose()
 * looks the name up and request() swaps the result into pending_, from where a Hold moves it into
 * current_. Both places own one use of their file, so whatever is pushed out of either must have
 * that use given back. The choice list works by name and touches neither place.
 */
#include "modules/audiofile/media_pool_file_choice.h"

#include <algorithm>
#include <vector>

#include "engine/device_manager.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/pvoc_file.h"
#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/parameter_source.h"
#include "model/zimble.h"

namespace korvane {

// Both places can own a use at the end, even two uses of the same file, so each is given back
// separately.
MediaPoolFileChoice::~MediaPoolFileChoice() {
  release(pending_.exchange(0, std::memory_order_acq_rel));
  if (current_ != nullptr) MediaPool::instance()->removeRef(pathOf(current_));
  current_ = nullptr;
}

const std::string& MediaPoolFileChoice::pathOf(const MediaFile* file) {
  if (file->kind() == kMediaPVOC) return static_cast<const PVOCFile*>(file)->fileName();
  return static_cast<const KxAudioFile*>(file)->fileName();
}

KxAudioFile* MediaPoolFileChoice::current() const {
  // The cast rests on kind_ alone: choose() checks a file's kind, but request() does not, so its
  // callers must pass a file of this kind.
  return kind_ == kMediaAudio ? static_cast<KxAudioFile*>(current_) : nullptr;
}

PVOCFile* MediaPoolFileChoice::currentPVOC() const {
  return kind_ == kMediaPVOC ? static_cast<PVOCFile*>(current_) : nullptr;
}

void MediaPoolFileChoice::release(uintptr_t slot) {
  // The values 0 and 1 are markers, not addresses, and own no use.
  if (slot > kPendingNone) {
    MediaPool::instance()->removeRef(pathOf(reinterpret_cast<MediaFile*>(slot)));
  }
}

Parameter* MediaPoolFileChoice::createParameter(ParameterSource* owner, int32_t id,
                                                const char* name) {
  owner_ = owner;
  parameter_ = new Parameter(owner, id, name, std::string(kNoFile), kControlChoice, true, "",
                             kScalingLinear);
  parameter_->setAttribute("isFilename", "1");
  parameter_->setAttribute(kind_ == kMediaPVOC ? "isMediaPoolPVOC" : "isMediaPoolAudio", "1");
  rebuildChoices();
  return parameter_;
}

void MediaPoolFileChoice::rebuildChoices() {
  if (parameter_ == nullptr) return;
  // The choice is remembered as text because its index can move: with "b" at 2 behind "a" at 1,
  // losing "a" puts "b" at 1.
  std::string chosen;
  parameter_->getValue(chosen);
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(kind_, paths);
  std::vector<std::string> choices{kNoFile};
  for (const std::string& path : paths) choices.push_back(pool->nameForPath(path));
  parameter_->clearChoices();
  parameter_->addChoices(choices);
  const auto at = std::find(choices.begin(), choices.end(), chosen);
  if (at != choices.end()) parameter_->setValue(int32_t(at - choices.begin()));
}

void MediaPoolFileChoice::mediaAdded(const std::string& name) {
  if (parameter_ == nullptr) return;
  parameter_->addChoice(name);
  if (owner_ != nullptr) owner_->resetParameterChoices(parameter_);
}

// A file in use stays counted and plays on; only its choice goes.
void MediaPoolFileChoice::mediaRemoved(const std::string& name) {
  if (parameter_ == nullptr) return;
  parameter_->removeChoice(name);
  if (owner_ != nullptr) owner_->resetParameterChoices(parameter_);
}

bool MediaPoolFileChoice::idleMayCommit(Zimble& owner) const {
  if (!hasPending()) return false;
  const DSPInfo* dsp = owner.getDSPInfo();
  if (dsp == nullptr || owner.getContext() == nullptr) return false;
  const uint64_t now = DeviceManager::instance()->getCycleStamp(owner.getContext());
  const uint64_t last = uint64_t(owner.getLastStamp());
  // With a buffer of 512 samples, a distance of 512 still gives false and 513 gives true.
  return now - last > uint64_t(dsp->bufferSize);
}

bool MediaPoolFileChoice::choose() {
  if (parameter_ == nullptr) return false;
  std::string name;
  parameter_->getValue(name);
  MediaFile* counted = nullptr;
  if (!name.empty() && name != kNoFile) {
    MediaPool* pool = MediaPool::instance();
    const std::string path = pool->pathForName(name);
    if (!path.empty()) {
      MediaFile* file = pool->acquire(path);
      counted = file != nullptr && file->kind() == kind_ ? file : nullptr;
      // acquire() counted a use even though the kind is wrong, so it goes back here.
      if (file != nullptr && counted == nullptr) pool->removeRef(path);
    }
  }
  // Runs for a null file too, so choosing none also replaces the file in use.
  request(counted);
  return counted != nullptr;
}

void MediaPoolFileChoice::request(MediaFile* counted) {
  const uintptr_t value = counted != nullptr ? reinterpret_cast<uintptr_t>(counted) : kPendingNone;
  release(pending_.exchange(value, std::memory_order_acq_rel));
}

MediaPoolFileChoice::Hold::Hold(MediaPoolFileChoice& choice, Holder who) : choice_(choice) {
  int expected = 0;
  // One attempt, no waiting. Acquire pairs with the release store in ~Hold, so this holder sees
  // the current_ left by the last one.
  held_ = choice.holder_.compare_exchange_strong(expected, int(who), std::memory_order_acquire);
  if (!held_ || choice.pending_.load(std::memory_order_acquire) == 0) return;
  // The processing thread gives the replaced file's use back through the pool's hand-off list,
  // never under the pool's lock; with the list full the pending file waits for a later block.
  MediaPool* pool = MediaPool::instance();
  // The place is reserved before the pending file is claimed; a claimed file could not be put back
  // without overwriting a newer choice. On a full list the hold stays valid, with changed() false
  // and the old file still current.
  int slot = -1;
  if (who == Holder::kRender && choice.current_ != nullptr) {
    slot = pool->reserveRelease();
    if (slot < 0) return;
  }
  // This may take a newer choice than the load above saw.
  const uintptr_t claimed = choice.pending_.exchange(0, std::memory_order_acq_rel);
  if (claimed == 0) {
    if (slot >= 0) pool->cancelRelease(slot);
    return;
  }
  if (slot >= 0)
    pool->completeRelease(slot, choice.current_);
  else if (choice.current_ != nullptr)
    pool->removeRef(pathOf(choice.current_));
  choice.current_ = claimed > kPendingNone ? reinterpret_cast<MediaFile*>(claimed) : nullptr;
  changed_ = true;
}

MediaPoolFileChoice::Hold::~Hold() {
  // Only the winner clears the holder; a loser doing so would end the other thread's hold.
  if (held_) choice_.holder_.store(0, std::memory_order_release);
}

}  // namespace korvane
