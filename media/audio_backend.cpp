/*
 * Opens audio files through either of two shared libraries, libsndfile or KVAF, and hides which
 * one serves a file behind one handle type. Factory::load fetches the libraries first and fills
 * the process-wide KVAF entry table. OpenHeader then tries libsndfile, falls back to KVAF for some
 * modes, and tags the handle with the library that took the file. The read, write and seek methods
 * branch on that tag and return 0 where its library offers no such operation. A handle ends in
 * Factory::close, which closes the file and deletes the handle.
 */
#include "media/audio_backend.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstring>

#include "media/shared_library.h"
#include "runtime/log.h"

namespace korvane {

// Factory::load stores the resolved symbols by position in this list and assigns them by fixed
// index, so a change of order here must be made there too.
const char* const KvafEntries::kEntryNames[9] = {
    "Open", "Close", "Seek", "Reads", "Readi", "Readf", "Readd", "GetFormatInfo", "SetLogCallback"};

// One table for the whole process, created on the first call; callers get a reference, so what
// Factory::load writes is seen by every handle.
KvafEntries& kvafEntries() {
  static KvafEntries entries;
  return entries;
}

// Zeroes the whole object, loops included, so the type must stay free of members that plain zero
// bytes would break, such as strings or virtual functions.
void AudioFileHeader::clear() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }

// Finds the loop by its byte offset from the start of the header. The index is not checked here:
// callers stay below kMaxLoops.
AudioFileLoop& AudioFileHeader::loop(int i) {
  return reinterpret_cast<AudioFileLoop*>(reinterpret_cast<uint8_t*>(this) +
                                          offsetof(AudioFileHeader, loops))[i];
}

// Dropping const is harmless, since the other overload only computes an address and writes
// nothing.
const AudioFileLoop& AudioFileHeader::loop(int i) const {
  return const_cast<AudioFileHeader*>(this)->loop(i);
}

// ---------------------------------------------------------------------------
// Handle operations

namespace {
Sndfile& lib() { return *Sndfile::instance(); }
// Asks exists() first, so that the check does not reach for an instance when there is none.
bool sndfileReady() { return Sndfile::exists() && lib().isLoaded(); }
}  // namespace

int64_t AudioFileHandle::seek(int64_t frames, int whence) {
  if (kind == kSndfile) return lib().sf_seek(sndfileFile(), frames, whence);
  if (kind == kKvaf && kvafEntries().Seek) return kvafEntries().Seek(libraryHandle, frames, whence);
  return 0;
}

// Counts frames, not samples: 512 stereo frames need room for 1024 values in the buffer. The float
// and double readers count the same way.
int64_t AudioFileHandle::readShortFrames(int16_t* buffer, int64_t frames) {
  if (kind == kSndfile) return lib().sf_readf_short(sndfileFile(), buffer, frames);
  if (kind == kKvaf && kvafEntries().Reads)
    return kvafEntries().Reads(libraryHandle, buffer, frames);
  return 0;
}

int64_t AudioFileHandle::readFloatFrames(float* buffer, int64_t frames) {
  if (kind == kSndfile) return lib().sf_readf_float(sndfileFile(), buffer, frames);
  if (kind == kKvaf && kvafEntries().Readf)
    return kvafEntries().Readf(libraryHandle, buffer, frames);
  return 0;
}

int64_t AudioFileHandle::readDoubleFrames(double* buffer, int64_t frames) {
  if (kind == kSndfile) return lib().sf_readf_double(sndfileFile(), buffer, frames);
  if (kind == kKvaf && kvafEntries().Readd)
    return kvafEntries().Readd(libraryHandle, buffer, frames);
  return 0;
}

// Writing goes through libsndfile alone; a KVAF handle takes nothing and answers 0.
int64_t AudioFileHandle::writeFloatFrames(const float* frames, int64_t count) {
  if (kind == kSndfile) return lib().sf_writef_float(sndfileFile(), frames, count);
  return 0;
}

int64_t AudioFileHandle::writeDoubleFrames(const double* frames, int64_t count) {
  if (kind == kSndfile) return lib().sf_writef_double(sndfileFile(), frames, count);
  return 0;
}

// Here count is in samples over all channels, unlike the two frame writers: 512 stereo frames are
// 1024 samples.
int64_t AudioFileHandle::writeFloatSamples(const float* samples, int64_t count) {
  if (kind == kSndfile) return lib().sf_write_float(sndfileFile(), samples, count);
  return 0;
}

