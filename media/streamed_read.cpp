#include "media/streamed_read.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "media/audio_read_checks.h"
#include "media/logged_lock.h"
#include "media/sample_kernels.h"
#include "model/dsp_buffers.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

namespace {

std::atomic<uint64_t> g_underflows{0};

// The cursor's kernels: the 16-bit or the float pair, by the blocks' sample form.
void copyInt16(const void* src, double* dst, uint32_t n, int64_t start) {
  copyInt16ToDouble(static_cast<const int16_t*>(src), dst, static_cast<int>(n), start);
}
void copyFloat(const void* src, double* dst, uint32_t n, int64_t start) {
  copyFloatToDouble(static_cast<const float*>(src), dst, static_cast<int>(n), start);
}
void interpolateInt16(const void* src, double* dst, uint32_t n, double x, float step) {
  hermiteInt16ToDouble(static_cast<const int16_t*>(src), dst, static_cast<int>(n), x, step);
}
void interpolateFloat(const void* src, double* dst, uint32_t n, double x, float step) {
  hermiteFloatToDouble(static_cast<const float*>(src), dst, static_cast<int>(n), x, step);
}

void silence(StreamCursor& c, uint32_t from, uint32_t to) {
  for (uint64_t ch = 0; ch < c.channelCount; ++ch) {
    if (c.outputs[ch] && to > from)
      std::memset(c.outputs[ch] + from, 0, (to - from) * sizeof(double));
  }
}

}  // namespace

uint64_t StreamedAudioFileRead::underflows() { return g_underflows.load(); }
void StreamedAudioFileRead::resetUnderflows() { g_underflows.store(0); }

