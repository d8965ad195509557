// The GUI-thread event queue as seen from the GUI thread: which kinds apply
// at once, which wait for the idle tick, and what the unknown ones log.

#include <gtest/gtest.h>

#include "engine_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Pushes events into an engine instance and ticks it by hand, checking which effects are there
// right after pushEvent() and which need OnIdle(). The fixture installs three recording doubles
// for the board editor, the group lookup and the services, and the tests read the calls back from
// their vectors. What the doubles answer, such as the shown, previous or read-only group, has to
// be set before the push, because navigation events consult it while being pushed. Crashes, errors
// and play toggles are read from the base fixture's shell.
class FakeEditor : public InstanceBoardEditor {
 public:
  bool hasBoardWindow() override { return true; }
  ZimbleGroup* shownGroup() override { return shown; }
  std::string previousGroupUID() override { return previous; }
  void changeGroup(ZimbleGroup* from, ZimbleGroup* to) override { changes.push_back({from, to}); }
  void replaceModule(ZimbleGroup*, Zimble* module, const std::string& typeId) override {
    replaced.push_back({module, typeId});
  }
  ZimbleGroup* shown = nullptr;
  std::string previous;
  std::vector<std::pair<ZimbleGroup*, ZimbleGroup*>> changes;
  std::vector<std::pair<Zimble*, std::string>> replaced;
};

// Any module stands for a group here: the groups service answers for it.
class FakeGroups : public InstanceGroups {
 public:
  // Matches by module pointer and returns the first hit, so a module missing from the list counts
  // as no group.
  ZimbleGroup* asGroup(Zimble* module) override {
    for (auto& [m, g] : groups) {
      if (m == module) return g;
    }
    return nullptr;
  }
  // While readOnly is null every real group is writable, but a null group compares equal and is
  // reported as read-only.
  bool isReadOnly(ZimbleGroup* group) override { return group == readOnly; }
  std::vector<std::pair<Zimble*, ZimbleGroup*>> groups;
  ZimbleGroup* readOnly = nullptr;
};

class FakeServices : public InstanceServices {
 public:
  void loadMedia(const std::string& path) override { media.push_back(path); }
  void addMIDIDevice(int key) override { midi.push_back(key); }
  // Removals share the list with additions as negated keys, which keeps their relative order
  // visible: adding 7 and then removing it would leave {7, -7}.
  void removeMIDIDevice(int key) override { midi.push_back(-key); }
  std::vector<std::string> media;
  std::vector<int> midi;
};

class EventQueueTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    start();
    instance->setBoardEditor(&editor);
    instance->setGroups(&groups);
    instance->setServices(&services);
  }
  // Distinct fake group pointers (never dereferenced).
  ZimbleGroup* group(int n) { return reinterpret_cast<ZimbleGroup*>(&tags[n]); }

  FakeEditor editor;
  FakeGroups groups;
  FakeServices services;
  // Only the addresses of these slots matter. group(n) accepts n from 0 to 3, so a test that needs
  // a fifth group must enlarge the array.
  int tags[4] = {};
};

TEST_F(EventQueueTest, DirtyKindsOnlySetFlags) {
  instance->pushEvent(Dirty_Document, nullptr);
  instance->pushEvent(Dirty_Board, nullptr);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_EQ(instance->repaintFlag.load(), 1);
  EXPECT_EQ(instance->queuedEventCount(), 0u);
}

// Each row follows one event through its push and a single tick. Kind 21 appears twice to show
// that the record decides: without one the push refuses it, with one it is queued and reported as
// unknown by OnIdle(). Audio_Crash is the row that gets queued without a record.
TEST_F(EventQueueTest, UnknownAndDeferredKinds) {
  struct Case {
    int kind;
    bool withRecord;
    const char* pushLine;  // logged by pushEvent
    size_t queued;
    const char* idleLine;  // logged by OnIdle
  };
  const Case cases[] = {
      {21, false, "bad event:UNKNOWN", 0, nullptr},
      {21, true, "ZimbleInstance::pushEvent() id UNKNOWN", 1, "Unknown event! "},
      {-3, true, "ZimbleInstance::pushEvent() id UNKNOWN", 1, "Unknown event! "},
      {10, false, "bad event:UNKNOWN", 0, nullptr},
      {Audio_Crash, false, nullptr, 1, "OnIdle: Got Audio Thread crash flag, stopping audio!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // The record outlives the OnIdle() call below, so the result does not depend on whether the
    // queue keeps a pointer or a copy.
    ContextEvent record(c.kind);
    // A capture per row matters because several rows expect the same text, and an earlier row's
    // line must not satisfy a later one.
    testenv::CapturedLog log;
    instance->pushEvent(c.kind, c.withRecord ? &record : nullptr);
    if (c.pushLine) {
      EXPECT_NE(log.text().find(c.pushLine), std::string::npos);
    }
    EXPECT_EQ(instance->queuedEventCount(), c.queued);
    instance->OnIdle(0);
    EXPECT_EQ(instance->queuedEventCount(), 0u);
    if (c.idleLine) {
      EXPECT_NE(log.text().find(c.idleLine), std::string::npos);
    }
  }
  // The comparison is exact after all five rows, so it also proves that the unknown kinds raise no
  // crash report.
  EXPECT_EQ(shell.crashes, (std::vector<std::string>{"Audio thread processing error!"}));
}

TEST_F(EventQueueTest, DspChangeWaitsForTheIdleTickOnTheGuiThread) {
  ContextEvent change(DSP_Change);
  change.sampleRate = 48000;
  change.blockSize = 128;
  testenv::CapturedLog log;
  instance->pushEvent(DSP_Change, &change);
  // UNKNOWN in the log does not mean the event was refused: this kind is logged that way and still
  // takes effect on the tick.
  EXPECT_NE(log.text().find("ZimbleInstance::pushEvent() id UNKNOWN"), std::string::npos);
  // Still the size from before the push; the requested 128 shows up only after OnIdle().
  EXPECT_EQ(instance->getDSPInfo()->bufferSize, 256u);
  instance->OnIdle(0);
  EXPECT_EQ(instance->getDSPInfo()->bufferSize, 128u);
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 48000u);
  EXPECT_EQ(instance->getDSPInfo()->fftSize, 512u);  // kept
}

