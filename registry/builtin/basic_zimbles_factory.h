#pragma once
// The factory of every module kind the program implements itself. Its kinds
// are the rows of the built-in catalogue whose module class is bound
// (registry/builtin/binding.h); each new module is named after its type
// name, "_" and a number counted per type id from 0.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "registry/builtin/generator.h"
#include "registry/factory.h"

namespace korvane {

class BasicZimblesFactory : public ZimbleFactory, public AliasSource {
 public:
  BasicZimblesFactory() = default;
  ~BasicZimblesFactory() override { clear(); }

  // Registers the bound kinds on the first call after construction or clear;
  // logs "ZimbleFactory size: " and the count on every call.
  void getInfos(std::vector<ZimbleInfo>& out) override;
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override;
  void clear() override;
  // "com.korvane.Mixer" and "com.korvane.GraphicalEnvelope_4", each with this factory.
  AliasMap getAliases() override;

  // Adds a kind bound after registration; false when it is not new here.
  bool addBoundKind(const std::string& typeId, ZimbleInfo& added);

  bool isRegistered() const { return registered_; }
  const std::vector<ZimbleInfo>& kinds() const { return kinds_; }
  size_t generatorCount() const { return generators_.size(); }
  // The next number of a type id (0 when none was taken yet).
  int32_t nextNumber(const std::string& typeId) const;

 private:
  void registerKinds();

  std::map<std::string, int32_t> counters_;
  std::map<std::string, std::unique_ptr<Generator>> generators_;
  std::vector<ZimbleInfo> kinds_;
  bool registered_ = false;
};

}  // namespace korvane
