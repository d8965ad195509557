#include "board/scene.h"

#include <cairo.h>
#include <wx/event.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <unordered_set>

#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/commands/link_commands.h"
#include "board/commands/rename_commands.h"
#include "board/connector.h"
#include "engine/dsp_adapter.h"
#include "engine/engine_services.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

Scene::DeleteSelectionHandler& deleteSelectionHandler() {
  static Scene::DeleteSelectionHandler handler;
  return handler;
}

const std::string& uidOf(const Connector* connector) {
  static const std::string empty;
  Zimble* module = connector != nullptr ? connector->getModule() : nullptr;
  return module != nullptr ? module->getUID() : empty;
}

}  // namespace

void Scene::setDeleteSelectionHandler(DeleteSelectionHandler handler) {
  deleteSelectionHandler() = std::move(handler);
}

// ---------------------------------------------------------------------------------------------
// Construction and view

Scene::Scene(ZimbleInstance* sceneInstance, ZimbleGroup* shownGroup)
    : GLObject(nullptr, BoardPoint{0.0, 0.0}),
      group(shownGroup),
      textFormats(std::make_unique<TextFormats>()),
      instance(sceneInstance) {
  if (instance != nullptr) setContext(instance);
  logInfo("Scene ctor");
  applySkin();
}

Scene::~Scene() {
  logInfo("Scene dtor in");
  // The children go first, while the Scene's own members are still valid for them.
  hovered = nullptr;
  linkSources.clear();
  replugConnector = nullptr;
  insertCables.clear();
  insertMap.clear();
  deleteAllChildren();
  textFormats.reset();
  if (bodyGradient != nullptr) cairo_pattern_destroy(bodyGradient);
  bodyGradient = nullptr;
  logInfo("Scene dtor out");
}

void Scene::deleteAllChildren() {
  // Every object leaves: the indexes go at once, and no object's own leaving touches them or
  // the other objects of the sweep (see isEmptying).
  decltype(connectorsByModule)().swap(connectorsByModule);
  decltype(bodiesByModule)().swap(bodiesByModule);
  decltype(cablesByModule)().swap(cablesByModule);
  view_.clear();
  std::vector<GLObject*> children;
  children.swap(children_);
  emptying_ = true;
  for (GLObject* child : children) delete child;
  emptying_ = false;
}

void Scene::reset(ZimbleGroup* newGroup) {
  logInfo("Scene::reset in");
  insertCables.clear();
  insertMap.clear();
  group = newGroup;
  // Nothing of the group shown before stays named in the status bar.
  if (hovered != nullptr) hovered->setHovered(false);
  hovered = nullptr;
  insertMode = false;
  extractPending = false;
  // The gesture's pointers would dangle once the children are gone.
  linkSources.clear();
  replugConnector = nullptr;
  state = kSceneIdle;
  deleteAllChildren();
  logInfo("Scene::reset out");
}

void Scene::setViewSize(double width, double height) {
  viewOrigin = BoardPoint{static_cast<double>(static_cast<int32_t>(position_.x)),
                          static_cast<double>(static_cast<int32_t>(position_.y))};
  viewWidth = static_cast<int32_t>(width * pixelScale);
  viewHeight = static_cast<int32_t>(height * pixelScale);
  layoutGroupConnectors();
}

void Scene::getViewSize(double& width, double& height) const {
  width = viewWidth;
  height = viewHeight;
}

double Scene::getZoom() const { return group != nullptr ? group->getZoom() : 1.0; }

bool Scene::zoomBy(double delta) {
  if (group == nullptr) return false;
  previousZoom = group->getZoom();
  zoomChanged = true;
  group->setZoom(std::max(0.25, previousZoom + delta));
  layoutGroupConnectors();
  return true;
}

bool Scene::bodiesExtent(double& left, double& bottom, double& right, double& top) const {
  bool any = false;
  for (GLObject* child : children_) {
    auto* body = dynamic_cast<Body*>(child);
    if (body == nullptr) continue;
    const BoardPoint p = body->getPosition();
    const double width = std::max(body->getWidth(), body->portRowsWidth(pixelScale));
    const double height = body->getHeight();
    // The body hangs below its position; a row of ports lies above and below it.
    const double l = p.x, r = p.x + width, t = p.y + height, b = p.y - 2 * height;
    left = any ? std::min(left, l) : l;
    right = any ? std::max(right, r) : r;
    top = any ? std::max(top, t) : t;
    bottom = any ? std::min(bottom, b) : b;
    any = true;
  }
  return any;
}

void Scene::setCablesHidden(bool hidden) {
  hideCables = hidden;
  refreshBoardOf(instance);
}

void Scene::layoutGroupConnectors() {
  if (group == nullptr) return;
  const double z = getZoom();
  const double h = viewHeight;
  const double nIn = static_cast<double>(group->getPorts(kSideInput).size());
  const double nOut = static_cast<double>(group->getPorts(kSideOutput).size());
  int t = 0;
  int m = 0;
  for (GLObject* child : children_) {
    auto* connector = dynamic_cast<Connector*>(child);
    if (connector == nullptr) continue;
    if (connector->getSide() == kConnectorOutput) {
      connector->place(BoardPoint{20.0 * t - 10.0 * (nIn - 1) / (z * z), (h / 2 - 20) / z});
      ++t;
    } else {
      connector->place(BoardPoint{20.0 * m - 10.0 * (nOut - 1) / (z * z), (20 - h / 2) / z});
      ++m;
    }
  }
}

void Scene::homeView() {
  position_ = BoardPoint{0.0, 0.0};
  if (group != nullptr) group->setZoom(1.0);
  layoutGroupConnectors();
}

