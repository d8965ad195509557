#pragma once
// Module plug-in tests: a base directory of their own with a "plugins" folder of copied test
// libraries, the catalogue made with the module plug-in factory as the program makes it, and
// boards under an initialised instance (the board files' test fixture).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "hosts/vst2/plugin_factory.h"
#include "hosts/vst2/sdk/zimble_plugin.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_plug.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/files/board_files_test_support.h"
#include "tests/support/test_env.h"

namespace plugtest {

inline std::string fixture(const std::string& name) {
  return std::string(ZIMBLE_PLUG_FIXTURE_DIR) + "/" + name;
}

// A base directory with its "plugins" folder, named in the settings of a private settings
// folder.
struct PlugFolder {
  testenv::TempDir settings;
  testenv::TempDir base;
  testenv::ScopedEnv env;
  PlugFolder() {
    env.set("ZIMBLE_CONFIG_DIR", settings.str());
    announce();
    std::filesystem::create_directories(folder());
  }
  // Names the base directory in the settings in force now.
  void announce() const {
    korvane::writeRegistryString(korvane::settingsRoot, korvane::Application_baseDir_x64,
                                 base.str());
  }
  std::string folder() const { return base.str() + "/plugins"; }
  // Copies a test library to plugins/relative and gives its path.
  std::string place(const std::string& library, const std::string& relative) const {
    namespace fs = std::filesystem;
    const fs::path target = fs::path(folder()) / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture(library), target, fs::copy_options::overwrite_existing);
    return target.string();
  }
};

inline korvane::PluginFactoryOptions factoryOptions() {
  korvane::PluginFactoryOptions options;
  options.probeProgram = ZIMBLE_PROBE_PROGRAM;
  options.probeLimit = std::chrono::milliseconds(10000);
  return options;
}

// A test hook of a loaded test library.
template <class F>
F hook(const std::string& path, const char* name) {
  void* handle = korvane::VSTDLLCache::instance()->handle(path);
  EXPECT_NE(handle, nullptr) << path;
  return handle ? reinterpret_cast<F>(::dlsym(handle, name)) : nullptr;
}

inline int counter(const std::string& path, int index) {
  auto f = hook<int (*)(int)>(path, "fixtureCounter");
  return f ? f(index) : -1;
}

// Boards of module plug-ins: the catalogue holds the module plug-in factory over the test's
// plugins folder (place libraries before SetUp, or call rescanPlugins).
class PlugBoardTest : public korvane::filetest::BoardFilesTest {
 protected:
  void SetUp() override {
    placeLibraries();
    BoardFilesTest::SetUp();
    korvane::Factory::destroy();
    plugins.announce();
    korvane::FactoryEnvironment env;
    env.provideFactory = [](korvane::FactorySlot slot) {
      if (slot == korvane::FactorySlot::Plugin) return korvane::providePluginFactory(factoryOptions());
      return korvane::ProvidedFactory{};
    };
    korvane::Factory::setEnvironment(env);
    korvane::Factory::instance();
  }
  virtual void placeLibraries() {
    gain = plugins.place("plug_gain.so", "plug_gain.so");
    sync = plugins.place("plug_sync.so", "more/plug_sync.so");
    sink = plugins.place("plug_sink.so", "plug_sink.so");
    noDelete = plugins.place("plug_nodelete.so", "plug_nodelete.so");
  }
  // Creates, names and initialises a module as the board editor does, and places it.
  korvane::ZimblePlug* create(const std::string& typeId, korvane::ZimbleGroup* parent = nullptr) {
    auto* m = dynamic_cast<korvane::ZimblePlug*>(
        korvane::Factory::instance()->newInstance(instance.get(), typeId, ""));
    EXPECT_NE(m, nullptr) << typeId;
    if (m == nullptr) return nullptr;
    if (parent == nullptr) parent = root;
    if (!m->init(instance.get(), parent->getDSPInfo())) {
      delete m;
      return nullptr;
    }
    parent->addZimble(m);
    return m;
  }

  PlugFolder plugins;
  std::string gain, sync, sink, noDelete;
};

}  // namespace plugtest
