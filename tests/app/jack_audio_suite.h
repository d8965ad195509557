#pragma once
// Main-window tests with a private JACK server (dummy back end) under the private HOME: one
// server per suite, the device manager's audio table from the JACK host API alone, and per test
// the X session. A test skips (fails under CI) without Xvfb or jackd.

#include <gtest/gtest.h>

#include "engine/device_manager.h"
#include "engine/timers.h"
#include "main_test_env.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"

namespace apptest {

class JackAudioSuite {
 public:
  void start() {
    privateHome();
    server_ = new korvane::testing::JackServer;
    up_ = server_->start();
    if (up_) korvane::testing::startJackAudioDevices();
  }
  void stop() {
    korvane::testing::stopAudioDevices(up_);
    korvane::DeviceManager::destroy();
    delete server_;
    server_ = nullptr;
  }
  bool up() const { return up_; }
  korvane::testing::JackServer& server() { return *server_; }

 private:
  korvane::testing::JackServer* server_ = nullptr;
  bool up_ = false;
};

class JackWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { jack.start(); }
  static void TearDownTestSuite() { jack.stop(); }
  // Derived fixtures go on only when ready().
  void SetUp() override {
    x = session();
    if (x == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd");
    korvane::Timer::setSettleMilliseconds(0);
  }
  bool ready() const { return x != nullptr && jack.up(); }

  static inline JackAudioSuite jack;
  toolkit_test::XvfbSession* x = nullptr;
};

}  // namespace apptest
