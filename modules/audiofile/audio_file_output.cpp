/*
 * Interleaves the module's input samples per file slot in the post-clock tick and hands them to
 * that slot's writer. Changing "File" posts a command that ends in setFilename, which claims the
 * name in the streamer's open-for-write list; startRecording opens the writers and drops the
 * claim, stopRecording closes them. Parameter changes are copied into atomics, and a new file
 * layout rebuilds the slots. Where both locks are needed lock_ comes before names_, never the
 * reverse. The idle tick carries out deferred switches and refreshes the time and size texts.
 */
#include "modules/audiofile/audio_file_output.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "media/full_scale.h"
#include "media/streamed_write.h"
#include "media/streamer.h"
#include "media/take_names.h"
#include "model/control_types.h"
#include "model/dsp_buffers.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "model/records.h"
#include "model/zimble_commands.h"
#include "model/zimble_context.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr int32_t kOutputBoardDirty = 0;  // context event: the board redraws (the badge)
constexpr int32_t kOutputModalMessage = 5;
constexpr int32_t kOutputFileSelector = 7;
constexpr int32_t kOutputMultiState = 9;
constexpr int32_t kOutputDisplayText = 10;

Parameter* outputSwitch(Zimble& m, int32_t id, const char* name, bool value) {
  return new Parameter(&m, id, name, value, kControlToggle, true, kScalingLinear);
}

Parameter* outputText(Zimble& m, int32_t id, const char* name, const char* text, int32_t control) {
  auto* p = new Parameter(&m, id, name, std::string(text), control, false, "", kScalingLinear);
  p->setSecondExposed(true);
  p->setSaveable(false);
  return p;
}

// The value is the choice's index: three choices give 0 to 2. The list must not be empty, because
// size() - 1 would wrap round to a huge maximum.
Parameter* outputChoice(Zimble& m, int32_t id, const char* name,
                        const std::vector<std::string>& choices) {
  auto* p = new Parameter(&m, id, name, 0.0, kControlChoice, true, "", 0, 0.0,
                          double(choices.size() - 1), 1.0, kScalingLinear, "");
  p->addChoices(choices);
  return p;
}

std::string outputLabel(int n) { return uintToString(static_cast<uint32_t>(n)); }

}  // namespace

AudioFileOutput::AudioFileOutput(int N, bool multiple)
    : inputs_(static_cast<uint32_t>(std::max(N, 1))) {
  setPortCounts(PortKind::Sample, inputs_, 0);
  setTypeId("com.korvane.AudioFileOutput_" + outputLabel(int(inputs_)));
  setTypeName("Audio File Recorder");
  setFlags(getFlags() & ~kFlagRandomize);
  multipleFiles_.store(multiple, std::memory_order_relaxed);

  insertParameter(
      outputChoice(*this, kBitDepth, "Bit depth", {"16 bits", "24 bits", "32 bits float"}));
  Parameter* file = insertParameter(outputText(*this, kFile, "File", "", kOutputFileSelector));
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "audio");
  file->setAttribute("isDisabled", "1");
  file->setAttribute("isMutableSaveable", "1");
  Parameter* recording = insertParameter(
      new Parameter(this, kRecording, "Recording", false, kOutputMultiState, true, kScalingLinear));
  recording->addChoices({"Start", "Stop"});
  recording->setSaveable(false);
  recording->setStrictThreshold(true);
  insertParameter(
      outputSwitch(*this, kNewFilePerRecord, "Create new files for each record", false));
  insertParameter(outputText(*this, kCurrentTake, "Current take", "disabled", kOutputDisplayText))
      ->setAttribute("variableWidthString", "1");
  insertParameter(outputText(*this, kElapsedTime, "Elapsed time", "00:00:00", kOutputDisplayText))
      ->setAttribute("isDisabled", "1");
  insertParameter(outputText(*this, kSizeOnDisk, "Size on disk", "0.00000 MB", kOutputDisplayText))
      ->setAttribute("isDisabled", "1");
  insertParameter(outputSwitch(*this, kMultipleFiles, "Create multiple files", multiple));
  std::vector<std::string> perFile{"mono"};
  // Stereo files need the inputs to divide into pairs: four inputs make two files, while three
  // would leave the last one unrecorded, since configureLocked divides without remainder.
  if (inputs_ % 2 == 0) perFile.push_back("stereo");
  insertParameter(outputChoice(*this, kChannelsPerFile, "Channels per file", perFile));
  insertParameter(outputSwitch(*this, kNeverOverwrite, "Never overwrite files", false));
  insertParameter(outputSwitch(*this, kSaveFilename, "Save filename", false));
  insertParameter(outputSwitch(*this, kNeverAppend, "Never append to files", false));

  slots_.resize(multiple ? inputs_ : 1);
  slotsMultiple_ = multiple;
  slotCount_.store(slots_.size(), std::memory_order_relaxed);
}

