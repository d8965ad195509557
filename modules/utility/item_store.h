#pragma once
// A list of items on nodes from a pool that the non-GUI idle tick grows, so that storing on the
// processing thread never calls the heap.

#include <cstddef>
#include <new>
#include <type_traits>

#include "modules/midi/pending_event_pool.h"

namespace korvane {

// A first-in-first-out list that can also take items at its front or in order, on pool nodes.
// Processing thread only, except the pool's idle-tick side (topUp, reportDropped).
template <class T>
class ItemStore {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit ItemStore(const PendingNodePool::Sizes& sizes) : pool_(withNodeSize(sizes)) {}
  ItemStore(const ItemStore&) = delete;
  ItemStore& operator=(const ItemStore&) = delete;

  // Stores at the back or the front; false (and counted) when no node is free.
  bool push(const T& item, bool atFront) {
    Node* node = newNode(item);
    if (node == nullptr) return false;
    if (head_ == nullptr) {
      head_ = tail_ = node;
    } else if (atFront) {
      node->next = head_;
      head_ = node;
    } else {
      tail_->next = node;
      tail_ = node;
    }
    return true;
  }
  // Stores before the first item that `item` ranks before (at the back when none), so a store
  // kept in that order stays in it and items that rank alike keep their arrival order.
  template <class Before>
  bool insertOrdered(const T& item, Before&& before) {
    if (tail_ == nullptr || !before(item, tail_->item)) return push(item, false);
    Node* node = newNode(item);
    if (node == nullptr) return false;
    Node* prev = nullptr;
    for (Node* n = head_; !before(item, n->item); n = n->next) prev = n;
    Node*& link = prev == nullptr ? head_ : prev->next;
    node->next = link;
    link = node;
    return true;
  }
  // Takes the front item; false when the store is empty.
  bool pop(T& out) {
    Node* node = head_;
    if (node == nullptr) return false;
    out = node->item;
    head_ = node->next;
    if (head_ == nullptr) tail_ = nullptr;
    --size_;
    pool_.giveBack(node);
    return true;
  }
  // Calls f(item&) for every item, front to back.
  template <class F>
  void forEach(F&& f) {
    for (Node* n = head_; n != nullptr; n = n->next) f(n->item);
  }
  const T* front() const { return head_ != nullptr ? &head_->item : nullptr; }
  void clear() {
    T item;
    while (pop(item)) {
    }
  }
  bool empty() const { return head_ == nullptr; }
  size_t size() const { return size_; }
  PendingNodePool& pool() { return pool_; }

 private:
  struct Node {
    Node* next;
    T item;
  };
  static PendingNodePool::Sizes withNodeSize(PendingNodePool::Sizes sizes) {
    sizes.blockBytes = sizeof(Node);
    return sizes;
  }
  Node* newNode(const T& item) {
    void* block = pool_.take();
    if (block == nullptr) {
      pool_.countDrop();
      return nullptr;
    }
    ++size_;
    return new (block) Node{nullptr, item};
  }

  // Nodes live in the pool's chunks and go with it; the items need no destruction.
  PendingNodePool pool_;
  Node* head_ = nullptr;
  Node* tail_ = nullptr;
  size_t size_ = 0;
};

}  // namespace korvane
