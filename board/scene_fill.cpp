/*
 * Builds the drawn objects of a Scene out of its group's model. Bodies and the group's fixed
 * connectors are made before the cables, because a cable needs its connectors to be there when it
 * is constructed and is discarded if it is not valid right after that. populateScene() does
 * nothing for a null scene or one without a group.
 */
#include "board/scene_fill.h"

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "board/scene.h"
#include "board/skin.h"
#include "engine/zimble_group.h"

namespace korvane {

namespace {

// The group's ports of one side as fixed connectors in a row at height y.
void addGroupConnectors(Scene* scene, ZimbleGroup* group, int side, uint32_t spacing, double y) {
  const auto& ports = group->getPorts(side);
  // A group input feeds the inner modules, so it is drawn as an output-side connector.
  const uint32_t direction = side == kSideInput ? kConnectorOutput : kConnectorInput;
  for (size_t i = 0; i < ports.size(); ++i) {
    const PortDescriptor& port = ports[i];
    // Ports stand two spacings apart, starting at x -50: with a spacing of 8 they come at -50, -34
    // and -18.
    auto* connector = new Connector(scene, group, spacing, spacing, direction, int32_t(port.kind),
                                    port.portNumber, port.kindIndex,
                                    BoardPoint{double(i) * 2.0 * spacing - 50.0, y});
    connector->setFixed(true);
  }
}

}  // namespace

Cable* addCableToScene(Scene* scene, const ZimbleLink& link) {
  auto* cable = new Cable(scene, ConnectionInfo(link));
  if (cable->isValid()) return cable;
  // The Scene has to let go of the cable first, or it would keep a pointer to a deleted object.
  scene->removeChild(cable);
  delete cable;
  return nullptr;
}

void populateScene(Scene* scene) {
  ZimbleGroup* group = scene ? scene->getGroup() : nullptr;
  if (group == nullptr) return;
  const double scale = scene->getPixelScale();
  const std::vector<ZimbleLink>& links = group->getLinks();
  scene->reserveFill(group->getChildren().size(), links.size());
  for (const auto& [uid, module] : group->getChildren()) {
    createBodies(scene, module, 100.0, 20.0 * scale, BoardPoint{0.0, 0.0});
  }
  addGroupConnectors(scene, group, kSideInput, uint32_t(Skin::instance()->getOutSpacing() * scale),
                     200.0);
  addGroupConnectors(scene, group, kSideOutput, uint32_t(Skin::instance()->getInSpacing() * scale),
                     -200.0);
  for (const ZimbleLink& link : links) addCableToScene(scene, link);
  scene->layoutGroupConnectors();
}

}  // namespace korvane
