// The dispatch queue's drain on the GUI thread: its ten kinds in posting order, the failure
// lines, the save rules, nested ticks and the path checks of records from other threads.

#include "app/dispatch_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "runtime/timebase.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

// Records every call as one text.
class RecordingTarget : public DispatchTarget, public DispatchMedia {
 public:
  // Both windows exist by default. A test switches them off to reach the path where a record finds
  // no window.
  bool mainWindow = true;
  bool boardWindow = true;
  // "Untitled" marks a document that was never saved and an empty text means there is no document.
  // The save rules tell the two apart.
  std::string path = "Untitled";
  std::vector<std::string> calls;
  // Runs inside togglePlay, after the call is recorded and the state flipped, so a test can act
  // while the queue is still in the middle of its drain.
  std::function<void()> duringToggle;
  bool playing = false;

  bool hasMainWindow() override { return mainWindow; }
  bool hasBoardWindow() override { return boardWindow; }
  void openFile(const std::string& p) override { calls.push_back("open " + p); }
  // The state really flips here, so the next play record of the same drain is judged against what
  // this one left behind.
  void togglePlay() override {
    calls.push_back("toggle");
    playing = !playing;
    if (duringToggle) duringToggle();
  }
  bool isPlaying() override { return playing; }
  void importLayout(const std::string& p) override { calls.push_back("import " + p); }
  std::string documentPath() override { return path; }
  void saveFile(const std::string& p, bool asCopy) override {
    calls.push_back(std::string(asCopy ? "copy " : "save ") + p);
  }
  void setOffline(bool on) override { calls.push_back(on ? "offline on" : "offline off"); }
  void hideAllWindows() override { calls.push_back("hide"); }
  void load(const std::string& p) override { calls.push_back("load " + p); }
  void unload(const std::string& p) override { calls.push_back("unload " + p); }
};

// One object serves as both target and media, so the calls of both interfaces land in a single
// list and their relative order can be compared.
class DispatchQueueTest : public ::testing::Test {
 protected:
  DispatchQueueTest() {
    queue.setTarget(&target);
    queue.setMedia(&target);
  }
  // The default value 0 matters for kind 3: it asks for no state, so the record toggles whether
  // the board is playing or not.
  void post(int32_t kind, const std::string& text = {}, int32_t value = 0) {
    queue.post(DispatchEvent::make(kind, text, value));
  }
  MainDispatchQueue queue;
  RecordingTarget target;
};

// Kinds 0 to 9 appear here by number. The mixed spellings of the extension (.zimble, .ZIMBLE,
// .Zimble) are accepted for boards.
TEST_F(DispatchQueueTest, RunsTheTenKindsInPostingOrderOnTheNextTick) {
  post(0, "/media/a.wav");
  post(1, "/media/a.wav");
  post(2, "/b/open.zimble");
  post(3);
  post(4, "/b/import.ZIMBLE");
  post(6, "/b/as.zimble");
  post(5, "/b/ignored.zimble");  // the document now has a path
  post(7, "/b/copy.Zimble");
  post(8, {}, 1);
  // 0x100 is not zero as a whole number but its low byte is 0, so this record switches offline
  // off.
  post(8, {}, 0x100);  // only the low byte counts
  // The value 77 has no effect: hiding the windows takes neither text nor value.
  post(9, {}, 77);
  post(3);
  // Set after the posts and before the tick, so the save of kind 5 must read the path when it is
  // run. That is why "/b/own.zimble" is expected and "/b/ignored.zimble" is not.
  target.path = "/b/own.zimble";
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(queue.pendingCount(), 12u);

  testenv::CapturedLog log;
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls,
            (std::vector<std::string>{
                "load /media/a.wav", "unload /media/a.wav", "open /b/open.zimble", "toggle",
                "import /b/import.ZIMBLE", "save /b/as.zimble", "save /b/own.zimble",
                "copy /b/copy.Zimble", "offline on", "offline off", "hide", "toggle"}));
  // Good records leave no log line. That includes the two plain toggles, unlike those that ask for
  // a state.
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(queue.pendingCount(), 0u);
}

