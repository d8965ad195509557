/*
 * Collects interleaved samples into a request buffer and passes full buffers to the streamer,
 * whose thread calls processRequest to put them in the file. The writing thread owns current_ and
 * fill_ until handIn gives the request away. After each write the streamer thread refills spares_,
 * from which nextRequest takes the next buffer, so those slots are atomic. Direct writes skip the
 * queue but first drain it. Errors from either thread end up in writeError_.
 */
#include "media/streamed_write.h"

#include <cstdio>
#include <cstring>

#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

int audioFileFormatForPath(const std::string& path) {
  std::string ext;
  fileExtensionOf(path, ext, true);
  if (ext == "aif" || ext == "aiff") return kFileAiff;
  if (ext == "flac") return kFileFlac;
  if (ext == "w64") return kFileW64;
  return kFileWav;
}

int recordingFormatWord(int fileFormat, int wavMode, int bits, int channels) {
  int major;
  switch (fileFormat) {
    case kFileAiff:
      major = sf::kFormatAiff;
      break;
    case kFileFlac:
      major = sf::kFormatFlac;
      if (bits == 32) bits = 24;
      break;
    case kFileW64:
      major = sf::kFormatW64;
      break;
    default:
      // Mode 1 goes by both limits: 16 bits in stereo stays plain WAV, while 24 bits in stereo or
      // 16 bits in 3 channels becomes WAVEX.
      if (wavMode == 2)
        major = sf::kFormatWavex;
      else if (wavMode == 1)
        major = bits < 24 && channels < 3 ? sf::kFormatWav : sf::kFormatWavex;
      else
        major = sf::kFormatWav;
      break;
  }
  int sub = 0;
  if (bits == 16)
    sub = sf::kFormatPcm16;
  else if (bits == 24)
    sub = sf::kFormatPcm24;
  else if (bits == 32)
    sub = sf::kFormatFloat;
  return major | sub;
}

StreamedAudioFileWrite* StreamedAudioFileWrite::create(const std::string& path, int fileFormat,
                                                       int wavMode, unsigned sampleRate, int bits,
                                                       unsigned channels, bool append) {
  return new StreamedAudioFileWrite(path, fileFormat, wavMode, sampleRate, bits, channels,
                                    kSecondsPerRequest, append);
}

StreamedAudioFileWrite::StreamedAudioFileWrite(const std::string& path, int fileFormat, int wavMode,
                                               unsigned sampleRate, int bits, unsigned channels,
                                               int secondsPerRequest, bool append)
    : AudioFile(path, path) {
  bytesPerSample = 4;
  header.clear();
  header.sampleRate = static_cast<int32_t>(sampleRate);
  header.channels = static_cast<int32_t>(channels);
  header.format = recordingFormatWord(fileFormat, wavMode, bits, static_cast<int>(channels));
  if (fileFormat != kFileAiff && fileFormat != kFileFlac && fileFormat != kFileW64) {
    logInfo(path + (header.majorType() == sf::kFormatWavex ? " writing WAVEFORMATEXTENSIBLE"
                                                           : " writing WAVEFORMATEX"));
  }
  // Repeats the FLAC reduction made in recordingFormatWord, so a 32-bit FLAC recording counts as
  // integer samples when normalisation is chosen below.
  const int effectiveBits = fileFormat == kFileFlac && bits == 32 ? 24 : bits;

  handle = OpenHeader(path, &header, append ? kOpenReadWrite : kOpenWrite);
  if (!handle) throw AudioFileException("Can not open file for writing : " + path);
  if (effectiveBits != 32) handle->setNormalizeFloat(true);
  handle->command(sf::kSetUpdateHeaderAuto, nullptr, 1);

  // Counted in samples, not frames: 2 channels at 48000 Hz for 2 seconds give 192000 samples, or
  // 768000 bytes. The casts make the product 64 bits wide.
  const uint64_t capacity =
      static_cast<uint64_t>(channels) * sampleRate * static_cast<uint64_t>(secondsPerRequest);
  // The cap keeps blockSize times 4 bytes within 32 bits, the limit getWriteRequest sets.
  blockSize = capacity > UINT32_MAX / 4 ? UINT32_MAX / 4 : static_cast<uint32_t>(capacity);
  // A block size of 0 would leave write() handing in empty requests without ever advancing.
  if (blockSize == 0) blockSize = channels ? channels : 1;

  Streamer* streamer = Streamer::instance();
  // Listed only once the file is open, so the throw above leaves no entry behind.
  streamer->addFileToOpenWriteList(path);
  current_ = IORequest::getWriteRequest(this, blockSize);
  refillSpares();
  fill_ = 0;
  if (append) handle->seek(header.frames, SEEK_SET);
}

