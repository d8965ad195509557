#include "media/media_host.h"

#include <atomic>

#include "media/audio_backend.h"
#include "runtime/log.h"

namespace korvane {

namespace {
std::atomic<MediaHost*> g_host{nullptr};
}

MediaHost* mediaHost() { return g_host.load(std::memory_order_acquire); }
void setMediaHost(MediaHost* host) { g_host.store(host, std::memory_order_release); }

bool loadAudioLibraries(const std::string& kvafLibrary, const std::string& sndfileLibrary) {
  if (KVAF::Factory::instance()->load(kvafLibrary, sndfileLibrary)) return true;
  const std::string text = "KVAF nor libsndfile found!, please re-install Zimble!";
  if (MediaHost* host = mediaHost()) {
    host->showErrorMessage(text);
  } else {
    logError(text);
  }
  return false;
}

}  // namespace korvane