// ---------------------------------------------------------------------------------------------
// Tree and queries

GLObject* Scene::removeChild(GLObject* object) {
  const std::vector<GLObject*> removed = removeChildren({object});
  return removed.empty() ? nullptr : removed.front();
}

std::vector<GLObject*> Scene::removeChildren(const std::vector<GLObject*>& objects) {
  // The status bar no longer names what the pointer was over: it may be leaving.
  if (hovered != nullptr) hovered->setHovered(false);
  hovered = nullptr;
  // What leaves: the objects, and the cables of their Bodies' modules (the caller receives only
  // the bodies and could not reach those).
  // Walked in the order given, then the cables, not in the order of a set: objects made one
  // after the other lie side by side, and a big board's are read from memory once.
  std::unordered_set<const GLObject*> leaving;
  leaving.reserve(objects.size());
  std::vector<const GLObject*> ordered;
  ordered.reserve(objects.size());
  for (const GLObject* object : objects)
    if (leaving.insert(object).second) ordered.push_back(object);
  std::vector<Cable*> bodyCables;
  for (GLObject* object : objects) {
    auto* body = dynamic_cast<Body*>(object);
    if (body == nullptr || body->getParent() != this || body->getModule() == nullptr) continue;
    auto it = cablesByModule.find(body->getModule()->getUID());
    if (it == cablesByModule.end()) continue;
    for (Cable* cable : it->second) {
      if (leaving.insert(cable).second) {
        bodyCables.push_back(cable);
        ordered.push_back(cable);
      }
    }
  }
  // The children are in id order (each joins the list as it is made): each leaving one is
  // found by its id, and the list closes up once, from the first place that empties.
  std::vector<size_t> places;
  places.reserve(ordered.size());
  for (const GLObject* object : ordered) {
    if (object->getParent() != this) continue;
    const auto at = std::lower_bound(
        children_.begin(), children_.end(), object->getId(),
        [](const GLObject* child, int32_t id) { return child->getId() < id; });
    if (at != children_.end() && *at == object) {
      places.push_back(size_t(at - children_.begin()));
    } else if (const auto found = std::find(children_.begin(), children_.end(), object);
               found != children_.end()) {
      places.push_back(size_t(found - children_.begin()));
    }
  }
  if (places.empty()) return {};
  std::sort(places.begin(), places.end());
  std::unordered_set<const GLObject*> taken;
  taken.reserve(places.size());
  std::vector<GLObject*> takenInOrder;  // the children's order
  takenInOrder.reserve(places.size());
  size_t kept = places.front();
  size_t next = 0;
  for (size_t at = places.front(); at < children_.size(); ++at) {
    if (next < places.size() && places[next] == at) {
      taken.insert(children_[at]);
      takenInOrder.push_back(children_[at]);
      while (next < places.size() && places[next] == at) ++next;
      continue;
    }
    children_[kept++] = children_[at];
  }
  children_.resize(kept);

  // Forget every gesture pointer into a removed object (a Body's Connectors included).
  auto inside = [&taken](const GLObject* o) {
    return o != nullptr && (taken.count(o) != 0 || taken.count(o->getParent()) != 0);
  };
  linkSources.erase(std::remove_if(linkSources.begin(), linkSources.end(), inside),
                    linkSources.end());
  if (inside(replugConnector)) replugConnector = nullptr;
  insertCables.erase(std::remove_if(insertCables.begin(), insertCables.end(), inside),
                     insertCables.end());
  for (auto it = insertMap.begin(); it != insertMap.end();) {
    it = inside(it->second) ? insertMap.erase(it) : std::next(it);
  }
  for (GLObject* object : takenInOrder) {
    if (!insertMap.empty()) insertMap.erase(object->getId());
    // A Connector out of the Scene is found no more, nor are those of a Body taken out; nor
    // are a Body or a Cable taken out.
    if (auto* connector = dynamic_cast<Connector*>(object)) connector->leaveSceneIndex();
    for (GLObject* inner : object->getChildren()) {
      if (auto* connector = dynamic_cast<Connector*>(inner)) connector->leaveSceneIndex();
    }
    if (auto* cable = dynamic_cast<Cable*>(object)) cable->leaveSceneIndex();
    if (auto* body = dynamic_cast<Body*>(object)) body->leaveSceneIndex();
  }
  for (Cable* cable : bodyCables) {
    if (taken.count(cable) != 0) delete cable;
  }
  std::vector<GLObject*> removed;
  for (GLObject* object : objects) {
    if (taken.erase(object) != 0) removed.push_back(object);
  }
  return removed;
}

void Scene::refreshState() {
  for (GLObject* child : children_) child->refreshState();
}

void Scene::unselectAll() { unselectAllBut({}); }

void Scene::unselectAllBut(const std::vector<std::pair<int32_t, GLObject*>>& keptById) {
  // The selected objects in the order collectSelected lists them, each selected child of the
  // Scene with what is selected below it taken at once, while they are still in the cache.
  // Unselecting one child changes nothing below another, so the list is the one a single
  // collection would give. An object an earlier one took with it (a Body unselected by its
  // first Connector) is already unselected and left alone. The selected children go by id, as
  // the kept ones do; a kept child is known by its pointer before its id is read.
  std::vector<GLObject*> children;
  auto kept = keptById.begin();
  for (GLObject* child : view_.selected()) {
    while (kept != keptById.end() && kept->second != child && kept->first < child->getId())
      ++kept;
    if (kept != keptById.end() && kept->second == child)
      ++kept;
    else
      children.push_back(child);
  }
  std::vector<GLObject*> selected;
  for (GLObject* child : children) {
    selected.clear();
    child->collectSelected(selected, kSelectAll);
    for (GLObject* o : selected)
      if (o->isSelected()) o->setSelected(false);
  }
}

