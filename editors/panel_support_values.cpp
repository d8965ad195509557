/*
 * Hosts a toolkit frame with a single container in a wx panel and supplies the style lookups for
 * it. The HostedToolkitPanel constructor does the whole build, so a derived class can add labels
 * and ask for control ids as soon as its own constructor body runs. After that the panel passes
 * idle ticks, focus and size changes on to the frame.
 */
#include "editors/panel_support_values.h"

#include "toolkit/font.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/setup_text_label.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

double panelUIScale() {
  const double s = widgetUIScale();
  // Zero, negative and NaN scales all fail this comparison and become 1, so the pixel sizes
  // computed from the result can't collapse.
  return s > 0 ? s : 1.0;
}

const CColor& panelStyleColour(int32_t id, int32_t variant) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getColour(styles->currentStyleName(), id, variant);
}

CFontDesc* panelStyleFont(int32_t id) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getFont(styles->currentStyleName(), id, 1.0);
}

const CRect& panelStyleRect(int32_t id) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getRect(styles->currentStyleName(), id);
}

double panelTextWidth(CFontDesc* font, const std::string& text) {
  if (font == nullptr) return 0;
  double w = 0, h = 0;
  font->getTextExtent(text.c_str(), w, h);
  return w;
}

double panelTextHeight(CFontDesc* font, const std::string& text) {
  if (font == nullptr) return 0;
  double w = 0, h = 0;
  font->getTextExtent(text.c_str(), w, h);
  return h > 0 ? h : font->getSize();
}

HostedToolkitPanel::HostedToolkitPanel(wxWindow* parent, double designWidth, double designHeight)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE,
              "panel"),
      services_(editorFrameServicesOf(parent)) {
  applySkinWindowBackground(this);
  const double s = panelUIScale();
  baseWidth_ = designWidth * s;
  baseHeight_ = designHeight * s;
  // The panel is sized in pixels while the frame below takes the design size and the scale
  // separately. A design of 200 x 100 at a scale of 1.5 makes a panel of 300 x 150 whose views are
  // still placed in 200 x 100.
  setPanelSize(int(baseWidth_), int(baseHeight_));
  const CColor& background = panelStyleColour(kStyleContainerBackground, 1);
  const CRect design(0, 0, designWidth, designHeight);
  WxParent parentWindow(this);
  frame_ = new CFrame(design, &parentWindow, this, 0, kFrameStyleDirect2D, s);
  frame_->setBackgroundColor(background);
  container_ = new CViewContainer(design, frame_);
  container_->setBackgroundColor(background);
  frame_->addView(container_);
  // The zoom needs the finished frame and the pixel size that counts as unzoomed, so it is
  // attached last.
  zoom_.attach(frame_, baseWidth_, baseHeight_);
}

HostedToolkitPanel::~HostedToolkitPanel() {
  // The panel gives up its reference while its own wx window still exists; the container goes with
  // the frame it was added to.
  if (frame_ != nullptr) frame_->forget();
  frame_ = nullptr;
}

void HostedToolkitPanel::setPanelSize(int width, int height) {
  SetSize(width, height);
  SetMinSize(wxSize(width, height));
}

int32_t HostedToolkitPanel::nextControlId() {
  // Without the editor frame's services every call returns 0, so ids tell controls apart only
  // inside an editor frame.
  return services_ != nullptr ? services_->allocateControlIds() : 0;
}

CTextLabel* HostedToolkitPanel::addLabel(const CRect& rect, const std::string& text) {
  auto* label = new CTextLabel(rect, text.c_str());
  setupTextLabel(label, panelStyleFont(0), panelStyleColour(kStyleLabelFont, 1), 0);
  container_->addView(label);
  return label;
}

void HostedToolkitPanel::idle(double elapsedMs) {
  (void)elapsedMs;
  if (frame_ != nullptr) frame_->idle();
}

void HostedToolkitPanel::setFocus() {
  if (frame_ != nullptr) {
    if (auto* window = static_cast<wxWindow*>(frame_->getSystemWindow())) {
      window->SetFocus();
      return;
    }
  }
  ContainedGUI::setFocus();
}

// Takes no event, so a size handler that calls this has to call Skip() itself if wx should go on
// handling the event.
void HostedToolkitPanel::zoomToFit() {
  const wxSize size = GetClientSize();
  zoom_.apply(size.GetWidth(), size.GetHeight());
}

}  // namespace korvane
