// The browser's mouse, key and drag handling.

#include <algorithm>
#include <cctype>
#include <string>

#include "containers/cz01_browser_container.h"
#include "containers/row_selection.h"
#include "toolkit/frame.h"

namespace VSTGUI {

using korvane::BrowserItem;
using Browser = CZ01BrowserContainer::CZ01Browser;

namespace {

bool browserPressHandled(CMouseEventResult result) {
  return result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace

// ---- Mouse ----

CMouseEventResult Browser::onMouseDown(CPoint& where, const int32_t& buttons) {
  const CMouseEventResult result = handlePress(where, buttons);
  pressCaptured = result == kMouseEventHandled;
  return result;
}

CMouseEventResult Browser::handlePress(CPoint& where, const int32_t& buttons) {
  pressedRow = -1;
  dragging = false;
  if (rows.empty()) return kMouseEventNotHandled;
  if (browserPressHandled(CScrollView::onMouseDown(where, buttons))) return kMouseEventHandled;
  const int32_t row = rowAt(where);
  if (buttons & kDoubleClick) {
    if (row < 0) return kMouseEventNotHandled;
    if (rows[row].isFolder()) {
      if (rows[row].kind == BrowserRow::kClosedFolder)
        expandRow(row);
      else
        collapseRow(row);
      pressedRow = -1;
      selection.clear();
      anchorRow = -1;
      updateContainerHeight();
      invalid();
      return kMouseEventHandled;
    }
    if (config.chooseOnDoubleClick) {
      if (!config.accumulate) selection.clear();
      selection.push_back(row);
      chooseRow(row);
    }
    pressedRow = -1;
    return kMouseEventHandled;
  }
  if (row < 0) return kMouseEventNotHandled;
  pressedRow = row;
  if (inIconColumn(row, where)) {
    if (rows[row].kind == BrowserRow::kClosedFolder)
      expandRow(row);
    else
      collapseRow(row);
    anchorRow = -1;
    selectOnly(row);
    updateContainerHeight();
    invalid();
    return kMouseEventHandled;
  }
  if (config.drag.multipleSelection) {
    if (buttons & kControl) {
      toggleRowSelection(selection, row);
      anchorRow = row;
      invalid();
      return kMouseEventHandled;
    }
    if ((buttons & kShift) && selection.size() == 1) {
      const int32_t v = selection.front();
      selectionFromRange(v, row);
      anchorRow = row;
      direction = v < row ? 1 : -1;
      invalid();
      return kMouseEventHandled;
    }
    if ((buttons & kShift) && selection.size() > 1) {
      const int32_t a = anchorRow >= 0 ? anchorRow : selection.back();
      const int32_t side = a < row ? 1 : -1;
      if (side == direction) {
        if (side > 0) {
          for (int32_t i = a + 1; i <= row; ++i)
            if (!rowSelected(selection, i))
              selection.push_back(i);
        } else {
          for (int32_t i = a - 1; i >= row; --i)
            if (!rowSelected(selection, i))
              selection.push_front(i);
        }
      } else {
        selectionFromRange(side > 0 ? selection.back() : selection.front(), row);
        direction = side;
      }
      anchorRow = row;
      invalid();
      return kMouseEventHandled;
    }
    if (!(buttons & kShift) && !selection.empty() &&
        !rowSelected(selection, row))
      selection.clear();
  }
  if (!config.accumulate) selection.clear();
  if (!rowSelected(selection, row)) selection.push_back(row);
  if (!rows[row].isFolder() && !config.chooseOnDoubleClick) chooseRow(row);
  invalid();
  return kMouseEventHandled;
}

CMouseEventResult Browser::onMouseUp(CPoint& where, const int32_t& buttons) {
  pressCaptured = false;
  if (browserPressHandled(CScrollView::onMouseUp(where, buttons))) {
    pressedRow = -1;
    return kMouseEventHandled;
  }
  return kMouseEventNotHandled;
}

// Moves of a captured press come through the containers in the parent's
// coordinates, as presses do; hover moves and entries come from the frame in
// the browser's own coordinates (a container's frameToLocal). Both are
// brought to the parent's, so that hover and press hit the same row.
CPoint Browser::pointerInParent(const CPoint& where) const {
  CPoint p = where;
  if (!pressCaptured) p.offset(size.left, size.top);
  return p;
}

void Browser::hoverAt(const CPoint& parentPoint) {
  const int32_t row = rowAt(parentPoint);
  if (config.hoverHighlight && row != hoverRow) {
    hoverRow = row;
    invalid();
  }
}

CMouseEventResult Browser::onMouseMoved(CPoint& where, const int32_t& buttons) {
  CPoint p = pointerInParent(where);
  if (browserPressHandled(CScrollView::onMouseMoved(p, buttons))) {
    if (config.hoverHighlight && hoverRow != -1) {
      hoverRow = -1;
      invalid();
    }
    return kMouseEventHandled;
  }
  hoverAt(p);
  if (!(buttons & kLButton)) {
    pressCaptured = false;
    return kMouseEventNotHandled;
  }
  const int32_t row = rowAt(p);
  if (row >= 0 && rows[row].isFolder()) {
    const double x = p.x - size.left - getScrollOffset().x;
    const double iconRight = (rows[row].depth + 0.5) * indent + iconWidth / 2;
    if (x <= iconRight) return kMouseEventNotHandled;
  }
  if (dragging) return kMouseEventNotHandled;
  if (config.drag.multipleSelection && !selection.empty()) {
    startMultipleDrag();
    return kMouseEventHandled;
  }
  return startSingleDrag() ? kMouseEventHandled : kMouseEventNotHandled;
}

CMouseEventResult Browser::onMouseEntered(CPoint& where, const int32_t& buttons) {
  (void)buttons;
  hoverAt(pointerInParent(where));
  return kMouseEventHandled;
}

CMouseEventResult Browser::onMouseExited(CPoint& where, const int32_t& buttons) {
  (void)where, (void)buttons;
  if (config.hoverHighlight && hoverRow != -1) {
    hoverRow = -1;
    invalid();
  }
  return kMouseEventHandled;
}

// ---- Drags ----

bool Browser::dragLimitReached(const std::vector<uint64_t>& seen) const {
  return config.drag.dragItemLimit != -1 && int32_t(seen.size()) >= config.drag.dragItemLimit;
}

void Browser::collectDragItem(uint64_t id, const std::string& label, bool fromFolder,
                              std::vector<uint64_t>& seen, std::string& data,
                              std::string& labels, std::vector<std::string>& paths) {
  if (dragLimitReached(seen) || std::find(seen.begin(), seen.end(), id) != seen.end()) return;
  seen.push_back(id);
  if (config.drag.dragType == kDragTypeFile) {
    std::string path;
    if (dataSource->getItemPath(id, path)) paths.push_back(path);
  } else if (config.dragItemData && !fromFolder) {
    std::string text;
    dataSource->getItemData(id, text);
    // Several data texts are kept apart by ";", as ids are.
    if (seen.size() > 1 && !data.empty() && data.back() != ';') data += ';';
    data += text;
  } else {
    data += std::to_string(id) + ";";
  }
  labels += label + "\n";
}

void Browser::collectFolderItems(uint64_t folder, std::vector<uint64_t>& seen, std::string& data,
                                 std::string& labels, std::vector<std::string>& paths) {
  std::vector<BrowserItem> items;
  if (!dataSource->getChildren(folder, items, nameFilter.get())) return;
  for (const BrowserItem& item : items) {
    if (dragLimitReached(seen)) return;
    if (dataSource->hasChildren(item.id))
      collectFolderItems(item.id, seen, data, labels, paths);
    else
      collectDragItem(item.id, item.label, true, seen, data, labels, paths);
  }
}

bool Browser::startMultipleDrag() {
  dragging = true;
  const std::string& type = config.drag.dragType;
  std::string data;
  if (!type.empty() && type != kDragTypeFile) data = type + ";";
  std::string labels;
  std::vector<std::string> paths;
  std::vector<uint64_t> seen;
  const std::deque<int32_t> chosen = selection;
  for (int32_t index : chosen) {
    if (dragLimitReached(seen)) break;
    if (index < 0 || index >= int32_t(rows.size())) continue;
    const BrowserRow& row = rows[index];
    if (row.isFolder())
      collectFolderItems(row.id, seen, data, labels, paths);
    else
      collectDragItem(row.id, row.label, false, seen, data, labels, paths);
  }
  if (seen.empty()) return false;
  startDrag(data, labels, paths);
  return true;
}

bool Browser::startSingleDrag() {
  if (!isItemRow(pressedRow) || !config.drag.dragEnabled) return false;
  dragging = true;
  const BrowserRow& row = rows[pressedRow];
  const std::string& type = config.drag.dragType;
  std::string data;
  std::vector<std::string> paths;
  if (type == kDragTypeFile) {
    std::string path;
    if (dataSource->getItemPath(row.id, path)) paths.push_back(path);
  } else {
    if (!type.empty()) data = type + ";";
    std::string text;
    if (config.dragItemData)
      dataSource->getItemData(row.id, text);
    else
      text = std::to_string(row.id);
    data += text;
  }
  startDrag(data, row.label, paths);
  return true;
}

void Browser::startDrag(const std::string& data, const std::string& labels,
                        const std::vector<std::string>& paths) {
  CFrame* f = getFrame();
  if (!f) return;
  if (config.drag.dragType == kDragTypeFile) {
    if (!paths.empty()) f->startFileDrag(paths, config.drag.dragColor, false);
    return;
  }
  f->startTextDrag(data.c_str(), labels.c_str(), config.drag.dragFont, config.drag.dragColor,
                   false, false);
}

// ---- Keys ----

bool Browser::keyMoveSelection(int32_t step) {
  if (selection.empty()) return false;
  const int32_t from = step < 0 ? selection.front() : selection.back();
  const int32_t to = from + step;
  if (to < 0 || to >= int32_t(rows.size())) return false;
  selectOnly(to);
  scrollRowIntoView(to);
  if (!rows[to].isFolder() && !config.chooseOnDoubleClick) chooseRow(to);
  return true;
}

void Browser::keyLeft() {
  std::vector<uint64_t> ids;
  getSelectedIds(ids);
  if (selection.size() == 1) {
    const int32_t index = selection.front();
    if (rows[index].kind == BrowserRow::kOpenFolder) {
      collapseRow(index);
      updateContainerHeight();
      return;
    }
    if (index == 0) return;
    int32_t parentRow = 0;
    for (int32_t i = index - 1; i > 0; --i) {
      if (rows[i].id == rows[index].parent) {
        parentRow = i;
        break;
      }
    }
    selectOnly(parentRow);
    scrollRowIntoView(parentRow);
    return;
  }
  std::vector<int32_t> open;
  for (int32_t index : selection)
    if (rows[index].kind == BrowserRow::kOpenFolder) open.push_back(index);
  std::sort(open.rbegin(), open.rend());
  for (int32_t index : open) collapseRow(index);
  rebuildSelection(ids);
}

void Browser::keyRight() {
  std::vector<uint64_t> ids;
  getSelectedIds(ids);
  std::vector<int32_t> closed;
  for (int32_t index : selection)
    if (rows[index].kind == BrowserRow::kClosedFolder) closed.push_back(index);
  std::sort(closed.rbegin(), closed.rend());
  for (int32_t index : closed) expandRow(index);
  if (ids.size() > 1) rebuildSelection(ids);
  updateContainerHeight();
}

void Browser::keyToggle() {
  if (selection.size() == 1) {
    const int32_t index = selection.front();
    if (rows[index].kind == BrowserRow::kClosedFolder) {
      expandRow(index);
    } else if (rows[index].kind == BrowserRow::kOpenFolder) {
      collapseRow(index);
    } else if (config.chooseOnDoubleClick) {
      chooseRow(index);
    }
    updateContainerHeight();
    return;
  }
  std::vector<uint64_t> ids;
  getSelectedIds(ids);
  std::vector<int32_t> folders;
  for (int32_t index : selection)
    if (rows[index].isFolder()) folders.push_back(index);
  std::sort(folders.rbegin(), folders.rend());
  for (int32_t index : folders) {
    if (rows[index].kind == BrowserRow::kClosedFolder)
      expandRow(index);
    else
      collapseRow(index);
  }
  rebuildSelection(ids);
}

void Browser::typeAhead(int32_t character) {
  if (character <= 0 || character > 255) return;
  const int lower = std::tolower(character), upper = std::toupper(character);
  auto starts = [&](int32_t i) {
    const std::string& label = rows[i].label;
    if (label.empty()) return false;
    const int first = static_cast<unsigned char>(label[0]);
    return first == lower || first == upper;
  };
  const int32_t count = int32_t(rows.size());
  int32_t found = -1;
  if (selection.empty()) {
    for (int32_t i = 1; i < count && found < 0; ++i)
      if (starts(i)) found = i;
  } else {
    const int32_t last = selection.back();
    for (int32_t i = last + 1; i < count && found < 0; ++i)
      if (starts(i)) found = i;
    for (int32_t i = 0; i < last && found < 0; ++i)
      if (starts(i)) found = i;
  }
  if (found < 0) return;
  selectOnly(found);
  scrollRowIntoView(found);
}

int32_t Browser::onKeyDown(KeyCode& key) {
  if (rows.empty()) return -1;
  const CPoint o = getScrollOffset();
  const double w = visibleWidth(), h = visibleHeight();
  const double scrollHeight = scrollArea.getHeight();
  auto pageTo = [&](const CRect& target) {
    if (target.bottom > scrollArea.top && target.top < scrollArea.bottom) makeRectVisible(target);
  };
  const size_t before = rows.size();
  const std::deque<int32_t> selectedBefore = selection;
  switch (key.virt) {
    case VKEY_END:
      makeRectVisible(CRect(o.x, scrollHeight - h, o.x + w, scrollHeight));
      return 1;
    case VKEY_HOME:
      makeRectVisible(CRect(o.x, 0, o.x + w, h));
      return 1;
    case VKEY_PAGEUP:
      pageTo(CRect(o.x, std::abs(o.y) - h, o.x + w, std::abs(o.y)));
      return 1;
    case VKEY_PAGEDOWN:
      pageTo(CRect(o.x, std::abs(o.y) + h, o.x + w, std::abs(o.y) + 2 * h));
      return 1;
    case VKEY_LEFT:
      if (!selection.empty()) keyLeft();
      break;
    case VKEY_RIGHT:
      if (!selection.empty()) keyRight();
      break;
    case VKEY_UP:
      keyMoveSelection(-1);
      break;
    case VKEY_DOWN:
      keyMoveSelection(1);
      break;
    case VKEY_RETURN:
    case VKEY_SPACE:
    case VKEY_ENTER:
      if (!selection.empty()) keyToggle();
      break;
    default:
      if (key.virt == 0 && key.modifier == 0 && key.character > 0) {
        typeAhead(key.character);
        break;
      }
      return -1;
  }
  if (rows.size() != before || selection != selectedBefore) invalid();
  return 1;
}

}  // namespace VSTGUI
