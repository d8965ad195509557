// Map and MIDI Map across threads: while another thread processes blocks that write and read
// the tables, the GUI thread replaces, reads, saves and loads the contents, the OSC thread loads
// map files and the idle tick grows the pools; processing only ever sees whole tables.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "runtime/strings.h"
#include "tests/modules/utility/map_board_test_support.h"

namespace korvane::filetest {
namespace {

using MapThreadsTest = MapBoardTest;

// Every 4 samples: a write of key k (value k) on Map (and of the block's event on MIDI Map),
// then a read of k; keys cycle through 0 ... 99.
void writeThenRead(korvane::testing::TestModule& m, int64_t& position) {
  for (uint32_t s = 0; s < korvane::testing::kGroupBlock; ++s, ++position) {
    const double key = double((position / 4) % 100);
    const int64_t phase = position % 4;
    for (uint32_t o = 0; o < 8; ++o) m.sampleOutput(o)[s] = 0.0;
    m.sampleOutput(0)[s] = key;                     // read index
    m.sampleOutput(1)[s] = phase == 1 ? 1.0 : 0.0;  // read
    m.sampleOutput(2)[s] = key;                     // write index
    m.sampleOutput(3)[s] = phase == 0 ? 1.0 : 0.0;  // write
    m.sampleOutput(4)[s] = key;                     // write value (Map)
  }
}

// A Map text of keys from..from+count-1, each holding its own key.
std::string selfKeyed(int from, int count) {
  std::string text;
  for (int k = from; k < from + count; ++k)
    text += std::to_string(k) + ";" + std::to_string(k) + ".0;";
  return text;
}

TEST_F(MapThreadsTest, GUIAndOSCReplaceTheContentsWhileBlocksWriteAndRead) {
  int64_t position = 0;
  wide->body = [&position](korvane::testing::TestModule& m) { writeThenRead(m, position); };
  feed->body = [](korvane::testing::TestModule& m) {
    m.midiOutput(0) = {MIDIEvent::make(0x90, 60, 100, 0), MIDIEvent::make(0x90, 60, 0, 4)};
  };
  SampleMap& map = makeMap();
  MIDIMap& events = makeMIDIMap();

  char dir[] = "/tmp/zimble-maps-mt-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string file = std::string(dir) + "/m.map";
  const std::string midiFile = std::string(dir) + "/e.map";
  {
    std::FILE* f = std::fopen(midiFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("5;144;61;1;0;5;128;61;0;0;", f);
    std::fclose(f);
  }

  std::atomic<bool> done{false};
  std::atomic<int> blocks{0}, bad{0};
  std::atomic<int> skipped{0};
  std::thread audio([&] {
    std::vector<double> previous(kGroupBlockSize, 0.0);
    while (!done.load() || blocks.load() < 200) {
      const Block a = run(map);
      // A read gives 0 (the key not there) or the key itself, whoever wrote it; a block skipped
      // for a busy lock leaves the outputs as they were.
      if (a.samples[0] == previous && blocks.load() > 0) ++skipped;
      for (uint32_t s = 1; s < kGroupBlockSize && a.samples[0] != previous; s += 4) {
        const double v = a.samples[0][s];
        if (v != 0.0 && v != double(((int64_t(stamp) - kGroupBlockSize + s) / 4) % 100)) ++bad;
      }
      previous = a.samples[0];
      const Block b = run(events);
      for (const MIDIEvent& e : b.midi) {
        if (e.offset < 0 || e.offset >= int32_t(kGroupBlockSize) || (e.status & 0x80) == 0 ||
            e.data1 > 127 || e.data2 > 127)
          ++bad;
      }
      ++blocks;
    }
  });
  std::thread idle([&] {
    while (!done.load()) {
      map.onNonGuiIdle();
      events.onNonGuiIdle();
      std::this_thread::yield();
    }
  });
  std::thread osc([&] {
    OSCCommandArgument path;
    path.kind = OSCCommandArgument::kString;
    path.stringValue = midiFile;
    for (int i = 0; i < 100 && !done.load(); ++i)
      events.executeOSCCommand("/board/MIDI Map/map_load", {path});
  });
  // The GUI thread: whole new tables, their texts read back, saved and loaded.
  for (int i = 0; i < 200 || blocks.load() < 50; ++i) {
    map.setContents(selfKeyed(i % 2 == 0 ? 0 : 1000, 100));
    std::vector<std::string> fields;
    splitFields(map.getContents(), ";", fields);
    for (size_t k = 0; k + 1 < fields.size(); k += 2)
      if (std::stod(fields[k]) != std::stod(fields[k + 1])) ++bad;
    if (i % 10 == 0) {
      map.saveToFile(file);
      map.loadFromFile(file);
      events.setContents(events.getContents());
    }
  }
  done = true;
  osc.join();
  idle.join();
  audio.join();
  EXPECT_EQ(bad.load(), 0);
  RecordProperty("skipped_blocks", skipped.load());
  EXPECT_LE(map.entryCount(), 200u);
  std::remove(file.c_str());
  std::remove(midiFile.c_str());
  std::remove(dir);
}

}  // namespace
}  // namespace korvane::filetest
