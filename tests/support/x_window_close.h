#pragma once
// Closes a top-level window as a window manager's close box does: a WM_DELETE_WINDOW client
// message to the window, sent over the tests' own connection to the X server named by DISPLAY.
// The tests' private X servers run without a window manager, and xdotool's windowclose
// destroys the window instead. libX11 is loaded at run time, so test programs need not link it.

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace testenv {

// window: the X window id (as xdotool prints it). False when X or the window is unavailable.
inline bool closeWindowLikeTheUser(const std::string& window) {
  void* x11 = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return false;
  auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(::dlsym(x11, "XOpenDisplay"));
  auto internAtom =
      reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(::dlsym(x11, "XInternAtom"));
  auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(
      ::dlsym(x11, "XSendEvent"));
  auto flush = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XFlush"));
  auto closeDisplay = reinterpret_cast<int (*)(Display*)>(::dlsym(x11, "XCloseDisplay"));
  bool sent = false;
  if (openDisplay && internAtom && sendEvent && flush && closeDisplay) {
    if (Display* display = openDisplay(nullptr)) {
      XEvent event;
      std::memset(&event, 0, sizeof event);
      event.xclient.type = ClientMessage;
      event.xclient.window = Window(std::strtoul(window.c_str(), nullptr, 10));
      event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
      event.xclient.format = 32;
      event.xclient.data.l[0] = long(internAtom(display, "WM_DELETE_WINDOW", False));
      event.xclient.data.l[1] = CurrentTime;
      sent = sendEvent(display, event.xclient.window, False, NoEventMask, &event) != 0;
      flush(display);
      closeDisplay(display);
    }
  }
  ::dlclose(x11);
  return sent;
}

// The X window id of the first window whose title matches the pattern (xdotool search --name),
// waiting up to waitMs for it to appear; "" when there is none.
inline std::string windowIdTitled(const std::string& pattern, int waitMs = 5000) {
  // The toolkit's requests (a window just shown) may still sit in its connection's buffer.
  using DisplayOf = void* (*)();
  using FlushDisplay = void (*)(void*);
  auto defaultDisplay = reinterpret_cast<DisplayOf>(::dlsym(RTLD_DEFAULT, "gdk_display_get_default"));
  auto flushDisplay = reinterpret_cast<FlushDisplay>(::dlsym(RTLD_DEFAULT, "gdk_display_flush"));
  if (defaultDisplay != nullptr && flushDisplay != nullptr) {
    if (void* display = defaultDisplay()) flushDisplay(display);
  }
  std::string id;
  for (int waited = 0;; waited += 50) {
    if (FILE* p = ::popen(("xdotool search --name '" + pattern + "' 2>/dev/null | head -1").c_str(),
                          "r")) {
      char buf[64] = {};
      if (std::fgets(buf, sizeof buf, p)) id = buf;
      ::pclose(p);
    }
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
    if (!id.empty() || waited >= waitMs) return id;
    ::usleep(50 * 1000);
  }
}

// The close box of the window titled exactly `title`.
inline bool closeWindowTitled(const std::string& title) {
  const std::string id = windowIdTitled("^" + title + "$");
  return !id.empty() && closeWindowLikeTheUser(id);
}

}  // namespace testenv

// Xlib's short macros would rename words of the sources compiled after this one (unity batches).
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef Always
#undef Above
#undef Below
#undef CurrentTime
#undef DestroyAll
#undef KeyPress
#undef KeyRelease
#undef FocusIn
#undef FocusOut
