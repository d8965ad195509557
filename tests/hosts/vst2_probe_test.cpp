// The probe program on each test plug-in, run as the scan runs it.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include <string>
#include <vector>

#include "hosts/common/probe_runner.h"
#include "hosts/common/vst2_plugin_entry.h"
#include "tests/hosts/vst2_scan_support.h"

namespace {

using korvane::ProbeRun;
using korvane::ProbeStage;
using End = ProbeRun::End;

struct ProbeResult {
  ProbeRun run;
  std::vector<korvane::VSTPluginEntry> entries;
  std::string log;
};

ProbeResult probe(const std::string& library, std::chrono::milliseconds limit =
                                                  korvane::kProbeTimeLimit) {
  ProbeResult result;
  korvane::ProbeRunOptions options;
  options.program = vst2test::probeProgram();
  options.arguments = {"vst2", vst2test::fixtureDir(), library};
  options.limit = limit;
  {
    testenv::CapturedLog log;
    result.run = korvane::runProbeProgram(options);
    result.log = log.text();
  }
  for (const std::string& line : result.run.entryLines) {
    korvane::VSTPluginEntry entry;
    EXPECT_TRUE(korvane::parseVSTCacheLine(line, entry)) << line;
    result.entries.push_back(entry);
  }
  return result;
}

std::string typeIds(const std::vector<korvane::VSTPluginEntry>& entries) {
  std::string text;
  for (const auto& e : entries) {
    text += e.typeId + "(" + std::to_string(e.numInputs) + "," + std::to_string(e.numOutputs) +
            ") ";
  }
  return text;
}

struct Row {
  const char* library;
  End end;
  ProbeStage stage;
  const char* typeIds;
  std::vector<std::string> logged;     // texts the log holds
  std::vector<std::string> notLogged;  // texts it must not hold
};

TEST(VST2Probe, EachTestPluginGivesItsEntriesLogLinesAndOutcome) {
  const std::string gain = vst2test::fixture("gain.so");
  const std::string synth = vst2test::fixture("Synths/synth.so");
  const Row rows[] = {
      {"gain.so", End::Done, ProbeStage::RegionB,
       "1516724590(-1,-1) 1516724590_1_1(1,1) 1516724590_1_2(1,2) 1516724590_2_2(2,2) ",
       {gain + ". is a VST 2.4 \n", "VSTVersion >= 2400, trying to use effSetSpeakerArrangement",
        ":,5a67616e,Zgan,Zimble Fixtures,Fixture Gain,Gain Product,1,2,2,0,0,0,0,0,1\n"},
       {}},
      {"more/gain_legacy.so", End::Done, ProbeStage::RegionB,
       "1516724590(-1,-1) 1516724590_1_1(1,1) 1516724590_1_2(1,2) 1516724590_2_2(2,2) ",
       // The progress text a line of its own, the probe's next log line after it.
       {":" + vst2test::fixture("more/gain_legacy.so") + "..\nI:"},
       {"is a VST 2.4"}},
      {"Synths/synth.so", End::Done, ProbeStage::RegionB, "1517517166(0,0) ",
       {"Not trying effSetSpeakerArrangement VSTVersion: 2300",
        ",5a73796e,Zsyn,Zimble; Fixtures,Fixture Synth," + synth + " version 2400 id 0,3,0,2," +
            "1,1,1,0,0,1\n"},
       {"trying to use effSetSpeakerArrangement"}},
      {"shell.so", End::Done, ProbeStage::RegionB, "-5(0,0) 1399349601(0,0) 1399349858(0,0) ",
       {"is a shell plug-in", "sub-plug: Shell B", "sub-plug: Shell A first", "sub-plug: Shell A\n"},
       {",5368656c", "effSetSpeakerArrangement"}},
      {"shell_empty.so", End::Done, ProbeStage::RegionB, "", {"is a shell plug-in"}, {"sub-plug"}},
      {"faulty/wrong_magic.so", End::Done, ProbeStage::Entry, "", {}, {"E:"}},
      {"no_entry.so", End::Done, ProbeStage::Loading, "",
       {":" + vst2test::fixture("no_entry.so") + " is not a VST plugin! \n"}, {"E:"}},
      {"faulty/crash_vendor.so", End::Crashed, ProbeStage::RegionA, "", {}, {}},
      {"faulty/crash_entry.so", End::Crashed, ProbeStage::Entry, "", {}, {}},
      {"absent.so", End::Done, ProbeStage::Loading, "",
       {" HMODULE is 0\n", "LoadLibrary failed for " + vst2test::fixture("absent.so") + " with "},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.library);
    const ProbeResult result = probe(vst2test::fixture(row.library));
    EXPECT_EQ(result.run.end, row.end);
    EXPECT_EQ(result.run.lastStage, row.stage);
    EXPECT_EQ(typeIds(result.entries), row.typeIds);
    for (const std::string& text : row.logged) {
      EXPECT_NE(result.log.find(text), std::string::npos) << text << "\n--- log:\n" << result.log;
    }
    for (const std::string& text : row.notLogged) {
      EXPECT_EQ(result.log.find(text), std::string::npos) << text << "\n--- log:\n" << result.log;
    }
    if (row.end == End::Crashed) {
      EXPECT_EQ(result.run.signal, SIGSEGV);
    }
  }
}

TEST(VST2Probe, EntryFieldsFollowTheLibraryAndThePlugin) {
  const ProbeResult synth = probe(vst2test::fixture("Synths/synth.so"));
  ASSERT_EQ(synth.entries.size(), 1u);
  const korvane::VSTPluginEntry& e = synth.entries[0];
  EXPECT_EQ(e.dllPath, vst2test::fixture("Synths/synth.so"));
  EXPECT_EQ(e.fileName, "synth");
  EXPECT_EQ(e.name, "Fixture Synth");
  EXPECT_EQ(e.vendor, "Zimble; Fixtures");
  EXPECT_EQ(e.subFolder, "Synths");
  EXPECT_EQ(e.fourCC, "Zsyn");
  EXPECT_TRUE(e.isSynth);
  EXPECT_EQ(e.isConfiguration, 0u);

  // Shell: the later name of a repeated id, a nameless id skipped, the four characters of a
  // negative id; the vendor is the shell's, the product string stands in for no name.
  const ProbeResult shell = probe(vst2test::fixture("shell.so"));
  ASSERT_EQ(shell.entries.size(), 3u);
  EXPECT_EQ(shell.entries[0].fourCC, "____");
  EXPECT_EQ(shell.entries[0].name, "Shell Negative");
  EXPECT_EQ(shell.entries[1].name, "Shell A");
  EXPECT_EQ(shell.entries[1].fourCC, "Shaa");
  EXPECT_EQ(shell.entries[2].vendor, "Shell Maker");
  EXPECT_EQ(shell.entries[2].subFolder, "");

  const ProbeResult gain = probe(vst2test::fixture("gain.so"));
  ASSERT_EQ(gain.entries.size(), 4u);
  EXPECT_EQ(gain.entries[0].isConfiguration, 1u);
  EXPECT_EQ(gain.entries[3].typeId, "1516724590_2_2");
  EXPECT_EQ(gain.entries[3].isConfiguration, 1u);
}

TEST(VST2Probe, SpeakerConfigurationsAreTriedInOrderAndKeptWhenMoreThanOneIsAccepted) {
  struct Row {
    const char* what;
    std::vector<std::pair<const char*, const char*>> env;
    const char* attempts;  // type:channels/type:channels, one a line
    const char* typeIds;
    const char* logged;
  };
  const Row rows[] = {
      {"five outputs: n = 2 and 4 only",
       {{"FIXTURE_INPUTS", "2"}, {"FIXTURE_OUTPUTS", "5"}, {"FIXTURE_ACCEPT", "*"}},
       "0:1/0:1\n0:1/1:2\n0:1/15:6\n0:1/23:8\n1:2/15:6\n1:2/23:8\n1:2/1:2\n1:4/1:4\n",
       "1399876466(-1,-1) 1399876466_1_1(1,1) 1399876466_1_2(1,2) 1399876466_1_6(1,6) "
       "1399876466_1_8(1,8) 1399876466_2_6(2,6) 1399876466_2_8(2,8) 1399876466_2_2(2,2) "
       "1399876466_4_4(4,4) ",
       "VSTVersion >= 2400, trying to use effSetSpeakerArrangement"},
      {"fallbacks only after a refusal; 6 channels in stereo record 0 inputs",
       {{"FIXTURE_INPUTS", "2"}, {"FIXTURE_OUTPUTS", "6"}, {"FIXTURE_ACCEPT", "0:1/0:1;1:6/1:6"}},
       "0:1/0:1\n0:1/1:2\n0:1/15:6\n0:1/1:6\n0:1/23:8\n0:1/1:8\n1:2/15:6\n1:2/1:6\n"
       "1:2/23:8\n1:2/1:8\n1:2/1:2\n1:4/1:4\n15:6/15:6\n1:6/1:6\n",
       "1399876466(-1,-1) 1399876466_1_1(1,1) 1399876466_0_6(0,6) ", ""},
      {"no inputs, one accepted: a plain entry",
       {{"FIXTURE_INPUTS", "0"}, {"FIXTURE_OUTPUTS", "2"}, {"FIXTURE_ACCEPT", "-1:0/0:1"}},
       "-1:0/0:1\n-1:0/1:2\n", "1399876466(0,0) ", ""},
      {"AVr5 before 2400 is still tried",
       {{"FIXTURE_ID", "AVr5"}, {"FIXTURE_VERSION", "2300"}, {"FIXTURE_OUTPUTS", "1"}},
       "0:1/0:1\n0:1/1:2\n0:1/15:6\n0:1/1:6\n0:1/23:8\n0:1/1:8\n1:2/15:6\n1:2/1:6\n1:2/23:8\n"
       "1:2/1:8\n", "1096184373(0,0) ",
       "VSTVersion >= 2400"},
      {"other plug-ins before 2400 are not",
       {{"FIXTURE_VERSION", "2300"}}, "", "1399876466(0,0) ",
       "Not trying effSetSpeakerArrangement VSTVersion: 2300"},
      {"INA-GRM up to 198148 is skipped",
       {{"FIXTURE_VENDOR", "Ina-Grm"}, {"FIXTURE_VENDOR_VERSION", "198148"}}, "",
       "1399876466(0,0) ", "skipping new world record of memory issues on effSetSpeakerArrangement!"},
      {"INA-GRM from 198149 is tried",
       {{"FIXTURE_VENDOR", "INA-GRM"}, {"FIXTURE_VENDOR_VERSION", "198149"}, {"FIXTURE_OUTPUTS", "0"}},
       "0:1/0:1\n0:1/1:2\n0:1/15:6\n0:1/1:6\n0:1/23:8\n0:1/1:8\n1:2/15:6\n1:2/1:6\n1:2/23:8\n"
       "1:2/1:8\n", "1399876466(0,0) ", ""},
      {"'play' is skipped", {{"FIXTURE_ID", "play"}}, "", "1886151033(0,0) ",
       "effSetSpeakerArrangement returns OK but crashes when processing, investigate!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testenv::TempDir folder;
    testenv::ScopedEnv env;
    for (const char* name : {"FIXTURE_ID", "FIXTURE_VENDOR", "FIXTURE_VERSION",
                             "FIXTURE_VENDOR_VERSION", "FIXTURE_INPUTS", "FIXTURE_OUTPUTS",
                             "FIXTURE_ACCEPT"}) {
      env.unset(name);
    }
    for (const auto& [name, value] : row.env) env.set(name, value);
    const std::string attempts = folder / "attempts";
    env.set("FIXTURE_ATTEMPTS", attempts);
    const ProbeResult result = probe(vst2test::fixture("configurable/speakers.so"));
    EXPECT_EQ(result.run.end, End::Done);
    std::string tried;
    if (FILE* in = std::fopen(attempts.c_str(), "r")) {
      char line[64];
      while (std::fgets(line, sizeof line, in)) tried += line;
      std::fclose(in);
    }
    EXPECT_EQ(tried, row.attempts);
    EXPECT_EQ(typeIds(result.entries), row.typeIds);
    EXPECT_NE(result.log.find(row.logged), std::string::npos) << result.log;
  }
}

TEST(VST2Probe, AHangingProbeIsEndedAtTheLimitInItsStage) {
  const auto started = std::chrono::steady_clock::now();
  const ProbeResult result =
      probe(vst2test::fixture("hanging/hang_open.so"), std::chrono::milliseconds(1500));
  EXPECT_EQ(result.run.end, End::TimedOut);
  EXPECT_EQ(result.run.lastStage, ProbeStage::RegionA);
  EXPECT_EQ(result.run.signal, SIGKILL);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_TRUE(result.entries.empty());
}

TEST(VST2Probe, AProgramThatCannotStartIsReportedAsNotStarted) {
  korvane::ProbeRunOptions options;
  options.program = vst2test::fixture("no-such-probe");
  options.arguments = {"vst2", vst2test::fixtureDir(), vst2test::fixture("gain.so")};
  const ProbeRun run = korvane::runProbeProgram(options);
  EXPECT_EQ(run.end, End::NotStarted);
  EXPECT_NE(run.failureText.find("No such file"), std::string::npos) << run.failureText;
}

}  // namespace
