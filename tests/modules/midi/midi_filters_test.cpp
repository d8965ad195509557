// The MIDI filters (per number, per range, by message kind, by system message, by gate and by
// comparison) on a small clocked board: streams against the two outputs, the parameter and port
// names, the processing modes, the catalogue bindings and a save and reload of every kind.

#include "modules/midi/midi_filters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "model/event_rules.h"
#include "modules/midi/midi_binds.h"
#include "modules/midi/midi_message_filters.h"
#include "tests/modules/audio/switchers_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

using testing::SwitchRig;

// Source output 3 supplies the events queued in runFilterBlock. The same source's output 0 is
// audio, and runAudioFilterCases cables it to audio input 0.
constexpr int kFilterRigMIDISource = 3;  // the rig source's first MIDI output

// Builds an input event whose extra fields depend on its data bytes, so a filter that rebuilds an
// event from status and data alone, or swaps two events' fields, is caught by the byte comparison.
// For d1 60 and d2 100 the tag is 60.25 and the time stamp 1100. The offset is the sample within
// the block at which gate and comparison filters read their audio input.
MIDIEvent filterEvent(uint8_t status, uint8_t d1, uint8_t d2, int32_t offset = 0) {
  MIDIEvent e = MIDIEvent::make(status, d1, d2, offset);
  // Fields a filter must carry along untouched.
  e.tag = 0.25f + float(d1);
  e.timeStamp = 1000u + d2;
  e.reserved2 = 7;
  return e;
}

// Compares the whole object representation, so tag, time stamp, reserved fields and offset count
// as much as the message bytes. This relies on MIDIEvent having no padding with undefined content;
// such bytes would make equal events differ.
bool sameFilterEvent(const MIDIEvent& a, const MIDIEvent& b) {
  return std::memcmp(&a, &b, sizeof(MIDIEvent)) == 0;
}

// Adds a filter of type M and cables the rig's MIDI source to it. All instantiations share one
// signature, so the case tables can hold them as plain function pointers and make a fresh module
// for each case. Audio inputs are left without a cable here; runAudioFilterCases adds that one
// only where a case asks for it.
template <class M>
Zimble& addFilterUnderTest(SwitchRig& rig) {
  Zimble& m = rig.add<M>();
  // The filter's MIDI input is its last input port (after any audio input).
  rig.connect(rig.source(), kFilterRigMIDISource, m, int(m.getPorts(kSideInput).size()) - 1);
  return m;
}

// A parameter set as an editor sets it: stored, then announced.
void setFilterParameter(Zimble& m, int32_t id, double value) {
  // ASSERT_NE returns from this helper alone. An unknown id is reported as a failure, but the
  // calling test carries on with that parameter unchanged, so later mismatches in the same trace
  // may stem from it.
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << "parameter " << id;
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}

// One block of input through the module; what left on each output.
struct FilterSplit {
  // Filled from MIDI outputs 0 and 1 in that order; runFilterBlock relies on the member order in
  // its braced return.
  std::vector<MIDIEvent> filtered, rejected;
};
// Queues the input under the rig's current block index, then runs the module once, so the input
// has to be stored before the run. The two outputs are copied into the result, which lets a test
// keep one block's split while it runs further blocks on the same rig.
FilterSplit runFilterBlock(SwitchRig& rig, Zimble& m, const std::vector<MIDIEvent>& input) {
  rig.events[0][rig.blockIndex()] = input;
  rig.run(m);
  return {rig.midi[0], rig.midi[1]};
}

// The outputs hold exactly the listed input events, in input order, byte for byte.
void expectFilterOutput(const std::vector<MIDIEvent>& got, const std::vector<MIDIEvent>& input,
                        const std::vector<int>& indices, const char* output) {
  // The size check has to stop the helper: the loop indexes got by the expected count and would
  // read past its end if fewer events had left.
  ASSERT_EQ(got.size(), indices.size()) << output;
  for (size_t i = 0; i < indices.size(); ++i) {
    // Works on a copy so the case's input stays as written. Only the two data bytes are masked: an
    // input of 0xBC (188) is expected as note 60, yet its tag must still be 188.25, because
    // filterEvent computed it from the unmasked byte.
    MIDIEvent want = input[size_t(indices[i])];
    // The module base hands data bytes over masked to seven bits.
    want.data1 = dataIndex(want.data1);
    want.data2 = dataIndex(want.data2);
    // A non-fatal check, so one run lists each event that differs and not just the first.
    EXPECT_TRUE(sameFilterEvent(got[i], want))
        << output << " event " << i << ": got status 0x" << std::hex << int(got[i].status)
        << " data " << std::dec << int(got[i].data1) << " " << int(got[i].data2)
        << ", want input event " << indices[i];
  }
}