// Leaves out untouched when it returns false, which covers KVAF handles as well as files without
// loop information.
bool AudioFileHandle::getLoopInfo(HandleLoopInfo& out) {
  if (kind != kSndfile) return false;
  sf::LoopInfo info;
  std::memset(&info, 0, sizeof(info));
  if (lib().sf_command(sndfileFile(), sf::kGetLoopInfo, &info, sizeof(info)) != 1) return false;
  out.timeSigNumerator = info.timeSigNum;
  out.timeSigDenominator = info.timeSigDen;
  out.loopMode = info.loopMode;
  out.beats = info.numBeats;
  out.bpm = info.bpm;
  out.rootKey = info.rootKey;
  return true;
}

void AudioFileHandle::setNormalizeFloat(bool on) {
  // This command takes its on/off value in the size argument, with no data pointer.
  if (kind == kSndfile) lib().sf_command(sndfileFile(), sf::kSetNormFloat, nullptr, on ? 1 : 0);
}

int AudioFileHandle::command(int cmd, void* data, int size) {
  if (kind == kSndfile) return lib().sf_command(sndfileFile(), cmd, data, size);
  return 0;
}

// Empty means no text is to be had: another kind of handle, an unresolved function or no pending
// error.
std::string AudioFileHandle::errorText() {
  if (kind != kSndfile || !lib().sf_strerror || !lib().sf_error) return std::string();
  if (lib().sf_error(sndfileFile()) == 0) return std::string();  // "No Error."
  const char* text = lib().sf_strerror(sndfileFile());
  return text ? std::string(text) : std::string();
}

// ---------------------------------------------------------------------------
// Factory

namespace KVAF {

Factory::~Factory() {
  Sndfile::destroy();
  kvafEntries() = KvafEntries();
}

// Tries both libraries and succeeds when at least one is usable. KVAF counts as usable only with
// all nine entries resolved.
bool Factory::load(const std::string& kvafPath, const std::string& sndfilePath) {
  kvafModule = openSharedLibrary(kvafPath, LogKind::Info);
  kvafAvailable = kvafModule != nullptr;
  if (kvafModule) {
    logInfo("kvaf path:" + sharedLibraryPath(kvafModule));
    void* s[9];
    for (int i = 0; i < 9; ++i) {
      s[i] = dlsym(kvafModule, KvafEntries::kEntryNames[i]);
      // The loop goes on after a miss, so the log names each missing entry instead of just the
      // first.
      if (!s[i]) {
        logError(std::string("GetProcAddr failed for ") + KvafEntries::kEntryNames[i]);
        kvafAvailable = false;
      }
    }
    KvafEntries& e = kvafEntries();
    // Clears the table before filling it, so an incomplete library leaves no entries of an earlier
    // load behind.
    e = KvafEntries();
    if (kvafAvailable) {
      e.Open = reinterpret_cast<decltype(e.Open)>(s[0]);
      e.Close = reinterpret_cast<decltype(e.Close)>(s[1]);
      e.Seek = reinterpret_cast<decltype(e.Seek)>(s[2]);
      e.Reads = reinterpret_cast<decltype(e.Reads)>(s[3]);
      e.Readi = reinterpret_cast<decltype(e.Readi)>(s[4]);
      e.Readf = reinterpret_cast<decltype(e.Readf)>(s[5]);
      e.Readd = reinterpret_cast<decltype(e.Readd)>(s[6]);
      e.GetFormatInfo = reinterpret_cast<decltype(e.GetFormatInfo)>(s[7]);
    }
    // Does not depend on kvafAvailable: a library that lacks other entries still gets the log
    // callback.
    if (s[8]) {
      e.SetLogCallback = reinterpret_cast<decltype(e.SetLogCallback)>(s[8]);
      e.SetLogCallback(&kvafLogCallback);
    }
  }
  sndfileAvailable = Sndfile::instance()->load(sndfilePath);
  return kvafAvailable || sndfileAvailable;
}

// The handle is deleted whether or not the library reports success, so the caller must not use it
// again. The libraries signal success in opposite ways: sf_close with 0, KVAF's Close with
// nonzero.
bool Factory::close(AudioFileHandle* handle) {
  if (!handle) return false;
  bool ok = false;
  if (handle->kind == AudioFileHandle::kSndfile) {
    ok = Sndfile::instance()->sf_close(handle->sndfileFile()) == 0;
  } else if (handle->kind == AudioFileHandle::kKvaf && kvafEntries().Close) {
    ok = kvafEntries().Close(handle->libraryHandle) != 0;
  }
  delete handle;
  return ok;
}

// Passes a null file, for commands that concern the library and not an open file.
int Factory::libraryCommand(int command, void* data, int size) {
  if (!sndfileReady()) return 0;
  return lib().sf_command(nullptr, command, data, size);
}

}  // namespace KVAF

