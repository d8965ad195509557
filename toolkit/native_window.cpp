#include "toolkit/native_window.h"

#include <cairo.h>
#include <dlfcn.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/icon.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/window.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/log.h"
#include "toolkit/drag_drop.h"
#include "toolkit/frame.h"
#include "toolkit/option_menu.h"
#include "toolkit/present_pointer.h"
#include "toolkit/render_target.h"
#include "toolkit/text_conversion.h"

namespace VSTGUI {

namespace {

// wx reserves ids near 5000 for stock items; popup commands stay clear.
constexpr int kMenuIdBase = 20000;

class WxWindow;

// Text from wx as UTF-8; false (and an error line) when it does not convert.
bool utf8FromWx(const wxString& text, std::string& out, const char* what) {
  if (wideToUtf8(text.ToStdWstring(), out)) return true;
  korvane::logErrorf("%s is not valid Unicode; skipped", what);
  return false;
}

wxString wxFromUtf8(const std::string& text) { return wxString::FromUTF8(text.c_str()); }

int32_t buttonsOf(const wxMouseEvent& e) {
  int32_t b = 0;
  if (e.LeftIsDown()) b |= kLButton;
  if (e.MiddleIsDown()) b |= kMButton;
  if (e.RightIsDown()) b |= kRButton;
  if (e.Aux1IsDown()) b |= kButton4;
  if (e.Aux2IsDown()) b |= kButton5;
  if (e.ShiftDown()) b |= kShift;
  if (e.ControlDown()) b |= kControl;
  if (e.AltDown()) b |= kAlt;
  return b;
}

// The button an event is about.
int32_t eventButton(const wxMouseEvent& e) {
  switch (e.GetButton()) {
    case wxMOUSE_BTN_LEFT:
      return kLButton;
    case wxMOUSE_BTN_MIDDLE:
      return kMButton;
    case wxMOUSE_BTN_RIGHT:
      return kRButton;
    case wxMOUSE_BTN_AUX1:
      return kButton4;
    case wxMOUSE_BTN_AUX2:
      return kButton5;
    default:
      return 0;
  }
}

constexpr int32_t kAnyButton = kLButton | kMButton | kRButton | kButton4 | kButton5;

// The frame's child window.
class FrameCanvas : public wxWindow {
 public:
  FrameCanvas(wxWindow* parent, WxWindow* owner, CFrame* frame, int w, int h);
  ~FrameCanvas() override;
  void detachOwner() { owner = nullptr; }

 private:
  void onPaint(wxPaintEvent&);
  void onMouse(wxMouseEvent& e);
  void onWheel(wxMouseEvent& e);
  void onLeave(wxMouseEvent& e);
  void onKey(wxKeyEvent& e);
  void onCaptureLost(wxMouseCaptureLostEvent&) {}

  WxWindow* owner;
  CFrame* frame;
};

// A text edit placed over a view.
class WxTextEdit : public INativeTextEdit {
 public:
  WxTextEdit(wxWindow* parent, const TextEditSetup& setup, INativeTextEditClient* client);
  ~WxTextEdit() override;
  bool getText(std::string& out) override;
  void setPixelRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    if (ctrl) ctrl->SetSize(x, y, w, h);
  }
  void setShown(bool shown) override {
    if (ctrl) ctrl->Show(shown);
  }
  void detach() override { client = nullptr; }

 private:
  void onKey(wxKeyEvent& e);
  void onTextChanged(wxCommandEvent& e);
  void onFocusLost(wxFocusEvent& e);
  wxTextCtrl* ctrl = nullptr;
  INativeTextEditClient* client;
  bool multiLine = false;
  // Cleared when the edit is destroyed: a handler that may close it keeps a copy to know.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// A drag source whose drag icon is the toolkit's drag image. wx draws its
// icon window only when GTK reports a configure event for it, which not
// every X server does; so, once the drag runs, the image is handed to GTK
// itself (looked up at run time: no GTK headers are needed), which draws
// it. The wx icon remains where GTK cannot be reached.
class ImageDropSource : public wxDropSource {
 public:
  ImageDropSource(wxDataObject& data, wxWindow* window, const wxIcon& icon, const DragImage& image)
      : wxDropSource(data, window, icon, icon, icon), image(image) {}

