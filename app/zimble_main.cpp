// The program: the toolkit's entry with the application object made by the creation hook.

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/init.h>

#include "app/zimble_app.h"
#include "media/audio_library_leaks.h"

namespace {

wxAppConsole* createZimbleApp() { return new korvane::ZimbleApp; }

// Set during static initialisation, before main runs.
wxAppInitializer zimbleAppInitializer(createZimbleApp);

// Hosted plug-in editors draw into X11 windows, so GDK must use its X11 backend (XWayland under
// Wayland). The GDK library is already loaded with the toolkit; GTK is not started yet.
void selectX11Backend() {
  using AllowedBackends = void (*)(const char*);
  if (auto* allow = reinterpret_cast<AllowedBackends>(dlsym(RTLD_DEFAULT,
                                                            "gdk_set_allowed_backends"))) {
    allow("x11");
  } else {
    setenv("GDK_BACKEND", "x11", 0);
  }
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The leak checker of a sanitizer build leaves alone what the GUI libraries allocate and keep for
// the life of the process (font and MIME caches, type registrations) and RtMidi's JACK ring
// buffers, which it drops without freeing when no JACK server runs. The sanitizer's fast unwinder
// (frame pointers) ends an allocation's stack at the first library frame, as the libraries keep
// no frame pointers: GTK's allocations end in glib's allocator (g_malloc) and GObject's.
// libvorbis's own leaks on a damaged file: media/audio_library_leaks.h. libdbus keeps
// what it made looking for a session bus on a machine without one (a GUI library asks it).
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig\nleak:libgtk-3\nleak:libgdk-3\nleak:libpango\nleak:libgio-2.0\n"
         "leak:libglib-2.0\nleak:libgobject-2.0\n"
         "leak:MidiOutJack\nleak:MidiInJack\nleak:jack_ringbuffer_create\n"
         "leak:libdbus-1\n" ZIMBLE_AUDIO_LIBRARY_LEAKS;
}
#endif

// The thread checker's build leaves the GUI libraries' own threads alone, as the tests do.
#include "app/tsan_suppressions.inc"

int main(int argc, char** argv) {
  selectX11Backend();
  return wxEntry(argc, argv);
}
