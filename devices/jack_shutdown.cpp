#include "devices/jack_shutdown.h"

#include <dlfcn.h>
#include <jack/jack.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace korvane {

namespace {

struct Registration {
  jack_client_t* client = nullptr;
  std::string owner;  // the file of the library (or program) that opened the client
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

bool gone(jack_client_t* client) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.client == client) return c.gone;
  return false;
}

// libjack's notice: the client is marked, then its own handler runs.
void noticeArrived(void* client) {
  JackShutdownCallback handler = nullptr;
  void* argument = nullptr;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (Registration& c : r.clients) {
      if (c.client != client) continue;
      c.gone = true;
      handler = c.handler;
      argument = c.argument;
    }
  }
  if (handler != nullptr) handler(argument);
}

}  // namespace

bool JackShutdownNotices::serverGone(const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.gone && c.owner.find(owner) != std::string::npos) return true;
  return false;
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

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback handler, void* argument) {
  static const auto real =
      korvane::next<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  {
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = std::find_if(r.clients.begin(), r.clients.end(),
                           [&](const korvane::Registration& c) { return c.client == client; });
    if (it == r.clients.end()) it = r.clients.insert(r.clients.end(), korvane::Registration{});
    Dl_info caller{};
    const bool known = dladdr(__builtin_return_address(0), &caller) != 0 && caller.dli_fname;
    *it = korvane::Registration{client, known ? caller.dli_fname : "", handler, argument, false};
  }
  real(client, &korvane::noticeArrived, client);
}

// A client whose server is gone is never handed to libjack again: the memory
// libjack keeps it in may be released already. Its clean-up is answered
// done, and the little the client holds is left.
int jack_deactivate(jack_client_t* client) {
  static const auto real = korvane::next<int (*)(jack_client_t*)>("jack_deactivate");
  return korvane::gone(client) ? 0 : real(client);
}

int jack_client_close(jack_client_t* client) {
  static const auto real = korvane::next<int (*)(jack_client_t*)>("jack_client_close");
  const bool wasGone = korvane::gone(client);
  {
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::erase_if(r.clients, [&](const korvane::Registration& c) { return c.client == client; });
  }
  return wasGone ? 0 : real(client);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  return korvane::gone(client) ? 0 : real(client, port);
}

int jack_port_disconnect(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_disconnect");
  return korvane::gone(client) ? 0 : real(client, port);
}

}  // extern "C"
