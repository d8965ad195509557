/*
 * Loads an audio file whole into aligned memory as one array of doubles per channel, keeps its
 * loop and tempo data, and writes buffers out to new files. For reading, open must succeed first:
 * it reads the header, settles a usable length and fills the loop information; loadIntoRam then
 * decodes into the channels and closes the handle, leaving samples and header in place. The frame
 * count in the header is shared state that counting and loading correct as they learn the real
 * length, while the count first read from the file is kept apart to detect cuts. Writing goes
 * through openForWrite, the write calls and close, and leaves the sample memory alone.
 */
#include "media/kx_audio_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "media/audio_read_checks.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/streamed_write.h"
#include "model/dsp_buffers.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

namespace {
const std::string kDashes(79, '-');
// Extra samples in each channel's region: 2 before the data and 39 after it, 41 in all.
constexpr unsigned kRegionExtra = KxAudioFile::kGuardBefore + KxAudioFile::kGuardAfter;
}  // namespace

KxAudioFile::KxAudioFile(std::string path) : path_(std::move(path)) { header_.clear(); }

// The handle and the sample memory are released separately, because close leaves the samples
// loaded for use after the file is shut.
KxAudioFile::~KxAudioFile() {
  if (open_) close();
  freeSamples();
}

// The first region pointer is also the start of the single block holding every channel, so freeing
// it frees them all. The channel pointers point into that block and must be cleared with it.
// Calling this twice does no harm.
void KxAudioFile::freeSamples() {
  if (regions_) {
    alignedFreeIfSet(regions_[0]);
    delete[] regions_;
    regions_ = nullptr;
  }
  for (double*& c : channels_) c = nullptr;
}

// Channels that can be reached, capped at 64. The header keeps the file's real count, which is
// still the stride of interleaved frames, so code that unpacks frames must use the header's value
// and not this one.
unsigned KxAudioFile::channelCount() const {
  const int32_t c = header_.channels;
  if (c <= 0) return 0;
  return static_cast<unsigned>(c) < kMaxChannels ? static_cast<unsigned>(c) : kMaxChannels;
}

// Points at frame 0, past the two leading guard samples. Null for a channel out of range, and also
// for a valid one as long as nothing has been loaded.
double* KxAudioFile::channelData(unsigned channel) {
  return channel < channelCount() ? channels_[channel] : nullptr;
}

// Leaves the handle open at the first frame for loadIntoRam. When a header check or the length
// check refuses the file, the reason is in refusal_ and the handle is closed again.
bool KxAudioFile::open() {
  if (!fileExists(path_)) return false;
  logInfo(kDashes);
  header_.clear();
  refusal_.clear();
  damage_.clear();
  handle_ = OpenHeader(path_, &header_, kOpenRead);
  if (!handle_) {
    refusal_ = "Cannot open " + path_ + ": " + lastOpenFailure();
    return false;
  }
  // Saved before settleLength, which may overwrite the header's count; damage and loop fitting are
  // measured against this number.
  declaredFrames_ = header_.frames;
  keptFrames_ = -1;
  open_ = true;
  const int sub = header_.subtype();
  // Files that store floats keep their own values; other encodings are asked for normalised
  // floats.
  if (sub != sf::kFormatFloat && sub != sf::kFormatDouble) handle_->setNormalizeFloat(true);
  refusal_ = unusableHeaderText(path_, header_);
  if (refusal_.empty()) settleLength();
  if (!refusal_.empty()) {
    logError(refusal_);
    close();
    return false;
  }

  HandleLoopInfo info;
  const bool haveLoop = handle_->getLoopInfo(info);
  loopInfo_.loopStart = 0;
  // The narrowing is sound because settleLength has refused anything beyond kMaxFileFrames, which
  // lies below INT32_MAX. An empty file gives -1 here.
  loopInfo_.loopEnd = static_cast<int32_t>(header_.frames - 1);
  loopInfo_.timeSigNumerator = 4;
  loopInfo_.timeSigDenominator = 4;
  loopInfo_.tempo = 120.0;
  loopInfo_.beats = 0.0;
  loopInfo_.rootKey = -1;
  loopInfo_.loop = true;
  if (haveLoop) {
    logInfo("file contains some loop info:");
    // Each field is checked by itself: a bad value is logged and its default stays, so a file with
    // a broken tempo can still supply its signature and beats.
    if (info.timeSigNumerator < 1)
      logError("bad time_sig_num:" + std::to_string(info.timeSigNumerator));
    else
      loopInfo_.timeSigNumerator = info.timeSigNumerator;
    if (info.timeSigDenominator < 1)
      logError("bad time_sig_den:" + std::to_string(info.timeSigDenominator));
    else
      loopInfo_.timeSigDenominator = info.timeSigDenominator;
    if (info.bpm > 1.0f)
      loopInfo_.tempo = info.bpm;
    else
      logErrorf("bad bpm:%g", static_cast<double>(info.bpm));
    loopInfo_.loop = info.loopMode != 0;
    // The low byte is kept as a signed value, so a root key of -1 becomes 255 and is stored as -1
    // again, meaning no key.
    loopInfo_.rootKey = static_cast<int8_t>(info.rootKey & 0xFF);
    if (info.beats < 1)
      logError("bad num_beats:" + std::to_string(info.beats));
    else
      loopInfo_.beats = info.beats;
  } else {
    logInfo("file does not contain loop info, using the defaults");
  }
  // Zero beats marks both a file without loop information and one whose beat count was rejected.
  // The flag is kept because keptFrames handles guessed and given beats differently.
  beatsGuessed_ = loopInfo_.beats == 0.0;
  fileBeats_ = loopInfo_.beats;
  if (beatsGuessed_) guessBeats();
  logInfof("sig: %d/%d beats: %g key: %d loop:%d bpm:%g", loopInfo_.timeSigNumerator,
           loopInfo_.timeSigDenominator, loopInfo_.beats, static_cast<int>(loopInfo_.rootKey),
           loopInfo_.loop ? 1 : 0, loopInfo_.tempo);
  logInfo(kDashes);
  return true;
}