// One row of a table: how to make the module, the parameters to set, one block of input and where
// each event must go. An event whose index is in neither list is expected to leave on neither
// output, which is how records without a status bit, such as 0x3C, are covered. The index lists
// must be in input order.
struct MIDIFilterCase {
  const char* what;
  Zimble& (*make)(SwitchRig&);
  // Pairs of parameter id and value, applied in the order listed; an empty list tests the
  // defaults.
  std::vector<std::pair<int32_t, double>> settings;
  std::vector<MIDIEvent> input;
  std::vector<int> filtered;  // indices into input
  std::vector<int> rejected;
};

// Each case gets its own rig and module, so settings and block position cannot leak from one row
// to the next. Parameters are set before the single block runs, and both outputs are checked, so
// an event sent to both would be noticed.
void runMIDIFilterCases(const std::vector<MIDIFilterCase>& cases) {
  for (const MIDIFilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchRig rig;
    Zimble& m = c.make(rig);
    for (const auto& [id, value] : c.settings) setFilterParameter(m, id, value);
    const FilterSplit out = runFilterBlock(rig, m, c.input);
    expectFilterOutput(out.filtered, c.input, c.filtered, "Filtered Output");
    expectFilterOutput(out.rejected, c.input, c.rejected, "Rejected Output");
  }
}

// In the note, CC and aftertouch filters, ids 0 to 127 are the switches per number and id 128 is
// the option that sends other kinds to rejected. The channel pressure filter has 16 switches and
// its option at id 16. The channel filter has just the 16 switches, which start on, while the note
// and CC switches start off.
TEST(MIDINumberFilterTest, StreamsSplitBySwitchAndOption) {
  // 0x93 with velocity 0 counts as a note message here whatever its meaning as a note-off, and
  // 0x3C has no status bit, so index 5 appears in neither list of the first case.
  const std::vector<MIDIEvent> notes = {filterEvent(0x90, 60, 100, 0), filterEvent(0x80, 60, 0, 1),
                                        filterEvent(0x93, 61, 0, 2),   filterEvent(0xB0, 7, 100, 3),
                                        filterEvent(0xF8, 0, 0, 4),    filterEvent(0x3C, 60, 1, 5)};
  // Several rows reuse a switched-on number in another kind of message, to show that the kind is
  // tested before the number: 0xB0 with data 60 does not pass by note switch 60, nor does 0xD0
  // with data 64 pass by aftertouch switch 64. For channels the low nibble of the status picks the
  // switch even for system messages: 0xF8 gives 8, which is "Channel 9", while 0xF9 gives 9 and
  // still passes.
  runMIDIFilterCases({
      {"Note Filter defaults: notes rejected, the rest filtered; no record without status leaves",
       &addFilterUnderTest<MIDINoteFilter>,
       {},
       notes,
       {3, 4},
       {0, 1, 2}},
      {"Note Filter note 60 on, others to rejected; data bytes masked",
       &addFilterUnderTest<MIDINoteFilter>,
       {{60, 1}, {128, 1}},
       {filterEvent(0x90, 60, 100, 0), filterEvent(0x90, 61, 100, 1),
        filterEvent(0x90, 0xBC, 100, 2), filterEvent(0xB0, 60, 1, 3), filterEvent(0xF8, 0, 0, 4),
        filterEvent(0x3C, 60, 1, 5)},
       {0, 2},
       {1, 3, 4}},
      {"CC Filter controller 7 on",
       &addFilterUnderTest<MIDICCFilter>,
       {{7, 1}},
       {filterEvent(0xB0, 7, 10, 0), filterEvent(0xB5, 8, 10, 1), filterEvent(0x90, 7, 10, 2),
        filterEvent(0xF8, 0, 0, 3)},
       {0, 2, 3},
       {1}},
      {"CC Filter defaults with the option: everything rejected",
       &addFilterUnderTest<MIDICCFilter>,
       {{128, 1}},
       {filterEvent(0xB0, 7, 10, 0), filterEvent(0x90, 7, 10, 1), filterEvent(0xF8, 0, 0, 2)},
       {},
       {0, 1, 2}},
      {"Aftertouch Filter note 64 on, others to rejected",
       &addFilterUnderTest<MIDIAftertouchFilter>,
       {{64, 1}, {128, 1}},
       {filterEvent(0xA0, 64, 1, 0), filterEvent(0xA0, 65, 1, 1), filterEvent(0xD0, 64, 0, 2),
        filterEvent(0xF8, 0, 0, 3)},
       {0},
       {1, 2, 3}},
      {"Channel Filter defaults pass everything, system messages too",
       &addFilterUnderTest<MIDIChannelFilter>,
       {},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0xBF, 1, 1, 1), filterEvent(0xF8, 0, 0, 2),
        filterEvent(0x3C, 1, 1, 3)},
       {0, 1, 2},
       {}},
      {"Channel Filter: a clock byte follows \"Channel 9\"",
       &addFilterUnderTest<MIDIChannelFilter>,
       {{8, 0}},
       {filterEvent(0x98, 60, 1, 0), filterEvent(0xF8, 0, 0, 1), filterEvent(0x97, 60, 1, 2),
        filterEvent(0xF9, 0, 0, 3)},
       {2, 3},
       {0, 1}},
      {"Channel Pressure Filter: 0xDF follows switch 16 whatever its pressure",
       &addFilterUnderTest<MIDIChannelPressureFilter>,
       {{15, 0}},
       {filterEvent(0xDF, 0, 0, 0), filterEvent(0xDF, 127, 0, 1), filterEvent(0xD0, 5, 0, 2),
        filterEvent(0xF8, 0, 0, 3), filterEvent(0x9F, 60, 1, 4)},
       {2, 3, 4},
       {0, 1}},
      {"Channel Pressure Filter option sends the other kinds to rejected",
       &addFilterUnderTest<MIDIChannelPressureFilter>,
       {{16, 1}},
       {filterEvent(0xD3, 5, 0, 0), filterEvent(0xF8, 0, 0, 1), filterEvent(0x9F, 60, 1, 2)},
       {0},
       {1, 2}},
  });
}

