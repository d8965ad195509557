#pragma once
// Objects with a user-visible name, and the process-wide broadcast of renames.
//
// Modules, groups, parameters and sync sources carry a name that other parts
// of the program follow (the OSC address tree, window titles, the labels of
// the parameter-pool window). Renaming through NamedObject::setName tells
// every NameChangeListener registered with the NameChangeBroadcaster.
//
// Renames and registrations happen on the GUI thread; listeners are called
// synchronously there. Nothing here takes a lock.

#include <string>
#include <vector>

#include "runtime/singleton.h"

namespace korvane {

class NamedObject {
 public:
  NamedObject() = default;
  explicit NamedObject(std::string name) : name(std::move(name)) {}
  virtual ~NamedObject() = default;

  virtual const std::string& getName() const { return name; }
  // Stores the new name, then tells every listener (object, old name, new
  // name) in registration order; nothing happens when the name is the same.
  virtual void setName(const std::string& newName);

 protected:
  // Sets the name without telling anybody (construction).
  void storeName(std::string newName) { name = std::move(newName); }

  std::string name;
};

class NameChangeListener {
 public:
  virtual ~NameChangeListener() = default;
  virtual void nameChanged(NamedObject* object, const std::string& oldName,
                           const std::string& newName) = 0;
};

class NameChangeBroadcaster : public Singleton<NameChangeBroadcaster> {
 public:
  NameChangeBroadcaster() = default;

  // Appends the listener; a listener added twice is told twice. Null is ignored.
  void addListener(NameChangeListener* listener);
  // Removes the first registration of the listener; absent or null: nothing.
  void removeListener(NameChangeListener* listener);

  void broadcast(NamedObject* object, const std::string& oldName, const std::string& newName);

  const std::vector<NameChangeListener*>& getListeners() const { return listeners; }

 private:
  std::vector<NameChangeListener*> listeners;
};

}  // namespace korvane