// A play record that asks for a state toggles only when the board is not in it as the GUI thread
// comes to the record: records posted together take effect in their order, and the board ends
// in the state the last one asked for.
TEST_F(DispatchQueueTest, PlayRecordsAskingForAStateTakeEffectInTheirOrder) {
  constexpr int32_t on = DispatchEvent::kPlayOn;
  constexpr int32_t off = DispatchEvent::kPlayOff;
  struct Case {
    const char* what;
    bool playing;
    std::vector<int32_t> asked;
    std::vector<std::string> calls;
    bool playingAfter;
  };
  // Worked example, the last row: playing starts true, the first off toggles to false, the second
  // off finds the board stopped and is skipped, and on toggles back to true. Three records give
  // two toggles.
  const Case cases[] = {
      {"stop and play while playing", true, {off, on}, {"toggle", "toggle"}, true},
      {"play and stop while stopped", false, {on, off}, {"toggle", "toggle"}, false},
      {"play while playing", true, {on}, {}, true},
      {"stop while stopped", false, {off}, {}, false},
      {"stop twice, then play", true, {off, off, on}, {"toggle", "toggle"}, true},
  };
  for (const Case& c : cases) {
    target.calls.clear();
    target.playing = c.playing;
    // Posted together before a single tick on purpose. Judged at posting time, {off, on} while
    // playing would skip the on and leave the board stopped.
    for (const int32_t value : c.asked) post(3, {}, value);
    testenv::CapturedLog log;
    queue.onGuiIdle(0.0);
    EXPECT_EQ(target.calls, c.calls) << c.what;
    EXPECT_EQ(target.playing, c.playingAfter) << c.what;
    const std::string text = log.text();
    size_t lines = 0;
    // Each toggle that was asked for logs one line and a skipped record logs none, so the number
    // of lines must equal the number of calls. The search resumes one character past the last
    // match.
    for (size_t at = text.find("OSC play toggle"); at != std::string::npos;
         at = text.find("OSC play toggle", at + 1))
      ++lines;
    EXPECT_EQ(lines, c.calls.size()) << c.what;
  }
}

// The path is "Untitled" at first, so the record's text is the only possible file name. An empty
// text is passed over without a log line.
TEST_F(DispatchQueueTest, SaveOfANeverSavedDocumentUsesTheTextOrDoesNothing) {
  testenv::CapturedLog log;
  post(5);
  queue.onGuiIdle(0.0);
  EXPECT_TRUE(target.calls.empty());
  EXPECT_EQ(log.text(), "");

  post(5, "/b/new.zimble");
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls, std::vector<std::string>{"save /b/new.zimble"});

  // No document at all: nothing to save.
  target.calls.clear();
  target.path.clear();
  post(5, "/b/new.zimble");
  queue.onGuiIdle(0.0);
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(DispatchQueueTest, UnknownKindsAreLoggedAndTheRestStillRuns) {
  testenv::CapturedLog log;
  // 12 lies above the highest kind, 9, and -1 below the lowest. Neither may stop the toggle queued
  // behind them.
  post(12);
  post(-1);
  post(3);
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls, std::vector<std::string>{"toggle"});
  const std::string text = log.text();
  const size_t first = text.find("Unknown event!");
  // Must stop the test on failure: npos + 1 wraps to 0, and the next search would start again from
  // the beginning.
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(text.find("Unknown event!", first + 1), std::string::npos);
  EXPECT_NE(text.find("E:0x"), std::string::npos);
}

