// Documents nested far deeper than any real board (a damaged or hostile file) are read without
// running out of stack: what lies too deep is refused, the rest is built and marked incomplete.

#include <tinyxml.h>

#include <algorithm>
#include <string>

#include "files/xml_text.h"
#include "tests/files/document_test_support.h"

namespace korvane::filetest {
namespace {

constexpr int kLevels = 100000;

struct Nesting {
  const char* name;
  const char* open;   // "%d" stands for the level
  const char* close;
};

const Nesting kNestings[] = {
    {"groups", "<ZimbleGroup id=\"g%d\">", "</ZimbleGroup>"},
    {"polyphonic groups",
     "<PolyphonyAdapter id=\"p%d\" polyphony=\"1\"><ZimbleGroup id=\"v%d\">",
     "</ZimbleGroup></PolyphonyAdapter>"},
    {"rate-adapter groups", "<DSPAdapter id=\"d%d\"><ZimbleGroup id=\"r%d\">",
     "</ZimbleGroup></DSPAdapter>"},
    {"elements inside a module",
     "<Zimble id=\"deep%d\" type=\"com.korvane.test.Knob\"><Unknown>", "</Unknown></Zimble>"},
};

std::string level(const char* pattern, int n) {
  std::string out;
  const std::string number = std::to_string(n);
  for (const char* c = pattern; *c != 0; ++c) {
    if (c[0] == '%' && c[1] == 'd') {
      out += number;
      ++c;
    } else {
      out += *c;
    }
  }
  return out;
}

// The nesting kLevels deep, each level with a sibling knob after it.
std::string deepTree(const Nesting& nesting) {
  std::string text;
  for (int n = 0; n < kLevels; ++n) text += level(nesting.open, n);
  for (int n = kLevels - 1; n >= 0; --n) text += level(nesting.close, n);
  return text;
}

std::string knobElement(const std::string& id) {
  return "<Zimble id=\"" + id + "\" type=\"com.korvane.test.Knob\"/>";
}

// A board whose root holds a knob, the deep tree and another knob.
std::string deepBoard(const Nesting& nesting) {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<BoardLayout>\r\n"
         "<ZimbleGroup id=\"main\">" +
         knobElement("before") + deepTree(nesting) + knobElement("after") +
         "</ZimbleGroup>\r\n</BoardLayout>\r\n";
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class BoardDepth : public DocumentTest {};

TEST_F(BoardDepth, DeepNestingIsRefusedAndTheRestOfTheBoardOpens) {
  for (const Nesting& nesting : kNestings) {
    SCOPED_TRACE(nesting.name);
    const std::string text = deepBoard(nesting);
    const std::string path = dir / "deep.zimble";
    writeAll(path, text);
    testenv::CapturedLog log;
    // Damaged: opened untitled with what could be built.
    EXPECT_FALSE(doc->open(path, nullptr));
    EXPECT_EQ(doc->getFilePath(), "Untitled");
    EXPECT_NE(board().findZimble("before"), nullptr);
    EXPECT_NE(board().findZimble("after"), nullptr);
    EXPECT_NE(log.text().find("nested deeper than"), std::string::npos);
    EXPECT_EQ(readAll(path), text);

    const std::string saved = dir / "saved.zimble";
    ASSERT_TRUE(doc->save(saved, nullptr, false, false, true, false));
    const std::string written = readAll(saved);
    EXPECT_LT(written.size(), text.size() / 10);
    EXPECT_LE(count(written, "<ZimbleGroup "), size_t(XMLSerializer::kMaxGroupDepth));
    // The saved board opens whole and comes back the same.
    ASSERT_TRUE(doc->open(saved, nullptr));
    ASSERT_TRUE(doc->save(dir / "again.zimble", nullptr, false, false, true, false));
    EXPECT_EQ(readAll(dir / "again.zimble"), written);
  }
}

TEST_F(BoardDepth, GroupsDownToTheLimitAreBuilt) {
  // Root and a chain of groups: kMaxGroupDepth levels in all open whole, one more is refused.
  for (int depth : {XMLSerializer::kMaxGroupDepth, XMLSerializer::kMaxGroupDepth + 1}) {
    SCOPED_TRACE(depth);
    std::string text = "<BoardLayout><ZimbleGroup id=\"main\">";
    for (int n = 1; n < depth; ++n) text += "<ZimbleGroup id=\"g" + std::to_string(n) + "\">";
    for (int n = 1; n < depth; ++n) text += "</ZimbleGroup>";
    text += "</ZimbleGroup></BoardLayout>";
    writeAll(dir / "chain.zimble", text);
    const bool whole = depth <= XMLSerializer::kMaxGroupDepth;
    EXPECT_EQ(doc->open(dir / "chain.zimble", nullptr), whole);
    int levels = 1;  // the root
    for (Zimble* g = Zimble::findByUID("g1"); g != nullptr;
         g = Zimble::findByUID("g" + std::to_string(levels))) {
      ++levels;
    }
    EXPECT_EQ(levels, std::min(depth, XMLSerializer::kMaxGroupDepth));
  }
}

TEST_F(BoardDepth, DeepSelectionsAndKeptElementsDoNotCrash) {
  for (const Nesting& nesting : kNestings) {
    SCOPED_TRACE(nesting.name);
    // Pasting a clipboard or undo text: refused as damaged, the board goes on.
    const std::string selection = "<?xml version=\"1.0\"?><ZimbleSelection>" +
                                  knobElement("pasted") + deepTree(nesting) +
                                  "</ZimbleSelection>";
    XMLSerializer paste;
    Zimble* last = nullptr;
    EXPECT_FALSE(paste.loadSelection(selection, &board(), instance.get(), nullptr, false, &last,
                                     false));
    // Without adapters, adapter elements are kept whole as data and written back.
    setAdapterFactory(nullptr);
    bool incomplete = false;
    ZimbleGroup* kept = loadText(deepBoard(nesting), &incomplete);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(incomplete);
    EXPECT_LT(saveText(kept).size(), deepBoard(nesting).size() / 10);
    loaded.clear();
  }
}

TEST(XMLDepth, ElementsBeyondTheDepthAreLeftOutWithWhatTheyHold) {
  auto nested = [](int depth, const std::string& inner) {
    std::string text;
    for (int n = 0; n < depth; ++n) text += "<e>";
    text += inner;
    for (int n = 0; n < depth; ++n) text += "</e>";
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    bool whole;
  };
  const Case cases[] = {
      {"at the limit", nested(kMaxElementDepth, "x"), true},
      {"one deeper", nested(kMaxElementDepth, "<deep a=\"1\"/>"), false},
      {"markup that does not nest",
       nested(kMaxElementDepth, "<!-- <e><e> --><![CDATA[<e><e>]]><?pi <e>?>"), true},
      {"quoted '>' in a value", nested(kMaxElementDepth - 1, "<q a=\"<e>\" b='>'/>"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TiXmlDocument document;
    std::string error;
    EXPECT_EQ(parseXMLText(document, c.text, &error), c.whole) << error;
    if (!c.whole) {
      EXPECT_NE(error.find("nested deeper than 256 levels"), std::string::npos) << error;
      // The rest of the document is there, the too-deep element is not.
      const TiXmlElement* e = document.FirstChildElement("e");
      int depth = 0;
      for (; e != nullptr; e = e->FirstChildElement("e")) ++depth;
      EXPECT_EQ(depth, kMaxElementDepth);
    }
  }
}

}  // namespace
}  // namespace korvane::filetest
