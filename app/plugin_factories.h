#pragma once
// The module catalogue's sources as the program installs them: the VST 2.x, VST3, CLAP and module
// plug-in factories, all read by one probe program, and the program's own kinds; and the hooks by
// which the plug-in factories make their modules.

#include <string>

#include "registry/factory.h"

namespace korvane {

// The VST 2.x and VST3 factories make their modules through these hooks.
void installPluginModuleHooks();

// What the catalogue's slots provide: plug-in factories whose caches live in `dataFolder` and
// whose libraries `probeProgram` reads, and the program's own kinds in the other slots.
FactoryEnvironment programFactoryEnvironment(const std::string& dataFolder,
                                             const std::string& probeProgram);

}  // namespace korvane
