/*
 * Turns MIDI control changes into parameter changes, with one parameter for each channel and
 * controller. The key channel * 128 + controller indexes the type and parameter tables, and added
 * to the base it gives the parameter id. rebuildCCParameters has to run first, because
 * ccToParameters skips keys that have no parameter. Learning passes through one atomic state,
 * which the polling side arms and the event side fills with an id. The types travel with the board
 * as a text attribute, written by preSave and read by postLoad.
 */
#include "model/midi_parameter_source.h"

#include <charconv>
#include <string>

#include "model/parameter_range.h"
#include "runtime/log.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr const char* kCCTypesKey = "CCTypes";
constexpr int32_t kAssumeChannel1Offset = MIDICCSource::kCCCount;

// The high four bits give the message kind; the channel in the low four is ignored.
bool isControlChange(const MIDIEvent& e) { return (e.status & 0xF0) == 0xB0; }

// The 14-bit partner of controller c: c + 32 below 32, c - 32 from 32 to 63, else none.
int32_t learnPartner(int32_t c) {
  if (c < 32) return c + 32;
  if (c < 64) return c - 32;
  return -1;
}

// Whether a data byte identifies a controller that sends in the learn type.
bool learnValueMatches(int32_t type, int32_t v) {
  // A relative type is recognised by a single step up or down, so larger steps from a fast turn do
  // not match. The 14-bit type ends in the default because ccToParameters tests it by the partner
  // event instead.
  switch (type) {
    case kCCAbsolute7:
      return true;
    case kCCRelativeTwos:
      return v == 1 || v == 127;
    case kCCRelativeOffset:
      return v == 63 || v == 65;
    case kCCRelativeMSB:
      return v == 1 || v == 65;
    default:
      return false;
  }
}

// A decimal integer, surrounding blanks allowed; false for anything else.
bool parseDecimal(const std::string& text, int64_t& out) {
  std::string trimmed;
  trimString(text, trimmed);
  if (trimmed.empty()) return false;
  const char* first = trimmed.data();
  const char* last = first + trimmed.size();
  auto [end, error] = std::from_chars(first, last, out);
  // Reaching the end is required too, so "12x" is refused although 12 was read; a number too large
  // for 64 bits comes back as an error.
  return error == std::errc() && end == last;
}

}  // namespace

const char* ccTypeText(int32_t type) {
  static constexpr const char* kTexts[kCCTypeCount] = {
      "Absolute (7 bit)", "Relative (2nd complement)", "Relative (binary offset)", "Relative (MSB)",
      "Absolute (14 bit)"};
  return type >= 0 && type < kCCTypeCount ? kTexts[type] : "";
}

const char* midiControllerName(int32_t c) {
  if (c < 81 || c > 127) return "";
  if (c <= 83) {
    static constexpr const char* kPurpose[] = {"General Purpose Controller #6",
                                               "General Purpose Controller #7",
                                               "General Purpose Controller #8"};
    return kPurpose[c - 81];
  }
  if (c == 84) return "Portamento Control";
  if (c <= 90) return "Undefined";
  if (c <= 95) {
    static constexpr const char* kEffects[] = {"Effects 1 Depth", "Effects 2 Depth",
                                               "Effects 3 Depth", "Effects 4 Depth",
                                               "Effects 5 Depth"};
    return kEffects[c - 91];
  }
  if (c <= 97) return "Data entry";
  if (c <= 99) return "Non-Registered Parameter Number";
  if (c <= 101) return "Registered Parameter";
  if (c <= 119) return "Undefined";
  static constexpr const char* kModes[] = {"All Sound Off",
                                           "Reset All Controllers",
                                           "Local control on/off",
                                           "All notes off",
                                           "Omni mode off (+ all notes off)",
                                           "Omni mode on (+ all notes off)",
                                           "Poly mode on/off (+ all notes off)",
                                           "Poly mode on (incl mono=off +all notes off)"};
  return kModes[c - 120];
}

// ---------------------------------------------------------------- MIDIParamsSource

MIDIParamsSource::~MIDIParamsSource() {
  // A listener may remove itself while it is told.
  std::vector<MIDIParamsSourceLifeListener*> listeners;
  // The swap empties the member, so such a removal finds nothing and the vector being walked stays
  // intact.
  listeners.swap(listeners_);
  for (MIDIParamsSourceLifeListener* listener : listeners) listener->sourceDestroyed();
}

void MIDIParamsSource::addListener(MIDIParamsSourceLifeListener* listener) {
  if (listener != nullptr) listeners_.push_back(listener);
}

void MIDIParamsSource::removeListener(MIDIParamsSourceLifeListener* listener) {
  if (listener == nullptr) return;
  // Only the first equal entry goes; a listener added twice is still told once.
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (*it == listener) {
      listeners_.erase(it);
      return;
    }
  }
}