StreamedAudioFileRead::StreamedAudioFileRead(const std::string& path, AudioFileHandle* givenHandle,
                                             const AudioFileHeader* givenHeader, uint32_t blockMs,
                                             int reserved, uint32_t overlap, uint32_t flags,
                                             const CountProgress& progress)
    : AudioFile(path, "AF mutex"), reserved_(reserved) {
  Streamer* streamer = Streamer::instance();
  if (streamer->isFileOpenedInWrite(path)) {
    throw AudioFileException("File: " + path + " is already opened for writing");
  }
  if (!fileExists(path)) throw AudioFileException("File not found: " + path);
  if (givenHandle) {
    handle = givenHandle;
    if (givenHeader) std::memcpy(static_cast<void*>(&header), givenHeader, sizeof(header));
  } else {
    handle = OpenHeader(path, &header, kOpenStreamRead);
    if (!handle)
      throw AudioFileException("Can not open file header: " + path + ": " + lastOpenFailure());
  }
  // 16-bit samples are kept as such, except in SDS files, whose 16-bit samples libsndfile
  // gives exactly only as floats.
  if (header.subtype() == sf::kFormatPcm16 && header.majorType() != 0x110000) {
    bytesPerSample = 2;
    sampleKind = 2;
  } else {
    bytesPerSample = 4;
    sampleKind = 6;
  }
  if (!isFloat()) handle->setNormalizeFloat(true);

  logInfo("File opened: " + path);
  logInfo("Sample Rate: " + std::to_string(header.sampleRate));
  logInfo("Frames: " + std::to_string(header.frames));
  logInfo("Channels: " + std::to_string(header.channels));
  logInfo("Format: " + std::to_string(header.format));
  logInfo("Sections: " + std::to_string(header.sections));
  logInfo(std::string("Seekable: ") + (header.seekable ? "TRUE" : "FALSE"));

  const std::string unusable = unusableHeaderText(path, header);
  if (!unusable.empty()) {
    closeHandle();
    throw AudioFileException(unusable);
  }
  sequential_ = !seeksExactly(header);
  std::string decodeError;
  decoded_ = !frameCountExact(header, fileSizeOnDisk(path));
  if (decoded_) {
    // Compressed or damaged streams: the length is what the decoder gives, counted once per
    // file (a media pool load of the same file counts it too).
    const DecodedLength known = knownDecodedLength(path);
    int64_t counted = known.frames;
    bool damaged = known.damaged;
    if (counted < 0) {
      counted = countFileFrames(path, handle, header.channels, kMaxFileFrames, progress, &damaged);
      if (counted == 0) decodeError = handle->errorText();
      if (counted < 0) {
        closeHandle();
        throw AudioFileException("Opening " + path + " was cancelled");
      }
      filePosition_ = static_cast<uint64_t>(counted);
    }
    // A stream that decodes to another length than its header gives is damaged: its frames
    // are read in order, as a whole-file load reads them, so both give the same samples.
    if (damaged || (counted != header.frames && header.frames > 0)) sequential_ = true;
    damage_ = cutStreamText(path, header, header.frames, counted);
    if (!damage_.empty()) logError(damage_);
    if (counted != header.frames) {
      logInfo("Frames decoded: " + std::to_string(counted));
      header.frames = counted;
    }
    if (!moveTo(0)) {
      closeHandle();
      throw AudioFileException(
          "Can not open file header: " + path + ": " +
          (lastOpenFailure().empty() ? std::string("it cannot be read again") : lastOpenFailure()));
    }
  }
  if (header.frames > kMaxFileFrames) {
    closeHandle();
    throw AudioFileException(tooLongText(path, header.frames));
  }

  // No block is longer than the file.
  const double wanted = std::floor(blockMs * 0.001 * header.sampleRate);
  const int64_t frameTotal = std::max<int64_t>(header.frames, 0);
  blockSize = static_cast<uint32_t>(std::min<double>(wanted, static_cast<double>(frameTotal)));
  streamer->addFileToOpenReadList(path);
  inList_ = true;
  overlap_ = overlap + kOverlapGuard;
  flags_ = flags;
  const uint64_t planeFrames = static_cast<uint64_t>(overlap_) + blockSize;
  if (overlap > UINT32_MAX - kOverlapGuard || planeFrames * bytesPerSample > UINT32_MAX) {
    closeHandle();
    throw AudioFileException("Error opening file header: " + path);
  }
  planeFrames_ = static_cast<uint32_t>(planeFrames);
  planeBytes_ = planeFrames_ * bytesPerSample;

  // A file that gives no frame is refused in the words of the media pool's refusal.
  if (header.frames == 0 && !decoded_) {
    closeHandle();
    throw AudioFileException(emptyHeaderText(path));
  }
  if (header.frames <= 0 || blockSize == 0) {
    if (decodeError.empty() && handle && header.frames == 0) {
      // The length came from an earlier count: one read gives the decoder's reason again.
      std::vector<float> probe(static_cast<size_t>(kDecodePiece) *
                               static_cast<size_t>(std::max(header.channels, 1)));
      handle->readFloatFrames(probe.data(), kDecodePiece);
      decodeError = handle->errorText();
    }
    const std::string reason = decodeError;
    closeHandle();
    throw AudioFileException(noAudioDecodedText(path, reason));
  }
  const uint64_t frames = static_cast<uint64_t>(header.frames);
  const uint64_t blocks = frames / blockSize + (frames % blockSize ? 1 : 0);
  blockCount_ = static_cast<uint32_t>(blocks);
  slots_.reset(new BlockSlot[blockCount_]);
  for (uint32_t i = 0; i < blockCount_; ++i) slots_[i].index = i;

  if (blockCount_ > 1 && (flags & kPreloadLast)) {
    // Read in order, the last block is reached by decoding the whole file before it.
    if (sequential_) noteInOrderDecode(path);
    if (progress) openProgress_ = &progress;
    readBuffer(static_cast<uint64_t>(blockCount_ - 1) * blockSize, true, true);
    openProgress_ = nullptr;
    if (openCancelled_) {
      abandon();
      throw AudioFileException("Opening " + path + " was cancelled");
    }
  }
  if (flags & kPreloadFirst) readBuffer(0, true, true);
}

