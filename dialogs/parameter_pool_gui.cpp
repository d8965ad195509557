#include "dialogs/parameter_pool_gui.h"

#include <wx/intl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/thread.h>

#include <algorithm>

#include "board/clipboard_text.h"
#include "engine/zimble_group.h"
#include "model/parameter.h"
#include "model/parameter_source.h"
#include "model/zimble.h"
#include "runtime/log.h"
#include "widgets/contained_gui.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

wxString linksText(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }
wxString linksUtf8(const std::string& text) { return wxString::FromUTF8(text); }
std::string linksString(const wxString& text) { return std::string(text.utf8_str()); }

// Byte-wise order with a proper prefix first (std::string's own).
int compareBytes(const std::string& a, const std::string& b) {
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool isInsideGroup(Parameter* parameter, ParameterSource* source) {
  if (parameter == nullptr || source == nullptr) return false;
  if (parameter->getSource() == source) return true;
  for (Zimble* z = parameter->getOwnerZimble(); z != nullptr; z = z->getGroup()) {
    if (static_cast<ParameterSource*>(z) == source) return true;
  }
  return false;
}

}  // namespace

// ---- rename listener ----------------------------------------------------------------------------

NameChangeSupport::NameChangeSupport(ParameterPoolGUI* window) : window(window) {
  NameChangeBroadcaster::instance()->addListener(this);
}

NameChangeSupport::~NameChangeSupport() {
  if (NameChangeBroadcaster::exists()) NameChangeBroadcaster::instance()->removeListener(this);
}

void NameChangeSupport::nameChanged(NamedObject* object, const std::string&,
                                    const std::string& newName) {
  if (object == nullptr || !ParameterPoolGUI::onGuiThread("nameChanged")) return;
  ParameterPoolGUI& w = *window;
  // The nodes of the parameters noted so far are made under the names they had.
  w.applyPendingParameters();
  if (auto* source = dynamic_cast<ParameterSource*>(object)) {
    if (auto it = w.nodes.find(source->getUID()); it != w.nodes.end()) {
      w.content.setText(it->second, newName);
      w.nodeRenamed(it->second);
    }
    w.relabelRowsWhere([source](Parameter* p) { return isInsideGroup(p, source); });
    return;
  }
  auto* parameter = dynamic_cast<Parameter*>(object);
  if (parameter == nullptr || parameter->getSource() == nullptr) return;
  if (auto it = w.placedItems.find(parameter); it != w.placedItems.end())
    w.content.setText(it->second, newName);
  if (w.rowsByEnd.count(parameter) == 0) return;
  auto same = [parameter](Parameter* p) {
    return p != nullptr && p->getSource() == parameter->getSource() &&
           p->getId() == parameter->getId();
  };
  w.relabelRowsWhere(same);
}

// ---- construction -------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(ParameterPoolGUI, HideOnCloseFrame)
  EVT_SIZE(ParameterPoolGUI::onSize)
  EVT_MENU(ParameterPoolGUI::kLinkId, ParameterPoolGUI::onLink)
  EVT_MENU(ParameterPoolGUI::kUnlinkId, ParameterPoolGUI::onUnlink)
  EVT_MENU(ParameterPoolGUI::kReplaceSourceId, ParameterPoolGUI::onReplaceLinkSource)
  EVT_MENU(ParameterPoolGUI::kReplaceTargetId, ParameterPoolGUI::onReplaceLinkTarget)
  EVT_LIST_KEY_DOWN(ParameterPoolGUI::kListId, ParameterPoolGUI::onListKeyDown)
  EVT_LIST_COL_CLICK(ParameterPoolGUI::kListId, ParameterPoolGUI::onColumnClick)
  EVT_LIST_ITEM_SELECTED(ParameterPoolGUI::kListId, ParameterPoolGUI::onRowSelected)
  EVT_LIST_ITEM_DESELECTED(ParameterPoolGUI::kListId, ParameterPoolGUI::onRowDeselected)
  EVT_TREE_SEL_CHANGED(ParameterPoolGUI::kSourceTreeId, ParameterPoolGUI::onSourceSelectionChanged)
  EVT_TREE_SEL_CHANGED(ParameterPoolGUI::kTargetTreeId, ParameterPoolGUI::onTargetSelectionChanged)
  EVT_TREE_KEY_DOWN(ParameterPoolGUI::kSourceTreeId, ParameterPoolGUI::onSourceTreeKeyDown)
  EVT_TREE_KEY_DOWN(ParameterPoolGUI::kTargetTreeId, ParameterPoolGUI::onTargetTreeKeyDown)
wxEND_EVENT_TABLE()

ParameterPoolGUI::ParameterPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, linksText("Parameters"), position, size,
                       getToolFrameStyle(), wxString::FromAscii("ParameterPoolGUI")) {
  buildLayout();
  restoreWindowGeometry(this);
  const int half = linkList->GetClientSize().GetWidth() / 2;
  linkList->SetColumnWidth(0, half);
  linkList->SetColumnWidth(1, half);
  // The pool replays its links at once: the rows are there before the trees.
  poolWindowNumber = ParameterPool::instance()->addPoolWindow(this);
  sourceRoot = sourceTree->AddRoot(linksText("Source Parameters"));
  targetRoot = targetTree->AddRoot(linksText("Target Parameters"));
  treeRoots[sourceTree] = sourceRoot;
  treeRoots[targetTree] = targetRoot;
  filling = true;
  for (Parameter* parameter : ParameterPool::instance()->getParameters())
    insertParameter(parameter, false);
  filling = false;
  filledItems.clear();
  nameChangeSupport = new NameChangeSupport(this);
}

