// The file choosers: type filters, the filter selected at the start, the extension rules of the
// save modes with their replace question, and one real dialog under the private X server.

#include "widgets/file_selector.h"

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>

#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/widgets/fake_file_dialogs.h"
#include "tests/widgets/xvfb_session.h"

namespace korvane {
namespace {

using FakeDialogs = FakeFileDialogs;

// Keeps the order and any repeats of the given extensions, because the cases below depend on both;
// lower-casing and shortening are left to fileTypeEntryFor.
std::vector<FileTypeEntry> entries(const std::vector<std::string>& extensions) {
  std::vector<FileTypeEntry> out;
  for (const std::string& e : extensions) out.push_back(fileTypeEntryFor(e));
  return out;
}

TEST(FileSelectorTest, EntriesFiltersAndTheFilterSelectedAtTheStart) {
  using Pairs = std::vector<FileFilterPair>;
  // The label says *.* but the pattern is a plain *, so names without a dot match too. The open
  // modes put this pair last; the save mode leaves it out.
  const FileFilterPair any{"Any Type (*.*)", "*"};
  struct Case {
    const char* what;
    int32_t mode;
    std::vector<std::string> extensions;
    Pairs pairs;
    int initial;
  };
  // The initial index points into the finished pair list. With several entries in an open mode it
  // equals the entry count: wav, aif, wav take 0 to 2, so 3 is the "All Types" pair, whose pattern
  // names wav once although its entry is listed twice. For wav and WAV there is only one distinct
  // extension, so no "All Types" pair is added and index 2 is "Any Type".
  const Case cases[] = {
      {"one type", FileSelectorRequest::kOpen, {"wav"}, {{"WAV File (.wav)", "*.wav"}, any}, 0},
      {"no type", FileSelectorRequest::kOpen, {}, {any}, 0},
      {"two types and a repeat",
       FileSelectorRequest::kOpenSeveral,
       {"wav", "aif", "wav"},
       {{"WAV File (.wav)", "*.wav"},
        {"AIF File (.aif)", "*.aif"},
        {"WAV File (.wav)", "*.wav"},
        {"All Types: (*.wav;*.aif)", "*.wav;*.aif"},
        any},
       3},
      {"one extension in two cases",
       FileSelectorRequest::kOpen,
       {"wav", "WAV"},
       {{"WAV File (.wav)", "*.wav"}, {"WAV File (.wav)", "*.wav"}, any},
       2},
      {"save: the entries only",
       FileSelectorRequest::kSave,
       {"zmsd", "mid"},
       {{"ZMSD File (.zmsd)", "*.zmsd"}, {"MID File (.mid)", "*.mid"}},
       0},
      {"save without types", FileSelectorRequest::kSave, {}, {}, 0},
  };
  for (const Case& c : cases) {
    // No valid index is negative, so a call that leaves the output unset fails the check, even
    // where 0 is expected.
    int initial = -1;
    EXPECT_EQ(buildFileFilters(c.mode, entries(c.extensions), &initial), c.pairs) << c.what;
    EXPECT_EQ(initial, c.initial) << c.what;
  }
  EXPECT_EQ(fileFilterWildcard({{"WAV File (.wav)", "*.wav"}, any}),
            "WAV File (.wav)|*.wav|Any Type (*.*)|*");
  // The wildcard string uses | to separate labels and patterns, so a | inside either would shift
  // all later pairs. It is dropped from both parts.
  EXPECT_EQ(fileFilterWildcard({{"A|B", "*.a|b"}}), "AB|*.ab");

  // The 20 characters are cut to 15 and lower-cased; the description is built from the shortened
  // form, in capitals.
  const FileTypeEntry longOne = fileTypeEntryFor("VeryLongExtension123");
  EXPECT_EQ(longOne.extension, "verylongextensi");
  EXPECT_EQ(longOne.description, "VERYLONGEXTENSI File");
}

TEST(FileSelectorTest, ExtensionRules) {
  struct Case {
    const char* path;
    const char* extension;
    const char* required;   // selectFile's save rule
    const char* byDefault;  // the save dialog's default extension
  };
  // The required rule compares the ending exactly, so .ZPRS and .mid both get .zprs added. The
  // default rule adds it only to a name without an extension. A dot in a folder name does not
  // count as one, and a backslash is an ordinary character. An empty path stays empty, so a
  // cancelled dialog cannot turn into a file called ".zprs".
  const Case cases[] = {
      {"/p/bass.zprs", "zprs", "/p/bass.zprs", "/p/bass.zprs"},
      {"/p/bass.ZPRS", "zprs", "/p/bass.ZPRS.zprs", "/p/bass.ZPRS"},
      {"/p/bass", "zprs", "/p/bass.zprs", "/p/bass.zprs"},
      {"/p/bass.mid", "zprs", "/p/bass.mid.zprs", "/p/bass.mid"},
      {"/p.d/bass", "zprs", "/p.d/bass.zprs", "/p.d/bass.zprs"},
      {"/p/back\\slash", "zprs", "/p/back\\slash.zprs", "/p/back\\slash.zprs"},
      {"", "zprs", "", ""},
      {"/p/bass", "", "/p/bass", "/p/bass"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withRequiredExtension(c.path, c.extension), c.required) << c.path;
    EXPECT_EQ(withDefaultExtension(c.path, c.extension), c.byDefault) << c.path;
  }
}

TEST(FileSelectorTest, FrontEndsPassPathsThroughUnchanged) {
  FakeDialogs dialogs;
  std::string path;
  // Each queued answer serves one dialog; a dialog that finds the queue empty counts as cancelled.
  dialogs.answer({"/p/bass.ZPRS"});
  selectFile(path, "Save preset", "zprs", "/home/x/My Presets", "bass", false, nullptr);
  EXPECT_EQ(path, "/p/bass.ZPRS.zprs");
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].mode, FileSelectorRequest::kSave);
  EXPECT_EQ(dialogs.asked[0].folder, "/home/x/My Presets");
  EXPECT_EQ(dialogs.asked[0].fileName, "bass");
  EXPECT_EQ(dialogs.asked[0].title, "Save preset");

