/*
 * Probes for a JACK server with a short-lived client and paces the retries; the probe records
 * nothing itself, so due() changes only through answered() or reset().
 */
#include "devices/jack_server.h"

#include <jack/jack.h>

namespace korvane {

bool JackServerRetry::due() const {
  if (!failedAt_.set) return true;
  const std::chrono::duration<double> since = std::chrono::steady_clock::now() - failedAt_.at;
  return since.count() >= kRetrySeconds;
}

void JackServerRetry::answered(bool yes) {
  failedAt_.set = !yes;
  // Stamped on success too, where due() ignores it because set is false.
  failedAt_.at = std::chrono::steady_clock::now();
}

bool jackServerAnswers(const char* clientName) {
  jack_status_t status{};
  jack_client_t* client = jack_client_open(clientName, JackNoStartServer, &status);
  if (client == nullptr) return false;
  jack_client_close(client);
  return true;
}

}  // namespace korvane
