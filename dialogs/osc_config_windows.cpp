/*
 * Runs two OSC settings windows: one edits the client's list of servers, the other shows the
 * server's address space as a tree and sets its port. In the first, a list row carries its
 * server's id as item data, or -1 until it is applied. In the second, notices about containers and
 * methods change a MirroredTree and the tables that find its nodes by key. While the tree control
 * is not attached, additions only queue; the first show replays them as nodes and then fills the
 * control.
 */
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/thread.h>
#include <wx/treectrl.h>

#include "board/clipboard_text.h"
#include "dialogs/osc_windows.h"
#include "engine/zimble_group.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

constexpr uint32_t kLowestPort = 1;
constexpr uint32_t kHighestPort = 65535;
constexpr char kPortOutOfRange[] = "Port out of range (1..65535)";

wxString oscTr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }
std::string oscText(const wxString& text) { return std::string(text.utf8_str()); }

// Anything other than 1 reads as off, in line with the 1 and 0 the check box handlers write.
bool oscSettingOn(const char* key, int fallback) {
  return registryIntOr(settingsRoot, key, fallback) == 1;
}

// The port field's value; false after the window's error box (name, a new line and the reason).
bool readPortField(wxWindow* owner, const std::string& name, const std::string& text,
                   uint32_t& port) {
  long value = 0;
  if (!parseOSCPortText(text, value)) {
    showOSCWindowError(owner, name + "\n" + "Port is not a number");
    return false;
  }
  // Tested while still a long: after the cast to uint32_t a -1 would read 4294967295. 1 and 65535
  // pass, 0 and 65536 are refused, and port is left untouched on refusal.
  if (value < long(kLowestPort) || value > long(kHighestPort)) {
    showOSCWindowError(owner, name + "\n" + kPortOutOfRange);
    return false;
  }
  port = uint32_t(value);
  return true;
}

}  // namespace

// ---- OSCClientGUI ----------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(OSCClientGUI, HideOnCloseFrame)
  EVT_LIST_ITEM_SELECTED(OSCClientGUI::kListId, OSCClientGUI::OnServerSelected)
  EVT_LIST_ITEM_DESELECTED(OSCClientGUI::kListId, OSCClientGUI::OnServerDeselected)
  EVT_MENU(OSCClientGUI::kAddId, OSCClientGUI::OnAdd)
  EVT_MENU(OSCClientGUI::kDeleteId, OSCClientGUI::OnDelete)
  EVT_MENU(OSCClientGUI::kApplyId, OSCClientGUI::OnApply)
  EVT_CHECKBOX(OSCClientGUI::kEnableId, OSCClientGUI::OnEnableClient)
  EVT_CHECKBOX(OSCClientGUI::kNormalizeId, OSCClientGUI::OnNormalize)
  EVT_CHECKBOX(OSCClientGUI::kUpdateOnLoadId, OSCClientGUI::OnUpdateOnLoad)
wxEND_EVENT_TABLE()

OSCClientGUI::OSCClientGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, "OSC Client Config", position, size,
                       getToolFrameStyle() & ~wxRESIZE_BORDER, "OSCClientGUI") {
  buildPanel();
  // Comes after buildPanel, whose SetSizerAndFit sizes the frame and would override a restored
  // size.
  restoreWindowGeometry(this);
  fillServerList();
}

OSCClientGUI::~OSCClientGUI() {
  // The flag is set only after addWindow, so a window built while there was no client does not ask
  // to be removed. The client may also have gone before the window.
  if (registered && OSCClient::exists()) OSCClient::instance()->removeWindow(this);
  saveWindowGeometry(this);
}

