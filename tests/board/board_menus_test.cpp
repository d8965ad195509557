// The board's two popup menus as data: module trees with their id limits, the fixed entries,
// the enable rules for board states, the per-module submenus and the id dispatch table.

#include "board/board_menus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/board_dialogs.h"
#include "board/module_settings.h"
#include "board_menus_support.h"
#include "board_test_support.h"
#include "devices/midi_device.h"
#include "devices/midi_driver.h"
#include "engine/dsp_adapter.h"
#include "model/sync.h"
#include "registry/browser/browser_data_source.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using Kind = MenuModel::Kind;
using korvane::boardmenutest::FakeTree;

// The OSC targets as the board reads them.
class FakeOSC : public OSCClientExports {
 public:
  // Replaces what out held. The unreadable id is still listed here, so the menu code learns of it
  // only when getServer() returns false.
  void getServerIds(std::vector<int32_t>& out) override { out = ids; }
  bool getServer(int32_t id, std::string& name, std::string& host, uint32_t& port) override {
    // The three results stay untouched on failure. The default of -1 matches none of the ids used
    // in these tests, so every server is readable until a test sets it.
    if (id == unreadable) return false;
    name = "srv" + std::to_string(id);
    host = "127.0.0.1";
    port = 9000;
    return true;
  }
  // Bindings are kept per pair of module UID and server id, so one module can be bound to several
  // servers. As a set, it ignores a second add of the same pair and the removal of an absent one.
  bool hasExport(const std::string& uid, int32_t id) override { return bound.count({uid, id}); }
  void addExport(const std::string& uid, int32_t id) override { bound.insert({uid, id}); }
  void removeExport(const std::string& uid, int32_t id) override { bound.erase({uid, id}); }
  std::vector<int32_t> ids;
  std::set<std::pair<std::string, int32_t>> bound;
  int32_t unreadable = -1;
};

// A module with n parameters of its own (ids 0 .. n-1) besides the built-in ones.
class ParameterModule : public TestModule {
 public:
  // The ids start at 0 and are never negative. The column test relies on that to tell these
  // parameters from the built-in ones, whose ids are below 0. With n = 0 only the built-in ones
  // remain.
  explicit ParameterModule(int n) : TestModule(Ports{1, 1}) {
    for (int i = 0; i < n; ++i) {
      insertParameter(new Parameter(this, i, "P" + std::to_string(i), 0.0, 1, true, "", 2, 0.0, 1.0,
                                    0.1, kScalingLinear, ""));
    }
  }
};

// A module that provides a sync source of its own.
class ClockModule : public TestModule, public SyncSource {
 public:
  ClockModule() : TestModule(Ports{0, 1}) {}
  // The owner is the module itself, so the sync entries can be traced back to the clock by its own
  // UID.
  std::string getOwnerUID() const override { return getUID(); }
};

// Reads the top level only: a submenu gives its own label and its content is left out. Separators
// become "-", so the index in the result is also the index in the menu.
std::vector<std::string> labelsOf(const MenuModel& menu) {
  std::vector<std::string> out;
  for (size_t i = 0; i < menu.size(); ++i) {
    out.push_back(menu.at(i).kind == Kind::Separator ? "-" : menu.at(i).label);
  }
  return out;
}

// Separators are skipped, so unlike in labelsOf() a position here need not match the position in
// the menu. A submenu entry counts with its own id.
std::vector<int32_t> idsOf(const MenuModel& menu) {
  std::vector<int32_t> out;
  for (size_t i = 0; i < menu.size(); ++i) {
    if (menu.at(i).kind != Kind::Separator) out.push_back(menu.at(i).id);
  }
  return out;
}

// The first and last ids of the leaves, depth first.
void leafRange(const MenuModel& menu, int32_t& first, int32_t& last) {
  for (size_t i = 0; i < menu.size(); ++i) {
    const auto& e = menu.at(i);
    if (e.submenu) {
      leafRange(*e.submenu, first, last);
    } else if (e.kind != Kind::Separator) {
      // The caller must pass first as a negative number: it is set once, by the first leaf
      // reached, and then left alone through the whole recursion. Submenu entries give no id of
      // their own, and an empty submenu changes nothing.
      if (first < 0) first = e.id;
      last = e.id;
    }
  }
}