  wxDragResult DoDragDrop(int flags) override {
    if (!image.empty()) idleSource = g_idle_add(&ImageDropSource::showImage, this);
    const wxDragResult result = wxDropSource::DoDragDrop(flags);
    if (idleSource) g_source_remove(idleSource);
    idleSource = 0;
    return result;
  }

 private:
  static gboolean showImage(gpointer self) {
    auto* source = static_cast<ImageDropSource*>(self);
    source->idleSource = 0;
    using SetIconSurface = void (*)(GdkDragContext*, cairo_surface_t*);
    static const auto setIconSurface =
        reinterpret_cast<SetIconSurface>(dlsym(RTLD_DEFAULT, "gtk_drag_set_icon_surface"));
    if (!setIconSurface || !source->m_dragContext || !source->m_waiting) return G_SOURCE_REMOVE;
    const DragImage& image = source->image;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
      unsigned char* data = cairo_image_surface_get_data(surface);
      const int stride = cairo_image_surface_get_stride(surface);
      for (int y = 0; y < image.height; ++y)
        std::copy_n(image.pixels.data() + size_t(y) * image.width, image.width,
                    reinterpret_cast<uint32_t*>(data + y * stride));
      cairo_surface_mark_dirty(surface);
      // The pointer sits at the image's top-left corner (device offset 0, 0).
      setIconSurface(source->m_dragContext, surface);
    }
    cairo_surface_destroy(surface);
    return G_SOURCE_REMOVE;
  }

  DragImage image;
  guint idleSource = 0;
};

// Hands wx drops to the toolkit's drop target.
class WxDropTargetAdapter : public wxDropTarget {
 public:
  WxDropTargetAdapter(CDropTarget* target, FrameCanvas* canvas);
  wxDragResult OnEnter(wxCoord x, wxCoord y, wxDragResult def) override;
  wxDragResult OnDragOver(wxCoord x, wxCoord y, wxDragResult def) override;
  void OnLeave() override { target->dragLeave(); }
  bool OnDrop(wxCoord, wxCoord) override { return true; }
  wxDragResult OnData(wxCoord x, wxCoord y, wxDragResult def) override;

 private:
  int32_t allowedEffects();
  static int32_t keyState() {
    return wxGetMouseState().ControlDown() ? CDropTarget::kKeyControl : 0;
  }
  static wxDragResult toWx(int32_t effect) {
    return effect == kDropCopy ? wxDragCopy : effect == kDropMove ? wxDragMove : wxDragNone;
  }
  void offeredFormats();

  // The pointer in the window (the drop's own coordinates are not always
  // filled in).
  CPoint pointer() const {
    const wxPoint p = canvas->ScreenToClient(wxGetMousePosition());
    return CPoint(p.x, p.y);
  }

  CDropTarget* target;
  FrameCanvas* canvas;
  wxDataObjectComposite* composite;
  wxFileDataObject* files;
  wxTextDataObject* text;
  DragDataObject data;
};

class WxWindow : public IPlatformWindow {
 public:
  WxWindow(wxWindow* parent, CFrame* frame, int w, int h) {
    canvas = new FrameCanvas(parent, this, frame, w, h);
  }
  ~WxWindow() override {
    if (canvas) {
      canvas->detachOwner();
      if (canvas->HasCapture()) canvas->ReleaseMouse();
      canvas->Destroy();
    }
  }
  void canvasGone() { canvas = nullptr; }
  double getDeviceScale() override {
    const double factor = canvas != nullptr ? canvas->GetContentScaleFactor() : 1.0;
    return factor > 1.0 ? factor : 1.0;
  }
  FrameCanvas* getCanvas() const { return canvas; }

