// The module palette's list over the real module catalogue: flattening and
// row geometry, folders that keep their inner states, the name filter,
// selection by mouse and keys, type-ahead, random choice and drag texts.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/containers/browser_test_support.h"
#include "toolkit/drag_drop.h"
#include "toolkit/draw_context.h"

namespace browser_test {
namespace {

class BrowserListTest : public ::testing::Test {
 protected:
  void SetUp() override { buildRealCatalogue(); }
  void TearDown() override { dropRealCatalogue(); }
};

// Every item below a node, depth first, as the source lists them.
void collectItems(BrowserDataSource& source, uint64_t id, std::vector<uint64_t>& out) {
  std::vector<BrowserItem> items;
  source.getChildren(id, items, nullptr);
  for (const BrowserItem& item : items) {
    if (source.hasChildren(item.id))
      collectItems(source, item.id, out);
    else
      out.push_back(item.id);
  }
}

TEST_F(BrowserListTest, ListsTheTopLevelClosedUnderTheRootAndEveryKindWhenOpened) {
  BrowserFixture t;
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  std::vector<BrowserItem> top;
  ASSERT_TRUE(source->getChildren(0, top, nullptr));
  ASSERT_FALSE(top.empty());
  const auto& rows = t.browser->getRows();
  ASSERT_EQ(rows.size(), top.size() + 1);
  EXPECT_EQ(rows[0].label, "Zimbles");
  EXPECT_EQ(rows[0].kind, BrowserRow::kOpenFolder);
  EXPECT_EQ(rows[0].depth, 0);
  for (size_t i = 0; i < top.size(); ++i) {
    EXPECT_EQ(rows[i + 1].id, top[i].id);
    EXPECT_EQ(rows[i + 1].depth, 1);
    EXPECT_EQ(rows[i + 1].parent, 0u);
    EXPECT_EQ(rows[i + 1].kind, BrowserRow::kClosedFolder) << rows[i + 1].label;
  }
  // The scroll height fits the rows.
  EXPECT_DOUBLE_EQ(t.browser->getScrollArea().getHeight(),
                   double(rows.size()) * t.browser->getPitch() + t.browser->getRowGap());

  // Fully opened, the list holds one item row per kind of the catalogue.
  t.browser->selectRandomItem();
  EXPECT_EQ(t.itemRows(), catalogueKinds().size());
  std::vector<uint64_t> items;
  collectItems(*source, 0, items);
  EXPECT_EQ(items.size(), catalogueKinds().size());
  for (const char* label : {"Oscar Synth", "Deep OSC", "Drum Kit"}) EXPECT_GE(t.rowOf(label), 0);
}

TEST_F(BrowserListTest, PressesHitRowBandsAtZoomOneAndTwo) {
  for (double zoom : {1.0, 2.0}) {
    SCOPED_TRACE(zoom);
    BrowserFixture t;
    t.frame.frame->setZoom(zoom);
    EXPECT_DOUBLE_EQ(t.browser->getRowHeight(), zoom * (kFontNormal->getSize() + 2));
    EXPECT_DOUBLE_EQ(t.browser->getPitch(), zoom * (kFontNormal->getSize() + 6));
    const int32_t rowCount = int32_t(t.browser->getRows().size());
    for (int32_t i : {1, 2, rowCount / 2}) {
      const CPoint mid = t.rowPoint(i);
      // Half a gap above the drawn band still hits the row; the middle of the band too.
      for (double dy : {0.0, -t.browser->getRowHeight() / 2 - t.browser->getRowGap() / 2 + 0.01}) {
        CPoint p(mid.x, mid.y + dy);
        t.press(p);
        EXPECT_EQ(t.selected(), std::vector<int32_t>{i}) << "row " << i << " dy " << dy;
      }
    }
    // Row i's drawn band carries the selection colour; the gap above it does not.
    const int32_t i = 2;
    t.press(t.rowPoint(i));
    t.frame.paintAll();
    const CPoint mid = t.rowPoint(i, 100);
    const CColor fill = paletteConfig().selectedFillColor;
    const auto near = [&](double y) {
      return toolkit_test::pixelsNear(t.frame, CRect(mid.x + 40, y, mid.x + 42, y + 1), fill, 10);
    };
    const double bandTop = mid.y - t.browser->getRowHeight() / 2;
    EXPECT_GT(near(bandTop + 1), 0);
    EXPECT_GT(near(bandTop + t.browser->getRowHeight() - 1), 0);
    EXPECT_EQ(near(bandTop - 2), 0);
    EXPECT_EQ(near(bandTop + t.browser->getRowHeight() + 1), 0);
  }
}

TEST_F(BrowserListTest, APressBelowTheLastRowIsNotHandled) {
  BrowserFixture t;
  const int32_t last = int32_t(t.browser->getRows().size()) - 1;
  CPoint below = t.rowPoint(last);
  below.y += t.browser->getPitch();
  EXPECT_EQ(t.browser->rowAt(CPoint(below.x, below.y - t.container->getViewSize().top)), -1);
  EXPECT_EQ(t.press(below), kMouseEventNotHandled);
  EXPECT_TRUE(t.selected().empty());
}

TEST_F(BrowserListTest, ClosingAFolderKeepsItsInnerFolderStatesUntilARebuild) {
  BrowserFixture t;
  const int32_t plugins = t.rowOf("Plug-ins");
  ASSERT_GT(plugins, 0);
  t.press(t.rowPoint(plugins), kLButton | kDoubleClick);
  const int32_t deep = t.rowOf("Deep");
  ASSERT_GT(deep, plugins);
  t.press(t.rowPoint(deep), kLButton | kDoubleClick);
  const int32_t deeper = t.rowOf("Deeper");
  ASSERT_EQ(deeper, deep + 1);
  EXPECT_EQ(t.browser->getRows()[deeper].depth, 3);
  const size_t open = t.browser->getRows().size();

  t.browser->collapseRow(plugins);
  EXPECT_EQ(t.rowOf("Deep"), -1);
  t.browser->expandRow(t.rowOf("Plug-ins"));
  EXPECT_EQ(t.browser->getRows().size(), open);
  EXPECT_EQ(t.browser->getRows()[t.rowOf("Deep")].kind, BrowserRow::kOpenFolder);
  EXPECT_EQ(t.rowOf("Deeper"), t.rowOf("Deep") + 1);

  // A rebuild starts every folder closed.
  t.browser->refreshList();
  t.browser->expandItem(t.browser->getRows()[t.rowOf("Plug-ins")].id);
  EXPECT_EQ(t.browser->getRows()[t.rowOf("Deep")].kind, BrowserRow::kClosedFolder);
  EXPECT_EQ(t.rowOf("Deeper"), -1);
  // Ids outside the tree change nothing.
  const size_t before = t.browser->getRows().size();
  t.browser->expandItem(987654321);
  t.browser->collapseItem(987654321);
  EXPECT_EQ(t.browser->getRows().size(), before);
}

TEST_F(BrowserListTest, TheFilterFieldKeepsMatchingKindsWithTheirCategoriesOpen) {
  BrowserFixture t;
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  for (const char* typed : {"osc", "OSC", "Osc"}) {
    SCOPED_TRACE(typed);
    t.typeFilter(typed);
    ASSERT_TRUE(t.browser->hasNameFilter());
    std::set<std::string> expected;
    for (const ZimbleInfo& info : catalogueKinds()) {
      std::string path;
      korvane::stringToLower(filterPathOf(info), path);
      if (path.find("osc") != std::string::npos) expected.insert(info.typeId);
    }
    ASSERT_FALSE(expected.empty());
    std::set<std::string> listed;
    const auto& rows = t.browser->getRows();
    for (size_t i = 1; i < rows.size(); ++i) {
      if (rows[i].isFolder()) {
        EXPECT_EQ(rows[i].kind, BrowserRow::kOpenFolder) << rows[i].label;
        // Every folder shown holds a matching kind right below it.
        ASSERT_LT(i + 1, rows.size());
        EXPECT_EQ(rows[i + 1].parent, rows[i].id) << rows[i].label;
        continue;
      }
      std::string type;
      ASSERT_TRUE(source->getItemData(rows[i].id, type));
      listed.insert(type);
    }
    EXPECT_EQ(listed, expected);
    EXPECT_GE(t.rowOf("Oscar Synth"), 0);
    EXPECT_GE(t.rowOf("Deepest"), 0);  // a folder four levels above a match
    EXPECT_EQ(t.rowOf("Hall Verb"), -1);
    EXPECT_EQ(t.rowOf("Groups"), -1);
  }

  // A filter nothing passes leaves the root alone; an empty one lists everything closed.
  t.typeFilter("no kind is called this");
  EXPECT_EQ(t.browser->getRows().size(), 1u);
  EXPECT_DOUBLE_EQ(t.browser->getScrollArea().getHeight(),
                   t.browser->getPitch() + t.browser->getRowGap());
  t.typeFilter("");
  EXPECT_FALSE(t.browser->hasNameFilter());
  std::vector<BrowserItem> top;
  source->getChildren(0, top, nullptr);
  EXPECT_EQ(t.browser->getRows().size(), top.size() + 1);
}

TEST_F(BrowserListTest, TypeAheadJumpsToTheNextRowOfEitherCaseAndWraps) {
  BrowserFixture t;
  const auto& rows = t.browser->getRows();
  std::vector<int32_t> withP;
  for (size_t i = 1; i < rows.size(); ++i)
    if (!rows[i].label.empty() && (rows[i].label[0] == 'p' || rows[i].label[0] == 'P'))
      withP.push_back(int32_t(i));
  ASSERT_FALSE(withP.empty());
  // Nothing selected: the first from row 1 on; then each next one; then round to the top.
  EXPECT_EQ(t.key(0, 'p'), 1);
  EXPECT_EQ(t.selected(), std::vector<int32_t>{withP[0]});
  for (size_t k = 1; k < withP.size(); ++k) {
    t.key(0, 'P');
    EXPECT_EQ(t.selected(), std::vector<int32_t>{withP[k]});
  }
  t.key(0, 'p');
  EXPECT_EQ(t.selected(), std::vector<int32_t>{withP[0]});
  EXPECT_TRUE(t.handler.chosen.empty());  // type-ahead chooses nothing
  // A letter no label starts with leaves the selection.
  t.key(0, '~');
  EXPECT_EQ(t.selected(), std::vector<int32_t>{withP[0]});
}

BrowserConfig multipleSelectionConfig() {
  BrowserConfig c = paletteConfig();
  c.drag.multipleSelection = true;
  return c;
}

TEST_F(BrowserListTest, ShiftExtendsFromTheAnchorAndControlToggles) {
  BrowserFixture t(multipleSelectionConfig());
  struct Step {
    int32_t row;
    int32_t buttons;
    std::vector<int32_t> selection;
  };
  const Step steps[] = {
      {3, kLButton, {3}},
      {6, kLButton | kShift, {3, 4, 5, 6}},
      {8, kLButton | kShift, {3, 4, 5, 6, 7, 8}},
      {2, kLButton | kShift, {2, 3}},  // other side: restarts from the first selected row
      {5, kLButton | kControl, {2, 3, 5}},
      {3, kLButton | kControl, {2, 5}},
      {4, kLButton, {4}},  // a plain press on an unselected row starts over
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.row);
    t.press(t.rowPoint(s.row), s.buttons);
    EXPECT_EQ(t.selected(), s.selection);
  }
  // Without multiple selection, modifiers make no ranges.
  BrowserFixture single;
  single.press(single.rowPoint(3));
  single.press(single.rowPoint(6), kLButton | kShift);
  EXPECT_EQ(single.selected(), std::vector<int32_t>{6});
}

TEST_F(BrowserListTest, RandomChoiceOnlyPicksItems) {
  BrowserFixture t;
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  std::set<uint64_t> picked;
  for (int i = 0; i < 200; ++i) {
    t.browser->selectRandomItem();
    ASSERT_EQ(t.selected().size(), 1u);
    const BrowserRow& row = t.browser->getRows()[t.selected()[0]];
    EXPECT_FALSE(row.isFolder());
    EXPECT_FALSE(source->hasChildren(row.id));
    ASSERT_EQ(t.handler.chosen.size(), size_t(i + 1));
    EXPECT_EQ(t.handler.chosen.back(), row.id);
    picked.insert(row.id);
  }
  EXPECT_GT(picked.size(), 50u);  // spread over the catalogue, not stuck on one row
}

TEST_F(BrowserListTest, RandomChoiceOverListsWithoutItemsDoesNothing) {
  FakeBrowserTree empty;
  BrowserFixture t(paletteConfig(), &empty);
  t.browser->selectRandomItem();
  EXPECT_TRUE(t.selected().empty());
  EXPECT_TRUE(t.handler.chosen.empty());

  FakeBrowserTree refusing;
  refusing.add(0, "Folder");
  refusing.refuse = true;  // answers false for every id
  BrowserFixture r(paletteConfig(), &refusing);
  EXPECT_EQ(r.browser->getRows().size(), 1u);
  r.browser->selectRandomItem();
  r.key(VKEY_DOWN);
  r.key(VKEY_RETURN);
  EXPECT_TRUE(r.handler.chosen.empty());

  // The only item is the last row: it is the one chosen.
  FakeBrowserTree lastOnly;
  const uint64_t folder = lastOnly.add(0, "Folder");
  lastOnly.add(lastOnly.add(folder, "Inner"), "Only", "only.kind");
  BrowserFixture l(paletteConfig(), &lastOnly);
  l.browser->selectRandomItem();
  ASSERT_EQ(l.handler.chosen.size(), 1u);
  EXPECT_EQ(l.browser->getRows().back().label, "Only");
  EXPECT_EQ(l.selected(), std::vector<int32_t>{int32_t(l.browser->getRows().size()) - 1});
}

TEST_F(BrowserListTest, KeysMoveOpenCloseAndChoose) {
  BrowserFixture t;
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  const int32_t first = 1;
  t.press(t.rowPoint(first));
  const uint64_t folderId = t.browser->getRows()[first].id;
  ASSERT_TRUE(t.browser->getRows()[first].isFolder());
  const size_t closedRows = t.browser->getRows().size();

  // Right opens the selected folder; Down steps onto its first child.
  EXPECT_EQ(t.key(VKEY_RIGHT), 1);
  EXPECT_GT(t.browser->getRows().size(), closedRows);
  EXPECT_EQ(t.key(VKEY_DOWN), 1);
  EXPECT_EQ(t.selected(), std::vector<int32_t>{first + 1});
  EXPECT_EQ(t.browser->getRows()[first + 1].parent, folderId);
  // Left on a child goes back to its folder; Left on the open folder closes it.
  t.key(VKEY_LEFT);
  EXPECT_EQ(t.selected(), std::vector<int32_t>{first});
  t.key(VKEY_LEFT);
  EXPECT_EQ(t.browser->getRows().size(), closedRows);
  EXPECT_EQ(t.browser->getRows()[first].kind, BrowserRow::kClosedFolder);
  // Return opens it again; Up from row 1 reaches the root and stops there.
  t.key(VKEY_RETURN);
  EXPECT_EQ(t.browser->getRows()[first].kind, BrowserRow::kOpenFolder);
  t.key(VKEY_UP);
  EXPECT_EQ(t.selected(), std::vector<int32_t>{0});
  t.key(VKEY_UP);
  EXPECT_EQ(t.selected(), std::vector<int32_t>{0});

  // Return on an item reports it (the palette chooses on double click and Return).
  int32_t item = first + 1;
  while (t.browser->getRows()[item].isFolder()) t.browser->expandRow(item++);
  t.press(t.rowPoint(item));
  EXPECT_TRUE(t.handler.chosen.empty());  // a single press only selects
  t.key(VKEY_RETURN);
  ASSERT_EQ(t.handler.chosen.size(), 1u);
  EXPECT_EQ(t.handler.chosen[0], t.browser->getRows()[item].id);
  EXPECT_EQ(t.handler.lastOwner, t.container);
  EXPECT_EQ(t.handler.lastOwnerName, "palette");
  EXPECT_EQ(t.handler.lastSource, source);
  std::string type;
  EXPECT_TRUE(source->getItemData(t.handler.chosen[0], type));
  // Down onto an item does not choose it when choices need a double click.
  t.key(VKEY_DOWN);
  EXPECT_EQ(t.handler.chosen.size(), 1u);

  // Home and End only scroll.
  t.browser->selectRandomItem();  // opens everything: taller than the view
  const auto before = t.selected();
  t.key(VKEY_END);
  EXPECT_GT(t.browser->getScrollOffset().y, 0);
  t.key(VKEY_HOME);
  EXPECT_EQ(t.browser->getScrollOffset().y, 0);
  EXPECT_EQ(t.selected(), before);
  EXPECT_EQ(t.key(VKEY_F1), -1);
}

TEST_F(BrowserListTest, DoubleClicksOpenFoldersAndChooseKinds) {
  BrowserFixture t;
  const int32_t groups = t.rowOf("Groups");
  ASSERT_GT(groups, 0);
  t.press(t.rowPoint(groups), kLButton | kDoubleClick);
  const int32_t drums = t.rowOf("Drum Kit");
  ASSERT_EQ(drums, groups + 1);
  t.press(t.rowPoint(drums), kLButton | kDoubleClick);
  ASSERT_EQ(t.handler.chosen.size(), 1u);
  std::string type;
  ZimbleFactoryBrowserDataSource::instance()->getItemData(t.handler.chosen[0], type);
  EXPECT_EQ(type, "group.drums");
  t.press(t.rowPoint(groups), kLButton | kDoubleClick);
  EXPECT_EQ(t.rowOf("Drum Kit"), -1);
}

// The payload a drag from the list hands to the window.
struct DragCase {
  const char* name;
  bool multiple;
  bool itemData;
  const char* type;
  int32_t limit;
  const char* expected;  // "%a" and "%b" stand for the two kinds' ids or data
  bool file;
};

TEST_F(BrowserListTest, DragsCarryTheKindsWithThePrefixUpToTheLimit) {
  const DragCase cases[] = {
      {"single kind by data", false, true, "", -1, "%A", false},
      {"single kind by data with prefix", false, true, "ZIMBLE", -1, "ZIMBLE;%A", false},
      {"single kind by id", false, false, "", -1, "%a", false},
      {"selection by data", true, true, "", -1, "%A;%B", false},
      {"selection by id with prefix", true, false, "T", -1, "T;%a;%b;", false},
      {"selection limited to one", true, true, "", 1, "%A", false},
      {"files", true, false, "FILE", -1, "", true},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    BrowserConfig config = paletteConfig();
    config.drag.multipleSelection = c.multiple;
    config.accumulate = c.multiple;  // a plain press on the selection keeps it for the drag
    config.dragItemData = c.itemData;
    config.drag.dragType = c.type;
    config.drag.dragItemLimit = c.limit;
    BrowserFixture t(config);
    const int32_t groups = t.rowOf("Groups");
    t.browser->expandRow(groups);
    std::vector<DragPayload> drags;
    t.frame.window->dragHandler = [&](const DragPayload& p, int32_t) {
      drags.push_back(p);
      return kDropCopy;
    };
    const int32_t a = t.rowOf("Drum Kit"), b = t.rowOf("Pad Layer");
    if (c.multiple) {
      t.press(t.rowPoint(a));
      t.press(t.rowPoint(b), kLButton | kControl);
    }
    CPoint p = t.rowPoint(c.multiple ? b : a);
    t.frame.frame->handleMouseDown(p, kLButton);
    p.y += 3;
    t.frame.frame->handleMouseMoved(p, kLButton);
    p.y += 3;
    t.frame.frame->handleMouseMoved(p, kLButton);  // one drag per press
    t.frame.frame->handleMouseUp(p, 0);
    ASSERT_EQ(drags.size(), 1u);
    if (c.file) {
      EXPECT_TRUE(drags[0].fileMode);
      EXPECT_EQ(drags[0].files,
                (std::vector<std::string>{"GroupsDrum Kit", "GroupsPad Layer"}));
      continue;
    }
    std::string expected = c.expected;
    const auto& rows = t.browser->getRows();
    auto put = [&](const std::string& key, const std::string& value) {
      const size_t at = expected.find(key);
      if (at != std::string::npos) expected.replace(at, key.size(), value);
    };
    put("%A", "group.drums");
    put("%B", "group.pad");
    put("%a", std::to_string(rows[a].id));
    put("%b", std::to_string(rows[b].id));
    EXPECT_FALSE(drags[0].fileMode);
    EXPECT_EQ(drags[0].text, expected);
    EXPECT_FALSE(drags[0].image.empty());
  }
}

TEST_F(BrowserListTest, NoDragWithoutAnItemUnderThePress) {
  BrowserFixture t;
  int drags = 0;
  t.frame.window->dragHandler = [&](const DragPayload&, int32_t) {
    ++drags;
    return kDropCopy;
  };
  // A folder row and the root row do not drag; neither does a move without the button.
  for (int32_t row : {0, t.rowOf("Groups")}) {
    CPoint p = t.rowPoint(row);
    t.frame.frame->handleMouseDown(p, kLButton);
    p.y += 4;
    t.frame.frame->handleMouseMoved(p, kLButton);
    t.frame.frame->handleMouseUp(p, 0);
  }
  t.hover(t.rowPoint(2));
  EXPECT_EQ(drags, 0);
}

}  // namespace
}  // namespace browser_test
