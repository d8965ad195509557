/*
 * Lets threads, then processes, update one settings file at once and checks that no value is lost
 * and no stray file stays behind. Writers use separate value names, so a missing value means that
 * one update undid another. The final checks run after the writers have ended; in the first test a
 * reader also runs beside them.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"

namespace fs = std::filesystem;
using namespace korvane;

namespace {

// Gives a test a settings folder of its own for as long as the object lives. The destructor
// changes the settings folder first and deletes the directory after that.
struct SettingsFolder {
  fs::path path;
  SettingsFolder() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zimble-settings-mt-XXXXXX";
    path = mkdtemp(tmpl);
    platform::setSettingsFolder(path.string());
  }
  ~SettingsFolder() {
    platform::setSettingsFolder("");
    fs::remove_all(path);
  }
};

std::string valueName(int writer, int i) {
  return "Writer" + std::to_string(writer) + ".value" + std::to_string(i);
}

void expectAllWritten(int writers, int count) {
  for (int w = 0; w < writers; ++w) {
    for (int i = 0; i < count; ++i) {
      int v = -1;
      EXPECT_TRUE(readRegistryInt(settingsRoot, valueName(w, i), v)) << valueName(w, i);
      // The number tells who wrote it: writer 2 at index 7 stores 2007. The numbers stay distinct
      // as long as count is at most 1000.
      EXPECT_EQ(v, w * 1000 + i);
    }
  }
}

void expectOnlySettingsFiles(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename();
    // The lock file may remain; any other name, such as that of a leftover temporary file, fails
    // the test.
    EXPECT_TRUE(name == "settings.conf" || name == "settings.lock") << name;
  }
}

}  // namespace

TEST(SettingsConcurrency, ThreadsWritingAtOnceLoseNothingAndReadersSeeWholeFiles) {
  SettingsFolder folder;
  ASSERT_TRUE(writeRegistryString(settingsRoot, Application_skinName, "sentinel"));
  constexpr int kWriters = 3, kCount = 30;
  std::atomic<bool> done{false};
  std::atomic<int> badReads{0};
  std::thread reader([&] {
    while (!done.load()) {
      std::string skin;
      // The sentinel is written before the threads start and never changed, so a failed read or
      // another text means the reader met an incomplete file.
      if (!readRegistryString(settingsRoot, Application_skinName, skin) || skin != "sentinel") {
        ++badReads;
      }
    }
  });
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([w] {
      for (int i = 0; i < kCount; ++i) {
        EXPECT_TRUE(writeRegistryInt(settingsRoot, valueName(w, i), w * 1000 + i));
      }
    });
  }
  for (auto& t : writers) t.join();
  // Set after the writers are joined, so that the reader keeps reading for as long as they write.
  done = true;
  reader.join();
  EXPECT_EQ(badReads.load(), 0);
  expectAllWritten(kWriters, kCount);
  expectOnlySettingsFiles(folder.path);
}

TEST(SettingsConcurrency, ProcessesWritingAtOnceLoseNothing) {
  SettingsFolder folder;
  constexpr int kProcesses = 3, kCount = 30;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Each child has its own store object, like a second program would.
      platform::SettingsFile file(folder.path.string());
      bool ok = true;
      for (int i = 0; i < kCount; ++i) {
        // The result is gathered in a flag because a failed EXPECT in the child would be recorded
        // in the child's memory and not reach the parent.
        ok &= file.update([&](platform::SettingsTree& tree) {
          tree.set(settingsRoot, valueName(p, i), platform::SettingValue::ofInt(p * 1000 + i));
        });
      }
      // _exit ends the child without running exit handlers or flushing stdio buffers copied from
      // the parent; the exit code carries the result.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // WIFEXITED comes first because the exit code means something only if the child was not ended
    // by a signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  expectAllWritten(kProcesses, kCount);
  expectOnlySettingsFiles(folder.path);
}
