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

  // The section, mapping it when the program has made it; null while it has not.
  bridge::BridgeSection* map();
  // One exchange: 1 when the program processed the block, 0 when no exchange took place (not
  // mapped, not connected yet, server not running, or the program did not answer).
  int process();
  bridge::BridgeControl* control() const {
    return static_cast<bridge::BridgeControl*>(control_.address);
  }

 private:
  void disconnect();

  bridge::SharedMapping section_;
  bridge::SharedMapping control_;
  int fd_ = -1;
};

}  // namespace korvane::devlib
