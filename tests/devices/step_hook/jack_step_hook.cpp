// The tests' hook between the program and libjack: the calls of a JACK client that talk to the
// server (open, activation, deactivation, port removal, disconnection and connection, close)
// pass through here first, so a test can end the server exactly at one of them. The program
// reaches libjack through its own layer (devices/jack_shutdown.cpp), which finds libjack's
// functions as the next definition after its own: this library, loaded before libjack (linked
// into a test program before it, or preloaded into the program), is that next definition, and
// finds libjack after itself.
//
// In a test program: jack_step_hook_set(hook, argument) runs hook(call, argument) before each
// call, on the calling thread, until it is set to null; jack_step_hook_after_set(hook, argument)
// runs it once each call has returned.
// In the program: while the file named by ZIMBLE_JACK_STEP_FILE holds "<pid> <signal> <step>",
// the calls are counted from the first one after the file appeared, and before the step-th one
// (counted from 1; 0 never) the signal goes to the pid; with "<pid> <signal> <step> after" it
// goes once the step-th call has returned. After a SIGKILL the call waits until that process
// has ended. Each counted call is appended as a line to the file's name + ".calls".

#include <dlfcn.h>
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

extern "C" void jack_step_hook_set(void (*hook)(const char*, void*), void* argument);
extern "C" void jack_step_hook_after_set(void (*hook)(const char*, void*), void* argument);

namespace {

std::mutex& hookLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Before each call, and once each call has returned.
struct Hook {
  void (*function)(const char*, void*) = nullptr;
  void* argument = nullptr;
};
Hook before;
Hook after;

struct Armed {
  bool on = false;
  long counted = 0;
};

// Whether a process has ended: gone, or a zombie its parent has not reaped yet.
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// Before a call (returned false) or once it has returned (true): the call's count and whether
// its signal goes now. A call is counted (and listed) before it is made.
void fromFile(const char* call, bool returned, long& count) {
  const char* path = std::getenv("ZIMBLE_JACK_STEP_FILE");
  if (path == nullptr) return;
  // The program makes its calls to the server on several threads at once: they are counted and
  // listed one at a time.
  static auto* counting = new std::mutex;
  static Armed armed;
  long pid = 0, signal = 0, step = 0;
  std::string when;
  {
    std::lock_guard<std::mutex> hold(*counting);
    std::ifstream in(path);
    if (!(in >> pid >> signal >> step)) {
      armed = Armed{};
      return;
    }
    in >> when;
    armed.on = true;
    if (!returned) {
      count = ++armed.counted;
      std::ofstream calls(std::string(path) + ".calls", std::ios::app);
      calls << call << "\n";
    }
  }
  if (count != step || pid <= 0 || returned != (when == "after")) return;
  ::kill(pid_t(pid), int(signal));
  if (signal != SIGKILL) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended(pid_t(pid)) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Around one call: the hooks (or the file) see it before and once it has returned.
class Step {
 public:
  explicit Step(const char* call) : call_(call) {
    Hook hook;
    {
      std::lock_guard<std::mutex> hold(hookLock());
      hook = before;
      hooked_ = before.function != nullptr || after.function != nullptr;
    }
    if (hook.function != nullptr) hook.function(call_, hook.argument);
    if (!hooked_) fromFile(call_, false, count_);
  }
  ~Step() {
    Hook hook;
    {
      std::lock_guard<std::mutex> hold(hookLock());
      hook = after;
    }
    if (hook.function != nullptr) hook.function(call_, hook.argument);
    if (!hooked_) fromFile(call_, true, count_);
  }
  Step(const Step&) = delete;
  Step& operator=(const Step&) = delete;

 private:
  const char* call_;
  bool hooked_ = false;
  long count_ = 0;
};

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void jack_step_hook_set(void (*hook)(const char*, void*), void* argument) {
  std::lock_guard<std::mutex> hold(hookLock());
  before = Hook{hook, argument};
}

void jack_step_hook_after_set(void (*hook)(const char*, void*), void* argument) {
  std::lock_guard<std::mutex> hold(hookLock());
  after = Hook{hook, argument};
}

jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status,
                                ...) {
  static const auto real =
      next<jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...)>(
          "jack_client_open");
  Step step("jack_client_open");
  if ((options & JackServerName) == 0) return real(name, options, status);
  va_list more;
  va_start(more, status);
  const char* server = va_arg(more, const char*);
  va_end(more);
  return real(name, options, status, server);
}

int jack_client_close(jack_client_t* client) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_client_close");
  Step step("jack_client_close");
  return real(client);
}

int jack_activate(jack_client_t* client) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_activate");
  Step step("jack_activate");
  return real(client);
}

int jack_deactivate(jack_client_t* client) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_deactivate");
  Step step("jack_deactivate");
  return real(client);
}

int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static const auto real = next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  Step step("jack_port_unregister");
  return real(client, port);
}

int jack_port_disconnect(jack_client_t* client, jack_port_t* port) {
  static const auto real = next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_disconnect");
  Step step("jack_port_disconnect");
  return real(client, port);
}

int jack_connect(jack_client_t* client, const char* source, const char* destination) {
  static const auto real = next<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
  Step step("jack_connect");
  return real(client, source, destination);
}

}  // extern "C"
