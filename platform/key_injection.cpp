/*
 * Turns a virtual-key code into a keysym and delivers it either to an installed sink or, as a fake
 * key event, to the X server. The table check comes first, then the sink, and only without a sink
 * is the X connection opened. That connection and its outcome are kept for later sends and have no
 * lock, so sends must stay on one thread; the sink pointer alone is atomic.
 */
#include "platform/key_injection.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

struct VirtualKeysym {
  uint32_t virtualKey;
  KeySym keysym;
};

// Codes that are not a plain run (letters, digits, keypad digits, F keys are
// computed in keysymForVirtualKey). The three Enter keys all send 0x0D.
constexpr VirtualKeysym kNamedVirtualKeys[] = {
    {0x08, XK_BackSpace},   {0x09, XK_Tab},         {0x0D, XK_Return},
    {0x10, XK_Shift_L},     {0x11, XK_Control_L},   {0x12, XK_Alt_L},
    {0x1B, XK_Escape},      {0x20, XK_space},       {0x21, XK_Prior},
    {0x22, XK_Next},        {0x23, XK_End},         {0x24, XK_Home},
    {0x25, XK_Left},        {0x26, XK_Up},          {0x27, XK_Right},
    {0x28, XK_Down},        {0x2D, XK_Insert},      {0x2E, XK_Delete},
    {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},      {0x6D, XK_KP_Subtract},
    {0x6F, XK_KP_Divide},
};

std::atomic<KeyInjectionSink*> keySinkInUse{nullptr};

// The X connection of the sends; opened once, on the first send.
struct XTestConnection {
  bool tried = false;
  Display* display = nullptr;  // null: not usable (reported on the first send)
};

XTestConnection& xtestConnection() {
  static XTestConnection connection;
  return connection;
}

// Opens the display and checks XTest; an error line when that fails.
void openXTestConnection(XTestConnection& c, std::string& error) {
  // Set before any check, so a failed attempt is not repeated: later sends find a null display and
  // return false with an empty error.
  c.tried = true;
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') {
    error = "Key injection: no X display (DISPLAY is not set); keys are not sent";
    return;
  }
  Display* display = XOpenDisplay(name);
  if (display == nullptr) {
    error = std::string("Key injection: cannot open the X display \"") + name +
            "\"; keys are not sent";
    return;
  }
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
    XCloseDisplay(display);
    error = std::string("Key injection: the X display \"") + name +
            "\" has no XTest extension; keys are not sent";
    return;
  }
  c.display = display;
}

std::string virtualKeyHex(uint32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%02X", unsigned(code));
  return text;
}

}  // namespace

unsigned long keysymForVirtualKey(uint32_t vk) {
  // Letters map to the lowercase keysyms, so 0x43 gives XK_a + 2, which is XK_c. Shift is a key of
  // its own and is not implied. The F key run ends at 0x7C, which gives XK_F13.
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
  if (vk >= 0x60 && vk <= 0x69) return XK_KP_0 + (vk - 0x60);
  if (vk >= 0x70 && vk <= 0x7C) return XK_F1 + (vk - 0x70);
  for (const VirtualKeysym& named : kNamedVirtualKeys)
    if (named.virtualKey == vk) return named.keysym;
  return 0;
}

KeyInjectionSink* setKeyInjectionSink(KeyInjectionSink* sink) {
  return keySinkInUse.exchange(sink, std::memory_order_acq_rel);
}

bool sendVirtualKey(uint32_t virtualKey, bool down, std::string& error) {
  error.clear();
  const KeySym keysym = keysymForVirtualKey(virtualKey);
  if (keysym == 0) {
    error = "Key injection: virtual-key code " + virtualKeyHex(virtualKey) + " is not a key it sends";
    return false;
  }
  if (KeyInjectionSink* sink = keySinkInUse.load(std::memory_order_acquire)) {
    sink->keyInjected(virtualKey, down);
    return true;
  }
  XTestConnection& c = xtestConnection();
  if (!c.tried) openXTestConnection(c, error);
  if (c.display == nullptr) return false;
  // The keycode depends on the server's current keyboard mapping, so a keysym from the table may
  // still have no key there.
  const KeyCode keycode = XKeysymToKeycode(c.display, keysym);
  if (keycode == 0) {
    // XKeysymToString may return null, which must not be appended to a string.
    const char* name = XKeysymToString(keysym);
    error = "Key injection: the X display has no key for virtual-key code " + virtualKeyHex(virtualKey) +
            " (keysym " + (name != nullptr ? name : "?") + ")";
    return false;
  }
  XTestFakeKeyEvent(c.display, keycode, down ? True : False, CurrentTime);
  // Xlib buffers requests, and nothing else here uses this connection, so without the flush the
  // event could stay unsent.
  XFlush(c.display);
  return true;
}

}  // namespace platform
