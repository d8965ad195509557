#include "osc/osc_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "model/parameter.h"
#include "model/parameter_lock.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

std::atomic<OSCOutgoingSink*> g_outgoingSink{nullptr};

// Short enough for the string's own buffer: comparing with it allocates nothing.
const std::string kDynamicChoiceAttribute = "isDynamicChoice";

constexpr size_t kLineCapacity = 1536;

OSCClientBinding* installedClient() {
  return OSCClient::exists() ? OSCClient::instance() : nullptr;
}

bool flagSetting(const char* key, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, key, value);
  return value == 1;
}

// A stored number field: base 10, a text that is no number reads as 0.
long long numberField(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

size_t appendText(char* out, size_t length, size_t capacity, std::string_view text) {
  const size_t room = capacity - 1 - length;
  const size_t n = std::min(room, text.size());
  std::memcpy(out + length, text.data(), n);
  length += n;
  out[length] = '\0';
  return length;
}

}  // namespace

void setOSCOutgoingSink(OSCOutgoingSink* sink) { g_outgoingSink.store(sink); }

// ---- read sections ----------------------------------------------------------------------------

// A sender's look at the published snapshot. It registers in the counter of the current epoch
// (again when the epoch moved meanwhile); a writer that replaced the snapshot moves the epoch on
// and waits for the old epoch's counter to empty before it frees what it replaced.
class OSCClient::ReadSection {
 public:
  explicit ReadSection(OSCClient& client) : client_(client) {
    for (;;) {
      epoch_ = client.epoch_.load();
      client.readers_[epoch_ & 1].fetch_add(1);
      if (client.epoch_.load() == epoch_) break;
      client.readers_[epoch_ & 1].fetch_sub(1);
    }
    snapshot_ = client.snapshot_.load();
  }
  ~ReadSection() { client_.readers_[epoch_ & 1].fetch_sub(1); }
  ReadSection(const ReadSection&) = delete;
  ReadSection& operator=(const ReadSection&) = delete;
  const Snapshot* snapshot() const { return snapshot_; }

 private:
  OSCClient& client_;
  uint64_t epoch_ = 0;
  const Snapshot* snapshot_ = nullptr;
};

const OSCClient::Snapshot::Entry* OSCClient::Snapshot::find(std::string_view uid) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), uid,
                             [](const Entry& e, std::string_view u) { return e.uid < u; });
  return it != entries.end() && it->uid == uid ? &*it : nullptr;
}

// ---- life -------------------------------------------------------------------------------------

OSCClient::OSCClient() {
  socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socket_ < 0) {
    logError("OSCClient: unable to make socket with error " + std::to_string(errno));
  } else {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      logError("OSCClient: could not bind with error " + std::to_string(errno));
      ::close(socket_);
      socket_ = -1;
    }
  }
  loadServers();
  publish();
  if (flagSetting(OSC_client, OSC_clientDefault)) startThread();
  normalize_.store(flagSetting(OSC_normalizeParameterValuesOut,
                               OSC_normalizeParameterValuesOutDefault));
  logInfo(std::string("OSCClient - normalizeParameterValues: ") + (normalize_ ? "1" : "0"));
  alternateTimestamps_.store(flagSetting(OSC_alternateTimestamps, OSC_alternateTimestampsDefault));
  logInfo(std::string("OSCClient - alternateTimestamps: ") + (alternateTimestamps_ ? "1" : "0"));
  directory_ = std::make_unique<OSCBoardDirectory>(*this, KeptOSCServers::instance());
  setOSCServerDirectory(directory_.get());
  setOSCClientAccessor(&installedClient);
}

