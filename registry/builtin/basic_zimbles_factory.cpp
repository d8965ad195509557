/*
 * Creates the program's own modules by type id and lists the kinds it can create. The first
 * getInfos call pairs catalogue rows with generators from the bindings, and newInstance then uses
 * those generators. A separate counter for each type id numbers the module names.
 */
#include "registry/builtin/basic_zimbles_factory.h"

#include "model/zimble.h"
#include "registry/builtin/binding.h"
#include "registry/builtin/kind_builders.h"
#include "runtime/log.h"
#include "runtime/text.h"

namespace korvane {

void BasicZimblesFactory::registerKinds() {
  const BuiltinBindings& bindings = BuiltinBindings::instance();
  for (const BuiltinKindRow& row : builtinKindRows()) {
    std::unique_ptr<Generator> generator = bindings.makeGenerator(row.info.typeId);
    if (!generator) continue;  // no module class yet: the row stays data only
    kinds_.push_back(row.info);
    generators_.emplace(row.info.typeId, std::move(generator));
  }
  registered_ = true;
}

void BasicZimblesFactory::getInfos(std::vector<ZimbleInfo>& out) {
  if (!registered_) registerKinds();
  out.reserve(kinds_.size());
  logInfo("ZimbleFactory size: " + uintToString(static_cast<uint32_t>(kinds_.size())));
  if (&out != &kinds_) out = kinds_;
}

bool BasicZimblesFactory::addBoundKind(const std::string& typeId, ZimbleInfo& added) {
  // Before the first registration there is nothing to add: registerKinds will pick up the binding
  // itself.
  if (!registered_ || generators_.count(typeId) != 0) return false;
  const BuiltinKindRow* row = findBuiltinKindRow(typeId);
  if (row == nullptr) return false;
  std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(typeId);
  if (!generator) return false;
  kinds_.push_back(row->info);
  generators_.emplace(typeId, std::move(generator));
  added = row->info;
  return true;
}

int32_t BasicZimblesFactory::nextNumber(const std::string& typeId) const {
  auto it = counters_.find(typeId);
  return it == counters_.end() ? 0 : it->second;
}

Zimble* BasicZimblesFactory::newInstance(ZimbleContext* context, const std::string& typeId) {
  // The number is taken first: a failed creation still uses it up.
  int32_t number = 0;
  auto counter = counters_.find(typeId);
  if (counter != counters_.end()) {
    number = counter->second++;
  } else {
    // The first module takes 0 and stores 1 for the next, so the third one is numbered 2.
    counters_.emplace(typeId, 1);
  }
  auto it = generators_.find(typeId);
  // Until getInfos has registered the kinds there are no generators, and every type id ends here
  // with null.
  if (it == generators_.end()) {
    logError("new instance of *" + typeId + "* unknown type!");
    return nullptr;
  }
  Zimble* module = it->second->create();
  if (module == nullptr) return nullptr;
  module->setContext(context);
  module->setName(module->getTypeName() + "_" + intToString(number));
  return module;
}

// Numbering starts again at 0 afterwards, and the next getInfos registers the kinds anew because
// registered_ is false.
void BasicZimblesFactory::clear() {
  counters_.clear();
  generators_.clear();
  kinds_.clear();
  registered_ = false;
}

AliasMap BasicZimblesFactory::getAliases() {
  AliasMap aliases;
  aliases["com.korvane.Mixer"] = AliasTarget{"com.korvane.MonoMixer8", this};
  aliases["com.korvane.GraphicalEnvelope_4"] =
      AliasTarget{"com.korvane.basic.GraphicalEnvelope_4", this};
  return aliases;
}

}  // namespace korvane
