/*
 * Forwards a MIDI stream to one active output at a time and closes or follows what was sounding
 * when the output changes. Both module classes are thin shells that pass their callbacks to a
 * MIDISwitchCore. Output changes come in two ways: parameter reactions post a request that
 * process() takes at the block start, while program changes act in mid-block through command().
 * Either way the closing events go to the output being left. They rely on the sounding notes and
 * the pedal mask that forward() keeps up to date.
 */
#include "modules/audio/midi_switcher.h"

#include <algorithm>

#include "model/parameter_range.h"
#include "modules/audio/midi_note_closing.h"
#include "runtime/text.h"

namespace korvane {

// ---- NoteOwnerMaps ----

NoteOwnerMaps::NoteOwnerMaps()
    : pool_(16, {.initial = kInitialEntries,
                 .chunk = kTopUpEntries,
                 .lowWater = kLowWater,
                 .maxChunks = 4096}) {}

// The first binding wins: with note 60 bound to output 2, a second note-on while output 5 is
// active returns false and leaves the 2 in place.
bool NoteOwnerMaps::insert(uint8_t channel, uint8_t note, float tag, uint32_t output) {
  bool added = false;
  const uint8_t c = channel & 0x0F;
  HeldNotePool::Entry* e = pool_.findOrAdd(c, c, note, tag, added);
  if (!added) return false;
  e->value = output;
  return true;
}

bool NoteOwnerMaps::take(uint8_t channel, uint8_t note, float tag, uint32_t& output) {
  uint64_t value = 0;
  const uint8_t c = channel & 0x0F;
  if (!pool_.take(c, c, note, tag, value)) return false;
  output = uint32_t(value);
  return true;
}

int32_t NoteOwnerMaps::topUp() {
  const int32_t added = int32_t(pool_.topUp());
  pool_.reportUntracked("MIDI Switcher");
  return added;
}

// ---- MIDISwitchCore ----

MIDISwitchCore::MIDISwitchCore(Zimble& module, uint32_t outputs, bool twoPort)
    : module_(module),
      outputs_(outputs),
      twoPort_(twoPort),
      publisher_(module, outputs) {}

// With 16 outputs the one-port kind has note closing at 17 and pedal closing at 18; the two-port
// kind puts note keeping at 18 and moves pedal closing to 19.
void MIDISwitchCore::createParameters(const ParameterInserter& insert) {
  publisher_.createParameters(insert);
  insert(new Parameter(&module_, closeNotesId(), "Close Notes on Output Change", true, 2, true,
                       kScalingLinear));
  if (twoPort_) {
    insert(new Parameter(&module_, keepTrackId(),
                         "Keep Track of Notes by Output, No Automatic Closing", false, 2, true,
                         kScalingLinear));
  }
  insert(new Parameter(&module_, closePedalsId(), "Close Sustain Pedal on Output Change", false,
                       2, true, kScalingLinear));
}

bool MIDISwitchCore::readBool(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : module_.getParameter(id);
  bool on = false;
  if (p != nullptr) p->getValue(on);
  return on;
}

void MIDISwitchCore::parameterChanged(int32_t id, Parameter* parameter) {
  if (id == kParamAll || id == 0) {
    const uint32_t k = publisher_.activeParameter();
    requests_.select(k);
    publisher_.publish(k);
    if (id == kParamAll) {
      closeNotes_.store(readBool(closeNotesId(), nullptr));
      closePedals_.store(readBool(closePedalsId(), nullptr));
      if (twoPort_) keepTrack_.store(readBool(keepTrackId(), nullptr));
    }
  } else if (id >= 1 && uint32_t(id) <= outputs_) {
    // These parameters select by going to 0: parameter 3 at 0 makes output 2 active. The default
    // of 1 means that a missing parameter selects nothing.
    Parameter* p = parameter != nullptr ? parameter : module_.getParameter(id);
    int32_t value = 1;
    if (p != nullptr) p->getValue(value);
    if (value == 0) {
      requests_.select(uint32_t(id - 1));
      publisher_.publish(uint32_t(id - 1));
    }
  } else if (id == closeNotesId()) {
    const bool on = readBool(id, parameter);
    closeNotes_.store(on);
    // Closing notes and following them to their output exclude each other, so switching one on
    // switches the other off and announces it.
    if (twoPort_ && on && keepTrack_.load()) {
      Parameter* keep = module_.getParameter(keepTrackId());
      module_.setParameterBool(keep, false);
      module_.fireParameterUpdate(keep, true);
    }
  } else if (twoPort_ && id == keepTrackId()) {
    const bool on = readBool(id, parameter);
    keepTrack_.store(on);
    if (on && closeNotes_.load()) {
      Parameter* close = module_.getParameter(closeNotesId());
      module_.setParameterBool(close, false);
      module_.fireParameterUpdate(close, true);
    }
    // Owners left from before would otherwise send note-offs to old outputs once the option is on
    // again.
    if (!on) requests_.act(SwitchRequests::kClearOwners);
  } else if (id == closePedalsId()) {
    const bool on = readBool(id, parameter);
    closePedals_.store(on);
    if (!on) requests_.act(SwitchRequests::kClearPedals);
  }
}

void MIDISwitchCore::topUp() {
  owners_.topUp();
  sounding_.topUp();
}

void MIDISwitchCore::takeRequests() {
  owners_.adoptEntries();
  sounding_.adoptEntries();
  requests_.take(
      [this](uint32_t output) {
        // active_ indexes the module's outputs, so a number out of range is dropped and the old
        // output stays.
        if (output < outputs_) active_ = output;
      },
      [this](SwitchRequests::Action action) {
        if (action == SwitchRequests::kClearOwners) owners_.clearAll();
        if (action == SwitchRequests::kClearPedals) heldPedals_ = 0;
      });
}

void MIDISwitchCore::forward(const MIDIEvent& e, uint32_t target) {
  if (closePedals_.load(std::memory_order_relaxed)) trackSustainPedal(heldPedals_, e);
  module_.midiOutput(target).push_back(e);
  trackSounding(e);
}

void MIDISwitchCore::trackSounding(const MIDIEvent& e) {
  const uint8_t kind = e.status & 0xF0;
  const uint8_t channel = e.status & 0x0F;
  const uint8_t note = e.data1 & 0x7F;
  if (kind == 0x90 && (e.data2 & 0x7F) != 0) {
    // The value 1 is mere filler, since only the key is needed here. A repeated note-on adds no
    // second entry, so one note-off ends the note.
    sounding_.insert(channel, note, e.tag, 1);
  } else if (kind == 0x80 || kind == 0x90) {
    uint32_t unused = 0;
    sounding_.take(channel, note, e.tag, unused);
  }
}

// A note-off (0x90, velocity 0) at offset for every sounding note, channel by channel in note
// then tag order.
void MIDISwitchCore::closeSounding(std::vector<MIDIEvent>& out, int32_t offset) {
  for (uint8_t channel = 0; channel < 16; ++channel) {
    sounding_.closeChannel(channel, [&](uint8_t note, float tag) {
      MIDIEvent off = MIDIEvent::make(static_cast<uint8_t>(0x90 | channel), note, 0, offset);
      off.tag = tag;
      out.push_back(off);
    });
  }
}

// Closing must come before active_ changes, since the events belong to the output being left. A
// command that names the current output closes it all the same.
void MIDISwitchCore::command(uint8_t channel, uint32_t next, int32_t offset,
                             const MIDIEvent* model) {
  std::vector<MIDIEvent>& out = module_.midiOutput(active_);
  if (closeNotes_.load(std::memory_order_relaxed)) {
    // The two controllers go only to the command's channel, while closeSounding() covers all 16.
    // For a one-port command at offset 100 the controllers stand at 0 and the note-offs at 100.
    appendNotesAndSoundOff(out, channel, model != nullptr ? 0 : offset, model);
    closeSounding(out, offset);
  }
  if (closePedals_.load(std::memory_order_relaxed)) releaseSustainPedals(out, heldPedals_, offset);
  active_ = next;
  publisher_.publish(next);
}

void MIDISwitchCore::process() {
  takeRequests();
  // Only switches made by a request show up here: command() does its own closing, and lastActive_
  // is brought level at the end of each block, so no switch is closed twice.
  if (active_ != lastActive_) {
    std::vector<MIDIEvent>& out = module_.midiOutput(lastActive_);
    if (closeNotes_.load(std::memory_order_relaxed)) closeSounding(out, 0);
    if (closePedals_.load(std::memory_order_relaxed)) releaseSustainPedals(out, heldPedals_, 0);
  }
  if (publisher_.cycleSkipped(module_.getDSPInfo()->bufferSize)) publisher_.publish(active_);
  if (twoPort_) {
    processTwoPort();
  } else {
    processOnePort();
  }
  lastActive_ = active_;
}

void MIDISwitchCore::processOnePort() {
  for (const MIDIEvent& e : module_.midiInput(0)) {
    // A program change is consumed, not forwarded. Its low four bits pick the output, so program
    // 18 gives output 2; this kind has 16 outputs, so the result is in range.
    if ((e.status & 0xF0) == 0xC0) {
      // The command's controllers stand at offset 0 and copy its other fields.
      command(e.status & 0x0F, e.data1 & 0x0Fu, e.offset, &e);
    } else {
      forward(e, active_);
    }
  }
}

void MIDISwitchCore::processTwoPort() {
  // Both inputs come sorted by offset: walked together so that at equal offsets the stream goes
  // first (in place, however many events a block holds).
  const std::vector<MIDIEvent>& stream = module_.midiInput(0);
  const std::vector<MIDIEvent>& control = module_.midiInput(1);
  const bool keep = keepTrack_.load(std::memory_order_relaxed);
  size_t s = 0, k = 0;
  // Leaves k on a program change or at the end; other control events are skipped and never
  // forwarded.
  auto nextCommand = [&] {
    while (k < control.size() && (control[k].status & 0xF0) != 0xC0) ++k;
  };
  nextCommand();
  while (s < stream.size() || k < control.size()) {
    // With stream events at 0, 10 and 20 and a command at 10, only the one at 20 goes to the new
    // output. Commands left after the last stream event still run, so the next block starts on
    // their output.
    if (k < control.size() && (s == stream.size() || stream[s].offset > control[k].offset)) {
      const MIDIEvent& c = control[k++];
      // The remainder keeps the output in range: with 4 outputs, program 6 selects output 2.
      command(c.status & 0x0F, c.data1 % outputs_, c.offset, nullptr);
      nextCommand();
      continue;
    }
    const MIDIEvent& e = stream[s++];
    uint32_t target = active_;
    if (keep) {
      const uint8_t channel = e.status & 0x0F;
      const uint8_t kind = e.status & 0xF0;
      const uint8_t note = e.data1 & 0x7F;
      if (kind == 0x90 && (e.data2 & 0x7F) != 0) {
        owners_.insert(channel, note, e.tag, active_);
      } else if (kind == 0x80 || kind == 0x90) {
        uint32_t owner = 0;
        // A note-off without an owner, such as one whose note began before the option was on, goes
        // to the active output.
        if (owners_.take(channel, note, e.tag, owner) && owner < outputs_) target = owner;
      }
    }
    forward(e, target);
  }
}

// ---- MIDISwitcher ----

MIDISwitcher::MIDISwitcher() : MIDINoteMonitor(true), core_(*this, 16, false) {
  setPortCounts(PortKind::MIDI, 1, 16);
  setTypeId("com.korvane.MIDISwitcher");
  setTypeName("MIDI Switcher");
  core_.createParameters([this](Parameter* p) { return insertParameter(p); });
}

MIDISwitcher::~MIDISwitcher() { core_.publisher().registration().detach(); }

void MIDISwitcher::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  core_.parameterChanged(id, parameter);
}

