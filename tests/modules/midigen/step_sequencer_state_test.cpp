// The step sequencer's named values through the board-file path (saved, reloaded, and reloaded
// from damaged or older texts), and its ".zmsd" data files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "modules/midigen/midi_step_sequencer.h"
#include "modules/midigen/midigen_binds.h"
#include "runtime/state_block.h"
#include "runtime/sysinfo.h"
#include "tests/media/support/media_test_support.h"
#include "tests/modules/midigen/step_sequencer_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

using Seq = MIDIStepSequencer;
using media_test::LogCapture;

// The text of a board whose named value `key` holds `value` (nullopt: the key is left out).
std::string withValue(std::string text, const std::string& key,
                      const std::optional<std::string>& value) {
  // The closing quote inside the search string keeps apart keys that begin alike: looking for
  // "sequences" does not stop at the line of "sequencesSum" or "sequencesCompressed".
  const std::string open = "<CustomData name=\"" + key + "\">";
  const size_t at = text.find(open);
  if (at != std::string::npos) {
    const size_t close = text.find("</CustomData>", at);
    // If no newline comes before the entry, rfind gives npos and adding 1 wraps to 0, the start of
    // the text. The range runs past the line's own newline, so erasing a key leaves no blank line
    // behind.
    const size_t lineStart = text.rfind('\n', at) + 1;
    const size_t lineEnd = text.find('\n', close) + 1;
    if (value)
      text.replace(at + open.size(), close - at - open.size(), *value);
    else
      text.erase(lineStart, lineEnd - lineStart);
  } else if (value) {
    // A key that is not there yet gets a line of its own ahead of the first entry, with that
    // entry's indentation copied. The text must therefore already hold at least one CustomData
    // entry. An absent key with no value leaves the text as it is.
    const size_t first = text.find("<CustomData name=");
    const size_t lineStart = text.rfind('\n', first) + 1;
    const std::string indent = text.substr(lineStart, first - lineStart);
    text.insert(lineStart, indent + open + *value + "</CustomData>\r\n");
  }
  return text;
}

class StepSequencerBoardTest : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    ModuleRoundTrip::SetUp();
    kindsBoundBy(bindStepSequencerKinds);
  }
  void TearDown() override {
    board_.reset();  // before the instance and its sync-source manager go
    ModuleRoundTrip::TearDown();
  }
  // A board holding one sequencer made from its catalogue row.
  Seq* place() {
    board_.reset(new ZimbleGroup(nullptr));
    board_->init(instance.get(), dsp());
    board_->setName("Board");
    board_->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module = Factory::instance()->newInstance(instance.get(), Seq::kTypeId, "");
    // EXPECT plus a return stands here because gtest's ASSERT macros need a function that returns
    // void. Callers have to check the returned pointer themselves.
    EXPECT_NE(module, nullptr);
    if (module == nullptr) return nullptr;
    module->setName("Sequencer");
    EXPECT_TRUE(module->init(instance.get(), board_->getDSPInfo()));
    board_->addZimble(module);
    return dynamic_cast<Seq*>(module);
  }
  // As the document saves: the named values are written first, then the text.
  std::string save() {
    board_->saveAttributes();
    return saveText(board_.get());
  }
  Seq* reload(const std::string& text) {
    ZimbleGroup* loaded = loadText(text);
    EXPECT_NE(loaded, nullptr);
    // Null covers a text that did not load, a board without exactly one module and, through the
    // cast below, a module of another type, so one null check in the test is enough.
    if (loaded == nullptr || loaded->getChildren().size() != 1) return nullptr;
    loaded->restoreAttributes();  // as the document does after loading
    return dynamic_cast<Seq*>(loaded->getChildren().begin()->second);
  }
  // The text of a freshly placed sequencer with the given cells set.
  std::string savedWith(const std::function<void(Seq&)>& edit) {
    Seq* s = place();
    if (s == nullptr) return "";
    edit(*s);
    return save();
  }

  std::unique_ptr<ZimbleGroup> board_;
};

