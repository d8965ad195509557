/*
 * Plays an audio file through the module's sample outputs. A new file name posts a command that
 * reaches setAudioFile, which closes the old reader and opens the next one directly or on a worker
 * thread; installReader then binds the cursor and publishes the reader. process() renders under a
 * try-lock, so it does not wait for a file change. Starts and seeks go through request(), which
 * applies them under lock_ or queues them for its next holder. The lock guards reader and cursor;
 * atomics carry the play state and settings.
 */
#include "modules/audiofile/audio_file_streamer.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <exception>

#include "model/control_types.h"
#include "model/zimble_commands.h"
#include "model/zimble_context.h"
#include "runtime/command_names.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/settings.h"

namespace korvane {

namespace {
std::atomic<AudioFileStreamerPanelFactory> gAudioFileStreamerPanel{nullptr};
}  // namespace

void setAudioFileStreamerPanelFactory(AudioFileStreamerPanelFactory factory) {
  gAudioFileStreamerPanel.store(factory, std::memory_order_release);
}

ContainedGUI* AudioFileStreamer::createContainedGUI(void* parentWindow) {
  if (AudioFileStreamerPanelFactory make = gAudioFileStreamerPanel.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

namespace {
constexpr int32_t kStreamerFileSelector = 7;
constexpr int32_t kStreamerTrigger = 6;
constexpr int32_t kStreamerStateButton = 9;
constexpr int32_t kStreamerDisplayValue = 10;
constexpr int32_t kStreamerPopupEvent = 5;
}  // namespace

AudioFileStreamer::AudioFileStreamer(int N) : outputs_(std::clamp(N, 1, 64)) {
  setTypeId("com.korvane.AudioFileInput_" + std::to_string(outputs_));
  setTypeName("Audio File Player");
  setName("Audio File Player");
  setPortCounts(PortKind::Sample, 0, uint32_t(outputs_));
  setFlags(kDefaultFlags & ~kFlagRandomize);

  Parameter* file = insertParameter(new Parameter(this, kAudioFile, "Audio File", std::string(),
                                                  kStreamerFileSelector, false, "",
                                                  kScalingLinear));
  file->setSecondExposed(true);
  file->setAttribute("fileOperation", "load");
  file->setAttribute("fileType", "audio");
  file->setAttribute("isFilename", "1");
  play_ = insertParameter(
      new Parameter(this, kPlay, "Play", false, kStreamerStateButton, true, kScalingLinear));
  play_->addChoices({"Start", "Stop"});
  play_->setStrictThreshold(true);
  Parameter* home = insertParameter(
      new Parameter(this, kHome, "Home", false, kStreamerTrigger, true, kScalingLinear));
  home->setSaveable(false);
  home->setStrictThreshold(true);
  insertParameter(new Parameter(this, kLoopMode, "Loop Mode", false, kControlToggle, true,
                                kScalingLinear))
      ->setStrictThreshold(true);
  insertParameter(new Parameter(this, kSpeed, "Speed", 1.0, kControlSlider, true, "x", 3, 0.0, 2.0,
                                0.01, kScalingLinear, ""));
  Parameter* frames =
      insertParameter(new Parameter(this, kFrames, "Number of frames in file", 0.0,
                                    kStreamerDisplayValue, false, "", 0, 0.0, DBL_MAX, 0.01,
                                    kScalingLinear, ""));
  frames->setSecondExposed(true);
  frames->setSaveable(false);

  int warn = AudioFilePlayer_displaySRMismatchWarningDefault;
  readRegistryInt(settingsRoot, AudioFilePlayer_displaySRMismatchWarning, warn);
  warnOnRateMismatch_ = warn == 1;
}

AudioFileStreamer::~AudioFileStreamer() {
  // The worker thread uses this object, so it is joined before anything else is torn down. Then
  // the clock is detached, and the reader goes last.
  cancelOpening();
  registration_.detach();
  lock_.lock();
  closeReaderLocked();
  lock_.unlock();
}

// ---- set-up and DSP changes

void AudioFileStreamer::pointCursorAtOutputs() {
  // The cursor keeps raw output pointers, so they are fetched again after a DSP change. The
  // callers hold lock_.
  for (int k = 0; k < outputs_; ++k) cursor_.outputs[k] = sampleOutput(uint32_t(k));
}

void AudioFileStreamer::initialize() {
  lock_.lock();
  pointCursorAtOutputs();
  cursor_.copy = nullptr;
  cursor_.interpolate = nullptr;
  lock_.unlock();
  registration_.attach(*this);
}

void AudioFileStreamer::preDSPInfoChanged() { registration_.beforeChange(*this); }

// Reopening stops playback and returns to frame 0. An opening still under way is restarted too,
// since its lead-in was worked out from the old block size.
void AudioFileStreamer::dspSettingsChanged() {
  std::string path;
  getParameter(kAudioFile)->getValue(path);
  // Reopened for the new block size (its lead-in follows the block).
  if ((reader_.load(std::memory_order_acquire) != nullptr || opening_) && !path.empty())
    setAudioFile(path);
  lock_.lock();
  pointCursorAtOutputs();
  lock_.unlock();
  registration_.afterChange(*this);
}

void AudioFileStreamer::channelConnectionChanged(int side, uint32_t port, bool disconnected) {
  Zimble::channelConnectionChanged(side, port, disconnected);
  if (side != kSideOutput) return;
  if (!disconnected) {
    outputsConnected_.store(true, std::memory_order_release);
    return;
  }
  // One output has gone, but others may still be connected, so they are looked through; tick skips
  // the module when none is left.
  bool any = false;
  for (int k = 0; k < outputs_ && !any; ++k) any = isPortConnected(kSideOutput, uint32_t(k));
  outputsConnected_.store(any, std::memory_order_release);
}

// ---- rendering

void AudioFileStreamer::tick(uint64_t stamp, bool isPre) {
  if (!isPre || !outputsConnected_.load(std::memory_order_acquire)) return;
  if (getMode() != kModeProcessing) return;  // the pull runs modes and fades
  // Evaluated now for this stamp (process, meters, stamp): the graph's pulls later in the
  // cycle find the outputs ready.
  double* block = nullptr;
  // Asking for port 0 is enough, because process() fills the other outputs in the same run.
  pull(&getPorts(kSideOutput)[0], int64_t(stamp), &block, nullptr, nullptr, nullptr);
}

void AudioFileStreamer::silence(uint32_t from, uint32_t to) {
  const uint32_t n = getDSPInfo()->bufferSize;
  for (uint32_t k = from; k < to && k < uint32_t(outputs_); ++k)
    std::memset(sampleOutput(k), 0, n * sizeof(double));
}

void AudioFileStreamer::process() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const uint32_t channels = fileChannels_.load(std::memory_order_acquire);
  // Outputs beyond the file's channels get no samples from the cursor: with eight outputs and a
  // stereo file, 2 to 7 are cleared. With no file the count is 0, so this clears the connected
  // ones.
  for (uint32_t k = channels; k < uint32_t(outputs_); ++k) {
    if (isPortConnected(kSideOutput, k)) std::memset(sampleOutput(k), 0, n * sizeof(double));
  }
  if (lock_.tryLock()) {
    drainRequests();
    StreamedAudioFileRead* reader = reader_.load(std::memory_order_relaxed);
    if (playing_.load(std::memory_order_acquire) && reader != nullptr) {
      cursor_.offline = dsp->offline.load(std::memory_order_relaxed) != 0;
      cursor_.loop = loop_.load(std::memory_order_relaxed);
      // File frames per output frame: speed 1 with a 44100 Hz file in a 48000 Hz engine gives
      // 0.91875.
      const float step = float(speed_.load(std::memory_order_relaxed) * (1.0 / dsp->sampleRate) *
                               double(reader->sampleRate()));
      lastStep_.store(step, std::memory_order_relaxed);
      const uint32_t rendered = uint32_t(cursor_.channelCount);
      // Above the limit the block is silent and the position stands still, because readCursor is
      // not called.
      if (step > kMaxStep) {
        silence(0, rendered);
      } else {
        cursor_.speed = step;
        const bool more = reader->readCursor(cursor_, n);
        // A late block writes nothing: silence rather than the previous block again.
        if (more && cursor_.current == nullptr) silence(0, rendered);
        shownPosition_.store(cursor_.position, std::memory_order_relaxed);
        if (!more) {
          // At the end of the file playback stops at once, but the "Play" parameter is not touched
          // here, as lock_ is held. stoppedAtEnd_ leaves that to a later call.
          playing_.store(false, std::memory_order_release);
          if (AudioFileStreamerView* v = view_.load(std::memory_order_acquire))
            v->requestRefresh();
          stoppedAtEnd_.store(true, std::memory_order_release);
        }
      }
      lock_.unlock();
      return;
    }
    lock_.unlock();
  }
  // exchange makes sure the switch goes back once per stop. lock_ is not held here, as it must not
  // be, because parameter changes take the parameter mutex before this lock.
  if (stoppedAtEnd_.exchange(false, std::memory_order_acq_rel)) firePlay(false);
  silence(0, uint32_t(outputs_));
}

// ---- under the lock

void AudioFileStreamer::drainRequests() {
  Request r;
  while (requests_.pop(r)) {
    if (r.kind == Request::kStart)
      startLocked();
    else
      seekLocked(r.frame);
  }
}

// A queued start can arrive after the file was closed or "Play" was switched off, and is then
// dropped.
void AudioFileStreamer::startLocked() {
  StreamedAudioFileRead* reader = reader_.load(std::memory_order_relaxed);
  if (reader == nullptr || !playing_.load(std::memory_order_acquire)) return;
  // Clears a pending end-of-file switch, which would otherwise turn off the playback just started.
  stoppedAtEnd_.store(false, std::memory_order_release);
  // A position at or past the end starts over, as after a seek to the end: in a 1000-frame file
  // 999 stays and 1000 becomes 0. The negated test sends NaN to 0 as well.
  if (!(cursor_.position < double(reader->frameCount()))) cursor_.position = 0.0;
  bindCursorLocked(*reader);
  shownPosition_.store(cursor_.position, std::memory_order_relaxed);
}

void AudioFileStreamer::bindCursorLocked(StreamedAudioFileRead& reader) {
  cursor_.offline = getDSPInfo() != nullptr && getDSPInfo()->offline.load() != 0;
  reader.startCursor(cursor_);
}

// When looping, a target past the end wraps: frame 2500 of a 1000-frame file becomes 500.
// Otherwise it becomes 1000, the end, from which a later start begins again at 0.
void AudioFileStreamer::seekLocked(uint64_t frame) {
  StreamedAudioFileRead* reader = reader_.load(std::memory_order_relaxed);
  if (reader == nullptr) return;
  const uint64_t frames = reader->frameCount();
  // A target past the file would read outside the block buffers.
  if (frame >= frames) frame = loop_.load(std::memory_order_relaxed) ? frame % frames : frames;
  cursor_.position = double(frame);
  shownPosition_.store(cursor_.position, std::memory_order_relaxed);
}

void AudioFileStreamer::closeReaderLocked() {
  StreamedAudioFileRead* reader = reader_.exchange(nullptr, std::memory_order_acq_rel);
  if (reader == nullptr) return;
  // The reader frees its blocks when the streamer closes it; the cursor lets go of its block.
  cursor_.current = nullptr;
  for (const void*& s : cursor_.sources) s = nullptr;
  cursor_.channelCount = 0;
  // The kernels read the closed file's sample format: no later file is read through them.
  cursor_.copy = nullptr;
  cursor_.interpolate = nullptr;
  fileChannels_.store(0, std::memory_order_release);
  Streamer::instance()->closeFile(reader, false);
}

// Older queued requests are applied before the new one, so a seek followed by a start keeps its
// order even if the first had to be queued.
void AudioFileStreamer::request(const Request& r) {
  Hold hold(lock_);
  if (hold.held()) {
    drainRequests();
    if (r.kind == Request::kStart)
      startLocked();
    else
      seekLocked(r.frame);
    return;
  }
  requests_.push(r);  // a processing thread: the next holder of the lock makes it
}

// ---- parameters

bool AudioFileStreamer::readBool(int32_t id) {
  bool v = false;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

double AudioFileStreamer::readSpeed() {
  double v = 1.0;
  if (Parameter* p = getParameter(kSpeed)) p->getValue(v);
  // Infinite and NaN speeds count as 1, and values below kMinSpeed are raised to it; the slider
  // itself goes down to 0.
  return std::isfinite(v) ? std::max(v, kMinSpeed) : 1.0;
}

void AudioFileStreamer::firePlay(bool value) {
  setParameterBool(play_, value);
  fireParameterUpdate(play_, true);
}

void AudioFileStreamer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  switch (id) {
    case kParamAll: {
      playing_.store(readBool(kPlay), std::memory_order_release);
      std::string path;
      getParameter(kAudioFile)->getValue(path);
      if (!path.empty())
        setAudioFile(path);  // stops playing: a loaded board starts stopped
      else
        playing_.store(false, std::memory_order_release);
      loop_.store(readBool(kLoopMode), std::memory_order_relaxed);
      speed_.store(readSpeed(), std::memory_order_relaxed);
      break;
    }
    case kAudioFile:
      // Opened on the GUI thread.
      postModuleCommand(*this, kSetAudioFileCommand, "");
      break;
    case kPlay: {
      const bool on = readBool(kPlay);
      // Stored before the request, because startLocked drops a start while playing_ is false.
      playing_.store(on, std::memory_order_release);
      if (!on) break;  // a pause: the position stays
      if (reader_.load(std::memory_order_acquire) != nullptr) {
        request(Request{Request::kStart, 0});
      } else {
        // With no file there is nothing to play: the state and the switch go back, and the pending
        // end-of-file flag is cleared so that process() does not switch a second time.
        playing_.store(false, std::memory_order_release);
        stoppedAtEnd_.store(false, std::memory_order_release);
        firePlay(false);
      }
      break;
    }
    case kHome:
      if (readBool(kHome)) seek(0);
      break;
    case kLoopMode:
      loop_.store(readBool(kLoopMode), std::memory_order_relaxed);
      break;
    case kSpeed:
      speed_.store(readSpeed(), std::memory_order_relaxed);
      break;
    default:
      break;
  }
}

// ---- files

void AudioFileStreamer::tellView(bool loaded) {
  if (AudioFileStreamerView* v = view_.load(std::memory_order_acquire)) v->setFileLoaded(loaded);
}

void AudioFileStreamer::popup(const std::string& text) {
  if (ZimbleContext* context = getContext()) {
    ContextEvent event(kStreamerPopupEvent, text);
    context->pushEvent(kStreamerPopupEvent, &event);
  } else {
    logError(text);
  }
}

void AudioFileStreamer::showNoFile(bool clearPath) {
  // The path is kept while a file is still opening and cleared when there is none or it was
  // refused.
  if (clearPath) setParameterText(getParameter(kAudioFile), std::string());
  Parameter* frames = getParameter(kFrames);
  setParameterDouble(frames, 0.0);
  fireParameterUpdate(frames, true);
  tellView(false);
}

// The lock guards only the swap of reader and cursor: parameter changes take "PPMutex" and then
// "ZAFS", so nothing here touches a parameter while holding "ZAFS".
bool AudioFileStreamer::setAudioFile(const std::string& path) {
  // Returns true when the file is installed on return; false means that there is no path, that it
  // was refused, or that a worker thread is still opening it.
  playing_.store(false, std::memory_order_release);
  // Waits for a worker still opening an earlier file, so that there is at most one opening.
  cancelOpening();
  lock_.lock();
  // Requests meant for the old file are used up before it closes, or they would move the cursor in
  // the next one.
  drainRequests();
  closeReaderLocked();
  cursor_.position = 0.0;
  shownPosition_.store(0.0, std::memory_order_relaxed);
  lock_.unlock();
  if (path.empty()) {
    showNoFile(true);
    return false;
  }
  int64_t estimate = 0;
  if (StreamedAudioFileRead::openDecodes(path, &estimate)) {
    // Counting the frames, or reaching the last block of a file read in order, decodes the
    // whole file: on a thread of its own, so that the window goes on answering; the file is
    // installed when the thread posts that it is open.
    showNoFile(false);
    logInfo("Opening " + path + " on a thread of its own: it is decoded to its end");
    auto opening = std::make_unique<Opening>();
    // The thread keeps this raw pointer. It stays valid when the unique_ptr is moved into
    // opening_, and both cancelOpening and finishOpening join the thread before they free the
    // object.
    Opening* o = opening.get();
    o->estimate = estimate;
    const uint32_t leadIn = leadInFrames();  // the engine's settings are read here, not there
    o->thread = std::thread([this, o, path, leadIn] {
      StreamedAudioFileRead* reader = nullptr;
      std::string refusal;
      try {
        reader = openReader(path, leadIn, [o](int64_t frames) {
          o->counted.store(frames);
          return !o->cancel.load();
        });
      } catch (const AudioFileException& e) {
        refusal = e.what();
      } catch (const std::exception& e) {
        refusal = "Cannot open " + path + ": " + e.what();
      }
      {
        // The results are written together under the mutex, so finishOpening sees done only with
        // the reader or the refusal in place.
        std::lock_guard<std::mutex> hold(o->mutex);
        o->reader = reader;
        o->refusal = refusal;
        o->done = true;
      }
      // cancelOpening waits in join and then takes care of the reader itself, so a cancelled
      // opening posts nothing.
      if (!o->cancel.load()) postModuleCommand(*this, kFileOpenedCommand, "");
    });
    opening_ = std::move(opening);
    return false;
  }
  StreamedAudioFileRead* reader = nullptr;
  try {
    reader = openReader(path, leadInFrames(), CountProgress());
  } catch (const AudioFileException& e) {
    refuseFile(e.what());
    return false;
  }
  installReader(reader);
  return true;
}

uint32_t AudioFileStreamer::leadInFrames() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp != nullptr ? dsp->bufferSize : 512;
  return uint32_t(int(double(block) * kLeadInBlocks));
}

StreamedAudioFileRead* AudioFileStreamer::openReader(const std::string& path, uint32_t leadIn,
                                                     const CountProgress& progress) {
  return new StreamedAudioFileRead(path, nullptr, nullptr, kBlockMilliseconds, 0, leadIn,
                                   kReadFlags, progress);
}

void AudioFileStreamer::refuseFile(const std::string& text) {
  popup(text);
  playing_.store(false, std::memory_order_release);
  showNoFile(true);
}

void AudioFileStreamer::installReader(StreamedAudioFileRead* reader) {
  const DSPInfo* dsp = getDSPInfo();
  const double engineRate = dsp != nullptr ? dsp->sampleRate : 44100.0;
  // fileChannels_ keeps this count whole, while the cursor renders the smallest of it, the outputs
  // and its own limit, so a six-channel file on two outputs plays its first two channels.
  const uint32_t channels = reader->channelCount();
  lock_.lock();
  // Files of more channels than the cursor addresses play their first ones.
  cursor_.channelCount =
      std::min<uint32_t>({uint32_t(outputs_), channels, uint32_t(StreamCursor::kMaxChannels)});
  cursor_.position = 0.0;
  // Bound to the new file's sample format before the render can see the reader: a "Play" made
  // while the file was opening leaves the play state on with no start still to come, and its
  // start may also come only after a render.
  bindCursorLocked(*reader);
  fileChannels_.store(channels, std::memory_order_release);
  // Published last, when cursor and channel count already fit it; messages and parameters follow
  // after unlocking.
  reader_.store(reader, std::memory_order_release);
  lock_.unlock();
  if (warnOnRateMismatch_ && double(reader->sampleRate()) > engineRate) {
    popup("This Audiofile has a higher sample rate (" + std::to_string(reader->sampleRate()) +
          ") than what Zimble is currently set to (" +
          std::to_string(static_cast<unsigned>(engineRate)) + ") sound quality may suffer.");
  }
  // A damaged file plays what was kept: the user is told where it was cut.
  if (!reader->damage().empty()) popup(reader->damage());
  tellView(true);
  // The panel shows the new length (it may have shown the file while it was opening).
  if (AudioFileStreamerView* v = view_.load(std::memory_order_acquire)) v->requestRefresh();
  Parameter* frames = getParameter(kFrames);
  setParameterDouble(frames, double(reader->frameCount()));
  fireParameterUpdate(frames, true);
}

// -1 means that nothing is opening, and 0 can mean that no estimate is known. The count can pass
// the estimate, hence the limit: 500 of 2000 frames give 0.25, 2100 give 1.
double AudioFileStreamer::openingProgress() {
  if (!opening_) return -1.0;
  if (opening_->estimate <= 0) return 0.0;
  return std::min(1.0, double(opening_->counted.load()) / double(opening_->estimate));
}

void AudioFileStreamer::cancelOpening() {
  if (!opening_) return;
  // The flag is set before join, or the wait could last until the whole file is decoded. After
  // join the reader can be read without the mutex; one that was finished all the same is closed
  // here, as it was never installed.
  opening_->cancel.store(true);
  if (opening_->thread.joinable()) opening_->thread.join();
  if (opening_->reader) Streamer::instance()->closeFile(opening_->reader, false);
  opening_.reset();
}

void AudioFileStreamer::finishOpening() {
  if (!opening_) return;
  {
    std::lock_guard<std::mutex> hold(opening_->mutex);
    // A command left from an earlier opening can arrive while a newer one runs; that one then
    // waits for its own command.
    if (!opening_->done) return;
  }
  opening_->thread.join();
  StreamedAudioFileRead* reader = opening_->reader;
  const std::string refusal = opening_->refusal;
  opening_.reset();
  if (reader)
    installReader(reader);
  else
    refuseFile(refusal);
}

void AudioFileStreamer::seek(uint64_t frame) {
  if (reader_.load(std::memory_order_acquire) == nullptr) return;
  request(Request{Request::kSeek, frame});
}

uint64_t AudioFileStreamer::position() {
  // Reads the atomic copy of the position, so no lock is needed; fractions are cut, so 1234.9
  // gives 1234.
  const double p = shownPosition_.load(std::memory_order_relaxed);
  return p > 0.0 ? uint64_t(p) : 0;
}

// ---- commands

bool AudioFileStreamer::executeCommand(const std::string& command, const std::string& argument) {
  const bool handled = Zimble::executeCommand(command, argument);
  if (command == kFileOpenedCommand) {
    finishOpening();
    return true;
  }
  if (command != kSetAudioFileCommand) return handled;
  std::string path;
  getParameter(kAudioFile)->getValue(path);
  setAudioFile(path);
  return true;
}

void AudioFileStreamer::closeGUI() {
  // Cleared before the base class closes the panel, so that later refresh calls do not reach it.
  view_.store(nullptr, std::memory_order_release);
  Zimble::closeGUI();
}

void AudioFileStreamer::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  // Names and help come from the same table, so a command added there appears in both;
  // executeOSCCommand still has to handle it.
  for (const CommandInfo& c : kAudioFileStreamerCommands) out.emplace_back(c.name);
}

