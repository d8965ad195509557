// The MIDI and discrete monitors and value displays on a running board, made by the catalogue
// and fed block by block by a test source.

#include "modules/utility/monitors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/monitors_test_support.h"

namespace korvane::filetest {
namespace {

// The channel travels in the low four bits of `status`, counted from 0: 0xB1 is a controller on
// channel 2. Events built without an offset all fall on sample 0, and their order in the list is
// then what tells them apart.
MIDIEvent ev(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset = 0) {
  return MIDIEvent::make(status, d1, d2, offset);
}

// Newlines go between the lines and not after the last, as in the logs these strings are compared
// with.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t k = 0; k < lines.size(); ++k) text += (k ? "\n" : "") + lines[k];
  return text;
}

class MonitorTest : public MonitorFeedTest {};

TEST_F(MonitorTest, MIDIMonitorWritesRawColumnsUnderItsHeader) {
  Zimble& m = monitor(MIDIMonitor::kTypeId);
  EXPECT_EQ(logText(m), "Tick     BO  ST D1 D2 CH Event");
  while (dm().getCycleStamp(instance.get()) < 0x1000) cycle();
  // The empty cycles before this bring the stamp to 0x1000, so the Tick column shows its eight hex
  // digits. Offsets are hex as well (63 prints as 03F), and so is the channel, the status's low
  // four bits plus one: 8F gives 10, and F8 gives 09 although a clock has no channel. A note-on of
  // velocity 0 keeps 90 in the ST column but reads as Note Off.
  cycleWith(m, {ev(0x90, 0x3C, 0x64, 5), ev(0x90, 0x3C, 0x00, 6), ev(0x8F, 0x7F, 0x00, 7),
                ev(0xA0, 0x3C, 0x20, 8), ev(0xB1, 0x07, 0x64, 9), ev(0xC0, 0x05, 0x00, 10),
                ev(0xD0, 0x40, 0x00, 11), ev(0xE0, 0x00, 0x40, 12), ev(0xF8, 0x00, 0x00, 13),
                ev(0x90, 0x00, 0x01, 63)});
  EXPECT_EQ(
      logText(m),
      joined({"Tick     BO  ST D1 D2 CH Event", "00001000 005 90 3C 64 01 Note On (C5)",
              "00001000 006 90 3C 00 01 Note Off(C5)", "00001000 007 8F 7F 00 10 Note Off(G10)",
              "00001000 008 A0 3C 20 01 Aftertouch(60)", "00001000 009 B1 07 64 02 CC(7)",
              "00001000 00A C0 05 00 01 Program(5)", "00001000 00B D0 40 00 01 Channel Pressure",
              "00001000 00C E0 00 40 01 Pitch Bend", "00001000 00D F8 00 00 09 Misc Sysex",
              "00001000 03F 90 00 01 01 Note On (C0)"}));
}

TEST_F(MonitorTest, MIDIMonitor2WritesOneSentencePerMessage) {
  struct Case {
    MIDIEvent event;
    const char* text;
  };
  // The order matters at the end: 0xF0 and 0xF9 repeat whatever came before them, so they must
  // stay behind the Reset row. Pitch bend is the 14-bit value less 8192, with 1 added when
  // negative: 0x3FFF gives 8191, 0x1FFF gives -1 + 1 = 0, and 0 gives -8192 + 1 = -8191. The song
  // position puts the second byte on top: 16 + 128 x 1 = 144.
  const Case cases[] = {
      {ev(0x90, 60, 100), "Chn:  1 Note On ( 60 -   C5): 100"},
      {ev(0x90, 60, 0), "Chn:  1 Note Off( 60 -   C5):   0"},
      {ev(0x8F, 61, 64), "Chn: 16 Note Off( 61 -  C#5):  64"},
      {ev(0x90, 0, 127), "Chn:  1 Note On (  0 -   C0): 127"},
      {ev(0xA2, 127, 5), "Chn:  3 Aftertouch(127 -  G10):   5"},
      {ev(0xB0, 7, 100), "Chn:  1 CC(  7): 100"},
      {ev(0xC0, 5, 0), "Chn:  1 Program(  5)"},
      {ev(0xD0, 64, 0), "Chn:  1 Channel Pressure:  64"},
      {ev(0xE0, 0x00, 0x40), "Chn:  1 Pitch Bend:    0"},
      {ev(0xE0, 0x7F, 0x3F), "Chn:  1 Pitch Bend:    0"},
      {ev(0xE0, 0x00, 0x00), "Chn:  1 Pitch Bend: -8191"},
      {ev(0xE0, 0x7F, 0x7F), "Chn:  1 Pitch Bend: 8191"},
      {ev(0xF1, 18, 0), "MTC Qtr Frame:  18"},
      {ev(0xF2, 16, 1), "Song Position Ptr:   144"},
      {ev(0xF3, 3, 0), "Song Select:   3"},
      {ev(0xF6, 0, 0), "Tune Request"},
      {ev(0xF8, 0, 0), "Clock"},
      {ev(0xFA, 0, 0), "Start"},
      {ev(0xFB, 0, 0), "Continue"},
      {ev(0xFC, 0, 0), "Stop"},
      {ev(0xFE, 0, 0), "Active Sense"},
      {ev(0xFF, 0, 0), "Reset"},
      // No text of their own: the previous sentence again.
      {ev(0xF0, 1, 2), "Reset"},
      {ev(0xF9, 1, 2), "Reset"},
  };
  Zimble& m = monitor(MIDIMonitor2::kTypeId);
  EXPECT_EQ(logText(m), "nothing");
  EXPECT_FALSE(m.getParameter(1)->isEnabled());
  std::vector<MIDIEvent> events;
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    events.push_back(c.event);
    expected.push_back(c.text);
  }
  // All the events go in as one block at offset 0. They are fewer than the 63 lines the ring
  // holds, so each sentence can be checked, and the initial "nothing" must be gone.
  cycleWith(m, events);
  EXPECT_EQ(logText(m), joined(expected));
}

