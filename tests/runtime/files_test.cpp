#include "runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using testenv::TempDir;

std::string readText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

unsigned modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

using testenv::CapturedLog;

}  // namespace

TEST(FilePaths, TakingPathsApart) {
  struct Case {
    const char* path;
    const char* extension;
    const char* name;
    const char* stem;
    const char* folder;
  } cases[] = {
      {"a/b.WAV", "WAV", "b.WAV", "b", "a"},
      {"a/b", "", "b", "b", "a"},
      {"a/b.", "", "b.", "b", "a"},
      {"C:\\dir.old\\file", "old\\file", "file", "file", "C:\\dir.old"},
      {"C:\\x\\y.txt", "txt", "y.txt", "y", "C:\\x"},
      {"C:/x/y.txt", "txt", "y.txt", "y", "C:/x"},
      {"a\\b/c.txt", "txt", "c.txt", "c", "a\\b"},  // the last separator of either kind
      {"name", "", "name", "name", "."},
      {"x.tar.gz", "gz", "x.tar.gz", "x.tar", "."},
      {"\\y", "", "y", "y", ""},
      {"/y", "", "y", "y", ""},
      {".hidden", "hidden", ".hidden", "", "."},
      {"", "", "", "", ""},
  };
  for (const Case& c : cases) {
    std::string out;
    korvane::fileExtensionOf(c.path, out, false);
    EXPECT_EQ(out, c.extension) << c.path;
    korvane::fileNameOf(out, c.path, false);
    EXPECT_EQ(out, c.name) << c.path;
    korvane::fileNameOf(out, c.path, true);
    EXPECT_EQ(out, c.stem) << c.path;
    korvane::fileDirectoryOf(out, c.path);
    EXPECT_EQ(out, c.folder) << c.path;
  }
  std::string text;
  korvane::fileExtensionOf("a/b.WAV", text, true);
  EXPECT_EQ(text, "wav");
  korvane::stripExtension(text, "dir.old\\file");
  EXPECT_EQ(text, "dir");
  korvane::stripExtension(text, "plain");
  EXPECT_EQ(text, "plain");

  // The output may be the input itself.
  text = "C:\\x\\y.txt";
  korvane::fileNameOf(text, text, true);
  EXPECT_EQ(text, "y");
}

TEST(FilePaths, BackslashesBecomeSlashesWithoutCutting) {
  std::string out;
  korvane::toSystemSlashes("C:\\a\\b", out);
  EXPECT_EQ(out, "C:/a/b");
  EXPECT_TRUE(korvane::toSystemPath("samples\\kick.wav", out));
  EXPECT_EQ(out, "samples/kick.wav");

  std::string longPath;
  for (int i = 0; i < 600; ++i) longPath += "abcd\\";  // 3000 characters
  korvane::toSystemSlashes(longPath, out);
  ASSERT_EQ(out.size(), longPath.size());
  EXPECT_EQ(out.find('\\'), std::string::npos);
}

TEST(FileSystem, ExistenceAndFolders) {
  TempDir dir;
  writeText(dir / "file", "x");
  EXPECT_TRUE(korvane::fileExists(dir / "file"));
  EXPECT_FALSE(korvane::isDirectory(dir / "file"));
  EXPECT_TRUE(korvane::fileExists(dir.path.string()));
  EXPECT_TRUE(korvane::isDirectory(dir.path.string()));
  EXPECT_FALSE(korvane::fileExists(dir / "none"));
  EXPECT_FALSE(korvane::fileExists(""));

  EXPECT_TRUE(korvane::createDirectories(dir.path.string()));  // exists: nothing to do
  EXPECT_FALSE(korvane::createDirectories(dir / "file"));
  EXPECT_FALSE(korvane::createDirectories(dir / "file/below"));
  EXPECT_TRUE(korvane::createDirectories(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  EXPECT_TRUE(korvane::createDirectories(dir / "a\\b\\d\\"));  // foreign separators, final one
  EXPECT_TRUE(fs::is_directory(dir / "a/b/d"));
  fs::create_directory_symlink(dir / "a", dir / "link");
  EXPECT_TRUE(korvane::createDirectories(dir / "link"));

  EXPECT_TRUE(korvane::fileDelete(dir / "file"));
  EXPECT_FALSE(korvane::fileExists(dir / "file"));
  EXPECT_FALSE(korvane::fileDelete(dir / "file"));
  EXPECT_FALSE(korvane::fileDelete(dir / "a/b/c"));  // folders are not files
}

TEST(FileSystem, CopyHonoursOverwriteAndLeavesNoTemporaryBehind) {
  TempDir dir;
  writeText(dir / "src", "new contents");
  ::chmod((dir / "src").c_str(), 0640);
  writeText(dir / "dst", "old");

  EXPECT_FALSE(korvane::fileCopy(dir / "src", dir / "dst", false));
  EXPECT_EQ(readText(dir / "dst"), "old");
  EXPECT_TRUE(korvane::fileCopy(dir / "src", dir / "dst", true));
  EXPECT_EQ(readText(dir / "dst"), "new contents");
  EXPECT_EQ(modeOf(dir / "dst"), 0640u);

  EXPECT_TRUE(korvane::fileCopy(dir / "src", dir / "fresh", false));
  EXPECT_EQ(readText(dir / "fresh"), "new contents");
  EXPECT_TRUE(korvane::fileCopy(dir / "src", dir / "src", true));  // onto itself
  EXPECT_EQ(readText(dir / "src"), "new contents");

  EXPECT_FALSE(korvane::fileCopy(dir / "none", dir / "x", true));
  EXPECT_FALSE(korvane::fileCopy(dir.path.string(), dir / "x", true));  // a folder
  EXPECT_FALSE(korvane::fileCopy(dir / "src", dir / "no/such/folder/x", true));

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"dst", "fresh", "src"}));
}

