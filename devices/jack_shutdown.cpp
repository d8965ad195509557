#include "devices/jack_shutdown.h"
#include "devices/jack_synchro.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <cstdarg>

#include <algorithm>
#include <mutex>
#include <vector>

#include "runtime/log.h"

namespace korvane {

namespace {

struct Registration {
  jack_client_t* client = nullptr;
  std::string owner;  // the file of the library (or program) that opened the client
  std::string name;   // the client name it was opened under
  std::string given;  // the name the server gave it (the one asked for, or that with a suffix)
  std::string server; // the server it was opened on
  JackShutdownCallback handler = nullptr;
  void* argument = nullptr;
  bool gone = false;
};

struct Registry {
  std::mutex lock;
  std::vector<Registration> clients;
};

// Never destroyed: libjack's threads may deliver a notice during exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The file of the library (or program) whose code is at `address`.
std::string ownerAt(void* address) {
  Dl_info caller{};
  return dladdr(address, &caller) != 0 && caller.dli_fname ? caller.dli_fname : "";
}

// The registration a call on `client` from `owner`'s code is about. libjack may give a new
// client the memory of a dead one it released while the dead one's library still holds it, so
// one address can stand for two clients: the dead one, kept until its own library closes it, and
// the new one. A call is about the client its own library opened; else about the live one.
std::vector<Registration>::iterator find(Registry& r, jack_client_t* client,
                                         const std::string& owner) {
  auto any = r.clients.end();
  for (auto it = r.clients.begin(); it != r.clients.end(); ++it) {
    if (it->client != client) continue;
    if (it->owner == owner) return it;
    if (any == r.clients.end() || !it->gone) any = it;
  }
  return any;
}

bool gone(jack_client_t* client, const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = find(r, client, owner);
  return it != r.clients.end() && it->gone;
}

// libjack's notice for one client ends its server for every client on it. libjack
// gives each client its own notice from that client's thread, but the first open
// after a server died (a device watcher polling for it) releases the clients whose
// notice has not come yet, and those never get it: their libraries would wait on a
// server that is gone. So the first notice marks every client of that server and
// runs every handler once; a client's own notice arriving later changes nothing
// (a client opened meanwhile on a new server of the same name is not touched).
void noticeArrived(void* client) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // The notice comes from the client's own thread: about the live client at that address.
    auto self = std::find_if(r.clients.begin(), r.clients.end(), [&](const Registration& c) {
      return c.client == client && !c.gone;
    });
    if (self == r.clients.end()) return;
    const std::string server = self->server;
    for (Registration& c : r.clients) {
      if (c.gone || c.server != server) continue;
      c.gone = true;
      if (c.handler != nullptr) handlers.emplace_back(c.handler, c.argument);
    }
  }
  for (const auto& [handler, argument] : handlers) handler(argument);
}

// libjack released every client it held in the current open: all those known until now are gone,
// and the handlers of those whose notice had not come yet run once.
void releasedUnnoticed() {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (Registration& c : r.clients) {
      if (c.gone) continue;
      c.gone = true;
      if (c.handler != nullptr) handlers.emplace_back(c.handler, c.argument);
    }
  }
  if (!handlers.empty()) logInfo("JACK clients of a server that went were released unnoticed: their libraries are told");
  for (const auto& [handler, argument] : handlers) handler(argument);
}

// The server a client is opened on: the one named in the open, else JACK's default.
std::string serverOf(const char* named) {
  return named != nullptr && *named != '\0' ? std::string(named) : JackSynchros::defaultServer();
}

// libjack's messages. Its default writes them to the standard error stream, and without a
// server every failed open is five lines: they go to the log instead, each text once until a
// client opens again. A library that sets its own function (PortAudio keeps the last error
// text) still gets every message.
using JackMessageFunction = void (*)(const char*);

struct JackMessages {
  std::mutex lock;
  std::vector<std::string> said;  // in the log since the last client open
  JackMessageFunction libraryError = nullptr;
  JackMessageFunction libraryInfo = nullptr;
};

// Never destroyed: libjack's threads may report during exit.
JackMessages& jackMessages() {
  static JackMessages* m = new JackMessages;
  return *m;
}

// Set on the thread whose client open found libjack still holding clients of a server that has
// gone: libjack then deletes every client it holds, and none of them gets its shutdown notice.
thread_local bool deadClientsReleased = false;
constexpr char kDeadClientsReleased[] = "Jack server was closed but clients are still allocated";

void jackMessage(const char* text, bool error) {
  JackMessages& m = jackMessages();
  const std::string line = text != nullptr ? text : "";
  if (line.rfind(kDeadClientsReleased, 0) == 0) deadClientsReleased = true;
  bool fresh = false;
  JackMessageFunction library = nullptr;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    fresh = std::find(m.said.begin(), m.said.end(), line) == m.said.end();
    if (fresh) m.said.push_back(line);
    library = error ? m.libraryError : m.libraryInfo;
  }
  if (fresh) logInfo("JACK: " + line);
  if (library != nullptr) library(text);
}

void jackErrorMessage(const char* text) { jackMessage(text, true); }
void jackInfoMessage(const char* text) { jackMessage(text, false); }

void takeJackMessages() {
  static const bool installed = [] {
    next<void (*)(JackMessageFunction)>("jack_set_error_function")(&jackErrorMessage);
    next<void (*)(JackMessageFunction)>("jack_set_info_function")(&jackInfoMessage);
    return true;
  }();
  (void)installed;
}

}  // namespace

