#include "dialogs/zimbles_palette.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/patchbay.h"
#include "containers/cz01_browser_container.h"
#include "controls/cz01_text_button.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "toolkit/bitmap.h"
#include "toolkit/native_window.h"
#include "toolkit/text_edit.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

const CColor& paletteColour(int32_t id) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getColour(styles->currentStyleName(), id, 1);
}

CFontDesc* paletteFont(int32_t id) {
  const UIStyles* styles = UIStyles::instance();
  return styles->getFont(styles->currentStyleName(), id, 1.0);
}

}  // namespace

ZimblesPalette::ZimblesPalette(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
  SetName("ZimblesPalette");
  SetBackgroundColour(*wxBLACK);
  const CColor& background = paletteColour(kStyleContainerBackground);
  scale = widgetUIScale();
  if (!(scale > 0)) scale = 1.0;
  SetSize(int(kBaseWidth * scale), int(kBaseHeight * scale));

  // The frame keeps wheel messages: wheeling over the palette never reaches the board.
  const CRect whole(0, 0, kBaseWidth, kBaseHeight);
  WxParent parentWindow(this);
  frame = new CFrame(whole, &parentWindow, this, 0, kFrameStyleDirect2D, scale);
  frame->setBackgroundColor(background);
  frame->setAutosizeFlags(kAutosizeAll);
  frame->setKeepWheelMessages(true);

  auto* inner = new CViewContainer(whole, frame);
  inner->setBackgroundColor(background);
  inner->setAutosizeFlags(kAutosizeAll);
  frame->addView(inner);

  // The browser leaves a strip at the right and bottom edges where no view takes clicks.
  ContainerDesc desc;
  desc.parentFrame = frame;
  desc.rect = CRect(0, 0, 194, 470);
  desc.backgroundColor = background;
  desc.name = "ZimblesPalette";
  container = new CZ01BrowserContainer(desc);
  container->setAutosizeFlags(kAutosizeAll);
  inner->addView(container);

  filterField = new CTextEdit(CRect(5, 5, 105, 25), nullptr, 0, "filter");
  filterField->setStyle(kNoFrame);
  filterField->setFont(paletteFont(0));
  filterField->setFontColor(paletteColour(kStyleLabelFont));
  filterField->setBackColor(background);
  container->addView(filterField);
  container->registerControl("textFilter", filterField);

  ButtonStyle close;
  UIStyles::instance()->fillTextButtonStyle(close, UIStyles::instance()->currentStyleName(), 1, 1.0);
  close.viewRect = CRect(155, 5, 185, 20);
  close.title = "Close";
  close.font = paletteFont(1);
  auto* button = new CZ01TextButton(close, this, kCloseButtonTag);
  button->setAutosizeFlags(kAutosizeRight | kAutosizeTop);
  closeButton = button;
  container->addView(button);

  BrowserConfig config;
  config.rect = CRect(0, 30, 194, 470);
  config.backgroundColor = background;
  config.fontColor = paletteColour(kStyleLabelFont);
  config.font = paletteFont(0);
  config.rowHeight = (config.font ? config.font->getSize() : 12) + 2;
  config.rowGap = 4;
  config.indent = 8;
  config.scrollerColor = paletteColour(kStyleValueOff);
  config.selectedFillColor = paletteColour(kStyleValueOnHL);
  config.selectedFontColor = paletteColour(kStyleLabelFontOn);
  config.hoverHighlight = true;
  config.hoverFillColor = paletteColour(kStyleValueOffHL);
  config.hoverFontColor = paletteColour(kStyleLabelFontHL);
  config.openFolderBitmap = new CBitmap(imagePath("containerOpened.svg").c_str());
  config.closedFolderBitmap = new CBitmap(imagePath("containerClosed.svg").c_str());
  config.rootLabel = "Zimbles";
  config.chooseOnDoubleClick = true;
  config.dragItemData = true;
  config.drag.dragEnabled = true;
  config.drag.multipleSelection = false;
  config.drag.dragItemLimit = -1;
  config.accumulate = false;
  // A row drawn wider than the list (a folder opened, a filter typed) widens the palette to show
  // it whole, up to kWidestWidth; once the drawing is over.
  beside = kBaseWidth - desc.rect.getWidth();
  config.rowsNeedWidth = [this](double needed) {
    const double wanted = std::min(kWidestWidth, std::ceil(needed + beside));
    if (wanted <= widenTo) return;
    widenTo = wanted;
    CallAfter([this] { widen(); });
  };

  container->addSelectionHandler(this);
  container->createBrowser(config);
  container->setDataSource(ZimbleFactoryBrowserDataSource::instance());
  container->completeSetup();

  if (HostGUITimer::exists()) {
    HostGUITimer::instance()->addListener(this);
    idleRegistered = true;
  }
  // A size kept from another UI scale (in pixels) never makes the palette narrower than its
  // design, which would lay the Close button over the filter.
  restoreWindowGeometry(this);
  const int leastWidth = int(std::ceil(kBaseWidth * scale));
  if (GetSize().GetWidth() < leastWidth) SetSize(leastWidth, GetSize().GetHeight());

  const wxSize size = GetSize();
  frame->setViewSizeChangedListener(this);
  frame->setSize(size.GetWidth() / scale, size.GetHeight() / scale);
  frame->setBackgroundClickObserver(this);
}

