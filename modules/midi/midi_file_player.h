#pragma once
// Standard MIDI Files from the media pool played as sync sources: the MIDI File Player (merged,
// or one output per track for 32 or 64 tracks, with Play, Home, loop, seek and the OSC commands
// "midifile_seek" and "position_set") and the MIDI File Looper (plays its file round and round;
// a chosen file waits until the next rendered block).
//
// Both render their block at the start of the cycle, from the sync-source manager's tick: every
// event plays at the sample of its time (the file's tempo map and the speed when free running,
// the followed transport's tempo otherwise), loop ends included, and the own transport record
// (the position and tempo where the block starts) is published to the followers.
//
// Threads: the player's file, position and bar index are shared with the GUI and OSC threads
// under "ZMFP". The render only try-locks it (a busy lock skips the block); a file is loaded and
// counted before the lock is taken, which then only guards the swap. The looper hands a chosen
// file to the render through one atomic slot that exactly one thread claims.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "media/media_file.h"
#include "media/midi_file.h"
#include "model/event_rules.h"
#include "model/gui_timer.h"
#include "model/musical_time.h"
#include "model/note_monitor.h"
#include "model/sync.h"
#include "model/zimble.h"
#include "runtime/processing_thread.h"
#include "runtime/threads.h"

namespace korvane {

// ---------------------------------------------------------------- time of the events

// A module's place in its file's time: the file's seconds (at speed 1) at an anchor, and the
// samples from that anchor to the start of the coming block. Each event plays at the sample of
// its own time, (seconds of the event - anchor) x samples per second, counted from the anchor:
// tempo changes inside a block and loop ends fall where the file puts them, to the sample, at
// every block size.
struct MIDIFileRun {
  long double anchorSeconds = 0.0L;
  long double elapsed = 0.0L;
};

// The tempo of a followed transport: one tempo everywhere.
struct MIDIFileSteadyTempo {
  double bpm = 120.0;
  long double secondsAt(double position) const { return position * 60.0L / bpm; }
  double positionAt(long double seconds) const { return double(seconds * bpm / 60.0L); }
};

// One block to render: B samples at samplesPerSecond (the rate divided by the speed), and the
// loop (wrapping when looping and loopEnd > loopStart). Events at the loop end itself play
// before the wrap when endInside (the end of a file), else not (a transport's loop).
struct MIDIFileBlock {
  int32_t blockSize = 1;
  long double samplesPerSecond = 44100.0L;
  bool looping = false;
  bool endInside = true;
  double loopStart = 0.0;
  double loopEnd = 0.0;
};

// A fraction of a sample below a whole one that still counts as that sample: the rounding of
// the arithmetic, far below the spacing of any file's event times.
constexpr long double kMIDIFileSampleSlack = 1e-7L;

// Walks one block of the run: appends the events of `list` (when given) at the samples of their
// times, calls onWrap(offset) at each loop wrap, and moves the run to the next block's start.
// Offsets stay in order inside [0, B - 1]. Gives the number of wraps.
template <class TimeMap, class OnWrap>
int walkMIDIFileBlock(const TimeMap& map, MIDIFileRun& run, const MIDIFileBlock& b,
                      const Kmds_track* list, std::vector<MIDIEvent>* out, OnWrap&& onWrap) {
  const int32_t last = b.blockSize - 1;
  const long double sps = b.samplesPerSecond;
  const long double block = b.blockSize;
  const bool looping = b.looping && b.loopEnd > b.loopStart;
  int32_t lowest = 0;
  // The whole sample, kept in range for the conversion (a position far outside the file gives
  // huge distances; -1 stands for anything before the block).
  auto offsetOf = [&](long double samples) {
    const long double whole = std::floor(samples + kMIDIFileSampleSlack);
    if (!(whole >= -1.0L)) return int64_t(-1);
    return whole > 1e15L ? int64_t(1e15) : int64_t(whole);
  };
  auto samplesTo = [&](double position) {
    return (map.secondsAt(position) - run.anchorSeconds) * sps - run.elapsed;
  };
  // The events between two positions (from inclusive) whose samples fall in this block.
  auto emit = [&](double from, double to, bool toInside) {
    if (list == nullptr) return;
    for (auto it = list->events.lower_bound(from); it != list->events.end(); ++it) {
      if (it->first > to || (!toInside && it->first == to)) break;
      const int64_t at = offsetOf(samplesTo(it->first));
      if (at < 0) continue;
      if (at > last) break;
      uint8_t status = 0, d1 = 0, d2 = 0;
      it->second->getBytes(status, d1, d2);
      lowest = std::max(lowest, int32_t(at));
      out->push_back(makeMIDI(status, d1, d2, lowest, b.blockSize));
    }
  };
  // A block holds at most B + 1 passes of a loop that lasts a sample or more.
  const int maxWraps = b.blockSize + 2;
  int wraps = 0;
  // Events from one sample before the block (their offsets decide), or from the loop start.
  double from = map.positionAt(run.anchorSeconds + (run.elapsed - 1.0L) / sps);
  for (;;) {
    if (looping) {
      long double w = samplesTo(b.loopEnd);
      int64_t wrapAt = offsetOf(w);
      if (wrapAt <= last) {
        if (wrapAt < 0) w = 0.0L, wrapAt = 0;  // started past the loop end: wrap at once
        emit(from, b.loopEnd, b.endInside);
        lowest = std::max(lowest, int32_t(wrapAt));
        onWrap(lowest);
        run.anchorSeconds = map.secondsAt(b.loopStart);
        if (++wraps >= maxWraps) {
          run.elapsed = -block;  // no samples left in this block: the next starts the loop
          break;
        }
        run.elapsed = -w;
        from = b.loopStart;
        continue;
      }
    }
    emit(from, map.positionAt(run.anchorSeconds + (run.elapsed + block + 1.0L) / sps), true);
    break;
  }
  run.elapsed += block;
  return wraps;
}

// The file's time of a free-running module, and what it was started from: a block that finds
// another file, speed or position (a move) starts it anew at the position; otherwise the run
// goes on from the last block.
class MIDIFileFreeRun {
 public:
  MIDIFileRun& from(const MIDIFile& f, double speed, double position) {
    if (!valid_ || file_ != &f || speed_ != speed || position_ != position) {
      run_ = MIDIFileRun{f.secondsAt(position), 0.0L};
      file_ = &f;
      speed_ = speed;
      valid_ = true;
    }
    return run_;
  }
  // Where the next block starts, as the module keeps it.
  void movedTo(double position) { position_ = position; }
  // The next block starts anew (after following a source, or a jump).
  void reset() { valid_ = false; }