// Beats are the length in minutes times the tempo: 88200 frames at 44100 Hz and 120 bpm give 88200
// * 120 / (60 * 44100) = 4. A length of no frames would give 0 beats, so it becomes one beat with
// looping off.
void KxAudioFile::guessBeats() {
  const double rate = header_.sampleRate > 0 ? header_.sampleRate : 1.0;
  loopInfo_.beats = static_cast<double>(header_.frames) * loopInfo_.tempo / (60.0 * rate);
  if (loopInfo_.beats == 0.0) {
    loopInfo_.beats = 1.0;
    loopInfo_.loop = false;
  }
  logInfof("guessed number of beats:%g", loopInfo_.beats);
}

// The loop information describes the frames kept, not the declared ones the header's length
// and loop gave: a loop is cut to them, and beats the file gave shrink with them.
void KxAudioFile::keptFrames() {
  const int64_t kept = std::max<int64_t>(header_.frames, 0);
  // Nothing to fit when no frames are missing, when the header gave no usable count, or when this
  // length was already applied. Given beats are scaled from fileBeats_ and not from the current
  // value, so a second call with another length does not shrink them twice: 8 beats over 1000
  // declared frames become 4 when 500 are kept.
  if (kept >= declaredFrames_ || declaredFrames_ <= 0 || kept == keptFrames_) return;
  keptFrames_ = kept;
  const int32_t last = static_cast<int32_t>(std::max<int64_t>(kept - 1, 0));
  loopInfo_.loopEnd = std::min(loopInfo_.loopEnd, last);
  loopInfo_.loopStart = std::min(loopInfo_.loopStart, loopInfo_.loopEnd);
  if (beatsGuessed_)
    guessBeats();
  else
    loopInfo_.beats = fileBeats_ * static_cast<double>(kept) / static_cast<double>(declaredFrames_);
}

// Reads up to want interleaved frames from the handle, at file frame position, as 64-bit floats;
// the frames read.
int64_t KxAudioFile::readInterleaved(double* out, int64_t want, std::vector<float>& floats,
                                     int64_t position) {
  if (!handle_) return 0;
  int64_t got;
  if (handle_->isKVAF()) {
    const size_t channels = static_cast<size_t>(header_.channels);
    // A KVAF handle is read as floats, which are then widened into the caller's buffer. The vector
    // belongs to the caller so that repeated chunks reuse its memory.
    floats.resize(static_cast<size_t>(want) * channels);
    got = readInPieces(
        floats.data(), want, header_.channels,
        [&](float* o, int64_t n) { return std::min(handle_->readFloatFrames(o, n), n); }, &broken_,
        position);
    for (size_t i = 0; i < static_cast<size_t>(std::max<int64_t>(got, 0)) * channels; ++i)
      out[i] = floats[i];
  } else {
    got = readInPieces(
        out, want, header_.channels,
        [&](double* o, int64_t n) { return std::min(handle_->readDoubleFrames(o, n), n); },
        &broken_, position);
  }
  return std::max<int64_t>(got, 0);
}

