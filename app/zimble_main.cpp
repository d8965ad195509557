// The program: the toolkit's entry with the application object made by the creation hook.

#include <dlfcn.h>
#include <wx/app.h>
#include <wx/init.h>

#include "app/zimble_app.h"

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

int main(int argc, char** argv) {
  selectX11Backend();
  return wxEntry(argc, argv);
}
