#include "hosts/probe/vst2_probe.h"

#include <cstring>
#include <iostream>
#include <map>
#include <stdexcept>
#include <utility>

#include "hosts/common/vst2_unattached_host.h"
#include "hosts/vst2/vst2_abi.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "platform/library_loader.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

using namespace vst2;

VST2PendingPlugin gPending;

VstIntPtr probeHostCallback(AEffect*, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                            void* ptr, float opt) {
  // The probed instance never gets a host module: every answer is the unattached one.
  return unattachedHostAnswer(gPending, opcode, index, value, ptr, opt);
}

void raw(const std::string& text) { std::cout << text << std::flush; }

VstIntPtr call(AEffect* e, VstInt32 opcode, VstInt32 index = 0, VstIntPtr value = 0,
               void* ptr = nullptr, float opt = 0.0f) {
  return e->dispatcher(e, opcode, index, value, ptr, opt);
}

// Asks one text into a zeroed 512-byte buffer, terminated whatever the plug-in wrote.
std::string queryText(AEffect* e, VstInt32 opcode) {
  char buffer[512];
  std::memset(buffer, 0, sizeof buffer);
  call(e, opcode, 0, 0, buffer);
  buffer[sizeof buffer - 1] = 0;
  return buffer;
}

// Sub-plug-ins beyond this many end the enumeration of a shell that never answers 0.
constexpr int kMaxShellPlugins = 65536;

struct Arrangements {
  VstSpeakerArrangement input;
  VstSpeakerArrangement output;
};

class ConfigurationProbe {
 public:
  explicit ConfigurationProbe(AEffect* effect) : effect_(effect) {
    std::memset(&arr_, 0, sizeof arr_);
  }

  // One attempt: accepted only when the plug-in answers exactly 1.
  bool attempt(VstInt32 inType, VstInt32 inChannels, VstInt32 outType, VstInt32 outChannels,
               int32_t inputs, int32_t outputs) {
    arr_.input.type = inType;
    arr_.input.numChannels = inChannels;
    arr_.output.type = outType;
    arr_.output.numChannels = outChannels;
    if (call(effect_, effSetSpeakerArrangement, 0, reinterpret_cast<VstIntPtr>(&arr_.input),
             &arr_.output) != 1) {
      return false;
    }
    accepted_.emplace_back(inputs, outputs);
    return true;
  }

  void run() {
    if (effect_->numInputs != 0) {
      attempt(kSpeakerArrMono, 1, kSpeakerArrMono, 1, 1, 1);
      attempt(kSpeakerArrMono, 1, kSpeakerArrStereo, 2, 1, 2);
      if (!attempt(kSpeakerArrMono, 1, kSpeakerArr51, 6, 1, 6))
        attempt(kSpeakerArrMono, 1, kSpeakerArrStereo, 6, 1, 6);
      if (!attempt(kSpeakerArrMono, 1, kSpeakerArr71Music, 8, 1, 8))
        attempt(kSpeakerArrMono, 1, kSpeakerArrStereo, 8, 1, 8);
      if (!attempt(kSpeakerArrStereo, 2, kSpeakerArr51, 6, 2, 6))
        attempt(kSpeakerArrStereo, 2, kSpeakerArrStereo, 6, 2, 6);
      if (!attempt(kSpeakerArrStereo, 2, kSpeakerArr71Music, 8, 2, 8))
        attempt(kSpeakerArrStereo, 2, kSpeakerArrStereo, 8, 2, 8);
      for (int32_t n = 2; n <= effect_->numOutputs; n += 2) {
        if (n == 6) {
          if (!attempt(kSpeakerArr51, 6, kSpeakerArr51, 6, 6, 6))
            attempt(kSpeakerArrStereo, 6, kSpeakerArrStereo, 6, 0, 6);
        } else {
          attempt(kSpeakerArrStereo, n, kSpeakerArrStereo, n, n, n);
        }
      }
    } else {
      attempt(kSpeakerArrEmpty, 0, kSpeakerArrMono, 1, 0, 1);
      for (int32_t n = 2; n <= effect_->numOutputs; n += 2) {
        if (n == 6) {
          if (!attempt(kSpeakerArrEmpty, 0, kSpeakerArr51, 6, 0, 6))
            attempt(kSpeakerArrEmpty, 0, kSpeakerArrStereo, 6, 0, 6);
        } else {
          attempt(kSpeakerArrEmpty, 0, kSpeakerArrStereo, n, 0, n);
        }
      }
    }
    // A single accepted configuration gives no configuration entries.
    if (accepted_.size() == 1) accepted_.clear();
  }