// Parameter 0 is Min and parameter 1 is Max. Both ends are inclusive, and messages of another kind
// go to rejected without any option to change that.
TEST(MIDIRangeFilterTest, StreamsSplitByInclusiveBounds) {
  // The bounds are ordered before the test, so 100 and 20 act as 20 to 100: 19 and 101 are
  // rejected, 20 and 100 pass. The value is taken after masking, so 0xC0 counts as 64. In the
  // channel pressure row, data 9 and 50 with Min 10 tells the two bytes apart: testing the second
  // byte would let the event pass.
  runMIDIFilterCases({
      {"Note Velocity Filter from 1: velocity-0 note-ons and quiet note-offs rejected",
       &addFilterUnderTest<MIDINoteVelocityFilter>,
       {{0, 1}, {1, 100}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x90, 60, 0, 1), filterEvent(0x80, 60, 0, 2),
        filterEvent(0x80, 60, 101, 3), filterEvent(0x80, 60, 100, 4), filterEvent(0xF8, 0, 0, 5)},
       {0, 4},
       {1, 2, 3, 5}},
      {"CC Value Filter with Min 100 above Max 20 passes 20 to 100",
       &addFilterUnderTest<MIDICCValueFilter>,
       {{0, 100}, {1, 20}},
       {filterEvent(0xB0, 7, 19, 0), filterEvent(0xB0, 7, 20, 1), filterEvent(0xB0, 7, 100, 2),
        filterEvent(0xB0, 7, 101, 3)},
       {1, 2},
       {0, 3}},
      {"CC Value Filter 64 to 64: only 64, channel mode controllers too",
       &addFilterUnderTest<MIDICCValueFilter>,
       {{0, 64}, {1, 64}},
       {filterEvent(0xB0, 123, 64, 0), filterEvent(0xB0, 120, 0, 1), filterEvent(0xB0, 7, 64, 2),
        filterEvent(0xB0, 7, 63, 3), filterEvent(0xB0, 7, 0xC0, 4), filterEvent(0x90, 7, 64, 5)},
       {0, 2, 4},
       {1, 3, 5}},
      {"Aftertouch Pressure Filter defaults pass every poly pressure",
       &addFilterUnderTest<MIDIAftertouchPressureFilter>,
       {},
       {filterEvent(0xA0, 60, 0, 0), filterEvent(0xAF, 60, 127, 1), filterEvent(0xD0, 60, 0, 2),
        filterEvent(0xF8, 0, 0, 3)},
       {0, 1},
       {2, 3}},
      {"Channel Pressure Pressure Filter tests data byte 1",
       &addFilterUnderTest<MIDIChannelPressurePressureFilter>,
       {{0, 10}},
       {filterEvent(0xD0, 9, 50, 0), filterEvent(0xD0, 10, 0, 1), filterEvent(0xA0, 10, 10, 2)},
       {1},
       {0, 2}},
      {"Bounds outside 0..127 (from a link) are compared as they are",
       &addFilterUnderTest<MIDICCValueFilter>,
       {{0, 200}, {1, -30}},
       {filterEvent(0xB0, 7, 0, 0), filterEvent(0xB0, 7, 127, 1)},
       {0, 1},
       {}},
      {"Bounds from a link: Min 127, Max 300 passes 127 only",
       &addFilterUnderTest<MIDICCValueFilter>,
       {{0, 127}, {1, 300}},
       {filterEvent(0xB0, 7, 126, 0), filterEvent(0xB0, 7, 127, 1)},
       {1},
       {0}},
  });
}

