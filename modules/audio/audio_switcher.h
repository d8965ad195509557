#pragma once
// Audio switchers: one input (or stereo pair) routed to exactly one of N outputs, chosen by a
// MIDI program change, by "Active Output" or by setting an output's "Processing Mode Output"
// parameter to 0. The switcher publishes its choice: "Active Output" holds the index and each
// "Processing Mode Output k" holds 0 for the active output and 1 for the others, values of the
// modules' "Mode" range, so a link to a chain's Mode mutes the chains behind idle outputs.
//
// Threads: parameter reactions run on the setter's thread and publish there at once; the
// routing state belongs to the processing thread, which takes the reactions' selections from a
// hand-off queue at its next block start. Program changes select and publish on the processing
// thread (the parameter system hands the fires off when its lock is busy).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/clock_registration.h"
#include "model/clock_listener.h"
#include "model/handoff.h"
#include "model/zimble.h"

namespace korvane {

// What every switcher (audio and MIDI) shares: the published parameters 0 .. N and the watch
// for cycles that went by without the module (a pre-clock listener that keeps the stamp).
// Hands a new parameter to the module (the module's own insertParameter).
using ParameterInserter = std::function<Parameter*(Parameter*)>;

class SwitcherPublisher : public ClockListener {
 public:
  SwitcherPublisher(Zimble& module, uint32_t outputs) : module_(module), outputs_(outputs) {}
  SwitcherPublisher(const SwitcherPublisher&) = delete;
  SwitcherPublisher& operator=(const SwitcherPublisher&) = delete;

  // "Active Output" (id 0) and "Processing Mode Output k" (ids 1 .. N).
  void createParameters(const ParameterInserter& insert);
  // "Active Output" = k, every other output's mode 1 (ascending), then output k's mode 0; each
  // fired without telling the module itself, so publishing never selects again.
  void publish(uint32_t k);
  // "Active Output" as an index below N (0 for anything else).
  uint32_t activeParameter();

  // At the start of each block, processing thread: true when at least one cycle went by without
  // the module since its last block (then the caller publishes again).
  bool cycleSkipped(uint32_t blockSize);

  void tick(uint64_t stamp, bool isPre) override;
  ClockRegistration& registration() { return registration_; }

 private:
  Zimble& module_;
  const uint32_t outputs_;
  // "Active Output", then "Processing Mode Output 1 .. N", kept for the processing thread: a
  // program change publishes there, and a lookup in the parameter table fails there while
  // another thread holds the parameter lock. Made once with the module, never replaced.
  std::vector<Parameter*> published_;
  std::atomic<uint64_t> cycleStamp_{0};
  uint64_t lastStamp_ = 0;  // 0: never processed
  bool ticked_ = false;
  ClockRegistration registration_{this, ClockRegistration::List::Pre};
};

// What parameter reactions on other threads hand a switcher's processing: output selections
// and one-off actions, taken at the next block start. Selections carry tickets in the order the
// setters made them, and only one newer than the last applied counts, so a selection refused by
// the full queue (kept in one slot) never overrides a newer one; an action the full queue
// refuses is kept as a bit. Nothing is lost and nothing blocks.
class SwitchRequests {
 public:
  enum Action : int32_t { kResetFades = 1, kClearOwners = 2, kClearPedals = 3, kTakeFadeFlag = 4 };

  void select(uint32_t output);
  void act(Action action);
  // Processing thread: select(output) for the newest selection since the last call, in ticket
  // order, and act(action) for each action.
  template <class Select, class Act>
  void take(Select&& select, Act&& act) {
    Record r;
    while (queue_.pop(r)) {
      if (r.kind != kSelectRecord) {
        act(Action(r.kind));
      } else if (r.ticket > appliedTicket_) {
        appliedTicket_ = r.ticket;
        select(r.output);
      }
    }
    const uint64_t refused = refusedSelect_.exchange(0, std::memory_order_acq_rel);
    if (refused != 0 && (refused >> 16) > appliedTicket_) {
      appliedTicket_ = refused >> 16;
      select(uint32_t(refused & 0xFFFF));
    }
    uint32_t bits = refusedActions_.exchange(0, std::memory_order_acq_rel);
    for (int32_t k = 0; bits != 0; ++k, bits >>= 1)
      if ((bits & 1u) != 0) act(Action(k));
  }

