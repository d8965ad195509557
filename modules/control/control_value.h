#pragma once
// The common base of the control-value modules: plain-number modules that exist as an
// audio-rate form (Sample ports, one value per sample, also one sample at a time inside
// one-sample groups) and, for many kinds, as a discrete form (Discrete ports, values only where
// events arrive).
//
// The base fixes what every kind shares: identifiers from the class word ("com.korvane." or
// "com.korvane.discrete." and the word), port counts of the form's kind, flag 128 for the
// audio-rate form only, parameter helpers and cached reads, the last-event store of the
// discrete inputs with the walk over merged time slots, the event output, self-renaming, and
// the module OSC commands of a kind.
//
// Threads: processing reads only plain fields that parameterChanged (any thread) writes; the
// last-event store belongs to the processing thread and is rebuilt with the ports.

#include <cmath>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/control_types.h"
#include "model/zimble.h"

namespace korvane {

// A real number truncated toward zero to a 32-bit (64-bit) integer: not-a-number gives 0 and
// values beyond the range give its nearest end, so no conversion is ever undefined.
int32_t truncToInt32(double value);
int64_t truncToInt64(double value);

// A value is non-zero when it is a number other than 0 (not-a-number is not).
inline bool isNonZero(double value) { return value < 0.0 || value > 0.0; }

// The largest finite single-precision float, the hard range of the unbounded parameters.
inline constexpr double kFloatRangeMax = 3.4028234663852886e38;

class ControlValueZimble : public Zimble {
 public:
  // "com.korvane." + word, or "com.korvane.discrete." + word.
  static std::string typeIdFor(std::string_view word, bool discrete);

  bool isDiscrete() const { return discrete_; }

  // The most recent event seen on a discrete input in any cycle; kind 999 until one arrived.
  const DiscreteEvent& lastEvent(uint32_t input) const { return lastEvents_[input]; }

  // Both rebuild the last-event store with the ports.
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  bool resetDSPInfo(DSPInfo* dsp) override;

  // The base's commands followed by the kind's own.
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  // The last address part selects one of the kind's commands; anything else goes to the base.
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

 protected:
  // Sets the identifiers from the word, the type name (also the first name), the port counts
  // of the form's kind and flag 128 for the audio-rate form.
  ControlValueZimble(std::string_view word, const char* typeName, bool discrete, uint32_t inputs,
                     uint32_t outputs);

  void clearFlags(uint32_t bits) { setFlags(getFlags() & ~bits); }
  uint32_t blockSize() const { return getDSPInfo()->bufferSize; }

  // ---- parameters ----
  // A choice: real, minimum 0, step 1, maximum the last index, with its texts.
  Parameter* addChoice(int32_t id, const char* name, int32_t value,
                       std::initializer_list<const char*> choices);
  // A switch: boolean shown as a toggle.
  Parameter* addSwitch(int32_t id, const char* name, bool value);
  // The value lists' shared pieces: the "Shuffle" trigger (not saved), the read-only
  // "Shuffled version" text, and the "value_list_set" OSC command that sets the values text.
  void addShuffleParameters(int32_t shuffleId, int32_t versionId, int32_t valuesId);
  // A real parameter over the unbounded hard range with its user and default user range.
  Parameter* addUnboundedReal(int32_t id, const char* name, double value, uint16_t precision,
                              double userMin, double userMax, double step, int32_t controlType);

  // Reads of one parameter (0 / false / "" when absent).
  int32_t intParameter(int32_t id);
  double realParameter(int32_t id);
  bool boolParameter(int32_t id);
  std::string textParameter(int32_t id);
  // Store and announce (links, OSC, the module's own reaction).
  void setAndFire(int32_t id, double value);
  void setAndFireInt(int32_t id, int32_t value);
  void setAndFireText(int32_t id, const std::string& text);

  // Self-renaming: posted to the GUI thread.
  void renameTo(const std::string& text) { postRename(text); }

  // ---- audio rate: one step shared by the block and the one-sample path ----
  // step(const double* in, double* out) for every sample of the block.
  template <uint32_t In, uint32_t Out, class Step>
  void runBlock(Step&& step) {
    const uint32_t n = blockSize();
    const double* in[In > 0 ? In : 1];
    double* out[Out];
    for (uint32_t k = 0; k < In; ++k) in[k] = sampleInput(k);
    for (uint32_t k = 0; k < Out; ++k) out[k] = sampleOutput(k);
    double x[In > 0 ? In : 1];
    double y[Out];
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t k = 0; k < In; ++k) x[k] = in[k][i];
      step(static_cast<const double*>(x), y);
      for (uint32_t k = 0; k < Out; ++k) out[k][i] = y[k];
    }
  }
  // The same step on the one-sample in- and out-values.
  template <uint32_t In, uint32_t Out, class Step>
  void runOneValue(Step&& step) {
    double x[In > 0 ? In : 1];
    double y[Out];
    for (uint32_t k = 0; k < In; ++k) x[k] = inputValue(k);
    step(static_cast<const double*>(x), y);
    for (uint32_t k = 0; k < Out; ++k) outputValue(k) = y[k];
  }

  // ---- discrete form ----
  // Appends a value event (kind 0, zero payload) to a discrete output.
  void emit(uint32_t output, int32_t offset, double value) {
    discreteOutput(output).push_back(DiscreteEvent::makeReal(offset, value));
  }
  bool hasValue(uint32_t input) const { return lastEvents_[input].kind != DiscreteEvent::kEmpty; }
  double lastValue(uint32_t input) const { return lastEvents_[input].value; }
  // Merges the discrete inputs into time slots; for each slot in order stores the slot's events
  // into the last-event store, then calls onSlot(offset, present) where bit k of present tells
  // that input k had an event in the slot.
  template <class OnSlot>
  void forEachTimeSlot(OnSlot&& onSlot) {
    mergeDiscreteInputs();
    const uint32_t inputs = static_cast<uint32_t>(lastEvents_.size());
    for (const DiscreteSet& slot : getDiscreteSets()) {
      uint64_t present = 0;
      for (uint32_t k = 0; k < inputs && k < uint32_t(DiscreteSet::kMaxInputs); ++k) {
        const int32_t position = slot.entries[k];
        if (position < 0) continue;
        lastEvents_[k] = discreteInput(k)[static_cast<size_t>(position)];
        present |= uint64_t(1) << k;
      }
      onSlot(slot.offset(), present);
    }
  }

  // ---- OSC commands of the kind ----
  // Which kinds the first argument may have; kAlways runs the handler also without one.
  enum OSCAccept : uint32_t {
    kAcceptInt = 1u << OSCCommandArgument::kInt,
    kAcceptFloat = 1u << OSCCommandArgument::kFloat,
    kAcceptText = 1u << OSCCommandArgument::kString,
    kAcceptAlways = 0,
  };
  // handler(first argument, or null without arguments).
  using OSCHandler = std::function<void(const OSCCommandArgument* first)>;
  void addOSCCommand(const char* name, const char* help, uint32_t accept, OSCHandler handler);

 private:
  struct OSCCommand {
    const char* name;
    const char* help;
    uint32_t accept;
    OSCHandler handler;
  };
  void resetLastEvents();

  bool discrete_;
  std::vector<DiscreteEvent> lastEvents_;
  std::vector<OSCCommand> commands_;
};

}  // namespace korvane
