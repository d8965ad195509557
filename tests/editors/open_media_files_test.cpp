// The panels' media dialog (ContainedGUI::openMediaFiles): the title and remembered folder of
// each kind, every chosen file loaded into the media pool with one error box per failure, and
// the folder of the first chosen file remembered. The file dialog and the message box are
// answered by fakes of their seams.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/media_pool.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"
#include "widgets/contained_gui.h"
#include "tests/support/scripted_file_dialogs.h"
#include "widgets/file_selector.h"

namespace korvane {
namespace {

using MediaFilesDialogs = testenv::ScriptedFileDialogs;

std::vector<std::string> mediaFilesMessages;
void recordMediaFilesMessage(wxWindow*, const std::string& text, EditorMessageKind kind, int) {
  mediaFilesMessages.push_back((kind == EditorMessageKind::Error ? "error: " : "other: ") + text);
}

class OpenMediaFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::useTemporarySettings();
    MediaPool::destroy();
    MediaPool::instance()->buildFileTypeLists();
    setFileDialogDriver(&dialogs);
    setEditorMessageProvider(&recordMediaFilesMessage);
    mediaFilesMessages.clear();
  }
  void TearDown() override {
    setFileDialogDriver(nullptr);
    setEditorMessageProvider(nullptr);
    MediaPool::destroy();
  }
  std::string file(const std::string& name) const { return (dir.path / name).string(); }
  // A Standard MIDI File with one empty track.
  std::string midi(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(dir.path / folder);
    const std::string path = file(folder + "/" + name);
    const unsigned char bytes[] = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0,
                                   96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00};
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return path;
  }
  static std::string setting(const char* key) {
    std::string value;
    readRegistryString(settingsRoot, key, value);
    return value;
  }

  testenv::TempDir dir;
  MediaFilesDialogs dialogs;
};

TEST_F(OpenMediaFilesTest, EachKindHasItsTitleAndRemembersItsOwnFolder) {
  struct Case {
    int kind;
    const char* title;
    const char* key;
  };
  const Case cases[] = {
      {kMediaFilesAudio, "Open an audio file", Application_audioDir},
      {kMediaFilesMIDI, "Open a MIDI file", Application_midiDir},
      {kMediaFilesPVOC, "Open a PVOC file", Application_pvocDir},
      {kMediaFilesAny, "Choose media file(s)", Application_mediaDir},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string folder = file(std::string("folder") + std::to_string(c.kind));
    std::filesystem::create_directories(folder);
    writeRegistryString(settingsRoot, c.key, folder);
    dialogs.asked.clear();
    dialogs.paths.clear();  // cancelled
    ContainedGUI::openMediaFiles(nullptr, c.kind);
    ASSERT_EQ(dialogs.asked.size(), 1u);
    EXPECT_EQ(dialogs.asked[0].title, c.title);
    EXPECT_EQ(dialogs.asked[0].folder, folder);
    EXPECT_FALSE(dialogs.asked[0].filters.empty());
    EXPECT_EQ(setting(c.key), folder) << "a cancelled dialog keeps the setting";
  }
}

TEST_F(OpenMediaFilesTest, AMissingFileGetsItsBoxAndTheOthersLoad) {
  // The remembered folder was deleted: the dialog opens without one.
  writeRegistryString(settingsRoot, Application_midiDir, file("gone"));
  const std::string first = midi("chosen", "a.mid");
  const std::string missing = file("chosen/missing.mid");
  const std::string third = midi("chosen", "c.mid");
  dialogs.paths = {first, missing, third};
  ContainedGUI::openMediaFiles(nullptr, kMediaFilesMIDI);
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].folder, "");
  EXPECT_EQ(mediaFilesMessages, (std::vector<std::string>{"error: File not found : " + missing}));
  EXPECT_NE(MediaPool::instance()->findFile(first), nullptr);
  EXPECT_NE(MediaPool::instance()->findFile(third), nullptr);
  EXPECT_EQ(std::filesystem::path(setting(Application_midiDir)),
            std::filesystem::path(file("chosen")));
}

}  // namespace
}  // namespace korvane