TEST_F(EventQueueTest, GuiThreadKindsApplyAtOnce) {
  auto& module = add<CountingGenerator>();
  module.setName("before");
  // The board window shows another group: a rename only marks the document.
  editor.shown = group(1);
  instance->pushEvent(Rename, nullptr);  // no record: nothing to find
  ContextEvent rename(Rename, module.getUID(), "", "");
  rename.setText("after");
  instance->pushEvent(Rename, &rename);
  EXPECT_EQ(module.getName(), "after");
  EXPECT_EQ(instance->repaintFlag.load(), 0);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);

  ContextEvent media(Media_Load, "/tmp/x.wav");
  instance->pushEvent(Media_Load, &media);
  ContextEvent added(MIDI_Device_Added);
  added.deviceKey = 7;
  instance->pushEvent(MIDI_Device_Added, &added);
  // For Replace the UID selects the module and the text carries the new type id; Rename uses the
  // same two fields for module and new name.
  ContextEvent replace(Replace, module.getUID(), "", "");
  replace.setText("com.korvane.Other");
  instance->pushEvent(Replace, &replace);
  // A UID that matches no module is dropped without reaching the editor, which is why just one
  // replacement is expected below.
  ContextEvent gone(Replace, "no-such-uid", "", "");
  instance->pushEvent(Replace, &gone);

  EXPECT_EQ(services.media, (std::vector<std::string>{"/tmp/x.wav"}));
  EXPECT_EQ(services.midi, (std::vector<int>{7}));
  ASSERT_EQ(editor.replaced.size(), 1u);
  EXPECT_EQ(editor.replaced[0].second, "com.korvane.Other");
  EXPECT_EQ(instance->queuedEventCount(), 0u);
}

TEST_F(EventQueueTest, GroupNavigation) {
  auto& inner = add<CountingGenerator>();
  auto& locked = add<CountingGenerator>();
  // Events name a module by UID, and this table then turns the module into its group: inner leads
  // to group 1, locked to group 2.
  groups.groups = {{&inner, group(1)}, {&locked, group(2)}};
  groups.readOnly = group(2);
  instance->setRootModule(nullptr);
  editor.shown = group(3);

  ContextEvent enterLocked(Enter_Group, locked.getUID(), "", "");
  instance->pushEvent(Enter_Group, &enterLocked);
  EXPECT_TRUE(editor.changes.empty());  // read-only: the board stays
  ContextEvent enter(Enter_Group, inner.getUID(), "", "");
  instance->pushEvent(Enter_Group, &enter);
  ASSERT_EQ(editor.changes.size(), 1u);
  EXPECT_EQ(editor.changes[0].second, group(1));

  // Leaving returns to the group shown before, but not while a board loads.
  editor.previous = inner.getUID();
  instance->setLoading(true);
  ContextEvent leave(Leave_Group);
  instance->pushEvent(Leave_Group, &leave);
  // The count is still 1 from the earlier enter, so the leave pushed during loading was dropped
  // and not postponed.
  EXPECT_EQ(editor.changes.size(), 1u);
  instance->setLoading(false);
  instance->pushEvent(Leave_Group, &leave);
  ASSERT_EQ(editor.changes.size(), 2u);
  // The fake records a change without updating shown, so the source is still group 3 although
  // group 1 was entered earlier. The target comes from previous: inner's UID, resolved to group 1.
  EXPECT_EQ(editor.changes[1], std::make_pair(group(3), group(1)));
}

TEST_F(EventQueueTest, PopupOnTheGuiThreadShowsAtOnce) {
  ContextEvent popup(Modal_Popup, "device lost");
  testenv::CapturedLog log;
  instance->pushEvent(Modal_Popup, &popup);
  // No tick runs in this test, so the message must have reached the shell during the push itself.
  EXPECT_EQ(shell.errors, (std::vector<std::string>{"device lost"}));
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
}

TEST_F(EventQueueTest, StopAndStartRequestsWhenNothingChanges) {
  // Stopped: a stop request is dropped when posted.
  instance->pushEvent(Stop_Request, nullptr);
  EXPECT_EQ(instance->queuedEventCount(), 0u);
  EXPECT_EQ(shell.toggles, 0);
  // With a main window the start goes through its play toggle.
  shell.mainWindow = true;
  instance->pushEvent(Start_Request, nullptr);
  // The toggle is counted without any OnIdle() call, so the start request is also handled during
  // the push.
  EXPECT_EQ(shell.toggles, 1);
  shell.mainWindow = false;
}

}  // namespace
}  // namespace korvane::testing
