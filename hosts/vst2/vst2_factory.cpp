#include "hosts/vst2/vst2_factory.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "hosts/common/probe_runner.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

VSTModuleHooks gModuleHooks;

const PluginFileMatcher kLibraries = PluginFileMatcher::files("*.so");
constexpr char kReportHeader[] =
    "dll,longId,uniqueID,vendor,effname,product,numParams,numInputs,numOutputs,isSynth,"
    "canReceiveMidi,canSendMidi,canSendVstTimeInfo,canReceiveVstTimeInfo,canReplace";

// The six folders of Linux VST 2.x plug-ins, in search order.
const char* const kUserFolders[] = {".vst", ".lxvst"};
const char* const kSystemFolders[] = {"/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/vst",
                                      "/usr/lib/lxvst"};

}  // namespace

void setVSTModuleHooks(VSTModuleHooks hooks) { gModuleHooks = std::move(hooks); }
const VSTModuleHooks& vstModuleHooks() { return gModuleHooks; }

std::vector<std::string> defaultVSTFolders() {
  std::vector<std::string> folders;
  const char* home = std::getenv("HOME");
  for (const char* name : kUserFolders) {
    if (home && *home) folders.push_back(std::string(home) + "/" + name);
  }
  for (const char* folder : kSystemFolders) folders.push_back(folder);
  return folders;
}

// ---------------------------------------------------------------- construction

VSTFactory::VSTFactory(VSTFactoryOptions options) : options_(std::move(options)) {
  logInfo("VSTFactory init");
  int debug = VST_debugDefault;
  readRegistryInt(settingsRoot, VST_debug, debug);
  if (debug == 1) {
    logInfo("VST Plugin debugging turned on, THIS MIGHT slow down Zimble!");
    if (gModuleHooks.setPluginDebug) gModuleHooks.setPluginDebug(true);
  }
  readRegistryString(settingsRoot, VST_path_x64, pluginFolders_);
  if (pluginFolders_.empty()) readRegistryString(settingsRoot, VST_path, pluginFolders_);
  if (pluginFolders_.empty()) pluginFolders_ = findPluginFolders();
  logInfo("VST Path(s) : " + pluginFolders_);

  if (!options_.dataFolder.empty()) {
    cachePath_ = options_.dataFolder + "/vst_x64.cache";
    fileListPath_ = options_.dataFolder + "/vstfilelist3_x64.cache";
    failures_.open(options_.dataFolder + "/vstfailed_x64.cache");
  } else {
    logError("VST caches location fallback");
    std::string base;
    readRegistryString(settingsRoot, Application_baseDir_x64, base);
    fileListPath_ = base + "/vstfilelist4.cache";
    cachePath_ = base + "/vst2.cache";
    failures_.open(base + "/vstfailed.cache");
  }

  if (fileExists(cachePath_) && fileExists(fileListPath_)) {
    readCache();
    readFileList();
    int alwaysScan = VST_alwaysScanDefault;
    readRegistryInt(settingsRoot, VST_alwaysScan, alwaysScan);
    if (alwaysScan == 2) applyDifferences(false);
    buildInfos();
  } else {
    rebuildFromFolders(pluginFolders_);
    buildInfos();
  }
}

VSTFactory::~VSTFactory() = default;

// ---------------------------------------------------------------- factory operations

void VSTFactory::getInfos(std::vector<ZimbleInfo>& out) {
  logInfo("VSTFactory size: " + std::to_string(infoToPath_.size()));
  if (out.capacity() < infoToPath_.size()) out.reserve(infoToPath_.size());
  for (const auto& [info, path] : infoToPath_) out.push_back(info);
}

