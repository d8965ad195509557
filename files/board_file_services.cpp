/*
 * Keeps the process-wide slots through which board files reach optional services, plus one waiting
 * status text and the fallback OSC records. The slots are atomic pointers that own nothing, so an
 * installed object must outlive its use. An empty UI or adapter slot reads as null, while an empty
 * OSC slot yields the kept records.
 */
#include "files/board_file_services.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace korvane {

namespace {
std::atomic<BoardFileUI*> g_ui{nullptr};
std::atomic<OSCServerDirectory*> g_osc{nullptr};
std::atomic<AdapterFactory*> g_adapters{nullptr};
}  // namespace

void setBoardFileUI(BoardFileUI* ui) { g_ui.store(ui); }
BoardFileUI* boardFileUI() { return g_ui.load(); }

namespace {
struct KeptStatus {
  std::mutex lock;
  std::string text;
};
// A function-local static is built on first use, so a call during another file's static
// initialisation still finds it ready.
KeptStatus& keptStatus() {
  static KeptStatus kept;
  return kept;
}
}  // namespace

void keepBoardStatusMessage(const std::string& text) {
  KeptStatus& kept = keptStatus();
  std::lock_guard<std::mutex> hold(kept.lock);
  kept.text = text;
}

std::string takeBoardStatusMessage() {
  KeptStatus& kept = keptStatus();
  std::lock_guard<std::mutex> hold(kept.lock);
  std::string text;
  // Swapping under the lock reads and empties in one step: a text is handed out once, and one
  // stored by another thread cannot be wiped unread.
  text.swap(kept.text);
  return text;
}

void setOSCServerDirectory(OSCServerDirectory* directory) { g_osc.store(directory); }
OSCServerDirectory* oscServerDirectory() {
  OSCServerDirectory* directory = g_osc.load();
  return directory != nullptr ? directory : &KeptOSCServers::instance();
}

void setAdapterFactory(AdapterFactory* factory) { g_adapters.store(factory); }
AdapterFactory* adapterFactory() { return g_adapters.load(); }

KeptOSCServers& KeptOSCServers::instance() {
  static KeptOSCServers kept;
  return kept;
}

void KeptOSCServers::getServerIds(std::vector<int32_t>& out) {
  // Map order gives the ascending ids the interface promises. The ids are appended; out is not
  // cleared.
  for (const auto& entry : servers_) out.push_back(entry.first);
}

bool KeptOSCServers::getServer(int32_t id, std::string& name, std::string& address,
                               uint32_t& port) {
  auto it = servers_.find(id);
  if (it == servers_.end()) return false;
  name = it->second.name;
  address = it->second.address;
  port = it->second.port;
  return true;
}

void KeptOSCServers::getExports(std::vector<std::string>& out, int32_t serverId) {
  auto it = servers_.find(serverId);
  if (it == servers_.end()) return;
  out.insert(out.end(), it->second.exports.begin(), it->second.exports.end());
}

bool KeptOSCServers::addServer(const std::string& name, const std::string& address, uint32_t port,
                               int32_t& id) {
  // Names are not compared: adding the same name twice to an empty directory makes servers 0 and
  // 1.
  id = nextId_++;
  servers_[id] = Server{name, address, port, {}};
  return true;
}

bool KeptOSCServers::addExport(const std::string& moduleId, int32_t serverId) {
  auto it = servers_.find(serverId);
  if (it == servers_.end()) return false;
  auto& exports = it->second.exports;
  // A repeated export is not stored again but still counts as success; only an unknown server
  // returns false.
  if (std::find(exports.begin(), exports.end(), moduleId) == exports.end()) {
    exports.push_back(moduleId);
  }
  return true;
}

void KeptOSCServers::clear() {
  // Numbering can restart at 0 only because the map is emptied with it. An id remembered from
  // before may later name another server.
  servers_.clear();
  nextId_ = 0;
}

}  // namespace korvane