bool AudioFileStreamer::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  for (const CommandInfo& c : kAudioFileStreamerCommands) {
    if (name == c.name) {
      out = c.help;
      return true;
    }
  }
  return false;
}

void AudioFileStreamer::executeOSCCommand(const std::string& address,
                                          const std::vector<OSCCommandArgument>& arguments) {
  std::string command;
  if (!lastAddressComponent(address, command)) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (command == kOSCAudioFileSet) {
    Parameter* file = getParameter(kAudioFile);
    // No argument clears the file name. An argument that is not a string leaves the text as it is,
    // though the update is still fired.
    if (arguments.empty()) {
      setParameterText(file, std::string());
    } else if (arguments[0].kind == OSCCommandArgument::kString) {
      std::string resolved;
      if (!checkRemoteFilePath(arguments[0].stringValue, UserPathUse::Read,
                               getTypeName() + ": " + kOSCAudioFileSet, resolved)) {
        return;  // refused: the file stays
      }
      setParameterText(file, resolved);
    }
    fireParameterUpdate(file, true);
    return;
  }
  if (command == kOSCAudioFileSeek) {
    if (arguments.empty()) return;
    const OSCCommandArgument& a = arguments[0];
    if (a.kind == OSCCommandArgument::kInt) {
      seek(uint64_t(int64_t(a.intValue)));
    } else if (a.kind == OSCCommandArgument::kFloat) {
      // Negative and NaN frames have no unsigned value: the start; huge ones the end.
      const double f = a.floatValue;
      // 2 to the power 64 is the first value too large for uint64_t, and converting it or anything
      // above would be undefined; seekLocked then brings the maximum down into the file.
      seek(!(f > 0.0) ? 0 : f >= 18446744073709551616.0 ? UINT64_MAX : uint64_t(f));
    }
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  Zimble::executeOSCCommand(address, arguments);
}

}  // namespace korvane