AudioFileOutput::~AudioFileOutput() {
  // Both callbacks are detached before the slots are torn down, so that neither an idle tick nor a
  // clock tick works on freed buffers or opens a new file.
  idle_.detach();
  registration_.detach();
  lock_.lock();
  recording_.store(false, std::memory_order_release);
  closeWriters(offline(), true);
  for (FileSlot& slot : slots_) alignedFree(slot.buffer);
  slots_.clear();
  lock_.unlock();
}

void AudioFileOutput::initialize() {
  // The slots get their channels and buffers before the clock can call tick.
  reconfigure();
  registration_.attach(*this);
  idle_.attach(getContext());
}

// The buffers hold one block, so a new block size needs a new layout even in the middle of a
// recording. Unlike reconfigure this does not wait: the writers are closed and the recording ends.
void AudioFileOutput::dspSettingsChanged() {
  lock_.lock();
  configureLocked();
  recording_.store(false, std::memory_order_release);
  lock_.unlock();
  registration_.afterChange(*this);
  postDirty();
}

bool AudioFileOutput::offline() const {
  const DSPInfo* dsp = getDSPInfo();
  return dsp != nullptr && dsp->offline.load(std::memory_order_acquire) != 0;
}

bool AudioFileOutput::boolOf(int32_t id) const {
  bool v = false;
  if (Parameter* p = const_cast<AudioFileOutput*>(this)->getParameter(id)) p->getValue(v);
  return v;
}

std::string AudioFileOutput::textOf(int32_t id) const {
  std::string v;
  if (Parameter* p = const_cast<AudioFileOutput*>(this)->getParameter(id)) p->getValue(v);
  return v;
}

void AudioFileOutput::showText(int32_t id, const std::string& text) {
  Parameter* p = getParameter(id);
  setParameterText(p, text);
  fireParameterUpdate(p, false);
}

void AudioFileOutput::postMessage(const std::string& text) {
  if (getContext() == nullptr) {
    logError(text);
    return;
  }
  const ContextEvent message(kOutputModalMessage, text);
  getContext()->pushEvent(kOutputModalMessage, &message);
}

void AudioFileOutput::postDirty() {
  if (getContext() != nullptr) getContext()->pushEvent(kOutputBoardDirty, nullptr);
}

size_t AudioFileOutput::slotCount() { return slotCount_.load(std::memory_order_relaxed); }

std::string AudioFileOutput::reservedName() {
  std::lock_guard<std::mutex> guard(names_);
  return reservedName_;
}

