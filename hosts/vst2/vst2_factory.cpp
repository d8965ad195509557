#include "hosts/vst2/vst2_factory.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "hosts/common/probe_runner.h"
#include "hosts/vst2/vst2_scan_shell.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/file_search.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

VSTScanShell* gScanShell = nullptr;
VSTModuleHooks gModuleHooks;

constexpr char kLibraryPattern[] = "*.so";
constexpr char kReportHeader[] =
    "dll,longId,uniqueID,vendor,effname,product,numParams,numInputs,numOutputs,isSynth,"
    "canReceiveMidi,canSendMidi,canSendVstTimeInfo,canReceiveVstTimeInfo,canReplace";

// The six folders of Linux VST 2.x plug-ins, in search order.
const char* const kUserFolders[] = {".vst", ".lxvst"};
const char* const kSystemFolders[] = {"/usr/local/lib/vst", "/usr/local/lib/lxvst", "/usr/lib/vst",
                                      "/usr/lib/lxvst"};

std::string joinFolders(const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) {
    if (!text.empty()) text += '|';
    text += folder;
  }
  return text;
}

// One line a row, each ended with CR LF whatever the platform.
void writeLineCRLF(std::ofstream& out, const std::string& line) { out << line << "\r\n"; }

std::string resolvedPath(const std::string& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? path : resolved.string();
}

// The size and stamp texts of a library, or false when its status cannot be taken.
bool fileStatusTexts(const std::string& path, std::string& size, std::string& stamp) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return false;
  size = std::to_string(static_cast<int32_t>(status.st_size));
  stamp = std::to_string(VSTFactory::fileStamp(path, static_cast<int64_t>(status.st_mtime)));
  return true;
}

void showMessageBox(const std::string& text, int kind) {
  if (gScanShell) {
    gScanShell->showMessage(text, kind, true);
  } else if (kind == 0) {
    logError(text);
  }
}

}  // namespace

VSTScanShell* vstScanShell() { return gScanShell; }
void setVSTScanShell(VSTScanShell* shell) { gScanShell = shell; }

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
  } else {
    logError("VST caches location fallback");
    std::string base;
    readRegistryString(settingsRoot, Application_baseDir_x64, base);
    fileListPath_ = base + "/vstfilelist4.cache";
    cachePath_ = base + "/vst2.cache";
  }

  if (fileExists(cachePath_) && fileExists(fileListPath_)) {
    readCache();
    readFileList();
    int alwaysScan = VST_alwaysScanDefault;
    readRegistryInt(settingsRoot, VST_alwaysScan, alwaysScan);
    if (alwaysScan == 2 && rescan()) return;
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
  if (!applyDifferences()) return false;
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
  const std::string fallback = joinFolders(defaultVSTFolders());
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
    showMessageBox(text, 0);
  }
  if (parts.empty()) {
    logInfo("Steinberg VST path non existant");
  } else if (!kept.empty()) {
    result = joinFolders(kept);
  }
  writeRegistryString(settingsRoot, VST_path, result);
  return result;
}

bool VSTFactory::collectLibraries(const std::string& folders, std::set<std::string>& found) const {
  std::vector<std::string> list;
  if (folders.find('|') != std::string::npos) {
    splitFields(folders, "|", list);
  } else {
    if (!isDirectory(folders)) return false;
    list.push_back(folders);
  }
  std::set<std::string> seen;  // resolved paths
  for (const std::string& folder : list) {
    if (!isDirectory(folder)) continue;
    std::set<std::string> inFolder;
    findFilesRecursive(folder, kLibraryPattern, inFolder);
    for (const std::string& path : inFolder) {
      if (seen.insert(resolvedPath(path)).second) found.insert(path);
    }
  }
  return true;
}

void VSTFactory::getDifferences(std::set<std::string>& added, std::set<std::string>& removed) {
  std::map<std::string, bool> seen;
  for (const auto& row : fileList_) seen[row.first] = false;
  std::set<std::string> found;
  if (!collectLibraries(pluginFolders_, found)) {
    logInfo("VSTFactory get differences, dir doesn't exist - don't do anything");
    return;
  }
  for (const std::string& path : found) {
    auto row = fileList_.find(path);
    if (row == fileList_.end()) {
      added.insert(path);
      continue;
    }
    seen[path] = true;
    std::string size, stamp;
    if (!fileStatusTexts(path, size, stamp)) continue;
    if (size != row->second.first || stamp != row->second.second) {
      removed.insert(path);
      added.insert(path);
    }
  }
  for (const auto& [path, wasSeen] : seen) {
    if (!wasSeen) removed.insert(path);
  }
}