TEST_F(MonitorTest, RingsKeepTheirNewestLinesWithTheNewestLast) {
  struct Case {
    const char* typeId;
    size_t lines;
    bool header;
    const char* first;  // the second message: the first one has left the ring
    const char* last;
  };
  // MIDI Monitor holds 62 events besides its header, the other two 63. With one event too many,
  // numbered from 0, event 0 drops out and the first line left is number 1. For the 63-line rings
  // the last event is 63, at offset 63 % 40 = 23.
  for (const Case& c :
       {Case{MIDIMonitor::kTypeId, 62, true, "B0 01 01 01 CC(1)", "B0 3E 01 01 CC(62)"},
        Case{MIDIMonitor2::kTypeId, 63, false, "Chn:  1 CC(  1):   1", "Chn:  1 CC( 63):   1"},
        Case{DiscreteMonitor::kTypeId, 63, false, "Real value 1.000000 @ 1",
             "Real value 63.000000 @ 23"}}) {
    SCOPED_TRACE(c.typeId);
    Zimble& m = monitor(c.typeId);
    const bool discrete = std::string(c.typeId).find("discrete") != std::string::npos;
    // One more than the ring holds, over two blocks.
    for (size_t part = 0; part < 2; ++part) {
      std::vector<MIDIEvent> midiEvents;
      std::vector<DiscreteEvent> discreteEvents;
      // The first block takes events 0 to 39 and the second the rest, up to 62 or 63, so the ring
      // wraps in a later pass than the one that began filling it.
      for (size_t k = part * 40; k < std::min(c.lines + 1, part * 40 + 40); ++k) {
        midiEvents.push_back(ev(0xB0, uint8_t(k), 1, int32_t(k % 40)));
        discreteEvents.push_back(DiscreteEvent::makeReal(int32_t(k % 40), double(k)));
      }
      if (discrete) {
        cycleWith(m, discreteEvents);
      } else {
        cycleWith(m, midiEvents);
      }
      logText(m);  // the idle tick takes each composed text
    }
    const std::string text = logText(m);
    EXPECT_NE(text.back(), '\n');
    std::vector<std::string> lines = textLines(text);
    // The header is no event; without it the count is that of the ring alone.
    if (c.header) lines.erase(lines.begin());
    ASSERT_EQ(lines.size(), c.lines);
    // A search and not a full comparison, because MIDI Monitor's lines begin with a stamp and an
    // offset that the table leaves out.
    EXPECT_NE(lines.front().find(c.first), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find(c.last), std::string::npos) << lines.back();
  }
}

