// The "rec" badge of a recording module on a real board: the query the program installs at
// start-up (every DataRecorder) shows it on the MIDI file recorder's body while a take runs,
// and not before the start nor after the end.

#include "board/recorder_badge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules/midi/midi_file_recorder.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

class RecorderBadgeTest : public BoardCommandTest {
 protected:
  void TearDown() override {
    setRecorderQuery({});
    BoardCommandTest::TearDown();
  }
  static bool showsRec(Body* body) {
    std::vector<Body::Badge> badges;
    body->collectBadges(badges);
    return std::any_of(badges.begin(), badges.end(),
                       [](const Body::Badge& b) { return b.text == "rec"; });
  }
};

TEST_F(RecorderBadgeTest, TheRecordersBodyShowsRecWhileATakeRuns) {
  installDataRecorderBadges();  // as the program does at start-up
  auto* recorder = new MIDIFileRecorder;
  recorder->setName("Recorder");
  ASSERT_TRUE(recorder->init(instance.get(), root->getDSPInfo()));
  root->addZimble(recorder);
  Body* body = createBodies(&scene(), recorder, 100.0, 20.0, BoardPoint{10, 10});
  Knob& other = shownKnob("knob", 200, 10);
  std::vector<Body*> knobBodies;
  scene().bodiesOf(&other, knobBodies);
  ASSERT_EQ(knobBodies.size(), 1u);

  EXPECT_FALSE(showsRec(body));
  Parameter* file = recorder->getParameter(MIDIFileRecorder::kFile);
  file->setValue(std::string("/proc/self/unused.mid"));
  recorder->fireParameterUpdate(file, true);
  Parameter* recording = recorder->getParameter(MIDIFileRecorder::kRecording);
  recording->setValue(true);
  recorder->fireParameterUpdate(recording, true);
  EXPECT_TRUE(showsRec(body));
  EXPECT_FALSE(showsRec(knobBodies[0]));  // not a recorder
  recorder->executeCommand(MIDIFileRecorder::kEndCommand, "");
  EXPECT_FALSE(showsRec(body));
}

}  // namespace
}  // namespace korvane::boardtest