// The message filter's switches run in status order: 0 note on, 1 note off, 2 poly pressure, 3
// controller, 4 program, 5 channel pressure, 6 pitch bend, 7 for the 0xF0 to 0xFF group. A note-on
// with velocity 0 belongs to switch 1, and the velocity is masked first, so 0x80 counts as 0. The
// system filter has no switch for channel messages, 0xF0 or 0xF7 and rejects them.
TEST(MIDIMessageFilterTest, StreamsSplitByKindAndSystemStatus) {
  runMIDIFilterCases({
      {"Message Filter defaults pass every message and drop records without status",
       &addFilterUnderTest<MIDIMessageFilter>,
       {},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x3C, 60, 1, 1), filterEvent(0xF0, 0, 0, 2),
        filterEvent(0xE0, 0, 64, 3)},
       {0, 2, 3},
       {}},
      {"Message Filter with Note Off off: velocity-0 note-ons rejected",
       &addFilterUnderTest<MIDIMessageFilter>,
       {{1, 0}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x90, 60, 0, 1), filterEvent(0x80, 60, 64, 2),
        filterEvent(0x90, 60, 0x80, 3)},
       {0},
       {1, 2, 3}},
      {"Message Filter kinds each follow their own switch",
       &addFilterUnderTest<MIDIMessageFilter>,
       {{0, 0}, {2, 0}, {4, 0}, {6, 0}},
       {filterEvent(0x91, 60, 9, 0), filterEvent(0x81, 60, 9, 1), filterEvent(0xA1, 60, 9, 2),
        filterEvent(0xB1, 60, 9, 3), filterEvent(0xC1, 60, 0, 4), filterEvent(0xD1, 60, 0, 5),
        filterEvent(0xE1, 0, 64, 6), filterEvent(0xFE, 0, 0, 7)},
       {1, 3, 5, 7},
       {0, 2, 4, 6}},
      {"Message Filter: 0xF0 follows \"Misc Sysex\"",
       &addFilterUnderTest<MIDIMessageFilter>,
       {{7, 0}},
       {filterEvent(0xF0, 0, 0, 0), filterEvent(0xF8, 0, 0, 1), filterEvent(0xB0, 1, 1, 2)},
       {2},
       {0, 1}},
      {"Misc Sysex Filter rejects channel messages, 0xF0 and 0xF7",
       &addFilterUnderTest<MIDIMiscSysexFilter>,
       {},
       {filterEvent(0xF0, 0, 0, 0), filterEvent(0xF7, 0, 0, 1), filterEvent(0x90, 60, 1, 2),
        filterEvent(0x3C, 0, 0, 3), filterEvent(0xF8, 0, 0, 4), filterEvent(0xF2, 1, 2, 5)},
       {4, 5},
       {0, 1, 2}},
  });
}

// Turns off one switch at a time and sends all 14 statuses, so a switch that held back a
// neighbour's status, or none, would show up on one of the outputs.
TEST(MIDIMessageFilterTest, EverySysexSwitchHoldsItsOwnStatusOnly) {
  // The position in this array is the parameter id of the switch, so the order matters and is not
  // ascending: 0xF4, 0xF5, 0xF9 and 0xFD take ids 10 to 13. 0xF0 and 0xF7 are absent because they
  // have no switch.
  const uint8_t statuses[14] = {0xF1, 0xF2, 0xF3, 0xF6, 0xF8, 0xFA, 0xFB,
                                0xFC, 0xFE, 0xFF, 0xF4, 0xF5, 0xF9, 0xFD};
  std::vector<MIDIEvent> input;
  for (int i = 0; i < 14; ++i) input.push_back(filterEvent(statuses[i], 0, 0, i));
  // A new rig per round keeps the switch turned off in the round before from staying off.
  for (int32_t off = 0; off < 14; ++off) {
    SCOPED_TRACE(::testing::Message() << "switch " << off << " off");
    SwitchRig rig;
    Zimble& m = addFilterUnderTest<MIDIMiscSysexFilter>(rig);
    setFilterParameter(m, off, 0);
    const FilterSplit out = runFilterBlock(rig, m, input);
    std::vector<int> passed;
    for (int i = 0; i < 14; ++i) {
      if (i != off) passed.push_back(i);
    }
    expectFilterOutput(out.filtered, input, passed, "Filtered Output");
    expectFilterOutput(out.rejected, input, {int(off)}, "Rejected Output");
  }
}