  dialogs.answer({"/p/bass"});
  selectFile(path, "Save preset", "zprs", "", "", false, nullptr);
  EXPECT_EQ(path, "/p/bass.zprs");

  dialogs.answer({"/dir/a\\b.wav"});
  // With true the call opens instead of saving: the suggested name is not passed on and no
  // extension is added.
  selectFile(path, "Select a file", "wav", "", "ignored", true, nullptr);
  EXPECT_EQ(path, "/dir/a\\b.wav");
  EXPECT_EQ(dialogs.asked.back().fileName, "");
  EXPECT_EQ(dialogs.asked.back().mode, FileSelectorRequest::kOpen);

  // The path still holds the previous result here, so the empty string shows that cancelling
  // clears it.
  selectFile(path, "Select a file", "wav", "", "", true, nullptr);  // cancelled
  EXPECT_EQ(path, "");
  EXPECT_TRUE(dialogs.replaceAsked.empty());
}

TEST(FileSelectorTest, SeveralFilesAreAppendedAndCancelLeavesTheList) {
  FakeDialogs dialogs;
  std::vector<std::string> paths{"/kept.wav"};
  dialogs.answer({"/dir/a.wav", "/dir/b.wav"});
  EXPECT_TRUE(selectFiles(paths, "Choose media file(s)", {"wav", "aif"}, "/dir", nullptr, true));
  EXPECT_EQ(paths, (std::vector<std::string>{"/kept.wav", "/dir/a.wav", "/dir/b.wav"}));
  EXPECT_EQ(dialogs.asked.back().mode, FileSelectorRequest::kOpenSeveral);
  // Index 2 is the "All Types" pair, after the entries for wav and aif.
  EXPECT_EQ(dialogs.asked.back().initialFilter, 2);

  // No answer is queued, so this is a cancel. Unlike selectFile, which empties its path, it keeps
  // what the list already held.
  EXPECT_FALSE(selectFiles(paths, "Choose", {"wav"}, "", nullptr, true));
  EXPECT_EQ(paths.size(), 3u);

  dialogs.answer({"/dir/one.mid"});
  EXPECT_TRUE(selectFiles(paths, "Open", {"mid"}, "", nullptr, false));
  EXPECT_EQ(paths.back(), "/dir/one.mid");
  EXPECT_EQ(dialogs.asked.back().mode, FileSelectorRequest::kOpen);
}

TEST(FileSelectorTest, SaveFileGivesTheTypeChosenAndTheFirstTypesExtension) {
  FakeDialogs dialogs;
  std::string path;
  int type = -1;
  // The second argument is the index of the filter chosen in the dialog. The name keeps .mid
  // although zmsd is the first type, since this function follows the default rule and not the
  // required one.
  dialogs.answer({"/seq/song.mid"}, 1);
  selectSaveFile(path, "Save", {"zmsd", "mid"}, "/seq", "song", nullptr, &type);
  EXPECT_EQ(path, "/seq/song.mid");
  EXPECT_EQ(type, 1);

  dialogs.answer({"/seq/song"}, 0);
  selectSaveFile(path, "Save", {"zmsd", "mid"}, "/seq", "", nullptr, &type);
  EXPECT_EQ(path, "/seq/song.zmsd");
  EXPECT_EQ(type, 0);

  // The marker value shows that a cancel clears the path but leaves the type output untouched.
  type = 7;
  selectSaveFile(path, "Save", {"zmsd"}, "", "", nullptr, &type);  // cancelled
  EXPECT_EQ(path, "");
  EXPECT_EQ(type, 7);
}

