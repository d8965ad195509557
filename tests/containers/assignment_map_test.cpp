// The slot list on the offscreen frame, with the map's first slot at 0 and at 5: the commands it
// sends for clicks, keys, file and text drops and row drags, what it asks of an assignment
// source, the names each row shows and renames, and the input it leaves alone.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "containers/cz01_assignment_map.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/drag_drop.h"
#include "toolkit/text_edit.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;
using AssignmentMapView = CZ01AssignmentMapContainer::CZ01AssignmentMapInnerView;

// Yellow text on dark blue lets mapRowShowsName tell them apart by channel: text is high in red
// and green, the background has neither.
const CColor kMapText{255, 255, 0, 255};
const CColor kMapBack{0, 0, 80, 255};
// Rows 0 to 7. The list rectangle is 220 high, room for eleven rows of 20, so a click on row 8
// still lands inside the list but on no slot.
constexpr int32_t kMapRows = 8;
constexpr double kMapListTop = 20;
constexpr double kMapRowHeight = 20;
constexpr double kMapLabelWidth = 40;
constexpr double kMapNameWidth = 200;

// Keeps assignments by key and logs what the map asks of it.
class FakeAssignmentSource : public AssignmentSource {
 public:
  // Holds one listener, whatever the key; a later one replaces it. Removing a listener that is not
  // the current one changes nothing.
  void addListener(const std::string&, AssignmentMapListener* l) override { listener = l; }
  void removeListener(const std::string&, AssignmentMapListener* l) override {
    if (listener == l) listener = nullptr;
  }
  // Stores and logs but does not call the listener, so the map has to bring its own tables up to
  // date after its edits. Tests that change the table behind the map's back call
  // assignmentsChanged() themselves.
  void assign(const std::string& key, int64_t slot, int64_t value) override {
    table[key][slot] = value;
    log.push_back("assign " + std::to_string(slot) + " " + std::to_string(value));
  }
  // Erases by slot alone; the value is only logged, so a wrong value shows up in the log
  // comparison and not in the table.
  void unassign(const std::string& key, int64_t slot, int64_t value) override {
    table[key].erase(slot);
    log.push_back("unassign " + std::to_string(slot) + " " + std::to_string(value));
  }
  // Replaces the whole output map. An unknown key gives an empty one, and operator[] adds that key
  // to the table.
  void getAssignments(const std::string& key, std::map<int64_t, int64_t>& out) override {
    out = table[key];
  }
  std::map<std::string, std::map<int64_t, int64_t>> table;
  std::vector<std::string> log;
  AssignmentMapListener* listener = nullptr;
};

// Names slot n "item n".
class FakeAssignmentNames : public AssignmentNameSource {
 public:
  void getName(int64_t number, std::string& out) override { out = "item " + std::to_string(number); }
};

// Joins with commas and no trailing one: {4, 9} gives "4,9", an empty list gives an empty string.
std::string mapJoinInts(const std::vector<int32_t>& v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
  return s;
}

// Logs the commands as "name arg [item]".
class MapCommandLog : public AssignmentCommandTarget {
 public:
  // The item is added only when there is one, so a selection reads "select 2" and a file load
  // "load 6 /a.wav".
  void command(AssignmentMap*, const std::string& c, int32_t n, const std::string& item) override {
    log.push_back(c + " " + std::to_string(n) + (item.empty() ? "" : " " + item));
  }
  // The item text is left out of the log, so the expectations cover just the command and its rows.
  void commandList(AssignmentMap*, const std::string& c, const std::vector<int32_t>& rows,
                   const std::string&) override {
    log.push_back(c + " " + mapJoinInts(rows));
  }
  // The origin is quoted so that an empty one stays visible: an internal move ends in ''.
  void transfer(AssignmentMap*, const std::string& c, const std::vector<int32_t>& from,
                const std::vector<int32_t>& to, const std::string& origin) override {
    log.push_back(c + " " + mapJoinInts(from) + ">" + mapJoinInts(to) + " '" + origin + "'");
  }
  void notice(AssignmentMap*, const std::string& n) override { log.push_back(n); }
  std::vector<std::string> log;
};

// The baseline the tests adjust before building a panel. The label column covers x 0 to 40 and the
// name column the next 200, so the columns end at 240 of the 260 wide view. The frame is left
// unset because it exists only once the fixture has made it.
AssignmentMapDesc assignmentMapDesc(int32_t firstSlot) {
  AssignmentMapDesc d;
  d.viewRect = CRect(0, 0, 260, 240);
  d.listRect = CRect(0, kMapListTop, 260, 240);
  d.backgroundColor = kMapBack;
  d.fontColor = kMapText;
  d.selectedTextColor = kMapText;
  d.highlightTextColor = kMapText;
  d.labelColumn.right = kMapLabelWidth;
  d.labelColumn.bottom = kMapRowHeight;
  d.labelColumn.format = "%d";
  d.labelColumn.title = "Slot";
  d.nameColumn.right = kMapNameWidth;
  d.nameColumn.bottom = kMapRowHeight;
  d.nameColumn.title = "Name";
  d.nameColumn.format = "%s";
  d.rowCount = kMapRows;
  d.firstSlot = firstSlot;
  d.internalDragPrefix = "MAP";
  d.acceptedPrefixes = {"MAP"};
  d.mapName = "MAP";
  return d;
}