TEST_F(DispatchQueueTest, WithoutTheWindowsDocumentKindsLogAndTheOthersAreSilent) {
  target.mainWindow = false;
  target.boardWindow = false;
  // Kinds 2 to 7 need the document, so these six records give the six log lines counted below.
  for (int kind = 2; kind <= 7; ++kind) post(kind, "/b/x.zimble");
  {
    testenv::CapturedLog log;
    queue.onGuiIdle(0.0);
    const std::string text = log.text();
    size_t count = 0;
    for (size_t at = text.find("No instance? or no window?"); at != std::string::npos;
         at = text.find("No instance? or no window?", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, 6u);
  }
  // Offline and hide are dropped without a line when there are no windows, so neither shows up in
  // the log or in the calls.
  post(8, {}, 1);
  post(9);
  post(0, "/media/a.wav");  // the media pool needs no window
  testenv::CapturedLog log;
  queue.onGuiIdle(0.0);
  EXPECT_EQ(log.text(), "");
  EXPECT_EQ(target.calls, std::vector<std::string>{"load /media/a.wav"});

  // No target installed at all behaves the same.
  queue.setTarget(nullptr);
  post(2, "/b/x.zimble");
  testenv::CapturedLog log2;
  queue.onGuiIdle(0.0);
  EXPECT_NE(log2.text().find("No instance? or no window?"), std::string::npos);
}

TEST_F(DispatchQueueTest, PathsFromOutsideMustBeSafe) {
  struct Case {
    int32_t kind;
    const char* path;
    bool accepted;
  };
  // Paths must be absolute and hold no ".." component. Board kinds also need the .zimble ending
  // with a name in front of it, so "/home/u/.zimble" fails, and a line break in the name is
  // refused. Media kinds have no such ending rule: .wav and .aif pass.
  const Case cases[] = {
      {2, "/home/u/set.zimble", true},
      {2, "/home/u/set.ZIMBLE", true},
      {2, "relative/set.zimble", false},
      {2, "/home/u/../../etc/set.zimble", false},
      {2, "/home/u/..", false},
      {2, "/home/u/set.zimble.bak", false},
      {2, "/home/u/.bashrc", false},
      {2, "/home/u/.zimble", false},
      {2, "", false},
      {4, "/home/u/..x/set.zimble", true},  // ".." only as a whole component
      {6, "/etc/passwd", false},
      {6, "/home/u/notes.txt", false},
      {7, "/home/u/new\n.zimble", false},
      {7, "/home/u/copy.zimble", true},
      {0, "/media/a.wav", true},
      {0, "/media/../a.wav", false},
      {0, "a.wav", false},
      {1, "", false},
      {1, "/media/b.aif", true},
  };
  for (const Case& c : cases) {
    target.calls.clear();
    target.path = "/b/own.zimble";
    post(c.kind, c.path);
    testenv::CapturedLog log;
    queue.onGuiIdle(0.0);
    EXPECT_EQ(target.calls.size(), c.accepted ? 1u : 0u) << c.kind << " " << c.path;
    // A refused path leaves two traces, an error code and the word "dropped", and the target is
    // not called.
    if (!c.accepted) {
      EXPECT_NE(log.text().find("E:0x"), std::string::npos) << c.path;
      EXPECT_NE(log.text().find("dropped"), std::string::npos) << c.path;
    }
  }
  // An unsafe text that a save of an already saved document does not use changes nothing.
  target.calls.clear();
  post(5, "/etc/passwd");
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls, std::vector<std::string>{"save /b/own.zimble"});
  // A never-saved document does not take it.
  target.calls.clear();
  target.path = "Untitled";
  post(5, "/etc/passwd");
  queue.onGuiIdle(0.0);
  EXPECT_TRUE(target.calls.empty());
}

