#pragma once
// One module kind of a module plug-in library as the probe program reports it: the three
// texts of the library's info record, sent as one line of escaped fields joined by "|".

#include <string>
#include <string_view>

namespace korvane {

struct ModulePluginKind {
  std::string typeId;
  std::string displayName;
  std::string menuPath;
};

std::string formatModulePluginKind(const ModulePluginKind& kind);
// False for a line that does not hold three fields.
bool parseModulePluginKind(std::string_view line, ModulePluginKind& kind);

}  // namespace korvane