// Opens the file again at its first frame, for a decoder that cannot seek back exactly.
bool KxAudioFile::reopenAtStart() {
  AudioFileHeader fresh;
  fresh.clear();
  // The new handle is opened before the old one is closed, so on failure handle_ is still valid
  // and close can release it. The fresh header is discarded: header_ may already hold a corrected
  // length.
  AudioFileHandle* again = OpenHeader(path_, &fresh, kOpenRead);
  if (!again) {
    refusal_ = "Cannot use " + path_ + ": it could not be opened again after decoding (" +
               lastOpenFailure() + ")";
    return false;
  }
  const int sub = header_.subtype();
  if (sub != sf::kFormatFloat && sub != sf::kFormatDouble) again->setNormalizeFloat(true);
  KVAF::Factory::instance()->close(handle_);
  handle_ = again;
  return true;
}

// A length the header cannot vouch for is never trusted as it is. An estimate within what the
// file can decode to sizes the samples and loading decodes to the end once, keeping what comes
// (the length is then known to every later reader of the file); a length counted before (by a
// streamed reader of the same file) is taken as it is; any other length is found by decoding
// the whole stream first. A stream longer than the engine can address is refused.
bool KxAudioFile::settleLength() {
  const int64_t bytes = fileSizeOnDisk(path_);
  decodeToEnd_ = false;
  // Remembered now because loadIntoRam later needs to tell an empty file from one whose audio
  // failed to decode.
  emptyByHeader_ = frameCountExact(header_, bytes) && header_.frames == 0;
  if (!frameCountExact(header_, bytes)) {
    const DecodedLength known = knownDecodedLength(path_);
    if (known.frames >= 0) {
      header_.frames = known.frames;
    } else if (header_.frames > 0 && frameCountPlausible(header_, bytes)) {
      // The estimate only sizes the memory; loadIntoRam checks afterwards whether the stream goes
      // on beyond it.
      decodeToEnd_ = true;
    } else {
      const int64_t counted = countFileFrames(path_, handle_, header_.channels, kMaxFileFrames);
      // Counting stops once it passes the limit, so a larger result means too long and is not the
      // stream's full length.
      if (counted > kMaxFileFrames) {
        refusal_ = tooLongText(path_, counted);
        return false;
      }
      // Counting leaves the handle at the end of the stream. It is rewound by a seek only where
      // seeks are exact, and otherwise the file is opened again, so that loading starts at frame
      // 0.
      if ((!seeksExactly(header_) || handle_->seek(0, SEEK_SET) != 0) && !reopenAtStart())
        return false;
      if (counted != header_.frames) {
        logInfof("%s: %lld frames decoded, the header gave %lld", path_.c_str(),
                 static_cast<long long>(counted), static_cast<long long>(header_.frames));
      }
      header_.frames = counted;
    }
  }
  // Catches the lengths that were not counted here: exact ones, estimates and those remembered
  // from an earlier count.
  if (header_.frames > kMaxFileFrames) {
    refusal_ = tooLongText(path_, header_.frames);
    return false;
  }
  return true;
}

