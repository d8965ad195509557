/*
 * Keeps containers in a registry under upper-case names and moves views between them by name. Two
 * kinds of link exist side by side: a content placement shows one container's content view inside
 * another, and a hosted view is a whole container put into a host when a layout state is applied.
 * The manager records both by the receiving container's name, so a receiver has one entry of a
 * kind and the old one must go first. Containers register in their constructor and withdraw in
 * their destructor, so their manager has to be alive at both moments.
 */
#include "containers/cz01_view_container.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "runtime/strings.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/option_menu2.h"

namespace VSTGUI {

namespace {
// Stands in for a container name in placements. As a source it empties the target; as a target it
// leaves the source detached. It is upper case because it is compared with names that went through
// namedViewKey.
const char* const kNoContent = "NONE";

void eraseName(std::vector<std::string>& list, const std::string& name) {
  list.erase(std::remove(list.begin(), list.end(), name), list.end());
}
}  // namespace

// Names are compared by this key throughout, so "Main" and "MAIN" mean the same container, layout
// or state.
std::string namedViewKey(const std::string& name) {
  std::string key;
  korvane::stringToUpper(name, key);
  return key;
}

// ---- Layout state ----

CZ01ViewLayoutState::CZ01ViewLayoutState(const std::string& stateName,
                                         CZ01ViewContainerManager* owningManager)
    : name(namedViewKey(stateName)), manager(owningManager) {}

// Only an identical pair is refused, and then the attributes stored first stay. One source may
// appear with several targets; the list order is the order in which apply works through them.
bool CZ01ViewLayoutState::addPlacement(const std::string& target, const std::string& source,
                                       const SettingsMap& attributes) {
  const std::string t = namedViewKey(target), s = namedViewKey(source);
  for (const Placement& p : placementList)
    if (p.target == t && p.source == s) return false;
  placementList.push_back({t, s, attributes});
  return true;
}

bool CZ01ViewLayoutState::removePlacement(const std::string& target, const std::string& source) {
  const std::string t = namedViewKey(target), s = namedViewKey(source);
  for (auto it = placementList.begin(); it != placementList.end(); ++it) {
    if (it->target == t && it->source == s) {
      placementList.erase(it);
      return true;
    }
  }
  return false;
}

// Takes a container out of its parent, hides it and lists it as detached. The real parent is
// preferred; without one, the host found in the records is used. With neither, nothing changes and
// the name is not listed.
void CZ01ViewLayoutState::detach(const std::string& sourceName, CZ01ViewContainer* source) {
  // The records naming the container under any of its names.
  std::vector<std::string> names{source->getName()};
  names.insert(names.end(), source->getAliases().begin(), source->getAliases().end());
  std::vector<std::pair<std::string, std::string>> records;
  std::string host;
  for (const std::string& n : names)
    if (manager->findHostOf(n, host)) records.emplace_back(host, n);
  if (auto* parent = dynamic_cast<CViewContainer*>(source->getParentView())) {
    // Passing false keeps the view's reference, so the container survives without a parent until
    // the manager forgets it.
    parent->removeView(source, false);
  } else if (!records.empty()) {
    if (CZ01ViewContainer* hostView = manager->findContainer(records.front().first))
      hostView->removeView(source, false);
  } else {
    return;
  }
  source->setVisible(false);
  for (const auto& [h, n] : records) manager->clearHostedView(h, n);
  manager->addDetachedView(sourceName);
}

// Empties a host by its record. The record is cleared and the name listed as detached even when no
// container of that name is registered any more.
void CZ01ViewLayoutState::detachHosted(const std::string& hostName) {
  std::string viewName;
  if (!manager->getHostedView(hostName, viewName)) return;
  CZ01ViewContainer* view = manager->findContainer(viewName);
  if (view) {
    if (CZ01ViewContainer* host = manager->findContainer(hostName)) host->removeView(view, false);
    view->setVisible(false);
  }
  manager->clearHostedView(hostName, viewName);
  manager->addDetachedView(viewName);
}

// Works through the placements in order: the source leaves its old place, the target's present
// occupant is put out, then the source is shown, given its attributes and added. With A in HOST
// and a placement of B there, A ends hidden on the detached list and HOST is recorded with B.
bool CZ01ViewLayoutState::apply() {
  if (!manager) return false;
  for (const Placement& p : placementList) {
    CZ01ViewContainer* source = manager->findContainer(p.source);
    CZ01ViewContainer* target = manager->findContainer(p.target);
    if (source) {
      // Moving the container calls its removed method, which would take its placed content down.
      // The flag set here prevents that, unless the first placement of this source sends it to no
      // target.
      if (keepFlag && source->isContentAttached()) {
        auto first = std::find_if(placementList.begin(), placementList.end(),
                                  [&](const Placement& q) { return q.source == p.source; });
        if (first->target != kNoContent) source->setKeepPlacementOnRemove(true);
      }
      // A source already in its target is left alone, so its attributes are not applied again.
      if (target && target->isChild(source)) continue;
      detach(p.source, source);
    } else if (p.source == kNoContent) {
      detachHosted(p.target);
    }
    if (p.target == kNoContent) continue;
    // This has to come before setHostedView, which does not replace an existing record.
    detachHosted(p.target);
    manager->removeDetachedView(p.source);
    if (!source) continue;
    source->setVisible(true);
    source->applySettings(p.attributes);
    if (target) {
      target->addView(source);
      target->invalid();
      manager->setHostedView(p.target, p.source);
    }
  }
  return true;
}

// ---- Layout ----

CZ01ViewLayout::CZ01ViewLayout(const std::string& layoutName, const std::string& layoutCategory)
    : name(namedViewKey(layoutName)), category(layoutCategory) {}

// The layout owns its states; one accepted by addState must not be deleted elsewhere.
CZ01ViewLayout::~CZ01ViewLayout() {
  for (auto& entry : states) delete entry.second;
}

// On false, for a null state or a name already taken, ownership stays with the caller.
bool CZ01ViewLayout::addState(CZ01ViewLayoutState* state) {
  if (!state || !states.emplace(namedViewKey(state->getName()), state).second) return false;
  state->setOwner(this);
  return true;
}

bool CZ01ViewLayout::deleteState(const std::string& stateName) {
  auto found = states.find(namedViewKey(stateName));
  if (found == states.end()) return false;
  delete found->second;
  states.erase(found);
  return true;
}

// Destroys the state as well, so pointers to it are invalid afterwards.
bool CZ01ViewLayout::removeState(const std::string& stateName) { return deleteState(stateName); }

void CZ01ViewLayout::listStates(std::vector<std::string>& out) const {
  for (const auto& entry : states) out.push_back(entry.first);
}

bool CZ01ViewLayout::applyState(const std::string& stateName) {
  auto found = states.find(namedViewKey(stateName));
  if (found == states.end()) return false;
  const bool result = found->second->apply();
  // Iterates over a copy, so a listener may add or remove listeners during the call without
  // upsetting the loop.
  const std::vector<CZ01ViewLayoutListener*> told = listeners;
  for (CZ01ViewLayoutListener* l : told) l->layoutStateApplied(this, found->first);
  return result;
}

void CZ01ViewLayout::addListener(CZ01ViewLayoutListener* listener) {
  if (listener && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
    listeners.push_back(listener);
}

void CZ01ViewLayout::removeListener(CZ01ViewLayoutListener* listener) {
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// ---- Manager ----

CZ01ViewContainerManager::~CZ01ViewContainerManager() {
  // Layouts are owned here; layoutCategories only points at the same objects and is just cleared.
  for (auto& entry : layouts) delete entry.second;
  layouts.clear();
  layoutCategories.clear();
  // The containers are collected before the first forget, because a container's destructor calls
  // back into unregisterContainer and changes the registry. Two detached names can lead to one
  // container, which must be forgotten once.
  std::vector<CZ01ViewContainer*> doomed;
  for (const std::string& n : detachedViews) {
    CZ01ViewContainer* c = findContainer(n);
    if (c && std::find(doomed.begin(), doomed.end(), c) == doomed.end()) doomed.push_back(c);
  }
  detachedViews.clear();
  for (CZ01ViewContainer* c : doomed) c->forget();
}

// The own name decides: if it is taken, nothing is registered. An alias that is already in use
// stays with its earlier holder and is skipped without a failure. Names are stored as given, so
// they must already be keys.
bool CZ01ViewContainerManager::registerContainer(CZ01ViewContainer* container) {
  if (!container || !containers.emplace(container->getName(), container).second) return false;
  for (const std::string& alias : container->getAliases()) containers.emplace(alias, container);
  return true;
}

bool CZ01ViewContainerManager::unregisterContainer(CZ01ViewContainer* container) {
  if (!container) return false;
  const std::string& own = container->getName();
  auto found = containers.find(own);
  // A container refused for a duplicate name must not withdraw the one that holds that name.
  if (found == containers.end() || found->second != container) return false;
  // The pairs are copied first because removeContent erases from contentPlacements, which would
  // invalidate the loop over it.
  std::vector<std::pair<std::string, std::string>> shown;
  for (const auto& [target, source] : contentPlacements)
    if (source == own || target == own) shown.emplace_back(target, source);
  // Runs while the names are still registered, since removeContent finds both containers through
  // them.
  for (const auto& [target, source] : shown) removeContent(target, source);
  // Matching by pointer also drops the aliases of this container, but not those that belong to
  // another.
  for (auto it = containers.begin(); it != containers.end();)
    it = it->second == container ? containers.erase(it) : std::next(it);
  return true;
}

void CZ01ViewContainerManager::listContainerNames(std::vector<std::string>& out) const {
  for (const auto& entry : containers) out.push_back(entry.first);
}

void CZ01ViewContainerManager::listContainers(std::vector<CZ01ViewContainer*>& out) const {
  for (const auto& entry : containers) out.push_back(entry.second);
}

CZ01ViewContainer* CZ01ViewContainerManager::findContainer(const std::string& n) const {
  auto found = containers.find(namedViewKey(n));
  return found == containers.end() ? nullptr : found->second;
}

// Shows the content view of source inside target. It fails when either container is unknown, when
// there is no content, or when that content is already shown somewhere; content is never pulled
// away from another place. Whatever the target showed before is taken out first.
bool CZ01ViewContainerManager::placeContent(const std::string& target, const std::string& source) {
  const std::string t = namedViewKey(target), s = namedViewKey(source);
  CZ01ViewContainer* host = findContainer(t);
  CZ01ViewContainer* from = findContainer(s);
  if (!host || !from || !from->getContentView() || from->isContentAttached()) return false;
  std::string shown;
  if (getPlacedContent(t, shown)) removeContent(t, shown);
  host->addView(from->getContentView());
  contentPlacements[t] = s;
  host->invalid();
  return true;
}

// Does nothing unless exactly this pair is recorded, so a late call cannot remove content placed
// since. The record goes before the view, so a nested call for the same pair finds nothing to do.
void CZ01ViewContainerManager::removeContent(const std::string& target, const std::string& source) {
  const std::string t = namedViewKey(target), s = namedViewKey(source);
  auto found = contentPlacements.find(t);
  if (found == contentPlacements.end() || found->second != s) return;
  contentPlacements.erase(found);
  CZ01ViewContainer* host = findContainer(t);
  CZ01ViewContainer* from = findContainer(s);
  if (host && from && from->getContentView()) {
    // The reference is kept, as the source container still owns its content view and may place it
    // again.
    host->removeView(from->getContentView(), false);
    host->invalid();
  }
}

bool CZ01ViewContainerManager::placeContents(const std::map<std::string, std::string>& pairs) {
  bool all = true;
  // placeContent stands on the left of && so that the remaining pairs are still tried after one
  // has failed.
  for (const auto& [target, source] : pairs) all = placeContent(target, source) && all;
  return all;
}

bool CZ01ViewContainerManager::getPlacedContent(const std::string& target,
                                                std::string& source) const {
  auto found = contentPlacements.find(namedViewKey(target));
  if (found == contentPlacements.end()) return false;
  source = found->second;
  return true;
}

bool CZ01ViewContainerManager::isContentPlaced(const std::string& source) const {
  const std::string s = namedViewKey(source);
  for (const auto& entry : contentPlacements)
    if (entry.second == s) return true;
  return false;
}

// On success the manager owns the layout; on false the caller keeps it. A layout without a
// category is found by name only.
bool CZ01ViewContainerManager::addLayout(CZ01ViewLayout* layout) {
  if (!layout || !layouts.emplace(layout->getName(), layout).second) return false;
  if (!layout->getCategory().empty()) layoutCategories.emplace(layout->getCategory(), layout);
  return true;
}

void CZ01ViewContainerManager::dropFromCategories(CZ01ViewLayout* layout) {
  for (auto it = layoutCategories.begin(); it != layoutCategories.end();)
    it = it->second == layout ? layoutCategories.erase(it) : std::next(it);
}

void CZ01ViewContainerManager::deleteLayout(const std::string& layoutName) {
  auto found = layouts.find(namedViewKey(layoutName));
  if (found == layouts.end()) return;
  CZ01ViewLayout* layout = found->second;
  // Both indexes lose the pointer before the layout is destroyed, so neither is left with a
  // dangling entry.
  layouts.erase(found);
  dropFromCategories(layout);
  delete layout;
}

// Like deleteLayout, this destroys the layout rather than handing it back.
void CZ01ViewContainerManager::removeLayout(const std::string& layoutName) {
  deleteLayout(layoutName);
}

CZ01ViewLayout* CZ01ViewContainerManager::findLayout(const std::string& layoutName) const {
  auto found = layouts.find(namedViewKey(layoutName));
  return found == layouts.end() ? nullptr : found->second;
}

void CZ01ViewContainerManager::addDetachedView(const std::string& viewName) {
  const std::string key = namedViewKey(viewName);
  if (std::find(detachedViews.begin(), detachedViews.end(), key) == detachedViews.end())
    detachedViews.push_back(key);
}

void CZ01ViewContainerManager::removeDetachedView(const std::string& viewName) {
  eraseName(detachedViews, namedViewKey(viewName));
}

// Forgets the detached containers, except those still hosted under another of their names. A
// container A detached under its alias B survives while a host records A.
void CZ01ViewContainerManager::deleteDetachedViews() {
  std::set<std::string> hosted;
  for (const auto& entry : hostedViews) hosted.insert(entry.second);
  std::vector<CZ01ViewContainer*> doomed;
  for (const std::string& n : detachedViews) {
    CZ01ViewContainer* c = findContainer(n);
    if (!c) continue;
    bool shownElsewhere = n != c->getName() && hosted.count(c->getName());
    for (const std::string& alias : c->getAliases()) shownElsewhere |= hosted.count(alias) > 0;
    if (!shownElsewhere && std::find(doomed.begin(), doomed.end(), c) == doomed.end())
      doomed.push_back(c);
  }
  // The list is emptied before the first forget, since destructors may call back into the manager.
  detachedViews.clear();
  for (CZ01ViewContainer* c : doomed) c->forget();
}

void CZ01ViewContainerManager::setDetachedViewsZoom(double factor) {
  for (const std::string& n : detachedViews)
    if (CZ01ViewContainer* c = findContainer(n)) c->setZoom(factor);
}

// A pair already waiting is not queued twice and keeps its first position.
void CZ01ViewContainerManager::queueLayoutState(const std::string& layout,
                                                const std::string& state) {
  const std::pair<std::string, std::string> entry{namedViewKey(layout), namedViewKey(state)};
  if (std::find(queuedStates.begin(), queuedStates.end(), entry) == queuedStates.end())
    queuedStates.push_back(entry);
}

void CZ01ViewContainerManager::applyQueuedLayoutStates() {
  std::vector<std::pair<std::string, std::string>> queued;
  // Swapping empties the queue first, so a state queued while these are applied waits for the next
  // call.
  queued.swap(queuedStates);
  for (const auto& [layoutName, stateName] : queued)
    if (CZ01ViewLayout* layout = findLayout(layoutName)) layout->applyState(stateName);
}

// Only the layout that bears the host's name is told; without such a layout the change passes
// silently.
void CZ01ViewContainerManager::tellLayoutListeners(const std::string& host,
                                                   const std::string& view) {
  CZ01ViewLayout* layout = findLayout(host);
  if (!layout) return;
  const std::vector<CZ01ViewLayoutListener*> told = layout->getListeners();
  for (CZ01ViewLayoutListener* l : told) l->hostedViewChanged(layout, host, view);
}

// emplace leaves an occupied host as it is and then nobody is told, so callers clear the old
// record first.
void CZ01ViewContainerManager::setHostedView(const std::string& host, const std::string& view) {
  const std::string h = namedViewKey(host), v = namedViewKey(view);
  if (!hostedViews.emplace(h, v).second) return;
  tellLayoutListeners(h, v);
}

void CZ01ViewContainerManager::clearHostedView(const std::string& host, const std::string& view) {
  const std::string h = namedViewKey(host), v = namedViewKey(view);
  auto found = hostedViews.find(h);
  if (found == hostedViews.end() || found->second != v) return;
  hostedViews.erase(found);
  // Listeners get the lower-case word here, not the upper-case constant used in placements.
  tellLayoutListeners(h, "none");
}

bool CZ01ViewContainerManager::getHostedView(const std::string& host, std::string& view) const {
  auto found = hostedViews.find(namedViewKey(host));
  if (found == hostedViews.end()) return false;
  view = found->second;
  return true;
}

// Searches by value, as the records are keyed by host, and stops at the first match.
bool CZ01ViewContainerManager::findHostOf(const std::string& view, std::string& host) const {
  const std::string v = namedViewKey(view);
  for (const auto& entry : hostedViews) {
    if (entry.second == v) {
      host = entry.first;
      return true;
    }
  }
  return false;
}

// ---- Named container ----

CZ01ViewContainer::CZ01ViewContainer(const NamedContainerDesc& record,
                                     CZ01ViewContainerManager* owner)
    : CViewContainer(record.rect, record.frame, nullptr),
      desc(record),
      manager(owner),
      zoomedMenuRect(record.menuRect),
      zoomedMenuTextIndent(record.menuTextIndent) {
  // The names become keys before registerContainer at the end of the constructor, because the
  // manager stores them unchanged.
  desc.name = namedViewKey(record.name);
  desc.targetName = namedViewKey(record.targetName);
  for (std::string& alias : desc.aliases) alias = namedViewKey(alias);
  // Rebuilt because the keys change; if two record keys differ only in case, the one visited last
  // supplies the label.
  desc.menuItems.clear();
  for (const auto& [key, label] : record.menuItems) desc.menuItems[namedViewKey(key)] = label;
  setBackgroundColor(desc.backgroundColor);
  setInactiveBackgroundColor(desc.backgroundColor);
  if (manager) manager->registerContainer(this);
}

// Placed content leaves its target while the manager can still find this container by name.
// Unregistering then also clears placements in targets other than targetName, and only after that
// is the content reference dropped.
CZ01ViewContainer::~CZ01ViewContainer() {
  if (manager) {
    if (isContentAttached()) manager->removeContent(desc.targetName, desc.name);
    manager->unregisterContainer(this);
  }
  if (contentView) contentView->forget();
  releaseContentMenu();
}

bool CZ01ViewContainer::isTypeOf(const char* name) const {
  return (name && std::strcmp(name, "CZ01ViewContainer") == 0) || CViewContainer::isTypeOf(name);
}

// Takes over the caller's reference and drops the one to the previous content. Setting the same
// view again returns early, as forgetting it would lose the view being set.
void CZ01ViewContainer::setContentView(CZ01ViewContainer* view) {
  if (view == contentView) return;
  if (contentView) contentView->forget();
  contentView = view;
}

// Content counts as attached when it has a parent view or when the manager records a placement of
// it.
bool CZ01ViewContainer::isContentAttached() const {
  if (!contentView) return false;
  return contentView->getParentView() != nullptr ||
         (manager && manager->isContentPlaced(desc.name));
}

std::string CZ01ViewContainer::placedHere() const {
  std::string source;
  if (manager) manager->getPlacedContent(desc.name, source);
  return source;
}

bool CZ01ViewContainer::inMenuArea(const CPoint& local) const {
  return desc.menuEnabled && zoomedMenuRect.pointInside(local);
}

void CZ01ViewContainer::setMenuHovered(bool state) {
  if (menuHovered == state) return;
  menuHovered = state;
  invalid();
}

void CZ01ViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  const bool shownElsewhere = isContentAttached() && contentView->getParentView() != this;
  // The colours are exchanged before the base class draws, because it paints the background.
  if (desc.placedColorAsBackground) {
    backgroundColor = inactiveBackgroundColor =
        shownElsewhere ? desc.placedColor : desc.backgroundColor;
  }
  CViewContainer::drawRect(context, updateRect);
  const bool fillPlaced = shownElsewhere && !desc.placedColorAsBackground;
  if (!fillPlaced && !desc.menuEnabled) return;
  const DrawOffsetRecord saved = pushDrawOffset(context);
  const CRect oldClip = context->getClipRect();
  // Shifts the update rectangle from the parent's coordinates to those of the context. With
  // size.left 100 and a context offset of 130, a left edge of 120 becomes 150. Bounding by the old
  // clip keeps the drawing inside what the caller allowed.
  CRect clip = updateRect;
  clip.bound(size);
  clip.offset(context->offset.x - size.left, context->offset.y - size.top);
  clip.bound(oldClip);
  context->setAbsoluteClipRect(clip);
  const CRect whole(0, 0, size.getWidth(), size.getHeight());
  if (fillPlaced) {
    context->setFillColor(desc.placedColor);
    context->drawRect(whole, kDrawFilled);
  }
  if (desc.menuEnabled) {
    // The label belongs to the source currently placed here; without a matching menu item no text
    // is drawn.
    auto label = desc.menuItems.find(placedHere());
    if (label != desc.menuItems.end()) {
      CRect area = zoomedMenuRect;
      area.left += zoomedMenuTextIndent;
      context->setFont(desc.menuFont);
      context->setFontColor(!active       ? desc.menuTextColorInactive
                            : menuHovered ? desc.menuTextColorHighlighted
                                          : desc.menuTextColor);
      context->drawString(label->second.c_str(), area, CHoriTxtAlign(desc.menuTextAlign));
    }
  }
  context->setAbsoluteClipRect(oldClip);
  popDrawOffset(context, saved);
}

// Children are asked first. A press they leave, on a container whose content is not yet shown,
// places that content in the target. Otherwise the press may become a click on the empty area, or
// be claimed in the menu area so that its release arrives here.
CMouseEventResult CZ01ViewContainer::onMouseDown(CPoint& where, const int32_t& buttons) {
  pressTaken = clickPending = false;
  const CMouseEventResult childResult = CViewContainer::onMouseDown(where, buttons);
  const bool takenByChild = childResult == kMouseEventHandled ||
                            childResult == kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  const CPoint local(where.x - size.left, where.y - size.top);
  // With handleTakenClicks a press a child keeps also places the content, but not one for which
  // the child wants no further events.
  if ((!takenByChild || (childResult == kMouseEventHandled && handleTakenClicks)) && active &&
      contentView && !isContentAttached() && manager) {
    manager->placeContent(desc.targetName, desc.name);
    // The child's own result is passed on so that it still gets the moves and the release.
    return takenByChild ? childResult : kMouseDownEventHandledButDontNeedMovedOrUpEvents;
  }
  if (takenByChild) return childResult;
  // The base version is called by name because the override reports this container for the menu
  // area.
  if (clickListener && !CViewContainer::getViewAt(where)) {
    pressTaken = clickPending = true;
    return kMouseEventHandled;
  }
  if (menuPressTaken && inMenuArea(local) && getNbViews() > 0) {
    pressTaken = true;
    return kMouseEventHandled;
  }
  return childResult;
}

CMouseEventResult CZ01ViewContainer::onMouseUp(CPoint& where, const int32_t& buttons) {
  // Read before the base class handles the release, which may reset the pointer.
  const bool childHadPress = mouseDownChild != nullptr;
  CViewContainer::onMouseUp(where, buttons);
  const CPoint local(where.x - size.left, where.y - size.top);
  // The flags are copied and reset before the listener runs, so a call back into this container
  // finds no press pending.
  const bool wasPending = clickPending;
  pressTaken = clickPending = false;
  if (childHadPress) return kMouseEventHandled;
  // A click counts only if the release is over an empty area too.
  if (wasPending && clickListener && !CViewContainer::getViewAt(where))
    clickListener->emptyAreaClicked(this, 0);
  if ((buttons & kLButton) && inMenuArea(local)) openContentMenu(local);
  return kMouseEventHandled;
}

CMouseEventResult CZ01ViewContainer::onMouseMoved(CPoint& where, const int32_t& buttons) {
  // Moves of a press come in the parent's coordinates, hover moves in this container's own.
  const bool routed = mouseDownChild != nullptr || pressTaken;
  const CMouseEventResult result = CViewContainer::onMouseMoved(where, buttons);
  // With size.left 100, a move at x 130 during a press becomes 30, while a hover move already
  // arrives as 30.
  const CPoint local = routed ? CPoint(where.x - size.left, where.y - size.top) : where;
  setMenuHovered(inMenuArea(local));
  if (result == kMouseEventHandled || pressTaken || menuHovered) return kMouseEventHandled;
  return result;
}

CMouseEventResult CZ01ViewContainer::onMouseExited(CPoint& where, const int32_t& buttons) {
  setMenuHovered(false);
  return CViewContainer::onMouseExited(where, buttons);
}

// Arrow keys step through the menu's sources while the mouse is over the menu area. A handled
// arrow returns 1 even if placeContent refuses the new source.
int32_t CZ01ViewContainer::onKeyDown(KeyCode& key) {
  if (!desc.menuEnabled || !manager || !menuHovered || desc.menuItems.empty()) return -1;
  int step = 0;
  if (key.virt == VKEY_LEFT || key.virt == VKEY_UP) step = -1;
  if (key.virt == VKEY_RIGHT || key.virt == VKEY_DOWN) step = 1;
  if (step == 0) return -1;
  std::vector<std::string> names;
  for (const auto& entry : desc.menuItems) names.push_back(entry.first);
  const auto current = std::find(names.begin(), names.end(), placedHere());
  const int n = int(names.size());
  int index;
  if (current == names.end())
    index = step > 0 ? 0 : n - 1;
  else
    index = (int(current - names.begin()) + step + n) % n;
  manager->placeContent(desc.name, names[size_t(index)]);
  return 1;
}

void CZ01ViewContainer::openContentMenu(const CPoint& local) {
  releaseContentMenu();
  if (!frame || desc.menuItems.empty()) return;
  auto* menu = new COptionMenu2(CRect(local.x, local.y, local.x + 100, local.y + 20), nullptr, 0,
                                nullptr, nullptr, 512);
  menu->setFocusNotifyTarget(this);
  // Entries follow the iteration order of menuItems; notify relies on it to turn the chosen index
  // back into an item.
  for (const auto& entry : desc.menuItems) menu->addEntry(entry.second.c_str());
  addView(menu);
  // A second reference for contentMenu, so the menu stays alive when notify removes it from the
  // view tree.
  menu->remember();
  contentMenu = menu;
  frame->setFocusView(menu);
  menu->takeFocus();
  // The popup answers before it returns: its choice has been handled in notify.
  if (contentMenu == menu && !isChild(menu)) releaseContentMenu();
}

void CZ01ViewContainer::releaseContentMenu() {
  if (!contentMenu) return;
  COptionMenu2* menu = contentMenu;
  // Cleared before the menu is removed, so a focus message sent on the way finds no menu and goes
  // to the base class.
  contentMenu = nullptr;
  if (isChild(menu)) removeView(menu, true);
  menu->forget();
}

CMessageResult CZ01ViewContainer::notify(CBaseObject* sender, const char* message) {
  // The message is compared by address, so the sender has to pass the constant itself, not an
  // equal string.
  if (message != kMsgLooseFocus || !contentMenu || sender != contentMenu)
    return CViewContainer::notify(sender, message);
  COptionMenu2* menu = contentMenu;
  // A negative last result means nothing was chosen, and the current index is then ignored.
  const int32_t chosen = menu->getLastResult() >= 0 ? menu->getCurrentIndex() : -1;
  if (chosen >= 0 && chosen < int32_t(desc.menuItems.size())) {
    auto entry = std::next(desc.menuItems.begin(), chosen);
    // Choosing the source already shown here changes nothing.
    if (entry->first != placedHere() && manager) manager->placeContent(desc.name, entry->first);
  } else {
    setMenuHovered(false);
  }
  // The menu is still on its way out of its popup: it is released once that returned.
  if (isChild(menu)) removeView(menu, true);
  return kMessageNotified;
}

// Leaving the parent also takes the content out of its target, unless apply asked to keep it
// during a move.
bool CZ01ViewContainer::removed(CView* parent) {
  if (!keepPlacementOnRemove && manager && isContentAttached())
    manager->removeContent(desc.targetName, desc.name);
  return CViewContainer::removed(parent);
}

void CZ01ViewContainer::setActive(bool state) {
  CViewContainer::setActive(state);
  // The content follows the active state even while it is shown in another container.
  if (contentView) contentView->setActive(state);
}

void CZ01ViewContainer::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  // Attached content is left out here, as it is zoomed along with the view that holds it.
  if (contentView && !isContentAttached()) contentView->setZoom(factor);
  // Scaled from the record, not from the last result, so factors do not pile up: an indent of 10
  // zoomed to 1.5 and then 2 is 20, not 30.
  zoomedMenuRect = CRect(desc.menuRect).scale(factor);
  zoomedMenuTextIndent = desc.menuTextIndent * factor;
}

bool CZ01ViewContainer::addView(CView* view) {
  // Reset directly, without the redraw that setMenuHovered would ask for; the next mouse move sets
  // it again.
  menuHovered = false;
  return CViewContainer::addView(view);
}

bool CZ01ViewContainer::addView(CView* view, CView* before) {
  menuHovered = false;
  return CViewContainer::addView(view, before);
}

// Reports this container for its menu area when no child is hit, so that mouse events there reach
// it even where the base class finds no view.
CView* CZ01ViewContainer::getViewAt(const CPoint& where, bool deep, bool includeSelf) const {
  CView* view = CViewContainer::getViewAt(where, deep, includeSelf);
  if ((!view || view == this) && frame && visible &&
      inMenuArea(CPoint(where.x - size.left, where.y - size.top)))
    return const_cast<CZ01ViewContainer*>(this);
  return view;
}

}  // namespace VSTGUI
