#include "hosts/vst2/vst2_editor_gui.h"

#include <dlfcn.h>
#include <wx/panel.h>
#include <wx/scrolwin.h>
#include <wx/sizer.h>

#include "model/parameter.h"
#include "model/zimble_context.h"

namespace korvane {

using namespace pluginwindow;

namespace {

constexpr int kEditorAreaId = 206;
constexpr int kLargestEditorSide = 5280;
constexpr int kDefaultEditorSide = 400;

int editorSide(int pixels) {
  return pixels <= 0 || pixels > kLargestEditorSide ? kDefaultEditorSide : pixels;
}

// The GDK calls that give a window its own X11 window, reached in the GDK library the toolkit
// loaded.
using EnsureNative = int (*)(void*);
using X11WindowId = unsigned long (*)(void*);
using RealizeWidget = void (*)(void*);
using FlushDisplays = void (*)();

}  // namespace

wxSize editorAreaSize(const vst2::ERect* rect) {
  if (rect == nullptr) return wxSize(kDefaultEditorSide, kDefaultEditorSide);
  return wxSize(editorSide(rect->right - rect->left), editorSide(rect->bottom - rect->top));
}

VSTGui::VSTGui(ZimbleVST* owner, wxWindow* parent, const wxString& title,
               const wxPoint& position, const wxSize& size, long style, bool useScrolledWindow)
    : wxFrame(parent, wxID_ANY, title, position, size, style), module(owner) {
  SetId(kFrameId);
  Bind(wxEVT_MOVE, &VSTGui::OnMove, this);
  auto* sizer = new wxFlexGridSizer(1);
  sizer->AddGrowableCol(0);
  sizer->AddGrowableRow(2);
  if (useScrolledWindow) {
    auto* scrolled = new wxScrolledWindow(this, kEditorAreaId, wxPoint(0, 30), size,
                                          wxHSCROLL | wxVSCROLL);
    scrolled->SetScrollbars(10, 10, size.GetWidth() / 10, size.GetHeight() / 10);
    scrolled->Scroll(0, 0);
    area = scrolled;
  } else {
    area = new wxPanel(this, kEditorAreaId, wxPoint(0, 30), size, wxTAB_TRAVERSAL | wxNO_BORDER);
  }
  area->SetMinSize(size);
  bars.build(this, module, this, kProgramBarId, kModuleBarId, 150);
  Bind(wxEVT_MENU, &VSTGui::OnCommand, this);
  Bind(wxEVT_CHOICE, &VSTGui::OnCommand, this);
  sizer->Add(bars.programBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(bars.moduleBar, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  sizer->Add(area, 0, wxEXPAND | wxALIGN_CENTER_VERTICAL, 0);
  CreateStatusBar(1, 0);
  SetSizer(sizer);
  sizer->Fit(this);
}

VSTGui::~VSTGui() {
  if (ZimbleContext* c = module->getContext()) c->removeGuiIdleListener(this);
  Unbind(wxEVT_MOVE, &VSTGui::OnMove, this);
  module->editorWindowDestroyed();
}

unsigned long VSTGui::editorAreaWindowId() {
  static auto ensureNative =
      reinterpret_cast<EnsureNative>(dlsym(RTLD_DEFAULT, "gdk_window_ensure_native"));
  static auto windowId =
      reinterpret_cast<X11WindowId>(dlsym(RTLD_DEFAULT, "gdk_x11_window_get_xid"));
  static auto realize = reinterpret_cast<RealizeWidget>(dlsym(RTLD_DEFAULT, "gtk_widget_realize"));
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

int32_t VSTGui::width() { return GetRect().GetWidth(); }
int32_t VSTGui::height() { return GetRect().GetHeight(); }
int32_t VSTGui::x() { return GetRect().GetX(); }
int32_t VSTGui::y() { return GetRect().GetY(); }

bool VSTGui::setGeometry(const WindowRect& rect) {
  if (!ZimbleGeometryGUI::setGeometry(rect)) return false;
  SetSize(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(rect.width),
          static_cast<int>(rect.height));
  return true;
}

void VSTGui::show(bool visible) {
  Show(visible);
  if (visible) {
    Raise();
    SetFocus();
    area->SetFocus();
  }
  shown = visible;
}

void VSTGui::parameterChanged(int32_t id) {
  if (!changedMutex.tryLock()) return;
  changedIds.insert(id);
  changedMutex.unlock();
}

void VSTGui::onGuiIdle(double) {
  std::set<int32_t> ids;
  if (!changedMutex.tryLock()) return;
  ids.swap(changedIds);
  changedMutex.unlock();
  for (int32_t id : ids) bars.showBarParameter(module, id);
}

void VSTGui::OnCommand(wxCommandEvent& event) {
  Parameter* touched = nullptr;
  if (!bars.runCommand(module, this, event.GetId(), touched)) event.Skip();
}

void VSTGui::OnMove(wxMoveEvent& event) {
  WindowRect rect = module->getGUIRect();
  const wxPoint at = GetPosition();
  rect.x = static_cast<float>(at.x);
  rect.y = static_cast<float>(at.y);
  module->setGUIRect(rect);
  event.Skip();
}

}  // namespace korvane