bool StreamedAudioFileRead::openDecodes(const std::string& path, int64_t* estimate) {
  AudioFileHeader h;
  h.clear();
  AudioFileHandle* handle = OpenHeader(path, &h, kOpenStreamRead);
  if (!handle) return false;  // refused at once by the open itself
  KVAF::Factory::instance()->close(handle);
  const DecodedLength known = knownDecodedLength(path);
  if (estimate) *estimate = known.frames >= 0 ? known.frames : std::max<int64_t>(h.frames, 0);
  if (frameCountExact(h, fileSizeOnDisk(path))) return !seeksExactly(h);
  if (known.frames < 0) return true;
  // As the constructor decides: a stream that decodes to another length than its header's is
  // damaged and read in order.
  return !seeksExactly(h) || known.damaged || (known.frames != h.frames && h.frames > 0);
}

void StreamedAudioFileRead::abandon() {
  freeBuffers();
  alignedFreeIfSet(deinterleave_);
  deinterleave_ = nullptr;
  closeHandle();
}

// Opens the file again at its first frame (under ioLock_).
bool StreamedAudioFileRead::reopen() {
  AudioFileHeader fresh;
  fresh.clear();
  AudioFileHandle* again = OpenHeader(path_, &fresh, kOpenStreamRead);
  if (!again) return false;
  if (!isFloat()) again->setNormalizeFloat(true);
  if (handle) KVAF::Factory::instance()->close(handle);
  handle = again;
  filePosition_ = 0;
  dropPiece();
  return true;
}

// Puts the read position on a frame (under ioLock_); false when it cannot be reached.
bool StreamedAudioFileRead::moveTo(uint64_t frame) {
  if (frame == filePosition_) return true;
  // A decoder is started afresh for the first frame rather than sought back: after seeks, a
  // damaged stream decodes differently than it does from its opening, as a whole-file load
  // reads it.
  if (frame == 0 && decoded_) return reopen();
  if (!sequential_) {
    dropPiece();
    if (handle->seek(static_cast<int64_t>(frame), SEEK_SET) != -1) {
      filePosition_ = frame;
      return true;
    }
    // A back end that cannot seek after all: from now on the file is read in order.
    logError("Streamer::doRead seek error");
    sequential_ = true;
    if (!reopen()) return false;
  }
  if (frame < filePosition_ && !reopen()) return false;
  skip_.resize(static_cast<size_t>(kDecodePiece) * static_cast<size_t>(header.channels));
  uint64_t told = filePosition_;
  while (filePosition_ < frame) {
    const uint64_t n = std::min<uint64_t>(kDecodePiece, frame - filePosition_);
    if (readInterleavedFrames(skip_.data(), n) <= 0) return false;
    if (openProgress_ && filePosition_ - told >= 32 * kDecodePiece) {
      told = filePosition_;
      if (!(*openProgress_)(static_cast<int64_t>(filePosition_))) {
        openCancelled_ = true;
        return false;
      }
    }
  }
  return true;
}

void StreamedAudioFileRead::closeHandle() {
  if (handle) KVAF::Factory::instance()->close(handle);
  handle = nullptr;
  if (inList_) Streamer::instance()->removeFileFromOpenReadList(path_);
  inList_ = false;
}

StreamedAudioFileRead::~StreamedAudioFileRead() {
  alignedFreeIfSet(deinterleave_);
  deinterleave_ = nullptr;
  const uint64_t under = g_underflows.exchange(0);
  if (under != 0) logError("StrmUnderFlow: " + std::to_string(under));
  closeHandle();
  freeBuffers();
}

uint8_t* StreamedAudioFileRead::plane(StreamBlock* block, uint32_t channel) const {
  return static_cast<uint8_t*>(block->data) + static_cast<size_t>(channel) * planeBytes_;
}