 private:
  static constexpr int32_t kSelectRecord = 0;
  struct Record {
    int32_t kind = kSelectRecord;
    uint32_t output = 0;
    uint64_t ticket = 0;
  };
  HandOffQueue<Record, 64> queue_;
  std::atomic<uint64_t> tickets_{0};
  std::atomic<uint64_t> refusedSelect_{0};  // ticket << 16 | output; 0: none
  std::atomic<uint32_t> refusedActions_{0};
  uint64_t appliedTicket_ = 0;  // processing thread only
};

// The routing of both audio switcher classes.
class AudioSwitchCore {
 public:
  // programMask: the program number is reduced with & 0x0F when true, modulo N otherwise.
  AudioSwitchCore(Zimble& module, uint32_t outputs, bool stereo, int32_t fadeParameterId,
                  bool programMask);

  void createParameters(const ParameterInserter& insert);
  void parameterChanged(int32_t id, Parameter* parameter);
  void process();
  // Pending clears and running fades forgotten (active output and fade flag kept).
  void clearSwitchState();
  void describePorts();
  void publishActiveOutput(uint32_t k) { publisher_.publish(k); }
  SwitcherPublisher& publisher() { return publisher_; }

  // Processing-thread state, read by tests between blocks.
  uint32_t active() const { return active_; }
  uint32_t previous() const { return previous_; }
  int32_t fadeDirection(uint32_t i) const { return direction_[i]; }
  int32_t fadePosition(uint32_t i) const { return position_[i]; }

 private:
  void requestSelect(uint32_t j);
  void select(uint32_t j);
  void takeRequests();
  void zeroOutput(uint32_t i, uint32_t block, bool onlyConnected);
  void fadeOutput(uint32_t i, uint32_t block, uint32_t length, const double* table);

  Zimble& module_;
  const uint32_t outputs_;
  const bool stereo_;
  const int32_t fadeId_;
  const bool programMask_;
  SwitcherPublisher publisher_;
  SwitchRequests requests_;
  // "Use fade windows" as the reaction read it; processing takes it into useFades_ only with
  // the action the reaction queued after storing it, so a block that fades with the new
  // setting has also dropped the fade state of the old one.
  std::atomic<bool> fadeWindows_{false};
  bool useFades_ = false;  // processing thread only
  uint32_t active_ = 0;
  uint32_t previous_ = 0;
  std::unique_ptr<uint8_t[]> pendingClear_;
  std::unique_ptr<int32_t[]> direction_;
  std::unique_ptr<int32_t[]> position_;
};

class AudioSwitcher : public Zimble {
 public:
  AudioSwitcher();
  ~AudioSwitcher() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void publishActiveOutput(uint32_t k) { core_.publishActiveOutput(k); }
  const AudioSwitchCore& core() const { return core_; }

 private:
  AudioSwitchCore core_;
};

class AudioSwitcher2 : public Zimble {
 public:
  // "com.korvane.AudioSwitcher2_" or, stereo, "com.korvane.AudioSwitcher2S_", then N.
  explicit AudioSwitcher2(int32_t outputs, bool stereo = false);
  ~AudioSwitcher2() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void process() override;
  void initialize() override;
  void preDSPInfoChanged() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void clearSwitchState() { core_.clearSwitchState(); }
  void publishActiveOutput(uint32_t k) { core_.publishActiveOutput(k); }
  const AudioSwitchCore& core() const { return core_; }

 private:
  AudioSwitchCore core_;
};

}  // namespace korvane
