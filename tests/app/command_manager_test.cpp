// The accelerator table of the main window.

#include "app/command_manager.h"

#include <gtest/gtest.h>
#include <wx/defs.h>

#include <set>
#include <utility>

namespace korvane {
namespace {

// Checks the default accelerator entries that CommandManager holds: their number and order, the
// command each listed key sends, and that rebuilding from unchanged entries keeps the same wx
// table. The tests reach the manager through cm(), which dereferences the shared instance, and
// fill nothing beforehand, so they rely on instance() giving a manager with its defaults in place.
// TearDown destroys that instance, so a test's changes do not reach the next one.
class CommandManagerTest : public ::testing::Test {
 protected:
  void TearDown() override { CommandManager::destroy(); }
  CommandManager& cm() { return *CommandManager::instance(); }
};

TEST_F(CommandManagerTest, HoldsTheFortyCommandsInNameOrder) {
  const auto& entries = cm().getEntries();
  // Both sizes are asserted before the loop, because it indexes the table with a slot counted over
  // the entries.
  ASSERT_EQ(entries.size(), 40u);
  ASSERT_EQ(cm().tableEntries().size(), CommandManager::kTableSize);
  // The table follows the names byte by byte.
  size_t slot = 0;
  for (const auto& [name, entry] : entries) {
    EXPECT_EQ(cm().tableEntries()[slot], entry) << name;
    ++slot;
  }
  auto position = [&](const std::string& name) {
    return std::distance(entries.begin(), entries.find(name));
  };
  // A name that is the beginning of another sorts ahead of it: "Copy" has ended where "Copy+Paste"
  // goes on with '+'.
  EXPECT_LT(position("Copy"), position("Copy+Paste"));
  EXPECT_LT(position("Scene Zoom In"), position("Scene Zoom In 2"));
  // No two entries share a key with the same modifiers.
  std::set<std::pair<int, int>> keys;
  for (const auto& [name, entry] : entries) {
    // The modifiers are part of the pair, so Ctrl+Up and plain Up may both be present; insert
    // reports false only for a full repeat.
    EXPECT_TRUE(keys.insert({entry.flags, entry.keyCode}).second) << name;
    EXPECT_EQ(entry.item, nullptr);
  }
}

TEST_F(CommandManagerTest, KeysSendTheirCommands) {
  struct Case {
    const char* name;
    int flags;
    int key;
    int command;
  };
  const Case cases[] = {
      {"Save", wxACCEL_CTRL, 'S', 1004},
      {"Quit", wxACCEL_ALT, WXK_F4, 1001},
      {"Undo", wxACCEL_CTRL, 'Z', wxID_UNDO},
      {"Redo", wxACCEL_CTRL, 'Y', wxID_REDO},
      {"Cut", wxACCEL_CTRL, 'X', wxID_CUT},
      {"Copy", wxACCEL_CTRL, 'C', wxID_COPY},
      {"Paste", wxACCEL_CTRL, 'V', wxID_PASTE},
      {"Scene Zoom In", wxACCEL_CTRL, WXK_UP, 1040},
      {"Scene Zoom In 2", wxACCEL_NORMAL, WXK_PAGEUP, 1040},
      {"Scene Zoom Out", wxACCEL_CTRL, WXK_DOWN, 1041},
      {"Scene Zoom Out 2", wxACCEL_NORMAL, WXK_PAGEDOWN, 1041},
      {"Delete", wxACCEL_NORMAL, WXK_DELETE, 1034},
      {"Scene Parent", wxACCEL_NORMAL, WXK_BACK, 1044},
      {"Scene Unselect All", wxACCEL_NORMAL, WXK_ESCAPE, 1043},
      {"Scene Home", wxACCEL_NORMAL, WXK_HOME, 1042},
      {"Help", wxACCEL_NORMAL, WXK_F1, 1012},
      {"Scene Rename", wxACCEL_NORMAL, WXK_F2, 1045},
      {"Scene Left", wxACCEL_NORMAL, WXK_LEFT, 1036},
      {"Scene Up", wxACCEL_NORMAL, WXK_UP, 1038},
      {"Locate Parameters Source", wxACCEL_CTRL, '[', 1060},
      {"Locate Parameters Target", wxACCEL_CTRL, ']', 1061},
      {"Mode Bypass", wxACCEL_CTRL, '3', 1054},
      {"Group Parameters", wxACCEL_CTRL, '0', 1056},
      {"Play - Stop", wxACCEL_CTRL, WXK_SPACE, 1030},
  };
  for (const Case& c : cases) {
    const auto it = cm().getEntries().find(c.name);
    // Stops the test before the end iterator could be dereferenced below.
    ASSERT_NE(it, cm().getEntries().end()) << c.name;
    EXPECT_EQ(it->second.flags, c.flags) << c.name;
    EXPECT_EQ(it->second.keyCode, c.key) << c.name;
    EXPECT_EQ(it->second.command, c.command) << c.name;
    // The way back, from key to command. Two names may share a command, as both zoom-in entries
    // give 1040, so the command is compared and not the name.
    EXPECT_EQ(cm().commandFor(c.flags, c.key), c.command) << c.name;
  }
  // A plain letter is no accelerator.
  EXPECT_EQ(cm().commandFor(wxACCEL_NORMAL, 'S'), -1);
}

TEST_F(CommandManagerTest, UnchangedEntriesKeepTheHeldTable) {
  ASSERT_TRUE(cm().getAccelerators().IsOk());
  // wxWidgets shares this data between copies of a table, so an equal pointer means the held table
  // was not replaced.
  const wxObjectRefData* before = cm().getAccelerators().GetRefData();
  cm().buildAcceleratorTable();
  EXPECT_EQ(cm().getAccelerators().GetRefData(), before);
  // Refilling gives the same entries again: still the same table.
  cm().fillDefaultAccelerators();
  EXPECT_EQ(cm().getAccelerators().GetRefData(), before);
  // Refilling must replace entries under their names; appending them would make 80.
  EXPECT_EQ(cm().getEntries().size(), 40u);
}

}  // namespace
}  // namespace korvane
