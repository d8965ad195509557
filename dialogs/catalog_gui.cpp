#include "dialogs/catalog_gui.h"

#include <unistd.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <cstdio>
#include <set>

#include "dialogs/entry_dialogs.h"
#include "registry/group_factory.h"
#include "runtime/config_keys.h"
#include "runtime/download.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/window_geometry.h"

#ifndef ZIMBLE_CATALOG_HOST
#define ZIMBLE_CATALOG_HOST ""
#endif

namespace korvane {

namespace {

wxString catalogTr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string lowered(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<long> selectedRows(wxListCtrl* list) {
  std::vector<long> rows;
  for (long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
       row = list->GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
    rows.push_back(row);
  }
  return rows;
}

}  // namespace

std::string catalogURL() {
  std::string url;
  readRegistryString(settingsRoot, Catalog_URL, url);
  if (url.empty()) {
    const std::string host = ZIMBLE_CATALOG_HOST;
    if (!host.empty()) url = host + "/catalog/0.1207/catalog.xml";
  }
  return url;
}

wxBEGIN_EVENT_TABLE(CatalogGUI, HideOnCloseFrame) EVT_SIZE(CatalogGUI::OnSize)
    EVT_SHOW(CatalogGUI::OnShow)
        EVT_LIST_ITEM_SELECTED(CatalogGUI::kRemoteListId, CatalogGUI::OnItemSelected)
            EVT_LIST_ITEM_SELECTED(CatalogGUI::kLocalListId, CatalogGUI::OnItemSelected)
                EVT_LIST_ITEM_DESELECTED(CatalogGUI::kRemoteListId, CatalogGUI::OnItemDeselected)
                    EVT_LIST_ITEM_DESELECTED(CatalogGUI::kLocalListId, CatalogGUI::OnItemDeselected)
                        EVT_MENU(CatalogGUI::kHideId, CatalogGUI::OnHide)
                            EVT_MENU(CatalogGUI::kDownloadId, CatalogGUI::OnDownload)
                                EVT_MENU(CatalogGUI::kDownloadAlsoId, CatalogGUI::OnDownload)
                                    EVT_MENU(CatalogGUI::kRemoveId, CatalogGUI::OnRemove)
                                        EVT_MENU(CatalogGUI::kGetRemoteId,
                                                 CatalogGUI::OnGetRemoteCatalog)
                                            EVT_MENU(CatalogGUI::kSetRemoteId,
                                                     CatalogGUI::OnSetRemoteCatalog)
                                                wxEND_EVENT_TABLE()

                                                    CatalogGUI::CatalogGUI(wxWindow* parent,
                                                                           const wxPoint& pos,
                                                                           const wxSize& size)
    : HideOnCloseFrame(parent, wxID_ANY, catalogTr("Group Manager"), pos, size, getToolFrameStyle(),
                       "CatalogGUI") {
  auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE);
  applySkinWindowBackground(panel);
  auto* top = new wxBoxSizer(wxVERTICAL);

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  auto* remoteBox = new wxStaticBoxSizer(wxVERTICAL, panel, catalogTr("Remote"));
  remote_ = new wxListCtrl(remoteBox->GetStaticBox(), kRemoteListId, wxDefaultPosition,
                           scaledSize(205, 120), wxLC_REPORT | wxBORDER_SUNKEN);
  remote_->InsertColumn(0, catalogTr("Name"), wxLIST_FORMAT_LEFT, 125);
  remote_->InsertColumn(1, catalogTr("Version"), wxLIST_FORMAT_LEFT, 75);
  remoteBox->Add(remote_, 1, wxEXPAND | wxALL, 5);
  row->Add(remoteBox, 0, wxEXPAND | wxALL, 5);
  row->AddSpacer(10);
  auto* detailsBox = new wxStaticBoxSizer(wxVERTICAL, panel, catalogTr("Description"));
  details_ = new StaticText(detailsBox->GetStaticBox(), wxID_ANY, wxString(), wxDefaultPosition,
                            scaledSize(180, 160));
  wxFont small = details_->GetFont();
  small.SetPointSize(8);
  details_->SetFont(small);
  detailsBox->Add(details_, 1, wxEXPAND | wxALL, 5);
  row->Add(detailsBox, 1, wxEXPAND | wxALL, 5);
  top->Add(row, 1, wxEXPAND | wxALL, 5);