uint32_t StreamedAudioFileRead::slotState(uint32_t index) const {
  return index < blockCount_ ? slots_[index].state.load() : BlockSlot::kAbsent;
}

bool StreamedAudioFileRead::slotHasBlock(uint32_t index) {
  if (index >= blockCount_) return false;
  LoggedLock g(fileLock_, "StreamedAudioFileRead::slotHasBlock MutexLocker FAILED!");
  return slots_[index].block != nullptr;
}

// Reads count interleaved frames at filePosition_, in the blocks' sample form (under ioLock_).
// The decoder is asked only for pieces that end on multiples of kDecodePiece: what a damaged
// stream gives depends on where the requests end, and a whole-file load asks for the same
// pieces. Frames of a piece beyond the request wait for the next read. The frames read.
int64_t StreamedAudioFileRead::readInterleavedFrames(void* out, uint64_t count) {
  const size_t frameBytes = static_cast<size_t>(header.channels) * bytesPerSample;
  auto* dst = static_cast<uint8_t*>(out);
  uint64_t total = 0;
  while (total < count) {
    if (pieceUsed_ < pieceFrames_) {
      const uint64_t n = std::min<uint64_t>(count - total, pieceFrames_ - pieceUsed_);
      std::memcpy(dst + total * frameBytes, piece_.data() + size_t(pieceUsed_) * frameBytes,
                  n * frameBytes);
      pieceUsed_ += static_cast<uint32_t>(n);
      total += n;
      filePosition_ += n;
      continue;
    }
    const int64_t want = kDecodePiece - static_cast<int64_t>(filePosition_ % kDecodePiece);
    piece_.resize(static_cast<size_t>(kDecodePiece) * frameBytes);
    int64_t got = bytesPerSample == 2
                      ? handle->readShortFrames(reinterpret_cast<int16_t*>(piece_.data()), want)
                      : handle->readFloatFrames(reinterpret_cast<float*>(piece_.data()), want);
    if (got <= 0) break;
    pieceFrames_ = static_cast<uint32_t>(std::min(got, want));
    pieceUsed_ = 0;
  }
  return static_cast<int64_t>(total);
}

void StreamedAudioFileRead::dropPiece() { pieceFrames_ = pieceUsed_ = 0; }

// Reads count frames from file frame start into every channel's plane at
// planeOffset (under ioLock_). Gives the frames read.
int64_t StreamedAudioFileRead::readFrames(uint64_t start, uint64_t count, StreamBlock* block,
                                          uint32_t planeOffset) {
  if (count == 0) return 0;
  // A block is read from its own frames or not at all.
  if (!moveTo(start)) {
    logError("Streamer::doRead cannot reach frame " + std::to_string(start) + " of " + path_);
    return 0;
  }
  const uint32_t channels = static_cast<uint32_t>(header.channels);
  int64_t got = 0;
  if (channels == 1) {
    uint8_t* dst = plane(block, 0) + static_cast<size_t>(planeOffset) * bytesPerSample;
    got = readInterleavedFrames(dst, count);
  } else {
    const size_t needed = static_cast<size_t>(channels) * planeFrames_;
    if (!deinterleave_ || deinterleaveCount_ < needed) {
      if (!deinterleave_) {
        logInfo("Creating deint buffsize:" + std::to_string(needed));
      } else {
        logInfo("Increassing deint buffsize from: " + std::to_string(deinterleaveCount_) +
                " to:" + std::to_string(needed));
      }
      void* grown = alignedAlloc(needed * 4);
      if (!grown) {
        logError("alloc buffer: out of virtual memory??");
        return 0;
      }
      alignedFreeIfSet(deinterleave_);
      deinterleave_ = grown;
      deinterleaveCount_ = needed;
    }
    if (bytesPerSample == 2) {
      auto* src = static_cast<int16_t*>(deinterleave_);
      got = readInterleavedFrames(src, count);
      for (uint32_t c = 0; c < channels; ++c) {
        auto* dst = reinterpret_cast<int16_t*>(plane(block, c)) + planeOffset;
        for (int64_t f = 0; f < got; ++f) dst[f] = src[f * channels + c];
      }
    } else {
      auto* src = static_cast<float*>(deinterleave_);
      got = readInterleavedFrames(src, count);
      for (uint32_t c = 0; c < channels; ++c) {
        auto* dst = reinterpret_cast<float*>(plane(block, c)) + planeOffset;
        for (int64_t f = 0; f < got; ++f) dst[f] = src[f * channels + c];
      }
    }
  }
  return got;
}

