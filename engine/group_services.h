#pragma once
// What other parts ask about groups, answered with the group class:
// - the running instance (install with ZimbleInstance::setGroups(&groupServices()));
// - the parameter pool, which registers a group's members through it (installGroupPoolBoard).

#include "engine/engine_services.h"
#include "model/parameter_pool.h"

namespace korvane {

class GroupServices : public InstanceGroups, public ParameterPoolBoard {
 public:
  // ---- instance ----
  ZimbleGroup* asGroup(Zimble* module) override;
  bool isReadOnly(ZimbleGroup* group) override;

  // ---- parameter pool ----
  ParameterSource* findByUID(const std::string& uid) override;
  void listOSCCommands(ParameterSource* source, std::vector<std::string>& names) override;
  bool isGroup(ParameterSource* source) override;
  bool hasContainingGroup(ParameterSource* group) override;
  void getMemberUIDs(ParameterSource* group, std::vector<std::string>& uids) override;
};

// The process-wide answerer (stateless).
GroupServices& groupServices();

// Makes the parameter pool see boards through the groups (start-up, before the pool is used).
void installGroupPoolBoard();

}  // namespace korvane
