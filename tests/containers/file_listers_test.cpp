// The file listers over a temporary tree: the tree the files below a folder make (folders by
// path component, depth, filtered listings that keep a folder only for a passing file below it),
// a symbolic link back to its parent listed once, wildcards, paths and data texts, folders that
// do not exist (empty, no error box), several roots under one root with root paths changed,
// cleared and filled on request, and a browser that fills a lister when asked.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "containers/browser_file_listers.h"
#include "containers/cz01_browser_container.h"
#include "controls/browser_file_lister.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace korvane {
namespace {

using toolkit_test::TempFolder;

// a/b/c.wav, d.wav, a/notes.txt, and a/b/up -> .. (a link back to a).
struct FileListerTree {
  FileListerTree() {
    std::filesystem::create_directories(dir.path + "/a/b");
    dir.write("a/b/c.wav", "x");
    dir.write("d.wav", "x");
    dir.write("a/notes.txt", "x");
    std::filesystem::create_directory_symlink("..", dir.path + "/a/b/up");
  }
  TempFolder dir;
};

using Listing = std::vector<std::pair<uint64_t, std::string>>;

std::vector<std::string> namesOf(const Listing& listing) {
  std::vector<std::string> names;
  for (const auto& entry : listing) names.push_back(entry.second);
  return names;
}

// The child listing of each lister kind, with or without a filter that passes one file name.
struct ListerUnderTest {
  std::string name;
  std::function<bool(uint64_t id, const std::string& passOnly, Listing& out)> children;
  std::function<bool(uint64_t id, std::string& out)> fileName;
  std::function<int32_t()> depth;
};

class PassOneName : public BrowserDataSourceFilter {
 public:
  explicit PassOneName(std::string n) : name(std::move(n)) {}
  bool accept(BrowserDataSource& source, uint64_t id) override {
    std::string path;
    source.getItemPath(id, path);
    return std::filesystem::path(path).filename() == name;
  }
  std::string name;
};

class PassOneNameControls : public VSTGUI::CBrowserDataSourceFilter {
 public:
  explicit PassOneNameControls(std::string n) : name(std::move(n)) {}
  bool accepts(VSTGUI::CBrowserDataSource& source, uint64_t id) override {
    std::string text;
    source.getName(id, text);
    return text == name;
  }
  std::string name;
};

template <class Source>
ListerUnderTest listerOfBrowserSource(const std::string& name, Source& source) {
  return {name,
          [&source](uint64_t id, const std::string& passOnly, Listing& out) {
            std::vector<BrowserItem> items;
            PassOneName filter(passOnly);
            const bool known = source.getChildren(id, items, passOnly.empty() ? nullptr : &filter);
            for (const BrowserItem& item : items) out.emplace_back(item.id, item.label);
            return known;
          },
          [&source](uint64_t id, std::string& out) {
            if (!source.getItemPath(id, out)) return false;
            out = std::filesystem::path(out).filename();
            return true;
          },
          [&source] { return source.getMaxDepth(); }};
}

ListerUnderTest listerOfControls(VSTGUI::CBrowserDataSourceFileLister& source) {
  return {"CBrowserDataSourceFileLister",
          [&source](uint64_t id, const std::string& passOnly, Listing& out) {
            std::vector<VSTGUI::CBrowserItem> items;
            PassOneNameControls filter(passOnly);
            const bool known = source.getChildren(id, items, passOnly.empty() ? nullptr : &filter);
            for (const VSTGUI::CBrowserItem& item : items) out.emplace_back(item.id, item.name);
            return known;
          },
          [&source](uint64_t id, std::string& out) { return source.getName(id, out); },
          [&source] { return source.getDepth(); }};
}

// The id of the child called name of id.
uint64_t childNamed(ListerUnderTest& lister, uint64_t id, const std::string& name) {
  Listing listing;
  lister.children(id, "", listing);
  for (const auto& entry : listing)
    if (entry.second == name) return entry.first;
  ADD_FAILURE() << lister.name << ": no child " << name;
  return 0;
}

TEST(FileListerTree, EveryListerBuildsTheTreeOfItsFilesAndFiltersFoldersByTheFilesBelowThem) {
  FileListerTree tree;
  BrowserDataSourceFileLister one(1, tree.dir.path, "*.wav", {}, true);
  CZ03BrowserDataSourceFileLister several(2, "Files", {{7, tree.dir.path, "Samples", {"*.wav"}}},
                                          true);
  VSTGUI::CBrowserDataSourceFileLister controls(nullptr, tree.dir.path, "*.wav");
  std::vector<std::pair<ListerUnderTest, uint64_t>> listers = {
      {listerOfBrowserSource("BrowserDataSourceFileLister", one), 0},
      {listerOfBrowserSource("CZ03BrowserDataSourceFileLister", several),
       several.getRootFolderId(7)},
      {listerOfControls(controls), 0},
  };
  struct Case {
    std::vector<std::string> path;  // folders to descend from the top
    std::string passOnly;           // empty: no filter
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {{}, "", {"a", "d.wav"}},
      {{}, "c.wav", {"a"}},
      {{}, "d.wav", {"d.wav"}},
      {{}, "none.wav", {}},
      {{"a"}, "", {"b"}},  // the link up from b leads back into a: nothing listed twice
      {{"a", "b"}, "", {"c.wav"}},
      {{"a", "b"}, "d.wav", {}},
  };
  for (auto& [lister, top] : listers) {
    SCOPED_TRACE(lister.name);
    EXPECT_EQ(lister.depth(), 3);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.passOnly + " below " + std::to_string(c.path.size()));
      uint64_t id = top;
      for (const std::string& folder : c.path) id = childNamed(lister, id, folder);
      Listing listing;
      EXPECT_TRUE(lister.children(id, c.passOnly, listing));
      EXPECT_EQ(namesOf(listing), c.names);
    }
    Listing untouched = {{99, "kept"}};
    EXPECT_FALSE(lister.children(123456, "", untouched)) << "an id outside the tree";
    EXPECT_EQ(untouched.size(), 1u);
    std::string name;
    EXPECT_FALSE(lister.fileName(123456, name));
  }
}