// Gate and comparison filters read their audio input (the rig's first audio output) at each
// event's offset.
struct AudioFilterCase {
  // As in MIDIFilterCase, with a signal for the audio input. When connected is false the signal
  // may be null, since it is then never read.
  const char* what;
  Zimble& (*make)(SwitchRig&);
  bool connected;
  double (*signal)(int64_t sample);
  std::vector<std::pair<int32_t, double>> settings;
  std::vector<MIDIEvent> input;
  std::vector<int> filtered;
  std::vector<int> rejected;
};

// Runs each row on a rig of its own, like runMIDIFilterCases, with the audio cable made before the
// parameters are set and the block runs.
void runAudioFilterCases(const std::vector<AudioFilterCase>& cases) {
  for (const AudioFilterCase& c : cases) {
    SCOPED_TRACE(c.what);
    SwitchRig rig;
    Zimble& m = c.make(rig);
    if (c.connected) {
      // The function pointer is copied into the lambda, so the rig's signal does not refer to the
      // case. The lambda ignores its first argument and depends on the sample position alone.
      auto signal = c.signal;
      rig.signal = [signal](uint32_t, int64_t s) { return signal(s); };
      rig.connect(rig.source(), 0, m, 0);
    }
    for (const auto& [id, value] : c.settings) setFilterParameter(m, id, value);
    const FilterSplit out = runFilterBlock(rig, m, c.input);
    expectFilterOutput(out.filtered, c.input, c.filtered, "Filtered Output");
    expectFilterOutput(out.rejected, c.input, c.rejected, "Rejected Output");
  }
}

// A lone 0.999 at sample 50 sits just under the level that opens the gate, and the signal stays at
// 1.0 from sample 100 on. Events at 50, 99 and 100 then test the threshold, the last closed sample
// and the first open one.
double gateOpensAt100(int64_t s) { return s == 50 ? 0.999 : s >= 100 ? 1.0 : 0.0; }
double pitchBendCentre(int64_t) { return 8192.0; }
double notAWholeNumber(int64_t) { return 60.5; }
double referenceSixty(int64_t) { return 60.0; }

// All events arrive in one block while the gate changes inside it. A filter that read the gate
// once per block would send them all the same way; reading it at each event's offset passes just
// those at 100 and 255.
TEST(MIDIGateTest, EventsAreGatedByTheirOwnSample) {
  const std::vector<MIDIEvent> input = {filterEvent(0x90, 60, 1, 0), filterEvent(0xB0, 1, 1, 50),
                                        filterEvent(0xF8, 0, 0, 99), filterEvent(0x80, 60, 0, 100),
                                        filterEvent(0xFE, 1, 1, 255)};
  runAudioFilterCases({
      {"no cable on Gate Signal: everything rejected",
       &addFilterUnderTest<MIDIGate>,
       false,
       nullptr,
       {},
       input,
       {},
       {0, 1, 2, 3, 4}},
      {"a gate opening mid-block passes from the opening sample; 0.999 rejects",
       &addFilterUnderTest<MIDIGate>,
       true,
       &gateOpensAt100,
       {},
       input,
       {3, 4},
       {0, 1, 2}},
  });
}

