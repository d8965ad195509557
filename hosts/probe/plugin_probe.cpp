#include "hosts/probe/plugin_probe.h"

#include <cstring>

#include "hosts/vst2/sdk/zimble_plugin.h"
#include "platform/library_loader.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// A field up to its first zero, never past its own bytes.
std::string infoField(const char* field) {
  return std::string(field, ::strnlen(field, ZIMBLE_INFO_FIELD_SIZE));
}

}  // namespace

void probeModulePluginLibrary(const std::string& libraryPath, std::vector<ModulePluginKind>& kinds) {
  platform::LibraryOpenResult opened = platform::openLibrary(libraryPath);
  if (opened.handle == nullptr) {
    logError(libraryPath + " is not a Zimble plugin1! ");
    return;
  }
  auto count = reinterpret_cast<ZimbleGetNumZimbles>(
      platform::findLibrarySymbol(opened.handle, "getNumZimbles"));
  auto fill = reinterpret_cast<ZimbleFillZimbleInfo>(
      platform::findLibrarySymbol(opened.handle, "fillZimbleInfo"));
  if (count == nullptr || fill == nullptr) {
    logError(libraryPath + " is not a Zimble plugin2! ");
    platform::closeLibrary(opened.handle);
    return;
  }
  logInfo("before queriying numZimbles");
  const uint32_t n = count();
  logInfo(std::to_string(n) + " zimbles");
  ZimbleInfoBuffer info;
  for (uint32_t i = 0; i < n; ++i) {
    info.typeId[0] = info.displayName[0] = info.menuPath[0] = 0;
    logInfo("before filling info: " + std::to_string(i));
    if (fill(i, &info) != 0) {
      logError("fillZimbleInfo failed");
      continue;
    }
    logInfo("back from filling info: " + std::to_string(i));
    kinds.push_back({infoField(info.typeId), infoField(info.displayName), infoField(info.menuPath)});
  }
  platform::closeLibrary(opened.handle);
}

}  // namespace korvane
