// The CLAP plug-ins of Debian's zam-plugins, where the machine has them: scanned through the
// factory from a folder of links to them, each listed with its name, vendor and id, made by the
// factory, initialised on a board and rendered offline.

#include <gtest/gtest.h>

#include <set>

#include "tests/hosts/clap/clap_scan_support.h"
#include "tests/hosts/installed_plugins.h"
#include "tests/hosts/vst2_scan_shell_recorder.h"

namespace {

struct CLAPInstalled : installedplugins::InstalledPluginBoard {};

TEST_F(CLAPInstalled, ZamPluginsAreListedWithNameAndVendorAndRender) {
  claptest::CLAPScanEnvironment env;
  vst2test::RecordingScanShell shell;
  const auto linked = installedplugins::linkInstalled("/usr/lib/clap", "Za", ".clap", env.folder());
  if (linked.empty()) SKIP_OR_FAIL_WITHOUT_PEER("zam-plugins (no /usr/lib/clap/Za*.clap)");
  auto factory = env.start();

  // Each file holds one plug-in named after it; a file the machine cannot load for a library
  // the package needs is the installation's fault, not the host's.
  std::set<std::string> listed;
  for (const auto& [path, record] : factory->records()) {
    const std::string stem = std::filesystem::path(path).stem().string();
    EXPECT_EQ(record.name, stem);
    EXPECT_EQ(record.vendor, "Damien Zammit") << stem;
    EXPECT_EQ(record.id, "com.zamaudio." + stem);
    EXPECT_EQ(record.kind, 0) << stem;
    listed.insert(std::filesystem::path(path).filename().string());
  }
  installedplugins::expectUnlistedLackALibrary(
      linked, listed, [&](const std::string& name) { return (env.folder() / name).string(); });
  EXPECT_EQ(expectEachRenders(*factory), listed.size());
}

}  // namespace
