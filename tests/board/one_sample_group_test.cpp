// Every envelope, filter and utility kind that can run one value at a time (flag 128), taken
// from the catalogue its binding makes, inside a group with a stepped constant as its source and
// constant controls: rendered as a plain group, then put into a one-sample DSP adapter by the
// board's menu entry, the group gives the same samples; the adapted board saved and reloaded
// through the real board file renders them again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "adapter_test_support.h"
#include "modules/control/bind_control.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/utility/bind_utility.h"
#include "registry/builtin/binding.h"
#include "registry/builtin/kind_builders.h"

namespace korvane::boardtest {
namespace {

constexpr char kOneSampleConstantType[] = "com.korvane.Constant";
constexpr int kOneSampleBlocks = 48;
// The source's value, held for three blocks each: gates and triggers at exactly 1.0, steps up,
// down and through zero for the filters.
constexpr double kOneSampleSteps[] = {1.0, 1.0, 0.0, -0.5, 1.0, 0.25, 0.0, 0.0};

double oneSampleStep(int block) { return kOneSampleSteps[(block / 3) % 8]; }

// Kinds whose one-value step is not bit-exact with the block path, the tolerance, and why (all
// others must be).
const std::map<std::string, double> kOneSampleTolerance = {
    // Levels below 1e-10 are flushed after every one-value step, in blocks only at block ends.
    {"com.korvane.Smoother.basic", 1e-9},
    // Each copy draws its own dither from the shared generator: at the default 24 bits two
    // copies stay within a few steps of 2^-23 of each other.
    {"com.korvane.Dither", 1e-6},
};
double oneSampleTolerance(const std::string& typeId, double otherwise) {
  const auto it = kOneSampleTolerance.find(typeId);
  return it == kOneSampleTolerance.end() ? otherwise : std::max(it->second, otherwise);
}
// Kinds whose defaults make no sound.
const std::set<std::string> kOneSampleSilentByDefault = {
    "com.korvane.FIR",  // one zero tap until a "Zeroes" list is applied
    // Silent from the first trigger of the feed until the idle tick, which these renders do not
    // run, has cleared the ring.
    "com.korvane.MultitapDelay",
    // Every trigger fires at once: the write of key 0 meets the clear of key 0 and clear-all.
    "com.korvane.SampleMap",
};
// Banks of sliders, all at 0 until the user moves one.
constexpr char kOneSampleSilentSliders[] = "com.korvane.VariablesMulti";
bool silentByDefault(const std::string& typeId) {
  return kOneSampleSilentByDefault.count(typeId) != 0 ||
         typeId.rfind(kOneSampleSilentSliders, 0) == 0;
}

std::set<std::string> boundBuiltinKinds() {
  std::set<std::string> ids;
  for (const BuiltinKindRow& row : builtinKindRows())
    if (BuiltinBindings::instance().isBound(row.info.typeId)) ids.insert(row.info.typeId);
  return ids;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What a kind's input gets: the source (the signal input 0, gates and triggers) or a constant
// inside the range its name gives.
struct OneSampleFeed {
  bool source = false;
  double value = 0.0;
};

OneSampleFeed feedFor(uint32_t input, const std::string& portName) {
  const std::string name = lowerCase(portName);
  auto has = [&name](const char* word) { return name.find(word) != std::string::npos; };
  if (has("gate") || has("trigger")) return {true, 0.0};
  if (has("sustain")) return {false, 50.0};
  if (has("(ms)")) return {false, 5.0};
  if (has("in samples")) return {false, 30.0};
  if (has("(hz)")) return {false, 2000.0};
  if (has("resonance")) return {false, 0.5};
  if (has("q/bandwidth")) return {false, 1.0};
  if (has("(db)")) return {false, 6.0};
  if (input == 0) return {true, 0.0};
  return {false, 0.5};
}

class OneSampleGroupTest : public AdapterCommandTest {
 protected:
  void SetUp() override {
    AdapterCommandTest::SetUp();
    boundBefore = boundBuiltinKinds();
    bindControlKinds();  // the constants
    const std::set<std::string> withSources = boundBuiltinKinds();
    bindEnvelopeFilterKinds();
    bindUtilityKinds();
    for (const std::string& id : boundBuiltinKinds())
      if (withSources.count(id) == 0) familyKinds.push_back(id);
  }
  void TearDown() override {
    AdapterCommandTest::TearDown();  // the catalogue is gone before the bindings change back
    if (boundBefore.empty()) BuiltinBindings::instance().clear();
  }

  Zimble& made(ZimbleGroup& g, const std::string& typeId) {
    Zimble* m = Factory::instance()->newInstance(instance.get(), typeId, "");
    EXPECT_NE(m, nullptr) << typeId;
    EXPECT_TRUE(m->init(instance.get(), g.getDSPInfo()));
    g.addZimble(m);
    return *m;
  }
  Zimble& constant(ZimbleGroup& g, double value) {
    Zimble& c = made(g, kOneSampleConstantType);
    setConstant(c, value);
    return c;
  }
  static void setConstant(Zimble& c, double value) {
    c.setParameterDouble(c.getParameter(1), value);
    c.fireParameterUpdate(c.getParameter(1), true);
  }
  static void link(ZimbleGroup& g, Zimble& from, uint32_t out, Zimble& to, uint32_t in) {
    EXPECT_TRUE(g.linkZimbles(ZimbleLink(from.getUID(), out, to.getUID(), in), true))
        << from.getName() << ":" << out << " -> " << to.getName() << ":" << in;
  }

  // The group `name` on the board: a stepped constant into the kind's signal input, gates and
  // triggers, constants into its other inputs, its sample outputs on the group's outputs.
  ZimbleGroup& kindGroup(const std::string& typeId, const std::string& name, float y) {
    Zimble* probe = Factory::instance()->newInstance(instance.get(), typeId, "");
    const uint32_t outs = probe->portCount(kSideOutput, PortKind::Sample);
    delete probe;
    ZimbleGroup& g = group(*root, {.audioOut = outs}, name);
    Zimble& kind = made(g, typeId);
    kind.setName(name + " kind");
    Zimble& steps = constant(g, oneSampleStep(0));
    const auto& inputs = kind.getPorts(kSideInput);
    for (uint32_t i = 0; i < inputs.size(); ++i) {
      if (inputs[i].kind != PortKind::Sample) continue;
      const OneSampleFeed feed = feedFor(i, inputs[i].name);
      if (feed.source) {
        link(g, steps, 0, kind, i);
      } else {
        link(g, constant(g, feed.value), 0, kind, i);
      }
    }
    for (uint32_t o = 0; o < outs; ++o)
      EXPECT_TRUE(g.linkZimbles(ZimbleLink(kind.getUID(), o, g.getUID(), o), true));
    show(g, 0.0f, y);
    return g;
  }

  // The stepped constant of a kind's group (the saved board renames constants to their values).
  static Zimble* stepsOf(ZimbleGroup& g) {
    for (const ZimbleLink& l : g.getLinks()) {
      Zimble* to = g.findZimble(l.listenerId);
      if (to == nullptr || to->getTypeId() == kOneSampleConstantType) continue;
      const auto& inputs = to->getPorts(kSideInput);
      if (l.listenerChannel < inputs.size() &&
          feedFor(l.listenerChannel, inputs[l.listenerChannel].name).source)
        return g.findZimble(l.producerId);
    }
    return nullptr;
  }

  // out[o][n]: sample n of output o of `m`, run block by block from stamp 0 with the source
  // stepping between blocks.
  static std::vector<std::vector<double>> render(Zimble& m, ZimbleGroup& inner) {
    const uint32_t outs = m.portCount(kSideOutput, PortKind::Sample);
    std::vector<std::vector<double>> out(outs);
    // Only a kind without sample inputs (a bank of sliders) has no source.
    Zimble* steps = stepsOf(inner);
    if (steps == nullptr) {
      for (const auto& [uid, child] : inner.getChildren())
        if (child->getTypeId() != kOneSampleConstantType) {
          EXPECT_EQ(child->portCount(kSideInput, PortKind::Sample), 0u) << child->getTypeId();
        }
    }
    for (int b = 0; b < kOneSampleBlocks; ++b) {
      if (steps != nullptr) setConstant(*steps, oneSampleStep(b));
      m.processCycle(int64_t(b) * korvane::testing::kGroupBlock);
      for (uint32_t o = 0; o < outs; ++o)
        out[o].insert(out[o].end(), m.sampleOutput(o),
                      m.sampleOutput(o) + korvane::testing::kGroupBlock);
    }
    return out;
  }
  static void expectSameSamples(const std::vector<std::vector<double>>& want,
                                const std::vector<std::vector<double>>& got, double tolerance,
                                const char* what) {
    ASSERT_EQ(want.size(), got.size()) << what << ": outputs";
    for (size_t o = 0; o < want.size(); ++o)
      for (size_t n = 0; n < want[o].size(); ++n)
        ASSERT_NEAR(want[o][n], got[o][n], tolerance)
            << what << ": output " << o << " sample " << n;
  }
  DSPAdapter* adapterHolding(ZimbleGroup& board, const std::string& name) {
    for (const auto& [uid, m] : board.getChildren())
      if (auto* a = dynamic_cast<DSPAdapter*>(m))
        if (a->getInnerGroup() != nullptr && a->getInnerGroup()->getName() == name) return a;
    return nullptr;
  }

  std::set<std::string> boundBefore;
  std::vector<std::string> familyKinds;
};

TEST_F(OneSampleGroupTest, EveryOneValueKindRendersAsThePlainGroupInAOneSampleAdapterAndReloaded) {
  ASSERT_TRUE(boundBefore.empty()) << "the board tests bind no kinds of their own";
  std::vector<std::string> kinds;
  for (const std::string& typeId : familyKinds) {
    Zimble* probe = Factory::instance()->newInstance(instance.get(), typeId, "");
    ASSERT_NE(probe, nullptr) << typeId;
    if (probe->hasFlags(kFlagCombined)) kinds.push_back(typeId);
    delete probe;
  }
  ASSERT_FALSE(kinds.empty());

  struct Rendered {
    std::string typeId, name;
    std::vector<std::vector<double>> plain;
  };
  std::vector<Rendered> rendered;
  float y = 0.0f;
  for (const std::string& typeId : kinds) {
    SCOPED_TRACE(typeId);
    const std::string name = typeId + " group";
    // Two copies of one board: one runs as a plain group, the other one sample per block.
    ZimbleGroup& plain = kindGroup(typeId, name + " (plain)", y);
    ZimbleGroup& single = kindGroup(typeId, name, y + 60.0f);
    y += 120.0f;
    const auto want = render(plain, plain);
    double activity = 0.0;
    for (const auto& o : want)
      for (double v : o) activity += std::fabs(v);
    if (!silentByDefault(typeId)) { EXPECT_GT(activity, 0.0) << "never moved"; }

    ASSERT_EQ(dspAdapterFor(instance.get(), root, {&single}, kDSPAdapterOneSampleId), 1);
    DSPAdapter* adapter = adapterHolding(*root, name);
    ASSERT_NE(adapter, nullptr);
    EXPECT_FALSE(adapter->usesSampleRateMultiplier());
    EXPECT_EQ(adapter->getDSPInfo()->bufferSize, 1u);
    expectSameSamples(want, render(*adapter, single), oneSampleTolerance(typeId, 0.0),
                      "one-sample adapter");
    rendered.push_back({typeId, name, want});
  }

  // The board saved and read back: every adapter with its group renders the same samples.
  bool incomplete = true;
  ZimbleGroup* loaded = loadText(saveText(root), &incomplete);
  ASSERT_NE(loaded, nullptr);
  EXPECT_FALSE(incomplete);
  for (const Rendered& r : rendered) {
    SCOPED_TRACE(r.name);
    DSPAdapter* again = adapterHolding(*loaded, r.name);
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->usesSampleRateMultiplier());
    // Within 1e-9: real parameters are read back digit by digit, so a value such as the Moog
    // VCF's cutoff 0.58 may come back one unit in the last place away.
    expectSameSamples(r.plain, render(*again, *again->getInnerGroup()),
                      oneSampleTolerance(r.typeId, 1e-9), "reloaded adapter");
  }
}

}  // namespace
}  // namespace korvane::boardtest
