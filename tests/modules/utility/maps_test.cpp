// Map and MIDI Map on a running board, made by the catalogue and fed by test sources whose
// outputs each block are set by the test; their contents texts, map files, OSC commands and
// board round trip.

#include "modules/utility/maps.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "model/dsp_info.h"
#include "modules/utility/bind_utility.h"
#include "runtime/user_paths.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/module_roundtrip_support.h"
#include "tests/modules/utility/map_board_test_support.h"

namespace korvane::filetest {
namespace {

namespace fs = std::filesystem;

// A folder of its own that is also the only user folder the path checks accept.
class TempFolder {
 public:
  TempFolder() {
    char dir[] = "/tmp/zimble-maps-XXXXXX";
    path_ = mkdtemp(dir);
    const std::string path = path_;
    setUserFolderProvider([path] { return std::vector<std::string>{path}; });
  }
  ~TempFolder() {
    setUserFolderProvider(nullptr);
    fs::remove_all(path_);
  }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void writeWhole(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

enum MapInput {
  kReadIndex,
  kRead,
  kWriteIndex,
  kWrite,
  kWriteValue,
  kClearIndex,
  kClear,
  kClearAll
};

TEST_F(MapBoardTest, MapStepsReadWriteClearAndClearAllInThatOrderWithinASample) {
  SampleMap& m = makeMap();
  // 1: write 7 under 2 (index 2.9 truncates) while reading 2: the read sees the old (absent) 0.
  at(kReadIndex, 1, 2.0), at(kRead, 1, 1.0), at(kWriteIndex, 1, 2.9), at(kWrite, 1, 1.0);
  at(kWriteValue, 1, 7.0);
  // 2: read it back; 3: triggers of 0.999 and 2.0 do nothing.
  at(kReadIndex, 2, 2.0), at(kRead, 2, 1.0);
  at(kReadIndex, 3, 2.0), at(kRead, 3, 0.999), at(kWriteIndex, 3, 2.0), at(kWrite, 3, 2.0);
  at(kWriteValue, 3, 99.0);
  // 4-6: the write trigger held overwrites -2 (from -2.9) every sample.
  for (int64_t i = 4; i <= 6; ++i) {
    at(kWriteIndex, i, -2.9), at(kWrite, i, 1.0), at(kWriteValue, i, double(i));
  }
  // 7: read -2, then clear 2 in the same sample; 8: reading the cleared 2 gives 0.
  at(kReadIndex, 7, -2.0), at(kRead, 7, 1.0), at(kClearIndex, 7, 2.0), at(kClear, 7, 1.0);
  at(kReadIndex, 8, 2.0), at(kRead, 8, 1.0);
  // 9: a write and clear-all in one sample leave the table empty.
  at(kWriteIndex, 9, 5.0), at(kWrite, 9, 1.0), at(kWriteValue, 9, 1.0), at(kClearAll, 9, 1.0);
  // 10: an index beyond the 32-bit range writes under -2147483648.
  at(kWriteIndex, 10, 1e12), at(kWrite, 10, 1.0), at(kWriteValue, 10, 0.5);
  const Block b = run(m);
  const std::vector<double> value(b.samples[0].begin(), b.samples[0].begin() + 12);
  const std::vector<double> count(b.samples[1].begin(), b.samples[1].begin() + 12);
  EXPECT_EQ(value, (std::vector<double>{0, 0, 7, 0, 0, 0, 0, 6, 0, 0, 0, 0}));
  EXPECT_EQ(count, (std::vector<double>{0, 1, 1, 1, 2, 2, 2, 1, 1, 0, 1, 1}));
  EXPECT_EQ(m.getContents(), "-2147483648;0.500000;");
}

TEST_F(MapBoardTest, MapWithItsLockBusySkipsTheBlockAndGoesOnWithTheNext) {
  SampleMap& m = makeMap();
  at(kWriteIndex, 3, 1.0), at(kWrite, 3, 1.0), at(kWriteValue, 3, 4.0);
  at(kWriteIndex, 64 + 3, 2.0), at(kWrite, 64 + 3, 1.0), at(kWriteValue, 64 + 3, 5.0);
  {
    LockHolder busy(m.contentsLock());
    run(m);
  }
  const Block next = run(m);
  EXPECT_EQ(next.samples[1][3], 1.0);
  EXPECT_EQ(m.getContents(), "2;5.0;");
}

// The one-value form steps only in cycles whose lock attempt succeeded, and releases only a lock
// it took.
TEST_F(MapBoardTest, MapControlRateStepRunsOnlyWhenTheCycleTookTheLock) {
  SampleMap& m = makeMap();
  m.setContents("0;3.0;");
  m.outputValue(0) = -1.0;
  m.outputValue(1) = -1.0;
  {
    LockHolder busy(m.contentsLock());
    m.lockForCycle();
    m.processOneValue();
    m.unlockAfterCycle();
    EXPECT_EQ(m.outputValue(0), -1.0);
    EXPECT_EQ(m.outputValue(1), -1.0);
  }
  m.lockForCycle();
  m.processOneValue();  // no trigger: nothing read, one entry
  m.unlockAfterCycle();
  EXPECT_EQ(m.outputValue(0), 0.0);
  EXPECT_EQ(m.outputValue(1), 1.0);
  const bool free = std::async(std::launch::async, [&m] {
                      const bool taken = m.contentsLock().tryLock();
                      if (taken) m.contentsLock().unlock();
                      return taken;
                    }).get();
  EXPECT_TRUE(free);
}

TEST_F(MapBoardTest, MIDIMapPlaysTheEventsOfAKeyInStoredOrderAtEveryReadSample) {
  MIDIMap& m = makeMIDIMap();
  MIDIEvent first = MIDIEvent::make(0x90, 60, 100, 2);
  first.tag = 0.25f;
  first.timeStamp = 77;
  midi[0] = {first, MIDIEvent::make(0x90, 64, 90, 2),
             MIDIEvent::make(0x80, 60, 0, 3),   // write held: also stored
             MIDIEvent::make(0x90, 67, 1, 5)};  // no write trigger: dropped
  at(kWriteIndex, 2, 3.0), at(kWrite, 2, 1.0);
  at(kWriteIndex, 3, 3.0), at(kWrite, 3, 1.0);
  // MIDI Map's inputs: read index 0, read 1, write index 2, write 3, clear index 4, clear 5.
  at(0, 10, 3.0), at(1, 10, 1.0);
  at(0, 20, 3.0), at(1, 20, 1.0);
  at(4, 20, 3.0), at(5, 20, 1.0);  // read, then clear, in one sample
  at(0, 30, 3.0), at(1, 30, 1.0);
  const Block b = run(m);
  ASSERT_EQ(b.midi.size(), 6u);
  for (size_t k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(b.midi[k].offset, k < 3 ? 10 : 20);
    EXPECT_EQ(b.midi[k].data1, (std::vector<int>{60, 64, 60})[k % 3]);
    EXPECT_EQ(b.midi[k].status, k % 3 == 2 ? 0x80 : 0x90);
  }
  EXPECT_EQ(b.midi[0].tag, 0.25f);
  EXPECT_EQ(b.midi[0].timeStamp, 77u);
  EXPECT_EQ(b.samples[0][1], 0.0);
  EXPECT_EQ(b.samples[0][2], 2.0);
  EXPECT_EQ(b.samples[0][3], 3.0);
  EXPECT_EQ(b.samples[0][20], 0.0);
  EXPECT_EQ(m.getContents(), "");
}

TEST_F(MapBoardTest, MIDIMapWithItsLockBusyLosesTheBlocksEvents) {
  MIDIMap& m = makeMIDIMap();
  midi[0] = {MIDIEvent::make(0x90, 60, 100, 2)};
  midi[1] = {MIDIEvent::make(0x90, 61, 100, 2)};
  at(2, 2, 1.0), at(3, 2, 1.0);
  at(2, 66, 1.0), at(3, 66, 1.0);
  {
    LockHolder busy(m.contentsLock());
    EXPECT_TRUE(run(m).midi.empty());
  }
  run(m);
  EXPECT_EQ(m.getContents(), "1;144;61;100;0.000000;");
}

// Writes beyond the nodes at hand wait for the idle tick's top-up; without memory they are
// dropped, counted and reported, the stored entries kept.
TEST_F(MapBoardTest, MapGrowsFromTheIdleTickAndReportsWritesItCouldNotStore) {
  SampleMap& m = makeMap();
  const int64_t total = 40000;
  for (int64_t i = 0; i < total; ++i) {
    at(kWriteIndex, i, double(i)), at(kWrite, i, 1.0), at(kWriteValue, i, 1.0);
  }
  const size_t blocks = size_t(total) / kGroupBlockSize;
  for (size_t b = 0; b < blocks; ++b) {
    run(m);
    if (b % 50 == 0) m.onNonGuiIdle();
  }
  EXPECT_EQ(m.entryCount(), blocks * kGroupBlockSize);
  m.failTopUps(true);
  for (int64_t i = total; i < total + 20000; ++i) {
    at(kWriteIndex, i, double(i)), at(kWrite, i, 1.0), at(kWriteValue, i, 1.0);
  }
  ::testing::internal::CaptureStdout();
  for (size_t b = 0; b < 20000 / kGroupBlockSize; ++b) {
    run(m);
    if (b % 50 == 0) m.onNonGuiIdle();
  }
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("SampleMap: no memory for map entries"), std::string::npos) << log;
  EXPECT_GT(m.entryCount(), blocks * kGroupBlockSize);
  EXPECT_LT(m.entryCount(), blocks * kGroupBlockSize + 20000);
}

// ---- contents texts ----

class MapContentsTest : public MapBoardTest {};

TEST_F(MapContentsTest, MapTextsReadAsTheTableTheyDescribe) {
  SampleMap& m = makeMap();
  struct Case {
    const char* text;
    const char* table;  // the text written back
    bool complaint;     // an error line about the text
  };
  const Case cases[] = {
      {"-1;2.0;5;0.250000;", "-1;2.0;5;0.250000;", false},
      {"", "", false},
      {"1;0.5;2;abc;3;1e3", "1;0.500000;3;1000.0;", true},
      {" 7x;1,5;", "7;1.500000;", false},
      {"abc;4;", "0;4.0;", true},
      {"1;2;1;3;", "1;3.0;", false},
      {"5", "", true},
      {"1;2;9", "1;2.0;", true},
      {"1;0.1234567;3;1e15;", "1;0.123457;3;1.0000000000000000e+15;", false},
      {"99999999999;1;-99999999999;2;", "-2147483648;2.0;2147483647;1.0;", false},
      {";;;;", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m.setContents("8;8;");
    ::testing::internal::CaptureStdout();
    m.setContents(c.text);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.getContents(), c.table);
    EXPECT_EQ(log.find("unreadable part") != std::string::npos, c.complaint) << log;
  }
}

TEST_F(MapContentsTest, MIDIMapTextsKeepTheOrderOfEachKeyAndSkipWhatIsNoMessage) {
  MIDIMap& m = makeMIDIMap();
  struct Case {
    const char* text;
    const char* table;
    bool complaint;
  };
  const Case cases[] = {
      {"3;144;60;100;0.000000;", "3;144;60;100;0.000000;", false},
      {"3;144;60;100;0.5;1;176;7;0;0;3;128;60;0;-1,5;",
       "1;176;7;0;0.000000;3;144;60;100;0.500000;3;128;60;0;-1.500000;", false},
      {"1;144;60;100;x;2;144;61;1;0;", "2;144;61;1;0.000000;", true},
      {"1;400;60;1;0;", "1;144;60;1;0.000000;", false},  // the low 8 bits of the status
      {"1;144;200;100;0;", "", true},                    // a data byte above 127
      {"1;96;60;100;0;", "", true},                      // no status byte
      {"1;144;60;100;0;2;144", "1;144;60;100;0.000000;", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    m.setContents("9;144;1;1;0;");
    ::testing::internal::CaptureStdout();
    m.setContents(c.text);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(m.getContents(), c.table);
    EXPECT_EQ(log.find("unreadable part") != std::string::npos, c.complaint) << log;
  }
}

// Junk texts of every shape read without a fault (under ASan) and play only valid messages.
TEST_F(MapContentsTest, JunkContentsReadSafelyAndPlayOnlyValidMessages) {
  SampleMap& map = makeMap();
  MIDIMap& midiMap = makeMIDIMap();
  std::mt19937 random(36);
  const std::string alphabet = "0123456789;;;;--+ .,eE\tx\x80\xff";
  std::vector<std::string> texts = {std::string(1, '\0'), std::string(5000, ';'), "1;nan;2;inf;",
                                    "-;+;", "1e999;1e999;"};
  for (int t = 0; t < 200; ++t) {
    std::string text;
    const size_t length = random() % 120;
    for (size_t k = 0; k < length; ++k) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  ::testing::internal::CaptureStdout();
  for (const std::string& text : texts) {
    map.setContents(text);
    midiMap.setContents(text);
    // Writing the table back and reading it again gives the same table.
    const std::string again = midiMap.getContents();
    midiMap.setContents(again);
    EXPECT_EQ(midiMap.getContents(), again) << text;
  }
  ::testing::internal::GetCapturedStdout();
  midiMap.setContents("0;144;60;100;0;0;300;60;100;0;0;208;5;0;0;");
  for (int64_t i = 0; i < 4; ++i) at(0, i, 0.0), at(1, i, 1.0);
  for (const MIDIEvent& e : run(midiMap).midi) {
    EXPECT_GE(e.status, 0x80);
    EXPECT_LT(e.data1, 0x80);
    EXPECT_LT(e.data2, 0x80);
  }
}

// ---- map files ----

TEST_F(MapContentsTest, MapFilesHoldTheContentsTextAndLoadWhole) {
  TempFolder dir;
  SampleMap& m = makeMap();
  m.setContents("-1;2.0;5;0.1234567;");
  m.saveToFile(dir.file("a.map"));
  EXPECT_EQ(readWhole(dir.file("a.map")), "-1;2.0;5;0.123457;");
  SampleMap& other = makeMap();
  other.loadFromFile(dir.file("a.map"));
  EXPECT_EQ(other.getContents(), "-1;2.0;5;0.123457;");

  // A hand-made file without a final ";" keeps its last character.
  writeWhole(dir.file("hand.map"), "1;2.5;3;4");
  other.loadFromFile(dir.file("hand.map"));
  EXPECT_EQ(other.getContents(), "1;2.500000;3;4.0;");
  // An empty file changes nothing.
  writeWhole(dir.file("empty.map"), "");
  other.loadFromFile(dir.file("empty.map"));
  EXPECT_EQ(other.getContents(), "1;2.500000;3;4.0;");

  MIDIMap& events = makeMIDIMap();
  writeWhole(dir.file("midi.map"), "3;144;60;100;0");
  events.loadFromFile(dir.file("midi.map"));
  EXPECT_EQ(events.getContents(), "3;144;60;100;0.000000;");
  events.saveToFile(dir.file("midi2.map"));
  EXPECT_EQ(readWhole(dir.file("midi2.map")), "3;144;60;100;0.000000;");
}

// The panel's file commands that fail write an error line and post it as a modal message; the
// table stays.
TEST(MapFileFailureTest, FailedOpensAreReportedAndChangeNothing) {
  korvane::testing::useTemporarySettings();
  TempFolder dir;
  korvane::testing::EventContext context;
  DSPInfo dsp(44100, 64, 1024, 4, 0, false);
  SampleMap m;
  ASSERT_TRUE(m.init(&context, &dsp));
  m.setContents("1;2.0;");
  struct Case {
    std::function<void()> command;
    std::string message;
  };
  const std::string missing = dir.file("missing/x.map");
  fs::create_directory(dir.file("folder.map"));
  const Case cases[] = {
      {[&] { m.loadFromFile(missing); }, "SampleMap, cannot open file to load : " + missing},
      {[&] { m.saveToFile(missing); }, "SampleMap, cannot open file to save : " + missing},
      {[&] { m.loadFromFile(dir.file("folder.map")); },
       "SampleMap, cannot read file : " + dir.file("folder.map")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    context.clear();
    ::testing::internal::CaptureStdout();
    c.command();
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
    const auto posted = context.ofKind(5);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].text, c.message);
    EXPECT_EQ(m.getContents(), "1;2.0;");
  }
}

// ---- OSC ----

TEST_F(MapContentsTest, OSCCommandsSaveAndLoadFilesInsideTheUserFolders) {
  TempFolder dir;
  SampleMap& m = makeMap();
  std::vector<std::string> commands;
  m.listOSCCommands(commands);
  ASSERT_GE(commands.size(), 2u);
  EXPECT_EQ(commands[commands.size() - 2], "map_save");
  EXPECT_EQ(commands.back(), "map_load");
  std::string help;
  EXPECT_TRUE(m.getOSCCommandHelp("map_save", help));
  EXPECT_EQ(help, "Save current map contents to file:\n[string]");
  EXPECT_TRUE(m.getOSCCommandHelp("map_load", help));
  EXPECT_EQ(help, "Load a file and use it to set map contents:\n[string]");

  const auto path = [](const std::string& p) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = p;
    return std::vector<OSCCommandArgument>{a};
  };
  m.setContents("4;0.5;");
  m.executeOSCCommand("/zimble/Map/map_save", path(dir.file("osc.map")));
  EXPECT_EQ(readWhole(dir.file("osc.map")), "4;0.500000;");

  // A float argument, and paths outside the user folders, do nothing but complain.
  OSCCommandArgument number;
  number.kind = OSCCommandArgument::kFloat;
  number.floatValue = 1.0f;
  ::testing::internal::CaptureStdout();
  m.executeOSCCommand("/zimble/Map/map_save", {number});
  m.executeOSCCommand("/zimble/Map/map_save", path("/tmp/zimble-maps-outside.map"));
  m.executeOSCCommand("/zimble/Map/map_load", path(dir.file("../elsewhere.map")));
  m.executeOSCCommand("/zimble/Map/map_load", path(dir.file("absent.map")));
  const std::string log = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("map_save needs a file path"), std::string::npos) << log;
  EXPECT_FALSE(fs::exists("/tmp/zimble-maps-outside.map"));
  EXPECT_EQ(m.getContents(), "4;0.500000;");

