#pragma once
// A user's session with one plug-in module, for the tests that hold a host to the life cycle of
// its format: the board is opened from its board file, rendered offline by the offline driver,
// switched to real time and back while stopped and while playing, given a new sample rate and
// block size while playing and while stopped, bypassed and processed again, and replaced by an
// empty board. The fixture library records every life-cycle call (lifecycle_log.h); the
// session marks each step in that record.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "registry/factory.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/eventually.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {

// The record of a fixture library, which the test keeps loaded so that the record outlives
// the modules.
class LifecycleRecord {
 public:
  explicit LifecycleRecord(const std::string& library)
      : handle_(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) return;
    copy_ = reinterpret_cast<size_t (*)(char*, size_t)>(dlsym(handle_, "fixture_lifecycle"));
    clear_ = reinterpret_cast<void (*)()>(dlsym(handle_, "fixture_lifecycle_clear"));
    mark_ = reinterpret_cast<void (*)(const char*)>(dlsym(handle_, "fixture_lifecycle_mark"));
    if (clear_ != nullptr) clear_();
  }
  ~LifecycleRecord() {
    if (handle_ != nullptr) dlclose(handle_);
  }
  LifecycleRecord(const LifecycleRecord&) = delete;
  LifecycleRecord& operator=(const LifecycleRecord&) = delete;

  bool ready() const { return copy_ != nullptr && clear_ != nullptr && mark_ != nullptr; }
  void mark(const std::string& step) { mark_(step.c_str()); }
  std::string text() const {
    std::string out(copy_(nullptr, 0) + 1, '\0');
    out.resize(copy_(out.data(), out.size()));
    return out;
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(text());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // The calls recorded after mark `step` up to the next mark, without their instance, and the
  // calls that broke the order anywhere.
  std::vector<std::string> callsAfter(const std::string& step) const {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& line : lines()) {
      if (line.rfind("-- ", 0) == 0) {
        if (in) break;
        in = line == "-- " + step;
        continue;
      }
      if (in) out.push_back(line.substr(line.find(' ') + 1));
    }
    return out;
  }
  std::vector<std::string> outOfOrder() const {
    std::vector<std::string> out;
    for (const std::string& line : lines())
      if (line.rfind("out of order: ", 0) == 0) out.push_back(line);
    return out;
  }

 private:
  void* handle_ = nullptr;
  size_t (*copy_)(char*, size_t) = nullptr;
  void (*clear_)() = nullptr;
  void (*mark_)(const char*) = nullptr;
};

// The steps of the session, each a mark in the record.
inline const std::vector<std::string> kSessionSteps = {
    "open",
    "offline render",
    "real time while stopped",
    "play",
    "offline while playing",
    "real time while playing",
    "48000 Hz and 128 samples while playing",
    "bypass",
    "process",
    "stop",
    "offline while stopped",
    "44100 Hz and 64 samples while stopped",
    "offline render again",
    "board replaced",
};

// Pulls the plug-in's first two audio outputs at the end of every cycle, and counts the cycles
// (the offline driver runs as many as it can).
class CyclePuller : public TestModule, public ClockListener {
 public:
  CyclePuller() : TestModule(Ports{2, 0}) {}
  void tick(uint64_t stamp, bool isPre) override {
    if (isPre) return;
    runCycle(int64_t(stamp), true);
    cycles.fetch_add(1);
  }
  std::atomic<uint64_t> cycles{0};
};

// The one kind of the session's catalogue: its type id, and its module made as the format's
// factory makes it.
class SessionKind : public ZimbleFactory {
 public:
  static inline std::string typeId;
  static inline std::function<Zimble*(const std::string& typeId)> make;

  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(typeId, "Plug-in", "Plug-in");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& type) override {
    if (type != typeId) return nullptr;
    Zimble* m = make(type);
    m->setContext(context);
    m->setName("Plug-in_0");
    return m;
  }
  void clear() override {}
};

// The calls a plug-in is meant to see at each step of the session, in order.
using SessionCalls = std::vector<std::pair<std::string, std::vector<std::string>>>;
using Calls = std::vector<std::string>;

