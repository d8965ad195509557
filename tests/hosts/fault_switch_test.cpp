// The fault plug-ins' switch lists: a point's mode, from the N-th call on with "@N", the later
// entry of a point winning, other points and unknown words left alone.

#include <gtest/gtest.h>

#include "tests/hosts/fault_switch.h"

namespace {

using fault::Mode;
using fault::Point;

TEST(FaultSwitch, AListGivesEachPointItsModeFromItsCall) {
  struct Case {
    const char* list;
    Point point;
    long call;
    Mode mode;
  };
  const Case cases[] = {
      {"", Point::process, 0, Mode::none},
      {"process=throw", Point::process, 0, Mode::throw_error},
      {"process=throw", Point::param, 0, Mode::none},
      {"state_save=fail, view_attach=hang", Point::view_attach, 3, Mode::hang},
      {"state_save=fail\nview_attach=hang", Point::state_save, 0, Mode::fail},
      {"init=throw_other", Point::init, 0, Mode::throw_other},
      {"process=throw@100", Point::process, 99, Mode::none},
      {"process=throw@100", Point::process, 100, Mode::throw_error},
      {"process=throw,process=none", Point::process, 0, Mode::none},
      {"process=fail,process=throw", Point::process, 0, Mode::throw_error},
      {"processing=throw,view_create=explode", Point::process, 0, Mode::none},
      {"view_create=explode", Point::view_create, 0, Mode::none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fault::modeIn(c.list, c.point, c.call), c.mode) << c.list << " @" << c.call;
}

}  // namespace