Zimble* VSTFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  std::string id = typeId;
  const std::map<ZimbleInfo, std::string>::value_type* found = nullptr;
  int32_t n = 0;
  // At most one alias is followed: the fixed rows and the four-character aliases need one, and
  // an alias leading to another alias must not loop.
  for (int hop = 0; hop < 2 && !found; ++hop) {
    auto count = instanceCounts_.find(id);
    if (count != instanceCounts_.end()) {
      n = count->second++;
    } else {
      instanceCounts_[id] = 1;
      n = 0;
    }
    for (const auto& row : infoToPath_) {
      if (row.first.typeId == id) {
        found = &row;
        break;
      }
    }
    if (found) break;
    auto alias = aliases_.find(id);
    if (hop == 1 || alias == aliases_.end()) return nullptr;
    id = alias->second;
  }
  if (!found || !gModuleHooks.makeModule) return nullptr;
  VSTModuleRequest request;
  request.typeId = found->first.typeId;
  request.displayName = found->first.displayName;
  request.vendor = found->first.info;
  request.libraryPath = found->second;
  auto io = infoToIO_.find(found->first);
  if (io != infoToIO_.end()) {
    request.inputs = io->second.first;
    request.outputs = io->second.second;
  }
  Zimble* module = gModuleHooks.makeModule(request);
  if (!module) return nullptr;
  module->setContext(context);
  module->setName(module->getTypeName() + "_" + std::to_string(n));
  return module;
}

void VSTFactory::scan() {
  pluginFolders_ = findPluginFolders();
  usedMenuPaths_.clear();
  rebuildFromFolders(pluginFolders_);
  buildInfos();
}

void VSTFactory::clear() {
  infoToPath_.clear();
  infoToIO_.clear();
  entries_.clear();
  idToFile_.clear();
  fileList_.clear();
  instanceCounts_.clear();
  aliases_.clear();
  usedMenuPaths_.clear();
}

void VSTFactory::reset() {
  infoToPath_.clear();
  infoToIO_.clear();
  usedMenuPaths_.clear();
  buildInfos();
}

bool VSTFactory::rescan() {
  if (!applyDifferences(true)) return false;
  infoToPath_.clear();
  infoToIO_.clear();
  usedMenuPaths_.clear();
  buildInfos();
  return true;
}

AliasMap VSTFactory::getAliases() {
  AliasMap out;
  for (const auto& [fourCC, typeId] : aliases_) out[fourCC] = AliasTarget{typeId, this};
  static const char* const kFixed[][2] = {
      {"1886151033_0_1", "1886151033_1_1"},    {"1886151033_0_2", "1886151033_2_2"},
      {"1886151033_0_4", "1886151033_4_4"},    {"1886151033_0_6", "1886151033_6_6"},
      {"1886151033_0_8", "1886151033_8_8"},    {"1886151033_0_10", "1886151033_10_10"},
      {"1886151033_0_12", "1886151033_12_12"}, {"1886151033_0_14", "1886151033_14_14"},
      {"1886151033_0_16", "1886151033_16_16"}, {"1886151033_0_18", "1886151033_18_18"}};
  for (const auto& row : kFixed) out[row[0]] = AliasTarget{row[1], this};
  return out;
}

// ---------------------------------------------------------------- folders and differences

std::string VSTFactory::findPluginFolders() {
  std::string folders;
  if (readRegistryString(settingsRoot, VST_path_x64, folders) && !folders.empty()) return folders;
  folders.clear();
  if (readRegistryString(settingsRoot, VST_path, folders) && !folders.empty()) return folders;
  const std::string fallback = joinFolderList(defaultVSTFolders());
  logInfo("Finding VstPlugin folder...");
  const char* variable = std::getenv("VST_PATH");
  if (variable == nullptr) {
    writeRegistryString(settingsRoot, VST_path, fallback);
    return fallback;
  }
  std::string result = fallback;
  std::vector<std::string> parts;
  splitString(variable, ":", parts);
  std::vector<std::string> kept;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (isDirectory(part)) {
      kept.push_back(part);
      continue;
    }
    const std::string text = "VST Scan Error\nthe VST path in your registry:(" + part +
                             ") is wrong.\nZimble will default to " + fallback;
    logInfo(text);
    showPluginScanMessage(text, 0);
  }
  if (parts.empty()) {
    logInfo("Steinberg VST path non existant");
  } else if (!kept.empty()) {
    result = joinFolderList(kept);
  }
  writeRegistryString(settingsRoot, VST_path, result);
  return result;
}

