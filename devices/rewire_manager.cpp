#include "devices/rewire_manager.h"

#include "runtime/log.h"

namespace korvane {

namespace {

// This system's engine: there is no ReWire engine for it.
class AbsentReWireEngine : public ReWireEngine {
 public:
  int open(int, int) override { return ReWireManager::kNotInstalled; }
};

ReWireManager* gManager = nullptr;
std::unique_ptr<ReWireEngine> gEngine;

ReWireEngine& engine() {
  if (!gEngine) gEngine = std::make_unique<AbsentReWireEngine>();
  return *gEngine;
}

}  // namespace

ReWireManager* ReWireManager::instance() {
  if (gManager == nullptr) gManager = new ReWireManager;
  return gManager;
}

void ReWireManager::destroy() {
  if (gManager != nullptr && gManager->open_) engine().close();
  delete gManager;
  gManager = nullptr;
}

void ReWireManager::setEngine(std::unique_ptr<ReWireEngine> replacement) {
  gEngine = std::move(replacement);
}

void ReWireManager::init(int sampleRate, int blockSize) {
  sampleRate_ = sampleRate;
  blockSize_ = blockSize;
  logInfo("ReWireManager::init() in");
  listed_.clear();
  logInfo("ReWireManager Starting ReWire!");
  mixerStartup();
  logInfo("ReWireManager::init() out");
}

void ReWireManager::mixerStartup() {
  openResult_ = engine().open(sampleRate_, blockSize_);
  switch (openResult_) {
    case kOpened:
      break;
    case 7:
      logError("another ReWire mixer application is already running");
      return;
    case kNotInstalled:
      logError("ReWire not installed");
      return;
    case 101:
      logError("ReWire needs to be updated");
      return;
    default:
      logError("ReWire open error: " + std::to_string(openResult_));
      return;
  }
  open_ = true;
  for (int i = 0; i < engine().deviceCount(); ++i) {
    const std::string name = engine().deviceName(i);
    logInfo(std::string(79, '-'));
    logInfo("Name:" + name);
    // The program's own device library is never offered to itself.
    if (name != "Korvane Zimble Device") listed_.push_back(name);
  }
}

}  // namespace korvane
