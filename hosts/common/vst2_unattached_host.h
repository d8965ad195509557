#pragma once
// The answers of the VST 2.x host callback for an instance that no host module holds yet
// (during its entry call, and in the probe program): they come from the process-wide pending
// identity, the path and unique id of the plug-in being loaded.

#include <cstdint>
#include <string>

#include "hosts/vst2/vst2_abi.h"

namespace korvane {

// Texts the host gives out about itself.
inline constexpr char kVST2HostVendorText[] = "Korvane";
inline constexpr char kVST2HostProductText[] = "Zimble";

struct VST2PendingPlugin {
  std::string path;  // answered by audioMasterGetDirectory
  int32_t uniqueId = 0;  // answered by audioMasterCurrentId
};

// The host's answer to audioMasterCanDo for a text (the attached-only
// "AudioMulch.dynamicAudioMasterPinConnected=true" answers 0 here).
vst2::VstIntPtr vst2HostCanDo(const char* text);

// The callback's answer for an unattached instance. Logs the error "VST Opcode unknown:" for an
// opcode above 49. The file selector is not offered without a host module (0).
vst2::VstIntPtr unattachedHostAnswer(const VST2PendingPlugin& pending, vst2::VstInt32 opcode,
                                     vst2::VstInt32 index, vst2::VstIntPtr value, void* ptr,
                                     float opt);

}  // namespace korvane
