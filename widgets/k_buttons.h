#pragma once
// Owner-drawn buttons of editor frames and panels, painted with cairo in the skin's colours, and
// the toolbar that lines them up. A click reaches the owner as a wxEVT_MENU command event with
// the button's id (extra value: the modifier keys held, bit 0 Shift, 1 Control, 2 Alt). GUI
// thread only.

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include <memory>
#include <string>

typedef struct _cairo cairo_t;

namespace korvane {

// Mouse handling shared by the push and transport buttons: press, capture, release inside or
// outside, toggling, disabling.
class ButtonPanel : public wxPanel {
 public:
  enum State { kUp = 0, kDown = 2, kDisabled = 3 };

  ButtonPanel(wxWindow* parent, wxWindowID id, const wxSize& size, bool toggle);

  bool Enable(bool enable = true) override;
  void setDown();
  void setUp();

  bool isDown() const { return down_; }
  bool isPressed() const { return pressed_; }
  int getState() const { return state_; }
  bool isToggle() const { return toggle_; }

  // Paints the button into cr at the window's size (the paint handler and tests call it).
  virtual void paint(cairo_t* cr, int width, int height) = 0;

  // The mouse handlers, public so tests can drive them with synthesised events.
  void onLeftDown(wxMouseEvent& event);
  void onLeftUp(wxMouseEvent& event);
  void onOtherButton(wxMouseEvent& event);

 protected:
  // What the buttons' table entries run: a mouse event goes to the handler of its kind (left
  // press or double-click, left release, right button); paint draws the current state.
  void routeMouse(wxMouseEvent& event);
  void paintNow();

  // A release inside the window: the button's action (by default the command event).
  virtual void clickedInside(const wxMouseEvent& event);
  void sendCommand(const wxMouseEvent& event);
  void repaint();

 private:
  void onCaptureLost(wxMouseCaptureLostEvent& event);
  void releaseCapture();

  bool toggle_;
  bool down_ = false;
  bool pressed_ = false;
  bool enabled_ = true;
  int state_ = kUp;
};

class KButton : public ButtonPanel {
 public:
  // Sized to the label measured in the 10-point "Segoe UI" font, plus 10 by 5 pixels. That is
  // also the best size a sizer lays the button out at (where a size is given, its unset parts).
  KButton(wxWindow* parent, wxWindowID id, const wxString& label, bool toggle);
  KButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& label, bool toggle);

  void setWindowTitle(const wxString& label) { SetLabel(label); }
  // A new label asks for a new best size (the owner lays out again).
  void SetLabel(const wxString& label) override;
  void paint(cairo_t* cr, int width, int height) override;

  // Event table handlers (also those of the toggle and pull-up kinds).
  void OnMouse(wxMouseEvent& event) { routeMouse(event); }
  void OnPaint(wxPaintEvent&) { paintNow(); }

 protected:
  // The label drawn (a toggle button shows its up or down label).
  virtual wxString labelToDraw();
  // The size the labels need: the label's extent plus 10 by 5 pixels.
  virtual wxSize labelSize() const;
  wxSize DoGetBestClientSize() const override { return labelSize(); }
  bool pullUpMarker = false;
  double uiScale;

  wxDECLARE_EVENT_TABLE();
};

class KToggleButton : public KButton {
 public:
  KToggleButton(wxWindow* parent, wxWindowID id, const wxString& upLabel,
                const wxString& downLabel);

 protected:
  wxString labelToDraw() override;
  // Wide enough for either label.
  wxSize labelSize() const override;

 private:
  wxString upLabel_;
  wxString downLabel_;
};

class KPullUpButton : public KButton {
 public:
  KPullUpButton(wxWindow* parent, wxWindowID id, const wxString& label, wxMenu* menu);
  KPullUpButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxString& label,
                wxMenu* menu);
  ~KPullUpButton() override;

  void setMenu(wxMenu* menu) { menu_ = menu; }
  wxMenu* getMenu() const { return menu_; }

 protected:
  // Pops the menu up below the button; the chosen item sends its own event.
  void clickedInside(const wxMouseEvent& event) override;

 private:
  wxMenu* menu_;
};

// Transport symbols of KTransportButton.
enum KTransportKind {
  kKTransportToStart = 0,
  kKTransportRewind = 1,
  kKTransportStop = 2,
  kKTransportPlay = 3,
  kKTransportPause = 4,
  kKTransportFastForward = 5,
  kKTransportToEnd = 6,
  kKTransportEject = 7,
};

struct KColour {
  float r = 0, g = 0, b = 0, a = 1;
};

class KTransportButton : public ButtonPanel {
 public:
  KTransportButton(wxWindow* parent, wxWindowID id, const wxSize& size, const wxRect& symbol,
                   int kind, const KColour& fill, const KColour& frame, const KColour& disabled,
                   bool toggle);

  void paint(cairo_t* cr, int width, int height) override;

  void OnMouse(wxMouseEvent& event) { routeMouse(event); }
  void OnPaint(wxPaintEvent&) { paintNow(); }

 private:
  wxRect symbol_;
  int kind_;
  KColour fill_, frame_, disabled_;

  wxDECLARE_EVENT_TABLE();
};

// A borderless panel with a horizontal box sizer.
class KToolBar : public wxPanel {
 public:
  // With skinBackground the background is the skin's toolbar colour.
  KToolBar(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
           bool skinBackground);

  void addButton(wxWindow* button) { addWindow(button); }
  void addControl(wxWindow* control) { addWindow(control); }
  // Adds the window and refits the toolbar to what its windows need now. A text label on the
  // skin's background gets the toolbar's label colour.
  void addWindow(wxWindow* window);
  // An n x n spacer, unless skip is set; the toolbar is not refitted.
  void addSpacer(int n, bool skip);
  // Enables or disables a label of the toolbar; on the skin's background its colour follows.
  void enableLabel(wxWindow* label, bool enabled);
  // The colour of the toolbar's labels: light on a dark background, dark on a light one; halfway
  // to the background when disabled.
  wxColour labelColour(bool enabled) const;

  wxBoxSizer* getSizer() const { return sizer_; }

 private:
  wxBoxSizer* sizer_;
  bool skinBackground_;
  // The least size of the toolbar (the one it was made with).
  wxSize initialSize_;
};

}  // namespace korvane
