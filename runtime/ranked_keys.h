#pragma once
// Distinct keys in an order of the owner's choosing (the rows of a list control, say), that
// answer the place of a key, put a key in at a place and take one out in time logarithmic in
// their number: a tree of the keys in their order, each node counting the keys under it, found
// from the key through a hash map. Not thread-safe: the owner locks.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace korvane {

template <class K, class Hash = std::hash<K>>
class RankedKeys {
 public:
  RankedKeys() = default;
  RankedKeys(const RankedKeys&) = delete;
  RankedKeys& operator=(const RankedKeys&) = delete;
  ~RankedKeys() { clear(); }

  size_t size() const { return nodes_.size(); }
  bool contains(const K& key) const { return nodes_.count(key) != 0; }

  // Puts the key in at the place (from 0; a place past the end appends). False when the key is
  // already there.
  bool insert(const K& key, size_t place) {
    auto [it, fresh] = nodes_.try_emplace(key, nullptr);
    if (!fresh) return false;
    Node* node = new Node{key, nextPriority()};
    it->second = node;
    Node *before = nullptr, *after = nullptr;
    split(root_, place, before, after);
    root_ = merge(merge(before, node), after);
    root_->parent = nullptr;
    return true;
  }

  // The place of the key, -1 when it is not there.
  int64_t placeOf(const K& key) const {
    auto it = nodes_.find(key);
    if (it == nodes_.end()) return -1;
    const Node* node = it->second;
    size_t place = sizeOf(node->left);
    for (; node->parent != nullptr; node = node->parent)
      if (node->parent->right == node) place += sizeOf(node->parent->left) + 1;
    return int64_t(place);
  }

  // Takes the key out; false when it was not there.
  bool erase(const K& key) {
    const int64_t place = placeOf(key);
    if (place < 0) return false;
    Node *before = nullptr, *rest = nullptr, *node = nullptr, *after = nullptr;
    split(root_, size_t(place), before, rest);
    split(rest, 1, node, after);
    root_ = merge(before, after);
    if (root_ != nullptr) root_->parent = nullptr;
    nodes_.erase(key);
    delete node;
    return true;
  }

  // The keys, in this order, in place of those there were.
  void assign(const std::vector<K>& keys) {
    clear();
    for (const K& key : keys) insert(key, size());
  }

  void clear() {
    for (auto& [key, node] : nodes_) delete node;
    nodes_.clear();
    root_ = nullptr;
  }

 private:
  struct Node {
    K key;
    uint32_t priority;
    size_t size = 1;
    Node* left = nullptr;
    Node* right = nullptr;
    Node* parent = nullptr;
  };

  static size_t sizeOf(const Node* node) { return node != nullptr ? node->size : 0; }

  static void update(Node* node) {
    node->size = 1 + sizeOf(node->left) + sizeOf(node->right);
    if (node->left != nullptr) node->left->parent = node;
    if (node->right != nullptr) node->right->parent = node;
  }

  // The first `count` keys of the tree to `first`, the others to `rest`.
  static void split(Node* tree, size_t count, Node*& first, Node*& rest) {
    if (tree == nullptr) {
      first = rest = nullptr;
      return;
    }
    if (sizeOf(tree->left) >= count) {
      split(tree->left, count, first, tree->left);
      rest = tree;
    } else {
      split(tree->right, count - sizeOf(tree->left) - 1, tree->right, rest);
      first = tree;
    }
    update(tree);
    if (first != nullptr) first->parent = nullptr;
    if (rest != nullptr) rest->parent = nullptr;
  }

  // The keys of `first`, then those of `second`, as one tree kept shallow by the priorities.
  static Node* merge(Node* first, Node* second) {
    if (first == nullptr) return second;
    if (second == nullptr) return first;
    if (first->priority > second->priority) {
      first->right = merge(first->right, second);
      update(first);
      return first;
    }
    second->left = merge(first, second->left);
    update(second);
    return second;
  }

  uint32_t nextPriority() {
    seed_ ^= seed_ << 13;
    seed_ ^= seed_ >> 17;
    seed_ ^= seed_ << 5;
    return seed_;
  }

  std::unordered_map<K, Node*, Hash> nodes_;
  Node* root_ = nullptr;
  uint32_t seed_ = 2463534242u;
};

}  // namespace korvane
