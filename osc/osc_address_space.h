#pragma once
// The tree every received OSC message is dispatched through: containers named by the path
// components of an address, methods at the leaves carrying (callback, user data) pairs.
//
// Lookup walks the pattern one component per level and collects the pairs of every matching
// method into a fixed list of kMaxCallbacks entries (more matches are dropped and counted); the
// pairs run in the reverse of the order the walk found them: the last matching child first,
// within a container the last matching method (in name order) first, within a method the most
// recently added pair first. Lookup allocates nothing.
//
// Not locked by itself: the server changes and walks it under its lock "OSCO".

#include <netinet/in.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// The sender of a received packet.
struct OSCSenderRecord {
  sockaddr_in address{};
  socklen_t addressLength = sizeof(sockaddr_in);
  int socket = -1;
};

// (address as received, user data, argument byte count, argument bytes from the type-tag
// string on, time tag, sender or null).
using OSCMethodCallback = void (*)(const char* address, void* userData, int argumentBytes,
                                   const uint8_t* arguments, uint64_t timeTag,
                                   const OSCSenderRecord* sender);

struct OSCMethodPair {
  OSCMethodCallback callback = nullptr;
  void* userData = nullptr;
};

class OSCMethod {
 public:
  std::vector<OSCMethodPair> pairs;
};

class OSCContainer {
 public:
  explicit OSCContainer(OSCContainer* parent) : parent_(parent) {}
  OSCContainer(const OSCContainer&) = delete;
  OSCContainer& operator=(const OSCContainer&) = delete;

  OSCContainer* parent() const { return parent_; }

  // Null for a name holding '/'; names are not made unique here.
  OSCContainer* addChild(const std::string& name);
  void removeChild(OSCContainer* child);
  void clearChildren();
  bool hasChild(std::string_view name) const;
  OSCContainer* findChild(std::string_view name) const;
  void renameChild(OSCContainer* child, const std::string& name);
  void collectChildren(std::map<std::string, OSCContainer*>& out) const;
  size_t childCount() const { return children_.size(); }
  // The name the parent lists this container under (empty for the root).
  std::string nameInParent() const;
  // "/" for the root, else the parent's address, this name and "/".
  std::string fullAddress() const;

  // Replaces a method already under that name; null for a name holding '/'.
  OSCMethod* addMethod(const std::string& name, OSCMethodCallback callback, void* userData);
  bool hasMethod(std::string_view name) const;
  void removeMethod(std::string_view name);
  void renameMethod(const std::string& oldName, const std::string& newName);
  void listMethods(std::vector<std::string>& out) const;
  size_t methodCount() const { return methods_.size(); }
  void addMethodCallback(std::string_view name, OSCMethodCallback callback, void* userData);
  // Removes every pair holding userData; a method left without pairs goes.
  void removeMethodCallbacks(std::string_view name, void* userData);
  // Drops every pair holding userData in this container and below; empty methods go.
  void removeUserData(void* userData);
  OSCMethod* findMethod(std::string_view name) const;
  // Whether some method here holds the pair.
  bool holdsPair(OSCMethodCallback callback, void* userData) const;

 private:
  friend class OSCAddressSpace;

  OSCContainer* parent_;
  std::vector<std::string> childNames_;
  std::vector<std::unique_ptr<OSCContainer>> children_;
  std::vector<std::string> methodNames_;
  std::map<std::string, std::unique_ptr<OSCMethod>, std::less<>> methods_;
};

// The callbacks found for one message, in the order they are to run.
struct OSCCallbackList {
  static constexpr size_t kMaxCallbacks = 100;
  std::array<OSCMethodPair, kMaxCallbacks> pairs{};
  size_t count = 0;
  size_t dropped = 0;  // matches past kMaxCallbacks
};

class OSCAddressSpace {
 public:
  OSCAddressSpace() = default;
  OSCAddressSpace(const OSCAddressSpace&) = delete;
  OSCAddressSpace& operator=(const OSCAddressSpace&) = delete;

  OSCContainer* createRoot();
  void destroyRoot();
  OSCContainer* root() const { return root_.get(); }

  // Fills out with the pairs to run for the pattern, in running order. A pattern not starting
  // with '/' finds nothing.
  void lookup(std::string_view pattern, OSCCallbackList& out) const;

 private:
  static void walk(const OSCContainer& container, std::string_view rest, OSCCallbackList& out);

  std::unique_ptr<OSCContainer> root_;
};

}  // namespace korvane
