// The tag cloud on the offscreen frame: how it lays the tags out (flat, two-level with the
// children of the selected roots, wrapping), what clicks select and report, when it lays out
// again, and how selected tags are drawn.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "containers/cz01_tag_selection.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;
using TagCloudView = CZ01TagSelectionViewContainer::CZ01TagSelectionInnerView;

// The box fill and the background differ by 200 in red and 60 in blue, so a pixel probe with a
// tolerance of 20 cannot take one for the other.
const CColor kTagBoxFill{200, 0, 0, 255};
const CColor kTagBack{0, 0, 60, 255};

// Tag source whose answers a test sets through public fields. It counts the list requests, so a
// test can tell a refresh that happened from a notification that was ignored.
class TagCloudFakeSource : public korvane::BrowserDataTagSource {
 public:
  void getCategories(std::set<int32_t>& out) override { out = {3}; }
  // The key is ignored here; the tests check through lastKey which key the view asks for.
  void getTags(int32_t, std::map<uint64_t, std::string>& out) override { out = tags; }
  int32_t getTagMode(int32_t) override { return mode; }
  void getTagList(int32_t key, std::vector<uint64_t>& out, int64_t) override {
    ++listRequests;
    lastKey = key;
    out.clear();
  }
  // Selections are neither stored nor given back, so a selection seen in a test cannot have come
  // from the source.
  void setSelectedTags(int32_t, const std::vector<int32_t>&) override {}
  void getSelectedTags(int32_t, std::vector<int32_t>& out) override { out.clear(); }
  std::map<uint64_t, std::string> tags;
  int32_t mode = kTagModeFlat;
  int listRequests = 0;
  int32_t lastKey = -1;
};

// Appends the key and the tags together, so keys[i] belongs to reports[i]. The tags are copied, so
// later clicks cannot alter an earlier report.
class TagCloudReportLog : public CZ01TagSelectionChangeListener {
 public:
  void tagSelectionChanged(int32_t key, const std::vector<int32_t>& tags) override {
    keys.push_back(key);
    reports.push_back(tags);
  }
  std::vector<int32_t> keys;
  std::vector<std::vector<int32_t>> reports;
};

// The two rectangles start at the origin so that layout coordinates equal frame coordinates, which
// click() relies on.
TagSelectionDesc tagCloudDesc() {
  TagSelectionDesc d;
  d.viewRect = CRect(0, 0, 300, 200);
  d.listRect = CRect(0, 0, 300, 200);
  d.backgroundColor = kTagBack;
  d.key = 3;
  d.font = kFontNormal;
  d.textColor = colorWhite;
  d.selectedTextColor = colorWhite;
  // The three gaps differ so that mixing them up gives a wrong coordinate. The tests repeat them
  // as literals (6, 4 and 10), so both places must change together.
  d.gapX = 6;
  d.gapY = 4;
  d.sectionGap = 10;
  d.boxFill = true;
  d.boxFillColor = kTagBoxFill;
  return d;
}

struct TagCloudFixture {
  explicit TagCloudFixture(const std::map<uint64_t, std::string>& tags, int32_t mode,
                      TagSelectionDesc d = tagCloudDesc())
      : frame(CRect(0, 0, 320, 220)) {
    // Tags and mode are filled in before the panel gets the source, so its first layout already
    // sees them.
    source.tags = tags;
    source.mode = mode;
    d.frame = frame.frame;
    panel = new CZ01TagSelectionViewContainer(d);
    frame.frame->addView(panel);
    panel->setTagSource(&source);
    panel->addChangeListener(&listener);
    panel->addChangeListener(&listener);  // once only
    view = panel->getInnerView();
    // Painting is what lays the tags out; before it, entry() and shown() cannot be relied on to
    // find them.
    frame.paintAll();
  }
  // Looks a tag up by its shown name, which for a child is the part after the semicolon. The
  // pointer leads into the view's layout, so fetch it again after a click that changes the layout.
  // Null when the tag is not shown.
  const TagLayoutEntry* entry(const std::string& name) const {
    for (const TagLayoutEntry& e : view->getLayout())
      if (view->nameOf(e.id) == name) return &e;
    return nullptr;
  }
  // Clicks the middle of a shown tag (the view sits at the frame's origin).
  void click(const std::string& name, int32_t buttons = kLButton) {
    const TagLayoutEntry* e = entry(name);
    ASSERT_NE(e, nullptr) << name;
    // The point is worked out before the press, so the release goes to the same place even if the
    // press lays the tags out again.
    const CPoint p((e->left + e->right) / 2, (e->top + e->bottom) / 2);
    frame.frame->handleMouseDown(p, buttons);
    frame.frame->handleMouseUp(p, buttons);
  }
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const TagLayoutEntry& e : view->getLayout()) out.push_back(view->nameOf(e.id));
    return out;
  }
  TagCloudFakeSource source;  // outlives the frame's views
  // Declared before the frame like the source: members are destroyed in reverse order, so the
  // frame and its views go first.
  TagCloudReportLog listener;
  OffscreenFrame frame;
  CZ01TagSelectionViewContainer* panel = nullptr;
  TagCloudView* view = nullptr;
};

