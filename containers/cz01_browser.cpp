// The browser's row list: flattening, folders, drawing, mouse, keys,
// type-ahead, random choice and drags.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "containers/cz01_browser_container.h"
#include "containers/row_selection.h"
#include "runtime/random.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/font.h"
#include "toolkit/frame.h"

namespace VSTGUI {

using korvane::BrowserDataSource;
using korvane::BrowserDataSourceFilterItemName;
using korvane::BrowserItem;
using Browser = CZ01BrowserContainer::CZ01Browser;

namespace {

// Both scrollbars are asked for here, yet the drawing and hit test still check each one for null
// before using it.
constexpr int32_t kBrowserScrollStyle = kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame;
constexpr int32_t kBrowserScrollbarMargin = 2;

// Turns a bitmap's pixel size into view units by dividing by its scale, so a 32 pixel wide icon at
// scale 2 counts as 16. Without a bitmap, or with a scale of zero or less, the extent is 0.
double browserIconExtent(const CBitmap* bitmap, bool height) {
  if (!bitmap || bitmap->scale <= 0) return 0;
  return (height ? bitmap->height : bitmap->width) / bitmap->scale;
}

// Gives null both for a null source and for one that does not list files, so callers need no check
// of their own before asking.
BrowserFileListing* browserFileListingOf(BrowserDataSource* source) {
  return dynamic_cast<BrowserFileListing*>(source);
}

}  // namespace

Browser::CZ01Browser(CFrame* frame, const BrowserConfig& cfg, BrowserContainer* ownerContainer)
    : CScrollView(cfg.rect, CRect(0, 0, cfg.rect.getWidth(), cfg.rect.getHeight()), frame,
                  kBrowserScrollStyle, cfg.scrollbarWidth, nullptr, kBrowserScrollbarMargin),
      config(cfg),
      owner(ownerContainer) {
  scrollArea = CRect(0, 0, cfg.rect.getWidth(), cfg.rect.getHeight());
  setBackgroundColor(config.backgroundColor);
  setContainerSize(scrollArea);
  setScrollerColor(config.scrollerColor);
  setScrollbarBackgroundColor(config.scrollbarBackgroundColor);
  setScrollbarFrameColor(config.scrollbarFrameColor);
  setTransparency(true);
  indent = config.indent;
  rowHeight = config.rowHeight;
  rowGap = config.rowGap;
  // Only the open folder bitmap is measured. The closed one is drawn into a rectangle of the same
  // size, so the two are expected to match.
  iconWidth = browserIconExtent(config.openFolderBitmap, false);
  iconHeight = browserIconExtent(config.openFolderBitmap, true);
  scrollbarWidth = config.scrollbarWidth;
}

// Gives back the bitmap references taken over with the configuration and leaves the source's
// listener list. The data source therefore has to outlive the browser.
Browser::~CZ01Browser() {
  if (config.openFolderBitmap) config.openFolderBitmap->forget();
  if (config.closedFolderBitmap) config.closedFolderBitmap->forget();
  if (dataSource) dataSource->removeListener(this);
}

bool Browser::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01Browser") == 0) || CScrollView::isTypeOf(name);
}

// ---- Data source and rows ----

void Browser::setDataSource(BrowserDataSource* source, korvane::BrowserDataTagSource* tags) {
  // A null source is ignored and the previous source and tags stay in place.
  if (!source) return;
  if (dataSource && dataSource != source) dataSource->removeListener(this);
  dataSource = source;
  tagSource = tags;
  rows.clear();
  // Row 0 is the root: id 0, depth 0, open and without a parent. Listings start from id 0 at depth
  // 1, and the code that rebuilds the rows keeps this one in place.
  rows.push_back(BrowserRow{0, BrowserRow::kOpenFolder, 0, config.rootLabel, BrowserRow::kNoParent});
  source->addListener(this);
  // A file listing fills itself on request, so just the root row shows until a change notice or
  // requestContent brings the rows.
  if (!browserFileListingOf(source)) refreshList();
}

