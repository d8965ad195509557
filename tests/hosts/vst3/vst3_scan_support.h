#pragma once
// The VST3 test bundles, the probe program, and a private home whose ~/.vst3 a test fills
// with copies of bundles it may touch or remove.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "hosts/vst3/scanner/vst3_factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/vst2_scan_support.h"

namespace vst3test {

namespace fs = std::filesystem;

// The class ids of the test bundles.
inline const std::string kGain = "{5A474E31-0000-0000-5A69-6D626C654731}";
inline const std::string kGainInfo = "{5A474E32-0000-0000-5A69-6D626C654732}";
inline const std::string kSynth = "{5A53594E-0000-0000-5A69-6D626C655331}";

inline std::string fixture(const std::string& relative) {
  return std::string(ZIMBLE_VST3_FIXTURE_DIR) + "/" + relative;
}
inline std::string probeProgram() { return ZIMBLE_PROBE_PROGRAM; }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A private settings file, home (its ~/.vst3 the only scanned folder: the machine's own VST3
// folders are kept out) and data folder.
struct VST3ScanEnvironment : vst2test::ScanEnvironment {
  VST3ScanEnvironment() {
    fs::create_directories(folder());
    korvane::writeRegistryString(korvane::settingsRoot, korvane::VST3_path, folder().string());
  }
  fs::path folder() const { return home.path / ".vst3"; }

  // Copies a fixture bundle to ~/.vst3/relative and gives the new bundle path.
  std::string place(const std::string& bundle, const std::string& relative) const {
    const fs::path target = folder() / relative;
    fs::create_directories(target.parent_path());
    fs::copy(fixture(bundle), target,
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    return target.string();
  }

  std::unique_ptr<korvane::VST3Factory> start() const {
    korvane::VST3FactoryOptions options;
    options.dataFolder = data.str();
    options.probeProgram = probeProgram();
    korvane::ProvidedFactory provided = korvane::provideVST3Factory(options);
    return std::unique_ptr<korvane::VST3Factory>(
        static_cast<korvane::VST3Factory*>(provided.factory));
  }

  std::string cache() const { return readFile((data.path / "vst3_x64.cache").string()); }
  std::string fileList() const { return readFile((data.path / "vst3filelist_x64.cache").string()); }
  std::string replacements() const {
    return readFile((data.path / "vst2_to_vst3_x64.cache").string());
  }
};

inline std::string menus(korvane::VST3Factory& factory) {
  std::vector<korvane::ZimbleInfo> infos;
  factory.getInfos(infos);
  std::string text;
  for (const auto& info : infos) text += info.typeId + " = " + info.menuPath + "\n";
  return text;
}

}  // namespace vst3test
