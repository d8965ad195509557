// Reading rules of boards and selections: ids, scaling, editors, links, media search.

#include <gtest/gtest.h>

#include <sstream>

#include "runtime/config_keys.h"
#include "runtime/settings.h"

#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {
namespace {

// Feeds hand-written board text to XMLSerializer and checks the module tree, the log, the
// questions asked and the text a new save gives. Tests that need the reader's own results, such as
// its id map or scale factor, hold an XMLSerializer themselves; the others go through the
// fixture's loadText. The selection tests take the opposite way: live modules are linked and
// written by one serializer, then pasted into the root group by another while the originals still
// exist. The start log, the offline flag and the device setting outlive a single load, so the
// tests that change them put them back.
class BoardReader : public BoardFilesTest {
 protected:
  // The pieces are pasted in without escaping. rootAttributes follows the tag name directly and so
  // must begin with a space, as in " offline=\"true\"", and after lands behind the root group but
  // still inside BoardLayout, where parameter links and MIDI feedback pairs belong.
  static std::string board(const std::string& inner, const std::string& rootAttributes = "",
                           const std::string& after = "") {
    return "<BoardLayout" + rootAttributes + "><ZimbleGroup id=\"root\">" + inner +
           "</ZimbleGroup>" + after + "</BoardLayout>";
  }
  // The id serves as display name too and is not escaped, so it must hold no characters special to
  // XML.
  static std::string knobElement(const std::string& id, const std::string& children = "") {
    return "<Zimble id=\"" + id + "\" type=\"com.korvane.test.Knob\" displayName=\"" + id + "\">" +
           children + "</Zimble>";
  }
};

TEST_F(BoardReader, GeometryScalingAndEditorQueue) {
  const std::string text = board(
      knobElement("k",
                  "<Geometry x=\"400\" y=\"300\" w=\"0.5\" h=\"20000\"/>"
                  "<Geometry x=\"1,5\" y=\"2\" w=\"1\" h=\"10000\"/>"
                  "<GUI hidden=\"false\"><Geometry x=\"400\" y=\"300\" w=\"50\" h=\"60\"/></GUI>") +
          knobElement("n", "<Gui hidden=\"false\"/>"),
      " scaleFactor=\"2\"");
  // The reader is kept in the test because the scale factor is asked of it after the load.
  XMLSerializer reader;
  std::vector<Zimble*> editors;
  ZimbleGroupPtr b = reader.loadText(text, instance.get(), &editors, "t");
  ASSERT_TRUE(b);
  EXPECT_EQ(reader.scaleFactor(), 2.0);
  Zimble* k = b->findZimble("k");
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->getViewRects().size(), 2u);
  // Positions are divided by the scale factor: 400 / 2 = 200 and 300 / 2 = 150. Sizes are not
  // divided, and here the width 0.5 and the height 20000 both come out as 0.
  EXPECT_EQ(k->getViewRects()[0], WindowRect(200, 150, 0, 0));
  // The decimal comma in "1,5" is read as 1.5, which gives 0.75 after scaling. The width 1 and the
  // height 10000 are kept as they stand.
  EXPECT_EQ(k->getViewRects()[1], WindowRect(0.75f, 1, 1, 10000));
  EXPECT_EQ(k->getGUIRect(), WindowRect(400, 300, 50, 60));  // editor windows are not scaled
  ASSERT_EQ(editors.size(), 1u);                             // "n" has no Geometry
  EXPECT_EQ(editors[0], k);
}

TEST_F(BoardReader, TakenIdsAreMappedForLaterReferences) {
  // This module already holds the id "k" in the same instance, which forces the reader to give the
  // file's "k" another one.
  Knob& live = knob(*root, "Live", "k");
  const std::string text = board(
      "<ZimbleGroup id=\"root2\">" + knobElement("k") + knobElement("m") +
          "<Link producerId=\"k\" producerChannel=\"0\" listenerId=\"m\" listenerChannel=\"0\"/>"
          "</ZimbleGroup>",
      "",
      "<ParameterLink producerId=\"k\" producerParamId=\"0\" listenerId=\"m\" "
      "listenerParamId=\"0\"/>");
  XMLSerializer reader;
  ZimbleGroupPtr b = reader.loadText(text, instance.get(), nullptr, "t");
  ASSERT_TRUE(b);
  ASSERT_EQ(reader.idMap().count("k"), 1u);
  // The map leads from the id in the file to the id given on reading. The links below must have
  // gone through it, or they would reach the live module instead.
  const std::string fresh = reader.idMap().at("k");
  EXPECT_EQ(fresh.rfind("UID_", 0), 0u);
  auto* inner = dynamic_cast<ZimbleGroup*>(b->findZimble("root2"));
  ASSERT_NE(inner, nullptr);
  ASSERT_EQ(inner->getLinks().size(), 1u);
  EXPECT_EQ(inner->getLinks()[0].producerId, fresh);
  std::vector<ParameterLink> links;
  Zimble::findByUID(fresh)->getLinks(links);
  EXPECT_EQ(links.size(), 1u);
  // The vector is not cleared between the two calls, so the check rests on getLinks adding to it:
  // 1 link from the copy plus 0 from the live module.
  live.getLinks(links);
  EXPECT_EQ(links.size(), 1u);  // the live module got none
}