ZimblesPalette::~ZimblesPalette() {
  if (idleRegistered && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
  saveWindowGeometry(this);
  writeRegistryInt(settingsRoot, Palette_shown, shownFlag ? 1 : 0);
  if (frame) {
    frame->setViewSizeChangedListener(nullptr);
    frame->setBackgroundClickObserver(nullptr);
    frame->forget();
    frame = nullptr;
  }
}

bool ZimblesPalette::Show(bool show) {
  // A hidden window keeps no keyboard: the board below takes it back from a row, the filter or
  // the Close button of the palette, else no key would reach the board or the main window.
  wxWindow* focus = show ? nullptr : wxWindow::FindFocus();
  const bool hadKeyboard = focus != nullptr && (focus == this || IsDescendant(focus));
  const bool changed = wxPanel::Show(show);
  shownFlag = show;
  if (hadKeyboard && GetParent() != nullptr) GetParent()->SetFocus();
  return changed;
}

bool ZimblesPalette::IsTopNavigationDomain(NavigationKind kind) const {
  if (kind == Navigation_Accel && filterField != nullptr && filterField->isEditing()) return true;
  return wxPanel::IsTopNavigationDomain(kind);
}

void ZimblesPalette::fitToWindow(int parentHeight) {
  const int height = GetSize().GetHeight();
  if (parentHeight - height >= kTopOffset) return;
  CRect size;
  frame->getSize(size);
  frame->setSize(size.getWidth(), (parentHeight - kTopOffset) / scale);
}

void ZimblesPalette::widen() {
  if (frame == nullptr) return;
  CRect size;
  frame->getSize(size);
  if (widenTo <= size.getWidth()) return;
  frame->setSize(widenTo, size.getHeight());
}

void ZimblesPalette::onGuiIdle(double) {
  if (frame) frame->idle();
}

void ZimblesPalette::itemChosen(BrowserContainer*, const std::string&, BrowserDataSource* source,
                                uint64_t id) {
  std::string typeId;
  if (!source || !source->getItemData(id, typeId) || typeId.empty()) return;
  wxWindow* parent = GetParent();
  if (!parent) return;
  auto* board = dynamic_cast<Patchbay*>(parent);
  if (!board) board = dynamic_cast<Patchbay*>(wxWindow::FindWindowByName("Patchbay", parent));
  if (board) board->addZimble(typeId, 0, 0);
}

void ZimblesPalette::valueChanged(CControl* control) {
  if (!control || control->getTag() != kCloseButtonTag) return;
  Show(false);
}

void ZimblesPalette::viewSizeChanged(CFrame*, int32_t widthPixels, int32_t heightPixels) {
  SetSize(widthPixels, heightPixels);
}

void ZimblesPalette::onMouseDown(CFrame*, const CPoint& where) {
  // Only the strip beside the browser slides the palette; a press on the browser's own free
  // area (below the last row of a short, filtered tree) is no request to move it.
  // (The browser's parent fills the frame from its origin: the two share coordinates.)
  if (container != nullptr && container->getViewSize().pointInside(where)) return;
  slide();
}

void ZimblesPalette::slide() {
  const wxPoint at = GetPosition();
  const int x = at.x < 0 ? 0 : kSlidOutStrip - GetSize().GetWidth();
  Move(x, at.y);
}

wxWindow* createZimblesPalette(wxWindow* parent) { return new ZimblesPalette(parent); }

void fitZimblesPalette(wxWindow* palette, int parentHeight) {
  if (auto* p = dynamic_cast<ZimblesPalette*>(palette)) p->fitToWindow(parentHeight);
}

}  // namespace korvane
