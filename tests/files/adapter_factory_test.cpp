// Boards with real rate-adapter and polyphonic groups: written, read back into DSPAdapter and
// PolyphonicZimble modules with their settings, inner modules and cables, and written again
// unchanged.

#include "files/adapter_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "files/board_io_binding.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {
namespace {

// Builds a board with a rate adapter and a polyphonic group, saves it as text, reads the text back
// and checks the modules, their settings and their cables. The fixture installs the board file
// serializer and expects an adapter factory to come with it; both buildBoard() and the reader
// depend on that factory. Ids tie the stages together: a built board is destroyed before its text
// is read, so lookups go by fixed ids such as "fast" or by the knob ids stored in innerKnobs_. A
// second save that equals the first shows that the round trip lost nothing.
class AdapterFactoryBoards : public BoardFilesTest {
 protected:
  // The current serializer is fetched before the install replaces it, because TearDown must put it
  // back.
  void SetUp() override {
    BoardFilesTest::SetUp();
    previous_ = getBoardSerializer();
    installBoardFileSerializer();
    ASSERT_NE(adapterFactory(), nullptr);
  }
  // Undoes SetUp in reverse: the boards that were read go first, while the factory, the serializer
  // and the base fixture's instance are still in place.
  void TearDown() override {
    loaded.clear();
    setAdapterFactory(nullptr);
    setBoardSerializer(previous_);
    BoardFilesTest::TearDown();
  }

  // A group (no parent) of one knob cabled from its first input to its first output.
  ZimbleGroup* innerGroup(const std::string& name, uint32_t audioOuts, Knob** inside) {
    auto* g = new ZimbleGroup(nullptr);
    g->init(instance.get(), dsp());
    g->setName(name);
    g->setChannels(1, audioOuts, 0, 0, 0, 0, 0, 0, 0, 0);
    Knob& k = knob(*g, name + " knob");
    // The group's own id as producer means its input port, and as listener its output port. These
    // two links therefore run group input 0 -> knob -> group output 0.
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(g->getUID(), 0, k.getUID(), 0), true));
    EXPECT_TRUE(g->linkZimbles(ZimbleLink(k.getUID(), 0, g->getUID(), 0), true));
    *inside = &k;
    return g;
  }

  // Root: knob "a" -> rate adapter x2 "fast" -> polyphonic group of 4 voices "poly".
  ZimbleGroup* buildBoard() {
    auto* r = new ZimbleGroup(nullptr);
    r->init(instance.get(), dsp());
    r->setUID("r");
    r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Knob& a = knob(*r, "A", "a");

    Knob* d = nullptr;
    ZimbleGroup* fastInner = innerGroup("Fast", 1, &d);
    // The id is copied because the knob dies with the built board, while the tests look for its
    // reloaded counterpart.
    innerKnobs_[0] = d->getUID();
    // Derives the inner settings from the outer ones with multiplier 2: twice the block size, and
    // 88200 Hz from 44100. The object is freed when buildBoard() returns, although the adapter
    // lives on.
    std::unique_ptr<DSPInfo> config(DSPAdapter::makeInnerSettings(*dsp(), true, 2.0, true));
    Zimble* fast =
        adapterFactory()->newRateAdapter(instance.get(), fastInner, config.get(), true, 2.0);
    EXPECT_NE(fast, nullptr);
    // The id is set before addZimble() because a group keeps its children in a map keyed by id,
    // and the cables below name the module by it.
    fast->setUID("fast");
    EXPECT_TRUE(fast->init(instance.get(), r->getDSPInfo()));
    r->addZimble(fast);
    fast->setGroup(r);

    Knob* e = nullptr;
    ZimbleGroup* voice = innerGroup("Voice", 2, &e);  // the last output tells voice activity
    innerKnobs_[1] = e->getUID();
    Zimble* poly = adapterFactory()->newPolyphonyAdapter(instance.get(), voice, 4);
    EXPECT_NE(poly, nullptr);
    poly->setUID("poly");
    EXPECT_TRUE(poly->init(instance.get(), r->getDSPInfo()));
    r->addZimble(poly);
    poly->setGroup(r);
    auto* p = dynamic_cast<PolyphonicZimble*>(poly);
    // These three settings must come out in the saved text as "true", "highest" and "oldest", and
    // be read back as the same values.
    p->setRetrigger(true);
    p->setNoteProtection(kProtectHighest);
    p->setStealingPriority(kStealOldest);

    EXPECT_TRUE(r->linkZimbles(ZimbleLink(a.getUID(), 0, "fast", 0), true));
    EXPECT_TRUE(r->linkZimbles(ZimbleLink("fast", 0, "poly", 0), true));
    return r;
  }

  // Compares the two ids and ignores the channels, so a cable between the right modules on another
  // channel also counts.
  static bool hasLink(ZimbleGroup* g, const std::string& from, const std::string& to) {
    for (const ZimbleLink& l : g->getLinks()) {
      if (l.producerId == from && l.listenerId == to) return true;
    }
    return false;
  }

  // The group holds the knob, cabled in from and out to the group's own ports.
  void expectCabledKnob(ZimbleGroup* g, const std::string& knobId) {
    ASSERT_NE(g, nullptr);
    auto* k = dynamic_cast<Knob*>(g->findZimble(knobId));
    ASSERT_NE(k, nullptr) << knobId;
    EXPECT_TRUE(hasLink(g, g->getUID(), knobId));
    EXPECT_TRUE(hasLink(g, knobId, g->getUID()));
  }

  // Index 0 is the knob inside the rate adapter, index 1 the one inside the master voice;
  // buildBoard() fills both.
  std::string innerKnobs_[2];
  BoardSerializer* previous_ = nullptr;
};

