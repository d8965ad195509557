// The board window's board menu and replace submenu built from the module catalogue, as at
// construction and after every catalogue change (target: under 50 ms for both). Measured
// for the program's built-in catalogue through the palette's tree, and for a tree that
// fills the whole add range (28001 kinds).

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "board/board_menus.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "runtime/log.h"

namespace korvane {
namespace {

// A flat tree of n kinds in categories of 100.
class WideTree : public BrowserDataSource {
 public:
  explicit WideTree(int kinds) : BrowserDataSource(2), kinds_(kinds) {}
  static constexpr uint64_t kCategoryBase = 1ull << 40;
  bool hasChildren(uint64_t id) override { return id == 0 || id >= kCategoryBase; }
  bool getChildren(uint64_t id, std::vector<BrowserItem>& out, BrowserDataSourceFilter*) override {
    if (id == 0) {
      for (int c = 0; c * 100 < kinds_; ++c)
        out.push_back({kCategoryBase + c, "Category " + std::to_string(c)});
      return true;
    }
    if (id < kCategoryBase) return false;
    const int c = int(id - kCategoryBase);
    for (int k = c * 100; k < std::min(kinds_, c * 100 + 100); ++k) {
      out.push_back({uint64_t(k + 1), "Kind " + std::to_string(k)});
    }
    return true;
  }
  bool getItemPath(uint64_t id, std::string& out) override { return getItemData(id, out); }
  bool getItemData(uint64_t id, std::string& out) override {
    if (id == 0 || id >= kCategoryBase) return false;
    out = "kind." + std::to_string(id);
    return true;
  }
  int32_t getMaxDepth() override { return 0; }

 private:
  int kinds_;
};

BrowserDataSource* catalogueTree() {
  static bool made = false;
  if (!made) {
    made = true;
    bindControlKinds();
    bindFormulaKinds();
    bindMIDIValueKinds();
    bindTriggerKinds();
    bindMixerKinds();
    bindGeneratorKinds();
    Factory::instance();
  }
  return ZimbleFactoryBrowserDataSource::instance();
}

void buildBoth(benchmark::State& state, BrowserDataSource* source) {
  size_t entries = 0;
  for (auto _ : state) {
    std::map<int32_t, uint64_t> nodes;
    auto board = buildBoardMenu(source, nodes);
    auto replace = buildReplaceMenu(source, nodes);
    entries = board->countLeaves() + replace->countLeaves();
    benchmark::DoNotOptimize(board);
    benchmark::DoNotOptimize(replace);
  }
  state.counters["entries"] = double(entries);
}

void BM_BoardAndReplaceMenusFromCatalogue(benchmark::State& state) {
  buildBoth(state, catalogueTree());
}
BENCHMARK(BM_BoardAndReplaceMenusFromCatalogue)->Unit(benchmark::kMillisecond);

void BM_BoardAndReplaceMenusFullIdRange(benchmark::State& state) {
  WideTree tree(28001);
  buildBoth(state, &tree);
}
BENCHMARK(BM_BoardAndReplaceMenusFullIdRange)->Unit(benchmark::kMillisecond);

// The selection menu around a replace submenu of the catalogue, as after a catalogue change.
void BM_SelectionMenuRebuild(benchmark::State& state) {
  BrowserDataSource* source = catalogueTree();
  std::map<int32_t, uint64_t> nodes;
  auto selection = buildSelectionMenu(buildReplaceMenu(source, nodes), 4);
  for (auto _ : state) {
    nodes.clear();
    replaceReplaceMenu(*selection, buildReplaceMenu(source, nodes));
    benchmark::DoNotOptimize(selection);
  }
}
BENCHMARK(BM_SelectionMenuRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane

BENCHMARK_MAIN();
