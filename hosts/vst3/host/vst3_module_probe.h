#pragma once
// The probe of one VST3 module: loads it, reads its factory's classes, tries the standard
// speaker arrangements on each audio class's buses (one record per class, and one per usable
// configuration when there are several) and reads the VST 2.x plug-ins its classes replace
// (a compatibility class, else the module information file). Runs in the probe program; a
// module that crashes or hangs there takes only the probe with it.

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/plugin_scan.h"
#include "hosts/common/probe_protocol.h"
#include "hosts/vst3/abi/module_info.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/vst3/host/vst3_class_record.h"

namespace korvane {

// A module that failed while it was loaded.
using VST3LoadingException = PluginLoadingException;

struct VST3ProbeResult {
  std::vector<VST3ClassRecord> records;
  std::vector<VST2ReplacementEntry> replacements;
};

// Appends the module's records and replacements. stage is told "loading" before the library
// is loaded and "classes" once it is. Throws VST3LoadingException when loading threw.
void probeVST3Module(const std::string& modulePath, VST3ProbeResult& out,
                     const std::function<void(ProbeStage)>& stage);

// The configurations of one class that its processor accepts (variants; see the probe).
void testVST3Instantiation(vst3::IPluginFactory* factory, const VST3ClassRecord& record,
                           std::vector<VST3ClassRecord>& variants);

// The replacement entries of a compatibility list, in order.
void readVST3Compatibility(const std::vector<vst3::CompatibilityEntry>& list,
                           std::vector<VST2ReplacementEntry>& out);

}  // namespace korvane
