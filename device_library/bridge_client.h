#pragma once
// The library's end of the bridge: maps the section and control block the program made (only
// when they are this user's, mode 0600), connects the program's socket, and exchanges one
// 4-byte message each way per server block. The mappings stay for the client's life, so a
// restarted program meets the same memory.
//
// Threads: map and process on the host's audio thread; creation and destruction on its control
// thread, never during an audio call.

#include <cstdint>

#include "devices/bridge_layout.h"
#include "devices/bridge_shm.h"

namespace korvane::devlib {

class BridgeClient {
 public:
  BridgeClient();
  ~BridgeClient();
  BridgeClient(const BridgeClient&) = delete;
  BridgeClient& operator=(const BridgeClient&) = delete;

  // The section, mapping it when the program has made it; null while it has not, and while
  // another device library (a live process) holds it: then nothing is written into it, the log
  // says so once ("the device bridge is in use by process N"), and later calls try again, so
  // objects that a library which ended left behind are taken over.
  bridge::BridgeSection* map();
  // One exchange: 1 when the program processed the block, 0 when no exchange took place (not
  // mapped, not connected yet, server not running, or the program did not answer).
  int process();
  // The control block while this client holds the objects; null else.
  bridge::BridgeControl* control() const {
    return holds_ ? static_cast<bridge::BridgeControl*>(control_.address) : nullptr;
  }

 private:
  void disconnect();

  bridge::SharedMapping section_;
  bridge::SharedMapping control_;
  bool holds_ = false;         // this client's lock on the objects is taken
  bool refusalLogged_ = false;  // the objects' holder was named in the log since the last take
  int fd_ = -1;
};

}  // namespace korvane::devlib
