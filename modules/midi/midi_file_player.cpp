/*
 * Plays MIDI files from the media pool and acts as a sync source for other modules.
 * notifyListeners renders a block into outputEvents_ and updates the transport record before it
 * tells the listeners; process then only copies the events to the MIDI outputs. Files are counted
 * references, so an acquired file has to be stored or given back. The player guards its file and
 * position with playerLock_, which rendering only tries to take; the looper passes new files
 * through the pending_ slot and lets one thread at a time claim its state.
 */
#include "modules/midi/midi_file_player.h"

#include <cmath>
#include <cstdio>

#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/zimble_commands.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {
constexpr int32_t kMIDIFileSelectorControl = 7;
constexpr int32_t kMIDIFileShortcutControl = 8;
constexpr int32_t kMIDIFileStateButton = 9;
constexpr int32_t kMIDIFileNoControl = 0;
constexpr int32_t kMIDIFilePopupEvent = 5;
constexpr size_t kMIDIFileEventReserve = 256;

void logInitialFileTempo(const MIDIFile& f, double tempo) {
  logInfof("Initial file BPM: %g num changes in file: %zu", tempo, f.tempos.size());
}

// A file worth playing: a pool MIDI file with a positive, finite length.
bool playableMIDIFile(const MIDIFile* f) {
  return f != nullptr && std::isfinite(f->length) && f->length > 0.0;
}
}  // namespace

// ---------------------------------------------------------------- shared part

void MIDIFileSourceModule::registerSource() {
  // Once a manager is held, further calls do nothing. If the context had no manager, manager_ is
  // still null and a later call tries again.
  if (manager_ != nullptr || getContext() == nullptr) return;
  manager_ = getContext()->getSyncSourceManager();
  if (manager_ != nullptr) manager_->addSource(this);
  setOwnSyncSource(this);
  setOwner(this);
}

void MIDIFileSourceModule::leaveManagerAndPool() {
  // Both destructors call this before they release their files. manager_ and listening_ record
  // what was registered, so only that is undone, and a second call finds neither of them set.
  if (manager_ != nullptr) manager_->removeSource(this);
  manager_ = nullptr;
  setOwnSyncSource(nullptr);
  if (listening_) MediaPool::instance()->removeListener(this, kMediaMIDI);
  listening_ = false;
}

Parameter* MIDIFileSourceModule::makeFileChoice(int32_t id, const char* name) {
  fileChoice_ = insertParameter(
      new Parameter(this, id, name, std::string(kNoFile), kControlChoice, true, "", kScalingLinear));
  fileChoice_->setAttribute("isMediaPoolMIDI", "1");
  fileChoice_->setAttribute("isFilename", "1");
  rebuildFileChoices();
  MediaPool::instance()->addListener(this, kMediaMIDI);
  listening_ = true;
  return fileChoice_;
}

void MIDIFileSourceModule::makeShortcut(int32_t id) {
  Parameter* p = insertParameter(new Parameter(this, id, "MediaPool Shortcut", 0.0,
                                               kMIDIFileShortcutControl, false, "", 3, 0.0, 1.0,
                                               0.01, kScalingLinear, ""));
  p->setSecondExposed(true);
}

void MIDIFileSourceModule::rebuildFileChoices() {
  if (fileChoice_ == nullptr) return;
  std::string chosen;
  // The chosen name is read before the list is cleared, because the choice is stored again further
  // down as an index into the new list.
  fileChoice_->getValue(chosen);
  MediaPool* pool = MediaPool::instance();
  std::vector<std::string> paths;
  pool->getFileNames(kMediaMIDI, paths);
  std::vector<std::string> choices{kNoFile};
  for (const std::string& path : paths) choices.push_back(pool->nameForPath(path));
  fileChoice_->clearChoices();
  fileChoice_->addChoices(choices);
  // The choice follows the name, not the old index. If the list is now none, A, B and B was
  // chosen, the index is 2; if B has gone, the index falls back to 0, the entry for no file.
  const auto at = std::find(choices.begin(), choices.end(), chosen);
  fileChoice_->setValue(int32_t(at == choices.end() ? 0 : at - choices.begin()));
}

void MIDIFileSourceModule::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaMIDI || fileChoice_ == nullptr) return;
  fileChoice_->addChoice(name);
  resetParameterChoices(fileChoice_);
}

// A file that is playing stays counted and plays on; only the choice goes.
void MIDIFileSourceModule::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaMIDI || fileChoice_ == nullptr) return;
  fileChoice_->removeChoice(name);
  resetParameterChoices(fileChoice_);
}

MIDIFile* MIDIFileSourceModule::acquireByName(const std::string& name) {
  if (name.empty() || name == kNoFile) return nullptr;
  // Text that the pool does not know as a name is tried as a path. A result that is not null
  // carries one reference, which the caller must store or release.
  std::string path = MediaPool::instance()->pathForName(name);
  return acquirePath(path.empty() ? name : path);
}

MIDIFile* MIDIFileSourceModule::acquirePath(const std::string& path) {
  if (path.empty()) return nullptr;
  MediaPool* pool = MediaPool::instance();
  MediaFile* counted = pool->acquire(path);
  if (counted == nullptr) return nullptr;
  auto* midi = dynamic_cast<MIDIFile*>(counted);
  // acquire has already counted the file, so one of another kind is given back here. A null result
  // therefore never leaves a reference behind.
  if (midi == nullptr) pool->removeRef(path);
  return midi;
}

void MIDIFileSourceModule::releaseFile(MIDIFile* file) {
  if (file != nullptr) MediaPool::instance()->removeRef(file->fileName());
}

