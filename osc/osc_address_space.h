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
// Every change of the tree gives the space a new generation. A callback list keeps the pairs
// found for recent addresses with their space and generation, so the streams of values that
// controllers send to a few addresses run without a walk while the tree stays as it was.
//
// Not locked by itself: the server changes and walks it under its lock "OSCO".

#include <netinet/in.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Pairs change only through the container (which gives the space a new generation).
class OSCMethod {
 public:
  std::vector<OSCMethodPair> pairs;
};

// A name's length and its first 16 bytes packed big-endian (first byte highest), zero past the
// end: equal keys mean equal names up to 16 bytes, longer names compare the rest too. Lookup
// takes the key of each literal address component, so children and methods are found by
// comparing words, not strings.
struct OSCNameKey {
  uint64_t head = 0;
  uint64_t tail = 0;
  size_t length = 0;
  static constexpr size_t kKeyBytes = 16;

  // Adds byte `at` of the name (at < kKeyBytes).
  void addByte(size_t at, unsigned char c) {
    uint64_t& word = at < 8 ? head : tail;
    word |= static_cast<uint64_t>(c) << (56 - 8 * (at & 7));
  }
  static OSCNameKey of(std::string_view name);
  friend bool operator==(const OSCNameKey&, const OSCNameKey&) = default;
  friend auto operator<=>(const OSCNameKey&, const OSCNameKey&) = default;
};

inline OSCNameKey OSCNameKey::of(std::string_view name) {
  // Overlapping word loads inside the name, shifted so that each byte lands in its place.
  auto big64 = [](const char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  };
  auto big32 = [](const char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return static_cast<uint64_t>(v);
  };
  OSCNameKey key;
  const char* p = name.data();
  const size_t n = name.size();
  key.length = n;
  if (n >= 16) {
    key.head = big64(p);
    key.tail = big64(p + 8);
  } else if (n > 8) {
    key.head = big64(p);
    key.tail = big64(p + n - 8) << (8 * (16 - n));
  } else if (n == 8) {
    key.head = big64(p);
  } else if (n >= 4) {
    key.head = (big32(p) << 32) | (big32(p + n - 4) << (8 * (8 - n)));
  } else {
    for (size_t i = 0; i < n; ++i) key.addByte(i, static_cast<unsigned char>(p[i]));
  }
  return key;
}

class OSCContainer {
 public:
  explicit OSCContainer(OSCContainer* parent)
      : parent_(parent), generation_(parent != nullptr ? parent->generation_ : nullptr) {}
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
  size_t childCount() const { return childCount_; }
  // The name the parent lists this container under (empty for the root).
  const std::string& nameInParent() const { return name_; }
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

  // The methods by key, for literal components; `name` is the map's own key.
  struct KeyedMethod {
    OSCNameKey key;
    const std::string* name;
    OSCMethod* method;
  };
  // The children whose names have one key, in child order: the first and the last of them, the
  // others linked through their own prevOfKey_ and nextOfKey_.
  struct KeyChain {
    OSCContainer* first = nullptr;
    OSCContainer* last = nullptr;
  };
  struct KeyHash {
    size_t operator()(const OSCNameKey& key) const {
      // Names of one module kind share their head and differ in a few bytes: every bit mixed.
      uint64_t h = key.head ^ (key.tail * 0x9E3779B97F4A7C15ull) ^ key.length;
      h ^= h >> 30;
      h *= 0xBF58476D1CE4E5B9ull;
      h ^= h >> 27;
      h *= 0x94D049BB133111EBull;
      return static_cast<size_t>(h ^ (h >> 31));
    }
  };
  using ChildrenOfKey = std::unordered_map<OSCNameKey, KeyChain, KeyHash>;

  void indexChild(OSCContainer* child);
  void unindexChild(OSCContainer* child);
  // Drops the slots of removed children once they outnumber the others.
  void compactChildren();
  void indexMethod(const std::string& name, OSCMethod* method);
  void unindexMethod(std::string_view name);
  // The method of a literal component, keyed by the walk.
  const OSCMethod* findKeyed(const OSCNameKey& key, std::string_view name) const;

  // The room the lists of methods take at their first method.
  static constexpr size_t kMethodsAtOnce = 4;

  // Gives the space a new generation (a container outside a space has none).
  void changed();

  OSCContainer* parent_;
  uint64_t* generation_;  // the space's
  // The name and key this container has in its parent, and its slot among the parent's
  // children.
  std::string name_;
  OSCNameKey key_;
  size_t slot_ = 0;
  // The siblings before and after this one among those whose names have the same key.
  OSCContainer* prevOfKey_ = nullptr;
  OSCContainer* nextOfKey_ = nullptr;
  // The children in the order they were added; a removed child leaves an empty slot until the
  // empty slots outnumber the children, so that adding, finding, renaming and removing a child
  // cost the same whatever the number of its siblings.
  std::vector<std::unique_ptr<OSCContainer>> children_;
  size_t childCount_ = 0;
  ChildrenOfKey childrenOfKey_;
  std::vector<std::string> methodNames_;
  // A method lives in its map node, so that it keeps its address until it is removed (a rename
  // moves the node to its new name).
  std::map<std::string, OSCMethod, std::less<>> methods_;
  std::vector<KeyedMethod> keyedMethods_;  // sorted by key
};

// The callbacks found for one message, in the order they are to run.
struct OSCCallbackList {
  static constexpr size_t kMaxCallbacks = 100;
  std::array<OSCMethodPair, kMaxCallbacks> pairs{};
  size_t count = 0;
  size_t dropped = 0;  // matches past kMaxCallbacks

  // Lookups kept for reuse, by a hash of the address: addresses up to kRememberedAddressBytes
  // whose lookup found at most kRememberedPairs pairs and dropped none.
  static constexpr size_t kRemembered = 16;
  static constexpr size_t kRememberedPairs = 4;
  static constexpr size_t kRememberedAddressBytes = 96;
  struct Remembered {
    const void* space = nullptr;  // null: empty
    uint64_t generation = 0;
    size_t addressLength = 0;
    size_t count = 0;
    std::array<OSCMethodPair, kRememberedPairs> pairs{};
    std::array<char, kRememberedAddressBytes> address{};
  };
  std::array<Remembered, kRemembered> remembered{};
};

class OSCAddressSpace {
 public:
  OSCAddressSpace();
  OSCAddressSpace(const OSCAddressSpace&) = delete;
  OSCAddressSpace& operator=(const OSCAddressSpace&) = delete;

  OSCContainer* createRoot();
  void destroyRoot();
  OSCContainer* root() const { return root_.get(); }

  // Fills out with the pairs to run for the pattern, in running order. A pattern not starting
  // with '/' finds nothing.
  void lookup(std::string_view pattern, OSCCallbackList& out) const;

  uint64_t generation() const { return generation_; }

 private:
  static void walk(const OSCContainer& container, std::string_view rest, OSCCallbackList& out);

  std::unique_ptr<OSCContainer> root_;
  uint64_t generation_;
};

}  // namespace korvane