using TagCloudReports = std::vector<std::vector<int32_t>>;

TEST(TagSelection, AnswersItsTypeNames) {
  TagCloudFixture t({{1, "A"}}, korvane::BrowserDataTagSource::kTagModeFlat);
  EXPECT_TRUE(t.panel->isTypeOf("CZ01TagSelectionViewContainer"));
  EXPECT_TRUE(t.panel->isTypeOf("CViewContainer"));
  EXPECT_TRUE(t.panel->getList()->isTypeOf("CZ01TagSelection"));
  EXPECT_TRUE(t.panel->getList()->isTypeOf("CScrollView"));
  EXPECT_TRUE(t.view->isTypeOf("CZ01TagSelectionInnerView"));
  EXPECT_TRUE(t.view->isTypeOf("CView"));
}

TEST(TagSelection, FlatClicksSelectOneOrWithControlSeveral) {
  TagCloudFixture t({{2, "Beta"}, {1, "Alpha"}, {3, "Gamma"}},
               korvane::BrowserDataTagSource::kTagModeFlat);
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
  // One line from the margins, each tag gapX after the previous one.
  const TagLayoutEntry* a = t.entry("Alpha");
  const TagLayoutEntry* b = t.entry("Beta");
  ASSERT_TRUE(a && b);
  EXPECT_DOUBLE_EQ(a->left, 6);
  EXPECT_DOUBLE_EQ(a->top, 4);
  EXPECT_DOUBLE_EQ(b->left, a->right + 6);
  EXPECT_DOUBLE_EQ(a->bottom - a->top, kFontNormal->getSize() * 1.2);

  // Alpha gives {1}. A plain click on Beta replaces it with {2}. Control adds Alpha behind it, {2,
  // 1}, in the order of selection. The plain click on the selected Beta takes out Beta alone and
  // leaves {1}.
  t.click("Alpha");
  t.click("Beta");
  t.click("Alpha", kLButton | kControl);
  t.click("Beta");  // selected: deselects
  EXPECT_EQ(t.listener.reports, (TagCloudReports{{1}, {2}, {2, 1}, {1}}));
  EXPECT_EQ(t.listener.keys, (std::vector<int32_t>{3, 3, 3, 3}));

  // Between tags: nothing changes, yet the click is handled; other buttons are not.
  CPoint between(b->right + 3, (b->top + b->bottom) / 2);
  // The point is 3 past Beta, half of the 6 wide gap before Gamma.
  EXPECT_EQ(t.view->onMouseDown(between, kLButton), kMouseEventHandled);
  CPoint onAlpha(a->left + 1, a->top + 1);
  EXPECT_EQ(t.view->onMouseDown(onAlpha, kRButton), kMouseEventNotHandled);
  EXPECT_EQ(t.listener.reports.size(), 4u);
  KeyCode key;
  key.virt = VKEY_DOWN;
  EXPECT_EQ(t.view->onKeyDown(key), -1);
}

TEST(TagSelection, TwoLevelRootsShowTheirChildrenAtOnce) {
  TagCloudFixture t({{1, "Drums"}, {2, "Bass"}, {3, "Drums;Snare"}, {4, "Drums;Kick"},
                {5, "Perc;Shaker"}, {6, "Bass;Kick"}},
               korvane::BrowserDataTagSource::kTagModeTwoLevel);
  // The roots keep the order of their ids, Drums (1) before Bass (2), not that of their names.
  // "Perc;Shaker" is left out because no tag is called "Perc".
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Drums", "Bass"}));  // Shaker has no root
  const double rootsHeight = t.view->getViewSize().getHeight();

  t.click("Drums");
  // Laid out again at once: the children section sits below the roots, by name.
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Drums", "Bass", "Kick", "Snare"}));
  const TagLayoutEntry* drums = t.entry("Drums");
  const TagLayoutEntry* kick = t.entry("Kick");
  ASSERT_TRUE(drums && kick);
  // The children start one line gap (4) plus the section gap (10) below the roots, 14 in all.
  EXPECT_DOUBLE_EQ(kick->top, drums->bottom + 4 + 10);
  EXPECT_DOUBLE_EQ(kick->left, 6);
  EXPECT_GT(t.view->getViewSize().getHeight(), rootsHeight);

  // Drums has reported itself with all its children, {1, 3, 4}. A plain click on Kick narrows that
  // to {4}, without the root; clicking it again brings {1, 3, 4} back. Control with Snare gives
  // {1, 3}, where the root's id stays, and Control with Bass appends 2 and its child 6.
  t.click("Kick");
  t.click("Kick");  // the last chosen child leaves: the root stands for all again
  t.click("Snare", kLButton | kControl);
  t.click("Bass", kLButton | kControl);
  // Both roots selected: their children together, the name Kick once.
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Drums", "Bass", "Kick", "Snare"}));
  t.click("Drums");  // selected root: it and its children leave
  EXPECT_EQ(t.listener.reports,
            (TagCloudReports{{1, 3, 4}, {4}, {1, 3, 4}, {1, 3}, {1, 3, 2, 6}, {2, 6}}));
  // Kick is still shown because Bass has a child of that name too (id 6); Snare belonged to Drums
  // alone.
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Drums", "Bass", "Kick"}));
  t.click("Bass");
  EXPECT_EQ(t.shown(), (std::vector<std::string>{"Drums", "Bass"}));
  // Clearing the last root is reported as an empty list, not passed over in silence.
  EXPECT_EQ(t.listener.reports.back(), std::vector<int32_t>{});
}

