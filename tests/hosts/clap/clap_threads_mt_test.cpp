// A CLAP module's plug-in called from every side at once while the board renders: parameter
// values from a GUI-like and an OSC-like thread, flush requests, restarts asked for from inside
// the plug-in's process call and served at the idle tick. The values end with the last one, the
// plug-in ends active and processing, and nothing races (ThreadSanitizer).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "model/parameter.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/support/eventually.h"

namespace korvane::testing {
namespace {

class CLAPThreads : public GroupFixture {};

TEST_F(CLAPThreads, ValuesFlushesAndRestartsFromEverySideEndWithTheLastValue) {
  claptest::HeldProbe probe(claptest::fixture("Gain.clap"));
  auto& src = member<ConstantSource>(*root, [](int64_t) { return 0.8; });
  auto* m = new ZimbleCLAP(claptest::kGain, "Gain", "Zimble Tests", claptest::fixture("Gain.clap"),
                           claptest::kGain);
  m->setContext(instance.get());
  m->setName("gain");
  ASSERT_TRUE(m->init(instance.get(), dsp()));
  root->addZimble(m);
  auto& rec = member<Recorder>(*root, 1u);
  ASSERT_TRUE(root->linkZimbles(cable(src, 0, *m, 0), true));
  ASSERT_TRUE(root->linkZimbles(cable(*m, 0, rec, 0), true));
  Parameter* gain = m->getParameter(0);
  Parameter* mix = m->getParameter(3);
  const clap::clap_host* host = &m->hostRecord()->host;
  const auto* params =
      static_cast<const clap::clap_host_params*>(host->get_extension(host, "clap.params"));

  rec.limit = 1u << 30;
  instance->addPostClockListener(&rec);
  instance->setOffline(true);
  dm().setOffline(instance.get(), true);
  ASSERT_TRUE(dm().playStopRequest(instance.get(), true));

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
  ASSERT_TRUE(dm().playStopRequest(instance.get(), false));
  instance->removePostClockListener(&rec);
  EXPECT_EQ(probe->activates - probe->deactivates, 0);
}

}  // namespace
}  // namespace korvane::testing