void OSCClientGUI::buildPanel() {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  applySkinWindowBackground(panel);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* row = new wxBoxSizer(wxHORIZONTAL);

  list = new wxListCtrl(panel, kListId, wxDefaultPosition, scaledSize(205, 120),
                        wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SUNKEN, wxDefaultValidator,
                        "listCtrl");
  list->InsertColumn(0, oscTr("Servers"), wxLIST_FORMAT_LEFT, scaledLength(200));
  row->Add(list, 1, wxALL | wxEXPAND, 5);

  auto* buttons = new wxBoxSizer(wxVERTICAL);
  addButton = new KButton(panel, kAddId, oscTr("Add"), false);
  deleteButton = new KButton(panel, kDeleteId, oscTr("Delete"), false);
  // No row is chosen at first, so there is nothing to delete; Apply starts disabled for the same
  // reason.
  deleteButton->Enable(false);
  buttons->Add(addButton, 0, wxALL, 5);
  buttons->Add(deleteButton, 0, wxALL, 5);
  row->Add(buttons, 0, wxALL | wxEXPAND, 5);

  auto* fields = new wxBoxSizer(wxVERTICAL);
  auto* grid = new wxFlexGridSizer(2, 5, 5);
  // Adds a label and its field, which together fill one row of the two-column grid.
  auto field = [&](const char* label) {
    grid->Add(new wxStaticText(panel, wxID_ANY, oscTr(label)), 0, wxALIGN_CENTER_VERTICAL);
    // Open to typing with no row chosen: what is typed there is the server Add adds.
    auto* text = new wxTextCtrl(panel, wxID_ANY, "");
    fitTextFieldHeight(text);
    // Only the user's typing sends this event (the window fills fields with ChangeValue).
    text->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { fieldsTyped = true; });
    grid->Add(text, 1, wxEXPAND);
    return text;
  };
  name = field("Name");
  host = field("IP Address");
  port = field("Port");
  fields->Add(grid, 0, wxALL | wxEXPAND, 5);
  applyButton = new KButton(panel, kApplyId, oscTr("Apply"), false);
  applyButton->Enable(false);
  fields->Add(applyButton, 0, wxALL | wxALIGN_RIGHT, 5);
  row->Add(fields, 1, wxALL | wxEXPAND, 5);
  top->Add(row, 0, wxALL | wxEXPAND, 5);

  enableBox = new wxCheckBox(panel, kEnableId, oscTr("Enable OSC Client"));
  enableBox->SetValue(oscSettingOn(OSC_client, OSC_clientDefault));
  normalizeBox = new wxCheckBox(panel, kNormalizeId, "Normalize zimble parameter values");
  normalizeBox->SetValue(
      oscSettingOn(OSC_normalizeParameterValuesOut, OSC_normalizeParameterValuesOutDefault));
  updateOnLoadBox = new wxCheckBox(panel, kUpdateOnLoadId, "Send updated OSC values on file load");
  updateOnLoadBox->SetValue(oscSettingOn(OSC_updateOnLoad, OSC_updateOnLoadDefault));
  for (wxCheckBox* box : {enableBox, normalizeBox, updateOnLoadBox}) top->Add(box, 0, wxALL, 5);
  panel->SetSizer(top);
  top->SetSizeHints(panel);
  auto* frameSizer = new wxBoxSizer(wxVERTICAL);
  frameSizer->Add(panel, 1, wxEXPAND);
  SetSizerAndFit(frameSizer);
}

// Lists the client's present servers, then registers the window for later changes. An id whose
// server cannot be read is skipped. Rows go in at the top, so ids read as 1, 2, 3 show as 3, 2, 1.
void OSCClientGUI::fillServerList() {
  if (!OSCClient::exists()) return;
  OSCClient* client = OSCClient::instance();
  std::vector<int32_t> ids;
  client->getServerIds(ids);
  for (int32_t id : ids) {
    std::string serverName, serverHost;
    uint32_t serverPort = 0;
    if (!client->getServer(id, serverName, serverHost, serverPort)) continue;
    const long row = list->InsertItem(0, wxString::FromUTF8(serverName));
    list->SetItemData(row, long(id));
  }
  Layout();
  client->addWindow(this);
  registered = true;
}

// Finds a row by the id in its item data, because row numbers shift as rows come and go. The
// result is -1 when no row has the id, which serverRemoved and serverEdited take as nothing to do.
long OSCClientGUI::rowOfId(int32_t id) const {
  for (long row = 0; row < list->GetItemCount(); ++row)
    if (int32_t(list->GetItemData(row)) == id) return row;
  return -1;
}

void OSCClientGUI::serverAdded(const std::string& serverName, int32_t id) {
  const long row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(serverName));
  list->SetItemData(row, long(id));
}

void OSCClientGUI::serverRemoved(int32_t id) {
  const long row = rowOfId(id);
  if (row >= 0) list->DeleteItem(row);
}

void OSCClientGUI::serverEdited(const std::string& serverName, int32_t id) {
  const long row = rowOfId(id);
  if (row >= 0) list->SetItemText(row, wxString::FromUTF8(serverName));
}

// Puts the fields and buttons into the state for a chosen row or for none. Clearing uses
// ChangeValue, which sends no text event, and fieldsTyped goes back to false either way, so Add
// does not take the window's own text for typing.
void OSCClientGUI::showRowChosen(bool on) {
  if (!on)
    for (wxTextCtrl* text : {name, host, port}) text->ChangeValue("");
  applyButton->Enable(on);
  deleteButton->Enable(on);
  fieldsTyped = false;
}

void OSCClientGUI::OnServerSelected(wxListEvent& event) {
  selectedRow = int32_t(event.GetIndex());
  // Item data comes back unsigned; the cast to int32_t turns a stored -1 into -1 again, the mark
  // of a row not yet applied.
  const int32_t id = int32_t(list->GetItemData(selectedRow));
  if (id == -1) {
    name->ChangeValue(oscTr("New OSC Server"));
    host->ChangeValue("127.0.0.1");
    port->ChangeValue("5000");
    showRowChosen(true);
  } else if (OSCClient::exists()) {
    std::string serverName, serverHost;
    uint32_t serverPort = 0;
    if (OSCClient::instance()->getServer(id, serverName, serverHost, serverPort)) {
      showRowChosen(true);
      name->ChangeValue(wxString::FromUTF8(serverName));
      host->ChangeValue(wxString::FromUTF8(serverHost));
      port->ChangeValue(wxString::Format("%u", serverPort));
    }
  }
  // This also covers a row whose server could not be read: it can still be deleted, while the
  // fields and Apply stay as they were.
  deleteButton->Enable(true);
}