// A map panel on an offscreen frame (droppable when asked), with its command log.
struct AssignmentMapFixture {
  // The description is taken by value because the frame is filled in here. The order matters: the
  // frame must exist before the panel is built from the description, and the window is picked up
  // from the parent after the frame's construction. Tests reach the drop target through that
  // window.
  explicit AssignmentMapFixture(AssignmentMapDesc d, bool droppable = false) {
    if (droppable) {
      droppableFrame =
          new CFrameDroppable(CRect(0, 0, 300, 260), &parent, nullptr, &dropHandler);
      frame = droppableFrame;
    } else {
      frame = new CFrame(CRect(0, 0, 300, 260), &parent, nullptr);
    }
    window = parent.lastWindow;
    d.frame = frame;
    panel = new CZ01AssignmentMapContainer(d);
    frame->addView(panel);
    panel->addCommandTarget(&target);
    view = panel->getInnerView();
  }
  // The frame holds the panel and its views, so dropping the frame is the whole teardown. It runs
  // before the members are destroyed, so the parent, the drop handler and the command log are
  // still alive while the views go.
  ~AssignmentMapFixture() { frame->forget(); }

  // The vertical middle of a row in frame pixels at zoom 1: row 2 gives 20 + 40 + 10 = 70. The
  // default x of 60 lies in the name column, away from the X at its right end.
  static CPoint rowPoint(int32_t row, double x = 60) {
    return CPoint(x, kMapListTop + row * kMapRowHeight + kMapRowHeight / 2);
  }
  // Modifiers and the double-click flag travel in the same mask as the button and are sent with
  // both the press and the release.
  void click(int32_t row, int32_t buttons = kLButton, double x = 60) {
    frame->handleMouseDown(rowPoint(row, x), buttons);
    frame->handleMouseUp(rowPoint(row, x), buttons);
  }
  void key(int32_t virt) {
    frame->handleMouseMoved(rowPoint(0), 0);  // keys go to the view under the mouse
    frame->handleKey(true, virt, 0, false);
  }
  // A drag of data from elsewhere entering at and dropped on a row.
  int32_t drop(const DragDataObject& data, int32_t row, int32_t keys = 0) {
    // The drop is sent even when entering returned kDropNone, so tests of refused drags also prove
    // that a drop coming anyway has no effect. The return value is the effect from entering.
    CDropTarget* t = window->dropTarget;
    const int32_t effect = t->dragEnter(&data, keys, rowPoint(row), kDropCopy | kDropMove);
    t->drop(&data, keys, rowPoint(row), kDropCopy | kDropMove);
    return effect;
  }
  // Rows come in selection order, not sorted, and the expectations rely on that.
  std::vector<int32_t> selection() const {
    std::vector<int32_t> rows;
    panel->getSelection(rows);
    return rows;
  }
  // The droppable frame takes a listener for its own drops. This one ignores them, since the tests
  // look only at what the map sends.
  struct NullDropHandler : DropListener {
    void filesDropped(const std::set<std::string>&, int32_t, int32_t, int32_t) override {}
    void urlDropped(const std::string&, int32_t, int32_t, int32_t) override {}
    void textDropped(const std::string&, int32_t, int32_t, int32_t) override {}
  } dropHandler;
  OffscreenParent parent;
  CFrame* frame = nullptr;
  CFrameDroppable* droppableFrame = nullptr;
  OffscreenWindow* window = nullptr;
  CZ01AssignmentMapContainer* panel = nullptr;
  AssignmentMapView* view = nullptr;
  MapCommandLog target;
};

// Widens byte by byte, which is right for ASCII only; keep the test texts within it.
DragDataObject mapTextData(const std::string& text) {
  DragDataObject data;
  data.hasUnicodeText = true;
  data.text = std::wstring(text.begin(), text.end());
  return data;
}

DragDataObject mapFileData(const std::vector<std::wstring>& files) {
  DragDataObject data;
  data.hasFiles = true;
  data.files = files;
  return data;
}

// The slot number as it appears in commands: with the first slot at 5, row 6 is "11".
std::string mapSlotText(int32_t firstSlot, int32_t row) { return std::to_string(firstSlot + row); }

TEST(AssignmentMap, AnswersItsTypeNames) {
  AssignmentMapFixture m(assignmentMapDesc(0));
  EXPECT_TRUE(m.panel->isTypeOf("CZ01AssignmentMapContainer"));
  EXPECT_TRUE(m.panel->isTypeOf("CViewContainer"));
  EXPECT_TRUE(m.panel->getList()->isTypeOf("CZ01AssignmentMap"));
  EXPECT_TRUE(m.panel->getList()->isTypeOf("CScrollView"));
  EXPECT_TRUE(m.view->isTypeOf("CZ01AssignmentMapInnerView"));
  EXPECT_TRUE(m.view->isTypeOf("CView"));
  EXPECT_FALSE(m.view->isTypeOf("CZ01AssignmentMap"));
  EXPECT_EQ(m.panel->getMapName(), "MAP");
}

