// Controller parameters of the MIDI device modules: an output device module
// sends its changed CC parameters once per block, and a feedback pair sends a
// linked parameter's changes back to the controller without echoing the
// controller's own moves.

#include <gtest/gtest.h>

#include "model/parameter_pool.h"
#include "tests/devices/midi_test_support.h"

namespace korvane::testing {
namespace {

class MIDIControllerTest : public MIDIDeviceTest {
 protected:
  void SetUp() override {
    MIDIDeviceTest::SetUp();
    auto inDriver = std::make_unique<MIDIDriver>(true, nullptr);
    port = inDriver.get();
    auto outDriver = std::make_unique<MIDIDriver>(false, sent.sink());
    back = outDriver.get();
    source = &make(std::move(inDriver), 0);
    destination = &make(std::move(outDriver), 1);
    fader = &add<Fader>();
    source->start();
    destination->start();
  }
  void TearDown() override {
    source->stop();
    destination->stop();
    MIDIDeviceTest::TearDown();
  }
  // One block; what the output port sent in it.
  std::vector<Bytes> block() {
    sent.messages.clear();
    cycle();
    flushOutput(back);
    return sent.messages;
  }
  void setCC(MIDIDevice& d, int32_t id, double v) {
    Parameter* p = d.getParameter(id);
    ASSERT_NE(p, nullptr);
    d.setParameterDouble(p, v);
    d.fireParameterUpdate(p, true);
  }
  void pair() {
    source->addFeedbackDestination(destination);
    destination->addFeedbackSource(source);
  }
  MIDIDriver* port = nullptr;
  MIDIDriver* back = nullptr;
  Sent sent;
  MIDIDevice* source = nullptr;
  MIDIDevice* destination = nullptr;
  Fader* fader = nullptr;
};

TEST_F(MIDIControllerTest, OutputParametersAreNamedPerChannelAndController) {
  Parameter* p = destination->getParameter(7);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->getName(), std::string("CC_007  Channel  1"));
  ASSERT_NE(destination->getParameter(2047), nullptr);
  EXPECT_EQ(destination->getParameter(2048), nullptr);
  // The input module's are the controller base's, with "Assume Channel 1".
  EXPECT_EQ(source->getParameter(2048)->getName(), std::string("Assume Channel 1"));
}

TEST_F(MIDIControllerTest, ChangedControllersAreSentInTheNextBlock) {
  struct Case {
    int32_t id;
    int32_t type;
    double value;
    std::vector<Bytes> expected;
  };
  const std::vector<Case> cases = {
      {7, 0, 1.0, {{0xB0, 7, 127}}},
      {7, 0, 0.5, {{0xB0, 7, 64}}},
      {130, 4, 0.5, {{0xB1, 2, 63}, {0xB1, 34, 127}}},
      {130, 4, 1.0, {{0xB1, 2, 127}, {0xB1, 34, 127}}},
      // No 14-bit partner above controller 95: the second byte is refused, never sent.
      {100, 4, 1.0, {{0xB0, 100, 127}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    destination->setCCType(c.id, c.type);
    setCC(*destination, c.id, c.value);
    EXPECT_EQ(block(), c.expected);
    EXPECT_TRUE(block().empty()) << "sent twice";
  }
  // Several changes within one block: one message with the last value, ids ascending.
  setCC(*destination, 9, 0.2);
  setCC(*destination, 3, 1.0);
  setCC(*destination, 9, 0.0);
  EXPECT_EQ(block(), (std::vector<Bytes>{{0xB0, 3, 127}, {0xB0, 9, 0}}));
}

TEST_F(MIDIControllerTest, ControllerValuesWaitWhileRenderingOffline) {
  setCC(*destination, 7, 1.0);
  instance->getDSPInfo()->offline.store(1);
  EXPECT_TRUE(block().empty());
  instance->getDSPInfo()->offline.store(0);
  EXPECT_TRUE(block().empty()) << "values taken while offline are dropped";
}

TEST_F(MIDIControllerTest, FeedbackSendsChangesFromElsewhereButNeverEchoes) {
  ASSERT_TRUE(
      ParameterPool::instance()->link(source->getParameter(7), fader->level, nullptr, true));
  fader->move(0.25);
  pair();
  // Making the pair sends the linked parameter's current value.
  EXPECT_EQ(block(), (std::vector<Bytes>{{0xB0, 7, 32}}));
  // A second identical destination changes nothing.
  source->addFeedbackDestination(destination);
  std::vector<MIDIDevice*> destinations;
  source->getFeedbackDestinations(destinations);
  EXPECT_EQ(destinations.size(), 1u);
  EXPECT_TRUE(source->isFeedbackDestination(destination));

  // Moved in its editor: the value goes back to the controller.
  fader->move(1.0);
  EXPECT_EQ(block(), (std::vector<Bytes>{{0xB0, 7, 127}}));
  // Moved by the controller: the fader follows, nothing is echoed.
  deliver(*port, {0xB0, 7, 0});
  EXPECT_TRUE(block().empty());
  EXPECT_DOUBLE_EQ(fader->value(), 0.0);

  // Undoing the pair removes the feedback link.
  source->removeFeedbackDestination(destination);
  destination->removeFeedbackSource(source);
  fader->move(0.5);
  EXPECT_TRUE(block().empty());
}

TEST_F(MIDIControllerTest, OnlyAbsoluteControllerLinksGetFeedback) {
  source->setCCType(20, kCCRelativeTwos);
  Fader& other = add<Fader>();
  pair();
  ParameterPool* pool = ParameterPool::instance();
  ASSERT_TRUE(pool->link(source->getParameter(20), fader->level, nullptr, true));
  ASSERT_TRUE(pool->link(source->getParameter(2048), other.level, nullptr, true));
  block();
  fader->move(1.0);
  other.move(1.0);
  EXPECT_TRUE(block().empty());
  // A 14-bit controller is absolute: its type goes to the destination with the link.
  source->setCCType(21, kCCAbsolute14);
  Fader& third = add<Fader>();
  third.move(1.0);
  ASSERT_TRUE(pool->link(source->getParameter(21), third.level, nullptr, true));
  EXPECT_EQ(destination->getCCType(21), kCCAbsolute14);
  EXPECT_EQ(block(), (std::vector<Bytes>{{0xB0, 21, 127}, {0xB0, 53, 127}}));
}

TEST_F(MIDIControllerTest, ReleasingEitherModuleUndoesThePair) {
  ASSERT_TRUE(
      ParameterPool::instance()->link(source->getParameter(7), fader->level, nullptr, true));
  pair();
  block();
  destination->release();
  std::vector<MIDIDevice*> list;
  source->getFeedbackDestinations(list);
  EXPECT_TRUE(list.empty());
  destination->getFeedbackSources(list);
  EXPECT_TRUE(list.empty());
  fader->move(1.0);
  EXPECT_TRUE(block().empty());
}

}  // namespace
}  // namespace korvane::testing
