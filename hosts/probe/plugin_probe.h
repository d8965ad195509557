#pragma once
// The discovery of one module plug-in library, run inside the probe program: loads the
// library, asks getNumZimbles for the count and fillZimbleInfo for each kind, and unloads it.
// Log lines go to the log stream (std::cout).

#include <string>
#include <vector>

#include "hosts/common/module_plugin_kind.h"

namespace korvane {

void probeModulePluginLibrary(const std::string& libraryPath, std::vector<ModulePluginKind>& kinds);

}  // namespace korvane
