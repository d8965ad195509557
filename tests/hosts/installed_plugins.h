#pragma once
// The machine's own copies of a plug-in family (Debian's zam-plugins, which tools/deps installs:
// "Za*" files in the system folders), linked into a test's private plug-in folder so that a
// factory scans them and nothing else, and a module of them rendered offline on a test board.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "hosts/common/plugin_scan.h"
#include "registry/factory.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/expected_peer.h"

namespace installedplugins {

// Links every entry of `systemFolder` whose name begins with `prefix` and ends with `suffix`
// into `folder`; the names linked.
inline std::vector<std::string> linkInstalled(const std::string& systemFolder,
                                              const std::string& prefix, const std::string& suffix,
                                              const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  if (!fs::is_directory(systemFolder, error)) return names;
  for (const auto& entry : fs::directory_iterator(systemFolder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0 || name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    fs::create_directories(folder);
    fs::create_symlink(entry.path(), folder / name);
    names.push_back(name);
    // The library stays loaded to the end of the process: what a plug-in keeps in its own
    // globals stays reachable, and the leak checker of the sanitizer build does not take it for
    // a leak once the host has unloaded the library.
    ::dlopen(korvane::pluginLibraryPath(entry.path().string()).c_str(),
             RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  }
  return names;
}

// Why the dynamic linker cannot load `library` when a library it needs is not on this machine
// (the plug-in package's dependencies not installed); empty when it loads or fails otherwise.
inline std::string missingDependency(const std::string& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle != nullptr) {
    ::dlclose(handle);
    return "";
  }
  const std::string error = ::dlerror();
  return error.find("cannot open shared object file") != std::string::npos ? error : "";
}

// Each linked file the scan did not list is one the dynamic linker cannot load for a library
// the machine lacks (the installation's fault, not the host's); it is named in the output.
// `libraryOf` gives the library of a linked file.
inline void expectUnlistedLackALibrary(const std::vector<std::string>& linked,
                                       const std::set<std::string>& listed,
                                       const std::function<std::string(const std::string&)>& libraryOf) {
  for (const std::string& name : linked) {
    if (listed.count(name) != 0) continue;
    const std::string missing = missingDependency(libraryOf(name));
    EXPECT_FALSE(missing.empty()) << name << " loads but was not listed";
    std::printf("%s not listed: %s\n", name.c_str(), missing.c_str());
  }
  ASSERT_FALSE(listed.empty());
}

// What an offline render of a module gave on its sample outputs, a level that changes from
// block to block on each sample input.
struct Rendered {
  uint32_t inputs = 0, outputs = 0;
  bool finite = true;
  double peak = 0;  // the largest output sample, by size
  std::vector<std::vector<double>> samples;  // [output], the blocks one after another
};

class InstalledPluginBoard : public korvane::testing::GroupFixture {
 protected:
  static double level(int64_t s) { return 0.3 * std::sin(0.05 * double(s)); }

  // `m` initialised on the board, the changing level into each sample input, `blocks` blocks rendered,
  // and `m` taken off the board again (deleted).
  Rendered render(korvane::Zimble* m, size_t blocks) {
    using namespace korvane;
    using namespace korvane::testing;
    Rendered out;
    EXPECT_TRUE(m->init(instance.get(), dsp())) << m->getName();
    root->addZimble(m);
    out.inputs = m->portCount(kSideInput, PortKind::Sample);
    out.outputs = m->portCount(kSideOutput, PortKind::Sample);
    auto& src = member<ConstantSource>(*root, [](int64_t s) { return level(s); });
    auto& rec = member<Recorder>(*root, std::max<uint32_t>(out.outputs, 1));
    for (uint32_t i = 0; i < out.inputs; ++i) EXPECT_TRUE(root->linkZimbles(cable(src, 0, *m, i), true));
    for (uint32_t o = 0; o < out.outputs; ++o) EXPECT_TRUE(root->linkZimbles(cable(*m, o, rec, o), true));
    const auto got = renderOffline(rec, blocks);
    out.samples.resize(out.outputs);
    for (const auto& block : got) {
      for (uint32_t o = 0; o < out.outputs; ++o) {
        for (double v : block[o]) {
          if (!std::isfinite(v)) out.finite = false;
          out.peak = std::max(out.peak, std::fabs(v));
          out.samples[o].push_back(v);
        }
      }
    }
    delete root->removeZimble(rec.getUID(), true, true, false);
    delete root->removeZimble(src.getUID(), true, true, false);
    delete root->removeZimble(m->getUID(), true, true, false);
    return out;
  }

  // Every entry of the factory made by it and rendered: audio in and out, finite samples, and
  // not silence. The number of entries.
  size_t expectEachRenders(korvane::ZimbleFactory& factory) {
    std::vector<korvane::ZimbleInfo> infos;
    factory.getInfos(infos);
    for (const korvane::ZimbleInfo& info : infos) {
      korvane::Zimble* m = factory.newInstance(instance.get(), info.typeId);
      EXPECT_NE(m, nullptr) << info.typeId;
      if (m == nullptr) continue;
      const std::string name = m->getName();
      const Rendered r = render(m, 16);
      EXPECT_GT(r.inputs, 0u) << name;
      EXPECT_GT(r.outputs, 0u) << name;
      EXPECT_TRUE(r.finite) << name;
      EXPECT_GT(r.peak, 0.0) << name << " gave silence";
    }
    return infos.size();
  }
};

}  // namespace installedplugins