void MIDIFileSourceModule::publishFreeRunning(double position, double tempo,
                                              const MIDIFileBar* bar, double samplePosition,
                                              bool changed) {
  TransportInfo& r = transport_;
  r.playing = 1;
  r.ppqPos = position;
  r.tempo = tempo;
  // Without a bar the record falls back to 4/4 with the bar starting at 0, so listeners still get
  // a usable time signature.
  r.timeSigNumerator = bar != nullptr ? bar->numerator : 4;
  r.timeSigDenominator = bar != nullptr ? bar->denominator : 4;
  r.barStartPpq = bar != nullptr ? bar->begin : 0.0;
  r.samplePos = samplePosition;
  r.transportChanged = changed ? 1 : 0;
  r.loopStartPpq = r.loopEndPpq = 0.0;
  double seconds = 0.0;
  getTimeSeconds(seconds);
  r.systemTimeNs = seconds * 1e9;
}

double MIDIFileSourceModule::blockSeconds() const {
  const DSPInfo* dsp = getDSPInfo();
  // A result of 0 means there are no usable settings. The renderers divide the block size by it,
  // get an infinite rate and then skip the rendering.
  return dsp != nullptr && dsp->sampleRate > 0 ? double(dsp->bufferSize) / dsp->sampleRate : 0.0;
}

bool MIDIFileSourceModule::readBool(int32_t id) const {
  bool v = false;
  if (const Parameter* p = const_cast<MIDIFileSourceModule*>(this)->getParameter(id)) p->getValue(v);
  return v;
}

double MIDIFileSourceModule::readReal(int32_t id, double fallback) const {
  double v = fallback;
  if (const Parameter* p = const_cast<MIDIFileSourceModule*>(this)->getParameter(id)) p->getValue(v);
  // A stored value that is not finite is replaced as well, so callers get the fallback and not a
  // not-a-number.
  return std::isfinite(v) ? v : fallback;
}

// ---------------------------------------------------------------- player

namespace {
std::atomic<MIDIFilePlayerEditorFactory> playerEditor{nullptr};
}  // namespace