  void* getNativeHandle() override { return canvas; }
  void invalidatePixels(int32_t l, int32_t t, int32_t r, int32_t b) override {
    if (canvas && r > l && b > t) canvas->RefreshRect(wxRect(l, t, r - l, b - t), false);
  }
  void resizePixels(int32_t w, int32_t h) override {
    if (canvas) canvas->SetSize(w, h);
  }
  CPoint getScreenOrigin() override {
    if (!canvas) return CPoint();
    const wxPoint p = canvas->GetScreenPosition();
    return CPoint(p.x, p.y);
  }
  CPoint getMouseLocation() override {
    const wxPoint m = wxGetMousePosition();
    const CPoint o = getScreenOrigin();
    return CPoint(m.x - o.x, m.y - o.y);
  }
  int32_t getMouseButtons() override {
    const wxMouseState s = wxGetMouseState();
    int32_t b = 0;
    if (s.LeftIsDown()) b |= kLButton;
    if (s.MiddleIsDown()) b |= kMButton;
    if (s.RightIsDown()) b |= kRButton;
    if (s.ShiftDown()) b |= kShift;
    if (s.ControlDown()) b |= kControl;
    if (s.AltDown()) b |= kAlt;
    return b;
  }
  void setCursor(int32_t type) override {
    if (!canvas) return;
    wxStockCursor stock = wxCURSOR_ARROW;
    switch (type) {
      case kCursorWait:
        stock = wxCURSOR_WAIT;
        break;
      case kCursorHSize:
        stock = wxCURSOR_SIZEWE;
        break;
      case kCursorVSize:
        stock = wxCURSOR_SIZENS;
        break;
      case kCursorSizeAll:
        stock = wxCURSOR_SIZING;
        break;
      case kCursorNESWSize:
        stock = wxCURSOR_SIZENESW;
        break;
      case kCursorNWSESize:
        stock = wxCURSOR_SIZENWSE;
        break;
      case kCursorNotAllowed:
        stock = wxCURSOR_NO_ENTRY;
        break;
      case kCursorHand:
      case kCursorHand2:
        stock = wxCURSOR_HAND;
        break;
      default:
        break;
    }
    canvas->SetCursor(wxCursor(stock));
  }
  void captureMouse() override {
    if (canvas && !canvas->HasCapture()) canvas->CaptureMouse();
  }
  void releaseMouse() override {
    if (canvas && canvas->HasCapture()) canvas->ReleaseMouse();
  }
  void setKeyboardFocus() override {
    if (canvas) canvas->SetFocus();
  }
  bool getParentRect(CRect& out) override {
    if (!canvas || !canvas->GetParent()) return false;
    wxWindow* parent = canvas->GetParent();
    const wxPoint p = parent->GetPosition();
    const wxSize s = parent->GetSize();
    out = CRect(p.x, p.y, p.x + s.x, p.y + s.y);
    return true;
  }
  bool getPosition(CPoint& out) override {
    if (!canvas) return false;
    wxWindow* w = canvas;
    const wxSize own = canvas->GetSize();
    while (!w->IsTopLevel() && w->GetParent()) {
      const wxSize ps = w->GetParent()->GetSize();
      if (std::abs(ps.x - own.x) > 60 || std::abs(ps.y - own.y) > 60) break;
      w = w->GetParent();
    }
    const wxPoint p = w->GetPosition();
    out = CPoint(p.x, p.y);
    return true;
  }
  int32_t popupMenu(const PopupMenuModel& model, int32_t x, int32_t y, bool) override {
    if (!canvas) return -1;
    wxMenu* menu = buildMenu(model);
    const int id =
        canvas->GetPopupMenuSelectionFromUser(*menu, canvas->ScreenToClient(wxPoint(x, y)));
    delete menu;
    return id == wxID_NONE || id < kMenuIdBase ? -1 : id - kMenuIdBase;
  }
  std::unique_ptr<INativeTextEdit> createTextEdit(const TextEditSetup& setup,
                                                  INativeTextEditClient* client) override {
    if (!canvas) return nullptr;
    return std::make_unique<WxTextEdit>(canvas, setup, client);
  }
  bool setDropTarget(CDropTarget* target) override {
    if (!canvas) return false;
    canvas->SetDropTarget(target ? new WxDropTargetAdapter(target, canvas) : nullptr);
    return true;
  }
  int32_t doDragDrop(const DragPayload& payload, int32_t allowed) override {
    if (!canvas) return kDropNone;
    wxDataObject* object = nullptr;
    if (payload.fileMode) {
      auto* f = new wxFileDataObject;
      for (const std::string& path : payload.files) f->AddFile(wxFromUtf8(path));
      object = f;
    } else {
      object = new wxTextDataObject(wxFromUtf8(payload.text));
    }
    // The drag image follows the pointer as the drag icon for every effect.
    const wxIcon icon = dragIcon(payload.image);
    ImageDropSource source(*object, canvas, icon, payload.image);
    const int flags = (allowed & kDropMove) ? wxDrag_AllowMove : wxDrag_CopyOnly;
    const wxDragResult result = source.DoDragDrop(flags);
    delete object;
    switch (result) {
      case wxDragCopy:
        return kDropCopy;
      case wxDragMove:
        return kDropMove;
      case wxDragLink:
        return kDropLink;
      default:
        return kDropNone;
    }
  }

