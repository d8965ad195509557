/*
 * Puts every channel message it lets through on the current channel and swallows the notes that
 * choose that channel. Parameter reactions keep two mirrored tables: note to channel, which
 * process looks up, and channel to note, which lets an old assignment be found and freed. In
 * process, a note found in the table may call switchTo, which closes the old channel as the
 * options ask before later events leave on the new one; other channel messages go through pass.
 * stop only raises a flag, and the next process call cleans up instead of handling its input.
 */
#include "modules/midi/midi_key_switch.h"

#include <cmath>
#include <string>
#include <vector>

#include "model/control_types.h"
#include "model/event_rules.h"
#include "model/parameter.h"
#include "modules/midi/midi_name_text.h"

namespace korvane {

namespace {

constexpr uint8_t kKeySwitchAllNotesOff = 123;
// This 64 is a controller number; the 64 that process compares a pedal value with is the threshold
// between up and down.
constexpr uint8_t kKeySwitchSustain = 64;

// The position in this list is the parameter value: entry 60 is note 60, and "Not Used" lands on
// 128, equal to kNotUsed. It must stay last, after exactly 128 notes.
std::vector<std::string> keySwitchChoiceTexts() {
  std::vector<std::string> texts;
  texts.reserve(129);
  for (uint32_t n = 0; n < 128; ++n) texts.push_back(midiNameText("%s Note:%3d", midiNoteName(n), int(n)));
  texts.push_back("Not Used");
  return texts;
}

// A channel's key-switch note from its parameter: 0..127, anything else is "Not Used".
uint8_t keySwitchNoteOf(Parameter* p) {
  // A missing parameter leaves 128 here, so the channel gets no key switch.
  int32_t v = MIDIKeySwitch::kNotUsed;
  if (p != nullptr) p->getValue(v);
  return v >= 0 && v < 128 ? uint8_t(v) : MIDIKeySwitch::kNotUsed;
}

}  // namespace

MIDIKeySwitch::MIDIKeySwitch() : MIDINoteMonitor(true) {
  // The array entries have no initializers in the class, and a zero would be a real assignment (a
  // note owned by channel 0, a channel owning note 0), so both tables start from their empty
  // markers.
  for (auto& entry : keySwitchNotes_) entry.store(kNoChannel, std::memory_order_relaxed);
  for (auto& entry : channelNotes_) entry.store(kNotUsed, std::memory_order_relaxed);
  setTypeId("com.korvane.MIDIKeySwitch");
  setTypeName("MIDI Key Switch");
  setPortCounts(PortKind::MIDI, 1, 1);
  const std::vector<std::string> choices = keySwitchChoiceTexts();
  for (int32_t c = 0; c < 16; ++c) {
    // The value is the note number itself, so the range is 0..128 (129 choices).
    Parameter* p = insertParameter(new Parameter(this, c, midiNameText("KS Channel %2d", c + 1),
                                                 double(kNotUsed), kControlChoice, true, "", 0,
                                                 0.0, double(kNotUsed), 0.01, kScalingLinear, ""));
    if (p != nullptr) p->addChoices(choices);
  }
  insertParameter(new Parameter(this, kCloseNotesId, "Close Notes On Key Switch", false,
                                kControlToggle, true, kScalingLinear));
  insertParameter(new Parameter(this, kCloseSustainId, "Close Sustain Pedal On Key Switch", false,
                                kControlToggle, true, kScalingLinear));
  insertParameter(new Parameter(this, kSendAllNotesOffId, "Send All Notes Off On Key Switch", true,
                                kControlToggle, true, kScalingLinear));
}

// Reads the parameter handed to the reaction, or looks it up by id when given is null, as the
// kParamAll path needs for its three options. A missing parameter counts as off.
bool MIDIKeySwitch::flag(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : getParameter(id);
  bool on = false;
  if (p != nullptr) p->getValue(on);
  return on;
}

void MIDIKeySwitch::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    for (int32_t c = 0; c < 16; ++c) assignKeySwitch(c);
    closeNotes_.store(flag(kCloseNotesId, nullptr), std::memory_order_relaxed);
    closeSustain_.store(flag(kCloseSustainId, nullptr), std::memory_order_relaxed);
    sendAllNotesOff_.store(flag(kSendAllNotesOffId, nullptr), std::memory_order_relaxed);
  } else if (id >= 0 && id < 16) {
    assignKeySwitch(id);
  } else if (id == kCloseNotesId) {
    closeNotes_.store(flag(id, parameter), std::memory_order_relaxed);
  } else if (id == kCloseSustainId) {
    const bool on = flag(id, parameter);
    closeSustain_.store(on, std::memory_order_relaxed);
    // Pedal moves are not tracked while the option is off, so the mask is emptied; a stale bit
    // could otherwise send a pedal release after the option returns.
    if (!on) sustainDown_.store(0, std::memory_order_relaxed);
  } else if (id == kSendAllNotesOffId) {
    sendAllNotesOff_.store(flag(id, parameter), std::memory_order_relaxed);
  }
}

