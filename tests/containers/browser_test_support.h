#pragma once
// The module catalogue as the program builds it (every built-in kind the
// program binds) plus test plug-ins and saved groups, its browser data
// source, and a browser container on an offscreen frame configured as the
// module palette configures its list.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "containers/cz01_browser_container.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "runtime/strings.h"
#include "tests/containers/support/palette_catalogue.h"
#include "tests/model/zimble_test_support.h"
#include "tests/toolkit/toolkit_test_support.h"
#include "toolkit/text_edit.h"

namespace browser_test {

using namespace VSTGUI;
using korvane::BrowserDataSource;
using korvane::BrowserItem;
using korvane::Factory;
using korvane::ZimbleFactoryBrowserDataSource;
using korvane::ZimbleInfo;

inline std::vector<ZimbleInfo> fakePlugins() {
  return {ZimbleInfo("plugin.oscar", "Oscar Synth", "Plug-ins\tKorvane Labs\tOscar Synth"),
          ZimbleInfo("plugin.verb", "Hall Verb", "Plug-ins\tKorvane Labs\tHall Verb"),
          ZimbleInfo("plugin.deep", "Deep Osc", "Plug-ins\tDeep\tDeeper\tDeepest\tDeep OSC")};
}

inline std::vector<ZimbleInfo> fakeGroups() {
  return {ZimbleInfo("group.drums", "Drum Kit", "Groups\tDrum Kit", {}, 1),
          ZimbleInfo("group.pad", "Pad Layer", "Groups\tPad Layer", {}, 1)};
}

// Builds the catalogue fresh: the program's built-in bindings, the fake
// plug-ins and groups, and the palette's data source over it.
inline void buildRealCatalogue(bool withFakes = true) {
  korvane::testing::useTemporarySettings();
  if (withFakes)
    buildListedCatalogue(fakePlugins(), fakeGroups());
  else
    buildListedCatalogue({}, {});
}

inline void dropRealCatalogue() { dropListedCatalogue(); }

// The catalogue's records in the palette's tree: one per menu path (paths
// that differ only in letter case are shown once).
inline std::vector<ZimbleInfo> catalogueKinds() {
  std::vector<ZimbleInfo> infos;
  Factory::instance()->getInfos(infos);
  std::set<std::string> seen;
  std::vector<ZimbleInfo> out;
  for (const ZimbleInfo& info : infos) {
    std::string folded;
    korvane::stringToLower(info.menuPath, folded);
    if (seen.insert(folded).second) out.push_back(info);
  }
  return out;
}

// The text the name filter searches for a record: its menu levels joined.
inline std::string filterPathOf(const ZimbleInfo& info) {
  std::string path;
  for (char c : info.menuPath)
    if (c != '\t') path += c;
  return path;
}

// A tree the test lays out: folders with items, or nothing at all.
class FakeBrowserTree : public BrowserDataSource {
 public:
  FakeBrowserTree() : BrowserDataSource(42) { nodes[0] = {}; }
  uint64_t add(uint64_t parent, const std::string& label, const std::string& data = {}) {
    const uint64_t id = ++last;
    nodes[id] = Node{label, data, {}};
    nodes[parent].children.push_back(id);
    return id;
  }
  bool hasChildren(uint64_t id) override {
    auto it = nodes.find(id);
    return it != nodes.end() && !it->second.children.empty();
  }
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out,
                   korvane::BrowserDataSourceFilter* filter) override {
    auto it = nodes.find(id);
    if (it == nodes.end() || refuse) return false;
    for (uint64_t child : it->second.children)
      if (!filter || hasChildren(child) || filter->accept(*this, child))
        out.push_back({child, nodes[child].label});
    return true;
  }
  bool getItemPath(uint64_t id, std::string& out) override {
    auto it = nodes.find(id);
    if (it == nodes.end() || refuse) return false;
    out = "/media/" + it->second.label;
    return true;
  }
  bool getItemData(uint64_t id, std::string& out) override {
    auto it = nodes.find(id);
    if (it == nodes.end() || it->second.data.empty() || refuse) return false;
    out = it->second.data;
    return true;
  }
  int32_t getMaxDepth() override { return 0; }

  struct Node {
    std::string label, data;
    std::vector<uint64_t> children;
  };
  std::map<uint64_t, Node> nodes;
  uint64_t last = 0;
  bool refuse = false;
};

