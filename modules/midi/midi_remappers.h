#pragma once
// Remappers that rewrite one field of MIDI messages through a fixed target or a lookup table held
// in choice parameters: controller values, controller numbers, aftertouch keys, channel pressure
// channels and message channels. Every event is passed on, changed only in its one field.
//
// Tables are indexed by the masked data byte (0..127), so a stray byte of 128 or more still finds
// an entry; entries are clamped into the field's range, so every event out keeps valid bytes.
// Channel remapping rewrites channel messages only: system messages (0xF0..0xFF) carry no channel
// and leave as they came (a clock 0xF8 stays 0xF8).
//
// Threads: the table entries and targets are relaxed atomics written by parameterChanged on the
// thread of the change and read by process one event at a time; an edit applies from the next
// event that reads it. The Relative Octave Link spreads an edit on the editing thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "model/zimble.h"

namespace korvane {

class ContainedGUI;
class MIDIRemapperBase;

// Builds the graph panel of the 128-entry value remappers (the CC value and note velocity
// remappers; installed by the editor panels); without it the generic editor shows.
using MIDIGraphEditorFactory = ContainedGUI* (*)(MIDIRemapperBase* module, void* parentWindow);
void setMIDIGraphEditorFactory(MIDIGraphEditorFactory factory);
// Builds the source-to-target table panel of the multi remappers (rows: the table's entries;
// extras: the on/off parameters after them).
using MIDIRemapperEditorFactory = ContainedGUI* (*)(MIDIRemapperBase* module, void* parentWindow,
                                                    int32_t rows, int32_t extras);
void setMIDIRemapperEditorFactory(MIDIRemapperEditorFactory factory);

// The base of the remapping kinds: one MIDI input and one MIDI output, the type id and name, and
// the choice parameters they are made of.
class MIDIRemapZimble : public Zimble {
 protected:
  MIDIRemapZimble(const char* typeId, const char* typeName);
  // A choice parameter over the given texts (value = the index of the chosen text), exposed, no
  // unit, precision 0, step 1, linear; its maximum is the last index.
  Parameter* addChoiceParameter(int32_t id, const std::string& name, int32_t value,
                                const std::vector<std::string>& choices);
  // The integer value of the given parameter, else of parameter id (0 when there is none).
  int32_t intValueOf(int32_t id, Parameter* given);
};

// The shared part of the seven field remappers: a table (or one target) of byte entries, each
// clamped into 0..maxEntry.
class MIDIRemapperBase : public MIDIRemapZimble {
 public:
  void parameterChanged(int32_t id, Parameter* parameter) override;
  // The cached entry i (tests, editors).
  uint8_t entry(int32_t i) const { return entries_[size_t(i)].load(std::memory_order_relaxed); }

 protected:
  // entries: the table size (1 for a single target); maxEntry: the largest value of a field.
  MIDIRemapperBase(const char* typeId, const char* typeName, int32_t entries, uint8_t maxEntry);
  uint8_t lookup(uint8_t index) const {
    return entries_[index].load(std::memory_order_relaxed);
  }
  // Applies rewrite(event) to a copy of every input event and appends it to the output.
  template <class Rewrite>
  void remapEvents(Rewrite&& rewrite) {
    std::vector<MIDIEvent>& out = midiOutput(0);
    for (const MIDIEvent& in : midiInput(0)) {
      MIDIEvent e = in;
      rewrite(e);
      out.push_back(e);
    }
  }
  // The table's parameters, ids 0..entries-1, entry i starting at i; display names from
  // displayFormat with i + 1, or with the note name of i and i when displayNote.
  void addTable(const std::vector<std::string>& names, const std::vector<std::string>& choices,
                const char* displayFormat, bool displayNote);
  int32_t entryCount() const { return entryCount_; }
  void loadEntry(int32_t i, Parameter* given);
  // The graph panel when one is installed, else the generic editor.
  ContainedGUI* createGraphGUI(void* parentWindow);
  // The table panel when one is installed, else the generic editor.
  ContainedGUI* createTableGUI(void* parentWindow, int32_t extras);

 private:
  const int32_t entryCount_;
  const uint8_t maxEntry_;
  std::array<std::atomic<uint8_t>, 128> entries_{};
};

class MIDICCValueRemapper : public MIDIRemapperBase {
 public:
  MIDICCValueRemapper();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
};

class MIDICCRemapper : public MIDIRemapperBase {
 public:
  MIDICCRemapper();
  void process() override;
};

class MIDICCRemapperMulti : public MIDIRemapperBase {
 public:
  MIDICCRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 0);
  }
};

class MIDIAftertouchRemapperMulti : public MIDIRemapperBase {
 public:
  static constexpr int32_t kOctaveLinkId = 128;
  MIDIAftertouchRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 1);
  }
  void parameterChanged(int32_t id, Parameter* parameter) override;
  bool octaveLink() const { return link_.load(std::memory_order_relaxed); }

 private:
  // Copies the transposition of key k to the same key in every other octave.
  void spreadOctaves(int32_t key, int32_t value);

  std::atomic<bool> link_{false};
  std::atomic<bool> spreading_{false};
};

class MIDIChannelPressureRemapperMulti : public MIDIRemapperBase {
 public:
  MIDIChannelPressureRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 0);
  }
};

class MIDIChannelRemapper : public MIDIRemapperBase {
 public:
  MIDIChannelRemapper();
  void process() override;
};

class MIDIChannelRemapperMulti : public MIDIRemapperBase {
 public:
  MIDIChannelRemapperMulti();
  void process() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override {
    return createTableGUI(parentWindow, 0);
  }
};

}  // namespace korvane
