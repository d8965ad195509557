#pragma once
// The module factory of VST3 plug-ins: one module kind per class found in the VST3 folders
// (~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3; the setting "VST3.path" names other folders in
// their place) and per usable bus configuration of a class,
// kept in three text caches in the user's data folder (classes, module files, VST 2.x plug-ins
// replaced by VST3 classes) so that a start probes only new or changed modules. Each module is
// probed in the probe program. Built on the plug-in scanning layer (hosts/common/plugin_scan.h).
// GUI thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/plugin_scan.h"
#include "hosts/vst3/host/vst3_class_record.h"
#include "registry/factory.h"

namespace korvane {

// What a new VST3 module is made from.
struct VST3ModuleRequest {
  std::string classId;      // registry form
  std::string displayName;  // the plug-in name and type name
  std::string vendor;
  std::string modulePath;
  std::string typeId;
  bool hasChannelRequest = false;
  int32_t ins = 0;
  int32_t outs = 0;
  uint32_t replacedVST2Id = 0;  // the VST 2.x plug-in it stands in for, 0 for none
};

// The module's side, installed by the application: makes the module (the factory then gives it
// its context and name).
struct VST3ModuleHooks {
  std::function<Zimble*(const VST3ModuleRequest&)> makeModule;
};
void setVST3ModuleHooks(VST3ModuleHooks hooks);

struct VST3FactoryOptions {
  std::string dataFolder;    // the user's data folder (application folder 0); empty: fall back
  std::string probeProgram;  // full path of the probe program
};

// "~/.vst3|/usr/lib/vst3|/usr/local/lib/vst3".
std::string defaultVST3Folders();

class VST3Factory : public ZimbleFactory, public UnlistedIdSource, public UnmadeKindSource {
 public:
  explicit VST3Factory(VST3FactoryOptions options);
  ~VST3Factory() override;

  // ---- ZimbleFactory ----
  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void scan() override;
  void clear() override;
  void reset() override;
  bool rescan() override;

  // ---- UnlistedIdSource: a VST 2.x type id ("<id>_<ins>_<outs>") that a VST3 class replaces
  Zimble* createForUnlistedId(ZimbleContext* context, const std::string& typeId) override;
  Zimble* newReplacementInstance(ZimbleContext* context, const std::string& identifier);

  // ---- caches ----
  void readCache();
  void readFileListCache();
  void readReplacementCache();
  void writeCache();
  void writeFileListCache();
  void writeReplacementCache();
  void recordFile(const std::string& modulePath);
  void appendRecord(const VST3ClassRecord& record);
  void appendReplacement(const VST2ReplacementEntry& entry);

  // ---- scanning ----
  void resetCache(const std::string& folders);
  void update(const std::set<std::string>& paths);
  void removeFiles(const std::set<std::string>& paths);
  // A plug-in found once whose module does not load now.
  bool findUnmadeKind(const std::string& typeId, UnmadeKind& out) const override;
  void buildMenuEntries();
  // Probes one module in the probe program; its replacements enter the VST2-to-VST3 cache and
  // the list. Throws std::exception for a module that failed to load, ProbeFault else.
  void probeModule(const std::string& modulePath, std::vector<VST3ClassRecord>& records);

  // ---- read access ----
  const std::string& cachePath() const { return cachePath_; }
  const std::string& fileListCachePath() const { return fileListCachePath_; }
  const std::string& replacementCachePath() const { return replacementCachePath_; }
  const std::string& folders() const { return folders_; }
  const std::multimap<std::string, VST3ClassRecord>& classRecords() const { return classRecords_; }
  const PluginFileRows& fileList() const { return fileList_; }
  const std::vector<VST2ReplacementEntry>& vst2Replacements() const { return vst2Replacements_; }
  const std::map<ZimbleInfo, std::string>& menuEntries() const { return menuEntries_; }
  const std::map<ZimbleInfo, std::pair<int32_t, int32_t>>& ioConfigs() const { return ioConfigs_; }
  int probeCount() const { return probeCount_; }

 private:
  PluginScanCaches scanCaches();
  // The files' differences with the folders probed (see rescan); userAsked: a summary even
  // with no file changed, naming the plug-ins kept as failed (the start's own rescan: none).
  bool rescanFiles(bool userAsked);
  Zimble* makeModule(ZimbleContext* context, const ZimbleInfo& entry, const std::string& classId,
                     int32_t ins, int32_t outs, uint32_t replacedVST2Id, int32_t n);

  VST3FactoryOptions options_;
  std::map<ZimbleInfo, std::string> menuEntries_;
  std::map<ZimbleInfo, std::pair<int32_t, int32_t>> ioConfigs_;
  std::multimap<std::string, VST3ClassRecord> classRecords_;
  std::map<std::string, std::string> typeIdOwners_;
  PluginFileRows fileList_;
  PluginFailures failures_;
  std::map<std::string, int32_t> instanceCounters_;
  std::set<std::string> menuPaths_;
  std::vector<VST2ReplacementEntry> vst2Replacements_;
  std::string cachePath_;
  std::string fileListCachePath_;
  std::string folders_;
  std::string replacementCachePath_;
  int probeCount_ = 0;
  PluginScanProgress* activeProgress_ = nullptr;  // the dialog of the scan running now
};

// The factory for the catalogue's VST3 place, made with the program's options.
ProvidedFactory provideVST3Factory(const VST3FactoryOptions& options);

}  // namespace korvane
