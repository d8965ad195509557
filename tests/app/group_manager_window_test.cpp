// The Group Manager as the program installs it on a real main window under the private X
// server, driven with xdotool: the Tools menu item opens it, its "Get remote catalog" button
// fetches from a loopback HTTPS server, the close box hides it, and the menu shows the same
// window again with the same lists.

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/menu.h>

#include <filesystem>
#include <string>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "dialogs/catalog_gui.h"
#include "main_window_fixture.h"
#include "registry/group_factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/registry/catalog_support.h"
#include "tests/support/catalog_server.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;
using korvane::CatalogGUI;
using korvane::ToolWindowKind;

class GroupManagerWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    if (IsSkipped()) return;
    if (shell("command -v xdotool >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xdotool");
    server = testenv::CatalogServer::get();
    if (server == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("python3 and openssl") << "no HTTPS server";
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      env.unset(name);
    }
    korvane::writeRegistryString(korvane::settingsRoot, korvane::Catalog_URL, server->catalogUrl());
    korvane::writeRegistryString(korvane::settingsRoot, korvane::Catalog_CAFile, server->caFile());
    fs::create_directories(dir / "user/groups");
    korvane::cattest::writeGroupFile(dir / "user/groups/Lead.zgrp", "Lead", "com.x.lead", "1.0");
    korvane::GroupFactoryEnvironment genv;
    genv.userFolder = dir / "user";
    genv.cacheFolder = dir.str();
    genv.showProgressDialogs = [] { return false; };
    korvane::GroupFactory::setEnvironment(genv);
    korvane::GroupFactory::destroy();
    korvane::setCatalogUI(&ui);
    korvane::installProgramWindowParts();
  }
  void TearDown() override {
    MainWindowFixture::TearDown();
    korvane::setCatalogUI(nullptr);
    korvane::GroupFactory::destroy();
    korvane::GroupFactory::setEnvironment({});
  }
  // Tools, down to "Group Manager" over the enabled items before it, Return.
  void chooseFromToolsMenu() {
    wxMenuBar* bar = window->GetMenuBar();
    std::string list = "alt+t";
    for (int id : {korvane::kCmdMediaPool, korvane::kCmdParameterPool, korvane::kCmdPalette}) {
      if (bar->IsEnabled(id)) list += " Down";
    }
    focusFrame();
    keys(list + " Return");
  }
  static void clickAt(wxWindow* w) {
    const wxPoint at = w->GetScreenPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2);
    ASSERT_EQ(shell("xdotool mousemove --sync " + std::to_string(at.x) + " " +
                    std::to_string(at.y) + " click 1"),
              0);
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  testenv::CatalogServer* server = nullptr;
  korvane::cattest::ScriptedCatalogUI ui;
};

TEST_F(GroupManagerWindowTest, MenuOpensFetchCloseBoxHidesAndTheMenuShowsItAgain) {
  open();
  auto* gui = dynamic_cast<CatalogGUI*>(window->getToolWindow(ToolWindowKind::GroupManager));
  ASSERT_NE(gui, nullptr);
  EXPECT_TRUE(window->GetMenuBar()->IsEnabled(korvane::kCmdGroupManager));
  EXPECT_FALSE(gui->IsShown());

  chooseFromToolsMenu();
  ASSERT_TRUE(x->pumpUntil([&] { return gui->IsShown(); }, 3000)) << "the menu did not open it";
  EXPECT_EQ(gui->localList()->GetItemCount(), 1);
  x->pump(200);

  wxWindow* get = gui->FindWindow(CatalogGUI::kGetRemoteId);
  ASSERT_NE(get, nullptr);
  ASSERT_TRUE(get->IsEnabled());
  // Laid out: the four buttons sit inside the window, at their labels' size.
  for (int button : {CatalogGUI::kSetRemoteId, CatalogGUI::kGetRemoteId, CatalogGUI::kDownloadId,
                     CatalogGUI::kRemoveId}) {
    const wxRect r(gui->FindWindow(button)->GetScreenPosition(),
                   gui->FindWindow(button)->GetSize());
    EXPECT_GT(r.width, 20) << button;
    EXPECT_TRUE(wxRect(gui->GetScreenPosition(), gui->GetSize()).Contains(r)) << button;
  }
  const std::string managerId = testenv::windowIdTitled("^Group Manager$");
  ASSERT_FALSE(managerId.empty());
  // No window manager stacks the windows: bring the manager above the main window.
  shell("xdotool windowraise " + managerId + " >/dev/null 2>&1");
  x->pump(200);
  clickAt(get);
  ASSERT_TRUE(x->pumpUntil([&] { return gui->remoteList()->GetItemCount() > 0; }, 10000))
      << "no rows after the click; errors: " << (ui.errors.empty() ? "" : ui.errors[0]);
  EXPECT_EQ(gui->remoteList()->GetItemText(0).utf8_string(), "Lead");  // the update on top
  EXPECT_EQ(gui->statusText(), "Remote catalog fetched");
  const int remoteRows = gui->remoteList()->GetItemCount();

  const std::string id = testenv::windowIdTitled("^Group Manager$");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(testenv::closeWindowLikeTheUser(id));
  ASSERT_TRUE(x->pumpUntil([&] { return !gui->IsShown(); }, 3000))
      << "the close box did not hide it";

  chooseFromToolsMenu();
  ASSERT_TRUE(x->pumpUntil([&] { return gui->IsShown(); }, 3000));
  EXPECT_EQ(window->getToolWindow(ToolWindowKind::GroupManager), gui);
  EXPECT_EQ(gui->remoteList()->GetItemCount(), remoteRows);
  EXPECT_EQ(gui->localList()->GetItemCount(), 1);
}

}  // namespace
}  // namespace apptest