  auto* localBox = new wxStaticBoxSizer(wxVERTICAL, panel, catalogTr("Local"));
  local_ = new wxListCtrl(localBox->GetStaticBox(), kLocalListId, wxDefaultPosition,
                          scaledSize(550, 120), wxLC_REPORT | wxBORDER_SUNKEN);
  local_->InsertColumn(0, catalogTr("Name"), wxLIST_FORMAT_LEFT, 200);
  local_->InsertColumn(1, catalogTr("Version"), wxLIST_FORMAT_LEFT, 50);
  local_->InsertColumn(2, catalogTr("Author"), wxLIST_FORMAT_LEFT, 200);
  localBox->Add(local_, 1, wxEXPAND | wxALL, 5);
  top->Add(localBox, 1, wxEXPAND | wxALL, 5);

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  setRemote_ = new KButton(panel, kSetRemoteId, catalogTr("Set remote catalog"), false);
  getRemote_ = new KButton(panel, kGetRemoteId, catalogTr("Get remote catalog"), false);
  download_ = new KButton(panel, kDownloadId, catalogTr("Download"), false);
  remove_ = new KButton(panel, kRemoveId, catalogTr("Remove"), false);
  for (KButton* button : {setRemote_, getRemote_, download_, remove_}) {
    buttons->Add(button, 0, wxALL, 5);
  }
  top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
  panel->SetSizer(top);
  auto* whole = new wxBoxSizer(wxVERTICAL);
  whole->Add(panel, 1, wxEXPAND);
  SetSizer(whole);

  status_ = CreateStatusBar(2, wxSTB_SIZEGRIP);
  applySkinWindowBackground(status_);
  download_->Enable(false);
  remove_->Enable(false);
  updateGetButton();