// Parameter 0 picks the value to compare (number, value or channel) and parameter 1 the operator;
// the reference is the audio sample at the event's offset, or 0.0 without a cable. The event's
// value is on the left, so "less" means value below reference.
TEST(MIDIComparisonFilterTest, ValuesComparedWithTheReference) {
  using C = MIDIComparisonFilter;
  auto* make = &addFilterUnderTest<MIDIComparisonFilter>;
  // Channels are compared counting from zero: 0x90 and 0xF0 give 0 and equal 0.0, 0x91 gives 1 and
  // 0xF8 gives 8. Pitch bend joins two seven-bit bytes: data 0 and 64 give 64 * 128 = 8192, data 1
  // and 64 give 8193, and 0xC0 is masked to 64 first. The reference is not rounded, so 60.5 equals
  // neither 60 nor 61. For channel pressure the value is data byte 1, hence 60 passes "at least
  // 60".
  runAudioFilterCases({
      {"Channel Equal 0.0 passes channel 1 (and a system status with low nibble 0)",
       make,
       false,
       nullptr,
       {{0, C::kChannel}, {1, C::kEqual}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x91, 60, 1, 1), filterEvent(0xF0, 0, 0, 2),
        filterEvent(0xF8, 0, 0, 3), filterEvent(0xC0, 5, 0, 4)},
       {0, 2, 4},
       {1, 3}},
      {"Less than an unconnected reference: no number is below 0.0",
       make,
       false,
       nullptr,
       {{0, C::kNumber}, {1, C::kLess}},
       {filterEvent(0x3C, 0, 0, 0), filterEvent(0x90, 0, 0, 1), filterEvent(0xB0, 0, 0, 2)},
       {},
       {1, 2}},
      {"Less than or equal 60 on note numbers",
       make,
       true,
       &referenceSixty,
       {{0, C::kNumber}, {1, C::kLessOrEqual}},
       {filterEvent(0x90, 59, 1, 0), filterEvent(0x90, 60, 1, 1), filterEvent(0x90, 61, 1, 2)},
       {0, 1},
       {2}},
      {"Value on pitch bend: the centre is 8192",
       make,
       true,
       &pitchBendCentre,
       {{0, C::kValue}, {1, C::kEqual}},
       {filterEvent(0xE0, 0, 64, 0), filterEvent(0xE0, 1, 64, 1), filterEvent(0xE0, 0, 0xC0, 2)},
       {0, 2},
       {1}},
      {"Equal against 60.5 never holds; Different always does",
       make,
       true,
       &notAWholeNumber,
       {{0, C::kNumber}, {1, C::kEqual}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x90, 61, 1, 1)},
       {},
       {0, 1}},
      {"Different against 60.5",
       make,
       true,
       &notAWholeNumber,
       {{0, C::kNumber}, {1, C::kDifferent}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0x90, 61, 1, 1)},
       {0, 1},
       {}},
      {"Greater than or equal 60 on note numbers and CC values",
       make,
       true,
       &referenceSixty,
       {{0, C::kValue}, {1, C::kGreaterOrEqual}},
       {filterEvent(0x90, 1, 59, 0), filterEvent(0x90, 1, 60, 1), filterEvent(0xB0, 1, 61, 2),
        filterEvent(0xD0, 60, 0, 3)},
       {1, 2, 3},
       {0}},
      {"An operator outside 0..5 (from a link) rejects everything",
       make,
       false,
       nullptr,
       {{0, C::kChannel}, {1, 9}},
       {filterEvent(0x90, 60, 1, 0), filterEvent(0xF0, 0, 0, 1)},
       {},
       {0, 1}},
  });
}

// Without a cable the reference is 0.0 and the data bytes are 0. If a missing number or value were
// treated as 0, Equal and both "or equal" operators would let these events pass; running all six
// operators shows that the kind is rejected before any comparison.
TEST(MIDIComparisonFilterTest, KindsWithoutTheValueAreRejectedWhateverTheOperator) {
  for (int32_t op = 0; op <= 5; ++op) {
    SCOPED_TRACE(::testing::Message() << "operator " << op);
    runAudioFilterCases({
        {"Number: channel pressure and pitch bend rejected",
         &addFilterUnderTest<MIDIComparisonFilter>,
         false,
         nullptr,
         {{0, MIDIComparisonFilter::kNumber}, {1, double(op)}},
         {filterEvent(0xD0, 0, 0, 0), filterEvent(0xE0, 0, 0, 1), filterEvent(0xF8, 0, 0, 2)},
         {},
         {0, 1, 2}},
        {"Value: program changes rejected",
         &addFilterUnderTest<MIDIComparisonFilter>,
         false,
         nullptr,
         {{0, MIDIComparisonFilter::kValue}, {1, double(op)}},
         {filterEvent(0xC0, 0, 0, 0), filterEvent(0xF2, 0, 0, 1)},
         {},
         {0, 1}},
    });
  }
}

// One module runs three blocks with the switch changed between the first and the second. The
// note-on leaves on filtered, its note-off on rejected: the filter keeps no record of sounding
// notes, so whatever follows the filtered output does not get that note-off.
TEST(MIDINumberFilterTest, ANoteOffFollowsTheSwitchInForceWhenItArrives) {
  SwitchRig rig;
  Zimble& m = addFilterUnderTest<MIDINoteFilter>(rig);
  setFilterParameter(m, 60, 1);
  const std::vector<MIDIEvent> on = {filterEvent(0x90, 60, 100, 10)};
  FilterSplit out = runFilterBlock(rig, m, on);
  expectFilterOutput(out.filtered, on, {0}, "Filtered Output");
  setFilterParameter(m, 60, 0);
  // Nothing is made at the change.
  out = runFilterBlock(rig, m, {});
  EXPECT_TRUE(out.filtered.empty());
  EXPECT_TRUE(out.rejected.empty());
  const std::vector<MIDIEvent> off = {filterEvent(0x80, 60, 0, 20)};
  out = runFilterBlock(rig, m, off);
  EXPECT_TRUE(out.filtered.empty());
  expectFilterOutput(out.rejected, off, {0}, "Rejected Output");
}