void setMIDIFilePlayerEditorFactory(MIDIFilePlayerEditorFactory factory) {
  playerEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDIFilePlayer::createContainedGUI(void* parentWindow) {
  // The pointer is loaded once, so the one that is tested is the one that is called even if the
  // factory is replaced meanwhile.
  if (MIDIFilePlayerEditorFactory make = playerEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

// Only 32 and 64 give one output per track. Any other count, 16 for example, becomes a single
// output that plays the merged tracks.
MIDIFilePlayer::MIDIFilePlayer(int32_t outputs)
    : outputCount_(outputs == 32 || outputs == 64 ? outputs : 1), singleOutput_(outputCount_ == 1) {
  setTypeId("com.korvane.MIDIFilePlayer_" + std::to_string(outputCount_));
  setTypeName("MIDI File Player");
  setName("MIDI File Player");
  setPortCounts(PortKind::MIDI, 0, uint32_t(outputCount_));
  setFlags((kDefaultFlags & ~kFlagRandomize) | kFlagSyncSource | kFlagSyncFollower);
  outputEvents_.resize(size_t(outputCount_));
  for (auto& v : outputEvents_) v.reserve(kMIDIFileEventReserve);
  // Each output has its own monitor, so that its open notes can be closed on the output where they
  // sound.
  for (int32_t k = 0; k < outputCount_; ++k)
    noteMonitors_.push_back(std::make_unique<MIDINoteMonitor>(true));

  Parameter* hidden = insertParameter(new Parameter(this, kHiddenFile, "MIDI File", std::string(),
                                                    kMIDIFileSelectorControl, false, "",
                                                    kScalingLinear));
  hidden->setSaveable(false);
  playParameter_ = insertParameter(
      new Parameter(this, kPlay, "Play", false, kMIDIFileStateButton, true, kScalingLinear));
  playParameter_->addChoices({"Start", "Stop"});
  playParameter_->setStrictThreshold(true);
  insertParameter(new Parameter(this, kSpeed, "Speed", 1.0, kControlSlider, true, "x", 3, 0.001,
                                32.0, 0.01, kScalingLinear, ""));
  loopModeParameter_ = insertParameter(
      new Parameter(this, kLoopMode, "Loop Mode", false, kControlToggle, true, kScalingLinear));
  Parameter* home = insertParameter(
      new Parameter(this, kHome, "Home", false, kMIDIFileNoControl, true, kScalingLinear));
  home->setSaveable(false);
  home->setStrictThreshold(true);
  makeFileChoice(kFile, "MIDI File");
  makeShortcut(kShortcut);
  insertParameter(new Parameter(this, kFollowTransport, "Follow Sync Source transport state",
                                false, kControlToggle, true, kScalingLinear));
  insertParameter(new Parameter(this, kResetAtEnd,
                                "Reset position to 0 after reaching end of file", false,
                                kControlToggle, true, kScalingLinear));
}

MIDIFilePlayer::~MIDIFilePlayer() {
  leaveManagerAndPool();
  releaseFile(file_.exchange(nullptr));
}

void MIDIFilePlayer::initialize() { registerSource(); }

void MIDIFilePlayer::process() {
  if (singleOutput_) {
    midiOutput(0).assign(outputEvents_[0].begin(), outputEvents_[0].end());
    return;
  }
  for (int32_t k = 0; k < outputCount_; ++k)
    midiOutput(uint32_t(k)).assign(outputEvents_[size_t(k)].begin(),
                                   outputEvents_[size_t(k)].end());
}

void MIDIFilePlayer::closeGUI() {
  // Cleared before the base class closes the GUI, so a later notice to the panel finds null and is
  // skipped.
  panel_.store(nullptr, std::memory_order_release);
  Zimble::closeGUI();
}

void MIDIFilePlayer::notifyListeners() {
  // Rendering comes first, so the listeners see the transport record of this block and not that of
  // the previous one.
  if (isEnabled()) renderBlock();
  SyncSource::notifyListeners();
}

void MIDIFilePlayer::tellPanelLoaded(bool loaded) {
  if (MIDIFilePlayerPanel* p = panel_.load(std::memory_order_acquire)) p->fileLoaded(loaded);
}

void MIDIFilePlayer::popup(const std::string& text) {
  logError(text);
  if (getContext() != nullptr) {
    ContextEvent event(kMIDIFilePopupEvent, text);
    getContext()->pushEvent(kMIDIFilePopupEvent, &event);
  }
}

void MIDIFilePlayer::firePlay(bool value) {
  // The update comes back to this module as a kPlay reaction, which takes playerLock_. Both
  // callers therefore fire it while they do not hold that lock.
  setParameterBool(playParameter_, value);
  fireParameterUpdate(playParameter_, true);
}

// ---- parameter reactions

void MIDIFilePlayer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  switch (id) {
    case kParamAll: {
      std::string text;
      getParameter(kHiddenFile)->getValue(text);
      // Text in the hidden parameter wins over the file choice, which is only used when that text
      // is empty.
      if (text.empty()) fileChoice_->getValue(text);
      if (!text.empty()) setMIDIFile(text);
      // The file must be set before Play is read: setMIDIFile clears playing_, so in the reverse
      // order a Play that is on would be lost.
      playing_.store(readBool(kPlay));
      speed_.store(readReal(kSpeed, 1.0));
      loopMode_.store(readBool(kLoopMode));
      followTransport_.store(readBool(kFollowTransport));
      resetAtEnd_.store(readBool(kResetAtEnd));
      break;
    }
    case kPlay: {
      // The new state is stored before the wait, so once the lock has been held no block is still
      // rendering on the old state.
      playing_.store(readBool(kPlay));
      Hold wait(playerLock_);  // waits for a block being rendered (only tried while processing)
      break;
    }
    case kSpeed:
      speed_.store(readReal(kSpeed, 1.0));
      break;
    case kLoopMode:
      loopMode_.store(readBool(kLoopMode));
      break;
    case kHome:
      // Home works as a trigger: it moves to the start and switches itself off again. While a sync
      // source is set, seek does nothing, but the parameter is still reset.
      if (readBool(kHome)) {
        seek(0.0);
        setParameterBool(getParameter(kHome), false);
        if (MIDIFilePlayerPanel* p = panel_.load(std::memory_order_acquire)) p->refreshControls();
      }
      break;
    case kFile: {
      std::string name;
      fileChoice_->getValue(name);
      MIDIFile* f = acquireByName(name);
      if (f != file_.load(std::memory_order_acquire)) {
        // switchFile stops the player. seek has to follow it, because swapFile clears needsClose_
        // and the move sets it again, which lets the next rendered block close notes of the old
        // file.
        switchFile(f);
        seek(0.0);
      } else {
        // The file is already held, so the extra reference taken by acquireByName is given back.
        releaseFile(f);
      }
      break;
    }
    case kFollowTransport:
      followTransport_.store(readBool(kFollowTransport));
      break;
    case kResetAtEnd:
      resetAtEnd_.store(readBool(kResetAtEnd));
      break;
    default:
      break;
  }
}

// ---- files

void MIDIFilePlayer::swapFile(MIDIFile* counted, bool resetPosition) {
  MIDIFile* old = nullptr;
  {
    Hold hold(playerLock_);
    // The caller's reference passes to this method, so a refused change must release it. The old
    // file then stays in place.
    if (!hold.held()) {
      logErrorf("MIDIFilePlayer %s: file change refused while a block renders", getName().c_str());
      releaseFile(counted);
      return;
    }
    old = file_.exchange(counted, std::memory_order_acq_rel);
    needsClose_.store(false);
    // The index refers to the segments of the old file and would be meaningless in the new one.
    segmentIndex_ = 0;
    if (resetPosition) position_.store(0.0);
    if (counted != nullptr) {
      // The file's first tempo entry wins. Without one, a reset starts at 120, while a change that
      // keeps the position also keeps the tempo.
      double t = resetPosition ? 120.0 : tempo_.load();
      if (!counted->tempos.empty()) t = counted->tempos.begin()->second;
      tempo_.store(t);
    }
  }
  // Without a sync source this player's own record is the one that counts, so the change is marked
  // there. renderBlock applies the request at the end of a block.
  if (getSyncSource() == nullptr) transportRequest_.fetch_or(kMarkChanged);
  if (old != counted) releaseFile(old);
}

void MIDIFilePlayer::switchFile(MIDIFile* counted) {
  playing_.store(false);
  swapFile(counted, false);
  if (counted != nullptr && !counted->tempos.empty()) logInitialFileTempo(*counted, tempo_.load());
  tellPanelLoaded(counted != nullptr);
}

void MIDIFilePlayer::unloadFile() {
  MIDIFile* old = nullptr;
  {
    Hold hold(playerLock_);
    old = file_.exchange(nullptr, std::memory_order_acq_rel);
  }
  if (getSyncSource() == nullptr) transportRequest_.fetch_or(kResetRecord | kMarkChanged);
  releaseFile(old);
}

bool MIDIFilePlayer::setMIDIFile(const std::string& text) {
  logInfo("---loading new midi file:" + text + " ----");
  playing_.store(false);
  try {
    MediaPool* pool = MediaPool::instance();
    std::string path = pool->pathForName(text);
    if (path.empty()) path = text;
    // Loaded and counted before the lock is taken: the lock only guards the swap.
    MIDIFile* f = acquirePath(path);
    // loadedHere is true only when this call brought the file into the pool, so the damage notice
    // below does not appear again for a file that was there before.
    bool loadedHere = false;
    if (f == nullptr) {
      loadedHere = pool->load(path) == MediaPool::kLoaded;
      f = acquirePath(path);
    }
    if (f != nullptr && !playableMIDIFile(f)) {
      logErrorf("MIDIFilePlayer: %s has no length", path.c_str());
      releaseFile(f);
      f = nullptr;
    }
    if (f == nullptr) {
      // A file that cannot be loaded or has no length also empties the player: the file held until
      // now is released and the position returns to 0.
      swapFile(nullptr, true);
      tellPanelLoaded(false);
      return false;
    }
    // A 40-track file fits the 64-output player but not the 32-output one. The single-output
    // player has no limit because it plays the merged list.
    if (!singleOutput_ && f->trackCount > outputCount_) {
      const std::string message = "MIDI file has " + std::to_string(f->trackCount) +
                                  " tracks and this zimble can only process the first " +
                                  std::to_string(outputCount_) +
                                  " channel(s). Please use the Merged tracks zimble";
      releaseFile(f);
      unloadFile();
      // With the text emptied, the next full parameter reaction falls back to the file choice and
      // does not try the refused file again.
      setParameterText(getParameter(kHiddenFile), std::string());
      tellPanelLoaded(false);
      popup(message);
      return false;
    }
    swapFile(f, true);
    // A refused swap has already released f, so the pointer may only be compared here and not
    // followed.
    if (file_.load() != f) return false;
    const std::string name = pool->nameForPath(f->fileName());
    const std::vector<std::string> choices = fileChoice_->getChoices();
    const auto at = std::find(choices.begin(), choices.end(), name);
    fileChoice_->setValue(int32_t(at == choices.end() ? 0 : at - choices.begin()));
    logInitialFileTempo(*f, tempo_.load());
    tellPanelLoaded(true);
    // A damaged file this player loaded plays what was kept: the user is told what was cut.
    if (loadedHere && !f->damage.empty()) popup(f->damage);
    return true;
  } catch (...) {
    popup("setMIDIFile unknown exception");
    playing_.store(false);
    setParameterText(getParameter(kHiddenFile), std::string());
    tellPanelLoaded(false);
    return false;
  }
}

// ---- positions

bool MIDIFilePlayer::moveTo(double position) {
  Hold hold(playerLock_);
  if (!hold.held()) {
    logErrorf("MIDIFilePlayer %s: move refused while a block renders", getName().c_str());
    return false;
  }
  MIDIFile* f = file_.load(std::memory_order_acquire);
  if (f == nullptr) return false;
  position_.store(position);
  MIDIFileBar bar;
  // The segment index is brought to the new position here, with the same flag that renderBlock
  // passes after a wrap.
  f->findSegmentAt(segmentIndex_, position, bar, true);
  // A jump can skip the note-offs of sounding notes, so the next rendered block closes them before
  // it plays from the new position.
  needsClose_.store(true);
  return true;
}

void MIDIFilePlayer::seek(double fraction) {
  // While following, the position comes from the source, so there is nothing to seek.
  if (getSyncSource() != nullptr || !std::isfinite(fraction)) return;
  // Playing is lowered during the move, so that no new block starts rendering from a half-moved
  // position, and is restored afterwards.
  const bool was = playing_.exchange(false);
  // On a file 16 quarters long, 0.25 moves to 4. The fraction is not limited: 1.5 moves to 24,
  // which the next free-running block treats as the end or, when looping, folds back into the
  // file.
  if (MIDIFile* f = file_.load(std::memory_order_acquire)) moveTo(fraction * f->length);
  if (was) playing_.store(true);
}

double MIDIFilePlayer::getPositionFraction() const {
  MIDIFile* f = file_.load(std::memory_order_acquire);
  return f != nullptr && f->length > 0.0 ? position_.load() / f->length : 0.0;
}

std::string MIDIFilePlayer::getInfoText() {
  MIDIFile* f = file_.load(std::memory_order_acquire);
  if (f == nullptr) {
    infoText_ = "no info yet";
    return infoText_;
  }
  const bool received = getSyncSource() != nullptr && getTransport() != nullptr;
  // In free running the file's tempo is scaled by the speed, so 120 at speed 1.5 shows 180. A
  // followed tempo is shown as received, because speed plays no part there.
  const double bpm = received ? tempo_.load() : tempo_.load() * speed_.load();
  char text[256];
  std::snprintf(text, sizeof text, "trks:%lld bpm:%.2f %d/%d ppq:%f/%f",
                static_cast<long long>(f->trackCount), bpm, shownNumerator_.load(),
                shownDenominator_.load(), position_.load(), f->length);
  infoText_ = text;
  return infoText_;
}

// ---- OSC

void MIDIFilePlayer::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.emplace_back(kSeekCommand);
  out.emplace_back(kPositionCommand);
}

bool MIDIFilePlayer::getOSCCommandHelp(const std::string& name, std::string& out) {
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name == kSeekCommand) {
    out = "Seek to a specific normalized position in the MIDI file:\n[float]";
    return true;
  }
  if (name == kPositionCommand) {
    out = "Seek to a specific position in PPQ or musical time :\n [float|string]";
    return true;
  }
  return false;
}

