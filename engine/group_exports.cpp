// Parameters a group exports from its members: each export is a virtual parameter owned by the
// group under its own id (0 or more), standing for a member's parameter or for an export of a
// nested group. Exports are kept in every preset of the group, and an enclosing group that
// exports an export follows it when it is replaced or removed. All of this runs on the GUI
// thread; the export table is guarded by the parameter lock like the base's table.

#include "engine/poly_group.h"
#include "engine/zimble_group.h"
#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"

namespace korvane {

namespace {

// Follows a chain of exports down to the first parameter that is not one.
Parameter* chainEnd(Parameter* p) {
  // The step limit of 64 ends the walk even if the targets form a ring. An export without a target
  // counts as the end itself, and null comes back as null.
  for (int depth = 0; p != nullptr && depth < 64; ++depth) {
    auto* v = dynamic_cast<VirtualParameter*>(p);
    if (v == nullptr || v->getTarget() == nullptr) break;
    p = v->getTarget();
  }
  return p;
}

// Compares owner and id, not addresses, so two export objects with the same source and id match.
// Null matches nothing, not even another null.
bool sameParameter(const Parameter* a, const Parameter* b) {
  return a != nullptr && b != nullptr && a->getSource() == b->getSource() &&
         a->getId() == b->getId();
}

}  // namespace

// ---- the table ----

VirtualParameter* ZimbleGroup::getExport(int32_t id) const {
  ParameterLock lock;
  auto it = exports_.find(id);
  return it == exports_.end() ? nullptr : it->second;
}

Parameter* ZimbleGroup::getParameter(int32_t id) {
  // Negative ids and ids without an export go to the base. If the lock is not held the answer is
  // null, as the table must not be read unguarded.
  if (id >= 0) {
    ParameterLock lock;
    if (!lock.held()) return nullptr;
    auto it = exports_.find(id);
    if (it != exports_.end()) return it->second;
  }
  return Zimble::getParameter(id);
}

void ZimbleGroup::collectAllParameters(std::vector<Parameter*>& out) {
  Zimble::collectAllParameters(out);
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, e] : exports_) out.push_back(e);
}

void ZimbleGroup::collectExposedParameters(std::vector<Parameter*>& out, bool flag) {
  Zimble::collectExposedParameters(out, flag);
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, e] : exports_)
    if (e->isExposed()) out.push_back(e);
}

void ZimbleGroup::collectSecondaryParameters(std::vector<Parameter*>& out) {
  Zimble::collectSecondaryParameters(out);
  ParameterLock lock;
  if (!lock.held()) return;
  for (const auto& [id, e] : exports_)
    if (e->isSecondExposed()) out.push_back(e);
}

void ZimbleGroup::getLinksOf(int32_t id, std::vector<ParameterLink>& out) {
  // `out` may already hold links of other parameters. Remembering its size keeps the loop below
  // from writing this export into their empty starts.
  const size_t from = out.size();
  Zimble::getLinksOf(id, out);
  if (VirtualParameter* e = getExport(id))
    for (size_t i = from; i < out.size(); ++i)
      if (out[i].start == nullptr) out[i].start = e;
}

void ZimbleGroup::getLinks(std::vector<ParameterLink>& out) {
  // The base knows no start for links of exports; those come per export.
  std::vector<ParameterLink> own;
  Zimble::getLinks(own);
  for (const ParameterLink& l : own)
    if (l.start != nullptr) out.push_back(l);
  // The ids are copied under the lock and used after its release, since getLinksOf takes the lock
  // again through getExport.
  std::vector<int32_t> ids;
  {
    ParameterLock lock;
    if (!lock.held()) return;
    for (const auto& [id, e] : exports_) ids.push_back(id);
  }
  for (int32_t id : ids) getLinksOf(id, out);
}

void ZimbleGroup::formatValue(Parameter* parameter, std::string& out) {
  auto* e = dynamic_cast<VirtualParameter*>(parameter);
  // The owner of the target does the formatting. For an export of a nested group that owner is the
  // nested group, whose own formatValue passes the call one level further down.
  if (e != nullptr && e->getSource() == this) {
    Parameter* target = e->getTarget();
    if (target != nullptr && target->getSource() != nullptr) {
      target->getSource()->formatValue(target, out);
      return;
    }
  }
  Zimble::formatValue(parameter, out);
}

