// The MIDI-to-parameter modules in a block that runs while another thread (an edit on the GUI
// thread) holds the parameter lock: the numbers selected and the values that come then reach the
// module's parameters and the parameters linked to them through the hand-off, and a number
// selected then keeps the data entries that follow.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/parameter_lock.h"
#include "modules/midi/midi_to_parameter.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/control/midi_test_support.h"

namespace korvane::testing {
namespace {

double valueOf(Parameter* p) {
  double v = -1.0;
  p->getValue(v);
  return v;
}

// Three blocks of 16 samples: the first and last with the lock free, the middle one busy; the
// GUI's idle drains the hand-off after it. "Value" of a Channel Pressure module (0 to 127)
// follows parameter `id` through a link.
TEST(MIDIToParamsThreadsTest, ValuesReachTheirParametersAndLinksWhileTheParameterLockIsBusy) {
  using Make = std::function<MIDIParamsSource&(MIDIBoard&)>;
  const Make rpn = [](MIDIBoard& b) -> MIDIParamsSource& { return b.make<MIDIRPNToParams>(true); };
  const Make nrpn = [](MIDIBoard& b) -> MIDIParamsSource& {
    return b.make<MIDINRPNToParams>(true);
  };
  const Make aftertouch = [](MIDIBoard& b) -> MIDIParamsSource& {
    auto& m = b.make<MIDIAftertouchToParams>(true);
    Parameter* reset = m.getParameter(0);
    m.setParameterBool(reset, true);
    m.fireParameterUpdate(reset, true);
    return m;
  };
  struct Case {
    const char* what;
    Make make;
    std::vector<Msg> before, busy, after;  // offsets within their blocks
    int32_t id;
    double value, linked;
  };
  const std::vector<Case> cases = {
      {"RPN selected and entered in the busy block", rpn, {},
       {{0, 0xB0, 101, 3}, {1, 0xB0, 100, 0}, {2, 0xB0, 6, 127}, {3, 0xB0, 38, 127}}, {}, 3, 1.0,
       127.0},
      {"RPN selected in the busy block, entered after it", rpn, {}, {{0, 0xB0, 101, 5}},
       {{0, 0xB0, 6, 127}, {1, 0xB0, 38, 127}}, 5, 1.0, 127.0},
      {"NRPN selected again in the busy block, decremented after it", nrpn,
       {{0, 0xB0, 99, 7}, {1, 0xB0, 98, 0}, {2, 0xB0, 6, 127}, {3, 0xB0, 38, 127}},
       {{0, 0xB0, 99, 7}}, {{0, 0xB0, 97, 3}}, 7, 1.0, 126.97},
      {"NRPN decremented in the busy block", nrpn,
       {{0, 0xB0, 99, 7}, {1, 0xB0, 98, 0}, {2, 0xB0, 6, 127}, {3, 0xB0, 38, 127}},
       {{0, 0xB0, 99, 7}, {1, 0xB0, 97, 3}}, {}, 7, 1.0, 126.97},
      {"aftertouch pressed in the busy block", aftertouch, {}, {{0, 0xA0, 60, 127}}, {}, 61, 1.0,
       127.0},
      {"aftertouch released to 0 in the busy block", aftertouch, {{0, 0xA0, 60, 127}},
       {{0, 0xA2, 60, 0}}, {}, 61, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MIDIBoard board;
    MIDICPToParam follower;
    ASSERT_TRUE(follower.init(&board.context, board.dsp.get()));
    MIDIParamsSource& m = c.make(board);
    Parameter* value = m.getParameter(c.id);
    Parameter* linked = follower.getParameter(0);
    m.addLink(c.id, linked);
    std::vector<Timed> script;
    const std::vector<Msg>* blocks[] = {&c.before, &c.busy, &c.after};
    for (int64_t b = 0; b < 3; ++b)
      for (const Msg& e : *blocks[b])
        script.push_back(
            timed(b * 16 + e.at, uint8_t(e.status), uint8_t(e.data1), uint8_t(e.data2)));
    board.play(script);
    board.run(1);
    onProcessingThreadWhileParameterLockBusy([&] { board.run(1); });
    drainParameterChanges();  // the GUI's idle
    board.run(1);
    EXPECT_NEAR(valueOf(value), c.value, 1e-9);
    EXPECT_NEAR(valueOf(linked), c.linked, 1e-9);
    m.removeLink(c.id, linked);
  }
}

}  // namespace
}  // namespace korvane::testing
