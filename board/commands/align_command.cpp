/*
 * Computes new positions for the selected views from a snapshot taken at construction, and writes
 * each one to both the module's view rectangle and its bodies on the Scene. Do picks the target
 * coordinates by mode and passes them view by view to apply, while Undo writes the snapshot back.
 * Modules are found by UID each time, so one that has been deleted is skipped. The y axis points
 * up: the top of a view is y plus its height.
 */
#include "board/commands/align_command.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "board/board_menus.h"
#include "board/board_services.h"
#include "board/body.h"
#include "board/scene.h"
#include "model/zimble.h"

namespace korvane {

int32_t alignModeForId(int id) {
  switch (id) {
    case menuid::kCenterHorizontally:
      return kAlignCentreHorizontally;
    case menuid::kAlignTop:
      return kAlignTop;
    case menuid::kAlignBottom:
      return kAlignBottom;
    case menuid::kCenterVertically:
      return kAlignCentreVertically;
    case menuid::kAlignLeft:
      return kAlignLeft;
    case menuid::kAlignRight:
      return kAlignRight;
    case menuid::kDistributeHorizontally:
      return kDistributeHorizontally;
    case menuid::kDistributeVertically:
      return kDistributeVertically;
    default:
      return kAlignLeft;
  }
}

AlignCommand::AlignCommand(const std::vector<GLObject*>& selection, ZimbleInstance* instance,
                           int32_t mode)
    : CommandBase("Align Selection", instance), mode(mode) {
  for (GLObject* object : selection) {
    auto* body = dynamic_cast<Body*>(object);
    if (body == nullptr || body->getModule() == nullptr) continue;
    Zimble* module = body->getModule();
    const auto index = static_cast<int32_t>(body->getViewIndex());
    Key key{module->getUID(), index};
    if (views.count(key) != 0) continue;
    Place place;
    // The position comes from the module's view rectangle but the size from the Body, so all the
    // sums in Do use the size seen on the board.
    place.stored = module->getViewRect(index);
    place.x = place.stored.x;
    place.y = place.stored.y;
    place.width = static_cast<float>(body->getWidth());
    place.height = static_cast<float>(body->getHeight());
    views.emplace(std::move(key), place);
  }
}

// x is a copy that moveBodies changes by reference. With shift and x 100, a Body goes to 125 and
// the rectangle is then stored at 125 too; a second Body of the same view would go to 150.
void AlignCommand::apply(const Key& key, const Place& place, float x, float y, bool shift) {
  Zimble* module = Zimble::findByUID(key.first);
  if (module == nullptr) return;
  std::vector<Body*> bodies;
  if (Scene* scene = boardSceneOf(instance)) scene->bodiesOf(module, bodies);
  const bool bodiesFirst = mode <= kAlignBottom;
  auto moveBodies = [&] {
    for (Body* body : bodies) {
      if (static_cast<int32_t>(body->getViewIndex()) != key.second) continue;
      if (shift) x += 25.0f;
      body->moveTo(x, y);
    }
  };
  if (bodiesFirst) moveBodies();
  module->setViewRect(key.second, WindowRect(x, y, place.width, place.height));
  if (!bodiesFirst) moveBodies();
}

bool AlignCommand::Do() {
  CommandBase::Do();
  // An empty selection must leave here: the limits below would stay infinite and order.front()
  // would have no element to return.
  if (views.empty()) {
    repaint();
    return true;
  }
  constexpr float kInf = std::numeric_limits<float>::infinity();
  float minX = kInf, maxX = -kInf, maxRight = -kInf;
  float minY = kInf, maxY = -kInf, maxTop = -kInf;
  for (const auto& [key, p] : views) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    maxRight = std::max(maxRight, p.x + p.width);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
    maxTop = std::max(maxTop, p.y + p.height);
  }
  switch (mode) {
    case kAlignCentreHorizontally:
    case kAlignTop:
    case kAlignBottom: {
      // The target becomes the y of each view, its lower edge. Views at y 0 and 200, both 100
      // high, span 0 to 300, so centring sets both to 150, kAlignTop to 200 and kAlignBottom to 0.
      const float target = mode == kAlignCentreHorizontally ? (minY + maxTop) * 0.5f
                           : mode == kAlignTop              ? maxY
                                                            : minY;
      // The first view of each module; a later view of it within one body width of that one
      // is set aside to the right.
      std::map<std::string, float> firstX;
      // The map is ordered by UID and then view index, so the first view met is the module's
      // lowest selected index. Distances use the recorded x: with view 0 at 100 and a width of
      // 200, view 1 at 250 is shifted to 275, while view 2 at 400 stays.
      for (const auto& [key, p] : views) {
        bool shift = false;
        auto held = firstX.find(key.first);
        if (held != firstX.end()) {
          shift = std::fabs(p.x - held->second) <= p.width;
        } else {
          firstX.emplace(key.first, p.x);
        }
        apply(key, p, p.x, target, shift);
      }
      break;
    }
    case kAlignCentreVertically:
    case kAlignLeft:
    case kAlignRight:
      for (const auto& [key, p] : views) {
        // With a span from 0 to 400 and a view 100 wide, centring gives x 150 and aligning right
        // gives 300.
        const float x = mode == kAlignCentreVertically ? (minX + maxRight) * 0.5f - p.width * 0.5f
                        : mode == kAlignLeft           ? minX
                                                       : maxRight - p.width;
        apply(key, p, x, p.y, false);
      }
      break;
    case kDistributeHorizontally:
    case kDistributeVertically: {
      const bool horizontal = mode == kDistributeHorizontally;
      struct Entry {
        int64_t sortKey;
        const Key* key;
        const Place* place;
      };
      // Entries point into views, which stays unchanged while they are in use.
      std::vector<Entry> order;
      for (const auto& [key, p] : views) {
        // The fraction is cut off, so views at 10.2 and 10.9 count as equal and the stable sort
        // leaves them in map order.
        order.push_back({static_cast<int64_t>(std::trunc(horizontal ? p.x : p.y)), &key, &p});
      }
      std::stable_sort(order.begin(), order.end(),
                       [](const Entry& a, const Entry& b) { return a.sortKey < b.sortKey; });
      // A view whose module is gone still takes its place in the row.
      auto running = static_cast<float>(order.front().sortKey);
      for (const Entry& e : order) {
        const float at = running;
        // The next position depends on the size of the view just placed. Starting at 10 with
        // widths 100 and 80, the views go to 10 and 130, and a third would go to 230.
        running += horizontal ? e.place->width + 20.0f : e.place->height + 50.0f;
        if (horizontal) {
          apply(*e.key, *e.place, at, e.place->y, false);
        } else {
          apply(*e.key, *e.place, e.place->x, at, false);
        }
      }
      break;
    }
    default:
      break;
  }
  repaint();
  return true;
}

// Bodies that a shift had set aside return to the recorded position too. The rectangles are
// restored even when there is no Scene.
bool AlignCommand::Undo() {
  CommandBase::Undo();
  Scene* scene = boardSceneOf(instance);
  for (const auto& [key, p] : views) {
    Zimble* module = Zimble::findByUID(key.first);
    if (module == nullptr) continue;
    std::vector<Body*> bodies;
    if (scene != nullptr) scene->bodiesOf(module, bodies);
    for (Body* body : bodies) {
      if (static_cast<int32_t>(body->getViewIndex()) == key.second) body->moveTo(p.x, p.y);
    }
    // Moving a body stores its place with size 0: the whole rectangle goes back after it.
    module->setViewRect(key.second, p.stored);
  }
  repaint();
  return true;
}

}  // namespace korvane
