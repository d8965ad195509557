#include "hosts/vst2/plugin_factory.h"

#include <signal.h>

#include <cstring>
#include <set>

#include "hosts/common/module_plugin_kind.h"
#include "hosts/vst2/zimble_plug.h"
#include "runtime/config_keys.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

PluginFactory::PluginFactory(PluginFactoryOptions options) : options_(std::move(options)) {
  loadLibraries();
}

PluginFactory::~PluginFactory() = default;

std::string PluginFactory::pluginFolder() {
  std::string base;
  readRegistryString(settingsRoot, Application_baseDir_x64, base);
  return base + "/plugins";
}

void PluginFactory::getInfos(std::vector<ZimbleInfo>& out) {
  out.reserve(out.size() + records_.size());
  for (const auto& [info, path] : records_) out.push_back(info);
}

Zimble* PluginFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  int32_t n = 0;
  auto count = instanceCounts_.find(typeId);
  if (count != instanceCounts_.end()) {
    n = count->second++;
  } else {
    instanceCounts_[typeId] = 1;
  }
  for (const auto& [info, path] : records_) {
    if (info.typeId != typeId) continue;
    auto* module = new ZimblePlug(info.typeId, info.displayName, path);
    module->setContext(context);
    module->setName(module->getTypeName() + "_" + std::to_string(n));
    return module;
  }
  return nullptr;
}

void PluginFactory::scan() {
  records_.clear();
  loadLibraries();
}

bool PluginFactory::rescan() {
  scan();
  return true;
}

void PluginFactory::clear() {
  records_.clear();
  instanceCounts_.clear();
}

void PluginFactory::loadLibraries() {
  const std::string folder = pluginFolder();
  if (!isDirectory(folder)) return;
  std::set<std::string> paths;
  findFilesRecursive(folder, "*.so", paths);
  for (const std::string& path : paths) readLibrary(path);
}

void PluginFactory::readLibrary(const std::string& path) {
  logInfo("attempting to load: " + path);
  ProbeRunOptions run;
  run.program = options_.probeProgram;
  run.arguments = {"plugin", path};
  run.limit = options_.probeLimit;
  const ProbeRun result = runProbeProgram(run);
  if (result.end != ProbeRun::End::Done) {
    logError(path + " is not a Zimble plugin1! ");
    if (result.end == ProbeRun::End::TimedOut) {
      logError("module plug-in probe of " + path + " did not finish within " +
               std::to_string(options_.probeLimit.count()) + " ms and was ended");
    } else if (result.signal != 0) {
      const char* name = ::sigabbrev_np(result.signal);
      logError("module plug-in probe of " + path + " ended with signal " +
               std::to_string(result.signal) + (name ? std::string(" (SIG") + name + ")" : ""));
    } else if (result.end == ProbeRun::End::NotStarted) {
      logError("module plug-in probe program could not be started: " + result.failureText);
    } else {
      logError("module plug-in probe of " + path + " ended with exit code " +
               std::to_string(result.exitCode));
    }
    return;
  }
  for (const std::string& line : result.entryLines) {
    ModulePluginKind kind;
    if (!parseModulePluginKind(line, kind)) continue;
    ZimbleInfo info(kind.typeId, kind.displayName, kind.menuPath);
    // An equal record keeps its first display name; the later library takes it over.
    records_.emplace(info, path).first->second = path;
  }
}

ProvidedFactory providePluginFactory(const PluginFactoryOptions& options) {
  ProvidedFactory provided;
  provided.factory = new PluginFactory(options);
  return provided;
}

}  // namespace korvane
