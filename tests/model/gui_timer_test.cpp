/*
 * Checks when the GUI and non-GUI listener lists fire, in which order, and how they cope with
 * changes made from inside a callback. Most tests pass their own time in seconds to tickAt(), so
 * the gating is tested without waiting. Probes write their names into a journal, and the tests
 * compare that journal with the expected order. The last test goes through the singleton and a
 * fake driver instead, with the real clock.
 */
#include "model/gui_timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using korvane::GuiIdleListener;
using korvane::GuiIdleListenerList;
using korvane::GuiTimerDriver;
using korvane::HostGUITimer;
using korvane::NonGuiIdleListener;
using korvane::NonGuiIdleListenerList;

namespace {

// Records every call in a shared journal; an optional action runs inside the
// callback (to add or remove listeners while the list is being ticked).
struct Journal {
  std::vector<std::string> calls;
  std::vector<double> elapsed;
};

// Either kind of listener; an optional action runs inside the callback.
class Probe : public GuiIdleListener, public NonGuiIdleListener {
 public:
  Probe(Journal& journal, std::string name) : journal_(journal), name_(std::move(name)) {}
  void onGuiIdle(double elapsedMs) override {
    journal_.elapsed.push_back(elapsedMs);
    // Forwarding makes a GUI tick leave a name and run the action just as a non-GUI one does; the
    // elapsed time is the only extra.
    onNonGuiIdle();
  }
  void onNonGuiIdle() override {
    journal_.calls.push_back(name_);
    if (action) action();
  }
  std::function<void()> action;

 private:
  Journal& journal_;
  std::string name_;
};

// The times (ms) at which each list of a timer fired, for ticks every 50 ms
// from 0 to untilMs.
struct Firings {
  std::vector<int> gui, nonGui;
  std::vector<double> guiElapsed;
};
Firings runTimer(int untilMs) {
  Journal gui, nonGui;
  Probe g(gui, "g"), n(nonGui, "n");
  HostGUITimer timer;
  // Puts the time base at simulated zero, so the first firing is measured from there and the tick
  // at 0 ms is not yet due.
  timer.startAt(0.0);
  timer.addListener(&g);
  timer.addNonGuiListener(&n);
  Firings firings;
  for (int ms = 0; ms <= untilMs; ms += 50) {
    // Growth of a journal across one tick is the sign that its list fired, so both sizes are taken
    // before the tick.
    const size_t before = gui.calls.size(), beforeNonGui = nonGui.calls.size();
    timer.tickAt(ms / 1000.0);
    if (gui.calls.size() > before) firings.gui.push_back(ms);
    if (nonGui.calls.size() > beforeNonGui) firings.nonGui.push_back(ms);
  }
  firings.guiElapsed = gui.elapsed;
  return firings;
}

TEST(GuiTimerGating, FiftyMillisecondTicksRunBothListsOnEverySecondTick) {
  const Firings f = runTimer(200);
  // The tick at 50 ms comes too early and the one at 100 ms is due. After that the count starts
  // again from the firing, which is why the elapsed time is 100 ms and not the 50 ms between
  // ticks.
  EXPECT_EQ(f.gui, (std::vector<int>{100, 200}));
  EXPECT_EQ(f.nonGui, (std::vector<int>{100, 200}));
  for (double e : f.guiElapsed) EXPECT_NEAR(e, 100.0, 1e-6);
}

// Over a long run the rates are upper bounds: a list never fires twice within
// its period, and (rounding of the summed steps aside) at least every third tick.
TEST(GuiTimerGating, RatesAreUpperBoundsOverALongRun) {
  const Firings f = runTimer(10000);
  for (const auto* ticks : {&f.gui, &f.nonGui}) {
    // Gaps of at most 150 ms give at least 66 firings in 10 s, so this bound also catches a list
    // that stops firing midway.
    ASSERT_GT(ticks->size(), 60u);
    for (size_t i = 1; i < ticks->size(); ++i) {
      const int gap = (*ticks)[i] - (*ticks)[i - 1];
      EXPECT_TRUE(gap == 100 || gap == 150) << gap;
    }
  }
}

TEST(GuiTimerGating, ListsOfTheirOwnRateFireAtThatRate) {
  Journal journal;
  Probe g(journal, "g");
  // The first argument is a rate per second, the second the start time in seconds. Ticks at 20,
  // 40, 60, 80 and 100 ms fire; those between find only 10 ms elapsed.
  GuiIdleListenerList list(60.0, 0.0);  // the instance's list, ticked by a faster timer
  list.addListener(&g);
  for (int ms = 0; ms <= 100; ms += 10) list.tickAt(ms / 1000.0);
  // Period 16.7 ms: every second 10 ms tick fires.
  EXPECT_EQ(journal.calls.size(), 5u);
  for (double e : journal.elapsed) EXPECT_NEAR(e, 20.0, 1e-6);
}

TEST(GuiIdleList, PrimaryFirstDuplicatesTwiceAndRemovalOfOneEntry) {
  Journal journal;
  Probe a(journal, "a"), b(journal, "b"), primary(journal, "p");
  GuiIdleListenerList list(15.0, 0.0);
  list.addListener(&a);
  list.addListener(&b);
  list.addListener(&a);
  list.addListener(nullptr);
  list.setPrimaryListener(&primary);
  // At 15 per second the period is 66.7 ms, so steps of 0.1 s make the list due at each tick of
  // this test. The null listener added above leaves no entry.
  list.tickAt(0.1);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"p", "a", "b", "a"}));

  // One call takes out one entry, the earlier one: a, b, a becomes b, a, as the order after the
  // next tick shows.
  EXPECT_EQ(list.removeListener(&a), 1);
  // An argument of 0 leaves the primary listener in place, so "p" still comes first in the next
  // tick; 1 clears it further down.
  EXPECT_FALSE(list.clearPrimaryListener(0));
  journal.calls.clear();
  list.tickAt(0.2);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"p", "b", "a"}));

  EXPECT_TRUE(list.clearPrimaryListener(1));
  // The primary was never added as an ordinary entry, so there is nothing to remove here.
  EXPECT_EQ(list.removeListener(&primary), 0);
  EXPECT_EQ(list.removeListener(nullptr), 0);
  journal.calls.clear();
  list.tickAt(0.3);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"b", "a"}));
}