  const std::vector<std::pair<int32_t, int32_t>>& accepted() const { return accepted_; }

 private:
  AEffect* effect_;
  Arrangements arr_;
  std::vector<std::pair<int32_t, int32_t>> accepted_;
};

std::string hexText(int32_t id) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
  return text;
}

const char* flagText(bool on) { return on ? "1" : "0"; }

}  // namespace

void probeVST2Library(const std::string& rootFolder, const std::string& libraryPath,
                      std::vector<VSTPluginEntry>& entries, const ProbeStageSink& stage) {
  gPending.path = libraryPath;
  gPending.uniqueId = 0;
  raw(libraryPath);

  stage(ProbeStage::Loading);
  VSTDLLCache* cache = VSTDLLCache::instance();
  void* handle = nullptr;
  try {
    handle = cache->load(libraryPath);
  } catch (...) {
    throw std::runtime_error(libraryPath + " caused an error while loading");
  }
  raw(".");
  if (!handle) {
    raw(" HMODULE is 0\n");
    return;
  }
  auto entry = reinterpret_cast<VSTPluginMainProc>(platform::findLibrarySymbol(handle, kEntryName));
  if (entry) {
    raw(" is a VST 2.4 \n");
  } else {
    entry = reinterpret_cast<VSTPluginMainProc>(platform::findLibrarySymbol(handle, kLegacyEntryName));
  }
  if (!entry) {
    // A library beside the plug-ins (a plug-in's own shared code) is no fault.
    logInfo(libraryPath + " is not a VST plugin! ");
    cache->release(libraryPath);
    return;
  }

  stage(ProbeStage::Entry);
  AEffect* effect = entry(probeHostCallback);
  raw(".");
  if (!effect) {
    logError("pEffect is nullptr");
    cache->release(libraryPath);
    raw("\n");
    return;
  }
  if (effect->magic != kEffectMagic) {
    cache->release(libraryPath);
    raw("\n");
    return;
  }

  stage(ProbeStage::RegionA);
  std::map<int32_t, std::pair<std::string, std::string>> probedKinds;
  std::vector<std::pair<int32_t, int32_t>> configurations;
  std::vector<VSTPluginEntry> found;  // one plain entry per kind
  bool isSynth = false;
  try {
    call(effect, effOpen);
    isSynth = (effect->flags & effFlagsIsSynth) != 0;
    const bool canReplacing = (effect->flags & effFlagsCanReplacing) != 0;
    bool canDo[4];
    const char* const canDoTexts[] = {"receiveVstMidiEvent", "sendVstMidiEvent", "sendVstTimeInfo",
                                      "receiveVstTimeInfo"};
    for (int i = 0; i < 4; ++i) {
      canDo[i] = call(effect, effCanDo, 0, 0, const_cast<char*>(canDoTexts[i])) > 0;
    }
    const std::string effectName = queryText(effect, effGetEffectName);
    const std::string product = queryText(effect, effGetProductString);
    const std::string vendor = queryText(effect, effGetVendorString);
    if (call(effect, effGetPlugCategory) == kPlugCategShell) {
      logInfo("is a shell plug-in");
      char shellName[128];
      std::memset(shellName, 0, sizeof shellName);
      for (int count = 0;; ++count) {
        if (count == kMaxShellPlugins) {
          logInfo("shell enumeration stopped after " + std::to_string(kMaxShellPlugins) +
                  " sub-plug-ins");
          break;
        }
        const auto id = static_cast<int32_t>(call(effect, effShellGetNextPlugin, 0, 0, shellName));
        if (id == 0) break;
        shellName[sizeof shellName - 1] = 0;
        if (shellName[0] == 0) continue;
        logInfo(std::string("sub-plug: ") + shellName);
        probedKinds[id] = {shellName, fourCharText(id)};
      }
      effect->resvd1 = 0;
    } else {
      const int32_t id = effect->uniqueID;
      const auto version = static_cast<int32_t>(call(effect, effGetVstVersion));
      std::string vendorKey;
      stringToUpper(vendor, vendorKey);
      const auto vendorVersion = static_cast<int32_t>(call(effect, effGetVendorVersion));
      bool skip = false;
      if ((vendorKey == "INA-GRM" && vendorVersion <= 198148) ||
          (vendorKey == "FLUX:: / IRCAM" && vendorVersion <= 2999)) {
        logInfo("skipping new world record of memory issues on effSetSpeakerArrangement!");
        skip = true;
      } else if (id == fourCharId('p', 'l', 'a', 'y') || id == fourCharId('v', 's', 'e', 'p')) {
        logInfo("effSetSpeakerArrangement returns OK but crashes when processing, investigate!");
        skip = true;
      }
      if (!skip && (version >= 2400 || id == fourCharId('A', 'V', 'r', '5'))) {
        logInfo("VSTVersion >= 2400, trying to use effSetSpeakerArrangement");
        ConfigurationProbe probe(effect);
        probe.run();
        configurations = probe.accepted();
      } else if (!skip) {
        logInfo("Not trying effSetSpeakerArrangement VSTVersion: " + std::to_string(version));
      }
      std::string summary = "," + hexText(id) + "," + fourCharText(id) + "," + vendor + "," +
                            effectName + "," + product + "," + std::to_string(effect->numParams) +
                            "," + std::to_string(effect->numInputs) + "," +
                            std::to_string(effect->numOutputs) + "," + flagText(isSynth);
      for (bool answer : canDo) summary += std::string(",") + flagText(answer);
      summary += std::string(",") + flagText(canReplacing);
      logInfo(summary);
      probedKinds[id] = {effectName, fourCharText(id)};
      effect->resvd1 = 0;
    }

    // Entries are built from the texts asked above.
    for (const auto& [id, kind] : probedKinds) {
      VSTPluginEntry e;
      e.dllPath = libraryPath;
      const size_t slash = libraryPath.rfind('/');
      e.fileName = slash == std::string::npos ? libraryPath : libraryPath.substr(slash + 1);
      if (e.fileName.size() >= 3 && e.fileName.compare(e.fileName.size() - 3, 3, ".so") == 0)
        e.fileName.resize(e.fileName.size() - 3);
      e.name = kind.first.empty() ? product : kind.first;
      e.vendor = vendor.empty() ? "Unknown vendor" : vendor;
      if (libraryPath.size() > rootFolder.size() + 1 &&
          libraryPath.compare(0, rootFolder.size(), rootFolder) == 0) {
        const std::string below = libraryPath.substr(rootFolder.size() + 1);
        const size_t last = below.rfind('/');
        if (last != std::string::npos) e.subFolder = below.substr(0, last);
      }
      e.typeId = std::to_string(id);
      e.fourCC = kind.second;
      e.isSynth = isSynth;
      found.push_back(e);
    }
  } catch (...) {
    throw VSTLoadingException("caused an error while trying to access its infos ");
  }

  stage(ProbeStage::RegionB);
  try {
    call(effect, effClose);
    cache->release(libraryPath);
  } catch (...) {
    throw VSTLoadingException("caused an error while unloading ");
  }

  for (const VSTPluginEntry& main : found) {
    if (configurations.empty()) {
      entries.push_back(main);
      continue;
    }
    VSTPluginEntry e = main;
    e.isConfiguration = 1;
    e.numInputs = -1;
    e.numOutputs = -1;
    entries.push_back(e);
    for (const auto& [inputs, outputs] : configurations) {
      VSTPluginEntry c = main;
      c.typeId = main.typeId + "_" + std::to_string(inputs) + "_" + std::to_string(outputs);
      c.isConfiguration = 1;
      c.numInputs = inputs;
      c.numOutputs = outputs;
      entries.push_back(c);
    }
  }
}

}  // namespace korvane
