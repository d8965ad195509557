/*
 * Checks the order in which services are released at shutdown, and the hooks through which a later
 * service is plugged in. Both rest on serviceShutdownSteps(), whose steps pair a log line with an
 * optional release call. The tests compare the lines alone, run the whole release in a child
 * process, or run a single step picked by its line.
 */
#include "app/services.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/named_object.h"
#include "tests/support/test_env.h"

using namespace korvane;

namespace {

// Reads the lines without calling any release, so the order can be compared while the services
// stay up.
std::vector<std::string> logLinesOf(bool deviceMode) {
  std::vector<std::string> lines;
  for (const ShutdownStep& step : serviceShutdownSteps(deviceMode)) lines.push_back(step.logLine);
  return lines;
}

}  // namespace

TEST(ShutdownOrder, AnnouncesEveryReleaseInOrder) {
  const std::vector<std::string> expected = {"Streamer::instance().die()",
                                             "closing OSCClient...",
                                             "closing OSCServer...",
                                             "closing KHIDManager...",
                                             "closing RewireManager...",
                                             "closing MediaPool...",
                                             "closing Skin...",
                                             "closing Factory...",
                                             "closing NameChangeBroadcaster...",
                                             "closing MainDispatchQueue...",
                                             "closing HostGUITimer...",
                                             "closing DeviceManager...",
                                             "closing VSTDLLCache...",
                                             "closing CommandManager...",
                                             "closing ParameterPool...",
                                             "closing Streamer...",
                                             "AsOSC::clear()",
                                             "closing Sndfile..."};
  EXPECT_EQ(logLinesOf(false), expected);
  std::vector<std::string> device = expected;
  // Index 4 is "closing RewireManager...", so device mode expects 17 of the 18 lines, the rest in
  // the same order.
  device.erase(device.begin() + 4);
  EXPECT_EQ(logLinesOf(true), device);
}

// The whole release runs in a process of its own: it takes down services other tests use.
TEST(ShutdownOrder, ServicesNeverCreatedAreSkippedButAnnounced) {
  // The threadsafe style starts the test binary again for the child instead of continuing from a
  // bare fork, which could inherit locks held by other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The exit code tells which check failed: 10 when the broadcaster outlived the release, 11 when
  // its next use gave null or the old pointer.
  EXPECT_EXIT(
      {
        NameChangeBroadcaster* before = NameChangeBroadcaster::instance();
        releaseServicesInOrder(false);
        if (NameChangeBroadcaster::exists()) std::exit(10);
        // Released services come back fresh on their next use.
        NameChangeBroadcaster* after = NameChangeBroadcaster::instance();
        std::exit(after != nullptr && after != before ? 0 : 11);
      },
      ::testing::ExitedWithCode(0), "");
}

// Does nothing when no step has this line or the step has no release, so a line left out in device
// mode runs nothing.
static void runStep(const std::string& line, bool deviceMode) {
  for (const ShutdownStep& step : serviceShutdownSteps(deviceMode)) {
    if (step.logLine == line && step.release) step.release();
  }
}

TEST(LaterServices, AbsentUntilInstalledThenCalledThroughTheirHooks) {
  EXPECT_FALSE(isLaterServicePresent(LaterService::OSCServer));
  createLaterService(LaterService::OSCServer);  // nothing happens
  // Without hooks the count is 0.
  EXPECT_EQ(laterServiceDeviceCount(LaterService::ReWireManager), 0);

  int created = 0, released = 0, started = 0;
  std::string chosen;
  LaterServiceHooks hooks;
  hooks.create = [&] { ++created; };
  hooks.release = [&] { ++released; };
  // Adding the two arguments lets one number show that both arrived: 48000 + 256 = 48256.
  hooks.start = [&](int rate, int block) { started = rate + block; };
  hooks.deviceCount = [] { return 2; };
  hooks.select = [&](const std::string& name) { chosen = name; };
  installLaterService(LaterService::ReWireManager, hooks);
  EXPECT_TRUE(isLaterServicePresent(LaterService::ReWireManager));
  createLaterService(LaterService::ReWireManager);
  startLaterService(LaterService::ReWireManager, 48000, 256);
  selectInLaterService(LaterService::ReWireManager, "Reason");
  EXPECT_EQ(laterServiceDeviceCount(LaterService::ReWireManager), 2);
  runStep("closing RewireManager...", true);  // device mode: the ReWire manager stays
  EXPECT_EQ(released, 0);
  runStep("closing RewireManager...", false);
  // The single creation comes from createLaterService(); installing the hooks does not call
  // create.
  EXPECT_EQ(created, 1);
  EXPECT_EQ(released, 1);
  EXPECT_EQ(started, 48256);
  EXPECT_EQ(chosen, "Reason");
  // The hooks refer to this test's local variables, so they must be gone before it returns.
  uninstallLaterService(LaterService::ReWireManager);
  EXPECT_FALSE(isLaterServicePresent(LaterService::ReWireManager));
}