 private:
  static wxIcon dragIcon(const DragImage& image) {
    wxIcon icon;
    if (image.empty()) return icon;
    wxImage picture(image.width, image.height, false);
    unsigned char* rgb = picture.GetData();
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      const uint32_t p = image.pixels[i];
      rgb[3 * i] = (p >> 16) & 0xff;
      rgb[3 * i + 1] = (p >> 8) & 0xff;
      rgb[3 * i + 2] = p & 0xff;
    }
    icon.CopyFromBitmap(wxBitmap(picture));
    return icon;
  }
  static wxString menuTitle(const std::string& title) {
    wxString t = wxFromUtf8(title);
    t.Replace("&", "&&");
    t.Replace("\t", " ");
    return t;
  }
  // Column breaks: wx's GTK menus ignore Break(), but a GTK menu lays its
  // items out in a table when told where each goes (keyboard navigation
  // then moves between columns too).
  static void placeInColumns(wxMenu* menu, const PopupMenuModel& model) {
    const std::vector<PopupMenuCell> cells = popupMenuColumns(model);
    if (cells.empty() || cells.back().column == 0) return;
    using Children = GList* (*)(void*);
    using Attach = void (*)(void*, void*, unsigned, unsigned, unsigned, unsigned);
    static const auto children =
        reinterpret_cast<Children>(dlsym(RTLD_DEFAULT, "gtk_container_get_children"));
    static const auto attach = reinterpret_cast<Attach>(dlsym(RTLD_DEFAULT, "gtk_menu_attach"));
    if (!children || !attach || !menu->m_menu) return;
    GList* items = children(menu->m_menu);
    // Only when the GTK menu holds exactly the model's items, in order.
    if (g_list_length(items) == cells.size()) {
      size_t i = 0;
      for (GList* l = items; l; l = l->next, ++i) {
        const PopupMenuCell& c = cells[i];
        attach(menu->m_menu, l->data, unsigned(c.column), unsigned(c.column + 1), unsigned(c.row),
               unsigned(c.row + 1));
      }
    }
    g_list_free(items);
  }
  wxMenu* buildMenu(const PopupMenuModel& model) {
    auto* menu = new wxMenu;
    for (const PopupMenuItem& item : model.items) {
      if (item.separator) {
        menu->AppendSeparator();
      } else if (item.submenu) {
        // GTK cannot check a submenu entry: the glyph stands in for it.
        menu->AppendSubMenu(buildMenu(*item.submenu), menuTitle(popupMenuTitle(item)));
      } else {
        const int id = kMenuIdBase + item.command;
        wxMenuItem* entry = item.checked ? menu->AppendCheckItem(id, menuTitle(item.title))
                                         : menu->Append(id, menuTitle(item.title));
        if (item.checked) entry->Check(true);
        if (item.grayed || item.disabled) entry->Enable(false);
      }
    }
    placeInColumns(menu, model);
    return menu;
  }

  FrameCanvas* canvas = nullptr;
};

// ---- FrameCanvas ----