// ---------------------------------------------------------------------------
// Opening

void kvafLogCallback(const char* text, int level) {
  // Only levels 0 and 3 are logged; other levels are dropped.
  if (level == 0)
    logInfo(std::string("KVAF:") + (text ? text : ""));
  else if (level == 3)
    logError(std::string("KVAF:") + (text ? text : ""));
}

// Converts UTF-8 to UTF-16 by taking the sequence length from the lead byte and adding six bits
// per following byte: C3 A9 gives (3 << 6) | 0x29 = 0xE9. Malformed or too long input gives an
// empty string, never a partial path.
std::u16string utf8ToWide(const std::string& path) {
  constexpr size_t kCapacity = 520;  // terminator included
  std::u16string out;
  size_t i = 0;
  while (i < path.size()) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    uint32_t cp;
    size_t extra;
    if (c < 0x80) {
      cp = c;
      extra = 0;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      return std::u16string();
    }
    // i + extra is the index of the sequence's last byte, so a sequence cut off by the end of the
    // path is refused before it is read.
    if (extra > 0 && i + extra >= path.size()) return std::u16string();
    for (size_t k = 1; k <= extra; ++k) {
      const unsigned char cc = static_cast<unsigned char>(path[i + k]);
      if ((cc & 0xC0) != 0x80) return std::u16string();
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += extra + 1;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair: 0x1F600 leaves 0xF600, which splits into
      // 0xD83D and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    // Leaves room for the terminator: 519 units pass, 520 do not.
    if (out.size() + 1 > kCapacity) return std::u16string();
  }
  return out;
}

namespace {

// An unknown mode keeps the value the header already holds.
uint8_t loopModeOf(int sndfileMode, uint8_t previous) {
  switch (sndfileMode) {
    case sf::kLoopNone:
      return 0;
    case sf::kLoopForward:
      return 1;
    case sf::kLoopBackward:
      return 2;
    case sf::kLoopAlternating:
      return 3;
    default:
      return previous;
  }
}

// A file without instrument data leaves the header as it is.
void copyInstrument(Sndfile& lib, sf::File* file, AudioFileHeader* header) {
  sf::Instrument inst;
  std::memset(&inst, 0, sizeof(inst));
  if (lib.sf_command(file, sf::kGetInstrument, &inst, sizeof(inst)) == 0) return;
  header->gain = inst.gain;
  header->baseNote = static_cast<uint8_t>(inst.basenote);
  header->detune = inst.detune;
  header->velocityLow = static_cast<uint8_t>(inst.velocityLow);
  header->velocityHigh = static_cast<uint8_t>(inst.velocityHigh);
  header->keyLow = static_cast<uint8_t>(inst.keyLow);
  header->keyHigh = static_cast<uint8_t>(inst.keyHigh);
  int loops = inst.loopCount;
  // Clamped before the count is narrowed to a byte and used as loop bound, so that neither a
  // negative nor an oversized count from the file leads outside the header's loops.
  if (loops < 0) loops = 0;
  if (loops > AudioFileHeader::kMaxLoops) loops = AudioFileHeader::kMaxLoops;
  header->loopCount = static_cast<uint8_t>(loops);
  for (int i = 0; i < loops; ++i) {
    AudioFileLoop& l = header->loop(i);
    l.start = inst.loops[i].start;
    l.end = inst.loops[i].end;
    l.playCount = inst.loops[i].count;
    l.mode = loopModeOf(inst.loops[i].mode, l.mode);
  }
}

// The reason libsndfile gives for its last failed open.
std::string failureText(Sndfile& sfl) {
  // With a null file libsndfile reports its most recent failed open, so this must be called before
  // another open replaces that state.
  const char* text = sfl.sf_strerror(nullptr);
  return text && *text ? std::string(text) : std::string("the file could not be decoded");
}

// Kept per thread, so opens on different threads do not overwrite each other's reason.
thread_local std::string t_openFailure;

}  // namespace

// The reference is to the calling thread's own text, which its next OpenHeader changes; copy it to
// keep it. It is empty after a successful open.
const std::string& lastOpenFailure() { return t_openFailure; }