// The members of a file that lists them out of UID order, nested group and cables included,
// are walked in UID order once the board is read, as when they join one by one.
TEST_F(BoardReader, MembersListedOutOfUidOrderAreWalkedInUidOrder) {
  const auto link = [](const std::string& from, const std::string& to) {
    return "<Link producerId=\"" + from + "\" producerChannel=\"0\" listenerId=\"" + to +
           "\" listenerChannel=\"0\"/>";
  };
  // Both levels are out of order on purpose: the root lists m5, m1, g, m9, m0 and the group lists
  // n3, n1, n2. The cables run from higher to lower ids as well as the other way.
  const std::string text = board(
      knobElement("m5") + knobElement("m1") + "<ZimbleGroup id=\"g\">" + knobElement("n3") +
      knobElement("n1") + knobElement("n2") + link("n3", "n1") + "</ZimbleGroup>" +
      knobElement("m9") + knobElement("m0") + link("m9", "m1") + link("m5", "m9"));
  ZimbleGroup* b = loadText(text);
  ASSERT_NE(b, nullptr);
  std::vector<std::string> started;
  Knob::startLog = &started;
  b->start();
  // startLog points at a local vector and must be reset before that vector goes away, or a later
  // start would write through a dangling pointer.
  Knob::startLog = nullptr;
  // The group "g" sorts before the "m" ids, so its knobs start first, in their own order. The
  // group itself leaves no entry, since knobs write the log.
  EXPECT_EQ(started, (std::vector<std::string>{"n1", "n2", "n3", "m0", "m1", "m5", "m9"}));
  // The cable n3 to n1 belongs to the nested group and is not counted here.
  EXPECT_EQ(b->getLinks().size(), 2u);
  // Later joins take their places among those read.
  Knob& late = knob(*b, "Late", "m4");
  ASSERT_EQ(b->findZimble("m4"), &late);
  // Without this the seven entries of the first start would stay in front of the eight expected
  // now.
  started.clear();
  Knob::startLog = &started;
  b->start();
  Knob::startLog = nullptr;
  EXPECT_EQ(started, (std::vector<std::string>{"n1", "n2", "n3", "m0", "m1", "m4", "m5", "m9"}));
}

TEST_F(BoardReader, LinksLogWhatIsMissingAndPlaceholdersKeepParameterLinks) {
  // The capture has to exist before the load, since the messages are written while the text is
  // read.
  testenv::CapturedLog log;
  const std::string text = board(
      knobElement("k") +
          "<Zimble id=\"u\" type=\"com.korvane.Gone\"><ChannelConfig numSampleIn=\"1\" "
          "numDiscIn=\"2\"/></Zimble>"
          "<Link producerId=\"x\" producerChannel=\"0\" listenerId=\"k\" listenerChannel=\"0\"/>"
          "<Link producerId=\"x\" producerChannel=\"0\" listenerId=\"y\" listenerChannel=\"0\"/>",
      "",
      "<ParameterLink producerId=\"k\" producerParamId=\"0\" listenerId=\"u\" "
      "listenerParamId=\"12\"/>");
  ZimbleGroup* b = loadText(text);
  ASSERT_NE(b, nullptr);
  const std::string lines = log.text();
  EXPECT_NE(lines.find("can't find link producer : x"), std::string::npos);
  // Both ends of a link are looked up even when the first is missing: "y" appears only in the
  // second link, whose producer "x" is unknown too. The first link must name "x" alone, as its
  // listener "k" exists.
  EXPECT_NE(lines.find("can't find link listener : y"), std::string::npos);
  EXPECT_EQ(lines.find("can't find link listener : k"), std::string::npos);
  auto* u = dynamic_cast<UnknownZimble*>(b->findZimble("u"));
  ASSERT_NE(u, nullptr);
  // The ports of a placeholder come from the ChannelConfig element, here numDiscIn="2".
  EXPECT_EQ(u->portCount(kSideInput, PortKind::Discrete), 2u);
  // The element of "u" declares no parameters. Number 12 exists because the parameter link names
  // it, which gives the link something to hold on to until the next save.
  EXPECT_NE(u->getParameter(12), nullptr);
  const std::string saved = saveText(b);
  EXPECT_NE(saved.find("<Zimble id=\"u\" type=\"com.korvane.Gone\""), std::string::npos);
  EXPECT_NE(saved.find("numSampleIn=\"1\""), std::string::npos);
  EXPECT_NE(saved.find("<ParameterLink producerId=\"k\" producerParamId=\"0\" listenerId=\"u\" "
                       "listenerParamId=\"12\"/>"),
            std::string::npos);
}