// Without an assignment source every user action goes out as a command; "select", "unload" and
// "unloadMulti" carry rows, "load" the slot number.
TEST(AssignmentMap, CommandsWithoutASourceCarryRowsOrSlotNumbers) {
  // With the first slot at 0 a row and its slot have the same number, so a mix-up would go
  // unnoticed. At 5 they differ: a file dropped on row 6 must be loaded as 11, while selecting row
  // 6 must still say 6.
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    const auto fs = [first](int32_t row) { return mapSlotText(first, row); };
    // setup changes the description before the panel is built, act then plays the user. Both the
    // command log and the final selection are compared exactly, so an unexpected extra command
    // fails the case too.
    struct Case {
      const char* name;
      std::function<void(AssignmentMapDesc&)> setup;
      std::function<void(AssignmentMapFixture&)> act;
      std::vector<std::string> expected;
      std::vector<int32_t> selection;
    };
    const std::vector<Case> cases = {
        {"click selects", [](AssignmentMapDesc&) {}, [](AssignmentMapFixture& m) { m.click(2); },
         {"select 2"}, {2}},
        {"second click on a selected row sends nothing", [](AssignmentMapDesc&) {},
         [](AssignmentMapFixture& m) {
           m.click(2);
           m.click(2);
         },
         {"select 2"}, {2}},
        {"keys step and wrap", [](AssignmentMapDesc& d) { d.keyboardNavigation = true; },
         [](AssignmentMapFixture& m) {
           // The keys need no earlier click. Up and Left step back, Down steps forward, and each
           // step sends its own "select", giving 7, 0, 7, 6 for the eight rows.
           m.key(VKEY_UP);    // no selection: the last row
           m.key(VKEY_DOWN);  // from the last row: row 0
           m.key(VKEY_LEFT);  // from row 0: the last row
           m.key(VKEY_UP);
         },
         {"select 7", "select 0", "select 7", "select 6"}, {6}},
        {"keys without navigation do nothing", [](AssignmentMapDesc&) {},
         [](AssignmentMapFixture& m) { m.key(VKEY_DOWN); }, {}, {}},
        {"files fill rows from the drop row, stopping at the last",
         [](AssignmentMapDesc& d) { d.acceptFileDrops = true; },
         [](AssignmentMapFixture& m) { m.drop(mapFileData({L"/a.wav", L"/b.wav", L"/c.wav"}), 6); },
         {"load_multi_start", "load " + fs(6) + " /a.wav", "load " + fs(7) + " /b.wav",
          "load_multi_stop"},
         {7}},
        {"one file sends no multi notices", [](AssignmentMapDesc& d) { d.acceptFileDrops = true; },
         [](AssignmentMapFixture& m) { m.drop(mapFileData({L"/a.wav"}), 3); }, {"load " + fs(3) + " /a.wav"},
         {3}},
        {"files are refused unless accepted", [](AssignmentMapDesc&) {},
         [](AssignmentMapFixture& m) { m.drop(mapFileData({L"/a.wav"}), 3); }, {}, {}},
        {"text from outside moves to slots", [](AssignmentMapDesc& d) {
           // An empty token still uses up a row: 4 aims at row 6, the gap at row 7 and 9 at row 8,
           // which does not exist. The reported origin is the prefix without its colon.
           d.acceptedPrefixes = {"MAP:", "OTHER:"};
         },
         [](AssignmentMapFixture& m) { m.drop(mapTextData("OTHER:;4;;9"), 6); },
         // two items; the third token's row lies past the map, so "to" keeps one slot
         {"move 4,9>" + fs(6) + " 'OTHER'"}, {}},
        {"an origin after the name's delimiter", [](AssignmentMapDesc& d) {
           // Here the delimiter stands before the name: "drop_" precedes the map's own name in the
           // first prefix, so for drop_Pads the origin is just "Pads".
           d.acceptedPrefixes = {"drop_MAP", "drop_Pads"};
         },
         [](AssignmentMapFixture& m) { m.drop(mapTextData("drop_Pads;4"), 1); },
         {"move 4>" + fs(1) + " 'Pads'"}, {}},
        {"a forced copy from outside", [](AssignmentMapDesc& d) {
           // No modifier key is held and both effects are allowed, so it is this flag alone that
           // turns the "move" of the cases above into "copy".
           d.acceptedPrefixes = {"MAP:", "X:"};
           d.forceCopyEffect = true;
         },
         [](AssignmentMapFixture& m) { m.drop(mapTextData("X:;3"), 0); }, {"copy 3>" + fs(0) + " 'X'"}, {}},
        {"internal text to the same slots sends nothing", [](AssignmentMapDesc&) {},
         [first](AssignmentMapFixture& m) { m.drop(mapTextData("MAP;" + std::to_string(first + 1)), 1); },
         {}, {}},
        {"internal text to other slots moves with no origin", [](AssignmentMapDesc&) {},
         [first](AssignmentMapFixture& m) { m.drop(mapTextData("MAP;" + std::to_string(first + 1)), 2); },
         {"move " + fs(1) + ">" + fs(2) + " ''"}, {}},
        {"text without an accepted prefix does nothing", [](AssignmentMapDesc&) {},
         [](AssignmentMapFixture& m) { m.drop(mapTextData("NOPE;1;2"), 2); }, {}, {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      AssignmentMapDesc d = assignmentMapDesc(first);
      c.setup(d);
      // Each case gets a fresh map on a droppable frame, so no log or selection carries over and
      // file and text drops take the same route.
      AssignmentMapFixture m(d, true);
      c.act(m);
      EXPECT_EQ(m.target.log, c.expected);
      EXPECT_EQ(m.selection(), c.selection);
    }
  }
}

// A map over a source holding items 11 and 13 in rows 1 and 3.
struct SourcedAssignmentMapFixture {
  // The source is filled before the map is built, so the map must pick up existing assignments
  // without being notified. adjust runs last and can override any setting; being a plain function
  // pointer, it takes only lambdas without captures.
  explicit SourcedAssignmentMapFixture(int32_t first, void (*adjust)(AssignmentMapDesc&) = nullptr,
                             bool droppable = false)
      : firstSlot(first) {
    source.table["pads"] = {{first + 1, 11}, {first + 3, 13}};
    AssignmentMapDesc d = assignmentMapDesc(first);
    d.source = &source;
    d.sourceKey = "pads";
    d.nameSource = &names;
    if (adjust) adjust(d);
    map = std::make_unique<AssignmentMapFixture>(d, droppable);
  }
  // Names follow the slot number, not the assigned value: with the first slot at 5, row 1 holds 11
  // but is called "item 6".
  std::string item(int32_t row) const { return "item " + std::to_string(firstSlot + row); }
  std::string slot(int32_t row) const { return std::to_string(firstSlot + row); }
  int32_t firstSlot;
  // Declared before the map because members are destroyed in reverse: the map goes first, while
  // the source and names it points to still exist.
  FakeAssignmentSource source;
  FakeAssignmentNames names;
  std::unique_ptr<AssignmentMapFixture> map;
};

// The name cell of a row in frame pixels, inset from the grid.
CRect mapNameCell(int32_t row) {
  // The inset of 2 keeps grid lines and neighbouring cells out of the pixel count. Row 3 gives x
  // 42 to 238 and y 82 to 98.
  return CRect(kMapLabelWidth + 2, kMapListTop + row * kMapRowHeight + 2,
               kMapLabelWidth + kMapNameWidth - 2, kMapListTop + (row + 1) * kMapRowHeight - 2);
}

// Whether the frame shows text in a row's name cell.
bool mapRowShowsName(AssignmentMapFixture& m, int32_t row) {
  // Reads what was last painted, so paintMap has to come first.
  const RenderTarget* target = m.frame->getRenderTarget();
  const CRect cell = mapNameCell(row);
  int n = 0;
  for (int x = int(cell.left); x < int(cell.right); ++x)
    for (int y = int(cell.top); y < int(cell.bottom); ++y) {
      const uint32_t p = target->pixelAt(x, y);
      if (toolkit_test::redOf(p) > 150 && toolkit_test::greenOf(p) > 150 &&
          toolkit_test::blueOf(p) < 100)
        ++n;
    }
  // A handful of yellowish pixels is not taken for a name; more than five are needed.
  return n > 5;
}

// Marks the whole frame dirty before painting, so the pixels do not depend on which parts earlier
// events invalidated. The tests also paint between selecting a row and clicking its X.
void paintMap(AssignmentMapFixture& m) {
  m.frame->invalid();
  m.window->paintPending();
}

TEST(AssignmentMap, RowsShowAndRenameTheNamesOfTheirOwnSlots) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    SourcedAssignmentMapFixture f(first);
    AssignmentMapFixture& m = *f.map;
    EXPECT_EQ(m.view->nameOfSlot(first + 1), f.item(1));
    EXPECT_EQ(m.view->nameOfSlot(first + 3), f.item(3));
    paintMap(m);
    for (int32_t row = 0; row < kMapRows; ++row)
      EXPECT_EQ(mapRowShowsName(m, row), row == 1 || row == 3) << "row " << row;

    // A double-click on a row without a name highlights it and opens no editor.
    m.click(2, kLButton | kDoubleClick);
    EXPECT_EQ(m.view->getHighlightedRow(), 2);
    EXPECT_EQ(m.window->openTextEdit(), nullptr);

    // A double-click on a named row edits that slot's name over the row's name cell.
    m.click(3, kLButton | kDoubleClick);
    OffscreenTextEdit* edit = m.window->openTextEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text, f.item(3));
    // The editor sits at the cell's corner in frame pixels: x 40, and y 20 + 3 * 20 = 80.
    EXPECT_EQ(edit->setup.x, int32_t(kMapLabelWidth));
    EXPECT_EQ(edit->setup.y, int32_t(kMapListTop + 3 * kMapRowHeight));
    edit->type("Kick");
    edit->pressKey(VKEY_RETURN);
    EXPECT_EQ(m.window->openTextEdit(), nullptr);
    // Return must clear the view's own pointer as well as close the window's editor, or the view
    // would keep one that is gone.
    EXPECT_EQ(m.view->getRenameEditor(), nullptr);
    EXPECT_EQ(m.view->nameOfSlot(first + 3), "Kick");
    EXPECT_EQ(m.view->nameOfSlot(first + 1), f.item(1));
    // Slot 3 is row 3 only when the map starts at 0. Starting at 5 it lies outside the map, so a
    // name there would mean the row number had been used as the slot.
    EXPECT_EQ(m.view->nameOfSlot(3), first == 0 ? "Kick" : "");

    // Escape keeps the name.
    m.click(1, kLButton | kDoubleClick);
    ASSERT_NE(m.window->openTextEdit(), nullptr);
    m.window->openTextEdit()->type("Snare");
    m.window->openTextEdit()->pressKey(VKEY_ESCAPE);
    EXPECT_EQ(m.view->nameOfSlot(first + 1), f.item(1));

    // A renamed row still shows its name, and only the named rows do.
    paintMap(m);
    for (int32_t row = 0; row < kMapRows; ++row)
      EXPECT_EQ(mapRowShowsName(m, row), row == 1 || row == 3) << "row " << row;
  }
}