// Flattens the saved sequences 0 to 63 in the order sequence, step, note, so a cell's index is q *
// 4096 + t * 128 + n. That is also the order of the raw bytes in the uncompressed form and in the
// data file, which lets a test compare whole vectors. Sequence 64 is left out because it is not
// saved.
std::vector<uint8_t> gridOf(const Seq& s) {
  std::vector<uint8_t> bytes;
  for (int32_t q = 0; q < 64; ++q)
    for (int32_t t = 0; t < 32; ++t)
      for (int32_t n = 0; n < 128; ++n) bytes.push_back(s.stepValue(q, t, n));
  return bytes;
}

// Cells chosen for the edges of the grid: a note starting with 100 followed by the byte values 255
// and 254, which do not fit a signed byte; the last step with the lowest note; and the last saved
// sequence with the highest note at 127. Tests rely on these exact cells and offsets, so a change
// here must be carried into their expected values.
void drawPattern(Seq& s) {
  s.setStepValue(0, 0, 60, 100);
  s.setStepValue(0, 1, 60, 255);
  s.setStepValue(0, 2, 60, 254);
  s.setStepValue(17, 31, 0, 1);
  s.setStepValue(63, 5, 127, 127);
  s.setStepValue(64, 0, 10, 50);  // the "none" sequence is not saved
}

TEST_F(StepSequencerBoardTest, BoardRoundTripKeepsGridTableAndPlayList) {
  Seq* s = place();
  ASSERT_NE(s, nullptr);
  drawPattern(*s);
  // The table is reversed because a new sequencer plays sequence c on channel c; a load that left
  // the table alone would otherwise pass.
  for (int32_t c = 0; c < 16; ++c) s->setChannelSequence(c, 15 - c);
  s->resizePlayList(20);
  ASSERT_TRUE(s->setDefaultBPM(99.5f));
  ASSERT_TRUE(s->setDefaultNumSteps(12));
  PlayListEntry e = s->newEntry();
  e.sequences[0] = 0;
  e.sequences[15] = 63;
  e.tempo = 133.25f;
  e.steps = 7;
  s->setPlayListEntry(19, e);
  // Start and end count from 1, unlike the entry index 19 above. The values differ from the list's
  // full range of 1 to 20, so a reload that fell back to the whole list would show.
  ASSERT_TRUE(s->setPlayListEnd(10));
  ASSERT_TRUE(s->setPlayListStart(3));
  const std::vector<uint8_t> grid = gridOf(*s);
  const std::string text = save();
  EXPECT_NE(text.find("<CustomData name=\"sequencesCompressed\">yes<"), std::string::npos);
  EXPECT_NE(text.find("<CustomData name=\"defaultBPM\">99.500000<"), std::string::npos);
  // One line of the saved list has 18 fields: sixteen sequences, the tempo with six decimals, and
  // the steps. Channels that newEntry() left unset are written as 64, the "none" sequence.
  EXPECT_NE(text.find("0,64,64,64,64,64,64,64,64,64,64,64,64,64,64,63,133.250000,7"),
            std::string::npos);

  LogCapture log;
  Seq* again = reload(text);
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(log.contains("ERROR!"));
  EXPECT_EQ(gridOf(*again), grid);
  EXPECT_EQ(again->stepValue(64, 0, 10), 0);
  EXPECT_TRUE(again->activeNote(0, 60));
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(again->channelSequence(c), 15 - c);
  ASSERT_EQ(again->playList().size(), 20u);
  const PlayListEntry* last = again->playListEntry(19);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->sequences[0], 0);
  EXPECT_EQ(last->sequences[1], 64);
  EXPECT_EQ(last->sequences[15], 63);
  EXPECT_EQ(last->tempo, 133.25f);
  EXPECT_EQ(last->steps, 7);
  // Entry 4 was never set on its own. It still has to come back with the default tempo and length,
  // which were changed after the list had grown to 20 entries.
  EXPECT_EQ(again->playListEntry(4)->tempo, 99.5f);
  EXPECT_EQ(again->playListEntry(4)->steps, 12);
  EXPECT_EQ(again->playListStart(), 3u);
  EXPECT_EQ(again->playListEnd(), 10u);
  EXPECT_EQ(again->defaultBPM(), 99.5f);
  EXPECT_EQ(again->defaultNumSteps(), 12);
  // Neither "Play" nor the channel parameters are written.
  EXPECT_EQ(text.find("Sequence for Channel"), std::string::npos);
}