// Meant to be called repeatedly: the first call arms learning, later ones return false until an id
// is recorded, and the next one hands it over and switches learning off. The call after that arms
// again. The result can be true with a null out, when the recorded id has no parameter.
bool MIDIParamsSource::pollLearnedParameter(Parameter*& out) {
  int32_t state = learnState_.load(std::memory_order_acquire);
  if (state == kLearnOff) {
    learnState_.compare_exchange_strong(state, kLearnArmed, std::memory_order_acq_rel);
    return false;
  }
  if (state == kLearnArmed) return false;
  // Recorded: hand it over once, unless a cancel came first.
  if (!learnState_.compare_exchange_strong(state, kLearnOff, std::memory_order_acq_rel))
    return false;
  out = getParameter(state);
  return true;
}

void MIDIParamsSource::cancelLearn() { learnState_.store(kLearnOff, std::memory_order_release); }

bool MIDIParamsSource::recordLearnedId(int32_t id) {
  if (id < 0) return false;
  int32_t expected = kLearnArmed;
  // Succeeds only from the armed state, so the first match wins and an id not yet polled is not
  // overwritten; after a cancel nothing is recorded.
  return learnState_.compare_exchange_strong(expected, id, std::memory_order_acq_rel);
}

int32_t MIDIParamsSource::learnedId() const {
  const int32_t state = learnState_.load(std::memory_order_acquire);
  return state >= 0 ? state : -1;
}

// ---------------------------------------------------------------- MIDICCSource

MIDICCSource::MIDICCSource() {
  for (auto& type : types_) type.store(0, std::memory_order_relaxed);
  for (auto& parameter : parameters_) parameter.store(nullptr, std::memory_order_relaxed);
}

int32_t MIDICCSource::getCCType(int32_t key) const {
  if (key < 0 || key >= kCCCount) return 0;
  return types_[key].load(std::memory_order_relaxed);
}

void MIDICCSource::setCCType(int32_t key, int32_t type) {
  if (key >= 0 && key < kCCCount) types_[key].store(type, std::memory_order_relaxed);
}

void MIDICCSource::rebuildCCParameters(int32_t base) {
  built_.store(true, std::memory_order_release);
  base_.store(base, std::memory_order_relaxed);
  char name[160];
  for (int32_t ch = 0; ch < 16; ++ch) {
    for (int32_t c = 0; c < 128; ++c) {
      // Controller 7 on the second channel (ch 1) has key 135.
      const int32_t key = ch * 128 + c;
      const int32_t id = base + key;
      Parameter* parameter = getParameter(id);
      // Parameters that already exist under these ids are kept, so a second call with the same
      // base creates nothing new.
      if (parameter == nullptr) {
        formatString(name, sizeof name, "CC_%03d %s %s %02d", c, midiControllerName(c), "Channel ",
                     ch + 1);
        auto* made =
            new Parameter(this, id, name, 0.0, 0, true, "", 0, 0.0, 1.0, 0.01, kScalingLinear, "");
        made->setSaveable(false);
        parameter = insertParameter(made);
      }
      parameters_[key].store(parameter, std::memory_order_release);
    }
  }
  // Types set or loaded before this call are lost, so they have to be stored after it.
  for (auto& type : types_) type.store(0, std::memory_order_relaxed);
  const int32_t assumeId = base + kAssumeChannel1Offset;
  Parameter* assume = getParameter(assumeId);
  if (assume == nullptr) {
    assume = insertParameter(
        new Parameter(this, assumeId, "Assume Channel 1", false, 2, true, kScalingLinear));
  }
  assumeParameter_.store(assume, std::memory_order_release);
}

void MIDICCSource::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (!built_.load(std::memory_order_acquire)) return;
  // Only the switch itself, or a change reported for all parameters, matters here; its value is
  // copied into an atomic, away from the parameter.
  if (id != kParamAll && id != ccParameterBase() + kAssumeChannel1Offset) return;
  Parameter* assume = assumeParameter_.load(std::memory_order_acquire);
  if (assume == nullptr) return;
  bool on = false;
  assume->getValue(on);
  assumeChannel1_.store(on, std::memory_order_relaxed);
}

