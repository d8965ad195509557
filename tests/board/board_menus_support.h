#pragma once
// A module tree given by the board menu tests, in place of the palette's.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "registry/browser/browser_data_source.h"

namespace korvane::boardmenutest {

// A module tree given by the test: node 0 is the root.
class FakeTree : public BrowserDataSource {
 public:
  FakeTree() : BrowserDataSource(1) { nodes[0] = {}; }
  uint64_t add(uint64_t parent, const std::string& label, const std::string& type = "") {
    const uint64_t id = ++last;
    nodes[id] = Node{label, type, {}};
    nodes[parent].children.push_back(id);
    return id;
  }
  // count leaves "K<n>" under categories of at most perCategory leaves.
  void addLeaves(int count, int perCategory = 1000, const std::string& type = "") {
    uint64_t category = 0;
    for (int i = 0; i < count; ++i) {
      if (i % perCategory == 0) category = add(0, "C" + std::to_string(i / perCategory));
      add(category, "K" + std::to_string(i), type.empty() ? "type" + std::to_string(i) : type);
    }
  }
  bool hasChildren(uint64_t id) override {
    auto it = nodes.find(id);
    return it != nodes.end() && !it->second.children.empty();
  }
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out, BrowserDataSourceFilter*) override {
    auto it = nodes.find(id);
    if (it == nodes.end()) return false;
    for (uint64_t child : it->second.children) out.push_back({child, nodes[child].label});
    return true;
  }
  bool getItemPath(uint64_t id, std::string& out) override { return getItemData(id, out); }
  bool getItemData(uint64_t id, std::string& out) override {
    auto it = nodes.find(id);
    if (it == nodes.end() || it->second.type.empty()) return false;
    out = it->second.type;
    return true;
  }
  int32_t getMaxDepth() override { return 0; }

  struct Node {
    std::string label, type;
    std::vector<uint64_t> children;
  };
  std::map<uint64_t, Node> nodes;
  uint64_t last = 0;
};

}  // namespace korvane::boardmenutest
