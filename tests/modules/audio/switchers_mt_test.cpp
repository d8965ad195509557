// Switcher parameters changed from another thread, as the editor changes them, while the
// processing thread runs block after block (program changes included): every block routes
// consistently, and once the changes stop the routing and the published parameters agree. A
// program change while another thread holds the parameter lock publishes whole, links included.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "model/parameter_lock.h"
#include "modules/audio/audio_switcher.h"
#include "modules/audio/midi_switcher.h"
#include "runtime/processing_thread.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audio/switchers_test_support.h"

namespace korvane {
namespace {

using testing::intParameter;
using testing::onProcessingThreadWhileParameterLockBusy;
using testing::programChange;
using testing::SwitchRig;
using testing::TestModule;

constexpr int kSwitchHammerBlocks = 600;

// A value set and announced as the editor does (the module's own reaction included).
void switcherSetAsEditor(Zimble& m, int32_t id, int32_t value) {
  Parameter* p = m.getParameter(id);
  m.setParameterInt(p, value);
  m.fireParameterUpdate(p, true);
}

// Runs `changes(i)` in a loop on a second thread while `block(b)` runs kSwitchHammerBlocks
// blocks on this one, marked as a processing thread; parameter fires it handed off are replayed
// afterwards.
template <typename Changes, typename Block>
void hammerSwitcher(Changes changes, Block block) {
  std::atomic<bool> stop{false};
  std::atomic<int> made{0};
  std::thread writer([&] {
    for (int i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      changes(i);
      made.store(i + 1, std::memory_order_relaxed);
    }
  });
  // The changes are under way before the first block.
  while (made.load(std::memory_order_relaxed) < 10) std::this_thread::yield();
  {
    ProcessingThreadScope processing;
    for (int b = 0; b < kSwitchHammerBlocks && !::testing::Test::HasFatalFailure(); ++b) block(b);
  }
  stop.store(true);
  writer.join();
  drainParameterChanges();
}

// Exactly one mode parameter is 0, the one of the "Active Output".
void expectOneSwitcherOutputPublished(Zimble& m, uint32_t outputs) {
  const int32_t active = intParameter(m, 0);
  for (uint32_t i = 0; i < outputs; ++i)
    EXPECT_EQ(intParameter(m, int32_t(i + 1)), int32_t(i) == active ? 0 : 1) << "output " << i + 1;
}

TEST(SwitchersConcurrencyTest, AudioRoutingStaysWholeWhileTheEditorSelects) {
  constexpr uint32_t kOutputs = 32;
  for (const bool toggleFades : {false, true}) {
    SCOPED_TRACE(toggleFades ? "fade windows toggled too" : "fade windows off");
    SwitchRig rig(64);
    AudioSwitcher2& m = rig.add<AudioSwitcher2>(int32_t(kOutputs));
    rig.connect(rig.source(), 0, m, 0);
    rig.connect(rig.source(), 3, m, 1);
    for (size_t b = 0; b < kSwitchHammerBlocks; b += 7)
      rig.events[0][b] = {programChange(0, uint8_t(b % 128), 0)};
    const uint32_t B = rig.block();
    hammerSwitcher(
        [&](int i) {
          if (i % 3 == 0) {
            switcherSetAsEditor(m, 0, i % int(kOutputs));
          } else if (i % 3 == 1) {
            switcherSetAsEditor(m, 1 + (i * 7) % int(kOutputs), 0);
          } else if (toggleFades) {
            switcherSetAsEditor(m, 129, (i / 3) % 2);
          }
        },
        [&](int b) {
          rig.run(m);
          const size_t at = size_t(b) * B;
          if (!toggleFades) {
            // One output carries the input; every other is silent.
            uint32_t carrying = 0;
            for (uint32_t o = 0; o < kOutputs; ++o) {
              bool copy = true, silent = true;
              for (uint32_t s = 0; s < B; ++s) {
                const double v = rig.audio[o][at + s];
                copy = copy && v == rig.signal(0, int64_t(at + s));
                silent = silent && v == 0.0;
              }
              ASSERT_TRUE(copy || silent) << "block " << b << " output " << o;
              carrying += copy ? 1 : 0;
            }
            ASSERT_EQ(carrying, 1u) << "block " << b;
          } else {
            // Every output is the input weighted by 0 ... 1.
            for (uint32_t o = 0; o < kOutputs; ++o) {
              for (uint32_t s = 0; s < B; ++s) {
                const double v = rig.audio[o][at + s];
                ASSERT_TRUE(v >= 0.0 && v <= rig.signal(0, int64_t(at + s)))
                    << "block " << b << " output " << o << " sample " << s << ": " << v;
              }
            }
          }
        });
    // A last program change decides; routing and published parameters agree on it.
    switcherSetAsEditor(m, 129, 0);
    rig.events[0][rig.blockIndex()] = {programChange(0, 45, 0)};
    rig.run(m, 2);
    EXPECT_EQ(m.core().active(), 45u % kOutputs);
    EXPECT_EQ(intParameter(m, 0), int32_t(45 % kOutputs));
    expectOneSwitcherOutputPublished(m, kOutputs);
    EXPECT_EQ(rig.audio[45 % kOutputs].back(), rig.signal(0, int64_t(rig.blockIndex() * B) - 1));
  }
}

// A program change in a block that runs while another thread (an edit on the GUI thread) holds
// the parameter lock: the switcher publishes the new output whole once the lock is free, and the
// links from the outputs' modes carry it on, so the chains behind the outputs follow the switch.
TEST(SwitchersConcurrencyTest, AProgramChangePublishesWhileAnotherThreadHoldsTheParameterLock) {
  struct Case {
    const char* name;
    uint32_t outputs;
    uint32_t programPort;  // the source's MIDI port (0 or 1) that carries the program change
    uint8_t program;
    std::function<Zimble&(SwitchRig&)> make;
  };
  const Case cases[] = {
      {"Audio Switcher", 16, 0, 0x25,  // & 0x0F
       [](SwitchRig& rig) -> Zimble& {
         AudioSwitcher& m = rig.add<AudioSwitcher>();
         rig.connect(rig.source(), 0, m, 0);
         rig.connect(rig.source(), 3, m, 1);
         return m;
       }},
      {"Audio Switcher of 8", 8, 0, 13,  // modulo 8
       [](SwitchRig& rig) -> Zimble& {
         AudioSwitcher2& m = rig.add<AudioSwitcher2>(8);
         rig.connect(rig.source(), 0, m, 0);
         rig.connect(rig.source(), 3, m, 1);
         return m;
       }},
      {"MIDI Switcher", 16, 0, 0x15,
       [](SwitchRig& rig) -> Zimble& {
         MIDISwitcher& m = rig.add<MIDISwitcher>();
         rig.connect(rig.source(), 3, m, 0);
         return m;
       }},
      {"MIDI Switcher 2 ports of 8", 8, 1, 13,
       [](SwitchRig& rig) -> Zimble& {
         MIDISwitcher2& m = rig.add<MIDISwitcher2>(8);
         rig.connect(rig.source(), 3, m, 0);
         rig.connect(rig.source(), 4, m, 1);
         return m;
       }},
  };
  constexpr uint32_t kChosen = 5;  // every case's program selects output 6
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchRig rig(64);
    Zimble& m = c.make(rig);
    // The chains behind output 1 (active) and output 6, their Modes linked to the outputs' modes.
    TestModule& first = rig.add<TestModule>(TestModule::Ports{});
    TestModule& chosen = rig.add<TestModule>(TestModule::Ports{});
    m.addLink(1, first.getParameter(kParamMode));
    m.addLink(int32_t(kChosen + 1), chosen.getParameter(kParamMode));
    first.setParameterInt(first.getParameter(kParamMode), 0);
    chosen.setParameterInt(chosen.getParameter(kParamMode), 1);
    rig.run(m);
    ASSERT_EQ(intParameter(m, 0), 0);

    rig.events[c.programPort][rig.blockIndex()] = {programChange(0, c.program, 7)};
    onProcessingThreadWhileParameterLockBusy([&] { rig.run(m); });
    drainParameterChanges();  // the GUI's idle

    EXPECT_EQ(intParameter(m, 0), int32_t(kChosen));
    expectOneSwitcherOutputPublished(m, c.outputs);
    EXPECT_EQ(intParameter(first, kParamMode), 1) << "the chain behind the output left";
    EXPECT_EQ(intParameter(chosen, kParamMode), 0) << "the chain behind the output chosen";
  }
}

MIDIEvent switchNote(uint8_t status, uint8_t note, uint8_t velocity, int32_t offset) {
  return MIDIEvent::make(status, note, velocity, offset);
}

// The stream of block b: a note-on and the note-off of the previous block's note, a sustain
// controller, each at its own offset; every event is told apart by (status, data1, offset).
std::vector<MIDIEvent> switchStream(size_t b) {
  const uint8_t note = uint8_t(b % 100);
  const uint8_t channel = uint8_t(b % 3);
  std::vector<MIDIEvent> out;
  if (b > 0) out.push_back(switchNote(uint8_t(0x80 | ((b - 1) % 3)), uint8_t((b - 1) % 100), 0, 3));
  out.push_back(switchNote(uint8_t(0x90 | channel), note, 100, 10));
  out.push_back(switchNote(uint8_t(0xB0 | channel), 64, b % 2 ? 127 : 0, 20));
  return out;
}

// Closing events the switcher adds: note-offs (status 0x80 or velocity 0), All Notes Off, All
// Sound Off, pedal releases.
bool isSwitcherClosingEvent(const MIDIEvent& e) {
  const uint8_t kind = e.status & 0xF0;
  if (kind == 0x90 && e.data2 == 0) return true;
  if (kind == 0x80) return true;
  if (kind == 0xB0 && (e.data1 == 123 || e.data1 == 120 || (e.data1 == 64 && e.data2 == 0)))
    return true;
  return false;
}

TEST(SwitchersConcurrencyTest, MIDIStreamForwardedOnceWhileOptionsChange) {
  constexpr uint32_t kOutputs = 16;
  SwitchRig rig(64);
  MIDISwitcher2& m = rig.add<MIDISwitcher2>(int32_t(kOutputs));
  rig.connect(rig.source(), 3, m, 0);
  rig.connect(rig.source(), 4, m, 1);
  for (size_t b = 0; b < kSwitchHammerBlocks + 2; ++b) {
    rig.events[0][b] = switchStream(b);
    if (b % 5 == 0 && b < kSwitchHammerBlocks) rig.events[1][b] = {programChange(1, uint8_t(b % 128), 30)};
  }
  const int32_t keep = m.core().keepTrackId();
  const int32_t closeNotes = m.core().closeNotesId();
  const int32_t closePedals = m.core().closePedalsId();
  hammerSwitcher(
      [&](int i) {
        switch (i % 5) {
          case 0: switcherSetAsEditor(m, 0, (i / 5) % int(kOutputs)); break;
          case 1: switcherSetAsEditor(m, 1 + i % int(kOutputs), 0); break;
          case 2: switcherSetAsEditor(m, keep, (i / 5) % 2); break;
          case 3: switcherSetAsEditor(m, closeNotes, (i / 5) % 3 == 0); break;
          default:
            switcherSetAsEditor(m, closePedals, (i / 5) % 2);
            m.onNonGuiIdle();  // the owner pool's top-up, as the idle tick runs it
            break;
        }
      },
      [&](int b) {
        rig.run(m);
        // Every event of the stream comes out exactly once; anything else is a closing event.
        std::multiset<std::tuple<uint8_t, uint8_t, uint8_t, int32_t>> expected;
        for (const MIDIEvent& e : switchStream(size_t(b)))
          expected.insert({e.status, e.data1, e.data2, e.offset});
        for (const auto& [port, events] : rig.midi) {
          for (const MIDIEvent& e : events) {
            auto it = expected.find({e.status, e.data1, e.data2, e.offset});
            if (it != expected.end()) {
              expected.erase(it);
            } else {
              ASSERT_TRUE(isSwitcherClosingEvent(e))
                  << "block " << b << " output " << port << ": status " << int(e.status) << " "
                  << int(e.data1) << " " << int(e.data2) << " at " << e.offset;
            }
          }
        }
        ASSERT_TRUE(expected.empty()) << "block " << b << ": " << expected.size()
                                      << " stream events lost";
      });
  // The options exclude each other once the changes are over; routing follows the parameters.
  EXPECT_FALSE(intParameter(m, keep) == 1 && intParameter(m, closeNotes) == 1);
  switcherSetAsEditor(m, 0, 9);
  rig.run(m);
  EXPECT_EQ(m.core().active(), 9u);
  expectOneSwitcherOutputPublished(m, kOutputs);
}

}  // namespace
}  // namespace korvane