// ---- exports ----

void ZimbleGroup::eraseFromPresets(int32_t id) {
  for (const auto& preset : getPresets()) preset->entries.erase(id);
}

// Compares the direct target by address. An export of an export therefore counts for the inner
// export it points at, not for the member's parameter at the end of the chain.
bool ZimbleGroup::exportsParameter(const Parameter* parameter) const {
  if (parameter == nullptr) return false;
  ParameterLock lock;
  for (const auto& [id, e] : exports_)
    if (e->getTarget() == parameter) return true;
  return false;
}

void ZimbleGroup::removeExportOf(const Parameter* parameter) {
  // The loop notes just the id; the removal follows once the lock is released, because it erases
  // from the table being walked here.
  int32_t found = -1;
  bool any = false;
  {
    ParameterLock lock;
    for (const auto& [id, e] : exports_) {
      if (e->getTarget() == parameter) {
        found = id;
        any = true;
        break;
      }
    }
  }
  if (any) removeVirtualParameter(found);
}

void ZimbleGroup::addVirtualParameter(VirtualParameter* exported) {
  if (exported == nullptr) return;
  exportsChanged_ = true;
  const int32_t id = exported->getId();
  {
    ParameterLock lock;
    exports_[id] = exported;
  }
  // Indexing with the id creates a missing entry, so afterwards each preset of the group has a
  // value for the new export.
  for (const auto& preset : getPresets()) exported->storePresetEntry(preset->entries[id], true);
}

// The export leaves the table, the presets and the pool before it is deleted, so none of them is
// left with a dangling pointer. An unknown id returns before any of this.
void ZimbleGroup::removeVirtualParameter(int32_t id) {
  exportsChanged_ = true;
  VirtualParameter* e = nullptr;
  {
    ParameterLock lock;
    auto it = exports_.find(id);
    if (it == exports_.end()) return;
    e = it->second;
    exports_.erase(it);
  }
  eraseFromPresets(id);
  ParameterPool::instance()->unregisterParameter(e);
  // Visibility and position must be read before closeGUI, since reopenEditor needs them at the
  // end. The editor stays closed while the export is deleted.
  const bool shown = editorShown();
  const WindowRect rect = getGUIRect();
  closeGUI();
  // Runs while e still exists. The outer group does the same towards its own enclosing group, so a
  // chain of exports is deleted from the outermost inwards.
  if (ZimbleGroup* outer = getGroup(); outer != nullptr && outer->exportsParameter(e))
    outer->removeExportOf(e);
  disarmCachedFollowers(e);
  delete e;
  reopenEditor(shown, rect);
}

// Unlike removeVirtualParameter, this leaves the editor closed and also deselects the current
// preset.
void ZimbleGroup::removeAllVirtualParameters() {
  closeGUI();
  currentPreset = -1;
  exportsChanged_ = true;
  // Each round starts again from the first entry, so no iterator is kept across the calls made
  // without the lock.
  for (;;) {
    VirtualParameter* e = nullptr;
    int32_t id = 0;
    {
      ParameterLock lock;
      if (exports_.empty()) break;
      id = exports_.begin()->first;
      e = exports_.begin()->second;
    }
    eraseFromPresets(id);
    ParameterPool::instance()->unregisterParameter(e);
    {
      ParameterLock lock;
      exports_.erase(id);
    }
    if (ZimbleGroup* outer = getGroup(); outer != nullptr && outer->exportsParameter(e))
      outer->removeExportOf(e);
    disarmCachedFollowers(e);
    delete e;
  }
}

void ZimbleGroup::removeExportsOf(Zimble* module, bool builtInOnly) {
  // The ids are collected first, because each removal changes the table they come from.
  const std::vector<int32_t> ids = builtInOnly ? builtInExportsOf(module) : exportsOf(module);
  for (int32_t id : ids) removeVirtualParameter(id);
}

std::vector<int32_t> ZimbleGroup::exportsOf(Zimble* module) const {
  std::vector<int32_t> ids;
  ParameterLock lock;
  for (const auto& [id, e] : exports_) {
    Parameter* target = e->getTarget();
    if (target != nullptr && target->getSource() == module) ids.push_back(id);
  }
  return ids;
}