// The kinds are chosen so that their normal routing differs from the bypass result: the note
// filter rejects notes by default, and the gate without a cable rejects everything. Passing all
// three events on filtered therefore shows that the filter's own decision is skipped.
TEST(MIDINumberFilterTest, BypassPassesEverythingOnFilteredAndMuteNothing) {
  const std::vector<MIDIEvent> input = {filterEvent(0x90, 60, 1, 0), filterEvent(0xB0, 7, 1, 3),
                                        filterEvent(0xF8, 0, 0, 9)};
  using Maker = Zimble& (*)(SwitchRig&);
  for (Maker make :
       {&addFilterUnderTest<MIDINoteFilter>, &addFilterUnderTest<MIDINoteVelocityFilter>,
        &addFilterUnderTest<MIDIMiscSysexFilter>, &addFilterUnderTest<MIDIGate>}) {
    SwitchRig rig;
    Zimble& m = make(rig);
    SCOPED_TRACE(m.getTypeId());
    // Mode changes fade over a few blocks first.
    m.setMode(kModeBypass, true);
    // The blocks run during the fade are empty, so none of the test's events are handled while the
    // old mode may still be in effect.
    for (int i = 0; i < 64; ++i) runFilterBlock(rig, m, {});
    FilterSplit out = runFilterBlock(rig, m, input);
    expectFilterOutput(out.filtered, input, {0, 1, 2}, "Filtered Output (bypass)");
    EXPECT_TRUE(out.rejected.empty());
    // Mute is entered straight from bypass on the same module, so that change needs its own run of
    // blocks before the input counts.
    m.setMode(kModeMute, true);
    for (int i = 0; i < 64; ++i) runFilterBlock(rig, m, {});
    out = runFilterBlock(rig, m, input);
    EXPECT_TRUE(out.filtered.empty());
    EXPECT_TRUE(out.rejected.empty());
  }
}

// The channel filter passes all messages by default, so any event it made from nothing would be
// likely to show here.
TEST(MIDINumberFilterTest, AnEmptyInputGivesTwoEmptyOutputs) {
  SwitchRig rig;
  Zimble& m = addFilterUnderTest<MIDIChannelFilter>(rig);
  const FilterSplit out = runFilterBlock(rig, m, {});
  EXPECT_TRUE(out.filtered.empty());
  EXPECT_TRUE(out.rejected.empty());
}

// A missing parameter gives "(none)", so the comparison fails with readable text where a null
// pointer would end the test program.
std::string filterParameterName(Zimble& m, int32_t id) {
  Parameter* p = m.getParameter(id);
  return p != nullptr ? p->getName() : "(none)";
}
std::string filterParameterShown(Zimble& m, int32_t id) {
  Parameter* p = m.getParameter(id);
  return p != nullptr ? p->getDisplayName() : "(none)";
}

// Names use octave number / 12 and a number padded to three places: 60 is C5, 127 is 10 * 12 + 7
// and so G10, and 0 is C0. The full name and the shorter displayed name are checked separately
// because they are built differently, for example "C5 Note: 60" against "C5 ( 60)".
TEST(MIDINumberFilterTest, ParametersAreNamedFromTheNoteAndControllerNames) {
  SwitchRig rig;
  Zimble& notes = rig.add<MIDINoteFilter>();
  EXPECT_EQ(filterParameterName(notes, 60), "C5 Note: 60");
  EXPECT_EQ(filterParameterShown(notes, 60), "C5 ( 60)");
  EXPECT_EQ(filterParameterName(notes, 127), "G10 Note:127");
  EXPECT_EQ(filterParameterName(notes, 128), "Send non-Note messages to rejected output");
  Zimble& cc = rig.add<MIDICCFilter>();
  EXPECT_EQ(filterParameterName(cc, 7), " CC#  7 : ");
  EXPECT_EQ(filterParameterShown(cc, 7), " CC#  7");
  EXPECT_EQ(filterParameterName(cc, 123), " CC#123 : All notes off");
  EXPECT_EQ(filterParameterName(cc, 128), "Send non-CC messages to rejected output");
  Zimble& at = rig.add<MIDIAftertouchFilter>();
  EXPECT_EQ(filterParameterName(at, 0), "C0 Aftertouch:  0");
  EXPECT_EQ(filterParameterShown(at, 0), "C0 (  0)");
  Zimble& channels = rig.add<MIDIChannelFilter>();
  EXPECT_EQ(filterParameterName(channels, 15), "Channel 16");
  EXPECT_EQ(filterParameterShown(channels, 15), "Chn 16");
  // The channel filter ends at id 15: it has no option for other messages, unlike the channel
  // pressure filter, whose option is id 16.
  EXPECT_EQ(channels.getParameter(16), nullptr);
  Zimble& cp = rig.add<MIDIChannelPressureFilter>();
  EXPECT_EQ(filterParameterName(cp, 0), "Channel Pressure 1");
  EXPECT_EQ(filterParameterShown(cp, 0), "CP 1");
  EXPECT_EQ(filterParameterShown(cp, 16), "Send non-CP to rejected");
  Zimble& range = rig.add<MIDINoteVelocityFilter>();
  EXPECT_EQ(filterParameterName(range, 0), "Min Value");
  EXPECT_EQ(filterParameterName(range, 1), "Max Value");
  Zimble& compare = rig.add<MIDIComparisonFilter>();
  EXPECT_EQ(compare.getParameter(0)->getChoices(),
            (std::vector<std::string>{"Number", "Value", "Channel"}));
  // Choices are indexed from zero, so six operators go with a maximum of 5.
  EXPECT_EQ(compare.getParameter(1)->getChoices().size(), 6u);
  EXPECT_EQ(compare.getParameter(1)->getMax(), 5.0);
}

