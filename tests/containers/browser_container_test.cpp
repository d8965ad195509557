// The browser container's command bindings, the order-free wiring of list,
// source and handlers, product and tag filters, the refresh and random
// controls; and the data source parts the list relies on: listener lists,
// the name filter and the tag source interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/containers/browser_test_support.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"

namespace browser_test {
namespace {

using korvane::BrowserDataSourceFilterItemName;
using korvane::BrowserDataSourceListener;
using korvane::BrowserDataTagSource;
using korvane::BrowserDataTagSourceListener;

class BrowserContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { buildRealCatalogue(); }
  void TearDown() override { dropRealCatalogue(); }
};

// A plain control whose value the test sets.
class ProbeControl : public CControl {
 public:
  ProbeControl() : CControl(CRect(0, 0, 10, 10)) {}
  void draw(CDrawContext*) override {}
};

class RecordingControlListener : public CControlListener {
 public:
  void valueChanged(CControl* control) override { changed.push_back(control); }
  std::vector<CControl*> changed;
};

ContainerDesc browserContainerDesc(CFrame* frame) {
  ContainerDesc d;
  d.parentFrame = frame;
  d.rect = CRect(0, 0, 194, 470);
  d.name = "list panel";
  return d;
}

TEST_F(BrowserContainerTest, RegisterControlBindsByCommandNameAndAlwaysListens) {
  struct Case {
    const char* command;
    const char* bound;  // which binding the control gets, "" for none
    int64_t number;
  };
  const Case cases[] = {
      {"textFilter", "filter", 0},
      {"productFilter_3", "product", 3},
      {"productFilter_-2", "product", -2},
      {"productFilter_0", "", 0},
      {"productFilter_x", "", 0},
      {"setBaseDirSource", "base", 0},
      {"setBaseDirSource_7", "root", 7},
      {"setBaseDirSource_x", "", 0},
      {"refresh", "refresh", 0},
      {"selectRandomFile", "random", 0},
      {"TEXTFILTER", "", 0},
      {"somethingElse", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    toolkit_test::OffscreenFrame frame;
    CZ01BrowserContainer container(browserContainerDesc(frame.frame));
    ProbeControl control;
    container.registerControl(c.command, &control);
    EXPECT_EQ(control.getListener(), &container);
    const std::string bound = c.bound;
    EXPECT_EQ(container.getFilterTextControl() == &control, bound == "filter");
    EXPECT_EQ(container.getBaseFolderControl() == &control, bound == "base");
    EXPECT_EQ(container.getRefreshControl() == &control, bound == "refresh");
    EXPECT_EQ(container.getRandomControl() == &control, bound == "random");
    EXPECT_EQ(container.getProductFilters().count(&control), bound == "product" ? 1u : 0u);
    EXPECT_EQ(container.getBaseFolderRoots().count(&control), bound == "root" ? 1u : 0u);
    if (bound == "product") {
      EXPECT_EQ(container.getProductFilters().at(&control), c.number);
    }
    if (bound == "root") {
      EXPECT_EQ(container.getBaseFolderRoots().at(&control), uint32_t(c.number));
    }
    // A value listener set on the filter field does nothing when the value moves.
    control.setValue(0.7);
  }

  // Twice: the first root number stays, the last product number wins.
  toolkit_test::OffscreenFrame frame;
  CZ01BrowserContainer container(browserContainerDesc(frame.frame));
  ProbeControl control;
  container.registerControl("setBaseDirSource_4", &control);
  container.registerControl("setBaseDirSource_9", &control);
  container.registerControl("productFilter_4", &control);
  container.registerControl("productFilter_9", &control);
  EXPECT_EQ(container.getBaseFolderRoots().at(&control), 4u);
  EXPECT_EQ(container.getProductFilters().at(&control), 9);
}

TEST_F(BrowserContainerTest, SourceAndHandlersReachTheListInAnyOrder) {
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  for (bool sourceFirst : {true, false}) {
    SCOPED_TRACE(sourceFirst);
    toolkit_test::OffscreenFrame frame(CRect(0, 0, 202, 480));
    auto* container = new CZ01BrowserContainer(browserContainerDesc(frame.frame));
    frame.frame->addView(container);
    RecordingSelectionHandler early, late;
    if (sourceFirst) container->setDataSource(source);
    container->addSelectionHandler(&early);
    container->createBrowser(paletteConfig());
    if (!sourceFirst) container->setDataSource(source);
    container->addSelectionHandler(&late);
    auto* browser = container->getBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(container->isTypeOf("CZ01BrowserContainer"));
    EXPECT_TRUE(container->isTypeOf("CViewContainer"));
    EXPECT_TRUE(browser->isTypeOf("CZ01Browser"));
    EXPECT_TRUE(browser->isTypeOf("CScrollView"));
    EXPECT_TRUE(browser->isTypeOf("CView"));
    EXPECT_FALSE(browser->isTypeOf("CZ01BrowserContainer"));
    EXPECT_STREQ(container->getName(), "list panel");
    browser->selectRandomItem();
    ASSERT_EQ(early.chosen.size(), 1u);
    ASSERT_EQ(late.chosen.size(), 1u);
    EXPECT_EQ(early.lastOwner, container);
    std::string type;
    EXPECT_TRUE(source->getItemData(early.chosen[0], type));
  }
}

TEST_F(BrowserContainerTest, BeforeASourceTheListIsEmptyAndTakesNoPresses) {
  toolkit_test::OffscreenFrame frame(CRect(0, 0, 202, 480));
  auto* container = new CZ01BrowserContainer(browserContainerDesc(frame.frame));
  frame.frame->addView(container);
  container->createBrowser(paletteConfig());
  auto* browser = container->getBrowser();
  EXPECT_TRUE(browser->getRows().empty());
  CPoint p(60, 40);
  EXPECT_EQ(browser->onMouseDown(p, kLButton), kMouseEventNotHandled);
  KeyCode key;
  key.virt = VKEY_DOWN;
  EXPECT_EQ(browser->onKeyDown(key), -1);
  frame.paintAll();  // draws the background only
  browser->selectRandomItem();
  browser->setFilterText("osc");
  EXPECT_TRUE(browser->getRows().empty());
}

TEST_F(BrowserContainerTest, RandomAndRefreshControlsActOnTheList) {
  BrowserFixture t;
  ProbeControl random, refresh, other;
  t.container->registerControl("selectRandomFile", &random);
  t.container->registerControl("refresh", &refresh);
  t.container->valueChanged(&random);
  ASSERT_EQ(t.handler.chosen.size(), 1u);
  t.container->valueChanged(&refresh);  // the module kinds are no file listing: the list resets
  EXPECT_EQ(t.browser->getRows().size(), 1u);
  EXPECT_TRUE(t.selected().empty());
  t.container->valueChanged(&other);  // unknown and no forward listener: dropped
}

// A file source that only counts what the list asks of it.
class CountingFileListing : public FakeBrowserTree, public BrowserFileListing {
 public:
  std::string listingRootLabel() const override { return "/base/folder"; }
  bool opensNamedFolders() const override { return true; }
  bool listingPending() const override { return !filled; }
  void requestFill(int64_t argument) override {
    fills.push_back(argument);
    filled = true;
    notifyListeners();
  }
  void clearListing() override {
    ++clears;
    filled = false;
  }
  std::vector<int64_t> fills;
  int clears = 0;
  bool filled = false;
};

TEST_F(BrowserContainerTest, FileSourcesFillOnRequestAndOpenTheNamedFolders) {
  CountingFileListing files;
  files.add(files.add(0, "drums"), "kick.wav");
  files.add(files.add(0, "loops"), "loop.wav");
  BrowserConfig config = paletteConfig();
  config.namesToOpen = {"loops"};
  BrowserFixture t(config, &files);
  EXPECT_EQ(t.browser->getRows().size(), 1u);  // nothing listed until asked
  t.frame.paintAll();
  EXPECT_EQ(t.browser->getRows()[0].label, "...Listing Files...");
  t.browser->requestContent(1, 17);
  EXPECT_EQ(files.fills, std::vector<int64_t>{17});
  ASSERT_EQ(t.browser->getRows().size(), 4u);
  EXPECT_EQ(t.browser->getRows()[0].label, "/base/folder");
  EXPECT_EQ(t.browser->getRows()[1].kind, BrowserRow::kClosedFolder);  // drums
  EXPECT_EQ(t.browser->getRows()[2].kind, BrowserRow::kOpenFolder);    // loops
  EXPECT_EQ(t.browser->getRows()[3].label, "loop.wav");

  ProbeControl refresh;
  t.container->registerControl("refresh", &refresh);
  t.container->valueChanged(&refresh);
  EXPECT_EQ(files.clears, 1);
  EXPECT_EQ(t.browser->getRows().size(), 1u);
}

// A tag source with two categories whose selections the test reads.
class FakeTagSource : public BrowserDataTagSource {
 public:
  void getCategories(std::set<int32_t>& out) override { out = {0, 1}; }
  void getTags(int32_t, std::map<uint64_t, std::string>& out) override {
    out = {{1, "Synth"}, {2, "Drum"}};
  }
  int32_t getTagMode(int32_t) override { return kTagModeFlat; }
  void getTagList(int32_t, std::vector<uint64_t>& out, int64_t) override { out = {1, 2}; }
  void setSelectedTags(int32_t category, const std::vector<int32_t>& tags) override {
    selected[category] = tags;
  }
  void getSelectedTags(int32_t category, std::vector<int32_t>& out) override {
    out = selected[category];
  }
  std::map<int32_t, std::vector<int32_t>> selected;
};

class RecordingTagView : public CZ01TagSelectionTarget {
 public:
  void setTagSelectionChangeListener(CZ01TagSelectionChangeListener* l) override { listener = l; }
  void setTagSource(BrowserDataTagSource* s) override { source = s; }
  CZ01TagSelectionChangeListener* listener = nullptr;
  BrowserDataTagSource* source = nullptr;
};

TEST_F(BrowserContainerTest, ProductButtonsAndTagViewsSelectTagsAndFlattenTheList) {
  toolkit_test::OffscreenFrame frame(CRect(0, 0, 202, 480));
  RecordingControlListener forward;
  auto* container = new CZ01BrowserContainer(browserContainerDesc(frame.frame), &forward);
  frame.frame->addView(container);
  FakeTagSource tags;
  RecordingTagView early, late;
  container->addTagSelectionView(&early);  // waits for the list
  EXPECT_EQ(early.listener, nullptr);
  container->createBrowser(paletteConfig());
  auto* browser = container->getBrowser();
  EXPECT_EQ(early.listener, browser);
  container->setDataSource(ZimbleFactoryBrowserDataSource::instance(), &tags);
  EXPECT_EQ(early.source, &tags);
  container->addTagSelectionView(&late);
  EXPECT_EQ(late.listener, browser);
  EXPECT_EQ(late.source, &tags);

  ProbeControl synth, drum, other;
  container->registerControl("productFilter_5", &synth);
  container->registerControl("productFilter_8", &drum);
  synth.setValue(1.0);
  drum.setValue(0.5);  // only exactly 1 counts
  container->valueChanged(&drum);
  EXPECT_EQ(tags.selected[0], std::vector<int32_t>{5});
  drum.setValue(1.0);
  container->valueChanged(&drum);
  std::vector<int32_t> both = tags.selected[0];
  std::sort(both.begin(), both.end());
  EXPECT_EQ(both, (std::vector<int32_t>{5, 8}));
  container->valueChanged(&other);
  // Product filter changes and unknown controls go on to the forward listener.
  EXPECT_EQ(forward.changed, (std::vector<CControl*>{&drum, &drum, &other}));

  // A tag view's selection switches the list to flat items.
  early.listener->tagSelectionChanged(1, {2});
  EXPECT_EQ(tags.selected[1], std::vector<int32_t>{2});
  EXPECT_TRUE(browser->getExpandAll());
  browser->refreshList();
  ASSERT_GT(browser->getRows().size(), 1u);
  for (size_t i = 1; i < browser->getRows().size(); ++i) {
    EXPECT_FALSE(browser->getRows()[i].isFolder());
    EXPECT_EQ(browser->getRows()[i].depth, 1);
  }
  EXPECT_EQ(browser->getRows().size(), catalogueKinds().size() + 1);
  tags.selected.clear();
  early.listener->tagSelectionChanged(1, {});
  EXPECT_FALSE(browser->getExpandAll());
}

TEST_F(BrowserContainerTest, TheHoverBandFollowsThePointerWhereAPressWouldHit) {
  BrowserConfig config = paletteConfig();
  config.hoverHighlight = true;
  BrowserFixture t(config);
  for (int32_t i : {1, 3, 5}) {
    t.hover(t.rowPoint(i));
    EXPECT_EQ(t.browser->getHoverRow(), i);
    t.frame.paintAll();
    const CPoint p = t.rowPoint(i, 150);
    EXPECT_GT(toolkit_test::pixelsNear(t.frame, CRect(p.x, p.y - 2, p.x + 4, p.y + 2),
                                       config.hoverFillColor, 10),
              0);
  }
  t.hover(CPoint(100, 10));  // over the filter field, off the list
  EXPECT_EQ(t.browser->getHoverRow(), -1);
}

// ---- The data source parts ----

class CountingSourceListener : public BrowserDataSourceListener {
 public:
  void dataSourceChanged(BrowserDataSource* source) override { seen.push_back(source); }
  std::vector<BrowserDataSource*> seen;
};

TEST_F(BrowserContainerTest, SourceListenersAreHeldOnceAndLeaveCleanly) {
  FakeBrowserTree source;
  CountingSourceListener a, b, never;
  source.addListener(&a);
  source.addListener(&a);
  source.addListener(&b);
  source.removeListener(&never);
  source.notifyListeners();
  EXPECT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(b.seen, std::vector<BrowserDataSource*>{&source});
  source.removeListener(&a);
  source.notifyListeners();
  EXPECT_EQ(a.seen.size(), 1u);
  EXPECT_EQ(b.seen.size(), 2u);
  EXPECT_EQ(source.getId(), 42u);
  EXPECT_EQ(ZimbleFactoryBrowserDataSource::instance()->getId(), 7731u);
  {
    // A list that goes away leaves its source's listeners.
    BrowserFixture t(paletteConfig(), &source);
    source.notifyListeners();
  }
  source.notifyListeners();
  EXPECT_EQ(b.seen.size(), 4u);
}

TEST_F(BrowserContainerTest, TheNameFilterComparesLowerCasedPaths) {
  auto* source = ZimbleFactoryBrowserDataSource::instance();
  std::vector<BrowserItem> top;
  source->getChildren(0, top, nullptr);
  uint64_t plugins = 0;
  for (const BrowserItem& item : top)
    if (item.label == "Plug-ins") plugins = item.id;
  ASSERT_NE(plugins, 0u);
  struct Case {
    const char* text;
    bool passesOscar;
  };
  const Case cases[] = {{"OSCAR", true}, {"oscar", true}, {"Labsosc", true},
                        {"", true},      {"verb", false}, {"plug-insx", false}};
  std::vector<uint64_t> oscar;
  std::vector<BrowserItem> labs;
  source->getChildren(plugins, labs, nullptr);
  std::vector<BrowserItem> inLabs;
  for (const BrowserItem& item : labs)
    if (item.label == "Korvane Labs") source->getChildren(item.id, inLabs, nullptr);
  uint64_t oscarId = 0;
  for (const BrowserItem& item : inLabs)
    if (item.label == "Oscar Synth") oscarId = item.id;
  ASSERT_NE(oscarId, 0u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    BrowserDataSourceFilterItemName filter(c.text);
    EXPECT_EQ(filter.accept(*source, oscarId), c.passesOscar);
  }
  // An id outside the tree has an empty path: only the empty filter passes it.
  BrowserDataSourceFilterItemName empty(""), some("a");
  EXPECT_TRUE(empty.accept(*source, 99999999));
  EXPECT_FALSE(some.accept(*source, 99999999));
  std::string text = "kept";
  EXPECT_FALSE(source->getItemPath(99999999, text));
  EXPECT_FALSE(source->getItemData(99999999, text));
  EXPECT_FALSE(source->hasChildren(99999999));
  std::vector<BrowserItem> none;
  EXPECT_FALSE(source->getChildren(99999999, none, &some));
  EXPECT_TRUE(none.empty());
}

class RecordingTagListener : public BrowserDataTagSourceListener {
 public:
  explicit RecordingTagListener(std::vector<std::string>& log, std::string name)
      : log(log), name(std::move(name)) {}
  void tagsChanged(int32_t category, BrowserDataTagSource*) override {
    log.push_back(name + std::to_string(category));
  }
  std::vector<std::string>& log;
  std::string name;
};

TEST_F(BrowserContainerTest, TagSourceListenersAreToldInOrderOnce) {
  FakeTagSource tags;
  std::vector<std::string> log;
  RecordingTagListener a(log, "a"), b(log, "b"), never(log, "n");
  tags.addListener(&a);
  tags.addListener(&b);
  tags.addListener(&a);
  tags.removeListener(&never);
  tags.notifyListeners(3);
  tags.removeListener(&a);
  tags.notifyListeners(1);
  EXPECT_EQ(log, (std::vector<std::string>{"a3", "b3", "b1"}));
}

}  // namespace
}  // namespace browser_test