FrameCanvas::FrameCanvas(wxWindow* parent, WxWindow* o, CFrame* f, int w, int h)
    : wxWindow(parent, wxID_ANY, wxPoint(0, 0), wxSize(w, h), wxWANTS_CHARS | wxCLIP_CHILDREN,
               "KorvaneXMLGUI"),
      owner(o),
      frame(f) {
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &FrameCanvas::onPaint, this);
  for (auto type : {wxEVT_LEFT_DOWN, wxEVT_RIGHT_DOWN, wxEVT_MIDDLE_DOWN, wxEVT_AUX1_DOWN,
                    wxEVT_AUX2_DOWN, wxEVT_LEFT_DCLICK, wxEVT_RIGHT_DCLICK, wxEVT_MIDDLE_DCLICK,
                    wxEVT_AUX1_DCLICK, wxEVT_AUX2_DCLICK, wxEVT_LEFT_UP, wxEVT_RIGHT_UP,
                    wxEVT_MIDDLE_UP, wxEVT_AUX1_UP, wxEVT_AUX2_UP, wxEVT_MOTION})
    Bind(type, &FrameCanvas::onMouse, this);
  Bind(wxEVT_MOUSEWHEEL, &FrameCanvas::onWheel, this);
  Bind(wxEVT_LEAVE_WINDOW, &FrameCanvas::onLeave, this);
  Bind(wxEVT_KEY_DOWN, &FrameCanvas::onKey, this);
  Bind(wxEVT_KEY_UP, &FrameCanvas::onKey, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &FrameCanvas::onCaptureLost, this);
}

FrameCanvas::~FrameCanvas() {
  if (owner) {
    owner->canvasGone();
    frame->handleWindowDestroyed();
  }
}

void FrameCanvas::onPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  if (!owner) return;
  std::vector<CRect> rects;
  for (wxRegionIterator it(GetUpdateRegion()); it; ++it) {
    const wxRect r = it.GetRect();
    rects.emplace_back(r.x, r.y, r.x + r.width, r.y + r.height);
  }
  const wxRect box = GetUpdateRegion().GetBox();
  frame->handlePaint(rects, CRect(box.x, box.y, box.x + box.width, box.y + box.height));
  RenderTarget* target = frame->getRenderTarget();
  auto* cr = static_cast<cairo_t*>(dc.GetImpl() ? dc.GetImpl()->GetCairoContext() : nullptr);
  if (!target || !target->getSurface() || !cr) return;
  cairo_save(cr);
  for (const CRect& r : rects) cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
  cairo_clip(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, target->getSurface(), 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void FrameCanvas::onMouse(wxMouseEvent& e) {
  if (!owner) return;
  const CPoint pixel(e.GetX(), e.GetY());
  const wxEventType type = e.GetEventType();
  int32_t buttons = buttonsOf(e);
  if (type == wxEVT_MOTION) {
    // In a drag, the move goes where the pointer is now, which a later move held back may have
    // changed (see present_pointer.h).
    const wxPoint at = HasCapture() ? korvane::presentPointerIn(*this) : e.GetPosition();
    frame->handleMouseMoved(CPoint(at.x, at.y), buttons);
  } else if (e.ButtonUp()) {
    if (!(buttons & kAnyButton)) buttons |= eventButton(e);
    frame->handleMouseUp(pixel, buttons);
  } else {
    buttons |= eventButton(e);
    const int32_t held = buttons;
    if (e.ButtonDClick()) buttons |= kDoubleClick;
    frame->handleMouseDown(pixel, buttons);
    // A drag began: the pointer may have moved on before the press was handled, with no move
    // event to come for it.
    if (owner && HasCapture()) {
      const wxPoint now = korvane::presentPointerIn(*this);
      if (now != e.GetPosition()) frame->handleMouseMoved(CPoint(now.x, now.y), held);
    }
  }
}

void FrameCanvas::onWheel(wxMouseEvent& e) {
  if (!owner || e.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL) {
    e.Skip();
    return;
  }
  int32_t modifiers = 0;
  if (e.ShiftDown()) modifiers |= kShift;
  if (e.ControlDown()) modifiers |= kControl;
  if (e.AltDown()) modifiers |= kAlt;
  const int delta = e.GetWheelDelta() > 0 ? e.GetWheelDelta() : 120;
  // Whole notches only: a partial notch gives 0.
  const float distance = float(e.GetWheelRotation() / delta);
  frame->handleWheel(CPoint(e.GetX(), e.GetY()), distance, modifiers);
  if (!frame->getKeepWheelMessages()) e.Skip();
}

void FrameCanvas::onLeave(wxMouseEvent& e) {
  if (owner) frame->handleMouseLeave();
  e.Skip();
}

void FrameCanvas::onKey(wxKeyEvent& e) {
  if (owner) {
    const int32_t virt = toolkitKeyFromWx(e.GetKeyCode());
    int32_t modifiers = 0;
    if (e.ShiftDown()) modifiers |= kModifierShift;
    if (e.AltDown()) modifiers |= kModifierAlternate;
    if (e.MetaDown()) modifiers |= kModifierCommand;
    if (e.ControlDown()) modifiers |= kModifierControl;
    // A key a view used goes no further: left to the window system, an arrow would also move
    // the keyboard focus to the next window.
    if (frame->handleKey(e.GetEventType() == wxEVT_KEY_DOWN, virt, e.GetKeyCode(), modifiers) != -1)
      return;
  }
  e.Skip();
}

// ---- WxTextEdit ----

WxTextEdit::WxTextEdit(wxWindow* parent, const TextEditSetup& setup, INativeTextEditClient* c)
    : client(c), multiLine(setup.multiLine) {
  long style = wxTE_PROCESS_ENTER | wxTE_PROCESS_TAB | wxBORDER_NONE;
  if (setup.multiLine) style |= wxTE_MULTILINE;
  if (setup.readOnly) style |= wxTE_READONLY;
  if (setup.richEdit) style |= wxTE_RICH2;
  if (setup.alignment == 2)
    style |= wxTE_RIGHT;
  else if (setup.alignment != 0)
    style |= wxTE_CENTRE;
  ctrl = new wxTextCtrl(parent, wxID_ANY, wxFromUtf8(setup.text), wxPoint(setup.x, setup.y),
                        wxSize(setup.width, setup.height), style);
  const int pixels = std::max(6, int(setup.fontHeight));
  ctrl->SetFont(wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS)));
  ctrl->SetForegroundColour(
      wxColour(setup.fontColor.red, setup.fontColor.green, setup.fontColor.blue));
  ctrl->SetBackgroundColour(
      wxColour(setup.backColor.red, setup.backColor.green, setup.backColor.blue));
  if (!setup.multiLine && setup.maxLength > 0) ctrl->SetMaxLength(setup.maxLength);
  if (setup.selectionStart >= 0)
    ctrl->SetSelection(setup.selectionStart, setup.selectionEnd);
  else
    ctrl->SetInsertionPointEnd();
  ctrl->Bind(wxEVT_KEY_DOWN, &WxTextEdit::onKey, this);
  ctrl->Bind(wxEVT_TEXT, &WxTextEdit::onTextChanged, this);
  ctrl->Bind(wxEVT_KILL_FOCUS, &WxTextEdit::onFocusLost, this);
  ctrl->SetFocus();
}

