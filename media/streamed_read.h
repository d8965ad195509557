#pragma once
// Playing an audio file from disk block by block.
//
// The file is cut into blocks of a fixed duration. The streamer reads each
// block shortly before the processing thread needs it (one block of
// read-ahead) and frees blocks after use. Every block carries the frames
// just before it (the overlap), cyclically, so block 0's overlap holds the
// end of the file: an interpolating cursor reads backwards and forwards
// inside one block and a looping cursor passes the seam without a gap.
//
// Real time: the processing thread only try-locks the file's block table
// and never reads the disk; a block that is not ready (or whose table is
// busy) counts an underflow. The streamer reads from disk outside the
// table lock, so a block being read never stalls the cursor. Offline
// rendering reads blocking on the calling thread and frees at once.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_read_checks.h"
#include "media/streamer.h"

namespace korvane {

struct StreamBlock {
  uint64_t startFrame = 0;  // file frame of the block's first own frame
  uint64_t bytes = 0;
  void* data = nullptr;  // one plane per channel: overlap, then the block
  uint32_t blockFrames = 0;
  uint32_t blockIndex = 0;
  uint32_t bytesPerSample = 4;
  uint32_t channels = 0;
  uint32_t overlap = 0;
  uint32_t validFrames = 0;
};

struct BlockSlot {
  enum State : uint32_t { kAbsent = 0, kRequested = 1, kInMemory = 2 };
  uint32_t index = 0;
  std::atomic<bool> keep{false};
  StreamBlock* block = nullptr;  // under the file lock
  std::atomic<uint32_t> state{kAbsent};
  // Users holding the block (handed out by readBuffer, not yet given back);
  // a free request leaves a block that is in use again alone.
  std::atomic<int> users{0};
};

struct StreamCursor {
  using CopyKernel = void (*)(const void* src, double* dst, uint32_t n, int64_t start);
  using InterpolateKernel = void (*)(const void* src, double* dst, uint32_t n, double x,
                                     float step);
  static constexpr unsigned kMaxChannels = 64;

  float speed = 1.0f;
  double position = 0.0;
  uint64_t channelCount = 0;  // at most the file's channels and 64
  bool loop = false;
  bool offline = false;
  const void* sources[kMaxChannels] = {};
  double* outputs[kMaxChannels] = {};
  InterpolateKernel interpolate = nullptr;
  CopyKernel copy = nullptr;
  StreamBlock* current = nullptr;
};

class StreamedAudioFileRead : public AudioFile {
 public:
  enum Flags : uint32_t {
    kPreloadFirst = 2,
    kPreloadLast = 4,
    kFreeOnReturn = 0x20,
    kPlayThroughUnderflow = 0x40,
  };
  // Frames added to the overlap the caller asks for: the interpolator looks
  // up to 3 frames further back than the overlap covers at top speed.
  static constexpr uint32_t kOverlapGuard = 4;

  // Opens path (or takes handle and header when given). Throws
  // AudioFileException when the file is open for writing, missing,
  // unreadable or empty. A length that must be counted by decoding tells
  // progress, which may cancel the open.
  StreamedAudioFileRead(const std::string& path, AudioFileHandle* handle,
                        const AudioFileHeader* header, uint32_t blockMs, int reserved,
                        uint32_t overlap, uint32_t flags,
                        const CountProgress& progress = CountProgress());
  ~StreamedAudioFileRead() override;
  // Whether opening path decodes as much as the whole file: its frames must be counted (a
  // compressed or damaged stream not counted before), or it is read in order, so that the last
  // block the open reads is reached by decoding every frame before it. estimate (when given) is
  // set to the frames known before the open (counted before, else the header's; 0 when none).
  static bool openDecodes(const std::string& path, int64_t* estimate = nullptr);

