// The module palette's browser over the full catalogue: every built-in kind the program binds plus
// listed plug-ins and groups up to 2,600 items, in a browser container on an offscreen frame.
// Per typed character of a word, the filter text is committed through the "textFilter" field's
// path and the rows are rebuilt (target: under 5 ms; counter "rows": the rows listed). Then the
// whole 480-unit-high list, every folder open, is redrawn (target: under 2 ms).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "containers/cz01_browser_container.h"
#include "platform/settings_store.h"
#include "tests/containers/support/palette_catalogue.h"
#include "toolkit/bitmap.h"
#include "toolkit/frame.h"
#include "toolkit/offscreen_window.h"
#include "toolkit/render_target.h"
#include "toolkit/text_edit.h"

namespace {

using namespace VSTGUI;
using browser_test::ZimbleInfo;

constexpr size_t kCatalogueItems = 2600;
constexpr double kListHeight = 480;

// Items (nodes without children) under a node of the source's tree.
size_t itemsBelow(korvane::BrowserDataSource& source, uint64_t id) {
  std::vector<korvane::BrowserItem> children;
  source.getChildren(id, children, nullptr);
  size_t n = 0;
  for (const korvane::BrowserItem& child : children)
    n += source.hasChildren(child.id) ? itemsBelow(source, child.id) : 1;
  return n;
}

// Plug-ins of 40 makers named from common words, and saved groups: count kinds in all.
void listedKinds(size_t count, std::vector<ZimbleInfo>& plugins, std::vector<ZimbleInfo>& groups) {
  static const char* const makers[] = {"Korvane Labs", "Northwave", "Arcturus Audio", "Bitfield",
                                       "Copperline", "Duskworks", "Ember Sound", "Fathom DSP"};
  static const char* const kinds[] = {"Synth",   "Osc",    "Reverb", "Delay",   "Chorus",
                                      "Phaser",  "Filter", "Comp",   "Limiter", "EQ",
                                      "Sampler", "Drive",  "Vocoder", "Gate",   "Flanger"};
  static const char* const traits[] = {"Analog", "Vintage", "Tape",  "Spring", "Crystal",
                                       "Dark",   "Bright",  "Wide",  "Deep",   "Mono"};
  for (size_t i = 0; i < count; ++i) {
    const std::string name = std::string(traits[i % 10]) + " " + kinds[(i / 10) % 15] + " " +
                             std::to_string(i / 150 + 1);
    if (i % 10 == 9) {
      groups.emplace_back("group.bench." + std::to_string(i), name, "Groups\t" + name,
                          "", 1);
    } else {
      const std::string maker = std::string(makers[i % 8]) + " " + std::to_string(i % 5 + 1);
      plugins.emplace_back("plugin.bench." + std::to_string(i), name,
                           "Plug-ins\t" + maker + "\t" + name);
    }
  }
}

// The catalogue of kCatalogueItems items, built once; false when the built-in kinds alone are more.
bool buildFullCatalogue() {
  static const bool built = [] {
    char dir[] = "/tmp/zimble-browser-bench-XXXXXX";
    if (mkdtemp(dir) != nullptr) platform::setSettingsFolder(dir);
    browser_test::buildListedCatalogue({}, {});
    const size_t builtin = itemsBelow(*korvane::ZimbleFactoryBrowserDataSource::instance(), 0);
    if (builtin > kCatalogueItems) return false;
    std::vector<ZimbleInfo> plugins, groups;
    listedKinds(kCatalogueItems - builtin, plugins, groups);
    browser_test::buildListedCatalogue(std::move(plugins), std::move(groups));
    return itemsBelow(*korvane::ZimbleFactoryBrowserDataSource::instance(), 0) == kCatalogueItems;
  }();
  return built;
}

// The palette's browser container: the filter field bound as "textFilter" above a list of
// kListHeight units with folder icons.
struct BrowserScene {
  BrowserScene() {
    const double top = 30;
    frame = new CFrame(CRect(0, 0, 202, top + kListHeight + 10), &parent);
    window = parent.lastWindow;
    ContainerDesc desc;
    desc.parentFrame = frame;
    desc.rect = CRect(0, 0, 194, top + kListHeight);
    desc.backgroundColor = CColor(20, 20, 20, 255);
    desc.name = "palette container";
    container = new CZ01BrowserContainer(desc);
    frame->addView(container);
    filter = new CTextEdit(CRect(5, 5, 105, 25), nullptr, 0, "");
    container->addView(filter);
    container->registerControl("textFilter", filter);
    BrowserConfig config = browser_test::paletteConfig();
    config.rect = CRect(0, top, 194, top + kListHeight);
    config.openFolderBitmap =
        new CBitmap(browser_test::writeFolderIcon("zimble_bench_open.svg", "#d0a040").c_str());
    config.closedFolderBitmap =
        new CBitmap(browser_test::writeFolderIcon("zimble_bench_closed.svg", "#806020").c_str());
    container->createBrowser(config);
    container->setDataSource(korvane::ZimbleFactoryBrowserDataSource::instance(), nullptr);
    container->completeSetup();
    browser = container->getBrowser();
  }
  ~BrowserScene() { frame->forget(); }

