#include "model/sync.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<int32_t> nextSourceId{0};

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
    const double rest = std::fmod(distance, barLength);
    distance = rest == 0.0 ? barLength : rest;
  }
  return distance;
}

template <class T>
bool eraseFirst(std::vector<T*>& list, T* item) {
  auto it = std::find(list.begin(), list.end(), item);
  if (it == list.end()) return false;
  list.erase(it);
  return true;
}

// Truncates toward zero into an int32; negative and not-a-number give 0,
// values beyond the range the largest int32.
int32_t samplesFromDouble(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(v);
}

}  // namespace

// ---------------------------------------------------------------------------
// TransportInfo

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
        looping = 0;
      }
    }
    if (code != kValid) {
      log(code, prefix);
      reset();
      return code;
    }
  }

  double distance = 0.0;
  if (ppqPos != barStartPpq) {
    distance = wrapBarDistance(barLength + barStartPpq - ppqPos, barLength);
  }
  samplesToNextBar = samplesFromDouble(distance * sampleRate * (60.0 / tempo));
  ppqPerBlock = sampleRate > 0.0 ? blockSizeArg / sampleRate * (tempo * (1.0 / 60.0)) : 0.0;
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
  lastLoggedPpq = ppqPos;
}

// ---------------------------------------------------------------------------
// SyncSource

SyncSource::SyncSource() : id_(nextSourceId.fetch_add(1)), lock_("SS") { transport_.reset(); }

SyncSource::~SyncSource() {
  // The embedding module must not pass records on to a source that is gone.
  if (SyncListener* owner = getOwner()) owner->dropOwnSource(this);
  MutexLocker locker(lock_);
  for (SyncListener* listener : listeners_) {
    eraseFirst(listener->listedIn_, this);
    listener->leftBy(this);
  }
  listeners_.clear();
}

void SyncSource::handOn(TransportInfo* record) {
  if (!lock_.tryLock()) return;
  if (!walking_) {
    walking_ = true;
    for (SyncListener* listener : listeners_) listener->syncUpdate(record);
    walking_ = false;
  }
  lock_.unlock();
}

void SyncSource::notifyListeners() {
  SyncListener* owner = getOwner();
  if (owner && owner->getSyncSource() != nullptr) return;
  handOn(&transport_);
}

void SyncSource::clearListeners() { handOn(nullptr); }

std::string SyncSource::getOwnerUID() const { return std::string(); }

void SyncSource::addListener(SyncListener* listener) {
  if (!listener) return;
  MutexLocker locker(lock_);
  if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) {
    listeners_.push_back(listener);
    listener->listedIn_.push_back(this);
  }
}

void SyncSource::removeListener(SyncListener* listener) {
  MutexLocker locker(lock_);
  if (!eraseFirst(listeners_, listener)) return;
  eraseFirst(listener->listedIn_, this);
  listener->leftBy(this);
}

// ---------------------------------------------------------------------------
// SyncListener

SyncListener::~SyncListener() {
  if (SyncSource* own = getOwnSyncSource(); own && own->getOwner() == this) {
    own->setOwner(nullptr);
  }
  const std::vector<SyncSource*> lists = std::move(listedIn_);
  listedIn_.clear();
  for (SyncSource* s : lists) s->removeListener(this);
}

void SyncListener::sourceRemoved() {
  source.store(nullptr, std::memory_order_release);
  transport.store(nullptr, std::memory_order_release);
}

void SyncListener::leftBy(SyncSource* leaving) {
  SyncSource* followed = source.load(std::memory_order_acquire);
  if (followed == leaving || followed == nullptr) {
    sourceRemoved();
    return;
  }
  TransportInfo* record = &leaving->transport_;
  transport.compare_exchange_strong(record, nullptr);
}

void SyncListener::setSyncSource(SyncSource* newSource) {
  if (SyncSource* followed = source.load(std::memory_order_acquire)) {
    followed->removeListener(this);
  }
  source.store(newSource, std::memory_order_release);
}

SyncSource* SyncListener::getSyncSource() const { return source.load(std::memory_order_acquire); }

void SyncListener::syncUpdate(TransportInfo* record) {
  transport.store(record, std::memory_order_release);
  forwarding_.fetch_add(1);
  if (SyncSource* own = ownSource.load()) own->handOn(record);
  forwarding_.fetch_sub(1);
}

void SyncListener::dropOwnSource(SyncSource* own) {
  SyncSource* expected = own;
  if (!ownSource.compare_exchange_strong(expected, nullptr)) return;
  while (forwarding_.load() != 0) std::this_thread::yield();
}

// ---------------------------------------------------------------------------
// SyncSourceManager

SyncSourceManager::SyncSourceManager() : lock_("SSMSrcs") {}

void SyncSourceManager::addSource(SyncSource* source) {
  if (!source) return;
  {
    MutexLocker locker(lock_);
    if (std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return;
    sources_.push_back(source);
  }
  // The windows are told outside the lock so that the cycle's tick, which
  // only try-locks, is not kept out while they rebuild their menus.
  for (SyncSourceListener* listener : listeners_) listener->sourceAdded(source);
  addSelectableSource(source);
}

bool SyncSourceManager::removeSource(SyncSource* source) {
  {
    MutexLocker locker(lock_);
    if (!eraseFirst(sources_, source)) return false;
  }
  for (SyncSourceListener* listener : listeners_) listener->sourceRemoved(source);
  removeSelectableSource(source);
  return true;
}

bool SyncSourceManager::hasSource(SyncSource* source) {
  MutexLocker locker(lock_);
  return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
}

void SyncSourceManager::getSources(std::vector<SyncSource*>& out) {
  MutexLocker locker(lock_);
  out.insert(out.end(), sources_.begin(), sources_.end());
}

void SyncSourceManager::tickSources() {
  if (!lock_.tryLock()) return;
  for (SyncSource* source : sources_) source->notifyListeners();
  lock_.unlock();
}

void SyncSourceManager::addListener(SyncSourceListener* listener) {
  if (listener) listeners_.push_back(listener);
}

void SyncSourceManager::removeListener(SyncSourceListener* listener) {
  if (listener) eraseFirst(listeners_, listener);
}

void SyncSourceManager::addSelectableSource(SyncSource* source) {
  if (std::find(selectable_.begin(), selectable_.end(), source) == selectable_.end()) {
    selectable_.push_back(source);
  }
}

bool SyncSourceManager::removeSelectableSource(SyncSource* source) {
  return eraseFirst(selectable_, source);
}

}  // namespace korvane