TEST(AssignmentMap, AnOpenRenameEditorEndsWithTheMapOrTheFrame) {
  {
    SourcedAssignmentMapFixture f(5);
    AssignmentMapFixture& m = *f.map;
    m.click(1, kLButton | kDoubleClick);
    ASSERT_NE(m.window->openTextEdit(), nullptr);
    // Passing true also gives up the frame's reference, so the panel and view pointers are not
    // used after this line.
    m.frame->removeView(m.panel, true);  // the map goes first
    EXPECT_EQ(m.window->openTextEdit(), nullptr);
    EXPECT_EQ(m.frame->getNbViews(), 0);
  }
  {
    SourcedAssignmentMapFixture f(5);
    f.map->click(1, kLButton | kDoubleClick);
    // Nothing is checked after this; the test is that the fixture's destructor gets through with
    // the editor still open.
    ASSERT_NE(f.map->window->openTextEdit(), nullptr);
    // The frame ends with the editor open.
  }
}

TEST(AssignmentMap, EditsGoToTheSourceUnderSlotNumbers) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    const auto slot = [first](int32_t row) { return std::to_string(first + row); };
    // Splits the two outlets: with a source, edits go to its log, and the command log keeps only
    // selections and file loads.
    struct Case {
      const char* name;
      void (*adjust)(AssignmentMapDesc&);
      std::function<void(AssignmentMapFixture&)> act;
      std::vector<std::string> sourceLog;
      std::vector<std::string> commands;
    };
    // 10 pixels inside the right edge of the name column, so x 230, where a selected row has its
    // X.
    const double xButton = kMapLabelWidth + kMapNameWidth - 10;
    // A taken slot is unassigned before it gets its new value. Dropping 7 and 8 on row 2 assigns 7
    // to the free slot at once, then removes 13 from row 3 and assigns 8 there.
    const std::vector<Case> cases = {
        {"the X of an unselected row only selects it", nullptr,
         [&](AssignmentMapFixture& m) { m.click(1, kLButton, xButton); }, {}, {"select 1"}},
        {"the X of a selected row unassigns it", nullptr,
         [&](AssignmentMapFixture& m) {
           m.click(1);
           paintMap(m);  // the X is drawn in selected rows
           m.click(1, kLButton, xButton);
         },
         {"unassign " + slot(1) + " 11"}, {"select 1"}},
        {"Delete unassigns every selected row",
         [](AssignmentMapDesc& d) { d.multiSelect = true; },
         [](AssignmentMapFixture& m) {
           // Row 2 is selected but holds nothing, so Delete reports only rows 1 and 3. Clicks with
           // Control change the selection without sending another "select".
           m.click(1);
           m.click(3, kLButton | kControl);
           m.click(2, kLButton | kControl);
           m.key(VKEY_DELETE);
         },
         {"unassign " + slot(1) + " 11", "unassign " + slot(3) + " 13"}, {"select 1"}},
        {"a text drop replaces and fills slots from the drop row", nullptr,
         [](AssignmentMapFixture& m) { m.drop(mapTextData("MAP;7;8"), 2); },
         {"assign " + slot(2) + " 7", "unassign " + slot(3) + " 13", "assign " + slot(3) + " 8"},
         {}},
        {"a text drop stops at the last row", nullptr,
         [](AssignmentMapFixture& m) { m.drop(mapTextData("MAP;7;8;9"), 6); },
         {"assign " + slot(6) + " 7", "assign " + slot(7) + " 8"}, {}},
        {"file drops unassign the slots they load",
         [](AssignmentMapDesc& d) { d.acceptFileDrops = true; },
         [](AssignmentMapFixture& m) { m.drop(mapFileData({L"/x.wav", L"/y.wav"}), 3); },
         {"unassign " + slot(3) + " 13"},
         {"load_multi_start", "load " + slot(3) + " /x.wav", "load " + slot(4) + " /y.wav",
          "load_multi_stop"}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Text drops take the plain frame's drop; file drops the droppable frame's.
      SourcedAssignmentMapFixture f(first, c.adjust, c.commands.size() > 1 && c.commands[0][0] == 'l');
      c.act(*f.map);
      EXPECT_EQ(f.source.log, c.sourceLog);
      EXPECT_EQ(f.map->target.log, c.commands);
    }
  }
}

