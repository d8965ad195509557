/*
 * Finds and clears the wake-up files of departed JACK clients that this process still has mapped.
 * It relies on the kernel's mapping list: mappings() parses it afresh on each call, and stale()
 * and wakes() split the result by whether the file was deleted. sweep() compares stale() before
 * and after opening and closing short-lived clients. Nothing is cached between calls, so an answer
 * holds just for the moment it was read.
 */
#include "devices/jack_synchro.h"

#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "runtime/log.h"

namespace korvane {

namespace {

struct Mapping {
  std::string client;
  bool deleted = false;
};

// The wake-up files of the server's clients that this process maps, from /proc/self/maps.
std::vector<Mapping> mappings(const std::string& server) {
  // For uid 1000 and server "default" the prefix is "jack_sem.1000_default_", so
  // "jack_sem.1000_default_synth" yields the client "synth".
  const std::string prefix = "jack_sem." + std::to_string(::getuid()) + "_" + server + "_";
  const std::string deletedMark = " (deleted)";
  std::vector<Mapping> out;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find("/jack_sem.");
    if (at == std::string::npos) continue;
    std::string file = line.substr(at + 1);
    Mapping m;
    // The kernel appends this mark to the path of an unlinked file; it must be cut off or it would
    // end up in the client's name.
    if (file.size() > deletedMark.size() &&
        file.compare(file.size() - deletedMark.size(), deletedMark.size(), deletedMark) == 0) {
      m.deleted = true;
      file.resize(file.size() - deletedMark.size());
    }
    if (file.rfind(prefix, 0) != 0) continue;
    m.client = file.substr(prefix.size());
    out.push_back(std::move(m));
  }
  return out;
}

// Clients opened to take the stale numbers: more than a board's programs ever leave at once.
constexpr int kSweepClients = 16;

}  // namespace

std::string JackSynchros::defaultServer() {
  const char* named = ::getenv("JACK_DEFAULT_SERVER");
  return named != nullptr && *named != '\0' ? named : "default";
}

std::vector<std::string> JackSynchros::stale(const std::string& server) {
  std::vector<std::string> out;
  // A file can be mapped in several pieces, one line each; a name is listed once, because sweep()
  // counts these names.
  for (const Mapping& m : mappings(server))
    if (m.deleted && std::find(out.begin(), out.end(), m.client) == out.end())
      out.push_back(m.client);
  return out;
}

bool JackSynchros::wakes(const std::string& server, const std::string& client) {
  for (const Mapping& m : mappings(server))
    if (!m.deleted && m.client == client) return true;
  return false;
}

bool JackSynchros::sweep(const std::string& server) {
  const std::vector<std::string> before = stale(server);
  if (before.empty()) return true;
  std::vector<jack_client_t*> held;
  size_t taken = 0;
  bool live = true;
  // The clients stay open until the loop ends: one closed at once would free its number, and the
  // next open would get the same one again.
  for (int i = 0; i < kSweepClients && taken < before.size(); ++i) {
    jack_status_t status{};
    const std::string name = "zimble_sweep_" + std::to_string(i);
    jack_client_t* client = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (client == nullptr) {
      // A failure on the first open is taken for no server; a later one just ends the search, and
      // the result is still checked below.
      live = i > 0;
      break;
    }
    held.push_back(client);
    // The server may have changed a name already in use, so the given name is the one to look up.
    const char* given = jack_get_client_name(client);
    if (!wakes(server, given != nullptr ? given : name)) ++taken;
  }
  for (jack_client_t* client : held) jack_client_close(client);
  if (!live) return true;
  const std::vector<std::string> after = stale(server);
  std::string names;
  for (const std::string& n : before) names += (names.empty() ? "" : ", ") + n;
  if (after.empty()) {
    logInfo("JACK: the wake-ups of clients that left the server were still held (" + names +
            "): cleared");
  } else {
    logError("JACK: the wake-ups of clients that left the server are still held (" + names +
             "): " + std::to_string(after.size()) + " not cleared");
  }
  return after.empty();
}

}  // namespace korvane
