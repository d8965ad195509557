#pragma once
// The module factory of VST 2.x plug-ins: one module kind per plug-in found in the plug-in
// folders (per sub-plug-in of a shell, per accepted speaker configuration), kept in two text
// caches in the user's data folder so that a start probes only new or changed libraries. Each
// library is probed by the probe program, outside the program. GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/plugin_scan.h"
#include "hosts/common/vst2_plugin_entry.h"
#include "registry/factory.h"

namespace korvane {

// What a new plug-in module is made from.
struct VSTModuleRequest {
  std::string typeId;
  std::string displayName;
  std::string vendor;
  std::string libraryPath;
  int32_t inputs = -1;  // cached channel counts; -1: the plug-in's default configuration
  int32_t outputs = -1;
};

// The plug-in module's side, installed by the application: the module maker (constructs the
// host module and hands it the cached channel counts; the factory then sets its context and
// name), the reset of the host's pending plug-in identity before a scan, and the switch of the
// plug-in call log.
struct VSTModuleHooks {
  std::function<Zimble*(const VSTModuleRequest&)> makeModule;
  std::function<void()> clearPendingPlugin;
  std::function<void(bool)> setPluginDebug;
};
void setVSTModuleHooks(VSTModuleHooks hooks);
const VSTModuleHooks& vstModuleHooks();

struct VSTFactoryOptions {
  std::string dataFolder;    // the user's data folder (application folder 0); empty: fall back
  std::string probeProgram;  // full path of the probe program
};

// The folders searched when no folder is set and VST_PATH names none.
std::vector<std::string> defaultVSTFolders();

class VSTFactory : public ZimbleFactory, public AliasSource, public UnmadeKindSource {
 public:
  explicit VSTFactory(VSTFactoryOptions options);
  ~VSTFactory() override;

  // ---- ZimbleFactory ----
  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void scan() override;
  void clear() override;
  void reset() override;
  bool rescan() override;

  // ---- AliasSource ----
  AliasMap getAliases() override;

  // ---- folders, differences, kinds ----
  std::string findPluginFolders();
  void getDifferences(std::set<std::string>& added, std::set<std::string>& removed);
  static int64_t fileStamp(const std::string& path, int64_t fallback);
  void removeFiles(const std::set<std::string>& removed);
  // A plug-in found once whose library does not load now.
  bool findUnmadeKind(const std::string& typeId, UnmadeKind& out) const override;
  // userAsked: a summary even with no file changed, naming the plug-ins kept as failed (the
  // start's own rescan: none).
  bool applyDifferences(bool userAsked);
  void buildInfos();

  // ---- caches ----
  void readCache();
  void readFileList();
  void writeCache();
  void writeFileList();
  void appendCacheEntry(const VSTPluginEntry& entry);
  void appendFileListEntry(const std::string& path);

  // ---- scanning ----
  void rebuildFromFolders(const std::string& folders);
  void scanFiles(const std::set<std::string>& paths);
  // Probes one library in the probe program. Throws std::exception (VSTLoadingException for a
  // fault while the plug-in was queried or closed) or ProbeFault (any other failure).
  void probePlugin(const std::string& rootFolder, const std::string& libraryPath,
                   std::vector<VSTPluginEntry>& entries);

  // ---- read access ----
  const std::string& cachePath() const { return cachePath_; }
  const std::string& fileListPath() const { return fileListPath_; }
  const std::string& pluginFolders() const { return pluginFolders_; }
  const std::multimap<std::string, VSTPluginEntry>& entries() const { return entries_; }
  const std::map<std::string, std::pair<std::string, std::string>>& fileList() const {
    return fileList_;
  }
  const std::map<ZimbleInfo, std::string>& infoToPath() const { return infoToPath_; }
  const std::map<ZimbleInfo, std::pair<int32_t, int32_t>>& infoToIO() const { return infoToIO_; }
  // Probes run since construction.
  int probeCount() const { return probeCount_; }

 private:
  PluginScanCaches scanCaches();

  VSTFactoryOptions options_;
  std::map<ZimbleInfo, std::string> infoToPath_;
  std::map<ZimbleInfo, std::pair<int32_t, int32_t>> infoToIO_;
  std::multimap<std::string, VSTPluginEntry> entries_;
  std::map<std::string, std::string> idToFile_;
  PluginFailures failures_;
  std::map<std::string, std::pair<std::string, std::string>> fileList_;
  std::map<std::string, int32_t> instanceCounts_;
  std::map<std::string, std::string> aliases_;
  std::set<std::string> usedMenuPaths_;
  std::string cachePath_;
  std::string fileListPath_;
  std::string pluginFolders_;
  int probeCount_ = 0;
  PluginScanProgress* activeProgress_ = nullptr;  // the dialog of the scan running now
};

// The factory for the catalogue's VST2 place, made with the program's options.
ProvidedFactory provideVST2Factory(const VSTFactoryOptions& options);

}  // namespace korvane
