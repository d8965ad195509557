// The scanning layer of every plug-in format: VST3 bundles among the files, the file list's
// stamps and differences, the update loop's report and the menu suffix.

#include "hosts/common/plugin_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/support/test_env.h"

namespace {

namespace fs = std::filesystem;
using korvane::PluginFileMatcher;

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A bundle X.vst3 with its library in Contents/x86_64-linux/X.so.
fs::path makeBundle(const fs::path& folder, const std::string& name, const std::string& library) {
  const fs::path bundle = folder / (name + ".vst3");
  writeFile(bundle / "Contents/x86_64-linux" / (name + ".so"), library);
  writeFile(bundle / "Contents/Resources/moduleinfo.json", "{}");
  return bundle;
}

TEST(PluginScanFiles, VST3BundlesAreModulesAndNotEntered) {
  testenv::TempDir a, b;
  const fs::path gain = makeBundle(a.path, "Gain", "1234");
  const fs::path nested = makeBundle(a.path / "Vendor", "Synth", "12");
  // A bundle inside a bundle's folder is not a module of its own.
  makeBundle(gain / "Contents", "Inner", "1");
  writeFile(a.path / "Plain.vst3", "abc");  // a single-file module
  writeFile(a.path / "notes.txt", "x");
  makeBundle(a.path / ".hidden", "Hidden", "1");  // dot folders are not entered
  fs::create_directory_symlink(a.path / "Vendor", b.path / "Linked");

  std::set<std::string> found;
  ASSERT_TRUE(korvane::collectPluginFiles(a.str() + "|" + b.str(), PluginFileMatcher::vst3Bundles(),
                                          found));
  const std::set<std::string> expected{gain.string(), nested.string(),
                                       (a.path / "Plain.vst3").string()};
  EXPECT_EQ(found, expected) << "the linked folder's bundle is taken once";

  EXPECT_EQ(korvane::pluginLibraryPath(gain.string()),
            (gain / "Contents/x86_64-linux/Gain.so").string());
  EXPECT_EQ(korvane::pluginLibraryPath((a.path / "Plain.vst3").string()),
            (a.path / "Plain.vst3").string());

  std::string size, stamp;
  ASSERT_TRUE(korvane::pluginFileStatus(gain.string(), size, stamp));
  EXPECT_EQ(size, "4") << "a bundle's stamp is its library's";
  EXPECT_FALSE(korvane::pluginFileStatus((a.path / "None.vst3").string(), size, stamp));
}

TEST(PluginScanFiles, OneFolderMustExistAListNeedNot) {
  std::set<std::string> found;
  EXPECT_FALSE(
      korvane::collectPluginFiles("/no/such/folder", PluginFileMatcher::vst3Bundles(), found));
  EXPECT_TRUE(korvane::collectPluginFiles("/no/such/folder|/no/other",
                                          PluginFileMatcher::vst3Bundles(), found));
  EXPECT_TRUE(found.empty());
}

TEST(PluginScanFileList, WrittenWithCRLFReadBackAndCompared) {
  testenv::TempDir folder, data;
  const fs::path kept = makeBundle(folder.path, "Kept", "1111");
  const fs::path changed = makeBundle(folder.path, "Changed", "22");
  const std::string list = (data.path / "list.cache").string();
  korvane::PluginFileRows rows;
  ASSERT_TRUE(korvane::appendFileListRow(list, rows, kept.string()));
  ASSERT_TRUE(korvane::appendFileListRow(list, rows, changed.string()));
  EXPECT_FALSE(korvane::appendFileListRow(list, rows, (folder.path / "Gone.vst3").string()));
  rows[(folder.path / "Gone.vst3").string()] = {"1", "2"};
  korvane::writeFileListRows(list, rows, "VST3");

  std::ifstream in(list, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find(changed.string() + "|2|"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text[text.size() - 2], '\r');

  korvane::PluginFileRows read;
  korvane::readFileListRows(list, read);
  EXPECT_EQ(read, rows);

  writeFile(changed / "Contents/x86_64-linux/Changed.so", "2222");
  const fs::path added = makeBundle(folder.path, "Added", "3");
  std::set<std::string> addedSet, removedSet;
  korvane::pluginFileDifferences(folder.str(), PluginFileMatcher::vst3Bundles(), read,
                                 "VST3Factory", true, addedSet, removedSet);
  EXPECT_EQ(addedSet, (std::set<std::string>{added.string(), changed.string()}));
  EXPECT_EQ(removedSet,
            (std::set<std::string>{changed.string(), (folder.path / "Gone.vst3").string()}));

  // A folder that is gone removes every row when the format asks for it, none otherwise.
  for (const bool removesAll : {true, false}) {
    std::set<std::string> a2, r2;
    korvane::pluginFileDifferences("/no/such/folder", PluginFileMatcher::vst3Bundles(), read,
                                   "VST3Factory", removesAll, a2, r2);
    EXPECT_TRUE(a2.empty());
    EXPECT_EQ(r2.size(), removesAll ? read.size() : 0u);
  }
}

struct Record {
  std::string typeId;
};

TEST(PluginScanUpdate, ReportsErrorsDuplicatesAndCutsALongSummary) {
  vst2test::RecordingScanShell shell;
  std::set<std::string> paths;
  for (int i = 0; i < 30; ++i)
    paths.insert("/plugins/module_with_a_long_name_" + std::to_string(100 + i) + ".vst3");
  std::vector<std::string> recorded;
  std::vector<Record> kept;
  korvane::PluginScanSteps<Record> steps;
  steps.recordFile = [&](const std::string& path) { recorded.push_back(path); };
  int n = 0;
  steps.probe = [&](const std::string&, std::vector<Record>& out, korvane::PluginScanProgress*) {
    const int i = n++;
    if (i == 0) throw std::runtime_error("bad module");
    if (i == 1) throw 7;
    out.push_back({i % 2 ? "{A}" : "{B" + std::to_string(i) + "}"});
  };
  steps.isDuplicate = [&](const Record& r) {
    for (const Record& k : kept)
      if (k.typeId == r.typeId) return true;
    return false;
  };
  steps.shownId = [](const Record& r) { return r.typeId; };
  steps.accept = [&](const std::string&, Record&& r) { kept.push_back(std::move(r)); };
  steps.recordCount = [&] { return kept.size(); };
  korvane::runPluginScanUpdate(paths, {"Updating VST3 plugins cache", "VST3", ""}, "/c", steps);

  EXPECT_EQ(recorded.size(), paths.size()) << "every file enters the file list before its probe";
  EXPECT_EQ(shell.dialogTitle, "Updating VST3 plugins cache");
  EXPECT_EQ(shell.dialogMaximum, 30);
  ASSERT_EQ(shell.steps.size(), 30u);
  EXPECT_EQ(shell.steps[0], "0 Processing : " + *paths.begin());
  ASSERT_EQ(shell.boxes.size(), 1u);
  const std::string& box = shell.boxes[0].text;
  EXPECT_EQ(kept.size(), 15u);
  EXPECT_EQ(
      box.rfind("15 VST3 plugin(s) found\n\nThese VST3 problems were encountered: \n\n"
                "bad module in: " +
                    *paths.begin() + "\nUnknown exception while querying " +
                    *std::next(paths.begin()) + ". It will not be used.\nDuplicate ID: {A} ( ",
                0),
      0u);
  EXPECT_EQ(box.size(), 670u + std::string("... [more in zimble.log file]").size());
  EXPECT_EQ(box.substr(670), "... [more in zimble.log file]");
  EXPECT_EQ(shell.boxes[0].kind, 1);
  EXPECT_TRUE(shell.boxes[0].autoClose);
}

TEST(PluginScanUpdate, NothingFoundShowsNoBoxAndNoFilesDoNothing) {
  vst2test::RecordingScanShell shell;
  korvane::PluginScanSteps<Record> steps;
  steps.recordFile = [](const std::string&) {};
  steps.probe = [](const std::string&, std::vector<Record>&, korvane::PluginScanProgress*) {
    throw std::runtime_error("x");
  };
  steps.isDuplicate = [](const Record&) { return false; };
  steps.shownId = [](const Record& r) { return r.typeId; };
  steps.accept = [](const std::string&, Record&&) {};
  steps.recordCount = [] { return size_t(0); };
  korvane::runPluginScanUpdate({}, {"T", "VST3", ""}, "/c", steps);
  EXPECT_TRUE(shell.dialogTitle.empty());
  korvane::runPluginScanUpdate({"/a.vst3"}, {"T", "VST3", ""}, "/c", steps);
  EXPECT_EQ(shell.dialogTitle, "T");
  EXPECT_TRUE(shell.boxes.empty());
}

// Steps whose probe gives one record of that id for every file, all kept (counted in count),
// the probes' outcomes told to failures.
korvane::PluginScanSteps<Record> oneRecordSteps(const std::string& id, size_t& count,
                                                korvane::PluginFailures& failures) {
  korvane::PluginScanSteps<Record> steps;
  steps.recordFile = [](const std::string&) {};
  steps.probe = [id](const std::string&, std::vector<Record>& out, korvane::PluginScanProgress*) {
    out.push_back({id});
  };
  steps.isDuplicate = [](const Record&) { return false; };
  steps.shownId = [](const Record& r) { return r.typeId; };
  steps.accept = [&count](const std::string&, Record&&) { ++count; };
  steps.recordCount = [&count] { return count; };
  steps.failures = &failures;
  return steps;
}

// A rescan that probes a new file while another is gone: the update's summary names the plug-in
// of the gone file as failed, after what the probes found; so does the user's rescan that finds
// no file changed.
TEST(PluginScanUpdate, TheSummaryNamesThePluginsKeptAsFailed) {
  vst2test::RecordingScanShell shell;
  testenv::TempDir dir;
  const fs::path folder = fs::path(dir.str()) / "plugins";
  writeFile(folder / "new.so", "x");
  const std::string gone = (folder / "gone.so").string();
  const korvane::PluginFileRows rows{{gone, {"1", "1"}}};
  korvane::PluginFailures failures;
  failures.open("");
  size_t count = 0;
  const korvane::PluginScanSteps<Record> steps = oneRecordSteps("{N}", count, failures);
  korvane::PluginScanCaches caches;
  caches.removeFiles = [&](const std::set<std::string>& paths) {
    for (const std::string& path : paths) failures.leaving(path, "{G}", "Gone");
  };
  caches.writeAll = [] {};
  caches.update = [&](const std::set<std::string>& paths) {
    korvane::runPluginScanUpdate(paths, {"T", "CLAP", ""}, "/c", steps);
  };
  caches.failures = &failures;
  ASSERT_TRUE(korvane::rescanPluginFiles(folder.string(), PluginFileMatcher::files("*.so"), rows,
                                         "Test", true, caches));
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "1 CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n\"Gone\" (" +
                gone + ") cannot be loaded: the file is gone\n");

  // No file changed since: the start's own rescan shows nothing, the one the user asks for
  // names the plug-in again, with no file to probe and so no progress dialog; it counts the
  // plug-in found before.
  const std::string added = (folder / "new.so").string();
  std::string size, stamp;
  ASSERT_TRUE(korvane::pluginFileStatus(added, size, stamp));
  const korvane::PluginFileRows unchanged{{added, {size, stamp}}};
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked ? "asked" : "start");
    shell.boxes.clear();
    shell.dialogTitle.clear();
    caches.summaryWhenUnchanged = asked;
    EXPECT_FALSE(korvane::rescanPluginFiles(folder.string(), PluginFileMatcher::files("*.so"),
                                            unchanged, "Test", true, caches));
    EXPECT_TRUE(shell.dialogTitle.empty());
    if (!asked) {
      EXPECT_TRUE(shell.boxes.empty());
      continue;
    }
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text,
              "1 CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n\"Gone\" (" +
                  gone + ") cannot be loaded: the file is gone\n");
  }
}

