#pragma once
// The probe of one ".clap" file: loads it through the library cache, lists the plug-ins of its
// factory with a probing host that offers nothing, and makes one record per plug-in whose
// creation and init succeed (a plug-in offering audio-port configurations is marked as such,
// with -1 channel counts). Runs in the probe program, so that a library that crashes or hangs
// takes only the probe with it.

#include <functional>
#include <string>
#include <vector>

#include "hosts/clap/host/clap_plugin_record.h"
#include "hosts/common/plugin_scan.h"
#include "hosts/common/probe_protocol.h"

namespace korvane {

// A file that failed while it was loaded.
using CLAPLoadingException = PluginLoadingException;

// Appends the file's records. stage is told "loading" before the library is loaded and
// "classes" once it is. Throws PluginLoadingException ("<path> caused an error while loading")
// when loading threw.
void probeCLAPFile(const std::string& path, std::vector<CLAPPluginRecord>& out,
                   const std::function<void(ProbeStage)>& stage);

// The kind of a descriptor's feature list: the first of "audio-effect" (0), "instrument" (1)
// and "note-effect" (2) among its first 32 entries; 0 when none.
int32_t clapFeatureKind(const char* const* features);

}  // namespace korvane