TEST(TempFiles, NamesAreFreshPrivateFilesInTheFolder) {
  const std::string temp = korvane::getTempDirectory();
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(temp.back(), '/');
  EXPECT_EQ(modeOf(temp) & 077, 0u);
  EXPECT_EQ(korvane::getTempDirectory(), temp);

  TempDir dir;
  std::string a, b;
  ASSERT_TRUE(korvane::makeTempFileName(a, dir.path.string(), "x", ".dat"));
  ASSERT_TRUE(korvane::makeTempFileName(b, dir.path.string() + "/", "x", ".dat"));
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(fs::path(path).parent_path(), dir.path);
    const std::string name = fs::path(path).filename().string();
    EXPECT_EQ(name.rfind("zimx", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".dat") << name;
    EXPECT_TRUE(fs::is_regular_file(path));  // created, so nobody else can take the name
    EXPECT_EQ(modeOf(path), 0600u);
  }

  CapturedLog log;
  std::string missing = "untouched";
  EXPECT_FALSE(korvane::makeTempFileName(missing, dir / "none", "x", ".dat"));
  EXPECT_TRUE(missing.empty());
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
}

TEST(ShellOpen, OnlyAddressesAndDocumentsAreOpened) {
  TempDir dir;
  writeText(dir / "notes.txt", "x");
  writeText(dir / "my notes.txt", "x");
  writeText(dir / "tool", "#!/bin/sh\n");
  ::chmod((dir / "tool").c_str(), 0755);
  writeText(dir / "launcher.desktop", "[Desktop Entry]\n");
  struct Case {
    std::string target;
    bool allowed;
  } cases[] = {
      {"https://example.org/zimble", true},
      {"HTTP://example.org", true},
      {"https://", false},
      {"http:example.org", false},
      {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},
      {"mailto:a@example.org", false},
      {"smb://server/share", false},
      {dir / "notes.txt", true},
      {dir.path.string(), true},
      {"file://" + (dir / "notes.txt"), true},
      {"file://localhost" + (dir / "my%20notes.txt"), true},
      {"file://" + (dir / "my%2"), false},
      {"file://otherhost/etc/hosts", false},
      {dir / "tool", false},
      {"file://" + (dir / "tool"), false},
      {dir / "launcher.desktop", false},
      {dir / "missing.txt", false},
      {"/dev/null", false},
      {"https://example.org/\nsecond line", false},
      {"", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(korvane::isSafeToOpen(c.target, &why), c.allowed) << c.target << ": " << why;
    if (!c.allowed) {
      EXPECT_FALSE(why.empty()) << c.target;
    }
  }
}

TEST(ShellOpen, RefusalIsLoggedAndNothingStarts) {
  TempDir dir;
  writeText(dir / "tool", "#!/bin/sh\ntouch \"$0.ran\"\n");
  ::chmod((dir / "tool").c_str(), 0755);
  CapturedLog log;
  EXPECT_FALSE(korvane::openWithShell(dir / "tool"));
  EXPECT_FALSE(korvane::openWithShell("ftp://example.org/"));
  const std::string text = log.text();
  EXPECT_NE(text.find("E:0x"), std::string::npos);
  EXPECT_NE(text.find("executable file"), std::string::npos);
  EXPECT_NE(text.find("scheme not allowed"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "tool.ran"));
}

TEST(ShellOpen, HandsTheTargetToTheOpenerAsOneArgument) {
  // A stand-in opener found first in PATH records the arguments it gets.
  TempDir dir;
  const std::string record = dir / "args";
  writeText(dir / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > " + record +
                                  ".tmp\nmv " + record + ".tmp " + record + "\n");
  ::chmod((dir / "xdg-open").c_str(), 0755);
  testenv::ScopedEnv env;
  env.set("PATH", dir.str() + ":/usr/bin:/bin");

  struct Case {
    std::string target;
    std::string received;
  } cases[] = {
      {"https://example.org/a?b=1&c=$(id)", "[https://example.org/a?b=1&c=$(id)]\n"},
      {dir / "doc; rm -rf x.txt", "[" + (dir / "doc; rm -rf x.txt") + "]\n"},
  };
  writeText(dir / "doc; rm -rf x.txt", "x");
  for (const Case& c : cases) {
    fs::remove(record);
    EXPECT_TRUE(korvane::openWithShell(c.target)) << c.target;
    for (int i = 0; i < 500 && !fs::exists(record); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readText(record), c.received) << c.target;
  }
}
