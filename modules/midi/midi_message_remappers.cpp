/*
 * Converts channel messages into other kinds of channel message, in two modules. The multi
 * remapper picks a target per incoming kind and sends the result through MessageRemapWriter, which
 * keeps output offsets inside the block and in rising or equal order. The pitchbend module takes
 * one source kind, looks its data byte up in a table of 128 bends and applies the same offset rule
 * itself. In both, parameter reactions clamp the settings before storing them, and processing
 * relies on that when it uses them as indexes or cases.
 */
#include "modules/midi/midi_message_remappers.h"

#include <algorithm>

#include "model/block_split.h"
#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "runtime/text.h"

namespace korvane {

// The factor 129 is 128 + 1, which puts the same seven bits in both halves of the bend, so the
// ends map to the ends: 0 gives 0, 64 gives 8256 and 127 gives 16383.
uint16_t sevenBitsToBend(uint8_t v) {
  // A 32-bit float product, truncated (exact for every 7-bit value).
  return uint16_t(int32_t(float(dataIndex(v)) * 129.0f));
}

uint8_t bendToSevenBits(uint16_t bend) {
  // The factor is 1/129, and adding 0.5 before the truncation rounds to the nearest step. The
  // centre 8192 gives 63.504 + 0.5 and so 64; 16383 gives 127. Each result of sevenBitsToBend
  // comes back as the value it was made from.
  const double v = double(bend) * 0.007751937984496124 + 0.5;
  return dataByte(int64_t(v));
}

// ---- MessageRemapWriter ----

int32_t MessageRemapWriter::place(int64_t offset) {
  // An event asked for earlier than the one before it moves up to that one's offset: after an
  // event at 10, a request for 9 is placed at 10. The list therefore stays sorted by time without
  // a sort.
  last_ = std::max(clampOffset(offset, block_), last_);
  return last_;
}

void MessageRemapWriter::add(uint8_t kind, uint8_t channel, uint8_t data1, uint8_t data2,
                             int64_t offset) {
  out_->push_back(
      MIDIEvent::make(channelStatus(kind, channel), dataIndex(data1), dataIndex(data2), 0));
  out_->back().offset = place(offset);
}

// Apart from the offset, which place may move, the event leaves exactly as it came, release
// velocity included.
void MessageRemapWriter::pass(const MIDIEvent& e) {
  out_->push_back(e);
  out_->back().offset = place(e.offset);
}

// A sounding note is ended by a velocity-0 note-on one sample before the new note-on: offset 5
// gives 4 and 5. At offset 0 there is no earlier sample, so the pair goes to 0 and 1. If place
// moves both to the same offset, their order in the list still puts the release first.
void MessageRemapWriter::retrigger(uint8_t channel, uint8_t note, uint8_t velocity,
                                   int32_t offset) {
  if (velocity == 0) {
    add(0x90, channel, note, 0, offset);
    return;
  }
  add(0x90, channel, note, 0, offset <= 0 ? 0 : int64_t(offset) - 1);
  add(0x90, channel, note, velocity, offset <= 0 ? 1 : offset);
}

void MessageRemapWriter::bend(uint8_t channel, uint16_t value, int32_t offset) {
  uint8_t lsb = 0, msb = 0;
  splitMIDI14Bit(value, lsb, msb);
  add(0xE0, channel, lsb, msb, offset);
}

// ---- MIDIMessageRemapper ----

namespace {

// The choices of the note, CC and aftertouch targets, with the kind's words.
std::vector<std::string> messageRemapPairChoices(const char* kind, const char* number,
                                                 const char* value, const char* swapped) {
  // The index of a choice is the target number that convertPair switches on. From 3 to 8, odd
  // targets use the message's number and even ones its value.
  const std::string k = kind;
  return {"Note",
          "CC",
          "Aftertouch",
          k + " " + number + " to Program Change",
          k + " " + value + " to Program Change",
          k + " " + number + " to Pitchbend",
          k + " " + value + " to Pitchbend",
          k + " " + number + " to Channel Pressure",
          k + " " + value + " to Channel Pressure",
          swapped};
}

}  // namespace

MIDIMessageRemapper::MIDIMessageRemapper()
    : MIDIRemapZimble("com.korvane.MIDIMessageRemapper", "Multi Message Remapper") {
  // Each list is in the order of the case numbers that handle it, so an entry can't be moved or
  // inserted without changing the matching switch.
  const std::vector<std::string> lists[kKinds] = {
      messageRemapPairChoices("Note", "Number", "Velocity", "Note (Number and Velocity Swapped)"),
      messageRemapPairChoices("CC", "Number", "Value", "CC (Number and Value Swapped)"),
      messageRemapPairChoices("Aftertouch", "Number", "Value",
                              "Aftertouch (Number and Value Swapped)"),
      {"Program Change", "Channel Pressure", "Pitchbend", "Note", "Bank Select MSB",
       "Bank Select LSB"},
      {"Program Change", "Channel Pressure", "Pitchbend", "CC #0 7bit", "CC #0 14bit"},
      {"Program Change", "Channel Pressure", "Pitchbend"},
  };
  const char* names[kKinds] = {"Note",           "CC",        "Aftertouch",
                               "Program Change", "Pitchbend", "Channel Pressure"};
  // Each default is the kind's own entry in its list, so until a setting is changed the messages
  // are passed on unconverted.
  const int32_t defaults[kKinds] = {0, 1, 2, 0, 2, 1};
  for (int32_t k = 0; k < kKinds; ++k) {
    addChoiceParameter(k, names[k], defaults[k], lists[k]);
    choiceCounts_[size_t(k)] = int32_t(lists[k].size());
    targets_[size_t(k)].store(defaults[k]);
  }
}

void MIDIMessageRemapper::loadTarget(int32_t kind, Parameter* given) {
  // The lists differ in length, so each kind has its own upper limit: with three choices, a stored
  // 7 becomes 2. This is also why the default cases for pressure and pitch bend in process can
  // stand for the last choice.
  const int32_t v = std::clamp<int32_t>(intValueOf(kind, given), 0, choiceCounts_[size_t(kind)] - 1);
  targets_[size_t(kind)].store(v, std::memory_order_relaxed);
}

void MIDIMessageRemapper::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    for (int32_t k = 0; k < kKinds; ++k) loadTarget(k, nullptr);
  } else if (id >= 0 && id < kKinds) {
    loadTarget(id, parameter);
  }
}