// kParamAll re-reads the settings in one pass but skips the "File" and "Recording" branches, so
// restoring the parameters starts no recording.
void AudioFileOutput::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (id == kBitDepth || all) {
    int32_t choice = 0;
    if (Parameter* p = getParameter(kBitDepth)) p->getValue(choice);
    bitDepth_.store(choice >= 2 ? 32 : choice == 1 ? 24 : 16, std::memory_order_relaxed);
  }
  if (id == kFile) {
    // A time stamp made for the former name must not keep recordings to the new one from being
    // appended.
    timestamped_.store(false, std::memory_order_relaxed);
    postModuleCommand(*this, kSetFilenameCommand, "");
  }
  if (id == kRecording) {
    const bool on = boolOf(kRecording);
    if (onProcessingThread()) {
      // One value holds the request, so the last switch wins: a start followed by a stop before
      // the next idle tick leaves 0, and just the stop is carried out.
      pendingSwitch_.store(on ? 1 : 0, std::memory_order_release);
    } else if (on) {
      framesRecorded_.store(0, std::memory_order_relaxed);
      startRecording();
    } else {
      stopRecording();
    }
  }
  if (id == kNewFilePerRecord || all) {
    const bool on = boolOf(kNewFilePerRecord);
    newFilePerRecord_.store(on, std::memory_order_relaxed);
    if (on) take_.store(1, std::memory_order_relaxed);
  }
  bool layoutChanged = false;
  if (id == kMultipleFiles || all) {
    const bool on = boolOf(kMultipleFiles);
    if (multipleFiles_.exchange(on, std::memory_order_relaxed) != on && !all) {
      logInfo("Diff state.");
      layoutChanged = true;
    }
  }
  if (id == kChannelsPerFile || all) {
    int32_t choice = 0;
    if (Parameter* p = getParameter(kChannelsPerFile)) p->getValue(choice);
    // The choice index is one less than the channel count: 0 is mono, 1 is stereo. Limiting it to
    // inputs_ keeps the division in configureLocked from giving zero files, as with one input and
    // choice 1.
    const int perFile = std::clamp(choice + 1, 1, int(inputs_));
    if (channelsPerFile_.exchange(perFile, std::memory_order_relaxed) != perFile && !all &&
        multipleFiles_.load(std::memory_order_relaxed)) {
      logInfo("Diff channels");
      layoutChanged = true;
    }
  }
  if (layoutChanged || all) reconfigure();
  if (id == kNeverOverwrite || all) {
    neverOverwrite_.store(boolOf(kNeverOverwrite), std::memory_order_relaxed);
    if (!all) timestamped_.store(false, std::memory_order_relaxed);
  }
  if (id == kSaveFilename || all) {
    const bool keep = boolOf(kSaveFilename);
    getParameter(kFile)->setSaveable(keep);
    // A restored file name has not been through the "File" branch above, so it is claimed from
    // here.
    if (all && keep) postModuleCommand(*this, kSetFilenameCommand, "");
  }
  if (id == kNeverAppend || all) {
    neverAppend_.store(boolOf(kNeverAppend), std::memory_order_relaxed);
  }
}

bool AudioFileOutput::executeCommand(const std::string& command, const std::string& argument) {
  const bool done = Zimble::executeCommand(command, argument);
  if (command != kSetFilenameCommand) return done;
  setFilename();
  return true;
}

void AudioFileOutput::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kFilenameSetOSC);
}

bool AudioFileOutput::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name != kFilenameSetOSC) return false;
  out = "Set the filename for recording:\n[string]";
  return true;
}

// Only the last component of the address is compared; other commands go to the base class. An
// argument that is not a string, or a path that checkRemoteFilePath refuses, leaves "File" as it
// was.
void AudioFileOutput::executeOSCCommand(const std::string& address,
                                        const std::vector<OSCCommandArgument>& arguments) {
  std::string command;
  if (!lastAddressComponent(address, command) || command != kFilenameSetOSC) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) return;
  std::string resolved;
  if (!checkRemoteFilePath(arguments[0].stringValue, UserPathUse::Write,
                           getTypeName() + ": " + kFilenameSetOSC, resolved)) {
    return;
  }
  Parameter* file = getParameter(kFile);
  setParameterText(file, resolved);
  fireParameterUpdate(file, true);
}