TEST(FileListerTree, PathsAreFullFilePathsAndDataTextsPathsBelowTheFolder) {
  FileListerTree tree;
  BrowserDataSourceFileLister one(1, tree.dir.path, "", {"*.wav", "*.txt"}, true);
  CZ03BrowserDataSourceFileLister several(2, "Files", {{1, tree.dir.path, "Samples", {}}}, true);
  VSTGUI::CBrowserDataSourceFileLister controls(nullptr, tree.dir.path, "");
  ListerUnderTest oneLister = listerOfBrowserSource("one", one);
  ListerUnderTest severalLister = listerOfBrowserSource("several", several);
  ListerUnderTest controlsLister = listerOfControls(controls);

  const uint64_t a = childNamed(oneLister, 0, "a");
  const uint64_t c = childNamed(oneLister, childNamed(oneLister, a, "b"), "c.wav");
  std::string text;
  EXPECT_TRUE(one.getItemPath(c, text));
  EXPECT_EQ(text, tree.dir.path + "/a/b/c.wav");
  EXPECT_TRUE(one.getItemData(c, text));
  EXPECT_EQ(text, "a/b/c.wav");
  EXPECT_TRUE(one.getItemPath(a, text));
  EXPECT_EQ(text, tree.dir.path + "/a");
  text = "unchanged";
  EXPECT_FALSE(one.getItemData(a, text)) << "a folder stands for no file";
  EXPECT_FALSE(one.getItemData(98765, text));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(namesOf([&] {
              Listing l;
              oneLister.children(a, "", l);
              return l;
            }()),
            (std::vector<std::string>{"b", "notes.txt"}))
      << "two wildcards, files of both";

  const uint64_t samples = several.getRootFolderId(1);
  const uint64_t d = childNamed(severalLister, samples, "d.wav");
  EXPECT_TRUE(several.getItemPath(d, text));
  EXPECT_EQ(text, tree.dir.path + "/d.wav");
  EXPECT_TRUE(several.getItemData(d, text));
  EXPECT_EQ(text, "d.wav");
  EXPECT_TRUE(several.getItemPath(samples, text));
  EXPECT_EQ(text, tree.dir.path);
  EXPECT_FALSE(several.getItemData(samples, text));

  const uint64_t cc = childNamed(controlsLister, childNamed(controlsLister, childNamed(controlsLister, 0, "a"), "b"), "c.wav");
  EXPECT_TRUE(controls.getPath(cc, text));
  EXPECT_EQ(text, tree.dir.path + "/a/b/c.wav");
  EXPECT_TRUE(controls.hasChildren(0));
  EXPECT_FALSE(controls.hasChildren(cc));
  EXPECT_FALSE(controls.hasChildren(424242));
}

TEST(FileListerTree, FoldersThatDoNotExistListNothing) {
  TempFolder dir;
  const std::string missing = dir.path + "/not-there";
  BrowserDataSourceFileLister one(1, missing, "*.wav", {}, true);
  CZ03BrowserDataSourceFileLister several(
      2, "Files", {{1, missing, "Gone", {}}, {2, "", "Unset", {}}}, true);
  VSTGUI::CBrowserDataSourceFileLister controls(nullptr, missing, "*.wav");
  for (BrowserDataSource* source : {static_cast<BrowserDataSource*>(&one),
                                    static_cast<BrowserDataSource*>(&several)}) {
    std::vector<BrowserItem> items;
    EXPECT_TRUE(source->getChildren(0, items, nullptr));
    for (const BrowserItem& item : items) EXPECT_FALSE(source->hasChildren(item.id)) << item.label;
    EXPECT_EQ(source->getMaxDepth(), 0);
  }
  std::vector<VSTGUI::CBrowserItem> items;
  EXPECT_TRUE(controls.getChildren(0, items, nullptr));
  EXPECT_TRUE(items.empty());
  EXPECT_FALSE(several.isFilled()) << "no root has files";
  EXPECT_FALSE(several.listingPending());
}

