// Board files opened and saved through the document: a file in the program's own form comes back
// byte for byte on its first save, and a save of a board opened from a save is byte-identical.

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/state_block.h"
#include "tests/files/document_test_support.h"
#include "tests/support/comma_locale.h"

namespace korvane::filetest {
namespace {

std::string withCRLF(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

std::string tabs(int level) { return std::string(size_t(level), '\t'); }

std::string parameterLine(int level, int id, const char* min, const char* max, bool locked,
                          const char* mutation, const std::string& value) {
  return tabs(level) + "<Parameter id=\"" + std::to_string(id) + "\" userMin=\"" + min +
         "\" userMax=\"" + max + "\" lockedForRandom=\"" + (locked ? "true" : "false") +
         "\" mutationFactor=\"" + mutation + "\">" + value + "</Parameter>\n";
}

// The built-in parameters of a group.
std::string groupParameters(int level) {
  return parameterLine(level, -11, "0", "1", false, "0.1", "0") +
         parameterLine(level, -10, "0", "1", false, "0.1", "0") +
         parameterLine(level, -9, "0", "0", false, "0.1", "1.0") +
         parameterLine(level, -7, "0", "1", false, "0.1", "1") +
         parameterLine(level, -5, "0", "0", false, "0.1", "0.0") +
         parameterLine(level, -2, "0", "2", false, "0.1", "0.0");
}

// A board file (LF here) whose root group "main" holds members, followed by rootTail.
std::string boardText(const std::string& members, const std::string& rootTail = "") {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\n"
         "\t<MediaPool>\n\t</MediaPool>\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n"
         "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n" +
         groupParameters(2) + members + "\t</ZimbleGroup>\n" + rootTail + "</BoardLayout>\n";
}

// A knob element at level 2 (attribute values and texts as the file holds them).
struct KnobElement {
  explicit KnobElement(std::string uid) : id(std::move(uid)) {}
  std::string id;
  std::string name = "K";
  std::string geometry = "x=\"400\" y=\"300\" w=\"120\" h=\"60\"";
  std::string presets;   // a "Presets" line, or nothing
  std::string level = "0.500000";
  std::string preset = "0.0";
  const char* lastPreset = "0";  // the range of the preset number
  std::string label = "a&amp;b";
  std::string customData;  // "CustomData" lines
};

std::string knobText(const KnobElement& k) {
  return "\t\t<Zimble id=\"" + k.id + "\" type=\"com.korvane.test.Knob\" displayName=\"" + k.name +
         "\" processingMode=\"process\">\n"
         "\t\t\t<Geometry " +
         k.geometry +
         "/>\n"
         "\t\t\t<ChannelConfig numSampleIn=\"1\" numSampleOut=\"1\" numMidiIn=\"1\" "
         "numMidiOut=\"1\" numFreqIn=\"0\" numFreqOut=\"0\" numMagIn=\"0\" numMagOut=\"0\" "
         "numDiscIn=\"0\" numDiscOut=\"0\"/>\n"
         "\t\t\t<Gui state=\"normal\" hidden=\"true\" generic=\"true\">\n"
         "\t\t\t\t<Geometry x=\"10\" y=\"20\" w=\"300\" h=\"200\"/>\n"
         "\t\t\t</Gui>\n" +
         k.presets + parameterLine(3, -9, "0", "0", false, "0.1", "1.0") +
         parameterLine(3, -7, "0", "1", false, "0.1", "1") +
         parameterLine(3, -5, "0", k.lastPreset, false, "0.1", k.preset) +
         parameterLine(3, -2, "0", "2", false, "0.1", "0.0") +
         parameterLine(3, 0, "0", "10", false, "0.1", k.level) +
         parameterLine(3, 1, "0", "16", false, "0.1", "3") +
         parameterLine(3, 2, "0", "1", false, "0.1", "1") +
         parameterLine(3, 3, "0", "0", true, "0", k.label) + k.customData + "\t\t</Zimble>\n";
}

// One preset of the knob in a preset document; level is the value text of "Level".
std::string knobPreset(const char* name, const std::string& level) {
  return std::string("\t<Preset id=\"0\" name=\"") + name + "\" readonly=\"no\">\n" +
         parameterLine(2, -7, "0", "1", false, "0.1", "1") +
         parameterLine(2, -2, "0", "2", false, "0.1", "0.0") +
         parameterLine(2, 0, "0", "10", false, "0.1", level) +
         parameterLine(2, 1, "0", "16", false, "0.1", "3") +
         parameterLine(2, 2, "0", "1", false, "0.1", "1") +
         parameterLine(2, 3, "0", "0", true, "0", "a&amp;b") + "\t</Preset>\n";
}

// The "Presets" line of a knob whose preset document holds presets: the document with LF line
// ends padded with zero bytes to its CR LF size, deflated, in base64 beside its byte sum.
std::string presetsLine(const std::string& presets) {
  std::string document =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
      "<ZimblePresets xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xsi:noNamespaceSchemaLocation='ZimblePresets.xsd' type=\"com.korvane.test.Knob\">\n" +
      presets + "</ZimblePresets>";
  const size_t size = document.size() + size_t(std::count(document.begin(), document.end(), '\n'));
  document.resize(size, '\0');
  std::vector<uint8_t> compressed;
  EXPECT_TRUE(compressBytes(reinterpret_cast<const uint8_t*>(document.data()), size, compressed));
  std::string text;
  const int64_t sum = base64Encode(compressed.data(), compressed.size(), text);
  return "\t\t\t<Presets uSize=\"" + std::to_string(size) + "\" checkSum=\"" +
         std::to_string(sum) + "\">" + text + "</Presets>\n";
}

std::string cableLine(const std::string& from, const std::string& to) {
  return "\t\t<Link producerId=\"" + from + "\" producerChannel=\"0\" listenerId=\"" + to +
         "\" listenerChannel=\"0\"/>\n";
}

std::string oscServer(const char* name, const char* address, const char* port,
                      const std::vector<std::string>& exports) {
  std::string text = std::string("\t<OSCServer name=\"") + name + "\" ipAddress=\"" + address +
                     "\" portNumber=\"" + port + "\">\n";
  for (const std::string& e : exports) text += "\t\t<OSCExport zimbleID=\"" + e + "\"/>\n";
  return text + "\t</OSCServer>\n";
}

class BoardResave : public DocumentTest {
 protected:
  // Opens the file (LF text written with CR LF) through the document and saves it; then opens
  // the save and saves again. Gives the first save; the second must equal it.
  std::string resave(const std::string& name, const std::string& lf) {
    const std::string file = dir / (name + ".zimble");
    const std::string first = dir / (name + ".first.zimble");
    const std::string second = dir / (name + ".second.zimble");
    writeAll(file, withCRLF(lf));
    EXPECT_TRUE(doc->open(file, nullptr));
    EXPECT_TRUE(doc->save(first, nullptr, false, false, true, false));
    EXPECT_TRUE(doc->open(first, nullptr));
    EXPECT_TRUE(doc->save(second, nullptr, false, false, true, false));
    const std::string saved = readAll(first);
    EXPECT_EQ(readAll(second), saved);
    return saved;
  }
};

TEST_F(BoardResave, FirstSaveKeepsTheFileAndTheNextSaveIsIdentical) {
  struct Case {
    const char* name;
    std::string file;
  };
  KnobElement presets("k1");
  presets.presets = presetsLine(knobPreset("Soft", "2.0") + knobPreset("Loud", "7.250000") +
                                knobPreset("Fine", "1234.567890"));
  presets.level = "2.0";
  presets.lastPreset = "2";
  KnobElement colour("k1");
  colour.customData =
      "\t\t\t<CustomData name=\"CustomBodyColour\">1.000000;0.500000;0.000000;1.000000"
      "</CustomData>\n";
  // Identifiers, names and texts holding line breaks and tabs, and cables between them.
  KnobElement lineBreak("a&#10;b");
  lineBreak.name = "two&#10;lines&#9;tab";
  lineBreak.label = "x&#13;\ny";
  KnobElement carriageReturn("c&#13;d");
  carriageReturn.name = "&quot;quoted&quot; &amp; &lt;tagged&gt;";
  KnobElement tab("e&#9;f");
  tab.label = "first\nsecond\n\tindented";
  KnobElement distant("k2");
  distant.geometry = "x=\"3.4e+38\" y=\"-3.4e+38\" w=\"120\" h=\"60\"";
  const std::string knobs =
      knobText(KnobElement("k1")) + knobText(distant) + knobText(KnobElement("k3"));
  const Case cases[] = {
      {"preset-values", boardText(knobText(presets))},
      {"colour", boardText(knobText(colour))},
      {"control-characters",
       boardText(knobText(lineBreak) + knobText(carriageReturn) + knobText(tab) +
                 cableLine("a&#10;b", "c&#13;d") + cableLine("c&#13;d", "e&#9;f"))},
      // Kept OSC servers sharing a name (one of them twice with the same host), exports in
      // the file's order.
      {"osc-servers", boardText(knobs, oscServer("Desk", "10.0.0.1", "9000", {"k3", "k1"}) +
                                           oscServer("Desk", "10.0.0.2", "9000", {"k1"}) +
                                           oscServer("Desk", "10.0.0.1", "9000", {"k2"}) +
                                           oscServer("Stage", "10.0.0.3", "7000", {"k2", "k3"}))},
  };
  // File formats never follow the locale: the whole table runs under one with a decimal comma.
  testenv::CommaLocale comma;
  if (!comma.active() && std::getenv("CI") != nullptr) {
    ADD_FAILURE() << "no locale with a decimal comma (tools/deps generates de_DE.UTF-8)";
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resave(c.name, c.file), withCRLF(c.file));
  }
  // The colour was really read (and the attribute written anew from it).
  writeAll(dir / "colour.zimble", withCRLF(boardText(knobText(colour))));
  ASSERT_TRUE(doc->open(dir / "colour.zimble", nullptr));
  Zimble* k = board().findZimble("k1");
  ASSERT_NE(k, nullptr);
  ASSERT_TRUE(k->hasCustomBodyColour());
  EXPECT_FLOAT_EQ(k->getCustomBodyColour()[1], 0.5f);
  EXPECT_FALSE(k->hasAttribute("CustomBodyColour"));
}

TEST_F(BoardResave, UnreadableValuesAreSavedAsWhatWasRead) {
  struct Case {
    const char* name;
    std::string file;
    std::string firstSave;  // the file as the first save gives it back
    const char* logged;
  };
  KnobElement beyond("k1");
  beyond.geometry = "x=\"1e+39\" y=\"-4e+38\" w=\"120\" h=\"60\"";
  KnobElement inRange("k1");
  inRange.geometry = "x=\"0\" y=\"0\" w=\"120\" h=\"60\"";
  // Older saves wrote preset values with 6 significant digits.
  KnobElement sixDigits("k1");
  sixDigits.presets = presetsLine(knobPreset("Soft", "2") + knobPreset("Loud", "7.25"));
  sixDigits.level = "2.0";
  sixDigits.lastPreset = "1";
  KnobElement storage("k1");
  storage.presets = presetsLine(knobPreset("Soft", "2.0") + knobPreset("Loud", "7.250000"));
  storage.level = "2.0";
  storage.lastPreset = "1";
  // A raw line break in an identifier reads as LF and goes back as a reference.
  const std::string rawBreak = knobText(KnobElement("r\nb"));
  const std::string referenced = knobText(KnobElement("r&#10;b"));
  const Case cases[] = {
      {"beyond-float", boardText(knobText(beyond)), boardText(knobText(inRange)),
       "XML setparams x KStringToDouble"},
      {"six-digit-presets", boardText(knobText(sixDigits)), boardText(knobText(storage)), nullptr},
      {"raw-break", boardText(rawBreak), boardText(referenced), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::CapturedLog log;
    const std::string saved = resave(c.name, c.file);
    EXPECT_EQ(saved, withCRLF(c.firstSave));
    EXPECT_EQ(saved.find("inf"), std::string::npos);
    if (c.logged != nullptr) {
      EXPECT_NE(log.text().find(c.logged), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace korvane::filetest
