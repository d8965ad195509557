// Failures the board files report instead of hiding, and damaged input they survive.

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "files/board_format.h"
#include "files/kept_element_zimble.h"
#include "files/xml_text.h"
#include "model/virtual_parameter.h"
#include "runtime/state_block.h"
#include "runtime/user_paths.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/guarded_allocations.h"

namespace korvane::filetest {
namespace {

class BoardFaults : public BoardFilesTest {
 protected:
  ZimbleGroup* smallBoard() {
    auto* r = new ZimbleGroup(nullptr);
    r->init(instance.get(), dsp());
    r->setName("R");
    r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Knob& a = knob(*r, "A");
    Knob& b = knob(*r, "B");
    a.addPreset(false, false);
    EXPECT_TRUE(r->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
    return r;
  }
  // The Presets element of the first module of a saved board.
  static std::string presetsElement(const std::string& text) {
    const size_t start = text.find("<Presets ");
    const size_t end = text.find("</Presets>", start);
    return text.substr(start, end + 10 - start);
  }
  // Loads a one-module board whose Presets element is replaced.
  Knob* loadWithPresets(const std::string& element) {
    loaded.clear();
    const std::string text =
        "<BoardLayout><ZimbleGroup id=\"r\"><Zimble id=\"k\" type=\"com.korvane.test.Knob\">" +
        element + "</Zimble></ZimbleGroup></BoardLayout>";
    ZimbleGroup* board = loadText(text);
    return board ? dynamic_cast<Knob*>(board->findZimble("k")) : nullptr;
  }
};

TEST_F(BoardFaults, WriteFailuresAreReported) {
  ZimbleGroup* r = smallBoard();
  XMLSerializer writer;
  {
    testenv::CapturedLog log;
    EXPECT_FALSE(writer.save(r, "/dev/full", instance.get(), false));
    EXPECT_NE(log.text().find("filestream is not good (disk full?) /dev/full"), std::string::npos);
  }
  EXPECT_FALSE(writer.save(r, "/nonexistent-folder/board.zimble", instance.get(), false));
  EXPECT_EQ(ui.errors.size(), 2u);
  testenv::TempDir dir;
  EXPECT_TRUE(writer.save(r, dir / "board.zimble", instance.get(), false));
  delete r;
}

TEST_F(BoardFaults, SelectionWritesReportStreamFailure) {
  ZimbleGroup* r = smallBoard();
  std::ofstream full("/dev/full");
  XMLSerializer writer;
  Zimble* a = r->findZimble(r->getLinks()[0].producerId);
  EXPECT_FALSE(writer.saveSingleSelection(a, full));
  std::ostringstream fine;
  EXPECT_TRUE(writer.saveSelection({a}, r->getLinks(), fine));
  EXPECT_NE(fine.str().find("parentGroup=\"" + r->getUID() + "\""), std::string::npos);
  delete r;
}

TEST_F(BoardFaults, IdentifiersWithMarkupAreEscapedAndReadBack) {
  auto* r = new ZimbleGroup(nullptr);
  r->init(instance.get(), dsp());
  r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  knob(*r, "A", "a\"b&<c>");
  knob(*r, "B", "plain");
  ASSERT_TRUE(r->linkZimbles(ZimbleLink("a\"b&<c>", 0, "plain", 0), true));
  const std::string text = saveText(r);
  delete r;
  EXPECT_NE(text.find("id=\"a&quot;b&amp;&lt;c&gt;\""), std::string::npos);
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  EXPECT_NE(board->findZimble("a\"b&<c>"), nullptr);
  ASSERT_EQ(board->getLinks().size(), 1u);
  EXPECT_EQ(board->getLinks()[0].producerId, "a\"b&<c>");
}

TEST_F(BoardFaults, DamagedPresetBlocksLeavePresetsAlone) {
  ZimbleGroup* r = smallBoard();
  const std::string good = presetsElement(saveText(r));
  delete r;
  ASSERT_FALSE(good.empty());
  // The good block loads.
  Knob* k = loadWithPresets(good);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k->getPresets().size(), 1u);