void ParameterPoolGUI::fillTrees() {
  fillRows();
  if (content.anyAttached()) return;
  applyPendingParameters();
  auto itemData = [](void* data) -> wxTreeItemData* {
    return new ParameterTreeItemData(static_cast<Parameter*>(data));
  };
  content.attach(0, sourceTree, groupFont, itemData);
  content.attach(1, targetTree, groupFont, itemData);
  sourceTree->Expand(sourceRoot);
  targetTree->Expand(targetRoot);
}

bool ParameterPoolGUI::Show(bool show) {
  if (show) fillTrees();
  return HideOnCloseFrame::Show(show);
}

ParameterPoolGUI::~ParameterPoolGUI() {
  saveWindowGeometry(this);
  if (ParameterPool::exists()) ParameterPool::instance()->removePoolWindow(this);
  delete nameChangeSupport;
}

void ParameterPoolGUI::buildLayout() {
  auto* frameSizer = new wxFlexGridSizer(1, 1, 0, 0);
  frameSizer->AddGrowableRow(0);
  frameSizer->AddGrowableCol(0);
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxNO_BORDER);
  applySkinWindowBackground(panel);
  frameSizer->Add(panel, 1, wxEXPAND);

  auto* column = new wxFlexGridSizer(6, 1, 0, 0);
  column->AddGrowableCol(0);
  for (int row : {0, 2, 3, 4}) column->AddGrowableRow(size_t(row));

  auto* trees = new wxFlexGridSizer(2, 2, 0, 0);
  trees->AddGrowableCol(0);
  trees->AddGrowableCol(1);
  trees->AddGrowableRow(1);
  trees->Add(new StaticText(panel, wxID_ANY, linksText("Source")), 0, wxALL, 2);
  trees->Add(new StaticText(panel, wxID_ANY, linksText("Target")), 0, wxALL, 2);
  const long treeStyle = wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxTR_MULTIPLE | wxSUNKEN_BORDER;
  sourceTree = new wxTreeCtrl(panel, kSourceTreeId, wxDefaultPosition, wxSize(200, 200), treeStyle);
  targetTree = new wxTreeCtrl(panel, kTargetTreeId, wxDefaultPosition, wxSize(200, 200), treeStyle);
  for (wxTreeCtrl* tree : {sourceTree, targetTree}) {
    tree->SetMinSize(wxSize(200, 200));
    tree->SetIndent(10);
    trees->Add(tree, 1, wxEXPAND | wxALL, 2);
  }
  groupFont = sourceTree->GetFont();
  groupFont.SetStyle(wxFONTSTYLE_ITALIC);
  column->Add(trees, 1, wxEXPAND);

  linkButton = new KButton(panel, kLinkId, linksText("Link"), false);
  column->Add(linkButton, 0, wxALIGN_CENTER | wxALL, 4);

  wxFont small = panel->GetFont();
  small.SetPointSize(8);
  sourceInfo = new StaticText(panel, wxID_ANY, wxString());
  targetInfo = new StaticText(panel, wxID_ANY, wxString());
  for (StaticText* info : {sourceInfo, targetInfo}) {
    info->SetMinSize(wxSize(500, 20));
    info->SetFont(small);
    column->Add(info, 1, wxEXPAND | wxLEFT | wxRIGHT, 4);
  }

  linkList = new wxListCtrl(panel, kListId, wxDefaultPosition, wxSize(500, 120),
                            wxLC_REPORT | wxSUNKEN_BORDER);
  linkList->SetMinSize(wxSize(500, 120));
  linkList->InsertColumn(0, wxString::FromAscii("Source"), wxLIST_FORMAT_LEFT, 250);
  linkList->InsertColumn(1, wxString::FromAscii("Target"), wxLIST_FORMAT_LEFT, 250);
  column->Add(linkList, 1, wxEXPAND | wxALL, 2);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  unlinkButton = new KButton(panel, kUnlinkId, linksText("Unlink"), false);
  replaceSourceButton = new KButton(panel, kReplaceSourceId, wxString::FromAscii("Replace Link Source"), false);
  replaceTargetButton = new KButton(panel, kReplaceTargetId, wxString::FromAscii("Replace Link Target"), false);
  for (KButton* b : {unlinkButton, replaceSourceButton, replaceTargetButton}) {
    b->Enable(false);
    buttons->Add(b, 0, wxALL, 4);
  }
  column->Add(buttons, 0, wxALIGN_CENTER);
  panel->SetSizer(column);
  SetSizer(frameSizer);
  Layout();
}

// ---- helpers ------------------------------------------------------------------------------------

bool ParameterPoolGUI::onGuiThread(const char* call) {
  if (wxIsMainThread()) return true;
  logErrorf("ParameterPoolGUI::%s called off the GUI thread, skipped", call);
  return false;
}

wxWindow* ParameterPoolGUI::getUnlinkButton() const { return unlinkButton; }
wxString ParameterPoolGUI::sourceInfoText() const { return sourceInfo->GetLabel(); }
wxString ParameterPoolGUI::targetInfoText() const { return targetInfo->GetLabel(); }