// Listeners that remove themselves, remove and delete a later listener, or
// add a new one, all from inside the tick.
TEST(GuiIdleList, ListenersMayChangeTheListWhileItIsTicked) {
  Journal journal;
  GuiIdleListenerList list(15.0, 0.0);
  Probe self(journal, "self"), killer(journal, "killer"), last(journal, "last"),
      adder(journal, "adder"), added(journal, "added");
  auto* victim = new Probe(journal, "victim");
  self.action = [&] { EXPECT_EQ(list.removeListener(&self), 1); };
  bool killed = false, addedOnce = false;
  killer.action = [&] {
    // The killer stays in the list and runs again in the second tick, when victim is already
    // deleted; without this guard it would be deleted twice.
    if (killed) return;
    killed = true;
    EXPECT_EQ(list.removeListener(victim), 1);
    delete victim;
  };
  adder.action = [&] {
    // Without this guard the second tick would add another entry for the same listener, as
    // duplicates are allowed.
    if (addedOnce) return;
    addedOnce = true;
    list.addListener(&added);
  };
  list.addListener(&self);
  list.addListener(&killer);
  list.addListener(victim);
  list.addListener(&adder);
  list.addListener(&last);

  list.tickAt(0.1);
  // The victim is skipped although it was listed when the tick began, and the listener added
  // during the tick has to wait for the next one.
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"self", "killer", "adder", "last"}));
  // Five entries, less self and victim, plus the added one.
  EXPECT_EQ(list.listenerCount(), 4u);
  journal.calls.clear();
  list.tickAt(0.2);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"killer", "adder", "last", "added"}));
}

TEST(NonGuiIdleList, ListenersMayChangeTheListWhileItIsDispatched) {
  Journal journal;
  NonGuiIdleListenerList list;
  Probe self(journal, "self"), killer(journal, "killer"), last(journal, "last");
  auto* victim = new Probe(journal, "victim");
  // This removal runs on the dispatching thread, so it must not wait for the running dispatch to
  // end: that would be waiting for itself.
  self.action = [&] { EXPECT_TRUE(list.remove(&self)); };
  killer.action = [&] {
    EXPECT_TRUE(list.remove(victim));
    delete victim;
  };
  list.add(&self);
  list.add(&killer);
  list.add(victim);
  list.add(&last);
  list.add(nullptr);
  list.dispatch();
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"self", "killer", "last"}));
  EXPECT_EQ(list.listenerCount(), 2u);
  EXPECT_FALSE(list.remove(&self));
  EXPECT_FALSE(list.remove(nullptr));
}

