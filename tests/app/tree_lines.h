#pragma once
// The items of a tree control below its root, one line each, indented two spaces a level, for
// comparing what two tool windows show.

#include <wx/treectrl.h>

#include <functional>
#include <string>
#include <vector>

namespace apptest {

// `label` gives an item's line text (its text when not given).
inline std::vector<std::string> treeLines(
    wxTreeCtrl* tree, const std::function<std::string(wxTreeCtrl*, const wxTreeItemId&)>& label = {}) {
  std::vector<std::string> lines;
  std::function<void(const wxTreeItemId&, int)> walk = [&](const wxTreeItemId& at, int depth) {
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(at, cookie); child.IsOk();
         child = tree->GetNextChild(at, cookie)) {
      lines.push_back(std::string(size_t(depth) * 2, ' ') +
                      (label ? label(tree, child) : std::string(tree->GetItemText(child).utf8_str())));
      walk(child, depth + 1);
    }
  };
  walk(tree->GetRootItem(), 0);
  return lines;
}

}  // namespace apptest
