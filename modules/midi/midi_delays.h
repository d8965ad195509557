#pragma once
// MIDI delays: every message held back and sent later with only its sample offset changed.
// MIDIDelay delays by "Delay time" in milliseconds, MIDIBasicDelay by the audio input's sample
// at each message's offset, MIDISyncedDelay by "Delay time" in quarter notes at the tempo of the
// followed transport (120 bpm without one) and swallows its input while that transport stops.
//
// Threads: process owns the pending stores, whose nodes come from a PendingNodePool topped up
// on the non-GUI idle tick; a message that finds no node is dropped and counted (never the
// note-off of a note that went out). Parameter reactions store plain atomic values.

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>
#include <map>
#include <set>
#include <tuple>

#include "model/gui_timer.h"
#include "model/idle_registration.h"
#include "model/zimble.h"
#include "modules/midi/pending_event_pool.h"

namespace korvane {

// Messages due at absolute sample times, equal times in arrival order: the store of both
// sample-time delays. The key counts samples from the first block after a start.
class SampleDelayQueue {
 public:
  SampleDelayQueue();
  // One block of n samples: each input message m goes in at its offset + delayOf(m); then
  // every message due before the block end goes out at its offset in this block (one due
  // before the block start, from a negative delay, at 0).
  template <class DelayOf>
  void runBlock(const std::vector<MIDIEvent>& in, std::vector<MIDIEvent>& out, uint32_t n,
                DelayOf&& delayOf) {
    if (clearRequested_.exchange(false, std::memory_order_acq_rel)) releaseAndClear(out);
    pool_.adoptChunks();
    for (const MIDIEvent& m : in) insert(m, blockStart_ + m.offset + delayOf(m));
    sendDue(out, n);
  }
  // Asks for the stores to be emptied at the next block start (any thread); the pending
  // note-offs go out at its offset 0 then, so that no note let through stays on.
  void requestClear() { clearRequested_.store(true, std::memory_order_release); }
  void clear();
  size_t pending() const { return queue_.size(); }
  PendingNodePool& pool() { return pool_; }

 private:
  using Store = std::multimap<int64_t, MIDIEvent, std::less<int64_t>,
                              PendingNodeAllocator<std::pair<const int64_t, MIDIEvent>>>;
  void insert(const MIDIEvent& m, int64_t due);
  void sendDue(std::vector<MIDIEvent>& out, uint32_t n);
  void releaseAndClear(std::vector<MIDIEvent>& out);

  PendingNodePool pool_;
  PendingNoteOffReserve reserve_{pool_};
  Store queue_;
  int64_t blockStart_ = 0;
  std::atomic<bool> clearRequested_{false};
};

// The idle-tick part shared by the three delays: tops the pool up and reports drops.
class PendingPoolIdle : public NonGuiIdleListener {
 public:
  PendingPoolIdle(PendingNodePool& pool, const char* who) : pool_(pool), who_(who) {}
  ~PendingPoolIdle() override;
  void attach(ZimbleContext* context);
  void onNonGuiIdle() override;

 private:
  PendingNodePool& pool_;
  const char* who_;
  IdleRegistration idle_{nullptr, this};
};

class MIDIDelay : public Zimble {
 public:
  MIDIDelay();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void dspSettingsChanged() override;
  void initialize() override;
  void process() override;
  void start() override;
  int32_t delaySamples() const { return delaySamples_.load(std::memory_order_relaxed); }
  SampleDelayQueue& queue() { return queue_; }
  PendingPoolIdle& idle() { return idle_; }

 private:
  void computeDelay();
  std::atomic<int32_t> delaySamples_{0};
  SampleDelayQueue queue_;
  PendingPoolIdle idle_{queue_.pool(), "MIDI Delay"};
};

class MIDIBasicDelay : public Zimble {
 public:
  MIDIBasicDelay();
  void describePorts() override;
  void initialize() override;
  void process() override;
  void start() override;
  // The delay a sample gives: truncated toward zero, 0 for a non-number, clamped to int32.
  static int64_t delayOfSample(double sample);
  SampleDelayQueue& queue() { return queue_; }
  PendingPoolIdle& idle() { return idle_; }

 private:
  SampleDelayQueue queue_;
  PendingPoolIdle idle_{queue_.pool(), "MIDI Delay Basic"};
};

class MIDISyncedDelay : public Zimble {
 public:
  MIDISyncedDelay();
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void initialize() override;
  void process() override;
  void start() override;
  double elapsedQuarters() const { return elapsedQuarters_; }
  size_t pending() const { return pendingByTime_.size(); }
  size_t held() const { return heldNotes_.size(); }
  PendingNodePool& pool() { return pool_; }
  PendingPoolIdle& idle() { return idle_; }

 private:
  struct HeldKey {
    uint8_t channel;
    uint8_t note;
    float tag;
  };
  struct HeldKeyLess {
    bool operator()(const HeldKey& a, const HeldKey& b) const;
  };
  using Store = std::multimap<double, MIDIEvent, std::less<double>,
                              PendingNodeAllocator<std::pair<const double, MIDIEvent>>>;
  using HeldSet = std::set<HeldKey, HeldKeyLess, PendingNodeAllocator<HeldKey>>;

  void restart(std::vector<MIDIEvent>& out);
  void releaseHeld(std::vector<MIDIEvent>& out);

  std::atomic<double> delayQuarters_{0.0};
  double elapsedQuarters_ = 0.0;
  std::atomic<bool> restartRequested_{false};
  PendingNodePool pool_;
  PendingNoteOffReserve reserve_{pool_};
  Store pendingByTime_;
  HeldSet heldNotes_;
  PendingPoolIdle idle_{pool_, "MIDI Synced Delay"};
};

}  // namespace korvane
