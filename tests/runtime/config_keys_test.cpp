#include "runtime/config_keys.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace fs = std::filesystem;
using namespace korvane;

TEST(ConfigKeys, ComposedNamesJoinTheirPartsWithAPoint) {
  EXPECT_EQ(composeKey({ReWireDevices, "Reason", AudioChannels}),
            "ReWireDevices.Reason.AudioChannels");
  EXPECT_EQ(composeKey({MIDICCSources, "MIDI In 1", DefaultCCType}),
            "MIDICCSources.MIDI In 1.DefaultCCType");
  EXPECT_EQ(composeKey({"MainWindow", windowX}), "MainWindow.x");
  EXPECT_EQ(composeKey({"", "x"}), ".x");
  EXPECT_EQ(composeKey({"Vendor", "Product"}) + disableVSTDoublePrecisionSuffix,
            "Vendor.Product.disablevstdoubleprecision");
}

class IniOverrides : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/zimble-ini-XXXXXX";
    dir_ = mkdtemp(tmpl);
    oldCout_ = std::cout.rdbuf(log_.rdbuf());
  }
  void TearDown() override {
    std::cout.rdbuf(oldCout_);
    clearIniOverrides();
    fs::remove_all(dir_);
  }
  std::string write(const std::string& text) {
    const fs::path p = dir_ / "zimble.ini";
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  fs::path dir_;
  std::ostringstream log_;
  std::streambuf* oldCout_ = nullptr;
};

TEST_F(IniOverrides, IntegerAndTextOverrides) {
  ASSERT_TRUE(
      loadIniOverrides(write("\xEF\xBB\xBF; instance settings\r\n"
                             "[Zimble]\r\n"
                             "SampleRate = 48000\r\n"
                             "bufferSIZE=64\n"
                             "FFTSize=big\n"
                             "FFTOverlap=\n"
                             "OSCServerPort=+4000\n"
                             "DefaultLayout=C:/boards/a=b.zimble\n"
                             "no equals sign here\n"
                             "MainWindowTitle=Stage  \n"
                             "SampleRate=96000\n")));
  struct Case {
    const char* key;
    bool present;
    int want;
  } ints[] = {
      {iniSampleRate, true, 96000},  // the later line wins
      {iniBufferSize, true, 64},     // keys ignore letter case
      {iniFFTSize, true, 0},         // not a number
      {iniFFTOverlap, true, 0},     {iniOSCServerPort, true, 4000}, {"Missing", false, -7},
  };
  for (const Case& c : ints) {
    int value = -7;
    EXPECT_EQ(getIniOverrideInt(c.key, value), c.present) << c.key;
    EXPECT_EQ(value, c.want) << c.key;
  }
  std::string text = "unchanged";
  EXPECT_TRUE(getIniOverrideText(iniDefaultLayout, text));
  EXPECT_EQ(text, "C:/boards/a=b.zimble");
  EXPECT_TRUE(getIniOverrideText(iniMainWindowTitle, text));
  EXPECT_EQ(text, "Stage");
  EXPECT_NE(log_.str().find("line 9"), std::string::npos) << log_.str();
}

TEST_F(IniOverrides, MissingFileMeansNoOverrides) {
  ASSERT_TRUE(loadIniOverrides(write("SampleRate=48000\n")));
  EXPECT_FALSE(loadIniOverrides((dir_ / "absent.ini").string()));
  int rate = 44100;
  EXPECT_FALSE(getIniOverrideInt(iniSampleRate, rate));
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(log_.str(), "");
}