  std::vector<uint8_t> junk(64, 0x5a);
  std::string junkText;
  const int64_t junkSum = base64Encode(junk.data(), junk.size(), junkText);
  const size_t sizeAt = good.find("uSize=\"") + 7;
  const std::string size = good.substr(sizeAt, good.find('"', sizeAt) - sizeAt);
  const size_t sumAt = good.find("checkSum=\"") + 10;
  const std::string sum = good.substr(sumAt, good.find('"', sumAt) - sumAt);
  const size_t dataAt = good.find('>') + 1;
  const std::string data = good.substr(dataAt, good.find('<', dataAt) - dataAt);
  std::string flipped = data;
  flipped[4] = flipped[4] == 'A' ? 'B' : 'A';
  struct Case {
    std::string element;
    std::string logged;
  } cases[] = {
      {"<Presets uSize=\"4294967295\" checkSum=\"" + sum + "\">" + data + "</Presets>", "refused"},
      {"<Presets uSize=\"" + size + "\" checkSum=\"" + sum + "\">" + flipped + "</Presets>",
       "Presets checksum mismatch for k"},
      {"<Presets uSize=\"" + size + "\" checkSum=\"" + std::to_string(junkSum) + "\">" + junkText +
           "</Presets>",
       "cannot be uncompressed"},
      {"<Presets uSize=\"" + std::to_string(std::stoul(size) + 7) + "\" checkSum=\"" + sum + "\">" +
           data + "</Presets>",
       "cannot be uncompressed"},
  };
  for (const Case& c : cases) {
    testenv::CapturedLog log;
    Knob* m = loadWithPresets(c.element);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->getPresets().empty()) << c.element;
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.element;
  }
}

TEST_F(BoardFaults, NegativeChecksumReadsBack) {
  // A block with many high bytes has a negative byte sum; it is written with "-" and accepted.
  ZimbleGroup* r = smallBoard();
  Knob* a = dynamic_cast<Knob*>(r->findZimble(r->getLinks()[0].producerId));
  std::string noise;
  for (int i = 0; i < 3000; ++i) noise += char(0x80 + (i * 37) % 127);
  a->setPresetAttribute(0, "Noise", noise);
  const std::string element = presetsElement(saveText(r));
  delete r;
  ASSERT_NE(element.find("checkSum=\"-"), std::string::npos);
  Knob* k = loadWithPresets(element);
  ASSERT_NE(k, nullptr);
  ASSERT_EQ(k->getPresets().size(), 1u);
  EXPECT_EQ(k->getPresets()[0]->attributes.at("Noise"), noise);
}

TEST_F(BoardFaults, CacheNeedsTheSameBlockAndReplacesPresetsOnAHit) {
  ZimbleGroup* r = smallBoard();
  const std::string good = presetsElement(saveText(r));
  delete r;
  TiXmlDocument doc;
  doc.Parse(good.c_str());
  TiXmlElement* element = doc.FirstChildElement("Presets");
  ASSERT_NE(element, nullptr);
  Knob k;
  ASSERT_TRUE(k.init(instance.get(), dsp()));
  PresetSerializer presets;
  presets.setUseCache(true);
  presets.loadPresetsFromStreamCompressed(element, &k);
  EXPECT_EQ(PresetCache::instance().size(), 1u);
  presets.loadPresetsFromStreamCompressed(element, &k);  // a hit: replaces, never appends
  EXPECT_EQ(k.getPresets().size(), 1u);
  const CachedPresetBlock* block = nullptr;
  {
    const std::string data = elementText(element);
    const uint32_t uSize = readUnsignedInt(element->Attribute("uSize"));
    const int64_t sum = readSignedInt64(element->Attribute("checkSum"));
    block = PresetCache::instance().find(kKnobType, uSize, sum, data);
    EXPECT_NE(block, nullptr);
    // Same type, size and sum with other bytes is no hit.
    EXPECT_EQ(PresetCache::instance().find(kKnobType, uSize, sum, data + "A"), nullptr);
  }
}

TEST_F(BoardFaults, AdapterSettingsOutOfRangeAreRefused) {
  const std::string inner = "<ZimbleGroup id=\"in\"/>";
  const struct {
    std::string element;
    std::string logged;
  } cases[] = {
      {"<DSPAdapter id=\"d\" sampleRateMultiplier=\"0.001\">" + inner + "</DSPAdapter>",
       "sampleRateMultiplier 0.001 refused"},
      {"<DSPAdapter id=\"d\" sampleRateMultiplier=\"-2\">" + inner + "</DSPAdapter>", "refused"},
      {"<PolyphonyAdapter id=\"p\" polyphony=\"0\">" + inner + "</PolyphonyAdapter>",
       "polyphony 0 refused"},
      {"<PolyphonyAdapter id=\"p\">" + inner + "</PolyphonyAdapter>", "polyphony 0 refused"},
  };
  for (const auto& c : cases) {
    testenv::CapturedLog log;
    bool incomplete = false;
    ZimbleGroup* board =
        loadText("<BoardLayout><ZimbleGroup id=\"r\">" + c.element + "</ZimbleGroup></BoardLayout>",
                 &incomplete);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->getChildren().empty()) << c.element;
    EXPECT_TRUE(incomplete);
    EXPECT_NE(log.text().find(c.logged), std::string::npos) << c.element;
  }
}

