/*
 * Implements seven remappers on one scheme: parameter i feeds entry i of an atomic byte table, and
 * process rewrites a copy of each event from that table. Constructors create the parameters,
 * parameterChanged copies an edited value into entries_ after clamping, and the process methods
 * read entries_, not the parameters. The aftertouch kind adds a link that turns one edit into
 * further parameter updates, which come back through parameterChanged. Editor panels are reached
 * through two factory pointers that all modules share.
 */
#include "modules/midi/midi_remappers.h"

#include <algorithm>

#include "model/event_rules.h"
#include "model/midi_parameter_source.h"
#include "model/parameter.h"
#include "model/parameter_range.h"
#include "modules/midi/midi_name_text.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::atomic<MIDIGraphEditorFactory> graphEditor{nullptr};
std::atomic<MIDIRemapperEditorFactory> tableEditor{nullptr};

// " CC#%3d : %s" for every controller.
std::vector<std::string> remapControllerChoices() {
  std::vector<std::string> list;
  for (int j = 0; j < 128; ++j) list.push_back(midiNameText(" CC#%3d : %s", j, midiControllerName(j)));
  return list;
}

// format must take exactly one int. With first = 1 the texts run from 1 to count while their
// indices stay 0 to count - 1, as the channel bits of a status byte need.
std::vector<std::string> remapListOf(int count, const char* format, int first) {
  std::vector<std::string> list;
  for (int j = 0; j < count; ++j) list.push_back(midiNameText(format, j + first));
  return list;
}

std::vector<std::string> remapAftertouchNames() {
  std::vector<std::string> list;
  for (int j = 0; j < 128; ++j) {
    list.push_back(midiNameText("%s Aftertouch: %3d", midiNoteName(uint32_t(j)), j));
  }
  return list;
}

}  // namespace

// ---- MIDIRemapZimble ----

MIDIRemapZimble::MIDIRemapZimble(const char* typeId, const char* typeName) {
  initStaticTables();  // the note names (built once; normally at start-up)
  setTypeId(typeId);
  setTypeName(typeName);
  setPortCounts(PortKind::MIDI, 1, 1);
}

Parameter* MIDIRemapZimble::addChoiceParameter(int32_t id, const std::string& name,
                                               int32_t value,
                                               const std::vector<std::string>& choices) {
  Parameter* p = insertParameter(new Parameter(this, id, name, double(value), 3, true, "", 0, 0.0,
                                               double(choices.size()), 1.0, kScalingLinear, ""));
  p->addChoices(choices);
  return p;
}

int32_t MIDIRemapZimble::intValueOf(int32_t id, Parameter* given) {
  Parameter* p = given != nullptr ? given : getParameter(id);
  int32_t value = 0;
  if (p != nullptr) p->getValue(value);
  return value;
}

// ---- MIDIRemapperBase ----

MIDIRemapperBase::MIDIRemapperBase(const char* typeId, const char* typeName, int32_t entries,
                                   uint8_t maxEntry)
    : MIDIRemapZimble(typeId, typeName), entryCount_(entries), maxEntry_(maxEntry) {}

// The format must match displayNote: a text and a number ("%s (%3d)") when true, one number when
// false. "Chn:%2d" shows entry 0 as "Chn: 1".
void MIDIRemapperBase::addTable(const std::vector<std::string>& names,
                                const std::vector<std::string>& choices,
                                const char* displayFormat, bool displayNote) {
  for (int32_t i = 0; i < entryCount_; ++i) {
    Parameter* p = addChoiceParameter(i, names[size_t(i)], i, choices);
    if (displayFormat == nullptr) continue;
    p->setDisplayName(displayNote
                          ? midiNameText(displayFormat, midiNoteName(uint32_t(i)), i)
                          : midiNameText(displayFormat, i + 1));
  }
}