void MIDISwitcher::process() { core_.process(); }
void MIDISwitcher::initialize() {
  core_.publisher().registration().attach(*this);
  idle_.attach(getContext());
}
void MIDISwitcher::preDSPInfoChanged() { core_.publisher().registration().beforeChange(*this); }
void MIDISwitcher::dspSettingsChanged() { core_.publisher().registration().afterChange(*this); }

// ---- MIDISwitcher2 ----

MIDISwitcher2::MIDISwitcher2(int32_t outputs)
    : MIDINoteMonitor(true),
      core_(*this, uint32_t(std::clamp<int32_t>(outputs, 1, 128)), true) {
  // Must match the count given to core_, whose parameter ids and output indices depend on it. A
  // request for 200 becomes 128 and the type id ends in _128.
  const uint32_t n = uint32_t(std::clamp<int32_t>(outputs, 1, 128));
  setPortCounts(PortKind::MIDI, 2, n);
  setTypeId(n == 16 ? std::string("com.korvane.MIDISwitcher2")
                    : "com.korvane.MIDISwitcher2_" + uintToString(n));
  setTypeName("MIDI Switcher 2 ports");
  core_.createParameters([this](Parameter* p) { return insertParameter(p); });
}

MIDISwitcher2::~MIDISwitcher2() {
  core_.publisher().registration().detach();
}

void MIDISwitcher2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  core_.parameterChanged(id, parameter);
}

void MIDISwitcher2::process() { core_.process(); }

void MIDISwitcher2::initialize() {
  core_.publisher().registration().attach(*this);
  idle_.attach(getContext());
}

void MIDISwitcher2::preDSPInfoChanged() { core_.publisher().registration().beforeChange(*this); }
void MIDISwitcher2::dspSettingsChanged() { core_.publisher().registration().afterChange(*this); }

// The order matches processTwoPort(), which reads the stream from input 0 and the commands from
// input 1.
void MIDISwitcher2::describePorts() {
  setPortName(kSideInput, 0, "MIDI to send to output");
  setPortName(kSideInput, 1, "MIDI to control switcher");
}

}  // namespace korvane