// Records every choice.
class RecordingSelectionHandler : public BrowserSelectionHandler {
 public:
  void itemChosen(BrowserContainer* owner, const std::string& ownerName, BrowserDataSource* source,
                  uint64_t id) override {
    chosen.push_back(id);
    lastOwner = owner;
    lastOwnerName = ownerName;
    lastSource = source;
  }
  std::vector<uint64_t> chosen;
  BrowserContainer* lastOwner = nullptr;
  std::string lastOwnerName;
  BrowserDataSource* lastSource = nullptr;
};

// The frame point x units into row i's band, halfway down it, of a browser
// container placed directly in its frame.
inline CPoint browserRowPoint(const CZ01BrowserContainer& container, int32_t i, double x) {
  const CZ01BrowserContainer::CZ01Browser* browser = container.getBrowser();
  const CRect& b = browser->getViewSize();
  const CRect& c = container.getViewSize();
  const double top =
      c.top + b.top + browser->getRowGap() + i * browser->getPitch() - browser->getScrollOffset().y;
  return CPoint(c.left + b.left + x, top + browser->getRowHeight() / 2);
}

// A browser container in an offscreen frame, wired as the palette wires it:
// filter field registered as "textFilter", selection handler, list, source.
struct BrowserFixture {
  explicit BrowserFixture(const BrowserConfig& config = paletteConfig(),
                          BrowserDataSource* source = ZimbleFactoryBrowserDataSource::instance())
      : frame(CRect(0, 0, 202, 480)) {
    ContainerDesc desc;
    desc.parentFrame = frame.frame;
    desc.rect = CRect(0, 0, 194, 470);
    desc.backgroundColor = CColor(20, 20, 20, 255);
    desc.name = "palette container";
    container = new CZ01BrowserContainer(desc);
    container->setAutosizeFlags(kAutosizeAll);
    frame.frame->addView(container);
    filter = new CTextEdit(CRect(5, 5, 105, 25), nullptr, 0, "filter");
    container->addView(filter);
    container->registerControl("textFilter", filter);
    container->addSelectionHandler(&handler);
    container->createBrowser(config);
    container->setDataSource(source, nullptr);
    container->completeSetup();
    browser = container->getBrowser();
  }

  // Commits a typed filter text as the field's in-place edit does.
  void typeFilter(const std::string& text) {
    press(CPoint(6, 6));
    OffscreenTextEdit* edit = frame.window->openTextEdit();
    ASSERT_NE(edit, nullptr);
    edit->type(text);
    edit->pressKey(VKEY_RETURN);
  }
  // The frame point in the middle of row i's band (left part of the row).
  CPoint rowPoint(int32_t i, double x = 60) const { return browserRowPoint(*container, i, x); }
  int32_t press(const CPoint& p, int32_t buttons = kLButton) {
    const int32_t r = frame.frame->handleMouseDown(p, buttons);
    frame.frame->handleMouseUp(p, buttons & ~kDoubleClick);
    return r;
  }
  void hover(const CPoint& p) { frame.frame->handleMouseMoved(p, 0); }
  // A key typed with the pointer over the list (the frame sends keys to the view under it).
  int32_t key(int32_t virt, int32_t character = 0) {
    const CRect& b = browser->getViewSize();
    const CRect& c = container->getViewSize();
    hover(CPoint(c.left + b.left + 20, c.top + b.top + 20));
    return frame.frame->handleKey(true, virt, character, false);
  }
  int32_t rowOf(const std::string& label) const {
    const auto& rows = browser->getRows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].label == label) return int32_t(i);
    return -1;
  }
  std::vector<int32_t> selected() const {
    return std::vector<int32_t>(browser->getSelection().begin(), browser->getSelection().end());
  }
  size_t itemRows() const {
    size_t n = 0;
    for (const BrowserRow& r : browser->getRows()) n += r.isFolder() ? 0 : 1;
    return n;
  }

  toolkit_test::OffscreenFrame frame;
  CZ01BrowserContainer* container = nullptr;
  CTextEdit* filter = nullptr;
  CZ01BrowserContainer::CZ01Browser* browser = nullptr;
  RecordingSelectionHandler handler;
};

}  // namespace browser_test
