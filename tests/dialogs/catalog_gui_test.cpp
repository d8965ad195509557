// The Group Manager against a loopback HTTPS server: the fetched catalogue sorted into updates
// and new groups beside the installed ones, downloads installed through the group factory, the
// overwrite question, failed, cancelled and refused downloads leaving no file, catalogue errors
// shown, and removal with confirmation.

#include "dialogs/catalog_gui.h"

#include <gtest/gtest.h>
#include <wx/listctrl.h>

#include <filesystem>

#include "registry/group_factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/registry/catalog_support.h"
#include "tests/support/catalog_server.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using cattest::readText;
using cattest::writeGroupFile;

TEST(CatalogGUIRules, DownloadUrlsFileNamesAndPercent) {
  struct Name {
    const char* url;
    const char* stored;  // "" when refused
  };
  const Name names[] = {
      {"https://h/a/Bass.zgrp", "Bass.zgrp"},
      {"https://h/a/Bass%20Line.zgrp", "Bass%20Line.zgrp"},
      {"https://h/a/..", ""},
      {"https://h/a/x..zgrp", ""},
      {"https://h/a/..%2F..%2Fevil.zgrp", ""},
      {"https://h/a/%2e%2e", ""},
      {"https://h/a/Bass.zgrp?x=1", ""},
      {"https://h/a/C:Bass.zgrp", ""},
      {"https://h/a/", ""},
      {"Bass.zgrp", ""},
  };
  for (const Name& n : names) {
    std::string why;
    EXPECT_EQ(CatalogGUI::storedFileName(n.url, why), n.stored) << n.url;
    if (n.stored[0] == '\0') {
      EXPECT_FALSE(why.empty()) << n.url;
    }
  }
  EXPECT_EQ(CatalogGUI::downloadPercent(500, 0), 0);
  EXPECT_EQ(CatalogGUI::downloadPercent(1, 3), 33);
  EXPECT_EQ(CatalogGUI::downloadPercent(3, 3), 100);
}

class CatalogGUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    server = testenv::CatalogServer::get();
    if (server == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("python3 and openssl") << "no HTTPS server";
    env.set("XDG_CONFIG_HOME", dir / "config");
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env.unset(name);
    }
    fs::create_directories(dir / "config");
    fs::create_directories(dir / "user/groups");
    fs::create_directories(dir / "cache");
    writeRegistryString(settingsRoot, Catalog_URL, server->catalogUrl());
    writeRegistryString(settingsRoot, Catalog_CAFile, server->caFile());
    writeGroupFile(dir / "user/groups/Lead.zgrp", "Lead", "com.x.lead", "1.0");
    writeGroupFile(dir / "user/groups/Same.zgrp", "Same", "com.x.same", "3.0");
    GroupFactoryEnvironment genv;
    genv.userFolder = dir / "user";
    genv.cacheFolder = dir / "cache";
    genv.showProgressDialogs = [] { return true; };
    GroupFactory::setEnvironment(genv);
    GroupFactory::destroy();
    setCatalogUI(&ui);
    gui = new CatalogGUI(nullptr, wxDefaultPosition, wxSize(700, 600));
    ui = cattest::ScriptedCatalogUI();  // forget the factory's first scan
  }
  void TearDown() override {
    if (gui != nullptr) gui->Destroy();
    wxTheApp->ProcessPendingEvents();
    setCatalogUI(nullptr);
    GroupFactory::destroy();
    GroupFactory::setEnvironment({});
  }
  void click(int id) {
    wxCommandEvent event(wxEVT_MENU, id);
    gui->GetEventHandler()->ProcessEvent(event);
  }
  static std::vector<std::string> rows(wxListCtrl* list, int column = 0) {
    std::vector<std::string> out;
    for (long r = 0; r < list->GetItemCount(); ++r) {
      out.push_back(list->GetItemText(r, column).utf8_string());
    }
    return out;
  }
  static void select(wxListCtrl* list, const std::vector<std::string>& names) {
    for (long r = 0; r < list->GetItemCount(); ++r) {
      const bool on =
          std::find(names.begin(), names.end(), list->GetItemText(r).utf8_string()) != names.end();
      list->SetItemState(r, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
  }
  void fetch() {
    click(CatalogGUI::kGetRemoteId);
    ASSERT_TRUE(ui.errors.empty()) << ui.errors[0];
  }
  // The names in the user's groups folder.
  std::vector<std::string> groupFolderFiles() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir / "user/groups")) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  testenv::CatalogServer* server = nullptr;
  cattest::ScriptedCatalogUI ui;
  CatalogGUI* gui = nullptr;
};

