/*
 * Answers questions about modules and groups for the running instance and the parameter pool
 * through one shared object without state. The group queries that take a ParameterSource turn it
 * into a module and then try a dynamic_cast, so a null source, a source without a module and a
 * plain module all count as "not a group": the bool queries give false and the list stays
 * untouched.
 */
#include "engine/group_services.h"

#include "engine/zimble_group.h"

namespace korvane {

namespace {

ZimbleGroup* groupOfSource(ParameterSource* source) {
  Zimble* module = source != nullptr ? source->asZimble() : nullptr;
  return dynamic_cast<ZimbleGroup*>(module);
}

}  // namespace

ZimbleGroup* GroupServices::asGroup(Zimble* module) { return dynamic_cast<ZimbleGroup*>(module); }

bool GroupServices::isReadOnly(ZimbleGroup* group) {
  if (group == nullptr) return false;
  Parameter* readOnly = group->getParameter(kParamReadOnly);
  // Starts false, so a null group and a group without the parameter both read as writable.
  bool on = false;
  if (readOnly != nullptr) readOnly->getValue(on);
  return on;
}

ParameterSource* GroupServices::findByUID(const std::string& uid) { return Zimble::findByUID(uid); }

void GroupServices::listOSCCommands(ParameterSource* source, std::vector<std::string>& names) {
  if (Zimble* module = source != nullptr ? source->asZimble() : nullptr)
    module->listOSCCommands(names);
}

bool GroupServices::isGroup(ParameterSource* source) { return groupOfSource(source) != nullptr; }

bool GroupServices::hasContainingGroup(ParameterSource* group) {
  ZimbleGroup* g = groupOfSource(group);
  return g != nullptr && g->getGroup() != nullptr;
}

void GroupServices::getMemberUIDs(ParameterSource* group, std::vector<std::string>& uids) {
  if (ZimbleGroup* g = groupOfSource(group)) g->getZimbleUIDs(uids);
}

GroupServices& groupServices() {
  static GroupServices services;
  return services;
}

void installGroupPoolBoard() { ParameterPool::setBoard(&groupServices()); }

}  // namespace korvane