void OSCClientGUI::OnServerDeselected(wxListEvent&) {
  showRowChosen(false);
  selectedRow = -1;
}

void OSCClientGUI::OnAdd(wxCommandEvent&) {
  // Typed and not yet applied, the fields are the server the user means to add, whether a row
  // is chosen or not.
  if (fieldsTyped) {
    addTypedServer();
    return;
  }
  const long row = list->InsertItem(list->GetItemCount(), oscTr("New OSC Server"));
  // Set before the row is selected, since OnServerSelected reads it and fills in the default name,
  // address and port for a -1.
  list->SetItemData(row, -1);
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  // Set after the selection: a row that loses it runs OnServerDeselected, which puts -1 here.
  selectedRow = int32_t(row);
}

// Adds a server from the fields alone. The port is checked before the client is asked; on either
// failure the list is unchanged and fieldsTyped stays true, so the user can correct the text and
// press Add again.
void OSCClientGUI::addTypedServer() {
  if (!OSCClient::exists()) return;
  const std::string serverName = oscText(name->GetValue());
  const std::string serverHost = oscText(host->GetValue());
  uint32_t serverPort = 0;
  if (!readPortField(this, serverName, oscText(port->GetValue()), serverPort)) return;
  int32_t newId = 0;
  if (!OSCClient::instance()->addServer(serverName, serverHost, serverPort, newId, this)) {
    showOSCWindowError(this, serverName + "\n" + "Invalid fields, cannot add OSC Server");
    return;
  }
  // A chosen new row not applied yet becomes the server; otherwise it gets a row of its own.
  long row = selectedRow;
  if (row >= 0 && int32_t(list->GetItemData(row)) == -1) {
    list->SetItemText(row, wxString::FromUTF8(serverName));
  } else {
    row = list->InsertItem(list->GetItemCount(), wxString::FromUTF8(serverName));
  }
  // The id must be in place before the selection below, whose handler looks the server up by it.
  list->SetItemData(row, long(newId));
  // Selecting the row shows the server as stored, which is what was typed.
  list->SetItemState(row, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                     wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  selectedRow = int32_t(row);
  // Cleared here as well, because selecting a row that is already selected need not send the event
  // that clears it through showRowChosen.
  fieldsTyped = false;
}

// Stores the fields for the chosen row. A row with -1 is added as a server and takes the new id,
// so the next Apply on it is an edit. When the client refuses, the row and the typed text stay.
void OSCClientGUI::OnApply(wxCommandEvent&) {
  if (selectedRow < 0 || !OSCClient::exists()) return;
  const int32_t id = int32_t(list->GetItemData(selectedRow));
  const std::string serverName = oscText(name->GetValue());
  const std::string serverHost = oscText(host->GetValue());
  uint32_t serverPort = 0;
  if (!readPortField(this, serverName, oscText(port->GetValue()), serverPort)) return;
  OSCClient* client = OSCClient::instance();
  if (id == -1) {
    int32_t newId = 0;
    if (client->addServer(serverName, serverHost, serverPort, newId, this)) {
      list->SetItemData(selectedRow, long(newId));
      list->SetItemText(selectedRow, wxString::FromUTF8(serverName));
      fieldsTyped = false;
    } else {
      showOSCWindowError(this, serverName + "\n" + "Invalid fields, cannot add OSC Server");
    }
  } else if (client->editServer(id, serverName, serverHost, serverPort, this)) {
    list->SetItemText(selectedRow, wxString::FromUTF8(serverName));
    fieldsTyped = false;
  } else {
    showOSCWindowError(this, serverName + "\n" + "Invalid fields, cannot edit OSC Server");
  }
}

void OSCClientGUI::OnDelete(wxCommandEvent&) {
  if (selectedRow < 0) return;
  // Read before the row goes, as the id lives in the row. A row with -1 was never given to the
  // client, so only its list entry is removed.
  const int32_t id = int32_t(list->GetItemData(selectedRow));
  list->DeleteItem(selectedRow);
  if (id != -1 && OSCClient::exists()) OSCClient::instance()->removeServer(id, this);
  showRowChosen(false);
  selectedRow = -1;
}

void OSCClientGUI::OnEnableClient(wxCommandEvent&) {
  const bool on = enableBox->GetValue();
  writeRegistryInt(settingsRoot, OSC_client, on ? 1 : 0);
  if (!OSCClient::exists()) return;
  OSCClient* client = OSCClient::instance();
  // Both tests compare the box with the thread's state, so a client already in the wanted state is
  // not stopped or started again.
  if (client->isRunning() && !on) client->stopThread();
  if (!client->isRunning() && on) client->startThread();
}

void OSCClientGUI::OnNormalize(wxCommandEvent&) {
  const bool on = normalizeBox->GetValue();
  writeRegistryInt(settingsRoot, OSC_normalizeParameterValuesOut, on ? 1 : 0);
  if (OSCClient::exists()) OSCClient::instance()->setNormalizeParameterValuesOut(on);
}

// Only the setting is written; unlike the other two boxes, this one makes no call to the client.
void OSCClientGUI::OnUpdateOnLoad(wxCommandEvent&) {
  writeRegistryInt(settingsRoot, OSC_updateOnLoad, updateOnLoadBox->GetValue() ? 1 : 0);
}

// ---- OSCGUI ----------------------------------------------------------------------------------

wxBEGIN_EVENT_TABLE(OSCGUI, HideOnCloseFrame)
  EVT_CHECKBOX(OSCGUI::kEnableId, OSCGUI::OnEnable)
  EVT_CHECKBOX(OSCGUI::kNormalizeId, OSCGUI::OnNormalizeIn)
  EVT_TEXT_ENTER(OSCGUI::kPortId, OSCGUI::OnApplyPort)
  EVT_MENU(OSCGUI::kApplyId, OSCGUI::OnApplyPort)
  EVT_TREE_SEL_CHANGED(OSCGUI::kTreeId, OSCGUI::OnSelectionChanged)
  EVT_MENU(OSCGUI::kCopyId, OSCGUI::OnCopyToClipboard)
  EVT_TREE_DELETE_ITEM(OSCGUI::kTreeId, OSCGUI::OnTreeDeleteItem)
wxEND_EVENT_TABLE()

OSCGUI::OSCGUI(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, "OSC Server", position, size, getToolFrameStyle(),
                       "OSCGUI") {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                            wxTAB_TRAVERSAL | wxBORDER_NONE, "panel");
  applySkinWindowBackground(panel);
  auto* grid = new wxFlexGridSizer(1, 5, 5);
  grid->AddGrowableRow(0);
  grid->AddGrowableCol(0);

  auto* spaceBox = new wxStaticBoxSizer(wxVERTICAL, panel, oscTr("Address Space"));
  tree = new wxTreeCtrl(panel, kTreeId, wxDefaultPosition, scaledSize(300, 300),
                        wxTR_HAS_BUTTONS | wxTR_LINES_AT_ROOT | wxBORDER_SUNKEN, wxDefaultValidator,
                        "treeCtrl");
  tree->SetIndent(10);
  tree->SetMinSize(scaledSize(300, 300));
  // MirroredTree::attach finds this item and uses it for the root node instead of adding one.
  tree->AddRoot(oscTr("Address Space"));
  spaceBox->Add(tree, 1, wxEXPAND);
  grid->Add(spaceBox, 1, wxALL | wxEXPAND, 5);

  auto* serverBox = new wxStaticBoxSizer(wxVERTICAL, panel, oscTr("OSC Server"));
  auto* serverGrid = new wxFlexGridSizer(6, 5, 5);
  enableBox = new wxCheckBox(panel, kEnableId, oscTr("Enable"));
  enableBox->SetValue(oscSettingOn(OSC_server, OSC_serverDefault));
  normalizeBox = new wxCheckBox(panel, kNormalizeId, "Incoming values are normalized");
  normalizeBox->SetValue(
      oscSettingOn(OSC_normalizeParameterValuesIn, OSC_normalizeParameterValuesInDefault));
  serverGrid->Add(enableBox, 0, wxALIGN_CENTER_VERTICAL);
  serverGrid->Add(normalizeBox, 0, wxALIGN_CENTER_VERTICAL);
  // The spacer takes a cell of its own, so the two boxes, the gap, the label, the field and the
  // button fill the six columns in one row.
  serverGrid->AddSpacer(30);
  serverGrid->Add(new wxStaticText(panel, wxID_ANY, oscTr("Port")), 0, wxALIGN_CENTER_VERTICAL);
  portField = new wxTextCtrl(panel, kPortId,
                             wxString::Format("%d", registryIntOr(settingsRoot, OSC_serverPort,
                                                                  OSC_serverPortDefault)),
                             wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
  fitTextFieldHeight(portField);
  // Leaving the field (Tab, a click elsewhere, another window) applies it as Enter does, so
  // the field never shows a port other than the one the server was given. Applied once the
  // focus change is over: the error box must not come up in its middle.
  portField->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
    // Skip lets the text control still do its own focus handling.
    event.Skip();
    CallAfter([this] { applyPortField(true); });
  });
  serverGrid->Add(portField, 0, wxALIGN_CENTER_VERTICAL);
  serverGrid->Add(new KButton(panel, kApplyId, oscTr("Apply"), false), 0, wxALIGN_CENTER_VERTICAL);
  serverBox->Add(serverGrid, 0, wxEXPAND);
  // The server's error line while it could not bind its port.
  statusText = new wxStaticText(panel, wxID_ANY, "");
  serverBox->Add(statusText, 0, wxTOP | wxEXPAND, 5);
  grid->Add(serverBox, 0, wxALL | wxEXPAND, 5);

  auto* infoBox = new wxStaticBoxSizer(wxVERTICAL, panel, oscTr("OSC Information"));
  auto* infoGrid = new wxFlexGridSizer(3, 5, 5);
  infoGrid->AddGrowableCol(0);
  infoGrid->AddGrowableRow(0);
  wxFont small = GetFont();
  small.SetPointSize(8);
  infoGrid->Add(new wxStaticText(panel, wxID_ANY, oscTr("Address")), 0, wxALIGN_CENTER_VERTICAL);
  addressText = new wxStaticText(panel, kAddressId, "", wxDefaultPosition, scaledSize(350, 30));
  addressText->SetFont(small);
  infoGrid->Add(addressText, 1, wxEXPAND);
  infoGrid->Add(new KButton(panel, kCopyId, oscTr("Copy to Clipboard"), false), 0,
                wxALIGN_CENTER_VERTICAL);
  infoBox->Add(infoGrid, 0, wxEXPAND);
  helpText = new wxStaticText(panel, kHelpId, "", wxDefaultPosition, scaledSize(350, 90));
  helpText->SetFont(small);
  helpText->SetMinSize(scaledSize(350, 90));
  infoBox->Add(helpText, 1, wxEXPAND);
  grid->Add(infoBox, 0, wxALL | wxEXPAND, 5);

  panel->SetSizer(grid);
  grid->SetSizeHints(panel);
  auto* frameGrid = new wxFlexGridSizer(1, 0, 0);
  frameGrid->AddGrowableRow(0);
  frameGrid->AddGrowableCol(0);
  frameGrid->Add(panel, 1, wxEXPAND);
  SetSizer(frameGrid);
  frameGrid->SetSizeHints(this);
  // At a large UI scale the controls at their least size outgrow the screen: the tree, which
  // scrolls, gives up the excess.
  fitLeastHeightToWorkArea(this, tree, scaledLength(100));

  restoreWindowGeometry(this);
  if (OSCServer::exists()) {
    // As long as the control is not attached, buildTree only queues what the server lists;
    // fillTree turns the queue into nodes.
    if (OSCServer::instance()->isRunning()) buildTree();
    OSCServer::instance()->addWindow(this);
    registered = true;
  }
  showServerState();
}