// Here a is the note or controller number and b the velocity or value. Controller 7 with value 100
// becomes bend 7 * 129 = 903 with target 5 and 100 * 129 = 12900 with target 6. Note-offs arrive
// with b = 0, so the velocity targets 4, 6 and 8 send a zero for them.
void MIDIMessageRemapper::convertPair(const MIDIEvent& e, int32_t target, Kind kind, uint8_t a,
                                      uint8_t b) {
  const uint8_t ch = e.status & 0x0F;
  const int32_t s = e.offset;
  switch (target) {
    case 0:
      if (kind == kNote) {
        // Passing the event itself keeps a note-off as 0x80 with its release velocity, which a
        // rebuild from a and b would lose.
        writer_.pass(e);
      } else {
        writer_.retrigger(ch, a, b, s);
      }
      break;
    case 1:
      if (kind == kCC) {
        writer_.pass(e);
      } else {
        writer_.add(0xB0, ch, a, b, s);
      }
      break;
    case 2:
      if (kind == kAftertouch) {
        writer_.pass(e);
      } else {
        writer_.add(0xA0, ch, a, b, s);
      }
      break;
    case 3:
    case 4:
      writer_.add(0xC0, ch, target == 3 ? a : b, 0, s);
      break;
    case 5:
    case 6:
      writer_.bend(ch, sevenBitsToBend(target == 5 ? a : b), s);
      break;
    case 7:
    case 8:
      writer_.add(0xD0, ch, target == 7 ? a : b, 0, s);
      break;
    case 9:
      if (kind == kNote) {
        writer_.retrigger(ch, b, a, s);
      } else {
        // The kind and channel stay and only the data bytes trade places: controller 7 with value
        // 100 leaves as controller 100 with value 7.
        writer_.add(e.status & 0xF0, ch, b, a, s);
      }
      break;
    default:
      break;
  }
}

void MIDIMessageRemapper::convertProgram(const MIDIEvent& e, uint8_t q) {
  const uint8_t ch = e.status & 0x0F;
  const int32_t s = e.offset;
  switch (target(kProgram)) {
    case 0:
      writer_.pass(e);
      break;
    case 1:
      writer_.add(0xD0, ch, q, 0, s);
      break;
    case 2:
      writer_.bend(ch, sevenBitsToBend(q), s);
      break;
    case 3:
      // Program changes have no release, so the note started by the last one is ended when the
      // next arrives. At offset 20 the release goes to 19 and the new note to 20; at offset 0 they
      // go to 0 and 1. A negative programNote_ means there is nothing to end.
      if (programNote_ >= 0) {
        writer_.add(0x90, ch, uint8_t(programNote_), 0, s <= 0 ? 0 : int64_t(s) - 1);
        writer_.add(0x90, ch, q, 127, s <= 0 ? 1 : s);
      } else {
        writer_.add(0x90, ch, q, 127, s);
      }
      programNote_ = q;
      break;
    case 4:
      writer_.add(0xB0, ch, 0, q, s);
      break;
    case 5:
      writer_.add(0xB0, ch, 32, q, s);
      break;
    default:
      break;
  }
}