TEST(AssignmentMap, DroppedItemsAreNamedAndTheTablesFollowTheSource) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    SourcedAssignmentMapFixture f(first);
    AssignmentMapFixture& m = *f.map;
    m.drop(mapTextData("MAP;7"), 5);
    EXPECT_EQ(m.view->nameOfSlot(first + 5), f.item(5));
    // The drop stores the value 7, while the name comes from the slot, so the two checks differ on
    // purpose.
    EXPECT_EQ(m.view->getAssignmentTable().at(first + 5), 7);
    EXPECT_EQ(f.source.table["pads"].at(first + 5), 7);

    // The source changes on its own and tells the map.
    f.source.table["pads"] = {{first + 6, first + 2}};
    ASSERT_NE(f.source.listener, nullptr);
    // Replacing the table alone does not reach the map; this call makes it read the assignments
    // again and drop names that no longer belong.
    f.source.listener->assignmentsChanged();
    EXPECT_EQ(m.view->nameOfSlot(first + 5), "");
    EXPECT_EQ(m.view->nameOfSlot(first + 6), f.item(6));

    // Highlighting by name: slot first + 2 is named after its number, and row 6 holds that
    // number, so row 6 lights up; a name nobody holds clears it.
    m.panel->setAssignment(first + 2, "Hat");
    // The name leads to a slot number, which is then looked up among the assigned values. Starting
    // at 5, "Hat" is slot 7, and slot 11 holds the value 7, so row 6 lights up and not row 2,
    // which carries the name.
    m.panel->highlightItem("Hat");
    EXPECT_EQ(m.view->getHighlightedRow(), 6);
    m.panel->highlightItem("nothing");
    EXPECT_EQ(m.view->getHighlightedRow(), -1);

    // The bound "clearAll" control unloads everything and is passed on to the outer listener.
    toolkit_test::ColorControl clearAll(CRect(0, 0, 10, 10), colorBlack);
    m.panel->setCommandControl("clearAll", &clearAll);
    m.panel->setSelection({6});
    // The drop at the start was logged too; clearing leaves only what "clearAll" causes.
    f.source.log.clear();
    clearAll.getListener()->valueChanged(&clearAll);
    // The second number is the value, not a slot: row 6 was given first + 2 above.
    EXPECT_EQ(f.source.log, std::vector<std::string>{"unassign " + f.slot(6) + " " + f.slot(2)});
    EXPECT_TRUE(m.view->getAssignmentTable().empty());
    // This name was set without any assignment in its slot, and clearing removes it as well.
    EXPECT_EQ(m.view->nameOfSlot(first + 2), "");
    EXPECT_TRUE(m.selection().empty());
  }
}

