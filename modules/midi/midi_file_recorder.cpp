/*
 * Captures incoming MIDI into two maps keyed by quarter-note position and hands copies of them to
 * writeMIDITake as one take. Switching "Recording" on leads to startRecording, which empties the
 * take through beginTake; switching it off posts a command that arrives in endRecording. In
 * between, tick passes each block to captureBlock, while the idle callback refills the node pool
 * and shows the position reached. The take is touched under lock_, the names under names_, and
 * flags that cross threads are atomics. With a sync source a start merely arms the recorder, and
 * captureBlock turns capturing_ on at the bar line.
 */
#include "modules/midi/midi_file_recorder.h"

#include <cmath>

#include "model/control_types.h"
#include "model/dsp_info.h"
#include "model/musical_time.h"
#include "model/parameter.h"
#include "model/sync.h"
#include "model/zimble_commands.h"
#include "model/zimble_context.h"
#include "modules/midi/midi_take_writer.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"

namespace korvane {

namespace {

constexpr int32_t kRecorderBoardDirty = 0;  // context event: the board redraws (the badge)
constexpr int32_t kRecorderMediaLoad = 6;   // context event: load the text's file into the pool
// The limit is inclusive: a name of 511 characters still goes to the pool, while one of 512 is
// logged and left out, although its file is on disk by then.
constexpr size_t kRecorderLongestPoolName = 511;
constexpr int32_t kRecorderFileSelector = 7;
constexpr int32_t kRecorderMultiState = 9;
constexpr int32_t kRecorderReadOnlyText = 10;

Parameter* recorderSwitch(Zimble& m, int32_t id, const char* name, bool value) {
  return new Parameter(&m, id, name, value, kControlToggle, true, kScalingLinear);
}

// Text parameters begin as not saveable; parameterChanged makes "File" saveable when "Save
// filename" is on.
Parameter* recorderText(Zimble& m, int32_t id, const char* name, const char* text,
                        int32_t control) {
  auto* p = new Parameter(&m, id, name, std::string(text), control, false, "", kScalingLinear);
  p->setSecondExposed(true);
  p->setSaveable(false);
  return p;
}

// A missing parameter reads as off.
bool recorderBool(Zimble& m, int32_t id) {
  bool v = false;
  if (Parameter* p = m.getParameter(id)) p->getValue(v);
  return v;
}

}  // namespace

// pool_ must stay declared ahead of events_ and tempoMap_: members are built in declaration order,
// and both allocators are bound to the pool here.
MIDIFileRecorder::MIDIFileRecorder()
    : events_(EventStore::allocator_type(pool_)), tempoMap_(TempoStore::allocator_type(pool_)) {
  setPortCounts(PortKind::MIDI, 1, 0);
  setTypeId("com.korvane.MIDIFileRecorder");
  setTypeName("MIDI File Recorder");
  setFlags(getFlags() | kFlagSyncFollower);
  Parameter* file = insertParameter(recorderText(*this, kFile, "File", "", kRecorderFileSelector));
  file->setAttribute("fileOperation", "save");
  file->setAttribute("fileType", "MIDI");
  file->setAttribute("isDisabled", "1");
  file->setAttribute("isMutableSaveable", "1");
  Parameter* recording = insertParameter(new Parameter(this, kRecording, "Recording", false,
                                                       kRecorderMultiState, true, kScalingLinear));
  recording->addChoices({"Start", "Stop"});
  // Stays disabled until parameterChanged receives a non-empty file name.
  recording->setEnabled(false);
  recording->setSaveable(false);
  insertParameter(recorderText(*this, kElapsed, "Elapsed time", "0000.0.00", kRecorderReadOnlyText))
      ->setAttribute("isDisabled", "1");
  insertParameter(recorderSwitch(*this, kNewFile, "Create new file for each record", false));
  take_ = insertParameter(
      recorderText(*this, kTake, "Current take", "disabled", kRecorderReadOnlyText));
  take_->setAttribute("variableWidthString", "1");
  insertParameter(recorderSwitch(*this, kAddToPool, "Add recorded file to Mediapool", false));
  insertParameter(recorderSwitch(*this, kNeverOverwrite, "Never overwrite files", false));
  insertParameter(recorderSwitch(*this, kSaveFilename, "Save filename", false));
  insertParameter(recorderSwitch(*this, kType1, "Save as Type 1 file", true));
}

// A take still being captured is written out here. One that is armed but has not reached its bar
// line has capturing_ false and leaves no file.
MIDIFileRecorder::~MIDIFileRecorder() {
  if (capturing_.load(std::memory_order_acquire)) endRecording();
  idle_.detach();
  registration_.detach();
}

void MIDIFileRecorder::initialize() {
  registration_.attach(*this);
  // idle_ is built with a null context, so the real one is supplied here.
  idle_.attach(getContext());
}

// Copies the settings into atomics that starts, ticks and ends can read without a parameter
// lookup. The settings are reread on kParamAll too, while "File" and "Recording" react just to
// their own ids.
void MIDIFileRecorder::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (id == kFile) {
    std::string text;
    if (Parameter* p = getParameter(kFile)) p->getValue(text);
    if (!text.empty()) {
      {
        std::lock_guard<std::mutex> guard(names_);
        // Another name restarts the numbering, so its first take is 1; choosing the same name
        // again carries on counting.
        if (newFilePerRecord_.load(std::memory_order_relaxed) && text != filePath_) {
          takeNumber_.store(0, std::memory_order_relaxed);
        }
        filePath_ = text;
      }
      setParameterEnabled(getParameter(kRecording), true);
      Parameter* elapsed = getParameter(kElapsed);
      setParameterText(elapsed, "");
      fireParameterUpdate(elapsed, false);
    }
  }
  if (id == kRecording) {
    const bool on = recorderBool(*this, kRecording);
    // The exchange yields the previous state, so a repeated notification with the same value
    // neither restarts the take nor posts a second end.
    if (recordRequested_.exchange(on, std::memory_order_acq_rel) != on) {
      if (on) {
        startRecording();
      } else {
        // Posted rather than called, since the end waits for lock_ and writes a file.
        postModuleCommand(*this, kEndCommand, "");
      }
    }
  }
  if (id == kNewFile || all) {
    const bool on = recorderBool(*this, kNewFile);
    newFilePerRecord_.store(on, std::memory_order_relaxed);
    if (on) takeNumber_.store(0, std::memory_order_relaxed);
  }
  if (id == kAddToPool || all) {
    addToMediaPool_.store(recorderBool(*this, kAddToPool), std::memory_order_relaxed);
  }
  if (id == kNeverOverwrite || all) {
    neverOverwrite_.store(recorderBool(*this, kNeverOverwrite), std::memory_order_relaxed);
  }
  if (id == kType1 || all) {
    saveAsType1_.store(recorderBool(*this, kType1), std::memory_order_relaxed);
  }
  if (id == kSaveFilename || all) {
    const bool keep = recorderBool(*this, kSaveFilename);
    Parameter* file = getParameter(kFile);
    file->setSaveable(keep);
    // A board that keeps the name applies it as if chosen, which enables "Recording".
    if (all && keep) fireParameterUpdate(file, true);
  }
}

