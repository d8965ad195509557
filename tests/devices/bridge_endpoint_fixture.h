#pragma once
// A board in device mode with the bridge endpoint on it, as the factory makes it: the device
// manager lists the one endpoint "Zimble ReWire", the board holds its module, and the bridge's
// socket lives in a private folder of the test. The endpoint is acquired by the test once its
// cables are in place.

#include <gtest/gtest.h>

#include <memory>

#include "devices/device_factories.h"
#include "devices/other_device.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {

class BridgeEndpointFixture : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    env.set("XDG_RUNTIME_DIR", dir.str());
    DeviceManager::setReWireDeviceMode(true);
    ASSERT_EQ(dm().init(), 1);
    start(256);
    factory = std::make_unique<OtherDeviceFactory>();
    Zimble* made = factory->newInstance(instance.get(), "PluginDuplex_0");
    ASSERT_NE(made, nullptr);
    endpoint = dynamic_cast<OtherDevice*>(made);
    ASSERT_NE(endpoint, nullptr);
    board.emplace_back(made);
    ASSERT_TRUE(endpoint->init(instance.get(), instance->getDSPInfo()));
    root = &add<TestRoot>();
    root->members = {endpoint};
    instance->setRootModule(root);
  }
  void TearDown() override {
    EngineFixture::TearDown();
    dm().close();
    DeviceManager::setReWireDeviceMode(false);
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  // Made at start-up, before the board's endpoint took its entry.
  std::unique_ptr<OtherDeviceFactory> factory;
  OtherDevice* endpoint = nullptr;
};

}  // namespace korvane::testing
