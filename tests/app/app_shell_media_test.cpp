// The shell's media service: a module's request to add a file to the media pool (a recorder's
// finished take, event kind 6) loads it; a file that cannot be loaded leaves an error line.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/app_shell.h"
#include "media/media_pool.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

// A type-0 Standard MIDI File with one note.
void writeOneNoteMidiFile(const std::string& path) {
  const unsigned char bytes[] = {
      'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x03, 0xC0,  // 960 ticks per quarter
      'M', 'T', 'r', 'k', 0, 0, 0, 13,
      0x00, 0x90, 60, 100,        // note on at 0
      0x87, 0x40, 0x80, 60, 0,    // note off 960 ticks later
      0x00, 0xFF, 0x2F, 0x00};    // end of track
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

TEST(AppShellMediaTest, AMediaLoadRequestAddsTheFileToThePoolAndAMissingOneIsLogged) {
  AppShell shell;
  InstanceServices& services = shell;
  char folder[] = "/tmp/zimble-shell-media-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string take = std::string(folder) + "/take_0001.mid";
  writeOneNoteMidiFile(take);
  services.loadMedia(take);
  EXPECT_NE(MediaPool::instance()->getMIDIFile(take), nullptr);
  services.loadMedia(take);  // already there: no error
  testenv::CapturedLog log;
  services.loadMedia(std::string(folder) + "/missing.mid");
  EXPECT_NE(log.text().find("Media pool: could not load " + std::string(folder) + "/missing.mid"),
            std::string::npos)
      << log.text();
  MediaPool::instance()->unload(take);
  std::remove(take.c_str());
  std::remove(folder);
}

}  // namespace
}  // namespace korvane