// Turns the frame count of internalizeIEEE into a status: -1 gives 1, 0 gives 2 and a positive
// count gives 0. The handle is closed on every path, so another load needs another open.
int KxAudioFile::loadIntoRam() {
  int64_t result = internalizeIEEE();
  if (result > 0 && decodeToEnd_ && handle_) {
    // The header's estimate was short of what decodes: count the stream and load it again.
    std::vector<double> probe(static_cast<size_t>(kDecodePiece) *
                              static_cast<size_t>(std::max(header_.channels, 1)));
    std::vector<float> floats;
    // The load has stopped at the header's count, so one more piece is tried from there. If it
    // gives frames, the memory was sized too small and the stream is counted and loaded anew; if
    // not, the count is confirmed and remembered.
    if (readInterleaved(probe.data(), kDecodePiece, floats, header_.frames) > 0) {
      decodeToEnd_ = false;
      int64_t counted = -1;
      // The probe has moved the handle, so counting needs a fresh start, and loading after the
      // count needs another.
      if (reopenAtStart())
        counted = countFileFrames(path_, handle_, header_.channels, kMaxFileFrames);
      if (counted < 0 || counted > kMaxFileFrames || !reopenAtStart()) {
        // A failed reopen has already stated its own reason, which must not be replaced by the one
        // about length.
        if (refusal_.empty()) refusal_ = tooLongText(path_, counted);
        close();
        return 2;
      }
      header_.frames = counted;
      result = internalizeIEEE();
    } else {
      rememberDecodedLength(path_, header_.frames, broken_ || !handle_->errorText().empty());
    }
  }
  // A file that gives no frame is refused, as the streamed player refuses it: one whose header
  // says it holds none, or one that decodes to nothing, with the decoder's reason.
  if (result == 0 && refusal_.empty()) {
    // The decoder's message has to be fetched while the handle is still open.
    const std::string reason = handle_ ? handle_->errorText() : std::string();
    refusal_ = emptyByHeader_ ? emptyHeaderText(path_) : noAudioDecodedText(path_, reason);
    logError(refusal_);
  }
  close();
  return result == -1 ? 1 : result == 0 ? 2 : 0;
}

// Makes the data cyclic around its ends. The ascending order matters for files shorter than 39
// frames: with 10 frames, data[20] copies data[10], which was itself just filled from data[0].
// Below 8 frames the guards are silence.
void KxAudioFile::writeGuards(int64_t frames) {
  const unsigned n = channelCount();
  for (unsigned c = 0; c < n; ++c) {
    double* data = channels_[c];
    double* region = data - kGuardBefore;
    if (frames >= 8) {
      region[0] = data[frames - 2];
      region[1] = data[frames - 1];
      for (int64_t j = 0; j < kGuardAfter; ++j) data[frames + j] = data[j];
    } else {
      region[0] = region[1] = 0.0;
      for (int64_t j = 0; j < kGuardAfter; ++j) data[frames + j] = 0.0;
    }
  }
}