void MIDIMessageRemapper::process() {
  writer_.begin(midiOutput(0), int32_t(getDSPInfo()->bufferSize));
  for (const MIDIEvent& e : midiInput(0)) {
    // System messages and records without a status byte are dropped, since the conversions need a
    // channel.
    if (!isChannelStatus(e.status)) continue;
    const uint8_t ch = e.status & 0x0F;
    const uint8_t d1 = dataIndex(e.data1);
    const uint8_t d2 = dataIndex(e.data2);
    switch (e.status & 0xF0) {
      case 0x80:
        convertPair(e, target(kNote), kNote, d1, 0);
        break;
      case 0x90:
        convertPair(e, target(kNote), kNote, d1, d2);
        break;
      case 0xA0:
        convertPair(e, target(kAftertouch), kAftertouch, d1, d2);
        break;
      case 0xB0:
        convertPair(e, target(kCC), kCC, d1, d2);
        break;
      case 0xC0:
        convertProgram(e, d1);
        break;
      case 0xD0:
        switch (target(kPressure)) {
          case 0:
            writer_.add(0xC0, ch, d1, 0, e.offset);
            break;
          case 1:
            writer_.pass(e);
            break;
          default:
            writer_.bend(ch, sevenBitsToBend(d1), e.offset);
            break;
        }
        break;
      case 0xE0: {
        const uint8_t v = bendToSevenBits(packMIDI14Bit(d1, d2));
        switch (target(kPitchbend)) {
          case 0:
            writer_.add(0xC0, ch, v, 0, e.offset);
            break;
          case 1:
            writer_.add(0xD0, ch, v, 0, e.offset);
            break;
          case 2:
            writer_.pass(e);
            break;
          case 3:
            writer_.add(0xB0, ch, 0, v, e.offset);
            break;
          default:
            // The two data bytes go out unrounded as controllers 0 and 32, high part first. A bend
            // of 8193 gives 64 and 1, where the 7-bit choice sends only 64.
            writer_.add(0xB0, ch, 0, d2, e.offset);
            writer_.add(0xB0, ch, 32, d1, e.offset);
            break;
        }
        break;
      }
      default:
        break;
    }
  }
}

// ---- MIDIMessageRemapperToPitchbend ----

MIDIMessageRemapperToPitchbend::MIDIMessageRemapperToPitchbend()
    : MIDIRemapZimble("com.korvane.MIDIMessageRemapperToPitchbend", "Message To Pitchbend") {
  addChoiceParameter(0, "Source", 0,
                     {"Note Number", "Note Velocity", "CC Number", "CC Value",
                      "Aftertouch Number", "Aftertouch Value", "Program Change",
                      "Channel Pressure"});
  for (int32_t k = 0; k < 128; ++k) {
    char name[32];
    formatString(name, sizeof name, "Value for %3d", k);
    // Id 0 is the source, so entry k has id k + 1. The defaults rise in steps of 128: entry 0 is
    // -8192, entry 64 is 0 and entry 127 is 8064.
    insertParameter(new Parameter(this, k + 1, name, int32_t((k - 64) * 128), 1, true, "", -8192,
                                  8191, kScalingSteps));
    table_[size_t(k)].store(int16_t((k - 64) * 128));
  }
}

void MIDIMessageRemapperToPitchbend::loadEntry(int32_t k, Parameter* given) {
  // This range fits the 16-bit table entry and keeps the sum with 8192 in process within 0 to
  // 16383.
  const int32_t v = std::clamp<int32_t>(intValueOf(k + 1, given), -8192, 8191);
  table_[size_t(k)].store(int16_t(v), std::memory_order_relaxed);
}

void MIDIMessageRemapperToPitchbend::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == 0) {
    // process indexes an eight-entry array with this value unchecked, so the clamp has to happen
    // before the store.
    source_.store(std::clamp<int32_t>(intValueOf(0, id == 0 ? parameter : nullptr), 0, 7));
  }
  if (id == kParamAll) {
    for (int32_t k = 0; k < 128; ++k) loadEntry(k, nullptr);
  } else if (id >= 1 && id <= 128) {
    loadEntry(id - 1, parameter);
  }
}

void MIDIMessageRemapperToPitchbend::process() {
  const int32_t block = int32_t(getDSPInfo()->bufferSize);
  std::vector<MIDIEvent>& out = midiOutput(0);
  const int32_t source = source_.load(std::memory_order_relaxed);
  // The kind each source takes (0x80 stands for both note messages) and the byte it reads.
  static constexpr uint8_t kSourceKinds[8] = {0x80, 0x80, 0xB0, 0xB0, 0xA0, 0xA0, 0xC0, 0xD0};
  const uint8_t kind = kSourceKinds[source];
  const bool second = source == 1 || source == 3 || source == 5;
  int32_t last = 0;
  for (const MIDIEvent& e : midiInput(0)) {
    uint8_t k = e.status & 0xF0;
    // Note-ons and note-offs are treated as one kind, so a press and its release each send a bend.
    if (k == 0x90) k = 0x80;
    if (!isChannelStatus(e.status) || k != kind) continue;
    const uint8_t index = dataIndex(second ? e.data2 : e.data1);
    // Entries are signed around the centre. The default entry 100 is 4608, so the bend is 12800,
    // which is a high byte of 100 and a low byte of 0.
    const uint16_t b = uint16_t(8192 + table_[index].load(std::memory_order_relaxed));
    uint8_t lsb = 0, msb = 0;
    splitMIDI14Bit(b, lsb, msb);
    // The offset is clamped into the block and never falls below that of the previous bend.
    last = std::max(clampOffset(e.offset, block), last);
    out.push_back(MIDIEvent::make(channelStatus(0xE0, e.status & 0x0F), lsb, msb, last));
  }
}

}  // namespace korvane