void Browser::addSelectionHandler(BrowserSelectionHandler* handler) {
  if (handler) selectionHandlers.push_back(handler);
}

// The label goes into the configuration as well as the row, so that a later setDataSource starts
// with it. For a file listing, refreshList replaces the row's label with the source's own.
void Browser::setRootLabel(const std::string& label) {
  config.rootLabel = label;
  if (!rows.empty()) rows[0].label = label;
  setDirty(true);
}

// Rebuilds everything below the root from the data source. Selection, anchor and remembered folder
// states are dropped, because they refer to the old rows; folders then start closed unless a
// filter or the names to open say otherwise.
void Browser::refreshList() {
  if (!dataSource || rows.empty()) return;
  folderStates.clear();
  selection.clear();
  direction = 0;
  anchorRow = -1;
  pressedRow = -1;
  // A copy is needed because vector::assign must not be given a reference to an element of the
  // same vector.
  BrowserRow root = rows[0];
  if (BrowserFileListing* files = browserFileListingOf(dataSource)) {
    root.label = files->listingRootLabel();
    openNamedFolders = files->opensNamedFolders() && !config.namesToOpen.empty();
  }
  rows.assign(1, root);
  // Zero can never equal the row count here, since the root is present, so the next random choice
  // lists all folders anew.
  cachedRowCount = 0;
  std::vector<BrowserRow> listed;
  listChildren(0, 1, listed, expandAll);
  rows.insert(rows.end(), listed.begin(), listed.end());
  // The names to open apply to this one listing. Folders the user opens later go by their
  // remembered states.
  openNamedFolders = false;
  if (hoverRow >= int32_t(rows.size())) hoverRow = -1;
  updateContainerHeight();
  setDirty(true);
}

// Cuts the list down to its root without asking the data source for anything. An empty list stays
// empty.
void Browser::resetList() {
  if (rows.size() > 1) rows.resize(1);
  folderStates.clear();
  selection.clear();
  anchorRow = pressedRow = hoverRow = -1;
  direction = 0;
  cachedRowCount = 0;
  updateContainerHeight();
  setDirty(true);
}

// 0 rebuilds the rows at once from what the source holds, 1 asks a file listing to fill itself,
// and other values do nothing. The argument matters only for 1.
void Browser::requestContent(int32_t what, int64_t argument) {
  if (what == 0) {
    refreshList();
  } else if (what == 1) {
    if (BrowserFileListing* files = browserFileListingOf(dataSource)) files->requestFill(argument);
  }
}

// Appends the rows below a parent to the output depth first, each open folder directly followed by
// its contents. That order is what collapseRow relies on to find a folder's rows. The data source
// must not be null.
void Browser::listChildren(uint64_t parent, uint8_t depth, std::vector<BrowserRow>& out, bool all) {
  std::vector<BrowserItem> items;
  if (!dataSource->getChildren(parent, items, nameFilter.get())) return;
  for (const BrowserItem& item : items) {
    BrowserRow row{item.id, BrowserRow::kItem, depth, item.label, parent};
    // Having children is what makes an item a folder. It opens as it was when an enclosing folder
    // was collapsed, or starts closed if nothing was remembered.
    if (dataSource->hasChildren(item.id)) {
      auto state = folderStates.find(item.id);
      row.kind = state != folderStates.end() ? state->second : BrowserRow::kClosedFolder;
    }
    if (!row.isFolder()) {
      out.push_back(row);
      continue;
    }
    // Under a tag filter the list is flat: the folder gets no row and its contents take its depth,
    // so items in a depth 1 folder are also listed at depth 1.
    if (tagFilterActive) {
      listChildren(item.id, depth, out, all);
      continue;
    }
    if (all) row.kind = BrowserRow::kOpenFolder;
    // Only folders directly below the root are compared with the names, and the label must match
    // exactly.
    if (openNamedFolders && depth == 1 && row.kind == BrowserRow::kClosedFolder &&
        std::find(config.namesToOpen.begin(), config.namesToOpen.end(), row.label) !=
            config.namesToOpen.end()) {
      row.kind = BrowserRow::kOpenFolder;
    }
    out.push_back(row);
    if (row.kind == BrowserRow::kOpenFolder) listChildren(item.id, uint8_t(depth + 1), out, all);
  }
}