void MIDICCSource::apply(Parameter* parameter, int32_t type, int32_t v, const MIDIEvent* next,
                         int32_t c) {
  // Expects v and c already masked to 0..127. An unknown type changes nothing.
  switch (type) {
    case kCCAbsolute7:
      setParameterDouble(parameter, v / 127.0);
      fireParameterUpdate(parameter, true);
      break;
    case kCCRelativeTwos:
      // Two's complement in 7 bits: 3 is three steps up, 125 is 128 - 125 = 3 steps down.
      if (v < 64) {
        fireIncrement(parameter, v);
      } else {
        fireDecrement(parameter, 128 - v);
      }
      break;
    case kCCRelativeOffset:
      // 64 is the rest position: 67 is three steps up, 61 three steps down.
      if (v > 64) {
        fireIncrement(parameter, v - 64);
      } else {
        fireDecrement(parameter, 64 - v);
      }
      break;
    case kCCRelativeMSB:
      // Bit 6 is the sign: 3 is three steps up, 67 three steps down. The value 64 itself counts as
      // 64 up.
      if (v <= 64) {
        fireIncrement(parameter, v);
      } else {
        fireDecrement(parameter, v - 64);
      }
      break;
    case kCCAbsolute14: {
      // The other half must be the very next event in the list; a half without it leaves the
      // parameter alone.
      if (next == nullptr || !isControlChange(*next)) break;
      const int32_t partner = next->data1 & 0x7F;
      const int32_t pv = next->data2 & 0x7F;
      double value;
      // The controller below 32 carries the high seven bits, whichever half comes first:
      // controller 7 with 64 and controller 39 with 0 give 8192 / 16383, just above 0.5.
      if (partner == c + 32) {
        value = (v * 128 + pv) / 16383.0;
      } else if (partner == c - 32) {
        value = (pv * 128 + v) / 16383.0;
      } else {
        break;
      }
      setParameterDouble(parameter, value);
      fireParameterUpdate(parameter, true);
      break;
    }
    default:
      break;
  }
}

const std::vector<MIDIEvent>& MIDICCSource::ccToParameters(const std::vector<MIDIEvent>& events) {
  const int32_t base = ccParameterBase();
  // Read once, so one list of events is handled under a single setting.
  const bool assume = assumesChannel1();
  const size_t n = events.size();
  for (size_t i = 0; i < n; ++i) {
    const MIDIEvent& e = events[i];
    if (!isControlChange(e)) continue;
    const int32_t c = e.data1 & 0x7F;
    const int32_t v = e.data2 & 0x7F;
    const int32_t ch = assume ? 0 : (e.status & 0x0F);
    // Status 0xB3 with controller 7 gives key 391, or key 7 when channel 1 is assumed.
    const int32_t key = ch * 128 + c;
    Parameter* parameter = ccParameter(key);
    if (parameter == nullptr) continue;
    const MIDIEvent* next = i + 1 < n ? &events[i + 1] : nullptr;
    // While learning is on, stored types are not used: an event that is not learned acts as 7-bit
    // absolute. The learned event itself moves no parameter.
    if (isLearning()) {
      if (isWaitingForLearn()) {
        const int32_t t = getLearnCCType();
        bool matches;
        if (t == kCCAbsolute14) {
          const int32_t partner = learnPartner(c);
          // Controller 7 matches only when controller 39 follows directly, and 39 only when 7
          // does; from 64 up there is no partner.
          matches = next != nullptr && isControlChange(*next) && partner >= 0 &&
                    (next->data1 & 0x7F) == partner;
        } else {
          matches = learnValueMatches(t, v);
        }
        if (matches && recordLearnedId(base + key)) {
          types_[key].store(t, std::memory_order_relaxed);
          continue;
        }
      }
      apply(parameter, kCCAbsolute7, v, next, c);
      continue;
    }
    // A 14-bit partner is not consumed: the loop reaches it next and applies it under its own
    // type.
    apply(parameter, types_[key].load(std::memory_order_relaxed), v, next, c);
  }
  // The caller gets its own list back by reference, unchanged and with the control changes still
  // in it.
  return events;
}

void MIDICCSource::preSave() {
  Zimble::preSave();
  std::string text;
  for (int32_t key = 0; key < kCCCount; ++key) {
    const int32_t type = types_[key].load(std::memory_order_relaxed);
    // Type 0 is left out. Key 7 with type 2 and key 135 with type 1 become "7,2,135,1".
    if (type == 0) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(key);
    text += ',';
    text += std::to_string(type);
  }
  if (!text.empty()) {
    setAttribute(kCCTypesKey, text);
  } else if (hasAttribute(kCCTypesKey)) {
    // Types loaded earlier and since learned back to 0 must not come back with the board.
    setAttribute(kCCTypesKey, "");
  }
}

void MIDICCSource::postLoad() {
  Zimble::postLoad();
  if (!hasAttribute(kCCTypesKey)) return;
  std::vector<std::string> parts;
  splitString(getAttribute(kCCTypesKey), ",", parts);
  bool malformed = false;
  // Reads whole pairs, so a last part without a partner is ignored. Keys not listed keep the type
  // they have.
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    int64_t key = 0;
    int64_t type = 0;
    if (!parseDecimal(parts[i], key) || !parseDecimal(parts[i + 1], type) || key < 0 ||
        type < INT32_MIN || type > INT32_MAX) {
      malformed = true;
      // Skipping the whole pair keeps the later keys and types aligned.
      continue;
    }
    // A key beyond the table is dropped without counting as malformed.
    if (key < kCCCount) types_[key].store(static_cast<int32_t>(type), std::memory_order_relaxed);
  }
  if (malformed) {
    logErrorf("MIDICCSource::postLoad: %s of %s has malformed entries, skipped", kCCTypesKey,
              getName().c_str());
  }
}

}  // namespace korvane