// With base "drums", extension "wav" and index 1 the name is "drums_1.wav", and with index -1
// "drums.wav". The take number, when used, comes before the index. The candidate leaves the index
// out, because "File" has none and one text must stand for the whole set of files.
std::string AudioFileOutput::buildName(const std::string& file, int index, bool checkExisting,
                                       std::string& candidate) {
  const TakePath split = splitTakePath(file, "wav");
  std::string stem = split.base;
  if (newFilePerRecord_.load(std::memory_order_relaxed)) {
    stem += "_" + takeNumberText(take_.load(std::memory_order_relaxed));
  }
  const std::string numbered = index >= 0 ? "_" + std::to_string(index) : "";
  std::string name = stem + numbered + "." + split.extension;
  candidate = split.base + "." + split.extension;
  // The check is off when claiming a name and when appending, since an append has to find the
  // existing file under its plain name.
  if (checkExisting && neverOverwrite_.load(std::memory_order_relaxed) && fileExists(name)) {
    const std::string stamp = takeDateText();
    name = stem + numbered + "_" + stamp + "." + split.extension;
    // With the stamp in it the candidate no longer equals "File", so the next recording does not
    // append. With a new file per record it stays plain, so that the match still advances the
    // take.
    if (!newFilePerRecord_.load(std::memory_order_relaxed)) {
      candidate = stem + "_" + stamp + "." + split.extension;
    }
    timestamped_.store(true, std::memory_order_relaxed);
  }
  return name;
}

// Returns early when the text is empty, already claimed, or the file last recorded, so that such a
// file can be recorded to again without a new claim. Otherwise the old claim is dropped before the
// new one is made. In multiple-files mode the name of file 0 alone is claimed for the set.
void AudioFileOutput::setFilename() {
  const std::string file = textOf(kFile);
  Streamer* streamer = Streamer::instance();
  {
    std::lock_guard<std::mutex> guard(names_);
    if (file.empty() || file == reservedName_ || file == lastFileText_) return;
    if (!reservedName_.empty()) {
      if (streamer->isFileOpenedInWrite(reservedName_)) {
        streamer->removeFileFromOpenWriteList(reservedName_);
      }
      reservedName_.clear();
    }
  }
  // startRecording disables "Bit depth" and stopRecording leaves it so, which keeps the format
  // fixed while the same file may be appended to. A new name lifts that.
  setParameterEnabled(getParameter(kBitDepth), true);
  std::string candidate;
  const std::string name =
      buildName(file, multipleFiles_.load(std::memory_order_relaxed) ? 0 : -1, false, candidate);
  const bool writing = streamer->isFileOpenedInWrite(name);
  if (writing || streamer->isFileOpenedInRead(name)) {
    postMessage(writing ? "File is already opened for writing"
                        : "File is already opened for reading");
    setParameterText(getParameter(kFile), kNoSelection);
    // startRecording refuses to run while this switch is disabled; the next successful claim
    // enables it again.
    setParameterEnabled(getParameter(kRecording), false);
    return;
  }
  streamer->addFileToOpenWriteList(name);
  {
    std::lock_guard<std::mutex> guard(names_);
    reservedName_ = name;
  }
  setParameterEnabled(getParameter(kRecording), true);
  if (newFilePerRecord_.load(std::memory_order_relaxed)) take_.store(1, std::memory_order_relaxed);
  showText(kElapsedTime, "");
  showText(kSizeOnDisk, "");
}

void AudioFileOutput::releaseReservation() {
  std::lock_guard<std::mutex> guard(names_);
  if (reservedName_.empty()) return;
  Streamer* streamer = Streamer::instance();
  if (streamer->isFileOpenedInWrite(reservedName_)) {
    streamer->removeFileFromOpenWriteList(reservedName_);
  }
  reservedName_.clear();
}

// The caller holds lock_. Writers already closed are null and skipped. Without release the claim
// outlives the writers, as startRecording needs after a failed open.
void AudioFileOutput::closeWriters(bool now, bool release) {
  for (FileSlot& slot : slots_) {
    if (slot.writer == nullptr) continue;
    Streamer::instance()->closeFile(slot.writer, now);
    slot.writer = nullptr;
  }
  if (release) releaseReservation();
}

