// The splitter, transposer, velocity scaler and program-change rows of the catalogue: every row
// bound to its own kind, and every bound kind reloads from a board file as saved.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "modules/midigen/midigen_binds.h"
#include "registry/builtin/binding.h"
#include "tests/model/zimble_test_support.h"
#include "tests/modules/bind_test_support.h"
#include "tests/modules/control/midi_test_support.h"
#include "tests/modules/midi/midi_file_test_support.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane {
namespace {

// Checks the note tool kinds in two ways: the catalogue rows of these classes must be bound and
// made as themselves, and modules must come back from a board file as saved. The last test goes
// beyond comparing saved state: it builds a transposer, scaler and splitter chain, saves and
// reloads it, then attaches a scripted feed to the loaded copy and pulls the splitter's outputs.
// Correct notes there depend on parameters and cables both having survived the file.
const std::initializer_list<const char*> kNoteToolClasses = {"korvane::MIDISplitter",
                                                             "korvane::MIDITranspose",
                                                             "korvane::BasicMIDINoteTranspose",
                                                             "korvane::MIDIVelocityScaler",
                                                             "korvane::MIDIPCTransposer",
                                                             "korvane::MIDIBasicPCTransposer",
                                                             "korvane::MIDIPCFilter",
                                                             "korvane::MIDIPCRemapperMulti",
                                                             "korvane::MIDIProgramChangeCreator",
                                                             "korvane::MIDIProgramChangeExtractor"};

TEST(BindNoteToolKindsTest, EveryRowOfTheClassesIsBoundToItsKind) {
  testing::useTemporarySettings();
  bindNoteToolKinds();
  testing::expectEveryKindMadeAsItself(testing::rowsOfClasses(kNoteToolClasses));
}

class NoteToolKindsRoundTripTest : public filetest::ModuleRoundTrip {};

TEST_F(NoteToolKindsRoundTripTest, EveryBoundKindReloadsAsSaved) {
  const std::vector<std::string> ids = kindsBoundBy(bindNoteToolKinds);
  EXPECT_EQ(ids.size(), 12u);  // 8 single kinds, creator and extractor in two forms each
  roundTripAll(ids);
}

// A chain saved in a board file and loaded back plays as it was set up: note transposer (+12),
// velocity scaler (64..127) and splitter by note, cables and parameters from the file.
class NoteToolsBoardFileTest : public filetest::ModuleRoundTrip {
 protected:
  void SetUp() override {
    // The base fixture is set up first because the tests use its instance and root. The second
    // call is made for its binding, so the returned ids are ignored.
    ModuleRoundTrip::SetUp();
    kindsBoundBy(bindNoteToolKinds);
  }
  // Makes a module by its type id and gives it the parent's DSP settings before adding it. The
  // name matters later, as it is how the reloaded copy is found.
  Zimble& builtin(ZimbleGroup& parent, const std::string& typeId, const std::string& name) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    m->setName(name);
    EXPECT_TRUE(m->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(m);
    return *m;
  }
  static void set(Zimble& m, int32_t id, double value) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, value);
    m.fireParameterUpdate(p, true);
  }
  // Loading creates new module objects, so references to the saved ones do not lead to the copies.
  // Returns null when no child has the name.
  static Zimble* child(ZimbleGroup& board, const std::string& name) {
    for (const auto& [uid, m] : board.getChildren())
      if (m->getName() == name) return m;
    return nullptr;
  }
};

TEST_F(NoteToolsBoardFileTest, AChainLoadedFromItsBoardFilePlaysAsSaved) {
  Zimble& transpose = builtin(*root, "com.korvane.MIDITranspose", "Transpose");
  Zimble& scaler = builtin(*root, "com.korvane.MidiVelocityScaler", "Scaler");
  Zimble& splitter = builtin(*root, "com.korvane.MidiSplitter", "Splitter");
  set(transpose, 0, 12);
  set(scaler, 0, 64);
  set(splitter, 0, 2);
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(transpose.getUID(), 0, scaler.getUID(), 0), true));
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(scaler.getUID(), 0, splitter.getUID(), 0), true));

  ZimbleGroup* board = loadText(saveText(root));
  ASSERT_NE(board, nullptr);
  instance->setMainGroup(board);
  // The scaler is not looked up: the reloaded cables alone must carry events through it from the
  // first module to the last.
  Zimble* first = child(*board, "Transpose");
  Zimble* last = child(*board, "Splitter");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  // The feed joins after the reload, so it is not part of the saved board.
  auto* feed = new testing::MIDIFeed(1);
  ASSERT_TRUE(feed->init(instance.get(), board->getDSPInfo()));
  board->addZimble(feed);
  ASSERT_TRUE(board->linkZimbles(ZimbleLink(feed->getUID(), 1, first->getUID(), 0), true));
  feed->script[0] = {testing::timed(2, 0x90, 60, 1), testing::timed(3, 0x90, 64, 127),
                     testing::timed(9, 0x80, 60, 0)};

  const uint32_t block = board->getDSPInfo()->bufferSize;
  std::vector<std::vector<MIDIEvent>> outputs;
  for (PortDescriptor& port : last->getPorts(kSideOutput)) {
    std::vector<MIDIEvent> events;
    // Pulling the last module draws the block through the whole chain. The ports are pulled in
    // turn for the same block, so a later port must still find its events after earlier pulls.
    last->pull(&port, 0, nullptr, &events, nullptr, nullptr);
    testing::expectEventRule(events, block);
    outputs.push_back(events);
  }
  ASSERT_EQ(outputs.size(), 16u);
  auto bytes = [](const std::vector<MIDIEvent>& v) {
    std::vector<testing::Msg> out;
    for (const MIDIEvent& e : v) out.push_back({e.offset, e.status, e.data1, e.data2});
    return out;
  };
  // Note 60 leaves as 72 with velocity 1 raised to 64, and its note off follows it to output 0
  // with velocity 0 untouched. Note 64 becomes 76, goes to output 1 and is moved to channel 2,
  // hence status 0x91; its velocity 127 is already the top of the range.
  EXPECT_EQ(bytes(outputs[0]), (std::vector<testing::Msg>{{2, 0x90, 72, 64}, {9, 0x80, 72, 0}}));
  EXPECT_EQ(bytes(outputs[1]), (std::vector<testing::Msg>{{3, 0x91, 76, 127}}));
  for (size_t k = 2; k < outputs.size(); ++k) EXPECT_TRUE(outputs[k].empty()) << k;
}

}  // namespace
}  // namespace korvane
