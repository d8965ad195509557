#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/messages.h"
#include "tests/app/main_test_env.h"

using namespace korvane;

// The waited-for party sets the flag on its own thread; the dialog notices on the GUI thread.
TEST(WaitDialogThreads, FlagFromAnotherThreadEndsTheWait) {
  APP_NEED_X(session);
  std::atomic<bool> done{false};
  WaitDialog dialog(nullptr, "Waiting", "Waiting for the mixer", nullptr, &done);
  std::thread party([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    done.store(true, std::memory_order_release);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
  party.join();
  EXPECT_TRUE(dialog.handled());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
