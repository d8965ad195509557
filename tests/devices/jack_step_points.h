#pragma once
// A JACK server ended at one point of the program's calls to it, through the tests' hook between
// the program and libjack (tests/devices/step_hook): the calls that talk to the server are
// counted, and before the at-th (or once it has returned) the server gets its signal.

#include <signal.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/devices/jack_support.h"

extern "C" void jack_step_hook_set(void (*hook)(const char*, void*), void* argument);
extern "C" void jack_step_hook_after_set(void (*hook)(const char*, void*), void* argument);

namespace korvane::testing {

// Counts the client's calls to the server while set; at the `at`-th (from 1) the server gets
// `signal` first (or, `after`, once that call has returned), SIGKILL waiting until it has ended.
struct Steps {
  JackServer* server = nullptr;
  int signal = 0;
  int at = 0;  // 0: only counts
  bool after = false;
  std::atomic<int> seen{0};
  std::atomic<bool> hit{false};
  std::vector<std::string> calls;  // written by the calling thread only

  void end() {
    if (hit.exchange(true)) return;
    if (signal == SIGKILL) {
      server->kill(SIGKILL);
    } else {
      ::kill(server->pid(), signal);
    }
  }
  static void onCall(const char* call, void* argument) {
    auto* s = static_cast<Steps*>(argument);
    s->calls.push_back(call);
    if (++s->seen == s->at && !s->after) s->end();
  }
  static void onReturn(const char*, void* argument) {
    auto* s = static_cast<Steps*>(argument);
    if (s->seen.load() == s->at && s->after) s->end();
  }
};

// The hook counts (and ends the server at) the calls while it lives.
class HookSet {
 public:
  explicit HookSet(Steps& steps) {
    jack_step_hook_set(&Steps::onCall, &steps);
    jack_step_hook_after_set(&Steps::onReturn, &steps);
  }
  ~HookSet() {
    jack_step_hook_set(nullptr, nullptr);
    jack_step_hook_after_set(nullptr, nullptr);
  }
  HookSet(const HookSet&) = delete;
  HookSet& operator=(const HookSet&) = delete;
};

}  // namespace korvane::testing