namespace {

bool anyChildSelected(const GLObject& object) {
  for (const GLObject* child : object.getChildren())
    if (child->isSelected() || anyChildSelected(*child)) return true;
  return false;
}

}  // namespace

bool Scene::hasSelection() const {
  // A selected Body or Cable is in the index; only a Connector selected alone needs the walk.
  return !view_.selected().empty() || anyChildSelected(*this);
}

int Scene::countSelected() {
  std::vector<GLObject*> selected;
  collectSelected(selected, kSelectAll);
  return static_cast<int>(selected.size());
}

int Scene::countSelectedBodies() {
  std::vector<GLObject*> selected;
  collectSelected(selected, kSelectBodies);
  return static_cast<int>(selected.size());
}

Body* Scene::hoveredBody() const {
  for (GLObject* child : children_) {
    auto* body = dynamic_cast<Body*>(child);
    if (body != nullptr && body->isHovered()) return body;
  }
  return nullptr;
}

Connector* Scene::findConnector(const std::string& uid, uint32_t side, int32_t port) const {
  auto it = connectorsByModule.find(uid);
  if (it == connectorsByModule.end()) return nullptr;
  for (Connector* connector : it->second) {
    if (connector->getSide() == side && connector->getPortNumber() == port &&
        uidOf(connector) == uid)
      return connector;
  }
  return nullptr;
}

void Scene::indexConnector(Connector* connector, const std::string& uid) {
  connectorsByModule[uid].push_back(connector);
}

void Scene::unindexConnector(Connector* connector, const std::string& uid) {
  auto it = connectorsByModule.find(uid);
  if (it == connectorsByModule.end()) return;
  std::vector<Connector*>& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), connector), list.end());
  if (list.empty()) connectorsByModule.erase(it);
}

namespace {

template <typename Map, typename Key, typename T>
void unindexFrom(Map& index, const Key& key, T* object) {
  auto it = index.find(key);
  if (it == index.end()) return;
  auto& list = it->second;
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
  if (list.empty()) index.erase(it);
}

}  // namespace

void Scene::reserveFill(size_t modules, size_t cables) {
  children_.reserve(children_.size() + modules + cables);
  // The indexes keep room for a quarter more: modules that come back after the fill (an undone
  // grouping, a paste) join them without a rehash of the whole board's entries.
  const size_t moduleRoom = modules + modules / 4;
  const size_t cableRoom = cables + cables / 4;
  // The group's own ports are indexed under its UID: one key more.
  connectorsByModule.reserve(connectorsByModule.size() + moduleRoom + 1);
  bodiesByModule.reserve(bodiesByModule.size() + moduleRoom);
  cablesByModule.reserve(cablesByModule.size() + moduleRoom + 1);
  view_.reserve(moduleRoom + cableRoom);
}

void Scene::indexBody(Body* body) { bodiesByModule[body->getModule()].push_back(body); }

void Scene::unindexBody(Body* body) { unindexFrom(bodiesByModule, body->getModule(), body); }

void Scene::indexCable(Cable* cable) {
  const ConnectionInfo& link = cable->getLink();
  cablesByModule[link.sourceUID].push_back(cable);
  if (link.targetUID != link.sourceUID) cablesByModule[link.targetUID].push_back(cable);
}

void Scene::unindexCable(Cable* cable) {
  const ConnectionInfo& link = cable->getLink();
  unindexFrom(cablesByModule, link.sourceUID, cable);
  unindexFrom(cablesByModule, link.targetUID, cable);
}

Cable* Scene::findCable(const ConnectionInfo& link) const {
  auto it = cablesByModule.find(link.sourceUID);
  if (it == cablesByModule.end()) return nullptr;
  for (Cable* cable : it->second) {
    if (cable->getLink() == link) return cable;
  }
  return nullptr;
}

void Scene::bodiesOf(Zimble* module, std::vector<Body*>& out) const {
  auto it = bodiesByModule.find(module);
  if (it == bodiesByModule.end()) return;
  out.insert(out.end(), it->second.begin(), it->second.end());
}

Body* Scene::createBodies(Scene* scene, Zimble* module, double width, double height,
                          BoardPoint position) {
  return korvane::createBodies(scene, module, width, height, position);
}

namespace {

// Asks the processor for the cache lines of an object ahead of its use.
void prefetchRange(const void* start, size_t size) {
  const char* first = static_cast<const char*>(start);
  __builtin_prefetch(first);
  __builtin_prefetch(first + size - 1);
}

// Children (or selected Bodies) between two steps of asking for memory ahead of a walk.
constexpr size_t kPrefetchStep = 4;

}  // namespace