std::vector<int32_t> ZimbleGroup::builtInExportsOf(Zimble* module) const {
  std::vector<int32_t> ids;
  ParameterLock lock;
  for (const auto& [id, e] : exports_) {
    Parameter* target = e->getTarget();
    if (target != nullptr && target->getSource() == module &&
        PolyphonicZimble::keepsParameter(target->getId()))
      ids.push_back(id);
  }
  return ids;
}

// Moves exports from one module to another that has parameters under the same ids. The export
// objects stay, and with them their ids and preset entries. If `from` has parameters 3 and 5
// exported and `to` knows just 3, the export of 3 is retargeted and that of 5 removed.
void ZimbleGroup::reaimExports(const std::vector<int32_t>& ids, Zimble* from, Zimble* to) {
  std::vector<std::pair<VirtualParameter*, Parameter*>> moves;
  std::vector<int32_t> gone;
  {
    ParameterLock lock;
    for (int32_t id : ids) {
      auto it = exports_.find(id);
      if (it == exports_.end()) continue;
      Parameter* target = it->second->getTarget();
      if (target == nullptr || target->getSource() != from) continue;
      // Without a new module there is no next parameter, so all the matching exports end up in
      // `gone`.
      Parameter* next = to != nullptr ? to->getParameter(target->getId()) : nullptr;
      if (next != nullptr) {
        moves.emplace_back(it->second, next);
      } else {
        gone.push_back(id);
      }
    }
  }
  for (int32_t id : gone) removeVirtualParameter(id);
  if (moves.empty()) return;
  exportsChanged_ = true;
  // The editor shows the exports as they stand for their targets: it is built again.
  const bool shown = editorShown();
  const WindowRect rect = getGUIRect();
  closeGUI();
  for (auto& [exported, next] : moves) exported->retarget(next);
  reopenEditor(shown, rect);
}

