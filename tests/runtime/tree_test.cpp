/*
 * Checks how TreeNode owns its children, keeps them in order, finds them by name and stores
 * attributes. A parent given to the constructor is only recorded; the node becomes a child, and is
 * deleted along with the parent, once addChild or an insert method has taken it. Most nodes are
 * therefore created with new and left to their root, while a removed child is the caller's to
 * delete.
 */
#include "runtime/tree.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using korvane::TreeNode;

// Records its own deletion.
struct Tracked : TreeNode {
  // Not owned; the set must outlive the node, whose destructor writes to it.
  std::set<std::string>* deleted;
  Tracked(std::set<std::string>* d, const std::string& name, TreeNode* parent)
      : TreeNode(3, parent), deleted(d) {
    setName(name);
  }
  ~Tracked() override { deleted->insert(name()); }
};

std::vector<std::string> namesOf(const TreeNode& node) {
  std::vector<TreeNode*> children;
  node.copyChildren(children);
  std::vector<std::string> names;
  for (TreeNode* child : children) names.push_back(child->name());
  return names;
}

// The caller owns the result until it hands it to addChild or an insert method.
TreeNode* named(const std::string& name, TreeNode* parent, int kind = 0) {
  auto* node = new TreeNode(kind, parent);
  node->setName(name);
  return node;
}

}  // namespace

TEST(TreeNode, DeletingARootDeletesTheSubtreeButNotRemovedChildren) {
  std::set<std::string> deleted;
  auto* root = new Tracked(&deleted, "root", nullptr);
  auto* a = new Tracked(&deleted, "a", root);
  auto* b = new Tracked(&deleted, "b", root);
  root->addChild(a);
  root->addChild(b);
  // A grandchild, to show that deletion goes deeper than the direct children.
  a->addChild(new Tracked(&deleted, "a1", a));

  EXPECT_EQ(root->removeChild(b), b);
  EXPECT_EQ(b->parent(), root);  // left as it was
  // b still names root as its parent but is no longer among the children, so a second removal
  // finds nothing.
  EXPECT_EQ(root->removeChild(b), nullptr);
  delete root;
  EXPECT_EQ(deleted, (std::set<std::string>{"root", "a", "a1"}));
  // root's deletion passed over b, so the test has to delete it.
  delete b;
  EXPECT_TRUE(deleted.count("b"));
}

TEST(TreeNode, InsertingKeepsOrder) {
  TreeNode root(1, nullptr);
  EXPECT_EQ(root.type(), 1);
  EXPECT_EQ(root.parent(), nullptr);
  EXPECT_EQ(root.name(), "");
  TreeNode* x = named("x", &root);
  TreeNode* z = named("z", &root);
  root.addChild(x);
  root.addChild(z);
  root.insertChildBefore(z, named("y", &root));
  root.insertChildAt(0, named("w", &root));
  root.insertChildAt(5, named("end", &root));  // beyond the count: appended
  // Never joins the tree, so the unique_ptr has to delete it.
  auto stranger = std::make_unique<TreeNode>(0, nullptr);
  root.insertChildBefore(stranger.get(), named("last", &root));  // not a child: appended
  EXPECT_EQ(namesOf(root), (std::vector<std::string>{"w", "x", "y", "z", "end", "last"}));
  EXPECT_EQ(root.childCount(), 6u);
}

TEST(TreeNode, FindingChildrenAndDescendants) {
  TreeNode root(0, nullptr);
  TreeNode* first = named("Audio", &root);
  // Shares its name with the first child, so findChild has to choose; the earlier one wins.
  TreeNode* second = named("Audio", &root);
  root.addChild(first);
  root.addChild(second);
  TreeNode* deep = named("Filters", second);
  second->addChild(deep);

  EXPECT_EQ(root.findChild("Audio"), first);
  EXPECT_EQ(root.findChild("audio"), nullptr);
  EXPECT_EQ(root.findChild("Filters"), nullptr);  // direct children only
  EXPECT_TRUE(root.isDescendant(first));
  EXPECT_TRUE(root.isDescendant(deep));
  // deep hangs under the second node of that name.
  EXPECT_FALSE(first->isDescendant(deep));
  EXPECT_FALSE(root.isDescendant(&root));
}

TEST(TreeNode, Attributes) {
  TreeNode node(0, nullptr);
  std::string text = "unchanged";
  EXPECT_FALSE(node.getTextAttribute("path", text));
  EXPECT_EQ(text, "unchanged");
  node.setTextAttribute("path", "a/b");
  node.setTextAttribute("path", "a/c");
  EXPECT_TRUE(node.getTextAttribute("path", text));
  EXPECT_EQ(text, "a/c");
  // Replaces the whole map: "path" is gone from the comparison below.
  node.setTextAttributes({{"k", "v"}});
  TreeNode::TextMap texts;
  node.getTextAttributes(texts);
  EXPECT_EQ(texts, (TreeNode::TextMap{{"k", "v"}}));

  int64_t value = -1;
  EXPECT_FALSE(node.getValueAttribute("size", value));
  EXPECT_EQ(value, -1);
  // Needs more than 32 bits; a value narrowed on the way would come back as 0.
  node.setValueAttribute("size", int64_t(1) << 40);
  EXPECT_TRUE(node.getValueAttribute("size", value));
  EXPECT_EQ(value, int64_t(1) << 40);
  node.setValueAttributes({{"a", 1}, {"b", 2}});
  TreeNode::ValueMap values;
  node.getValueAttributes(values);
  EXPECT_EQ(values, (TreeNode::ValueMap{{"a", 1}, {"b", 2}}));
}