// Allocates for the header's count, decodes in chunks and trims that count if the stream ends
// early. Cancelling returns -1 before the guards are written, so the samples are then incomplete
// and must not be used.
int64_t KxAudioFile::internalizeIEEE() {
  logInfo("Reading audio file and putting it in RAM as IEEE ... ");
  const int64_t frames = header_.frames < 0 ? 0 : header_.frames;
  const int64_t fileChannels = header_.channels < 0 ? 0 : header_.channels;
  const int64_t regionLength = frames + kRegionExtra;

  freeSamples();
  // Dividing the largest value, instead of multiplying the sizes, keeps the test itself from
  // overflowing.
  const bool fits =
      fileChannels > 0 && regionLength <= std::numeric_limits<int64_t>::max() / 8 / fileChannels;
  void* block = fits ? alignedAlloc(static_cast<size_t>(regionLength * fileChannels) * 8) : nullptr;
  double** regions = block ? new (std::nothrow) double*[fileChannels] : nullptr;
  if (!block || !regions) {
    alignedFreeIfSet(block);
    logErrorf("internalizeIEEE - couldn't allocate: %lld",
              static_cast<long long>(regionLength * fileChannels));
    return -1;
  }
  regions_ = regions;
  for (int64_t c = 0; c < fileChannels; ++c) {
    // Regions lie one after another. For 1000 stereo frames each takes 1041 doubles, so the second
    // channel's region starts at 1041 and its frame 0 is at 1043.
    regions_[c] = static_cast<double*>(block) + c * regionLength;
  }
  if (fileChannels > kMaxChannels) {
    logErrorf("there is more than %u channels!", kMaxChannels);
  }
  const unsigned used = channelCount();
  // Channels past the 64th have a region but no channel pointer, so their samples are decoded and
  // dropped.
  for (unsigned c = 0; c < used; ++c) channels_[c] = regions_[c] + kGuardBefore;

  std::unique_ptr<MediaProgress> progress;
  MediaHost* host = mediaHost();
  // A progress callback takes the place of the dialog. The frame count is rounded down to whole
  // chunks and must exceed 5 of them, so the dialog appears from 196608 frames on.
  if (!progress_ && showsProgress(frames) && host && host->showProgressDialogs()) {
    progress = host->createProgressDialog("MediaPool loading...", path_,
                                          static_cast<int>(std::min<int64_t>(frames, INT32_MAX)));
  }
  // A load of a stream read in order decodes it from its start to its end.
  if (!frameCountExact(header_, fileSizeOnDisk(path_))) noteInOrderDecode(path_);

  const bool mono = fileChannels == 1;
  // Mono doubles can be decoded straight into the channel. Anything else goes through the scratch
  // buffer to be split into channels or widened from float.
  const bool direct = mono && handle_ && !handle_->isKVAF();
  std::vector<double> scratch;
  std::vector<float> floats;
  if (!direct) scratch.resize(static_cast<size_t>(kChunkFrames * fileChannels));

  const int64_t declared = header_.frames;
  broken_ = false;
  int64_t total = 0;
  while (total < header_.frames) {
    // A chunk is 8 decode pieces, so each full chunk starts on a piece boundary and the decoder
    // sees the same requests as in one long read.
    const int64_t want = std::min<int64_t>(header_.frames - total, kChunkFrames);
    int64_t got;
    if (direct) {
      got = readInPieces(
          channels_[0] + total, want, 1,
          [&](double* out, int64_t n) { return std::min(handle_->readDoubleFrames(out, n), n); },
          &broken_, total);
    } else {
      got = readInterleaved(scratch.data(), want, floats, total);
      for (int64_t f = 0; f < got; ++f)
        for (unsigned c = 0; c < used; ++c) channels_[c][total + f] = scratch[f * fileChannels + c];
    }
    if (got <= 0) {
      logError("file read zero?");
      header_.frames = total;
      break;
    }
    total += got;
    if (got < want) {
      // The decoder has nothing more: its stream ends here.
      logInfof("%s%lld instead of %lld assuming compressed file with estimation",
               mono ? "case1 read less than anticipated: " : "case2 read less than anticipated: ",
               static_cast<long long>(got), static_cast<long long>(want));
      // The count is cut to what came, which moves the loop end and the trailing guards to the
      // real end of the audio. The unused tail stays allocated.
      header_.frames = total;
      break;
    }
    if (progress && !progress->update(static_cast<unsigned>(total))) {
      progress.reset();
      return -1;
    }
    if (progress_ && !progress_(total, header_.frames)) return -1;
  }

  // Compared with the length this load started from, so that later readers of the file learn the
  // shorter one.
  if (total < declared) rememberDecodedLength(path_, total, true);
  // Against the header's own count: a length counted before this load already is the cut one.
  if (!handle_->isKVAF()) damage_ = cutStreamText(path_, header_, declaredFrames_, total);
  if (!damage_.empty()) logError(damage_);
  keptFrames();

  // Frames a failed read left unread are silence, not leftover memory.
  for (unsigned c = 0; c < used; ++c) {
    if (total < header_.frames)
      std::memset(channels_[c] + total, 0, static_cast<size_t>(header_.frames - total) * 8);
  }
  writeGuards(header_.frames < 0 ? 0 : header_.frames);
  return total;
}

// May be called repeatedly. Header, loop information and samples stay as they are.
void KxAudioFile::close() {
  if (handle_) KVAF::Factory::instance()->close(handle_);
  handle_ = nullptr;
  open_ = false;
}

// An open handle is closed first and the header rebuilt from the arguments. On failure nothing is
// left open and false is returned.
bool KxAudioFile::openForWrite(unsigned sampleRate, int bits, unsigned channels, int wavMode) {
  if (open_) close();
  header_.clear();
  header_.sampleRate = static_cast<int32_t>(sampleRate);
  header_.channels = static_cast<int32_t>(channels);
  std::string ext;
  fileExtensionOf(path_, ext, true);
  // Only these extensions name a writable type; any other leaves the major
  // type 0, which the back end refuses.
  int code = -1;
  if (ext == "aiff" || ext == "aif")
    code = kFileAiff;
  else if (ext == "wav")
    code = kFileWav;
  else if (ext == "flac")
    code = kFileFlac;
  header_.format =
      code < 0 ? 0 : recordingFormatWord(code, wavMode, bits, static_cast<int>(channels));
  // FLAC stores integers, so a 32-bit request counts as 24 from here on and gets normalised floats
  // below. The format word was already built from the bits asked for.
  if (code == kFileFlac && bits == 32) bits = 24;
  handle_ = OpenHeader(path_, &header_, kOpenWrite);
  if (!handle_) return false;
  if (bits != 32) handle_->setNormalizeFloat(true);
  open_ = true;
  return true;
}

