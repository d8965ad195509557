/*
 * Keeps a tree of linked nodes as the master copy and repeats its changes in the attached tree
 * controls. Changes are made to the nodes first and then view by view, skipping a view without a
 * control, so the tree works before attach too. A node stores its item handle per view and a view
 * maps handles back to nodes; the two must agree, so insert and show write both and forget erases
 * the index entry before the node is freed.
 */
#include "dialogs/mirrored_tree.h"

#include <vector>

namespace korvane {

MirroredTree::MirroredTree(const std::string& rootText) : root_(std::make_unique<Node>()) {
  root_->text = rootText;
}

MirroredTree::~MirroredTree() {
  // The nodes below the root, without telling the controls (they may be gone already).
  std::vector<Node*> pending;
  for (Node* child = root_->first; child != nullptr; child = child->next) pending.push_back(child);
  while (!pending.empty()) {
    Node* node = pending.back();
    pending.pop_back();
    // Children are stacked before their parent is freed, because the links to them live in it. The
    // root itself is left to its unique_ptr.
    for (Node* child = node->first; child != nullptr; child = child->next) pending.push_back(child);
    delete node;
  }
}

MirroredTree::Node* MirroredTree::insert(Node* parent, Node* before, const std::string& text,
                                         void* data) {
  auto* node = new Node();
  node->parent = parent;
  node->text = text;
  node->data = data;
  if (before == nullptr) {
    node->prev = parent->last;
    if (parent->last != nullptr) parent->last->next = node;
    else parent->first = node;
    parent->last = node;
  } else {
    // The prev of before is read before it is overwritten: for B put between A and C, B takes A as
    // prev, A's next becomes B, and C's prev is set last.
    node->next = before;
    node->prev = before->prev;
    if (before->prev != nullptr) before->prev->next = node;
    else parent->first = node;
    before->prev = node;
  }
  ++parent->children;
  ++count_;
  for (int v = 0; v < kViews; ++v) {
    View& view = views_[v];
    if (view.control == nullptr) continue;
    const wxTreeItemId parentItem(parent->items[v]);
    const wxString shown = wxString::FromUTF8(text);
    // Made anew for each view, since a control deletes the item data it holds; one object shared
    // by two controls would be freed twice.
    wxTreeItemData* itemData = data != nullptr && view.itemData ? view.itemData(data) : nullptr;
    wxTreeItemId item;
    if (before == nullptr) {
      item = view.control->AppendItem(parentItem, shown, -1, -1, itemData);
    } else if (node->prev == nullptr) {
      // InsertItem takes the item to insert after, and a new first child has none, so it goes in
      // by position.
      item = view.control->InsertItem(parentItem, size_t(0), shown, -1, -1, itemData);
    } else {
      item = view.control->InsertItem(parentItem, wxTreeItemId(node->prev->items[v]), shown, -1,
                                      -1, itemData);
    }
    node->items[v] = item.GetID();
    view.nodes[item.GetID()] = node;
  }
  return node;
}

// Takes a subtree out of the count and the view indexes and frees what is below node, but leaves
// node itself to the caller. The callback comes first, while node and its children are still
// intact.
void MirroredTree::forget(Node* node, const std::function<void(Node*)>& leaving) {
  if (leaving) leaving(node);
  --count_;
  for (int v = 0; v < kViews; ++v)
    if (node->items[v] != nullptr) views_[v].nodes.erase(node->items[v]);
  for (Node* child = node->first; child != nullptr;) {
    Node* next = child->next;
    forget(child, leaving);
    delete child;
    child = next;
  }
}

void MirroredTree::remove(Node* node, const std::function<void(Node*)>& leaving) {
  if (node == nullptr || node == root_.get()) return;
  Node* parent = node->parent;
  if (node->prev != nullptr) node->prev->next = node->next;
  else parent->first = node->next;
  if (node->next != nullptr) node->next->prev = node->prev;
  else parent->last = node->prev;
  --parent->children;
  // Copied out because the controls are told only after the node is freed. By then nodeOf no
  // longer finds these items, even from an event sent during Delete.
  void* items[kViews] = {node->items[0], node->items[1]};
  forget(node, leaving);
  delete node;
  for (int v = 0; v < kViews; ++v) {
    if (views_[v].control == nullptr || items[v] == nullptr) continue;
    if (holds_ > 0) heldItems_[v].push_back(items[v]);
    else views_[v].control->Delete(wxTreeItemId(items[v]));
  }
}

void MirroredTree::holdDeletes() { ++holds_; }

void MirroredTree::releaseDeletes() {
  // Nested holds only count down: with holds_ at 2 the first release leaves 1 and returns, the
  // second reaches 0 and deletes. A release without a hold does nothing.
  if (holds_ == 0 || --holds_ > 0) return;
  for (int v = 0; v < kViews; ++v) {
    std::vector<void*> items;
    items.swap(heldItems_[v]);
    wxTreeCtrl* control = views_[v].control;
    if (control == nullptr || items.empty()) continue;
    // In the order they were held each item is still there at its turn: a removed node takes
    // what is below it along, so no item held later is below one held before it.
    if (root_->first == nullptr) {
      control->DeleteChildren(wxTreeItemId(root_->items[v]));
      continue;
    }
    for (void* item : items) control->Delete(wxTreeItemId(item));
  }
}

void MirroredTree::clear(const std::function<void(Node*)>& leaving) {
  for (Node* child = root_->first; child != nullptr;) {
    Node* next = child->next;
    forget(child, leaving);
    delete child;
    child = next;
  }
  // The loop frees the nodes without unlinking them, so the root's ends and child count are reset
  // by hand.
  root_->first = root_->last = nullptr;
  root_->children = 0;
  // The held items are below the root: they go with the rest.
  for (auto& items : heldItems_) items.clear();
  for (View& view : views_)
    if (view.control != nullptr) view.control->DeleteChildren(wxTreeItemId(root_->items[&view - views_]));
}

void MirroredTree::setText(Node* node, const std::string& text) {
  node->text = text;
  for (int v = 0; v < kViews; ++v)
    if (views_[v].control != nullptr)
      views_[v].control->SetItemText(wxTreeItemId(node->items[v]), wxString::FromUTF8(text));
}

void MirroredTree::setItalic(Node* node) {
  node->italic = true;
  for (int v = 0; v < kViews; ++v)
    if (views_[v].control != nullptr)
      views_[v].control->SetItemFont(wxTreeItemId(node->items[v]), views_[v].italicFont);
}

// Appends items for everything below node, which must already have its own item in view v. A
// child's handle is stored before going down, as the next level reads it as its parent.
void MirroredTree::show(int v, Node* node) {
  View& view = views_[v];
  const wxTreeItemId parentItem(node->items[v]);
  for (Node* child = node->first; child != nullptr; child = child->next) {
    wxTreeItemData* itemData =
        child->data != nullptr && view.itemData ? view.itemData(child->data) : nullptr;
    const wxTreeItemId item =
        view.control->AppendItem(parentItem, wxString::FromUTF8(child->text), -1, -1, itemData);
    if (child->italic) view.control->SetItemFont(item, view.italicFont);
    child->items[v] = item.GetID();
    view.nodes[item.GetID()] = child;
    show(v, child);
  }
}

void MirroredTree::attach(int v, wxTreeCtrl* control, const wxFont& italicFont, ItemData itemData) {
  View& view = views_[v];
  view.control = control;
  view.italicFont = italicFont;
  view.itemData = std::move(itemData);
  // An existing root item is taken over; only a control without one gets a new root.
  wxTreeItemId rootItem = control->GetRootItem();
  if (!rootItem.IsOk()) rootItem = control->AddRoot(wxString::FromUTF8(root_->text));
  root_->items[v] = rootItem.GetID();
  // Room for every item at once: the fill does not grow the index step by step.
  view.nodes.reserve(count_);
  view.nodes[rootItem.GetID()] = root_.get();
  control->Freeze();
  show(v, root_.get());
  control->Thaw();
}

// An item whose node was removed while deletes are held is still in the control but gives null
// here.
MirroredTree::Node* MirroredTree::nodeOf(const wxTreeItemId& item, int v) const {
  if (!item.IsOk()) return nullptr;
  auto it = views_[v].nodes.find(item.GetID());
  return it == views_[v].nodes.end() ? nullptr : it->second;
}

void MirroredTree::visit(Node* node, const std::function<void(Node*)>& see) {
  see(node);
  for (Node* child = node->first; child != nullptr; child = child->next) visit(child, see);
}

}  // namespace korvane