// Each search resumes one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa". The log checks use it to tell one line per surplus item from one line in
// all.
size_t countOf(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(BoardMenuModel, ModuleTreeNestsCategoriesAndNumbersLeavesInTreeOrder) {
  // A node with a type is a leaf and one without is a category. "Sub" stands between A and C, so
  // the order of the ids shows whether the numbering goes down into a category before it moves on.
  FakeTree tree;
  const uint64_t synths = tree.add(0, "Synths & Pads");
  const uint64_t a = tree.add(synths, "A", "t.a");
  const uint64_t sub = tree.add(synths, "Sub");
  const uint64_t b = tree.add(sub, "B", "t.b");
  const uint64_t c = tree.add(synths, "C", "t.c");
  const uint64_t top = tree.add(0, "Top", "t.top");
  std::map<int32_t, uint64_t> nodes;
  auto board = buildBoardMenu(&tree, nodes);
  auto replace = buildReplaceMenu(&tree, nodes);

  EXPECT_EQ(labelsOf(*board),
            (std::vector<std::string>{"Synths & Pads", "Top", "-", "Cu&t", "&Copy", "&Paste",
                                      "Copy+Paste", "-", "&Hide all windows", "&Group"}));
  const auto& category = board->at(0);
  ASSERT_EQ(category.kind, Kind::Submenu);
  EXPECT_EQ(category.id, menuid::kTreeSubmenu);
  // The label holds a plain "&", which in fixed labels such as "Cu&t" marks the shortcut letter.
  // The literal flag tells labels taken from the tree from those.
  EXPECT_TRUE(category.literal);
  EXPECT_EQ(labelsOf(*category.submenu), (std::vector<std::string>{"A", "Sub", "C"}));
  // Only leaves use up ids. "Sub" takes none, and its leaf B is numbered before C: A 1000, B 1001,
  // C 1002, then Top 1003 back at the root.
  EXPECT_EQ(category.submenu->at(0).id, 1000);
  EXPECT_EQ(category.submenu->at(1).submenu->at(0).id, 1001);
  EXPECT_EQ(category.submenu->at(2).id, 1002);
  EXPECT_EQ(board->at(1).id, 1003);
  // Index 9 follows from the layout above: two tree entries, a separator, four edit entries, a
  // separator, "&Hide all windows", then "&Group". Another root node in the tree would shift it.
  EXPECT_EQ(labelsOf(*board->at(9).submenu),
            (std::vector<std::string>{"&New", "&Save current group", "&Properties", "P&arameters",
                                      "-", "&Parent group", "&Expand"}));
  // Seven labels but six ids, because the separator has none.
  EXPECT_EQ(idsOf(*board->at(9).submenu),
            (std::vector<int32_t>{60910, 60911, 60915, 60919, 60918, 60917}));
  // Both trees fill the one map of nodes; the replace ids start at 32899.
  const std::map<int32_t, uint64_t> expected{{1000, a},  {1001, b},  {1002, c},  {1003, top},
                                             {32899, a}, {32900, b}, {32901, c}, {32902, top}};
  EXPECT_EQ(nodes, expected);
  // The replace menu is the bare tree, one category and one leaf, with no fixed entries after it.
  EXPECT_EQ(replace->size(), 2u);
  // Without a tree the board menu still has its fixed entries.
  std::map<int32_t, uint64_t> none;
  // The ten entries above less the two from the tree. The separator that follows the tree is still
  // counted, so the menu then begins with it.
  EXPECT_EQ(buildBoardMenu(nullptr, none)->size(), 8u);
}

TEST(BoardMenuModel, TreesStopAtTheirHighestIdAndLogTheSurplus) {
  struct Case {
    int leaves;
    bool replace;
    int32_t lastId;
    const char* line;  // null: none
  };
  // Both id ranges hold 28001 leaves: 1000 to 29000 and 32899 to 60899, ends included. The first
  // case of each pair fills its range exactly and must log nothing; the second goes over it by 5
  // and by 2.
  const Case cases[] = {
      {28001, false, 29000, nullptr},
      {28006, false, 29000, "zimbles menu has 5 entries over the maximum"},
      {28001, true, 60899, nullptr},
      {28003, true, 60899, "zimbles replace menu has 2 entries over the maximum"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.leaves) + (c.replace ? " replace" : " add"));
    FakeTree tree;
    // The default of 1000 leaves per category spreads 28001 leaves over 29 categories, so the
    // count has to carry on from one category to the next to reach the limit.
    tree.addLeaves(c.leaves);
    std::map<int32_t, uint64_t> nodes;
    // The capture has to begin before the menu is built, since the surplus is logged during the
    // build.
    testenv::CapturedLog log;
    auto menu = c.replace ? buildReplaceMenu(&tree, nodes) : buildBoardMenu(&tree, nodes);
    int32_t first = -1, last = -1;
    leafRange(c.replace ? *menu : *menu, first, last);
    // Surplus leaves get no node entry either, so the map ends at the highest id even when the
    // tree is larger.
    EXPECT_EQ(nodes.size(), 28001u);
    EXPECT_EQ(nodes.rbegin()->first, c.lastId);
    EXPECT_EQ(first, c.replace ? 32899 : 1000);
    if (c.line != nullptr) {
      // The surplus is reported once with its total, unlike surplus workers, sync sources and OSC
      // servers, which log a line each.
      EXPECT_EQ(countOf(log.text(), c.line), 1u) << log.text().substr(0, 300);
    } else {
      EXPECT_EQ(log.text().find("entries over the maximum"), std::string::npos);
    }
  }
}

TEST(BoardMenuModel, SelectionMenuLayoutAndWorkerEntries) {
  testenv::CapturedLog log;
  // The replace submenu is empty here because only its place in the layout matters. 20 workers are
  // more than the 15 ids there are for them.
  auto menu = buildSelectionMenu(std::make_unique<MenuModel>(), 20);
  EXPECT_EQ(labelsOf(*menu), (std::vector<std::string>{"Cu&t",
                                                       "&Copy",
                                                       "&Paste",
                                                       "Copy+Paste",
                                                       "&Delete",
                                                       "-",
                                                       "&Rename",
                                                       "&Monitor",
                                                       "R&eplace",
                                                       "Re&Init",
                                                       "Replace with Paste",
                                                       "MP Assign",
                                                       "&Hide all windows",
                                                       "-",
                                                       "&Processing Mode",
                                                       "&Control from MIDI",
                                                       "&MIDI Feedback",
                                                       "&Sync to",
                                                       "&Alignment",
                                                       "&Group",
                                                       "Pol&yphonic Adapter",
                                                       "DSP Adapter (1-sample)",
                                                       "DSP Adapter (Sample Rate)",
                                                       "Change Colour",
                                                       "Reset Colour",
                                                       "Locate in Parameters (source)",
                                                       "Locate in Parameters (target)"}));
  // 27 labels less two separators give 25 ids. They follow the layout and are not in rising order,
  // so an entry must be looked up by its id and not by counting from the first.
  EXPECT_EQ(idsOf(*menu),
            (std::vector<int32_t>{60903, 60904, 60905, 60902, 60901, 60900, 60906, 60938, 60931,
                                  60937, 60935, 60930, 60909, 60934, 60932, 60907, 60928, 60912,
                                  60929, 60936, 60980, 60939, 60940, 60982, 60983}));
  const MenuModel& workers = *menu->find(menuid::kMPAssign)->submenu;
  // Labels count from 1 while the ids start at 60949, so worker n of the labels has id 60948 + n,
  // up to 60963 for "15". Of the 20 workers the last five get no entry.
  ASSERT_EQ(workers.size(), 15u);
  EXPECT_EQ(workers.at(0).label, "1");
  EXPECT_EQ(workers.at(0).id, 60949);
  EXPECT_EQ(workers.at(14).label, "15");
  EXPECT_EQ(workers.at(14).id, 60963);
  EXPECT_EQ(workers.at(0).kind, Kind::Normal);
  // 20 - 15 = 5 workers are left over, and each one logs its own line.
  EXPECT_EQ(countOf(log.text(), "Too many MP Assigns, contextual menu will not work"), 5u);

  // The eight alignment ids fill 60920 to 60927 without a gap, but the menu shows them in an order
  // of its own.
  EXPECT_EQ(idsOf(*menu->find(menuid::kAlignment)->submenu),
            (std::vector<int32_t>{60922, 60924, 60923, 60926, 60920, 60925, 60921, 60927}));
  EXPECT_EQ(
      labelsOf(*menu->find(menuid::kGroup)->submenu),
      (std::vector<std::string>{"&Group selected object(s)", "&Save selected group", "&Properties",
                                "P&arameters", "-", "&Parent group", "E&xpand"}));
  // Two ids differ from the board menu's group submenu: saving and properties are 60913 and 60914
  // here, for the selected group, against 60911 and 60915 there, for the shown one. Parameters,
  // parent group and expand share their ids in both menus.
  EXPECT_EQ(idsOf(*menu->find(menuid::kGroup)->submenu),
            (std::vector<int32_t>{60910, 60913, 60914, 60919, 60918, 60917}));
  const MenuModel& ratios = *menu->find(menuid::kDSPAdapterSampleRate)->submenu;
  EXPECT_EQ(labelsOf(ratios),
            (std::vector<std::string>{"1/16x", "1/8x", "1/4x", "1/2x", "2x", "4x", "8x", "16x"}));
  // The ratios are checkable so that a rate adapter can show which one it uses. There is no entry
  // for 1x: 60944 is 1/2x and 60945 is already 2x.
  EXPECT_EQ(ratios.at(0).kind, Kind::Check);
  EXPECT_EQ(idsOf(ratios).front(), 60941);
  EXPECT_EQ(idsOf(ratios).back(), 60948);

  // Without workers there is no "MP Assign".
  EXPECT_EQ(buildSelectionMenu(nullptr, 0)->find(menuid::kMPAssign), nullptr);

  // After a catalogue change "R&eplace" comes back as the sixth entry.
  auto replacement = std::make_unique<MenuModel>();
  replacement->append(32899, "New kind").literal = true;
  replaceReplaceMenu(*menu, std::move(replacement));
  // Positions count from 0, so 5 is the sixth entry. In the first layout "R&eplace" stood at 8,
  // which means the entry moves up and does not return to its old place.
  EXPECT_EQ(menu->position(menuid::kReplace), 5);
  // find() also looks inside submenus: this entry lies below "R&eplace" and not at the top level.
  EXPECT_EQ(menu->find(32899)->label, "New kind");
  const std::vector<int32_t> after = idsOf(*menu);
  // Exactly one such entry shows that the old submenu was taken out and not merely joined by the
  // new one.
  EXPECT_EQ(std::count(after.begin(), after.end(), menuid::kReplace), 1);
}