wxTreeItemId ParameterPoolGUI::nodeOf(const std::string& uid, bool targetSide) const {
  auto it = nodes.find(uid);
  return it == nodes.end() ? wxTreeItemId() : MirroredTree::itemOf(it->second, targetSide);
}

wxTreeItemId ParameterPoolGUI::itemOf(Parameter* parameter, bool targetSide) const {
  auto it = placedItems.find(parameter);
  return it == placedItems.end() ? wxTreeItemId() : MirroredTree::itemOf(it->second, targetSide);
}

Parameter* ParameterPoolGUI::parameterOf(wxTreeCtrl* tree, const wxTreeItemId& item) {
  if (!item.IsOk()) return nullptr;
  auto* data = dynamic_cast<ParameterTreeItemData*>(tree->GetItemData(item));
  return data != nullptr ? data->parameter : nullptr;
}

std::vector<wxTreeItemId> ParameterPoolGUI::selectedItems(wxTreeCtrl* tree) const {
  wxArrayTreeItemIds ids;
  tree->GetSelections(ids);
  return std::vector<wxTreeItemId>(ids.begin(), ids.end());
}

bool ParameterPoolGUI::isNodeOf(int view, const wxTreeItemId& item, std::string& uid) const {
  Node* node = content.nodeOf(item, view);
  auto it = node != nullptr ? nodeUIDs.find(node) : nodeUIDs.end();
  if (it == nodeUIDs.end()) return false;
  uid = it->second;
  return true;
}

std::string ParameterPoolGUI::makeLinkLabel(Parameter* parameter) {
  if (parameter == nullptr) return {};
  std::string owner;
  if (Zimble* z = parameter->getOwnerZimble()) {
    std::vector<std::string> names;
    for (Zimble* at = z; at != nullptr; at = at->getGroup()) names.push_back(at->getName());
    for (auto it = names.rbegin(); it != names.rend(); ++it) {
      if (it != names.rbegin()) owner += ".";
      owner += *it;
    }
  } else if (parameter->getSource() != nullptr) {
    owner = parameter->getSource()->getName();
  }
  return owner + " [" + parameter->getName() + "]";
}

void ParameterPoolGUI::showError(const std::string& text) {
  showEditorMessage(this, text, EditorMessageKind::Error, 5000);
}

void ParameterPoolGUI::enableRowButtons(bool on) {
  for (KButton* b : {unlinkButton, replaceSourceButton, replaceTargetButton}) b->Enable(on);
}

