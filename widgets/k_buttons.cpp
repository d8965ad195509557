/*
 * Draws push, toggle, pull-up and transport buttons with cairo, turns mouse clicks into commands
 * for the owner, and lines such windows up in a toolbar. Mouse events pass through routeMouse to
 * the press and release handlers, which change the shared flags and repaint; painting runs from
 * paintNow into the concrete button's paint. A press captures the mouse, and only a release that
 * still holds the capture can reach clickedInside, the point where the button kinds differ in what
 * a click does. Labels are measured and drawn with Pango at a UI scale read once per button.
 */
#include "widgets/k_buttons.h"

#include <cairo.h>
#include <pango/pangocairo.h>
#include <wx/dcclient.h>
#include <wx/dcgraph.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cmath>

#include "board/skin.h"
#include "toolkit/font.h"
#include "widgets/ui_scale.h"

namespace korvane {

namespace {

constexpr long kButtonStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;

// The label's room at the UI scale: its extent in the drawn face at the size of a 10 point
// text at 96 dots per inch, times the scale. Measured in pixels of its own, not in the
// toolkit's font: GTK sizes points at the desktop's text density (Xft.dpi), which the UI scale
// already carries.
wxSize labelExtent(const wxString& label, double scale) {
  // Scales below 1 measure as 1. The font size is 10 * 96 / 72 = 13.33 pixels at scale 1 and 20
  // pixels at scale 1.5.
  const double s = std::max(1.0, scale);
  PangoFontMap* fonts = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(fonts);
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, VSTGUI::fontFamilyList("Segoe UI").c_str());
  pango_font_description_set_absolute_size(font, 10.0 * 96.0 / 72.0 * s * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  const wxScopedCharBuffer utf8 = label.utf8_str();
  pango_layout_set_text(layout, utf8.data(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  // The layout keeps its own copy of the description. The default font map belongs to Pango and
  // must not be released here, unlike the three objects created above.
  pango_font_description_free(font);
  g_object_unref(layout);
  g_object_unref(context);
  // The logical extent counts the full line height and not just the inked pixels, so labels with
  // and without descenders give buttons of equal height.
  return wxSize(logical.width, logical.height);
}

constexpr int kLabelPadX = 10, kLabelPadY = 5;

// A button's size around a label's extent: the padding grows with the scale as the label does.
wxSize aroundLabel(int width, int height, double scale) {
  // Rounding up keeps a fractional scale from cutting the padding short: at 1.25 it is ceil(12.5)
  // = 13 by ceil(6.25) = 7 pixels.
  const double s = std::max(1.0, scale);
  return wxSize(width + int(std::ceil(kLabelPadX * s)), height + int(std::ceil(kLabelPadY * s)));
}

void setSource(cairo_t* cr, const Colour& c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }

// Covers the whole surface and ignores the colour's alpha. The buttons use wxBG_STYLE_PAINT, so
// nothing else erases the old picture before they draw.
void clearWith(cairo_t* cr, const wxColour& background) {
  cairo_set_source_rgba(cr, background.Red() / 255.0, background.Green() / 255.0,
                        background.Blue() / 255.0, 1.0);
  cairo_paint(cr);
}

void roundedRect(cairo_t* cr, double l, double t, double r, double b, double radius) {
  // The radius is held to half the shorter side, so opposite arcs can't overlap: a 40 by 12 box
  // asked for radius 20 gets 6. A box with a negative side gets 0.
  radius = std::max(0.0, std::min(radius, std::min(r - l, b - t) / 2));
  cairo_new_sub_path(cr);
  // Cairo's y axis points down, so this first arc is the top right corner. Each further arc is
  // joined to the one before by a straight line that cairo adds itself.
  cairo_arc(cr, r - radius, t + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, r - radius, b - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, l + radius, b - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, l + radius, t + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// Draws text in the 10 x scale pixel "Segoe UI" text format, centred in width by height;
// xOverride places it at that x instead.
void drawLabel(cairo_t* cr, const wxString& text, double scale, double width, double height,
               double yShift, double xOverride = -1) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, VSTGUI::fontFamilyList("Segoe UI").c_str());
  pango_font_description_set_absolute_size(font, 10 * scale * PANGO_SCALE);
  pango_layout_set_font_description(layout, font);
  // This is the wrapping width: a label too wide for it breaks into several lines, and the logical
  // height used for centring then covers them all.
  pango_layout_set_width(layout, int(width * PANGO_SCALE));
  const wxScopedCharBuffer utf8 = text.utf8_str();
  pango_layout_set_text(layout, utf8.data(), -1);
  PangoRectangle ink, logical;
  pango_layout_get_pixel_extents(layout, &ink, &logical);
  // A negative override stands for centring, so 0 is still a usable position. A text 30 wide in a
  // width of 80 starts at 25.
  const double x = xOverride >= 0 ? xOverride : (width - logical.width) * 0.5;
  const double y = (height - logical.height) * 0.5 + yShift;
  cairo_set_source_rgba(cr, 0.196, 0.196, 0.196, 0.93333);
  cairo_move_to(cr, x, y);
  pango_cairo_show_layout(cr, layout);
  pango_font_description_free(font);
  g_object_unref(layout);
}

// The bits add up when several keys are held: Shift with Alt gives 1 + 4 = 5.
int modifierMask(const wxMouseEvent& e) {
  return (e.ShiftDown() ? 1 : 0) | (e.ControlDown() ? 2 : 0) | (e.AltDown() ? 4 : 0);
}

}  // namespace

ButtonPanel::ButtonPanel(wxWindow* parent, wxWindowID id, const wxSize& size, bool toggle)
    : wxPanel(parent, id, wxDefaultPosition, size, kButtonStyle, "panel"), toggle_(toggle) {
  // The parent's colour shows around the rounded shape, so the button blends in with what it sits
  // on.
  if (parent != nullptr) SetBackgroundColour(parent->GetBackgroundColour());
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  // Mouse and paint come through the buttons' tables; a lost capture ends the press.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &ButtonPanel::onCaptureLost, this);
}

// Disabling leaves down_ as it is, so a toggle that was down comes back down when it is enabled
// again. The capture is given up as well, or the window would keep the mouse while ignoring its
// release.
bool ButtonPanel::Enable(bool enable) {
  const bool changed = wxPanel::Enable(enable);
  enabled_ = enable;
  if (enable) {
    state_ = down_ ? kDown : kUp;
  } else {
    state_ = kDisabled;
    releaseCapture();
  }
  repaint();
  return changed;
}

// Changes only the look and the flag; no command is sent, so an owner can call it from its own
// handler without setting off another click.
void ButtonPanel::setDown() {
  down_ = true;
  state_ = kDown;
  repaint();
}

// Also drops the capture: a press still held then ends without a click, because onLeftUp ignores a
// release without capture.
void ButtonPanel::setUp() {
  down_ = false;
  state_ = kUp;
  releaseCapture();
  repaint();
}

void ButtonPanel::releaseCapture() {
  // wxWidgets asserts when a window without the capture releases it.
  if (HasCapture()) ReleaseMouse();
}

// Update paints at once instead of at the next idle time, so the new look is visible before the
// caller goes on. The background isn't erased, as paint fills it.
void ButtonPanel::repaint() {
  Refresh(false);
  Update();
}

void ButtonPanel::routeMouse(wxMouseEvent& event) {
  const wxEventType type = event.GetEventType();
  // The second press of a fast pair arrives as a double-click and not as another left down.
  // Without it every second quick click would be lost.
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) {
    onLeftDown(event);
  } else if (type == wxEVT_LEFT_UP) {
    onLeftUp(event);
  } else if (type == wxEVT_RIGHT_DOWN || type == wxEVT_RIGHT_UP) {
    onOtherButton(event);
  }
}

void ButtonPanel::paintNow() {
  // A paint handler has to create this object even if nothing gets drawn, and the cairo context is
  // borrowed from it, so it must live until paint has returned.
  wxPaintDC dc(this);
  auto* cr = static_cast<cairo_t*>(dc.GetImpl() ? dc.GetImpl()->GetCairoContext() : nullptr);
  if (cr == nullptr) return;
  const wxSize size = GetClientSize();
  // Saving and restoring keeps the source, line width and other settings made by paint from
  // leaking into the device context.
  cairo_save(cr);
  paint(cr, size.x, size.y);
  cairo_restore(cr);
}

// wxWidgets requires a window that captures the mouse to handle this event. The capture is already
// gone, so it must not be released again here.
void ButtonPanel::onCaptureLost(wxMouseCaptureLostEvent&) { pressed_ = false; }

void ButtonPanel::onLeftDown(wxMouseEvent&) {
  if (!enabled_) return;
  pressed_ = true;
  // A push button is down from the press on. A toggle keeps its old state until the release and
  // meanwhile shows the press only through pressed_.
  if (!toggle_) {
    down_ = true;
    state_ = kDown;
  }
  // Captures nest in wxWidgets, so a second one without this check would need a second release.
  if (!HasCapture()) CaptureMouse();
  repaint();
}

void ButtonPanel::onLeftUp(wxMouseEvent& event) {
  if (!enabled_) return;
  pressed_ = false;
  // Without the capture there was no press here, or setUp or Enable ended it, so the release is no
  // click.
  if (!HasCapture()) return;
  // Given back before the click is handled, since the handler may open a menu or dialog that needs
  // the mouse.
  ReleaseMouse();
  const wxSize size = GetClientSize();
  const wxPoint p = event.GetPosition();
  // With the capture held, a release can land anywhere, even at negative coordinates. The far
  // edges are outside: a width of 40 accepts x from 0 to 39.
  if (p.x >= 0 && p.x < size.x && p.y >= 0 && p.y < size.y) {
    // The state is settled before clickedInside, so an owner that asks isDown() in its handler
    // reads the new value.
    down_ = toggle_ ? !down_ : false;
    state_ = down_ ? kDown : kUp;
    // The owner's handler runs to its end inside this call and must not delete the button, whose
    // members are used again right after.
    clickedInside(event);
    if (!enabled_) state_ = kDisabled;  // the owner disabled it while handling the click
  } else if (!toggle_) {
    down_ = false;
    state_ = kUp;
  }
  repaint();
}

void ButtonPanel::onOtherButton(wxMouseEvent&) {
  if (enabled_) repaint();
}

void ButtonPanel::clickedInside(const wxMouseEvent& event) { sendCommand(event); }

void ButtonPanel::sendCommand(const wxMouseEvent& event) {
  wxCommandEvent command(wxEVT_MENU, GetId());
  command.SetEventObject(this);
  command.SetExtraLong(modifierMask(event));
  // Handled synchronously; as a command event it climbs to the parent windows until one handles
  // it.
  ProcessWindowEvent(command);
}

KButton::KButton(wxWindow* parent, wxWindowID id, const wxString& label, bool toggle)
    : ButtonPanel(parent, id, wxDefaultSize, toggle), uiScale(widgetUIScale()) {
  SetLabel(label);
  // Inside this constructor the call reaches KButton's own labelSize, even for a derived button,
  // so KToggleButton sizes itself again.
  SetSize(labelSize());
}

KButton::KButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& label,
                 bool toggle)
    : ButtonPanel(parent, id, size, toggle), uiScale(widgetUIScale()) {
  SetLabel(label);
}

void KButton::SetLabel(const wxString& label) {
  // Toggle buttons set their label on every paint, so an unchanged label must not discard the
  // cached best size each time.
  if (label == GetLabel()) return;
  ButtonPanel::SetLabel(label);
  InvalidateBestSize();
}

wxSize KButton::labelSize() const {
  const wxSize text = labelExtent(GetLabel(), uiScale);
  return aroundLabel(text.x, text.y, uiScale);
}

wxString KButton::labelToDraw() { return GetLabel(); }

void KButton::paint(cairo_t* cr, int width, int height) {
  clearWith(cr, GetBackgroundColour());
  // Disabled and pressed buttons share the down colour.
  const bool downLook = getState() == kDown || getState() == kDisabled || isPressed();
  const Colour fill = Skin::instance()->getColour(downLook ? kButtonDownColour : kButtonUpColour);
  // A fifth of the shorter side less 4 pixels: a 60 by 24 button gets (24 - 4) * 0.2 = 4.
  const double radius = (std::min(width, height) - 4) * 0.2;
  roundedRect(cr, 2, 2, width - 4, height - 4, radius);
  setSource(cr, fill);
  // The path is kept for the outline, which is stroked over the edge of the fill.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  drawLabel(cr, labelToDraw(), uiScale, width, height - 4, 0);
  // The marker sits 12 pixels from the right edge and 3 below the middle line. On a button
  // narrower than 12 pixels that x is negative, and drawLabel centres the marker instead.
  if (pullUpMarker) drawLabel(cr, "v", uiScale, width - 4, height - 4, 3, width - 12);
}

KToggleButton::KToggleButton(wxWindow* parent, wxWindowID id, const wxString& upLabel,
                             const wxString& downLabel)
    : KButton(parent, id, upLabel, true), upLabel_(upLabel), downLabel_(downLabel) {
  // The base constructor measured the up label alone; now that both labels are stored, the size is
  // worked out afresh.
  InvalidateBestSize();
  SetSize(labelSize());
}

wxSize KToggleButton::labelSize() const {
  const wxSize up = labelExtent(upLabel_, uiScale), downSize = labelExtent(downLabel_, uiScale);
  return aroundLabel(std::max(up.x, downSize.x), std::min(up.y, downSize.y), uiScale);
}

wxString KToggleButton::labelToDraw() {
  const bool downLook = getState() == kDown || getState() == kDisabled || isPressed();
  // The window's own label follows what is drawn. Since labelSize measures both stored labels, the
  // best size stays the same whichever one is current.
  SetLabel(downLook ? downLabel_ : upLabel_);
  return GetLabel();
}

KPullUpButton::KPullUpButton(wxWindow* parent, wxWindowID id, const wxString& label, wxMenu* menu)
    : KButton(parent, id, label, false), menu_(menu) {}

KPullUpButton::KPullUpButton(wxWindow* parent, wxWindowID id, const wxSize& size,
                             const wxString& label, wxMenu* menu)
    : KButton(parent, id, size, label, false), menu_(menu) {
  pullUpMarker = true;
}

// The button owns the menu it holds at this point, so the menu must come from new and not be
// deleted elsewhere; null is allowed.
KPullUpButton::~KPullUpButton() { delete menu_; }

// Replaces the default action, so the button sends no command of its own, and without a menu a
// click does nothing.
void KPullUpButton::clickedInside(const wxMouseEvent& event) {
  if (menu_ == nullptr) return;
  (void)event;
  // The menu's corner goes to the lower left of the button: at a height of 24 it opens at (0, 24).
  PopupMenu(menu_, 0, GetClientSize().y);
}

KTransportButton::KTransportButton(wxWindow* parent, wxWindowID id, const wxSize& size,
                                   const wxRect& symbol, int kind, const KColour& fill,
                                   const KColour& frame, const KColour& disabled, bool toggle)
    : ButtonPanel(parent, id, size, toggle),
      symbol_(symbol),
      kind_(kind),
      fill_(fill),
      frame_(frame),
      disabled_(disabled) {}

void KTransportButton::paint(cairo_t* cr, int, int) {
  clearWith(cr, GetBackgroundColour());
  // Only the disabled state changes the picture; fill and outline then share one colour.
  const bool on = getState() != kDisabled;
  const KColour& fill = on ? fill_ : disabled_;
  const KColour& line = on ? frame_ : disabled_;
  const int x = symbol_.x, y = symbol_.y, w = symbol_.width, h = symbol_.height;
  // Fills and outlines one closed polygon, taking the colours picked above. The points are
  // absolute positions in the button, not offsets from the symbol.
  auto shape = [&](std::initializer_list<wxPoint> points) {
    bool first = true;
    for (const wxPoint& p : points) {
      if (first)
        cairo_move_to(cr, p.x, p.y);
      else
        cairo_line_to(cr, p.x, p.y);
      first = false;
    }
    cairo_close_path(cr);
    cairo_set_source_rgba(cr, fill.r, fill.g, fill.b, fill.a);
    cairo_fill_preserve(cr);
    cairo_set_source_rgba(cr, line.r, line.g, line.b, line.a);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  };
  auto bar = [&](int x0, int y0, int x1, int y1) {
    shape({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
  };
  switch (kind_) {
    case kKTransportToStart:
      bar(x, y, x + 2, y + h);
      // The bar takes 2 pixels and a gap 2 more: in a symbol 12 wide the tip is at 4 and the base
      // at 12.
      shape({{x + 4, y + h / 2}, {x + w, y}, {x + w, y + h}});
      break;
    case kKTransportRewind: {
      // Two equal triangles with one pixel between them: a width of 13 gives f = 6 and spans 0 to
      // 6 and 7 to 13. An even width leaves its last pixel unused.
      const int f = (w - 1) / 2, g = x + f;
      shape({{x, y + h / 2}, {g, y}, {g, y + h}});
      shape({{g + 1, y + h / 2}, {g + 1 + f, y}, {g + 1 + f, y + h}});
      break;
    }
    case kKTransportStop:
      bar(x, y, x + w, y + h);
      break;
    case kKTransportPlay:
      shape({{x, y}, {x + w, y + h / 2}, {x, y + h}});
      break;
    case kKTransportPause: {
      // e is the width of a bar and c the margin that centres the pair around a 2 pixel gap: a
      // width of 14 gives e = 3 and c = 3, so the bars span 3 to 6 and 8 to 11.
      const int e = (w - 2) / 4, c = (w - 2 * e - 2) / 2;
      bar(x + c, y, x + c + e, y + h);
      bar(x + c + e + 2, y, x + c + 2 * e + 2, y + h);
      break;
    }
    case kKTransportFastForward: {
      const int g = (w - 1) / 2;
      shape({{x, y}, {x + g, y + h / 2}, {x, y + h}});
      shape({{x + g + 1, y}, {x + 2 * g + 1, y + h / 2}, {x + g + 1, y + h}});
      break;
    }
    case kKTransportToEnd:
      shape({{x, y}, {x + w - 4, y + h / 2}, {x, y + h}});
      bar(x + w - 2, y, x + w, y + h);
      break;
    case kKTransportEject:
      // The triangle stops 4 pixels above the bottom, which leaves a 2 pixel gap and a 2 pixel
      // bar.
      shape({{x + w / 2, y}, {x, y + h - 4}, {x + w, y + h - 4}});
      bar(x, y + h - 2, x + w, y + h);
      break;
    // An unknown kind leaves just the cleared background.
    default:
      break;
  }
}

KToolBar::KToolBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                   bool skinBackground)
    : wxPanel(parent, id, position, size, long(wxBORDER_NONE) | long(wxHORIZONTAL), "KToolBar"),
      sizer_(new wxBoxSizer(wxHORIZONTAL)),
      skinBackground_(skinBackground),
      initialSize_(size) {
  // The panel owns the sizer from here on; sizer_ is only a shortcut to it.
  SetSizer(sizer_);
  if (skinBackground) SetBackgroundColour(Skin::instance()->getWxColour(kToolBarColour));
}

void KToolBar::addWindow(wxWindow* window) {
  // Owner-drawn buttons size themselves to their labels; the sizer keeps that as the minimum.
  if (window->GetMinSize() == wxDefaultSize) window->SetMinSize(window->GetSize());
  // The theme's text colour may be as dark as the skin's toolbar.
  if (skinBackground_ && dynamic_cast<wxStaticText*>(window) != nullptr) {
    window->SetForegroundColour(labelColour(window->IsThisEnabled()));
  }
  sizer_->Add(window, 0, wxALIGN_CENTER_VERTICAL | wxALL, 2);
  // The size given at construction became the toolbar's minimum, and the sizer of its parent
  // lays it out by that: the minimum grows to what the windows need, so a row is never narrower
  // or lower than its buttons and choices.
  SetMinSize(wxDefaultSize);
  InvalidateBestSize();
  wxSize needed = GetBestSize();
  // Width and height are raised separately: a need of 260 by 24 with an initial 200 by 30 gives
  // 260 by 30.
  needed.IncTo(initialSize_);
  SetMinSize(needed);
  Fit();
}

void KToolBar::addSpacer(int n, bool skip) {
  if (!skip) sizer_->Add(n, n, 0, 0, 0);
}

void KToolBar::enableLabel(wxWindow* label, bool enabled) {
  label->Enable(enabled);
  // Without the skin's background the theme picks the colours, for disabled labels too.
  if (skinBackground_) label->SetForegroundColour(labelColour(enabled));
  label->Refresh();
}

wxColour KToolBar::labelColour(bool enabled) const {
  const wxColour background = GetBackgroundColour();
  // The weights add up to 1000, so the result stays within 0 to 255. A background of (40, 40, 40)
  // gives 40, hence light text of 235, and (235 + 40) / 2 = 137 when disabled.
  const int luminance =
      (299 * background.Red() + 587 * background.Green() + 114 * background.Blue()) / 1000;
  const unsigned char text = luminance < 128 ? 235 : 20;
  if (enabled) return wxColour(text, text, text);
  auto halfway = [&](unsigned char channel) { return (unsigned char)((text + channel) / 2); };
  return wxColour(halfway(background.Red()), halfway(background.Green()),
                  halfway(background.Blue()));
}

// clang-format off
wxBEGIN_EVENT_TABLE(KButton, wxWindow)
  EVT_LEFT_DOWN(KButton::OnMouse)
  EVT_LEFT_UP(KButton::OnMouse)
  EVT_RIGHT_DOWN(KButton::OnMouse)
  EVT_RIGHT_UP(KButton::OnMouse)
  EVT_LEFT_DCLICK(KButton::OnMouse)
  EVT_PAINT(KButton::OnPaint)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(KTransportButton, wxWindow)
  EVT_LEFT_DOWN(KTransportButton::OnMouse)
  EVT_LEFT_UP(KTransportButton::OnMouse)
  EVT_RIGHT_DOWN(KTransportButton::OnMouse)
  EVT_RIGHT_UP(KTransportButton::OnMouse)
  EVT_LEFT_DCLICK(KTransportButton::OnMouse)
  EVT_PAINT(KTransportButton::OnPaint)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
