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

// Occurrences of a text.
inline size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace korvane::boardtest
