#pragma once
// The test plug-ins' paths and ids, the counters a fixture library keeps, and a board context
// that records what a module pushes and registers.

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/clap/host/clap_dll_cache.h"
#include "model/records.h"
#include "model/zimble_context.h"
#include "platform/library_loader.h"
#include "tests/hosts/clap/fixtures/clap_fixture_probe.h"

namespace claptest {

inline const std::string kFixtureDir = ZIMBLE_CLAP_FIXTURE_DIR;
inline std::string fixture(const std::string& relative) { return kFixtureDir + "/" + relative; }

inline const std::string kGain = "com.zimble.tests.gain";
inline const std::string kMixed = "com.zimble.tests.mixed";
inline const std::string kSynth = "com.zimble.tests.synth";
inline const std::string kArp = "com.zimble.tests.arp";
inline const std::string kActivateFails = "com.zimble.tests.activatefails";
inline const std::string kInitFails = "com.zimble.tests.initfails";
inline const std::string kEditor = "com.zimble.tests.editor";

// The counters of a fixture library, which stays loaded while the test holds it through the
// library cache (the module's own reference or this one).
class HeldProbe {
 public:
  explicit HeldProbe(const std::string& path) : path_(path) {
    handle_ = korvane::CLAPDLLCache::instance()->load(path_);
    auto fn = reinterpret_cast<ClapFixtureProbeFn>(
        platform::findLibrarySymbol(handle_, "clap_fixture_probe"));
    probe_ = fn ? fn() : nullptr;
  }
  ~HeldProbe() { korvane::CLAPDLLCache::instance()->release(path_); }
  HeldProbe(const HeldProbe&) = delete;
  HeldProbe& operator=(const HeldProbe&) = delete;
  ClapFixtureProbe* operator->() const { return probe_; }
  ClapFixtureProbe& operator*() const { return *probe_; }
  explicit operator bool() const { return probe_ != nullptr; }

 private:
  std::string path_;
  void* handle_ = nullptr;
  ClapFixtureProbe* probe_ = nullptr;
};

// The module's idle tick run on a thread of its own while the fixture holds the plug-in's
// activation; at its end (a failed assertion too) the activation is let go and the thread joined.
class HeldActivationTick {
 public:
  HeldActivationTick(ClapFixtureProbe& probe, const std::function<void()>& tick)
      : probe_(probe), thread_(tick) {}
  ~HeldActivationTick() {
    probe_.holdActivate = false;
    thread_.join();
  }
  HeldActivationTick(const HeldActivationTick&) = delete;
  HeldActivationTick& operator=(const HeldActivationTick&) = delete;

 private:
  ClapFixtureProbe& probe_;
  std::thread thread_;
};

// A board context that records the boxes and document changes pushed and the idle listeners.
class RecordingContext : public korvane::NullZimbleContext {
 public:
  void pushEvent(int32_t kind, const korvane::ContextEvent* event) override {
    kinds.push_back(kind);
    if (kind == 5) boxes.push_back(event->text);
  }
  void addGuiIdleListener(korvane::GuiIdleListener* l) override { idle.push_back(l); }
  void removeGuiIdleListener(korvane::GuiIdleListener* l) override {
    idle.erase(std::remove(idle.begin(), idle.end(), l), idle.end());
  }
  std::vector<int32_t> kinds;
  std::vector<std::string> boxes;
  std::vector<korvane::GuiIdleListener*> idle;
};

}  // namespace claptest
