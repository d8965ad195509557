#include "containers/cz01_tag_selection.h"

#include <algorithm>
#include <cstring>

#include "toolkit/draw_context.h"
#include "toolkit/frame.h"

namespace VSTGUI {

namespace {

using TagInnerView = CZ01TagSelectionViewContainer::CZ01TagSelectionInnerView;
using korvane::BrowserDataTagSource;

constexpr double kTagLineFactor = 1.2;
constexpr double kTagBoxMargin = 2;

bool tagListHas(const std::vector<uint64_t>& list, uint64_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

void tagListRemove(std::vector<uint64_t>& list, uint64_t id) {
  list.erase(std::remove(list.begin(), list.end(), id), list.end());
}

void tagListAdd(std::vector<uint64_t>& list, uint64_t id) {
  if (!tagListHas(list, id)) list.push_back(id);
}

}  // namespace

// ---- Inner view ----

TagInnerView::CZ01TagSelectionInnerView(const CRect& rect, const TagSelectionDesc& d,
                                        CZ01TagSelection* scroll)
    : CView(rect),
      desc(d),
      gapX(d.gapX),
      gapY(d.gapY),
      sectionGap(d.sectionGap),
      owner(scroll) {}

TagInnerView::~CZ01TagSelectionInnerView() {
  if (source) source->removeListener(this);
}

bool TagInnerView::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01TagSelectionInnerView") == 0 || CView::isTypeOf(name);
}

void TagInnerView::setZoom(double factor) {
  CView::setZoom(factor);
  gapX = desc.gapX * factor;
  gapY = desc.gapY * factor;
  sectionGap = desc.sectionGap * factor;
  laidOut = false;
}

void TagInnerView::setTagSource(BrowserDataTagSource* s) {
  if (s == source) return;
  if (source) source->removeListener(this);
  source = s;
  if (source) source->addListener(this);
}

void TagInnerView::addChangeListener(CZ01TagSelectionChangeListener* l) {
  if (l && std::find(listeners.begin(), listeners.end(), l) == listeners.end())
    listeners.push_back(l);
}

void TagInnerView::removeChangeListener(CZ01TagSelectionChangeListener* l) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
}

std::string TagInnerView::nameOf(uint64_t id) const {
  const auto it = names.find(id);
  return it == names.end() ? std::string() : it->second;
}