void MIDIFilePlayer::executeOSCCommand(const std::string& address,
                                       const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  // Addresses with another last component, or none that can be read, go to the base class.
  if (!lastAddressComponent(address, name) ||
      (name != kSeekCommand && name != kPositionCommand)) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  const OSCCommandArgument* first = arguments.empty() ? nullptr : &arguments.front();
  if (name == kSeekCommand) {
    if (first != nullptr && first->kind == OSCCommandArgument::kFloat) {
      seek(double(first->floatValue));
    } else {
      logErrorf("MIDIFilePlayer %s: %s needs a float argument", getName().c_str(), kSeekCommand);
    }
    return;
  }
  MIDIFile* f = file_.load(std::memory_order_acquire);
  if (first == nullptr || f == nullptr) {
    logErrorf("MIDIFilePlayer %s: %s needs an argument and a file", getName().c_str(),
              kPositionCommand);
    return;
  }
  if (first->kind == OSCCommandArgument::kFloat) {
    const double v = double(first->floatValue);
    // The end itself is refused: on a file of length 16, 15.9 is accepted and 16 is not.
    if (std::isfinite(v) && v >= 0.0 && v < f->length) {
      moveTo(v);
    } else {
      logErrorf("MIDIFilePlayer %s: %s %f lies outside the file", getName().c_str(),
                kPositionCommand, v);
    }
  } else if (first->kind == OSCCommandArgument::kString) {
    MusicalTime parsed;  // 4/4, so that a refused text leaves nothing half set
    if (parsed.parse(first->stringValue.c_str())) {
      musicalTime_ = parsed;
      moveTo(musicalTime_.getPpq());
    } else {
      logErrorf("MIDIFilePlayer %s: %s cannot read \"%s\"", getName().c_str(), kPositionCommand,
                first->stringValue.c_str());
    }
  } else {
    logErrorf("MIDIFilePlayer %s: %s takes a float or a string", getName().c_str(),
              kPositionCommand);
  }
}