// A damaged board naming one export id twice: the first export stays, the second is refused
// and told, and nothing of it is left behind (the sanitizer's leak check sees the rest).
TEST_F(BoardFaults, AnExportIdUsedTwiceKeepsTheFirst) {
  const std::string text =
      "<BoardLayout><ZimbleGroup id=\"r\"><Zimble id=\"k\" type=\"com.korvane.test.Knob\"/>"
      "<VirtualParameter id=\"3\" source=\"k\" param=\"0\" displayName=\"First\"/>"
      "<VirtualParameter id=\"3\" source=\"k\" param=\"0\" displayName=\"Second\"/>"
      "</ZimbleGroup></BoardLayout>";
  testenv::CapturedLog log;
  bool incomplete = false;
  ZimbleGroup* board = loadText(text, &incomplete);
  ASSERT_NE(board, nullptr);
  EXPECT_TRUE(incomplete);
  EXPECT_NE(log.text().find("exported parameter id 3 used twice"), std::string::npos);
  VirtualParameter* kept = board->getExport(3);
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->getName(), "First");
  std::vector<Parameter*> standIns;
  board->findZimble("k")->getVirtualParameters(0, standIns);
  EXPECT_EQ(standIns, std::vector<Parameter*>{kept});
}

TEST_F(BoardFaults, AdaptersAreKeptAsDataAndSavedBackUnchanged) {
  const std::string text =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
      "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\r\n"
      "\t<ZimbleGroup id=\"r\" displayName=\"R\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\r\n"
      "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\r\n"
      "\t\t<DSPAdapter id=\"d\" processingMode=\"process\" displayName=\"Fast &amp; loud\" "
      "bufferSize=\"128\" sampleRate=\"88200\" sampleRateMultiplier=\"2\" fftWindowSize=\"1024\" "
      "fftOverlap=\"4\" resamplingAlgorithm=\"default\">\r\n"
      "\t\t\t<ZimbleGroup id=\"inner\" displayName=\"I\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\r\n"
      "\t\t\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\r\n"
      "\t\t\t\t<Channel index=\"0\" name=\"In\" direction=\"input\" type=\"samples\"/>\r\n"
      "\t\t\t\t<Channel index=\"0\" name=\"Out\" direction=\"output\" type=\"samples\"/>\r\n"
      "\t\t\t\t<Parameter id=\"-2\" userMin=\"0\" userMax=\"2\" lockedForRandom=\"false\" "
      "mutationFactor=\"0.1\"></Parameter>\r\n"
      "\t\t\t</ZimbleGroup>\r\n"
      "\t\t</DSPAdapter>\r\n"
      "\t\t<Zimble id=\"k\" type=\"com.korvane.test.Knob\" displayName=\"K\" "
      "processingMode=\"process\">\r\n"
      "\t\t\t<ChannelConfig numSampleIn=\"1\" numSampleOut=\"1\" numMidiIn=\"1\" "
      "numMidiOut=\"1\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" "
      "numDiscIn=\"0\" numDiscOut=\"0\"/>\r\n"
      "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"true\">\r\n"
      "\t\t\t\t<Geometry x=\"0\" y=\"0\" w=\"0\" h=\"0\"/>\r\n"
      "\t\t\t</Gui>\r\n"
      "\t\t</Zimble>\r\n"
      "\t\t<Link producerId=\"d\" producerChannel=\"0\" listenerId=\"k\" "
      "listenerChannel=\"0\"/>\r\n"
      "\t</ZimbleGroup>\r\n"
      "</BoardLayout>\r\n";
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  auto* kept = dynamic_cast<KeptElementZimble*>(board->findZimble("d"));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(board->getLinks().size(), 1u);
  const std::string saved = saveText(board);
  const size_t from = text.find("\t\t<DSPAdapter"), to = text.find("\t\t<Zimble id=\"k\"");
  EXPECT_NE(saved.find(text.substr(from, to - from)), std::string::npos) << saved;
  EXPECT_NE(saved.find(text.substr(text.find("\t\t<Link"))
                           .substr(0, text.substr(text.find("\t\t<Link")).find("\r\n"))),
            std::string::npos);
}

