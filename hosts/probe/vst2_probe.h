#pragma once
// The probe of one VST 2.x library, run inside the probe program: loads the library, creates
// one instance through its entry function, asks for its identity, capabilities and accepted
// speaker configurations, closes and unloads it, and gives one entry per module kind.

#include <functional>
#include <string>
#include <vector>

#include "hosts/common/probe_protocol.h"
#include "hosts/common/vst2_plugin_entry.h"

namespace korvane {

// Told of every stage before the probe enters it (the program hears of it before a crash).
using ProbeStageSink = std::function<void(ProbeStage)>;

// Appends the library's entries. Throws std::exception when loading faults and
// VSTLoadingException when the plug-in faults while queried or closed; a library that is no
// usable VST 2.x plug-in adds nothing and throws nothing. Log lines and raw progress text go
// to the log stream (std::cout).
void probeVST2Library(const std::string& rootFolder, const std::string& libraryPath,
                      std::vector<VSTPluginEntry>& entries, const ProbeStageSink& stage);

}  // namespace korvane