TEST(FileSelectorTest, AnAppendedExtensionMeetingAFileAsksBeforeReplacingIt) {
  testenv::TempDir dir;
  const std::string existing = dir / "bass.zprs";
  // The file must really exist, because the question depends on what is on disk. The temporary
  // stream closes at the end of this statement.
  std::ofstream(existing) << "old";
  FakeDialogs dialogs;
  std::string path;

  // Answered No: the dialog shows again on the typed name; the second name is free.
  dialogs.replace = false;
  dialogs.answer({dir / "bass"});
  dialogs.answer({dir / "lead"});
  selectFile(path, "Save preset", "zprs", dir.str(), "", false, nullptr);
  EXPECT_EQ(path, dir / "lead.zprs");
  EXPECT_EQ(dialogs.replaceAsked, std::vector<std::string>{existing});
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[1].folder, dir.str());
  // The name is offered again as typed, without the added extension.
  EXPECT_EQ(dialogs.asked[1].fileName, "bass");

  // Answered Yes: the existing file's name comes back.
  dialogs.replace = true;
  dialogs.replaceAsked.clear();
  dialogs.answer({dir / "bass"});
  selectSaveFile(path, "Save", {"zprs"}, "", "", nullptr, nullptr);
  EXPECT_EQ(path, existing);
  EXPECT_EQ(dialogs.replaceAsked, std::vector<std::string>{existing});

  // A name chosen as it stands was the dialog's own question.
  dialogs.replaceAsked.clear();
  dialogs.answer({existing});
  selectFile(path, "Save preset", "zprs", "", "", false, nullptr);
  EXPECT_EQ(path, existing);
  EXPECT_TRUE(dialogs.replaceAsked.empty());

  // No, then cancel: nothing chosen.
  dialogs.replace = false;
  // Only one answer is queued, so the dialog shown again after the No finds none and cancels.
  dialogs.answer({dir / "bass"});
  selectFile(path, "Save preset", "zprs", "", "", false, nullptr);
  EXPECT_EQ(path, "");
}

TEST(FileSelectorTest, BrowseForFolder) {
  FakeDialogs dialogs;
  // The old content must be replaced by the chosen folder, and later emptied by the cancel.
  std::string path = "stale";
  dialogs.folderAnswer = "/home/x/Music";
  dialogs.folderConfirmed = true;
  browseForFolder(path, "Select a folder", nullptr, "/home/x");
  EXPECT_EQ(path, "/home/x/Music");
  EXPECT_EQ(dialogs.folderStart, "/home/x");
  dialogs.folderConfirmed = false;
  browseForFolder(path, "Select a folder", nullptr, "");
  EXPECT_EQ(path, "");
}

TEST(FileSelectorTest, RealDialogShowsTheFiltersAndCancels) {
  auto* session = toolkit_test::XvfbSession::get();
  if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
  testenv::TempDir dir;
  std::string wildcard, folder;
  int filter = -1;
  bool seen = false;
  // The GTK chooser is no wx top-level window; the modal hook sees it come up.
  class Hook : public wxModalDialogHook {
   public:
    wxDialog* shown = nullptr;
    int Enter(wxDialog* dialog) override {
      shown = dialog;
      // wxID_NONE lets the dialog run as usual; any other value would become its result without it
      // being shown.
      return wxID_NONE;
    }
    void Exit(wxDialog*) override { shown = nullptr; }
  } hook;
  hook.Register();
  int tries = 0;
  // The function has a name so that it can queue itself again. Its captured references stay valid
  // because selectFiles blocks until the dialog ends.
  std::function<void()> closeDialog = [&] {
    auto* dialog = wxDynamicCast(hook.shown, wxFileDialog);
    if (dialog == nullptr) {
      if (++tries < 500) wxTheApp->CallAfter(closeDialog);  // not up yet
      return;
    }
    seen = true;
    // The values are copied while the dialog is still up and checked after selectFiles has
    // returned.
    wildcard = std::string(dialog->GetWildcard().utf8_str());
    filter = dialog->GetFilterIndex();
    folder = std::string(dialog->GetDirectory().utf8_str());
    dialog->EndModal(wxID_CANCEL);
  };
  // This must be queued before selectFiles, which does not return while the dialog is open; the
  // dialog's own event loop then runs it.
  wxTheApp->CallAfter(closeDialog);
  std::vector<std::string> paths;
  EXPECT_FALSE(
      selectFiles(paths, "Choose media file(s)", {"wav", "aif"}, dir.str(), nullptr, true));
  EXPECT_TRUE(seen);
  EXPECT_EQ(wildcard,
            "WAV File (.wav)|*.wav|AIF File (.aif)|*.aif|All Types: (*.wav;*.aif)|*.wav;*.aif|"
            "Any Type (*.*)|*");
  EXPECT_EQ(filter, 2);
  EXPECT_EQ(folder, dir.str());
  EXPECT_TRUE(paths.empty());
  hook.Unregister();
}

}  // namespace
}  // namespace korvane
