/*
 * Exercises the params file end to end, from parsing a single line to locating, reading and
 * removing the file on disk. The fixture points XDG_RUNTIME_DIR at a temporary folder, so
 * paramsFilePath() resolves inside it and each test starts without a params file. Tests place
 * content with write(), pass the returned path to readParamsFile(), and check both the result's
 * fields and the captured log.
 */
#include "app/params_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tests/support/test_env.h"

using namespace korvane;

namespace {

class ParamsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::chmod(dir.str().c_str(), 0700);
    env.set("XDG_RUNTIME_DIR", dir.str());
  }
  std::string write(const std::string& text, mode_t mode = 0600) {
    const std::string path = paramsFilePath();
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // closed before the mode changes. The mode needs its own chmod because the umask filters the
    // mode at creation: under 022, a requested 0666 would end up as 0644.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
    return path;
  }

  testenv::TempDir dir;
  testenv::ScopedEnv env;
  testenv::CapturedLog log;
};

}  // namespace

TEST(ParamsLine, DecimalWithOverflowAsMinusOne) {
  EXPECT_EQ(parseParamsLine("48000"), 48000);
  EXPECT_EQ(parseParamsLine("   512 samples"), 512);
  EXPECT_EQ(parseParamsLine("rate"), 0);
  EXPECT_EQ(parseParamsLine(""), 0);
  // Beyond the 32-bit maximum of 2147483647; overflow gives -1 for either sign, while a line
  // without leading digits gives 0.
  EXPECT_EQ(parseParamsLine("99999999999"), -1);
  EXPECT_EQ(parseParamsLine("-99999999999"), -1);
  EXPECT_EQ(parseParamsLine("-64"), -64);
}

TEST_F(ParamsFileTest, LivesInTheRuntimeFolder) {
  EXPECT_EQ(paramsFilePath(), dir.str() + "/zimble.params");
  // The variable is looked up on each call, so unsetting it moves the path at once.
  env.unset("XDG_RUNTIME_DIR");
  EXPECT_NE(paramsFilePath().find("KorvaneZimble-"), std::string::npos);
}

TEST_F(ParamsFileTest, MissingFileMeansMixerMode) {
  const ParamsFileResult r = readParamsFile(paramsFilePath());
  EXPECT_FALSE(r.found);
  EXPECT_FALSE(r.deviceMode);
  EXPECT_NE(log.text().find("NOT found, running as ReWire Mixer!"), std::string::npos);
  EXPECT_FALSE(removeParamsFile());
}

TEST_F(ParamsFileTest, ReadsModeRateAndBlockSize) {
  // With CRLF endings the first line must still match as "rewire" despite its carriage return.
  const ParamsFileResult r = readParamsFile(write("rewire\r\n48000\r\n128\r\n"));
  EXPECT_TRUE(r.trusted);
  EXPECT_TRUE(r.deviceMode);
  EXPECT_EQ(r.sampleRate, 48000);
  EXPECT_EQ(r.blockSize, 128);
  // Zero is what currentParamsFileTime() gives once the file is gone, so a file that was read must
  // report something else.
  EXPECT_NE(r.modificationTime, 0);
  EXPECT_EQ(r.modificationTime, currentParamsFileTime());
  EXPECT_NE(log.text().find("param line sampling rate: 48000"), std::string::npos);
  EXPECT_NE(log.text().find("param line buffersize: 128"), std::string::npos);
  EXPECT_TRUE(removeParamsFile());
  EXPECT_EQ(currentParamsFileTime(), 0);
}

TEST_F(ParamsFileTest, OtherFirstLineStillSetsRateAndBlockSize) {
  const ParamsFileResult r = readParamsFile(write("mixer\n96000\n99999999999\n"));
  EXPECT_TRUE(r.trusted);
  EXPECT_FALSE(r.deviceMode);
  EXPECT_TRUE(r.hasSampleRate);
  EXPECT_EQ(r.sampleRate, 96000);
  EXPECT_TRUE(r.hasBlockSize);
  // An overflowing line counts as present: hasBlockSize is true and the value is -1, unlike a
  // missing line, which clears the flag.
  EXPECT_EQ(r.blockSize, -1);
}

TEST_F(ParamsFileTest, MissingLinesAreReportedAbsent) {
  const ParamsFileResult r = readParamsFile(write("rewire"));
  EXPECT_TRUE(r.deviceMode);
  EXPECT_FALSE(r.hasSampleRate);
  EXPECT_FALSE(r.hasBlockSize);
}

TEST_F(ParamsFileTest, PlantedFilesAreIgnored) {
  // Writable by others.
  ParamsFileResult r = readParamsFile(write("rewire\n1\n1\n", 0666));
  // Found and trusted are separate answers: the file exists, but its "rewire" line must not switch
  // on device mode.
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.trusted);
  EXPECT_FALSE(r.deviceMode);
  ::unlink(paramsFilePath().c_str());
  // A link to a file elsewhere.
  testenv::TempDir other;
  const std::string target = other / "planted";
  std::ofstream(target) << "rewire\n1\n1\n";
  ASSERT_EQ(::symlink(target.c_str(), paramsFilePath().c_str()), 0);
  r = readParamsFile(paramsFilePath());
  EXPECT_TRUE(r.found);
  EXPECT_FALSE(r.trusted);
  EXPECT_FALSE(r.deviceMode);
  EXPECT_NE(log.text().find("ignored"), std::string::npos);
  // A folder in its place.
  ::unlink(paramsFilePath().c_str());
  ::mkdir(paramsFilePath().c_str(), 0700);
  r = readParamsFile(paramsFilePath());
  EXPECT_FALSE(r.trusted);
}
