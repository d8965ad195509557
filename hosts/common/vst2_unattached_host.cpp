#include "hosts/common/vst2_unattached_host.h"

#include <cstring>

#include "runtime/log.h"

namespace korvane {

namespace {

const char* const kHostCanDoTexts[] = {
    "sendVstEvents", "sendVstMidiEvent", "sendVstMidiEventWithPorts", "sendVstTimeInfo",
    "receiveVstEvents", "receiveVstMidiEvent", "receiveVstMidiEventWithPorts",
    "receiveVstTimeInfo", "reportConnectionChanges", "acceptIOChanges", "sizeWindow",
    "supplyIdle", "openFileSelector", "closeFileSelector", "shellCategory"};

constexpr char kDynamicPinsText[] = "AudioMulch.dynamicAudioMasterPinConnected=true";

}  // namespace

vst2::VstIntPtr vst2HostCanDo(const char* text) {
  if (text == nullptr) return 0;
  for (const char* known : kHostCanDoTexts) {
    if (std::strcmp(text, known) == 0) return 1;
  }
  return 0;
}

vst2::VstIntPtr unattachedHostAnswer(const VST2PendingPlugin& pending, vst2::VstInt32 opcode,
                                     vst2::VstInt32, vst2::VstIntPtr, void* ptr, float) {
  using namespace vst2;
  switch (opcode) {
    case audioMasterVersion:
      return kVstVersion;
    case audioMasterCurrentId:
      return pending.uniqueId;
    case audioMasterIdle:
    case audioMasterGetAutomationState:
    case audioMasterGetVendorVersion:
    case audioMasterGetLanguage:
      return 1;
    case audioMasterGetSampleRate:
      return 44100;
    case audioMasterGetBlockSize:
    case audioMasterGetInputLatency:
    case audioMasterGetOutputLatency:
      return 256;
    case audioMasterGetCurrentProcessLevel:
      return kVstProcessLevelRealtime;
    case audioMasterGetVendorString:
      if (!ptr) return 0;
      std::memcpy(ptr, kVST2HostVendorText, sizeof kVST2HostVendorText);
      return 1;
    case audioMasterGetProductString:
      if (!ptr) return 0;
      std::memcpy(ptr, kVST2HostProductText, sizeof kVST2HostProductText);
      return 1;
    case audioMasterCanDo:
      if (ptr && std::strcmp(static_cast<const char*>(ptr), kDynamicPinsText) == 0) {
        logError("ERROR AudioMulch.dynamicAMPinConnected=true asked when plugin is NOT yet init");
        return 0;
      }
      return vst2HostCanDo(static_cast<const char*>(ptr));
    case audioMasterGetDirectory:
      return reinterpret_cast<VstIntPtr>(pending.path.c_str());
    default:
      if (opcode >= kNumAudioMasterOpcodes || opcode < 0) {
        logError("VST Opcode unknown:" + std::to_string(opcode));
      }
      return 0;
  }
}

}  // namespace korvane