std::vector<long> ParameterPoolGUI::selectedRows() const {
  std::vector<long> rows;
  for (long row = linkList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row >= 0;
       row = linkList->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
    rows.push_back(row);
  return rows;
}

long ParameterPoolGUI::findRowOfKey(long key) const { return long(shownRows.placeOf(key)); }

void ParameterPoolGUI::noteRowEnd(Parameter* parameter, long key, bool add) {
  if (add) {
    rowsByEnd[parameter].insert(key);
    return;
  }
  auto it = rowsByEnd.find(parameter);
  if (it == rowsByEnd.end()) return;
  it->second.erase(key);
  if (it->second.empty()) rowsByEnd.erase(it);
}

void ParameterPoolGUI::removeRow(long row) {
  const long key = long(linkList->GetItemData(row));
  auto it = rowLinks.find(key);
  rowLabels.erase(key);
  if (linkList->DeleteItem(row)) shownRows.erase(key);
  if (it == rowLinks.end()) return;
  noteRowEnd(it->second.first, key, false);
  noteRowEnd(it->second.second, key, false);
  rowLinks.erase(it);
}

void ParameterPoolGUI::relabelRowsWhere(const std::function<bool(Parameter*)>& touches) {
  auto touched = [&](long key) {
    auto it = rowLinks.find(key);
    return it != rowLinks.end() && (touches(it->second.first) || touches(it->second.second));
  };
  if (!rowsFilled) {
    for (long key : pendingRows) {
      if (!touched(key)) continue;
      auto& labels = rowLabels[key];
      const auto& link = rowLinks[key];
      std::string s = makeLinkLabel(link.first);
      // The rows keep their places: the index by label no longer follows them.
      if (s != labels.first) {
        rowsOrdered = false;
        rowIndex.clear();
      }
      labels = {std::move(s), makeLinkLabel(link.second)};
    }
    return;
  }
  for (long row = 0; row < linkList->GetItemCount(); ++row)
    if (touched(long(linkList->GetItemData(row)))) relabelRow(row);
}

void ParameterPoolGUI::forgetPendingRow(long key) {
  auto at = pendingPlaces.find(key);
  if (at == pendingPlaces.end()) return;
  if (rowsOrdered) {
    auto [from, to] = rowIndex.equal_range(rowLabels[key].first);
    for (auto it = from; it != to; ++it) {
      if (it->second == key) {
        rowIndex.erase(it);
        break;
      }
    }
  }
  pendingRows.erase(at->second);
  pendingPlaces.erase(at);
  auto link = rowLinks.find(key);
  rowLabels.erase(key);
  if (link == rowLinks.end()) return;
  noteRowEnd(link->second.first, key, false);
  noteRowEnd(link->second.second, key, false);
  rowLinks.erase(link);
}

void ParameterPoolGUI::fillRows() {
  if (rowsFilled) return;
  rowsFilled = true;
  for (long key : pendingRows) {
    const auto& labels = rowLabels[key];
    const long row = linkList->InsertItem(linkList->GetItemCount(), linksUtf8(labels.first));
    linkList->SetItem(row, 1, linksUtf8(labels.second));
    linkList->SetItemData(row, key);
    shownRows.insert(key, size_t(row));
  }
  pendingRows.clear();
  pendingPlaces.clear();
  rowIndex.clear();
  checkRowOrder();
}

const std::string& ParameterPoolGUI::sourceLabelOfRow(long row) const {
  static const std::string none;
  auto it = rowLabels.find(long(linkList->GetItemData(row)));
  return it == rowLabels.end() ? none : it->second.first;
}

void ParameterPoolGUI::checkRowOrder() {
  shownRowsOrdered = true;
  for (long row = 1; row < linkList->GetItemCount() && shownRowsOrdered; ++row)
    if (compareBytes(sourceLabelOfRow(row - 1), sourceLabelOfRow(row)) > 0) shownRowsOrdered = false;
}

long ParameterPoolGUI::rowPlaceOf(const std::string& label) const {
  const long count = linkList->GetItemCount();
  if (shownRowsOrdered) {
    // The first greater label of rows in order: a binary search.
    long low = 0, high = count;
    while (low < high) {
      const long mid = low + (high - low) / 2;
      if (compareBytes(sourceLabelOfRow(mid), label) > 0) high = mid;
      else low = mid + 1;
    }
    return low;
  }
  for (long row = 0; row < count; ++row)
    if (compareBytes(sourceLabelOfRow(row), label) > 0) return row;
  return count;
}

void ParameterPoolGUI::relabelRow(long row) {
  const long key = long(linkList->GetItemData(row));
  auto it = rowLinks.find(key);
  if (it == rowLinks.end()) return;
  const std::string s = makeLinkLabel(it->second.first);
  const std::string t = makeLinkLabel(it->second.second);
  linkList->SetItem(row, 0, linksUtf8(s));
  linkList->SetItem(row, 1, linksUtf8(t));
  rowLabels[key] = {s, t};
  // The row keeps its place: its neighbours tell whether the rows are still in order.
  if (shownRowsOrdered &&
      ((row > 0 && compareBytes(sourceLabelOfRow(row - 1), s) > 0) ||
       (row + 1 < linkList->GetItemCount() && compareBytes(s, sourceLabelOfRow(row + 1)) > 0)))
    shownRowsOrdered = false;
}

// ---- trees --------------------------------------------------------------------------------------

ParameterPoolGUI::Node* ParameterPoolGUI::ensureNode(ParameterSource* source) {
  if (source == lastSource && lastSourceUID == source->getUID()) return lastSourceNode;
  Node* node = ensureNodeByUID(source);
  lastSource = source;
  lastSourceUID = source->getUID();
  lastSourceNode = node;
  return node;
}

ParameterPoolGUI::Node* ParameterPoolGUI::ensureNodeByUID(ParameterSource* source) {
  const std::string uid = source->getUID();
  if (auto it = nodes.find(uid); it != nodes.end()) return it->second;
  Node* parent = content.root();
  auto* module = dynamic_cast<Zimble*>(source);
  if (module != nullptr && module->getGroup() != nullptr &&
      module->getGroup()->getGroup() != nullptr) {
    ZimbleGroup* group = module->getGroup();
    auto found = nodes.find(group->getUID());
    if (found == nodes.end()) {
      addSourceToTrees(group);
      found = nodes.find(group->getUID());
    }
    if (found != nodes.end()) parent = found->second;
  }
  // Adding the group brought this source in.
  if (auto it = nodes.find(uid); it != nodes.end()) return it->second;
  Node* node = insertNode(parent, source->getName());
  if (dynamic_cast<ZimbleGroup*>(source) != nullptr) content.setItalic(node);
  nodes[uid] = node;
  nodeUIDs[node] = uid;
  return node;
}

ParameterPoolGUI::Node* ParameterPoolGUI::insertNode(Node* parent, const std::string& text) {
  NodeOrder& order = nodeOrders[parent];
  Node* before = nullptr;
  if (order.ordered) {
    // Before the first node whose text is greater: with the texts in child order, the first
    // greater text of the index.
    const auto greater = order.byText.upper_bound(text);
    if (greater != order.byText.end()) before = greater->second;
  } else {
    for (Node* child = parent->first; child != nullptr; child = child->next) {
      if (child->data != nullptr) continue;
      if (compareBytes(child->text, text) > 0) {
        before = child;
        break;
      }
    }
  }
  Node* node = content.insert(parent, before, text, nullptr);
  order.byText.emplace(text, node);
  return node;
}

void ParameterPoolGUI::nodeRenamed(Node* node) {
  Node* parent = node->parent;
  if (parent == nullptr) return;
  NodeOrder& order = nodeOrders[parent];
  order.byText.clear();
  order.ordered = true;
  const std::string* last = nullptr;
  for (Node* child = parent->first; child != nullptr; child = child->next) {
    if (child->data != nullptr) continue;
    const auto entry = order.byText.emplace(child->text, child);
    if (last != nullptr && compareBytes(*last, entry->first) > 0) order.ordered = false;
    last = &entry->first;
  }
}

void ParameterPoolGUI::applyPendingParameters() {
  if (pendingParameters.empty()) return;
  applying = true;
  for (const auto& [parameter, sorted] : pendingParameters) insertParameter(parameter, sorted);
  applying = false;
  pendingParameters.clear();
  pendingParameters.shrink_to_fit();
}

void ParameterPoolGUI::insertParameter(Parameter* parameter, bool sorted) {
  ParameterSource* source = parameter != nullptr ? parameter->getSource() : nullptr;
  if (source == nullptr) return;
  if (!filling && !applying && !content.anyAttached()) {
    pendingParameters.emplace_back(parameter, sorted);
    return;
  }
  Node* node = ensureNode(source);
  if (filling) {
    if (!filledItems.insert(parameter).second) return;
  }
  // One look-up: the entry is made here and dropped again when the parameter is not placed.
  const auto [placed, fresh] = placedItems.try_emplace(parameter, nullptr);
  if (!fresh) return;
  Node* before = nullptr;
  if (sorted) {
    for (Node* child = node->first; child != nullptr; child = child->next) {
      auto* p = static_cast<Parameter*>(child->data);
      if (p == nullptr) continue;
      if (p->getId() == parameter->getId()) {
        placedItems.erase(placed);
        return;
      }
      if (p->getId() > parameter->getId()) {
        before = child;
        break;
      }
    }
  }
  placed->second = content.insert(node, before, parameter->getName(), parameter);
}

void ParameterPoolGUI::addSourceToTrees(ParameterSource* source) {
  if (source == nullptr) return;
  std::vector<Parameter*> exposed;
  source->collectExposedParameters(exposed, false);
  auto* group = dynamic_cast<ZimbleGroup*>(source);
  // A group gets its node even without parameters of its own, so its members nest under it.
  if (group != nullptr) ensureNode(source);
  for (auto it = exposed.rbegin(); it != exposed.rend(); ++it) insertParameter(*it, false);
  if (group == nullptr) return;
  std::vector<std::string> uids;
  group->getZimbleUIDs(uids);
  for (const std::string& uid : uids) {
    if (Zimble* member = Zimble::findByUID(uid)) addSourceToTrees(member);
  }
}

void ParameterPoolGUI::deleteNode(Node* node) {
  // The node leaves its parent's order; its own order and every entry below it go too.
  if (node->data == nullptr && node->parent != nullptr) {
    auto order = nodeOrders.find(node->parent);
    if (order != nodeOrders.end()) {
      auto [from, to] = order->second.byText.equal_range(node->text);
      for (auto it = from; it != to; ++it) {
        if (it->second == node) {
          order->second.byText.erase(it);
          break;
        }
      }
    }
  }
  lastSource = nullptr;
  lastSourceNode = nullptr;
  content.remove(node, [this](Node* gone) {
    if (gone->data != nullptr) {
      auto placed = placedItems.find(static_cast<Parameter*>(gone->data));
      if (placed != placedItems.end() && placed->second == gone) placedItems.erase(placed);
    } else {
      nodeOrders.erase(gone);
      if (auto it = nodeUIDs.find(gone); it != nodeUIDs.end()) {
        if (auto n = nodes.find(it->second); n != nodes.end() && n->second == gone) nodes.erase(n);
        nodeUIDs.erase(it);
      }
    }
    if (void* item = gone->items[0]) {
      sourceSelectionOrder.erase(std::remove(sourceSelectionOrder.begin(),
                                             sourceSelectionOrder.end(), wxTreeItemId(item)),
                                 sourceSelectionOrder.end());
    }
  });
}

void ParameterPoolGUI::removeParameterItems(Parameter* parameter) {
  auto node = nodes.find(parameter->getSource()->getUID());
  if (node == nodes.end()) return;
  std::vector<Node*> doomed;
  for (Node* child = node->second->first; child != nullptr; child = child->next)
    if (child->data == parameter) doomed.push_back(child);
  for (Node* item : doomed) deleteNode(item);
}

// ---- the pool's calls ---------------------------------------------------------------------------

void ParameterPoolGUI::parameterAdded(Parameter* parameter, bool sorted) {
  if (!onGuiThread("parameterAdded")) return;
  insertParameter(parameter, sorted);
}

void ParameterPoolGUI::linkAdded(Parameter* source, Parameter* target) {
  if (!onGuiThread("linkAdded")) return;
  const std::string s = makeLinkLabel(source);
  const std::string t = makeLinkLabel(target);
  const long key = nextRowKey++;
  rowLinks[key] = {source, target};
  rowLabels[key] = {s, t};
  noteRowEnd(source, key, true);
  noteRowEnd(target, key, true);
  // Rows go in ascending order of their source label as they are inserted: before the first
  // greater label, found through the index while the labels are in row order.
  if (!rowsFilled) {
    auto before = pendingRows.end();
    if (rowsOrdered) {
      const auto greater = rowIndex.upper_bound(s);
      if (greater != rowIndex.end()) before = pendingPlaces[greater->second];
      rowIndex.emplace(s, key);
    } else {
      before = std::find_if(pendingRows.begin(), pendingRows.end(),
                            [&](long k) { return compareBytes(rowLabels[k].first, s) > 0; });
    }
    pendingPlaces[key] = pendingRows.insert(before, key);
    return;
  }
  const long row = linkList->InsertItem(rowPlaceOf(s), linksUtf8(s));
  linkList->SetItem(row, 1, linksUtf8(t));
  linkList->SetItemData(row, key);
  shownRows.insert(key, size_t(row));
}

void ParameterPoolGUI::linkRemoved(Parameter* source, Parameter* target) {
  if (!onGuiThread("linkRemoved")) return;
  // The link's row among the rows of its source.
  long key = -1;
  if (auto ends = rowsByEnd.find(source); ends != rowsByEnd.end()) {
    for (long k : ends->second) {
      auto it = rowLinks.find(k);
      if (it != rowLinks.end() && it->second.first == source && it->second.second == target) {
        key = k;
        break;
      }
    }
  }
  if (!rowsFilled) {
    if (key >= 0) forgetPendingRow(key);
    return;
  }
  if (const long row = findRowOfKey(key); key >= 0 && row >= 0) removeRow(row);
  if (linkList->GetItemCount() == 0) enableRowButtons(false);
}

void ParameterPoolGUI::parameterRemoved(Parameter* parameter, bool removeItems) {
  if (!onGuiThread("parameterRemoved")) return;
  applyPendingParameters();
  if (parameter == nullptr || parameter->getSource() == nullptr) return;
  if (removeItems) removeParameterItems(parameter);
  auto ends = rowsByEnd.find(parameter);
  if (ends == rowsByEnd.end()) return;
  // The rows with the parameter at an end, found from their keys.
  const std::set<long> doomed = ends->second;
  for (long key : doomed) {
    if (!rowsFilled) {
      forgetPendingRow(key);
    } else if (const long row = findRowOfKey(key); row >= 0) {
      removeRow(row);
    }
  }
}

void ParameterPoolGUI::sourceRemoved(ParameterSource* source, bool flag) {
  if (!onGuiThread("sourceRemoved")) return;
  applyPendingParameters();
  if (source == nullptr) return;
  if (auto* group = dynamic_cast<ZimbleGroup*>(source)) {
    std::vector<std::string> uids;
    group->getZimbleUIDs(uids);
    for (const std::string& uid : uids)
      if (Zimble* member = Zimble::findByUID(uid)) sourceRemoved(member, false);
  }
  std::vector<Parameter*> exposed;
  source->collectExposedParameters(exposed, flag);
  std::set<std::string> uids{source->getUID()};
  for (Parameter* p : exposed) {
    if (p->getSource() != nullptr) uids.insert(p->getSource()->getUID());
    parameterRemoved(p, false);
  }
  for (const std::string& uid : uids) {
    if (auto it = nodes.find(uid); it != nodes.end()) deleteNode(it->second);
  }
}

void ParameterPoolGUI::removalsBegin() {
  if (wxIsMainThread()) content.holdDeletes();
}

void ParameterPoolGUI::removalsEnd() {
  if (wxIsMainThread()) content.releaseDeletes();
}

void ParameterPoolGUI::locate(const std::string& uid, bool targetSide) {
  // The selection shows when the window opens: the controls get their items now.
  fillTrees();
  wxTreeCtrl* tree = targetSide ? targetTree : sourceTree;
  const wxTreeItemId node = nodeOf(uid, targetSide);
  if (!node.IsOk()) return;
  tree->UnselectAll();
  tree->EnsureVisible(node);
  tree->SelectItem(node);
  tree->Expand(node);
}

// ---- buttons and keys ---------------------------------------------------------------------------

void ParameterPoolGUI::onLink(wxCommandEvent&) {
  const std::vector<wxTreeItemId> S = selectedItems(sourceTree);
  const std::vector<wxTreeItemId> T = selectedItems(targetTree);
  std::vector<std::pair<wxTreeItemId, wxTreeItemId>> pairs;
  const size_t s = S.size(), t = T.size();
  if (s == 1 && t != 1) {
    for (const wxTreeItemId& target : T) pairs.emplace_back(S[0], target);
  } else if (t == 1 && s != 1) {
    for (const wxTreeItemId& source : S) pairs.emplace_back(source, T[0]);
  } else {
    for (size_t i = 0; i < std::min(s, t); ++i) pairs.emplace_back(S[i], T[i]);
  }
  ParameterPool* pool = ParameterPool::instance();
  auto linkPair = [&](Parameter* a, Parameter* b) {
    if (pool->link(a, b, this, false)) linkAdded(a, b);
  };
  for (const auto& [sourceItem, targetItem] : pairs) {
    if (sourceItem == sourceRoot) {
      showError("Please select a source parameter");
      continue;
    }
    if (targetItem == targetRoot) {
      showError("Please select a target parameter");
      continue;
    }
    Parameter* a = parameterOf(sourceTree, sourceItem);
    Parameter* b = parameterOf(targetTree, targetItem);
    if (a != nullptr && b != nullptr) {
      linkPair(a, b);
      continue;
    }
    std::string sourceUID, targetUID;
    if (isNodeOf(0, sourceItem, sourceUID) && isNodeOf(1, targetItem, targetUID)) {
      if (sourceUID == targetUID) {
        showError("Please select a source parameter");
        continue;
      }
      Zimble* from = Zimble::findByUID(sourceUID);
      Zimble* to = Zimble::findByUID(targetUID);
      if (from == nullptr || to == nullptr) continue;
      std::vector<Parameter*> fromList, toList;
      from->collectExposedParameters(fromList, false);
      to->collectExposedParameters(toList, false);
      for (size_t i = 0; i < std::min(fromList.size(), toList.size()); ++i)
        linkPair(fromList[i], toList[i]);
      continue;
    }
    showError(a != nullptr ? "Please select a target parameter" : "Please select a source parameter");
  }
}

void ParameterPoolGUI::unlinkSelected(const char* noData, const char* alsoFailed,
                                      const char* failed) {
  std::set<long> handled;
  for (;;) {
    long row = -1;
    for (long r : selectedRows()) {
      if (handled.count(long(linkList->GetItemData(r))) == 0) {
        row = r;
        break;
      }
    }
    if (row < 0) break;
    const long key = long(linkList->GetItemData(row));
    handled.insert(key);
    auto it = rowLinks.find(key);
    if (it == rowLinks.end()) {
      logError(noData);
      rowLabels.erase(key);
      if (linkList->DeleteItem(row))
        shownRows.erase(key);
      else
        logError(alsoFailed);
      continue;
    }
    ParameterPool::instance()->unlink(it->second.first, it->second.second, this);
    const long count = linkList->GetItemCount();
    removeRow(row);
    if (linkList->GetItemCount() == count) logError(failed);
  }
}

void ParameterPoolGUI::onUnlink(wxCommandEvent&) {
  unlinkSelected("Unlink can't find item data!", "Unlink, DeleteItem also failed...",
                 "Unlink, DeleteItem failed");
  enableRowButtons(false);
}

void ParameterPoolGUI::onListKeyDown(wxListEvent& event) {
  const int code = event.GetKeyCode();
  if (code == 127 || code == 8) {
    unlinkSelected("delete key can't find item data", "onKeyDown, DeleteItem also failed...",
                   "onKeyDown, DeleteItem failed");
  } else if (code == 67 || code == 99) {
    std::string text;
    for (const auto& [key, labels] : rowLabels) text += labels.first + " -> " + labels.second + "\n";
    setClipboardText(text);
  }
}

void ParameterPoolGUI::replaceLinkEnd(bool targetSide) {
  // The log texts of the two Replace buttons.
  struct Texts {
    const char *noData, *alsoFailed, *failed, *box;
  };
  static constexpr Texts kSource{"ReplaceLinkSource can't find item data",
                                 "ReplaceLinkSource deleteItem also failed...",
                                 "ReplaceLinkSource deleteItem failed...",
                                 "Please select a source parameter"};
  static constexpr Texts kTarget{"ReplaceLinkTarget can't find item data",
                                 "ReplaceLinkTarget, DeleteItem also failed...",
                                 "ReplaceLinkTarget, DeleteItem failed",
                                 "Please select a target parameter"};
  const Texts& texts = targetSide ? kTarget : kSource;
  wxTreeCtrl* tree = targetSide ? targetTree : sourceTree;
  const std::vector<wxTreeItemId> chosen = selectedItems(tree);
  if (chosen.empty()) return;
  Parameter* replacement = chosen[0] == treeRoots[tree] ? nullptr : parameterOf(tree, chosen[0]);
  if (replacement == nullptr) {
    showError(texts.box);
    return;
  }
  // The other ends of the selected rows, whose links go.
  std::vector<Parameter*> kept;
  for (std::vector<long> rows = selectedRows(); !rows.empty(); rows = selectedRows()) {
    const long row = rows.front();
    const long key = long(linkList->GetItemData(row));
    const long count = linkList->GetItemCount();
    auto it = rowLinks.find(key);
    if (it == rowLinks.end()) {
      logError(texts.noData);
      rowLabels.erase(key);
      if (!linkList->DeleteItem(row)) {
        logError(texts.alsoFailed);
        break;
      }
      shownRows.erase(key);
      continue;
    }
    ParameterPool::instance()->unlink(it->second.first, it->second.second, this);
    kept.push_back(targetSide ? it->second.first : it->second.second);
    removeRow(row);
    if (linkList->GetItemCount() == count) {
      logError(texts.failed);
      break;
    }
  }
  for (Parameter* other : kept) {
    Parameter* source = targetSide ? other : replacement;
    Parameter* target = targetSide ? replacement : other;
    if (ParameterPool::instance()->link(source, target, this, false)) linkAdded(source, target);
  }
}

void ParameterPoolGUI::onReplaceLinkSource(wxCommandEvent&) { replaceLinkEnd(false); }
void ParameterPoolGUI::onReplaceLinkTarget(wxCommandEvent&) { replaceLinkEnd(true); }

// ---- list ---------------------------------------------------------------------------------------

namespace {
int wxCALLBACK linkRowOrder(wxIntPtr key1, wxIntPtr key2, wxIntPtr sortData) {
  auto* window =
      dynamic_cast<ParameterPoolGUI*>(ParameterPool::instance()->findPoolWindow(int(sortData)));
  return window != nullptr ? window->compareRows(long(key1), long(key2)) : 0;
}
}  // namespace

int ParameterPoolGUI::compareRows(long key1, long key2) const {
  auto label = [this](long key) {
    auto it = rowLabels.find(key);
    if (it == rowLabels.end()) return std::string();
    return sortColumn == 0 ? it->second.first : it->second.second;
  };
  const int c = compareBytes(label(key1), label(key2));
  auto dir = sortAscending.find(sortColumn);
  const bool ascending = dir != sortAscending.end() && dir->second;
  return ascending ? c : -c;
}

void ParameterPoolGUI::onColumnClick(wxListEvent& event) {
  sortColumn = event.GetColumn() == 1 ? 1 : 0;
  linkList->SortItems(linkRowOrder, wxIntPtr(poolWindowNumber));
  std::vector<long> keys;
  keys.reserve(size_t(linkList->GetItemCount()));
  for (long row = 0; row < linkList->GetItemCount(); ++row)
    keys.push_back(long(linkList->GetItemData(row)));
  shownRows.assign(keys);
  sortAscending[sortColumn] = !sortAscending[sortColumn];
  checkRowOrder();
}

void ParameterPoolGUI::revealParameter(wxTreeCtrl* tree, int view, Parameter* parameter) {
  Zimble* owner = parameter != nullptr ? parameter->getOwnerZimble() : nullptr;
  if (owner == nullptr) return;
  auto node = nodes.find(owner->getUID());
  if (node == nodes.end() || !content.attached(view)) return;
  const wxTreeItemId item = MirroredTree::itemOf(node->second, view);
  tree->UnselectAll();
  tree->EnsureVisible(item);
  tree->Expand(item);
  for (Node* child = node->second->first; child != nullptr; child = child->next) {
    if (child->data == parameter) {
      const wxTreeItemId found = MirroredTree::itemOf(child, view);
      tree->EnsureVisible(found);
      tree->SelectItem(found);
      break;
    }
  }
}

void ParameterPoolGUI::onRowSelected(wxListEvent&) {
  enableRowButtons(true);
  const std::vector<long> rows = selectedRows();
  if (rows.size() != 1) return;
  auto it = rowLinks.find(long(linkList->GetItemData(rows[0])));
  if (it == rowLinks.end()) return;
  revealParameter(sourceTree, 0, it->second.first);
  revealParameter(targetTree, 1, it->second.second);
}

void ParameterPoolGUI::onRowDeselected(wxListEvent&) { enableRowButtons(false); }

void ParameterPoolGUI::onSize(wxSizeEvent& event) {
  if (linkList != nullptr) {
    const int half = linkList->GetClientSize().GetWidth() / 2;
    linkList->SetColumnWidth(0, half);
    linkList->SetColumnWidth(1, half);
  }
  event.Skip();
}

// ---- tree selection and keys --------------------------------------------------------------------

std::string ParameterPoolGUI::pathOf(wxTreeCtrl* tree, const wxTreeItemId& item) const {
  std::vector<std::string> above;
  const wxTreeItemId root = treeRoots.at(tree);
  for (wxTreeItemId at = tree->GetItemParent(item); at.IsOk() && at != root;
       at = tree->GetItemParent(at))
    above.push_back(linksString(tree->GetItemText(at)));
  std::string path = "/";
  for (auto it = above.rbegin(); it != above.rend(); ++it) path += *it + "/";
  return path + linksString(tree->GetItemText(item));
}

void ParameterPoolGUI::onSourceSelectionChanged(wxTreeEvent& event) {
  const wxTreeItemId item = event.GetItem();
  if (!item.IsOk()) return;
  auto at = std::find(sourceSelectionOrder.begin(), sourceSelectionOrder.end(), item);
  if (sourceTree->IsSelected(item)) {
    if (at == sourceSelectionOrder.end()) sourceSelectionOrder.push_back(item);
  } else if (at != sourceSelectionOrder.end()) {
    sourceSelectionOrder.erase(at);
  }
  sourceSelectionOrder.erase(std::remove_if(sourceSelectionOrder.begin(), sourceSelectionOrder.end(),
                                            [this](const wxTreeItemId& i) {
                                              return !i.IsOk() || !sourceTree->IsSelected(i);
                                            }),
                             sourceSelectionOrder.end());
  std::string line = "Source: ";
  bool first = true;
  for (const wxTreeItemId& selected : sourceSelectionOrder) {
    if (selected == sourceRoot) continue;
    if (!first) line += ",";
    first = false;
    line += pathOf(sourceTree, selected);
  }
  sourceInfo->SetLabel(linksUtf8(line));
}

void ParameterPoolGUI::onTargetSelectionChanged(wxTreeEvent& event) {
  std::string line = "Target: ";
  const wxTreeItemId item = event.GetItem();
  if (item.IsOk() && item != targetRoot) line += pathOf(targetTree, item);
  targetInfo->SetLabel(linksUtf8(line));
}

void ParameterPoolGUI::collapseToRoot(wxTreeCtrl* tree) {
  const wxTreeItemId root = treeRoots[tree];
  tree->UnselectAll();
  tree->SelectItem(root);
  std::vector<wxTreeItemId> order;  // parents before children
  std::vector<wxTreeItemId> stack{root};
  while (!stack.empty()) {
    const wxTreeItemId at = stack.back();
    stack.pop_back();
    wxTreeItemIdValue cookie;
    for (wxTreeItemId child = tree->GetFirstChild(at, cookie); child.IsOk();
         child = tree->GetNextChild(at, cookie)) {
      order.push_back(child);
      stack.push_back(child);
    }
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (tree->ItemHasChildren(*it)) tree->Collapse(*it);
  tree->Collapse(root);
  tree->Expand(root);
}

void ParameterPoolGUI::onSourceTreeKeyDown(wxTreeEvent& event) {
  if (event.GetKeyCode() == WXK_UP && event.GetKeyEvent().ShiftDown()) collapseToRoot(sourceTree);
  else event.Skip();
}

void ParameterPoolGUI::onTargetTreeKeyDown(wxTreeEvent& event) {
  if (event.GetKeyCode() == WXK_UP && event.GetKeyEvent().ShiftDown()) collapseToRoot(targetTree);
  else event.Skip();
}

}  // namespace korvane