TEST_F(BoardReader, ParameterLinkBeforeTheGroupIsDropped) {
  testenv::CapturedLog log;
  // Elements are handled in file order, so at this point neither "k" nor "m" has been built. The
  // link is logged and dropped, and the load still succeeds.
  const std::string text =
      "<BoardLayout><ParameterLink producerId=\"k\" producerParamId=\"0\" listenerId=\"m\" "
      "listenerParamId=\"0\"/><ZimbleGroup id=\"root\">" +
      knobElement("k") + knobElement("m") + "</ZimbleGroup></BoardLayout>";
  ASSERT_NE(loadText(text), nullptr);
  EXPECT_NE(log.text().find("Cannot find either the producer or the listener of this paramlink"),
            std::string::npos);
}

TEST_F(BoardReader, PlaceholderKeepsMIDIFeedbackPairs) {
  auto port = [](const std::string& id) {
    return "<Zimble id=\"" + id + "\" type=\"com.korvane.test.MidiPort\"/>";
  };
  const std::string text = board(port("a") + port("b") + port("out") +
                                     "<Zimble id=\"dev\" type=\"com.korvane.MidiOutput_Gone\" "
                                     "displayName=\"Synth\"/>",
                                 "",
                                 "<MIDIFeedback source=\"a\" destination=\"dev\"/>"
                                 "<MIDIFeedback source=\"b\" destination=\"dev\"/>"
                                 "<MIDIFeedback source=\"a\" destination=\"out\"/>");
  ZimbleGroup* b = loadText(text);
  ASSERT_NE(b, nullptr);
  auto* dev = dynamic_cast<UnknownZimble*>(b->findZimble("dev"));
  ASSERT_NE(dev, nullptr);
  std::string kept;
  ASSERT_TRUE(dev->getKeptValue("MIDIFeedback", kept));
  // The pairs are kept as one flat list of source and destination in file order: a to dev, then b
  // to dev. The pair a to out is absent because "out" is a real device and holds its source
  // itself.
  EXPECT_EQ(kept, "a,dev,b,dev");
  const std::string saved = saveText(b);
  auto* out = dynamic_cast<FakeMIDIDevice*>(b->findZimble("out"));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->sources, std::vector<std::string>{"a"});
  // Device pairs first (child "a"), then the placeholder's kept pairs.
  EXPECT_NE(saved.find("\t<MIDIFeedback source=\"a\" destination=\"out\"/>\r\n"
                       "\t<MIDIFeedback source=\"a\" destination=\"dev\"/>\r\n"
                       "\t<MIDIFeedback source=\"b\" destination=\"dev\"/>\r\n"),
            std::string::npos)
      << saved;
}

TEST_F(BoardReader, OfflineOnlyInWholeBoardMode) {
  ASSERT_NE(loadText(board("", " offline=\"true\"")), nullptr);
  EXPECT_TRUE(instance->isOffline());
  // The value is compared by exact case: "TRUE" does not count as true, and the load turns off the
  // flag that the load before it had set.
  ASSERT_NE(loadText(board("", " offline=\"TRUE\"")), nullptr);
  EXPECT_FALSE(instance->isOffline());
  instance->setOffline(true);
  XMLSerializer reader;
  // Outside whole-board mode the reader must leave the instance alone, so the true set by hand has
  // to survive the load.
  reader.setWholeBoard(false);
  ZimbleGroupPtr b = reader.loadText(board(""), instance.get(), nullptr, "t");
  EXPECT_TRUE(instance->isOffline());
  instance->setOffline(false);
}

