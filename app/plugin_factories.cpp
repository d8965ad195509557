#include "app/plugin_factories.h"

#include "app/group_catalog_services.h"
#include "hosts/clap/scanner/clap_factory.h"
#include "hosts/vst2/plugin_factory.h"
#include "hosts/vst2/vst2_factory.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/vst3/scanner/vst3_factory.h"
#include "hosts/vst3/zimble_vst3.h"

namespace korvane {

void installPluginModuleHooks() {
  // Placed "VST" kinds are modules of the VST 2.x host.
  VSTModuleHooks vst2Hooks;
  vst2Hooks.makeModule = [](const VSTModuleRequest& request) -> Zimble* {
    auto* module = new ZimbleVST(request.typeId, request.displayName, request.vendor,
                                 request.libraryPath);
    module->setCachedChannelCounts(request.inputs, request.outputs);
    return module;
  };
  vst2Hooks.clearPendingPlugin = [] { ZimbleVST::clearPendingPlugin(); };
  vst2Hooks.setPluginDebug = [](bool on) { ZimbleVST::setPluginDebug(on); };
  setVSTModuleHooks(std::move(vst2Hooks));
  // Placed "VST3" kinds are modules of the VST3 host.
  VST3ModuleHooks vst3Hooks;
  vst3Hooks.makeModule = [](const VST3ModuleRequest& request) -> Zimble* {
    auto* module = new ZimbleVST3(request.classId, request.displayName, request.vendor,
                                  request.modulePath, request.typeId);
    if (request.hasChannelRequest) module->setChannelRequest(request.ins, request.outs);
    module->setReplacedVST2Id(request.replacedVST2Id);
    return module;
  };
  setVST3ModuleHooks(std::move(vst3Hooks));
}

FactoryEnvironment programFactoryEnvironment(const std::string& dataFolder,
                                             const std::string& probeProgram) {
  VSTFactoryOptions vst2Options;
  vst2Options.dataFolder = dataFolder;
  vst2Options.probeProgram = probeProgram;
  PluginFactoryOptions plugins;
  plugins.probeProgram = probeProgram;
  VST3FactoryOptions vst3Options;
  vst3Options.dataFolder = dataFolder;
  vst3Options.probeProgram = probeProgram;
  CLAPFactoryOptions clapOptions;
  clapOptions.dataFolder = dataFolder;
  clapOptions.probeProgram = probeProgram;
  FactoryEnvironment environment;
  environment.provideFactory = [vst2Options, vst3Options, clapOptions, plugins](FactorySlot slot) {
    if (slot == FactorySlot::VST2) return provideVST2Factory(vst2Options);
    if (slot == FactorySlot::VST3) return provideVST3Factory(vst3Options);
    if (slot == FactorySlot::CLAP) return provideCLAPFactory(clapOptions);
    if (slot == FactorySlot::Plugin) return providePluginFactory(plugins);
    return provideProgramFactory(slot);
  };
  return environment;
}

}  // namespace korvane
