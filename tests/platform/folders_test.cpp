/*
 * Checks folder lookup, the log and temp folders, unique files and detached program starts against
 * the real file system and real processes. The folder tests share a fixture that points HOME at a
 * temporary folder and clears the XDG variables, so each one begins from the defaults. The spawn
 * tests work without the fixture: they start real programs and poll the file system for the
 * result, because a detached program finishes in its own time.
 */
#include "platform/folders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

using testenv::ScopedEnv;
using testenv::TempDir;

// Uses lstat, so a symbolic link is judged itself and not its target. The mask keeps the
// permission, setuid, setgid and sticky bits and drops the file type.
unsigned modeOf(const std::string& path) {
  struct stat st;
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

std::string readText(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Polls up to 500 times, 10 ms apart, so it gives up after about 5 seconds. An empty file does not
// count, because a shell redirection creates the file before the command writes to it.
bool waitForFile(const fs::path& path) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(path) && fs::file_size(path) > 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class PlatformFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    env.set("HOME", home.str());
    // Values from the session that runs the tests would otherwise replace the defaults under HOME.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME",
                             "XDG_DOCUMENTS_DIR"}) {
      env.unset(name);
    }
  }
  TempDir home;
  ScopedEnv env;
};

}  // namespace

TEST_F(PlatformFolders, BaseFoldersComeFromTheEnvironmentOrTheHomeFolder) {
  const std::string h = home.path.string();
  EXPECT_EQ(platform::homeDirectory(), h);
  EXPECT_EQ(platform::configDirectory(), h + "/.config");
  EXPECT_EQ(platform::dataDirectory(), h + "/.local/share");
  EXPECT_EQ(platform::stateDirectory(), h + "/.local/state");
  EXPECT_EQ(platform::cacheDirectory(), h + "/.cache");
  EXPECT_EQ(platform::documentsDirectory(), h);

  env.set("XDG_CONFIG_HOME", "/x/conf/");
  env.set("XDG_DATA_HOME", "/x/data");
  env.set("XDG_STATE_HOME", "/x/state");
  env.set("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
  EXPECT_EQ(platform::configDirectory(), "/x/conf");
  EXPECT_EQ(platform::dataDirectory(), "/x/data");
  EXPECT_EQ(platform::stateDirectory(), "/x/state");
  EXPECT_EQ(platform::cacheDirectory(), h + "/.cache");
}

TEST_F(PlatformFolders, DocumentsFolderFromUserDirsFile) {
  const std::string h = home.path.string();
  fs::create_directories(home.path / ".config");
  struct Case {
    const char* file;
    std::string want;
  } cases[] = {
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
       h + "/Papers"},
      {"XDG_DOCUMENTS_DIR=\"/srv/docs/\"\n", "/srv/docs"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", h},  // invalid value
      {"XDG_DOCUMENTS_DIR=\"$HOMEx/y\"\n", h},  // not the $HOME prefix
      {"#XDG_DOCUMENTS_DIR=\"/commented\"\n", h},
  };
  for (const Case& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the next line reads it. Each round replaces the file, so an answer remembered from an
    // earlier round would fail.
    std::ofstream(home.path / ".config/user-dirs.dirs") << c.file;
    EXPECT_EQ(platform::documentsDirectory(), c.want) << c.file;
  }
  env.set("XDG_DOCUMENTS_DIR", "/from/env");
  EXPECT_EQ(platform::documentsDirectory(), "/from/env");
}

TEST_F(PlatformFolders, ProgramFolderHoldsTheRunningExecutable) {
  const std::string exe = platform::programPath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(fs::is_regular_file(exe));
  EXPECT_EQ(fs::path(exe).parent_path().string(), platform::programDirectory());
}

TEST_F(PlatformFolders, LogFolderFallsBackToStateFolderWhenProgramFolderIsReadOnly) {
  TempDir program;
  EXPECT_EQ(platform::logDirectoryFor(program.path.string()), program.path.string());

  env.set("XDG_STATE_HOME", (home.path / "state").string());
  const std::string fallback = (home.path / "state/KorvaneZimble").string();
  // Nothing has created the state folder yet, so the call must make both it and KorvaneZimble
  // inside it.
  EXPECT_EQ(platform::logDirectoryFor("/nonexistent/zimble"), fallback);
  EXPECT_TRUE(fs::is_directory(fallback));
  if (::geteuid() != 0) {  // permissions do not bind root
    fs::permissions(program.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(platform::logDirectoryFor(program.path.string()), fallback);
  }
}

TEST_F(PlatformFolders, PrivateTempFolderIsOwnedAndClosedToOthers) {
  TempDir tmp;
  env.set("TMPDIR", tmp.path.string());
  const std::string named = tmp.path.string() + "/KorvaneZimble-" + std::to_string(::getuid());
  const std::string folder = platform::privateTempDirectory();
  EXPECT_EQ(folder, named);
  // 077 covers the group and other bits: 0700 leaves 0, while 0755 would leave 055.
  EXPECT_EQ(modeOf(folder) & 077, 0u);
  // The second call finds the folder already there and must accept it as its own.
  EXPECT_EQ(platform::privateTempDirectory(), folder);
}

TEST_F(PlatformFolders, PrivateTempFolderNeverUsesATakenName) {
  TempDir tmp;
  env.set("TMPDIR", tmp.path.string());
  const std::string named = tmp.path.string() + "/KorvaneZimble-" + std::to_string(::getuid());
  TempDir elsewhere;
  struct Trap {
    const char* what;
    std::function<void()> make;
  } traps[] = {
      {"link to another folder", [&] { fs::create_directory_symlink(elsewhere.path, named); }},
      {"open folder",
       [&] {
         fs::create_directory(named);
         fs::permissions(named, fs::perms::all);
       }},
      {"plain file", [&] { std::ofstream(named) << "x"; }},
  };
  for (const Trap& trap : traps) {
    // remove_all deletes a link itself and leaves the folder it points to, so elsewhere survives
    // the first trap.
    fs::remove_all(named);
    trap.make();
    const std::string folder = platform::privateTempDirectory();
    ASSERT_FALSE(folder.empty()) << trap.what;
    EXPECT_NE(folder, named) << trap.what;
    EXPECT_EQ(folder.rfind(tmp.path.string() + "/", 0), 0u) << trap.what;
    // symlink_status does not follow links, so a link to a folder fails here.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder))) << trap.what;
    EXPECT_EQ(modeOf(folder) & 077, 0u) << trap.what;
    // The same fallback serves the rest of the run.
    EXPECT_EQ(platform::privateTempDirectory(), folder) << trap.what;
    fs::remove_all(named);
  }
}

TEST_F(PlatformFolders, UniqueFilesAreNewAndPrivate) {
  TempDir dir;
  std::string a, b;
  const int fa = platform::createUniqueFile(dir.path.string(), "zimx", ".dat", a);
  const int fb = platform::createUniqueFile(dir.path.string() + "/", "zimx", ".dat", b);
  ASSERT_GE(fa, 0);
  ASSERT_GE(fb, 0);
  ::close(fa);
  ::close(fb);
  EXPECT_NE(a, b);
  for (const std::string& path : {a, b}) {
    EXPECT_EQ(fs::path(path).parent_path(), dir.path);
    const std::string name = fs::path(path).filename().string();
    // Four characters of prefix, six that make the name unique and four of suffix, 14 in all.
    EXPECT_EQ(name.size(), 4u + 6u + 4u) << name;
    EXPECT_EQ(name.rfind("zimx", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".dat");
    EXPECT_EQ(modeOf(path), 0600u);
  }
  // Starts non-empty so that the last check proves the failed call cleared it.
  std::string missing = "untouched";
  EXPECT_EQ(platform::createUniqueFile((dir.path / "none").string(), "p", "", missing), -1);
  EXPECT_TRUE(missing.empty());
}

TEST(PlatformSpawn, ArgumentsReachTheProgramUnparsed) {
  TempDir dir;
  // A shell would split this at the space and the semicolon and run id; the whole text has to
  // arrive as one argument.
  const std::string tricky = (dir.path / "a b;touch pwned$(id)").string();
  ASSERT_TRUE(platform::spawnDetached({"touch", tricky}));
  // waitForFile does not fit here, since touch leaves an empty file.
  for (int i = 0; i < 500 && !fs::exists(tricky); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(fs::exists(tricky));
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(dir.path)) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1u);
  // The caller is left with no child to reap.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
}

TEST(PlatformSpawn, DescriptorsAreNotInherited) {
  TempDir dir;
  const int fd = ::open("/dev/null", O_RDONLY);  // inheritable
  ASSERT_GE(fd, 0);
  const int high = ::dup2(fd, 57);
  ::close(fd);
  ASSERT_EQ(high, 57);
  const fs::path out = dir.path / "out";
  // sh -c takes the argument after the script as $0, so the path needs no quoting inside the
  // script. Descriptor 57 stays open in the test until this call returns, so "closed" means it was
  // not passed on.
  ASSERT_TRUE(platform::spawnDetached(
      {"/bin/sh", "-c", "if [ -e /proc/self/fd/57 ]; then echo open; else echo closed; fi > \"$0\"",
       out.string()}));
  ::close(high);
  ASSERT_TRUE(waitForFile(out));
  EXPECT_EQ(readText(out), "closed\n");
}

TEST(PlatformSpawn, MissingProgramIsReported) {
  EXPECT_FALSE(platform::spawnDetached({"zimble-no-such-program-here"}));
  EXPECT_FALSE(platform::spawnDetached({"/nonexistent/program"}));
  EXPECT_FALSE(platform::spawnDetached({}));
}