void WxTextEdit::onTextChanged(wxCommandEvent& e) {
  std::string text;
  if (client && utf8FromWx(ctrl->GetValue(), text, "Edited text")) client->nativeTextChanged(text);
  e.Skip();
}

void WxTextEdit::onFocusLost(wxFocusEvent& e) {
  const std::shared_ptr<bool> stillAlive = alive;
  if (INativeTextEditClient* c2 = client) c2->nativeFocusLost();
  // Closing destroys this edit: nothing of it is touched afterwards. The event then counts
  // as handled, so the toolkit stops searching the control's handlers at once: the edit took
  // its own handlers off the control, and the control, being hidden, has already tidied its
  // handler list under that search.
  if (!*stillAlive) return;
  e.Skip();
}

WxTextEdit::~WxTextEdit() {
  *alive = false;
  client = nullptr;
  if (ctrl) {
    // The control outlives this edit until it is destroyed, and hiding it below loses the
    // focus: none of its handlers may reach this edit any more.
    ctrl->Unbind(wxEVT_KEY_DOWN, &WxTextEdit::onKey, this);
    ctrl->Unbind(wxEVT_TEXT, &WxTextEdit::onTextChanged, this);
    ctrl->Unbind(wxEVT_KILL_FOCUS, &WxTextEdit::onFocusLost, this);
    // An edit ended by its keys (Enter, Escape) holds the keyboard: the frame's window below
    // takes it back, so the window's keys and shortcuts still arrive.
    const bool hadKeyboard = wxWindow::FindFocus() == ctrl;
    ctrl->Hide();
    if (hadKeyboard && ctrl->GetParent() != nullptr) ctrl->GetParent()->SetFocus();
    // The control may be inside one of its own event handlers.
    if (wxTheApp)
      wxTheApp->ScheduleForDestruction(ctrl);
    else
      ctrl->Destroy();
    ctrl = nullptr;
  }
}