namespace browser_test {
namespace {

TEST_F(BrowserContainerTest, FolderIconsSitAtTheIndentAndToggleTheirFolder) {
  BrowserConfig config = paletteConfig();
  const std::string openPath = writeFolderIcon("browser_open.svg", "#ff0000");
  const std::string closedPath = writeFolderIcon("browser_closed.svg", "#0000ff");
  config.openFolderBitmap = new CBitmap(openPath.c_str());
  config.closedFolderBitmap = new CBitmap(closedPath.c_str());
  int released = 0;
  config.openFolderBitmap->addObserver([&](int32_t) { ++released; });
  config.closedFolderBitmap->addObserver([&](int32_t) { ++released; });
  {
    BrowserFixture t(config);
    EXPECT_DOUBLE_EQ(t.browser->getIconWidth(), 8);
    const int32_t groups = t.rowOf("Groups");
    t.frame.paintAll();
    // Depth 1: the icon spans 8 to 16 of the row from the band's top, a closed folder in
    // blue; the root row's open icon, red, spans 0 to 8.
    const CPoint closed = t.rowPoint(groups, 12);
    const CPoint root = t.rowPoint(0, 4);
    const auto iconPixels = [&](const CPoint& p, const CColor& c) {
      const double top = p.y - t.browser->getRowHeight() / 2;
      return toolkit_test::pixelsNear(t.frame, CRect(p.x - 3, top + 1, p.x + 3, top + 7), c, 30);
    };
    EXPECT_EQ(iconPixels(closed, CColor(0, 0, 255, 255)), 36);
    EXPECT_EQ(iconPixels(root, CColor(255, 0, 0, 255)), 36);
    EXPECT_EQ(iconPixels(t.rowPoint(groups, 28), CColor(0, 0, 255, 255)), 0);
    // A press on the label only selects; a press on the icon opens the folder.
    t.press(t.rowPoint(groups, 60));
    EXPECT_EQ(t.browser->getRows()[groups].kind, BrowserRow::kClosedFolder);
    t.press(closed);
    EXPECT_EQ(t.browser->getRows()[groups].kind, BrowserRow::kOpenFolder);
    EXPECT_EQ(t.selected(), std::vector<int32_t>{groups});
    t.press(closed);
    EXPECT_EQ(t.browser->getRows()[groups].kind, BrowserRow::kClosedFolder);
    EXPECT_EQ(released, 0);
  }
  EXPECT_EQ(released, 2);  // the list released the references it was handed
}

}  // namespace
}  // namespace browser_test