 private:
  MIDIFileRun run_;
  const MIDIFile* file_ = nullptr;
  double speed_ = 0.0;
  double position_ = 0.0;
  bool valid_ = false;
};

// Renders a block with render(map, run) at a followed transport's tempo from its position;
// false (nothing rendered) when the two cannot be played.
template <class Render>
bool renderAtSteadyTempo(double bpm, double position, long double rate, MIDIFileBlock& block,
                         Render&& render) {
  if (!(std::isfinite(bpm) && bpm > 0.0 && std::isfinite(position))) return false;
  const MIDIFileSteadyTempo steady{bpm};
  block.samplesPerSecond = rate;
  MIDIFileRun run{steady.secondsAt(position), 0.0L};
  render(steady, run);
  return true;
}

// The position where the run's coming block starts.
template <class TimeMap>
double midiFileRunPosition(const TimeMap& map, const MIDIFileRun& run, long double sps) {
  return map.positionAt(run.anchorSeconds + run.elapsed / sps);
}

// ---------------------------------------------------------------- shared module part

// The part the player and the looper share: the file choice list kept in step with the media
// pool, the registration as a sync source, and the free-running transport fields.
class MIDIFileSourceModule : public Zimble, public SyncSource, public MediaPoolUser {
 public:
  static constexpr const char* kNoFile = "        None";

  std::string getOwnerUID() const override { return getUID(); }
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;
  // The choices: "        None", then the short name of every MIDI file of the pool.
  void rebuildFileChoices();