OSCGUI::~OSCGUI() {
  if (registered && OSCServer::exists()) OSCServer::instance()->removeWindow(this);
  saveWindowGeometry(this);
}

OSCGUI::Node* OSCGUI::nodeOfKey(const std::string& key) const {
  auto it = containerItems.find(key);
  return it == containerItems.end() ? nullptr : it->second;
}

// Gives an invalid id for an unknown key, and also while the control is not attached, since the
// node's handle is still null then.
wxTreeItemId OSCGUI::itemOfKey(const std::string& key) const {
  return MirroredTree::itemOf(nodeOfKey(key), 0);
}

wxTreeItemId OSCGUI::itemOfMethod(const std::string& key, const std::string& methodName) const {
  auto it = methodItems.find(key);
  if (it == methodItems.end()) return wxTreeItemId();
  auto leaf = it->second.find(methodName);
  return leaf == it->second.end() ? wxTreeItemId() : MirroredTree::itemOf(leaf->second, 0);
}

// The tree is filled before the frame appears. Hiding leaves the items in place, and later shows
// find the view attached and add nothing.
bool OSCGUI::Show(bool show) {
  if (show) fillTree();
  return HideOnCloseFrame::Show(show);
}

void OSCGUI::fillTree() {
  if (content.attached(0)) return;
  // Queued additions must become nodes before attach, which then fills the control in one frozen
  // pass. Once attached, deferring is false and additions reach the nodes and the control at once.
  applyPendingAdds();
  content.attach(0, tree, tree->GetFont(), {});
}

