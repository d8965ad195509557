// The file selector a VST 2.x plug-in opens through the host: answered by the program's choosers
// on the GUI thread, refused (0, one report) on any other thread, and what the host allocated is
// remembered per selector record, so one plug-in's close never frees another's buffer.

#include <gtest/gtest.h>

#include <wx/init.h>

#include <thread>

#include "tests/hosts/vst_module_test_support.h"
#include "tests/support/test_env.h"
#include "widgets/file_selector.h"

namespace korvane::testing {
namespace {

class ChosenPath : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    titles.push_back(spec.title);
    FileDialogAnswer a;
    a.confirmed = true;
    a.paths = {"/tmp/chosen/take.wav"};
    return a;
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string&, std::string&) override {
    return false;
  }
  bool confirmReplace(const std::string&, wxWindow*) override { return true; }
  std::vector<std::string> titles;
};

class VSTModuleFileSelector : public VSTModuleFixture {
 protected:
  void SetUp() override {
    VSTModuleFixture::SetUp();
    setFileDialogDriver(&driver);
  }
  void TearDown() override {
    setFileDialogDriver(nullptr);
    VSTModuleFixture::TearDown();
  }
  static vst2::VstFileSelect loadRequest(const char* title) {
    vst2::VstFileSelect s{};
    s.command = vst2::kVstFileLoad;
    std::snprintf(s.title, sizeof(s.title), "%s", title);
    return s;
  }
  wxInitializer wx;
  ChosenPath driver;
};

TEST_F(VSTModuleFileSelector, HostAllocationsBelongToTheirOwnRecord) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  vst2::AEffect* e = vst->getEffect();
  vst2::VstFileSelect hostAllocated = loadRequest("Load sample");
  char own[64] = {};
  vst2::VstFileSelect ownBuffer = loadRequest("Load other");
  ownBuffer.returnPath = own;
  ownBuffer.sizeReturnPath = 10;
  ASSERT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterOpenFileSelector, 0, 0, &hostAllocated, 0), 1);
  ASSERT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterOpenFileSelector, 0, 0, &ownBuffer, 0), 1);
  EXPECT_STREQ(hostAllocated.returnPath, "/tmp/chosen/take.wav");
  EXPECT_EQ(hostAllocated.nbReturnPath, 1);
  EXPECT_STREQ(own, "/tmp/chos") << "the plug-in's buffer gets at most its size less one";
  EXPECT_EQ(driver.titles, (std::vector<std::string>{"Load sample", "Load other"}));
  // The first record's close frees its path; the other's buffer is the plug-in's own.
  EXPECT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterCloseFileSelector, 0, 0, &ownBuffer, 0), 1);
  EXPECT_EQ(ownBuffer.returnPath, own);
  EXPECT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterCloseFileSelector, 0, 0, &hostAllocated, 0), 1);
  EXPECT_EQ(hostAllocated.returnPath, nullptr);
}

TEST_F(VSTModuleFileSelector, OffTheGUIThreadNoDialogIsShownAndThatIsReportedOnce) {
  ZimbleVST* vst = place("module_gain", kModuleGainId, 2, 2);
  vst2::AEffect* e = vst->getEffect();
  std::string log;
  {
    testenv::CapturedLog captured;
    std::thread plugin([&] {
      for (int i = 0; i < 3; ++i) {
        vst2::VstFileSelect s = loadRequest("From a thread");
        EXPECT_EQ(ZimbleVST::audioMaster(e, vst2::audioMasterOpenFileSelector, 0, 0, &s, 0), 0);
        EXPECT_EQ(s.returnPath, nullptr);
      }
    });
    plugin.join();
    log = captured.text();
  }
  EXPECT_TRUE(driver.titles.empty());
  const std::string report = "asked for a file selector off the GUI thread";
  EXPECT_NE(log.find(report), std::string::npos);
  EXPECT_EQ(log.find(report), log.rfind(report));
}

}  // namespace
}  // namespace korvane::testing