// The order of the inputs matters as well as the names: addFilterUnderTest takes the last input as
// the MIDI one and runAudioFilterCases takes input 0 as the audio one.
TEST(MIDINumberFilterTest, PortsAreNamed) {
  SwitchRig rig;
  struct Expected {
    // The list adds five modules to one rig before the loop starts, so each pointer must stay
    // valid while later modules are added.
    Zimble* module;
    std::vector<std::string> inputs;
  };
  for (const Expected& e : {Expected{&rig.add<MIDINoteFilter>(), {"MIDI Input Port 1"}},
                            Expected{&rig.add<MIDICCValueFilter>(), {"MIDI Input Port 1"}},
                            Expected{&rig.add<MIDIMessageFilter>(), {"MIDI Input Port 1"}},
                            Expected{&rig.add<MIDIGate>(), {"Gate Signal", "MIDI Input Port 1"}},
                            Expected{&rig.add<MIDIComparisonFilter>(),
                                     {"Value to use for comparison", "MIDI Input Port 1"}}}) {
    SCOPED_TRACE(e.module->getTypeId());
    std::vector<std::string> inputs, outputs;
    for (const PortDescriptor& p : e.module->getPorts(kSideInput)) inputs.push_back(p.name);
    for (const PortDescriptor& p : e.module->getPorts(kSideOutput)) outputs.push_back(p.name);
    EXPECT_EQ(inputs, e.inputs);
    EXPECT_EQ(outputs, (std::vector<std::string>{"Filtered Output", "Rejected Output"}));
  }
  EXPECT_EQ(rig.add<MIDIGate>().getEditorKind(), 2);
  EXPECT_EQ(rig.add<MIDIGate>().getTypeName(), "MIDI Gate");
}

// The class names as the catalogue rows give them. The list has 13 entries, and both counts of 13
// below must follow when a kind is added or removed.
const std::initializer_list<const char*> kMIDIFilterClasses = {
    "korvane::MIDINoteFilter",
    "korvane::MIDICCFilter",
    "korvane::MIDIAftertouchFilter",
    "korvane::MIDIChannelFilter",
    "korvane::MIDIChannelPressureFilter",
    "korvane::MIDINoteVelocityFilter",
    "korvane::MIDICCValueFilter",
    "korvane::MIDIAftertouchPressureFilter",
    "korvane::MIDIChannelPressurePressureFilter",
    "korvane::MIDIMessageFilter",
    "korvane::MIDIMiscSysexFilter",
    "korvane::MIDIGate",
    "korvane::MIDIComparisonFilter"};

// The rows are looked up by class name after binding. The count is checked first, because a class
// with no row would otherwise just leave the list shorter and go untested.
TEST(BindMIDIFiltersTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindMIDIFilterKinds();
  const std::vector<std::string> ids = testing::rowsOfClasses(kMIDIFilterClasses);
  EXPECT_EQ(ids.size(), 13u);
  testing::expectEveryKindMadeAsItself(ids);
}

// An empty subclass, so that these tests run under a suite name of their own.
class MIDIFiltersRoundTripTest : public filetest::ModuleRoundTrip {};

// Here the kinds come from the binding function itself and not from the class list above, so the
// two counts of 13 check each other: a kind bound but missing from that list would make this one
// differ.
TEST_F(MIDIFiltersRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindMIDIFilterKinds);
  EXPECT_EQ(ids.size(), 13u);
  roundTripAll(ids);
}

}  // namespace
}  // namespace korvane