// The base class sees each command first. Its answer is returned except for kEndCommand, which is
// reported as handled.
bool MIDIFileRecorder::executeCommand(const std::string& command, const std::string& argument) {
  const bool done = Zimble::executeCommand(command, argument);
  if (command != kEndCommand) return done;
  endRecording();
  return true;
}

void MIDIFileRecorder::beginTake() {
  events_.clear();
  tempoMap_.clear();
  reserve_.clear();
  recordPosition_.store(0.0, std::memory_order_relaxed);
  // No bar has been seen yet. A bar start of 0 or more differs from -1.0, so the first captured
  // block enters its tempo at position 0.
  lastBarStart_ = -1.0;
  barPosition_ = 0.0;
  if (newFilePerRecord_.load(std::memory_order_relaxed)) {
    takeNumber_.fetch_add(1, std::memory_order_relaxed);
  }
  if (followsTransport()) {
    currentTempo_ = -1.0;  // armed: capture begins at the next bar line, in the tick
    return;
  }
  currentTempo_ = 120.0;
  // captureBlock adds no tempo entries without a transport, so this one has to cover the whole
  // take.
  addTempo(0.0, MidiTempoChange{4, 4, 120.0});
  capturing_.store(true, std::memory_order_release);
}

void MIDIFileRecorder::startRecording() {
  if (onProcessingThread()) {
    startRequested_.store(true, std::memory_order_release);
    return;
  }
  lock_.lock();
  // A request still waiting for the tick is dropped; otherwise the tick would empty the take begun
  // here.
  startRequested_.store(false, std::memory_order_relaxed);
  beginTake();
  // An armed take normally reads false here, and captureBlock sends the board event once the bar
  // line is reached.
  const bool started = capturing_.load(std::memory_order_relaxed);
  lock_.unlock();
  if (newFilePerRecord_.load(std::memory_order_relaxed)) showTakeNumber();
  if (started && getContext() != nullptr) getContext()->pushEvent(kRecorderBoardDirty, nullptr);
}

void MIDIFileRecorder::showTakeNumber() {
  setParameterText(take_, takeNumberText(takeNumber()));
  fireParameterUpdate(take_, false);
}