// Inserts the contents right behind the folder's row. Row numbers after it shift, while selection
// and container height are left alone, so a caller takes getSelectedIds before and calls
// rebuildSelection after.
void Browser::expandRow(int32_t index) {
  if (!dataSource || index < 0 || index >= int32_t(rows.size()) || !rows[index].isFolder()) return;
  // Opening an open folder again would insert its contents twice.
  if (rows[index].kind == BrowserRow::kOpenFolder) return;
  rows[index].kind = BrowserRow::kOpenFolder;
  std::vector<BrowserRow> listed;
  // Passing false lets the states saved by collapseRow decide which inner folders open again.
  listChildren(rows[index].id, uint8_t(rows[index].depth + 1), listed, false);
  rows.insert(rows.begin() + index + 1, listed.begin(), listed.end());
}

// Removes a folder's descendants, which directly follow it. With A (id 1), B (folder, id 2, parent
// 1), C (parent 2) and D (parent 0), collapsing A collects 1, then 2, stops at D and erases B and
// C. Selected row numbers need rebuilding afterwards, as with expandRow.
void Browser::collapseRow(int32_t index) {
  if (index < 0 || index >= int32_t(rows.size()) || !rows[index].isFolder()) return;
  rows[index].kind = BrowserRow::kClosedFolder;
  std::vector<uint64_t> parents{rows[index].id};
  size_t end = size_t(index) + 1;
  while (end < rows.size() &&
         std::find(parents.begin(), parents.end(), rows[end].parent) != parents.end()) {
    if (rows[end].isFolder()) {
      // Inner folders keep their state by id, so if B was open inside A it is open again once A is
      // expanded.
      folderStates[rows[end].id] = rows[end].kind;
      parents.push_back(rows[end].id);
    }
    ++end;
  }
  rows.erase(rows.begin() + index + 1, rows.begin() + long(end));
}

// Finds the first row with the id. An id that has no row, for instance inside a closed folder,
// does nothing.
void Browser::expandItem(uint64_t id) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return expandRow(int32_t(i));
}

void Browser::collapseItem(uint64_t id) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].id == id) return collapseRow(int32_t(i));
}

// One pitch for each row plus a closing gap: 10 rows at pitch 20 with gap 2 make 202. An unchanged
// height returns early and spares the scroll view a new layout.
void Browser::updateContainerHeight() {
  const double height = double(rows.size()) * getPitch() + rowGap;
  if (height == scrollArea.getHeight()) return;
  scrollArea.bottom = scrollArea.top + height;
  setContainerSize(scrollArea, true);
}

// Notices from a source other than the current one are ignored. A rebuild loses selection and
// opened folders, as refreshList describes.
void Browser::dataSourceChanged(BrowserDataSource* source) {
  if (source == dataSource) refreshList();
}

// ---- Selection and choice ----

void Browser::getSelectedIds(std::vector<uint64_t>& out) const {
  // Appends to the output without clearing it, and skips row numbers that no longer exist.
  for (int32_t index : selection)
    if (index >= 0 && index < int32_t(rows.size())) out.push_back(rows[index].id);
}

// Adds to the selection the first row showing each id. Ids whose rows have gone, such as those in
// a collapsed folder, drop out.
void Browser::reselectIds(const std::vector<uint64_t>& ids) {
  for (uint64_t id : ids) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].id == id) {
        selection.push_back(int32_t(i));
        break;
      }
    }
  }
}

// Meant for after rows were inserted or erased: row numbers are found again from ids, and the
// height follows the new row count.
void Browser::rebuildSelection(const std::vector<uint64_t>& ids) {
  selection.clear();
  reselectIds(ids);
  updateContainerHeight();
}