bool JackShutdownNotices::clientGone(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.gone && c.name == name) return true;
  return false;
}

bool JackShutdownNotices::serverGone(const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.gone && c.owner.find(owner) != std::string::npos) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> JackShutdownNotices::liveClients(
    const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<std::pair<std::string, std::string>> out;
  for (const Registration& c : r.clients)
    if (!c.gone && c.owner.find(owner) != std::string::npos) out.emplace_back(c.server, c.given);
  return out;
}

void JackShutdownNotices::tell(const std::string& owner) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (!c.gone && c.handler != nullptr && c.owner.find(owner) != std::string::npos)
        handlers.emplace_back(c.handler, c.argument);
  }
  for (const auto& [handler, argument] : handlers) handler(argument);
}

void JackShutdownNotices::repeat(const std::string& owner) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (c.gone && c.handler != nullptr && c.owner.find(owner) != std::string::npos)
        handlers.emplace_back(c.handler, c.argument);
  }
  for (const auto& [handler, argument] : handlers) handler(argument);
}

}  // namespace korvane

// libjack's entry points as every library of the program reaches them.
extern "C" {

// Every client is known from its open on, also those whose library never asks for the notice
// (RtMidi's): the notice is asked for before the library can activate the client.
jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status,
                                ...) {
  static const auto real = korvane::next<jack_client_t* (*)(const char*, jack_options_t,
                                                            jack_status_t*, ...)>("jack_client_open");
  static const auto onShutdown =
      korvane::next<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  korvane::takeJackMessages();
  korvane::deadClientsReleased = false;
  jack_client_t* client = nullptr;
  const char* server = nullptr;
  if ((options & JackServerName) != 0) {
    va_list more;
    va_start(more, status);
    server = va_arg(more, const char*);
    va_end(more);
    client = real(name, options, status, server);
  } else {
    client = real(name, options, status);
  }
  // The clients libjack deleted in this open had lost their server, also those whose notice
  // had not come yet (a loaded machine runs their threads late): their libraries get it now.
  // Without it PortAudio would go on waiting for cycles of its dead client.
  if (korvane::deadClientsReleased) korvane::releasedUnnoticed();
  if (client == nullptr) return nullptr;
  {
    korvane::JackMessages& m = korvane::jackMessages();
    std::lock_guard<std::mutex> hold(m.lock);
    m.said.clear();
  }
  {
    const std::string owner = korvane::ownerAt(__builtin_return_address(0));
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // A dead client of another library at this address stays known until that library closes it.
    std::erase_if(r.clients, [&](const korvane::Registration& c) {
      return c.client == client && (!c.gone || c.owner == owner);
    });
    const char* given = jack_get_client_name(client);
    r.clients.push_back(korvane::Registration{client, owner, name ? name : "",
                                              given ? given : (name ? name : ""),
                                              korvane::serverOf(server), nullptr, nullptr, false});
  }
  onShutdown(client, &korvane::noticeArrived, client);
  return client;
}

// Libraries that set libjack's message functions set what the program's own passes them on to.
void jack_set_error_function(void (*function)(const char*)) {
  korvane::takeJackMessages();
  korvane::JackMessages& m = korvane::jackMessages();
  std::lock_guard<std::mutex> hold(m.lock);
  m.libraryError = function;
}

void jack_set_info_function(void (*function)(const char*)) {
  korvane::takeJackMessages();
  korvane::JackMessages& m = korvane::jackMessages();
  std::lock_guard<std::mutex> hold(m.lock);
  m.libraryInfo = function;
}

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback handler, void* argument) {
  static const auto real =
      korvane::next<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  {
    const std::string owner = korvane::ownerAt(__builtin_return_address(0));
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = korvane::find(r, client, owner);
    if (it == r.clients.end()) it = r.clients.insert(r.clients.end(), korvane::Registration{});
    std::string name = it->name;
    std::string given = it->given;
    std::string server = it->server.empty() ? korvane::serverOf(nullptr) : it->server;
    *it = korvane::Registration{client,  owner,   std::move(name), std::move(given),
                                std::move(server), handler, argument, it->gone};
  }
  real(client, &korvane::noticeArrived, client);
}

// A client whose server is gone is never handed to libjack again: the memory
// libjack keeps it in may be released already. Its clean-up is answered
// done, and the little the client holds is left.
int jack_deactivate(jack_client_t* client) {
  static const auto real = korvane::next<int (*)(jack_client_t*)>("jack_deactivate");
  return korvane::gone(client, korvane::ownerAt(__builtin_return_address(0))) ? 0 : real(client);
}

int jack_client_close(jack_client_t* client) {
  static const auto real = korvane::next<int (*)(jack_client_t*)>("jack_client_close");
  bool wasGone = false;
  {
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = korvane::find(r, client, korvane::ownerAt(__builtin_return_address(0)));
    if (it != r.clients.end()) {
      wasGone = it->gone;
      r.clients.erase(it);
    }
  }
  return wasGone ? 0 : real(client);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  return korvane::gone(client, korvane::ownerAt(__builtin_return_address(0))) ? 0
                                                                             : real(client, port);
}

int jack_port_disconnect(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_disconnect");
  return korvane::gone(client, korvane::ownerAt(__builtin_return_address(0))) ? 0
                                                                             : real(client, port);
}

}  // extern "C"