void Scene::selectMatching(const std::string& text) {
  // Each child's test waits on a chain of reads: the child, a Body's module pointers, the
  // module's name. They are asked of the memory in steps, each a few children ahead of the
  // next, so that on a big board the memory of many children comes in at once. Child i is cast
  // at step i, its module's name asked for at i + s, and it is tested at i + 2s; the casts of
  // the children in between wait in a ring.
  constexpr size_t s = kPrefetchStep;
  std::array<Body*, 4 * s> cast{};
  std::vector<Body*> matches;
  std::vector<std::pair<int32_t, GLObject*>> matchesById;
  const size_t count = children_.size();
  for (size_t step = 0; step < count + 2 * s; ++step) {
    if (step + s < count) __builtin_prefetch(children_[step + s]);
    if (step < count) {
      auto* body = dynamic_cast<Body*>(children_[step]);
      cast[step % cast.size()] = body;
      if (body != nullptr) body->prefetchModule();
    }
    if (step >= s && step - s < count) {
      const Body* body = cast[(step - s) % cast.size()];
      if (body != nullptr && body->moduleNamed() != nullptr)
        prefetchRange(body->moduleNamed(), sizeof(NamedObject));
    }
    if (step < 2 * s) continue;
    Body* body = cast[(step - 2 * s) % cast.size()];
    if (body == nullptr || body->getModule() == nullptr) continue;
    // The module's name, then a group's inner names.
    bool match = text.empty() || body->moduleName().find(text) != std::string::npos;
    if (!match && body->moduleGroup() != nullptr) match = body->moduleGroup()->containsName(text);
    if (!match) continue;
    matches.push_back(body);
    matchesById.emplace_back(body->getId(), body);
  }
  // The selection becomes the matches: a matching Body selected already is not unselected
  // only to be selected again (selecting it once more selects all its Connectors, as that
  // would), the rest is unselected as unselectAll does, then the matches are selected in child
  // order.
  if (!std::is_sorted(matchesById.begin(), matchesById.end()))
    std::sort(matchesById.begin(), matchesById.end());
  unselectAllBut(matchesById);
  // Selecting a Body reads the Body, its list of Connectors and each Connector, asked for in
  // steps as above.
  const size_t matchCount = matches.size();
  for (size_t k = 0; k < matchCount; ++k) {
    if (k + 3 * s < matchCount) {
      const Body* body = matches[k + 3 * s];
      __builtin_prefetch(body);
      __builtin_prefetch(&body->getChildren());
    }
    if (k + 2 * s < matchCount) {
      const std::vector<GLObject*>& connectors = matches[k + 2 * s]->getChildren();
      if (!connectors.empty())
        prefetchRange(connectors.data(), connectors.size() * sizeof(GLObject*));
    }
    if (k + s < matchCount) {
      for (const GLObject* connector : matches[k + s]->getChildren()) __builtin_prefetch(connector);
    }
    matches[k]->setSelected(true);
  }
  refreshBoardOf(instance);
}

Body* Scene::singleSelectedBody() {
  std::vector<GLObject*> bodies;
  collectSelected(bodies, kSelectBodies);
  return bodies.size() == 1 ? static_cast<Body*>(bodies[0]) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Commands

void Scene::submitLinks(const std::vector<ZimbleLink>& links) {
  if (group == nullptr || links.empty()) return;
  submitCommand(instance, new LinkZimblesBundleCommand(group, links, instance));
}

void Scene::submitUnlinks(const std::vector<ZimbleLink>& links) {
  if (group == nullptr || links.empty()) return;
  submitCommand(instance, new UnlinkZimblesBundleCommand(group, links, instance));
}

// ---------------------------------------------------------------------------------------------
// Pointer

void Scene::storePointer(const wxMouseEvent& event, int32_t& x, int32_t& y) const {
  x = static_cast<int32_t>(event.GetX() * pixelScale);
  y = static_cast<int32_t>(event.GetY() * pixelScale);
}

bool Scene::setLinkColourOfKind(int32_t kind) {
  // The rubber line takes the normal colour of a cable of the kind.
  int32_t ids[3];
  if (!cableColourIds(kind, ids)) {
    logError("All Channel Type is invalid");
    return false;
  }
  linkLineColour = Skin::instance()->getColour(ids[0]);
  return true;
}

bool Scene::radarClick(int32_t x, int32_t y) {
  auto inside = [x, y](const RadarRect& r) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
  };
  if (!inside(radarBox) && !inside(radarContent)) return false;
  const int32_t boxWidth = static_cast<int32_t>(radarBox.right - radarBox.left);
  const int32_t boxHeight = static_cast<int32_t>(radarBox.bottom - radarBox.top);
  if (boxWidth <= 0 || boxHeight <= 0) return false;
  const double zoom = getZoom();
  const int32_t cx = static_cast<int32_t>(radarBox.left + boxWidth / 2);
  const int32_t cy = static_cast<int32_t>(radarBox.top + boxHeight / 2);
  position_.x += (viewWidth / boxWidth) * (cx - x) / zoom;
  position_.y += (viewHeight / boxHeight) * (cy - y) / zoom;
  return true;
}