TEST(BoardMenuModel, IdsMapToTheirHandlers) {
  using H = BoardMenuHandler;
  // Holds the edges of the id bands, with neighbours just outside many of them. None stands for
  // ids outside the bands, such as 999, 29001 and 60984, and Ignored for ids within the menus'
  // range that start nothing. The latter include entries that only open a submenu, such as 60907
  // ("&Sync to") and 60938 ("R&eplace"). Some single ids join a band far from their own number:
  // 60908 goes with the sync sources, and 60931 ("Re&Init") with the replace kinds.
  const std::pair<int32_t, H> table[] = {
      {999, H::None},
      {1000, H::AddModule},
      {1001, H::AddModule},
      {5031, H::AddModule},
      {29000, H::AddModule},
      {29001, H::None},
      {30000, H::ControlFromMIDI},
      {30999, H::ControlFromMIDI},
      {31000, H::Sync},
      {31500, H::Sync},
      {60908, H::Sync},
      {31501, H::MIDIFeedback},
      {31600, H::MIDIFeedback},
      {31601, H::SendToOSC},
      {31700, H::SendToOSC},
      {31701, H::Ignored},
      {31900, H::ProcessingMode},
      {31903, H::ProcessingMode},
      {32898, H::Ignored},
      {32899, H::Replace},
      {60899, H::Replace},
      {60931, H::Replace},
      {60900, H::ContextCommand},
      {60906, H::ContextCommand},
      {60907, H::Ignored},
      {60909, H::Ignored},
      {60910, H::GroupSelection},
      {60911, H::SaveCurrentGroup},
      {60912, H::Ignored},
      {60913, H::SaveSelectedGroup},
      {60914, H::GroupProperties},
      {60915, H::ShownGroupProperties},
      {60916, H::SelectAll},
      {60917, H::Expand},
      {60918, H::ParentGroup},
      {60919, H::GroupParameters},
      {60920, H::Align},
      {60927, H::Align},
      {60928, H::Ignored},
      {60929, H::PolyphonicAdapter},
      {60930, H::HideAllWindows},
      {60932, H::Ignored},
      {60935, H::Ignored},
      {60936, H::DSPAdapter},
      {60937, H::ReplaceWithPaste},
      {60938, H::Ignored},
      {60939, H::Colour},
      {60940, H::Colour},
      {60941, H::DSPAdapter},
      {60948, H::DSPAdapter},
      {60949, H::MPAssign},
      {60963, H::MPAssign},
      {60964, H::Ignored},
      {60980, H::Ignored},
      {60982, H::Locate},
      {60983, H::Locate},
      {60984, H::None},
  };
  for (const auto& [id, handler] : table) {
    // The id is printed on failure, as the handler alone would not tell which row was wrong.
    EXPECT_EQ(boardMenuHandler(id), handler) << id;
  }
}

TEST(BoardMenuModel, ToolkitIdsStayBelowTheLimitAndOutOfTheReservedBand) {
  // Board ids are not handed to the toolkit as they are. Each gets a smaller number in the order
  // of the calls to assign(), and the number from a menu event is turned back with boardId().
  ToolkitMenuIds ids;
  // The largest selection menu: every replace kind, the settings bands and the commands.
  std::vector<int> given;
  // This band alone takes 28001 numbers, so it decides whether the whole menu fits under the
  // limit. The settings and command bands come after it and must still find room.
  for (int32_t id = menuid::kReplaceFirst; id <= menuid::kReplaceLast; ++id) {
    given.push_back(ids.assign(id));
  }
  for (int32_t id = kControlFromMIDIFirstId; id <= kModeBypassId; ++id)
    given.push_back(ids.assign(id));
  for (int32_t id = menuid::kCommandFirst; id <= menuid::kCommandLast; ++id) {
    given.push_back(ids.assign(id));
  }
  for (int id : given) {
    ASSERT_GT(id, 0);
    ASSERT_LT(id, kToolkitIdLimit);
    // Numbers inside the reserved band have to be passed over, though numbering goes on behind it.
    ASSERT_FALSE(id >= kToolkitReservedFirst && id <= kToolkitReservedLast) << id;
  }
  EXPECT_EQ(ids.boardId(given.front()), menuid::kReplaceFirst);
  EXPECT_EQ(ids.boardId(given.back()), menuid::kCommandLast);
  // given[k] belongs to the k-th assigned id, so the replace id 4100 places after the first must
  // give given[4100]. It checks the way from board id to toolkit number deep inside the list.
  EXPECT_EQ(ids.toolkitId(menuid::kReplaceFirst + 4100), given[4100]);
  // Numbers that were never handed out, below or above the range, give 0, which is no board entry.
  // In the other direction an id without a number gives -1.
  EXPECT_EQ(ids.boardId(0), 0);
  EXPECT_EQ(ids.boardId(kToolkitIdLimit + 5), 0);
  EXPECT_EQ(ids.toolkitId(999), -1);
  // Past the limit nothing more is numbered.
  while (ids.assign(1) > 0) {
  }
  EXPECT_EQ(ids.assign(2), -1);
  // When full, every number from 1 to the limit less one is taken, apart from the reserved band.
  // That band includes both of its ends, hence the + 1.
  EXPECT_EQ(ids.size(),
            size_t(kToolkitIdLimit - 1 - (kToolkitReservedLast - kToolkitReservedFirst + 1)));
}

