#pragma once
// The file of the plug-in a module hosts (a VST 2.x library, a VST3 bundle, a CLAP library), so
// a message about the module can say which plug-in failed (the plug-in's name is the module's
// type name). A host module registers its file while it exists; the lookup answers "" for every
// other module. Any thread.

#include <string>

namespace korvane {

class Zimble;

// An empty file unregisters.
void setHostedPluginFile(const Zimble* module, const std::string& file);
std::string hostedPluginFile(const Zimble* module);

}  // namespace korvane
