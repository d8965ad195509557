#pragma once
// Key strokes sent to the window that has the keyboard focus, named by Windows
// virtual-key codes (the codes boards and modules use for keys).
//
// On Linux the keys go to the X server named by DISPLAY through the XTest
// extension: the code becomes a keysym through a fixed table, the keysym the
// server's keycode, and the keycode one fake key event. The display is opened
// on the first send (the GUI thread sends) and kept; when there is no display
// or it lacks XTest, the first send says so once and no key is ever sent.
//
// Tests replace the X server by a sink (setKeyInjectionSink); the table check
// still applies, so a refused code is refused with or without a sink.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

// Virtual-key codes of the modifiers.
inline constexpr uint32_t kVirtualKeyShift = 0x10;
inline constexpr uint32_t kVirtualKeyControl = 0x11;
inline constexpr uint32_t kVirtualKeyAlt = 0x12;

// The X keysym for a virtual-key code; 0 when the code is not in the table.
unsigned long keysymForVirtualKey(uint32_t virtualKey);

// Sends one key down or up. GUI thread. False when nothing was sent: error then
// holds one line for the log, or stays empty when the reason (no display, no
// XTest) was reported by an earlier send.
bool sendVirtualKey(uint32_t virtualKey, bool down, std::string& error);

// Receives the keys in place of the X server.
class KeyInjectionSink {
 public:
  virtual ~KeyInjectionSink() = default;
  virtual void keyInjected(uint32_t virtualKey, bool down) = 0;
};

// Installs a sink (not owned); null goes back to the X server. Gives the previous one.
KeyInjectionSink* setKeyInjectionSink(KeyInjectionSink* sink);

// A sink that keeps every key in order; installed for its lifetime.
class RecordingKeySink : public KeyInjectionSink {
 public:
  struct Key {
    uint32_t virtualKey;
    bool down;
    bool operator==(const Key&) const = default;
  };

  RecordingKeySink() : previous_(setKeyInjectionSink(this)) {}
  ~RecordingKeySink() override { setKeyInjectionSink(previous_); }
  RecordingKeySink(const RecordingKeySink&) = delete;
  RecordingKeySink& operator=(const RecordingKeySink&) = delete;

  void keyInjected(uint32_t virtualKey, bool down) override {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.push_back({virtualKey, down});
  }
  std::vector<Key> keys() {
    std::lock_guard<std::mutex> lock(mutex_);
    return keys_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    keys_.clear();
  }

 private:
  KeyInjectionSink* previous_;
  std::mutex mutex_;
  std::vector<Key> keys_;
};

}  // namespace platform
