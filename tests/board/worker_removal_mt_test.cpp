// Modules on DSP worker threads leaving the board while it plays on the timer driver: the
// board comes from a board file with worker assignments opened through the document and the
// real board reader, and each way a module leaves (another board opened, the board closed,
// delete, cut, a group deleted with a member on a worker, replace, undo of an add,
// unpolyphonize) takes it off its worker first, so no later round runs a deleted module.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "board/commands/add_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/commands/polyphony_commands.h"
#include "board/commands/replace_command.h"
#include "board/module_settings.h"
#include "engine/device_manager.h"
#include "engine/poly_group.h"
#include "engine/zimble_document.h"
#include "files/board_io_binding.h"
#include "model/worker_pool.h"
#include "support/board_test_instance.h"
#include "tests/support/expected_peer.h"
#include "xvfb_session.h"

namespace korvane::boardtest {
namespace {

using namespace std::chrono_literals;
using korvane::testing::GroupPorts;

class WorkerRemovalTest : public BoardCommandTest {
 protected:
  static constexpr uint32_t kWorkers = 3;

  void SetUp() override {
    BoardCommandTest::SetUp();
    // The cut goes through the X server's clipboard.
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    installBoardFileSerializer();
    DSPWorkerThreadPool::destroy();
    pool = DSPWorkerThreadPool::instance();
    ASSERT_TRUE(pool->start(kWorkers));
    // The timer on the system clock: cycles and worker rounds run on their own threads.
    DeviceManager::setTimerClock(nullptr);
    dm().setOffline(instance.get(), true);
    dm().setOffline(instance.get(), false);
    writeBoards();
  }
  void TearDown() override {
    if (instance && dm().isPlaying(instance.get(), true)) dm().playStopRequest(instance.get(), false);
    if (editor) editor->getCommandProcessor()->ClearCommands();
    if (instance) instance->getDocument()->close();
    BoardCommandTest::TearDown();
    DSPWorkerThreadPool::destroy();
    std::remove(assignedPath.c_str());
    std::remove(otherPath.c_str());
  }

  // The board with assignments: A on worker 0, B on worker 1, group G on worker 0, D on worker
  // 2, and C inside G stored on worker 2 too, which the reader refuses (a worker takes a whole
  // group); and another board without any. Both written by the real board writer.
  void writeBoards() {
    // The process id too: copies of this program running at once share object addresses.
    const std::string base = ::testing::TempDir() + "worker_removal_" +
                             std::to_string(::getpid()) + "_" +
                             std::to_string(reinterpret_cast<uintptr_t>(this));
    assignedPath = base + "_assigned.zimble";
    otherPath = base + "_other.zimble";
    auto* scratch = new ZimbleGroup(nullptr);
    scratch->setName("Scratch");
    scratch->init(instance.get(), dsp());
    Knob& a = knob(*scratch, "A");
    Knob& b = knob(*scratch, "B");
    ZimbleGroup& g = group(*scratch, GroupPorts{.audioIn = 1, .audioOut = 1}, "G");
    Knob& c = knob(g, "C");
    Knob& d = knob(*scratch, "D");
    ASSERT_EQ(pool->assignWorker(&a, 0), 0);
    ASSERT_EQ(pool->assignWorker(&b, 1), 1);
    ASSERT_EQ(pool->assignWorker(&g, 0), 0);
    ASSERT_EQ(pool->assignWorker(&c, 2), 2);
    ASSERT_EQ(pool->assignWorker(&d, 2), 2);
    std::ofstream(assignedPath, std::ios::binary) << saveText(scratch);
    pool->clearAllWorkers();
    knob(*scratch, "Other");
    std::ofstream(otherPath, std::ios::binary) << saveText(scratch);
    delete scratch;
    ASSERT_EQ(onWorkers(), 0u);
  }