// Indexes a node with children by its label among its siblings, for placeContainer to search. The
// ordered flag says that this index and the sibling order agree; once false it is not set back,
// but the index is still kept up to date.
void OSCGUI::enterOrder(Node* node) {
  if (node->parent == nullptr) return;
  ContainerOrder& order = orders[node->parent];
  const auto at = order.byLabel.emplace(node->text, node);
  if (!order.ordered) return;
  // Still in order when its nearest siblings with children are its neighbours by label.
  Node* before = nullptr;
  for (Node* s = node->prev; s != nullptr && before == nullptr; s = s->prev)
    if (s->children != 0) before = s;
  Node* after = nullptr;
  for (Node* s = node->next; s != nullptr && after == nullptr; s = s->next)
    if (s->children != 0) after = s;
  Node* labelBefore = at == order.byLabel.begin() ? nullptr : std::prev(at)->second;
  Node* labelAfter = std::next(at) == order.byLabel.end() ? nullptr : std::next(at)->second;
  // Say A and D hold children and A is renamed F: the labels now run D, F but the siblings F, D.
  // From then on placeContainer scans; for C it stops at F, where the index would give D.
  if (before != labelBefore || after != labelAfter) order.ordered = false;
}

// Finds the entry by the node's present text, so it must run before the text changes. Equal labels
// share a range, in which only the entry of this very node is erased. Taking one out cannot upset
// the order of the others, so ordered is left alone.
void OSCGUI::leaveOrder(Node* node) {
  if (node->parent == nullptr) return;
  auto order = orders.find(node->parent);
  if (order == orders.end()) return;
  auto [from, to] = order->second.byLabel.equal_range(node->text);
  for (auto it = from; it != to; ++it) {
    if (it->second == node) {
      order->second.byLabel.erase(it);
      return;
    }
  }
}

