// The endpoint's flags between the server thread and the GUI thread: the library (a forked
// process, as it is in use) hands over blocks while the GUI thread starts, stops and restarts
// the bridge and reads the endpoint's state.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "devices/device_factories.h"
#include "devices/other_device.h"
#include "tests/devices/bridge_client_stub.h"
#include "tests/devices/bridge_endpoint_fixture.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// The library: connects again whenever the server went, and hands over blocks until the
// parent tells it to stop (SIGTERM).
[[noreturn]] void runLibrary() {
  BridgeClientStub client;
  while (!client.map()) ::usleep(1000);
  for (;;) {
    if (!client.connect()) {
      ::usleep(1000);
      continue;
    }
    client.prepare(256, 44100);
    while (client.exchange()) client.prepare(256, 44100);
    client.disconnect();
  }
}

class OtherDeviceThreadsTest : public BridgeEndpointFixture {
 protected:
  void SetUp() override {
    BridgeEndpointFixture::SetUp();
    endpoint->acquire();
  }
  void TearDown() override {
    if (library > 0) {
      ::kill(library, SIGTERM);
      ::waitpid(library, nullptr, 0);
    }
    BridgeEndpointFixture::TearDown();
  }

  pid_t library = -1;
};

TEST_F(OtherDeviceThreadsTest, StartsStopsAndRestartsWhileTheLibraryHandsOverBlocks) {
  library = ::fork();
  if (library == 0) runLibrary();
  ASSERT_GT(library, 0);
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    const uint64_t from = stamp();
    ASSERT_TRUE(testenv::eventually([&] { return stamp() >= from + 10 * 256; }));
    EXPECT_TRUE(endpoint->isPlaying());
    EXPECT_TRUE(endpoint->isServerRunning());
    EXPECT_FALSE(endpoint->isStopped());
    // The library keeps sending, so the stop is answered by its next message.
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    EXPECT_FALSE(endpoint->isPlaying());
  }
}

}  // namespace
}  // namespace korvane::testing