TEST(AssignmentMap, ClearAllWithoutASourceIsACommandAndReachesTheOuterListener) {
  // Declared before the map so that it outlives the panel that reports to it.
  toolkit_test::RecordingListener outer;
  AssignmentMapDesc d = assignmentMapDesc(5);
  d.outerListener = &outer;
  AssignmentMapFixture m(d);
  toolkit_test::ColorControl clearAll(CRect(0, 0, 10, 10), colorBlack);
  toolkit_test::ColorControl other(CRect(0, 0, 10, 10), colorBlack);
  m.panel->setCommandControl("clearAll", &clearAll);
  m.panel->setCommandControl("clearSome", &other);  // unknown names bind nothing
  EXPECT_EQ(other.getListener(), nullptr);
  clearAll.getListener()->valueChanged(&clearAll);
  // One command covers the whole map, with 0 as its argument, instead of one for each row.
  EXPECT_EQ(m.target.log, std::vector<std::string>{"unloadAll 0"});
  EXPECT_EQ(outer.changes, 1);
  EXPECT_EQ(outer.lastControl, &clearAll);
}

TEST(AssignmentMap, UnloadWithoutASourceNamesTheRowOrTheSelection) {
  for (bool wholeSelection : {false, true}) {
    SCOPED_TRACE(wholeSelection);
    AssignmentMapDesc d = assignmentMapDesc(5);
    d.multiSelect = true;
    d.unloadRemovesSelection = wholeSelection;
    AssignmentMapFixture m(d);
    // setAssignment takes slot numbers: starting at 5, slots 6 and 8 are rows 1 and 3, the rows
    // clicked below.
    m.panel->setAssignment(6, "a");
    m.panel->setAssignment(8, "b");
    m.click(1);
    m.click(3, kLButton | kControl);
    // The X of row 3 is painted only after that row is selected, so the click on it needs this
    // paint first.
    paintMap(m);
    m.click(3, kLButton, kMapLabelWidth + kMapNameWidth - 10);
    // By default only the clicked row is unloaded. With the option set, the same click covers the
    // selection in one list command; both carry rows, not slots.
    const std::string expected = wholeSelection ? "unloadMulti 1,3" : "unload 3";
    EXPECT_EQ(m.target.log, (std::vector<std::string>{"select 1", expected}));
  }
}

TEST(AssignmentMap, ShiftExtendsTheSelectionFromItsAnchor) {
  AssignmentMapDesc d = assignmentMapDesc(5);
  d.multiSelect = true;
  AssignmentMapFixture m(d);
  // A plain click sets the anchor at row 2, and the later Shift clicks all measure from it. Going
  // up, the rows are listed from the anchor outwards: 2, 1, 0.
  m.click(2);
  m.click(5, kLButton | kShift);
  EXPECT_EQ(m.selection(), (std::vector<int32_t>{2, 3, 4, 5}));
  m.click(6, kLButton | kShift);
  EXPECT_EQ(m.selection(), (std::vector<int32_t>{2, 3, 4, 5, 6}));
  m.click(0, kLButton | kShift);  // reversed: rebuilt from the far end
  EXPECT_EQ(m.selection(), (std::vector<int32_t>{2, 1, 0}));
  m.click(1, kLButton | kControl);
  EXPECT_EQ(m.selection(), (std::vector<int32_t>{2, 0}));
  // Extending or thinning out a selection sends nothing; only the plain click is reported.
  EXPECT_EQ(m.target.log, std::vector<std::string>{"select 2"});
}