TEST(TagSelection, WideTagsWrapBeforeTheyArePlaced) {
  TagSelectionDesc d = tagCloudDesc();
  d.listRect = CRect(0, 0, 60, 200);
  d.viewRect = CRect(0, 0, 60, 200);
  TagCloudFixture t({{1, "AVeryLongTagNameIndeed"}, {2, "Ab"}, {3, "Cd"}},
               korvane::BrowserDataTagSource::kTagModeFlat, d);
  const double line = kFontNormal->getSize() * 1.2;
  const TagLayoutEntry* wide = t.entry("AVeryLongTagNameIndeed");
  const TagLayoutEntry* ab = t.entry("Ab");
  ASSERT_TRUE(wide && ab);
  // The width check comes before placing, even for the first tag. With a font size of 12 the line
  // is 14.4 high, so the wide tag starts at 22.4 and Ab at 40.8.
  EXPECT_DOUBLE_EQ(wide->top, 4 + line + 4);  // the first line stays empty
  EXPECT_GT(wide->right, t.view->getViewSize().getWidth());
  EXPECT_DOUBLE_EQ(ab->top, wide->top + line + 4);
  // The scrollable area reaches the last line.
  EXPECT_GE(t.panel->getList()->getContainerSize().getHeight(),
            t.view->getLayout().back().bottom);
}

TEST(TagSelection, OnlyItsOwnKeyAndSourceLayTheCloudOutAgain) {
  TagCloudFixture t({{1, "A"}, {2, "B"}}, korvane::BrowserDataTagSource::kTagModeFlat);
  EXPECT_TRUE(t.view->isLaidOut());
  // Setting up may already have asked for the list, so the test compares against this count
  // instead of zero.
  const int asked = t.source.listRequests;
  TagCloudFakeSource other;
  t.view->tagsChanged(4, &t.source);
  // The key is right but the object is another one: the view compares the source itself, not just
  // the key.
  t.view->tagsChanged(3, &other);
  EXPECT_TRUE(t.view->isLaidOut());
  EXPECT_EQ(t.source.listRequests, asked);
  t.source.notifyListeners(3);
  // A matching notification asks for the list at once but only drops the layout; the next paint
  // builds it again.
  EXPECT_FALSE(t.view->isLaidOut());
  EXPECT_EQ(t.source.listRequests, asked + 1);
  EXPECT_EQ(t.source.lastKey, 3);
  t.frame.paintAll();
  EXPECT_TRUE(t.view->isLaidOut());
}

TEST(TagSelection, SelectedTagsAreBoxed) {
  TagCloudFixture t({{1, "Alpha"}, {2, "Beta"}}, korvane::BrowserDataTagSource::kTagModeFlat);
  // A copy, because the click and the paint that follow may rebuild the layout.
  const TagLayoutEntry a = *t.entry("Alpha");
  const CRect around(a.left - 2, a.top - 2, a.right + 2, a.bottom + 2);
  EXPECT_EQ(pixelsNear(t.frame, around, kTagBoxFill, 20), 0);
  t.click("Alpha");
  t.frame.paintAll();
  // A line one pixel high across this area would give exactly its width in pixels, so a greater
  // count asks for more than such a line.
  EXPECT_GT(pixelsNear(t.frame, around, kTagBoxFill, 20), int(around.getWidth()));
  const TagLayoutEntry b = *t.entry("Beta");
  EXPECT_EQ(pixelsNear(t.frame, CRect(b.left, b.top, b.right, b.bottom), kTagBoxFill, 20), 0);
}

}  // namespace
}  // namespace VSTGUI