TEST_F(BoardReader, MissingMediaAsksOnceAndNoStopsTheSearch) {
  const std::string pool =
      "<MediaPool><MediaEntry filename=\"/nonexistent/zimble/a.wav\"/>"
      "<MediaEntry filename=\"C:\\\\gone\\\\b.wav\"/></MediaPool>";
  // Two files are missing but a single question is asked; answering no ends the search before any
  // file dialog opens.
  ui.answerYes = false;
  ASSERT_NE(loadText("<BoardLayout>" + pool + "<ZimbleGroup id=\"r\"/></BoardLayout>"), nullptr);
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_TRUE(ui.dialogs.empty());
  loaded.clear();
  ui.answerYes = true;
  ASSERT_NE(loadText("<BoardLayout>" + pool + "<ZimbleGroup id=\"r\"/></BoardLayout>"), nullptr);
  // The count runs on from the first load: 1 + 1 = 2. The yes given once covers both files, and
  // each then gets its own dialog.
  EXPECT_EQ(ui.questions.size(), 2u);
  ASSERT_EQ(ui.dialogs.size(), 2u);
  EXPECT_EQ(ui.dialogs[0], "Locate media file: a.wav");
  // The title shows the bare file name, cut at backslashes as well as at forward slashes.
  EXPECT_EQ(ui.dialogs[1], "Locate media file: b.wav");
}

TEST_F(BoardReader, MissingDeviceBecomesPlaceholderWhenNeverSubstituting) {
  const std::string device =
      "<Zimble id=\"m\" type=\"com.korvane.MidiInput_7\" displayName=\"Keys\">"
      "<CustomData name=\"DeviceName\">USB Keys</CustomData></Zimble>";
  writeRegistryInt(settingsRoot, MIDI_neverSubstituteDevice, 1);
  testenv::CapturedLog log;
  ZimbleGroup* b = loadText(board(device));
  // The setting is put back straight after the load and before the first assertion, so a failed
  // assertion cannot leave it on for later tests.
  writeRegistryInt(settingsRoot, MIDI_neverSubstituteDevice, 0);
  ASSERT_NE(b, nullptr);
  auto* m = dynamic_cast<UnknownZimble*>(b->findZimble("m"));
  ASSERT_NE(m, nullptr);
  // The placeholder reports the device name from CustomData as its type name, while a save still
  // writes the type attribute from the file, as the last check shows.
  EXPECT_EQ(m->getTypeName(), "USB Keys");
  EXPECT_NE(log.text().find("buildZimble nothing found for name: USB Keys"), std::string::npos);
  EXPECT_NE(log.text().find("Never substitute is on, creating an unknown for: Keys"),
            std::string::npos);
  EXPECT_NE(saveText(b).find("type=\"com.korvane.MidiInput_7\""), std::string::npos);
}

class SelectionReader : public BoardFilesTest {};