int64_t VSTFactory::fileStamp(const std::string&, int64_t fallback) { return fallback; }

void VSTFactory::removeFiles(const std::set<std::string>& removed) {
  for (const std::string& path : removed) {
    auto range = entries_.equal_range(path);
    for (auto it = range.first; it != range.second; ++it) idToFile_.erase(it->second.typeId);
    entries_.erase(range.first, range.second);
    fileList_.erase(path);
  }
}

bool VSTFactory::applyDifferences() {
  std::set<std::string> added, removed;
  getDifferences(added, removed);
  if (added.empty() && removed.empty()) return false;
  removeFiles(removed);
  writeCache();
  writeFileList();
  scanFiles(added);
  return true;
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
    if (usedMenuPaths_.count(menu)) {
      std::string candidateMenu = menu + " (" + entry.fileName + ")";
      std::string candidateName = name + " (" + entry.fileName + ")";
      for (int i = 1; usedMenuPaths_.count(candidateMenu); ++i) {
        candidateMenu = menu + "_" + std::to_string(i);
        candidateName = name + "_" + std::to_string(i);
      }
      menu = candidateMenu;
      name = candidateName;
    }
    ZimbleInfo info(entry.typeId, name, menu, entry.vendor, 0);
    usedMenuPaths_.insert(menu);
    infoToPath_[info] = entry.dllPath;
    if (entry.isConfiguration == 1) infoToIO_[info] = {entry.numInputs, entry.numOutputs};
  }
}

// ---------------------------------------------------------------- caches

void VSTFactory::readCache() {
  std::ifstream in(cachePath_, std::ios::binary);
  std::string line;
  line.reserve(256);
  while (readLine(in, line)) {
    VSTPluginEntry entry;
    if (!parseVSTCacheLine(line, entry)) continue;
    idToFile_[entry.typeId] = entry.dllPath;
    aliases_[entry.fourCC] = entry.typeId;
    entries_.emplace(entry.dllPath, std::move(entry));
  }
}

void VSTFactory::readFileList() {
  if (!fileExists(fileListPath_)) return;
  std::ifstream in(fileListPath_, std::ios::binary);
  std::string line;
  while (readLine(in, line)) {
    FileListRow row;
    if (!parseFileListLine(line, row)) continue;
    fileList_.emplace(row.path, std::make_pair(row.size, row.stamp));
  }
}

void VSTFactory::writeCache() {
  logInfo("Saving VST Cache");
  std::ofstream out(cachePath_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, entry] : entries_) writeLineCRLF(out, formatVSTCacheLine(entry));
  out.close();
  logInfo("Saving VST Cache done");
}

void VSTFactory::writeFileList() {
  logInfo("Saving VST Filelist Cache");
  std::ofstream out(fileListPath_, std::ios::binary | std::ios::trunc);
  for (const auto& [path, state] : fileList_) {
    writeLineCRLF(out, formatFileListLine({path, state.first, state.second}));
  }
  out.close();
  logInfo("Saving VST Filelist Cache done");
}

void VSTFactory::appendCacheEntry(const VSTPluginEntry& entry) {
  std::ofstream out(cachePath_, std::ios::binary | std::ios::app);
  writeLineCRLF(out, formatVSTCacheLine(entry));
  out.flush();
}

void VSTFactory::appendFileListEntry(const std::string& path) {
  std::ofstream out(fileListPath_, std::ios::binary | std::ios::app);
  std::string size, stamp;
  if (!fileStatusTexts(path, size, stamp)) return;
  fileList_[path] = {size, stamp};
  writeLineCRLF(out, formatFileListLine({path, size, stamp}));
  out.flush();
}

// ---------------------------------------------------------------- scanning

