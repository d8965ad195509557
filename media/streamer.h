#pragma once
// The disk streamer: one background thread that does the slow file work of
// streamed audio files (reading blocks of played files, writing recorded
// data, freeing blocks, closing files) so that the processing thread never
// waits for the disk. Requests run one after the other in arrival order.
// It also keeps the process-wide use counts of paths open for reading and
// for writing (a file is never read while it is written) and measures how
// busy it is.
//
// Lock order when nested: a file's lock -> a request pool's lock ->
// "StreamerReqsA". The path-set locks are independent of the others.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <map>
#include <string>

#include "media/audio_backend.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

class AudioFile;

class AudioFileException : public std::exception {
 public:
  explicit AudioFileException(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// One unit of work for the streamer. Owned by whoever holds it: the client
// until handed in, the streamer from then on, a pool while idle.
struct IORequest {
  enum Kind : uint32_t { kRead = 0, kFree = 1, kWrite = 2, kClose = 3 };

  uint32_t count = 0;       // write: float samples in data
  uint32_t capacity = 0;    // bytes allocated for data
  uint32_t blockIndex = 0;  // read and free: the block concerned
  AudioFile* file = nullptr;
  void* data = nullptr;  // write: 32-byte aligned interleaved floats
  uint32_t kind = kRead;

  // Sets the file's closing flag and takes a close request from its pool.
  static IORequest* createCloseRequest(AudioFile* file);
  // A write request with room for n samples; null for a closing file or
  // when its data block cannot be allocated (logged).
  static IORequest* getWriteRequest(AudioFile* file, uint32_t n);
  // A read or free request for a block; null for a closing file.
  static IORequest* createBlockRequest(AudioFile* file, uint32_t kind, uint32_t blockIndex);
  // Back into its pool; false when the pool is full (the caller deletes it).
  static bool release(IORequest* request);
  // Frees the data block and the request.
  static void destroy(IORequest* request);
};

// What every streamed file has in common.
class AudioFile {
 public:
  AudioFile(const std::string& path, const std::string& lockName);
  virtual ~AudioFile();
  AudioFile(const AudioFile&) = delete;
  AudioFile& operator=(const AudioFile&) = delete;

  // Runs on the streamer thread.
  virtual void processRequest(IORequest* request) = 0;
  // Runs when the file is closed, under the file lock.
  virtual void freeBuffers() = 0;
  // Hands in whatever the file still holds back.
  virtual void flushPending() = 0;

  bool isFloat() const;
  const std::string& path() const { return path_; }
  Mutex& getMutex() { return fileLock_; }
  bool isClosing() const { return closing_.load(std::memory_order_acquire); }
  void setClosing() { closing_.store(true, std::memory_order_release); }
  // Requests of this file handed in and not yet run or dropped.
  int pendingRequests() const { return pending_.load(std::memory_order_acquire); }

  AudioFileHandle* handle = nullptr;
  AudioFileHeader header;
  uint32_t bytesPerSample = 4;
  uint32_t sampleKind = 6;
  uint32_t blockSize = 0;

 protected:
  Mutex fileLock_;
  std::string path_;

 private:
  friend class Streamer;
  std::atomic<bool> closing_{false};
  std::atomic<int> pending_{0};
};

class Streamer : public Singleton<Streamer>, public ThreadDetached {
 public:
  // Starts the thread (priority 80).
  Streamer();
  ~Streamer() override;

  // Appends to the incoming queue and wakes the thread.
  void addToRequestQueue(IORequest* request);
  // Ends the use of a streamed file; the caller must not touch it afterwards.
  // With now the file is closed on the calling thread once every request it
  // handed in has run (the caller waits for them); otherwise a close request
  // follows its other requests through the queue.
  void closeFile(AudioFile* file, bool now);
  // Waits until every request the file handed in has run (nothing when the
  // thread has ended).
  void waitForFile(AudioFile* file);
  // Stops the thread after it ran every waiting request and waits for it;
  // *done becomes 1 when the thread has finished. The object then deletes
  // itself on its thread.
  void die(int* done);
  // die() and forget the singleton (the shell's shutdown step).
  static void shutdown();
  // Whether die() has told the thread to stop (it still runs what waits).
  bool isDying() const { return die_.load() != 0; }
  // Mean busy fraction of the last four one-second periods.
  float getLoad() const;

  bool isFileOpenedInRead(const std::string& path);
  void addFileToOpenReadList(const std::string& path);
  void removeFileFromOpenReadList(const std::string& path);
  bool isFileOpenedInWrite(const std::string& path);
  void addFileToOpenWriteList(const std::string& path);
  void removeFileFromOpenWriteList(const std::string& path);

  // The idle-request pools.
  static constexpr size_t kPoolLimit = 21;
  IORequest* takeFromPool(uint32_t kind);
  bool returnToPool(IORequest* request);

  uint32_t Entry() override;

 private:
  struct Pool {
    explicit Pool(const char* name) : mutex(name) {}
    Mutex mutex;
    std::deque<IORequest*> idle;
  };
  Pool& poolOf(uint32_t kind);
  void takeOverIncoming();
  void runRequest(IORequest* request, bool announce);
  void doCloseFile(AudioFile* file, bool fromThread);
  void finishRequest(IORequest* request);
  static bool inSet(Mutex& lock, std::map<std::string, int>& set, const std::string& path,
                    const char* failure);
  static void changeSet(Mutex& lock, std::map<std::string, int>& set, const std::string& path,
                        int delta, const char* failure);

  std::deque<IORequest*> working_;
  std::deque<IORequest*> incoming_;
  Mutex m_requestsToAddMutex{"StreamerReqsA"};
  Mutex readSetLock_{"StreamerRead"};
  Mutex writeSetLock_{"StreamerWrite"};
  Condition wake_{"StreamerWake"};
  std::atomic<float> load_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  uint16_t ringIndex_ = 0;
  std::map<std::string, int> openForRead_;
  std::map<std::string, int> openForWrite_;
  std::atomic<int> die_{0};
  std::atomic<bool> dieSignalled_{false};
  std::atomic<int*> done_{nullptr};
  std::atomic<bool> finished_{false};
  Pool readPool_{"IOReq.read"};
  Pool writePool_{"IOReq.write"};
  Pool closePool_{"IOReq.close"};
};

}  // namespace korvane