// The first entry at a position wins. The reserve is asked before the insertion, so that a tempo
// entry does not use up nodes kept for note-offs still to come.
void MIDIFileRecorder::addTempo(double at, const MidiTempoChange& change) {
  if (tempoMap_.count(at) != 0) return;
  if (!reserve_.canSpare(pool_.available())) {
    pool_.countDrop();
    return;
  }
  tempoMap_.emplace(at, change);
}

void MIDIFileRecorder::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing) return;
  // Runs ahead of the try-lock, so the cycle takes place even for a block that is not recorded.
  runCycle(int64_t(stamp), true);
  if (!lock_.tryLock()) return;  // a start or an end holds the take
  pool_.adoptChunks();
  bool startedHere = false;
  // Reading the request also clears it. When the try-lock above fails, the request stays set for a
  // later tick.
  if (startRequested_.exchange(false, std::memory_order_acq_rel)) {
    beginTake();
    startedHere = true;
  }
  const DSPInfo* dsp = getDSPInfo();
  const uint32_t n = dsp->bufferSize;
  const double blockSeconds = double(n) * dsp->samplePeriod;
  const TransportInfo* transport = followsTransport() ? getTransport() : nullptr;
  captureBlock(transport, blockSeconds, n);
  const bool capturing = capturing_.load(std::memory_order_relaxed);
  lock_.unlock();
  // Listeners are told after the unlock, so one that takes lock_, say through capturedEvents, does
  // not meet it held by this tick.
  if (startedHere && newFilePerRecord_.load(std::memory_order_relaxed)) showTakeNumber();
  if (startedHere && capturing && getContext() != nullptr) {
    getContext()->pushEvent(kRecorderBoardDirty, nullptr);
  }
}

// Converts sample offsets to quarter notes and appends the block to the take. q is the length of
// the block in quarter notes: at 120 bpm, 0.25 seconds give 120 / 60 * 0.25 = 0.5.
void MIDIFileRecorder::captureBlock(const TransportInfo* transport, double blockSeconds,
                                    uint32_t n) {
  // Two quarter notes a second are 120 bpm, which also stands in for a transport tempo that is
  // zero, negative or not finite.
  double q = blockSeconds * 2.0;
  if (transport != nullptr && transport->tempo > 0.0 && std::isfinite(transport->tempo)) {
    q = transport->tempo * (1.0 / 60.0) * blockSeconds;
  }
  int32_t firstOffset = 0;
  double shift = 0.0;  // quarter notes of the block before a bar-synced start
  double barStart = transport != nullptr ? transport->barStartPpq : 0.0;
  // The negative tempo set by beginTake marks the armed state. The first captured block replaces
  // it with the transport's tempo, so ending the capture does not arm the recorder again.
  const bool armed = recordRequested_.load(std::memory_order_relaxed) &&
                     !capturing_.load(std::memory_order_relaxed) && transport != nullptr &&
                     currentTempo_ < 0.0;
  if (armed && transport->playing != 0) {
    const double p = transport->ppqPos;
    const double s = transport->barStartPpq;
    const int32_t num = transport->timeSigNumerator > 0 ? transport->timeSigNumerator : 4;
    const int32_t den = transport->timeSigDenominator > 0 ? transport->timeSigDenominator : 4;
    // The block begins exactly on the bar line, so shift and firstOffset stay 0 and the whole
    // block is recorded.
    if (s == p) {
      capturing_.store(true, std::memory_order_release);
    } else {
      const double f = s + double(num) / double(den) * 4.0;
      // In 4/4 with s = 0, p = 3.75 and q = 0.5, f is 4 and the block reaches 4.25: shift becomes
      // 0.25 and, with 512 samples, firstOffset 256. A bar line exactly at the end of the block
      // fails this strict test and is left to the next block, where s == p holds.
      if (p + q > f) {
        // The recording starts at the bar line inside this block.
        shift = f - p;
        firstOffset = int32_t(std::ceil(shift / q * double(n)));
        barStart = f;
        capturing_.store(true, std::memory_order_release);
      }
    }
    if (capturing_.load(std::memory_order_relaxed) && getContext() != nullptr) {
      getContext()->pushEvent(kRecorderBoardDirty, nullptr);
    }
  }
  if (!capturing_.load(std::memory_order_relaxed)) return;
  const double start = recordPosition_.load(std::memory_order_relaxed);
  if (transport != nullptr) {
    const int32_t num = transport->timeSigNumerator > 0 ? transport->timeSigNumerator : 4;
    const int32_t den = transport->timeSigDenominator > 0 ? transport->timeSigDenominator : 4;
    const MidiTempoChange change{num, den, transport->tempo};
    // barPosition_ sums the bar lengths (4 for 4/4, 3 for 6/8), so the entry lands on the bar line
    // even if the new bar is noticed in a block that starts after it.
    if (barStart != lastBarStart_) {
      currentTempo_ = transport->tempo;
      addTempo(barPosition_, change);
      lastBarStart_ = barStart;
      barPosition_ += double(num) / double(den) * 4.0;
    } else if (transport->tempo != currentTempo_) {
      // Within a bar, a new tempo takes effect from the start of this block.
      currentTempo_ = transport->tempo;
      addTempo(start, change);
    }
  }
  const double perSample = q / double(n);
  for (const MIDIEvent& e : midiInput(0)) {
    if (e.offset < firstOffset) continue;
    // A refused event is counted and the loop goes on, as a later note-off may still be admitted.
    if (!reserve_.admit(e, 1, pool_.available())) {
      pool_.countDrop();
      continue;
    }
    // With the numbers above, the event at offset 256 lands at 0 + 256 * 0.5 / 512 - 0.25 = 0, the
    // very start of the take.
    const double at = start + double(e.offset) * perSample - shift;
    events_.emplace(at, e);
  }
  // Just the part after the bar line counts: 0 + 0.5 - 0.25 = 0.25.
  recordPosition_.store(start + q - shift, std::memory_order_relaxed);
}