bool Scene::mouse(const wxMouseEvent& event) {
  storePointer(event, mouseX, mouseY);
  const int32_t x = mouseX;
  const int32_t y = mouseY;
  const bool ctrl = event.ControlDown();
  const bool leftUp = event.LeftUp();

  if (leftUp && state == kSceneArmed) return true;
  if (leftUp && state == kSceneReplug) {
    // Released without a drag step: as after a press on an object.
    replugConnector = nullptr;
    state = kSceneArmed;
    return true;
  }
  if (leftUp && state == kSceneDragging) {
    state = kSceneArmed;
    deltaX = deltaY = 0;
    anchorX = x;
    anchorY = y;
    if (event.AltDown() && insertMode) insertLinks();
    // The insertion targets end with the drag, whether Alt is still held or not.
    unlightInsertCables();
    insertMode = false;
  } else if (leftUp && state == kSceneRubberBand) {
    const double x0 = std::min(anchorX, x), x1 = std::max(anchorX, x);
    const double y0 = std::min(anchorY, y), y1 = std::max(anchorY, y);
    deltaX = deltaY = 0;
    anchorX = x;
    anchorY = y;
    std::vector<GLObject*> hits;
    hitBox(x0, y0, x1, y1, hits);
    if (!hits.empty()) {
      processHits(hits, event);
      state = kSceneArmed;
    } else {
      // With Ctrl the selection stays; the gesture ends in both cases.
      if (!ctrl) unselectAll();
      state = kSceneIdle;
    }
    return true;
  } else if (leftUp && state == kSceneLinking) {
    state = kSceneLinkDropped;
    deltaX = deltaY = 0;
    anchorX = x;
    anchorY = y;
  } else if (event.LeftDown() && radarClick(x, y)) {
    return true;
  }

  std::vector<GLObject*> hits;
  hit(x, y, hits);
  if (hits.empty()) {
    anchorX = x;
    anchorY = y;
    if (!ctrl || state == kSceneLinkDropped) {
      linkSources.clear();
      unselectAll();
      state = kSceneIdle;
    }
  } else if (state == kSceneLinkDropped) {
    processHits(hits, event);
    linkSources.clear();
    state = kSceneIdle;
  } else if (state == kSceneIdle || state == kSceneArmed) {
    state = kSceneArmed;
    if (ctrl) {
      processHits(hits, event);
    } else {
      // The topmost object, except that a press takes a Connector under the pointer first:
      // the cables leaving an output and the body under an input's lower half cover the
      // square, and a link or re-plug could not start there otherwise.
      GLObject* top = hits.back();
      if (event.LeftDown()) {
        for (GLObject* h : hits) {
          if (dynamic_cast<Connector*>(h) != nullptr) {
            top = h;
            break;
          }
        }
      }
      std::vector<GLObject*> single{top};
      processHits(single, event);
    }
  }

  if (event.MiddleDClick()) homeView();
  return true;
}

void Scene::startLink(Connector* connector) {
  std::vector<Cable*> cables;
  connector->getCables(cables);
  for (Cable* cable : cables) {
    if (cable->isSelected()) {
      replugConnector = connector;
      state = kSceneReplug;
      return;
    }
  }
  state = kSceneLinking;
  linkSources.push_back(connector);
  setLinkColourOfKind(connector->getKind());
  anchorX = mouseX;
  anchorY = mouseY;
}

void Scene::dropLink(GLObject* targetObject, bool ctrl) {
  auto* target = dynamic_cast<Connector*>(targetObject);
  std::vector<ZimbleLink> links;
  bool changed = false;
  // multiLink may submit commands that change linkSources' cables, never the Connectors.
  const std::vector<Connector*> sources = linkSources;
  for (Connector* source : sources) {
    if (target == nullptr || source == nullptr || target == source) continue;
    if (source->getKind() != target->getKind()) continue;
    if (source->getSide() == target->getSide()) continue;
    if (source->getParent() == target->getParent() && source->getParent() != this) {
      if (dynamic_cast<Body*>(source->getParent()) != nullptr) break;
      continue;
    }
    Connector* producer = source->getSide() == kConnectorOutput ? source : target;
    Connector* listener = producer == source ? target : source;
    if (producer->getModule() == nullptr || listener->getModule() == nullptr) continue;
    if (ctrl) {
      multiLink(static_cast<uint32_t>(producer->getPortNumber()),
                static_cast<uint32_t>(listener->getPortNumber()), uidOf(producer), uidOf(listener));
      changed = true;
    } else {
      ZimbleLink link(uidOf(producer), static_cast<uint32_t>(producer->getPortNumber()),
                      uidOf(listener), static_cast<uint32_t>(listener->getPortNumber()));
      if (group != nullptr && !group->hasLink(link) &&
          std::find(links.begin(), links.end(), link) == links.end()) {
        links.push_back(link);
        changed = true;
      }
    }
  }
  submitLinks(links);
  if (changed) {
    linkSources.clear();
    state = kSceneIdle;
  }
}

