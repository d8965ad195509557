// Polyphonic and rate-adapter groups through an installed adapter factory: read with their
// settings and inner group, written back unchanged.

#include <gtest/gtest.h>

#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {
namespace {

// Feeds a hand-written board text through the reader with a fake adapter factory installed, and
// checks what reaches the adapters and what is written back. The reader passes the inner group and
// settings to FakeAdapters, which wraps them in a fake module; the writer later gets them back
// through the module's interface getters. The fakes process no sound, so the test covers the file
// format alone. The fixture owns the factory and must uninstall it before it is destroyed.
class FakePolyphony : public Zimble, public PolyphonyAdapterModule {
 public:
  FakePolyphony(ZimbleGroup* voice, int64_t voices) : voice_(voice), voices_(voices) {}
  void process() override {}
  bool getRetrigger() const override { return retrigger_; }
  int32_t getNoteProtection() const override { return protection_; }
  int32_t getStealingPriority() const override { return stealing_; }
  uint64_t getPolyphony() const override { return uint64_t(voices_); }
  void setRetrigger(bool on) override { retrigger_ = on; }
  void setNoteProtection(int32_t v) override { protection_ = v; }
  void setStealingPriority(int32_t v) override { stealing_ = v; }
  ZimbleGroup* getFirstVoice() override { return voice_.get(); }

 private:
  ZimbleGroupPtr voice_;
  int64_t voices_;
  bool retrigger_ = false;
  int32_t protection_ = 0, stealing_ = 0;
};

class FakeRateAdapter : public Zimble, public RateAdapterModule {
 public:
  // Copies the fields out of config instead of keeping the pointer, so the module does not depend
  // on how long the caller's object lives. Both rate and FFT size are converted to whole numbers.
  FakeRateAdapter(ZimbleGroup* inner, DSPInfo* config, double multiplier)
      : inner_(inner), multiplier_(multiplier) {
    config_.sampleRate = uint32_t(config->sampleRate);
    config_.bufferSize = config->bufferSize;
    config_.fftSize = uint32_t(config->fftSize);
    config_.fftOverlap = config->fftOverlap;
  }
  void process() override {}
  InnerConfig getInnerConfig() const override { return config_; }
  // A multiplier of exactly 1.0 counts as not using one; 2.0 and any other value count as using
  // it.
  bool usesSampleRateMultiplier() const override { return multiplier_ != 1.0; }
  double getSampleRateMultiplier() const override { return multiplier_; }
  ZimbleGroup* getInnerGroup() override { return inner_.get(); }

 private:
  ZimbleGroupPtr inner_;
  InnerConfig config_;
  double multiplier_;
};

class FakeAdapters : public AdapterFactory {
 public:
  Zimble* newPolyphonyAdapter(ZimbleContext*, ZimbleGroup* inner, int64_t polyphony) override {
    return new FakePolyphony(inner, polyphony);
  }
  Zimble* newRateAdapter(ZimbleContext*, ZimbleGroup* inner, DSPInfo* config, bool,
                         double multiplier) override {
    // Recorded so the test can see the settings the reader worked out, apart from what the module
    // later reports to the writer.
    lastBlock = config->bufferSize;
    lastRate = config->sampleRate;
    return new FakeRateAdapter(inner, config, multiplier);
  }
  uint32_t lastBlock = 0;
  double lastRate = 0;
};

class BoardAdapters : public BoardFilesTest {
 protected:
  // The factory is installed by address and lives in the fixture, so the pointer is valid just as
  // long as the fixture is.
  void SetUp() override {
    BoardFilesTest::SetUp();
    setAdapterFactory(&adapters);
  }
  // Boards that were read are released first, then the factory pointer is cleared before the
  // member it points to goes away.
  void TearDown() override {
    loaded.clear();
    setAdapterFactory(nullptr);
    BoardFilesTest::TearDown();
  }
  FakeAdapters adapters;
};

TEST_F(BoardAdapters, ReadWithSettingsAndWrittenBack) {
  auto* r = new ZimbleGroup(nullptr);
  r->init(instance.get(), dsp());
  r->setUID("r");
  r->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Saving an empty root supplies a valid document frame, into which the adapter elements are
  // inserted.
  const std::string original = saveText(r);
  delete r;
  const std::string inner =
      "\t\t\t<ZimbleGroup id=\"%s\" displayName=\"V\" zoom=\"1\" processingMode=\"process\" "
      "version=\"1.0\">\r\n"
      "\t\t\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\r\n";
  // Fills in the id and leaves the group element open; the caller appends the closing tag.
  auto group = [&](const std::string& id) {
    std::string text = inner;
    text.replace(text.find("%s"), 2, id);
    return text;
  };
  // The first save of a read board settles the inner groups' built-in parameters; the second
  // save must then equal the first.
  const std::string elements =
      "\t\t<PolyphonyAdapter id=\"p\" displayName=\"Poly\" processingMode=\"mute\" "
      "retrigger=\"true\" noteProtection=\"lowest\" stealingPriority=\"oldest\" "
      "polyphony=\"8\">\r\n" +
      group("voice") + "\t\t\t</ZimbleGroup>\r\n\t\t</PolyphonyAdapter>\r\n" +
      "\t\t<DSPAdapter id=\"s\" processingMode=\"process\" displayName=\"Fast\" bufferSize=\"1\" "
      "sampleRate=\"1\" sampleRateMultiplier=\"2\" fftWindowSize=\"1\" fftOverlap=\"1\" "
      "resamplingAlgorithm=\"default\">\r\n" +
      group("fast") + "\t\t\t</ZimbleGroup>\r\n\t\t</DSPAdapter>\r\n";
  std::string text = original;
  // The pattern spans the root's closing tag and the document's, so the elements become the root's
  // last children, not part of a nested group.
  text.insert(text.find("\t</ZimbleGroup>\r\n</BoardLayout>"), elements);
  ZimbleGroup* board = loadText(text);
  ASSERT_NE(board, nullptr);
  auto* poly = dynamic_cast<FakePolyphony*>(board->findZimble("p"));
  ASSERT_NE(poly, nullptr);
  EXPECT_TRUE(poly->getRetrigger());
  // The words in the file map to numbers: "lowest" is read as 2, and "oldest" below as 3.
  EXPECT_EQ(poly->getNoteProtection(), 2);
  EXPECT_EQ(poly->getStealingPriority(), 3);
  EXPECT_EQ(poly->getPolyphony(), 8u);
  EXPECT_EQ(poly->getMode(), kModeMute);
  // The file says bufferSize 1 and sampleRate 1, but with a multiplier of 2 those are passed over:
  // the reader derives 2 * kGroupBlock and 2 * 44100 = 88200 from the outer settings.
  EXPECT_EQ(adapters.lastBlock, 2 * korvane::testing::kGroupBlock);
  EXPECT_EQ(adapters.lastRate, 88200.0);
  const std::string first = saveText(board);
  EXPECT_NE(first.find("polyphony=\"8\">\r\n\t\t\t<ZimbleGroup id=\"voice\""), std::string::npos);
  // The writer puts out the derived values, not the 1s that were read; 128 is twice a block of 64.
  EXPECT_NE(first.find("bufferSize=\"128\" sampleRate=\"88200\" sampleRateMultiplier=\"2\" "),
            std::string::npos)
      << first;
  // Releases the ids "p", "s", "voice" and "fast", so the second read can take them over unchanged
  // and the texts can match.
  loaded.clear();
  ZimbleGroup* again = loadText(first);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(saveText(again), first);
}

}  // namespace
}  // namespace korvane::filetest