TEST_F(AdapterFactoryBoards, RealAdaptersRoundTrip) {
  std::unique_ptr<ZimbleGroup> built(buildBoard());
  const std::string first = saveText(built.get());
  EXPECT_NE(first.find("<DSPAdapter id=\"fast\""), std::string::npos) << first;
  EXPECT_NE(first.find("<PolyphonyAdapter id=\"poly\""), std::string::npos) << first;
  // One search string covers all four attributes, so their order in the file is checked along with
  // their values.
  EXPECT_NE(first.find("retrigger=\"true\" noteProtection=\"highest\" stealingPriority=\"oldest\" "
                       "polyphony=\"4\">"),
            std::string::npos)
      << first;
  EXPECT_NE(first.find("bufferSize=\"" + std::to_string(2 * korvane::testing::kGroupBlock) +
                       "\" sampleRate=\"88200\" sampleRateMultiplier=\"2\" "),
            std::string::npos)
      << first;
  // Frees the ids before the text is read. With the first board still alive the reader would hand
  // out fresh ids, and both the lookups by name and the final text comparison would fail.
  built.reset();

  ZimbleGroup* board = loadText(first);
  ASSERT_NE(board, nullptr);
  auto* fast = dynamic_cast<DSPAdapter*>(board->findZimble("fast"));
  ASSERT_NE(fast, nullptr);
  EXPECT_NE(dynamic_cast<RateAdapterModule*>(fast), nullptr);
  EXPECT_TRUE(fast->usesSampleRateMultiplier());
  EXPECT_EQ(fast->getSampleRateMultiplier(), 2.0);
  ASSERT_NE(fast->getDSPInfo(), nullptr);
  EXPECT_EQ(fast->getDSPInfo()->bufferSize, 2 * korvane::testing::kGroupBlock);
  EXPECT_EQ(fast->getDSPInfo()->sampleRateInt, 88200u);
  // Compares pointers, not contents: the adapter must refer to the very settings object of the
  // board that holds it.
  EXPECT_EQ(fast->getOuterDSPInfo(), board->getDSPInfo());
  expectCabledKnob(fast->getInnerGroup(), innerKnobs_[0]);

  auto* poly = dynamic_cast<PolyphonicZimble*>(board->findZimble("poly"));
  ASSERT_NE(poly, nullptr);
  EXPECT_EQ(poly->getPolyphony(), 4u);
  EXPECT_TRUE(poly->getRetrigger());
  EXPECT_EQ(poly->getNoteProtection(), kProtectHighest);
  EXPECT_EQ(poly->getStealingPriority(), kStealOldest);
  // A lower bound, as the module can hold more voice groups than its polyphony; the last test
  // counts 5 groups for 4 voices.
  EXPECT_GE(poly->voiceGroupCount(), 4u);
  for (size_t v = 0; v < poly->voiceGroupCount(); ++v) {
    SCOPED_TRACE(v);
    ZimbleGroup* voice = poly->getVoice(v);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->getChildren().size(), poly->getVoice(0)->getChildren().size());
  }
  // Voice 0 is the master and keeps the saved knob id. The copies are checked by child count here,
  // and by their cables in the last test.
  expectCabledKnob(poly->getVoice(0), innerKnobs_[1]);

  EXPECT_TRUE(hasLink(board, "a", "fast"));
  EXPECT_TRUE(hasLink(board, "fast", "poly"));
  EXPECT_EQ(saveText(board), first);
}

TEST_F(AdapterFactoryBoards, WithoutFactoryElementsAreKept) {
  std::unique_ptr<ZimbleGroup> built(buildBoard());
  const std::string good = saveText(built.get());
  built.reset();
  // Cleared after the save, since buildBoard() itself needs the factory. From here on the reader
  // has nothing to build adapters with.
  setAdapterFactory(nullptr);
  ZimbleGroup* board = loadText(good);
  ASSERT_NE(board, nullptr);
  // A failed cast together with a successful lookup below means that a module of another type
  // holds the element's place and id. The equal text at the end shows it kept the element's
  // content too.
  EXPECT_EQ(dynamic_cast<DSPAdapter*>(board->findZimble("fast")), nullptr);
  EXPECT_EQ(dynamic_cast<PolyphonicZimble*>(board->findZimble("poly")), nullptr);
  EXPECT_NE(board->findZimble("fast"), nullptr);
  EXPECT_NE(board->findZimble("poly"), nullptr);
  EXPECT_EQ(saveText(board), good);
}

