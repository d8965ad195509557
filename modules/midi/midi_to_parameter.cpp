/*
 * Turns blocks of MIDI events into parameter values. The constructors create the value parameters
 * and keep pointers to them, so the convert methods reach a parameter by plain index instead of a
 * table lookup. parameterChanged copies the switches into atomics, and a convert that depends on
 * one reads it once per block. Values then go out in two steps, first stored in the parameter,
 * then fired to the linked ones.
 */
#include "modules/midi/midi_to_parameter.h"

#include "model/parameter_range.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

namespace {

bool isControlChangeForParams(const MIDIEvent& e) { return (e.status & 0xF0) == 0xB0; }

// The value of the event after index i when it is a control change on controller c.
bool pairedControllerValue(const std::vector<MIDIEvent>& events, size_t i, uint8_t c,
                           int32_t& value) {
  // Only the directly following event of the same block can be the partner. At the end of a block
  // there is none, and value stays untouched.
  if (i + 1 >= events.size()) return false;
  const MIDIEvent& next = events[i + 1];
  if (!isControlChangeForParams(next) || (next.data1 & 0x7F) != c) return false;
  value = next.data2 & 0x7F;
  return true;
}

// A value parameter of these modules: 0 to 1, no control, not saved with the board.
Parameter* makeValueParameterForParams(Zimble* module, int32_t id, const char* name) {
  auto* p = new Parameter(module, id, name, 0.0, 0, true, "", 0, 0.0, 1.0, 0.01, kScalingLinear, "");
  p->setSaveable(false);
  return p;
}

// Prefers the parameter handed in with the change notice and looks it up by id only without one. A
// parameter that can't be found reads as off.
bool readSwitchForParams(Zimble& module, int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : module.getParameter(id);
  bool on = false;
  if (p != nullptr) p->getValue(on);
  return on;
}

}  // namespace

// ---------------------------------------------------------------- CC To Params

MIDICCToParams::MIDICCToParams(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDICCToParams", "CC To Params") {
  rebuildCCParameters(0);
}

// ---------------------------------------------------------------- RPN and NRPN To Params

MIDIParameterNumberToParams::MIDIParameterNumberToParams(bool passthrough, const char* typeId,
                                                         const char* typeName,
                                                         const char* nameFormat,
                                                         uint8_t msbController,
                                                         uint8_t lsbController)
    : MIDIToParamsModule(passthrough, typeId, typeName),
      msbController_(msbController),
      lsbController_(lsbController) {
  char name[32];
  numbers_.resize(size_t(kNumberCount));
  for (int32_t id = 0; id < kNumberCount; ++id) {
    formatString(name, sizeof name, nameFormat, id);
    // The vector index equals the parameter id, which select relies on when it indexes by number.
    numbers_[size_t(id)] = insertParameter(makeValueParameterForParams(this, id, name));
  }
  insertParameter(new Parameter(this, kSevenBitId, "Values are 7bit", false, 2, true,
                                kScalingLinear));
}

void MIDIParameterNumberToParams::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIToParamsModule::parameterChanged(id, parameter);
  if (id == kParamAll || id == kSevenBitId) {
    // The parameter passed along belongs to the changed id, so it is used only when that id is the
    // switch. On kParamAll the switch is looked up instead. Relaxed order is enough because no
    // other data depends on this flag.
    sevenBit_.store(readSwitchForParams(*this, kSevenBitId, id == kSevenBitId ? parameter : nullptr),
                    std::memory_order_relaxed);
  }
}

void MIDIParameterNumberToParams::select(int32_t number) {
  // A number outside 0 to 16383 leaves nothing selected, and the data entry, increment and
  // decrement branches in convert then do nothing.
  current_ = number >= 0 && number < kNumberCount ? numbers_[size_t(number)] : nullptr;
  recordLearnedId(number);  // only while learning is armed
}

