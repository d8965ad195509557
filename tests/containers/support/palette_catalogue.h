#pragma once
// The module catalogue as the program builds it (every built-in kind the
// program binds) with listed extra kinds in the plug-in and group slots, and
// the module palette's list configuration. Shared by the browser tests and
// the browser benchmark; needs no test framework.

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "containers/cz01_browser_container.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_mixers.h"
#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "toolkit/font.h"

namespace browser_test {

using namespace VSTGUI;
using korvane::Factory;
using korvane::ZimbleFactoryBrowserDataSource;
using korvane::ZimbleInfo;

// A factory of listed kinds that makes no modules (plug-ins, saved groups).
class ListedKindsFactory : public korvane::ZimbleFactory {
 public:
  explicit ListedKindsFactory(std::vector<ZimbleInfo> listed) : records(std::move(listed)) {}
  void getInfos(std::vector<ZimbleInfo>& out) override { out = records; }
  korvane::Zimble* newInstance(korvane::ZimbleContext*, const std::string&) override {
    return nullptr;
  }
  void scan() override {}
  void clear() override { records.clear(); }
  std::vector<ZimbleInfo> records;
};

// Binds every built-in kind the program binds (once per process).
inline void bindProgramKinds() {
  static const bool bound = [] {
    korvane::bindControlKinds();
    korvane::bindFormulaKinds();
    korvane::bindMIDIValueKinds();
    korvane::bindTriggerKinds();
    korvane::bindMixerKinds();
    korvane::bindGeneratorKinds();
    return true;
  }();
  (void)bound;
}

// Builds the catalogue fresh over the bound built-in kinds, the listed
// plug-ins and groups (none when empty), and the palette's data source over it.
inline void buildListedCatalogue(std::vector<ZimbleInfo> plugins, std::vector<ZimbleInfo> groups) {
  bindProgramKinds();
  ZimbleFactoryBrowserDataSource::destroy();
  Factory::destroy();
  korvane::FactoryEnvironment env;
  env.provideFactory = [plugins = std::move(plugins),
                        groups = std::move(groups)](korvane::FactorySlot slot) {
    korvane::ZimbleFactory* f = nullptr;
    if (slot == korvane::FactorySlot::Plugin && !plugins.empty()) f = new ListedKindsFactory(plugins);
    if (slot == korvane::FactorySlot::Group && !groups.empty()) f = new ListedKindsFactory(groups);
    return korvane::ProvidedFactory{f, nullptr};
  };
  Factory::setEnvironment(env);
  Factory::instance();
  ZimbleFactoryBrowserDataSource::instance();
}

inline void dropListedCatalogue() {
  ZimbleFactoryBrowserDataSource::destroy();
  Factory::destroy();
  Factory::setEnvironment({});
}

// The palette's list configuration (without bitmaps unless asked).
inline BrowserConfig paletteConfig() {
  BrowserConfig c;
  c.rect = CRect(0, 30, 194, 470);
  c.backgroundColor = CColor(20, 20, 20, 255);
  c.font = kFontNormal;
  c.fontColor = CColor(200, 200, 200, 255);
  c.rowHeight = kFontNormal->getSize() + 2;
  c.rowGap = 4;
  c.indent = 8;
  c.selectedFillColor = CColor(0, 160, 0, 255);
  c.selectedFontColor = CColor(255, 255, 255, 255);
  c.hoverFillColor = CColor(0, 0, 160, 255);
  c.hoverFontColor = CColor(255, 255, 0, 255);
  c.rootLabel = "Zimbles";
  c.chooseOnDoubleClick = true;
  c.dragItemData = true;
  c.drag.dragEnabled = true;
  c.drag.dragItemLimit = -1;
  c.ownerName = "palette";
  c.accumulate = false;
  return c;
}

// An 8 by 8 folder icon filled with one colour, written to the temporary folder; its path.
inline std::string writeFolderIcon(const std::string& name, const char* fill) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  std::ofstream out(path);
  out << "<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'>"
      << "<rect width='8' height='8' fill='" << fill << "'/></svg>";
  return path;
}

}  // namespace browser_test
