#include "registry/builtin/binding.h"

#include <algorithm>

#include "registry/builtin/kind_builders.h"
#include "runtime/log.h"

namespace korvane {

namespace {
auto findMaker(std::vector<std::pair<std::string, GeneratorMaker>>& makers,
               const std::string& typeId) {
  return std::lower_bound(
      makers.begin(), makers.end(), typeId,
      [](const auto& entry, const std::string& id) { return entry.first < id; });
}
}  // namespace

BuiltinBindings& BuiltinBindings::instance() {
  static BuiltinBindings bindings;
  return bindings;
}

bool BuiltinBindings::bind(const std::string& typeId, const std::string& className,
                           const GeneratorArgs& args, GeneratorMaker maker) {
  const BuiltinKindRow* row = findBuiltinKindRow(typeId);
  if (row == nullptr) {
    logError("bind: no built-in kind " + typeId);
    return false;
  }
  if (row->generator.className != className || !(row->generator.args == args)) {
    logError("bind: " + typeId + " is " + row->generator.className + " (" +
             describeGeneratorArgs(row->generator.args) + "), not " + className + " (" +
             describeGeneratorArgs(args) + ")");
    return false;
  }
  if (!maker) {
    logError("bind: no generator for " + typeId);
    return false;
  }
  auto it = findMaker(makers_, typeId);
  if (it != makers_.end() && it->first == typeId) {
    logError("bind: " + typeId + " is bound already");
    return false;
  }
  makers_.emplace(it, typeId, std::move(maker));
  if (listener_) listener_(typeId);
  return true;
}

bool BuiltinBindings::isBound(const std::string& typeId) const {
  auto& makers = const_cast<std::vector<std::pair<std::string, GeneratorMaker>>&>(makers_);
  auto it = findMaker(makers, typeId);
  return it != makers.end() && it->first == typeId;
}

std::unique_ptr<Generator> BuiltinBindings::makeGenerator(const std::string& typeId) const {
  auto& makers = const_cast<std::vector<std::pair<std::string, GeneratorMaker>>&>(makers_);
  auto it = findMaker(makers, typeId);
  if (it == makers.end() || it->first != typeId) return nullptr;
  return it->second();
}

std::vector<BuiltinRowBinding> BuiltinBindings::unboundRows() const {
  std::vector<BuiltinRowBinding> rows;
  for (const BuiltinKindRow& row : builtinKindRows()) {
    if (!isBound(row.info.typeId)) {
      rows.push_back({row.info.typeId, row.generator.className, row.generator.args});
    }
  }
  return rows;
}

std::vector<BuiltinRowBinding> builtinRowsOfClass(const std::string& className) {
  std::vector<BuiltinRowBinding> rows;
  for (const BuiltinKindRow& row : builtinKindRows()) {
    if (row.generator.className == className) {
      rows.push_back({row.info.typeId, row.generator.className, row.generator.args});
    }
  }
  return rows;
}

}  // namespace korvane
