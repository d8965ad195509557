#pragma once
// What the modules' own editor panels share:
//
// - ToolkitPanel: the wx panel (id -1, tab traversal, no border, name "panel", the skin's window
//   background) that hosts one toolkit frame with one view container of the same size. Sizes are
//   in view units; the panel's pixel size is units x UI scale. Each panel kind has its own event
//   table (KORVANE_PANEL_SIZE_HANDLER) whose size handler zooms the frame to fit. The frame is
//   deleted with the panel. The frame's window takes the keyboard focus.
// - Style lookups of the current style and the records the panels build their controls from.
// - The texts and conversions of gain and pan controls.
//
// GUI thread only.

#include <cstdint>
#include <string>

#include "controls/control_records.h"
#include "controls/control_value_text.h"
#include "widgets/contained_gui.h"
#include "widgets/tool_frames.h"

namespace VSTGUI {
class CControlListener;
class CZ01TextDisplay;
class CFrame;
class DropListener;
class CScrollView;
class CTextLabel;
class CViewContainer;
class DropListener;
}  // namespace VSTGUI

namespace korvane {

class Parameter;

using VSTGUI::CColor;
using VSTGUI::CRect;

// Transparent white: no frame, no background.
inline constexpr CColor kPanelClearWhite{255, 255, 255, 0};

class ToolkitPanel : public wxPanel, public ContainedGUI {
 public:
  explicit ToolkitPanel(wxWindow* parent);
  // A panel whose frame (width x height view units) is built at once.
  ToolkitPanel(wxWindow* parent, double width, double height);
  ~ToolkitPanel() override;

  // Passes the tick to the toolkit frame.
  void idle(double elapsedMs) override;
  // The frame's native window takes the keyboard focus.
  void setFocus() override;

  VSTGUI::CFrame* getFrame() const { return frame; }
  VSTGUI::CViewContainer* getContainer() const { return container; }
  // The panel's pixel size at construction (the zoom's base).
  double getBaseWidth() const { return baseWidth; }
  double getBaseHeight() const { return baseHeight; }

 protected:
  // Sizes the panel to width x height view units times the UI scale and builds the frame and its
  // container (background ContainerBackground). With a drop handler the frame takes dropped
  // files and texts and hands them to it.
  void buildFrame(double width, double height, VSTGUI::DropListener* drops = nullptr);
  // A frame of the visible size whose container holds the full content size, inside a scroll view
  // when the two differ (bars of 8 units in ValueOff).
  void buildScrollingFrame(double visibleWidth, double visibleHeight, double contentWidth,
                           double contentHeight, VSTGUI::DropListener* drops = nullptr);
  // The next count consecutive control ids of the editor frame (the first returned); without a
  // frame, ids of the panel's own from 221.
  int32_t allocateIds(int32_t count);
  // The next control id (allocateIds(1)).
  int32_t nextControlId() { return allocateIds(1); }
  // Field 0 of the editor frame's status line.
  void showStatus(const std::string& text);
  // A left-aligned label on nothing in the label font and colour, added to the container.
  VSTGUI::CTextLabel* addLabel(const CRect& rect, const std::string& text);
  // A focusable number field of the record showing value, added to the container.
  VSTGUI::CZ01TextDisplay* addTextDisplay(const VSTGUI::TextDisplayDesc& desc,
                                          VSTGUI::CControlListener* listener, int32_t tag,
                                          double value);
  // The panel's pixel size and minimum size (after buildFrame, for a panel a pixel larger).
  void setPanelSize(int width, int height);
  // What every panel's size handler does: zooms the frame to the new client size.
  void zoomToFit(wxSizeEvent& event);

  double scale = 1.0;
  double baseWidth = 0;
  double baseHeight = 0;
  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CViewContainer* container = nullptr;
  EditorFrameServices* services = nullptr;

 private:
  ZoomToFit zoom;
  int32_t ownIds = 221;
};

// The event table of a toolkit panel: its size events (any id) zoom the frame to fit.
#define KORVANE_PANEL_SIZE_HANDLER(Panel)              \
  wxBEGIN_EVENT_TABLE(Panel, wxPanel)                  \
  EVT_SIZE(Panel::OnSize)                              \
  wxEND_EVENT_TABLE()                                  \
  void Panel::OnSize(wxSizeEvent& event) { zoomToFit(event); }

// ---- style ----

class UIStyles;
const UIStyles& panelStyles();
const CColor& panelColour(int32_t id, int32_t variant);
VSTGUI::CFontDesc* panelFont(int32_t id);
const CRect& panelRect(int32_t id);
double panelProperty(int32_t id);
// The width of a text in a font (0 without a font or text) and its height (a space's for an
// empty text, the font's size when the extent has none, 0 without a font).
double panelTextWidth(VSTGUI::CFontDesc* font, const std::string& text);
// The width a text label needs for the text: labels draw their text a little inset, so a label
// only as wide as the measured text loses its last letter.
double panelLabelWidth(VSTGUI::CFontDesc* font, const std::string& text);
double panelTextHeight(VSTGUI::CFontDesc* font, const std::string& text);

// A vertically scrolling view (no frame, transparent, bar of 8 units in ValueOff on clear
// white) of the visible rectangle over content.
VSTGUI::CScrollView* newPanelScrollView(const CRect& visible, const CRect& content,
                                        VSTGUI::CFrame* frame);

// The cell knob of the grid panels: 50 x 48 at (x, y), knob (13, 4)-(37, 28), value text below,
// normalized 0..1, value text through the transform (mode 9), font 1, wheel step 0.04.
VSTGUI::KnobDesc cellKnobRecord(double x, double y, const std::string& title,
                                VSTGUI::CZ01Text_TransformExtern* transform);
// The style's LED with two 10-unit circles.
VSTGUI::LEDDesc panelLEDRecord(const CRect& rect);
VSTGUI::PeakMeterDesc panelPeakMeterRecord(const CRect& rect);

// ---- parameters ----

bool parameterBool(const Parameter* parameter);         // false without a parameter
double parameterDouble(const Parameter* parameter);     // 0 without a parameter
std::string parameterText(const Parameter* parameter);  // empty without a parameter

// ---- texts and conversions ----

// Copies value into a control's value-text buffer (cut to fit).
void copyValueText(VSTGUI::ControlValueText& text, const std::string& value);

// 20 log10(gain): "+%.2fdB" above 1.0001, "%.2fdB" up to it, "-oo dB" for gain <= 0.
std::string gainDbText(double gain);
// The pan text of a position 0..1: "L" / "L%2.f" below 0.49, "R" / "R%2.f" above 0.51, else "C".
std::string panPositionText(double position);
// The position 0..1 the pan text takes for a parameter's normalized value: the normalized value
// itself when the user range is the full range, else the value's place in the user range,
// clamped to 0..1.
double panTextPosition(const Parameter& parameter);
// A gain typed in dB as a cube-law position in the range: ((10^(dB/20) - lo) / (hi - lo))^(1/3).
double dbToGainPosition(double db, double rangeMin, double rangeMax);
// The dB number a gain control shows for a normalized position: the range ends at the control's
// minimum and maximum, else the parameter's value there.
double gainPositionToDb(const Parameter& parameter, double position, double controlMin,
                        double controlMax);
// The number a parameter's default text starts with (0 when none), normalized by the parameter.
double normalizedDefault(const Parameter& parameter);

}  // namespace korvane