void AudioFileOutput::configureLocked() {
  // The writers are closed first, because assign below overwrites the slots and their pointers
  // would be lost.
  closeWriters(offline(), true);
  configurePending_ = false;
  for (FileSlot& slot : slots_) alignedFree(slot.buffer);
  const uint32_t perFile = uint32_t(channelsPerFile_.load(std::memory_order_relaxed));
  const bool multiple = multipleFiles_.load(std::memory_order_relaxed);
  // Eight inputs at two per file give four slots, the last one starting at input 6; single-file
  // mode gives one slot with eight channels.
  const size_t count = multiple ? inputs_ / perFile : 1;
  slots_.assign(count, FileSlot{});
  slotsMultiple_ = multiple;
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t block = dsp != nullptr ? dsp->bufferSize : 0;
  for (size_t i = 0; i < count; ++i) {
    FileSlot& slot = slots_[i];
    slot.channels = multiple ? perFile : inputs_;
    slot.firstInput = multiple ? uint32_t(i) * perFile : 0;
    slot.buffer = static_cast<float*>(alignedAlloc(size_t(block) * slot.channels * sizeof(float)));
  }
  // The atomic copy lets slotCount answer the idle tick without taking lock_.
  slotCount_.store(count, std::memory_order_relaxed);
}

void AudioFileOutput::reconfigure() {
  lock_.lock();
  if (recording_.load(std::memory_order_relaxed)) {
    configurePending_ = true;  // the open writers keep their layout until the next start
  } else {
    configureLocked();
  }
  lock_.unlock();
}

void AudioFileOutput::startRecording() {
  lock_.lock();
  // Clearing recording_ first makes any early return leave the recorder stopped; it is set again
  // once the writers are open.
  recording_.store(false, std::memory_order_release);
  const std::string file = textOf(kFile);
  const Parameter* switchParameter = getParameter(kRecording);
  if (file.empty() || !switchParameter->isEnabled()) {
    // Nothing to record to (no file, or the chosen one is held by another stream).
    setParameterBool(getParameter(kRecording), false);
    lock_.unlock();
    return;
  }
  bool append = false;
  {
    std::lock_guard<std::mutex> guard(names_);
    // The same text as in the last recording means going on with it: with a new file per record
    // the second start writes take 2, otherwise the file is appended to, unless that is switched
    // off or the file was stamped.
    if (!lastFileText_.empty() && lastFileText_ == file) {
      if (newFilePerRecord_.load(std::memory_order_relaxed)) {
        take_.fetch_add(1, std::memory_order_relaxed);
      } else {
        append = !neverAppend_.load(std::memory_order_relaxed) &&
                 !timestamped_.load(std::memory_order_relaxed);
      }
    }
  }
  closeWriters(offline(), false);
  if (configurePending_) configureLocked();
  int wavMode = DiskIO_wavexDefault;
  readRegistryInt(settingsRoot, DiskIO_wavex, wavMode);
  const TakePath split = splitTakePath(file, "wav");
  const int format = audioFileFormatForPath("." + split.extension);
  const DSPInfo* dsp = getDSPInfo();
  const unsigned rate = dsp != nullptr ? dsp->sampleRateInt : 44100;
  const int bits = bitDepth_.load(std::memory_order_relaxed);
  const bool multiple = slotsMultiple_;
  std::string candidate;
  std::string name;
  try {
    for (size_t i = 0; i < slots_.size(); ++i) {
      FileSlot& slot = slots_[i];
      name = buildName(file, multiple ? int(i) : -1, !append, candidate);
      slot.writer =
          StreamedAudioFileWrite::create(name, format, wavMode, rate, bits, slot.channels, append);
      slot.clip = !slot.writer->isFloat();
      // onNonGuiIdle measures this one file and multiplies by the slot count.
      if (i == 0) {
        std::lock_guard<std::mutex> guard(names_);
        sizePath_ = name;
      }
    }
  } catch (const AudioFileException& e) {
    // The files opened before the failure are closed at once (their names leave the
    // open-for-write list with them); the claimed name stays for another try.
    closeWriters(true, false);
    setParameterBool(getParameter(kRecording), false);
    lock_.unlock();
    postMessage(e.what());
    return;
  }
  {
    std::lock_guard<std::mutex> guard(names_);
    // Stored only after the writers have opened, so a failed start is not taken for a file to
    // append to.
    lastFileText_ = candidate;
  }
  releaseReservation();  // the writers hold the names now
  recording_.store(true, std::memory_order_release);
  lock_.unlock();
  if (newFilePerRecord_.load(std::memory_order_relaxed)) showText(kCurrentTake, name);
  for (int32_t id : {kBitDepth, kFile, kMultipleFiles, kChannelsPerFile}) {
    setParameterEnabled(getParameter(id), false);
  }
  postDirty();
}

