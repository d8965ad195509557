#pragma once
// The Group Manager: fetches the remote group catalogue, lists its new groups and the newer
// versions of installed ones beside every installed group (the group factory's own list),
// downloads groups into the user's "groups" folder, removes installed group files and sets the
// catalogue's address ("Catalog.URL"; empty: the build's default, none when that is empty too,
// and "Get remote catalog" is then disabled). Message boxes, questions and progress windows
// come through the installed CatalogUI (registry/catalog.h). GUI thread only; transfers block
// it, a download's progress window can cancel.

#include <wx/frame.h>

#include <string>
#include <vector>

#include "registry/catalog.h"
#include "registry/factory.h"
#include "widgets/tool_frames.h"

class wxListCtrl;
class wxListEvent;
class wxStatusBar;

namespace korvane {

class KButton;
class StaticText;

// The catalogue address in force: "Catalog.URL", else the build's default (empty when the build
// names no catalogue host).
std::string catalogURL();

class CatalogGUI : public HideOnCloseFrame, public FactoryListener {
 public:
  enum {
    kLocalListId = 1002,
    kRemoteListId = 1003,
    kHideId = 1004,
    kDownloadId = 1005,
    kRemoveId = 1006,
    kDownloadAlsoId = 1007,
    kGetRemoteId = 1008,
    kSetRemoteId = 1009,
  };
  static constexpr long kUpdateBase = 10000;

  CatalogGUI(wxWindow* parent, const wxPoint& pos, const wxSize& size);
  ~CatalogGUI() override;

  // FactoryListener
  void entriesAdded(const std::vector<ZimbleInfo>& records) override;
  void entriesRemoved(const std::vector<ZimbleInfo>& records) override;

  void refreshLists();
  void fetchRemoteCatalog();
  bool downloadGroup(const CatalogEntry& entry);
  // The URL a catalogue entry is downloaded from.
  std::string downloadUrlOf(const CatalogEntry& entry) const;
  // The file name a download URL is stored under, or empty (with the reason in why) when it is
  // not a plain file name.
  static std::string storedFileName(const std::string& url, std::string& why);
  // The bar's percentage for received of total bytes (0 while the total is unknown).
  static int downloadPercent(int64_t received, int64_t total);

  // Read access for the window's users and tests.
  wxListCtrl* remoteList() const { return remote_; }
  wxListCtrl* localList() const { return local_; }
  std::string detailsText() const;
  std::string statusText() const;
  const std::vector<CatalogEntry>& updates() const { return updates_; }
  const std::vector<CatalogEntry>& added() const { return added_; }
  const std::string& catalogBaseUrl() const { return catalogBaseUrl_; }

  void OnItemSelected(wxListEvent& event);
  void OnItemDeselected(wxListEvent& event);
  void OnHide(wxCommandEvent& event);
  void OnDownload(wxCommandEvent& event);
  void OnRemove(wxCommandEvent& event);
  void OnGetRemoteCatalog(wxCommandEvent& event);
  void OnSetRemoteCatalog(wxCommandEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnShow(wxShowEvent& event);

 private:
  void fillList(wxListCtrl* list, const std::vector<CatalogEntry>& entries, long base,
                bool withAuthor);
  void showDetails(const CatalogEntry& entry);
  void classify();
  void updateGetButton();
  void setStatus(const std::string& text);
  void showError(const std::string& text);
  void showInformation(const std::string& text);
  const CatalogEntry* remoteEntryOf(long data) const;
  std::vector<CatalogEntry>& localEntries() const;

  wxListCtrl* remote_ = nullptr;
  wxListCtrl* local_ = nullptr;
  StaticText* details_ = nullptr;
  KButton* download_ = nullptr;
  KButton* remove_ = nullptr;
  KButton* getRemote_ = nullptr;
  KButton* setRemote_ = nullptr;
  wxStatusBar* status_ = nullptr;

  std::string catalogBaseUrl_;
  std::vector<CatalogEntry> updates_;
  std::vector<CatalogEntry> added_;
  std::vector<CatalogEntry> remoteEntries_;
  bool busy_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