  // Opens a board file through the document and shows its main group in the board window.
  ZimbleGroup& open(const std::string& path) {
    ZimbleDocument& doc = *instance->getDocument();
    EXPECT_TRUE(doc.open(path, nullptr));
    shown = doc.getMainGroup();
    editor->setWindow(nullptr);
    window = std::make_unique<SceneWindow>(instance.get(), shown);
    editor->setWindow(window.get());
    float x = 0;
    for (const auto& [uid, m] : shown->getChildren()) {
      createBodies(&scene(), m, 100.0, 20.0, BoardPoint{x, 0});
      x += 150;
    }
    return *shown;
  }
  Zimble& named(const std::string& name) {
    for (const auto& [uid, m] : shown->getChildren())
      if (m->getName() == name) return *m;
    ADD_FAILURE() << "no module " << name;
    return *shown;
  }
  size_t onWorkers() {
    size_t n = 0;
    for (uint32_t w = 0; w < kWorkers; ++w) n += pool->getWorker(w)->moduleCount();
    return n;
  }
  bool roundsGoOn(uint32_t worker) {
    const uint64_t start = pool->getWorker(worker)->roundsCompleted();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (pool->getWorker(worker)->roundsCompleted() < start + 10 &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return pool->getWorker(worker)->roundsCompleted() >= start + 10;
  }
  bool cyclesGoOn() {
    const uint64_t start = stamp();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (stamp() < start + 10 * 256 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return stamp() >= start + 10 * 256;
  }
  bool submit(wxCommand* command) { return submitCommand(instance.get(), command); }
  bool removeSelection(const std::string& name, int32_t mode) {
    return submit(new CutSelectionCommand(shown, bodiesOfModules({&named(name)}), instance.get(),
                                          mode, mode == kCutModeCut ? "Cut" : "Delete"));
  }

  DSPWorkerThreadPool* pool = nullptr;
  ZimbleGroup* shown = nullptr;
  std::string assignedPath, otherPath;
};

TEST_F(WorkerRemovalTest, EveryWayOffTheBoardTakesTheModuleOffItsWorkerWhilePlaying) {
  struct Path {
    const char* what;
    std::function<bool()> leave;
    size_t left;  // modules on workers afterwards (of the four the board file assigns)
  };
  const Path paths[] = {
      {"another board opened", [this] {
         open(otherPath);
         return true;
       }, 0},
      {"the board closed", [this] {
         editor->setWindow(nullptr);
         window.reset();
         instance->getDocument()->close();
         return true;
       }, 0},
      {"delete", [this] { return removeSelection("A", kCutModeDelete); }, 3},
      {"cut", [this] { return removeSelection("B", kCutModeCut); }, 3},
      {"a group on a worker deleted", [this] { return removeSelection("G", kCutModeDelete); }, 3},
      {"replace", [this] {
         return submit(
             new ReplaceZimbleCommand(shown, &named("A"), kKnobType, instance.get()));
       }, 3},
      {"undo of an add", [this] {
         auto* added = static_cast<Knob*>(
             Factory::instance()->newInstance(instance.get(), kKnobType, ""));
         added->setName("Added");
         if (!submit(new AddZimbleCommand(shown, added, instance.get()))) return false;
         EXPECT_EQ(toggleWorkerAssignment(instance.get(), &named("Added"), 1), 1);
         EXPECT_EQ(onWorkers(), 5u);
         EXPECT_TRUE(roundsGoOn(1));
         return history().Undo();
       }, 4},
      {"unpolyphonize", [this] {
         ZimbleGroup& voice = group(*shown, GroupPorts{.audioOut = 2, .midiIn = 1}, "P");
         knob(voice, "D");
         if (!submit(new PolyphonizeCommand(shown, &voice, instance.get(), 2, 0, 0, false)))
           return false;
         PolyphonicZimble* poly = nullptr;
         for (const auto& [uid, m] : shown->getChildren())
           if (auto* p = dynamic_cast<PolyphonicZimble*>(m)) poly = p;
         if (poly == nullptr) return false;
         EXPECT_EQ(toggleWorkerAssignment(instance.get(), poly, 2), 2);
         EXPECT_EQ(onWorkers(), 5u);
         EXPECT_TRUE(roundsGoOn(2));
         return submit(new UnPolyphonizeCommand(shown, poly, instance.get()));
       }, 4},
  };
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  for (const Path& path : paths) {
    SCOPED_TRACE(path.what);
    // Each path starts from the board file, opened while the board plays (which replaces
    // the board of the path before).
    open(assignedPath);
    ASSERT_EQ(onWorkers(), 4u);
    ASSERT_EQ(named("A").getWorkerIndex(), 0);
    for (const auto& [uid, inner] : static_cast<ZimbleGroup&>(named("G")).getChildren())
      ASSERT_FALSE(inner->isProcessedOffThread()) << inner->getName();
    ASSERT_TRUE(named("A").isProcessedOffThread());
    ASSERT_TRUE(roundsGoOn(0));
    ASSERT_TRUE(path.leave());
    EXPECT_EQ(onWorkers(), path.left);
    // Rounds and cycles go on after the removal, over what is lef
    EXPECT_TRUE(cyclesGoOn());
    if (path.left != 0) {
      EXPECT_TRUE(roundsGoOn(0));
    }
    EXPECT_EQ(onWorkers(), path.left);
  }
  open(assignedPath);
  ASSERT_TRUE(roundsGoOn(0));
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  // The stop returns once the workers' last rounds are over, so none still writes the buffers
  // the stopping modules clear.
  for (uint32_t w = 0; w < kWorkers; ++w)
    EXPECT_TRUE(pool->getWorker(w)->awaitRound(WaitClock::now())) << "worker " << w;
}

}  // namespace
}  // namespace korvane::boardtest
