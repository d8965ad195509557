#pragma once
// "Parameters": the parameter links window. Every parameter registered with the parameter pool
// appears twice, in a source tree and in a target tree (a node per module or group, groups in
// italics, nested groups under their group); "Link" links the selected parameters, or the
// parameters of two whole modules one to one; the list below holds every link of the board
// (Delete or "Unlink" removes, the Replace buttons re-point, a header click sorts, "C" copies
// all rows). The pool tells the window of every change that it did not ask for itself; a
// rename listener keeps node texts and row labels right. The main window builds it once,
// hidden; the close box hides it. Until it is first shown (or asked to locate a module) the
// parameters added are only noted, and the trees live in memory only, with the nodes and items
// in the order the controls would show them; the first show places what was noted and builds
// the controls' items from there. GUI thread only: a pool call from
// another thread is logged and skipped.

#include <wx/font.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <functional>
#include <list>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "dialogs/mirrored_tree.h"
#include "model/named_object.h"
#include "model/parameter_pool.h"
#include "runtime/ranked_keys.h"
#include "widgets/tool_frames.h"

namespace korvane {

class KButton;
class Parameter;
class ParameterPoolGUI;
class ParameterSource;
class StaticText;

// The parameter carried by a parameter item of either tree (not owned).
class ParameterTreeItemData : public wxTreeItemData {
 public:
  explicit ParameterTreeItemData(Parameter* parameter) : parameter(parameter) {}
  Parameter* parameter;
};

// Relabels the window's nodes, items and rows after a rename.
class NameChangeSupport : public NameChangeListener {
 public:
  explicit NameChangeSupport(ParameterPoolGUI* window);
  ~NameChangeSupport() override;
  void nameChanged(NamedObject* object, const std::string& oldName,
                   const std::string& newName) override;

 private:
  ParameterPoolGUI* window;
};

class ParameterPoolGUI : public HideOnCloseFrame, public ParameterPoolWindow {
 public:
  static constexpr int kLinkId = 10001;
  static constexpr int kListId = 10200;
  static constexpr int kSourceTreeId = 10300;
  static constexpr int kTargetTreeId = 10400;
  static constexpr int kUnlinkId = 10500;
  static constexpr int kReplaceSourceId = 10501;
  static constexpr int kReplaceTargetId = 10502;

  ParameterPoolGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~ParameterPoolGUI() override;

  // Showing it the first time fills the trees' controls.
  bool Show(bool show = true) override;
  // True once the trees' controls hold the content.
  bool treesFilled() const { return content.anyAttached(); }

  // ---- the pool's calls ----
  void parameterAdded(Parameter* parameter, bool sorted) override;
  void parameterRemoved(Parameter* parameter, bool removeItems) override;
  void moduleRemoved(ParameterSource* source, bool flag) override { sourceRemoved(source, flag); }
  void linkAdded(Parameter* source, Parameter* target) override;
  void linkRemoved(Parameter* source, Parameter* target) override;
  // Between the two the nodes of the leaving modules go from the trees' content at once, and
  // their items from the controls at the batch's end (all at once when no node is left).
  void removalsBegin() override;
  void removalsEnd() override;
  void sourceRemoved(ParameterSource* source, bool flag);

  // Selects and opens the node of the source with that UID in the target or source tree.
  void locate(const std::string& uid, bool targetSide);

  // "Module.Group... [Parameter]" of one end of a link.
  static std::string makeLinkLabel(Parameter* parameter);

  // ---- parts for tests ----
  wxTreeCtrl* getSourceTree() const { return sourceTree; }
  wxTreeCtrl* getTargetTree() const { return targetTree; }
  wxListCtrl* getLinkList() const { return linkList; }
  wxWindow* getUnlinkButton() const;
  wxString sourceInfoText() const;
  wxString targetInfoText() const;
  // The node of a source's UID in one tree (invalid when none).
  wxTreeItemId nodeOf(const std::string& uid, bool targetSide) const;
  // The item carrying the parameter in one tree (invalid when none).
  wxTreeItemId itemOf(Parameter* parameter, bool targetSide) const;
  int getPoolWindowNumber() const { return poolWindowNumber; }
  // compareRows for two row keys (the sort of the list).
  int compareRows(long key1, long key2) const;

  // ---- event handlers ----
  void onSize(wxSizeEvent& event);
  void onLink(wxCommandEvent& event);
  void onUnlink(wxCommandEvent& event);
  void onReplaceLinkSource(wxCommandEvent& event);
  void onReplaceLinkTarget(wxCommandEvent& event);
  void onListKeyDown(wxListEvent& event);
  void onColumnClick(wxListEvent& event);
  void onRowSelected(wxListEvent& event);
  void onRowDeselected(wxListEvent& event);
  void onSourceSelectionChanged(wxTreeEvent& event);
  void onTargetSelectionChanged(wxTreeEvent& event);
  void onSourceTreeKeyDown(wxTreeEvent& event);
  void onTargetTreeKeyDown(wxTreeEvent& event);

 private:
  friend class NameChangeSupport;
  using Node = MirroredTree::Node;

  // The nodes under one parent by their texts, so that a new node finds its sorted place
  // without reading its siblings. Used while the nodes' texts are in the order of the children
  // (a rename may break it: the children are then read as they stand).
  struct NodeOrder {
    std::multimap<std::string, Node*> byText;
    bool ordered = true;
  };