bool WxTextEdit::getText(std::string& out) {
  return ctrl && utf8FromWx(ctrl->GetValue(), out, "Edited text");
}

void WxTextEdit::onKey(wxKeyEvent& e) {
  const int code = e.GetKeyCode();
  int32_t virt = 0;
  if (code == WXK_RETURN || code == WXK_NUMPAD_ENTER)
    virt = VKEY_RETURN;
  else if (code == WXK_ESCAPE)
    virt = VKEY_ESCAPE;
  else if (code == WXK_TAB)
    virt = VKEY_TAB;
  INativeTextEditClient* c = client;
  if (virt && c && c->nativeKeyDown(virt, e.ShiftDown())) return;  // the edit may be gone
  // A one-line entry has no use for Up and Down; left to GTK they move the keyboard focus to
  // another window, which ends the edit and hands the following keys to that window.
  if (!multiLine && (code == WXK_UP || code == WXK_DOWN || code == WXK_NUMPAD_UP ||
                     code == WXK_NUMPAD_DOWN))
    return;
  e.Skip();
}

// ---- WxDropTargetAdapter ----

WxDropTargetAdapter::WxDropTargetAdapter(CDropTarget* t, FrameCanvas* c) : target(t), canvas(c) {
  composite = new wxDataObjectComposite;
  files = new wxFileDataObject;
  text = new wxTextDataObject;
  composite->Add(files, true);
  composite->Add(text);
  SetDataObject(composite);
}

int32_t WxDropTargetAdapter::allowedEffects() {
  // The source's actions, from GDK (loaded with wx; looked up at run time so
  // that no GTK headers are needed).
  using ActionsFn = int (*)(GdkDragContext*);
  static const auto actionsOf =
      reinterpret_cast<ActionsFn>(dlsym(RTLD_DEFAULT, "gdk_drag_context_get_actions"));
  if (!m_dragContext || !actionsOf) return kDropCopy | kDropMove;
  const int actions = actionsOf(m_dragContext);
  constexpr int kGdkCopy = 1 << 1, kGdkMove = 1 << 2, kGdkLink = 1 << 3;
  int32_t allowed = 0;
  if (actions & kGdkCopy) allowed |= kDropCopy;
  if (actions & kGdkMove) allowed |= kDropMove;
  if (actions & kGdkLink) allowed |= kDropLink;
  return allowed;
}

void WxDropTargetAdapter::offeredFormats() {
  data = DragDataObject();
  const wxDataFormat format = GetMatchingPair();
  if (format == wxDF_FILENAME) {
    data.hasFiles = true;
  } else if (format == wxDF_UNICODETEXT || format == wxDF_TEXT) {
    data.hasUnicodeText = true;
  }
}

wxDragResult WxDropTargetAdapter::OnEnter(wxCoord x, wxCoord y, wxDragResult) {
  offeredFormats();
  return toWx(target->dragEnter(&data, keyState(), CPoint(x, y), allowedEffects()));
}

wxDragResult WxDropTargetAdapter::OnDragOver(wxCoord x, wxCoord y, wxDragResult) {
  if (!currentDrag()) return wxDragNone;
  return toWx(target->dragOver(keyState(), CPoint(x, y), allowedEffects()));
}

