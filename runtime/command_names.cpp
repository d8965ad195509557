#include "runtime/command_names.h"

namespace korvane {

const CommandInfo* findCommand(CommandTable table, std::string_view name) {
  for (const CommandInfo& info : table)
    if (name == info.name) return &info;
  return nullptr;
}

void appendCommandNames(CommandTable table, std::vector<std::string>& out) {
  for (const CommandInfo& info : table) out.emplace_back(info.name);
}

bool findCommandHelp(CommandTable table, std::string_view name, std::string& out) {
  const CommandInfo* info = findCommand(table, name);
  if (info == nullptr) return false;
  out = info->help;
  return true;
}

bool stripCommandPrefix(std::string_view command, std::string_view prefix, std::string_view& rest) {
  if (!command.starts_with(prefix)) return false;
  rest = command.substr(prefix.size());
  return true;
}

}  // namespace korvane
