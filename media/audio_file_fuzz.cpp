/*
 * Saves a byte string as a file and drives the media pool or the streamed reader over it from open
 * to close. Both entry points follow one path: write the file, open it, read what it holds, give
 * the reader or pool entry back, delete the file. A process uses one file name per extension, so
 * two calls with the same extension must not overlap.
 */
#include "media/audio_file_fuzz.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/streamed_read.h"

namespace korvane {

namespace {

// One private folder per process for the file the bytes are saved as, removed at exit.
char g_folder[] = "/tmp/zimble-audio-fuzz-XXXXXX";

// rmdir takes away an empty folder only, so each entry point has to delete its input on every way
// out.
void removeFolder() { rmdir(g_folder); }

// The static runs mkdtemp once, and mkdtemp writes the final name over the X characters in
// g_folder. If that fails, the files go straight into /tmp, where the process id in the file name
// keeps processes apart.
const char* fuzzFolder() {
  static const bool made = [] {
    if (!mkdtemp(g_folder)) return false;
    std::atexit(removeFolder);
    return true;
  }();
  return made ? g_folder : "/tmp";
}

std::string saveAs(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string path =
      std::string(fuzzFolder()) + "/input" + std::to_string(getpid()) + "." + extension;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return std::string();
  // An empty input still leaves a file of 0 bytes, so that case reaches the readers too.
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace

size_t fuzzAudioFilePool(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string path = saveAs(data, size, extension);
  if (path.empty()) return 0;
  MediaPool* pool = MediaPool::instance();
  size_t frames = 0;
  if (pool->load(path) == MediaPool::kLoaded) {
    if (KxAudioFile* file = pool->getAudioFile(path)) {
      frames = file->frameCount();
      // Being volatile, the sum keeps the compiler from dropping the sample reads as unused.
      volatile double sum = 0;
      for (unsigned c = 0; c < file->channelCount(); ++c) {
        const double* d = file->channelData(c);
        // The guard samples on both sides belong to what a player may read.
        for (int64_t i = -2; i < static_cast<int64_t>(frames) + 39; ++i) sum = sum + d[i];
      }
    }
    pool->unload(path);
  }
  std::remove(path.c_str());
  return frames;
}

size_t fuzzAudioFileStreamed(const uint8_t* data, size_t size, const std::string& extension) {
  const std::string path = saveAs(data, size, extension);
  if (path.empty()) return 0;
  constexpr uint32_t kFlags =
      StreamedAudioFileRead::kPreloadFirst | StreamedAudioFileRead::kPreloadLast |
      StreamedAudioFileRead::kFreeOnReturn | StreamedAudioFileRead::kPlayThroughUnderflow;
  StreamedAudioFileRead* reader = nullptr;
  try {
    reader = new StreamedAudioFileRead(path, nullptr, nullptr, 20, 1, 64, kFlags);
  } catch (const AudioFileException&) {
    // The constructor threw, so there is no reader to close and only the file is left to remove.
    std::remove(path.c_str());
    return 0;
  }
  // Taken here because the reader is not touched again once closeFile has it.
  const size_t frames = reader->frameCount();
  for (uint32_t i = 0; i < reader->blockCount(); ++i) {
    StreamBlock* b = reader->readBuffer(uint64_t(i) * reader->framesPerBlock(), true, false);
    if (b) reader->returnBuffer(b, true);
  }
  StreamCursor cursor;
  cursor.offline = true;
  cursor.loop = true;
  cursor.speed = 1.5f;
  reader->startCursor(cursor);
  const uint32_t outputs = std::min<uint32_t>(reader->channelCount(), StreamCursor::kMaxChannels);
  std::vector<std::vector<double>> out(outputs, std::vector<double>(64));
  cursor.channelCount = outputs;
  for (uint32_t c = 0; c < outputs; ++c) cursor.outputs[c] = out[c].data();
  // At speed 1.5 a call for 64 output frames uses 96 source frames. With 1000 frames the loop
  // makes up to 12 calls, 1152 source frames, and so runs past the end and round the loop. The
  // bound is needed because a looping cursor need not stop by itself.
  for (size_t played = 0; played < frames + 128; played += 96) {
    if (!reader->readCursor(cursor, 64)) break;
  }
  // The cursor may still hold a block, which has to go back before the file is closed.
  if (cursor.current) reader->returnBuffer(cursor.current, true);
  Streamer::instance()->closeFile(reader, true);
  std::remove(path.c_str());
  return frames;
}

}  // namespace korvane
