#include "model/named_object.h"

#include <algorithm>

namespace korvane {

void NamedObject::setName(const std::string& newName) {
  if (newName == name) return;
  std::string oldName = std::move(name);
  name = newName;
  if (NameChangeBroadcaster* broadcaster = NameChangeBroadcaster::instance()) {
    broadcaster->broadcast(this, oldName, name);
  }
}

void NameChangeBroadcaster::addListener(NameChangeListener* listener) {
  if (listener != nullptr) listeners.push_back(listener);
}

void NameChangeBroadcaster::removeListener(NameChangeListener* listener) {
  if (listener == nullptr) return;
  auto it = std::find(listeners.begin(), listeners.end(), listener);
  if (it != listeners.end()) listeners.erase(it);
}

void NameChangeBroadcaster::broadcast(NamedObject* object, const std::string& oldName,
                                      const std::string& newName) {
  // A listener may register or leave (itself or another) while it is told:
  // walk a copy and skip those that are gone by the time their turn comes.
  const std::vector<NameChangeListener*> current = listeners;
  for (NameChangeListener* listener : current) {
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) continue;
    listener->nameChanged(object, oldName, newName);
  }
}

}  // namespace korvane