 protected:
  MIDIFileSourceModule() = default;
  // Registers the source with the instance's manager and makes it the module's own.
  void registerSource();
  // Stops the ticks and the pool's calls before the derived state goes (derived destructors).
  void leaveManagerAndPool();
  // The media pool's MIDI file of a short name (or path), counted once; null for none.
  static MIDIFile* acquireByName(const std::string& name);
  static MIDIFile* acquirePath(const std::string& path);
  static void releaseFile(MIDIFile* file);
  // The choice parameter of the file (made by the derived constructor).
  Parameter* makeFileChoice(int32_t id, const char* name);
  // The "MediaPool Shortcut" control of the generic editor.
  void makeShortcut(int32_t id);
  // Free-running fields of the own record for the position, tempo and the bar found.
  void publishFreeRunning(double position, double tempo, const MIDIFileBar* bar,
                          double samplePosition, bool changed);
  double blockSeconds() const;
  bool readBool(int32_t id) const;
  double readReal(int32_t id, double fallback) const;

  Parameter* fileChoice_ = nullptr;

 private:
  SyncSourceManager* manager_ = nullptr;
  bool listening_ = false;
};

// ---------------------------------------------------------------- player

// What the player's editor panel is told; each notice only marks work for the panel's idle.
class MIDIFilePlayerPanel {
 public:
  virtual ~MIDIFilePlayerPanel() = default;
  virtual void fileLoaded(bool loaded) = 0;
  virtual void resetPositionDisplay() = 0;
  virtual void refreshControls() = 0;
};

class ContainedGUI;
class MIDIFilePlayer;

// Builds the player's panel (installed by the editor panels); without it the generic editor
// shows.
using MIDIFilePlayerEditorFactory = ContainedGUI* (*)(MIDIFilePlayer* module, void* parentWindow);
void setMIDIFilePlayerEditorFactory(MIDIFilePlayerEditorFactory factory);

class MIDIFilePlayer : public MIDIFileSourceModule {
 public:
  enum ParameterId : int32_t {
    kHiddenFile = 0,
    kPlay = 1,
    kSpeed = 2,
    kLoopMode = 3,
    kHome = 4,
    kFile = 5,
    kShortcut = 6,
    kFollowTransport = 7,
    kResetAtEnd = 8,
  };
  static constexpr const char* kSeekCommand = "midifile_seek";
  static constexpr const char* kPositionCommand = "position_set";

  explicit MIDIFilePlayer(int32_t outputs);
  ~MIDIFilePlayer() override;

  void initialize() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void closeGUI() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void notifyListeners() override;

  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  void seek(double fraction);
  double getPositionFraction() const;
  bool hasFileInfo() const { return file_.load(std::memory_order_acquire) != nullptr; }
  bool isPlaying() const { return playing_.load(std::memory_order_acquire); }
  std::string getInfoText();
  bool setMIDIFile(const std::string& nameOrPath);
  void switchFile(MIDIFile* counted);
  void unloadFile();
  void renderBlock();

  void setPanel(MIDIFilePlayerPanel* panel) { panel_.store(panel, std::memory_order_release); }
  int32_t outputCount() const { return outputCount_; }
  double position() const { return position_.load(std::memory_order_relaxed); }
  double tempo() const { return tempo_.load(std::memory_order_relaxed); }
  MIDIFile* file() const { return file_.load(std::memory_order_acquire); }

 private:
  // "ZMFP" held for a scope: waited for on ordinary threads, only tried on processing threads.
  using Hold = ProcessingAwareHold<Mutex>;

  void closeOutputNotes();
  // Moves to a position under the lock (seek, "position_set"); false when refused.
  bool moveTo(double position);
  void reachedEnd(MIDIFile* f);
  void tellPanelLoaded(bool loaded);
  void popup(const std::string& text);
  void firePlay(bool value);
  // Sets file_ to `counted` (already counted) under the lock and releases the old one.
  void swapFile(MIDIFile* counted, bool resetPosition);

