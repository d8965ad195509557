#pragma once
// The process-wide services as the shell brings them up and takes them down.
//
// Services of this and the lower subsystems are korvane::Singleton objects (runtime/singleton.h):
// built by their accessor on first use, with the first construction guarded, so a first use
// from another thread (the OSC thread) gets the same object; deleted by Singleton::destroy.
//
// Services whose subsystems come later (OSC server, client and monitor, HID manager, ReWire
// mixer side, plug-in library cache, palette data source, dispatch queue)
// are reached through hooks the subsystem installs when it lands; until then they are absent:
// creating one does nothing and releasing one only writes its log line.
//
// GUI thread, apart from the singletons' own accessors.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace korvane {

enum class LaterService : int {
  OSCServer,
  OSCClient,
  OSCMonitor,
  HIDManager,
  ReWireManager,
  VSTDLLCache,
  PaletteDataSource,
  MainDispatchQueue,
  kCount
};

// What a later subsystem installs for its service. Every member may stay empty.
struct LaterServiceHooks {
  std::function<void()> create;   // builds the service (its accessor)
  std::function<void()> release;  // deletes it and clears its slot
  // ReWire mixer side: init (sample rate, block size); its device count.
  std::function<void(int, int)> start;
  std::function<int()> deviceCount;
  // Choosing by name (a later service with named variants).
  std::function<void(const std::string&)> select;
};

void installLaterService(LaterService which, LaterServiceHooks hooks);
// Back to absent (tests).
void uninstallLaterService(LaterService which);
bool isLaterServicePresent(LaterService which);
const char* laterServiceName(LaterService which);

// The hook calls; each does nothing when the service is absent.
void createLaterService(LaterService which);
void releaseLaterService(LaterService which);
void startLaterService(LaterService which, int sampleRate, int blockSize);
int laterServiceDeviceCount(LaterService which);
void selectInLaterService(LaterService which, const std::string& name);

// Makes the skin singleton look in the folder list and the base directory, and loads the named
// skin over "default".
void loadSkin(const std::vector<std::string>& folders, const std::string& baseDirectory,
              const std::string& name);

// One announced step of the shutdown order.
struct ShutdownStep {
  std::string logLine;  // written first (empty: none)
  std::function<void()> release;
};

// The releases of shutdown after the running instance, from the streamer's stop to the
// audio-file front, in order. In device mode the ReWire step is left out.
std::vector<ShutdownStep> serviceShutdownSteps(bool deviceMode);
// Runs serviceShutdownSteps in order.
void releaseServicesInOrder(bool deviceMode);

}  // namespace korvane