  MIDIMap& events = makeMIDIMap();
  writeWhole(dir.file("events.map"), "2;176;7;64;0.000000;");
  events.executeOSCCommand("/zimble/MIDI Map/map_load", path(dir.file("events.map")));
  EXPECT_EQ(events.getContents(), "2;176;7;64;0.000000;");
  m.executeOSCCommand("/zimble/Map/map_load", path(dir.file("osc.map")));
  EXPECT_EQ(m.getContents(), "4;0.500000;");
}

// ---- saved state ----

// The installed panel factory builds the editor of both kinds, given their map side.
TEST_F(MapContentsTest, InstalledEditorFactoryBuildsThePanelOfBothKinds) {
  static BaseMap* given = nullptr;
  static ContainedGUI* const kPanel = reinterpret_cast<ContainedGUI*>(0x1);
  setMapEditorFactory([](BaseMap* map, void*) {
    given = map;
    return kPanel;
  });
  SampleMap& values = makeMap();
  MIDIMap& events = makeMIDIMap();
  EXPECT_EQ(values.createContainedGUI(nullptr), kPanel);
  EXPECT_EQ(given, static_cast<BaseMap*>(&values));
  EXPECT_EQ(events.createContainedGUI(nullptr), kPanel);
  EXPECT_EQ(given, static_cast<BaseMap*>(&events));
  setMapEditorFactory(nullptr);
}

TEST(BindMapsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  korvane::testing::useTemporarySettings();
  bindMapKinds();
  korvane::testing::expectEveryKindMadeAsItself(
      korvane::testing::rowsOfClasses({"korvane::SampleMap", "korvane::MIDIMap"}));
}

class MapsRoundTripTest : public ModuleRoundTrip {
 protected:
  // A board holding one module of typeId with the given contents, saved and read back.
  BaseMap* reloaded(const std::string& typeId, const std::string& contents) {
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(module, nullptr);
    if (module == nullptr) return nullptr;
    EXPECT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    dynamic_cast<BaseMap*>(module)->setContents(contents);
    board->saveAttributes();  // as the document saves a board
    ZimbleGroup* loaded = loadText(saveText(board.get()));
    EXPECT_NE(loaded, nullptr);
    if (loaded == nullptr || loaded->getChildren().size() != 1) return nullptr;
    return dynamic_cast<BaseMap*>(loaded->getChildren().begin()->second);
  }
};

TEST_F(MapsRoundTripTest, EveryBoundKindReloadsAsSavedWithItsContents) {
  const std::vector<std::string> ids = kindsBoundBy(bindMapKinds);
  EXPECT_EQ(ids.size(), 2u);
  roundTripAll(ids);
  const std::pair<const char*, const char*> cases[] = {
      {SampleMap::kTypeId, "-7;0.250000;3;1.0000000000000000e+20;"},
      {MIDIMap::kTypeId, "3;144;60;100;0.000000;3;128;60;0;0.500000;"},
  };
  for (const auto& [typeId, contents] : cases) {
    SCOPED_TRACE(typeId);
    BaseMap* again = reloaded(typeId, contents);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getContents(), contents);
  }
}

// Presets take the contents when added or updated, and give them back on recall.
TEST_F(MapsRoundTripTest, PresetsKeepTheirOwnContents) {
  kindsBoundBy(bindMapKinds);
  SampleMap* m = dynamic_cast<SampleMap*>(
      Factory::instance()->newInstance(instance.get(), SampleMap::kTypeId, ""));
  ASSERT_NE(m, nullptr);
  std::unique_ptr<Zimble> owned(m);
  ASSERT_TRUE(m->init(instance.get(), dsp()));
  m->setContents("1;1.0;");
  EXPECT_EQ(m->addPreset(true, false), 1);
  EXPECT_EQ(m->getPresets()[0]->attributes.at("mapContents"), "1;1.0;");
  m->setContents("2;2.0;");
  EXPECT_EQ(m->addPreset(false, false), 2);
  m->recallPreset(1);
  m->setContents("3;3.0;");
  m->recallPreset(0);  // leaving the dynamic preset updates it
  EXPECT_EQ(m->getContents(), "1;1.0;");
  m->recallPreset(1);
  EXPECT_EQ(m->getContents(), "3;3.0;");
}

}  // namespace
}  // namespace korvane::filetest
