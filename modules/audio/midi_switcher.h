#pragma once
// MIDI switchers: a MIDI stream forwarded to exactly one of N outputs, switched by program
// changes (in the stream itself, or in the two-port kind on a control input) or through the
// parameters the audio switchers publish too. The output that is left can be closed: note-offs
// for its held notes with All Notes Off / All Sound Off, and pedal releases; or, in the two-port
// kind, each note's note-off can follow the note to the output it went to.
//
// Threads: parameter reactions run on the setter's thread; what they change of the processing
// state (the active output, emptied owner maps and pedal masks) is posted as a request that the
// processing thread carries out at its next block start. Note owners come from the held-note
// pool, topped up on the non-GUI idle tick.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/note_monitor.h"
#include "model/zimble.h"
#include "modules/audio/audio_switcher.h"
#include "modules/audio/held_note_pool.h"

namespace korvane {

// Where each held note went: one held-note pool list per channel, keyed by (note, tag), an
// entry's value the output. The processing thread takes and returns entries without
// allocating; topUp (off the processing thread) adds entries when few are left.
class NoteOwnerMaps {
 public:
  static constexpr int32_t kInitialEntries = 16 * 128;
  static constexpr int32_t kLowWater = 512;
  static constexpr int32_t kTopUpEntries = 1024;

  NoteOwnerMaps();

  // Processing thread. adoptEntries takes what topUp handed over (at a block start). insert
  // keeps an existing entry; false when the note is already bound or no entry could be had
  // (then counted as untracked).
  void adoptEntries() { pool_.adoptChunks(); }
  bool insert(uint8_t channel, uint8_t note, float tag, uint32_t output);
  // Finds and erases the entry; false when there is none.
  bool take(uint8_t channel, uint8_t note, float tag, uint32_t& output);
  void clearAll() { pool_.clearAll(); }
  size_t size(uint8_t channel) const { return pool_.count(channel & 0x0Fu); }

  // Off the processing thread: adds entries when fewer than kLowWater are free and logs the
  // notes left untracked since the last call. Gives how many entries it added.
  int32_t topUp();
  int32_t freeEntries() const { return int32_t(pool_.freeEntries()); }
  uint64_t untracked() const { return pool_.untracked(); }
  // Test seam: the next top-ups fail as if no memory could be had.
  void failAllocations(bool fail) { pool_.failAllocations(fail); }
  // Processing thread: calls emit(note, tag) for every entry of channel in (note, tag) order and
  // empties the channel.
  template <class Emit>
  void closeChannel(uint8_t channel, Emit&& emit) {
    pool_.closeBit(channel & 0x0Fu, ~uint64_t(0),
                   [&](const HeldNotePool::Entry& e) { emit(e.note, e.tag); });
  }

 private:
  HeldNotePool pool_;
};

// The switching of both MIDI switcher classes. The notes sounding on the active output are kept
// in a held-note pool (topped up on the non-GUI idle tick), not in the note monitor's sets, which
// would grow on the processing thread past 128 (note, tag) pairs on a channel.
class MIDISwitchCore {
 public:
  MIDISwitchCore(Zimble& module, uint32_t outputs, bool twoPort);

  void createParameters(const ParameterInserter& insert);
  void parameterChanged(int32_t id, Parameter* parameter);
  void process();
  SwitcherPublisher& publisher() { return publisher_; }
  NoteOwnerMaps& owners() { return owners_; }
  NoteOwnerMaps& sounding() { return sounding_; }
  // Off the processing thread (non-GUI idle tick): tops up both pools.
  void topUp();

  int32_t closeNotesId() const { return int32_t(outputs_) + 1; }
  int32_t keepTrackId() const { return twoPort_ ? int32_t(outputs_) + 2 : -100; }
  int32_t closePedalsId() const { return twoPort_ ? int32_t(outputs_) + 3 : int32_t(outputs_) + 2; }

  // Processing-thread state, read by tests between blocks.
  uint32_t active() const { return active_; }
  uint32_t heldPedals() const { return heldPedals_; }

 private:
  bool readBool(int32_t id, Parameter* given);
  void takeRequests();
  void forward(const MIDIEvent& e, uint32_t target);
  void trackSounding(const MIDIEvent& e);
  void closeSounding(std::vector<MIDIEvent>& out, int32_t offset);
  void command(uint8_t channel, uint32_t next, int32_t offset, const MIDIEvent* model);
  void processOnePort();
  void processTwoPort();

  Zimble& module_;
  const uint32_t outputs_;
  const bool twoPort_;
  SwitcherPublisher publisher_;
  SwitchRequests requests_;
  std::atomic<bool> closeNotes_{true};
  std::atomic<bool> closePedals_{false};
  std::atomic<bool> keepTrack_{false};
  uint32_t active_ = 0;
  uint32_t lastActive_ = 0;
  uint32_t heldPedals_ = 0;
  NoteOwnerMaps owners_;
  NoteOwnerMaps sounding_;
};

class MIDISwitcher : public Zimble, public MIDINoteMonitor, public NonGuiIdleListener {
 public:
  MIDISwitcher();
  ~MIDISwitcher() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void onNonGuiIdle() override { core_.topUp(); }
  void publishActiveOutput(uint32_t k) { core_.publisher().publish(k); }
  MIDISwitchCore& core() { return core_; }

 private:
  MIDISwitchCore core_;
  IdleRegistration idle_{nullptr, this};
};

class MIDISwitcher2 : public Zimble, public MIDINoteMonitor, public NonGuiIdleListener {
 public:
  // "com.korvane.MIDISwitcher2", with "_" and N when N is not 16.
  explicit MIDISwitcher2(int32_t outputs = 16);
  ~MIDISwitcher2() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void onNonGuiIdle() override { core_.topUp(); }
  void publishActiveOutput(uint32_t k) { core_.publisher().publish(k); }
  MIDISwitchCore& core() { return core_; }

 private:
  MIDISwitchCore core_;
  IdleRegistration idle_{nullptr, this};
};

}  // namespace korvane