// ---- rendering

void MIDIFilePlayer::closeOutputNotes() {
  for (int32_t k = 0; k < outputCount_; ++k) {
    std::vector<MIDIEvent>& out = outputEvents_[size_t(k)];
    // Whatever was in the block is dropped first, so this runs either before anything is rendered
    // or when the rendered events should not be heard. The all-notes-off messages come before the
    // note-offs for the notes the monitor still counts as open.
    out.clear();
    for (const MidiShortMessage& m : allNotesOffMessages)
      out.push_back(MIDIEvent::make(m.status, m.data1, m.data2, 0));
    noteMonitors_[size_t(k)]->closeAllNotes(out, 0);
  }
}

// Free running without a loop past the last bar: stop there, with the notes closed.
void MIDIFilePlayer::reachedEnd(MIDIFile* f) {
  // Entered with playerLock_ held and left with it released, so the caller must return straight
  // away and not unlock again.
  position_.store(f->length);
  transport_.ppqPos = f->length;
  transport_.transportChanged = 1;
  transport_.playing = 0;
  closeOutputNotes();
  // Cleared here because the notes are closed already; otherwise the next block would see a stop
  // and close them a second time.
  wasPlaying_ = false;
  if (resetAtEnd_.load()) {
    position_.store(0.0);
    segmentIndex_ = 0;
    if (MIDIFilePlayerPanel* p = panel_.load(std::memory_order_acquire)) p->resetPositionDisplay();
  }
  playerLock_.unlock();
  // Stopped now: Play's notice, which stops the player as well, may wait in the hand-off.
  playing_.store(false);
  firePlay(false);
}