// Clamping happens while the value is still 32 bits wide; 300 cut straight to a byte would become
// 44, whereas here it becomes maxEntry_.
void MIDIRemapperBase::loadEntry(int32_t i, Parameter* given) {
  const int32_t value = std::clamp<int32_t>(intValueOf(i, given), 0, maxEntry_);
  entries_[size_t(i)].store(uint8_t(value), std::memory_order_relaxed);
}

// Ids from entryCount_ up are left to the derived class, as the aftertouch link with id 128 is.
void MIDIRemapperBase::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) {
    for (int32_t i = 0; i < entryCount_; ++i) loadEntry(i, nullptr);
  } else if (id >= 0 && id < entryCount_) {
    loadEntry(id, parameter);
  }
}

void setMIDIGraphEditorFactory(MIDIGraphEditorFactory factory) {
  graphEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDIRemapperBase::createGraphGUI(void* parentWindow) {
  // The pointer is loaded once, so the test and the call see the same factory; acquire pairs with
  // the release store in setMIDIGraphEditorFactory.
  if (MIDIGraphEditorFactory make = graphEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

void setMIDIRemapperEditorFactory(MIDIRemapperEditorFactory factory) {
  tableEditor.store(factory, std::memory_order_release);
}

ContainedGUI* MIDIRemapperBase::createTableGUI(void* parentWindow, int32_t extras) {
  if (MIDIRemapperEditorFactory make = tableEditor.load(std::memory_order_acquire))
    return make(this, parentWindow, entryCount_, extras);
  return Zimble::createContainedGUI(parentWindow);
}

// ---- the seven kinds ----

MIDICCValueRemapper::MIDICCValueRemapper()
    : MIDIRemapperBase("com.korvane.MIDICCValueRemapper", "CC Value Remapper", 128, 127) {
  addTable(remapListOf(128, "Value %3d", 0), remapListOf(128, "%3d", 0), nullptr,
                false);
}

ContainedGUI* MIDICCValueRemapper::createContainedGUI(void* parentWindow) {
  return createGraphGUI(parentWindow);
}

void MIDICCValueRemapper::process() {
  remapEvents([this](MIDIEvent& e) {
    // Only the value byte changes, and data1 is not looked at, so one curve serves every
    // controller on every channel.
    if ((e.status & 0xF0) == 0xB0) e.data2 = lookup(dataIndex(e.data2));
  });
}

MIDICCRemapper::MIDICCRemapper()
    : MIDIRemapperBase("com.korvane.MIDICCRemapper", "CC Remapper", 1, 127) {
  addChoiceParameter(0, "Remap To", 0, remapControllerChoices());
}

void MIDICCRemapper::process() {
  // Read once per call, so all events of a block get the same controller number even if the target
  // is edited meanwhile.
  const uint8_t target = lookup(0);
  remapEvents([target](MIDIEvent& e) {
    if ((e.status & 0xF0) == 0xB0) e.data1 = target;
  });
}

MIDICCRemapperMulti::MIDICCRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDICCRemapperMulti", "Multi CC Remapper", 128, 127) {
  addTable(remapListOf(128, " CC#%3d", 0), remapControllerChoices(), nullptr,
                false);
}

void MIDICCRemapperMulti::process() {
  remapEvents([this](MIDIEvent& e) {
    if ((e.status & 0xF0) == 0xB0) e.data1 = lookup(dataIndex(e.data1));
  });
}

MIDIAftertouchRemapperMulti::MIDIAftertouchRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDIAftertouchRemapperMulti", "Multi Aftertouch Remapper",
                       128, 127) {
  const std::vector<std::string> names = remapAftertouchNames();
  addTable(names, names, "%s (%3d)", true);
  insertParameter(
      new Parameter(this, kOctaveLinkId, "Relative Octave Link", false, 2, true, kScalingLinear));
}

void MIDIAftertouchRemapperMulti::process() {
  remapEvents([this](MIDIEvent& e) {
    // Only key pressure moves to another key; note-ons and note-offs pass unchanged.
    if ((e.status & 0xF0) == 0xA0) e.data1 = lookup(dataIndex(e.data1));
  });
}

void MIDIAftertouchRemapperMulti::parameterChanged(int32_t id, Parameter* parameter) {
  MIDIRemapperBase::parameterChanged(id, parameter);
  if (id == kParamAll || id == kOctaveLinkId) {
    Parameter* p = id == kParamAll ? getParameter(kOctaveLinkId) : parameter;
    if (p == nullptr) p = getParameter(kOctaveLinkId);
    bool on = false;
    if (p != nullptr) p->getValue(on);
    link_.store(on, std::memory_order_relaxed);
    // Switching the link on changes no entry by itself, and a full reload does not spread; only
    // later edits of single keys do.
    return;
  }
  if (id >= 0 && id < 128 && link_.load(std::memory_order_relaxed)) {
    spreadOctaves(id, intValueOf(id, parameter));
  }
}

// Works with the distance, not the target: key 60 set to 70 gives a shift of 10, so key 48 goes to
// 58 and key 72 to 82. Key 120 would land on 130 and keeps its old target.
void MIDIAftertouchRemapperMulti::spreadOctaves(int32_t key, int32_t value) {
  // A second edit arriving from another thread during a spread is not spread either; its own entry
  // has been stored before this call.
  bool idle = false;
  // The updates below come back here with their own keys: the claim keeps them from spreading.
  if (!spreading_.compare_exchange_strong(idle, true)) return;
  const int32_t shift = value - key;
  auto setKey = [this, shift](int32_t k) {
    const int32_t target = k + shift;
    if (target < 0 || target > 127) return;
    Parameter* p = getParameter(k);
    if (p == nullptr) return;
    setParameterInt(p, target);
    // This update leads back to parameterChanged, which is where the new target reaches entries_.
    fireParameterUpdate(p, true);
  };
  for (int32_t k = key - 12; k >= 0; k -= 12) setKey(k);
  for (int32_t k = key + 12; k <= 127; k += 12) setKey(k);
  // Released only after both loops, since each update they fire must still find the claim taken.
  spreading_.store(false);
}

MIDIChannelPressureRemapperMulti::MIDIChannelPressureRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDIChannelPressureRemapperMulti",
                       "Multi Channel Pressure Remapper", 16, 15) {
  const std::vector<std::string> names = remapListOf(16, "Channel Pressure:%2d", 1);
  addTable(names, names, "CP:%2d", false);
}