// Example: channel index 3 is set to note 60, which channel 0 owns. Parameter 0 is set to 128 and
// its update runs this method for channel 0, which clears entry 60 and its own channel entry; then
// entry 60 becomes 3 and channel entry 3 becomes 60.
void MIDIKeySwitch::assignKeySwitch(int32_t c) {
  if (c < 0 || c > 15) return;
  const uint8_t channel = uint8_t(c);
  const uint8_t v = keySwitchNoteOf(getParameter(c));
  const uint8_t old = channelNotes_[channel].load(std::memory_order_relaxed);
  if (old != kNotUsed) {
    // Only while the note is still this channel's: a move may have given it away already.
    uint8_t owner = channel;
    keySwitchNotes_[old].compare_exchange_strong(owner, kNoChannel, std::memory_order_relaxed);
  }
  if (v != kNotUsed) {
    const uint8_t e = keySwitchNotes_[v].load(std::memory_order_relaxed);
    if (e != kNoChannel && e != channel) {
      if (Parameter* other = getParameter(e)) {
        setParameterInt(other, kNotUsed);
        fireParameterUpdate(other, true);  // frees the note through assignKeySwitch(e)
      }
    }
    keySwitchNotes_[v].store(channel, std::memory_order_relaxed);
  }
  channelNotes_[channel].store(v, std::memory_order_relaxed);
}

void MIDIKeySwitch::stop() {
  Zimble::stop();
  // The current channel and the tracked notes belong to process, so the closing messages are left
  // to its next call.
  stopPending_.store(true, std::memory_order_release);
}

void MIDIKeySwitch::pass(const MIDIEvent& e, uint8_t kind, std::vector<MIDIEvent>& out) {
  MIDIEvent c = e;
  // The kind has a zero low nibble, so the channel can simply be merged in: 0x90 on channel 4
  // becomes 0x94. Offset and remaining fields come from the copy.
  c.status = uint8_t(kind | currentChannel_);
  c.data1 = dataIndex(c.data1);
  c.data2 = dataIndex(c.data2);
  out.push_back(c);
}

// The old channel's note-offs, its pedal release and its all-notes-off, all at the key-switch
// note's offset, as far as the options ask for them.
void MIDIKeySwitch::switchTo(uint8_t channel, const MIDIEvent& at, std::vector<MIDIEvent>& out) {
  // The old channel is kept aside because everything sent below is addressed to it. A key released
  // after the switch sends its note-off on the new channel, so it cannot end a note begun on the
  // old one.
  const uint8_t old = currentChannel_;
  currentChannel_ = channel;
  if (closeNotes_.load(std::memory_order_relaxed)) {
    closeChannelNotes(out, at.offset, old);
  } else {
    clearChannel(old);
  }
  if (closeSustain_.load(std::memory_order_relaxed)) {
    // Taking the whole mask and clearing it in one step means a held pedal is lifted once, not
    // again at the next switch.
    const uint32_t held = sustainDown_.exchange(0, std::memory_order_relaxed);
    if ((held >> old) & 1u) {
      out.push_back(MIDIEvent::make(uint8_t(0xB0 | old), kKeySwitchSustain, 0, at.offset));
    }
  }
  if (sendAllNotesOff_.load(std::memory_order_relaxed)) {
    out.push_back(MIDIEvent::make(uint8_t(0xB0 | old), kKeySwitchAllNotesOff, 0, at.offset));
  }
}

void MIDIKeySwitch::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  // The exchange takes the request and resets it together, so it is served by one block. The
  // all-notes-off here does not depend on the "Send All Notes Off" option.
  if (stopPending_.exchange(false, std::memory_order_acq_rel)) {
    // The block after a stop only cleans up; its input is dropped.
    out.push_back(MIDIEvent::make(uint8_t(0xB0 | currentChannel_), kKeySwitchAllNotesOff, 0, 0));
    if (closeNotes_.load(std::memory_order_relaxed)) {
      closeChannelNotes(out, 0, currentChannel_);
    } else {
      clearChannel(currentChannel_);
    }
    return;
  }
  for (const MIDIEvent& e : midiInput(0)) {
    // A record without a status byte has no kind to send on a channel: not a valid message.
    if (!isStatusByte(e.status)) continue;
    const uint8_t kind = e.status & 0xF0u;
    const uint8_t n = dataIndex(e.data1);
    const uint8_t v = dataIndex(e.data2);
    switch (kind) {
      case 0xB0:
        if (n == kKeySwitchSustain && closeSustain_.load(std::memory_order_relaxed)) {
          const uint32_t bit = 1u << currentChannel_;
          if (v >= 64) {
            sustainDown_.fetch_or(bit, std::memory_order_relaxed);
          } else {
            sustainDown_.fetch_and(~bit, std::memory_order_relaxed);
          }
        }
        pass(e, kind, out);
        break;
      case 0x90:
      case 0x80: {
        const uint8_t m = channelOfNote(n);
        if (m != kNoChannel) {
          // Only a real note-on for a different channel switches. Releases, velocity-0 note-ons
          // and repeated presses of the current channel's key change nothing.
          if (kind == 0x90 && v > 0 && m != currentChannel_) switchTo(m, e, out);
          break;  // a key-switch note is never passed on
        }
        pass(e, kind, out);
        // The monitor is given the event as sent, with the output channel in its status, so that
        // notes can later be closed by that channel.
        trackEvent(out.back());
        break;
      }
      case 0xF0:
        break;  // system messages are dropped
      default:
        pass(e, kind, out);
        break;
    }
  }
}

}  // namespace korvane
