#pragma once
// A tree of texts held in memory, shown by up to two wxTreeCtrls once they are attached. The tool
// windows that list the whole board keep their content here while they were never shown, so a
// board opens without building tree items nobody looks at; the first show attaches the controls,
// which then get every node in order, and from then on every change is made in both places.
// Nodes keep their children in a linked list: inserting before a known sibling, removing and
// renaming cost the same whatever the number of siblings (in memory; a control's own insertion
// may still search its parent's children). GUI thread only.

#include <wx/font.h>
#include <wx/treectrl.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvane {

class MirroredTree {
 public:
  static constexpr int kViews = 2;

  struct Node {
    Node* parent = nullptr;
    Node* first = nullptr;
    Node* last = nullptr;
    Node* prev = nullptr;
    Node* next = nullptr;
    size_t children = 0;
    std::string text;
    // What the node stands for (not owned); null for plain nodes.
    void* data = nullptr;
    bool italic = false;
    void* items[kViews] = {nullptr, nullptr};
  };

  // Makes the item data of a node that carries data (the control owns it).
  using ItemData = std::function<wxTreeItemData*(void* data)>;

  explicit MirroredTree(const std::string& rootText);
  ~MirroredTree();
  MirroredTree(const MirroredTree&) = delete;
  MirroredTree& operator=(const MirroredTree&) = delete;

  Node* root() const { return root_.get(); }

  // A new node under parent, before `before` (one of parent's children), at the end when null.
  Node* insert(Node* parent, Node* before, const std::string& text, void* data);
  // Deletes the node with everything below it; `leaving` sees each node first, parents before
  // their children.
  void remove(Node* node, const std::function<void(Node*)>& leaving = {});
  // Deletes every node below the root (the controls drop all their items at once).
  void clear(const std::function<void(Node*)>& leaving = {});
  // Between the two (they nest) a removed node leaves the tree at once, and its item stays in
  // the controls until the outer release: then the root's items all go at once when no node is
  // left below the root (a control erases each child it deletes from its parent's list, which
  // costs the length of the list), else each removed node's item goes in the order they went.
  void holdDeletes();
  void releaseDeletes();
  void setText(Node* node, const std::string& text);
  void setItalic(Node* node);

  // Shows the tree in the control as view `view`: the control's root item stands for the root,
  // and every node gets its item, in order. The control holds only its root item.
  void attach(int view, wxTreeCtrl* control, const wxFont& italicFont, ItemData itemData);
  bool attached(int view) const { return views_[view].control != nullptr; }
  bool anyAttached() const { return attached(0) || attached(1); }
  wxTreeCtrl* control(int view) const { return views_[view].control; }

  // The item of a node in a view (invalid when the view is not attached).
  static wxTreeItemId itemOf(const Node* node, int view) {
    return node != nullptr ? wxTreeItemId(node->items[view]) : wxTreeItemId();
  }
  // The node of an item of a view (null when none).
  Node* nodeOf(const wxTreeItemId& item, int view) const;

  // Visits the node and everything below it, parents before their children.
  static void visit(Node* node, const std::function<void(Node*)>& see);

 private:
  struct View {
    wxTreeCtrl* control = nullptr;
    wxFont italicFont;
    ItemData itemData;
    std::unordered_map<void*, Node*> nodes;
  };
  void show(int view, Node* node);
  void forget(Node* node, const std::function<void(Node*)>& leaving);

  std::unique_ptr<Node> root_;
  size_t count_ = 1;  // nodes, the root with them
  View views_[kViews];
  int holds_ = 0;
  // While held: the items of the removed nodes (each the top of what went), per view.
  std::vector<void*> heldItems_[kViews];
};

}  // namespace korvane
