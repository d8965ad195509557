/*
 * Loads one CLAP library, creates and initialises each plug-in its factory describes, and turns
 * those that succeed into records. Progress goes out two ways: the stage callback, and the path on
 * standard output. Each plug-in is destroyed before the next is created, and the library is
 * released after the last one.
 */
#include "hosts/clap/host/clap_probe.h"

#include <cstring>
#include <iostream>

#include "hosts/clap/abi/clap_abi.h"
#include "hosts/clap/host/clap_dll_cache.h"
#include "hosts/clap/host/clap_host_texts.h"
#include "hosts/common/plugin_scan.h"
#include "runtime/log.h"

namespace korvane {

using namespace clap;

namespace {

// The host given to plug-ins while they are listed: it offers nothing and ignores requests.
const clap_host* probingHost() {
  // Static because a plug-in may keep the host pointer for its whole life; every probed plug-in
  // gets this same host.
  static const clap_host host = [] {
    clap_host h{};
    h.clap_version = CLAP_VERSION;
    h.host_data = nullptr;
    h.name = CLAPHostTexts::name();
    h.vendor = CLAPHostTexts::vendor();
    h.url = CLAPHostTexts::url();
    h.version = CLAPHostTexts::version();
    // The callbacks do nothing but must exist, since a plug-in may call them without testing for
    // null.
    h.get_extension = [](const clap_host*, const char*) -> const void* { return nullptr; };
    h.request_restart = [](const clap_host*) {};
    h.request_process = [](const clap_host*) {};
    h.request_callback = [](const clap_host*) {};
    return h;
  }();
  return &host;
}

}  // namespace

int32_t clapFeatureKind(const char* const* features) {
  if (!features) return 0;
  // The plug-in's own order decides: "stereo", "instrument", "audio-effect" gives 1.
  for (int k = 0; k < 32 && features[k]; ++k) {
    if (!std::strcmp(features[k], CLAP_PLUGIN_FEATURE_AUDIO_EFFECT)) return 0;
    if (!std::strcmp(features[k], CLAP_PLUGIN_FEATURE_INSTRUMENT)) return 1;
    if (!std::strcmp(features[k], CLAP_PLUGIN_FEATURE_NOTE_EFFECT)) return 2;
  }
  return 0;
}

void probeCLAPFile(const std::string& path, std::vector<CLAPPluginRecord>& out,
                   const std::function<void(ProbeStage)>& stage) {
  // Flushed before the load, so the path is not lost in the buffer if the library ends the
  // process.
  std::cout << path << std::flush;
  stage(ProbeStage::Loading);
  void* handle = nullptr;
  const clap_plugin_factory* factory = nullptr;
  try {
    handle = CLAPDLLCache::instance()->load(path);
    if (handle) factory = CLAPDLLCache::pluginFactory(handle);
  } catch (...) {
    throw CLAPLoadingException(path + " caused an error while loading");
  }
  std::cout << (handle ? ".\n" : "\n") << std::flush;
  if (!handle) {
    logError("loading failed for " + path);
    return;  // the failed load stays registered
  }
  stage(ProbeStage::Classes);
  // A library without a usable factory counts as having no plug-ins; it is still released below.
  const uint32_t count = factory && factory->get_plugin_count ? factory->get_plugin_count(factory) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
    if (!d || !d->id) continue;
    CLAPPluginRecord record;
    record.path = path;
    // A std::string must not be built from a null pointer, so absent texts become empty.
    record.name = d->name ? d->name : "";
    record.vendor = d->vendor ? d->vendor : "";
    record.id = d->id;
    record.kind = clapFeatureKind(d->features);
    const clap_plugin* plugin = factory->create_plugin(factory, probingHost(), d->id);
    if (!plugin) continue;
    // A plug-in that does not initialise is not listed.
    if (!plugin->init(plugin)) {
      // CLAP wants destroy even for a plug-in whose init failed.
      plugin->destroy(plugin);
      continue;
    }
    // Extensions may be queried only after init has succeeded.
    const auto* configs = static_cast<const clap_plugin_audio_ports_config*>(
        plugin->get_extension ? plugin->get_extension(plugin, CLAP_EXT_AUDIO_PORTS_CONFIG) : nullptr);
    if (configs && configs->count && configs->count(plugin) > 0) {
      // Only the default record: a configuration's record would carry the same id.
      record.ioKnown = 1;
      record.ins = -1;
      record.outs = -1;
    }
    out.push_back(record);
    plugin->destroy(plugin);
  }
  // Comes after every destroy, because the release may unload the code that destroy runs.
  CLAPDLLCache::instance()->release(path);
}

}  // namespace korvane