// The folder setting moved from old/ to new/, then a full scan: the plug-in kept as failed in
// old/, whose file is still on the disk, is none of the scanned folder's and is no longer named
// (nor kept); one whose file is gone stays named until it loads again.
TEST(PluginScanUpdate, AFullScanNoLongerKeepsAFailureOfAFileOutsideTheFolders) {
  vst2test::RecordingScanShell shell;
  testenv::TempDir dir;
  const fs::path oldFolder = fs::path(dir.str()) / "old", newFolder = fs::path(dir.str()) / "new";
  const std::string outside = (oldFolder / "damaged.so").string();
  const std::string gone = (newFolder / "gone.so").string();
  writeFile(outside, "damaged");
  writeFile(newFolder / "found.so", "x");
  korvane::PluginFailures failures;
  failures.open("");
  for (const std::string& path : {outside, gone}) {
    failures.leaving(path, "{" + path + "}", path == gone ? "Gone" : "Damaged");
    failures.failed(path, path == gone ? "the file is gone" : "it does not load");
  }
  size_t count = 0;
  const korvane::PluginScanSteps<Record> steps = oneRecordSteps("{F}", count, failures);
  korvane::PluginScanCaches caches;
  caches.clearAll = [] {};
  caches.writeAll = [] {};
  caches.update = [&](const std::set<std::string>& paths) {
    korvane::runPluginScanUpdate(paths, {"T", "CLAP", ""}, "/c", steps);
  };
  caches.failures = &failures;
  korvane::resetPluginFiles(newFolder.string(), PluginFileMatcher::files("*.so"), "Test", caches);
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "1 CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n\"Gone\" (" +
                gone + ") cannot be loaded: the file is gone\n");
  korvane::FailedPlugin kept;
  EXPECT_FALSE(failures.find("{" + outside + "}", kept));
  EXPECT_TRUE(failures.find("{" + gone + "}", kept));
}

TEST(PluginScanMenus, SuffixMakesMenuPathsUnique) {
  const std::set<std::string> used{"VST3\tV\tGain", "VST3\tV\tGain_1", "VST\tG", "VST\tG (g)"};
  struct Case {
    std::string menu, preferred, suffix;
  } cases[] = {{"VST3\tV\tFree", "", ""},
               {"VST3\tV\tGain", "", "_2"},
               {"VST\tG", " (g)", "_1"},
               {"VST\tG", " (h)", " (h)"}};
  for (const Case& c : cases)
    EXPECT_EQ(korvane::uniqueMenuSuffix(used, c.menu, c.preferred), c.suffix) << c.menu;
}

}  // namespace
