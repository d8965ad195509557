#pragma once
// The echo's rig: the echo made through its catalogue binding, on the switchers' small board
// (a source module feeding MIDI and audio block by block), parameters set as the editor sets
// them, and every output event checked against the event rule and collected with its absolute
// sample position.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "modules/midigen/midi_echo.h"
#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/midi/midi_time_test_support.h"

namespace korvane::testing {

// One event as heard at the echo's output, or expected there.
struct EchoHeard {
  int64_t at;  // block index x block size + offset
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  float detune = 0.0f;
  bool operator==(const EchoHeard& o) const {
    return at == o.at && status == o.status && data1 == o.data1 && data2 == o.data2 &&
           detune == o.detune;
  }
};

inline std::ostream& operator<<(std::ostream& os, const EchoHeard& h) {
  return os << "{" << h.at << ", 0x" << std::hex << int(h.status) << std::dec << ", "
            << int(h.data1) << ", " << int(h.data2) << ", " << h.detune << "}";
}

// An input event at an absolute sample position.
struct EchoInput {
  int64_t at;
  MIDIEvent event;
};

inline EchoInput echoKey(int64_t at, uint8_t note, uint8_t velocity, uint8_t channel = 0,
                         float detune = 0.0f) {
  MIDIEvent e = MIDIEvent::make(uint8_t(0x90 | channel), note, velocity, 0);
  e.tag = detune;
  return {at, e};
}
inline EchoInput echoRelease(int64_t at, uint8_t note, uint8_t channel = 0, float detune = 0.0f) {
  MIDIEvent e = MIDIEvent::make(uint8_t(0x80 | channel), note, 0, 0);
  e.tag = detune;
  return {at, e};
}
inline EchoInput echoMessage(int64_t at, uint8_t status, uint8_t d1, uint8_t d2) {
  return {at, MIDIEvent::make(status, d1, d2, 0)};
}

class EchoRig {
 public:
  // typeId: "com.korvane.MIDIEcho" or "com.korvane.MIDIEcho.basic".
  EchoRig(const std::string& typeId, uint32_t block = 512, int32_t rate = 44100)
      : rig(block, rate) {
    if (!BuiltinBindings::instance().isBound(typeId)) bindMIDIEchoKinds();
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
    EXPECT_NE(generator, nullptr) << typeId;
    module.reset(static_cast<ZimbleMIDIEcho*>(generator->create()));
    EXPECT_TRUE(module->init(&rig.context, &rig.dsp()));
    module->parameterChanged(kParamAll, nullptr);
    if (module->isBasic()) {
      rig.connect(rig.source(), 0, *module, 0);
      rig.connect(rig.source(), kTimeRigMidiOut, *module, 1);
    } else {
      rig.connect(rig.source(), kTimeRigMidiOut, *module, 0);
    }
  }
  ZimbleMIDIEcho& echo() { return *module; }

  // As the editor sets a value: stored, then announced (the module's reaction included).
  void set(int32_t id, double v) {
    Parameter* p = module->getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    module->setParameterDouble(p, v);
    module->fireParameterUpdate(p, true);
  }
  void setFlag(int32_t id, bool v) {
    Parameter* p = module->getParameter(id);
    ASSERT_NE(p, nullptr) << id;
    module->setParameterBool(p, v);
    module->fireParameterUpdate(p, true);
  }
  // Queues input at absolute positions from the next block on (positions relative to it).
  void play(const std::vector<EchoInput>& events) {
    const int64_t base = int64_t(rig.blockIndex()) * rig.block();
    for (const EchoInput& in : events) {
      const int64_t at = base + in.at;
      MIDIEvent e = in.event;
      e.offset = int32_t(at % rig.block());
      rig.events[0][size_t(at / rig.block())].push_back(e);
    }
  }
  // Runs blocks; every block's events must keep the event rule. Positions are counted from the
  // block at which `play` was last given its base (the rig's first block: 0).
  std::vector<EchoHeard> run(uint32_t blocks) {
    std::vector<EchoHeard> got;
    for (uint32_t b = 0; b < blocks; ++b) {
      const int64_t start = int64_t(rig.blockIndex()) * rig.block();
      rig.run(*module);
      expectEventRule(rig.midi[0], rig.block());
      for (const MIDIEvent& e : rig.midi[0])
        got.push_back({start + e.offset, e.status, e.data1, e.data2, e.tag});
    }
    heard.insert(heard.end(), got.begin(), got.end());
    return got;
  }
  // Blocks enough to cover `samples` from now.
  std::vector<EchoHeard> runFor(int64_t samples) {
    return run(uint32_t((samples + rig.block() - 1) / rig.block()));
  }
  // The notes (channel x 128 + note) a note-on started and no note-off ended since.
  static std::set<int> soundingAfter(const std::vector<EchoHeard>& got) {
    std::set<int> sounding;
    for (const EchoHeard& h : got) {
      const int key = (h.status & 0x0F) * 128 + h.data1;
      const uint8_t kind = h.status & 0xF0;
      if (kind == 0x90 && h.data2 > 0) sounding.insert(key);
      if (kind == 0x80 || (kind == 0x90 && h.data2 == 0)) sounding.erase(key);
    }
    return sounding;
  }

  SwitchRig rig;
  std::unique_ptr<ZimbleMIDIEcho> module;
  std::vector<EchoHeard> heard;
};

}  // namespace korvane::testing