OSCClient::~OSCClient() {
  for (ZimbleGroup* group : groups_) group->removeGroupListener(this);
  groups_.clear();
  setOSCClientAccessor(nullptr);
  setOSCServerDirectory(nullptr);
  stopThread();
  if (socket_ >= 0) ::close(socket_);
  {
    std::lock_guard<std::mutex> exportsLock(exportsMutex_);
    std::lock_guard<std::recursive_mutex> serversLock(serversMutex_);
    servers_.clear();
    exports_.clear();
    windows_.clear();
  }
  delete snapshot_.exchange(nullptr);
}

void OSCClient::waitForReaders() {
  const uint64_t epoch = epoch_.load();
  epoch_.store(epoch + 1);
  while (readers_[epoch & 1].load() != 0) std::this_thread::yield();
}

void OSCClient::startThread() {
  if (running_.load()) return;
  if (socket_ < 0) {
    logError("OSCClient: no socket, the client does not start");
    return;
  }
  sender_.start(socket_);
  running_.store(true);
}

void OSCClient::stopThread() {
  if (!running_.exchange(false)) return;
  // Senders that saw the client running finish their hand-over before the thread goes.
  {
    std::lock_guard<std::mutex> lock(publishMutex_);
    waitForReaders();
  }
  sender_.stop();
}

void OSCClient::setNormalizeParameterValuesOut(bool on) {
  normalize_.store(on);
  logInfo(std::string("OSCClient - normalizeParameterValues: ") + (on ? "1" : "0"));
}

// ---- servers ----------------------------------------------------------------------------------

bool OSCClient::checkServerFields(const std::string& name, const std::string& host,
                                  uint32_t port) {
  // The stored list separates fields with ';' and has no escape.
  if (name.find(';') != std::string::npos || host.find(';') != std::string::npos) {
    logError("OSCClient: ';' refused in the server name or host \"" + name + "\" " + host);
    return false;
  }
  if (port < 1 || port > 65535) {
    logError("OSCClient: port " + std::to_string(port) + " of " + host +
             " refused, ports are 1 to 65535");
    return false;
  }
  return true;
}

bool OSCClient::resolve(const std::string& host, uint32_t port, sockaddr_in& out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (host.empty() || ::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 ||
      found == nullptr) {
    logError("OSCClient: Couldn't decipher host name " + host);
    return false;
  }
  std::memcpy(&out, found->ai_addr, sizeof out);
  ::freeaddrinfo(found);
  out.sin_family = AF_INET;
  out.sin_port = htons(static_cast<uint16_t>(port));
  return true;
}

void OSCClient::loadServers() {
  std::string text;
  if (!readRegistryString(settingsRoot, OSC_servers, text) || text.empty()) return;
  std::vector<std::string> fields;
  size_t from = 0;
  while (from < text.size()) {
    const size_t end = text.find(';', from);
    if (end == std::string::npos) {
      fields.push_back(text.substr(from));
      break;
    }
    fields.push_back(text.substr(from, end - from));
    from = end + 1;
  }
  // Records of four fields; what is left after the last whole record is ignored.
  for (size_t i = 0; i + 4 <= fields.size(); i += 4) {
    const long long id = numberField(fields[i]);
    const std::string& name = fields[i + 1];
    const std::string& host = fields[i + 2];
    const long long port = numberField(fields[i + 3]);
    if (id == -1 || id < INT32_MIN || id > INT32_MAX || name.empty() || host.empty()) {
      logError("OSCClient: stored server record " + std::to_string(i / 4 + 1) + " skipped");
      continue;
    }
    if (port < 1 || port > 65535) {
      logError("OSCClient: stored server \"" + name + "\" skipped: port " + fields[i + 3] +
               " is not 1 to 65535");
      continue;
    }
    Server server{name, host, static_cast<uint32_t>(port), {}};
    if (!resolve(host, server.port, server.address)) continue;
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    highestId_ = std::max(highestId_, static_cast<int32_t>(id));
    servers_[static_cast<int32_t>(id)] = std::move(server);
  }
}

