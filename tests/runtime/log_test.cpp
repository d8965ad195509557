#include "runtime/log.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

namespace fs = std::filesystem;
using korvane::LogKind;

namespace {

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using testenv::TempDir;

}  // namespace

TEST(LogLine, PrefixFieldsHaveWidthFourAndNoLeadingZeros) {
  struct Case {
    LogKind kind;
    uint16_t tag;
    uint32_t tid;
    uint32_t clock;
    const char* want;
  } cases[] = {
      {LogKind::Info, 0x208, 5460, 123456, "I:0x 208:5460:123456:"},
      {LogKind::Error, 0, 7, 0, "E:0x   0:   7:0:"},
      {LogKind::Info, 0xabcd, 12345, 4294967295u, "I:0xabcd:12345:4294967295:"},
      {LogKind::Info, 0x1f, 42, 1, "I:0x  1f:  42:1:"},
  };
  for (const Case& c : cases) {
    char buf[64];
    const size_t n = korvane::formatLogPrefix(buf, sizeof buf, c.kind, c.tag, c.tid, c.clock);
    EXPECT_EQ(std::string(buf, n), c.want);
  }
}

TEST(LogLine, WritesOneFlushedLineToStandardOutput) {
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  korvane::logInfo("Zimble successful exit");
  korvane::logErrorf("%s MutexLocker FAILED!", "Streamer::createReadRequest");
  std::cout.rdbuf(old);
  const std::regex line(
      "I:0x[ 0-9a-f]{3}[0-9a-f]:[ 0-9]{3}[0-9]+:[0-9]+:Zimble successful exit\n"
      "E:0x[ 0-9a-f]{3}[0-9a-f]:[ 0-9]{3}[0-9]+:[0-9]+:Streamer::createReadRequest MutexLocker "
      "FAILED!\n");
  EXPECT_TRUE(std::regex_match(captured.str(), line)) << captured.str();
}

TEST(LogLine, LongTextIsWrittenWhole) {
  std::ostringstream captured;
  std::streambuf* old = std::cout.rdbuf(captured.rdbuf());
  const std::string text(5000, 'x');
  korvane::logInfo(text);
  std::cout.rdbuf(old);
  EXPECT_NE(captured.str().find(text + "\n"), std::string::npos);
}

TEST(LogFile, FramesTheRunAndRestoresTheStreams) {
  TempDir dir;
  const fs::path path = dir.path / "zimble.log";
  std::streambuf* before = std::cout.rdbuf();
  {
    korvane::LogFile log(path.string());
    EXPECT_TRUE(log.isOpen());
    korvane::logInfo("hello");
    std::cerr << "raw error text\n";
  }
  EXPECT_EQ(std::cout.rdbuf(), before);
  const std::string text = readFile(path);
  const std::regex shape(
      "I:0x[^\n]*:" + path.string() +
      " opened on: [A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\n"
      "I:0x[^\n]*:-{79}\n"
      "I:0x[^\n]*:hello\n"
      "raw error text\n"
      "I:0x[^\n]*:-{78}\n"
      "I:0x[^\n]*:" + path.string() + " closed on: [^\n]+\n");
  EXPECT_TRUE(std::regex_match(text, shape)) << text;
}

TEST(LogFile, ConcurrentInstancesNeverShareALogFile) {
  TempDir dir;
  auto first = korvane::LogFile::openInFolder(dir.path.string());
  korvane::logInfo("first instance line");
  auto second = korvane::LogFile::openInFolder(dir.path.string());
  auto third = korvane::LogFile::openInFolder(dir.path.string());
  EXPECT_EQ(fs::path(first->path()).filename(), "zimble.log");
  EXPECT_EQ(fs::path(second->path()).filename(), "zimble_0.log");
  EXPECT_EQ(fs::path(third->path()).filename(), "zimble_1.log");
  third.reset();
  second.reset();
  first.reset();
  EXPECT_NE(readFile(dir.path / "zimble.log").find("first instance line"), std::string::npos);
  // A later run reuses the first free name.
  auto again = korvane::LogFile::openInFolder(dir.path.string());
  EXPECT_EQ(fs::path(again->path()).filename(), "zimble.log");
}

TEST(LogFile, UnwritableFolderLosesLinesWithoutFailing) {
  auto log = korvane::LogFile::openInFolder("/nonexistent-folder-for-zimble");
  EXPECT_FALSE(log->isOpen());
  korvane::logInfo("lost");
}
