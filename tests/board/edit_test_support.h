#pragma once
// What the edit command tests compare: a board's modules (by name, with kind,
// place and a parameter value), its links (by module names) and the objects on
// the Scene, as texts that show their difference when a check fails.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {

struct BoardState {
  // Multisets: pasted copies share their originals' names.
  std::multiset<std::string> modules;  // "name: kind @x,y level v"
  std::multiset<std::string> links;    // "A:0 > B:0"
  std::multiset<std::string> cables;   // the Scene's cables, the same way
  std::multiset<std::string> bodies;   // "name@x,y" of each body on the Scene

  bool operator==(const BoardState& other) const {
    return modules == other.modules && links == other.links && cables == other.cables &&
           bodies == other.bodies;
  }
};

inline std::ostream& operator<<(std::ostream& out, const BoardState& state) {
  out << "\nmodules:";
  for (const std::string& module : state.modules) out << " [" << module << "]";
  out << "\nlinks:";
  for (const std::string& link : state.links) out << " [" << link << "]";
  out << "\ncables:";
  for (const std::string& cable : state.cables) out << " [" << cable << "]";
  out << "\nbodies:";
  for (const std::string& body : state.bodies) out << " [" << body << "]";
  return out;
}

inline std::string placeText(double x, double y) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f,%.2f", x, y);
  return text;
}

inline BoardState stateOf(ZimbleGroup& group, Scene& scene) {
  BoardState state;
  auto nameOf = [&](const std::string& uid) {
    if (uid == group.getUID()) return std::string("<group>");
    Zimble* m = group.findZimble(uid);
    return m != nullptr ? m->getName() : "?" + uid;
  };
  auto linkText = [&](const ZimbleLink& l) {
    return nameOf(l.producerId) + ":" + std::to_string(l.producerChannel) + " > " +
           nameOf(l.listenerId) + ":" + std::to_string(l.listenerChannel);
  };
  for (const auto& [uid, m] : group.getChildren()) {
    std::string what = m->getTypeId() + " @" + placeText(m->getViewRect(0).x, m->getViewRect(0).y);
    if (auto* k = dynamic_cast<Knob*>(m)) {
      double level = 0.0;
      k->level->getValue(level);
      what += " level " + placeText(level, 0);
    }
    state.modules.insert(m->getName() + ": " + what);
  }
  for (const ZimbleLink& l : group.getLinks()) state.links.insert(linkText(l));
  for (GLObject* child : scene.getChildren()) {
    if (auto* cable = dynamic_cast<Cable*>(child)) {
      state.cables.insert(linkText(ZimbleLink(cable->getLink())));
    } else if (auto* body = dynamic_cast<Body*>(child)) {
      const std::string name = body->getModule() ? body->getModule()->getName() : "?";
      state.bodies.insert(name + "@" + placeText(body->getPosition().x, body->getPosition().y));
    }
  }
  return state;
}

// The body of a module on the Scene (the first one).
inline Body* bodyOf(Scene& scene, Zimble& module) {
  std::vector<Body*> bodies;
  scene.bodiesOf(&module, bodies);
  return bodies.empty() ? nullptr : bodies.front();
}

// What is wrong with the cables of the group's links on the Scene: each needs a cable whose ends
// are Connectors on the Scene now (on a Body of it, or the shown group's own) of the link's
// modules, sides and ports, and the Scene must find those same Connectors. Empty when all hold.
inline std::vector<std::string> staleCableEnds(ZimbleGroup& group, Scene& scene) {
  std::set<const Connector*> shown;
  for (GLObject* child : scene.getChildren()) {
    if (auto* connector = dynamic_cast<Connector*>(child)) shown.insert(connector);
    if (dynamic_cast<Body*>(child) == nullptr) continue;
    for (GLObject* inner : child->getChildren())
      if (auto* connector = dynamic_cast<Connector*>(inner)) shown.insert(connector);
  }
  std::vector<std::string> faults;
  for (const ZimbleLink& link : group.getLinks()) {
    const std::string text = link.producerId + ":" + std::to_string(link.producerChannel) + " > " +
                             link.listenerId + ":" + std::to_string(link.listenerChannel);
    Cable* cable = scene.findCable(link);
    if (cable == nullptr) {
      faults.push_back(text + ": no cable");
      continue;
    }
    auto check = [&](const Connector* end, const std::string& uid, uint32_t side, uint32_t port,
                     const char* which) {
      if (end == nullptr || shown.count(end) == 0) {
        faults.push_back(text + ": the " + which + " is no Connector on the Scene");
      } else if (end->getModule() == nullptr || end->getModule()->getUID() != uid ||
                 end->getSide() != side || end->getPortNumber() != int32_t(port)) {
        faults.push_back(text + ": the " + which + " is another port");
      } else if (scene.findConnector(uid, side, int32_t(port)) != end) {
        faults.push_back(text + ": the Scene finds another " + which);
      }
    };
    check(cable->getSource(), link.producerId, kConnectorOutput, link.producerChannel, "source");
    check(cable->getDestination(), link.listenerId, kConnectorInput, link.listenerChannel,
          "destination");
  }
  return faults;
}

// Occurrences of a text.
inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace korvane::boardtest