// The session's calls for a format: `open` when the board opens; `up` (mode "offline" or
// "realtime", sample rate, block size) from inactive to processing, its first block included;
// `down` from processing to inactive; `end` when the board goes.
inline SessionCalls sessionCalls(
    const Calls& open,
    const std::function<Calls(const std::string&, const std::string&, const std::string&)>& up,
    const Calls& down, const Calls& end) {
  const auto join = [](Calls a, const Calls& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Calls render = join(up("offline", "44100", "64"), down);
  return {{"open", open},
          {"offline render", render},
          {"real time while stopped", {}},
          {"play", up("realtime", "44100", "64")},
          {"offline while playing", join(down, up("offline", "44100", "64"))},
          {"real time while playing", join(down, up("realtime", "44100", "64"))},
          {"48000 Hz and 128 samples while playing", join(down, up("realtime", "48000", "128"))},
          {"bypass", {}},
          {"process", {}},
          {"stop", down},
          {"offline while stopped", {}},
          {"44100 Hz and 64 samples while stopped", {}},
          {"offline render again", render},
          {"board replaced", end}};
}

class LifecycleSessionTest : public BoardFileRenderTest {
 protected:
  void TearDown() override {
    Factory::destroy();
    BoardFileRenderTest::TearDown();
  }

  // No call out of order, and at each step exactly the calls of `expected`, which names every
  // step.
  static void expectCalls(const LifecycleRecord& record, const SessionCalls& expected) {
    const std::string text = record.text();
    EXPECT_EQ(record.outOfOrder(), std::vector<std::string>{}) << text;
    ASSERT_EQ(expected.size(), kSessionSteps.size());
    for (size_t k = 0; k < expected.size(); ++k) {
      ASSERT_EQ(expected[k].first, kSessionSteps[k]);
      EXPECT_EQ(record.callsAfter(expected[k].first), expected[k].second)
          << "at \"" << expected[k].first << "\" in\n" << text;
    }
  }

  // Runs the session on a board of one module of `type`, made by `make`, whose first two audio
  // outputs are pulled every cycle, marking each step in `record`.
  void runSession(LifecycleRecord& record, const std::string& type,
                  std::function<Zimble*(const std::string& typeId)> make) {
    ASSERT_TRUE(record.ready());
    SessionKind::typeId = type;
    SessionKind::make = std::move(make);
    testenv::usePluginFactory<SessionKind>();
    size_t step = 0;
    auto next = [&](const std::string& name) {
      ASSERT_EQ(kSessionSteps[step], name);
      record.mark(kSessionSteps[step++]);
    };
    next("open");
    const std::string modules = "\t\t<Zimble id=\"p\" type=\"" + type +
                                "\" displayName=\"Plug-in\" processingMode=\"process\">\r\n"
                                "\t\t</Zimble>\r\n";
    ZimbleGroup* board = openBoardFile("session.zimble", boardFileText(modules, ""));
    ASSERT_NE(board, nullptr);
    Zimble* module = Zimble::findByUID("p");
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->isEnabled()) << "the plug-in did not load";
    auto& rec = member<CyclePuller>(*board);
    for (uint32_t ch = 0; ch < 2; ++ch)
      ASSERT_TRUE(board->linkZimbles(ZimbleLink("p", ch, rec.getUID(), ch), true));
    instance->addPostClockListener(&rec);

    next("offline render");
    switchOffline(true);
    play(rec);
    stop();
    next("real time while stopped");
    switchOffline(false);
    next("play");
    play(rec);
    next("offline while playing");
    switchOffline(true);
    awaitBlocks(rec);
    next("real time while playing");
    switchOffline(false);
    awaitBlocks(rec);
    next("48000 Hz and 128 samples while playing");
    instance->resetStaticDSP(48000, 128, 0, 0, -1, true);
    ASSERT_EQ(dsp()->bufferSize, 128u);
    awaitBlocks(rec);
    next("bypass");
    module->setMode(kModeBypass, true);
    awaitBlocks(rec);
    next("process");
    module->setMode(kModeProcessing, true);
    awaitBlocks(rec);
    next("stop");
    stop();
    next("offline while stopped");
    switchOffline(true);
    next("44100 Hz and 64 samples while stopped");
    instance->resetStaticDSP(44100, 64, 0, 0, -1, true);
    next("offline render again");
    play(rec);
    stop();
    next("board replaced");
    instance->removePostClockListener(&rec);
    ASSERT_NE(openBoardFile("empty.zimble", boardFileText("", "")), nullptr);
    ASSERT_EQ(step, kSessionSteps.size());
  }

 private:
  // As the offline menu entry switches: the instance, then its driver.
  void switchOffline(bool on) {
    instance->setOffline(on);
    dm().setOffline(instance.get(), on);
  }
  void play(CyclePuller& rec) {
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
    awaitBlocks(rec);
  }
  void stop() { ASSERT_TRUE(dm().playStopRequest(instance.get(), false)); }
  // Waits for a few more cycles.
  static void awaitBlocks(CyclePuller& rec) {
    const uint64_t target = rec.cycles.load() + 8;
    ASSERT_TRUE(testenv::eventually([&] { return rec.cycles.load() >= target; }));
  }
};

}  // namespace korvane::testing