TEST(NonGuiIdleList, ADispatchRequestedDuringADispatchReturnsAtOnce) {
  Journal journal;
  NonGuiIdleListenerList list;
  Probe a(journal, "a"), b(journal, "b");
  bool sawDispatching = false;
  a.action = [&] {
    sawDispatching = list.isDispatching();
    // The inner call must return without running listeners. If it walked the list it would call a
    // again, whose action dispatches again, without end.
    list.dispatch();
  };
  list.add(&a);
  list.add(&b);
  list.dispatch();
  EXPECT_TRUE(sawDispatching);
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(list.isDispatching());
}

class FakeDriver : public GuiTimerDriver {
 public:
  uintptr_t startRepeating(uint32_t periodMs, void (*cb)()) override {
    period = periodMs;
    callback = cb;
    // Ids start at 1, which keeps them apart from the 0 that timerId() reports for a timer not
    // started.
    started.push_back(++lastId);
    return lastId;
  }
  void stopRepeating(uintptr_t id) override { stopped.push_back(id); }
  uint32_t period = 0;
  void (*callback)() = nullptr;
  uintptr_t lastId = 0;
  std::vector<uintptr_t> started, stopped;
};

TEST(HostGuiTimer, DoesNothingBeforeStart) {
  Journal journal;
  Probe g(journal, "g");
  Probe n(journal, "n");
  HostGUITimer timer;
  timer.addListener(&g);
  timer.addNonGuiListener(&n);
  timer.setPrimaryListener(&g);
  // Listeners added before start() are not kept, so the removals find nothing and even a tick at
  // 10 s calls nobody.
  EXPECT_EQ(timer.removeListener(&g), 0);
  EXPECT_FALSE(timer.removeNonGuiIdleListener(&n));
  EXPECT_FALSE(timer.clearPrimaryListener(1));
  timer.tickAt(10.0);
  EXPECT_TRUE(journal.calls.empty());
  EXPECT_EQ(timer.timerId(), 0u);
}

TEST(HostGuiTimer, RunsOnTheDriversTimerAndStopsItOnRestartAndDeletion) {
  FakeDriver driver;
  HostGUITimer::setTimerDriver(&driver);
  // Drops an instance that an earlier test may have left, so that instance() below builds a new
  // one.
  HostGUITimer::destroy();
  HostGUITimer::timerProc();  // no singleton: nothing happens
  EXPECT_FALSE(HostGUITimer::exists());

  HostGUITimer* timer = HostGUITimer::instance();
  timer->start();
  // Must be an assertion that ends the test, since the loop below calls through this pointer.
  ASSERT_NE(driver.callback, nullptr);
  EXPECT_EQ(driver.period, 50u);
  EXPECT_EQ(timer->timerId(), 1u);
  timer->start();  // replaces the first timer
  EXPECT_EQ(driver.stopped, (std::vector<uintptr_t>{1}));
  EXPECT_EQ(timer->timerId(), 2u);

  // The callback ticks the singleton (real time base: fires once due).
  Journal journal;
  Probe n(journal, "n");
  timer->addNonGuiIdleListener(&n);
  // Gives the real clock at least 300 ms to reach the first firing. The loop ends at the first
  // call, so exactly one name is expected whatever the speed of the machine.
  for (int i = 0; i < 300 && journal.calls.empty(); ++i) {
    driver.callback();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(journal.calls, (std::vector<std::string>{"n"}));
  // Added under one method name and removed under the other: both work on the same list. The probe
  // is local, so it has to leave the singleton before the test ends.
  EXPECT_TRUE(timer->removeNonGuiListener(&n));

  HostGUITimer::destroy();
  EXPECT_EQ(driver.stopped, (std::vector<uintptr_t>{1, 2}));
  // The callback is a plain function pointer and can still be called without an instance; it must
  // then neither tick nor build a new one.
  driver.callback();  // a tick still queued after shutdown
  // The driver lives on this test's stack, so the static pointer to it must be reset before the
  // test returns.
  HostGUITimer::setTimerDriver(nullptr);
}

}  // namespace