TEST_F(SelectionReader, PastedCopiesLinkToEachOther) {
  Knob& a = knob(*root, "A");
  Knob& b = knob(*root, "B");
  Knob& outside = knob(*root, "Out");
  // The cable lies within the selection; the parameter link below leaves it, as "Out" is not
  // selected.
  ASSERT_TRUE(root->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
  ASSERT_TRUE(ParameterPool::instance()->link(a.level, outside.level, nullptr, true));
  std::ostringstream stream;
  XMLSerializer writer;
  ASSERT_TRUE(writer.saveSelection({&a, &b}, root->getLinks(), stream));
  const std::string text = stream.str();
  // Equal positions from both ends mean the element does not occur twice; the link read back
  // further down shows that it is there.
  EXPECT_EQ(text.find("ParameterLink"), text.rfind("ParameterLink"));  // written once

  XMLSerializer reader;
  Zimble* last = nullptr;
  ASSERT_TRUE(reader.loadSelection(text, root, instance.get(), nullptr, false, &last, false));
  // The originals still hold their ids, so each pasted module got a new one, found under its old
  // id.
  const std::string copyA = reader.idMap().at(a.getUID());
  const std::string copyB = reader.idMap().at(b.getUID());
  EXPECT_EQ(last->getUID(), copyB);
  EXPECT_TRUE(root->hasLink(ZimbleLink(copyA, 0, copyB, 0)));
  EXPECT_FALSE(root->hasLink(ZimbleLink(copyA, 0, b.getUID(), 0)));
  std::vector<ParameterLink> links;
  Zimble::findByUID(copyA)->getLinks(links);
  ASSERT_EQ(links.size(), 1u);
  // "Out" was not copied, so the copy's link leads to the live module: the leading end moved to
  // the copy and the following end stayed.
  EXPECT_EQ(links[0].follower, outside.level);
}

// A link between two selected modules is held by both (the start's own links and the pool's links
// of the follower), and a link into the selection by the pool alone: each is written once.
TEST_F(SelectionReader, EachParameterLinkOfTheSelectionWrittenOnce) {
  Knob& a = knob(*root, "A");
  Knob& b = knob(*root, "B");
  Knob& outside = knob(*root, "Out");
  ASSERT_TRUE(ParameterPool::instance()->link(a.level, b.level, nullptr, true));
  ASSERT_TRUE(ParameterPool::instance()->link(outside.level, b.level, nullptr, true));
  std::ostringstream stream;
  XMLSerializer writer;
  ASSERT_TRUE(writer.saveSelection({&a, &b}, root->getLinks(), stream));
  const std::string text = stream.str();
  std::vector<std::string> producers;
  for (size_t at = text.find("<ParameterLink"); at != std::string::npos;
       at = text.find("<ParameterLink", at + 1)) {
    const size_t end = text.find('>', at);
    // Each entry is the whole opening tag, so two entries differ as soon as their producers do.
    producers.push_back(text.substr(at, end - at));
  }
  // Two links are expected, a to b and outside to b. Writing a to b from both of its holders would
  // give three.
  ASSERT_EQ(producers.size(), 2u) << text;
  EXPECT_NE(producers[0], producers[1]);
}

TEST_F(SelectionReader, FirstOnlyAndLinksOfTheSourceGroup) {
  ZimbleGroup& g = group(*root, {.audioIn = 1});
  Knob& a = knob(g, "A");
  Knob& b = knob(g, "B");
  // Inside a group, its own id as producer means its input, so this cable has one end that is not
  // part of the selection.
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, a.getUID(), 0), true));
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
  std::ostringstream stream;
  XMLSerializer writer;
  ASSERT_TRUE(writer.saveSelection({&a, &b}, g.getLinks(), stream));
  {
    XMLSerializer reader;
    Zimble* last = nullptr;
    // Two modules were saved, but the last argument asks for the first alone, so the root grows by
    // one.
    const size_t before = root->getChildren().size();
    ASSERT_TRUE(
        reader.loadSelection(stream.str(), root, instance.get(), nullptr, false, &last, true));
    EXPECT_EQ(root->getChildren().size(), before + 1);
  }
  XMLSerializer reader;
  // Counted after the first paste, so the difference belongs to the second one.
  const size_t linksBefore = root->getLinks().size();
  ASSERT_TRUE(
      reader.loadSelection(stream.str(), root, instance.get(), nullptr, false, nullptr, false));
  // Pasted elsewhere, the cable from g's own input is dropped; the one between the copies stays.
  EXPECT_EQ(root->getLinks().size(), linksBefore + 1);
}

TEST_F(SelectionReader, VoiceCopiesHideEditorsAndRepeatLinks) {
  ZimbleGroup& g = group(*root, {.audioIn = 1});
  Knob& a = knob(g, "A");
  ASSERT_TRUE(g.linkZimbles(ZimbleLink(g.getUID(), 0, a.getUID(), 0), true));
  std::ostringstream stream;
  XMLSerializer writer;
  ASSERT_TRUE(writer.saveSelectionGroup(&g, stream, true));
  const std::string text = stream.str();
  EXPECT_EQ(text.find("hidden=\"false\""), std::string::npos);
  const std::string link = "<Link producerId=\"" + g.getUID() + "\"";
  EXPECT_NE(text.find("\t\t" + link), std::string::npos);
  // The cable into the group is written inside the group with two tabs and again behind it with
  // one. The line break in front is needed here, because a single tab alone would also match the
  // deeper line.
  EXPECT_NE(text.find("\r\n\t" + link), std::string::npos);
}

}  // namespace
}  // namespace korvane::filetest
