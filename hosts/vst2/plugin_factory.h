#pragma once
// The module factory of module plug-in libraries ("*.so" in the "plugins" folder under the base
// directory, sub-folders included). Each library is read in the probe program, so that a
// library that crashes or hangs while it is asked for its kinds costs only its own kinds. Each
// kind becomes a ZimblePlug module. GUI thread only.

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hosts/common/probe_runner.h"
#include "registry/factory.h"

namespace korvane {

struct PluginFactoryOptions {
  std::string probeProgram;  // full path of the probe program
  std::chrono::milliseconds probeLimit = kProbeTimeLimit;
};

class PluginFactory : public ZimbleFactory {
 public:
  explicit PluginFactory(PluginFactoryOptions options);
  ~PluginFactory() override;

  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void scan() override;
  void clear() override;
  bool rescan() override;

  // The folder read: the base directory setting + "/plugins".
  static std::string pluginFolder();
  const std::map<ZimbleInfo, std::string>& records() const { return records_; }

 private:
  void loadLibraries();
  void readLibrary(const std::string& path);

  PluginFactoryOptions options_;
  std::map<ZimbleInfo, std::string> records_;
  std::map<std::string, int32_t> instanceCounts_;
};

ProvidedFactory providePluginFactory(const PluginFactoryOptions& options);

}  // namespace korvane
