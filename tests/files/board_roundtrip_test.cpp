// A board built in code is saved, read back and saved again: both documents must be equal byte
// for byte, and the board read back must hold what was built.

#include <gtest/gtest.h>

#include "engine/group_connector.h"
#include "model/virtual_parameter.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {
namespace {

// Builds one board in code that uses many features of the file format at once, then saves it,
// reads it back and compares the texts. Each test calls build, which hands over a raw root group
// the test must delete. Where the text is read back, the original is deleted and the kept OSC
// servers are cleared first: ids still in use would be replaced on reading, and servers left over
// would not prove that the file restored them. Comparing whole documents covers what the spot
// checks leave out.
class BoardRoundTrip : public BoardFilesTest {
 protected:
  // root: a -> b, group g1 (a.out0 -> g1.in0) holding c and group g2 with d; d's "Level"
  // exported by g2 and again by g1; a placeholder with ports linked to b; presets on a,
  // attributes, placements, a parameter link a.Level -> b.Level, c following g1's
  // transport, and an OSC server exporting a.
  ZimbleGroup* build() {
    auto* r = new ZimbleGroup(nullptr);
    r->init(instance.get(), dsp());
    r->setName("Board <1>");
    r->setZoom(1.25);
    r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    // Quotes, an ampersand and angle brackets in names and texts must be escaped on writing and
    // restored on reading.
    Knob& a = knob(*r, "A \"quoted\" & <b>");
    Knob& b = knob(*r, "B");
    a.addViewRect(WindowRect(10, 20, 120, 60));
    a.addViewRect(WindowRect(400.5f, 300, 120, 60));
    a.setGUIRect(WindowRect(5, 6, 300, 200));
    a.setAttribute("CustomBodyColour", "0.1,0.2,0.3,1");
    // Line breaks, leading spaces and a tab are the parts of a text a reader could easily trim or
    // fold.
    a.setAttribute("Notes", "line one\nline two\n  indented\ttab");
    a.setParameterDouble(a.level, 0.25);
    // Seven digits matter here: a general number format with six would write 1e+06.
    a.level->setRangeMax(1000000.0);
    a.level->setLocked(true);
    a.level->setMutateAmount(0.125);
    a.setParameterText(a.label, "x < y \"z\"");
    b.setMode(kModeBypass, false);
    b.setParameterInt(b.steps, 9);
    b.setParameterBool(b.on, false);
    EXPECT_TRUE(r->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
    EXPECT_TRUE(r->linkZimbles(ZimbleLink(a.getUID(), 1, b.getUID(), 1), true));

    auto* g1 = new ZimbleGroup(r);
    g1->setName("Outer");
    g1->init(instance.get(), dsp());
    r->addZimble(g1);
    g1->setChannels(1, 1, 1, 0, 0, 0, 0, 0, 0, 0);
    g1->setPortName(0, 0, "In & Out");
    g1->setTypeId("com.korvane.group.Outer");
    g1->setAuthor("Jo");
    g1->setDisplayPath("Groups\tMine");
    g1->setVersion(1, 12);
    Knob& c = knob(*g1, "C");
    // Reading a board recalls the current preset, so the module is left in that preset.
    c.setParameterDouble(c.level, 2.0);
    // A preset takes the values of the moment, so preset 0 holds level 2.0 and preset 1 holds 3.0.
    // The first argument marks the preset as static, which is checked on preset 1 after reading.
    c.addPreset(false, false);
    c.setParameterDouble(c.level, 3.0);
    c.addPreset(true, false);
    c.renamePreset(1, "Loud & clear");
    c.setPresetAttribute(1, "Colour", "red");
    // The preset number and the recalled values must agree, with number 1 and level 3.0, or the
    // recall on reading would change what the second save writes.
    c.setParameterDouble(c.getParameter(kParamPresetNumber), 1.0);
    c.recallPreset(1);
    auto* g2 = new ZimbleGroup(g1);
    g2->setName("Inner");
    g2->init(instance.get(), dsp());
    g1->addZimble(g2);
    g2->setChannels(1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    Knob& d = knob(*g2, "D");
    // The signal runs from g1's input through c into g2, there through d, and back out of both.
    // Within a group's own cables its id as producer is its input and as listener its output; in
    // the parent's cables it is the other way round.
    EXPECT_TRUE(g1->linkZimbles(ZimbleLink(g1->getUID(), 0, c.getUID(), 0), true));
    EXPECT_TRUE(g1->linkZimbles(ZimbleLink(c.getUID(), 0, g2->getUID(), 0), true));
    EXPECT_TRUE(g2->linkZimbles(ZimbleLink(g2->getUID(), 0, d.getUID(), 0), true));
    EXPECT_TRUE(g2->linkZimbles(ZimbleLink(d.getUID(), 0, g2->getUID(), 0), true));
    EXPECT_TRUE(g1->linkZimbles(ZimbleLink(g2->getUID(), 0, g1->getUID(), 0), true));
    auto* inner = new VirtualParameter(g2, 0, d.level, "Depth", 13);
    ParameterPool::instance()->registerParameter(inner);
    g2->addVirtualParameter(inner);
    // The outer parameter wraps the inner one and not d.level itself, so the export forms a chain
    // of two steps and the inner one has to exist first.
    auto* outer = new VirtualParameter(g1, 0, inner, "Depth", 13);
    ParameterPool::instance()->registerParameter(outer);
    g1->addVirtualParameter(outer);
    EXPECT_TRUE(r->linkZimbles(ZimbleLink(a.getUID(), 0, g1->getUID(), 0), true));

    // No module is installed for this type, and the cast relies on the factory answering with a
    // placeholder.
    auto* p = static_cast<UnknownZimble*>(
        Factory::instance()->newInstance(instance.get(), "com.korvane.NotInstalled_4", ""));
    EXPECT_TRUE(p->init(instance.get(), dsp()));
    // The ports have to be set before the cable below, which starts at the placeholder's port 1.
    p->setChannels(0, 2, 0, 0, 1, 0, 0, 0, 0, 0);
    p->setName("Missing");
    p->setParameterTextById(7, "0.75");
    r->addZimble(p);
    EXPECT_TRUE(r->linkZimbles(ZimbleLink(p->getUID(), 1, b.getUID(), 0), true));

    EXPECT_TRUE(ParameterPool::instance()->link(a.level, b.level, nullptr, true));
    // Both sides are set: c names g1 as its source, and g1 has c among its listeners.
    c.setSyncSource(g1);
    g1->addListener(&c);
    int32_t server = -1;
    // The call gives back the number of the server in its last argument, and the export needs it.
    KeptOSCServers::instance().addServer("Desk \"1\"", "192.168.1.20", 9000, server);
    KeptOSCServers::instance().addExport(a.getUID(), server);
    return r;
  }
};

TEST_F(BoardRoundTrip, SavedReadAndSavedAgainIsByteIdentical) {
  ZimbleGroup* original = build();
  const std::string first = saveText(original);
  // The ids must be free before the text is read. With the original alive the copies would get new
  // ids and the two documents would differ.
  delete original;
  KeptOSCServers::instance().clear();

  // Starts as true, so the check below passes only if the reader clears it.
  bool incomplete = true;
  ZimbleGroup* board = loadText(first, &incomplete);
  ASSERT_NE(board, nullptr);
  EXPECT_FALSE(incomplete);
  const std::string second = saveText(board);
  EXPECT_EQ(first, second);

  // Spot checks of what was rebuilt.
  std::vector<std::string> ids;
  board->getZimbleUIDs(ids);
  // Direct members only: A, B, the group "Outer" and the placeholder. C and D lie deeper.
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(board->getName(), "Board <1>");
  // The cables of the root alone: two from A to B, one from A to "Outer" and one from the
  // placeholder to B.
  EXPECT_EQ(board->getLinks().size(), 4u);
  Knob* a = nullptr;
  // Ids are made at run time, so the modules are looked up by name.
  for (const auto& [uid, child] : board->getChildren()) {
    if (child->getName() == "A \"quoted\" & <b>") a = dynamic_cast<Knob*>(child);
  }
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->getAttribute("Notes"), "line one\nline two\n  indented\ttab");
  std::string label;
  a->label->getValue(label);
  EXPECT_EQ(label, "x < y \"z\"");
  EXPECT_TRUE(a->level->isLocked());
  EXPECT_EQ(a->getViewRects().size(), 2u);
  Knob* c = nullptr;
  for (const auto& [uid, child] : board->getChildren()) {
    if (auto* g = dynamic_cast<ZimbleGroup*>(child); g != nullptr && g->getName() == "Outer") {
      for (const auto& [id, m] : g->getChildren()) {
        if (m->getName() == "C") c = dynamic_cast<Knob*>(m);
      }
    }
  }
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->getPresets().size(), 2u);
  EXPECT_EQ(c->getPresets()[1]->name, "Loud & clear");
  EXPECT_TRUE(c->getPresets()[1]->isStatic);
  EXPECT_EQ(c->getPresets()[1]->attributes.at("Colour"), "red");
}

TEST_F(BoardRoundTrip, DocumentUsesCRLFAndTabs) {
  ZimbleGroup* original = build();
  const std::string text = saveText(original);
  delete original;
  const auto lines = crlfLines(text);
  // Guards the fixed indexes that follow.
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
  EXPECT_EQ(lines[1],
            "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">");
  EXPECT_EQ(lines.back(), "</BoardLayout>");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // The multi-line attribute travels with CR LF inside its text too.
  EXPECT_NE(text.find("line one\r\nline two\r\n  indented\ttab</CustomData>"), std::string::npos);
  EXPECT_NE(text.find("\t<ZimbleGroup id="), std::string::npos);
  EXPECT_NE(text.find("\t\t<Zimble id="), std::string::npos);
}

TEST_F(BoardRoundTrip, LFOnlyFileReadsTheSame) {
  ZimbleGroup* original = build();
  const std::string first = saveText(original);
  delete original;
  KeptOSCServers::instance().clear();
  std::string lf;
  for (size_t i = 0; i < first.size(); ++i) {
    // A CR is dropped only in front of an LF, so one standing alone would stay in the text.
    if (first[i] == '\r' && i + 1 < first.size() && first[i + 1] == '\n') continue;
    lf += first[i];
  }
  ZimbleGroup* board = loadText(lf);
  ASSERT_NE(board, nullptr);
  // The writer puts CR LF back everywhere, including inside the multi-line "Notes" text, so the
  // line ends of the input leave no trace.
  EXPECT_EQ(saveText(board), first);
}

}  // namespace
}  // namespace korvane::filetest