void Scene::processHits(const std::vector<GLObject*>& hits, const wxMouseEvent& event) {
  const bool ctrl = event.ControlDown();
  if (event.LeftDown()) {
    // Selections are decided from the state before this press.
    std::vector<std::pair<GLObject*, bool>> remembered;
    for (GLObject* h : hits) {
      if (h != nullptr && h != this) remembered.emplace_back(h, h->isSelected());
    }
    for (auto& [h, wasSelected] : remembered) {
      auto* connector = dynamic_cast<Connector*>(h);
      if (connector != nullptr && (state == kSceneIdle || state == kSceneArmed)) {
        startLink(connector);
        if (state == kSceneReplug) return;
        continue;
      }
      if (state == kSceneArmed && !wasSelected && !ctrl) unselectAll();
      if (state == kSceneDragging) unselectAll();
      h->setSelected(ctrl ? !wasSelected : true);
    }
    return;
  }

  if (event.LeftDClick()) {
    for (GLObject* h : hits) {
      auto* body = dynamic_cast<Body*>(h);
      if (body == nullptr || body->getModule() == nullptr) continue;
      unselectAll();
      Zimble* module = body->getModule();
      ZimbleGroup* entered = nullptr;
      if (ctrl) {
        if (auto* g = dynamic_cast<ZimbleGroup*>(module)) {
          entered = g;
        } else if (auto* adapter = dynamic_cast<DSPAdapter*>(module)) {
          if (adapter->usesSampleRateMultiplier()) entered = adapter->getInnerGroup();
        }
      }
      if (entered != nullptr) {
        Parameter* readOnly = entered->getParameter(kParamReadOnly);
        bool locked = false;
        if (readOnly != nullptr && readOnly->getValue(locked) && locked) return;
        InstanceBoardEditor* editor = instance != nullptr ? instance->getBoardEditor() : nullptr;
        ZimbleGroup* from =
            editor != nullptr && editor->shownGroup() != nullptr ? editor->shownGroup() : group;
        if (editor != nullptr) editor->changeGroup(from, entered);
        return;
      }
      if (module->getParameter(kParamOpenUI) == nullptr) {
        body->showNoEditorText();
        return;
      }
      if (instance != nullptr) instance->openModuleUIs({module});
      return;
    }
    for (GLObject* h : hits) {
      auto* connector = dynamic_cast<Connector*>(h);
      if (connector == nullptr || !connector->isFixed() || group == nullptr) continue;
      // A group input is drawn as an output-side Connector.
      const int side = connector->getSide() == kConnectorOutput ? kSideInput : kSideOutput;
      const auto& ports = group->getPorts(side);
      const auto port = static_cast<size_t>(connector->getPortNumber());
      if (port >= ports.size()) return;
      BoardShell* shell = boardShellOf(instance);
      std::string name;
      if (shell != nullptr && shell->askRename(ports[port].name, static_cast<int>(event.GetX()),
                                               static_cast<int>(event.GetY()), name)) {
        submitCommand(instance, new RenamePortCommand(group, side, static_cast<uint32_t>(port),
                                                      name, instance));
      }
      return;
    }
    return;
  }

  for (GLObject* h : hits) {
    if (h == nullptr || h == this) continue;
    if (state == kSceneLinkDropped) {
      dropLink(h, ctrl);
    } else if (state == kSceneRubberBand) {
      h->setSelected(true);
      if (auto* cable = dynamic_cast<Cable*>(h)) {
        if (cable->getSource() != nullptr) cable->getSource()->setLit(true);
        if (cable->getDestination() != nullptr) cable->getDestination()->setLit(true);
      }
    } else {
      // Hover: the first object under the pointer keeps or takes the hover (taking the next
      // one when the first is already hovered would alternate between a Connector and its
      // Body at every move).
      if (hovered == h) return;
      if (hovered != nullptr) hovered->setHovered(false);
      h->setHovered(true);
      hovered = h;
      return;
    }
  }
}

bool Scene::hoverAt(int32_t x, int32_t y) {
  std::vector<GLObject*> hits;
  hit(x, y, hits);
  if (hits.empty()) {
    if (hovered == nullptr) return false;
    hovered->setHovered(false);
    hovered = nullptr;
    return true;
  }
  GLObject* before = hovered;
  // Hover only: a motion event, whatever its buttons say.
  wxMouseEvent motion(wxEVT_MOTION);
  const int32_t saved = state;
  if (state == kSceneLinkDropped || state == kSceneRubberBand) state = kSceneIdle;
  processHits(hits, motion);
  state = saved;
  return hovered != before;
}

bool Scene::mouseMoved(const wxMouseEvent& event) {
  storePointer(event, mouseX, mouseY);
  return hoverAt(mouseX, mouseY);
}

void Scene::replug(int32_t x, int32_t y) {
  std::vector<Cable*> cables;
  if (replugConnector != nullptr) replugConnector->getCables(cables);
  std::vector<ZimbleLink> unlinks;
  Connector* lastEnd = nullptr;
  for (Cable* cable : cables) {
    if (!cable->isSelected()) continue;
    Connector* other =
        cable->getSource() == replugConnector ? cable->getDestination() : cable->getSource();
    if (other != nullptr) {
      linkSources.push_back(other);
      lastEnd = other;
    }
    unlinks.emplace_back(cable->getLink());
  }
  if (lastEnd != nullptr) {
    setLinkColourOfKind(lastEnd->getKind());
    const ScreenRect& r = lastEnd->getScreenRect();
    anchorX = static_cast<int32_t>(r.x + r.width / 2);
    anchorY = static_cast<int32_t>(r.y + r.height / 2);
  }
  mouseX = x;
  mouseY = y;
  replugConnector = nullptr;
  state = kSceneLinking;
  submitUnlinks(unlinks);
}

bool Scene::mouseDragged(const wxMouseEvent& event) {
  int32_t x = 0;
  int32_t y = 0;
  storePointer(event, x, y);
  bool handled = false;
  if (state == kSceneReplug) {
    replug(x, y);
    handled = true;
  }
  if ((state == kSceneIdle || state == kSceneArmed) &&
      (event.ControlDown() || event.MiddleIsDown())) {
    // Panning; it neither starts a rubber band nor drags the selection.
    position_.x += x - mouseX;
    position_.y += y - mouseY;
    mouseX = x;
    mouseY = y;
    return true;
  }
  if (state == kSceneIdle || state == kSceneLinking) {
    hoverAt(x, y);
    handled = true;
  }
  if (state == kSceneIdle) {
    state = kSceneRubberBand;
    handled = true;
  }
  if (state == kSceneLinking || state == kSceneRubberBand) {
    deltaX = x - anchorX;
    deltaY = y - anchorY;
    mouseX = x;
    mouseY = y;
    return true;
  }
  if (state == kSceneArmed) state = kSceneDragging;
  if (state == kSceneDragging) {
    dragSelection(x, y, event.AltDown());
    handled = true;
  }
  return handled;
}