// Called after the insert: a count of 1 means the node has just gained its first child and now
// belongs in its parent's label order.
void OSCGUI::childAdded(Node* node) {
  if (node->children == 1) enterOrder(node);
}

// Called before the removal: a count of 1 means the last child is about to go, and with it the
// node's place in the label order.
void OSCGUI::childRemoved(Node* node) {
  if (node->children == 1) leaveOrder(node);
}

// Takes a node and all below it out of the tree and the tables. The label order is put right
// first, while the counts, the parent link and the text can still be read.
void OSCGUI::deleteNode(Node* node) {
  if (node->parent != nullptr) childRemoved(node->parent);
  if (node->children != 0) leaveOrder(node);
  content.remove(node, [this](Node* gone) {
    // Runs for the node and for each one below it. Methods have no entry in itemKeys and stop at
    // the check; their table goes with their container's key, or their single entry in
    // methodRemoved.
    orders.erase(gone);
    auto found = itemKeys.find(gone);
    if (found == itemKeys.end()) return;
    containerItems.erase(found->second);
    methodItems.erase(found->second);
    itemKeys.erase(found);
  });
}

void OSCGUI::buildTree() {
  if (!OSCServer::exists()) return;
  OSCServer* server = OSCServer::instance();
  Node* root = content.root();
  // The root gets its key before anything is added, because additions look their parent up by key
  // and are dropped when it has no node. clearTree takes this entry away.
  containerItems["/"] = root;
  itemKeys[root] = "/";
  std::vector<std::string> names;
  server->listMethods("/", names);
  for (const std::string& method : names) addMethodNode("/", method);
  std::map<std::string, std::string> children;
  server->listChildren("/", children);
  for (const auto& [key, label] : children) addContainer("/", key, label);
}

void OSCGUI::containerAdded(const std::string& parentKey, const std::string& key,
                            const std::string& label) {
  // The inner lambda copies the strings, so a call made later does not depend on the caller's
  // arguments. The other notices do the same.
  if (onOtherThread(
          [&] { return [this, parentKey, key, label] { containerAdded(parentKey, key, label); }; }))
    return;
  if (!OSCServer::exists()) return;
  addContainer(parentKey, key, label);
}

void OSCGUI::addContainer(const std::string& parentKey, const std::string& key,
                          const std::string& label) {
  // False means the parent is unknown, and nothing below is listed. While additions are deferred
  // the answer is true without a lookup, so the whole subtree is queued and an unknown parent
  // shows only at the replay.
  if (!placeContainer(parentKey, key, label)) return;
  // What the server holds under it now.
  OSCServer* server = OSCServer::instance();
  std::vector<std::string> names;
  server->listMethods(key, names);
  for (const std::string& method : names) addMethodNode(key, method);
  std::map<std::string, std::string> children;
  server->listChildren(key, children);
  for (const auto& [childKey, childLabel] : children) addContainer(key, childKey, childLabel);
}

bool OSCGUI::deferring() const { return !content.attached(0) && !applying; }

bool OSCGUI::placeContainer(const std::string& parentKey, const std::string& key,
                            const std::string& label) {
  if (deferring()) {
    pendingAdds.push_back({true, parentKey, key, label});
    return true;
  }
  Node* parent = nodeOfKey(parentKey);
  if (parent == nullptr) return false;
  // Before the first sibling node with children whose label sorts after this one.
  Node* before = nullptr;
  ContainerOrder& order = orders[parent];
  if (order.ordered) {
    // With Delay and Mixer indexed, Gain goes before Mixer, while Reverb finds nothing greater and
    // goes to the end. An equal label is passed over, so a second Mixer lands after the first.
    const auto greater = order.byLabel.upper_bound(label);
    if (greater != order.byLabel.end()) before = greater->second;
  } else {
    // Without a usable index the siblings are walked in tree order; methods and empty containers
    // are passed over, as they have no children.
    for (Node* child = parent->first; child != nullptr; child = child->next) {
      if (child->children != 0 && child->text > label) {
        before = child;
        break;
      }
    }
  }
  Node* node = content.insert(parent, before, label, nullptr);
  // The new node has no children yet and is not indexed, but as a first child it brings its parent
  // into the label order one level up.
  childAdded(parent);
  containerItems[key] = node;
  itemKeys[node] = key;
  return true;
}

void OSCGUI::addMethodNode(const std::string& key, const std::string& methodName) {
  if (deferring()) {
    // A method's notice leaves parentKey empty and carries the method name as its text.
    pendingAdds.push_back({false, {}, key, methodName});
    return;
  }
  Node* node = nodeOfKey(key);
  // Checked before methodItems[key], which would create a table for a key that has no node.
  if (node == nullptr) return;
  placeMethod(node, methodItems[key], methodName);
}

void OSCGUI::placeMethod(Node* node, std::map<std::string, Node*>& methods,
                         const std::string& methodName) {
  // A null sibling puts methods at the end, in the order they come; they are not sorted by name.
  methods[methodName] = content.insert(node, nullptr, methodName, nullptr);
  childAdded(node);
}