TEST_F(StepSequencerBoardTest, OldUncompressedFormIsRead) {
  const std::string text = savedWith(drawPattern);
  std::vector<uint8_t> raw(Seq::kUserGridBytes, 0);
  // Index arithmetic: 128 notes make a step and 32 steps make a sequence of 4096 bytes, so the
  // third cell is sequence 17, step 31, note 0. These cells differ from the ones in the saved
  // text, so a match proves that the replaced value was read.
  raw[60] = 100;
  raw[128 + 60] = 255;
  raw[17 * 4096 + 31 * 128] = 1;
  std::string encoded;
  // base64Encode returns the checksum along with the text. Both must go into the board text
  // together, or the load logs a checksum error and the check for "ERROR!" fails.
  const int64_t sum = base64Encode(raw.data(), raw.size(), encoded);
  // The saved form carries "yes" in lower case. A missing flag, "no" and even "Yes" with a capital
  // must all lead to the uncompressed reading.
  for (const std::optional<std::string>& flag :
       {std::optional<std::string>(), std::optional<std::string>("Yes"),
        std::optional<std::string>("no")}) {
    SCOPED_TRACE(flag.value_or("(absent)"));
    std::string old = withValue(text, "sequences", encoded);
    old = withValue(old, "sequencesSum", std::to_string(sum));
    old = withValue(old, "sequencesCompressed", flag);
    LogCapture log;
    Seq* s = reload(old);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(log.contains("ERROR!"));
    EXPECT_EQ(gridOf(*s), raw);
    // The only cell of this note holds 1 on the last step, so the active flags must have been
    // worked out again from the loaded grid.
    EXPECT_TRUE(s->activeNote(17, 0));
  }
}

TEST_F(StepSequencerBoardTest, SeqsPlayingOfTheOtherByteOrderIsSwapped) {
  const std::string text = savedWith([](Seq&) {});
  struct Case {
    int32_t first;
    bool swapped;
  };
  // The two cases sit on either side of the limit: a first entry of 63 is taken as it stands,
  // while 64 marks the table as being in the other byte order. The data file's limit is one
  // higher, so the two tests must not share their numbers.
  for (const Case& c : {Case{63, false}, Case{64, true}}) {
    SCOPED_TRACE(c.first);
    int32_t table[16];
    for (int32_t i = 0; i < 16; ++i) table[i] = i;
    table[0] = c.first;
    std::string encoded;
    const int64_t sum =
        base64Encode(reinterpret_cast<const uint8_t*>(table), sizeof(table), encoded);
    std::string changed = withValue(text, "seqsPlaying", encoded);
    changed = withValue(changed, "seqsPlayingSum", std::to_string(sum));
    LogCapture log;
    Seq* s = reload(changed);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(log.contains("Inverting seqsPlaying endian-ness"), c.swapped);
    EXPECT_FALSE(log.contains("ERROR!"));
    for (int32_t i = 0; i < 16; ++i) {
      const uint32_t v = uint32_t(table[i]);
      // A swap applies to the whole table, including entries that looked valid: 1 becomes
      // 0x01000000, or 16777216. The comparison is unsigned because byteSwap32 works on unsigned
      // values.
      EXPECT_EQ(uint32_t(s->channelSequence(i)), c.swapped ? byteSwap32(v) : v) << i;
    }
  }
}

