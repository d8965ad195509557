#pragma once
// The three OSC tool windows, each made once by the main window, hidden, and only hidden by its
// close box:
//
// - OSCMonitorGUI "OSC Monitor": the monitor's incoming, outgoing and non-processed lines in
//   three scrolling toolkit text views with "Clear" and "Copy", and "Enable Monitoring".
// - OSCClientGUI "OSC Client Config": the client's server list (add, edit, delete), sending on
//   and off, normalized outgoing values and the update on file load.
// - OSCGUI "OSC Server": the server on and off, its port (a port that could not be bound shows
//   the server's error line; Apply tries again), normalized incoming values, and the address
//   space as a tree with the address and help of the selected item. Until the window is first
//   shown the server's notices that add addresses are only noted; the first show applies them
//   to the tree kept in memory and builds the control's items from it.
//
// GUI thread; the server's tree notices that come from another thread are posted to the window
// with copies of their keys.

#include <wx/frame.h>
#include <wx/thread.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialogs/mirrored_tree.h"
#include "osc/osc_client.h"
#include "osc/osc_monitor.h"
#include "osc/osc_server.h"
#include "toolkit/control.h"
#include "widgets/tool_frames.h"

class wxCheckBox;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;
class wxTreeCtrl;
class wxTreeEvent;
class wxTreeItemId;

namespace VSTGUI {
class CFrame;
class CScrollView;
class CTextEditor;
class CZ01OnOffButton;
class CZ01TextButton;
}  // namespace VSTGUI

namespace korvane {

class KButton;

// The error boxes of the OSC windows (the application's: logged, one OK, closing by itself);
// without one the text is only logged.
using OSCWindowMessage = std::function<void(wxWindow* owner, const std::string& text)>;
void setOSCWindowMessage(OSCWindowMessage message);
void showOSCWindowError(wxWindow* owner, const std::string& text);

// A whole base-10 integer (optional sign, digits, nothing else).
bool parseOSCPortText(const std::string& text, long& out);

class OSCMonitorGUI : public HideOnCloseFrame,
                      public OSCMonitorWindow,
                      public VSTGUI::CControlListener {
 public:
  static constexpr int32_t kIncomingTag = 444;
  static constexpr int32_t kOutgoingTag = 445;
  static constexpr int32_t kNonProcessedTag = 446;
  static constexpr int32_t kEnableTag = 447;
  static constexpr int32_t kClearIncomingTag = 1001;  // Copy: +1; the next section: +2
  static constexpr size_t kMaxLines = 500;

  OSCMonitorGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~OSCMonitorGUI() override;

  void showIncoming(const std::vector<std::string>& lines) override;
  void showOutgoing(const std::vector<std::string>& lines) override;
  void showNonProcessed(const std::vector<std::string>& lines) override;
  void setEnableBox(bool on) override;
  void valueChanged(VSTGUI::CControl* control) override;

  VSTGUI::CFrame* getFrame() const { return frame; }
  // Section 0 incoming, 1 outgoing, 2 non-processed.
  const std::string& sectionText(int section) const;
  size_t sectionLines(int section) const { return sections[section].count; }
  VSTGUI::CZ01TextButton* clearButton(int section) const { return sections[section].clear; }
  VSTGUI::CZ01TextButton* copyButton(int section) const { return sections[section].copy; }
  VSTGUI::CZ01OnOffButton* enableButton() const { return enable; }
  void OnSize(wxSizeEvent& event);

 private:
  struct Section {
    VSTGUI::CScrollView* scroll = nullptr;
    VSTGUI::CTextEditor* editor = nullptr;
    VSTGUI::CZ01TextButton* clear = nullptr;
    VSTGUI::CZ01TextButton* copy = nullptr;
    size_t count = 0;
  };
  void show(Section& section, const std::vector<std::string>& lines);

  VSTGUI::CFrame* frame = nullptr;
  Section sections[3];
  VSTGUI::CZ01OnOffButton* enable = nullptr;
  double lineFontSize = 12;
  double scale = 1;
  ZoomToFit zoom;
  wxDECLARE_EVENT_TABLE();
};

class OSCClientGUI : public HideOnCloseFrame, public OSCClientWindow {
 public:
  enum : int {
    kListId = 10001,
    kAddId = 10002,
    kDeleteId = 10003,
    kApplyId = 10004,
    kEnableId = 10005,
    kNormalizeId = 10006,
    kUpdateOnLoadId = 10007,
  };

  OSCClientGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~OSCClientGUI() override;

  void serverAdded(const std::string& name, int32_t id) override;
  void serverRemoved(int32_t id) override;
  void serverEdited(const std::string& name, int32_t id) override;

  wxListCtrl* getList() const { return list; }
  wxTextCtrl* nameField() const { return name; }
  wxTextCtrl* hostField() const { return host; }
  wxTextCtrl* portField() const { return port; }
  int32_t getSelectedRow() const { return selectedRow; }

  void OnServerSelected(wxListEvent& event);
  void OnServerDeselected(wxListEvent& event);
  void OnAdd(wxCommandEvent& event);
  void OnDelete(wxCommandEvent& event);
  void OnApply(wxCommandEvent& event);
  void OnEnableClient(wxCommandEvent& event);
  void OnNormalize(wxCommandEvent& event);
  void OnUpdateOnLoad(wxCommandEvent& event);

 private:
  void buildPanel();
  void fillServerList();
  // Apply and Delete on while a row is chosen; without one, the fields emptied.
  void showRowChosen(bool on);
  long rowOfId(int32_t id) const;
  // Adds the server the fields describe and selects its row.
  void addTypedServer();

