#include "runtime/file_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/support/without_capabilities.h"

namespace fs = std::filesystem;

namespace {

class FileSearch : public ::testing::Test {
 protected:
  // Creates the files (relative paths, "/" between levels) with their folders.
  void make(std::initializer_list<const char*> files) {
    for (const char* file : files) {
      const fs::path path = root / file;
      fs::create_directories(path.parent_path());
      std::ofstream(path) << "x";
    }
  }
  std::vector<std::string> search(const std::string& pattern, std::string folder = "") {
    std::set<std::string> found;
    korvane::findFilesRecursive(folder.empty() ? root.string() : folder, pattern, found);
    return {found.begin(), found.end()};
  }
  std::string at(const char* relative) const { return root.string() + "/" + relative; }

  testenv::TempDir dir;
  const fs::path& root = dir.path;
};

}  // namespace

TEST(FilePattern, WildcardsAndCase) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"a.dll", "*.dll", true},   {"A.DLL", "*.dll", true},  {".hidden.dll", "*.dll", true},
      {"a.dllx", "*.dll", false}, {"a.dl", "*.dll", false},  {"skin", "skin", true},
      {"SKIN", "skin", true},     {"skins", "skin", false},  {"noext", "*.*", true},
      {"a.b", "*.*", true},       {"abc", "a?c", true},      {"ac", "a?c", false},
      {"a[1].x", "a[1].x", true}, {"a1.x", "a[1].x", false}, {"aXbXc", "a*b*c", true},
      {"abcbd", "a*b?", true},    {"", "*", true},           {"x", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvane::matchesFilePattern(c.name, c.pattern), c.match)
        << c.name << " ~ " << c.pattern;
  }
}

TEST_F(FileSearch, FindsMatchingFilesInAllVisibleSubFoldersInByteOrder) {
  make({"b.dll", "A.dll", "sub/c.dll", "sub/.hidden.dll", ".cfg/d.dll", "x.vst3/lib.dll",
        "sub/other.txt"});
  fs::create_directories(root / "y.dll");  // a folder whose name matches
  make({"y.dll/inner.dll"});
  EXPECT_EQ(search("*.dll"), (std::vector<std::string>{
                                 at("A.dll"), at("b.dll"), at("sub/.hidden.dll"), at("sub/c.dll"),
                                 at("x.vst3/lib.dll"), at("y.dll/inner.dll")}));
}

TEST_F(FileSearch, ExactNamesAtAnyDepth) {
  make({"Skins/dark/skin", "Skins/light/SKIN", "Skins/light/skin.txt", "skin"});
  EXPECT_EQ(search("skin"),
            (std::vector<std::string>{at("Skins/dark/skin"), at("Skins/light/SKIN"), at("skin")}));
}

TEST_F(FileSearch, KeepsTheCallersFolderTextAndAddsToTheSet) {
  make({"one/a.zgrp", "two/b.zgrp"});
  EXPECT_EQ(search("*.zgrp", root.string() + "/one/"),
            (std::vector<std::string>{root.string() + "/one//a.zgrp"}));

  std::set<std::string> found{"already"};
  korvane::findFilesRecursive(at("two"), "*.zgrp", found);
  korvane::findFilesRecursive(at("one"), "*.zgrp", found);
  EXPECT_EQ(std::vector<std::string>(found.begin(), found.end()),
            (std::vector<std::string>{at("one/a.zgrp"), at("two/b.zgrp"), "already"}));
}

TEST_F(FileSearch, EmptyOrMissingFolderLeavesTheSetUnchanged) {
  std::set<std::string> found{"kept"};
  korvane::findFilesRecursive(root.string(), "*", found);
  testenv::CapturedLog log;
  korvane::findFilesRecursive(at("missing"), "*", found);
  EXPECT_EQ(found, (std::set<std::string>{"kept"}));
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
}

TEST_F(FileSearch, LinksBackIntoParentsDoNotLoop) {
  make({"a/b/f.dll", "plug/p.dll"});
  fs::create_directory_symlink(root, root / "a/b/up");          // back to the top
  fs::create_directory_symlink(root / "a", root / "a/b/loop");  // back to a parent
  fs::create_directory_symlink(root / "plug", root / "alias");  // a second way in
  fs::create_symlink(root / "plug/p.dll", root / "a/linked.dll");
  fs::create_symlink(root / "nowhere", root / "a/broken.dll");
  EXPECT_EQ(search("*.dll"),
            (std::vector<std::string>{at("a/b/f.dll"), at("a/linked.dll"), at("plug/p.dll")}));
}

TEST_F(FileSearch, UnreadableFolderIsSkippedWithAnErrorLine) {
  make({"open/a.dll", "closed/b.dll"});
  fs::permissions(root / "closed", fs::perms::none);
  testenv::CapturedLog log;
  // Searched without root's rights, which read any folder.
  std::vector<std::string> found;
  testenv::runWithoutCapabilities([&] { found = search("*.dll"); });
  EXPECT_EQ(found, (std::vector<std::string>{at("open/a.dll")}));
  EXPECT_NE(log.text().find("closed"), std::string::npos);
}
