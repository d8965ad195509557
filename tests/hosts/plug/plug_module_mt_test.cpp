// Plug-in host modules under threads: the library's host calls from inside its process call (the
// processing thread) while another thread holds the parameter lock.
#include <gtest/gtest.h>

#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "tests/hosts/plug/plug_test_support.h"
#include "tests/model/support/parameter_lock_busy.h"

namespace {

using korvane::Parameter;
using korvane::ZimblePlug;

using PlugModuleThreads = plugtest::PlugBoardTest;

// Reads and sets of the library's parameters while an edit on the GUI holds the parameter lock:
// the reads fill the caller's buffers, and the sets (values, texts, the enable state) are the
// module's and its linked follower's once the GUI's idle replays what was handed off.
TEST_F(PlugModuleThreads, HostCallsFromTheProcessingThreadWhileTheParameterLockIsBusyAreKept) {
  ZimblePlug* other = create("test.gain");
  ASSERT_NE(other, nullptr);
  // The library calls the host of the instance made last.
  ZimblePlug* m = create("test.gain");
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(korvane::ParameterPool::instance()->link(m->getParameter(0), other->getParameter(0),
                                                       nullptr, true));
  auto call = plugtest::hook<void (*)(int32_t, int32_t, void*)>(gain, "fixtureCallHost");
  ASSERT_NE(call, nullptr);

  double readReal = -1.0;
  int32_t readInt = -1;
  double real = 2.5;
  int32_t choice = 1;
  char text[ZIMBLE_TEXT_ROOM] = "abc";
  int32_t off = 0;
  korvane::testing::onProcessingThreadWhileParameterLockBusy([&] {
    call(ZIMBLE_HOST_GET_DOUBLE, 0, &readReal);
    call(ZIMBLE_HOST_GET_INT, 3, &readInt);
    call(ZIMBLE_HOST_SET_DOUBLE, 0, &real);
    call(ZIMBLE_HOST_SET_INT, 3, &choice);
    call(ZIMBLE_HOST_SET_TEXT, 1, text);
    call(ZIMBLE_HOST_ENABLE, 2, &off);
  });
  korvane::drainParameterChanges();

  EXPECT_DOUBLE_EQ(readReal, 1.0);
  EXPECT_EQ(readInt, 2);
  double value = 0.0;
  m->getParameter(0)->getValue(value);
  EXPECT_DOUBLE_EQ(value, 2.5);
  other->getParameter(0)->getValue(value);
  EXPECT_DOUBLE_EQ(value, 2.5);
  int32_t index = -1;
  m->getParameter(3)->getValue(index);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(m->getParameter(1)->getText(), "abc");
  EXPECT_FALSE(m->getParameter(2)->isEnabled());
}

}  // namespace
