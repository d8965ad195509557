/*
 * Runs one background thread that carries out read, free, write and close requests for audio
 * files. Callers append to incoming_ under a lock; the thread moves the entries to working_ and
 * runs them in order without holding that lock. Finished requests return to pools for reuse. Each
 * file counts its queued requests, close requests aside, in pending_, which waitForFile relies on
 * before a file is deleted. Two separately locked maps count how often a path is open for reading
 * and for writing.
 */
#include "media/streamer.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "media/full_scale.h"
#include "media/logged_lock.h"
#include "model/dsp_buffers.h"
#include "platform/clock.h"
#include "runtime/log.h"

namespace korvane {

namespace {

double nowMs() {
  return static_cast<double>(platform::highResolutionCounter()) * 1000.0 /
         static_cast<double>(platform::highResolutionFrequency());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// ---------------------------------------------------------------------------
// AudioFile

AudioFile::AudioFile(const std::string& path, const std::string& lockName)
    : fileLock_(lockName.c_str()), path_(path) {
  header.clear();
}

AudioFile::~AudioFile() = default;

bool AudioFile::isFloat() const { return holdsFloatSamples(header); }

// ---------------------------------------------------------------------------
// Requests

Streamer::Pool& Streamer::poolOf(uint32_t kind) {
  // Idle write requests keep their sample buffer for the next getWriteRequest, so they stay apart
  // from the others. Read and free requests share one pool.
  if (kind == IORequest::kWrite) return writePool_;
  if (kind == IORequest::kClose) return closePool_;
  return readPool_;
}

// A recycled request still has the fields of its last use, so the callers set kind, file, count
// and block index anew. Null means the pool lock failed.
IORequest* Streamer::takeFromPool(uint32_t kind) {
  Pool& pool = poolOf(kind);
  {
    LoggedLock g(pool.mutex,
                 kind == IORequest::kWrite   ? "IORequest::getWriteRequest MutexLocker FAILED!"
                 : kind == IORequest::kClose ? "IORequest::createCloseRequest MutexLocker FAILED!"
                 : kind == IORequest::kFree  ? "Streamer::createFreeRequest MutexLocker FAILED!"
                                             : "Streamer::createReadRequest MutexLocker FAILED!");
    if (!g) return nullptr;
    if (!pool.idle.empty()) {
      IORequest* r = pool.idle.front();
      pool.idle.pop_front();
      return r;
    }
  }
  return new IORequest();
}

// False leaves the request with the caller, who must destroy it. This happens when the lock fails
// or the pool already holds kPoolLimit requests.
bool Streamer::returnToPool(IORequest* request) {
  if (request->kind > IORequest::kClose) return true;
  Pool& pool = poolOf(request->kind);
  LoggedLock g(pool.mutex, request->kind == IORequest::kWrite
                               ? "IORequest::release m_writeMutex.Lock FAILED!"
                           : request->kind == IORequest::kClose
                               ? "IORequest::release m_closeMutex.Lock FAILED!"
                               : "IORequest::release m_readMutex.Lock FAILED!");
  if (!g) return false;
  if (pool.idle.size() >= kPoolLimit) return false;
  pool.idle.push_back(request);
  return true;
}

IORequest* IORequest::createCloseRequest(AudioFile* file) {
  // Marked before the request is made, so from here on createBlockRequest and getWriteRequest
  // return null for this file.
  file->setClosing();
  IORequest* r = Streamer::instance()->takeFromPool(kClose);
  if (!r) return nullptr;
  r->kind = kClose;
  r->file = file;
  r->count = 0;
  r->blockIndex = 0;
  return r;
}

IORequest* IORequest::createBlockRequest(AudioFile* file, uint32_t kind, uint32_t blockIndex) {
  if (file->isClosing()) return nullptr;
  IORequest* r = Streamer::instance()->takeFromPool(kind);
  if (!r) return nullptr;
  r->kind = kind;
  r->file = file;
  r->blockIndex = blockIndex;
  r->count = 0;
  return r;
}

IORequest* IORequest::getWriteRequest(AudioFile* file, uint32_t n) {
  if (file->isClosing()) return nullptr;
  Streamer* streamer = Streamer::instance();
  IORequest* r = streamer->takeFromPool(kWrite);
  if (!r) return nullptr;
  // n is in samples: 192000 samples of 4 bytes need 768000 bytes. The 64-bit product lets the
  // check below catch sizes that the 32-bit capacity could not hold.
  const uint64_t needed = static_cast<uint64_t>(n) * file->bytesPerSample;
  if (needed > UINT32_MAX) {
    logError("major error getWriteRequest #1");
    destroy(r);
    return nullptr;
  }
  // A pooled buffer that is large enough is reused as it is, whichever file filled it last.
  if (!r->data || r->capacity < needed) {
    // The new buffer is obtained before the old one is freed, so after a failed allocation the
    // request is still whole and can go back to the pool.
    void* block = alignedAlloc(static_cast<size_t>(needed));
    if (!block) {
      logError(r->data ? "major error getWriteRequest #2" : "major error getWriteRequest #1");
      if (!streamer->returnToPool(r)) destroy(r);
      return nullptr;
    }
    alignedFreeIfSet(r->data);
    r->data = block;
    r->capacity = static_cast<uint32_t>(needed);
  }
  r->kind = kWrite;
  r->count = n;
  r->blockIndex = 0;
  r->file = file;
  return r;
}

bool IORequest::release(IORequest* request) { return Streamer::instance()->returnToPool(request); }

void IORequest::destroy(IORequest* request) {
  if (!request) return;
  alignedFreeIfSet(request->data);
  delete request;
}

// ---------------------------------------------------------------------------
// Streamer

Streamer::Streamer() {
  logInfo("Streamer::Streamer()");
  setPriority(80);
  // Comes last because Entry can begin running at once and uses the members.
  start();
}

Streamer::~Streamer() {
  // Entry empties the pools when it ends; this catches requests returned after that.
  for (Pool* p : {&readPool_, &writePool_, &closePool_}) {
    for (IORequest* r : p->idle) IORequest::destroy(r);
    p->idle.clear();
  }
}

// Takes over the request in every case: if the lock fails, it goes back to the pool or is
// destroyed, and the caller must not touch it again.
void Streamer::addToRequestQueue(IORequest* request) {
  if (!request) return;
  AudioFile* file = request->file;
  // Counted before it is queued, so waitForFile cannot see zero while a request is on its way. The
  // failure path below takes the count back.
  if (request->kind != IORequest::kClose && file) file->pending_.fetch_add(1);
  LoggedLock g(m_requestsToAddMutex,
               "Streamer::addToRequestQueue m_requestsToAddMutex.Lock FAILED!");
  if (!g) {
    if (request->kind != IORequest::kClose && file) file->pending_.fetch_sub(1);
    if (!returnToPool(request)) IORequest::destroy(request);
    return;
  }
  incoming_.push_back(request);
  wake_.signal();
}

// Holds the lock only while moving entries, so callers never wait for disk work. working_ needs no
// lock because only the streamer thread uses it.
void Streamer::takeOverIncoming() {
  LoggedLock g(m_requestsToAddMutex, "Streamer::Entry m_requestsToAddMutex.Lock FAILED!");
  if (!g) return;
  while (!incoming_.empty()) {
    working_.push_back(incoming_.front());
    incoming_.pop_front();
  }
}

void Streamer::finishRequest(IORequest* request) {
  // Read first, since the request may be reused or destroyed by the next line. For a close request
  // the file is already deleted, so it is left out.
  AudioFile* file = request->kind != IORequest::kClose ? request->file : nullptr;
  if (!returnToPool(request)) IORequest::destroy(request);
  // Lowered last: a thread in waitForFile may delete the file as soon as the count reaches zero.
  if (file) file->pending_.fetch_sub(1, std::memory_order_acq_rel);
}

void Streamer::runRequest(IORequest* request, bool announce) {
  if (announce) logInfo("Streamer::Entry die set, finishing all requests NOW");
  if (request->kind == IORequest::kClose) {
    AudioFile* file = request->file;
    // Cleared because doCloseFile deletes the file, and the request must not carry a dangling
    // pointer into the pool.
    request->file = nullptr;
    doCloseFile(file, true);
  } else {
    request->file->processRequest(request);
  }
  finishRequest(request);
}

uint32_t Streamer::Entry() {
  logInfo("Streamer::Entry() in");
  double periodStart = nowMs();
  double idle = 0.0;
  while (!die_.load()) {
    if (working_.empty()) {
      const double before = nowMs();
      // Wakes after a second even without work, so that the load figure keeps being updated.
      const bool signalled = wake_.waitTimeout(1000);
      const double after = nowMs();
      if (die_.load()) {
        logInfo("Streamer::Entry() intercepted die signal");
        break;
      }
      idle += after - before;
      if (after - periodStart >= 1000.0) {
        const double length = after - periodStart;
        // Load is the share of the period not spent waiting: 250 ms idle in 1000 ms gives 0.75. A
        // period ends only after a wait, so a long busy stretch makes it longer than a second.
        load_[ringIndex_].store(static_cast<float>(std::clamp(1.0 - idle / length, 0.0, 1.0)));
        ringIndex_ = static_cast<uint16_t>((ringIndex_ + 1) % 4);
        periodStart = after;
        idle = 0.0;
      }
      if (!signalled) continue;
    }
    takeOverIncoming();
    while (!working_.empty() && !die_.load()) {
      IORequest* r = working_.front();
      working_.pop_front();
      runRequest(r, false);
      // Fetched after every request, so new work joins the queue while older work is still
      // running.
      takeOverIncoming();
    }
  }
  // Requests left when die() is called are still run, so queued recording data reaches the file.
  takeOverIncoming();
  while (!working_.empty()) {
    IORequest* r = working_.front();
    working_.pop_front();
    runRequest(r, true);
  }
  for (Pool* p : {&readPool_, &writePool_, &closePool_}) {
    LoggedLock g(p->mutex, "Streamer::Entry pool lock FAILED!");
    for (IORequest* r : p->idle) IORequest::destroy(r);
    p->idle.clear();
  }
  for (auto& l : load_) l.store(0.0f);
  {
    LoggedLock r(readSetLock_, "Streamer::Entry StreamerRead lock FAILED!");
    openForRead_.clear();
  }
  {
    LoggedLock w(writeSetLock_, "Streamer::Entry StreamerWrite lock FAILED!");
    openForWrite_.clear();
  }
  logInfo("Streamer::Entry() out");
  // Releases threads in waitForFile, whose requests nobody would run any more.
  finished_.store(true);
  // The object deletes itself once Entry returns: wait until die() is done
  // touching it (its signal may still be running).
  while (!dieSignalled_.load()) sleepMs(1);
  // Must be the last step: die() returns when it sees the 1, and the caller's variable may then be
  // gone.
  if (int* done = done_.load()) std::atomic_ref<int>(*done).store(1);
  return 0;
}

void Streamer::die(int* done) {
  logInfo("Streamer::die() in");
  // Zeroed before the pointer is published, so the loop below cannot take an old value for the
  // answer.
  std::atomic_ref<int>(*done).store(0);
  done_.store(done);
  // Set before the signal, so the woken thread finds it and does not go back to waiting.
  die_.store(1);
  wake_.signal();
  dieSignalled_.store(true);  // the last touch of this object before it goes
  while (std::atomic_ref<int>(*done).load() == 0) sleepMs(10);
  logInfo("Streamer::die() out");
}

void Streamer::shutdown() {
  if (!exists()) return;
  int done = 0;
  logInfo("Streamer::instance().die()");
  instance()->die(&done);
  logInfo("closing Streamer...");
  release();
}

// Mean of the last four measured periods, from 0 to 1: loads of 0.75, 0.25, 0 and 0 give 0.25.
float Streamer::getLoad() const {
  float sum = 0.0f;
  for (const auto& l : load_) sum += l.load();
  return sum / 4.0f;
}

// Must not be called on the streamer thread, which is the one that lowers the count and would wait
// for itself.
void Streamer::waitForFile(AudioFile* file) {
  while (file->pendingRequests() > 0 && !finished_.load()) sleepMs(1);
}

void Streamer::closeFile(AudioFile* file, bool now) {
  if (!file) return;
  // Done first, so that the last partly filled request is queued ahead of the close or counted by
  // the wait below.
  file->flushPending();
  if (now) {
    // Requests still queued for the file must run before it is deleted.
    file->setClosing();
    waitForFile(file);
    // Deletes the file on the calling thread; the caller's pointer is invalid after this.
    doCloseFile(file, false);
    return;
  }
  IORequest* r = IORequest::createCloseRequest(file);
  if (!r) return;
  LoggedLock g(m_requestsToAddMutex,
               "Streamer::addToRequestQueue m_requestsToAddMutex.Lock FAILED!");
  if (!g) return;
  // Queued behind the file's earlier requests, so those run first. It is not counted in pending_.
  incoming_.push_back(r);
  wake_.signal();
}

void Streamer::doCloseFile(AudioFile* file, bool fromThread) {
  logInfo("Streamer::doCloseFile:" + file->path());
  if (fromThread) {
    // Requests of the file still waiting behind the close are dropped.
    takeOverIncoming();
    // Must finish before the delete below, because finishRequest lowers the file's own counter.
    for (auto it = working_.begin(); it != working_.end();) {
      if ((*it)->file == file && (*it)->kind != IORequest::kClose) {
        IORequest* r = *it;
        it = working_.erase(it);
        finishRequest(r);
      } else {
        ++it;
      }
    }
  }
  {
    // The inner scope releases the lock before the delete, as the mutex belongs to the file.
    LoggedLock g(file->getMutex(), "Streamer::doCloseFile af->getMutex().lock() FAILED!");
    file->freeBuffers();
  }
  delete file;
}

bool Streamer::inSet(Mutex& lock, std::map<std::string, int>& set, const std::string& path,
                     const char* failure) {
  LoggedLock g(lock, failure);
  if (!g) return false;
  auto it = set.find(path);
  return it != set.end() && it->second > 0;
}

// Keeps a count per path, so a path opened twice stays listed after one removal and goes with the
// second. Removing a path that is not listed does nothing.
void Streamer::changeSet(Mutex& lock, std::map<std::string, int>& set, const std::string& path,
                         int delta, const char* failure) {
  LoggedLock g(lock, failure);
  if (!g) return;
  auto it = set.find(path);
  if (delta > 0) {
    if (it == set.end())
      set.emplace(path, delta);
    else
      it->second += delta;
  } else if (it != set.end()) {
    it->second += delta;
    if (it->second <= 0) set.erase(it);
  }
}

bool Streamer::isFileOpenedInRead(const std::string& path) {
  return inSet(readSetLock_, openForRead_, path,
               "Streamer::isFileOpenedInRead MutexLocker FAILED!");
}
void Streamer::addFileToOpenReadList(const std::string& path) {
  changeSet(readSetLock_, openForRead_, path, 1,
            "Streamer::addFileToOpenReadList MutexLocker FAILED!");
}
void Streamer::removeFileFromOpenReadList(const std::string& path) {
  changeSet(readSetLock_, openForRead_, path, -1,
            "Streamer::removeFileFromOpenReadList MutexLocker FAILED!");
}
bool Streamer::isFileOpenedInWrite(const std::string& path) {
  return inSet(writeSetLock_, openForWrite_, path,
               "Streamer::isFileOpenedInWrite MutexLocker FAILED!");
}
// StreamedAudioFileWrite calls this once its handle is open and takes the entry back in its
// destructor.
void Streamer::addFileToOpenWriteList(const std::string& path) {
  changeSet(writeSetLock_, openForWrite_, path, 1,
            "Streamer::addFileToOpenWriteList MutexLocker FAILED!");
}
void Streamer::removeFileFromOpenWriteList(const std::string& path) {
  changeSet(writeSetLock_, openForWrite_, path, -1,
            "Streamer::removeFileFromOpenWriteList MutexLocker FAILED!");
}

}  // namespace korvane
