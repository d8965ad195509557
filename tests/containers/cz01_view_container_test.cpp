// Named view containers, their manager and layouts on the offscreen frame: layout states moving
// named containers between hosts (a table of states and what each host shows), content placed
// by clicks, by the content menu and by arrow keys, and unknown names that change nothing.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "containers/cz01_view_container.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/option_menu2.h"

namespace VSTGUI {
namespace {

using toolkit_test::OffscreenFrame;
using toolkit_test::pixelsNear;

NamedContainerDesc namedDesc(CFrame* frame, const CRect& r, const std::string& name,
                             const CColor& back) {
  NamedContainerDesc d;
  d.frame = frame;
  d.rect = r;
  d.name = name;
  d.backgroundColor = back;
  return d;
}

struct HostLog : CZ01ViewLayoutListener {
  void hostedViewChanged(CZ01ViewLayout*, const std::string& host,
                         const std::string& view) override {
    told.push_back(host + "=" + view);
  }
  std::vector<std::string> told;
};

const CColor kHostBack{0, 0, 0, 255};
const CColor kPanelA{200, 0, 0, 255};
const CColor kPanelB{0, 200, 0, 255};

class NamedLayoutTest : public ::testing::Test {
 protected:
  NamedLayoutTest() : f(CRect(0, 0, 200, 100)) {
    left = new CZ01ViewContainer(namedDesc(f.frame, CRect(0, 0, 100, 100), "left", kHostBack),
                                 &manager);
    right = new CZ01ViewContainer(
        namedDesc(f.frame, CRect(100, 0, 200, 100), "Right", kHostBack), &manager);
    f.frame->addView(left);
    f.frame->addView(right);
    NamedContainerDesc a = namedDesc(f.frame, CRect(0, 0, 100, 100), "panelA", kPanelA);
    a.aliases = {"first"};
    panelA = new CZ01ViewContainer(a, &manager);
    panelB = new CZ01ViewContainer(namedDesc(f.frame, CRect(0, 0, 100, 100), "panelB", kPanelB),
                                   &manager);
    // Both panels start detached: the manager owns them.
    manager.addDetachedView("panelA");
    manager.addDetachedView("panelB");

    auto* layout = new CZ01ViewLayout("main", "editors");
    layout->addListener(&hosts);
    auto* ab = new CZ01ViewLayoutState("ab", &manager);
    ab->addPlacement("LEFT", "panela");
    ab->addPlacement("right", "PANELB");
    auto* ba = new CZ01ViewLayoutState("ba", &manager);
    ba->addPlacement("left", "panelB");
    ba->addPlacement("right", "first");  // by alias
    auto* emptyLeft = new CZ01ViewLayoutState("emptyLeft", &manager);
    emptyLeft->addPlacement("left", "none");
    auto* hideB = new CZ01ViewLayoutState("hideB", &manager);
    hideB->addPlacement("none", "panelB");
    for (CZ01ViewLayoutState* s : {ab, ba, emptyLeft, hideB}) EXPECT_TRUE(layout->addState(s));
    EXPECT_TRUE(manager.addLayout(layout));
    // Host listeners hear of the layout named like the host.
    auto* leftLayout = new CZ01ViewLayout("left");
    leftLayout->addListener(&hosts);
    EXPECT_TRUE(manager.addLayout(leftLayout));
  }
  ~NamedLayoutTest() override {
    f.frame->removeView(left);
    f.frame->removeView(right);
  }

  // What a host shows: "A", "B" or "" (by its pixels and its children).
  std::string shownIn(CZ01ViewContainer* host, double x0) {
    f.paintAll();
    const CRect r(x0, 0, x0 + 100, 100);
    const bool a = pixelsNear(f, r, kPanelA, 8) == 100 * 100;
    const bool b = pixelsNear(f, r, kPanelB, 8) == 100 * 100;
    EXPECT_EQ(host->isChild(panelA), a);
    EXPECT_EQ(host->isChild(panelB), b);
    return a ? "A" : b ? "B" : "";
  }

