#pragma once
// MIDI quantizer: messages moved forward to the next point of a musical grid and sent when the
// followed transport (or the module's own count at 120 bpm) reaches it. Note-ons move to the
// grid ("Quantize Note Start"); their note-offs keep the note's length or move to the grid
// themselves ("Quantize Note End"). The basic kind reads its grid, in quarter notes, from its
// audio input.
//
// Threads: process owns the stores, whose nodes come from a PendingNodePool topped up on the
// non-GUI idle tick; a message that finds no node is dropped and counted (never the note-off
// of a note that went out). Parameter reactions store plain atomic values.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "model/note_monitor.h"
#include "model/zimble.h"
#include "modules/midi/midi_delays.h"
#include "modules/midi/pending_event_pool.h"

namespace korvane {

class MIDIQuantizer : public Zimble, public MIDINoteMonitor {
 public:
  explicit MIDIQuantizer(bool isBasic = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void describePorts() override;
  void initialize() override;
  void process() override;

  // The grid of choice index 0..13 ("1/1" .. "1/192") in quarter notes; 0 outside.
  static double gridOfChoice(int32_t index);
  // The next grid point strictly after x.
  static double nextGridPoint(double x, double grid) { return grid - std::fmod(x, grid) + x; }

  bool isBasic() const { return isBasic_; }
  double gridQuarters() const { return gridQuarters_.load(std::memory_order_relaxed); }
  double positionQuarters() const { return positionQuarters_; }
  size_t pending() const { return pendingByTime_.size(); }
  size_t openNoteCount() const { return openNotes_.size(); }
  PendingNodePool& pool() { return pool_; }
  PendingPoolIdle& idle() { return idle_; }

 private:
  using NoteKey = std::pair<uint8_t, float>;
  struct NoteKeyLess {
    bool operator()(const NoteKey& a, const NoteKey& b) const;
  };
  using Store = std::multimap<double, MIDIEvent, std::less<double>,
                              PendingNodeAllocator<std::pair<const double, MIDIEvent>>>;
  // (note, tag) -> how far its note-on was moved (scheduled minus arrival time).
  using OpenNotes =
      std::map<NoteKey, double, NoteKeyLess, PendingNodeAllocator<std::pair<const NoteKey, double>>>;

  double gridAt(const double* samples, int32_t offset, uint32_t n) const;
  void schedule(const MIDIEvent& m, double t, double grid, bool start, bool end);
  void flushBefore(double l, std::vector<MIDIEvent>& out);
  void send(const MIDIEvent& m, int32_t offset, std::vector<MIDIEvent>& out);

  const bool isBasic_;
  std::atomic<double> gridQuarters_{0.0};
  std::atomic<bool> quantizeStart_{true};
  std::atomic<bool> quantizeEnd_{false};
  double positionQuarters_ = 0.0;
  PendingNodePool pool_;
  PendingNoteOffReserve reserve_{pool_};
  Store pendingByTime_;
  OpenNotes openNotes_;
  PendingPoolIdle idle_{pool_, "MIDI Quantizer"};
};

}  // namespace korvane