void VSTFactory::getDifferences(std::set<std::string>& added, std::set<std::string>& removed) {
  pluginFileDifferences(pluginFolders_, kLibraries, fileList_, "VSTFactory", false, added, removed);
}

int64_t VSTFactory::fileStamp(const std::string&, int64_t fallback) { return fallback; }

void VSTFactory::removeFiles(const std::set<std::string>& removed) {
  for (const std::string& path : removed) {
    auto range = entries_.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) {
      idToFile_.erase(it->second.typeId);
      failures_.leaving(path, it->second.typeId, it->second.name);
    }
    entries_.erase(range.first, range.second);
    fileList_.erase(path);
  }
}

PluginScanCaches VSTFactory::scanCaches() {
  PluginScanCaches caches;
  caches.removeFiles = [this](const std::set<std::string>& paths) { removeFiles(paths); };
  caches.clearAll = [this] {
    // A kind whose file fails at the probe that follows stays known as failed.
    for (const auto& [path, entry] : entries_) failures_.leaving(path, entry.typeId, entry.name);
    infoToPath_.clear();
    infoToIO_.clear();
    entries_.clear();
    fileList_.clear();
    idToFile_.clear();
  };
  caches.writeAll = [this] {
    writeCache();
    writeFileList();
  };
  caches.update = [this](const std::set<std::string>& paths) { scanFiles(paths); };
  caches.failures = &failures_;
  return caches;
}

bool VSTFactory::findUnmadeKind(const std::string& typeId, UnmadeKind& out) const {
  FailedPlugin failed;
  if (idToFile_.count(typeId) != 0 || !failures_.find(typeId, failed)) return false;
  out = {failed.name, failed.file, failed.reason};
  return true;
}

bool VSTFactory::applyDifferences(bool userAsked) {
  PluginScanCaches caches = scanCaches();
  caches.summaryWhenUnchanged = userAsked;
  return rescanPluginFiles(pluginFolders_, kLibraries, fileList_, "VSTFactory", false, caches);
}

void VSTFactory::buildInfos() {
  int sortCompany = VST_sortCompanyNamesDefault;
  int sortInternal = VST_sortInternalNamesDefault;
  readRegistryInt(settingsRoot, VST_sortCompanyNames, sortCompany);
  readRegistryInt(settingsRoot, VST_sortInternalNames, sortInternal);
  for (const auto& [path, entry] : entries_) {
    std::string name = sortInternal > 0 && !entry.name.empty() ? entry.name : entry.fileName;
    std::string level;
    if (sortCompany > 0) {
      level = entry.vendor + "\t";
    } else if (!entry.subFolder.empty()) {
      replaceAll(entry.subFolder, level, "/", "\t");
      level += "\t";
    }
    std::string menu = (entry.isSynth ? "VST Instruments\t" : "VST\t") + level + name;
    if (entry.isConfiguration == 1) {
      const std::string text = entry.numInputs == -1 && entry.numOutputs == -1
                                   ? std::string("default ins default outs")
                                   : std::to_string(entry.numInputs) + " ins " +
                                         std::to_string(entry.numOutputs) + " outs";
      menu += "\t" + text;
      name += " " + text;
    }
    const std::string suffix = uniqueMenuSuffix(usedMenuPaths_, menu, " (" + entry.fileName + ")");
    menu += suffix;
    name += suffix;
    ZimbleInfo info(entry.typeId, name, menu, entry.vendor, 0);
    usedMenuPaths_.insert(menu);
    infoToPath_[info] = entry.dllPath;
    if (entry.isConfiguration == 1) infoToIO_[info] = {entry.numInputs, entry.numOutputs};
  }
}

// ---------------------------------------------------------------- caches

void VSTFactory::readCache() {
  readPluginCacheLines(cachePath_, [this](const std::string& line) {
    VSTPluginEntry entry;
    if (!parseVSTCacheLine(line, entry)) return;
    idToFile_[entry.typeId] = entry.dllPath;
    aliases_[entry.fourCC] = entry.typeId;
    entries_.emplace(entry.dllPath, std::move(entry));
  });
}

