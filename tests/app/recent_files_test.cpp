// The recent-files list: its order rules, its submenu and its stored values.

#include "app/recent_files.h"

#include <gtest/gtest.h>
#include <wx/defs.h>
#include <wx/menu.h>

#include <string>
#include <vector>

#include "main_test_env.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace korvane {
namespace {

// Reads the settings directly instead of through RecentFiles, so a test can check what save()
// wrote without relying on load().
std::vector<std::string> stored() {
  std::vector<std::string> list;
  readRegistryStringList(settingsRoot, recentFilesBaseName, list);
  return list;
}

// Distinct numbers give distinct paths, for example 3 gives "/boards/b3.zimble", so the tests can
// describe lists as plain integers.
std::string name(int i) { return "/boards/b" + std::to_string(i) + ".zimble"; }

class RecentFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    apptest::privateHome();
    // Each test starts from an empty stored list, so entries saved by one test cannot show up in
    // the next.
    writeRegistryStringList(settingsRoot, recentFilesBaseName, {});
  }
};

TEST_F(RecentFilesTest, AddKeepsOneEntryPerPathMostRecentFirst) {
  struct Case {
    const char* what;
    std::vector<int> opened;
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"same file twice", {1, 2, 1}, {1, 2}},
      {"tenth distinct file drops the oldest",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
       {10, 9, 8, 7, 6, 5, 4, 3, 2}},
      {"re-opening the fifth entry", {9, 8, 7, 6, 5, 4, 3, 2, 1, 5}, {5, 1, 2, 3, 4, 6, 7, 8, 9}},
      {"re-opening the last entry of a full list",
       {9, 8, 7, 6, 5, 4, 3, 2, 1, 9},
       {9, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    // A fresh object per row starts empty because nothing here calls load(), so rows cannot affect
    // each other.
    RecentFiles recent(9, wxID_FILE1);
    for (int i : c.opened) recent.add(name(i));
    std::vector<std::string> expected;
    for (int i : c.expected) expected.push_back(name(i));
    // Comparing whole vectors checks order and length together. In the third row the list is 1 to
    // 9 before 5 is re-opened; 5 moves to the front and 9 must stay, since a repeat frees its own
    // slot.
    EXPECT_EQ(recent.files(), expected) << c.what;
  }
}

TEST_F(RecentFilesTest, LetterCaseMakesADifferentPathAndEmptyPathsAreIgnored) {
  RecentFiles recent(9, wxID_FILE1);
  recent.add("/b/A.zimble");
  recent.add("/b/a.zimble");
  recent.add("");
  EXPECT_EQ(recent.files(), (std::vector<std::string>{"/b/a.zimble", "/b/A.zimble"}));
  EXPECT_EQ(recent.entry(1), "/b/A.zimble");
  // Two entries exist, so index 2 is just past the end and 12 is past the capacity as well; both
  // give an empty string.
  EXPECT_EQ(recent.entry(2), "");
  EXPECT_EQ(recent.entry(12), "");
  // Ids map to positions by their offset from the base id. With capacity 9 the range is wxID_FILE1
  // to wxID_FILE1 + 8, so the ids on either side of it give -1.
  EXPECT_EQ(recent.indexOfId(wxID_FILE1 + 1), 1);
  EXPECT_EQ(recent.indexOfId(wxID_FILE1 + 9), -1);
  EXPECT_EQ(recent.indexOfId(wxID_FILE1 - 1), -1);
}

TEST_F(RecentFilesTest, SavedListSurvivesANewObject) {
  {
    RecentFiles recent(9, wxID_FILE1);
    for (int i = 1; i <= 3; ++i) recent.add(name(i));
    ASSERT_TRUE(recent.save());
  }
  // The stored order is most recent first, the same as in memory. Loading must keep it: passing
  // the stored values through add() one by one would reverse the list.
  EXPECT_EQ(stored(), (std::vector<std::string>{name(3), name(2), name(1)}));
  RecentFiles again(9, wxID_FILE1);
  again.load();
  EXPECT_EQ(again.files(), (std::vector<std::string>{name(3), name(2), name(1)}));
}

TEST_F(RecentFilesTest, SavingAnEmptyListDeletesEveryStoredPositionAndStaysEmpty) {
  RecentFiles recent(9, wxID_FILE1);
  for (int i = 1; i <= 9; ++i) recent.add(name(i));
  ASSERT_TRUE(recent.save());
  ASSERT_EQ(stored().size(), 9u);
  // A stray value past the list from an older run goes too.
  writeRegistryString(settingsRoot, "file10", "/old.zimble");

  recent.clear();
  ASSERT_TRUE(recent.save());
  EXPECT_TRUE(recent.files().empty());
  // Looks up each position by its own name, so a value left behind is noticed wherever it sits.
  for (int i = 1; i <= 9; ++i) {
    std::string value = "unchanged";
    EXPECT_FALSE(readRegistryString(settingsRoot, "file" + std::to_string(i), value)) << i;
  }
  // A later addition is the only entry: no empty entries behind it.
  recent.add(name(1));
  ASSERT_TRUE(recent.save());
  EXPECT_EQ(recent.files(), std::vector<std::string>{name(1)});
  EXPECT_EQ(stored(), std::vector<std::string>{name(1)});
}

TEST_F(RecentFilesTest, LoadTakesAtMostCapacityEntries) {
  std::vector<std::string> many;
  for (int i = 1; i <= 12; ++i) many.push_back(name(i));
  writeRegistryStringList(settingsRoot, recentFilesBaseName, many);
  RecentFiles recent(9, wxID_FILE1);
  recent.load();
  // Twelve paths are stored and the first nine are kept, so b10 to b12, the oldest, are left out.
  ASSERT_EQ(recent.size(), 9u);
  EXPECT_EQ(recent.entry(0), name(1));
  EXPECT_EQ(recent.entry(8), name(9));
}

TEST_F(RecentFilesTest, SubmenuShowsTheListAndKeepsItsOtherItems) {
  APP_NEED_X(session);
  (void)session;
  wxMenu menu;
  menu.Append(wxID_CLEAR, "Clear File History");
  RecentFiles recent(9, wxID_FILE1);
  // The menu is attached once, before any add(); later changes to the list must reach it without
  // another call. It is declared before the list and so outlives it.
  recent.setMenu(&menu);
  recent.add("/b/R&B.zimble");
  for (int i = 1; i <= 10; ++i) recent.add(name(i));

  // Eleven additions leave nine files, b10 down to b2, plus the clear item.
  ASSERT_EQ(menu.GetMenuItemCount(), 10u);
  EXPECT_NE(menu.FindChildItem(wxID_CLEAR), nullptr);
  for (int i = 0; i < 9; ++i) {
    wxMenuItem* item = menu.FindChildItem(wxID_FILE1 + i);
    ASSERT_NE(item, nullptr) << i;
    EXPECT_EQ(std::string(item->GetItemLabelText().utf8_str()), recent.entry(size_t(i)));
    EXPECT_TRUE(item->GetHelp().empty());
  }
  EXPECT_EQ(menu.FindChildItem(wxID_FILE1 + 9), nullptr);

  // A label with "&" shows the path itself.
  recent.add("/b/R&B.zimble");
  // GetItemLabelText() strips mnemonic markers, so the full path comes back only if its "&" was
  // escaped in the label.
  EXPECT_EQ(std::string(menu.FindChildItem(wxID_FILE1)->GetItemLabelText().utf8_str()),
            "/b/R&B.zimble");

  recent.clear();
  EXPECT_EQ(menu.GetMenuItemCount(), 1u);
  EXPECT_NE(menu.FindChildItem(wxID_CLEAR), nullptr);

  writeRegistryStringList(settingsRoot, recentFilesBaseName, {name(1), name(2)});
  recent.load();
  // Loading also rebuilds the submenu: two file items plus the clear item.
  EXPECT_EQ(menu.GetMenuItemCount(), 3u);
  EXPECT_NE(menu.FindChildItem(wxID_FILE1 + 1), nullptr);
}

}  // namespace
}  // namespace korvane
