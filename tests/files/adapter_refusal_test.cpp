// A board file whose rate-adapter or polyphonic group carries an unusable
// multiplier or voice count, read with the real adapter factory installed:
// that group is refused with an error line, the read is marked incomplete,
// and the rest of the board loads; opened as a document it is kept under no
// name a Save would overwrite.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "files/adapter_factory.h"
#include "tests/files/document_test_support.h"

namespace korvane::filetest {
namespace {

class AdapterRefusal : public DocumentTest {
 protected:
  void SetUp() override {
    DocumentTest::SetUp();  // installs the board file serializer and the adapter factory
    ASSERT_NE(adapterFactory(), nullptr);
  }
  void TearDown() override {
    loaded.clear();
    DocumentTest::TearDown();
  }
  // Root: knob "a", a rate adapter x2 "fast" and a polyphonic group of 4 voices "poly".
  std::string goodBoard() {
    auto r = std::make_unique<ZimbleGroup>(nullptr);
    r->init(instance.get(), dsp());
    knob(*r, "A", "a");
    std::unique_ptr<DSPInfo> config(DSPAdapter::makeInnerSettings(*dsp(), true, 2.0, true));
    add(*r, "fast",
        adapterFactory()->newRateAdapter(instance.get(), inner(1), config.get(), true, 2.0));
    add(*r, "poly", adapterFactory()->newPolyphonyAdapter(instance.get(), inner(2), 4));
    return saveText(r.get());
  }
  ZimbleGroup* inner(uint32_t audioOuts) {
    auto* g = new ZimbleGroup(nullptr);
    g->init(instance.get(), dsp());
    g->setChannels(1, audioOuts, 0, 0, 0, 0, 0, 0, 0, 0);
    return g;
  }
  void add(ZimbleGroup& r, const std::string& id, Zimble* adapter) {
    ASSERT_NE(adapter, nullptr) << id;
    adapter->setUID(id);
    EXPECT_TRUE(adapter->init(instance.get(), r.getDSPInfo()));
    r.addZimble(adapter);
    adapter->setGroup(&r);
  }
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST_F(AdapterRefusal, BadMultipliersAndVoiceCountsAreRefused) {
  const std::string good = goodBoard();
  {
    ZimbleGroup* board = loadText(good);
    ASSERT_NE(board, nullptr);
    ASSERT_NE(dynamic_cast<DSPAdapter*>(board->findZimble("fast")), nullptr);
    ASSERT_NE(dynamic_cast<PolyphonicZimble*>(board->findZimble("poly")), nullptr);
    loaded.clear();
  }
  struct Case {
    std::string attribute, value, refused;
  };
  // (A text that is no number at all reads as 1: a per-sample group, not a refusal.)
  const std::vector<Case> cases = {
      {"sampleRateMultiplier", "0", "fast"},
      {"sampleRateMultiplier", "-2", "fast"},
      {"sampleRateMultiplier", "1e999", "fast"},
      {"sampleRateMultiplier", "1e9", "fast"},
      {"sampleRateMultiplier", "0.001", "fast"},
      {"polyphony", "0", "poly"},
      {"polyphony", "-3", "poly"},
      {"polyphony", "1000000", "poly"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute + "=" + c.value);
    const std::string from =
        c.attribute == "polyphony" ? "polyphony=\"4\"" : "sampleRateMultiplier=\"2\"";
    const std::string bad = replaced(good, from, c.attribute + "=\"" + c.value + "\"");
    testenv::CapturedLog log;
    bool incomplete = false;
    ZimbleGroup* board = loadText(bad, &incomplete);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(incomplete);
    EXPECT_EQ(board->findZimble(c.refused), nullptr) << "an unusable group was built";
    EXPECT_NE(log.text().find("refused"), std::string::npos);
    // The rest of the board is there.
    EXPECT_NE(board->findZimble("a"), nullptr);
    EXPECT_NE(board->findZimble(c.refused == "fast" ? "poly" : "fast"), nullptr);
    loaded.clear();
  }
}

TEST_F(AdapterRefusal, RefusedInBareElementsToo) {
  const std::string inner = "<ZimbleGroup id=\"in\"/>";
  for (const std::string& element :
       {"<DSPAdapter id=\"d\" sampleRateMultiplier=\"0.001\">" + inner + "</DSPAdapter>",
        "<PolyphonyAdapter id=\"p\">" + inner + "</PolyphonyAdapter>"}) {
    SCOPED_TRACE(element);
    bool incomplete = false;
    ZimbleGroup* board =
        loadText("<BoardLayout><ZimbleGroup id=\"r\">" + element + "</ZimbleGroup></BoardLayout>",
                 &incomplete);
    ASSERT_NE(board, nullptr);
    EXPECT_TRUE(board->getChildren().empty());
    EXPECT_TRUE(incomplete);
    loaded.clear();
  }
}

TEST_F(AdapterRefusal, DamagedAdapterOpensAsUntitledWithoutTheGroup) {
  const std::string text = replaced(goodBoard(), "polyphony=\"4\"", "polyphony=\"0\"");
  const std::string path = dir / "bad.zimble";
  {
    std::ofstream file(path, std::ios::binary);
    file << text;
  }
  doc->open(path, nullptr);
  ASSERT_NE(doc->getMainGroup(), nullptr);
  EXPECT_EQ(doc->getMainGroup()->findZimble("poly"), nullptr);
  EXPECT_NE(doc->getMainGroup()->findZimble("fast"), nullptr);
  EXPECT_NE(doc->getMainGroup()->findZimble("a"), nullptr);
  EXPECT_NE(doc->getFilePath(), path);
}

}  // namespace
}  // namespace korvane::filetest