wxDragResult WxDropTargetAdapter::OnData(wxCoord x, wxCoord y, wxDragResult def) {
  if (!GetData()) {
    target->dragLeave();
    return wxDragNone;
  }
  data = DragDataObject();
  if (composite->GetReceivedFormat() == wxDF_FILENAME) {
    data.hasFiles = true;
    for (const wxString& f : files->GetFilenames()) data.files.push_back(f.ToStdWstring());
  } else {
    data.hasUnicodeText = true;
    data.text = text->GetText().ToStdWstring();
  }
  (void)x;
  (void)y;
  // GTK sends the leave before the drop: the drag is entered again with
  // its data, so that the drop finds it.
  if (!currentDrag()) target->dragEnter(&data, keyState(), pointer(), allowedEffects());
  target->drop(&data, keyState(), pointer(), allowedEffects());
  return def;
}

}  // namespace

std::unique_ptr<IPlatformWindow> WxParent::createFrameWindow(CFrame* frame, int32_t w, int32_t h) {
  if (!parent || !wxTheApp) return nullptr;
  return std::make_unique<WxWindow>(parent, frame, w, h);
}

wxWindow* wxWindowOf(CFrame* frame) {
  auto* window = frame ? dynamic_cast<WxWindow*>(frame->getPlatformWindow()) : nullptr;
  return window ? window->getCanvas() : nullptr;
}

int32_t toolkitKeyFromWx(int32_t code) {
  if (code >= WXK_NUMPAD0 && code <= WXK_NUMPAD9) return VKEY_NUMPAD0 + (code - WXK_NUMPAD0);
  if (code >= WXK_F1 && code <= WXK_F12) return VKEY_F1 + (code - WXK_F1);
  switch (code) {
    case WXK_BACK:
      return VKEY_BACK;
    case WXK_TAB:
    case WXK_NUMPAD_TAB:
      return VKEY_TAB;
    case WXK_CLEAR:
      return VKEY_CLEAR;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
      return VKEY_RETURN;
    case WXK_PAUSE:
      return VKEY_PAUSE;
    case WXK_ESCAPE:
      return VKEY_ESCAPE;
    case WXK_SPACE:
    case WXK_NUMPAD_SPACE:
      return VKEY_SPACE;
    case WXK_END:
    case WXK_NUMPAD_END:
      return VKEY_END;
    case WXK_HOME:
    case WXK_NUMPAD_HOME:
      return VKEY_HOME;
    case WXK_LEFT:
    case WXK_NUMPAD_LEFT:
      return VKEY_LEFT;
    case WXK_UP:
    case WXK_NUMPAD_UP:
      return VKEY_UP;
    case WXK_RIGHT:
    case WXK_NUMPAD_RIGHT:
      return VKEY_RIGHT;
    case WXK_DOWN:
    case WXK_NUMPAD_DOWN:
      return VKEY_DOWN;
    case WXK_PAGEUP:
    case WXK_NUMPAD_PAGEUP:
      return VKEY_PAGEUP;
    case WXK_PAGEDOWN:
    case WXK_NUMPAD_PAGEDOWN:
      return VKEY_PAGEDOWN;
    case WXK_SELECT:
      return VKEY_SELECT;
    case WXK_PRINT:
      return VKEY_PRINT;
    case WXK_SNAPSHOT:
      return VKEY_SNAPSHOT;
    case WXK_INSERT:
    case WXK_NUMPAD_INSERT:
      return VKEY_INSERT;
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE:
      return VKEY_DELETE;
    case WXK_HELP:
      return VKEY_HELP;
    case WXK_MULTIPLY:
    case WXK_NUMPAD_MULTIPLY:
      return VKEY_MULTIPLY;
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
      return VKEY_ADD;
    case WXK_SEPARATOR:
    case WXK_NUMPAD_SEPARATOR:
      return VKEY_SEPARATOR;
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
      return VKEY_SUBTRACT;
    case WXK_DECIMAL:
    case WXK_NUMPAD_DECIMAL:
      return VKEY_DECIMAL;
    case WXK_DIVIDE:
    case WXK_NUMPAD_DIVIDE:
      return VKEY_DIVIDE;
    case WXK_NUMLOCK:
      return VKEY_NUMLOCK;
    case WXK_SCROLL:
      return VKEY_SCROLL;
    case WXK_SHIFT:
      return VKEY_SHIFT;
    case WXK_CONTROL:
      return VKEY_CONTROL;
    case WXK_ALT:
      return VKEY_ALT;
    case '9':
      return VKEY_57;
    default:
      return 0;
  }
}

}  // namespace VSTGUI
