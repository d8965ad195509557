#include "app/services.h"

#include <array>
#include <mutex>

#include "app/command_manager.h"
#include "board/skin.h"
#include "engine/device_manager.h"
#include "media/audio_backend.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "media/streamer.h"
#include "model/gui_timer.h"
#include "model/microtuning.h"
#include "model/named_object.h"
#include "model/parameter_pool.h"
#include "model/worker_pool.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "runtime/log.h"
#include "widgets/ui_styles.h"

namespace korvane {

namespace {

constexpr size_t kLaterCount = size_t(LaterService::kCount);

struct LaterTable {
  std::mutex lock;
  std::array<LaterServiceHooks, kLaterCount> hooks;
  std::array<bool, kLaterCount> present{};
};

LaterTable& later() {
  static LaterTable table;
  return table;
}

// A copy of the hooks, so a hook may install or remove services itself.
bool hooksOf(LaterService which, LaterServiceHooks& out) {
  const size_t i = size_t(which);
  if (i >= kLaterCount) return false;
  LaterTable& t = later();
  std::lock_guard<std::mutex> guard(t.lock);
  if (!t.present[i]) return false;
  out = t.hooks[i];
  return true;
}

}  // namespace

void installLaterService(LaterService which, LaterServiceHooks hooks) {
  const size_t i = size_t(which);
  if (i >= kLaterCount) return;
  LaterTable& t = later();
  std::lock_guard<std::mutex> guard(t.lock);
  t.hooks[i] = std::move(hooks);
  t.present[i] = true;
}

void uninstallLaterService(LaterService which) {
  const size_t i = size_t(which);
  if (i >= kLaterCount) return;
  LaterTable& t = later();
  std::lock_guard<std::mutex> guard(t.lock);
  t.hooks[i] = {};
  t.present[i] = false;
}

bool isLaterServicePresent(LaterService which) {
  LaterServiceHooks hooks;
  return hooksOf(which, hooks);
}

const char* laterServiceName(LaterService which) {
  switch (which) {
    case LaterService::OSCServer:
      return "OSCServer";
    case LaterService::OSCClient:
      return "OSCClient";
    case LaterService::OSCMonitor:
      return "OSCMonitor";
    case LaterService::HIDManager:
      return "KHIDManager";
    case LaterService::ReWireManager:
      return "ReWireManager";
    case LaterService::VSTDLLCache:
      return "VSTDLLCache";
    case LaterService::PaletteDataSource:
      return "ZimbleFactoryBrowserDataSource";
    case LaterService::MainDispatchQueue:
      return "MainDispatchQueue";
    case LaterService::kCount:
      break;
  }
  return "";
}

void createLaterService(LaterService which) {
  LaterServiceHooks hooks;
  if (hooksOf(which, hooks) && hooks.create) hooks.create();
}

void releaseLaterService(LaterService which) {
  LaterServiceHooks hooks;
  if (hooksOf(which, hooks) && hooks.release) hooks.release();
}

void startLaterService(LaterService which, int sampleRate, int blockSize) {
  LaterServiceHooks hooks;
  if (hooksOf(which, hooks) && hooks.start) hooks.start(sampleRate, blockSize);
}

int laterServiceDeviceCount(LaterService which) {
  LaterServiceHooks hooks;
  if (hooksOf(which, hooks) && hooks.deviceCount) return hooks.deviceCount();
  return 0;
}

void selectInLaterService(LaterService which, const std::string& name) {
  LaterServiceHooks hooks;
  if (hooksOf(which, hooks) && hooks.select) hooks.select(name);
}

void loadSkin(const std::vector<std::string>& folders, const std::string& baseDirectory,
              const std::string& name) {
  SkinFolders skinFolders;
  skinFolders.folder = [folders](int index) {
    return index >= 0 && size_t(index) < folders.size() ? folders[size_t(index)] : std::string();
  };
  skinFolders.baseDirectory = baseDirectory;
  Skin::setFolders(skinFolders);
  if (Skin* skin = Skin::instance()) skin->load(name);
}

std::vector<ShutdownStep> serviceShutdownSteps(bool deviceMode) {
  std::vector<ShutdownStep> steps;
  // The streamer is stopped here (built first when it never was, so that its stop is the same
  // on every run) and its slot cleared near the end: the object deletes itself on its thread.
  steps.push_back({"Streamer::instance().die()", [] {
                     Streamer* streamer = Streamer::instance();
                     if (streamer != nullptr) {
                       int done = 0;
                       streamer->die(&done);
                     }
                   }});
  steps.push_back({"closing OSCClient...", [] { releaseLaterService(LaterService::OSCClient); }});
  steps.push_back({"closing OSCServer...", [] {
                     releaseLaterService(LaterService::OSCServer);
                     releaseLaterService(LaterService::OSCMonitor);
                     MTSESPClient::destroy();
                     DSPWorkerThreadPool::destroy();
                   }});
  steps.push_back(
      {"closing KHIDManager...", [] { releaseLaterService(LaterService::HIDManager); }});
  if (!deviceMode) {
    steps.push_back(
        {"closing RewireManager...", [] { releaseLaterService(LaterService::ReWireManager); }});
  }
  steps.push_back({"closing MediaPool...", [] { MediaPool::destroy(); }});
  steps.push_back({"closing Skin...", [] {
                     UIStyles::destroy();
                     Skin::destroy();
                   }});
  steps.push_back({"closing Factory...", [] {
                     releaseLaterService(LaterService::PaletteDataSource);
                     ZimbleFactoryBrowserDataSource::destroy();
                     Factory::destroy();
                   }});
  steps.push_back({"closing NameChangeBroadcaster...", [] { NameChangeBroadcaster::destroy(); }});
  steps.push_back({"closing MainDispatchQueue...",
                   [] { releaseLaterService(LaterService::MainDispatchQueue); }});
  steps.push_back({"closing HostGUITimer...", [] { HostGUITimer::destroy(); }});
  steps.push_back({"closing DeviceManager...", [] { DeviceManager::destroy(); }});
  steps.push_back(
      {"closing VSTDLLCache...", [] { releaseLaterService(LaterService::VSTDLLCache); }});
  steps.push_back({"closing CommandManager...", [] { CommandManager::destroy(); }});
  steps.push_back({"closing ParameterPool...", [] { ParameterPool::destroy(); }});
  steps.push_back({"closing Streamer...", [] { Streamer::release(); }});
  // The signal component's shared tables come with the OSC subsystem; nothing to free yet.
  steps.push_back({"AsOSC::clear()", [] {}});
  steps.push_back({"closing Sndfile...", [] {
                     KVAF::Factory::destroy();
                     Sndfile::destroy();
                   }});
  return steps;
}

void releaseServicesInOrder(bool deviceMode) {
  for (const ShutdownStep& step : serviceShutdownSteps(deviceMode)) {
    if (!step.logLine.empty()) logInfo(step.logLine);
    if (step.release) step.release();
  }
}

}  // namespace korvane
