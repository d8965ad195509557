#pragma once
// The board of the audio device tests that play through a JACK server: an
// instance at 48000 Hz, block 256, whose timer runs on the system clock while
// its device is gone.

#include <memory>

#include "tests/engine/engine_test_support.h"

namespace korvane::testing {

class JackDeviceBoardTest : public EngineFixture {
 protected:
  void startBoard() {
    EngineFixture::SetUp();
    DeviceManager::setTimerClock(nullptr);
    instance = std::make_unique<ZimbleInstance>();
    instance->setShell(&shell);
    instance->init(48000, 256);
    root = &add<TestRoot>();
    instance->setRootModule(root);
  }
};

}  // namespace korvane::testing
