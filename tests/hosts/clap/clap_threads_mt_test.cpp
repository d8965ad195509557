// A CLAP module's plug-in called from every side at once while the board renders: parameter
// values from a GUI-like and an OSC-like thread, flush requests, restarts asked for from inside
// the plug-in's process call and served at the idle tick, full parameter rescans on the main
// thread. The values end with the last one, the plug-in ends active and processing, and nothing
// races (ThreadSanitizer). Values lost to a full queue reach the plug-in from a block that runs
// while another thread holds the parameter lock.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "model/parameter.h"
#include "model/parameter_lock.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class CLAPThreads : public GroupFixture {
 protected:
  // The gain fixture on the board, not started.
  void placeModule() {
    m = new ZimbleCLAP(claptest::kGain, "Gain", "Zimble Tests", claptest::fixture("Gain.clap"),
                       claptest::kGain);
    m->setContext(instance.get());
    m->setName("gain");
    ASSERT_TRUE(m->init(instance.get(), dsp()));
    root->addZimble(m);
    host = &m->hostRecord()->host;
    params = static_cast<const clap::clap_host_params*>(host->get_extension(host, "clap.params"));
  }
  // The gain fixture between a constant source and a recorder, rendering offline.
  void startRendering() {
    auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.8; });
    ASSERT_NO_FATAL_FAILURE(placeModule());
    rec = &member<Recorder>(*root, 1u);
    ASSERT_TRUE(root->linkZimbles(cable(src, 0, *m, 0), true));
    ASSERT_TRUE(root->linkZimbles(cable(*m, 0, *rec, 0), true));
    rec->limit = 1u << 30;
    instance->addPostClockListener(rec);
    instance->setOffline(true);
    dm().setOffline(instance.get(), true);
    ASSERT_TRUE(dm().playStopRequest(instance.get(), true));
  }
  void stopRendering() {
    ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
    instance->removePostClockListener(rec);
  }

  ZimbleCLAP* m = nullptr;
  Recorder* rec = nullptr;
  const clap::clap_host* host = nullptr;
  const clap::clap_host_params* params = nullptr;
};

TEST_F(CLAPThreads, ValuesFlushesAndRestartsFromEverySideEndWithTheLastValue) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ASSERT_NO_FATAL_FAILURE(startRendering());
  Parameter* gain = m->getParameter(0);
  Parameter* mix = m->getParameter(3);

  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      Parameter* p = t == 0 ? gain : mix;
      for (int i = 0; !stop.load(); ++i) {
        m->setParameterDouble(p, 0.1 * double(t + 1) + 0.001 * double(i % 50));
        m->fireParameterUpdate(p, true);
        if (i % 16 == 0) params->request_flush(host);
        std::this_thread::yield();
      }
    });
  }
  // Restarts asked inside process, each served by an idle tick on this (the main) thread.
  for (int r = 0; r < 3; ++r) {
    const int asked = probe->restartsAsked;
    probe->restartInNextProcess = true;
    ASSERT_TRUE(testenv::eventually([&] { return probe->restartsAsked.load() > asked; }));
    m->onGuiIdle(10);
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();

  m->setParameterDouble(gain, 0.125);
  m->fireParameterUpdate(gain, true);
  m->setParameterDouble(mix, 0.375);
  m->fireParameterUpdate(mix, true);
  ASSERT_TRUE(testenv::eventually(
      [&] { return probe->values[0].load() == 0.125 && probe->values[4].load() == 0.375; }));
  EXPECT_TRUE(m->isProcessing());
  stopRendering();
  EXPECT_EQ(probe->activates - probe->deactivates, 0);
}

// A full rescan rebuilds the module's parameters and id maps on the main thread while a GUI-like
// and an OSC-like thread keep setting the plug-in's parameters (each looking its parameter up
// under "PPMutex", as the editors and the OSC server do) and the board renders.
TEST_F(CLAPThreads, ValuesFromGuiAndOscThreadsDuringFullRescansReachThePlugin) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ASSERT_NO_FATAL_FAILURE(startRendering());

  std::atomic<bool> stop{false};
  std::atomic<int> sets[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      const int32_t id = t == 0 ? 0 : 3;
      for (int i = 0; !stop.load(); ++i) {
        {
          ParameterLock hold;
          if (Parameter* p = m->getParameter(id)) {
            m->setParameterDouble(p, 0.1 * double(t + 1) + 0.001 * double(i % 50));
            if (t == 0) {
              m->fireParameterUpdate(p, true);
            } else {
              m->fireParameterUpdateFrom(p);
            }
            sets[t].fetch_add(1);
          }
        }
        std::this_thread::yield();
      }
    });
  }
  for (int r = 0; r < 8; ++r) {
    const int before[2] = {sets[0].load(), sets[1].load()};
    params->rescan(host, clap::CLAP_PARAM_RESCAN_ALL);
    m->onGuiIdle(10);
    ASSERT_TRUE(testenv::eventually(
        [&] { return sets[0].load() > before[0] && sets[1].load() > before[1]; }));
  }
  stop.store(true);
  for (std::thread& t : threads) t.join();

  Parameter* gain = m->getParameter(0);
  Parameter* mix = m->getParameter(3);
  ASSERT_NE(gain, nullptr);
  ASSERT_NE(mix, nullptr);
  m->setParameterDouble(gain, 0.125);
  m->fireParameterUpdate(gain, true);
  m->setParameterDouble(mix, 0.375);
  m->fireParameterUpdateFrom(mix);
  ASSERT_TRUE(testenv::eventually(
      [&] { return probe->values[0].load() == 0.125 && probe->values[4].load() == 0.375; }));
  EXPECT_TRUE(m->isProcessing());
  stopRendering();
}

// More values than the queue holds between two blocks: the ones it refused are sent as every
// parameter's current value with the next block, also when that block runs while another
// thread (an edit on the GUI) holds the parameter lock.
TEST_F(CLAPThreads, ValuesLostToAFullQueueReachThePluginFromABlockWhileTheParameterLockIsBusy) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  ASSERT_NO_FATAL_FAILURE(placeModule());
  m->start();
  ASSERT_TRUE(m->isProcessing());
  Parameter* gain = m->getParameter(0);
  Parameter* mix = m->getParameter(3);
  // As a control sets it: stored, then fired.
  const auto set = [&](Parameter* p, double value) {
    m->setParameterDouble(p, value);
    m->fireParameterUpdate(p, true);
  };
  // The queue fills with the first gain value; the later gain value and the mix are refused.
  for (int i = 0; i < 4096; ++i) set(gain, 0.75);
  set(gain, 0.25);
  set(mix, 0.5);

  const int blocks = probe->processes;
  onProcessingThreadWhileParameterLockBusy([&] { m->process(); });
  drainParameterChanges();
  EXPECT_EQ(probe->processes.load(), blocks + 1);
  EXPECT_EQ(probe->values[0].load(), 0.25);
  EXPECT_EQ(probe->values[4].load(), 0.5);
  m->stop();
}

}  // namespace
}  // namespace korvane::testing