void OSCClient::saveServers() {
  std::string text;
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    for (const auto& [id, server] : servers_) {
      text += std::to_string(static_cast<uint32_t>(id)) + ";" + server.name + ";" + server.host +
              ";" + std::to_string(server.port) + ";";
    }
  }
  writeRegistryString(settingsRoot, OSC_servers, text);
}

void OSCClient::getServerIds(std::vector<int32_t>& out) {
  std::lock_guard<std::recursive_mutex> lock(serversMutex_);
  for (const auto& entry : servers_) out.push_back(entry.first);
}

bool OSCClient::getServer(int32_t id, std::string& name, std::string& host, uint32_t& port) {
  std::lock_guard<std::recursive_mutex> lock(serversMutex_);
  auto it = servers_.find(id);
  if (it == servers_.end()) return false;
  name = it->second.name;
  host = it->second.host;
  port = it->second.port;
  return true;
}

bool OSCClient::addServer(const std::string& name, const std::string& host, uint32_t port,
                          int32_t& newId, OSCClientWindow* skip) {
  if (!checkServerFields(name, host, port)) return false;
  Server server{name, host, port, {}};
  if (!resolve(host, port, server.address)) return false;
  std::vector<OSCClientWindow*> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    newId = ++highestId_;
    servers_[newId] = std::move(server);
    windows = windows_;
  }
  saveServers();
  publish();
  for (OSCClientWindow* w : windows) {
    if (w != skip) w->serverAdded(name, newId);
  }
  return true;
}

bool OSCClient::editServer(int32_t id, const std::string& name, const std::string& host,
                           uint32_t port, OSCClientWindow* skip) {
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    if (servers_.count(id) == 0) return false;
  }
  if (!checkServerFields(name, host, port)) return false;
  Server server{name, host, port, {}};
  if (!resolve(host, port, server.address)) return false;
  std::vector<OSCClientWindow*> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    auto it = servers_.find(id);
    if (it == servers_.end()) return false;
    it->second = std::move(server);
    windows = windows_;
  }
  saveServers();
  publish();
  for (OSCClientWindow* w : windows) {
    if (w != skip) w->serverEdited(name, id);
  }
  return true;
}

bool OSCClient::removeServer(int32_t id, OSCClientWindow* skip) {
  std::vector<OSCClientWindow*> windows;
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    if (servers_.erase(id) == 0) return false;
    windows = windows_;
  }
  {
    std::lock_guard<std::mutex> lock(exportsMutex_);
    for (auto it = exports_.begin(); it != exports_.end();) {
      it = it->second == id ? exports_.erase(it) : std::next(it);
    }
  }
  saveServers();
  publish();
  for (OSCClientWindow* w : windows) {
    if (w != skip) w->serverRemoved(id);
  }
  return true;
}

void OSCClient::addWindow(OSCClientWindow* window) {
  std::lock_guard<std::recursive_mutex> lock(serversMutex_);
  if (std::find(windows_.begin(), windows_.end(), window) == windows_.end())
    windows_.push_back(window);
}