void TagInnerView::loadTags() {
  names.clear();
  roots.clear();
  children.clear();
  tagList.clear();
  if (!source) return;
  std::map<uint64_t, std::string> tags;
  source->getTags(desc.key, tags);
  source->getTagList(desc.key, tagList, 0);
  mode = source->getTagMode(desc.key);
  if (mode != BrowserDataTagSource::kTagModeTwoLevel) {
    names = tags;
  } else {
    std::map<uint64_t, std::string> candidates;
    for (const auto& tag : tags) {
      if (tag.second.find(';') == std::string::npos) {
        roots.push_back(tag.first);
        names[tag.first] = tag.second;
      } else {
        candidates.insert(tag);
      }
    }
    // Each root claims the candidates named after it; the rest have no parent and are dropped.
    for (uint64_t root : roots) {
      const std::string prefix = names[root] + ";";
      for (auto it = candidates.begin(); it != candidates.end();) {
        if (it->second.compare(0, prefix.size(), prefix) == 0) {
          children.emplace(root, it->first);
          names[it->first] = it->second.substr(prefix.size());
          it = candidates.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  laidOut = false;
  setDirty(true);
}

void TagInnerView::tagsChanged(int32_t key, BrowserDataTagSource* from) {
  if (key != desc.key || from != source || !source) return;
  tagList.clear();
  source->getTagList(desc.key, tagList, 0);
  laidOut = false;
  setDirty(true);
}

std::vector<uint64_t> TagInnerView::childrenOf(uint64_t root) const {
  std::vector<uint64_t> out;
  const auto range = children.equal_range(root);
  for (auto it = range.first; it != range.second; ++it) out.push_back(it->second);
  return out;
}

uint64_t TagInnerView::rootOf(uint64_t child, bool& found) const {
  for (const auto& entry : children)
    if (entry.second == child) {
      found = true;
      return entry.first;
    }
  found = false;
  return 0;
}

double TagInnerView::textWidth(const std::string& text) const {
  if (!desc.font) return 0;
  double w = 0, h = 0;
  desc.font->getTextExtent(text.c_str(), w, h);
  return w * zoom;
}

void TagInnerView::layoutTags() {
  layout.clear();
  const double frameZoom = getFrame() ? getFrame()->getZoom() : zoom;
  const double lineHeight = (desc.font ? desc.font->getSize() : 0) * frameZoom * kTagLineFactor;
  const double width = size.getWidth();
  double x = gapX, y = gapY, bottom = y;
  const auto place = [&](uint64_t id) {
    const double w = textWidth(nameOf(id));
    if (x + w > width) {
      x = gapX;
      y += lineHeight + gapY;
    }
    layout.push_back({size.left + x, size.top + y, size.left + x + w, size.top + y + lineHeight, id});
    bottom = y + lineHeight;
    x += w + gapX;
  };
  if (mode != BrowserDataTagSource::kTagModeTwoLevel) {
    for (const auto& tag : names) place(tag.first);
  } else {
    for (uint64_t root : roots) place(root);
    // The children of every selected root, together, by name, each name once.
    std::vector<std::pair<std::string, uint64_t>> shown;
    for (uint64_t root : roots) {
      if (!tagListHas(selected, root)) continue;
      for (uint64_t child : childrenOf(root)) shown.emplace_back(nameOf(child), child);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    shown.erase(std::unique(shown.begin(), shown.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                shown.end());
    x = gapX;
    y += lineHeight + gapY + sectionGap;
    bottom = std::max(bottom, y);
    for (const auto& child : shown) place(child.second);
  }
  laidOut = true;
  // The view grows to its last line plus the bottom margin; the scroll view follows.
  const double height = bottom + gapY;
  setViewSize(CRect(size.left, size.top, size.right, size.top + height), false);
  setMouseableArea(getViewSize());
  if (owner) owner->setContainerSize(CRect(0, 0, width, height), true, false);
}

void TagInnerView::draw(CDrawContext* context) {
  if (!laidOut) layoutTags();
  CView::draw(context);
  context->setFont(desc.font);
  for (const TagLayoutEntry& entry : layout) {
    const bool isSelected = tagListHas(selected, entry.id);
    const CRect r(entry.left, entry.top, entry.right, entry.bottom);
    if (isSelected) {
      CRect box = r;
      box.inset(-kTagBoxMargin, -kTagBoxMargin);
      const CDrawStyle style = (desc.boxFrame && desc.boxFill) ? kDrawFilledAndStroked
                               : desc.boxFrame                 ? kDrawStroked
                                                               : kDrawFilled;
      context->setLineWidth(desc.boxLineWidth);
      context->setFrameColor(desc.boxFrameColor);
      context->setFillColor(desc.boxFillColor);
      if (desc.boxShape == 1)
        context->drawRoundRect(box, style, float(desc.cornerFactor));
      else
        context->drawRect(box, style);
    }
    context->setFontColor(isSelected ? desc.selectedTextColor : desc.textColor);
    context->drawString(nameOf(entry.id).c_str(), r, kCenterText);
  }
  setDirty(false);
}

void TagInnerView::toggle(uint64_t id, bool control) {
  if (tagListHas(selected, id)) {
    tagListRemove(selected, id);
    tagListRemove(effective, id);
    return;
  }
  if (!control) {
    selected.clear();
    effective.clear();
  }
  tagListAdd(selected, id);
  tagListAdd(effective, id);
}

void TagInnerView::toggleTwoLevel(uint64_t id, bool control) {
  if (tagListHas(roots, id)) {
    if (tagListHas(selected, id)) {
      tagListRemove(selected, id);
      tagListRemove(effective, id);
      for (uint64_t child : childrenOf(id)) {
        tagListRemove(selected, child);
        tagListRemove(effective, child);
      }
    } else {
      if (!control) {
        selected.clear();
        effective.clear();
      }
      tagListAdd(selected, id);
      tagListAdd(effective, id);
      for (uint64_t child : childrenOf(id)) tagListAdd(effective, child);
    }
    return;
  }
  bool found = false;
  const uint64_t root = rootOf(id, found);
  if (!found) return;
  const std::vector<uint64_t> siblings = childrenOf(root);
  if (!tagListHas(selected, id)) {
    if (!control) {
      selected.assign(1, root);
      effective.clear();
    } else {
      for (uint64_t child : siblings)
        if (!tagListHas(selected, child)) tagListRemove(effective, child);
    }
    tagListAdd(selected, id);
    tagListAdd(effective, id);
    return;
  }
  tagListRemove(selected, id);
  tagListRemove(effective, id);
  const bool anyLeft = std::any_of(siblings.begin(), siblings.end(),
                                   [&](uint64_t child) { return tagListHas(selected, child); });
  if (!anyLeft) {
    // The last chosen child is gone: the root stands for all of its children again.
    tagListAdd(effective, root);
    for (uint64_t child : siblings) tagListAdd(effective, child);
  }
}

CMouseEventResult TagInnerView::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!(buttons & kLButton)) return kMouseEventNotHandled;
  if (!laidOut) layoutTags();
  const auto hit = std::find_if(layout.begin(), layout.end(), [&](const TagLayoutEntry& e) {
    return CRect(e.left, e.top, e.right, e.bottom).pointInsideInclusive(where);
  });
  if (hit == layout.end()) return kMouseEventHandled;
  const bool control = (buttons & kControl) != 0;
  if (mode == BrowserDataTagSource::kTagModeTwoLevel) {
    toggleTwoLevel(hit->id, control);
    // The children section follows the selected roots at once.
    layoutTags();
  } else {
    toggle(hit->id, control);
  }
  // The browser's listener takes 32-bit tag ids.
  const std::vector<int32_t> reported(effective.begin(), effective.end());
  for (CZ01TagSelectionChangeListener* l : listeners) l->tagSelectionChanged(desc.key, reported);
  invalid();
  return kMouseEventHandled;
}

// ---- Scroll view ----

namespace {
CRect tagScrollSize(const TagSelectionDesc& d) {
  return CRect(0, 0, d.listRect.getWidth() - d.scrollbarWidth, d.listRect.getHeight());
}
}  // namespace

CZ01TagSelectionViewContainer::CZ01TagSelection::CZ01TagSelection(const TagSelectionDesc& d)
    : CScrollView(d.listRect, tagScrollSize(d), d.frame,
                  kHorizontalScrollbar | kVerticalScrollbar | kDontDrawFrame, d.scrollbarWidth) {
  setBackgroundColor(d.backgroundColor);
  setScrollerColor(d.scrollerColor);
  setScrollbarFrameColor(d.scrollbarFrameColor);
  setScrollbarBackgroundColor(d.scrollbarBackgroundColor);
  setTransparency(true);
  inner = new CZ01TagSelectionInnerView(tagScrollSize(d), d, this);
  addView(inner);
}

bool CZ01TagSelectionViewContainer::CZ01TagSelection::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01TagSelection") == 0 || CScrollView::isTypeOf(name);
}

// ---- Panel ----

CZ01TagSelectionViewContainer::CZ01TagSelectionViewContainer(const TagSelectionDesc& d)
    : CViewContainer(d.viewRect, d.frame), desc(d) {
  setBackgroundColor(d.backgroundColor);
  list = new CZ01TagSelection(d);
  addView(list);
}

bool CZ01TagSelectionViewContainer::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01TagSelectionViewContainer") == 0 ||
         CViewContainer::isTypeOf(name);
}

void CZ01TagSelectionViewContainer::setTagSource(BrowserDataTagSource* source) {
  list->setTagSource(source);
  list->getInnerView()->loadTags();
}

void CZ01TagSelectionViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawRect(context, updateRect);
  if (!desc.drawOutline) return;
  const DrawOffsetRecord saved = pushDrawOffset(context);
  context->setFrameColor(desc.outlineColor);
  context->setLineWidth(desc.outlineWidth);
  context->drawRect(CRect(0, 0, size.getWidth(), size.getHeight()), kDrawStroked);
  popDrawOffset(context, saved);
}

}  // namespace VSTGUI
