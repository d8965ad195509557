// The VST3 factory scanning ~/.vst3 with the test bundles: probes in the probe program, the
// three caches, menu entries per class and bus configuration, replaced VST 2.x plug-ins, and
// what a start does with touched, removed and added bundles.

#include <gtest/gtest.h>

#include <filesystem>

#include "hosts/vst3/host/vst3_class_record.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"
#include "tests/hosts/vst3/vst3_scan_support.h"

namespace {

namespace fs = std::filesystem;
using korvane::VST3ClassRecord;

using vst3test::kGain;
using vst3test::kGainInfo;
using vst3test::kSynth;

// Each test gets its own private folders and shell recorder. The caches lie in env's data folder,
// so a second env.start() within a test behaves like the program's next start.
struct VST3Scan : ::testing::Test {
  vst3test::VST3ScanEnvironment env;
  vst2test::RecordingScanShell shell;
};

// The caches are written even with nothing to list, and an empty scan raises no message box.
TEST_F(VST3Scan, EmptyFolderWritesThreeEmptyCachesAndShowsNothing) {
  auto factory = env.start();
  EXPECT_TRUE(vst3test::menus(*factory).empty());
  for (const char* name : {"vst3_x64.cache", "vst3filelist_x64.cache", "vst2_to_vst3_x64.cache"}) {
    ASSERT_TRUE(fs::exists(env.data.path / name)) << name;
    EXPECT_EQ(fs::file_size(env.data.path / name), 0u) << name;
  }
  EXPECT_TRUE(shell.boxes.empty());
}

TEST_F(VST3Scan, BundlesAreProbedListedAndTheNextStartProbesNone) {
  const std::string gain = env.place("Gain.vst3", "Gain.vst3");
  const std::string synth = env.place("Instruments/Synth.vst3", "Instruments/Synth.vst3");
  const std::string info = env.place("info/GainInfo.vst3", "GainInfo.vst3");
  const std::string crash = env.place("faulty/EntryCrash.vst3", "faulty/EntryCrash.vst3");
  const std::string refusing = env.place("faulty/EntryFalse.vst3", "faulty/EntryFalse.vst3");
  const std::string noFactory = env.place("faulty/NoFactory.vst3", "faulty/NoFactory.vst3");
  std::ofstream(env.folder() / "readme.txt") << "not a module";

  std::string first;
  {
    auto factory = env.start();
    // Six bundles were placed, three of them faulty, and each is probed once. The readme.txt is
    // not counted.
    EXPECT_EQ(factory->probeCount(), 6);
    EXPECT_EQ(factory->fileList().size(), 6u) << "failed probes keep their file-list lines";
    first = vst3test::menus(*factory);
  }
  const std::string gainMenu = "VST3\tZimble Tests\tFixture Gain";
  // An effect class is listed five times: once with its default buses and once for each
  // combination of one or two channels in and out, with the counts appended to the id. The
  // instrument has one entry. That makes 5 + 5 + 1 = 11, the number the message box reports.
  EXPECT_EQ(first,
            kGain + " = " + gainMenu + "\tdefault ins default outs\n" + kGain +
                "_1_1 = " + gainMenu + "\t01 ins 01 outs\n" + kGain + "_1_2 = " + gainMenu +
                "\t01 ins 02 outs\n" + kGain + "_2_1 = " + gainMenu + "\t02 ins 01 outs\n" + kGain +
                "_2_2 = " + gainMenu + "\t02 ins 02 outs\n" + kGainInfo +
                " = VST3\tZimble Tests\tFixture Gain Info\tdefault ins default outs\n" + kGainInfo +
                "_1_1 = VST3\tZimble Tests\tFixture Gain Info\t01 ins 01 outs\n" + kGainInfo +
                "_1_2 = VST3\tZimble Tests\tFixture Gain Info\t01 ins 02 outs\n" + kGainInfo +
                "_2_1 = VST3\tZimble Tests\tFixture Gain Info\t02 ins 01 outs\n" + kGainInfo +
                "_2_2 = VST3\tZimble Tests\tFixture Gain Info\t02 ins 02 outs\n" + kSynth +
                " = VST3 Instruments\tZimble Tests\tFixture Synth\n");

  // All messages of a scan share one box. It names the crashing bundle only; the one that refuses
  // entry and the one without a factory show up just in the file list.
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "11 VST3 plugin(s) found\n\nThese VST3 problems were encountered: \n\n" + crash +
                " caused an error while loading in: " + crash + "\n");
  EXPECT_EQ(shell.dialogTitle, "Updating VST3 plugins cache");

