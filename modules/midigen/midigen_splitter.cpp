/*
 * Distributes one MIDI stream over sixteen outputs, using one of three routines chosen by the mode
 * at the start of each block. Note mode relies on three tables that must agree: busy_ marks the
 * voices in use, noteOutput_ maps a note to its output and voiceNote_ maps back. Program-change
 * mode instead uses the current output, a mask of held pedals and the notes followed by the
 * inherited monitor. When start finds busy voices it queues their note-offs, and the next process
 * sends them before anything else.
 */
#include "modules/midigen/midigen_splitter.h"

#include "model/parameter_range.h"
#include "modules/midigen/midigen_note_tools_support.h"

namespace korvane {

MIDISplitter::MIDISplitter() : MIDINoteMonitor(true) {
  setTypeId("com.korvane.MidiSplitter");
  setTypeName("MIDI Splitter");
  setName("MIDI Splitter");
  setPortCounts(PortKind::MIDI, 1, kOutputs);
  Parameter* mode = insertParameter(
      new Parameter(this, 0, "Split By", 0.0, 3, true, "", 0, 0.0, 2.0, 1.0, kScalingLinear, ""));
  mode->addChoices({"Channel", "Program Change", "Note"});
  insertParameter(
      new Parameter(this, 1, "Close Notes on Program Changes", true, 2, true, kScalingLinear));
  insertParameter(new Parameter(this, 2, "Close Sustain Pedal on Program Changes", false, 2, true,
                                kScalingLinear));
  // 0 is a valid output and a valid note, so the zeroed tables must be filled with kNone before
  // they can mean "nothing here".
  noteOutput_.fill(kNone);
  voiceNote_.fill(kNone);
  // One start queues at most one note-off per output, so this room covers it.
  pending_.reserve(kOutputs);
}

void MIDISplitter::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  const bool all = id == kParamAll;
  if (all || id == 0) {
    int32_t mode = noteToolParameter<int32_t>(*this, 0, parameter, id, kModeChannel);
    // A mode outside the three known ones falls back to splitting by channel.
    if (mode < kModeChannel || mode > kModeNote) mode = kModeChannel;
    mode_.store(mode, std::memory_order_relaxed);
  }
  if (all || id == 1)
    closeNotes_.store(noteToolParameter<bool>(*this, 1, parameter, id, true),
                      std::memory_order_relaxed);
  if (all || id == 2)
    closeSustain_.store(noteToolParameter<bool>(*this, 2, parameter, id, false),
                        std::memory_order_relaxed);
}

void MIDISplitter::initialize() {
  busy_.fill(0);
  sustainMask_ = 0;
}

// Turns each busy voice into a note-off on its own channel: voice 3 holding note 60 becomes status
// 0x83, note 60. The tables are cleared only after the notes have been read from them.
void MIDISplitter::start() {
  Zimble::start();
  for (uint32_t i = 0; i < kOutputs; ++i) {
    if (busy_[i] == 0) continue;
    const uint8_t note = voiceNote_[i] == kNone ? 0 : voiceNote_[i];
    pending_.push_back(MIDIEvent::make(uint8_t(0x80 | i), note, 0, 0));
    busy_[i] = 0;
  }
  forgetVoices();
  // The release store pairs with the acquire load in process, so the queued events are visible
  // there once the flag is seen.
  flushPending_.store(true, std::memory_order_release);
}

void MIDISplitter::forgetVoices() {
  noteOutput_.fill(kNone);
  voiceNote_.fill(kNone);
}

void MIDISplitter::process() {
  // The note-offs of the voices that were busy at start come first, at offset 0; the block's
  // own input follows, so none of its note-offs is lost.
  if (flushPending_.load(std::memory_order_acquire)) {
    // Voice i was given channel i, so the low bits of the status name the output to close.
    for (const MIDIEvent& e : pending_) send(e.status & 0x0F, e);
    pending_.clear();
    flushPending_.store(false, std::memory_order_relaxed);
  }
  const int32_t mode = mode_.load(std::memory_order_relaxed);
  // Notes remembered in program-change mode are forgotten on leaving it, so a later return to that
  // mode doesn't close stale ones.
  if (blockMode_ == kModeProgramChange && mode != kModeProgramChange) clearAll();
  blockMode_ = mode;
  // Emptied while the option is off, so turning it on later doesn't release pedals recorded long
  // before.
  if (!closeSustain_.load(std::memory_order_relaxed)) sustainMask_ = 0;

  const std::vector<MIDIEvent>& in = midiInput(0);
  switch (mode) {
    case kModeProgramChange:
      splitByProgramChange(in);
      break;
    case kModeNote:
      splitByNote(in);
      break;
    default:
      splitByChannel(in);
      break;
  }
}