TEST_F(BoardFaults, OSCServersAreKeptNotContacted) {
  ZimbleGroup* r = smallBoard();
  const std::string a = r->getLinks()[0].producerId;
  delete r;
  const std::string text = "<BoardLayout><ZimbleGroup id=\"r\"><Zimble id=\"" + a +
                           "\" type=\"com.korvane.test.Knob\"/></ZimbleGroup>"
                           "<OSCServer name=\"Far\" ipAddress=\"203.0.113.9\" portNumber=\"9\">"
                           "<OSCExport zimbleID=\"" +
                           a + "\"/></OSCServer></BoardLayout>";
  testenv::CapturedLog log;
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  EXPECT_NE(log.text().find("OSC server \"Far\" (203.0.113.9:9) kept with the board"),
            std::string::npos);
  const std::string saved = saveText(board);
  EXPECT_NE(saved.find("\t<OSCServer name=\"Far\" ipAddress=\"203.0.113.9\" portNumber=\"9\">\r\n"
                       "\t\t<OSCExport zimbleID=\"" +
                       a + "\"/>\r\n\t</OSCServer>\r\n"),
            std::string::npos);
}

TEST_F(BoardFaults, DamagedSelectionTextsReportFailure) {
  ZimbleGroup* r = smallBoard();
  Zimble* a = r->findZimble(r->getLinks()[0].producerId);
  std::ostringstream stream;
  XMLSerializer writer;
  ASSERT_TRUE(writer.saveSingleSelection(a, stream));
  const std::string good = stream.str();
  const std::string texts[] = {"", "not xml", good.substr(0, good.size() / 2),
                               good + "trailing text", "<?xml version=\"1.0\"?><Other/>"};
  for (const std::string& text : texts) {
    XMLSerializer reader;
    Zimble* last = nullptr;
    const size_t before = r->getChildren().size();
    EXPECT_FALSE(reader.loadSelection(text, r, instance.get(), nullptr, false, &last, false))
        << text;
    EXPECT_LE(r->getChildren().size(), before + 1);
  }
  XMLSerializer reader;
  Zimble* last = nullptr;
  EXPECT_TRUE(reader.loadSelection(good, r, instance.get(), nullptr, false, &last, false));
  ASSERT_NE(last, nullptr);
  EXPECT_NE(last->getUID(), a->getUID());  // a fresh id next to the original
  delete r;
}

