#include "board/commands/wrap_support.h"

#include <algorithm>
#include <cmath>

#include "board/board_services.h"
#include "board/body.h"
#include "board/commands/link_commands.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/parameter_pool.h"
#include "model/zimble.h"

namespace korvane {

// Compares the pointer as well as the UID, so another object that carries the same UID does not
// count as a member.
bool isMemberOf(ZimbleGroup* parent, Zimble* module) {
  return parent != nullptr && module != nullptr && parent->findZimble(module->getUID()) == module;
}

BodyPlace takeBodiesOff(ZimbleInstance* instance, Zimble* module) {
  BodyPlace place;
  Scene* scene = boardSceneOf(instance);
  if (scene == nullptr || module == nullptr) return place;
  std::vector<Body*> bodies;
  scene->bodiesOf(module, bodies);
  if (bodies.empty()) return place;
  // Read before the bodies go. With several bodies the last one listed sets the place, and sizes
  // lose their fraction (120.7 becomes 120).
  place.position = bodies.back()->getPosition();
  place.width = std::trunc(bodies.back()->getWidth());
  place.height = std::trunc(bodies.back()->getHeight());
  takeBodiesOff(scene, module);
  return place;
}

void placeBodies(ZimbleInstance* instance, ZimbleGroup* parent, Zimble* module,
                 const BodyPlace& place) {
  Scene* scene = boardSceneOf(instance);
  // Bodies are made only while the scene shows the parent group.
  if (scene == nullptr || module == nullptr || scene->getGroup() != parent) return;
  Scene::createBodies(scene, module, place.width, place.height, place.position);
}

void removeCables(ZimbleInstance* instance, const std::vector<ZimbleLink>& links) {
  for (const ZimbleLink& link : links) removeCableFor(instance, link);
}

// The group's link comes first, so a refused link leaves no cable drawn.
bool linkWithCable(ZimbleInstance* instance, ZimbleGroup* parent, const ZimbleLink& link) {
  if (!parent->linkZimbles(link, true)) return false;
  addCableFor(instance, parent, link);
  return true;
}

bool mapLinkByKind(ZimbleLink& link, const std::string& fromUID,
                   const std::vector<PortDescriptor>& fromOutputs, Zimble* to) {
  // Both ends of a cable from the module to itself move.
  if (link.listenerId == fromUID) link.listenerId = to->getUID();
  // A cable that only enters the module is finished here with its listener channel unchanged, so
  // the new module's inputs must be numbered like the old ones.
  if (link.producerId != fromUID) return true;
  const auto from =
      std::find_if(fromOutputs.begin(), fromOutputs.end(), [&](const PortDescriptor& p) {
        return p.portNumber == static_cast<int32_t>(link.producerChannel);
      });
  if (from == fromOutputs.end()) return false;
  for (const PortDescriptor& p : to->getPorts(kSideOutput)) {
    // Port numbers may differ: output 2, second of its kind (kindIndex 1), moves to output 3 if
    // that one has the same kind and kindIndex 1.
    if (p.kind == from->kind && p.kindIndex == from->kindIndex) {
      link.producerId = to->getUID();
      link.producerChannel = static_cast<uint32_t>(p.portNumber);
      return true;
    }
  }
  return false;
}

std::vector<ParameterLinkRecord> recordParameterLinks(const std::vector<Zimble*>& sources,
                                                      const std::string& standInUID) {
  std::vector<ParameterLinkRecord> records;
  ParameterPool* pool = ParameterPool::instance();
  for (Zimble* source : sources) {
    if (source == nullptr) continue;
    std::vector<ParameterLink> links;
    pool->getLinksOfZimble(source, links);
    for (const ParameterLink& l : links) {
      if (l.start == nullptr || l.follower == nullptr) continue;
      ParameterSource* from = l.start->getSource();
      ParameterSource* to = l.follower->getSource();
      if (from == nullptr || to == nullptr) continue;
      // Links that merely end at a source are left out.
      const bool ours = std::any_of(sources.begin(), sources.end(), [&](Zimble* s) {
        return s != nullptr && from->getUID() == s->getUID();
      });
      if (!ours) continue;
      ParameterLinkRecord r(standInUID, static_cast<uint32_t>(l.start->getId()), to->getUID(),
                            static_cast<uint32_t>(l.follower->getId()));
      if (std::find(records.begin(), records.end(), r) == records.end()) records.push_back(r);
    }
  }
  return records;
}

void remakeParameterLinks(const std::vector<ParameterLinkRecord>& records,
                          const std::string& standInUID, Zimble* standIn) {
  auto find = [&](const std::string& uid, uint32_t id) -> Parameter* {
    Zimble* module = uid == standInUID ? standIn : Zimble::findByUID(uid);
    return module != nullptr ? module->getParameter(static_cast<int32_t>(id)) : nullptr;
  };
  for (const ParameterLinkRecord& r : records) {
    Parameter* start = find(r.producerId, r.producerChannel);
    Parameter* follower = find(r.listenerId, r.listenerChannel);
    // A record whose module or parameter can't be found is skipped.
    if (start != nullptr && follower != nullptr)
      ParameterPool::instance()->link(start, follower, nullptr, true);
  }
}

void registerParameters(Zimble* module) {
  if (module == nullptr) return;
  ParameterPool* pool = ParameterPool::instance();
  pool->addParameterSource(module);
  if (auto* group = dynamic_cast<ZimbleGroup*>(module)) pool->addZimble(group, true, true);
}

}  // namespace korvane