void MIDIFilePlayer::renderBlock() {
  // Cleared before any early return, so a block that is skipped is silent and does not repeat the
  // last one.
  for (auto& v : outputEvents_) v.clear();
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->bufferSize == 0) return;
  const int32_t B = int32_t(dsp->bufferSize);
  const double seconds = blockSeconds();

  synced_ = getSyncSource() != nullptr;
  // Loop mode is switched off on each change, whether sync begins or ends, and can only be edited
  // while free running. The atomic is stored directly as well, so this very block already uses the
  // new value.
  if (synced_ != wasSynced_) {
    logInfo("MIDIFilePlayer syncing changed on: " + getName());
    setParameterEnabled(loopModeParameter_, !synced_);
    setParameterBool(loopModeParameter_, false);
    loopMode_.store(false);
    logInfo(synced_ ? "Now synced" : "Now free running");
  }
  const TransportInfo* received = synced_ ? getTransport() : nullptr;
  if (synced_ && followTransport_.load()) {
    // A source without a transport record counts as stopped.
    const bool state = received != nullptr && received->playing != 0;
    // The exchange returns the previous state, so Play is only fired when the source really starts
    // or stops.
    if (playing_.exchange(state) != state) firePlay(state);
  }

  if (playing_.load() && file_.load(std::memory_order_acquire) != nullptr) {
    // If a file change or a move holds the lock, the block stays silent; rendering never waits
    // here.
    if (!playerLock_.tryLock()) return;
    // Read again under the lock, because the file seen by the test above may have been swapped or
    // unloaded in the meantime.
    MIDIFile* f = file_.load(std::memory_order_acquire);
    if (f == nullptr) {
      playerLock_.unlock();
      return;
    }
    if (needsClose_.exchange(false)) {
      closeOutputNotes();
      // After a move or a seek, the first followed block must sound even when a stopped source
      // reports the same position as before.
      followedOnce_ = false;
    }

    double position = position_.load();
    const double speed = speed_.load();
    const bool loopMode = loopMode_.load();
    const double rate = double(B) / seconds;
    MIDIFileBlock block;
    block.blockSize = B;
    block.loopEnd = f->length;
    bool closeAtWrap = false;
    bool silent = false;  // a stopped source's unchanged position: nothing sounds again
    // If blockSeconds returned 0, the rate is infinite and nothing is rendered.
    bool usable = std::isfinite(position) && std::isfinite(rate) && rate > 0.0;
    int wraps = 0;
    double tempo = tempo_.load();
    double shownTempo = tempo;  // the record's: the tempo where the block starts
    double next = position;
    // Renders the block on a time map from the run (a copy per output; the run then moves on).
    auto render = [&](const auto& map, MIDIFileRun& run) {
      const int32_t tracks =
          singleOutput_ ? 1 : int32_t(std::min<int64_t>(f->trackCount, outputCount_));
      for (int32_t k = 0; k < tracks && !silent; ++k) {
        const Kmds_track* list = &f->merged;
        if (!singleOutput_) {
          auto it = f->tracks.find(k);
          // Tracks are looked up by output number; an output without a track in the file stays
          // empty.
          if (it == f->tracks.end()) continue;
          list = &it->second;
        }
        std::vector<MIDIEvent>& out = outputEvents_[size_t(k)];
        MIDINoteMonitor& monitor = *noteMonitors_[size_t(k)];
        MIDIFileRun copy = run;
        walkMIDIFileBlock(map, copy, block, list, &out, [&](int32_t offset) {
          // Only a loop set by the followed source closes notes at the wrap, since their note-offs
          // may lie beyond the loop end. The player's own loop over the whole file leaves them
          // alone.
          if (closeAtWrap) monitor.closeAllNotes(out, offset);
        });
        monitor.trackEvents(out);
      }
      wraps = walkMIDIFileBlock(map, run, block, nullptr, nullptr, [](int32_t) {});
      next = midiFileRunPosition(map, run, block.samplesPerSecond);
    };
    if (synced_ && received != nullptr) {
      position = received->ppqPos;
      tempo = shownTempo = received->tempo;
      if (received->looping != 0) {
        block.loopStart = received->loopStartPpq;
        block.loopEnd = received->loopEndPpq;
        block.looping = closeAtWrap = true;
        block.endInside = false;
      } else {
        block.looping = loopMode;
      }
      // A source parked at 8.0 reports 8.0 in every block. The first such block is rendered; the
      // following ones are silent, as the same events would otherwise sound again each time.
      silent = received->playing == 0 && followedOnce_ && position == lastFollowedPosition_;
      lastFollowedPosition_ = position;
      followedOnce_ = true;
      // The free run belongs to unsynced playing and is dropped here, so that a later return to
      // free running starts from the stored position.
      freeRun_.reset();
      usable = usable && renderAtSteadyTempo(tempo, position, rate, block, render);
    } else {
      usable = usable && std::isfinite(speed) && speed > 0.0;
      block.looping = loopMode;
      if (usable) {
        // Speed shortens the samples that one second of the file takes: at 48000 Hz and speed 2 it
        // is 24000, so the file passes twice as fast.
        block.samplesPerSecond = rate / speed;
        shownTempo = f->tempoAt(position);
        render(*f, freeRun_.from(*f, speed, position));
        tempo = f->tempoAt(next);
      }
    }
    tempo_.store(tempo);

    MIDIFileBar bar;
    // wrapped_ still comes from the previous block here. A wrap seen while rendering affects the
    // next search, whose position is the first one after the wrap.
    const bool found = f->findSegmentAt(segmentIndex_, position, bar, wrapped_);
    wrapped_ = false;
    if (!synced_) {
      if (wraps > 0) wrapped_ = true;
      if (!found && !loopMode) {
        freeRun_.reset();
        reachedEnd(f);
        return;
      }
      if (!found) wrapped_ = true;
      // The record describes the start of the block, so it is published before the position moves
      // on. The change flag is set when playing differs from the last block.
      publishFreeRunning(position, speed * shownTempo, found ? &bar : nullptr, samplePosition_,
                         wasPlaying_ != playing_.load());
      if (usable) position = next;
      if (wrapped_) {
        if (position >= f->length || position < 0.0) {
          // Outside the file (moved there): the loop starts again.
          position = std::fmod(position, f->length);
          // fmod keeps the sign of its first argument: 18 in a file of 16 becomes 2, while -1
          // stays -1 and is set to 0 here. The negated test catches a not-a-number as well.
          if (!(position >= 0.0)) position = 0.0;
          freeRun_.reset();
        }
        // The sample count starts again with each pass of the loop; otherwise it grows by whole
        // blocks.
        samplePosition_ = 0.0;
      } else {
        samplePosition_ += double(B);
      }
      position_.store(position);
      freeRun_.movedTo(position);
    } else {
      // The followed position is kept, so playing continues from there when the sync source is
      // removed.
      position_.store(position);
    }
    const bool playing = playing_.load();
    // A parameter change can clear playing_ while this block renders. The rendered events are then
    // replaced by the closing messages.
    if (!playing && wasPlaying_) closeOutputNotes();
    wasPlaying_ = playing;
    playerLock_.unlock();
  } else {
    const bool playing = playing_.load();
    followedOnce_ = false;
    if (!synced_) {
      transport_.transportChanged = 0;
      // wasPlaying_ makes this a one-time step: the first stopped block closes the notes and marks
      // the change, and later ones clear the mark.
      if (wasPlaying_) {
        closeOutputNotes();
        transport_.transportChanged = 1;
      }
      transport_.playing = 0;
    } else if (wasPlaying_ && !playing) {
      // A synced stop closes what sounds as well.
      closeOutputNotes();
    }
    wasPlaying_ = playing;
  }
  // Requests are applied after the rendering, which would otherwise overwrite the mark. The reset
  // comes before the mark, so that a request for both ends with the change still marked.
  const int requested = transportRequest_.exchange(0);
  if ((requested & kResetRecord) != 0) transport_.reset();
  if ((requested & kMarkChanged) != 0) transport_.transportChanged = 1;
  const TransportInfo& shown = received != nullptr ? *received : transport_;
  shownNumerator_.store(shown.timeSigNumerator);
  shownDenominator_.store(shown.timeSigDenominator);
  transport_.validate(uint32_t(B), dsp->sampleRate, getName().c_str());
  wasSynced_ = synced_;
}