  // Commits a filter text as the field does when its edit closes.
  void commitFilter(const std::string& text) {
    filter->setText(text.c_str());
    filter->getListener()->valueChanged(filter);
  }
  // Opens every folder, inner ones included.
  void openAllFolders() {
    for (size_t i = 0; i < browser->getRows().size(); ++i)
      if (browser->getRows()[i].isFolder()) browser->expandRow(int32_t(i));
    browser->updateContainerHeight();
  }
  void redrawList() {
    browser->invalid();
    window->paintPending();
  }
  // Pixels of the list's left half in the text colour: the rows' labels were drawn.
  int labelPixels() const {
    const CRect r = browser->getVisibleArea();
    const CRect& b = browser->getViewSize();
    int n = 0;
    for (int y = int(b.top + r.top); y < int(b.top + r.bottom); ++y)
      for (int x = int(b.left + r.left); x < int(b.left + r.left + r.getWidth() / 2); ++x)
        n += (frame->getRenderTarget()->pixelAt(x, y) & 0xff) > 120;
    return n;
  }

  OffscreenParent parent;
  CFrame* frame = nullptr;
  OffscreenWindow* window = nullptr;
  CZ01BrowserContainer* container = nullptr;
  CTextEdit* filter = nullptr;
  CZ01BrowserContainer::CZ01Browser* browser = nullptr;
};

// The filter texts while "oscillator" is typed and then erased again, one character at a time.
std::vector<std::string> typedFilterTexts(const std::string& word) {
  std::vector<std::string> texts;
  for (size_t n = 1; n <= word.size(); ++n) texts.push_back(word.substr(0, n));
  for (size_t n = word.size() - 1; n >= 2; --n) texts.push_back(word.substr(0, n));
  return texts;
}

void BM_FilterCatalogueTypedCharacter(benchmark::State& state) {
  if (!buildFullCatalogue()) {
    state.SkipWithError("the catalogue is not 2600 items");
    return;
  }
  BrowserScene scene;
  const std::vector<std::string> texts = typedFilterTexts("oscillator");
  size_t next = 0, rows = 0, filters = 0;
  for (auto _ : state) {
    scene.commitFilter(texts[next]);
    next = (next + 1) % texts.size();
    rows += scene.browser->getRows().size();
    ++filters;
  }
  state.counters["rows"] = filters ? double(rows) / double(filters) : 0.0;
  state.SetLabel("ms per typed character, " + std::to_string(kCatalogueItems) +
                 " items (target < 5)");
}
BENCHMARK(BM_FilterCatalogueTypedCharacter)->Unit(benchmark::kMillisecond);

// One filter text over and over: "o" (the most matches), "os", "osc".
void BM_FilterCataloguePrefix(benchmark::State& state) {
  if (!buildFullCatalogue()) {
    state.SkipWithError("the catalogue is not 2600 items");
    return;
  }
  BrowserScene scene;
  const std::string text = std::string("osc").substr(0, size_t(state.range(0)));
  for (auto _ : state) scene.commitFilter(text);
  state.counters["rows"] = double(scene.browser->getRows().size());
  state.SetLabel("\"" + text + "\"");
}
BENCHMARK(BM_FilterCataloguePrefix)->DenseRange(1, 3)->Unit(benchmark::kMillisecond);

// The whole list redrawn, every folder open: scrolled to the top (0) and to the middle (1).
void BM_FullRedrawBrowser480(benchmark::State& state) {
  if (!buildFullCatalogue()) {
    state.SkipWithError("the catalogue is not 2600 items");
    return;
  }
  BrowserScene scene;
  scene.openAllFolders();
  const size_t rows = scene.browser->getRows().size();
  if (double(rows) * scene.browser->getPitch() < 2 * kListHeight) {
    state.SkipWithError("the open folders do not fill the list");
    return;
  }
  if (state.range(0) == 1) {
    scene.browser->makeRectVisible(scene.browser->rowBand(int32_t(rows / 2)));
    if (scene.browser->getScrollOffset().y < kListHeight) {
      state.SkipWithError("the list does not scroll to its middle");
      return;
    }
  }
  scene.redrawList();  // fonts, icons and glyphs made once
  scene.window->clearPending();
  scene.browser->invalid();
  const std::vector<CRect>& pending = scene.window->pendingRects();
  if (pending.empty() || pending[0].getHeight() < kListHeight) {
    state.SkipWithError("the list's invalidation does not cover it");
    return;
  }
  scene.window->paintPending();
  if (scene.labelPixels() < 1000) {
    state.SkipWithError("the redraw draws no rows");
    return;
  }
  for (auto _ : state) scene.redrawList();
  state.counters["rows"] = double(rows);
  state.SetLabel(std::string(state.range(0) ? "middle" : "top") +
                 ", ms per redraw of the 480-unit list (target < 2)");
}
BENCHMARK(BM_FullRedrawBrowser480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
