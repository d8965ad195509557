#pragma once
// Modules that turn notes and program changes into values of their own parameters, which
// parameter links carry to other modules: the note number of the last note-on, the velocity of
// each note's last note-on, the number of the last program change, and a list of numbers that
// note-ons step through.
//
// Each kind comes as a sink (no output; it sits on a post-clock list and gathers its input after
// every cycle) or a passthrough (its input also leaves unchanged on one MIDI output; it works
// when it is pulled), with the sink/passthrough bookkeeping of the MIDI to-parameter modules.
// The value parameters are not saved with the board.
//
// Threads: conversions run on the processing thread and set their parameters there through the
// module's setters and fire operations. Switches set on other threads reach processing through
// atomics. The value list is guarded by "MNOVL": rebuilding takes it blocking (never on a
// processing thread: such a change is posted to the GUI thread), the step only tries it.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/midi_parameter_source.h"
#include "model/zimble.h"
#include "modules/midi/midi_to_parameter.h"
#include "runtime/threads.h"

namespace korvane {

// "Value" (id 1) = the number of the last note-on / 127; with "Reset to 0 when no note on"
// (id 0) every release sets it to 0.
class MIDINoteNumberToParam : public MIDIToParamsModule<Zimble> {
 public:
  static constexpr int32_t kResetId = 0;
  static constexpr int32_t kValueId = 1;

  explicit MIDINoteNumberToParam(bool passthrough = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  Parameter* value_ = nullptr;
  std::atomic<bool> reset_{false};
};

// Note n drives id n + 1 with the velocity of its last note-on / 127; with "Reset to 0 on Note
// Off Message" (id 0) releases set 0. Learning picks the parameter of the next note played.
class MIDINoteVelocityToParams : public MIDIToParamsModule<MIDIParamsSource> {
 public:
  static constexpr int32_t kResetId = 0;

  explicit MIDINoteVelocityToParams(bool passthrough = false);
  void parameterChanged(int32_t id, Parameter* parameter) override;

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  std::atomic<bool> reset_{false};
  // The value parameters by note, kept for the processing thread: a lookup in the parameter table
  // fails there while another thread holds the parameter lock. Made with the module and never
  // removed.
  std::array<Parameter*, 128> notes_{};
};

// "Value" (id 0, 0 to 127) = the program number of the last program change of any channel.
class MIDIPCToParam : public MIDIToParamsModule<Zimble> {
 public:
  explicit MIDIPCToParam(bool passthrough = false);

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  Parameter* value_ = nullptr;
};

class ContainedGUI;
class MIDINoteOnToValueList;

// Builds the range and list panel of the note-on value list (installed by the editor panels);
// without it the generic editor shows.
using MIDINoteOnToValueListEditorFactory = ContainedGUI* (*)(MIDINoteOnToValueList* module,
                                                             void* parentWindow);
void setMIDINoteOnToValueListEditorFactory(MIDINoteOnToValueListEditorFactory factory);

// Every note-on moves to the next number of "Values" (numbers separated by ";") and sends it,
// limited to the user range, as "Modulation"; the list wraps to its first number. A trigger
// sample (exactly 1.0) on "Input Trigger for reset" goes back to the first number and sends it.
// The MIDI input is listed before the trigger input. "value_list_set" over OSC replaces the
// text of "Values".
class MIDINoteOnToValueList : public MIDIToParamsModule<Zimble> {
 public:
  static constexpr int32_t kModulationId = 0;
  static constexpr int32_t kValuesId = 1;
  static constexpr const char* kSetCommand = "value_list_set";
  // The module command that rebuilds the list on the GUI thread when "Values" changed on a
  // processing thread.
  static constexpr const char* kRebuildCommand = "MNOVL_rebuild";

  explicit MIDINoteOnToValueList(bool passthrough = false);

  void initialize() override;
  void dspSettingsChanged() override;
  void describePorts() override;
  void stop() override;
  void tick(uint64_t stamp, bool isPre) override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // The index of the value last sent.
  int64_t position() const { return position_.load(std::memory_order_relaxed); }
  Mutex& listLock() { return lock_; }
  // A copy taken under the lock (tests and editors).
  std::vector<double> values();

 protected:
  void convert(const std::vector<MIDIEvent>& events) override;

 private:
  // Lists the MIDI input first, the trigger input second.
  void orderInputs();
  void rebuildList();
  double clamped(double x) const;
  void send(double x);

  Parameter* modulation_ = nullptr;
  Parameter* text_ = nullptr;
  std::vector<double> values_;  // guarded by lock_
  Mutex lock_{"MNOVL"};
  std::atomic<int64_t> position_{0};
};

}  // namespace korvane