void VSTFactory::rebuildFromFolders(const std::string& folders) {
  infoToPath_.clear();
  infoToIO_.clear();
  entries_.clear();
  fileList_.clear();
  idToFile_.clear();
  writeFileList();
  writeCache();
  std::set<std::string> found;
  if (!collectLibraries(folders, found)) {
    logInfo("VSTFactory resetting cache, dir doesn't exist - don't do anything");
    return;
  }
  scanFiles(found);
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
  ProbeRun run = runProbeProgram(options);
  const std::string stage = probeStageName(run.lastStage);
  switch (run.end) {
    case ProbeRun::End::Done:
      for (const std::string& line : run.entryLines) {
        VSTPluginEntry entry;
        if (parseVSTCacheLine(line, entry)) entries.push_back(std::move(entry));
      }
      return;
    case ProbeRun::End::Failed:
      throw VSTLoadingException(run.failureText);
    case ProbeRun::End::Unknown:
      throw ProbeFault{"the probe failed"};
    case ProbeRun::End::NotStarted:
      logError("VST probe program could not be started: " + run.failureText);
      throw ProbeFault{run.failureText};
    case ProbeRun::End::Crashed:
    case ProbeRun::End::TimedOut:
      break;
  }
  if (run.end == ProbeRun::End::TimedOut) {
    logError("VST probe of " + libraryPath + " did not finish within " +
             std::to_string(kProbeTimeLimit.count() / 1000) + " s (" + stage + ")");
  } else {
    logError("VST probe of " + libraryPath + " ended with " +
             (run.signal ? "signal " + std::to_string(run.signal)
                         : "exit code " + std::to_string(run.exitCode)) +
             " (" + stage + ")");
  }
  switch (run.lastStage) {
    case ProbeStage::None:
    case ProbeStage::Loading:
      throw std::runtime_error(libraryPath + " caused an error while loading");
    case ProbeStage::Entry:
      throw ProbeFault{"fault in the entry function"};
    case ProbeStage::RegionA:
      throw VSTLoadingException("caused an error while trying to access its infos ");
    case ProbeStage::RegionB:
      throw VSTLoadingException("caused an error while unloading ");
  }
}

void VSTFactory::scanFiles(const std::set<std::string>& paths) {
  if (paths.empty()) return;
  if (gModuleHooks.clearPendingPlugin) gModuleHooks.clearPendingPlugin();
  const size_t before = entries_.size();
  std::unique_ptr<VSTScanProgress> dialog;
  if (gScanShell && gScanShell->showProgressDialogs()) {
    dialog = gScanShell->createScanProgress("Updating VST plugins cache", "Processing : ",
                                              static_cast<int>(paths.size()));
  }
  activeProgress_ = dialog.get();
  logInfo("Updating VST cache .. in " + cachePath_ + " with " + std::to_string(paths.size()) +
          " new entries.");
  logInfo(kReportHeader);
  std::string loadErrors, unknownErrors, duplicates;
  std::vector<std::string> folderList;
  const bool hasList = pluginFolders_.find('|') != std::string::npos;
  if (hasList) splitFields(pluginFolders_, "|", folderList);
  bool someEntries = false;
  int k = 0;
  for (const std::string& path : paths) {
    appendFileListEntry(path);
    if (dialog) dialog->update(k, "Processing : " + path);
    std::string root = pluginFolders_;
    if (hasList) {
      for (const std::string& folder : folderList) {
        if (!folder.empty() && path.size() > folder.size() &&
            path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
          root = folder;
        }
      }
    }
    std::vector<VSTPluginEntry> found;
    bool returned = false;
    try {
      probePlugin(root, path, found);
      returned = true;
    } catch (const std::exception& error) {
      loadErrors += std::string(error.what()) + " in: " + path + "\n";
    } catch (...) {
      unknownErrors += "Unknown exception while querying " + path + ". It will not be used.\n";
    }
    if (!found.empty()) someEntries = true;
    if (returned) {
      for (VSTPluginEntry& entry : found) {
        if (idToFile_.count(entry.typeId)) {
          duplicates += "Duplicate ID: " + entry.fourCC + " ( " + path + " )\n";
          continue;
        }
        idToFile_[entry.typeId] = path;
        aliases_[entry.fourCC] = entry.typeId;
        appendCacheEntry(entry);
        entries_.emplace(path, std::move(entry));
      }
    }
    ++k;
  }
  std::string summary = std::to_string(entries_.size() - before) + " VST plugin(s) found";
  if (!loadErrors.empty() || !unknownErrors.empty() || !duplicates.empty()) {
    summary += "\n\nThese VST problems were encountered: \n\n" + loadErrors + unknownErrors +
               duplicates;
    logInfo(summary);
    if (summary.size() > 700) summary = summary.substr(0, 670) + "... [more in zimble.log file]";
  }
  activeProgress_ = nullptr;
  dialog.reset();
  showScanSummary(summary, someEntries);
}

void VSTFactory::showScanSummary(const std::string& text, bool someEntries) {
  if (someEntries && gScanShell) gScanShell->showMessage(text, 1, true);
}

ProvidedFactory provideVST2Factory(const VSTFactoryOptions& options) {
  ProvidedFactory provided;
  provided.factory = new VSTFactory(options);
  return provided;
}

}  // namespace korvane