  // The compatibility class and the module information file both name VST 2.x plug-ins.
  EXPECT_EQ(env.replacements(), "1516724590;Zgan;" + kGain + "\r\n1516724590;Zgan;" + kGainInfo +
                                    "\r\n1516724530;Zga2;" + kGainInfo + "\r\n");
  // Each bus configuration has its own cache line. The 1 before the last two numbers marks that
  // channel counts follow, here 2 in and 2 out.
  EXPECT_NE(env.cache().find(gain + ";Fixture Gain;Zimble Tests;" + kGain + "_2_2;0;0;1;2;2;\r\n"),
            std::string::npos);
  EXPECT_NE(env.fileList().find(refusing + "|"), std::string::npos);
  EXPECT_NE(env.fileList().find(noFactory + "|"), std::string::npos);

  auto again = env.start();
  EXPECT_EQ(again->probeCount(), 0) << "cached, the crash included";
  EXPECT_EQ(vst3test::menus(*again), first);
  EXPECT_EQ(again->vst2Replacements().size(), 3u);
}

TEST_F(VST3Scan, TouchedRemovedAndAddedBundles) {
  const std::string gain = env.place("Gain.vst3", "Gain.vst3");
  const std::string info = env.place("info/GainInfo.vst3", "GainInfo.vst3");
  // The returned factory is dropped at once; this start only fills the caches that the second one
  // compares with the folder.
  env.start();
  // Drops the first start's message box, so the count below covers the second start alone.
  shell.boxes.clear();

  // The stamp is the library's: touching it probes the bundle again, without duplicates.
  vst2test::touchBy(korvane::pluginLibraryPath(gain), 60);
  fs::remove_all(info);
  const std::string synth = env.place("Instruments/Synth.vst3", "Synth.vst3");
  auto factory = env.start();
  // The touched Gain and the new Synth are probed. The removed bundle leaves nothing to probe and
  // is found missing from the cached lists. The total of 6 in the box is Gain's five entries plus
  // one for Synth.
  EXPECT_EQ(factory->probeCount(), 2);
  ASSERT_EQ(shell.boxes.size(), 1u);
  // The removed bundle's plug-in is named as failed until it loads again.
  EXPECT_EQ(shell.boxes[0].text,
            "6 VST3 plugin(s) found\n\nThese VST3 problems were encountered: \n\n\"Fixture Gain "
            "Info\" (" +
                info + ") cannot be loaded: the file is gone\n");
  EXPECT_EQ(factory->fileList().count(info), 0u);
  EXPECT_EQ(factory->classRecords().count(info), 0u);
  EXPECT_EQ(env.cache().find(kGainInfo), std::string::npos);
  EXPECT_EQ(env.replacements(), "1516724590;Zgan;" + kGain + "\r\n")
      << "the removed bundle's replacements are gone";
  EXPECT_EQ(factory->classRecords().count(synth), 1u);
}

TEST_F(VST3Scan, FieldsWithSeparatorsAreEscapedInTheCaches) {
  // The folder name holds both separators, the semicolon of the cache lines and the bar of the
  // file list. In either file they are written as \s and \p.
  const std::string gain = env.place("Gain.vst3", "odd;name|folder/Gain.vst3");
  env.start();
  EXPECT_NE(env.cache().find("odd\\sname\\pfolder"), std::string::npos);
  EXPECT_NE(env.fileList().find("odd\\sname\\pfolder"), std::string::npos);
  auto again = env.start();
  // No probe means that the escaped path was read back to the real one; a path that came back
  // changed would not match the bundle on disk.
  EXPECT_EQ(again->probeCount(), 0);
  EXPECT_EQ(again->classRecords().count(gain), 5u);
}

