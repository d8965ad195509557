#pragma once
// A general named tree. Each node has a kind (not interpreted here), a name,
// a parent, owned children in insertion order and two keyed attribute maps.
// Built and read on one thread.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace korvane {

class TreeNode {
 public:
  using TextMap = std::map<std::string, std::string>;
  using ValueMap = std::map<std::string, int64_t>;

  // Does not add the node to parent's children; call parent->addChild.
  TreeNode(int32_t kind, TreeNode* parent) : kind_(kind), parent_(parent) {}
  // Deletes the whole subtree.
  virtual ~TreeNode() {
    for (TreeNode* child : children_) delete child;
  }
  TreeNode(const TreeNode&) = delete;
  TreeNode& operator=(const TreeNode&) = delete;

  int32_t type() const { return kind_; }
  TreeNode* parent() const { return parent_; }
  const std::string& name() const { return name_; }
  void setName(const std::string& name) { name_ = name; }

  // The node takes ownership of child.
  void addChild(TreeNode* child) { children_.push_back(child); }
  // Inserts before the first occurrence of existing; appends when existing
  // is not a child.
  void insertChildBefore(TreeNode* existing, TreeNode* child) {
    auto it = std::find(children_.begin(), children_.end(), existing);
    children_.insert(it, child);
  }
  // Inserts at index; an index at or beyond the count appends.
  void insertChildAt(unsigned index, TreeNode* child) {
    if (index >= children_.size()) {
      children_.push_back(child);
    } else {
      children_.insert(children_.begin() + index, child);
    }
  }
  // Takes the first occurrence of child out of the list and gives it back
  // (the caller owns it then; its parent pointer stays); null when absent.
  TreeNode* removeChild(TreeNode* child) {
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return nullptr;
    children_.erase(it);
    return child;
  }

  size_t childCount() const { return children_.size(); }
  void copyChildren(std::vector<TreeNode*>& out) const { out = children_; }
  // The first direct child whose name equals name byte for byte.
  TreeNode* findChild(const std::string& name) const {
    for (TreeNode* child : children_) {
      if (child->name_ == name) return child;
    }
    return nullptr;
  }
  // True when node is a child or, depth first, a descendant of one.
  bool isDescendant(const TreeNode* node) const {
    for (const TreeNode* child : children_) {
      if (child == node || child->isDescendant(node)) return true;
    }
    return false;
  }

  void setTextAttributes(const TextMap& map) { text_ = map; }
  void getTextAttributes(TextMap& out) const { out = text_; }
  void setTextAttribute(const std::string& key, const std::string& text) { text_[key] = text; }
  // False, leaving text unchanged, when key is absent.
  bool getTextAttribute(const std::string& key, std::string& text) const {
    return lookUp(text_, key, text);
  }

  void setValueAttributes(const ValueMap& map) { values_ = map; }
  void getValueAttributes(ValueMap& out) const { out = values_; }
  void setValueAttribute(const std::string& key, int64_t value) { values_[key] = value; }
  bool getValueAttribute(const std::string& key, int64_t& value) const {
    return lookUp(values_, key, value);
  }

 private:
  template <class Map, class Value>
  static bool lookUp(const Map& map, const std::string& key, Value& out) {
    auto it = map.find(key);
    if (it == map.end()) return false;
    out = it->second;
    return true;
  }

  int32_t kind_;
  TreeNode* parent_;
  std::string name_;
  TextMap text_;
  ValueMap values_;
  std::vector<TreeNode*> children_;
};

}  // namespace korvane
