#pragma once
// The rig of the note filter, remapper, latch and shuffler tests: the kind is made through its
// catalogue binding, as a board makes it, fed block by block from a source module's MIDI output
// and pulled on every output as the running board pulls it. Every event that leaves is checked
// against the event rule; expected streams are compared byte for byte, offset and detune.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/event_rules.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audio/switchers_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"

namespace korvane::testing {

// What one output event must carry.
struct NoteWant {
  uint8_t status, data1, data2;
  int32_t offset = 0;
  float detune = 0.0f;
};

// A note message as a keyboard sends it, with a detune and a time stamp that travel along.
inline MIDIEvent noteEvent(uint8_t status, uint8_t data1, uint8_t data2, int32_t offset = 0,
                           float detune = 0.0f) {
  MIDIEvent e = MIDIEvent::make(status, data1, data2, offset);
  e.tag = detune;
  e.timeStamp = 5000u + offset;
  return e;
}

inline void expectNoteStream(const std::vector<MIDIEvent>& got, const std::vector<NoteWant>& want,
                             const char* output) {
  ASSERT_EQ(got.size(), want.size()) << output;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(std::string(output) + " event " + std::to_string(i));
    EXPECT_EQ(int(got[i].status), int(want[i].status));
    EXPECT_EQ(int(got[i].data1), int(want[i].data1));
    EXPECT_EQ(int(got[i].data2), int(want[i].data2));
    EXPECT_EQ(got[i].offset, want[i].offset);
    EXPECT_EQ(got[i].tag, want[i].detune);
  }
}

class NoteMappingRig {
 public:
  static constexpr int kSourceMIDIOutput = 3;  // the rig source's first MIDI output

  explicit NoteMappingRig(const std::string& typeId, uint32_t block = 64) : rig_(block) {
    BuiltinBindings& bindings = BuiltinBindings::instance();
    if (!bindings.isBound(typeId)) bindNoteMappingKinds();
    std::unique_ptr<Generator> generator = bindings.makeGenerator(typeId);
    if (generator == nullptr) {
      ADD_FAILURE() << typeId << " is not bound";
      return;
    }
    module_.reset(generator->create());
    EXPECT_TRUE(module_->init(&rig_.context, &rig_.dsp()));
    rig_.connect(rig_.source(), kSourceMIDIOutput, *module_, 0);
  }

  bool ready() const { return module_ != nullptr; }
  Zimble& module() { return *module_; }
  template <class M>
  M& as() {
    return dynamic_cast<M&>(*module_);
  }

  // A parameter set as an editor sets it: stored, then announced.
  void set(int32_t id, double value) {
    Parameter* p = module_->getParameter(id);
    ASSERT_NE(p, nullptr) << "parameter " << id;
    module_->setParameterDouble(p, value);
    module_->fireParameterUpdate(p, true);
  }
  int32_t value(int32_t id) {
    int32_t v = -999;
    if (Parameter* p = module_->getParameter(id)) p->getValue(v);
    return v;
  }

  // One block of input; what left on each MIDI output, each checked against the event rule.
  std::vector<std::vector<MIDIEvent>> block(const std::vector<MIDIEvent>& input) {
    rig_.events[0][rig_.blockIndex()] = input;
    rig_.run(*module_);
    std::vector<std::vector<MIDIEvent>> outputs;
    for (uint32_t o = 0; o < module_->portCount(kSideOutput, PortKind::MIDI); ++o) {
      outputs.push_back(rig_.midi[o]);
      expectEventRule(outputs.back(), rig_.block());
    }
    return outputs;
  }
  std::vector<MIDIEvent> blockOut(const std::vector<MIDIEvent>& input) { return block(input)[0]; }

  // The module's own process on input that no pull has repaired (data bytes above 127 kept),
  // as a stray producer inside a group could hand it over.
  std::vector<MIDIEvent> processRaw(const std::vector<MIDIEvent>& input) {
    module_->midiInput(0) = input;
    for (uint32_t o = 0; o < module_->portCount(kSideOutput, PortKind::MIDI); ++o)
      module_->midiOutput(o).clear();
    module_->process();
    return module_->midiOutput(0);
  }

 private:
  SwitchRig rig_;
  std::unique_ptr<Zimble> module_;
};

}  // namespace korvane::testing