TEST_F(VST3Scan, NewInstanceAndReplacementRequests) {
  env.place("Gain.vst3", "Gain.vst3");
  std::vector<korvane::VST3ModuleRequest> requests;
  // The hook notes each request and returns null, so newInstance() gives null even for a listed
  // id. What tells accepted ids from refused ones is therefore the list of requests, not the
  // results.
  korvane::setVST3ModuleHooks({[&](const korvane::VST3ModuleRequest& r) {
    requests.push_back(r);
    return static_cast<korvane::Zimble*>(nullptr);
  }});
  auto factory = env.start();
  EXPECT_EQ(factory->newInstance(nullptr, kGain + "_2_2"), nullptr);
  EXPECT_EQ(factory->newInstance(nullptr, "{00000000-0000-0000-0000-000000000000}"), nullptr);
  EXPECT_EQ(factory->createForUnlistedId(nullptr, "1516724590_1_2"), nullptr);
  EXPECT_EQ(factory->createForUnlistedId(nullptr, "1516724591_2_2"), nullptr);
  // The hook refers to the local requests vector, so it must be removed before the test ends.
  korvane::setVST3ModuleHooks({});
  // Of the four calls, only the listed class id and the replaced VST 2.x id reach the hook. The
  // unknown class id and the number ending in 591 match nothing.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].classId, kGain);
  EXPECT_EQ(requests[0].typeId, kGain + "_2_2");
  EXPECT_TRUE(requests[0].hasChannelRequest);
  EXPECT_EQ(requests[0].ins, 2);
  EXPECT_EQ(requests[0].outs, 2);
  EXPECT_EQ(requests[0].displayName, "Fixture Gain 02 ins 02 outs");
  EXPECT_EQ(requests[0].vendor, "Zimble Tests");
  // The request names the VST3 class that replaces the old plug-in, without a suffix. The "_1_2"
  // of the unlisted id arrives as one channel in and two out.
  EXPECT_EQ(requests[1].typeId, kGain);
  EXPECT_EQ(requests[1].replacedVST2Id, 1516724590u);
  EXPECT_TRUE(requests[1].hasChannelRequest);
  EXPECT_EQ(requests[1].ins, 1);
  EXPECT_EQ(requests[1].outs, 2);
}

TEST(VST3CacheLine, FieldsReadAsWritten) {
  // Only a flag of exactly "1" in the third number field makes the channel counts count: "2" and "
  // 1" read as 0, and the 3 and 4 after them are then dropped. A trailing carriage return is
  // ignored, and missing numbers read as 0. The semicolon after the class id is required.
  struct Case {
    std::string line;
    bool ok;
    VST3ClassRecord record;
  } cases[] = {
      {"/m.vst3;N;V;{A};1;1;0;0;0;", true, {"/m.vst3", "N", "V", "{A}", 1, 0, 0, 0, 1}},
      {"/m.vst3;N;V;{A};0;0;1;-1;-1;\r", true, {"/m.vst3", "N", "V", "{A}", 0, 1, -1, -1, 0}},
      {"/m.vst3;N;V;{A};0;0;2;3;4;", true, {"/m.vst3", "N", "V", "{A}", 0, 0, 0, 0, 0}},
      {"/m.vst3;N;V;{A};0;0; 1;3;4;", true, {"/m.vst3", "N", "V", "{A}", 0, 0, 0, 0, 0}},
      {"/m.vst3;N;V;{A};", true, {"/m.vst3", "N", "V", "{A}", 0, 0, 0, 0, 0}},
      {"/m.vst3;N;V;{A}", false, {}},
  };
  for (const Case& c : cases) {
    VST3ClassRecord r;
    EXPECT_EQ(korvane::parseVST3CacheLine(c.line, r), c.ok) << c.line;
    // The record is compared only for lines that parse; what a refused line leaves in it is not
    // laid down here.
    if (c.ok) { EXPECT_EQ(r, c.record) << c.line; }
  }
  // Holds both separators and a backslash, so the round trip works only if the escape character is
  // itself escaped.
  const VST3ClassRecord odd{"/a;b|c.vst3", "N;1", "V\\x", "{A}_2_2", 1, 1, 2, 2, 1};
  VST3ClassRecord back;
  ASSERT_TRUE(korvane::parseVST3CacheLine(korvane::formatVST3CacheLine(odd), back));
  EXPECT_EQ(back, odd);

  korvane::VST2ReplacementEntry entry;
  // Unlike a cache line, a replacement line must not end in a semicolon, since that would open a
  // fourth, empty field.
  EXPECT_FALSE(korvane::parseReplacementLine("1;A;{B};", entry)) << "four fields";
  ASSERT_TRUE(korvane::parseReplacementLine("1;A;{B}", entry));
  EXPECT_EQ(entry, (korvane::VST2ReplacementEntry{"1", "A", "{B}"}));
}

}  // namespace