// ---------------------------------------------------------------- looper

MIDIFileLooper::MIDIFileLooper(int32_t outputs) {
  // The count only goes into the type id; the looper has one MIDI output whatever it is.
  setTypeId("com.korvane.MIDIFileLooper_" + std::to_string(outputs));
  setTypeName("MIDI File Looper");
  setName("MIDI File Looper");
  setPortCounts(PortKind::MIDI, 0, 1);
  setFlags(kDefaultFlags | kFlagSyncSource | kFlagSyncFollower);
  outputEvents_.reserve(kMIDIFileEventReserve);
  makeFileChoice(kFile, "MIDI File");
  makeShortcut(kShortcut);
  insertParameter(new Parameter(this, kSpeed, "Speed", 1.0, kControlSlider, true, "x", 3, 0.001,
                                32.0, 0.01, kScalingLinear, ""));
  insertParameter(new Parameter(this, kKeepPosition, "Keep current PPQ position on file changes",
                                false, kControlToggle, true, kScalingLinear));
}

MIDIFileLooper::~MIDIFileLooper() {
  // The idle listener goes first, so that no tick claims the slot while the files are given back.
  // A file still waiting in pending_ carries its own reference and is released as well.
  if (getContext() != nullptr) getContext()->removeNonGuiIdleListener(this);
  leaveManagerAndPool();
  releaseFile(file_.exchange(nullptr));
  const uintptr_t pending = pending_.exchange(0);
  if (pending > kPendingNone) releaseFile(reinterpret_cast<MIDIFile*>(pending));
}

void MIDIFileLooper::initialize() {
  registerSource();
  if (getContext() != nullptr) getContext()->addNonGuiIdleListener(this);
}

void MIDIFileLooper::process() { midiOutput(0).assign(outputEvents_.begin(), outputEvents_.end()); }

void MIDIFileLooper::notifyListeners() {
  if (isEnabled()) renderBlock();
  SyncSource::notifyListeners();
}

void MIDIFileLooper::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  switch (id) {
    case kParamAll: {
      speed_.store(readReal(kSpeed, 1.0));
      std::string name;
      fileChoice_->getValue(name);
      setFile(acquireByName(name));
      keepPosition_.store(readBool(kKeepPosition));
      break;
    }
    case kFile: {
      std::string name;
      fileChoice_->getValue(name);
      setFile(acquireByName(name));
      break;
    }
    case kSpeed:
      // While a source is followed, a change of Speed alone is not stored and speed_ keeps the
      // value it had.
      if (getSyncSource() == nullptr) speed_.store(readReal(kSpeed, 1.0));
      break;
    case kKeepPosition:
      keepPosition_.store(readBool(kKeepPosition));
      break;
    default:
      break;
  }
}

void MIDIFileLooper::setFile(MIDIFile* counted) {
  // The slot has three states: 0 means no request, kPendingNone asks for no file, and anything
  // above it is a pointer with one reference.
  const uintptr_t value = counted != nullptr ? reinterpret_cast<uintptr_t>(counted) : kPendingNone;
  // The latest choice wins. If A and then B are chosen before a block claims the slot, A comes
  // back here and is released without having played.
  const uintptr_t replaced = pending_.exchange(value, std::memory_order_acq_rel);
  if (replaced > kPendingNone) releaseFile(reinterpret_cast<MIDIFile*>(replaced));
}

// Runs on the thread that claimed the slot. The idle tick claims it only while the module is
// not rendered; it leaves the held notes for the first rendered block to close.
void MIDIFileLooper::applyPendingFile(uintptr_t claimed, bool onProcessingThread) {
  if (onProcessingThread)
    monitor_.closeAllNotes(outputEvents_, 0);
  else
    closeHeldNotes_.store(true);
  MIDIFile* next = claimed > kPendingNone ? reinterpret_cast<MIDIFile*>(claimed) : nullptr;
  if (next != nullptr && !playableMIDIFile(next)) {
    logErrorf("MIDIFileLooper %s: %s has no length", getName().c_str(), next->fileName().c_str());
    releaseFile(next);
    next = nullptr;
  }
  releaseFile(file_.exchange(next, std::memory_order_acq_rel));
  segmentIndex_ = 0;
  tempo_ = 120.0;
  const double position = position_.load();
  // The position is kept only if it lies inside the new file: at 10, a file of length 12 goes on
  // at 10 and one of length 8 starts at 0.
  const bool keep = keepPosition_.load() && next != nullptr && next->length > position;
  position_.store(keep ? position : 0.0);
  if (next == nullptr) return;
  if (!next->tempos.empty()) tempo_ = next->tempos.begin()->second;
  logInitialFileTempo(*next, tempo_);
}

