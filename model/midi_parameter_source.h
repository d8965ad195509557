#pragma once
// Modules that turn incoming MIDI into parameters of their own, so that ordinary parameter links
// carry MIDI to any parameter of the board, and MIDI learn, which finds the source parameter by
// watching the incoming MIDI while the user moves a controller.
//
// Learn protocol: an editor frame in learn mode adds itself as a listener, then polls on every
// GUI idle tick. The first poll arms learning; the processing code records the id of the first
// parameter whose MIDI matches; the next poll hands that parameter over and disarms. Leaving
// learn mode cancels and removes the listener; a source deleted first tells its listeners.
//
// Threads: the learn state is one atomic word written by the GUI thread (poll, cancel) and by the
// processing thread (recording). The CC type table and the CC parameter table are atomics too:
// the processing thread writes types while learning, loading and rebuilding on the GUI thread
// write both. The listener list belongs to the GUI thread. Parameter changes made from MIDI go
// through the module's setters and fire operations, which hand a change off to the next drain
// when the parameter lock is busy (model/parameter_lock.h).

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

#include "model/records.h"
#include "model/zimble.h"

namespace korvane {

// Told when a MIDI parameter source is destroyed; the editor frames implement it, ending learning
// and forgetting the source.
class MIDIParamsSourceLifeListener {
 public:
  virtual ~MIDIParamsSourceLifeListener() = default;
  virtual void sourceDestroyed() = 0;
};

// How the data byte of a control change drives its parameter.
enum CCType : int32_t {
  kCCAbsolute7 = 0,       // parameter = v / 127
  kCCRelativeTwos = 1,    // v 0..63 up by v steps, 64..127 down by 128 - v
  kCCRelativeOffset = 2,  // v 65..127 up by v - 64, 0..64 down by 64 - v
  kCCRelativeMSB = 3,     // v 0..64 up by v, 65..127 down by v - 64
  kCCAbsolute14 = 4,      // controller pair (c, c + 32): (msb * 128 + lsb) / 16383
};
inline constexpr int32_t kCCTypeCount = 5;

// The text the learn dialogs show for a CC type; empty outside 0..4.
const char* ccTypeText(int32_t type);

// The name of a MIDI controller number as used in CC parameter names (empty for 0 to 80 and
// outside 0..127).
const char* midiControllerName(int32_t controller);

// Base of every module that turns MIDI into parameters of its own.
class MIDIParamsSource : public Zimble {
 public:
  MIDIParamsSource() = default;
  // Tells every listener, in order and once per time it was added.
  ~MIDIParamsSource() override;

  // Null is ignored; a listener added twice is held (and told) twice.
  virtual void addListener(MIDIParamsSourceLifeListener* listener);
  // Removes the first occurrence.
  virtual void removeListener(MIDIParamsSourceLifeListener* listener);
  // GUI idle poll: arms learning when off (false); when a parameter was recorded, writes it to
  // out, disarms and answers true; otherwise false.
  virtual bool pollLearnedParameter(Parameter*& out);
  virtual void cancelLearn();
  // Whether the learn dialogs offer this module as a source.
  virtual bool isLearnSource() { return true; }

  // Processing side of learning, for the subclasses' own processing.
  bool isLearning() const { return learnState_.load(std::memory_order_acquire) != kLearnOff; }
  // Armed and nothing recorded yet.
  bool isWaitingForLearn() const {
    return learnState_.load(std::memory_order_acquire) == kLearnArmed;
  }
  // Records the id when armed with nothing recorded yet; false otherwise (the first wins).
  bool recordLearnedId(int32_t id);
  // The recorded id, -1 when none.
  int32_t learnedId() const;

 private:
  // The learn state in one word, so that a recording never outlives a cancel: off, armed with
  // nothing recorded, or the recorded id (>= 0; ids of MIDI parameters are never negative).
  static constexpr int32_t kLearnOff = -2;
  static constexpr int32_t kLearnArmed = -1;

  std::vector<MIDIParamsSourceLifeListener*> listeners_;
  std::atomic<int32_t> learnState_{kLearnOff};
};

// The control-change machinery of the MIDI device module and the CC-to-parameters module:
// 16 x 128 controller parameters, an "Assume Channel 1" option, a CC type per controller and
// channel, learning of the type with the controller, and the types saved with the board.
class MIDICCSource : public MIDIParamsSource {
 public:
  static constexpr int32_t kCCCount = 16 * 128;

  MIDICCSource();

  // True once the CC parameters are built.
  bool isLearnSource() override { return built_.load(std::memory_order_acquire); }
  // The type that the next learned controller takes.
  virtual void setLearnCCType(int32_t type) { learnType_.store(type, std::memory_order_relaxed); }
  virtual int32_t ccParameterBase() { return base_.load(std::memory_order_relaxed); }
  // Applies the block's control changes to the CC parameters (processing thread; no allocation
  // of its own) and answers the same vector.
  virtual const std::vector<MIDIEvent>& ccToParameters(const std::vector<MIDIEvent>& events);
  // Builds the CC parameters at ids base .. base + 2047 (channel * 128 + controller) and
  // "Assume Channel 1" at base + 2048, keeping parameters already under those ids; all CC types
  // back to 0. GUI thread.
  virtual void rebuildCCParameters(int32_t base);

  // Saves the non-zero CC types as the named value "CCTypes"; restores them from it.
  void preSave() override;
  void postLoad() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;

  int32_t getLearnCCType() const { return learnType_.load(std::memory_order_relaxed); }
  // CC type of an entry (channel * 128 + controller); 0 outside the table.
  int32_t getCCType(int32_t key) const;
  void setCCType(int32_t key, int32_t type);
  bool assumesChannel1() const { return assumeChannel1_.load(std::memory_order_relaxed); }

 private:
  Parameter* ccParameter(int32_t key) const {
    return parameters_[key].load(std::memory_order_acquire);
  }
  void apply(Parameter* parameter, int32_t type, int32_t value, const MIDIEvent* next,
             int32_t controller);

  std::atomic<bool> built_{false};
  std::atomic<int32_t> base_{0};
  std::atomic<int32_t> learnType_{0};
  std::atomic<bool> assumeChannel1_{false};
  std::array<std::atomic<int32_t>, kCCCount> types_;
  // The parameters under the CC ids, filled by rebuildCCParameters: the processing thread finds
  // them without the parameter lock. They live as long as the module (nothing destroys them).
  std::array<std::atomic<Parameter*>, kCCCount> parameters_;
  std::atomic<Parameter*> assumeParameter_{nullptr};
};

}  // namespace korvane