  void buildLayout();
  // Builds the trees' controls from the content (once).
  void fillTrees();
  // Inserts a node with the text under the parent in its sorted place and records it there.
  Node* insertNode(Node* parent, const std::string& text);
  // The node's text changed: its parent's order is read again from the children.
  void nodeRenamed(Node* node);
  void insertParameter(Parameter* parameter, bool sorted);
  // Places the parameters noted while the trees were never shown, in the order they came.
  void applyPendingParameters();
  // The source's node, made when missing (under its group's node for a module of a nested
  // group, the group's node made first).
  Node* ensureNode(ParameterSource* source);
  Node* ensureNodeByUID(ParameterSource* source);
  void addSourceToTrees(ParameterSource* source);
  void removeParameterItems(Parameter* parameter);
  // Deletes the node with everything below it and forgets all of it.
  void deleteNode(Node* node);
  void removeRow(long row);
  // Notes or forgets the row of the key as one with the parameter at an end.
  void noteRowEnd(Parameter* parameter, long key, bool add);
  long findRowOfKey(long key) const;
  std::vector<long> selectedRows() const;
  void enableRowButtons(bool on);
  void showError(const std::string& text);
  // Unlinks the selected rows one by one (the Unlink button and the Delete key).
  void unlinkSelected(const char* noData, const char* alsoFailed, const char* failed);
  // "Replace Link Source" (false) or "Replace Link Target" (true): the selected rows get the
  // first selected item of that tree as their new end.
  void replaceLinkEnd(bool targetSide);
  void relabelRow(long row);
  // The source label of a shown row (the text of its first column).
  const std::string& sourceLabelOfRow(long row) const;
  // Whether the shown rows' source labels are in ascending order, read from the rows.
  void checkRowOrder();
  // Where a new shown row with that source label goes: before the first greater label as the
  // rows stand, found by halving while they are in order.
  long rowPlaceOf(const std::string& label) const;
  // Recomputes the labels of the rows with an end that `touches` answers true for.
  void relabelRowsWhere(const std::function<bool(Parameter*)>& touches);
  // A row of a list not filled yet goes, with its entries.
  void forgetPendingRow(long key);
  // Puts the rows kept so far into the list control (once).
  void fillRows();
  void revealParameter(wxTreeCtrl* tree, int view, Parameter* parameter);
  void collapseToRoot(wxTreeCtrl* tree);
  std::string pathOf(wxTreeCtrl* tree, const wxTreeItemId& item) const;
  static Parameter* parameterOf(wxTreeCtrl* tree, const wxTreeItemId& item);
  std::vector<wxTreeItemId> selectedItems(wxTreeCtrl* tree) const;
  // The UID of the source whose node the item of the view is.
  bool isNodeOf(int view, const wxTreeItemId& item, std::string& uid) const;
  // False (with an error line) when called off the GUI thread.
  static bool onGuiThread(const char* call);

  wxTreeCtrl* sourceTree = nullptr;
  wxTreeCtrl* targetTree = nullptr;
  wxListCtrl* linkList = nullptr;
  KButton* linkButton = nullptr;
  KButton* unlinkButton = nullptr;
  KButton* replaceSourceButton = nullptr;
  KButton* replaceTargetButton = nullptr;
  StaticText* sourceInfo = nullptr;
  StaticText* targetInfo = nullptr;
  wxTreeItemId sourceRoot, targetRoot;
  std::map<wxTreeCtrl*, wxTreeItemId> treeRoots;
  // Both trees' content: view 0 is the source tree, view 1 the target tree.
  MirroredTree content{std::string()};
  std::unordered_map<Node*, NodeOrder> nodeOrders;
  // The node of each parameter source by its UID, and the UID of each node.
  std::unordered_map<std::string, Node*> nodes;
  std::unordered_map<Node*, std::string> nodeUIDs;
  // The source whose node the last parameter went under (parameters come source by source).
  ParameterSource* lastSource = nullptr;
  std::string lastSourceUID;
  Node* lastSourceNode = nullptr;
  std::map<long, std::pair<Parameter*, Parameter*>> rowLinks;
  std::map<long, std::pair<std::string, std::string>> rowLabels;
  // The keys of the rows with the parameter at an end (the parameters with no row have none).
  std::unordered_map<Parameter*, std::set<long>> rowsByEnd;
  long nextRowKey = 0;
  // Until the first show the rows live here: their keys in row order, the place of each key,
  // and the keys by source label while the labels are in row order (a relabelled row may
  // break it).
  bool rowsFilled = false;
  std::list<long> pendingRows;
  std::map<long, std::list<long>::iterator> pendingPlaces;
  std::multimap<std::string, long> rowIndex;
  bool rowsOrdered = true;
  // Once filled: the key of each shown row at the row's place, kept with every row put in or
  // taken out, so that a row is found from its key without reading the others.
  RankedKeys<long> shownRows;
  // Once filled: the rows' source labels ascend (deleting rows keeps that, a relabelled row or a
  // sort by a header click may break it).
  bool shownRowsOrdered = true;
  std::map<int, bool> sortAscending{{0, false}, {1, false}};
  int sortColumn = 0;
  bool filling = false;
  // Until the trees are first shown, the parameters the pool adds are only noted (with whether
  // they go in sorted place) and placed when the trees are needed, or before any other change
  // of the trees, so that a board's start builds no nodes nobody has seen.
  std::vector<std::pair<Parameter*, bool>> pendingParameters;
  bool applying = false;
  std::unordered_set<Parameter*> filledItems;
  // Every parameter item placed, so that no parameter is shown twice under its node.
  std::unordered_map<Parameter*, Node*> placedItems;
  int poolWindowNumber = 0;
  wxFont groupFont;
  std::vector<wxTreeItemId> sourceSelectionOrder;
  NameChangeSupport* nameChangeSupport = nullptr;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
