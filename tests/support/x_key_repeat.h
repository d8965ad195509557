#pragma once
// The key repeat of the X server named by DISPLAY switched off for the life of the object, for
// tests that type with xdotool. The server repeats a key whose release comes later than its
// repeat delay (660 ms): xdotool held off the processor between a key's press and its release
// makes the program get characters nobody typed ("0.25" arrives as "0......25"). The setting
// belongs to the server, not to a connection; it is switched on again at the end. libX11 is
// loaded at run time, so test programs need not link it (nor see its macros).

#include <dlfcn.h>

namespace testenv {

class NoKeyRepeat {
 public:
  NoKeyRepeat() { ok_ = setRepeat(false); }
  ~NoKeyRepeat() {
    if (ok_) setRepeat(true);
  }
  NoKeyRepeat(const NoKeyRepeat&) = delete;
  NoKeyRepeat& operator=(const NoKeyRepeat&) = delete;

  // Whether the server took the setting.
  bool ok() const { return ok_; }

 private:
  static bool setRepeat(bool on) {
    void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr) return false;
    using OpenDisplay = void* (*)(const char*);
    using OnDisplay = int (*)(void*);
    auto open = reinterpret_cast<OpenDisplay>(::dlsym(x11, "XOpenDisplay"));
    auto change =
        reinterpret_cast<OnDisplay>(::dlsym(x11, on ? "XAutoRepeatOn" : "XAutoRepeatOff"));
    auto close = reinterpret_cast<OnDisplay>(::dlsym(x11, "XCloseDisplay"));
    bool done = false;
    if (open != nullptr && change != nullptr && close != nullptr) {
      if (void* display = open(nullptr)) {
        change(display);
        close(display);  // sends the request and waits until the server has it
        done = true;
      }
    }
    ::dlclose(x11);
    return done;
  }

  bool ok_ = false;
};

}  // namespace testenv