TEST_F(CatalogGUITest, FetchListsUpdatesAboveNewGroupsBesideTheInstalledOnes) {
  EXPECT_EQ(gui->GetTitle(), "Group Manager");
  EXPECT_EQ(gui->GetName(), "CatalogGUI");
  EXPECT_EQ(rows(gui->localList()), (std::vector<std::string>{"Lead", "Same"}));
  EXPECT_EQ(rows(gui->localList(), 2), (std::vector<std::string>{"Tester", "Tester"}));
  EXPECT_EQ(gui->remoteList()->GetItemCount(), 0);
  ASSERT_NO_FATAL_FAILURE(fetch());
  EXPECT_EQ(rows(gui->remoteList()),
            (std::vector<std::string>{"Lead", "Bass", "Gone", "Slow", "Dots", "Slash", "Query"}));
  EXPECT_EQ(rows(gui->remoteList(), 1)[0], "2.0");
  EXPECT_EQ(gui->remoteList()->GetItemData(0), CatalogGUI::kUpdateBase);
  EXPECT_EQ(gui->remoteList()->GetItemData(1), 0);
  EXPECT_EQ(gui->statusText(), "Remote catalog fetched");
  EXPECT_EQ(gui->catalogBaseUrl(), server->url("/catalog/0.1207/"));
  EXPECT_TRUE(ui.infos.empty());
  // Absolute only with the scheme in front; "https://" further in is part of a relative url.
  CatalogEntry inner;
  inner.url = "mirror/https://elsewhere/Bass.zgrp";
  EXPECT_EQ(gui->downloadUrlOf(inner), server->url("/catalog/0.1207/") + inner.url);
  inner.url = "HTTPS://elsewhere/Bass.zgrp";
  EXPECT_EQ(gui->downloadUrlOf(inner), inner.url);

  wxListEvent selected(wxEVT_LIST_ITEM_SELECTED, CatalogGUI::kRemoteListId);
  select(gui->remoteList(), {"Bass"});
  gui->OnItemSelected(selected);
  EXPECT_EQ(gui->detailsText(), "Bass\nBy A <a@example.org>\n\nAbout Bass");
  EXPECT_TRUE(gui->FindWindow(CatalogGUI::kDownloadId)->IsEnabled());
}

TEST_F(CatalogGUITest, DownloadsInstallAndAskBeforeOverwriting) {
  ASSERT_NO_FATAL_FAILURE(fetch());
  // A relative url comes from the catalogue's folder and lands in the user's groups folder.
  select(gui->remoteList(), {"Bass"});
  click(CatalogGUI::kDownloadId);
  EXPECT_TRUE(ui.errors.empty());
  EXPECT_NE(readText(dir / "user/groups/Bass.zgrp").find("com.x.bass"), std::string::npos);
  EXPECT_EQ(rows(gui->localList()), (std::vector<std::string>{"Lead", "Same", "Bass"}));
  EXPECT_EQ(GroupFactory::instance()->getCatalogEntries().back().url,
            dir / "user/groups/Bass.zgrp");
  EXPECT_EQ(gui->statusText(), "Group downloaded");
  EXPECT_EQ(ui.titles, std::vector<std::string>{"Progress"});

  // The update has the installed file's name: declined, the old file stays.
  const std::string lead = dir / "user/groups/Lead.zgrp";
  const std::string oldLead = readText(lead);
  select(gui->remoteList(), {"Lead"});
  ui.answer = false;
  click(CatalogGUI::kDownloadId);
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0], "Question: " + lead + " exists, Overwrite?");
  EXPECT_EQ(readText(lead), oldLead);
  EXPECT_EQ(rows(gui->remoteList())[0], "Lead");
  ui.answer = true;
  select(gui->remoteList(), {"Lead"});
  click(CatalogGUI::kDownloadId);
  EXPECT_NE(readText(lead).find("version=\"2.0\""), std::string::npos);
  EXPECT_EQ(rows(gui->localList()), (std::vector<std::string>{"Same", "Bass", "Lead"}));
  EXPECT_EQ(rows(gui->localList(), 1).back(), "2.0");
  EXPECT_EQ(rows(gui->remoteList()),
            (std::vector<std::string>{"Gone", "Slow", "Dots", "Slash", "Query"}));
  EXPECT_TRUE(cattest::wellFormed(dir / "cache/groups.cache"));
}