// The voices of a polyphonic group are copies read from the master's selection text, which
// names the group's cables twice: reading a board or a voice text makes every copy with its
// cables and logs no error, while a cable from a module the group does not hold is still
// refused with its error line.
TEST_F(AdapterFactoryBoards, VoiceCopiesAreReadWithTheirCablesAndOnlyRealFaultsLogged) {
  std::unique_ptr<ZimbleGroup> built(buildBoard());
  const std::string board = saveText(built.get());
  auto* builtPoly = dynamic_cast<PolyphonicZimble*>(built->findZimble("poly"));
  ASSERT_NE(builtPoly, nullptr);
  const std::string voiceId = builtPoly->getVoice(0)->getUID();
  std::string voice, error;
  ASSERT_TRUE(getBoardSerializer()->saveSelectionGroup(builtPoly->getVoice(0), voice, true, error))
      << error;
  built.reset();

  // A cable element placed just before the document's last closing tag of the given name.
  auto withCable = [](std::string text, const std::string& closing, const std::string& from,
                      const std::string& to) {
    // In a board the last "</ZimbleGroup>" closes the root, so the cable lands in the root group.
    // The root does not hold the voice's knob, which sits one level down inside "poly", so the
    // cable has no valid producer there.
    text.insert(text.rfind(closing), "<Link producerId=\"" + from +
                                         "\" producerChannel=\"0\" listenerId=\"" + to +
                                         "\" listenerChannel=\"0\"/>\r\n");
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    // Selects the reading path: loadSelection() into an empty container, or loadText() for a whole
    // board.
    bool selection;
    bool refused;
  };
  const Case cases[] = {
      {"board", board, false, false},
      {"board cable from a voice's knob", withCable(board, "</ZimbleGroup>", innerKnobs_[1], "a"),
       false, true},
      {"voice text", voice, true, false},
      {"voice text cable from a missing module",
       withCable(voice, "</ZimbleSelection>", "nowhere", voiceId), true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ZimbleGroup*> voices;
    // A new container for each case, so the single child expected below is the voice just read.
    ZimbleGroup container(nullptr);
    container.init(instance.get(), dsp());
    testenv::CapturedLog log;
    bool incomplete = false;
    if (c.selection) {
      // Must succeed for the refused cable as well: a bad cable in a selection shows up in the
      // log, not in the result.
      ASSERT_TRUE(getBoardSerializer()->loadSelection(c.text, &container, instance.get(), nullptr,
                                                      false, error))
          << error;
      ASSERT_EQ(container.getChildren().size(), 1u);
      voices.push_back(dynamic_cast<ZimbleGroup*>(container.getChildren().begin()->second));
    } else {
      ZimbleGroup* read = loadText(c.text, &incomplete);
      ASSERT_NE(read, nullptr);
      // A second read of the same board gets fresh ids: the module is found by its kind.
      PolyphonicZimble* poly = nullptr;
      for (const auto& [uid, m] : read->getChildren())
        if (auto* p = dynamic_cast<PolyphonicZimble*>(m)) poly = p;
      ASSERT_NE(poly, nullptr);
      // Polyphony 4 gives 5 groups: the master and its copies.
      ASSERT_EQ(poly->voiceGroupCount(), 5u);
      for (size_t v = 0; v < poly->voiceGroupCount(); ++v) voices.push_back(poly->getVoice(v));
    }
    // Taken before the checks below, so what is judged is the log of the read itself.
    const std::string lines = log.text();
    for (ZimbleGroup* v : voices) {
      ASSERT_NE(v, nullptr);
      ASSERT_EQ(v->getChildren().size(), 1u);
      expectCabledKnob(v, v->getChildren().begin()->first);
      // One cable in and one out. The text names each cable twice, so a reader that added the
      // repeats would end with 4.
      EXPECT_EQ(v->getLinks().size(), 2u);
    }
    EXPECT_EQ(lines.find("linkZimbles - no callee") != std::string::npos, c.refused) << lines;
    // A case without a bad cable must log no error line at all, which also rules out complaints
    // about the repeated cables.
    if (!c.refused) { EXPECT_EQ(lines.find("E:0x"), std::string::npos) << lines; }
    // The flag is passed to loadText() alone, so it stays false for selections even when a cable
    // is refused.
    EXPECT_EQ(incomplete, c.refused && !c.selection);
  }
}

}  // namespace
}  // namespace korvane::filetest
