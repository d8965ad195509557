#pragma once
// The board of the replace command tests: a catalogue with module kinds of
// several port layouts, one whose init fails, one whose creation throws, a
// MIDI controller source with its own parameter base, two-body modules and
// MIDI device modules on driver-less ports; and a fixture that puts them on
// the board and submits replacements.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "board/commands/replace_command.h"
#include "devices/midi_device.h"
#include "model/midi_parameter_source.h"
#include "support/board_test_instance.h"
#include "tests/support/plugin_factory.h"

namespace korvane::boardtest {

inline constexpr char kWide[] = "com.korvane.test.Wide";        // 2 Sample in, 1 MIDI out
inline constexpr char kNarrow[] = "com.korvane.test.Narrow";    // 1 Sample in, 2 MIDI out
inline constexpr char kBroken[] = "com.korvane.test.Broken";    // init fails
inline constexpr char kRefused[] = "com.korvane.test.Refused";  // creation throws
inline constexpr char kCCBox[] = "com.korvane.test.CCBox";      // controller source, base 3000
inline constexpr char kDuplexA[] = "com.korvane.test.AudioDuplexA";
inline constexpr char kDuplexB[] = "com.korvane.test.AudioDuplexB";
inline constexpr char kKeysIn[] = "com.korvane.test.KeysIn";  // MIDI input device modules
inline constexpr char kPadsIn[] = "com.korvane.test.PadsIn";
inline constexpr char kLightsOut[] = "com.korvane.test.LightsOut";  // MIDI output device modules
inline constexpr char kLampsOut[] = "com.korvane.test.LampsOut";
inline constexpr int32_t kCCBoxBase = 3000;

class Ported : public Zimble {
 public:
  Ported(const char* type, uint32_t sampleIn, uint32_t sampleOut, uint32_t midiIn, uint32_t midiOut,
         bool failInit = false)
      : failInit(failInit) {
    setTypeId(type);
    setTypeName(type);
    setPortCounts(PortKind::Sample, sampleIn, sampleOut);
    setPortCounts(PortKind::MIDI, midiIn, midiOut);
  }
  void process() override {}
  bool init(ZimbleContext* context, DSPInfo* dsp) override {
    return !failInit && Zimble::init(context, dsp);
  }
  void start() override { starts.fetch_add(1); }
  bool failInit;
  std::atomic<int> starts{0};
};

class CCBox : public MIDICCSource {
 public:
  CCBox() {
    setTypeId(kCCBox);
    setTypeName("CC Box");
    setPortCounts(PortKind::MIDI, 1, 1);
    rebuildCCParameters(kCCBoxBase);
  }
  void process() override {}
};

class ReplaceFactory : public filetest::KnobFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    filetest::KnobFactory::getInfos(out);
    for (const char* type : {kWide, kNarrow, kBroken, kRefused, kCCBox, kDuplexA, kDuplexB, kKeysIn,
                             kPadsIn, kLightsOut, kLampsOut}) {
      out.emplace_back(type, type, std::string("Test\t") + type);
    }
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    Zimble* made = filetest::KnobFactory::newInstance(context, typeId);
    const std::string t = typeId;
    if (made != nullptr) return made;
    if (t == kRefused) throw InstantiationException("This zimble cannot be used in offline mode");
    if (t == kWide) made = new Ported(kWide, 2, 0, 0, 1);
    if (t == kNarrow) made = new Ported(kNarrow, 1, 0, 0, 2);
    if (t == kBroken) made = new Ported(kBroken, 1, 1, 1, 1, true);
    if (t == kDuplexA) made = new Ported(kDuplexA, 1, 1, 0, 0);
    if (t == kDuplexB) made = new Ported(kDuplexB, 1, 1, 0, 0);
    if (t == kCCBox) made = new CCBox;
    const bool input = t == kKeysIn || t == kPadsIn;
    if (input || t == kLightsOut || t == kLampsOut) {
      made = new MIDIDevice(t, std::make_unique<MIDIDriver>(input, [](const uint8_t*, size_t) {}),
                            input ? 0 : 1);
    }
    if (made != nullptr) made->setContext(context);
    return made;
  }
};

inline uint32_t portOf(Zimble& module, int side, PortKind kind, int32_t index) {
  for (const PortDescriptor& p : module.getPorts(side))
    if (p.kind == kind && p.kindIndex == index) return uint32_t(p.portNumber);
  ADD_FAILURE() << "no port of kind " << int(kind) << " index " << index;
  return 999;
}

class ReplaceTest : public BoardCommandTest {
 protected:
  void SetUp() override {
    BoardCommandTest::SetUp();
    testenv::usePluginFactory<ReplaceFactory>();
  }

  // A module of the kind on the board (in group, shown when group is the root) at (x, y).
  template <class M = Zimble>
  M& shown(const std::string& type, float x = 0.0f, float y = 0.0f, ZimbleGroup* in = nullptr) {
    ZimbleGroup& g = in != nullptr ? *in : *root;
    Zimble* m = Factory::instance()->newInstance(instance.get(), type, "");
    EXPECT_NE(m, nullptr) << type;
    EXPECT_TRUE(m->init(instance.get(), g.getDSPInfo()));
    g.addZimble(m);
    ParameterPool::instance()->addParameterSource(m);
    m->setViewRect(0, WindowRect{x, y, 0.0f, 0.0f});
    if (&g == root) createBodies(&scene(), m, 100.0, 20.0, BoardPoint{x, y});
    return *dynamic_cast<M*>(m);
  }
  void link(Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
    const ZimbleLink l(from.getUID(), out, to.getUID(), in);
    ASSERT_TRUE(root->linkZimbles(l, true));
    new Cable(&scene(), ConnectionInfo(l));
  }
  // The last command submitted (kept by the history also after its Undo).
  ReplaceZimbleCommand& current() {
    EXPECT_NE(last, nullptr);
    return *last;
  }
  Zimble* replacement() { return Zimble::findByUID(current().getNewUID()); }
  Zimble* recreated() { return Zimble::findByUID(current().getOldUID()); }
  bool submit(ReplaceZimbleCommand* command) {
    last = command;
    if (submitCommand(instance.get(), command)) return true;
    last = nullptr;  // deleted by the history
    return false;
  }
  bool replace(Zimble& module, const std::string& type) {
    return submit(new ReplaceZimbleCommand(root, &module, type, instance.get()));
  }
  ReplaceZimbleCommand* last = nullptr;
  size_t bodiesOf(Zimble* m) {
    std::vector<Body*> bodies;
    scene().bodiesOf(m, bodies);
    return bodies.size();
  }
};

}  // namespace korvane::boardtest