// The overlap of a block holds the overlap frames before its start, taken
// cyclically (so block 0's overlap is the end of the file).
void StreamedAudioFileRead::fillOverlapFromFile(StreamBlock* block, uint64_t start) {
  const int64_t frames = header.frames;
  int64_t k = 0;
  while (k < overlap_) {
    int64_t frame = (static_cast<int64_t>(start) - overlap_ + k) % frames;
    if (frame < 0) frame += frames;
    const int64_t len = std::min<int64_t>(overlap_ - k, frames - frame);
    const int64_t got = readFrames(static_cast<uint64_t>(frame), static_cast<uint64_t>(len), block,
                                   static_cast<uint32_t>(k));
    if (got <= 0) break;
    k += got;
  }
}

// A file of one block: its overlap repeats its own frames.
void StreamedAudioFileRead::fillOverlapCyclic(StreamBlock* block) {
  const int64_t valid = block->validFrames;
  for (uint32_t c = 0; c < block->channels; ++c) {
    uint8_t* p = plane(block, c);
    for (int64_t k = 0; k < overlap_; ++k) {
      int64_t src = (valid - overlap_ + k) % valid;
      if (src < 0) src += valid;
      std::memcpy(p + k * bytesPerSample, p + (overlap_ + src) * bytesPerSample, bytesPerSample);
    }
  }
}