TEST_F(MonitorTest, AnOverfullBlockKeepsItsNewestLinesAndTheTextTheyRepeat) {
  // 70 events in one block: the first 7 (8 for MIDI Monitor) leave the ring within the pass.
  // Event 7, without a text of its own, repeats the text of event 6.
  std::vector<MIDIEvent> midiEvents;
  std::vector<DiscreteEvent> discreteEvents;
  for (int k = 0; k < 70; ++k) {
    // Event 6 is a Stop, whose text differs from the controllers around it, so a repeat of it by
    // event 7 can be recognised. The discrete list gets the same pattern from an event 7 of
    // another kind.
    const uint8_t status = k == 6 ? 0xFC : k == 7 ? 0xF0 : 0xB0;
    midiEvents.push_back(ev(status, uint8_t(k), 1, k / 2));
    discreteEvents.push_back(DiscreteEvent::makeReal(k / 2, double(k)));
    if (k == 7) discreteEvents.back().kind = 5;
  }
  struct Case {
    const char* typeId;
    std::string first, second, last;
  };
  // A ring of 63 keeps events 7 to 69. Its first line is event 7, which shows the text of event 6,
  // so that text has to be composed although its own line is lost. MIDI Monitor keeps 62 and
  // starts at event 8. Offsets are k / 2: event 69 is at 34, or 022 in hex.
  const Case cases[] = {
      {MIDIMonitor::kTypeId, "00000000 004 B0 08 01 01 CC(8)", "00000000 004 B0 09 01 01 CC(9)",
       "00000000 022 B0 45 01 01 CC(69)"},
      {MIDIMonitor2::kTypeId, "Stop", "Chn:  1 CC(  8):   1", "Chn:  1 CC( 69):   1"},
      {DiscreteMonitor::kTypeId, "Real value 6.000000 @ 3", "Real value 8.000000 @ 4",
       "Real value 69.000000 @ 34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typeId);
    block = 0;
    Zimble& m = monitor(c.typeId);
    if (std::string(c.typeId).find("discrete") != std::string::npos) {
      cycleWith(m, discreteEvents);
    } else {
      cycleWith(m, midiEvents);
    }
    std::vector<std::string> lines = textLines(logText(m));
    if (lines[0] == MIDIMonitor::kHeader) lines.erase(lines.begin());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], c.first);
    EXPECT_EQ(lines[1], c.second);
    EXPECT_EQ(lines.back(), c.last);
  }
}

TEST_F(MonitorTest, ClearEmptiesTheLogUnlessFrozenAndComesBackOff) {
  struct Case {
    const char* typeId;
    const char* emptyText;
  };
  // After a clear MIDI Monitor's text is the header with a newline behind it, while a monitor that
  // has logged nothing yet shows the header without one.
  for (const Case& c : {Case{MIDIMonitor::kTypeId, "Tick     BO  ST D1 D2 CH Event\n"},
                        Case{MIDIMonitor2::kTypeId, ""}, Case{DiscreteMonitor::kTypeId, ""}}) {
    SCOPED_TRACE(c.typeId);
    Zimble& m = monitor(c.typeId);
    // One event per call, of the type this monitor takes, with `v` as controller number or real
    // value, so that successive calls log different lines.
    auto feedOne = [&](double v) {
      if (std::string(c.typeId).find("discrete") != std::string::npos) {
        cycleWith(m, std::vector<DiscreteEvent>{DiscreteEvent::makeReal(3, v)});
      } else {
        cycleWith(m, {ev(0xB0, uint8_t(v), 0, 3)});
      }
    };
    feedOne(1);
    const std::string logged = logText(m);
    // Frozen: no new line, and a clear is consumed without effect.
    setAndAnnounce(m, 0, 1.0);
    feedOne(2);
    setAndAnnounce(m, 2, 1.0);
    // The clear is acted on in a cycle, not when the parameter is set, so a cycle has to run
    // before the parameter can be seen to have gone back to off.
    cycle();
    EXPECT_FALSE(boolParameter(m, 2));
    EXPECT_EQ(logText(m), logged);
    // The freeze has to be lifted before the clear is set again; with both on, the clear would
    // once more be used up without emptying the log.
    setAndAnnounce(m, 0, 0.0);
    setAndAnnounce(m, 2, 1.0);
    cycle();
    EXPECT_FALSE(boolParameter(m, 2));
    EXPECT_EQ(logText(m), c.emptyText);
    feedOne(4);
    // One event after the clear: two lines for the monitor with a header, one for the others. An
    // old line coming back would raise the count.
    EXPECT_EQ(textLines(logText(m)).size(), c.emptyText[0] ? 2u : 1u);
  }
}

