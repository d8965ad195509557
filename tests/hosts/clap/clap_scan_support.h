#pragma once
// A private home whose ~/.clap a scan test fills with copies of the test plug-ins (the only
// folder scanned: the machine's own CLAP folders are kept out), the probe program, and the
// factory's catalogue as text.

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "hosts/clap/scanner/clap_factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/clap/clap_test_support.h"
#include "tests/hosts/vst2_scan_support.h"

namespace claptest {

namespace fs = std::filesystem;

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct CLAPScanEnvironment : vst2test::ScanEnvironment {
  CLAPScanEnvironment() {
    env.unset("CLAP_PATH");
    fs::create_directories(folder());
    korvane::writeRegistryString(korvane::settingsRoot, korvane::CLAP_path, folder().string());
  }
  fs::path folder() const { return home.path / ".clap"; }

  // Copies a test plug-in to ~/.clap/relative and gives its path.
  std::string place(const std::string& file, const std::string& relative) const {
    const fs::path target = folder() / relative;
    fs::create_directories(target.parent_path());
    fs::copy_file(fixture(file), target, fs::copy_options::overwrite_existing);
    return target.string();
  }

  std::unique_ptr<korvane::CLAPFactory> start() const {
    korvane::CLAPFactoryOptions options;
    options.dataFolder = data.str();
    options.probeProgram = ZIMBLE_PROBE_PROGRAM;
    korvane::ProvidedFactory provided = korvane::provideCLAPFactory(options);
    return std::unique_ptr<korvane::CLAPFactory>(static_cast<korvane::CLAPFactory*>(provided.factory));
  }

  std::string cache() const { return readFile((data.path / "clap_x64.cache").string()); }
  std::string fileList() const { return readFile((data.path / "clapfilelist_x64.cache").string()); }
};

inline std::string menus(korvane::CLAPFactory& factory) {
  std::vector<korvane::ZimbleInfo> infos;
  factory.getInfos(infos);
  std::string text;
  for (const auto& info : infos) text += info.typeId + " = " + info.displayName + " | " + info.menuPath + "\n";
  return text;
}

}  // namespace claptest
