/*
 * Keeps one process-wide pointer to the application's host and sends error text to it, or to the
 * log while none is installed. The release store and acquire load let a thread that sees the
 * pointer also see the finished host.
 */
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

void showMediaError(const std::string& text) {
  if (MediaHost* host = mediaHost()) {
    host->showErrorMessage(text);
  } else {
    logError(text);
  }
}

bool loadAudioLibraries(const std::string& kvafLibrary, const std::string& sndfileLibrary) {
  if (KVAF::Factory::instance()->load(kvafLibrary, sndfileLibrary)) return true;
  showMediaError("KVAF nor libsndfile found!, please re-install Zimble!");
  return false;
}

}  // namespace korvane