// Folders are reported too; a caller that wants only items tests isItemRow first.
void Browser::chooseRow(int32_t index) {
  if (index < 0 || index >= int32_t(rows.size())) return;
  // The loop runs over a copy, so a handler that registers another one during the call does not
  // invalidate the iteration.
  const std::vector<BrowserSelectionHandler*> handlers = selectionHandlers;
  for (BrowserSelectionHandler* handler : handlers)
    handler->itemChosen(owner, config.ownerName, dataSource, rows[index].id);
}

bool Browser::isItemRow(int32_t index) const {
  return index >= 0 && index < int32_t(rows.size()) && !rows[index].isFolder();
}

// The row number is not checked here, so the caller has to pass a valid one.
void Browser::selectOnly(int32_t index) {
  selection.clear();
  selection.push_back(index);
}

// Both ends are included and either may be the larger: from 5 to 3 selects 3, 4 and 5.
void Browser::selectionFromRange(int32_t from, int32_t to) {
  selection.clear();
  for (int32_t i = std::min(from, to); i <= std::max(from, to); ++i) selection.push_back(i);
}

void Browser::selectRandomItem() {
  if (!dataSource || rows.empty()) return;
  // A count that differs from the last random choice means folders were opened or closed or the
  // list was rebuilt. All folders are then listed open, so that items inside closed ones can be
  // picked as well.
  if (rows.size() != cachedRowCount) {
    std::vector<BrowserRow> listed;
    listChildren(0, 1, listed, true);
    rows.resize(1);
    rows.insert(rows.end(), listed.begin(), listed.end());
    updateContainerHeight();
  }
  cachedRowCount = rows.size();
  if (rows.size() < 2) return;
  // Without this test the loop below would never end on a list made up of folders alone.
  if (std::none_of(rows.begin() + 1, rows.end(), [](const BrowserRow& r) { return !r.isFolder(); }))
    return;
  const int32_t span = int32_t(rows.size()) - 1;
  int32_t pick = 0;
  do {
    // Skips the root: with 4 rows the span is 3, and a random 0.5 gives 1 + 1 = 2. The minimum
    // keeps a random value of 1.0 on the last row, 3, instead of one past it. Folder rows are
    // drawn again.
    pick = 1 + std::min(span - 1, int32_t(korvane::random01() * span));
  } while (!isItemRow(pick));
  selectOnly(pick);
  chooseRow(pick);
  scrollRowIntoView(pick);
  invalid();
}

// ---- Filters ----

void Browser::replaceNameFilter(const std::string& text) {
  // Changes only the filter; the rows follow at the next refreshList. Empty text removes the
  // filter. While one is set all folders are listed open, since a match inside a closed folder
  // would stay hidden.
  nameFilter.reset();
  if (!text.empty()) nameFilter = std::make_unique<BrowserDataSourceFilterItemName>(text);
  expandAll = nameFilter != nullptr;
}

void Browser::setFilterText(const std::string& text) {
  replaceNameFilter(text);
  refreshList();
}

// Stores the tags of one category, then asks every category, because clearing one must not end the
// filter while another still has tags selected. The flags take effect at the next listing.
void Browser::tagSelectionChanged(int32_t category, const std::vector<int32_t>& tags) {
  if (!tagSource) return;
  tagSource->setSelectedTags(category, tags);
  std::set<int32_t> categories;
  tagSource->getCategories(categories);
  bool any = false;
  for (int32_t c : categories) {
    std::vector<int32_t> selected;
    tagSource->getSelectedTags(c, selected);
    any = any || !selected.empty();
  }
  tagFilterActive = expandAll = any;
}

// Sets category 0 and leaves the flat listing mode as it was, so folders are still shown if they
// were before.
void Browser::setTagFilter(const std::vector<int32_t>& tags) {
  if (!tagSource) return;
  tagSource->setSelectedTags(0, tags);
  expandAll = nameFilter != nullptr;
}

// ---- Geometry ----

double Browser::visibleWidth() const { return getVisibleArea().getWidth(); }
double Browser::visibleHeight() const { return getVisibleArea().getHeight(); }

