// The test gain as a module kind, created from its type id as the CLAP factory creates it, from
// a copy of the fixture that a board test puts in its own folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "hosts/clap/zimble_clap.h"
#include "registry/factory.h"
#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/support/plugin_factory.h"

namespace korvane::testing {

class FixtureCLAPKinds : public ZimbleFactory {
 public:
  static std::string& path() {
    static std::string p;
    return p;
  }
  // Copies the fixture gain to file and makes it the one kind of the catalogue's plug-ins.
  static void installAt(const std::string& file) {
    path() = file;
    std::filesystem::copy_file(claptest::fixture("Gain.clap"), path(),
                               std::filesystem::copy_options::overwrite_existing);
    testenv::usePluginFactory<FixtureCLAPKinds>();
  }
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out.emplace_back(claptest::kGain, "Gain", "CLAP\tZimble Tests\tGain");
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    if (typeId != claptest::kGain) return nullptr;
    auto* m = new ZimbleCLAP(typeId, "Gain", "Zimble Tests", path(), typeId);
    m->setContext(context);
    m->setName("Gain_0");
    return m;
  }
  void clear() override {}
};

}  // namespace korvane::testing