  OffscreenFrame f;
  CZ01ViewContainerManager manager;
  HostLog hosts;
  CZ01ViewContainer* left = nullptr;
  CZ01ViewContainer* right = nullptr;
  CZ01ViewContainer* panelA = nullptr;
  CZ01ViewContainer* panelB = nullptr;
};

TEST_F(NamedLayoutTest, StatesMoveTheNamedContainersBetweenHosts) {
  struct Case {
    const char* state;
    bool applied;
    const char* left;
    const char* right;
    std::vector<std::string> told;  // host "left" only has a layout of its name
  };
  const Case cases[] = {
      {"AB", true, "A", "B", {"LEFT=PANELA"}},
      {"ab", true, "A", "B", {}},  // already in place
      {"ba", true, "B", "A", {"LEFT=none", "LEFT=PANELB"}},
      {"emptyLeft", true, "", "A", {"LEFT=none"}},
      {"ab", true, "A", "B", {"LEFT=PANELA"}},
      {"hideB", true, "A", "", {}},
      {"no such state", false, "A", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    hosts.told.clear();
    EXPECT_EQ(manager.findLayout("MAIN")->applyState(c.state), c.applied);
    EXPECT_EQ(shownIn(left, 0), c.left);
    EXPECT_EQ(shownIn(right, 100), c.right);
    EXPECT_EQ(hosts.told, c.told);
  }
  // The hidden panel is listed as detached; the manager deletes it with itself.
  EXPECT_EQ(manager.getDetachedViews(), (std::vector<std::string>{"PANELB"}));
  EXPECT_FALSE(panelB->isVisible());
}

TEST_F(NamedLayoutTest, QueuedStatesApplyOnceAndUnknownLayoutsAreSkipped) {
  manager.queueLayoutState("main", "ab");
  manager.queueLayoutState("MAIN", "AB");  // the same pair once
  manager.queueLayoutState("no layout", "ab");
  manager.queueLayoutState("main", "ba");
  manager.applyQueuedLayoutStates();
  EXPECT_EQ(shownIn(left, 0), "B");
  EXPECT_EQ(shownIn(right, 100), "A");
  hosts.told.clear();
  manager.applyQueuedLayoutStates();  // the queue is empty now
  EXPECT_TRUE(hosts.told.empty());
}

TEST_F(NamedLayoutTest, NamesAreFoundWhateverTheirCaseAndUnknownOnesDoNothing) {
  EXPECT_EQ(manager.findContainer("PaNeLa"), panelA);
  EXPECT_EQ(manager.findContainer("FIRST"), panelA);
  EXPECT_EQ(manager.findContainer("nobody"), nullptr);
  EXPECT_EQ(manager.findLayout("nothing"), nullptr);
  // A second container of a taken name is not registered.
  auto* twin = new CZ01ViewContainer(namedDesc(f.frame, CRect(0, 0, 5, 5), "LEFT", kHostBack),
                                     &manager);
  EXPECT_EQ(manager.findContainer("left"), left);
  twin->forget();
  EXPECT_EQ(manager.findContainer("left"), left);
  EXPECT_FALSE(manager.placeContent("left", "nobody"));
  EXPECT_FALSE(manager.placeContent("nobody", "panelA"));
  EXPECT_FALSE(manager.placeContent("left", "panelA"));  // panelA has no content view
  CZ01ViewLayout twinLayout("Main");
  EXPECT_FALSE(manager.addLayout(&twinLayout));  // refused: the caller keeps it
  manager.removeContent("left", "nobody");
  manager.deleteLayout("nothing");
  manager.clearHostedView("left", "nobody");
  std::string found;
  EXPECT_FALSE(manager.getHostedView("left", found));
  EXPECT_FALSE(manager.findHostOf("nobody", found));
}

// A named container with a content view and a content menu, placing its content into "stage".
class NamedContentTest : public ::testing::Test {
 protected:
  NamedContentTest() : f(CRect(0, 0, 300, 100)) {
    stage = new CZ01ViewContainer(namedDesc(f.frame, CRect(200, 0, 300, 100), "stage", kHostBack),
                                  &manager);
    NamedContainerDesc d = namedDesc(f.frame, CRect(0, 0, 100, 100), "source", kHostBack);
    d.targetName = "stage";
    d.placedColor = colorBlue;
    source = new CZ01ViewContainer(d, &manager);
    source->setContentView(new CZ01ViewContainer(
        namedDesc(f.frame, CRect(0, 0, 100, 100), "sourceContent", kPanelA), nullptr));
    NamedContainerDesc o = namedDesc(f.frame, CRect(100, 0, 200, 100), "other", kHostBack);
    other = new CZ01ViewContainer(o, &manager);
    other->setContentView(new CZ01ViewContainer(
        namedDesc(f.frame, CRect(0, 0, 100, 100), "otherContent", kPanelB), nullptr));
    for (CView* v : {static_cast<CView*>(stage), static_cast<CView*>(source),
                     static_cast<CView*>(other)})
      f.frame->addView(v);
  }
  ~NamedContentTest() override {
    for (CView* v : {static_cast<CView*>(source), static_cast<CView*>(other),
                     static_cast<CView*>(stage)})
      f.frame->removeView(v);
  }
  void click(double x, double y) {
    f.frame->handleMouseDown(CPoint(x, y), kLButton);
    f.frame->handleMouseUp(CPoint(x, y), kLButton);
  }
  std::string staged() {
    std::string s;
    manager.getPlacedContent("stage", s);
    return s;
  }

  OffscreenFrame f;
  CZ01ViewContainerManager manager;
  CZ01ViewContainer* stage = nullptr;
  CZ01ViewContainer* source = nullptr;
  CZ01ViewContainer* other = nullptr;
};

TEST_F(NamedContentTest, AClickShowsTheContentInTheTargetAndMarksTheSource) {
  click(50, 50);
  EXPECT_EQ(staged(), "SOURCE");
  EXPECT_TRUE(stage->isChild(source->getContentView()));
  f.paintAll();
  EXPECT_EQ(pixelsNear(f, CRect(200, 0, 300, 100), kPanelA, 8), 100 * 100);
  EXPECT_EQ(pixelsNear(f, CRect(0, 0, 100, 100), colorBlue, 8), 100 * 100);  // shown elsewhere
  // Showing another content replaces it; the first source is unmarked.
  EXPECT_TRUE(manager.placeContent("stage", "other"));
  EXPECT_FALSE(stage->isChild(source->getContentView()));
  f.paintAll();
  EXPECT_EQ(pixelsNear(f, CRect(200, 0, 300, 100), kPanelB, 8), 100 * 100);
  EXPECT_EQ(pixelsNear(f, CRect(0, 0, 100, 100), colorBlue, 8), 0);
  // An inactive container places nothing.
  source->setActive(false);
  click(50, 50);
  EXPECT_EQ(staged(), "OTHER");
}

class NamedMenuTest : public NamedContentTest {
 protected:
  NamedMenuTest() {
    f.frame->removeView(stage);
    NamedContainerDesc d = namedDesc(f.frame, CRect(200, 0, 300, 100), "stage", kHostBack);
    d.menuEnabled = true;
    d.menuRect = CRect(0, 80, 100, 100);
    d.menuItems = {{"source", "Source"}, {"other", "Other"}};
    stage = new CZ01ViewContainer(d, &manager);
    stage->setMenuPressTaken(true);  // the menu area takes presses while content is shown
    f.frame->addView(stage);
    manager.placeContent("stage", "source");
    f.window->popupHandler = [this](const PopupMenuModel& menu, int32_t, int32_t, bool) {
      ++popups;
      for (const PopupMenuItem& item : menu.items)
        if (item.title == answer) return item.command;
      return -1;
    };
  }
  std::string answer;
  int popups = 0;
};

TEST_F(NamedMenuTest, TheContentMenuPlacesTheChosenContent) {
  struct Case {
    const char* answer;
    const char* staged;
  };
  const Case cases[] = {{"Other", "OTHER"}, {"Source", "SOURCE"}, {"", "SOURCE"}};
  EXPECT_EQ(staged(), "SOURCE");
  int expectedPopups = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    answer = c.answer;
    click(250, 90);
    EXPECT_EQ(++expectedPopups, popups);
    EXPECT_EQ(staged(), c.staged);
    EXPECT_EQ(stage->getContentMenu(), nullptr);  // the menu is gone again
    EXPECT_EQ(stage->getNbViews(), 1);             // only the placed content
  }
  // A click outside the menu area opens nothing.
  click(250, 20);
  EXPECT_EQ(popups, expectedPopups);
}

TEST_F(NamedMenuTest, ArrowKeysOverTheMenuAreaStepThroughTheContentsAndWrap) {
  // Hover the menu area (the first move enters, the second moves inside).
  f.frame->handleMouseMoved(CPoint(250, 90), 0);
  f.frame->handleMouseMoved(CPoint(251, 90), 0);
  ASSERT_TRUE(stage->isMenuHovered());
  struct Case {
    int32_t key;
    const char* staged;
  };
  // The menu is in name order: OTHER, SOURCE; SOURCE is shown first.
  const Case cases[] = {{VKEY_RIGHT, "OTHER"}, {VKEY_DOWN, "SOURCE"}, {VKEY_RIGHT, "OTHER"},
                        {VKEY_LEFT, "SOURCE"}, {VKEY_UP, "OTHER"}};
  double x = 251;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Placing a content clears the hover state: the mouse moves on between keys.
    f.frame->handleMouseMoved(CPoint(x += 1, 90), 0);
    EXPECT_EQ(f.frame->handleKey(true, c.key, 0, false), 1);
    EXPECT_EQ(staged(), c.staged);
  }
  f.frame->handleMouseMoved(CPoint(x += 1, 90), 0);
  EXPECT_EQ(f.frame->handleKey(true, VKEY_HOME, 0, false), -1);
  // Away from the menu area keys do nothing.
  f.frame->handleMouseMoved(CPoint(250, 20), 0);
  EXPECT_FALSE(stage->isMenuHovered());
  EXPECT_EQ(f.frame->handleKey(true, VKEY_RIGHT, 0, false), -1);
  EXPECT_EQ(staged(), "OTHER");
}

}  // namespace
}  // namespace VSTGUI