  const int32_t outputCount_;
  const bool singleOutput_;
  std::vector<std::vector<MIDIEvent>> outputEvents_;
  std::vector<std::unique_ptr<MIDINoteMonitor>> noteMonitors_;
  std::atomic<MIDIFile*> file_{nullptr};
  std::atomic<double> position_{0.0};
  std::atomic<double> tempo_{120.0};
  std::atomic<double> speed_{1.0};
  double samplePosition_ = 0.0;
  size_t segmentIndex_ = 0;
  std::atomic<bool> playing_{false};
  bool wasPlaying_ = false;
  bool synced_ = false;
  bool wasSynced_ = false;
  std::atomic<bool> loopMode_{false};
  bool wrapped_ = false;
  std::atomic<bool> needsClose_{false};
  std::atomic<bool> followTransport_{false};
  std::atomic<bool> resetAtEnd_{false};
  // "Play" and "Loop Mode", kept for the render: it turns Play off at the end and after the
  // followed transport, and disables Loop Mode while synced; a lookup in the parameter table
  // fails there while another thread holds the parameter lock.
  Parameter* playParameter_ = nullptr;
  Parameter* loopModeParameter_ = nullptr;
  MIDIFileFreeRun freeRun_;
  // The followed position of the last synced block that played, so that a stopped source does
  // not make the same span sound again every block.
  double lastFollowedPosition_ = -1.0;
  bool followedOnce_ = false;
  // The own record belongs to the render: file changes on other threads ask for a reset or a
  // change mark, applied at the end of the next block.
  enum : int { kMarkChanged = 1, kResetRecord = 2 };
  std::atomic<int> transportRequest_{0};
  // The signature the info text shows, as the last block published or received it.
  std::atomic<int32_t> shownNumerator_{4};
  std::atomic<int32_t> shownDenominator_{4};
  std::string infoText_;
  std::atomic<MIDIFilePlayerPanel*> panel_{nullptr};
  Mutex playerLock_{"ZMFP"};
  MusicalTime musicalTime_;
};

// ---------------------------------------------------------------- looper

class MIDIFileLooper : public MIDIFileSourceModule, public NonGuiIdleListener {
 public:
  enum ParameterId : int32_t {
    kFile = 0,
    kShortcut = 1,
    kSpeed = 2,
    kKeepPosition = 3,
  };

  explicit MIDIFileLooper(int32_t outputs);
  ~MIDIFileLooper() override;

  void initialize() override;
  void process() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void notifyListeners() override;
  void onNonGuiIdle() override;

  // Chooses the file (counted by the caller, or null) to apply at the next rendered block.
  void setFile(MIDIFile* counted);
  void renderBlock();

  bool filePending() const { return pending_.load(std::memory_order_acquire) != 0; }
  MIDIFile* file() const { return file_.load(std::memory_order_acquire); }
  double position() const { return position_.load(std::memory_order_relaxed); }
  double tempo() const { return tempo_; }
  const MIDINoteMonitor& monitor() const { return monitor_; }

 private:
  // The pending slot: 0 nothing pending, kPendingNone "no file" pending, else the file.
  static constexpr uintptr_t kPendingNone = 1;
  void applyPendingFile(uintptr_t claimed, bool onProcessingThread);
  // The render and the idle tick never work on the file state at once: each claims it or
  // leaves it (no waiting).
  enum : int { kStateFree = 0, kStateRender = 1, kStateIdle = 2 };
  bool claimState(int who);
  void renderClaimed();

  std::vector<MIDIEvent> outputEvents_;
  MIDINoteMonitor monitor_{true};
  std::atomic<MIDIFile*> file_{nullptr};
  std::atomic<uintptr_t> pending_{0};
  std::atomic<int> stateOwner_{kStateFree};
  std::atomic<bool> keepPosition_{false};
  std::atomic<bool> closeHeldNotes_{false};
  std::atomic<double> position_{0.0};
  double tempo_ = 120.0;
  std::atomic<double> speed_{1.0};
  double samplePosition_ = 0.0;
  size_t segmentIndex_ = 0;
  MIDIFileFreeRun freeRun_;
  bool wrapped_ = false;
  bool playing_ = true;
  bool wasPlaying_ = false;
  bool wasSynced_ = false;
};

}  // namespace korvane