TEST_F(BoardFaults, TruncatedAndMalformedBoardsGivePartialBoards) {
  ZimbleGroup* r = smallBoard();
  const std::string text = saveText(r);
  delete r;
  for (size_t cut = 0; cut < text.size(); cut += 97) {
    testenv::CapturedLog log;
    bool incomplete = false;
    ZimbleGroup* board = loadText(text.substr(0, cut), &incomplete);
    EXPECT_TRUE(incomplete) << cut;
    EXPECT_NE(log.text().find("E:0x"), std::string::npos) << cut;
    if (board != nullptr) saveText(board);
    loaded.clear();
  }
  bool incomplete = false;
  EXPECT_EQ(loadText("<BoardLayout><Other/></BoardLayout>", &incomplete), nullptr);
  EXPECT_TRUE(incomplete);
  EXPECT_EQ(loadText("<Wrong/>", &incomplete), nullptr);
}

// A UTF-8 document (declared so, or by its byte order mark) whose text ends inside a multi-byte
// sequence: TinyXML steps over a sequence from its lead byte, so each reader must keep those
// steps inside the text. Every allocation of the reads ends at an unreadable page, so a step past
// the text faults. Boards read from text and from a file, and selections, each report the damage.
TEST_F(BoardFaults, TextsEndingInsideAMultiByteSequenceAreDamage) {
  const std::string declarations[] = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n",
                                      "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n"};
  const std::string starts[] = {
      "<BoardLayout><ZimbleGroup id=\"r\"><Zimble id=\"k\" displayName=\"",  // attribute value
      "<BoardLayout><ZimbleGroup id=\"r\"><Zimble id=\"k\">",                // element text
      "<BoardLayout><ZimbleGroup id=\"r\"><",                                // element name
      "<BoardLayout><ZimbleGroup id=\"r\"/></BoardLayout> ",                 // after the root
  };
  const std::string ends[] = {"\xC3", "\xE2", "\xE2\x82", "\xF0", "\xF0\x9F\x8E"};
  testenv::TempDir dir;
  const std::string path = dir / "damaged.zimble";
  testenv::CapturedLog quiet;
  const unsigned long guardedBefore = testenv::GuardedAllocations::made();
  for (const std::string& declaration : declarations) {
    for (const std::string& start : starts) {
      for (const std::string& end : ends) {
        // Spaces after the declaration make the text and its terminator a multiple of 16 bytes,
        // which ends right at the unreadable page.
        std::string text = declaration + start + end;
        text.insert(declaration.size(), (16 - (text.size() + 1) % 16) % 16, ' ');
        SCOPED_TRACE(::testing::PrintToString(text));
        std::ofstream(path, std::ios::binary) << text;
        bool incomplete = false;
        bool fromFileIncomplete = false;
        bool pasted = true;
        ZimbleGroup group(nullptr);
        group.init(instance.get(), dsp());
        {
          testenv::GuardedAllocations guarded;
          loadText(text, &incomplete);
          XMLSerializer fromFile;
          fromFile.load(path, instance.get(), nullptr);
          fromFileIncomplete = fromFile.isIncomplete();
          XMLSerializer selection;
          Zimble* last = nullptr;
          pasted = selection.loadSelection(text, &group, instance.get(), nullptr, false, &last,
                                           false);
          loaded.clear();
        }
        EXPECT_TRUE(incomplete);
        EXPECT_TRUE(fromFileIncomplete);
        EXPECT_FALSE(pasted);
      }
    }
  }
  EXPECT_GT(testenv::GuardedAllocations::made(), guardedBefore);
}