TEST_F(DispatchQueueTest, APathCutToFitTheRecordNamesNoFile) {
  // 3000 characters whose first 2047 end in ".zimble": cut, it would name another board.
  std::string longPath = "/b/" + std::string(2047 - 3 - 7, 'x') + ".zimble";
  // 3 characters of "/b/", 2037 of 'x' and 7 of ".zimble" make 2047, so the cut falls right behind
  // the extension.
  ASSERT_EQ(longPath.size(), 2047u);
  const std::string full = longPath + std::string(3000 - 2047, 'y');
  DispatchEvent event = DispatchEvent::make(DispatchEvent::kOpenBoard, full);
  // The flag is the only sign of the cut: the text that remains is absolute and ends in .zimble,
  // so it would pass the path checks.
  EXPECT_TRUE(event.textCut);
  EXPECT_EQ(std::string(event.text), longPath);

  testenv::CapturedLog log;
  queue.post(event);
  // A poster that filled the whole field without an end is refused as well.
  DispatchEvent raw{};
  raw.kind = DispatchEvent::kLoadMedia;
  // No terminating zero is left anywhere in the field. The leading '/' and the media kind, which
  // needs no .zimble, leave the missing end as the one reason to refuse it.
  std::fill(std::begin(raw.text), std::end(raw.text), 'a');
  raw.text[0] = '/';
  queue.post(raw);
  queue.onGuiIdle(0.0);
  EXPECT_TRUE(target.calls.empty());
  EXPECT_NE(log.text().find("longer than 2047"), std::string::npos);

  // Exactly 2047 characters fit.
  DispatchEvent fits = DispatchEvent::make(DispatchEvent::kOpenBoard, longPath);
  EXPECT_FALSE(fits.textCut);
  queue.post(fits);
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls, std::vector<std::string>{"open " + longPath});
}

TEST_F(DispatchQueueTest, ATickDuringAnActionDoesNothingAndLaterPostsWaitForTheNextTick) {
  int nested = 0;
  target.duringToggle = [&] {
    // Acts on the first toggle only, so a nested drain that did run another toggle could not
    // recurse without end.
    if (nested++ > 0) return;
    // A modal box inside the action: the timer ticks again and others post meanwhile.
    post(2, "/b/meanwhile.zimble");
    queue.onGuiIdle(0.0);
    // The nested tick returns early and must not clear the busy mark, which belongs to the outer
    // drain still running.
    EXPECT_TRUE(queue.isBusy());
  };
  post(3);
  post(9);
  queue.onGuiIdle(0.0);
  // The outer drain finishes the batch it started with, so "hide" runs, while the open posted
  // during the toggle stays queued.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"toggle", "hide"}));
  EXPECT_FALSE(queue.isBusy());
  queue.onGuiIdle(0.0);
  EXPECT_EQ(target.calls, (std::vector<std::string>{"toggle", "hide", "open /b/meanwhile.zimble"}));
}

TEST_F(DispatchQueueTest, DrainsOnTheGuiTimerAndLeavesItWhenDeleted) {
  HostGUITimer* timer = HostGUITimer::instance();
  // The timer is shared by the whole process, so it is started only if nothing has created its
  // listener list yet.
  if (timer->guiList() == nullptr) timer->start();
  double now = 0.0;
  getTimeSeconds(now);
  // Other listeners may be registered already, so the checks compare against this count and not
  // against zero.
  const size_t before = timer->guiList()->listenerCount();
  {
    MainDispatchQueue own;
    RecordingTarget t;
    own.setTarget(&t);
    own.registerIdleListener();
    own.registerIdleListener();  // once only
    EXPECT_EQ(timer->guiList()->listenerCount(), before + 1);
    own.post(DispatchEvent::make(DispatchEvent::kTogglePlay));
    timer->tickAt(now + 10.0);
    EXPECT_EQ(t.calls, std::vector<std::string>{"toggle"});
  }
  EXPECT_EQ(timer->guiList()->listenerCount(), before);
  // The queue is destroyed by now. A listener left behind would make this tick call into a dead
  // object.
  timer->tickAt(now + 20.0);
}

}  // namespace
}  // namespace korvane