StreamBlock* StreamedAudioFileRead::loadBlock(uint32_t i, bool keep, bool handOut) {
  LoggedLock io(ioLock_, "StreamedAudioFileRead::loadBlock ioLock FAILED!");
  BlockSlot& slot = slots_[i];
  const bool single = blockCount_ == 1;
  const uint32_t prev = i > 0 ? i - 1 : blockCount_ - 1;
  bool prevPresent = false;
  {
    LoggedLock g(fileLock_, "Streamer::Entry::IO_READ MutexLocker FAILED!");
    if (!g) return nullptr;
    if (slot.block) {
      if (keep) slot.keep.store(true);
      if (handOut) slot.users.fetch_add(1);
      return slot.block;
    }
    if (isClosing() && !handOut) return nullptr;
    prevPresent = !single && slots_[prev].block != nullptr;
  }

  const uint32_t channels = static_cast<uint32_t>(header.channels);
  auto* block = new (std::nothrow) StreamBlock();
  const size_t dataBytes = static_cast<size_t>(channels) * planeBytes_;
  void* data = block ? alignedAlloc(dataBytes) : nullptr;
  if (data) std::memset(data, 0, dataBytes);
  if (!data) {
    delete block;
    logError("alloc buffer: out of virtual memory??");
    return nullptr;
  }
  block->data = data;
  block->bytes = static_cast<uint64_t>(channels) * planeBytes_;
  block->blockFrames = blockSize;
  block->bytesPerSample = bytesPerSample;
  block->channels = channels;
  block->overlap = overlap_;

  const uint64_t start = static_cast<uint64_t>(i) * blockSize;
  // A block whose overlap begins inside the last overlap frames read takes those from there and
  // reads on from where the last read ended, so that reading in order never goes back (a seek
  // into a damaged stream lands elsewhere than reading in order reaches, and a file read in
  // order goes back by opening it again and decoding every frame up to the one asked for: a
  // cursor that skips blocks shorter than the overlap would decode the file again per block).
  const uint64_t held =
      i > 0 && !prevPresent && tailValid_ && tailEnd_ <= start && start - tailEnd_ < overlap_
          ? overlap_ - (start - tailEnd_)
          : 0;
  const bool fromTail = held == overlap_;
  const bool fromFile = i > 0 && !prevPresent && start >= overlap_ && !fromTail;
  int64_t valid;
  if (fromFile) {
    const size_t from = static_cast<size_t>(overlap_ - held) * bytesPerSample;
    const size_t bytes = static_cast<size_t>(held) * bytesPerSample;
    const size_t tailBytes = static_cast<size_t>(overlap_) * bytesPerSample;
    for (uint32_t c = 0; c < channels && held > 0; ++c)
      std::memcpy(plane(block, c), tail_.data() + c * tailBytes + from, bytes);
    const uint64_t first = start - overlap_ + held;
    const int64_t got =
        readFrames(first, blockSize + overlap_ - held, block, static_cast<uint32_t>(held));
    valid = std::max<int64_t>(got + static_cast<int64_t>(held) - overlap_, 0);
  } else {
    valid = readFrames(start, blockSize, block, overlap_);
  }
  block->startFrame = start;
  block->blockIndex = i;
  block->validFrames = static_cast<uint32_t>(valid);
  if (valid == 0) {
    alignedFreeIfSet(block->data);
    delete block;
    logError("Streamer::doRead no frames read for block " + std::to_string(i) + " of " + path_);
    return nullptr;
  }

  if (!fromFile && overlap_ > 0) {
    bool copied = false;
    if (single) {
      fillOverlapCyclic(block);
      copied = true;
    } else if (fromTail) {
      const size_t bytes = static_cast<size_t>(overlap_) * bytesPerSample;
      for (uint32_t c = 0; c < channels; ++c)
        std::memcpy(plane(block, c), tail_.data() + c * bytes, bytes);
      copied = true;
    } else {
      LoggedLock g(fileLock_, "Streamer::Entry::IO_READ MutexLocker FAILED!");
      StreamBlock* p = g ? slots_[prev].block : nullptr;
      if (p) {
        for (uint32_t c = 0; c < channels; ++c) {
          std::memcpy(plane(block, c),
                      plane(p, c) + static_cast<size_t>(p->validFrames) * bytesPerSample,
                      static_cast<size_t>(overlap_) * bytesPerSample);
        }
        copied = true;
      }
    }
    if (!copied) fillOverlapFromFile(block, start);
  }

  if (overlap_ > 0) {
    // The overlap frames that end where this block ends, for the block after it.
    const size_t bytes = static_cast<size_t>(overlap_) * bytesPerSample;
    tail_.resize(bytes * channels);
    for (uint32_t c = 0; c < channels; ++c)
      std::memcpy(tail_.data() + c * bytes,
                  plane(block, c) + static_cast<size_t>(block->validFrames) * bytesPerSample,
                  bytes);
    tailEnd_ = start + block->validFrames;
    tailValid_ = true;
  }

  LoggedLock g(fileLock_, "Streamer::Entry::IO_READ MutexLocker FAILED!");
  if (!g) {
    alignedFreeIfSet(block->data);
    delete block;
    return nullptr;
  }
  slot.block = block;
  slot.state.store(BlockSlot::kInMemory);
  if (keep) slot.keep.store(true);
  if (handOut) slot.users.fetch_add(1);
  return block;
}

void StreamedAudioFileRead::requestBlock(uint32_t index) {
  BlockSlot& slot = slots_[index];
  slot.state.store(BlockSlot::kRequested);
  IORequest* r = IORequest::createBlockRequest(this, IORequest::kRead, index);
  if (!r) {
    slot.state.store(BlockSlot::kAbsent);
    return;
  }
  Streamer::instance()->addToRequestQueue(r);
}