// Returns a handle the caller owns and must end with Factory::close, or null with the reason in
// lastOpenFailure. The header is filled along the way.
AudioFileHandle* OpenHeader(const std::string& path, AudioFileHeader* header, int mode) {
  auto* handle = new AudioFileHandle();
  KVAF::Factory* factory = KVAF::Factory::instance();
  const bool haveSndfile = factory->sndfileAvailable && sndfileReady();
  const bool haveKvaf = factory->kvafAvailable && kvafEntries().Open;
  t_openFailure = "no audio back end is loaded";

  if (haveSndfile) {
    Sndfile& sfl = lib();
    const int sfMode = mode == kOpenWrite       ? sf::kWrite
                       : mode == kOpenReadWrite ? sf::kReadWrite
                                                : sf::kRead;
    // libsndfile works directly on the start of the header, so its first fields must match the
    // layout of sf::Info.
    sf::File* file = sfl.sf_open(path.c_str(), sfMode, reinterpret_cast<sf::Info*>(header));
    if (!file) t_openFailure = failureText(sfl);
    if (file) {
      handle->kind = AudioFileHandle::kSndfile;
      handle->libraryHandle = reinterpret_cast<uint64_t>(file);
      const int sub = header->subtype();
      // For files not stored as floating point, float reads are scaled to the range -1 to 1: a
      // 16-bit sample of 16384 reads as 0.5.
      if (sub != sf::kFormatFloat && sub != sf::kFormatDouble) {
        sfl.sf_command(file, sf::kSetNormFloat, nullptr, 1);
      }
      copyInstrument(sfl, file, header);
      // Opening can leave the read position past frame 0 (a headerless file is probed for a
      // header first); every read starts at the file's first frame. A FLAC decoder starts
      // there and is not sought: its seek goes through the file's seek table, and a wrong table
      // fails the seek and leaves the decoder unable to read anything. A file whose seek fails
      // is opened again and read in order.
      if ((mode == kOpenRead || mode == kOpenStreamRead) && header->seekable &&
          header->majorType() != sf::kFormatFlac && sfl.sf_seek(file, 0, SEEK_SET) != 0) {
        sfl.sf_close(file);
        file = sfl.sf_open(path.c_str(), sfMode, reinterpret_cast<sf::Info*>(header));
        // The first file is already closed here, so only the handle is left to free; KVAF is not
        // tried on this path.
        if (!file) {
          t_openFailure = failureText(sfl);
          delete handle;
          return nullptr;
        }
        // Must follow the second open, which fills this field anew; clearing it tells users of the
        // header that the file can only be read in order.
        header->seekable = 0;
        handle->libraryHandle = reinterpret_cast<uint64_t>(file);
        // The setting belongs to the open file, so the reopened one needs it again.
        if (sub != sf::kFormatFloat && sub != sf::kFormatDouble)
          sfl.sf_command(file, sf::kSetNormFloat, nullptr, 1);
        copyInstrument(sfl, file, header);
      }
      t_openFailure.clear();
      return handle;
    }
  }

  // Reached only when libsndfile is absent or could not open the file, and taken only for modes
  // with the lowest bit set.
  if (haveKvaf && (mode & 1)) {
    const std::u16string wide = utf8ToWide(path);
    // KVAF gets plain reading as stream reading; other modes pass unchanged.
    const uint32_t kvafMode = mode == kOpenRead ? kOpenStreamRead : static_cast<uint32_t>(mode);
    const uint64_t h = kvafEntries().Open(wide.c_str(), header, kvafMode);
    if (h != 0) {
      handle->kind = AudioFileHandle::kKvaf;
      handle->libraryHandle = h;
      if (kvafEntries().GetFormatInfo) kvafEntries().GetFormatInfo(h, header->formatDescription);
      t_openFailure.clear();
      return handle;
    }
  } else if (mode == kOpenWrite) {
    if (haveSndfile) {
      // One byte longer than the limit passed below, so the text stays terminated.
      char text[129] = {};
      lib().sf_error_str(nullptr, text, 128);
      const int code = lib().sf_perror(nullptr);
      logError("::OpenHeader() KVAF::Factory::instance().open_read *" + path +
               "* failed with error: " + std::to_string(code) + " (" + text + ")");
    } else {
      logError("libsndfile is not there, currently cannot write through KVAF");
    }
  }

  // With a null file this fetches the parsing log of the last open attempt, which can show why the
  // file was refused.
  if (haveSndfile) {
    char log[1024] = {};
    lib().sf_command(nullptr, sf::kGetLogInfo, log, sizeof(log));
    log[sizeof(log) - 1] = 0;
    if (log[0]) {
      logInfo("trying to extract some juice out of it from parsing log:");
      logInfo(log);
      logInfo(std::string(79, '-'));
    }
  }
  delete handle;
  return nullptr;
}

}  // namespace korvane
