#include "modules/midigen/note_remappers.h"

#include <string>
#include <vector>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "modules/midi/midi_name_text.h"
#include "modules/midigen/midigen_events.h"

namespace korvane {

namespace {

bool isNoteOff(uint8_t status) { return (status & 0xF0) == 0x80; }
bool isNoteOn(uint8_t status) { return (status & 0xF0) == 0x90; }

// The 128 note texts of a choice list or of the table's parameter names.
std::vector<std::string> noteTexts(const char* format) {
  std::vector<std::string> texts;
  for (uint32_t n = 0; n < 128; ++n) texts.push_back(midiNameText(format, midiNoteName(n), int(n)));
  return texts;
}

std::vector<std::string> numberTexts(const char* format) {
  std::vector<std::string> texts;
  for (int v = 0; v < 128; ++v) texts.push_back(midiNameText(format, v));
  return texts;
}

}  // namespace

// ---------------------------------------------------------------- multi note remapper

MIDINoteRemapperMulti::MIDINoteRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDINoteRemapperMulti", "Multi Note Remapper", 128, 127) {
  const std::vector<std::string> names = noteTexts("%s Note:%3d");
  addTable(names, names, "%s (%3d)", true);
  insertParameter(
      new Parameter(this, kOctaveLinkId, "Relative Octave Link", false, 2, true, kScalingLinear));
}

void MIDINoteRemapperMulti::process() {
  remapEvents([this](MIDIEvent& e) {
    if (isNoteMessage(e.status)) e.data1 = lookup(dataIndex(e.data1));
  });
}

void MIDINoteRemapperMulti::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIRemapperBase::parameterChanged(id, parameter);
  if (id == kParamAll || id == kOctaveLinkId) {
    // Switching the link on changes no entry by itself; a load never spreads.
    Parameter* p =
        id == kOctaveLinkId && parameter != nullptr ? parameter : getParameter(kOctaveLinkId);
    bool on = false;
    if (p != nullptr) p->getValue(on);
    link_.store(on, std::memory_order_relaxed);
    return;
  }
  if (id >= 0 && id < 128 && link_.load(std::memory_order_relaxed)) {
    spreadToOctaves(id, intValueOf(id, parameter));
  }
}

void MIDINoteRemapperMulti::setLinkedNote(int32_t index, int32_t value) {
  // An octave whose new note would leave 0..127 keeps its entry.
  if (value < 0 || value > 127) return;
  Parameter* p = getParameter(index);
  if (p == nullptr) return;
  setParameterInt(p, value);
  fireParameterUpdate(p, true);
}

void MIDINoteRemapperMulti::spreadToOctaves(int32_t key, int32_t value) {
  bool idle = false;
  if (!spreading_.compare_exchange_strong(idle, true)) return;
  for (int32_t i = key - 12; i >= 0; i -= 12) setLinkedNote(i, value - (key - i));
  for (int32_t i = key + 12; i <= 127; i += 12) setLinkedNote(i, value + (i - key));
  spreading_.store(false);
}

// ---------------------------------------------------------------- note remapper

MIDINoteRemapper::MIDINoteRemapper()
    : MIDIRemapperBase("com.korvane.MIDINoteRemapper", "Note Remapper", 1, 127) {
  addChoiceParameter(0, "Remap To", 0, noteTexts("%s Note: %3d"));
}

void MIDINoteRemapper::process() {
  const uint8_t target = lookup(0);
  remapEvents([target](MIDIEvent& e) {
    if (isNoteMessage(e.status)) e.data1 = target;
  });
}

// ---------------------------------------------------------------- velocity remapper

MIDINoteVelocityRemapper::MIDINoteVelocityRemapper(int direction)
    : MIDIRemapperBase(direction == 0 ? "com.korvane.MIDINoteVelocityRemapper"
                                      : "com.korvane.MIDINoteOffVelocityRemapper",
                       direction == 0 ? "Note Velocity Remapper" : "Note Off Velocity Remapper",
                       128, 127),
      direction_(direction == 0 ? 0 : 1) {
  addTable(numberTexts("Velocity %3d"), numberTexts("%3d"), nullptr, false);
}

ContainedGUI* MIDINoteVelocityRemapper::createContainedGUI(void* parentWindow) {
  return createGraphGUI(parentWindow);
}

void MIDINoteVelocityRemapper::process() {
  if (direction_ == 0) {
    remapEvents([this](MIDIEvent& e) {
      if (!isNoteOn(e.status) || dataIndex(e.data2) == 0) return;
      // A remapped note-on never turns into a release.
      const uint8_t v = lookup(dataIndex(e.data2));
      e.data2 = v == 0 ? 1 : v;
    });
  } else {
    remapEvents([this](MIDIEvent& e) {
      if (isNoteOff(e.status)) e.data2 = lookup(dataIndex(e.data2));
    });
  }
}

// ---------------------------------------------------------------- note-off to note-on

MIDINoteOffToNoteOn::MIDINoteOffToNoteOn(int direction)
    : MIDIRemapZimble(
          direction == 0 ? "com.korvane.MIDINoteOffToNoteOn" : "com.korvane.MIDINoteOnToNoteOff",
          direction == 0 ? "Note Off To Note On" : "Note On To Note Off"),
      direction_(direction == 0 ? 0 : 1) {
  setEditorKind(2);
  setFlags(kDefaultFlags & ~(kFlagRandomize | kFlagPresets));
}

void MIDINoteOffToNoteOn::process() {
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& in : midiInput(0)) {
    MIDIEvent e = in;
    const uint8_t channel = e.status & 0x0F;
    const uint8_t velocity = dataIndex(e.data2);
    const bool release = isNoteOff(e.status) || (isNoteOn(e.status) && velocity == 0);
    if (direction_ == 0 && release) {
      e.status = channelStatus(0x90, channel);
      e.data2 = velocity == 0 ? 1 : velocity;
    } else if (direction_ != 0 && isNoteOn(e.status) && velocity != 0) {
      e.status = channelStatus(0x80, channel);
    }
    out.push_back(e);
  }
}

}  // namespace korvane