void OSCClient::removeWindow(OSCClientWindow* window) {
  std::lock_guard<std::recursive_mutex> lock(serversMutex_);
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

// ---- exports ----------------------------------------------------------------------------------

bool OSCClient::addExport(const std::string& uid, int32_t serverId) {
  {
    std::lock_guard<std::recursive_mutex> lock(serversMutex_);
    if (servers_.count(serverId) == 0) return false;
  }
  {
    std::lock_guard<std::mutex> lock(exportsMutex_);
    auto [from, to] = exports_.equal_range(uid);
    for (auto it = from; it != to; ++it) {
      if (it->second == serverId) return false;
    }
    exports_.emplace(uid, serverId);
  }
  publish();
  // An export of a module that is not on a board yet is kept without a listener.
  if (Zimble* module = Zimble::findByUID(uid)) {
    if (ZimbleGroup* group = module->getGroup()) {
      group->addGroupListener(this);
      if (std::find(groups_.begin(), groups_.end(), group) == groups_.end())
        groups_.push_back(group);
    }
  }
  return true;
}

void OSCClient::groupEvent(const GroupEvent& event) {
  if (event.kind != GroupEvent::kMemberRemoved || event.subject == nullptr) return;
  const std::string uid = static_cast<Zimble*>(event.subject)->getUID();
  bool dropped = false;
  {
    std::lock_guard<std::mutex> lock(exportsMutex_);
    dropped = exports_.erase(uid) != 0;
  }
  if (dropped) publish();
  ZimbleGroup* group = event.group;
  if (group != nullptr && group->getChildren().empty()) {
    group->removeGroupListener(this);
    groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
  }
}

bool OSCClient::removeExport(const std::string& uid, int32_t serverId) {
  {
    std::lock_guard<std::mutex> exportsLock(exportsMutex_);
    std::lock_guard<std::recursive_mutex> serversLock(serversMutex_);
    if (servers_.count(serverId) == 0) return false;
    auto [from, to] = exports_.equal_range(uid);
    if (from == to) return false;
    for (auto it = from; it != to; ++it) {
      if (it->second == serverId) {
        exports_.erase(it);
        break;
      }
    }
  }
  publish();
  return true;
}

bool OSCClient::hasExport(const std::string& uid, int32_t serverId) {
  std::lock_guard<std::mutex> lock(exportsMutex_);
  auto [from, to] = exports_.equal_range(uid);
  for (auto it = from; it != to; ++it) {
    if (it->second == serverId) return true;
  }
  return false;
}

void OSCClient::getExportsOfServer(std::vector<std::string>& out, int32_t serverId) {
  std::lock_guard<std::mutex> exportsLock(exportsMutex_);
  std::lock_guard<std::recursive_mutex> serversLock(serversMutex_);
  if (servers_.count(serverId) == 0) return;
  for (const auto& [uid, id] : exports_) {
    if (id == serverId) out.push_back(uid);
  }
}

void OSCClient::publish() {
  auto* next = new Snapshot;
  {
    std::lock_guard<std::mutex> exportsLock(exportsMutex_);
    std::lock_guard<std::recursive_mutex> serversLock(serversMutex_);
    for (const auto& [uid, id] : exports_) {
      auto server = servers_.find(id);
      if (server == servers_.end()) continue;
      if (next->entries.empty() || next->entries.back().uid != uid)
        next->entries.push_back({uid, {}});
      next->entries.back().targets.push_back({id, server->second.name, server->second.address});
    }
  }
  std::lock_guard<std::mutex> lock(publishMutex_);
  const Snapshot* old = snapshot_.exchange(next);
  waitForReaders();
  delete old;
}

// ---- sending ----------------------------------------------------------------------------------

void OSCClient::refuseOversize(std::string_view address) {
  oversize_.fetch_add(1, std::memory_order_relaxed);
  OSCOutgoingSink* sink = g_outgoingSink.load(std::memory_order_acquire);
  if (sink == nullptr || !sink->monitoring()) return;
  char line[kLineCapacity];
  size_t length = appendText(line, 0, sizeof line, address);
  length = appendText(line, length, sizeof line, " not sent: larger than 1024 bytes");
  sink->outgoingLine(std::string_view(line, length));
}

void OSCClient::sendToTargets(const Snapshot::Entry& entry, std::string_view address,
                              const OSCArgument* arguments, size_t count) {
  osc::PacketWriter packet;
  if (!osc::buildBundle(packet, osc::outgoingTimeTag(alternateTimestamps()), address, arguments,
                        count)) {
    refuseOversize(address);
    return;
  }
  OSCOutgoingSink* sink = g_outgoingSink.load(std::memory_order_acquire);
  const bool monitoring = sink != nullptr && sink->monitoring();
  for (const Snapshot::Target& target : entry.targets) {
    if (monitoring) monitorLine(*sink, target.name, address, arguments, count);
    sender_.submit(packet, target.address);
  }
  sender_.wake();
}

void OSCClient::monitorLine(OSCOutgoingSink& sink, std::string_view server,
                            std::string_view address, const OSCArgument* arguments, size_t count) {
  char line[kLineCapacity];
  size_t length = appendText(line, 0, sizeof line, server);
  length = appendText(line, length, sizeof line, " : ");
  length = appendText(line, length, sizeof line, address);
  length = osc::formatArguments(line, length, sizeof line, arguments, count);
  sink.outgoingLine(std::string_view(line, length));
}

void OSCClient::sendParameterValue(Parameter* parameter) {
  if (!isRunning() || parameter == nullptr) return;
  Zimble* module = parameter->getOwnerZimble();
  if (module == nullptr) return;
  ReadSection read(*this);
  if (!isRunning() || read.snapshot() == nullptr) return;
  const Snapshot::Entry* entry = read.snapshot()->find(module->getUID());
  if (entry == nullptr) return;

  char address[osc::kAddressCapacity];
  const size_t addressLength = osc::makeAddress(module, parameter->getName(), address,
                                                sizeof address - 4);
  if (addressLength == 0) {
    refuseOversize(parameter->getName());
    return;
  }
  // Texts, choices and attributes are read under "PPMutex"; a fire holds it already.
  ParameterLock lock;
  const int32_t kind = parameter->getValueKind();
  const bool second = parameter->isChoice() ||
                      (lock.held() && parameter->hasAttribute(kDynamicChoiceAttribute));
  if (!lock.held() && (kind == kParameterText || second)) {
    sender_.countDrop();
    return;
  }
  const bool normalized = normalizeParameterValuesOut();
  OSCArgument main;
  switch (kind) {
    case kParameterReal: {
      if (normalized) {
        main = OSCArgument::ofFloat(static_cast<float>(parameter->getNormalized()));
        break;
      }
      double value = 0.0;
      parameter->getValue(value);
      const int32_t scaling = parameter->getScaling();
      if (scaling == 4 || scaling == 5) value = value != 0.0 ? 20.0 * std::log10(value) : -9999.0;
      main = OSCArgument::ofFloat(static_cast<float>(value));
      break;
    }
    case kParameterText: {
      const std::string* stored = parameter->storedTextRef();
      main = OSCArgument::ofText(stored != nullptr ? std::string_view(*stored) : std::string_view());
      break;
    }
    default: {
      if (normalized) {
        main = OSCArgument::ofFloat(static_cast<float>(parameter->getNormalized()));
        break;
      }
      int32_t value = 0;
      parameter->getValue(value);
      main = OSCArgument::ofInt(value);
      break;
    }
  }
  const std::string_view mainAddress(address, addressLength);
  if (!second) {
    sendToTargets(*entry, mainAddress, &main, 1);
    return;
  }
  // The displayed value: the text of a text parameter, the choice at the value's index, or the
  // number.
  char number[64];
  OSCArgument text;
  int32_t index = -1;
  if (kind != kParameterText) parameter->getValue(index);
  const std::string* shown = kind == kParameterText ? parameter->storedTextRef()
                             : index >= 0 ? parameter->choiceTextRef(static_cast<size_t>(index))
                                          : nullptr;
  {
    if (shown != nullptr) {
      text = OSCArgument::ofText(*shown);
    } else {
      double value = 0.0;
      parameter->getValue(value);
      const int n = std::snprintf(number, sizeof number, "%g", value);
      text = OSCArgument::ofText(std::string_view(number, n > 0 ? static_cast<size_t>(n) : 0));
    }
  }
  std::memcpy(address + addressLength, "_str", 5);
  sendPairs(*entry, mainAddress, &main, 1, std::string_view(address, addressLength + 4), text);
}

void OSCClient::sendPairs(const Snapshot::Entry& entry, std::string_view address,
                          const OSCArgument* main, size_t count, std::string_view secondAddress,
                          const OSCArgument& text) {
  osc::PacketWriter first;
  osc::PacketWriter second;
  const uint64_t tag = osc::outgoingTimeTag(alternateTimestamps());
  const bool firstFits = osc::buildBundle(first, tag, address, main, count);
  const bool secondFits = osc::buildBundle(second, tag, secondAddress, &text, 1);
  if (!firstFits) refuseOversize(address);
  if (!secondFits) refuseOversize(secondAddress);
  OSCOutgoingSink* sink = g_outgoingSink.load(std::memory_order_acquire);
  const bool monitoring = sink != nullptr && sink->monitoring();
  for (const Snapshot::Target& target : entry.targets) {
    if (firstFits) {
      if (monitoring) monitorLine(*sink, target.name, address, main, count);
      sender_.submit(first, target.address);
    }
    if (secondFits) {
      if (monitoring) monitorLine(*sink, target.name, secondAddress, &text, 1);
      sender_.submit(second, target.address);
    }
  }
  sender_.wake();
}

void OSCClient::sendMessage(const std::string& uid, std::string_view address,
                            const OSCArgument* arguments, size_t count) {
  if (!isRunning()) return;
  ReadSection read(*this);
  if (!isRunning() || read.snapshot() == nullptr) return;
  const Snapshot::Entry* entry = read.snapshot()->find(uid);
  if (entry == nullptr) return;
  sendToTargets(*entry, address, arguments, count);
}

void OSCClient::sendModuleMessage(const Zimble* module, std::string_view name,
                                  const OSCArgument* arguments, size_t count) {
  if (!isRunning() || module == nullptr) return;
  ReadSection read(*this);
  if (!isRunning() || read.snapshot() == nullptr) return;
  const Snapshot::Entry* entry = read.snapshot()->find(module->getUID());
  if (entry == nullptr) return;
  char address[osc::kAddressCapacity];
  const size_t length = osc::makeAddress(module, name, address, sizeof address);
  if (length == 0) {
    refuseOversize(name);
    return;
  }
  sendToTargets(*entry, std::string_view(address, length), arguments, count);
}

void OSCClient::sendModuleMessage(const std::string& uid, std::string_view name,
                                  const OSCArgument* arguments, size_t count) {
  if (!isRunning()) return;
  // The module registry is behind a lock processing threads may not wait for: they pass the
  // module itself.
  if (onProcessingThread()) {
    sender_.countDrop();
    return;
  }
  sendModuleMessage(Zimble::findByUID(uid), name, arguments, count);
}

// ---- the board's directory --------------------------------------------------------------------

void OSCBoardDirectory::getServerIds(std::vector<int32_t>& out) {
  std::vector<int32_t> kept;
  kept_.getServerIds(kept);
  for (int32_t k : kept) out.push_back(keptToId(k));
  client_.getServerIds(out);
}

bool OSCBoardDirectory::getServer(int32_t id, std::string& name, std::string& address,
                                  uint32_t& port) {
  return id >= 0 ? client_.getServer(id, name, address, port)
                 : kept_.getServer(idToKept(id), name, address, port);
}

void OSCBoardDirectory::getExports(std::vector<std::string>& out, int32_t serverId) {
  if (serverId >= 0) {
    client_.getExportsOfServer(out, serverId);
  } else {
    kept_.getExports(out, idToKept(serverId));
  }
}

bool OSCBoardDirectory::addServer(const std::string& name, const std::string& address,
                                  uint32_t port, int32_t& id) {
  int32_t kept = 0;
  if (!kept_.addServer(name, address, port, kept)) return false;
  id = keptToId(kept);
  return true;
}

bool OSCBoardDirectory::addExport(const std::string& moduleId, int32_t serverId) {
  return serverId >= 0 ? client_.addExport(moduleId, serverId)
                       : kept_.addExport(moduleId, idToKept(serverId));
}

}  // namespace korvane
