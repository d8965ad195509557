#include "app/hid_manager_service.h"

#include <memory>

#include "app/services.h"
#include "devices/hid_manager.h"

namespace korvane {

namespace {

std::unique_ptr<InputHIDManager> gHIDManager;  // GUI thread

}  // namespace

void installHIDManagerService() {
  LaterServiceHooks hooks;
  hooks.create = [] {
    if (gHIDManager != nullptr) return;
    gHIDManager = std::make_unique<InputHIDManager>(makeEvdevInputBackend());
    KHIDManager::install(gHIDManager.get());
  };
  hooks.release = [] {
    if (gHIDManager == nullptr) return;
    KHIDManager::install(nullptr);
    gHIDManager.reset();
  };
  installLaterService(LaterService::HIDManager, std::move(hooks));
}

}  // namespace korvane