TEST(AssignmentMap, RowDragsCarryTheAssignedValuesAndMoveInsideTheMap) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    {
      SourcedAssignmentMapFixture f(first);
      AssignmentMapFixture& m = *f.map;
      std::vector<std::string> dragged;
      // Takes the place of the system's drag loop: it records the text and reports that nothing
      // accepted it, so the assignments stay as they are.
      m.window->dragHandler = [&](const DragPayload& p, int32_t) {
        dragged.push_back(p.text);
        return kDropNone;
      };
      m.frame->handleMouseDown(AssignmentMapFixture::rowPoint(3), kLButton);
      // The press alone starts nothing; moving with the button held does. The text has the
      // internal prefix and the assigned value 13, not the row or slot.
      m.frame->handleMouseMoved(AssignmentMapFixture::rowPoint(3, 70), kLButton);
      m.frame->handleMouseMoved(AssignmentMapFixture::rowPoint(4, 70), kLButton);  // once per press
      m.frame->handleMouseUp(AssignmentMapFixture::rowPoint(4, 70), kLButton);
      m.frame->handleMouseDown(AssignmentMapFixture::rowPoint(2), kLButton);  // nothing assigned
      m.frame->handleMouseMoved(AssignmentMapFixture::rowPoint(2, 70), kLButton);
      m.frame->handleMouseUp(AssignmentMapFixture::rowPoint(2, 70), kLButton);
      EXPECT_EQ(dragged, std::vector<std::string>{"MAP;13"});
    }
    {
      SourcedAssignmentMapFixture f(first, [](AssignmentMapDesc& d) { d.multiSelect = true; });
      AssignmentMapFixture& m = *f.map;
      std::vector<std::string> dragged;
      m.window->dragHandler = [&](const DragPayload& p, int32_t) {
        dragged.push_back(p.text);
        return kDropNone;
      };
      // Row 3 is selected before row 1, which puts 13 ahead of 11 in the text. The press on row 1
      // has no modifier, yet a press on a selected row must keep the selection for the drag to
      // carry both. Lists of several values end in a semicolon, a single value does not.
      m.click(3);
      m.click(1, kLButton | kControl);
      m.frame->handleMouseDown(AssignmentMapFixture::rowPoint(1), kLButton);
      m.frame->handleMouseMoved(AssignmentMapFixture::rowPoint(1, 70), kLButton);
      m.frame->handleMouseUp(AssignmentMapFixture::rowPoint(1, 70), kLButton);
      EXPECT_EQ(dragged, std::vector<std::string>{"MAP;13;11;"});
    }
    {
      // Dragged onto row 5 of the same map: with internal moves allowed the old row empties.
      SourcedAssignmentMapFixture f(first, [](AssignmentMapDesc& d) { d.allowInternalMove = true; });
      AssignmentMapFixture& m = *f.map;
      // The drop happens inside the handler, while the map is still in the middle of its own mouse
      // move, so the map is source and target at once.
      m.window->dragHandler = [&](const DragPayload& p, int32_t allowed) {
        const DragDataObject data = mapTextData(p.text);
        m.window->dropTarget->dragEnter(&data, 0, AssignmentMapFixture::rowPoint(5), allowed);
        m.window->dropTarget->drop(&data, 0, AssignmentMapFixture::rowPoint(5), allowed);
        return kDropMove;
      };
      m.frame->handleMouseDown(AssignmentMapFixture::rowPoint(3), kLButton);
      m.frame->handleMouseMoved(AssignmentMapFixture::rowPoint(3, 70), kLButton);
      m.frame->handleMouseUp(AssignmentMapFixture::rowPoint(3, 70), kLButton);
      // The new row is assigned before the old one is emptied, and both steps carry 13.
      EXPECT_EQ(f.source.log, (std::vector<std::string>{"assign " + f.slot(5) + " 13",
                                                        "unassign " + f.slot(3) + " 13"}));
      // The name is not moved along with the value: row 5 takes the name of its own slot.
      EXPECT_EQ(m.view->nameOfSlot(first + 5), f.item(5));
      EXPECT_EQ(m.view->nameOfSlot(first + 3), "");
    }
  }
}

TEST(AssignmentMap, DragsOverTheMapMarkTheDropRowAndKeepTheirEffect) {
  AssignmentMapDesc d = assignmentMapDesc(5);
  d.acceptedPrefixes = {"MAP:", "X:"};
  d.forceCopyEffect = true;
  AssignmentMapFixture m(d);
  CDropTarget* t = m.window->dropTarget;
  const DragDataObject foreign = mapTextData("X:;1");
  // The text has the second prefix, so it counts as foreign, and the forced copy wins although a
  // move is allowed too.
  EXPECT_EQ(t->dragEnter(&foreign, 0, AssignmentMapFixture::rowPoint(2), kDropCopy | kDropMove), kDropCopy);
  EXPECT_EQ(m.view->getDropRow(), 2);
  EXPECT_EQ(t->dragOver(0, AssignmentMapFixture::rowPoint(4), kDropCopy | kDropMove), kDropCopy);
  EXPECT_EQ(m.view->getDropRow(), 4);
  t->dragLeave();
  // -1 means that no row is marked; leaving must reset it.
  EXPECT_EQ(m.view->getDropRow(), -1);

  // The view restores the effect it replaced when the drag leaves.
  WinDragContainer drag(&foreign);
  // Starts from a move so that the change to copy, and the way back, can both be seen.
  drag.dropEffect = kDropMove;
  const CPoint inView(50, 30);
  m.view->onDragEnter(&drag, inView);
  EXPECT_EQ(drag.dropEffect, kDropCopy);
  m.view->onDragLeave(&drag, inView);
  EXPECT_EQ(drag.dropEffect, kDropMove);

  // A text whose items carry the first prefix keeps the window's effect.
  const DragDataObject own = mapTextData("MAP:;1");
  // The forced copy applies to foreign items only, so the map's own items still move.
  EXPECT_EQ(t->dragEnter(&own, 0, AssignmentMapFixture::rowPoint(2), kDropCopy | kDropMove), kDropMove);
  t->dragLeave();
}