// The band in unscrolled list coordinates, without the gap above it. At pitch 20, gap 2 and row
// height 18, row 3 spans 62 to 80.
CRect Browser::rowBand(int32_t index) const {
  const double top = rowGap + index * getPitch();
  return CRect(0, top, scrollArea.getWidth(), top + rowHeight);
}

int32_t Browser::rowAt(const CPoint& where) const {
  const double pitch = getPitch();
  if (pitch <= 0) return -1;
  // Half a gap is taken off so that the space between two rows is shared between them: at pitch 20
  // and gap 2, row 3 answers from 61 up to 81.
  const double y = where.y - size.top + getScrollOffset().y - rowGap / 2;
  // Floor sends a point just above the first row to -1, where a plain cast would round it to row
  // 0.
  const double row = std::floor(y / pitch);
  if (row < 0 || row >= double(rows.size())) return -1;
  return int32_t(row);
}

bool Browser::inIconColumn(int32_t index, const CPoint& where) const {
  if (index < 0 || index >= int32_t(rows.size()) || !rows[index].isFolder()) return false;
  // The horizontal offset is subtracted here while rowAt adds the vertical one. The two have
  // opposite signs throughout: drawing adds offset.x and subtracts offset.y.
  const double x = where.x - size.left - getScrollOffset().x;
  // Must agree with the icon position in drawRect. At depth 1, indent 16 and icon width 10 the
  // centre is 24, so the column runs from 19 up to 29.
  const double left = (rows[index].depth + 0.5) * indent - iconWidth / 2;
  return x >= left && x < left + iconWidth;
}

// Covers the row with half a gap on either side, the same bounds by which rowAt assigns points.
void Browser::scrollRowIntoView(int32_t index) {
  const double pitch = getPitch();
  makeRectVisible(CRect(0, index * pitch + rowGap / 2, scrollArea.getWidth(),
                        (index + 1) * pitch + rowGap / 2));
}

void Browser::makeRectVisible(const CRect& rect) { CScrollView::makeRectVisible(rect); }

void Browser::setZoom(double factor) {
  CScrollView::setZoom(factor);
  // The base class has just applied the zoom to the container, so its size is taken over before
  // the height is compared below.
  scrollArea = getContainerSize();
  // Sizes are computed from the unzoomed configuration, so factors do not pile up: row height 18
  // at zoom 2 and then 1.5 gives 27, not 54.
  indent = factor * config.indent;
  rowHeight = factor * config.rowHeight;
  rowGap = factor * config.rowGap;
  iconWidth = factor * browserIconExtent(config.openFolderBitmap, false);
  iconHeight = factor * browserIconExtent(config.openFolderBitmap, true);
  scrollbarWidth = factor * config.scrollbarWidth;
  // Comes last because it needs the new pitch and gap.
  updateContainerHeight();
}

CView* Browser::getViewAt(const CPoint& where, bool deep, bool includeSelf) const {
  (void)deep, (void)includeSelf;
  if (!isVisible()) return nullptr;
  const CPoint local(where.x - size.left, where.y - size.top);
  // Scrollbars are asked before the row area, so a point on one goes to the bar. Either pointer
  // may be null.
  for (CScrollbar* bar : {getVerticalScrollbar(), getHorizontalScrollbar()}) {
    if (bar && bar->isVisible() && bar->getMouseableArea().pointInsideInclusive(local)) return bar;
  }
  if (getVisibleArea().pointInside(local)) return const_cast<Browser*>(this);
  return nullptr;
}

// ---- Drawing ----