void Scene::dragSelection(int32_t x, int32_t y, bool alt) {
  deltaX = x - mouseX;
  deltaY = y - mouseY;
  std::vector<GLObject*> selection;
  collectSelected(selection, kSelectAll);
  bool probed = false;
  if (alt && !selection.empty()) {
    insertMode = true;
    extractPending = false;
    Zimble* module = nullptr;
    if (auto* first = dynamic_cast<Connector*>(selection.front())) {
      module = first->getModule();
      if (module != nullptr) {
        const auto& ins = module->getPorts(kSideInput);
        const auto& outs = module->getPorts(kSideOutput);
        if (ins.empty() || outs.empty()) {
          insertMode = false;
        } else {
          bool connected = false;
          for (size_t i = 0; i < ins.size() && !connected; ++i)
            connected = module->isPortConnected(kSideInput, static_cast<uint32_t>(i));
          for (size_t i = 0; i < outs.size() && !connected; ++i)
            connected = module->isPortConnected(kSideOutput, static_cast<uint32_t>(i));
          if (connected) {
            insertMode = false;
            extractPending = true;
          }
        }
      }
    }
    for (GLObject* o : selection) {
      auto* connector = dynamic_cast<Connector*>(o);
      if (insertMode && connector != nullptr && connector->getSide() == kConnectorOutput &&
          module != nullptr) {
        probed = probeInsertCables(connector, module) || probed;
      } else if (extractPending) {
        extractModule();
        extractPending = false;
      }
    }
    // The extraction deletes cables; the selection holds no cables we touch below, but collect
    // it again in case the removal changed the tree.
    selection.clear();
    collectSelected(selection, kSelectAll);
  }
  const double zoom = getZoom();
  const double dx = (x - mouseX) / zoom;
  const double dy = (mouseY - y) / zoom;
  for (GLObject* o : selection) {
    if (dynamic_cast<Cable*>(o) != nullptr) continue;
    o->translate(dx, dy);
    if (instance != nullptr) instance->pushEvent(Dirty_Document, nullptr);
  }
  mouseX = x;
  mouseY = y;
  if (!probed) unlightInsertCables();
}

void Scene::unlightInsertCables() {
  for (Cable* cable : insertCables) cable->setHovered(false);
  insertCables.clear();
  insertMap.clear();
}

bool Scene::probeInsertCables(Connector* output, Zimble* module) {
  const ScreenRect& r = output->getScreenRect();
  std::vector<GLObject*> hits;
  hitBox(r.x, r.y, r.x + r.width, r.y + r.height, hits);
  const std::string& uid = module->getUID();
  bool found = false;
  for (GLObject* h : hits) {
    auto* cable = dynamic_cast<Cable*>(h);
    if (cable == nullptr) continue;
    const ConnectionInfo& link = cable->getLink();
    if (link.sourceUID == uid || link.targetUID == uid) continue;
    bool portTaken = false;
    for (const auto& [id, mapped] : insertMap) {
      if (mapped->getPortNumber() == output->getPortNumber() && id != cable->getId())
        portTaken = true;
    }
    if (!portTaken) insertMap[cable->getId()] = output;
    break;
  }
  for (GLObject* h : hits) {
    auto* cable = dynamic_cast<Cable*>(h);
    if (cable == nullptr) continue;
    auto it = insertMap.find(cable->getId());
    if (it == insertMap.end() || cable->getDestination() == nullptr) continue;
    if (it->second->getKind() != cable->getDestination()->getKind()) continue;
    cable->setHovered(true);
    if (std::find(insertCables.begin(), insertCables.end(), cable) == insertCables.end())
      insertCables.push_back(cable);
    found = true;
  }
  return found;
}

void Scene::insertLinks() {
  Body* body = singleSelectedBody();
  if (body == nullptr || group == nullptr) return;
  std::vector<Body*> bodies;
  bodiesOf(body->getModule(), bodies);
  std::vector<Connector*> inputs;
  for (Body* b : bodies) {
    for (GLObject* child : b->getChildren()) {
      auto* c = dynamic_cast<Connector*>(child);
      if (c != nullptr && c->getSide() == kConnectorInput) inputs.push_back(c);
    }
  }
  const std::string& uid = body->getModule()->getUID();
  std::vector<ZimbleLink> unlinks;
  std::vector<ZimbleLink> links;
  for (Cable* cable : insertCables) {
    auto it = insertMap.find(cable->getId());
    if (it == insertMap.end()) continue;
    Connector* output = it->second;
    Connector* input = nullptr;
    for (Connector* c : inputs) {
      if (c->getKind() == output->getKind() && c->getIndexInKind() == output->getIndexInKind()) {
        input = c;
        break;
      }
    }
    if (input == nullptr) continue;
    const ConnectionInfo& info = cable->getLink();
    unlinks.emplace_back(info);
    ZimbleLink in(info.sourceUID, static_cast<uint32_t>(info.sourceOutput), uid,
                  static_cast<uint32_t>(input->getPortNumber()));
    ZimbleLink out(uid, static_cast<uint32_t>(output->getPortNumber()), info.targetUID,
                   static_cast<uint32_t>(info.targetInput));
    for (const ZimbleLink& l : {in, out}) {
      if (!group->hasLink(l) && std::find(links.begin(), links.end(), l) == links.end())
        links.push_back(l);
    }
  }
  // The unlinks delete the lit cables: forget them first.
  unlightInsertCables();
  submitUnlinks(unlinks);
  submitLinks(links);
}