TEST(AssignmentMap, ZoomScalesTheRowsAndTheScrollableArea) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    SourcedAssignmentMapFixture f(first);
    AssignmentMapFixture& m = *f.map;
    m.frame->setZoom(2);
    const CRect scroll = m.panel->getList()->getContainerSize();
    // At zoom 2 the columns give 2 * 240 = 480, and eight rows plus the spare one give 2 * 9 * 20
    // = 360.
    EXPECT_DOUBLE_EQ(scroll.getWidth(), 2 * (kMapLabelWidth + kMapNameWidth));
    EXPECT_DOUBLE_EQ(scroll.getHeight(), 2 * (kMapRows + 1) * kMapRowHeight);
    EXPECT_DOUBLE_EQ(m.view->rowRect(3).getHeight(), 2 * kMapRowHeight);
    // Row 3 at zoom 2 lies twice as far down.
    const CPoint row3(120, 2 * (kMapListTop + 3 * kMapRowHeight + kMapRowHeight / 2));
    // The point is (120, 180), twice the place used at zoom 1. The command must still name row 3,
    // so the hit test has to take the zoom into account.
    m.frame->handleMouseDown(row3, kLButton);
    m.frame->handleMouseUp(row3, kLButton);
    EXPECT_EQ(m.target.log, std::vector<std::string>{"select 3"});
  }
}

TEST(AssignmentMap, ClicksOutsideTheRowsClearTheSelectionWhenAsked) {
  for (bool clears : {false, true}) {
    SCOPED_TRACE(clears);
    AssignmentMapDesc d = assignmentMapDesc(5);
    d.clickOutsideClearsSelection = clears;
    d.acceptsDragTypes = true;
    AssignmentMapFixture m(d);
    m.click(2);
    m.click(kMapRows);  // the spare row below the last
    EXPECT_EQ(m.selection(), clears ? std::vector<int32_t>{} : std::vector<int32_t>{2});
    // Clearing the selection this way sends no command, so the log is the same in both runs.
    EXPECT_EQ(m.target.log, std::vector<std::string>{"select 2"});
    // Drag types are compared whole: a prefix followed by items is not a type.
    EXPECT_TRUE(m.view->acceptsDragType("MAP"));
    EXPECT_FALSE(m.view->acceptsDragType("MAP;1"));
  }
}

TEST(AssignmentMap, AnInactiveMapIgnoresTheUser) {
  AssignmentMapDesc d = assignmentMapDesc(5);
  d.keyboardNavigation = true;
  AssignmentMapFixture m(d);
  // Only the inner view is switched off, and that must be enough to stop clicks, keys and drops
  // alike.
  m.view->setActive(false);
  m.click(2);
  m.key(VKEY_DOWN);
  m.drop(mapTextData("MAP;1"), 3);
  EXPECT_EQ(m.view->getDropRow(), -1);
  EXPECT_TRUE(m.target.log.empty());
  EXPECT_TRUE(m.selection().empty());
}

TEST(AssignmentMap, InputOutsideTheMapChangesNothing) {
  for (int32_t first : {0, 5}) {
    SCOPED_TRACE(first);
    // File drops and keys are switched on here, so the silence below comes from where the input
    // lands and not from a disabled feature.
    SourcedAssignmentMapFixture f(first, [](AssignmentMapDesc& d) {
      d.acceptFileDrops = true;
      d.keyboardNavigation = true;
    }, true);
    AssignmentMapFixture& m = *f.map;
    m.click(kMapRows);  // the spare row below the last
    m.drop(mapFileData({L"/z.wav"}), kMapRows);
    m.drop(mapTextData("MAP;5"), kMapRows);
    m.key(VKEY_DELETE);  // nothing selected
    // A key without a meaning here must not act as a selection step even with navigation on.
    m.key(VKEY_SPACE);
    EXPECT_TRUE(f.source.log.empty());
    EXPECT_TRUE(m.target.log.empty());
    EXPECT_TRUE(m.selection().empty());

    // Without any accepted prefix a text drag is refused.
    AssignmentMapDesc d = assignmentMapDesc(first);
    d.acceptedPrefixes.clear();
    AssignmentMapFixture plain(d);
    const DragDataObject text = mapTextData("MAP;5");
    // The same text is taken by a map with the default prefixes; with none left the drag is
    // refused on entering, and no row is marked.
    EXPECT_EQ(plain.drop(text, 1), kDropNone);
    EXPECT_EQ(plain.view->getDropRow(), -1);
    EXPECT_TRUE(plain.target.log.empty());

    // An empty map takes no keys.
    AssignmentMapDesc empty = assignmentMapDesc(first);
    // With no rows there is no last row for a key to wrap to, and even row 0 is outside the map.
    empty.rowCount = 0;
    empty.keyboardNavigation = true;
    AssignmentMapFixture none(empty);
    none.key(VKEY_DOWN);
    none.click(0);
    EXPECT_TRUE(none.target.log.empty());
  }
}

}  // namespace
}  // namespace VSTGUI