void Browser::drawRect(CDrawContext* context, const CRect& updateRect) {
  if (BrowserFileListing* files = browserFileListingOf(dataSource)) {
    // Overwrites the root label while files are still to be listed. The real label returns when
    // refreshList asks the source for it.
    if (files->listingPending() && !rows.empty()) rows[0].label = "...Listing Files...";
  }
  CScrollView::drawRect(context, updateRect);
  if (rows.empty()) return;
  const DrawOffsetRecord saved = pushDrawOffset(context);
  const CRect oldClip = context->getClipRect();
  CRect clip = getVisibleArea();
  // The visible area is relative to the view, so it is moved by the context's offset and then cut
  // to the old clip. Rows thus stay off the scrollbars and inside what the caller allowed.
  clip.offset(context->offset.x, context->offset.y);
  clip.bound(oldClip);
  context->setAbsoluteClipRect(clip);
  if (config.font) context->setFont(config.font);
  context->setFontColor(config.fontColor);

  const CPoint offset = getScrollOffset();
  const bool hasVertical = getVerticalScrollbar() != nullptr;
  const bool hasHorizontal = getHorizontalScrollbar() != nullptr;
  const double viewWidth = size.getWidth();
  const double bottomLimit = size.getHeight() - (hasHorizontal ? scrollbarWidth : 0);
  double widest = scrollArea.getWidth();
  double needed = 0;  // the drawn labels' right ends, unscrolled
  double y = rowGap - offset.y;
  for (size_t i = 0; i < rows.size(); ++i) {
    const BrowserRow& row = rows[i];
    if (y + rowHeight < 0) {
      // Rows above the view are not drawn but must still move y on, or the later ones would land
      // too high.
      y += rowHeight + rowGap;
      continue;
    }
    if (y + rowGap > bottomLimit) break;
    const bool selected = rowSelected(selection, int32_t(i));
    const bool hovered = config.hoverHighlight && int32_t(i) == hoverRow;
    if (selected || hovered) {
      // Selection wins over hover when a row is both.
      const CColor fill = selected ? config.selectedFillColor : config.hoverFillColor;
      context->setFrameColor(fill);
      context->setFillColor(fill);
      context->setFontColor(selected ? config.selectedFontColor : config.hoverFontColor);
      context->drawRect(CRect(offset.x, y,
                              offset.x + viewWidth - (hasVertical ? scrollbarWidth : 0),
                              y + rowHeight),
                        kDrawFilled);
    }
    const double x = offset.x + (row.depth + 1) * indent;
    CBitmap* icon = row.kind == BrowserRow::kOpenFolder     ? config.openFolderBitmap
                    : row.kind == BrowserRow::kClosedFolder ? config.closedFolderBitmap
                                                            : nullptr;
    if (icon) {
      // Centres the icon in the indent step before the label: at depth 1 and indent 16 the label
      // starts at 32 and the icon is centred on 24.
      const double left = x - indent / 2 - iconWidth / 2;
      icon->draw(context, CRect(left, y, left + iconWidth, y + iconHeight));
    }
    double w = 0, h = 0;
    if (config.font) config.font->getTextExtent(row.label.c_str(), w, h);
    // The extent is scaled by the zoom because the font is measured at its unzoomed size.
    w *= getZoomFactor();
    // The text gets a quarter more room than measured, 125 for 100, and the container width below
    // allows for the same margin.
    context->drawString(row.label.c_str(), CRect(x, y, x + 1.25 * w, y + rowHeight), kLeftText);
    if (selected || hovered) context->setFontColor(config.fontColor);
    widest = std::max(widest, x + 1.25 * w);
    needed = std::max(needed, (row.depth + 1) * indent + w);
    y += rowGap + rowHeight;
  }
  context->setAbsoluteClipRect(oldClip);
  popDrawOffset(context, saved);
  needed += scrollbarWidth + kBrowserScrollbarMargin;
  // The width is reported unzoomed, so 300 at zoom 2 is passed on as 150. Only rows drawn this
  // time count, hence a wide row further down is reported once it scrolls into view.
  if (config.rowsNeedWidth && needed > viewWidth && getZoomFactor() > 0)
    config.rowsNeedWidth(needed / getZoomFactor());
  // Label widths are known only after measuring, so the container widens here. Drawing never
  // narrows it again.
  if (widest > scrollArea.getWidth()) {
    scrollArea.right = scrollArea.left + widest;
    setContainerSize(scrollArea, true, false);
  }
}

}  // namespace VSTGUI