// ---- popups for board states ----------------------------------------------------------------

// Dialogs that are there (or not) and are never opened here.
class PresentDialogs : public BoardDialogs {
 public:
  bool offers(BoardDialogKind) const override { return true; }
  GroupPropertiesChoice askGroupProperties(wxWindow*, ZimbleGroup*) override { return {}; }
  PolyphonyChoice askPolyphony(wxWindow*, Zimble*) override { return {}; }
  int chooseMIDIDevice(wxWindow*, const std::vector<std::string>&) override { return -1; }
  void learnParameter(wxWindow*, Parameter*, MIDIParamsSource*) override {}
  void editExportedParameters(wxWindow*, ZimbleGroup*) override {}
};

// Every window and dialog behind the entries present, or none.
void presentEverything(bool on) {
  // Static because setBoardDialogs() receives only the address, and the popups use it after this
  // function has returned. The setting is shared by the whole test program and stays until the
  // next call.
  static PresentDialogs dialogs;
  setBoardDialogs(on ? &dialogs : nullptr);
  setBoardMenuFeatures({on, on});
}

class BoardMenuPopupTest : public BoardFixture {
 protected:
  // Starts with the dialogs and windows absent, so a test has to switch them on itself. The board
  // menu has no module tree and the selection menu no workers, which means a later "MP Assign" can
  // only come from preparing the popup.
  void SetUp() override {
    BoardFixture::SetUp();
    presentEverything(false);
    boardMenu = buildBoardMenu(nullptr, nodes);
    selectionMenu = buildSelectionMenu(std::make_unique<MenuModel>(), 0);
  }
  // The dialog and feature settings outlive the fixture, so they are put back for whichever test
  // runs next.
  void TearDown() override {
    presentEverything(false);
    BoardFixture::TearDown();
  }
  // Prepares the menus for the Scene's selection; true for the selection menu.
  bool popup(Scene* on = nullptr, ZimbleGroup* shown = nullptr) {
    // The context is filled anew from the fixture's fields on each call, so a test changes
    // workers, clipboardText or osc first and calls popup() afterwards. The two menus and the
    // three item maps are reused between calls; a second popup must therefore also clear what the
    // first one left.
    PopupContext c;
    c.scene = on != nullptr ? on : &scene();
    c.shown = shown != nullptr ? shown : root;
    c.instance = instance.get();
    c.workers = workers;
    c.clipboardHasText = clipboardText;
    c.osc = osc;
    c.syncItems = &syncItems;
    c.feedbackItems = &feedbackItems;
    c.oscItems = &oscItems;
    return prepareContextMenus(*boardMenu, *selectionMenu, c);
  }
  void select(Zimble& module) {
    // Selects every body the module has in the scene and adds to the selection already there. For
    // a fresh selection call unselectAll() first. A failed assertion here leaves only this helper,
    // not the test that called it.
    std::vector<Body*> bodies;
    scene().bodiesOf(&module, bodies);
    ASSERT_FALSE(bodies.empty());
    for (Body* b : bodies) b->setSelected(true);
  }
  std::vector<int32_t> enabledOf(const MenuModel& menu, const std::vector<int32_t>& ids) {
    // The result keeps the order of the ids passed in, so an expected list has to be written in
    // that same order.
    std::vector<int32_t> out;
    for (int32_t id : ids) {
      if (menu.isEnabled(id)) out.push_back(id);
    }
    return out;
  }

  std::map<int32_t, uint64_t> nodes;
  std::unique_ptr<MenuModel> boardMenu, selectionMenu;
  std::map<int32_t, std::string> syncItems, feedbackItems;
  std::map<int32_t, int32_t> oscItems;
  uint32_t workers = 0;
  bool clipboardText = false;
  OSCClientExports* osc = nullptr;
};

