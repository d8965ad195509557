// The CLAP factory on the scanning layer: files probed in the probe program, the three menus,
// a file of three plug-ins (and a null descriptor), files that are no library, export no entry
// or hold a plug-in whose init fails, a crashing file reported while the rest load, the caches,
// and the next start probing nothing.

#include <gtest/gtest.h>

#include "hosts/clap/zimble_clap.h"
#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"

namespace {

namespace fs = std::filesystem;

// Both members exist before the test body runs. The factory already scans while env.start()
// creates it, so the private home and the recording of its message boxes must be in place by then.
struct CLAPScan : ::testing::Test {
  claptest::CLAPScanEnvironment env;
  vst2test::RecordingScanShell shell;
};

TEST_F(CLAPScan, FilesAreProbedListedInTheirMenusAndTheNextStartProbesNone) {
  const std::string gain = env.place("Gain.clap", "Gain.clap");
  env.place("more/Synth.clap", "more/Synth.clap");
  env.place("more/Arp.clap", "more/Arp.clap");
  const std::string trio = env.place("trio/Trio.clap", "Trio.clap");
  const std::string initFails = env.place("faulty/InitFails.clap", "faulty/InitFails.clap");
  const std::string noEntry = env.place("faulty/NoEntry.clap", "faulty/NoEntry.clap");
  const std::string crash = env.place("crashing/EntryCrash.clap", "faulty/EntryCrash.clap");
  // A copy in a folder whose name starts with a dot must not be scanned; it would show up as a
  // ninth probe below.
  env.place("more/Synth.clap", ".hidden/Synth.clap");
  std::ofstream(env.folder() / "readme.txt") << "not a plug-in";
  // This one has the right ending, so it is probed and fails there, whereas readme.txt is never a
  // candidate.
  std::ofstream(env.folder() / "Fake.clap") << "not a library";

  std::string first;
  {
    auto factory = env.start();
    // Eight files: Gain, Synth, Arp, Trio, InitFails, NoEntry, EntryCrash and Fake. A file counts
    // once however many plug-ins it holds, so Trio is one probe but three menu entries.
    EXPECT_EQ(factory->probeCount(), 8);
    EXPECT_EQ(factory->fileList().size(), 8u) << "failed probes keep their file-list lines";
    first = claptest::menus(*factory);
  }
  // The second "Twin" of the same vendor takes "_1"; the plug-in whose init fails is not listed
  // and is no duplicate.
  EXPECT_EQ(first,
            "com.zimble.tests.arp = Arp | CLAP MIDI Processors\tZimble Tests\tArp\n"
            "com.zimble.tests.gain = Gain default ins default outs | CLAP\tZimble Tests\tGain\t"
            "default ins default outs\n"
            "com.zimble.tests.synth = Synth | CLAP Instruments\tZimble Tests\tSynth\n"
            "com.zimble.tests.trio.a = Twin default ins default outs | CLAP\tZimble Tests\tTwin\t"
            "default ins default outs\n"
            "com.zimble.tests.trio.b = Twin default ins default outs_1 | CLAP\tZimble Tests\tTwin\t"
            "default ins default outs_1\n"
            "com.zimble.tests.trio.c = Arp default ins default outs | CLAP MIDI Processors\t"
            "Zimble Tests\tArp\tdefault ins default outs\n");
  // Only the crash is reported. The files that are no library, have no entry or fail in init go
  // without a message. The six found are Gain, Synth, Arp and the three of Trio.
  ASSERT_EQ(shell.boxes.size(), 1u);
  EXPECT_EQ(shell.boxes[0].text,
            "6 CLAP plugin(s) found\n\nThese CLAP problems were encountered: \n\n" + crash +
                " caused an error while loading in: " + crash + "\n");
  EXPECT_EQ(shell.dialogTitle, "Updating CLAP plugins cache");
  // After path, name, vendor and id come kind, reserved, ioKnown, ins and outs. Kind 0 is listed
  // under "CLAP", and kind 2, as in the Trio line below, under "CLAP MIDI Processors". The name is
  // stored plain; "default ins default outs" and "_1" appear only in the menus.
  EXPECT_NE(env.cache().find(gain + ";Gain;Zimble Tests;com.zimble.tests.gain;0;0;1;-1;-1;\r\n"),
            std::string::npos) << env.cache();
  EXPECT_NE(env.cache().find(trio + ";Arp;Zimble Tests;com.zimble.tests.trio.c;2;0;1;-1;-1;\r\n"),
            std::string::npos) << env.cache();
  EXPECT_EQ(env.cache().find("initfails"), std::string::npos);
  EXPECT_NE(env.fileList().find(initFails + "|"), std::string::npos);
  EXPECT_NE(env.fileList().find(noEntry + "|"), std::string::npos);
  EXPECT_EQ(env.cache().find("noentry"), std::string::npos);

  auto again = env.start();
  EXPECT_EQ(again->probeCount(), 0) << "cached, the crash included";
  EXPECT_EQ(claptest::menus(*again), first);
}

TEST_F(CLAPScan, RemovedAndTouchedFilesAndTheCLAPPathFolders) {
  const std::string gain = env.place("Gain.clap", "Gain.clap");
  const std::string synth = env.place("more/Synth.clap", "Synth.clap");
  auto factory = env.start();
  EXPECT_EQ(factory->records().size(), 2u);
  fs::remove(synth);
  // Five seconds are enough to show as a change even on a file system with coarse time stamps. The
  // content stays the same, so it is the time alone that causes the new probe.
  fs::last_write_time(gain, fs::last_write_time(gain) + std::chrono::seconds(5));
  const int before = factory->probeCount();
  EXPECT_TRUE(factory->rescan());
  EXPECT_EQ(factory->probeCount(), before + 1) << "the touched file only";
  EXPECT_EQ(factory->records().size(), 1u);
  EXPECT_EQ(env.cache().find("Synth"), std::string::npos);
  // With nothing changed since the last call, rescan reports false.
  EXPECT_FALSE(factory->rescan());

  // A folder of CLAP_PATH comes before ~/.clap in the usual folders; the setting "CLAP.path"
  // names the folders scanned in their place.
  claptest::fs::path extra = env.home.path / "elsewhere";
  fs::create_directories(extra);
  fs::copy_file(claptest::fixture("more/Arp.clap"), extra / "Arp.clap");
  // CLAP_PATH separates folders with a colon, while the factory's own lists use "|". The missing
  // folder still appears in the list, as its existence is not checked at this point.
  env.env.set("CLAP_PATH", extra.string() + ":" + (env.home.path / "missing").string());
  EXPECT_EQ(korvane::defaultCLAPFolders(),
            extra.string() + "|" + (env.home.path / "missing").string() + "|" +
                env.folder().string() + "|/usr/lib/clap");
  korvane::writeRegistryString(korvane::settingsRoot, korvane::CLAP_path,
                               extra.string() + "|" + env.folder().string());
  factory->scan();
  // Arp from the extra folder and Gain from ~/.clap, which is still there from before.
  EXPECT_EQ(factory->records().size(), 2u);
}

TEST_F(CLAPScan, NewInstancesAreNamedInTurnAndMadeFromTheirFile) {
  env.place("Gain.clap", "Gain.clap");
  auto factory = env.start();
  // Declared before the instances, so it outlives them when the test ends.
  korvane::NullZimbleContext context;
  std::unique_ptr<korvane::Zimble> a(factory->newInstance(&context, "com.zimble.tests.gain"));
  std::unique_ptr<korvane::Zimble> b(factory->newInstance(&context, "com.zimble.tests.gain"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getName(), "Gain default ins default outs_0");
  EXPECT_EQ(b->getName(), "Gain default ins default outs_1");
  auto* clap = dynamic_cast<korvane::ZimbleCLAP*>(a.get());
  ASSERT_NE(clap, nullptr);
  EXPECT_EQ(clap->libraryPath(), (env.folder() / "Gain.clap").string());
  // An id that is not in the catalogue gives null, not an empty module.
  EXPECT_EQ(factory->newInstance(&context, "com.zimble.tests.none"), nullptr);
}

// The first four fields are required, and each must be closed by a semicolon: "id;" is accepted,
// "id" is not. Missing numbers read as 0, and an empty name is allowed. In the row with "01" that
// field does not count as 1, and the counts 3 and 4 after it stay 0 as well. A semicolon inside a
// name is written as \s, so a\sb reads as "a;b".
TEST(CLAPCacheLine, FieldsReadAsWritten) {
  struct Row {
    std::string line;
    bool ok;
    int32_t kind, reserved, ioKnown, ins, outs;
    std::string name;
  } rows[] = {
      {"/p.clap;N;V;id;", true, 0, 0, 0, 0, 0, "N"},
      {"/p.clap;N;V;id", false, 0, 0, 0, 0, 0, ""},
      {"/p.clap;;V;id;1;0;0;0;0;", true, 1, 0, 0, 0, 0, ""},
      {"/p.clap;N;", false, 0, 0, 0, 0, 0, ""},
      {"/p.clap;N;V;id;2;0;01;3;4;", true, 2, 0, 0, 0, 0, "N"},
      {"/p.clap;N;V;id;0;0;1;-1;-1;", true, 0, 0, 1, -1, -1, "N"},
      {"/p.clap;a\\sb;V;id;0;7;1;2;2;", true, 0, 7, 1, 2, 2, "a;b"},
  };
  for (const Row& row : rows) {
    korvane::CLAPPluginRecord r;
    ASSERT_EQ(korvane::parseCLAPCacheLine(row.line, r), row.ok) << row.line;
    // A refused line promises nothing about the record, so its fields are not compared.
    if (!row.ok) continue;
    EXPECT_EQ(r.name, row.name) << row.line;
    EXPECT_EQ(r.kind, row.kind) << row.line;
    EXPECT_EQ(r.reserved, row.reserved) << row.line;
    EXPECT_EQ(r.ioKnown, row.ioKnown) << row.line;
    EXPECT_EQ(r.ins, row.ins) << row.line;
    EXPECT_EQ(r.outs, row.outs) << row.line;
    korvane::CLAPPluginRecord back;
    ASSERT_TRUE(korvane::parseCLAPCacheLine(korvane::formatCLAPCacheLine(r), back));
    // Compares two formatted lines and not the original text, because a short line such as
    // "/p.clap;N;V;id;" need not come back in the form it was read.
    EXPECT_EQ(korvane::formatCLAPCacheLine(back), korvane::formatCLAPCacheLine(r));
  }
}

}  // namespace
