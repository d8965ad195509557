#include "hosts/common/module_plugin_kind.h"

#include <vector>

#include "hosts/common/cache_text.h"

namespace korvane {

std::string formatModulePluginKind(const ModulePluginKind& kind) {
  return escapeCacheText(kind.typeId) + "|" + escapeCacheText(kind.displayName) + "|" +
         escapeCacheText(kind.menuPath);
}

bool parseModulePluginKind(std::string_view line, ModulePluginKind& kind) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (size_t bar; (bar = line.find('|', start)) != std::string_view::npos; start = bar + 1)
    fields.push_back(line.substr(start, bar - start));
  fields.push_back(line.substr(start));
  if (fields.size() != 3) return false;
  kind.typeId = unescapeCacheText(fields[0]);
  kind.displayName = unescapeCacheText(fields[1]);
  kind.menuPath = unescapeCacheText(fields[2]);
  return true;
}

}  // namespace korvane
