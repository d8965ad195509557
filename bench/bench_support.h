#pragma once
// Set-up shared by the benchmark programs: private settings, bench module kinds in the
// factory, an instance with its main group, the timer driver and direct cables.

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/device_manager.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "platform/settings_store.h"
#include "registry/factory.h"
#include "tests/support/test_env.h"

namespace korvane::bench {

// A private folder in the temporary folder (TMPDIR when set), made once per program and removed
// with its contents at the program's end.
inline const testenv::TempDir& programFolder() {
  static const testenv::TempDir folder("zimble-bench");
  return folder;
}

// Settings come from the program's private folder.
inline void usePrivateSettings() {
  static bool done = [] {
    if (!programFolder().path.empty()) platform::setSettingsFolder(programFolder().str());
    return true;
  }();
  (void)done;
}

// The log goes to std::cout; keeps it out of the benchmark's report while boards are read, built
// or torn down.
class QuietLog {
 public:
  QuietLog() : old_(std::cout.rdbuf(sink_.rdbuf())) {}
  ~QuietLog() { std::cout.rdbuf(old_); }

 private:
  std::ostringstream sink_;
  std::streambuf* old_;
};

// One kind of bench module: its type id, display name and how to make one.
struct BenchKind {
  const char* typeId;
  const char* name;
  Zimble* (*make)();
};

template <class M>
Zimble* makeModule() {
  return new M;
}

// A plug-in factory of bench kinds, all in the "Bench" menu.
class BenchFactory : public ZimbleFactory {
 public:
  explicit BenchFactory(std::vector<BenchKind> kinds) : kinds_(std::move(kinds)) {}
  void getInfos(std::vector<ZimbleInfo>& out) override {
    for (const BenchKind& k : kinds_) out.emplace_back(k.typeId, k.name, "Bench\t");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    for (const BenchKind& k : kinds_) {
      if (typeId != k.typeId) continue;
      Zimble* m = k.make();
      m->setContext(context);
      return m;
    }
    return nullptr;
  }
  void clear() override {}

 private:
  std::vector<BenchKind> kinds_;
};

// The factory's plug-in slot offers the given kinds.
inline void usePluginKinds(std::vector<BenchKind> kinds) {
  FactoryEnvironment env;
  env.provideFactory = [kinds = std::move(kinds)](FactorySlot slot) {
    return ProvidedFactory{slot == FactorySlot::Plugin ? new BenchFactory(kinds) : nullptr,
                           nullptr};
  };
  Factory::setEnvironment(env);
}

// Initialises the instance and gives it a new main group.
inline ZimbleGroupPtr startMainGroup(ZimbleInstance& instance, int sampleRate, int blockSize) {
  instance.init(sampleRate, blockSize);
  ZimbleGroupPtr root = ZimbleGroup::create();
  root->init(&instance, instance.getDSPInfo());
  instance.setMainGroup(root.get());
  return root;
}

// Detaches the main group from the instance before deleting it.
inline void closeMainGroup(ZimbleInstance& instance, ZimbleGroupPtr& root) {
  instance.setRootModule(nullptr);
  root.reset(nullptr);
}

// Starts the timer driver on the instance and lets it settle; returns the blocks it has
// skipped so far, the base for a later count.
inline uint64_t playOnTimerDriver(ZimbleInstance& instance) {
  DeviceManager& dm = *DeviceManager::instance();
  DeviceManager::setTimerClock(nullptr);
  dm.setOffline(&instance, true);
  dm.setOffline(&instance, false);
  dm.playStopRequest(&instance, true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return dm.getSkippedBlocks(&instance);
}

// A cable made directly between two modules, without a group.
inline void connect(Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
  ConnectionInfo info(from.getUID(), int32_t(out), to.getUID(), int32_t(in));
  to.addInputConnection(&from, info);
  to.channelConnectionOperation(kSideInput, in, 0);
  from.channelConnectionOperation(kSideOutput, out, 0);
}

// A stage of a chain: the first turns note-ons into a level on both its outputs (sound and
// activity), every further one scales and offsets its input sample by sample.
class ChainStage : public Zimble {
 public:
  explicit ChainStage(bool first, double level = 1.0) : first_(first), level_(level) {
    if (first) {
      setPortCounts(PortKind::MIDI, 1, 0);
      setPortCounts(PortKind::Sample, 0, 2);
    } else {
      setPortCounts(PortKind::Sample, 1, 1);
    }
  }
  void process() override {
    const uint32_t n = getDSPInfo()->bufferSize;
    if (first_) {
      for (const MIDIEvent& e : midiInput(0))
        if ((e.status & 0xF0) == 0x90) level_ = e.data2 / 127.0;
      for (uint32_t k = 0; k < n; ++k) sampleOutput(0)[k] = sampleOutput(1)[k] = level_;
      return;
    }
    const double* in = sampleInput(0);
    double* out = sampleOutput(0);
    for (uint32_t k = 0; k < n; ++k) out[k] = in[k] * 0.999 + 1e-3;
  }

 private:
  bool first_;
  double level_;
};

}  // namespace korvane::bench