TEST_F(CatalogGUITest, FailedCancelledAndRefusedDownloadsLeaveNoFile) {
  ASSERT_NO_FATAL_FAILURE(fetch());
  const std::vector<std::string> before = groupFolderFiles();
  struct Case {
    const char* row;
    const char* box;
  };
  const Case cases[] = {
      {"Gone", "Unable to download group\n"},  // 404
      {"Slow", "Unable to download group\n"},  // cancelled from the progress window
      {"Dots", "Refused group file name: .."},
      {"Slash", "Refused group file name: ..%2F..%2Fevil.zgrp"},
      {"Query", "Refused group file name: Query.zgrp?x=1"},
  };
  ui.cancelAfter = 3;
  for (const Case& c : cases) {
    ui.errors.clear();
    ui.updates = 0;
    select(gui->remoteList(), {c.row});
    click(CatalogGUI::kDownloadId);
    ASSERT_EQ(ui.errors.size(), 1u) << c.row;
    EXPECT_EQ(ui.errors[0].rfind(c.box, 0), 0u) << c.row << ": " << ui.errors[0];
    EXPECT_EQ(groupFolderFiles(), before) << c.row;
    EXPECT_NE(std::find(rows(gui->remoteList()).begin(), rows(gui->remoteList()).end(), c.row),
              rows(gui->remoteList()).end());
  }
  EXPECT_FALSE(fs::exists(dir / "evil.zgrp"));
  EXPECT_FALSE(fs::exists(dir / "user/evil.zgrp"));
}

TEST_F(CatalogGUITest, CatalogueErrorsAreShownAndAnEmptyOneIsUpToDate) {
  struct Case {
    const char* path;
    bool error;
    const char* text;
  };
  const Case cases[] = {
      {"/missing/catalog.xml", true, ""},
      {"/broken/catalog.xml", true, "The catalog could not be read"},
      {"/empty/catalog.xml", false, "Everything is up to date"},
  };
  for (const Case& c : cases) {
    ui.errors.clear();
    ui.infos.clear();
    writeRegistryString(settingsRoot, Catalog_URL, server->url(c.path));
    click(CatalogGUI::kGetRemoteId);
    EXPECT_EQ(gui->remoteList()->GetItemCount(), 0) << c.path;
    const std::vector<std::string>& shown = c.error ? ui.errors : ui.infos;
    ASSERT_EQ(shown.size(), 1u) << c.path;
    EXPECT_NE(shown[0].find(c.text), std::string::npos) << c.path << ": " << shown[0];
    if (c.error) {
      EXPECT_EQ(gui->statusText(), "") << c.path;
    }
  }
  EXPECT_NE(ui.errors.size() + ui.infos.size(), 0u);
  // No address at all (and no default host in this build): the button waits for one.
  writeRegistryString(settingsRoot, Catalog_URL, "");
  gui->Show();
  EXPECT_FALSE(gui->FindWindow(CatalogGUI::kGetRemoteId)->IsEnabled());
  gui->Hide();
}

TEST_F(CatalogGUITest, RemoveAsksForEachSelectedGroup) {
  select(gui->localList(), {"Lead", "Same"});
  ui.answers = {false, true};
  click(CatalogGUI::kRemoveId);
  EXPECT_EQ(ui.questions, (std::vector<std::string>{"Confirm: Delete this group?: Lead",
                                                    "Confirm: Delete this group?: Same"}));
  EXPECT_TRUE(fs::exists(dir / "user/groups/Lead.zgrp"));
  EXPECT_FALSE(fs::exists(dir / "user/groups/Same.zgrp"));
  EXPECT_EQ(rows(gui->localList()), std::vector<std::string>{"Lead"});
  EXPECT_EQ(readText(dir / "cache/groups.cache").find("com.x.same"), std::string::npos);
}

}  // namespace
}  // namespace korvane
