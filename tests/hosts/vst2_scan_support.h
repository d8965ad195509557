#pragma once
// The VST 2.x test plug-ins, the probe program, and a plug-in folder of copies a test may
// change (touch, remove) without disturbing the others.

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <string>

#include "tests/support/test_env.h"

namespace vst2test {

inline std::string fixtureDir() { return ZIMBLE_VST2_FIXTURE_DIR; }
inline std::string fixture(const std::string& relative) { return fixtureDir() + "/" + relative; }
inline std::string probeProgram() { return ZIMBLE_PROBE_PROGRAM; }

// Copies a fixture library to folder/relative (creating the folders) and gives the new path.
inline std::string placeFixture(const std::string& fixtureRelative, const std::string& folder,
                                const std::string& relative) {
  namespace fs = std::filesystem;
  const fs::path target = fs::path(folder) / relative;
  fs::create_directories(target.parent_path());
  fs::copy_file(fixture(fixtureRelative), target, fs::copy_options::overwrite_existing);
  return target.string();
}

// Moves a file's modification time by the given seconds.
inline void touchBy(const std::string& path, int seconds) {
  struct stat status {};
  ::stat(path.c_str(), &status);
  utimbuf times{status.st_atime, status.st_mtime + seconds};
  ::utime(path.c_str(), &times);
}

// A scan's private settings file, user folders and data folder.
struct ScanEnvironment {
  testenv::TempDir settings;
  testenv::TempDir home;
  testenv::TempDir data;
  testenv::ScopedEnv env;
  ScanEnvironment() {
    env.set("ZIMBLE_CONFIG_DIR", settings.str());
    env.set("HOME", home.str());
    env.unset("VST_PATH");
  }
};

}  // namespace vst2test
