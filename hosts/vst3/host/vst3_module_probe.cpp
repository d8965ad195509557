/*
 * Turns one VST3 module into class records and VST 2.x replacement entries. probeVST3Module loads
 * it through the module cache and walks its factory: audio classes are instantiated by
 * testVST3Instantiation to find which channel counts they take, and a compatibility class writes
 * its JSON into an in-memory stream. If no compatibility object could be made, the module
 * information file is read instead. Plug-in objects are released before the factory, and the
 * factory before the module, since their code lives in that module.
 */
#include "hosts/vst3/host/vst3_module_probe.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/host/vst3_dll_cache.h"
#include "hosts/vst3/host/vst3_host_objects.h"
#include "hosts/vst3/host/vst3_speakers.h"
#include "runtime/log.h"

namespace korvane {

using namespace vst3;

namespace {

// A text a compatibility class writes into; lives in the probe's frame for one call.
class JSONStringStream final : public IBStream {
 public:
  tresult queryInterface(const TUID iid, void** obj) override {
    if (!obj) return kInvalidArgument;
    if (iid::FUnknown.matches(iid) || iid::IBStream.matches(iid)) {
      addRef();
      *obj = static_cast<IBStream*>(this);
      return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
  }
  // The count is a constant because the object lives on the stack and must not delete itself. A
  // plug-in must therefore not keep the pointer after the call.
  uint32 addRef() override { return 1000; }
  uint32 release() override { return 1000; }
  // Reading, seeking and telling are refused; the stream can only be written front to back.
  tresult read(void*, int32, int32*) override { return kNotImplemented; }
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override {
    // Appending lets the plug-in deliver its text in several writes.
    if (numBytes > 0 && buffer) text.append(static_cast<const char*>(buffer), size_t(numBytes));
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
  }
  tresult seek(int64, int32, int64*) override { return kNotImplemented; }
  tresult tell(int64*) override { return kNotImplemented; }

  std::string text;
};

// A text of a fixed field: up to its zero or its end.
template <size_t N>
std::string fieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// Flushed at once, so the text is out even if the module brings the process down right afterwards.
void raw(const std::string& text) { std::cout << text << std::flush; }

// Every input bus gets in, every output bus out; accepted when every bus reports them back.
bool arrangementAccepted(IAudioProcessor* processor, int32 nIn, int32 nOut, SpeakerArrangement in,
                         SpeakerArrangement out) {
  std::vector<SpeakerArrangement> inputs(size_t(nIn), in), outputs(size_t(nOut), out);
  // The result code is not consulted; what counts is what the buses report afterwards, as checked
  // below.
  processor->setBusArrangements(inputs.data(), nIn, outputs.data(), nOut);
  for (int32 i = 0; i < nIn; ++i) {
    // Starting from 0 means that a bus which leaves the value unwritten doesn't match a non-empty
    // arrangement.
    SpeakerArrangement got = 0;
    processor->getBusArrangement(kInput, i, got);
    if (got != in) return false;
  }
  for (int32 i = 0; i < nOut; ++i) {
    SpeakerArrangement got = 0;
    processor->getBusArrangement(kOutput, i, got);
    if (got != out) return false;
  }
  return true;
}

// Keeps one variant per pair of channel counts, not per pair of arrangements. "Stereo" (0x3) and
// "Stereo (Ls Rs)" (0x30) both count 2 speakers, so whichever is accepted first makes the variant
// and the other adds nothing.
void addVariant(const VST3ClassRecord& record, int ins, int outs,
                std::vector<VST3ClassRecord>& variants) {
  for (const VST3ClassRecord& v : variants) {
    if (v.ins == ins && v.outs == outs) return;
  }
  VST3ClassRecord variant = record;
  variant.hasIOConfig = 1;
  variant.ins = ins;
  variant.outs = outs;
  // The counts become part of the id: class {X} with 2 inputs and 6 outputs gets "{X}_2_6".
  // VST3Factory::newInstance cuts the id after the brace to get the class id back, so this form
  // must stay in step with it.
  variant.typeId = record.typeId + "_" + std::to_string(ins) + "_" + std::to_string(outs);
  variants.push_back(std::move(variant));
}

// The fallback source of replacement entries. A module without such a file, or with one that can't
// be opened or parsed, adds nothing.
void readModuleInfoFile(const std::string& modulePath, std::vector<VST2ReplacementEntry>& out) {
  const std::string path = moduleInfoPath(modulePath);
  if (path.empty()) return;
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  std::stringstream text;
  text << in.rdbuf();
  ModuleInfo info;
  if (parseModuleInfoJson(text.str(), info)) readVST3Compatibility(info.compatibility, out);
}

}  // namespace

void readVST3Compatibility(const std::vector<CompatibilityEntry>& list,
                           std::vector<VST2ReplacementEntry>& out) {
  for (const CompatibilityEntry& entry : list) {
    ClassId newId{};
    fuidFromString(entry.newId, newId);
    const std::string classId = fuidToRegistryString(newId.data());
    for (const std::string& oldText : entry.oldIds) {
      ClassId oldId{};
      fuidFromString(oldText, oldId);
      VST2Identity identity;
      // Old ids that don't stand for a VST 2.x plug-in are skipped. Each remaining one gives its
      // own entry, so a class that replaces three plug-ins adds three.
      if (!vst2IdentityOf(oldId, identity)) continue;
      // The VST 2.x id is written in decimal, the form VST3Factory compares as text and later
      // parses with base 10.
      out.push_back({std::to_string(identity.id), identity.idChars, classId});
    }
  }
}

void testVST3Instantiation(IPluginFactory* factory, const VST3ClassRecord& record,
                           std::vector<VST3ClassRecord>& variants) {
  ClassId cid{};
  fuidFromRegistryString(record.typeId, cid);
  void* object = nullptr;
  const tresult created = factory->createInstance(cid.data(), iid::IComponent.data(), &object);
  auto* component = static_cast<IComponent*>(object);
  // Success is judged by the pointer; the result code only goes into the log.
  if (!component) {
    logError("failed to create component instance : " + std::to_string(created));
    return;
  }
  void* processorObject = nullptr;
  const tresult queried = component->queryInterface(iid::IAudioProcessor.data(), &processorObject);
  auto* processor = static_cast<IAudioProcessor*>(processorObject);
  if (!processor) {
    logError("failed to get an audioprocessor : " + std::to_string(queried));
  } else if (const tresult init = component->initialize(VST3Host::instance()->context());
             init != kResultOk) {
    logError("component failed to initialize! : " + std::to_string(init));
    processor->release();
  } else {
    const int32 nIn = component->getBusCount(kAudio, kInput);
    const int32 nOut = component->getBusCount(kAudio, kOutput);
    // Starts at 1, so the first bus in each direction is left alone and only the further ones are
    // switched off.
    for (int32 i = 1; i < nIn; ++i) component->activateBus(kAudio, kInput, i, false);
    for (int32 i = 1; i < nOut; ++i) component->activateBus(kAudio, kOutput, i, false);
    if (nIn != 0) {
      // An accepted pair is logged even when addVariant then drops it as a repeat of known channel
      // counts.
      auto tryPair = [&](SpeakerArrangement in, SpeakerArrangement out) {
        if (!arrangementAccepted(processor, nIn, nOut, in, out)) return;
        logInfo("valid arrs " + speakerArrangementName(in) + " " + speakerArrangementName(out));
        addVariant(record, speakerCount(in), speakerCount(out), variants);
      };
      // Tries every input arrangement with every output arrangement, 70 * 70 = 4900 pairs. The
      // order matters, because the first accepted pair decides the position of its variant.
      for (const SpeakerArrangementEntry& in : kStandardArrangements) {
        for (const SpeakerArrangementEntry& out : kStandardArrangements) tryPair(in.mask, out.mask);
      }
      // The wide arrangements are tried only with themselves, giving 32 in and 32 out, 48 and 48,
      // or 64 and 64.
      for (uint64_t wide : kWideArrangements) tryPair(wide, wide);
    } else {
      // Without input buses only the outputs vary. The input arrangement of 0 is never compared,
      // as the loop over inputs has no rounds, and a stereo output gives the suffix "_0_2".
      auto tryOut = [&](SpeakerArrangement out) {
        if (!arrangementAccepted(processor, 0, nOut, 0, out)) return;
        logInfo("valid arr " + speakerArrangementName(out));
        addVariant(record, 0, speakerCount(out), variants);
      };
      for (const SpeakerArrangementEntry& out : kStandardArrangements) tryOut(out.mask);
      for (uint64_t wide : kWideArrangements) tryOut(wide);
    }
    processor->release();
  }
  component->terminate();
  if (record.name.find("HALion ") != std::string::npos) {
    logInfo("waiting because...");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  component->release();
}

void probeVST3Module(const std::string& modulePath, VST3ProbeResult& out,
                     const std::function<void(ProbeStage)>& stage) {
  // Written without a line end; the output that follows completes the line, with ".\n" after a
  // good load and "\n" after a failed one.
  raw(modulePath);
  VST3DLLCache* cache = VST3DLLCache::instance();
  bool initFailed = false;
  void* module = nullptr;
  // Reported before the load, so whoever watches the probe knows where it was if the process dies
  // in the next step.
  stage(ProbeStage::Loading);
  try {
    module = cache->load(modulePath, initFailed);
  } catch (...) {
    // Whatever type the load threw, callers see a single exception type that names the module.
    throw VST3LoadingException(modulePath + " caused an error while loading");
  }
  // Nothing was loaded here, so nothing goes back to the cache. The returns further down each
  // release the module first.
  if (!module) {
    raw("\n");
    logError("loading failed for " + modulePath);
    return;
  }
  if (initFailed) {
    raw("\n");
    logError("loading error for " + modulePath);
    cache->release(modulePath, true);
    return;
  }
  stage(ProbeStage::Classes);
  raw(".\n");
  auto getFactory =
      reinterpret_cast<GetFactoryProc>(VST3DLLCache::symbol(module, "GetPluginFactory"));
  if (!getFactory) {
    logError("no plugin factory!");
    cache->release(modulePath, false);
    return;
  }
  IPluginFactory* factory = getFactory();
  if (!factory) {
    cache->release(modulePath, false);
    raw("\n");
    return;
  }
  PFactoryInfo factoryInfo;
  // Zeroed first, so a field the plug-in doesn't fill reads as empty text. The class info
  // structures below are cleared for the same reason.
  std::memset(&factoryInfo, 0, sizeof factoryInfo);
  factory->getFactoryInfo(&factoryInfo);
  const std::string vendor = fieldText(factoryInfo.vendor);
  logInfo("Factory Info, vendor = " + vendor + " url = " + fieldText(factoryInfo.url) +
          " email = " + fieldText(factoryInfo.email));
  const int32 count = factory->countClasses();
  // Null when the factory lacks the newer interface. The loop then uses the older class info,
  // which has no subcategories or flags, so kind and simpleMode keep their defaults.
  auto* factory2 = queryAs<IPluginFactory2>(factory, iid::IPluginFactory2);
  bool hasCompatibilityObject = false;
  for (int32 i = 0; i < count; ++i) {
    VST3ClassRecord record;
    record.modulePath = modulePath;
    record.vendor = vendor;
    std::string category;
    ClassId cid{};
    if (factory2) {
      PClassInfo2 info;
      std::memset(&info, 0, sizeof info);
      factory2->getClassInfo2(i, &info);
      category = fieldText(info.category);
      std::memcpy(cid.data(), info.cid, 16);
      record.name = fieldText(info.name);
      if (category == kVstAudioEffectClass) {
        const std::string sub = fieldText(info.subCategories);
        logInfo("Class Info2 " + std::to_string(i) + ": name = " + record.name + " category = " +
                category + " subcategories = " + sub + " version = " + fieldText(info.version) +
                " sdkversion = " + fieldText(info.sdkVersion) +
                " cid = " + fuidToRegistryString(cid.data()));
        // Kind 1 makes VST3Factory list the class under its instruments menu.
        if (sub.find("Instrument") != std::string::npos) record.kind = 1;
        if (info.classFlags & kSimpleModeSupported) {
          record.simpleMode = 1;
          logInfo("Simple mode supported");
        }
      }
    } else {
      PClassInfo info;
      std::memset(&info, 0, sizeof info);
      factory->getClassInfo(i, &info);
      category = fieldText(info.category);
      std::memcpy(cid.data(), info.cid, 16);
      record.name = fieldText(info.name);
      if (category == kVstAudioEffectClass) {
        logInfo("Class Info " + std::to_string(i) + ": name = " + record.name +
                " category = " + category + " cid = " + fuidToRegistryString(cid.data()));
      }
    }
    if (category == kVstAudioEffectClass) {
      record.typeId = fuidToRegistryString(cid.data());
      std::vector<VST3ClassRecord> variants;
      // These two classes are recorded without being instantiated, so they get no variants.
      if (record.typeId != "{F38B6C9C-04CC-45C8-B98A-682A6F45424A}" &&
          record.typeId != "{CC3695D8-8FE7-4881-B46E-6CCFFB291CFF}") {
        testVST3Instantiation(factory, record, variants);
      }
      // The plain record becomes the "default" choice, with -1 for both counts, only when there is
      // something to choose from. A class that takes 1/1 and 2/2 gives three records: the default,
      // "_1_1" and "_2_2". A single variant is dropped and the class keeps one record without a
      // configuration.
      if (variants.size() > 1) {
        record.hasIOConfig = 1;
        record.ins = -1;
        record.outs = -1;
      }
      out.records.push_back(record);
      if (variants.size() > 1) {
        for (VST3ClassRecord& v : variants) out.records.push_back(std::move(v));
      }
    } else if (category == kPluginCompatibilityClass) {
      void* object = nullptr;
      factory->createInstance(cid.data(), iid::IPluginCompatibility.data(), &object);
      if (auto* compatibility = static_cast<IPluginCompatibility*>(object)) {
        // Set as soon as the object exists, so the module information file is skipped even if the
        // JSON then can't be read.
        hasCompatibilityObject = true;
        JSONStringStream stream;
        if (compatibility->getCompatibilityJSON(&stream) == kResultOk) {
          std::vector<CompatibilityEntry> list;
          if (parseCompatibilityJson(stream.text, list)) {
            readVST3Compatibility(list, out.replacements);
          }
        }
        compatibility->release();
      }
    }
  }
  // This second reference to the factory goes back before the factory's own, and the module is
  // released last because the release code itself runs inside it.
  if (factory2) factory2->release();
  if (!hasCompatibilityObject) readModuleInfoFile(modulePath, out.replacements);
  factory->release();
  cache->release(modulePath, false);
}

}  // namespace korvane