void OSCGUI::applyPendingAdds() {
  if (pendingAdds.empty()) return;
  // Without this, placeContainer would queue each container again and the loop would not end.
  applying = true;
  // A container's methods come one after another: its node and its methods' table are looked
  // up once for the run (a container placed in between may take a key again: looked up anew).
  // Each notice goes as soon as it is applied, while it is still in the cache: a second pass
  // over a board's notices would find them all evicted.
  std::string runKey;
  bool inRun = false;
  Node* runNode = nullptr;
  std::map<std::string, Node*>* runMethods = nullptr;
  while (!pendingAdds.empty()) {
    const PendingAdd& add = pendingAdds.front();
    if (add.container) {
      placeContainer(add.parentKey, add.key, add.text);
      inRun = false;
    } else {
      if (!inRun || runKey != add.key) {
        // Copied, because the notice is popped at the end of this turn. For container K, method a,
        // method b, the lookups are made at a and reused at b. An unknown key leaves runNode null,
        // and the methods of that run are dropped.
        runKey = add.key;
        inRun = true;
        runNode = nodeOfKey(add.key);
        runMethods = runNode != nullptr ? &methodItems[add.key] : nullptr;
      }
      if (runNode != nullptr) placeMethod(runNode, *runMethods, add.text);
    }
    // The reference add points at the front element, so it is popped only when its strings are no
    // longer needed.
    pendingAdds.pop_front();
  }
  applying = false;
}

void OSCGUI::methodAdded(const std::string& key, const std::string& methodName) {
  if (onOtherThread([&] { return [this, key, methodName] { methodAdded(key, methodName); }; }))
    return;
  addMethodNode(key, methodName);
}

void OSCGUI::containerRemoved(const std::string& key) {
  if (onOtherThread([&] { return [this, key] { containerRemoved(key); }; })) return;
  // Queued additions are applied first; otherwise the node to remove might not exist yet and would
  // appear when the queue is replayed later. The method removal and both renames do this too.
  applyPendingAdds();
  // A group's members are removed before the group, each through this same method, so groups
  // within groups are handled as well. The cast gives null for a key that is not a group's.
  if (auto* group = dynamic_cast<ZimbleGroup*>(Zimble::findByUID(key))) {
    std::vector<std::string> members;
    group->getZimbleUIDs(members);
    for (const std::string& member : members) containerRemoved(member);
  }
  Node* node = nodeOfKey(key);
  // The root stays (a stopped server's tree holds it alone).
  if (node == nullptr || node == content.root()) return;
  deleteNode(node);
}

void OSCGUI::methodRemoved(const std::string& key, const std::string& methodName) {
  if (onOtherThread([&] { return [this, key, methodName] { methodRemoved(key, methodName); }; }))
    return;
  applyPendingAdds();
  auto it = methodItems.find(key);
  if (it == methodItems.end()) return;
  auto leaf = it->second.find(methodName);
  if (leaf == it->second.end()) return;
  Node* item = leaf->second;
  // Erased here because the callback in deleteNode finds tables only through container keys. The
  // node was copied out first, as the iterator is no longer valid after this.
  it->second.erase(leaf);
  deleteNode(item);
}

void OSCGUI::containerRenamed(const std::string& key, const std::string& label) {
  if (onOtherThread([&] { return [this, key, label] { containerRenamed(key, label); }; })) return;
  applyPendingAdds();
  Node* node = nodeOfKey(key);
  if (node == nullptr) return;
  // The label order is keyed by text, so the node leaves it under the old label and enters it
  // under the new one. The node is not moved among its siblings; enterOrder notes when its place
  // no longer fits the label.
  if (node->children != 0) leaveOrder(node);
  content.setText(node, label);
  if (node->children != 0) enterOrder(node);
}

void OSCGUI::methodRenamed(const std::string& key, const std::string& oldName,
                           const std::string& newName) {
  if (onOtherThread(
          [&] { return [this, key, oldName, newName] { methodRenamed(key, oldName, newName); }; }))
    return;
  applyPendingAdds();
  auto it = methodItems.find(key);
  if (it == methodItems.end()) return;
  auto leaf = it->second.find(oldName);
  if (leaf == it->second.end()) return;
  Node* item = leaf->second;
  content.setText(item, newName);
  // The leaf keeps its place in the tree and only its table entry moves to the new name. Erasing
  // before storing also works when both names are equal; the other way round the entry would be
  // lost.
  it->second.erase(leaf);
  it->second[newName] = item;
}

void OSCGUI::clearTree() {
  pendingAdds.clear();
  // No callback is needed, since the tables are emptied as a whole below. The root node stays but
  // loses its key until buildTree sets it again, so lookups of the root's key find nothing in
  // between.
  content.clear();
  itemKeys.clear();
  containerItems.clear();
  methodItems.clear();
  orders.clear();
}

void OSCGUI::resetTree(bool rebuild) {
  if (onOtherThread([&] { return [this, rebuild] { resetTree(rebuild); }; })) return;
  clearTree();
  if (rebuild) buildTree();
}