struct ChangeCounter : BrowserDataSourceListener {
  void dataSourceChanged(BrowserDataSource*) override { ++changes; }
  int changes = 0;
};

TEST(FileListerTree, ABaseFolderListerFillsOnRequestAndAgainForANewBaseFolder) {
  FileListerTree tree;
  BrowserDataSourceFileLister lister(1, tree.dir.path, "*.wav", {}, false);
  ChangeCounter counter;
  lister.addListener(&counter);
  EXPECT_TRUE(lister.listingPending());
  EXPECT_FALSE(lister.hasTree());
  EXPECT_EQ(lister.listingRootLabel(), tree.dir.path);
  lister.requestFill(0);
  EXPECT_TRUE(lister.hasTree());
  EXPECT_FALSE(lister.listingPending());
  EXPECT_EQ(counter.changes, 1);
  lister.requestFill(0);
  EXPECT_EQ(counter.changes, 1) << "a lister with its tree does not fill again";
  lister.clearListing();
  EXPECT_TRUE(lister.listingPending());
  EXPECT_TRUE(lister.setBaseDir(tree.dir.path + "/a", true));
  EXPECT_EQ(counter.changes, 2);
  std::vector<BrowserItem> items;
  lister.getChildren(0, items, nullptr);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].label, "b");
  EXPECT_EQ(lister.getMaxDepth(), 2);
  lister.removeListener(&counter);
}

TEST(FileListerTree, SeveralRootsSitSideBySideAndFillWhenPending) {
  FileListerTree tree;
  TempFolder other;
  other.write("e.wav", "x");
  // Keys that differ from the folders' ids still find their folders.
  CZ03BrowserDataSourceFileLister lister(
      5, "Files", {{10, tree.dir.path, "Samples", {"*.wav"}}, {20, "", "Loops", {"*.wav"}}}, false);
  ChangeCounter counter;
  lister.addListener(&counter);
  std::vector<BrowserItem> top;
  EXPECT_TRUE(lister.getChildren(0, top, nullptr));
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[0].label, "Samples");
  EXPECT_EQ(top[1].label, "Loops");
  EXPECT_EQ(top[0].id, lister.getRootFolderId(10));
  EXPECT_EQ(top[1].id, lister.getRootFolderId(20));
  EXPECT_TRUE(lister.listingPending());
  EXPECT_FALSE(lister.hasChildren(top[0].id));

  lister.requestFill(0);
  EXPECT_EQ(counter.changes, 1) << "one notice for all roots";
  EXPECT_TRUE(lister.isFilled());
  EXPECT_TRUE(lister.hasChildren(top[0].id));
  EXPECT_FALSE(lister.hasChildren(top[1].id));
  EXPECT_FALSE(lister.hasRootPath(20));
  EXPECT_TRUE(lister.hasAnyRootPath());

  EXPECT_FALSE(lister.setRootPath(30, other.path, true)) << "unknown key";
  EXPECT_TRUE(lister.setRootPath(20, other.path, false));
  EXPECT_FALSE(lister.isFilled()) << "the changed root is pending";
  EXPECT_EQ(lister.getRootPath(20), other.path);
  lister.fillIfIdle();
  EXPECT_EQ(counter.changes, 2);
  std::vector<BrowserItem> loops;
  EXPECT_TRUE(lister.getChildren(top[1].id, loops, nullptr));
  ASSERT_EQ(loops.size(), 1u);
  EXPECT_EQ(loops[0].label, "e.wav");
  std::string data;
  EXPECT_TRUE(lister.getItemData(loops[0].id, data));
  EXPECT_EQ(data, "e.wav");
  EXPECT_EQ(lister.getMaxDepth(), 3);

  lister.clearListing();
  EXPECT_FALSE(lister.isFilled());
  EXPECT_FALSE(lister.hasChildren(top[0].id));
  EXPECT_FALSE(lister.getItemData(loops[0].id, data)) << "emptied roots forget their files";
  lister.removeListener(&counter);
}

TEST(FileListerTree, ABrowserShowsTheBaseFolderAndListsTheFilesWhenItAsksForThem) {
  FileListerTree tree;
  BrowserDataSourceFileLister lister(1, tree.dir.path, "*.wav", {}, false);
  VSTGUI::BrowserConfig config;
  config.rect = VSTGUI::CRect(0, 0, 200, 300);
  config.rowHeight = 16;
  auto* browser = new VSTGUI::CZ01BrowserContainer::CZ01Browser(nullptr, config, nullptr);
  browser->setDataSource(&lister);
  ASSERT_EQ(browser->getRows().size(), 1u) << "a file lister is not listed before it is asked";
  browser->requestContent(1, 0);
  const std::vector<VSTGUI::BrowserRow>& rows = browser->getRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].label, tree.dir.path);
  EXPECT_EQ(rows[1].label, "a");
  EXPECT_TRUE(rows[1].isFolder());
  EXPECT_EQ(rows[2].label, "d.wav");
  EXPECT_FALSE(rows[2].isFolder());
  browser->forget();
}

}  // namespace
}  // namespace korvane