TEST_F(MonitorTest, PassThroughMonitorsForwardEveryEventAlsoWhenFrozen) {
  for (const char* typeId :
       {"com.korvane.MIDIMonitor.Passthrough", "com.korvane.MIDIMonitor2.Passthrough"}) {
    SCOPED_TRACE(typeId);
    Zimble& m = monitor(typeId);
    // The forwarded events are read at the single output port, which the pass-through forms have
    // and the terminal forms lack.
    ASSERT_EQ(m.getPorts(kSideOutput).size(), 1u);
    const std::vector<MIDIEvent> events = {ev(0x90, 60, 100, 1), ev(0x80, 60, 0, 9)};
    const std::string initial = logText(m);
    Block b = cycleWith(m, events);
    ASSERT_EQ(b.midi.size(), 2u);
    EXPECT_EQ(b.midi[1].offset, 9);
    const std::string logged = logText(m);
    // Shows that the first block was logged, so that the unchanged text after the freeze means the
    // freeze held and not that this monitor never logs.
    EXPECT_NE(logged, initial);
    setAndAnnounce(m, 0, 1.0);
    // Parameter 0 stops the log only: the event still arrives at the output while the text stays
    // as it was.
    b = cycleWith(m, {ev(0xB0, 1, 2, 4)});
    ASSERT_EQ(b.midi.size(), 1u);
    EXPECT_EQ(b.midi[0].status, 0xB0);
    EXPECT_EQ(logText(m), logged);
  }
}

TEST_F(MonitorTest, TerminalFormsLogOnlyInTheirPostClockTick) {
  Zimble& m = monitor(MIDIMonitor2::kTypeId);
  auto& log = dynamic_cast<LogMonitor&>(m);
  // The block's events are put in by hand because the cycle is run in two halves below, with a
  // look at the log between them.
  midi[block] = {ev(0x90, 60, 100, 1)};
  ASSERT_TRUE(instance->tryLockGraph());
  dm().beginCycle(instance.get());
  // The lines are read straight from the ring, since the composed text would also need an idle
  // tick. The newest line is always the last index, and an unused line is an empty string.
  EXPECT_STREQ(log.lines().line(log.lines().size() - 1), "");
  dm().endCycle(instance.get());
  instance->unlockGraph();
  // The event was there from the start of the cycle, but its line appears only with endCycle.
  // Logging during beginCycle would fail the check above.
  EXPECT_STREQ(log.lines().line(log.lines().size() - 1), "Chn:  1 Note On ( 60 -   C5): 100");
}

TEST_F(MonitorTest, TerminalFormsUnconnectedOrNotProcessingChangeNothing) {
  for (const char* typeId :
       {MIDIMonitor::kTypeId, MIDIMonitor2::kTypeId, DiscreteMonitor::kTypeId}) {
    SCOPED_TRACE(typeId);
    Zimble& idle = monitor(typeId, false);
    const std::string initial = logText(idle);
    // Unlike a frozen monitor, which uses up a clear without effect, an unconnected one does not
    // look at it: the parameter stays on after the cycle.
    setAndAnnounce(idle, 2, 1.0);
    cycle();
    EXPECT_EQ(logText(idle), initial);
    EXPECT_TRUE(boolParameter(idle, 2)) << "the clear waits";

    Zimble& muted = monitor(typeId);
    const bool discrete = std::string(typeId).find("discrete") != std::string::npos;
    // This monitor is connected and gets an event, so the mode alone keeps it from logging. Its
    // text must still be the initial one: the header for MIDI Monitor, "nothing" for the other
    // two.
    muted.setMode(kModeMute, false);
    if (discrete) {
      cycleWith(muted, std::vector<DiscreteEvent>{DiscreteEvent::makeReal(1, 5.0)});
    } else {
      cycleWith(muted, {ev(0x90, 60, 100, 1)});
    }
    EXPECT_EQ(logText(muted), discrete || typeId == std::string(MIDIMonitor2::kTypeId)
                                  ? "nothing"
                                  : "Tick     BO  ST D1 D2 CH Event");
  }
}