TEST(BoardFormat, NumbersAndTexts) {
  EXPECT_EQ(formatGeneral(1000000.0), "1e+06");
  EXPECT_EQ(formatGeneral(0.25), "0.25");
  EXPECT_EQ(formatGeneral(1e-5), "1e-05");
  EXPECT_EQ(formatGeneral(123456.0), "123456");
  EXPECT_EQ(formatGeneral(2.0), "2");
  EXPECT_EQ(escaped("A&B <\"x\">"), "A&amp;B &lt;&quot;x&quot;&gt;");
  EXPECT_EQ(escaped("&amp;"), "&amp;amp;");
  EXPECT_EQ(escaped("'\t\xe9"), "'\t\xe9");
  // A raw CR would be read as a line end, raw white space in attribute values as blanks.
  EXPECT_EQ(escaped("a\r\nb\tc"), "a&#13;\nb\tc");
  EXPECT_EQ(escapedAttribute("a\r\nb\tc<\""), "a&#13;&#10;b&#9;c&lt;&quot;");
  EXPECT_EQ(escapedAttribute("'\xe9"), "'\xe9");
  EXPECT_EQ(escaped(""), "");
  EXPECT_EQ(processingModeFromText("bypass"), 2);
  EXPECT_EQ(processingModeFromText("passthrough"), 2);
  EXPECT_EQ(processingModeFromText("mute"), 1);
  EXPECT_EQ(processingModeFromText("Mute"), 0);
  EXPECT_EQ(processingModeFromText("process "), 0);
  EXPECT_STREQ(processingModeText(5), "");
  EXPECT_EQ(controlTypeText(7), nullptr);
  EXPECT_STREQ(controlTypeText(19), "dragnumber");
  EXPECT_EQ(controlTypeFromText("knob"), 13);
  EXPECT_EQ(controlTypeFromText("Knob"), 0);
  EXPECT_EQ(readSignedInt(" 12ab"), 12);
  EXPECT_EQ(readSignedInt("ab"), 0);
  EXPECT_EQ(readSignedInt("-2"), -2);
  EXPECT_EQ(readSignedInt64("-5000000000"), -5000000000LL);
}

TEST(PresetFolders, UserPresetsLieInTheFolderTheShellSeeds) {
  testenv::TempDir documents;
  testenv::ScopedEnv env;
  env.set("XDG_DOCUMENTS_DIR", documents.str());
  std::string folder = "left over";
  presetsFolder(folder);
  EXPECT_EQ(folder, documents.str() + "/Korvane/Zimble/presets");
  EXPECT_EQ(folder, programUserFolder() + "/presets");
  // The user folder is one of the folders files named from outside may lie in.
  const std::vector<std::string> folders = defaultUserFolders();
  EXPECT_NE(std::find(folders.begin(), folders.end(), programUserFolder()), folders.end());
}

TEST(PresetTypes, Matching) {
  EXPECT_TRUE(PresetSerializer::typesMatch("com.korvane.Mixer", "com.korvane.MonoMixer8"));
  EXPECT_FALSE(PresetSerializer::typesMatch("com.korvane.MonoMixer8", "com.korvane.Mixer"));
  EXPECT_TRUE(PresetSerializer::typesMatch("com.korvane.ValueList", "com.korvane.ValueList2"));
  EXPECT_TRUE(PresetSerializer::typesMatch("com.korvane.ValueList2", "com.korvane.ValueList"));
  EXPECT_TRUE(PresetSerializer::typesMatch("com.korvane.BasicAudioBuffer2_4",
                                           "com.korvane.BasicAudioBuffer2Ex_8"));
  EXPECT_FALSE(
      PresetSerializer::typesMatch("com.korvane.IndexedValueList", "com.korvane.ValueList"));
}

}  // namespace
}  // namespace korvane::filetest