void MIDIChannelPressureRemapperMulti::process() {
  remapEvents([this](MIDIEvent& e) {
    // The masked channel is 0 to 15 and the table has 16 entries, so no further bound is needed.
    // With entry 2 at 9, 0xD2 becomes 0xD9.
    if ((e.status & 0xF0) == 0xD0) e.status = channelStatus(0xD0, lookup(e.status & 0x0F));
  });
}

MIDIChannelRemapper::MIDIChannelRemapper()
    : MIDIRemapperBase("com.korvane.MidiChannelRemapper", "Channel Remapper", 1, 15) {
  addChoiceParameter(0, "Remap To", 0, remapListOf(16, "%d", 1));
}

void MIDIChannelRemapper::process() {
  const uint8_t target = lookup(0);
  remapEvents([target](MIDIEvent& e) {
    if (isChannelStatus(e.status)) e.status = channelStatus(e.status, target);
  });
}

MIDIChannelRemapperMulti::MIDIChannelRemapperMulti()
    : MIDIRemapperBase("com.korvane.MIDIChannelRemapperMulti", "Multi Channel Remapper", 16, 15) {
  const std::vector<std::string> names = remapListOf(16, "Channel:%2d", 1);
  addTable(names, names, "Chn:%2d", false);
}

void MIDIChannelRemapperMulti::process() {
  remapEvents([this](MIDIEvent& e) {
    // The old channel picks the entry and the kind of message stays: with entry 15 at 0, 0x9F
    // becomes 0x90 and 0xBF becomes 0xB0.
    if (isChannelStatus(e.status)) e.status = channelStatus(e.status, lookup(e.status & 0x0F));
  });
}

}  // namespace korvane