// Works as a small state machine: the two number controllers choose current_, and controllers 6,
// 96 and 97 act on it. Since current_ outlives the call, a number selected in one block still
// receives data entries in later ones.
void MIDIParameterNumberToParams::convert(const std::vector<MIDIEvent>& events) {
  const bool sevenBit = sevenBit_.load(std::memory_order_relaxed);
  // The loop runs on an index because a branch that uses the following event as its partner must
  // also step over it. Otherwise that event would be handled a second time as a lone half.
  for (size_t i = 0; i < events.size(); ++i) {
    const MIDIEvent& e = events[i];
    if (!isControlChangeForParams(e)) continue;
    const uint8_t c = e.data1 & 0x7F;
    const int32_t v = e.data2 & 0x7F;
    int32_t paired = 0;
    if (c == msbController_) {
      // The LSB controller gives the high part of the number, the MSB controller the low part.
      int32_t l = 0;
      if (pairedControllerValue(events, i, lsbController_, paired)) {
        l = paired;
        ++i;
      }
      // For RPN, controller 101 with 2 followed by controller 100 with 1 selects 1 x 128 + 2 =
      // 130. Without a partner the other half counts as 0, so 101 with 2 alone selects 2.
      select(l * 128 + v);
    } else if (c == lsbController_) {
      int32_t m = 0;
      if (pairedControllerValue(events, i, msbController_, paired)) {
        m = paired;
        ++i;
      }
      select(v * 128 + m);
    } else if (c == 6) {
      // Without a fine byte, 7-bit mode multiplies by 129 so that 127 reaches 16383 and thus
      // exactly 1.0. In the other mode 127 gives 16256, about 0.992, leaving room for the fine
      // part.
      int32_t value = sevenBit ? v * 129 : v * 128;
      if (pairedControllerValue(events, i, 38, paired)) {
        // A fine byte on controller 38 replaces the estimate whatever the switch says: 127 and 127
        // give 16383, or 1.0.
        value = v * 128 + paired;
        ++i;
      }
      if (current_ != nullptr) setAndFire(current_, value / 16383.0);
    } else if (c == 96) {
      if (current_ != nullptr) fireIncrement(current_, v);
    } else if (c == 97) {
      if (current_ != nullptr) fireDecrement(current_, v);
    }
  }
}

MIDIRPNToParams::MIDIRPNToParams(bool passthrough)
    : MIDIParameterNumberToParams(passthrough, "com.korvane.MIDIRPNToParams", "RPN To Params",
                                  "RPN_%05d", 101, 100) {}

MIDINRPNToParams::MIDINRPNToParams(bool passthrough)
    : MIDIParameterNumberToParams(passthrough, "com.korvane.MIDINRPNToParams", "NRPN To Params",
                                  "NRPN_%05d", 99, 98) {}

// ---------------------------------------------------------------- Aftertouch To Params

MIDIAftertouchToParams::MIDIAftertouchToParams(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDIAftertouchToParams",
                         "Aftertouch To Params") {
  initStaticTables();  // the note names (built once; normally at start-up)
  insertParameter(new Parameter(this, 0, "Reset to 0 on Aftertouch value of 0", false, 2, true,
                                kScalingLinear));
  char name[32];
  // Id 0 belongs to the reset switch, so ids are shifted by one while notes_ stays indexed by
  // note: note 60 is notes_[60] with id 61.
  for (int32_t n = 0; n < 128; ++n) {
    formatString(name, sizeof name, "Note_%03d %s", n, noteNames[size_t(n)].data());
    notes_[size_t(n)] = insertParameter(makeValueParameterForParams(this, n + 1, name));
  }
}

void MIDIAftertouchToParams::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIToParamsModule::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) {
    resetOnZero_.store(readSwitchForParams(*this, 0, id == 0 ? parameter : nullptr),
                       std::memory_order_relaxed);
  }
}

void MIDIAftertouchToParams::convert(const std::vector<MIDIEvent>& events) {
  const bool reset = resetOnZero_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : events) {
    if ((e.status & 0xF0) != 0xA0) continue;
    const int32_t n = e.data1 & 0x7F;
    const int32_t p = e.data2 & 0x7F;
    // Zero pressure does not count for learning, so letting go of a key can't replace the id just
    // learned.
    if (p > 0) recordLearnedId(n + 1);
    // With the switch off a zero is ignored and the parameter holds the last pressure above zero.
    // A pressure of 64 is stored as 64 / 127, about 0.504.
    if (p > 0 || reset) setAndFire(notes_[size_t(n)], p / 127.0);
  }
}

// ---------------------------------------------------------------- Channel Pressure To Param

MIDICPToParam::MIDICPToParam(bool passthrough)
    : MIDIToParamsModule(passthrough, "com.korvane.MIDICPToParam", "Channel Pressure To Param") {
  setEditorKind(2);
  value_ = insertParameter(
      new Parameter(this, 0, "Value", 0.0, 0, true, "", 3, 0.0, 127.0, 0.01, kScalingLinear, ""));
  value_->setSaveable(false);
}

void MIDICPToParam::convert(const std::vector<MIDIEvent>& events) {
  for (const MIDIEvent& e : events) {
    if ((e.status & 0xF0) != 0xD0) continue;
    // Channel pressure has a single data byte, so the value sits in data1, not data2. It is stored
    // unscaled because this parameter runs from 0 to 127. Storing comes before firing so that the
    // links carry the new value.
    setParameterInt(value_, e.data1 & 0x7F);
    fireParameterUpdate(value_, true);
  }
}

}  // namespace korvane