TEST_F(BoardMenuPopupTest, BoardMenuFollowsTheShownGroupTheClipboardAndTheDialogsPresent) {
  using namespace menuid;
  ZimbleGroup& inner = group(*root, {}, "Inner");
  // The inner group needs its own scene, because the fixture's scene shows the root. Both the
  // scene and the shown group are passed to popup() for these cases.
  Scene innerScene(instance.get(), &inner);
  const std::vector<int32_t> ids{kCut,
                                 kCopy,
                                 kCopyPaste,
                                 kPaste,
                                 kHideAllWindows,
                                 kGroupSelection,
                                 kSaveCurrentGroup,
                                 kShownGroupProperties,
                                 kGroupParameters,
                                 kParentGroup,
                                 kExpand};
  struct Case {
    const char* name;
    bool inGroup, clipboard, dialogs;
    std::vector<int32_t> enabled;
  };
  // Saving the shown group and going to its parent need a group other than the root. Properties
  // and parameters need the dialogs besides, and so are missing from the last case. Cut, copy and
  // expand are in no list: nothing is selected here.
  const Case cases[] = {
      {"root", false, false, false, {kHideAllWindows}},
      {"root with text", false, true, false, {kPaste, kHideAllWindows}},
      {"inner group", true, false, false, {kHideAllWindows, kSaveCurrentGroup, kParentGroup}},
      {"inner group, dialogs and windows present",
       true,
       true,
       true,
       {kPaste, kHideAllWindows, kGroupSelection, kSaveCurrentGroup, kShownGroupProperties,
        kGroupParameters, kParentGroup}},
      {"root, dialogs present", false, false, true, {kHideAllWindows, kGroupSelection}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The dialogs and the clipboard are set before the popup because the menu is enabled from
    // their state at that moment.
    presentEverything(c.dialogs);
    clipboardText = c.clipboard;
    // With an empty selection the board menu is the one to show, hence false in every case.
    EXPECT_FALSE(c.inGroup ? popup(&innerScene, &inner) : popup());
    EXPECT_EQ(enabledOf(*boardMenu, ids), c.enabled);
  }
}

TEST_F(BoardMenuPopupTest, SelectionMenuEnableRulesForBoardStates) {
  using namespace menuid;
  TestModule& a = placed({1, 1}, -200, 0, "A");
  TestModule& b = placed({1, 1}, 200, 0, "B");
  ZimbleGroup& synth = group(*root, {.audioOut = 2, .midiIn = 1}, "Synth");
  ZimbleGroup& mono = group(*root, {.audioOut = 1, .midiIn = 1}, "Mono");
  // The two groups are placed above and below the line of the modules A and B, before show() puts
  // them all on the scene.
  synth.setViewRect(0, WindowRect{0.0f, 200.0f, 0.0f, 0.0f});
  mono.setViewRect(0, WindowRect{0.0f, -200.0f, 0.0f, 0.0f});
  show();
  const std::vector<int32_t> ids{kAlignment,
                                 kChangeColour,
                                 kResetColour,
                                 kLocateSource,
                                 kReplace,
                                 kReInit,
                                 kReplaceWithPaste,
                                 kPolyphonicAdapter,
                                 kDSPAdapterOneSample,
                                 kDSPAdapterSampleRate,
                                 kSaveSelectedGroup,
                                 kSelectedGroupProperties,
                                 kGroupParameters,
                                 kExpand,
                                 kParentGroup,
                                 kMonitor};
  struct Case {
    const char* name;
    std::vector<Zimble*> selected;
    bool dialogs;
    std::vector<int32_t> enabled;
  };
  // The entries any module allows without dialogs or windows. The cases with more selected, or
  // more present, only add to this set.
  const std::vector<int32_t> oneModule{kChangeColour, kResetColour, kReplace, kReInit,
                                       kReplaceWithPaste};
  // Each case differs from another in one thing. A second module adds only the alignment. One
  // audio output in place of two drops only the polyphonic adapter, which also needs its dialog.
  // The DSP adapters ask for a group but no dialog. The parent group is never enabled, since the
  // root is shown.
  const Case cases[] = {
      {"one module", {&a}, false, oneModule},
      {"one module, windows present",
       {&a},
       true,
       {kChangeColour, kResetColour, kLocateSource, kReplace, kReInit, kReplaceWithPaste,
        kMonitor}},
      {"two modules",
       {&a, &b},
       false,
       {kAlignment, kChangeColour, kResetColour, kReplace, kReInit, kReplaceWithPaste}},
      {"a group with one MIDI input and two audio outputs",
       {&synth},
       true,
       {kChangeColour, kResetColour, kLocateSource, kReplace, kReInit, kReplaceWithPaste,
        kPolyphonicAdapter, kDSPAdapterOneSample, kDSPAdapterSampleRate, kSaveSelectedGroup,
        kSelectedGroupProperties, kGroupParameters, kExpand, kMonitor}},
      {"the same group, dialogs absent",
       {&synth},
       false,
       {kChangeColour, kResetColour, kReplace, kReInit, kReplaceWithPaste, kDSPAdapterOneSample,
        kDSPAdapterSampleRate, kSaveSelectedGroup, kExpand}},
      {"a group with one audio output",
       {&mono},
       true,
       {kChangeColour, kResetColour, kLocateSource, kReplace, kReInit, kReplaceWithPaste,
        kDSPAdapterOneSample, kDSPAdapterSampleRate, kSaveSelectedGroup, kSelectedGroupProperties,
        kGroupParameters, kExpand, kMonitor}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    presentEverything(c.dialogs);
    // The selection would otherwise carry over, and select() only adds to it.
    scene().unselectAll();
    for (Zimble* m : c.selected) select(*m);
    EXPECT_TRUE(popup());
    EXPECT_EQ(enabledOf(*selectionMenu, ids), c.enabled);
  }

  // The ratio entries: at 44100 Hz and 64 samples, 1/16 and 1/8 give no accepted rate.
  scene().unselectAll();
  select(synth);
  popup();
  std::vector<int32_t> ratios;
  // 1/16 gives 2756.25 Hz with 4 samples and 1/8 gives 5512.5 Hz with 8, both refused. 1/4 gives
  // 11025 Hz with 16 samples and is the first one enabled, id 60943. Nothing is checked because a
  // plain group has no multiplier.
  for (int32_t id = kRatioFirst; id <= kRatioLast; ++id) {
    if (selectionMenu->isEnabled(id)) ratios.push_back(id);
    EXPECT_FALSE(selectionMenu->isChecked(id));
  }
  EXPECT_EQ(ratios, (std::vector<int32_t>{60943, 60944, 60945, 60946, 60947, 60948}));
}

TEST_F(BoardMenuPopupTest, RateAdapterChecksItsMultiplierAndSampleAdapterOffersNoRates) {
  using namespace menuid;
  for (bool multiplier : {true, false}) {
    SCOPED_TRACE(multiplier ? "rate adapter" : "one-sample adapter");
    auto* inner = new ZimbleGroup(nullptr);
    inner->setName("Inner");
    // The factor 0.5 is given to both adapters, but only the rate adapter is expected to show it
    // as a checked ratio.
    auto* adapter = new DSPAdapter(instance.get(), inner, *dsp(), multiplier, 0.5);
    ASSERT_TRUE(adapter->init(instance.get(), dsp()));
    root->addZimble(adapter);
    adapter->setViewRect(0, WindowRect{0.0f, 0.0f, 0.0f, 0.0f});
    scene().reset(root);
    show();
    select(*adapter);
    presentEverything(true);
    EXPECT_TRUE(popup());
    // Each adapter keeps only the entry of its own kind enabled: the one-sample adapter the first,
    // the rate adapter the second.
    EXPECT_EQ(selectionMenu->isEnabled(kDSPAdapterOneSample), !multiplier);
    EXPECT_EQ(selectionMenu->isEnabled(kDSPAdapterSampleRate), multiplier);
    // The ratios run 1/16, 1/8, 1/4, 1/2 from offset 0, so offset 3 is the factor 0.5, id 60944.
    EXPECT_EQ(selectionMenu->isChecked(kRatioFirst + 3), multiplier);  // 1/2x
    EXPECT_EQ(selectionMenu->isEnabled(kExpand), multiplier);
    EXPECT_EQ(selectionMenu->isEnabled(kGroupParameters), multiplier);
    // Neither adapter can be saved as a group, although the rate adapter can be expanded like one.
    EXPECT_FALSE(selectionMenu->isEnabled(kSaveSelectedGroup));
    scene().reset(root);
    // Removing the adapter from the root leaves it alive, so it is deleted here. The scene is
    // reset before that, and the next round starts from an empty root.
    root->removeZimble(adapter->getUID(), true, true, false);
    delete adapter;
  }
}

TEST_F(BoardMenuPopupTest, DynamicSubmenusFollowTheLastSelectedModuleAndGoLast) {
  using namespace menuid;
  TestModule& a = placed({1, 1}, -200, 0, "A");
  TestModule& b = placed({1, 1}, 200, 0, "B");
  // The modules differ in every setting the submenus show, so a check mark tells which of them was
  // read.
  a.setMode(kModeMute, false);
  a.setUseFades(false);
  b.setMode(kModeBypass, false);
  b.setUseFades(true);
  a.setWorkerIndex(2);
  show();
  workers = 20;
  select(a);
  {
    // The capture is confined to this block so that lines from the later popups are not counted.
    testenv::CapturedLog log;
    popup();
    EXPECT_EQ(countOf(log.text(), "Too many MP Assigns, contextual menu will not work"), 5u);
  }
  const MenuModel::Entry* assign = selectionMenu->find(kMPAssign);
  ASSERT_NE(assign, nullptr);
  EXPECT_EQ(assign->submenu->size(), 15u);
  EXPECT_EQ(assign->submenu->at(0).kind, Kind::Check);
  // The worker index counts from 0 like the ids: index 2 is the third entry. The first entry
  // staying unchecked shows that the index is used and not just any worker marked.
  EXPECT_TRUE(selectionMenu->isChecked(kMPAssignFirstId + 2));
  EXPECT_FALSE(selectionMenu->isChecked(kMPAssignFirstId));
  // The mode entries of the one selected module.
  EXPECT_EQ(labelsOf(*selectionMenu->find(kProcessingMode)->submenu),
            (std::vector<std::string>{"Processing", "Mute", "Bypass", "Use Fades"}));
  // The entry one after "Processing" is "Mute", the mode given to A.
  EXPECT_TRUE(selectionMenu->isChecked(kModeProcessingId + 1));
  EXPECT_FALSE(selectionMenu->isChecked(kUseFadesId));

  // Two modules: no "MP Assign"; the checks follow the last selected body.
  select(b);
  popup();
  EXPECT_EQ(selectionMenu->find(kMPAssign), nullptr);
  std::vector<GLObject*> order;
  scene().collectSelected(order, korvane::kSelectAll);
  // Which of the two comes last is taken from the scene's own order and not assumed, so the checks
  // hold either way. The cast is valid because only bodies are selected here.
  Zimble* last = static_cast<Body*>(order.back())->getModule();
  EXPECT_EQ(selectionMenu->isChecked(kModeBypassId), last == &b);
  EXPECT_EQ(selectionMenu->isChecked(kModeProcessingId + 1), last == &a);
  EXPECT_EQ(selectionMenu->isChecked(kUseFadesId), last == &b);
  EXPECT_EQ(selectionMenu->find(kControlFromMIDI), nullptr) << "only for one module";

  // One module again: the per-module entries are the last ones, in their order.
  scene().unselectAll();
  select(b);
  popup();
  const std::vector<int32_t> all = idsOf(*selectionMenu);
  // The per-module submenus are taken out and appended again on each popup. They therefore end up
  // behind the last fixed entry, although the freshly built menu has them before "&Alignment".
  const std::vector<int32_t> tail(all.end() - 3, all.end());
  EXPECT_EQ(tail, (std::vector<int32_t>{kMPAssign, kProcessingMode, kControlFromMIDI}));
  EXPECT_EQ(all[all.size() - 4], kLocateTarget);
  // Without the dialogs the submenu is still built and shown, but greyed; with them, the next
  // popup enables it.
  EXPECT_FALSE(selectionMenu->find(kControlFromMIDI)->enabled) << "no learn dialogs yet";
  presentEverything(true);
  popup();
  EXPECT_TRUE(selectionMenu->find(kControlFromMIDI)->enabled);
}

TEST_F(BoardMenuPopupTest, ControlFromMIDIColumnsOfFiftyThenFiftyOne) {
  auto& bare = member<ParameterModule>(*root, 0);
  std::vector<Parameter*> builtIns;
  bare.collectExposedParameters(builtIns, false);
  // Every module brings built-in parameters whose number is not written down here. It is measured
  // on a module with none of its own, so that total - own gives each case exactly its total.
  const int own = int(builtIns.size());
  struct Case {
    int total;
    std::vector<size_t> columns;
    size_t entries;
  };
  // For 200 entries the first column takes 50 and the next two 51 each, which leaves 200 - 152 =
  // 48 for the last. With 600 there is one column for all. 1200 is cut to 1000, the number of ids
  // from 30000 to 30999.
  const Case cases[] = {
      {60, {50, 10}, 60},
      {200, {50, 51, 51, 48}, 200},
      {600, {600}, 600},
      {1200, {1000}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    auto& m = member<ParameterModule>(*root, c.total - own);
    m.setViewRect(0, WindowRect{0.0f, 0.0f, 0.0f, 0.0f});
    scene().reset(root);
    show();
    scene().unselectAll();
    select(m);
    popup();
    const MenuModel::Entry* entry = selectionMenu->find(menuid::kControlFromMIDI);
    ASSERT_NE(entry, nullptr);
    std::vector<size_t> sizes;
    for (const auto& column : entry->submenu->columns()) sizes.push_back(column.size());
    EXPECT_EQ(sizes, c.columns);
    EXPECT_EQ(entry->submenu->countLeaves(), c.entries);
    // Entry i has id 30000 + i and its parameter's name; one separator after the built-ins.
    std::vector<Parameter*> exposed;
    m.collectExposedParameters(exposed, false);
    const MenuModel& sub = *entry->submenu;
    size_t separators = 0;
    // i counts parameters and k counts menu entries. A separator moves only k on, so from there
    // the two differ by one.
    size_t i = 0;
    for (size_t k = 0; k < sub.size(); ++k) {
      if (sub.at(k).kind == Kind::Separator) {
        ++separators;
        // The separator has to stand exactly where the ids change sign: the parameter before it is
        // built in, the one after it is the module's own.
        EXPECT_LT(exposed[i - 1]->getId(), 0);
        EXPECT_GE(exposed[i]->getId(), 0);
        continue;
      }
      EXPECT_EQ(sub.at(k).id, 30000 + int32_t(i));
      EXPECT_EQ(sub.at(k).label, exposed[i]->getName());
      ++i;
    }
    EXPECT_EQ(separators, own > 0 ? 1u : 0u);
    scene().reset(root);
    root->removeZimble(m.getUID(), true, true, false);
    // The removal does not delete the module, and the next case needs a root without it.
    delete &m;
  }
}

TEST_F(BoardMenuPopupTest, SyncSourcesGetIdsInOrderAndUnSyncFollowsASeparator) {
  using namespace menuid;
  auto& follower = member<SyncableModule>(*root);
  follower.setName("Follower");
  follower.setViewRect(0, WindowRect{0.0f, 0.0f, 0.0f, 0.0f});
  SyncSourceManager* manager = instance->getSyncSourceManager();
  std::vector<ClockModule*> clocks;
  for (int i = 0; i < 16; ++i) {
    auto& clock = member<ClockModule>(*root);
    clock.setName("Clock " + std::to_string(i));
    // The clock is made known to the manager by hand, as the menu lists the manager's sources and
    // not the modules in the group.
    manager->addSource(&clock);
    clocks.push_back(&clock);
  }
  show();
  select(follower);
  popup();
  const MenuModel::Entry* sync = selectionMenu->find(kSyncTo);
  ASSERT_NE(sync, nullptr);
  EXPECT_TRUE(sync->enabled);
  std::vector<SyncSource*> sources;
  manager->getSources(sources);
  std::vector<int32_t> expectedIds;
  std::vector<std::string> expectedLabels;
  int32_t id = kSyncFirstId;
  // The expected list follows the manager's own order of sources. If the follower is among them it
  // is skipped before an id is used, so no gap appears in the numbers.
  for (SyncSource* s : sources) {
    if (s->getOwnerUID() == follower.getUID()) continue;
    expectedIds.push_back(id);
    expectedLabels.push_back(s->getName());
    // An id missing from the map would be read as an empty key here and fail the comparison.
    EXPECT_EQ(syncItems[id], s->getOwnerUID());
    ++id;
  }
  expectedLabels.push_back("-");
  expectedLabels.push_back("&UnSync");
  EXPECT_EQ(labelsOf(*sync->submenu), expectedLabels);
  expectedIds.push_back(kUnSync);
  EXPECT_EQ(idsOf(*sync->submenu), expectedIds);
  EXPECT_EQ(expectedIds.front(), 31000);
  EXPECT_FALSE(selectionMenu->isEnabled(kUnSync)) << "follows no source yet";

  // Following a source checks it and enables "&UnSync".
  follower.setSyncSource(clocks[3]);
  // The relation has two sides: the follower knows its source, and the source knows its listener.
  // The cast names the SyncSource base of the clock, whose other base is a module.
  static_cast<SyncSource*>(clocks[3])->addListener(&follower);
  popup();
  // Stays 0 when nothing is checked. 0 is no sync id, so the lookup below then gives an empty key
  // and fails.
  int32_t checked = 0;
  for (const auto& [itemId, key] : syncItems) {
    if (selectionMenu->isChecked(itemId)) checked = itemId;
  }
  EXPECT_EQ(syncItems[checked], clocks[3]->getUID());
  EXPECT_TRUE(selectionMenu->isEnabled(kUnSync));
  // The listener is taken off first, then every clock leaves the manager, so neither keeps a
  // pointer to a module from this test.
  static_cast<SyncSource*>(clocks[3])->removeListener(&follower);
  for (ClockModule* c : clocks) manager->removeSource(c);
}

TEST_F(BoardMenuPopupTest, SyncToTheParentGroupShowsSameAsGroupAndOtherGroupsAreLeftOut) {
  ZimbleGroup& parent = group(*root, {}, "Parent");
  ZimbleGroup& other = group(*root, {}, "Other");
  auto& follower = member<SyncableModule>(parent);
  follower.setName("Follower");
  member<SyncableModule>(other).setName("Member");
  SyncSourceManager* manager = instance->getSyncSourceManager();
  for (ZimbleGroup* g : {&parent, &other}) {
    // A group may be registered already, so it is only added when the manager does not have it.
    if (!manager->hasSource(g)) manager->addSource(g);
  }
  auto& clock = member<ClockModule>(parent);
  clock.setName("Clock");
  manager->addSource(&clock);
  follower.setSyncSource(&parent);
  static_cast<SyncSource&>(parent).addListener(&follower);

  // The follower lives inside the parent group and has no body in the fixture's scene, which shows
  // the root. The scene for the group is filled by hand before the selection.
  Scene inside(instance.get(), &parent);
  inside.setViewSize(800, 600);
  populateScene(&inside);
  std::vector<Body*> bodies;
  inside.bodiesOf(&follower, bodies);
  ASSERT_EQ(bodies.size(), 1u);
  bodies[0]->setSelected(true);
  popup(&inside, &parent);
  const MenuModel& sync = *selectionMenu->find(menuid::kSyncTo)->submenu;
  std::map<std::string, bool> shown;  // label -> checked
  for (size_t i = 0; i < sync.size(); ++i) {
    // Only checkable entries are collected, which leaves out the separator and "&UnSync". The map
    // sorts by label, so the order of the entries is not tested here.
    if (sync.at(i).kind == Kind::Check) shown[sync.at(i).label] = sync.at(i).checked;
  }
  EXPECT_EQ(shown, (std::map<std::string, bool>{{"Same as group", true}, {"Clock", false}}));
  // The other group's source has an id and a key, but no entry.
  bool otherKept = false;
  for (const auto& [id, key] : syncItems) otherKept = otherKept || key == other.getUID();
  EXPECT_TRUE(otherKept);
  static_cast<SyncSource&>(parent).removeListener(&follower);
  manager->removeSource(&clock);
}

TEST_F(BoardMenuPopupTest, TooManySyncSourcesAreLoggedOnePerSource) {
  auto& follower = member<SyncableModule>(*root);
  follower.setViewRect(0, WindowRect{0.0f, 0.0f, 0.0f, 0.0f});
  SyncSourceManager* manager = instance->getSyncSourceManager();
  std::vector<std::unique_ptr<SyncSource>> sources;
  size_t before = 0;
  {
    std::vector<SyncSource*> existing;
    manager->getSources(existing);
    // Sources that are there already count towards the limit, so only the difference to 504 is
    // added.
    before = existing.size();
  }
  for (size_t i = before; i < 504; ++i) {
    sources.push_back(std::make_unique<SyncSource>());
    manager->addSource(sources.back().get());
  }
  show();
  select(follower);
  testenv::CapturedLog log;
  popup();
  // The ids 31000 to 31500 serve 501 sources, and 504 - 501 = 3 are left over with a line each.
  EXPECT_EQ(countOf(log.text(), "Too many Sync sources, contextual menu will not work!"), 3u);
  EXPECT_EQ(syncItems.size(), 501u);
  EXPECT_EQ(syncItems.rbegin()->first, 31500);
  // The manager is given raw pointers, so the sources must leave it before the vector destroys
  // them.
  for (auto& s : sources) manager->removeSource(s.get());
}

TEST_F(BoardMenuPopupTest, OSCServersListReadableTargetsWithTheirBindings) {
  TestModule& a = placed({1, 1}, 0, 0, "A");
  show();
  select(a);
  FakeOSC client;
  osc = &client;
  popup();
  // A client without servers is enough to leave the submenu out; there need not be a missing
  // client.
  EXPECT_EQ(selectionMenu->find(menuid::kSendToOSC), nullptr) << "no server, no submenu";

  client.ids = {7, 9, 11};
  client.unreadable = 9;
  client.addExport(a.getUID(), 11);
  popup();
  const MenuModel::Entry* entry = selectionMenu->find(menuid::kSendToOSC);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(labelsOf(*entry->submenu), (std::vector<std::string>{"srv7", "srv11"}));
  // The id comes from the place in the server list and not from the server's id. Server 9 at place
  // 1 cannot be read and gets no entry but keeps its number, so server 11 at place 2 has 31601 + 2
  // = 31603.
  EXPECT_EQ(idsOf(*entry->submenu), (std::vector<int32_t>{31601, 31603}));
  EXPECT_FALSE(selectionMenu->isChecked(31601));
  EXPECT_TRUE(selectionMenu->isChecked(31603));
  // The map is keyed by the place in the list, not by the menu id: 0 leads to server 7 and 2 to
  // server 11.
  EXPECT_EQ(oscItems, (std::map<int32_t, int32_t>{{0, 7}, {2, 11}}));

  client.ids.clear();
  client.unreadable = -1;
  for (int32_t i = 0; i < 102; ++i) client.ids.push_back(100 + i);
  testenv::CapturedLog log;
  popup();
  // The ids 31601 to 31700 serve 100 servers, so 102 leave two. The map holds 100 and no more,
  // which shows that the earlier servers were cleared from it.
  EXPECT_EQ(countOf(log.text(), "Too many OSC servers, contextual menu will not work"), 2u);
  EXPECT_EQ(oscItems.size(), 100u);
}

TEST_F(BoardMenuPopupTest, OnlyCablesSelectedLeavesNoPerModuleEntryActive) {
  TestModule& a = placed({1, 1}, -200, 0, "A");
  TestModule& b = placed({1, 1}, 200, 0, "B");
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
  show();
  // A popup for a module comes first so that the per-module entries exist. The second one, with
  // only a cable selected, then has something to switch off.
  select(a);
  popup();
  ASSERT_NE(selectionMenu->find(menuid::kProcessingMode), nullptr);
  scene().unselectAll();
  Cable* cable = scene().findCable(ZimbleLink(a.getUID(), 0, b.getUID(), 0));
  ASSERT_NE(cable, nullptr);
  cable->setSelected(true);
  EXPECT_TRUE(popup()) << "a selected cable shows the selection menu";
  for (int32_t id : {menuid::kProcessingMode, menuid::kReplace, menuid::kReInit,
                     menuid::kChangeColour, menuid::kSaveSelectedGroup}) {
    EXPECT_FALSE(selectionMenu->isEnabled(id)) << id;
  }
  EXPECT_TRUE(selectionMenu->isEnabled(menuid::kDelete));
}

TEST_F(BoardMenuPopupTest, MIDIFeedbackListsTheInputDevicesForAnOutputDevice) {
  // The driver's callback does nothing, since only the menu is of interest. Input devices go to
  // the left and output devices to the right.
  auto device = [&](const std::string& name, bool input) -> MIDIDevice& {
    auto& d = member<MIDIDevice>(*root, "MidiTest_" + name,
                                 std::make_unique<MIDIDriver>(input, [](const uint8_t*, size_t) {}),
                                 input ? 0 : 1);
    d.setName(name);
    d.setViewRect(0, WindowRect{input ? -200.0f : 200.0f, float(name.size()) * 40.0f, 0, 0});
    return d;
  };
  MIDIDevice& lights = device("Lights", false);
  MIDIDevice& keys = device("Keys", true);
  MIDIDevice& pads = device("Pads", true);
  // The feedback relation is entered at both ends, as the source's destination and as the
  // destination's source. Only Pads feeds Lights, so Keys should stay unchecked.
  pads.addFeedbackDestination(&lights);
  lights.addFeedbackSource(&pads);
  show();
  select(lights);
  popup();
  const MenuModel::Entry* entry = selectionMenu->find(menuid::kMIDIFeedback);
  ASSERT_NE(entry, nullptr);
  // The input devices in UID order.
  std::vector<std::string> names;
  // The UIDs, and so the order of the two devices, are not known beforehand. The expected labels
  // are read from the registry, which also holds other modules; hence the filter.
  for (const auto& [uid, module] : Zimble::uidRegistry()) {
    if (module == &keys || module == &pads) names.push_back(module->getName());
  }
  EXPECT_EQ(labelsOf(*entry->submenu), names);
  EXPECT_EQ(idsOf(*entry->submenu), (std::vector<int32_t>{31501, 31502}));
  for (const auto& [id, uid] : feedbackItems) {
    // Goes by UID and not by position, for the same reason.
    EXPECT_EQ(selectionMenu->isChecked(id), uid == pads.getUID()) << uid;
  }
  EXPECT_EQ(feedbackItems.size(), 2u);

  // An input device offers no feedback entries; the old ones are gone.
  scene().unselectAll();
  select(keys);
  popup();
  EXPECT_EQ(selectionMenu->find(menuid::kMIDIFeedback), nullptr);
  // The map has to be emptied even when the submenu is not built, or the ids would still lead to
  // the devices of the last popup.
  EXPECT_TRUE(feedbackItems.empty());
  // Both ends are undone while the two devices still exist.
  pads.removeFeedbackDestination(&lights);
  lights.removeFeedbackSource(&pads);
}

}  // namespace
}  // namespace korvane::testing