void MIDIFileRecorder::endRecording() {
  std::multimap<double, MIDIEvent> events;
  std::map<double, MidiTempoChange> tempoMap;
  lock_.lock();
  // Cleared under the same lock as the copy, so no tick can append an event that the copy lacks.
  capturing_.store(false, std::memory_order_release);
  startRequested_.store(false, std::memory_order_relaxed);
  // The copies use the default allocator, so the pool's nodes stay with events_ and tempoMap_
  // until the next beginTake clears them.
  events.insert(events_.begin(), events_.end());
  tempoMap.insert(tempoMap_.begin(), tempoMap_.end());
  lock_.unlock();
  std::string path;
  {
    std::lock_guard<std::mutex> guard(names_);
    // Copied so that names_ is not held during the file write.
    path = filePath_;
  }
  if (!path.empty()) {
    const bool numbered = newFilePerRecord_.load(std::memory_order_relaxed);
    const int take = takeNumber();
    const std::string name =
        midiTakeFileName(path, {numbered, neverOverwrite_.load(std::memory_order_relaxed)}, take);
    const bool written = writeMIDITake("MIDIFileRecorder::endRecording", name, events, tempoMap,
                                       saveAsType1_.load(std::memory_order_relaxed));
    {
      std::lock_guard<std::mutex> guard(names_);
      lastWrittenFile_ = name;
    }
    lastWriteSucceeded_.store(written, std::memory_order_relaxed);
    // If take 3 fails, 2 is stored and the next beginTake counts up to 3 again.
    if (!written) {
      // The number of a take that never reached the disk goes to the next take.
      if (numbered && take > 0) takeNumber_.store(take - 1, std::memory_order_relaxed);
    } else if (addToMediaPool_.load(std::memory_order_relaxed)) {
      if (name.size() > kRecorderLongestPoolName) {
        logError("MIDIFileRecorder::endRecording, filename is too long!!");
      } else if (getContext() != nullptr) {
        const ContextEvent load(kRecorderMediaLoad, name);
        getContext()->pushEvent(kRecorderMediaLoad, &load);
      }
    }
  }
  if (getContext() != nullptr) getContext()->pushEvent(kRecorderBoardDirty, nullptr);
}

void MIDIFileRecorder::onNonGuiIdle() {
  // Comes before the test of capturing_, so the pool is also filled between takes.
  pool_.topUp();
  pool_.reportDropped("MIDI File Recorder");
  if (!capturing_.load(std::memory_order_acquire)) return;
  MusicalTime elapsed;
  // The display counts 4/4 bars whatever the transport's meter: 6 quarter notes are two bars of
  // 3/4 but one and a half here.
  elapsed.setTimeSignature(4, 4);
  elapsed.setPpq(recordPosition(), true);
  Parameter* shown = getParameter(kElapsed);
  setParameterText(shown, elapsed.getText());
  fireParameterUpdate(shown, false);
}

std::string MIDIFileRecorder::lastWrittenFile() const {
  std::lock_guard<std::mutex> guard(names_);
  return lastWrittenFile_;
}

// After an end this still gives the size of the finished take, as events_ is emptied only by the
// next beginTake.
size_t MIDIFileRecorder::capturedEvents() {
  lock_.lock();
  const size_t n = events_.size();
  lock_.unlock();
  return n;
}

}  // namespace korvane