void VSTFactory::readFileList() { readFileListRows(fileListPath_, fileList_); }

void VSTFactory::writeCache() {
  logInfo("Saving VST Cache");
  std::ofstream out(cachePath_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, entry] : entries_) writePluginCacheLine(out, formatVSTCacheLine(entry));
  out.close();
  logInfo("Saving VST Cache done");
}

void VSTFactory::writeFileList() { writeFileListRows(fileListPath_, fileList_, "VST"); }

void VSTFactory::appendCacheEntry(const VSTPluginEntry& entry) {
  appendPluginCacheLine(cachePath_, formatVSTCacheLine(entry));
}

void VSTFactory::appendFileListEntry(const std::string& path) {
  appendFileListRow(fileListPath_, fileList_, path);
}

// ---------------------------------------------------------------- scanning

void VSTFactory::rebuildFromFolders(const std::string& folders) {
  PluginScanCaches caches = scanCaches();
  // The file list is emptied on disk before the cache.
  caches.writeAll = [this] {
    writeFileList();
    writeCache();
  };
  resetPluginFiles(folders, kLibraries, "VSTFactory", caches);
}

void VSTFactory::probePlugin(const std::string& rootFolder, const std::string& libraryPath,
                             std::vector<VSTPluginEntry>& entries) {
  ++probeCount_;
  ProbeRunOptions options;
  options.program = options_.probeProgram;
  options.arguments = {"vst2", rootFolder, libraryPath};
  // The scan's progress dialog takes its events between polls.
  options.idle = [this] {
    if (activeProgress_) activeProgress_->keepAlive();
  };
  const ProbeLines lines =
      runPluginProbe(options, "VST", libraryPath, [&libraryPath](ProbeStage stage) {
        switch (stage) {
          case ProbeStage::Entry:
            throw ProbeFault{"fault in the entry function"};
          case ProbeStage::RegionA:
            throw VSTLoadingException("caused an error while trying to access its infos ");
          case ProbeStage::RegionB:
            throw VSTLoadingException("caused an error while unloading ");
          default:
            throw std::runtime_error(libraryPath + " caused an error while loading");
        }
      });
  for (const std::string& line : lines.records) {
    VSTPluginEntry entry;
    if (parseVSTCacheLine(line, entry)) entries.push_back(std::move(entry));
  }
}

void VSTFactory::scanFiles(const std::set<std::string>& paths) {
  if (paths.empty()) return;
  if (gModuleHooks.clearPendingPlugin) gModuleHooks.clearPendingPlugin();
  PluginScanSteps<VSTPluginEntry> steps;
  steps.recordFile = [this](const std::string& path) { appendFileListEntry(path); };
  steps.probe = [this](const std::string& path, std::vector<VSTPluginEntry>& out,
                       PluginScanProgress* progress) {
    activeProgress_ = progress;
    try {
      probePlugin(pluginRootFolder(pluginFolders_, path), path, out);
    } catch (...) {
      activeProgress_ = nullptr;
      throw;
    }
    activeProgress_ = nullptr;
  };
  steps.isDuplicate = [this](const VSTPluginEntry& entry) {
    return idToFile_.count(entry.typeId) > 0;
  };
  steps.shownId = [](const VSTPluginEntry& entry) { return entry.fourCC; };
  steps.accept = [this](const std::string& path, VSTPluginEntry&& entry) {
    idToFile_[entry.typeId] = path;
    aliases_[entry.fourCC] = entry.typeId;
    appendCacheEntry(entry);
    entries_.emplace(path, std::move(entry));
  };
  steps.recordCount = [this] { return entries_.size(); };
  steps.failures = &failures_;
  runPluginScanUpdate(paths, {"Updating VST plugins cache", "VST", kReportHeader}, cachePath_,
                      steps);
}

ProvidedFactory provideVST2Factory(const VSTFactoryOptions& options) {
  ProvidedFactory provided;
  provided.factory = new VSTFactory(options);
  return provided;
}

}  // namespace korvane