StreamBlock* StreamedAudioFileRead::readBuffer(uint64_t position, bool blocking, bool keep) {
  const uint64_t i = blockSize ? position / blockSize : 0;
  if (i >= blockCount_) {
    logError("StreamedAudioFileRead::readBuffer request out of bound!" +
             std::to_string(i * blockSize) + " id:" + std::to_string(i));
    return nullptr;
  }
  const uint32_t index = static_cast<uint32_t>(i);
  BlockSlot& slot = slots_[index];
  if (blocking) {
    {
      LoggedLock g(fileLock_, "StreamedAudioFileRead::readBuffer MutexLocker FAILED!");
      if (!g) return nullptr;
      if (slot.block) {
        if (keep) slot.keep.store(true);
        slot.users.fetch_add(1);
        return slot.block;
      }
    }
    return loadBlock(index, keep, true);
  }

  // Real time: never wait for the table while the streamer works on it.
  if (!fileLock_.tryLock()) return nullptr;
  StreamBlock* result = slot.block;
  if (result) {
    slot.users.fetch_add(1);
    const uint32_t next = index + 1;
    if (static_cast<uint64_t>(next) * blockSize < static_cast<uint64_t>(header.frames) &&
        next < blockCount_ && !slots_[next].block &&
        slots_[next].state.load() == BlockSlot::kAbsent) {
      requestBlock(next);
    }
  } else if (slot.state.load() == BlockSlot::kAbsent) {
    requestBlock(index);
  }
  fileLock_.unlock();
  return result;
}

void StreamedAudioFileRead::returnBuffer(StreamBlock* block, bool freeNow) {
  if (!block || block->blockIndex >= blockCount_) return;
  const uint32_t i = block->blockIndex;
  BlockSlot& slot = slots_[i];
  if (slot.keep.load() || !(flags_ & kFreeOnReturn)) {
    slot.users.fetch_sub(1);
    return;
  }
  if (freeNow) {
    LoggedLock g(fileLock_, "Streamer::returnBuffer MutexLocker FAILED!");
    if (!g) return;
    if (slot.users.fetch_sub(1) <= 1 && slot.block == block) freeBlock(i);
    return;
  }
  slot.users.fetch_sub(1);
  if (slot.state.load() == BlockSlot::kInMemory) {
    IORequest* r = IORequest::createBlockRequest(this, IORequest::kFree, i);
    if (r) Streamer::instance()->addToRequestQueue(r);
  }
}

void StreamedAudioFileRead::freeBlock(uint32_t i) {
  BlockSlot& slot = slots_[i];
  if (slot.block) {
    alignedFreeIfSet(slot.block->data);
    delete slot.block;
  }
  slot.block = nullptr;
  slot.users.store(0);
  slot.state.store(BlockSlot::kAbsent);
}

void StreamedAudioFileRead::processRequest(IORequest* request) {
  if (request->blockIndex >= blockCount_) return;
  if (request->kind == IORequest::kRead) {
    loadBlock(request->blockIndex, false, false);
    return;
  }
  if (request->kind == IORequest::kFree) {
    LoggedLock g(fileLock_, "Streamer::Entry::IO_READ MutexLocker FAILED!");
    if (!g) return;
    BlockSlot& slot = slots_[request->blockIndex];
    // A block handed out again since its user gave it back stays.
    if (slot.block && !slot.keep.load() && slot.users.load() <= 0) freeBlock(request->blockIndex);
  }
}

void StreamedAudioFileRead::freeBuffers() {
  if (!slots_) return;
  for (uint32_t i = 0; i < blockCount_; ++i) freeBlock(i);
  slots_.reset();
  blockCount_ = 0;
}