// Returns the frames written. A short write is logged but not retried, so the caller must compare
// the result with count; without an open handle it is 0 and nothing is logged.
int64_t KxAudioFile::writeFloatFrames(const float* frames, int64_t count) {
  if (!handle_) return 0;
  const int64_t written = handle_->writeFloatFrames(frames, count);
  if (written != count) logError("Error while writing " + path_);
  return written;
}

int64_t KxAudioFile::writeDoubleFrames(const double* frames, int64_t count) {
  if (!handle_) return 0;
  const int64_t written = handle_->writeDoubleFrames(frames, count);
  if (written != count) logError("Error while writing " + path_);
  return written;
}

// ---------------------------------------------------------------------------
// Information rows

namespace {

// Both 8-bit subtypes share one name. Encodings outside this list, such as compressed ones, read
// as Unknown.
const char* encodingName(int subtype) {
  switch (subtype) {
    case 1:
    case 5:
      return "8-bit";
    case 2:
      return "16-bit";
    case 3:
      return "24-bit";
    case 4:
      return "32-bit";
    case 6:
      return "float";
    case 7:
      return "double";
    default:
      return "Unknown";
  }
}

}  // namespace

// Row numbers follow the order of getColumnNames, so a row added here needs its name at the same
// position there. Numeric rows carry a whole number beside the text shown.
bool KxAudioFile::getInfo(std::vector<MediaInfoRow>& rows) {
  const unsigned channels = channelCount();
  rows.push_back(textInfoRow(0, "File", path_));
  rows.push_back(textInfoRow(1, "Filename", MediaPool::instance()->nameForPath(path_)));
  rows.push_back(integerInfoRow(2, "Sample Rate", sampleRate(), std::to_string(sampleRate())));
  rows.push_back(integerInfoRow(3, "Channels", channels,
                                channels == 1   ? "mono"
                                : channels == 2 ? "stereo"
                                                : std::to_string(channels) + " channels"));
  rows.push_back(textInfoRow(4, "Encoding", encodingName(header_.subtype())));
  rows.push_back(integerInfoRow(5, "Frames", frameCount(), std::to_string(frameCount())));
  const int64_t size = fileSizeOnDisk(path_);
  rows.push_back(
      integerInfoRow(6, "File Size", size, size == 0 ? std::string() : formatByteSize(size)));
  // Counts the sample data only, without guards: 1000 stereo frames show as 16000 bytes although
  // the block takes 16656.
  const int64_t ram = static_cast<int64_t>(channels) * frameCount() * 8;
  rows.push_back(integerInfoRow(7, "RAM Usage", ram, formatByteSize(ram)));
  rows.push_back(integerInfoRow(8, "BPM", static_cast<int64_t>(std::floor(loopInfo_.tempo + 0.5)),
                                formatG(loopInfo_.tempo)));
  // The signature becomes one number, in 32nds of a whole note: 4/4 gives 32 and 5/8 gives 20,
  // while 3/4 and 6/8 both give 24 and differ only in their text. A zero denominator gives 0.
  const double sig =
      loopInfo_.timeSigDenominator != 0
          ? static_cast<double>(loopInfo_.timeSigNumerator) / loopInfo_.timeSigDenominator * 32.0
          : 0.0;
  rows.push_back(integerInfoRow(9, "Time Sig", static_cast<int64_t>(std::floor(sig + 0.5)),
                                std::to_string(loopInfo_.timeSigNumerator) + "/" +
                                    std::to_string(loopInfo_.timeSigDenominator)));
  rows.push_back(integerInfoRow(10, "Num Beats",
                                static_cast<int64_t>(std::floor(loopInfo_.beats + 0.5)),
                                formatG(loopInfo_.beats)));
  return true;
}

void KxAudioFile::getColumnNames(std::vector<std::string>& names) {
  for (const char* n : {"File", "Filename", "Sample Rate", "Channels", "Encoding", "Frames",
                        "File Size", "RAM Usage", "BPM", "Time Sig", "Beats"})
    names.push_back(n);
}

}  // namespace korvane