  wxListCtrl* list = nullptr;
  KButton* addButton = nullptr;
  KButton* deleteButton = nullptr;
  KButton* applyButton = nullptr;
  wxTextCtrl* name = nullptr;
  wxTextCtrl* host = nullptr;
  wxTextCtrl* port = nullptr;
  // The user typed into a field since it was last filled or applied.
  bool fieldsTyped = false;
  wxCheckBox* enableBox = nullptr;
  wxCheckBox* normalizeBox = nullptr;
  wxCheckBox* updateOnLoadBox = nullptr;
  int32_t selectedRow = -1;
  bool registered = false;
  wxDECLARE_EVENT_TABLE();
};

class OSCGUI : public HideOnCloseFrame, public OSCServerWindow {
 public:
  enum : int {
    kTreeId = 10300,
    kEnableId = 10301,
    kPortId = 10302,
    kAddressId = 10303,
    kHelpId = 10304,
    kApplyId = 10305,
    kCopyId = 10306,
    kNormalizeId = 10307,
  };

  OSCGUI(wxWindow* parent, const wxPoint& position, const wxSize& size);
  ~OSCGUI() override;

  // Showing it the first time fills the tree's control.
  bool Show(bool show = true) override;
  bool treeFilled() const { return content.attached(0); }

  void containerAdded(const std::string& parentKey, const std::string& key,
                      const std::string& label) override;
  void methodAdded(const std::string& containerKey, const std::string& name) override;
  void containerRemoved(const std::string& key) override;
  void methodRemoved(const std::string& containerKey, const std::string& name) override;
  void containerRenamed(const std::string& key, const std::string& label) override;
  void methodRenamed(const std::string& containerKey, const std::string& oldName,
                     const std::string& newName) override;
  void resetTree(bool rebuild) override;
  void selectModule(const std::string& uid);

  wxTreeCtrl* getTree() const { return tree; }
  wxTextCtrl* getPortField() const { return portField; }
  wxStaticText* getAddressText() const { return addressText; }
  wxStaticText* getHelpText() const { return helpText; }
  wxStaticText* getStatusText() const { return statusText; }
  wxCheckBox* getEnableBox() const { return enableBox; }
  // The tree item of a container key (invalid when there is none).
  wxTreeItemId itemOfKey(const std::string& key) const;
  wxTreeItemId itemOfMethod(const std::string& key, const std::string& name) const;

  void OnEnable(wxCommandEvent& event);
  void OnNormalizeIn(wxCommandEvent& event);
  void OnApplyPort(wxCommandEvent& event);
  void OnSelectionChanged(wxTreeEvent& event);
  void OnCopyToClipboard(wxCommandEvent& event);
  void OnTreeDeleteItem(wxTreeEvent& event);

 private:
  using Node = MirroredTree::Node;
  // The children of one node that have children themselves, by label: a new container finds
  // its place without reading its siblings while their labels are in child order.
  struct ContainerOrder {
    std::multimap<std::string, Node*> byLabel;
    bool ordered = true;
  };
  // Until the first show, the notices that only add are kept in order (with what the server
  // held under a new container when it came) and applied when the tree is first needed: a
  // board's start adds nothing to a tree nobody has seen. Any other notice applies them first.
  struct PendingAdd {
    bool container;  // else a method
    std::string parentKey;
    std::string key;
    std::string text;  // the label or the method's name
  };
  bool deferring() const;
  void applyPendingAdds();
  // A container's node, then nodes for what the server holds under it now.
  void addContainer(const std::string& parentKey, const std::string& key, const std::string& label);
  // False when the parent has no node.
  bool placeContainer(const std::string& parentKey, const std::string& key,
                      const std::string& label);
  void addMethodNode(const std::string& key, const std::string& methodName);
  // The method's node under the container's node, and in the container's table of methods.
  void placeMethod(Node* node, std::map<std::string, Node*>& methods, const std::string& methodName);
  void buildTree();
  void clearTree();
  void fillTree();
  Node* nodeOfKey(const std::string& key) const;
  // A child was added under the node, or is about to go: the node may now count for its
  // siblings' order, or no longer.
  void childAdded(Node* node);
  void childRemoved(Node* node);
  void enterOrder(Node* node);
  void leaveOrder(Node* node);
  // Deletes the node with everything below it and forgets its keys.
  void deleteNode(Node* node);
  // The port field's text applied: stored and the server restarted when it names another
  // port (with leaving, the focus left the field); a port out of range is refused with the
  // error box and the field shows the stored port again, as it does when the focus leaves
  // text that is no number.
  void applyPortField(bool leaving);
  // The server's state line: its error line while it failed, else empty.
  void showServerState();
  // Off the GUI thread: posts the notice that `make` gives (with its copied arguments) and
  // answers true; on the GUI thread nothing is made or copied.
  template <class Make>
  bool onOtherThread(Make make) {
    if (wxThread::IsMain()) return false;
    CallAfter(make());
    return true;
  }

  wxTreeCtrl* tree = nullptr;
  wxTextCtrl* portField = nullptr;
  wxStaticText* addressText = nullptr;
  wxStaticText* helpText = nullptr;
  wxStaticText* statusText = nullptr;
  wxCheckBox* enableBox = nullptr;
  wxCheckBox* normalizeBox = nullptr;
  MirroredTree content{std::string()};
  std::map<Node*, ContainerOrder> orders;
  std::unordered_map<Node*, std::string> itemKeys;
  std::unordered_map<std::string, Node*> containerItems;
  std::unordered_map<std::string, std::map<std::string, Node*>> methodItems;
  std::deque<PendingAdd> pendingAdds;  // grows without moving what it holds
  bool applying = false;
  bool registered = false;
  wxDECLARE_EVENT_TABLE();
};


}  // namespace korvane