void AudioFileOutput::stopRecording() {
  lock_.lock();
  // A tick that saw the flag still set checks it again under lock_, so no block is written once
  // the writers are closed.
  recording_.store(false, std::memory_order_release);
  closeWriters(offline(), true);
  lock_.unlock();
  postDirty();
  for (int32_t id : {kFile, kMultipleFiles, kChannelsPerFile}) {
    setParameterEnabled(getParameter(id), true);
  }
}

void AudioFileOutput::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  // The inputs are pulled whether or not a recording runs, so the modules feeding them keep
  // processing.
  runCycle(int64_t(stamp), true);
  if (!recording_.load(std::memory_order_acquire)) return;
  if (!lock_.tryLock()) return;  // a start, stop or layout change holds the writers
  if (recording_.load(std::memory_order_relaxed)) recordBlock();
  lock_.unlock();
}

void AudioFileOutput::recordBlock() {
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const bool direct = dsp->offline.load(std::memory_order_relaxed) != 0;
  framesRecorded_.fetch_add(n, std::memory_order_relaxed);
  for (FileSlot& slot : slots_) {
    if (slot.writer == nullptr || slot.buffer == nullptr) continue;
    const uint32_t channels = slot.channels;
    for (uint32_t c = 0; c < channels; ++c) {
      // Channel c starts at sample c and steps by the channel count, so in a stereo slot channel 1
      // fills samples 1, 3, 5 and so on.
      copySamplesForFile(sampleInput(slot.firstInput + c), slot.buffer + c, n, channels,
                         slot.clip);
    }
    slot.writer->write(slot.buffer, n * channels, direct);
  }
}

void AudioFileOutput::onNonGuiIdle() {
  const int pending = pendingSwitch_.exchange(-1, std::memory_order_acq_rel);
  if (pending == 1) {
    framesRecorded_.store(0, std::memory_order_relaxed);
    startRecording();
  } else if (pending == 0) {
    stopRecording();
  }
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->sampleRate <= 0.0) return;
  const int64_t seconds = int64_t(double(framesRecorded()) * (1.0 / dsp->sampleRate));
  // The texts are renewed only when the whole second changes; the size below depends on this test
  // too.
  if (seconds == lastSecondsShown_) return;
  lastSecondsShown_ = seconds;
  char text[64];
  // 3725 seconds show as 01:02:05; the hours are not wrapped at 24.
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(seconds / 3600), int(seconds / 60 % 60),
                int(seconds % 60));
  showText(kElapsedTime, text);
  if (!isRecording()) return;
  std::string path;
  {
    std::lock_guard<std::mutex> guard(names_);
    path = sizePath_;
  }
  std::error_code error;
  const uintmax_t bytes = std::filesystem::file_size(path, error);
  if (error) return;
  // The files of a set grow alike, so the first one's size stands for the rest: four files of
  // 2621440 bytes show 10.000000 MB.
  const double megabytes = double(slotCount()) * double(bytes) * (1.0 / 1048576.0);
  if (megabytes > 0.001) {
    std::snprintf(text, sizeof text, "%f MB", megabytes);
    showText(kSizeOnDisk, text);
  }
}

}  // namespace korvane