TEST_F(MonitorTest, DiscreteMonitorCutsLongLinesAndStopsFillingAtItsTextArea) {
  Zimble& m = monitor(DiscreteMonitor::kTypeId);
  cycleWith(m, std::vector<DiscreteEvent>{DiscreteEvent::makeReal(12, 0.5)});
  EXPECT_EQ(logText(m), "Real value 0.500000 @ 12");
  // Events of another kind repeat the previous text.
  DiscreteEvent other = DiscreteEvent::makeReal(13, 9.0);
  // An event that is not a real value still takes a line. It repeats the whole previous text,
  // offset included: the second line says @ 12 although the event is at 13.
  other.kind = 7;
  cycleWith(m, std::vector<DiscreteEvent>{other});
  EXPECT_EQ(logText(m), "Real value 0.500000 @ 12\nReal value 0.500000 @ 12");
  // 1e300 prints hundreds of digits: each line is cut at 63 characters, and 63 of them (4031
  // bytes with separators) would not fit in 2048.
  std::vector<DiscreteEvent> huge;
  for (int32_t k = 0; k < 63; ++k) huge.push_back(DiscreteEvent::makeReal(k, 1e300));
  // These 63 events fill the ring, so the two short lines from before are gone and each line left
  // is a cut one.
  cycleWith(m, huge);
  const std::string text = logText(m);
  EXPECT_LT(text.size(), 2048u);
  // Together with the line length this fixes the count. With n lines of 63 characters the text has
  // 64 x n - 1 bytes, and only n = 32, giving 2047, lies between the two bounds; 31 lines would
  // give 1983.
  EXPECT_GT(text.size(), 2048u - 64u);
  for (const std::string& line : textLines(text)) {
    EXPECT_EQ(line.size(), 63u);
    // A position of 0 from rfind means the line starts with this text, so the cut takes the end of
    // the number and keeps its leading digits.
    EXPECT_EQ(line.rfind("Real value 1000000", 0), 0u) << line;
  }
}

TEST_F(MonitorTest, MIDIValueDisplayRenamesOncePerDifferentMessage) {
  for (const char* typeId : {"com.korvane.MIDI.ValueDisplay.Terminal", MIDIValueDisplay::kTypeId}) {
    SCOPED_TRACE(typeId);
    Zimble& d = monitor(typeId);
    const std::string typeName = d.getName();
    cycleWith(d, {ev(0x90, 0x3C, 0x64, 2)});
    guiIdleAndRenames();
    // The raw form shows status and both data bytes as lower-case hex, without the offset.
    EXPECT_EQ(d.getName(), "90 - 3c - 64");
    // The same message again: no rename (the name set by hand stays).
    d.setName("kept");
    // Only the offset differs from the message before (3 against 2), and that does not make it a
    // different message.
    cycleWith(d, {ev(0x90, 0x3C, 0x64, 3)});
    guiIdleAndRenames();
    EXPECT_EQ(d.getName(), "kept");
    // Switching the readable form alone renames nothing; the next different message shows it.
    setAndAnnounce(d, 0, 1.0);
    guiIdleAndRenames();
    EXPECT_EQ(d.getName(), "kept");
    // A then B in one block leaves B.
    const Block b = cycleWith(d, {ev(0xB0, 7, 1, 1), ev(0x80, 0x3D, 0x40, 4)});
    guiIdleAndRenames();
    EXPECT_EQ(d.getName(), "Chn:  1 Note Off( 61 -  C#5):  64");
    // The terminal form has no output port and forwards nothing. The other form passes on both
    // events, including the one whose text was never shown.
    EXPECT_EQ(b.midi.size(), d.getPorts(kSideOutput).empty() ? 0u : 2u);
    EXPECT_NE(typeName, d.getName());
  }
}