void StreamedAudioFileRead::startCursor(StreamCursor& c) {
  if (c.current) returnBuffer(c.current, c.offline);
  c.current = readBuffer(0, c.offline, false);
  if (c.current) {
    const uint32_t n = std::min<uint32_t>(channelCount(), StreamCursor::kMaxChannels);
    for (uint32_t ch = 0; ch < n; ++ch) c.sources[ch] = plane(c.current, ch);
  }
  if (bytesPerSample == 2) {
    c.copy = &copyInt16;
    c.interpolate = &interpolateInt16;
  } else {
    c.copy = &copyFloat;
    c.interpolate = &interpolateFloat;
  }
}

bool StreamedAudioFileRead::readCursor(StreamCursor& c, uint32_t n) {
  if (!slots_ || !c.copy) return false;
  if (!(c.speed >= 0.0f) || !std::isfinite(c.position) || std::isinf(c.speed)) {
    silence(c, 0, n);  // reverse or broken speeds are not played
    return false;
  }
  const double a = c.position;
  const double s = c.speed;
  const double F = static_cast<double>(header.frames);
  const double B = blockSize;
  const double e = n * s;
  uint32_t l;
  uint32_t h = n;
  double m;
  double next;
  bool result = true;
  if (a + 2 + e < F) {
    l = static_cast<uint32_t>(static_cast<uint64_t>(a + 2 + e) / blockSize);
    m = a - l * B + overlap_;
    next = a + e;
  } else if (c.loop) {
    l = 0;
    m = overlap_ - (F - a);
    next = a + e - F;
  } else {
    const double left = std::max(F - (a + 2), 0.0);
    uint64_t frames = s > 0 ? static_cast<uint64_t>(left / s) : n;
    frames = std::min<uint64_t>(frames, n) & ~uint64_t(3);
    h = static_cast<uint32_t>(frames);
    if (h == 0) {
      c.position = 0;
      silence(c, 0, n);
      return false;
    }
    l = blockCount_ > 0 ? blockCount_ - 1 : 0;
    m = a - l * B + overlap_;
    silence(c, h, n);
    next = 0;
    result = false;
  }
  if (l >= blockCount_) l = blockCount_ - 1;

  if (!c.current || c.current->blockIndex != l) {
    StreamBlock* b = readBuffer(static_cast<uint64_t>(l) * blockSize, c.offline, false);
    if (c.current) returnBuffer(c.current, c.offline);
    c.current = nullptr;
    if (!b) {
      g_underflows.fetch_add(1, std::memory_order_relaxed);
      return (flags_ & kPlayThroughUnderflow) != 0;
    }
    c.current = b;
    const uint32_t nc = std::min<uint32_t>(channelCount(), StreamCursor::kMaxChannels);
    for (uint32_t ch = 0; ch < nc; ++ch) c.sources[ch] = plane(b, ch);
  }

  // Keep every read inside the plane whatever the caller's speed and
  // position: the interpolator reads one frame back and two ahead.
  const bool interpolating = s != 1.0;
  const double lowest = interpolating ? 1.0 : 0.0;
  const double top = static_cast<double>(planeFrames_) - (interpolating ? 3.0 : 1.0);
  if (!(m >= lowest)) m = lowest;
  uint32_t fit = h;
  if (h > 0 && m + (h - 1) * s > top) {
    if (top < m)
      fit = 0;
    else if (s > 0)
      fit = std::min<uint32_t>(h, static_cast<uint32_t>((top - m) / s) + 1);
  }
  if (fit < h) silence(c, fit, h);
  const uint64_t channels = std::min<uint64_t>(c.channelCount, channelCount());
  for (uint64_t ch = 0; ch < channels && ch < StreamCursor::kMaxChannels; ++ch) {
    if (!c.outputs[ch] || !c.sources[ch]) continue;
    if (interpolating)
      c.interpolate(c.sources[ch], c.outputs[ch], fit, m, c.speed);
    else
      c.copy(c.sources[ch], c.outputs[ch], fit, static_cast<int64_t>(m));
  }
  c.position = next;
  return result;
}

}  // namespace korvane