void Scene::extractModule() {
  Body* body = singleSelectedBody();
  if (body == nullptr || group == nullptr || body->getModule() == nullptr) return;
  Zimble* module = body->getModule();
  std::vector<Body*> bodies;
  bodiesOf(module, bodies);
  std::map<int32_t, Connector*> byPort;
  for (Body* b : bodies) {
    for (GLObject* child : b->getChildren()) {
      auto* c = dynamic_cast<Connector*>(child);
      if (c == nullptr || !c->isSelected()) continue;
      byPort[(c->getSide() == kConnectorOutput ? 1024 : 0) + c->getPortNumber()] = c;
    }
  }
  std::vector<ZimbleLink> unlinks;
  std::vector<ZimbleLink> bridges;
  auto addOnce = [](std::vector<ZimbleLink>& list, const ZimbleLink& link) {
    if (std::find(list.begin(), list.end(), link) == list.end()) list.push_back(link);
  };
  for (int kind = 0; kind < kPortKindCount; ++kind) {
    std::vector<PortDescriptor> ins;
    std::vector<PortDescriptor> outs;
    module->listPorts(kSideInput, static_cast<PortKind>(kind), ins);
    module->listPorts(kSideOutput, static_cast<PortKind>(kind), outs);
    const size_t pairs = std::min(ins.size(), outs.size());
    for (size_t k = 0; k < pairs; ++k) {
      const int32_t inPort = ins[k].portNumber;
      const int32_t outPort = outs[k].portNumber;
      if (!module->isPortConnected(kSideInput, static_cast<uint32_t>(inPort)) ||
          !module->isPortConnected(kSideOutput, static_cast<uint32_t>(outPort)))
        continue;
      auto inIt = byPort.find(inPort);
      auto outIt = byPort.find(1024 + outPort);
      if (inIt == byPort.end() || outIt == byPort.end()) continue;
      std::vector<Cable*> upstream;
      std::vector<Cable*> downstream;
      inIt->second->getCables(upstream);
      outIt->second->getCables(downstream);
      if (upstream.empty() || downstream.empty()) continue;
      // Every cable of the pair goes; each upstream producer is bridged to each downstream
      // listener, so the signal keeps its way around the module.
      for (Cable* c : upstream) addOnce(unlinks, ZimbleLink(c->getLink()));
      for (Cable* c : downstream) addOnce(unlinks, ZimbleLink(c->getLink()));
      for (Cable* u : upstream) {
        for (Cable* d : downstream) {
          const ConnectionInfo& a = u->getLink();
          const ConnectionInfo& b = d->getLink();
          ZimbleLink bridge(a.sourceUID, static_cast<uint32_t>(a.sourceOutput), b.targetUID,
                            static_cast<uint32_t>(b.targetInput));
          if (!group->hasLink(bridge)) addOnce(bridges, bridge);
        }
      }
    }
  }
  submitUnlinks(unlinks);
  submitLinks(bridges);
}

void Scene::multiLink(uint32_t s, uint32_t d, const std::string& producerUID,
                      const std::string& listenerUID) {
  if (group == nullptr) return;
  Zimble* producer = Zimble::findByUID(producerUID);
  Zimble* listener = Zimble::findByUID(listenerUID);
  if (producer == nullptr || listener == nullptr) return;
  // On the Scene a group's inputs are sources and its outputs targets.
  const bool sourcesAreInputs = producer == group || producer == listener;
  const bool targetsAreOutputs = listener == group;
  const auto& sources = producer->getPorts(sourcesAreInputs ? kSideInput : kSideOutput);
  int n[kPortKindCount] = {};
  std::vector<ZimbleLink> links;
  for (size_t i = s; i < sources.size(); ++i) {
    const int kind = toInt(sources[i].kind);
    if (kind < 0 || kind >= kPortKindCount) continue;
    const int found =
        listener->findPortNumber(sources[i].kind, n[kind], !targetsAreOutputs, static_cast<int>(d));
    if (found < 0) continue;
    ZimbleLink link(producerUID, static_cast<uint32_t>(sources[i].portNumber), listenerUID,
                    static_cast<uint32_t>(found));
    if (!group->hasLink(link)) links.push_back(link);
    ++n[kind];
  }
  submitLinks(links);
}

// ---------------------------------------------------------------------------------------------
// Keyboard

bool Scene::keyDown(const wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  const bool ctrl = event.ControlDown();
  switch (key) {
    case WXK_BACK: {
      if (group != nullptr && group->getGroup() != nullptr && instance != nullptr &&
          instance->getBoardEditor() != nullptr)
        instance->getBoardEditor()->changeGroup(group, group->getGroup());
      return true;
    }
    case WXK_ESCAPE:
      unselectAll();
      return true;
    case 'A':
    case 'a':
      if (!ctrl) return false;
      for (GLObject* child : children_) child->setSelected(true);
      return true;
    case WXK_DELETE: {
      std::vector<GLObject*> selection;
      collectSelected(selection, kSelectAll);
      if (selection.empty()) return false;
      if (hovered != nullptr) hovered->setHovered(false);
      hovered = nullptr;
      if (deleteSelectionHandler()) deleteSelectionHandler()(instance, group, selection);
      state = kSceneIdle;
      return true;
    }
    case WXK_HOME:
      homeView();
      return true;
    case WXK_LEFT:
      if (ctrl) return false;
      position_.x += 5;
      layoutGroupConnectors();
      return true;
    case WXK_RIGHT:
      if (ctrl) return false;
      position_.x -= 5;
      layoutGroupConnectors();
      return true;
    case WXK_UP:
      if (ctrl) return zoomBy(0.1);
      position_.y += 5;
      layoutGroupConnectors();
      return true;
    case WXK_DOWN:
      if (ctrl) return zoomBy(-0.1);
      position_.y -= 5;
      layoutGroupConnectors();
      return true;
    case WXK_PAGEUP:
      return zoomBy(0.1);
    case WXK_PAGEDOWN:
      return zoomBy(-0.1);
    default:
      return false;
  }
}

}  // namespace korvane