  // Set when the file's audio ends before the length its header gives (a damaged stream):
  // names the file and the frame at which it was cut. Empty otherwise.
  const std::string& damage() const { return damage_; }
  uint64_t frameCount() const { return static_cast<uint64_t>(header.frames); }
  uint32_t sampleRate() const { return static_cast<uint32_t>(header.sampleRate); }
  uint32_t channelCount() const { return static_cast<uint32_t>(header.channels); }
  uint32_t framesPerBlock() const { return blockSize; }
  uint32_t blockCount() const { return blockCount_; }
  uint32_t overlap() const { return overlap_; }
  uint32_t planeFrames() const { return planeFrames_; }

  void startCursor(StreamCursor& cursor);
  // Fills n frames of the cursor's outputs; false at the end of a
  // non-looping file (or on an underflow without kPlayThroughUnderflow).
  bool readCursor(StreamCursor& cursor, uint32_t n);

  // The block holding a frame, handed out to the caller (give it back with
  // returnBuffer). Blocking reads it on this thread when absent; otherwise
  // null while it is not ready, after asking the streamer for it.
  StreamBlock* readBuffer(uint64_t framePosition, bool blocking, bool keep);
  void returnBuffer(StreamBlock* block, bool freeNow);

  // Slot state, for the player's display and tests.
  uint32_t slotState(uint32_t index) const;
  bool slotHasBlock(uint32_t index);

  // Blocks that were not ready when a cursor needed them (all readers).
  static uint64_t underflows();
  static void resetUnderflows();

  void processRequest(IORequest* request) override;
  void freeBuffers() override;
  void flushPending() override {}

 private:
  StreamBlock* loadBlock(uint32_t index, bool keep, bool handOut);
  int64_t readFrames(uint64_t start, uint64_t count, StreamBlock* block, uint32_t planeOffset);
  int64_t readInterleavedFrames(void* out, uint64_t count);
  void dropPiece();
  void fillOverlapFromFile(StreamBlock* block, uint64_t start);
  void fillOverlapCyclic(StreamBlock* block);
  void freeBlock(uint32_t index);
  void requestBlock(uint32_t index);
  void closeHandle();
  bool reopen();
  bool moveTo(uint64_t frame);
  // A constructor that fails after the file was listed and blocks were read: lets go of both.
  void abandon();
  uint8_t* plane(StreamBlock* block, uint32_t channel) const;

  uint32_t overlap_ = 0;
  uint32_t planeFrames_ = 0;
  uint32_t planeBytes_ = 0;
  uint32_t blockCount_ = 0;
  uint32_t flags_ = 0;
  int reserved_ = 0;
  uint64_t filePosition_ = 0;  // under ioLock_
  // Read strictly in order: the file cannot seek, or not to the exact frame. A move backwards
  // opens the file again and every move decodes up to the frame (under ioLock_).
  bool sequential_ = false;
  // The length is what the decoder gives (compressed or damaged streams).
  bool decoded_ = false;
  std::vector<float> skip_;  // frames decoded to move forward, under ioLock_
  // The piece last decoded and how much of it was handed out (under ioLock_).
  std::vector<uint8_t> piece_;
  uint32_t pieceFrames_ = 0;
  uint32_t pieceUsed_ = 0;
  // In order, the overlap of a block whose predecessor is gone comes from the last overlap
  // frames read (per channel, ending at file frame tailEnd_), not from going back.
  std::vector<uint8_t> tail_;
  uint64_t tailEnd_ = 0;
  bool tailValid_ = false;
  void* deinterleave_ = nullptr;
  size_t deinterleaveCount_ = 0;
  std::unique_ptr<BlockSlot[]> slots_;
  // Serialises the back-end handle between the streamer and blocking
  // readers; never taken on the real-time path.
  Mutex ioLock_{"AF io"};
  bool inList_ = false;
  // While the constructor preloads: told the frames decoded on the way to the last block (under
  // ioLock_); set when it cancelled.
  std::string damage_;
  const CountProgress* openProgress_ = nullptr;
  bool openCancelled_ = false;
};

}  // namespace korvane