// Damaged named values: each gives its error line (or none), keeps what could be read and
// leaves the module whole.
TEST_F(StepSequencerBoardTest, BrokenNamedValuesAreReadWithinBounds) {
  const std::string text = savedWith(drawPattern);
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    const char* line;  // expected in the log; null: no "ERROR" line at all
    std::function<void(Seq&)> check;
  };
  const auto gridKept = [](Seq& s) { EXPECT_EQ(s.stepValue(0, 0, 60), 100); };
  const auto gridEmpty = [](Seq& s) { EXPECT_FALSE(s.activeNote(0, 60)); };
  // Two kinds of damage are told apart. A wrong or missing checksum and an impossible compressed
  // size are reported, yet the grid is still taken. A stream that cannot be uncompressed is
  // reported as well; for garbage the note must be inactive, while for the truncated stream the
  // grid's contents are left open and only the log line is checked.
  const std::vector<Case> cases = {
      {"garbage sequences", {{"sequences", "!!!!****"}}, "uncompress error", gridEmpty},
      {"compressed size far too large",
       {{"sequencesCompressedSize", "99999999"}},
       "sequencesCompressedSize",
       gridKept},
      {"negative compressed size", {{"sequencesCompressedSize", "-5"}}, "above", gridKept},
      {"truncated stream", {{"sequencesCompressedSize", "10"}}, "uncompress error", nullptr},
      {"wrong checksum", {{"sequencesSum", "12"}}, "Checksum failed on sequences", gridKept},
      {"no checksum", {{"sequencesSum", std::nullopt}}, "Checksum failed on sequences", gridKept},
      {"short table", {{"seqsPlaying", "AAAA"}}, "Checksum failed on seqsPlaying", nullptr},
      {"negative list size",
       {{"playListSize", "-1"}},
       "playListSize",
       [](Seq& s) { EXPECT_EQ(s.playList().size(), 16u); }},
      {"huge list size",
       {{"playListSize", "5000"}},
       "playListSize",
       [](Seq& s) { EXPECT_EQ(s.playList().size(), 16u); }},
      {"indices beyond a smaller list",
       {{"playListSize", "4"}, {"playListStartEvent", "10"}, {"playListEndEvent", "-1"}},
       nullptr,
       [](Seq& s) {
         // Range indices that do not fit the smaller list fall back to its full range without an
         // error line: start 10 becomes 1 and end -1 becomes 4, the size of the list.
         EXPECT_EQ(s.playList().size(), 4u);
         EXPECT_EQ(s.playListStart(), 1u);
         EXPECT_EQ(s.playListEnd(), 4u);
       }},
      {"letters as default tempo",
       {{"defaultBPM", "fast"}},
       "default bpm read error",
       [](Seq& s) { EXPECT_EQ(s.defaultBPM(), 120.0f); }},
      {"default steps outside the grid",
       {{"defaultNumSteps", "99"}},
       "defaultNumSteps",
       [](Seq& s) { EXPECT_EQ(s.defaultNumSteps(), 32); }},
      {"play-list lines of junk",
       {{"playList",
         "1,2,x\n\n,,,,,,,,,,,,,,,,12a,3\n" + std::string(20, '\n') + ",,,,,,,,,,,,,,,,,5\n9"}},
       "MIDIStepSequencer::postLoad bpm",
       [](Seq& s) {
         const PlayListEntry* e = s.playListEntry(0);
         EXPECT_EQ(e->sequences[0], 1);
         EXPECT_EQ(e->sequences[1], 2);
         // "x" has no leading number and reads as 0. It is also the last text on its line, so the
         // fields after it, tempo included, read the same "x".
         EXPECT_EQ(e->sequences[2], 0);
         EXPECT_EQ(e->tempo, 0.0f);  // the leading number of "x", after the preset 120
         // Blank lines use up no entry. The empty line after the first one and the run of twenty
         // further on are skipped, so the four lines with text fill entries 0 to 3. "12a" yields
         // its leading 12.
         EXPECT_EQ(s.playListEntry(1)->tempo, 12.0f);
         EXPECT_EQ(s.playListEntry(1)->steps, 3);
         EXPECT_EQ(s.playListEntry(2)->tempo, 120.0f);  // an empty field
         EXPECT_EQ(s.playListEntry(2)->steps, 5);
         // A line without commas: every field reads the whole rest.
         EXPECT_EQ(s.playListEntry(3)->sequences[15], 9);
         EXPECT_EQ(s.playListEntry(3)->tempo, 9.0f);
         EXPECT_EQ(s.playListEntry(3)->steps, 9);
       }},
      {"no play list",
       {{"playList", std::nullopt}},
       nullptr,
       [](Seq& s) {
         std::vector<std::string> keys;
         s.getAttributeKeys(keys);
         for (const std::string& key : keys) EXPECT_EQ(s.getAttribute(key), "") << key;
         EXPECT_EQ(s.stepValue(0, 0, 60), 100);  // what was read before stays
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string changed = text;
    // Each case changes a fresh copy of the same healthy text, so damage from one case cannot
    // reach the next.
    for (const auto& [key, value] : c.values) changed = withValue(changed, key, value);
    LogCapture log;
    Seq* s = reload(changed);
    ASSERT_NE(s, nullptr);
    if (c.line != nullptr)
      EXPECT_TRUE(log.contains(c.line)) << log.text();
    else
      EXPECT_FALSE(log.contains("E:")) << log.text();
    if (c.check) c.check(*s);
  }
}

// ---------------------------------------------------------------- data files

class StepSequencerFileTest : public testing::StepSequencerFixture {
 protected:
  std::string path(const char* name) {
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal. The folder is made on the first call; later calls in the same
    // test reuse it. gtest builds a new fixture for each test, so tests do not share folders.
    char dir[] = "/tmp/zimble-zmsd-XXXXXX";
    if (folder_.empty() && mkdtemp(dir) != nullptr) folder_ = dir;
    return folder_ + "/" + name;
  }
  std::string folder_;
};

TEST_F(StepSequencerFileTest, DataFileLayoutReadsBackWithPythonStruct) {
  drawPattern(*seq);
  // Multiples of 5 modulo 64 give sixteen different values below 64 (channel 12 has 60, channel 13
  // has 1), so an entry in the wrong place or order shows up.
  for (int32_t c = 0; c < 16; ++c) seq->setChannelSequence(c, (c * 5) % 64);
  const std::string file = path("a.zmsd");
  seq->manualSave(file);
  // 64 sequences * 32 steps * 128 notes are 262144 bytes of grid, followed by 16 table entries of
  // 4 bytes: 262208. The check comes before the search for python3, so it does not depend on that
  // program.
  EXPECT_EQ(media_test::readBytes(file).size(), 262208u);
  if (std::system("python3 -c 'import struct' 2>/dev/null") != 0) SKIP_OR_FAIL_WITHOUT_PEER("python3");
  const std::string out = file + ".txt";
  const std::string script =
      "import struct\n"
      "d = open('" +
      file +
      "', 'rb').read()\n"
      "cells = [struct.unpack_from('b', d, o)[0] for o in (60, 188, 316, 17*4096+31*128, "
      "63*4096+5*128+127)]\n"
      "table = struct.unpack_from('<16i', d, 262144)\n"
      "open('" +
      out + "', 'w').write(' '.join(map(str, cells + list(table))))\n";
  // The temporary stream is closed at the end of this statement, so the script is completely
  // written before python3 is started on it.
  std::ofstream(file + ".py") << script;
  ASSERT_EQ(std::system(("python3 " + file + ".py").c_str()), 0);
  std::string got;
  std::getline(std::ifstream(out), got);
  // The script reads the cells as signed bytes, so 255 appears as -1 and 254 as -2. The table is
  // read as little-endian 32-bit integers.
  std::string want = "100 -1 -2 1 127";
  for (int32_t c = 0; c < 16; ++c) want += " " + std::to_string((c * 5) % 64);
  EXPECT_EQ(got, want);

  // And back: a fresh grid and table take the file's contents byte for byte.
  for (int32_t c = 0; c < 16; ++c) seq->setChannelSequence(c, 0);
  // Only the table and this one cell are cleared, so these are what the load has to bring back,
  // together with the active flag of the note.
  seq->setStepValue(0, 0, 60, 0);
  seq->manualLoad(file);
  EXPECT_EQ(seq->stepValue(0, 0, 60), 100);
  EXPECT_TRUE(seq->activeNote(0, 60));
  EXPECT_EQ(seq->stepValue(64, 0, 10), 50);  // not in the file: kept
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(seq->channelSequence(c), (c * 5) % 64);
}

TEST_F(StepSequencerFileTest, ShortFileChangesOnlyWhatItHolds) {
  for (int32_t n = 0; n < 128; ++n) seq->setStepValue(1, 0, n, 9);  // bytes 4096..4223
  const std::string file = path("short.zmsd");
  // The file ends inside sequence 0: byte 999 is step 7, note 103, since 7 * 128 + 103 = 999.
  // Sequence 1 begins at byte 4096 and the table at 262144, so both lie beyond the end and must
  // keep what they had.
  media_test::writeBytes(file, std::vector<uint8_t>(1000, 5));
  seq->manualLoad(file);
  EXPECT_EQ(seq->stepValue(0, 7, 103), 5);  // byte 999
  EXPECT_EQ(seq->stepValue(0, 7, 104), 0);  // byte 1000
  EXPECT_EQ(seq->stepValue(1, 0, 0), 9);
  EXPECT_TRUE(seq->activeNote(0, 0));
  for (int32_t c = 0; c < 16; ++c) EXPECT_EQ(seq->channelSequence(c), c);
}

TEST_F(StepSequencerFileTest, TableOfTheOtherByteOrderIsSwappedAboveSixtyFour) {
  struct Case {
    int32_t first;
    bool swapped;
  };
  // Here 64 is still accepted as a valid entry, the "none" sequence, and swapping starts at 65.
  for (const Case& c : {Case{64, false}, Case{65, true}}) {
    SCOPED_TRACE(c.first);
    std::vector<uint8_t> bytes(262208, 0);
    int32_t table[16];
    for (int32_t i = 0; i < 16; ++i) table[i] = i;
    table[0] = c.first;
    // The table follows directly after the zero-filled grid and is copied in the machine's own
    // byte order; only the size of the first entry makes the loader swap it.
    std::memcpy(bytes.data() + 262144, table, sizeof(table));
    const std::string file = path("t.zmsd");
    media_test::writeBytes(file, bytes);
    seq->manualLoad(file);
    for (int32_t i = 0; i < 16; ++i) {
      const uint32_t v = uint32_t(table[i]);
      EXPECT_EQ(uint32_t(seq->channelSequence(i)), c.swapped ? byteSwap32(v) : v);
    }
  }
}

TEST_F(StepSequencerFileTest, FilesThatCannotBeOpenedPostAModalMessage) {
  seq->setStepValue(2, 3, 4, 5);
  seq->manualLoad("/nonexistent/folder/x.zmsd");
  seq->manualSave("/nonexistent/folder/y.zmsd");
  seq->manualLoad("");
  seq->manualSave("");
  const auto popups = context.ofKind(5);
  // Four calls give two messages: an empty path is ignored silently by both load and save. ASSERT
  // is needed because the lines below index into the list.
  ASSERT_EQ(popups.size(), 2u);
  EXPECT_EQ(popups[0].text,
            "Step Sequencer loading error : Unable to load /nonexistent/folder/x.zmsd");
  EXPECT_EQ(popups[1].text,
            "Step Sequencer saving error : Unable to save /nonexistent/folder/y.zmsd");
  EXPECT_EQ(seq->stepValue(2, 3, 4), 5);
}

}  // namespace
}  // namespace korvane