// Puts a new export in the place of the one under id, possibly under another id. Swapping A (id 0)
// and B (id 1) takes two calls. The first passes 0 and a new A with id 1: the old A is deleted, B
// moves to the cache under 1 with its preset values, and the new A takes slot 1. The second passes
// 1 and a new B with id 0: slot 1 now ends at another parameter, so B's values come from the cache
// and go to slot 0.
void ZimbleGroup::replaceVirtualParameter(int32_t id, VirtualParameter* exported) {
  if (exported == nullptr) return;
  exportsChanged_ = true;
  ParameterPool* pool = ParameterPool::instance();
  const auto& presets = getPresets();

  VirtualParameter* current = getExport(id);
  // Both chains are followed to their ends, so an export rebuilt on top of a replaced inner export
  // still counts as the same one.
  const bool sameTarget =
      current != nullptr && sameParameter(chainEnd(current), chainEnd(exported));
  Parameter* old = current;
  std::map<int32_t, PresetEntry> restore;
  if (!sameTarget) {
    if (auto it = exportCache_.find(id); it != exportCache_.end()) {
      old = it->second.parameter;
      restore = it->second.entries;
    }
  } else {
    {
      // Has to happen before getExport(newId) below: if the id stays the same, the old export
      // would otherwise be found there and cached as displaced, although it is deleted at the end.
      ParameterLock lock;
      exports_.erase(id);
    }
    for (size_t i = 0; i < presets.size(); ++i) {
      auto entry = presets[i]->entries.find(id);
      if (entry == presets[i]->entries.end()) continue;
      // Values are keyed by the preset's position in the list, so they fit as long as the presets
      // keep their order until they are restored.
      restore[static_cast<int32_t>(i)] = entry->second;
      presets[i]->entries.erase(entry);
    }
  }
  // Nothing under this id matches and nothing is cached: the new export is not taken over and
  // still belongs to the caller.
  if (old == nullptr) return;

  std::vector<ParameterLink> recorded;
  if (sameTarget) {
    // The links are read while the old export is still registered; they are made again for the new
    // one further down.
    pool->getLinksOfParameter(old, recorded);
    pool->unregisterParameter(old);
  }
  const int32_t newId = exported->getId();
  VirtualParameter* displaced = getExport(newId);
  if (displaced != nullptr) pool->unregisterParameter(displaced);
  const bool shown = editorShown();
  const WindowRect rect = getGUIRect();
  closeGUI();
  pool->registerParameter(exported);
  Parameter* orphan = nullptr;
  if (displaced != nullptr) {
    // Another parameter's export: kept with its preset values until the cache is discarded.
    CachedExport cached;
    cached.parameter = displaced;
    for (size_t i = 0; i < presets.size(); ++i) {
      auto entry = presets[i]->entries.find(newId);
      if (entry != presets[i]->entries.end())
        cached.entries[static_cast<int32_t>(i)] = entry->second;
    }
    auto it = exportCache_.find(newId);
    if (it != exportCache_.end() && it->second.parameter != displaced)
      orphan = it->second.parameter;  // an earlier cached export nobody can reach any more
    exportCache_[newId] = std::move(cached);
  }
  {
    ParameterLock lock;
    exports_[newId] = exported;
  }
  // A cached position may lie beyond the present list of presets; such values are dropped.
  for (const auto& [index, entry] : restore)
    if (index >= 0 && static_cast<size_t>(index) < presets.size())
      presets[index]->entries[newId] = entry;

  // The new export takes the old one's place in its parameter links.
  for (const ParameterLink& l : recorded) {
    if (l.start == old && l.follower != nullptr && l.follower != old) {
      pool->link(exported, l.follower, nullptr, true);
    } else if (l.follower == old && l.start != nullptr && l.start != old) {
      pool->link(l.start, exported, nullptr, true);
    }
  }

  // An enclosing group that exports the old export follows the new one.
  if (ZimbleGroup* outer = getGroup(); outer != nullptr && outer->exportsParameter(old)) {
    std::vector<VirtualParameter*> followers;
    {
      ParameterLock lock;
      for (const auto& [outerId, e] : outer->exports_)
        if (e->getTarget() == old) followers.push_back(e);
    }
    // The followers were collected first because the nested call changes the outer table. That
    // call also follows each follower's target down the chain, so `old` must not be deleted before
    // this loop has ended.
    for (VirtualParameter* e : followers) {
      if (ParameterSource* source = old->getSource()) source->removeLink(old->getId(), e);
      const int32_t outerId = e->getId();
      auto* replacement =
          new VirtualParameter(outer, outerId, exported, e->getName(), e->getControlType());
      outer->replaceVirtualParameter(outerId, replacement);  // may delete e
      // The outer group may return without taking the replacement, which then has no other owner.
      if (outer->getExport(outerId) != replacement) delete replacement;
    }
  }

  if (sameTarget) {
    disarmCachedFollowers(old);
    delete old;
  }
  // With the same target, `old` is already deleted at this point, so an orphan that is the same
  // object must not be deleted again.
  if (orphan != nullptr && (orphan != old || !sameTarget)) {
    disarmCachedFollowers(orphan);
    delete orphan;
  }
  reopenEditor(shown, rect);
}

// To be called before a parameter is deleted: cached exports of the enclosing groups are in no
// export table, so the outer removal does not reach those that still target it.
void ZimbleGroup::disarmCachedFollowers(const Parameter* parameter) {
  for (ZimbleGroup* g = getGroup(); g != nullptr; g = g->getGroup())
    for (auto& [id, cached] : g->exportCache_)
      if (auto* v = dynamic_cast<VirtualParameter*>(cached.parameter);
          v != nullptr && v->getTarget() == parameter) {
        if (ParameterSource* source = parameter->getSource()) {
          source->removeLink(parameter->getId(), v);
          // The qualified name runs the base version directly, whatever the source's own class
          // overrides.
          source->ParameterSource::removeVirtualParameter(parameter->getId(), v);
        }
        v->disarm();
      }
}

void ZimbleGroup::clearExportCache() {
  // Empties the caches without deleting the parameters in them; discardExportCache deletes them as
  // well.
  for (ZimbleGroup* g = this; g != nullptr; g = g->getGroup()) g->exportCache_.clear();
}

void ZimbleGroup::discardExportCache() {
  // Outermost first: a cached export of an enclosing group may stand for one cached here.
  std::vector<ZimbleGroup*> chain;
  for (ZimbleGroup* g = this; g != nullptr; g = g->getGroup()) chain.push_back(g);
  for (auto g = chain.rbegin(); g != chain.rend(); ++g) {
    for (auto& [id, cached] : (*g)->exportCache_) delete cached.parameter;
    (*g)->exportCache_.clear();
  }
}

}  // namespace korvane
