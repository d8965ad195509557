#pragma once
// VST 2.x plug-in modules of the test plug-ins on a board of the group fixture, created as the
// VST2 factory creates them (type id from the plug-in's id and counts, cached channel counts,
// context, name) and placed with init; MIDI sources and recorders for the render tests.

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/zimble_vst.h"
#include "platform/library_loader.h"
#include "tests/engine/group_test_support.h"
#include "tests/hosts/midi_test_modules.h"

namespace korvane::testing {

inline std::string moduleFixture(const std::string& name) {
  return std::string(ZIMBLE_VST2_FIXTURE_DIR) + "/module/" + name + ".so";
}

// The VST2 type id: unique id in decimal, "_", inputs, "_", outputs.
inline std::string vstTypeId(vst2::VstInt32 uniqueId, int inputs, int outputs) {
  return std::to_string(static_cast<uint32_t>(uniqueId)) + "_" + std::to_string(inputs) + "_" +
         std::to_string(outputs);
}

// An exported function of a loaded fixture library.
template <class F>
F fixtureFunction(const std::string& path, const char* name) {
  void* handle = VSTDLLCache::instance()->handle(path);
  return handle != nullptr ? reinterpret_cast<F>(platform::findLibrarySymbol(handle, name))
                           : nullptr;
}

// Sets a parameter as a control does: store, then fire (the module passes it on).
inline void setValue(Zimble& m, int32_t id, double value) {
  Parameter* p = m.getParameter(id);
  ASSERT_NE(p, nullptr) << id;
  m.setParameterDouble(p, value);
  m.fireParameterUpdate(p, true);
}

class VSTModuleFixture : public GroupFixture {
 protected:
  void TearDown() override {
    ZimbleVST::clearPendingPlugin();
    GroupFixture::TearDown();
  }

  // Constructs, sets up and places the module of a fixture plug-in in the root group.
  ZimbleVST* place(const std::string& name, vst2::VstInt32 uniqueId, int inputs, int outputs,
                   int cachedIn = -1, int cachedOut = -1, bool expectInit = true) {
    return placeLibrary(moduleFixture(name), name, uniqueId, inputs, outputs, cachedIn, cachedOut,
                        expectInit);
  }
  ZimbleVST* placeLibrary(const std::string& path, const std::string& name, vst2::VstInt32 uniqueId,
                          int inputs, int outputs, int cachedIn = -1, int cachedOut = -1,
                          bool expectInit = true) {
    auto* m = new ZimbleVST(vstTypeId(uniqueId, inputs, outputs), name, "Zimble Fixtures", path);
    m->setCachedChannelCounts(cachedIn, cachedOut);
    m->setContext(instance.get());
    m->setName(name);
    EXPECT_EQ(m->init(instance.get(), dsp()), expectInit) << name;
    root->addZimble(m);
    return m;
  }

  // Plays offline until the recorder holds `blocks` blocks, then stops.
  void renderMIDI(MIDIRecorder& rec, size_t blocks) {
    renderMIDIOffline(*instance, dm(), rec, blocks);
  }
};

inline constexpr vst2::VstInt32 kModuleGainId = vst2::fourCharId('Z', 'm', 'g', 'n');
inline constexpr vst2::VstInt32 kModuleSynthId = vst2::fourCharId('Z', 'm', 's', 'y');
inline constexpr vst2::VstInt32 kModulePickyId = vst2::fourCharId('Z', 'm', 'p', 'k');
inline constexpr vst2::VstInt32 kModuleHostCallsId = vst2::fourCharId('Z', 'm', 'h', 'c');

}  // namespace korvane::testing
