#pragma once
// What the value, transport and monitor panels share: a panel of an editor frame hosting one
// toolkit frame with one view container of a fixed design size, zoomed to fit the panel, and
// the style sheet's values the panels read. GUI thread only.

#include <wx/panel.h>

#include <string>

#include "toolkit/base_types.h"
#include "widgets/contained_gui.h"
#include "widgets/tool_frames.h"

namespace VSTGUI {
class CFontDesc;
class CFrame;
class CTextLabel;
class CViewContainer;
}  // namespace VSTGUI

namespace korvane {

// Transparent white: no frame, no background.
inline constexpr VSTGUI::CColor kPanelClearWhite{255, 255, 255, 0};

// The UI scale (1 when none is set).
double panelUIScale();
// The current style's colour, font (at scale 1) and rectangle.
const VSTGUI::CColor& panelStyleColour(int32_t id, int32_t variant);
VSTGUI::CFontDesc* panelStyleFont(int32_t id);
const VSTGUI::CRect& panelStyleRect(int32_t id);
// The width and height of a text in a font (0 without a font).
double panelTextWidth(VSTGUI::CFontDesc* font, const std::string& text);
double panelTextHeight(VSTGUI::CFontDesc* font, const std::string& text);

// The wx panel (child of the editor frame window, "panel", tab traversal, no border) with the
// skin's background, sized to design size x UI scale, and its toolkit frame and container on
// the design rectangle in the style's container background.
class HostedToolkitPanel : public wxPanel, public ContainedGUI {
 public:
  HostedToolkitPanel(wxWindow* parent, double designWidth, double designHeight);
  ~HostedToolkitPanel() override;

  // Lets the toolkit frame run its idle processing.
  void idle(double elapsedMs) override;
  // The keyboard focus goes to the toolkit frame's window.
  void setFocus() override;

  VSTGUI::CFrame* getFrame() const { return frame_; }
  VSTGUI::CViewContainer* getContainer() const { return container_; }
  double getBaseWidth() const { return baseWidth_; }
  double getBaseHeight() const { return baseHeight_; }
  // The editor frame's services, or null outside an editor frame.
  EditorFrameServices* frameServices() const { return services_; }
  // A new control id of the editor frame (0 outside one).
  int32_t nextControlId();
  // A left-aligned label on nothing in the label font and colour, added to the container.
  VSTGUI::CTextLabel* addLabel(const VSTGUI::CRect& rect, const std::string& text);

 protected:
  // Zooms the toolkit frame to the panel's client size; each panel's size handler calls it.
  void zoomToFit();
  // The panel's size once more after the frame was built (some panels take one pixel more).
  void setPanelSize(int width, int height);

 private:
  VSTGUI::CFrame* frame_ = nullptr;
  VSTGUI::CViewContainer* container_ = nullptr;
  EditorFrameServices* services_ = nullptr;
  double baseWidth_ = 0;
  double baseHeight_ = 0;
  ZoomToFit zoom_;
};

}  // namespace korvane
