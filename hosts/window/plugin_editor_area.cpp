#include "hosts/window/plugin_editor_area.h"

#include <dlfcn.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>

namespace korvane {

namespace {

// The GDK calls that give a window its own X11 window, reached in the GDK library the toolkit
// loaded.
using EnsureNative = int (*)(void*);
using X11WindowId = unsigned long (*)(void*);
using RealizeWidget = void (*)(void*);
using FlushDisplays = void (*)();

}  // namespace

wxWindow* makePluginEditorArea(wxWindow* parent, int id, const wxSize& size, bool scrolled) {
  wxWindow* area = nullptr;
  if (scrolled) {
    auto* window = new wxScrolledWindow(parent, id, wxPoint(0, 30), size, wxHSCROLL | wxVSCROLL);
    window->SetScrollbars(10, 10, size.GetWidth() / 10, size.GetHeight() / 10);
    window->Scroll(0, 0);
    area = window;
  } else {
    area = new wxPanel(parent, id, wxPoint(0, 30), size, wxTAB_TRAVERSAL | wxNO_BORDER);
  }
  area->SetMinSize(size);
  return area;
}

unsigned long pluginEditorAreaWindowId(wxWindow* area) {
  static auto ensureNative =
      reinterpret_cast<EnsureNative>(dlsym(RTLD_DEFAULT, "gdk_window_ensure_native"));
  static auto windowId =
      reinterpret_cast<X11WindowId>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  static auto realize = reinterpret_cast<RealizeWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
  if (area == nullptr) return 0;
  void* gdkWindow = area->GTKGetDrawingWindow();
  if (gdkWindow == nullptr && realize != nullptr) {
    // A frame not yet mapped has no windows: realize the area (and its parents) now.
    realize(area->GetHandle());
    gdkWindow = area->GTKGetDrawingWindow();
  }
  if (gdkWindow == nullptr || ensureNative == nullptr || windowId == nullptr) return 0;
  ensureNative(gdkWindow);
  // The plug-in creates its windows on a connection of its own: the server must know this
  // window before the plug-in names it as a parent.
  static auto flush = reinterpret_cast<FlushDisplays>(dlsym(RTLD_DEFAULT, "gdk_flush"));
  if (flush != nullptr) flush();
  return windowId(gdkWindow);
}

void setPluginEditorAreaSize(wxWindow* area, int width, int height) {
  if (area == nullptr || width <= 0 || height <= 0) return;
  if (auto* scrolled = dynamic_cast<wxScrolledWindow*>(area)) {
    scrolled->SetScrollbars(10, 10, width / 10, height / 10);
  } else {
    area->SetMinSize(wxSize(width, height));
    area->SetSize(wxSize(width, height));
  }
}

}  // namespace korvane