bool MIDIFileLooper::claimState(int who) {
  // The claim succeeds only from the free state and never waits. Its holder must store kStateFree
  // with release order, so that the next holder sees the finished changes.
  int expected = kStateFree;
  return stateOwner_.compare_exchange_strong(expected, who, std::memory_order_acquire);
}

void MIDIFileLooper::onNonGuiIdle() {
  // An enabled looper takes the file in its own next block. The tick serves the disabled one,
  // whose old file would otherwise stay counted until it is enabled again.
  if (isEnabled() || pending_.load(std::memory_order_acquire) == 0) return;
  if (!claimState(kStateIdle)) return;
  const uintptr_t claimed = pending_.exchange(0, std::memory_order_acq_rel);
  if (claimed != 0) applyPendingFile(claimed, false);
  stateOwner_.store(kStateFree, std::memory_order_release);
}

// A render that meets the idle tick applying a file (the module was being disabled) skips the
// block rather than wait.
void MIDIFileLooper::renderBlock() {
  // This can come before the claim because the idle tick does not touch the events: it leaves a
  // flag in closeHeldNotes_ instead. A skipped block is therefore silent.
  outputEvents_.clear();
  if (!claimState(kStateRender)) return;
  renderClaimed();
  stateOwner_.store(kStateFree, std::memory_order_release);
}

void MIDIFileLooper::renderClaimed() {
  const DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr || dsp->bufferSize == 0) return;
  const int32_t B = int32_t(dsp->bufferSize);
  const double seconds = blockSeconds();
  const bool synced = getSyncSource() != nullptr;
  if (pending_.load(std::memory_order_acquire) != 0) {
    // Taken before any rendering, so the notes of the old file are closed at offset 0, ahead of
    // the first events of the new one.
    const uintptr_t claimed = pending_.exchange(0, std::memory_order_acq_rel);
    if (claimed != 0) applyPendingFile(claimed, true);
  }
  if (closeHeldNotes_.exchange(false)) monitor_.closeAllNotes(outputEvents_, 0);
  if (synced != wasSynced_) logInfo("MIDIFileLooper syncing changed on: " + getName());
  const TransportInfo* received = synced ? getTransport() : nullptr;
  // Without a transport record to follow, the looper plays whenever it is enabled; it has no Play
  // parameter.
  playing_ = received == nullptr || received->playing != 0;

  MIDIFile* f = file_.load(std::memory_order_acquire);
  const double rate = double(B) / seconds;
  if (f != nullptr && playing_ && std::isfinite(rate) && rate > 0.0) {
    double position = position_.load();
    MIDIFileBlock block;
    block.blockSize = B;
    block.looping = true;
    block.loopEnd = f->length;
    int wraps = 0;
    double next = position;
    auto render = [&](const auto& map, MIDIFileRun& run) {
      wraps = walkMIDIFileBlock(map, run, block, &f->merged, &outputEvents_, [](int32_t) {});
      next = midiFileRunPosition(map, run, block.samplesPerSecond);
    };
    const double speed = speed_.load();
    bool usable = std::isfinite(position);
    if (received != nullptr) {
      // Followed: the transport's tempo on the looper's own position.
      tempo_ = received->tempo;
      freeRun_.reset();
      usable = usable && renderAtSteadyTempo(tempo_, position, rate, block, render);
    } else {
      usable = usable && std::isfinite(speed) && speed > 0.0;
      if (usable) {
        block.samplesPerSecond = rate / speed;
        tempo_ = f->tempoAt(position);
        render(*f, freeRun_.from(*f, speed, position));
      }
    }
    if (usable) {
      monitor_.trackEvents(outputEvents_);
      MIDIFileBar bar;
      const bool found = f->findSegmentAt(segmentIndex_, position, bar, wrapped_);
      // Kept for the next block's segment search, whose position is the first one after the wrap.
      wrapped_ = wraps > 0;
      if (received == nullptr) {
        publishFreeRunning(position, speed * tempo_, found ? &bar : nullptr, samplePosition_,
                           wasPlaying_ != playing_);
        samplePosition_ += double(B);
        // The record above carries the tempo at the start of the block; tempo_ then moves on to
        // the tempo where the next block begins.
        tempo_ = f->tempoAt(next);
      }
      position = next;
      // Unlike the player, the looper folds in every mode, followed or free, and accepts a
      // position exactly at the end.
      if (!(position >= 0.0 && position <= f->length)) {
        position = std::fmod(position, f->length);
        if (!(position >= 0.0)) position = 0.0;
        freeRun_.reset();
      }
      position_.store(position);
      freeRun_.movedTo(position);
    }
  }
  // Runs once per stop of the source. The block holds only closing messages, and the position
  // returns to 0, so the next start plays from the top.
  if (!playing_ && wasPlaying_) {
    outputEvents_.clear();
    for (const MidiShortMessage& m : allNotesOffMessages)
      outputEvents_.push_back(MIDIEvent::make(m.status, m.data1, m.data2, 0));
    monitor_.closeAllNotes(outputEvents_, 0);
    position_.store(0.0);
  }
  wasPlaying_ = playing_;
  wasSynced_ = synced;
  transport_.validate(uint32_t(B), dsp->sampleRate, getName().c_str());
}

}  // namespace korvane