void OSCGUI::selectModule(const std::string& uid) {
  // The selection shows when the window opens: the control gets its items now.
  fillTree();
  // Looked up only after fillTree: on a window never shown, an earlier lookup would give an
  // invalid id.
  const wxTreeItemId node = itemOfKey(uid);
  if (!node.IsOk()) return;
  tree->UnselectAll();
  tree->EnsureVisible(node);
  tree->SelectItem(node);
  tree->Expand(node);
}

void OSCGUI::OnSelectionChanged(wxTreeEvent&) {
  const wxTreeItemId item = tree->GetSelection();
  if (!item.IsOk() || !OSCServer::exists()) return;
  wxTreeItemId node = item;
  std::string methodName;
  // An item without children is taken as a method: its text is the name, and the parent's key is
  // the container. The root is excepted, as it has no parent to ask even when it is empty.
  if (!tree->ItemHasChildren(item) && item != tree->GetRootItem()) {
    methodName = oscText(tree->GetItemText(item));
    node = tree->GetItemParent(item);
  }
  // An item whose node is already gone, as when deleting items moves the selection, gives null
  // here. Null is never stored in itemKeys, so the handler ends without asking the server.
  auto key = itemKeys.find(content.nodeOf(node, 0));
  if (key == itemKeys.end()) return;
  std::string address, help;
  OSCServer::instance()->addressOf(key->second, methodName, address);
  if (!OSCServer::instance()->help(key->second, methodName, help)) help.clear();
  addressText->SetLabel(wxString::FromUTF8(address));
  helpText->SetLabel(wxString::FromUTF8(help));
}

void OSCGUI::OnCopyToClipboard(wxCommandEvent&) {
  setClipboardText(oscText(addressText->GetLabel()));
}

// No upkeep hangs on this event: MirroredTree drops the nodes and their index entries before it
// tells the control to delete items.
void OSCGUI::OnTreeDeleteItem(wxTreeEvent&) {}

void OSCGUI::OnEnable(wxCommandEvent&) {
  const bool on = enableBox->GetValue();
  writeRegistryInt(settingsRoot, OSC_server, on ? 1 : 0);
  if (!OSCServer::exists()) return;
  OSCServer* server = OSCServer::instance();
  if (server->isRunning() && !on) {
    // Emptied before the stop: a removal notice sent while stopping would find no key and change
    // nothing.
    clearTree();
    addressText->SetLabel("");
    helpText->SetLabel("");
    server->stop();
  } else if (!server->isRunning() && on) {
    server->start();
    buildTree();
    server->addAllAddresses();
  }
  showServerState();
}

void OSCGUI::OnNormalizeIn(wxCommandEvent&) {
  const bool on = normalizeBox->GetValue();
  writeRegistryInt(settingsRoot, OSC_normalizeParameterValuesIn, on ? 1 : 0);
  if (OSCServer::exists()) OSCServer::instance()->setNormalizeParameterValuesIn(on);
}

void OSCGUI::OnApplyPort(wxCommandEvent&) { applyPortField(false); }

// The flag is true when the field lost the focus and false for Enter and Apply. Text that is not a
// number is replaced by the stored port on leaving, but stays in the field after Enter or Apply
// for the user to correct.
void OSCGUI::applyPortField(bool leaving) {
  const int old = registryIntOr(settingsRoot, OSC_serverPort, OSC_serverPortDefault);
  const wxString stored = wxString::Format("%d", old);
  const std::string text = oscText(portField->GetValue());
  long value = 0;
  if (!parseOSCPortText(text, value)) {
    if (leaving) portField->ChangeValue(stored);
    return;
  }
  if (value < long(kLowestPort) || value > long(kHighestPort)) {
    // Put back before the error box, which takes the focus from the field: the pass this causes
    // then reads the stored port and ends quietly instead of raising a second box.
    portField->ChangeValue(stored);
    showOSCWindowError(this, text + "\n" + kPortOutOfRange);
    return;
  }
  OSCServer* server = OSCServer::exists() ? OSCServer::instance() : nullptr;
  // A server that could not bind tries again with the same port (Enter and Apply only).
  const bool failed = server != nullptr && server->isRunning() && !server->isReceiving();
  // With 8000 stored and 8000 in the field, leaving ends here, and so does Enter unless the server
  // runs without receiving, when it goes on to the restart. A typed 8001 is stored and restarts a
  // running server.
  if (value == old && (leaving || !failed)) return;
  // Stored first, because restart is given no port.
  if (value != old) writeRegistryInt(settingsRoot, OSC_serverPort, int(value));
  if (server != nullptr && server->isRunning()) server->restart();
  showServerState();
}

void OSCGUI::showServerState() {
  // Stays empty in every other state, so a former error line goes away once the server receives or
  // is stopped.
  std::string line;
  if (OSCServer::exists()) {
    OSCServer* server = OSCServer::instance();
    if (server->isRunning() && !server->isReceiving()) line = server->lastError();
  }
  statusText->SetLabel(wxString::FromUTF8(line));
}

}  // namespace korvane