TEST_F(MonitorTest, MIDIValueDisplayHidesModeAndOpenUIAndSavesItsForm) {
  // The cast to a reference throws if the catalogue made another class for this type id, which
  // fails the test before any parameter is read.
  auto& d = dynamic_cast<MIDIValueDisplay&>(monitor(MIDIValueDisplay::kTypeId));
  EXPECT_FALSE(d.getParameter(kParamMode)->isExposed());
  EXPECT_FALSE(d.getParameter(kParamOpenUI)->isExposed());
  // The parameter that picks the readable form is hidden from the user's view but still saved, so
  // a display reloads in the form it had.
  EXPECT_FALSE(d.getParameter(0)->isExposed());
  EXPECT_TRUE(d.getParameter(0)->isSaveable());
  std::vector<std::string> commands;
  d.listOSCCommands(commands);
  EXPECT_TRUE(commands.empty());
}

TEST_F(MonitorTest, DiscreteValueDisplayShowsTheLastDifferentRealValue) {
  struct Step {
    std::vector<DiscreteEvent> events;
    const char* name;  // null: no rename
  };
  DiscreteEvent other = DiscreteEvent::makeReal(5, 42.0);
  other.kind = 3;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The steps run in order on one display, and each is judged against the last value left by those
  // before it. NaN is unequal to every number, so a plain != would rename on it; here it must not.
  // The last step starts from 1e-7, which 0.0 must still count as different from, and holds two
  // events of which the later one wins.
  const std::vector<Step> steps = {
      {{DiscreteEvent::makeReal(0, 0.0)}, nullptr},  // the last value starts at 0
      {{DiscreteEvent::makeReal(0, 3.0)}, "3.0"},
      {{DiscreteEvent::makeReal(0, nan)}, nullptr},
      {{other}, nullptr},
      // "%.16e" of the double nearest 1e-7.
      {{DiscreteEvent::makeReal(0, 1e-7)}, "9.9999999999999995e-08"},
      {{DiscreteEvent::makeReal(0, 0.5), DiscreteEvent::makeReal(9, 0.0)}, "0.0"},
  };
  for (const char* typeId :
       {"com.korvane.discrete.ValueDisplay.Terminal", DiscreteValueDisplay::kTypeId}) {
    SCOPED_TRACE(typeId);
    Zimble& d = monitor(typeId);
    EXPECT_EQ(d.getEditorKind(), 2);
    EXPECT_FALSE(d.getParameter(kParamMode)->isExposed());
    const bool terminal = std::string(typeId).find("Terminal") != std::string::npos;
    for (const Step& s : steps) {
      // A fresh marker name before each step makes a missing rename visible. Without it, the name
      // from an earlier step would still stand and could pass for a new one.
      d.setName("unchanged");
      const Block b = cycleWith(d, s.events);
      guiIdleAndRenames();
      EXPECT_EQ(d.getName(), s.name ? s.name : "unchanged");
      if (!terminal) {
        ASSERT_EQ(b.discrete.size(), 1u);
        // Forwarding does not depend on the display: the repeated value, the NaN and the event of
        // another kind all go through, though none of them renames.
        EXPECT_EQ(b.discrete[0].size(), s.events.size());
      }
    }
  }
}

TEST(BindMonitorDisplaysTest, EveryRowOfTheClassesIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindMonitorDisplayKinds();
  // Kinds are found by class and not listed by type id, so a further catalogue row for one of
  // these classes comes under the check without a change here.
  korvane::testing::expectEveryKindMadeAsItself(korvane::testing::rowsOfClasses(
      {"korvane::MIDIMonitor", "korvane::MIDIMonitor2", "korvane::MIDIValueDisplay",
       "korvane::DiscreteMonitor", "korvane::DiscreteValueDisplay"}));
}

class MonitorsRoundTripTest : public ModuleRoundTrip {};

TEST_F(MonitorsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMonitorDisplayKinds);
  // Nine kinds from five classes: two forms each of MIDI Monitor, MIDI Monitor 2 and the two value
  // displays, and one of the discrete monitor.
  EXPECT_EQ(ids.size(), 9u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane::filetest