void MIDISplitter::splitByChannel(const std::vector<MIDIEvent>& in) {
  for (const MIDIEvent& e : in) send(e.status & 0x0F, e);
}

void MIDISplitter::splitByProgramChange(const std::vector<MIDIEvent>& in) {
  const bool closeNotes = closeNotes_.load(std::memory_order_relaxed);
  const bool closeSustain = closeSustain_.load(std::memory_order_relaxed);
  for (const MIDIEvent& e : in) {
    const uint8_t type = e.status & 0xF0;
    const uint8_t channel = e.status & 0x0F;
    // Programs 0..15 select an output and are not passed on. Higher ones, such as 40, take the
    // path of ordinary events below.
    if (type == 0xC0 && e.data1 < kOutputs) {
      // Bound to the old output before currentOutput_ changes, because the notes and pedals to
      // close were sent there.
      std::vector<MIDIEvent>& out = midiOutput(currentOutput_);
      if (closeNotes) {
        // Controllers 123 (all notes off) and 120 (all sound off) cover just the channel of the
        // program change; closeAllNotes then deals with the notes the monitor holds.
        out.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), 123, 0, e.offset));
        out.push_back(MIDIEvent::make(uint8_t(0xB0 | channel), 120, 0, e.offset));
        closeAllNotes(out, e.offset);
      }
      if (closeSustain) {
        // Bit c stands for channel c: a mask of 9 releases the pedals of channels 0 and 3.
        for (uint32_t c = 0; c < 16; ++c) {
          if ((sustainMask_ >> c) & 1u)
            out.push_back(MIDIEvent::make(uint8_t(0xB0 | c), 64, 0, e.offset));
        }
        sustainMask_ = 0;
      }
      currentOutput_ = e.data1;
      continue;
    }
    if (type == 0xB0 && dataIndex(e.data1) == 64 && closeSustain) {
      // Bit 0x40 splits the range in the middle: values 64..127 count as pedal down, 0..63 as up.
      if ((e.data2 & 0x40) != 0) {
        sustainMask_ |= 1u << channel;
      } else {
        sustainMask_ &= ~(1u << channel);
      }
    }
    send(currentOutput_, e);
    // Lets the monitor follow what was sent, so closeAllNotes knows which notes are held at the
    // next switch.
    trackEvent(e);
  }
}

void MIDISplitter::splitByNote(const std::vector<MIDIEvent>& in) {
  for (const MIDIEvent& e : in) {
    if (e.status >= 0xF0 || e.status < 0x80) continue;  // no channel to give a voice
    const uint8_t type = e.status & 0xF0;
    const uint8_t n = dataIndex(e.data1);
    const NoteMessage kind = noteMessageOf(e);
    if (kind == NoteMessage::On) {
      // Voices are found by note number alone, whatever the incoming channel. A note struck again
      // while sounding keeps its output; its first note-off frees the voice and a second one is
      // ignored.
      uint8_t b = noteOutput_[n];
      if (b == kNone) {
        // Picks the lowest free output.
        for (uint8_t i = 0; i < kOutputs && b == kNone; ++i) {
          if (busy_[i] == 0) b = i;
        }
        if (b == kNone) continue;  // all sixteen voices sound
        busy_[b] = 1;
        voiceNote_[b] = n;
        noteOutput_[n] = b;
      }
      sendAsVoice(b, e);
      continue;
    }
    if (kind == NoteMessage::Off) {
      const uint8_t b = noteOutput_[n];
      if (b == kNone) continue;  // never allocated, or its voice was refused
      if (busy_[b] != 0) {
        busy_[b] = 0;
        voiceNote_[b] = kNone;
      }
      noteOutput_[n] = kNone;
      sendAsVoice(b, e);
      continue;
    }
    // Messages that belong to no single note, such as controllers, go to all sixteen outputs, each
    // copy on that output's channel.
    for (uint32_t i = 0; i < kOutputs; ++i) sendAsVoice(i, e);
    const uint8_t controller = dataIndex(e.data1);
    // Both controllers silence the voices, so the tables are emptied and later note-offs for those
    // notes are ignored.
    if (type == 0xB0 && (controller == 123 || controller == 120)) {
      busy_.fill(0);
      forgetVoices();
    }
  }
}

}  // namespace korvane
