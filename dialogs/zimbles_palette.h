#pragma once
// The module palette: a panel floating over the board window's left edge with a filter field,
// a Close button and the catalogue's category tree of module kinds. A double click on a kind
// adds it to the board; a drag drops it on the board through the board's drop target. A click
// in the free strip at the right or bottom edge slides the panel out (leaving 8 pixels) or back
// in; the bottom-right corner resizes it. Its shown state and geometry persist. GUI thread.

#include <wx/panel.h>

#include <cstdint>

#include "model/gui_timer.h"
#include "registry/browser/browser_data_source.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"

namespace VSTGUI {
class CTextEdit;
class CZ01BrowserContainer;
}  // namespace VSTGUI

namespace korvane {

class ZimblesPalette : public wxPanel,
                       public GuiIdleListener,
                       public VSTGUI::BrowserSelectionHandler,
                       public VSTGUI::CControlListener,
                       public VSTGUI::CFrameViewSizeChangedListener,
                       public VSTGUI::IMouseObserver {
 public:
  static constexpr int32_t kCloseButtonTag = 2233;
  static constexpr double kBaseWidth = 202;
  static constexpr double kBaseHeight = 480;
  // The widest the palette grows to hold the rows it shows whole; beyond it the list scrolls
  // sideways.
  static constexpr double kWidestWidth = 360;
  // Pixels left visible when slid out; room kept free above it for the main window's toolbar.
  static constexpr int kSlidOutStrip = 8;
  static constexpr int kTopOffset = 40;

  explicit ZimblesPalette(wxWindow* parent);
  ~ZimblesPalette() override;

  bool Show(bool show = true) override;
  // While the filter field has the focus, accelerator lookup stops here: every key typed into
  // the field reaches it, never the shortcuts of the board or the main window.
  bool IsTopNavigationDomain(NavigationKind kind) const override;
  // Before it is shown again: shrinks the palette to the parent's height minus the top offset
  // when it would not fit; the width stays.
  void fitToWindow(int parentHeight);

  // GuiIdleListener.
  void onGuiIdle(double elapsedMs) override;
  // BrowserSelectionHandler: a chosen kind goes onto the board.
  void itemChosen(VSTGUI::BrowserContainer* owner, const std::string& ownerName,
                  BrowserDataSource* source, uint64_t id) override;
  // CControlListener: the Close button hides the palette.
  void valueChanged(VSTGUI::CControl* control) override;
  // CFrameViewSizeChangedListener: the panel follows the frame's size.
  void viewSizeChanged(VSTGUI::CFrame* frame, int32_t widthPixels, int32_t heightPixels) override;
  // A press that no view took, outside the resize corner: slide out or in.
  void onMouseDown(VSTGUI::CFrame* frame, const VSTGUI::CPoint& where) override;

  bool isShownFlag() const { return shownFlag; }
  VSTGUI::CFrame* getFrame() const { return frame; }
  VSTGUI::CZ01BrowserContainer* getBrowserContainer() const { return container; }
  VSTGUI::CTextEdit* getFilterField() const { return filterField; }
  VSTGUI::CControl* getCloseButton() const { return closeButton; }
  double getScale() const { return scale; }

 private:
  void slide();
  // Widens the frame (and so the panel) to widenTo view units.
  void widen();

  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CZ01BrowserContainer* container = nullptr;
  VSTGUI::CTextEdit* filterField = nullptr;
  VSTGUI::CControl* closeButton = nullptr;
  double scale = 1.0;
  double widenTo = kBaseWidth;  // view units the shown rows asked for
  double beside = 0;            // the strip right of the list, view units
  bool shownFlag = true;
  bool idleRegistered = false;
};

// The program's palette factory and fit for the main window.
wxWindow* createZimblesPalette(wxWindow* parent);
void fitZimblesPalette(wxWindow* palette, int parentHeight);

}  // namespace korvane