// Samples still in current_ are discarded here, not written. Streamer::closeFile calls
// flushPending and lets the queue run before the file is deleted.
StreamedAudioFileWrite::~StreamedAudioFileWrite() {
  if (handle) KVAF::Factory::instance()->close(handle);
  handle = nullptr;
  Streamer::instance()->removeFileFromOpenWriteList(path_);
  IORequest::destroy(current_);
  current_ = nullptr;
  for (std::atomic<IORequest*>& slot : spares_) {
    if (IORequest* r = slot.exchange(nullptr, std::memory_order_acq_rel)) {
      if (!IORequest::release(r)) IORequest::destroy(r);
    }
  }
}

void StreamedAudioFileWrite::refillSpares() {
  for (std::atomic<IORequest*>& slot : spares_) {
    if (slot.load(std::memory_order_acquire) != nullptr) continue;
    IORequest* r = IORequest::getWriteRequest(this, blockSize);
    // Null also comes back once the file is closing, so there is no point in trying the other
    // slots.
    if (r == nullptr) return;
    IORequest* expected = nullptr;
    // If another thread filled the slot since the load, its request stays and this one goes back
    // to the pool.
    if (!slot.compare_exchange_strong(expected, r, std::memory_order_acq_rel)) {
      if (!IORequest::release(r)) IORequest::destroy(r);
    }
  }
}

IORequest* StreamedAudioFileWrite::nextRequest() {
  for (std::atomic<IORequest*>& slot : spares_) {
    // The exchange empties the slot in the same step, so a spare cannot be handed out twice.
    if (IORequest* r = slot.exchange(nullptr, std::memory_order_acq_rel)) {
      r->count = blockSize;
      return r;
    }
  }
  return IORequest::getWriteRequest(this, blockSize);
}

// Counts samples, not frames. One message covers a whole run of drops; write() rearms it when it
// gets a request again.
void StreamedAudioFileWrite::drop(uint32_t count) {
  dropped_.fetch_add(count, std::memory_order_relaxed);
  writeError_.store(true, std::memory_order_release);
  if (!dropLogged_) {
    dropLogged_ = true;
    logError("StreamedAudioFileWrite: no write buffer, samples dropped from " + path_);
  }
}

// Needs a non-null current_. The count is set to what was filled, as a request may leave before it
// is full. Once queued it belongs to the streamer, so the pointer is cleared.
void StreamedAudioFileWrite::handIn() {
  current_->count = static_cast<uint32_t>(fill_);
  Streamer::instance()->addToRequestQueue(current_);
  current_ = nullptr;
  fill_ = 0;
}

void StreamedAudioFileWrite::writeNow(const float* samples, uint32_t count) {
  if (!handle) return;
  const int64_t written = handle->writeFloatSamples(samples, count);
  if (written != static_cast<int64_t>(count)) {
    writeError_.store(true, std::memory_order_release);
    logErrorf("StreamedAudioFileWrite: wrote %lld of %u samples to %s",
              static_cast<long long>(written), count, path_.c_str());
  }
}

void StreamedAudioFileWrite::write(const float* samples, uint32_t count, bool direct) {
  if (direct) {
    // Whatever was queued earlier goes to the file first.
    if (current_ && fill_ > 0) handIn();
    // Waiting for the queue also keeps the streamer thread off the handle while this thread
    // writes.
    if (pendingRequests() > 0) Streamer::instance()->waitForFile(this);
    writeNow(samples, count);
    return;
  }
  while (count > 0) {
    if (current_ && fill_ >= blockSize) handIn();
    if (!current_) {
      current_ = nextRequest();
      fill_ = 0;
      if (!current_) {
        drop(count);
        return;
      }
      dropLogged_ = false;
    }
    const uint32_t room = static_cast<uint32_t>(blockSize - fill_);
    // A call that does not fit behind earlier samples starts a new request instead of being split.
    // With a block of 192000 and 191500 filled, 1024 more samples send the request off at 191500
    // and go to the front of the next.
    if (count > room && fill_ > 0) {
      handIn();
      continue;
    }
    // Only a call larger than a whole block is cut, and then into an empty request.
    const uint32_t n = count < room ? count : room;
    std::memcpy(static_cast<float*>(current_->data) + fill_, samples, n * sizeof(float));
    fill_ += n;
    samples += n;
    count -= n;
  }
}

void StreamedAudioFileWrite::processRequest(IORequest* request) {
  if (request->kind != IORequest::kWrite || !request->data) return;
  writeNow(static_cast<const float*>(request->data), request->count);
  // The streamer thread may allocate: it makes the next spares ready for the writing thread.
  refillSpares();
}

// Leaves current_ null, so a later write() has to fetch a new request.
void StreamedAudioFileWrite::flushPending() {
  if (current_ && fill_ > 0) handIn();
}

uint64_t StreamedAudioFileWrite::fileLength() {
  if (!handle) return 0;
  sf::EmbedFileInfo info{0, 0};
  handle->command(sf::kGetEmbedFileInfo, &info, sizeof(info));
  return info.length > 0 ? static_cast<uint64_t>(info.length) : 0;
}

}  // namespace korvane