  restoreWindowGeometry(this);
  Layout();
  refreshLists();
  if (Factory::exists()) Factory::instance()->addListener(this);
}

CatalogGUI::~CatalogGUI() {
  if (Factory::exists()) Factory::instance()->removeListener(this);
  saveWindowGeometry(this);
}

std::vector<CatalogEntry>& CatalogGUI::localEntries() const {
  return GroupFactory::instance()->getCatalogEntries();
}

void CatalogGUI::updateGetButton() { getRemote_->Enable(!catalogURL().empty()); }

void CatalogGUI::setStatus(const std::string& text) {
  status_->SetStatusText(wxString::FromUTF8(text), 0);
}

std::string CatalogGUI::statusText() const { return status_->GetStatusText(0).utf8_string(); }
std::string CatalogGUI::detailsText() const { return details_->GetLabel().utf8_string(); }

void CatalogGUI::showError(const std::string& text) {
  logError(text);
  if (CatalogUI* ui = catalogUI()) ui->showMessage(text, true);
}

void CatalogGUI::showInformation(const std::string& text) {
  logInfo(text);
  if (CatalogUI* ui = catalogUI()) ui->showMessage(text, false);
}

void CatalogGUI::classify() {
  updates_.clear();
  added_.clear();
  CatalogSerializer serializer;
  serializer.compare(localEntries(), remoteEntries_, updates_, added_);
}

void CatalogGUI::fillList(wxListCtrl* list, const std::vector<CatalogEntry>& entries, long base,
                          bool withAuthor) {
  for (size_t k = 0; k < entries.size(); ++k) {
    const CatalogEntry& e = entries[k];
    const long row = list->InsertItem(long(k), wxString::FromUTF8(e.name));
    char version[32];
    std::snprintf(version, sizeof version, "%u.%u", e.versionMajor, e.versionMinor);
    list->SetItem(row, 1, version);
    list->SetItemData(row, base + long(k));
    if (withAuthor) list->SetItem(row, 2, wxString::FromUTF8(e.author));
  }
}

void CatalogGUI::refreshLists() {
  classify();
  remote_->DeleteAllItems();
  local_->DeleteAllItems();
  fillList(remote_, added_, 0, false);
  fillList(remote_, updates_, kUpdateBase, false);
  fillList(local_, localEntries(), 0, true);
  download_->Enable(false);
  remove_->Enable(false);
  Refresh();
  Update();
}

void CatalogGUI::entriesAdded(const std::vector<ZimbleInfo>& records) {
  if (busy_) return;
  if (std::none_of(records.begin(), records.end(), [](const ZimbleInfo& r) { return r.kind != 0; }))
    return;
  refreshLists();
}

void CatalogGUI::entriesRemoved(const std::vector<ZimbleInfo>& records) { entriesAdded(records); }

const CatalogEntry* CatalogGUI::remoteEntryOf(long data) const {
  if (data < kUpdateBase) {
    return data >= 0 && size_t(data) < added_.size() ? &added_[size_t(data)] : nullptr;
  }
  const size_t k = size_t(data - kUpdateBase);
  return k < updates_.size() ? &updates_[k] : nullptr;
}

void CatalogGUI::showDetails(const CatalogEntry& e) {
  details_->SetLabel(
      wxString::FromUTF8(e.name + "\nBy " + e.author + " <" + e.email + ">\n\n" + e.description));
}

void CatalogGUI::OnItemSelected(wxListEvent& event) {
  if (event.GetId() == kLocalListId) {
    remove_->Enable(true);
    return;
  }
  const long row = remote_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
  if (row == -1) return;
  download_->Enable(true);
  if (const CatalogEntry* e = remoteEntryOf(long(remote_->GetItemData(row)))) showDetails(*e);
  remove_->Enable(false);
}

void CatalogGUI::OnItemDeselected(wxListEvent& event) {
  if (event.GetId() == kLocalListId) {
    if (local_->GetSelectedItemCount() == 0) remove_->Enable(false);
    return;
  }
  if (remote_->GetSelectedItemCount() == 0) {
    download_->Enable(false);
    details_->SetLabel(wxString());
  }
}

void CatalogGUI::OnSize(wxSizeEvent& event) {
  const int rw = remote_->GetClientSize().GetWidth();
  remote_->SetColumnWidth(0, int(rw * 0.6));
  remote_->SetColumnWidth(1, int(rw * 0.4));
  const int lw = local_->GetClientSize().GetWidth();
  local_->SetColumnWidth(0, int(lw * 4 / 9.0));
  local_->SetColumnWidth(1, int(lw / 9.0));
  local_->SetColumnWidth(2, int(lw * 4 / 9.0));
  event.Skip();
}

void CatalogGUI::OnHide(wxCommandEvent&) { Hide(); }

void CatalogGUI::OnShow(wxShowEvent& event) {
  // The address may have changed in the settings while the window was hidden.
  if (event.IsShown()) {
    updateGetButton();
    Layout();
  }
  event.Skip();
}

void CatalogGUI::fetchRemoteCatalog() {
  setStatus("Fetching remote catalog");
  const std::string url = catalogURL();
  const size_t slash = url.rfind('/');
  catalogBaseUrl_ = (slash == std::string::npos ? url : url.substr(0, slash)) + "/";
  updates_.clear();
  added_.clear();
  remoteEntries_.clear();
  try {
    if (url.empty()) throw CatalogException("No catalog address is set");
    CatalogSerializer serializer;
    serializer.load(url, remoteEntries_, true);
    serializer.compare(localEntries(), remoteEntries_, updates_, added_);
  } catch (const std::exception& e) {
    remoteEntries_.clear();
    showError(e.what());
    setStatus("");
    return;
  }
  setStatus("Remote catalog fetched");
  if (updates_.empty() && added_.empty()) showInformation("Everything is up to date");
}

void CatalogGUI::OnGetRemoteCatalog(wxCommandEvent&) {
  fetchRemoteCatalog();
  refreshLists();
}

void CatalogGUI::OnSetRemoteCatalog(wxCommandEvent&) {
  std::string current;
  readRegistryString(settingsRoot, Catalog_URL, current);
  SelectedTextEntryDialog dialog(
      this, catalogTr("New URL (set to an empty string to use the default catalog):").utf8_string(),
      catalogTr("Change Catalog URL").utf8_string(), current);
  if (dialog.ShowModal() == wxID_OK) {
    writeRegistryString(settingsRoot, Catalog_URL, dialog.getValue());
    updateGetButton();
  }
}

std::string CatalogGUI::downloadUrlOf(const CatalogEntry& entry) const {
  if (startsWithNoCase(entry.url, "http://") || startsWithNoCase(entry.url, "https://")) {
    return entry.url;
  }
  return catalogBaseUrl_ + entry.url;
}

std::string CatalogGUI::storedFileName(const std::string& url, std::string& why) {
  const size_t slash = url.rfind('/');
  if (slash == std::string::npos) {
    why = "doDowload failed cannot find /";
    return {};
  }
  const std::string name = url.substr(slash + 1);
  const std::string low = lowered(name);
  if (name.empty() || name == "." || name.find("..") != std::string::npos ||
      name.find_first_of("\\:?#") != std::string::npos || low.find("%2f") != std::string::npos ||
      low.find("%5c") != std::string::npos || low.find("%2e%2e") != std::string::npos) {
    why = "Refused group file name: " + name;
    return {};
  }
  return name;
}

int CatalogGUI::downloadPercent(int64_t received, int64_t total) {
  if (total <= 0) return 0;
  const float percent = float(received) * 100.0f / float(total);
  return std::clamp(int(percent), 0, 100);
}

bool CatalogGUI::downloadGroup(const CatalogEntry& entry) {
  const std::string url = downloadUrlOf(entry);
  std::string why;
  const std::string name = storedFileName(url, why);
  if (name.empty()) {
    if (url.find('/') == std::string::npos) {
      logError(why);
    } else {
      showError(why);
    }
    return false;
  }
  const GroupFactoryEnvironment& env = GroupFactory::environment();
  const std::string folder = env.userFolder + "/groups";
  const std::string path = folder + "/" + name;
  CatalogUI* ui = catalogUI();
  if (fileExists(path)) {
    if (ui == nullptr || !ui->askOkCancel("Question", path + " exists, Overwrite?")) return false;
  }
  if (!isDirectory(folder) || ::access(folder.c_str(), W_OK) != 0 ||
      (fileExists(path) && ::access(path.c_str(), W_OK) != 0)) {
    showError("Unable to write local file: " + path);
    return false;
  }
  const std::string message = "Downloading: " + entry.name;
  std::unique_ptr<CatalogProgress> progress;
  const bool wantProgress = env.showProgressDialogs ? env.showProgressDialogs() : true;
  if (wantProgress && ui != nullptr) {
    progress = ui->openProgress(catalogTr("Progress").utf8_string(), message, 100, true);
  }
  DownloadRequest request;
  request.url = url;
  request.userAgent = CatalogSerializer::kUserAgent;
  request.caFile = catalogCAFile();
  if (progress) {
    CatalogProgress* bar = progress.get();
    request.progress = [bar](int64_t received, int64_t total) {
      return bar->update(downloadPercent(received, total), "");
    };
  }
  const DownloadResult result = downloadToFile(request, path);
  progress.reset();
  if (!result.ok) {
    showError("Unable to download group\n" + result.error);
    return false;
  }
  setStatus("Group downloaded");
  CatalogEntry copy = entry;
  GroupFactory::instance()->addGroupFile(path, copy);
  const long row = local_->InsertItem(local_->GetItemCount(), wxString::FromUTF8(copy.name));
  local_->SetItemData(row, row);
  return true;
}

void CatalogGUI::OnDownload(wxCommandEvent&) {
  busy_ = true;
  bool any = false;
  // Rows tried once are not tried again when the visit restarts after a success.
  std::set<long> tried;
  std::vector<long> rows = selectedRows(remote_);
  for (size_t i = 0; i < rows.size();) {
    const long data = long(remote_->GetItemData(rows[i]));
    const CatalogEntry* entry = remoteEntryOf(data);
    if (!tried.insert(data).second) {
      ++i;
      continue;
    }
    if (entry != nullptr && downloadGroup(*entry)) {
      any = true;
      download_->Enable(false);
      remote_->DeleteItem(rows[i]);
      rows = selectedRows(remote_);
      i = 0;
      continue;
    }
    ++i;
  }
  if (any) refreshLists();
  details_->SetLabel(wxString());
  busy_ = false;
}

void CatalogGUI::OnRemove(wxCommandEvent&) {
  busy_ = true;
  bool any = false;
  CatalogUI* ui = catalogUI();
  std::set<std::string> asked;
  std::vector<long> rows = selectedRows(local_);
  for (size_t i = 0; i < rows.size();) {
    const long row = rows[i];
    std::vector<CatalogEntry>& entries = localEntries();
    if (row < 0 || size_t(row) >= entries.size()) {
      ++i;
      continue;
    }
    const CatalogEntry entry = entries[size_t(row)];
    // A group declined or not deleted is not asked for again when the visit restarts.
    if (!asked.insert(entry.url).second) {
      ++i;
      continue;
    }
    if (ui == nullptr || !ui->askOkCancel("Confirm", "Delete this group?: " + entry.name)) {
      ++i;
      continue;
    }
    // The stored path as it is: it names the file on this system.
    if (fileDelete(entry.url)) {
      local_->DeleteItem(row);
      GroupFactory::instance()->removeGroupFile(entry.url);
      any = true;
      rows = selectedRows(local_);
      i = 0;
      continue;
    }
    showError("Unable to delete file: " + entry.url);
    ++i;
  }
  busy_ = false;
  if (any) refreshLists();
}

}  // namespace korvane
