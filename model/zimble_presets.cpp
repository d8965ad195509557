// Numbered presets of a module: snapshots of its parameters (value, user range, mutate amount,
// lock) and of its attributes. "Preset Number" (-5) selects the current preset; setting and
// firing it recalls that preset through the module's parameter reaction. All of this runs on
// the GUI thread.

#include <set>

#include "model/parameter_pool.h"
#include "model/virtual_parameter.h"
#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Presets store the module's own parameters and, of the built-ins, only "Mode" and "Use fades".
bool storedInPresets(int32_t id) { return id >= 0 || id == kParamMode || id == kParamUseFades; }

// The parameter's value into its setter of the module, by value kind.
void setFromEntry(Zimble& module, Parameter* p, const PresetEntry& entry) {
  // The kind decides which value field of the entry is read; a bool goes through the integer
  // setter as 1 or 0.
  switch (p->getValueKind()) {
    case kParameterReal:
      module.setParameterDouble(p, entry.realValue);
      break;
    case kParameterText:
      module.setParameterText(p, entry.textValue);
      break;
    case kParameterBool:
      module.setParameterInt(p, entry.boolValue ? 1 : 0);
      break;
    case kParameterInt:
      module.setParameterInt(p, entry.intValue);
      break;
  }
}

// The stores shared by a preset entry edit and a range edit across presets.
void storeRange(PresetEntry& entry, const Parameter* p, double min, double max, double mutateAmount,
                bool locked) {
  entry.rangeMin = min;
  entry.rangeMax = max;
  // The flags are only raised here, not lowered. Without a parameter there are no defaults to
  // compare with, and they stay as they were.
  if (p != nullptr) {
    if (min != p->getDefaultMin()) entry.rangeMinChanged = true;
    if (max != p->getDefaultMax()) entry.rangeMaxChanged = true;
  }
  entry.mutateAmount = mutateAmount;
  entry.locked = locked;
}

// Every parameter that presets store, in id order, into the preset's entries (with values).
void captureParameters(Zimble& module, Preset& preset) {
  // Existing entries are overwritten in place; entries whose id matches no parameter of the module
  // are kept.
  std::vector<Parameter*> all;
  module.collectAllParameters(all);
  for (Parameter* p : all)
    if (storedInPresets(p->getId())) p->storePresetEntry(preset.entries[p->getId()], true);
}

void copyAttributesInto(const std::map<std::string, std::string>& from,
                        std::map<std::string, std::string>& to) {
  // This merges: equal keys are overwritten, and keys found only in the target stay.
  for (const auto& [key, value] : from) to[key] = value;
}

}  // namespace

void Zimble::getPresetNames(std::vector<std::string>& out) {
  for (const auto& p : presets_) out.push_back(p->name);
}

// Stores the module's live state in the current preset, so that edits survive a switch to another
// one. With no current preset, or a static one, nothing is stored; the preset count is returned
// either way.
int32_t Zimble::updateCurrentPreset() {
  const int32_t count = static_cast<int32_t>(presets_.size());
  if (currentPreset < 0 || currentPreset >= count) return count;
  Preset& preset = *presets_[currentPreset];
  if (preset.isStatic) return count;
  captureParameters(*this, preset);
  copyAttributesInto(attributes_, preset.attributes);
  return count;
}

void Zimble::recallPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  // Edits go into the outgoing preset before the new values replace them. setPresets suppresses
  // this through recallingPresets, because after a reorder currentPreset may name a different
  // preset.
  if (!recallingPresets) updateCurrentPreset();
  Preset& preset = *presets_[index];
  for (const auto& [id, entry] : preset.entries) {
    // The filter also keeps an entry for "Preset Number" from starting a recall inside this
    // recall.
    if (!storedInPresets(id)) continue;
    Parameter* p = getParameter(id);
    if (p == nullptr) continue;
    p->applyPresetEntry(entry, false);
    setFromEntry(*this, p, entry);
    if (!p->hasStrictThreshold() && dynamic_cast<VirtualParameter*>(p) == nullptr)
      fireParameterUpdate(p, true);
  }
  currentPreset = index;
  // The attributes are replaced, not merged: a key the preset lacks disappears from the module.
  attributes_ = preset.attributes;
}

void Zimble::storePresetData() {
  updateCurrentPreset();
  internalSave();
}

void Zimble::loadInternalData() { internalLoad(); }

// Appends a preset with the module's present values and returns the new count. currentPreset is
// not changed here.
int32_t Zimble::addPreset(bool isStatic, bool captureAttributes) {
  const bool first = presets_.empty();
  if (first) {
    presets_.reserve(16);
    if (captureAttributes) saveAttributes();
  }
  auto preset = std::make_unique<Preset>();
  // The number comes from the count, so names can repeat: after the first of three presets is
  // deleted, the next one added is "Preset 3" again. The index identifies a preset, not its name.
  preset->name = "Preset " + std::to_string(presets_.size() + 1);
  preset->isStatic = isStatic;
  captureParameters(*this, *preset);
  // Built-ins the module does not support go first: the pool's look-up below
  // prunes them, which would free the preset number under our hands.
  pruneBuiltIns();
  Parameter* number = getParameter(kParamPresetNumber);
  // Choice i of "Preset Number" has to name presets_[i], so choices and presets are added, removed
  // and reordered together.
  if (number != nullptr) number->addChoice(preset->name);
  if (first && captureAttributes) copyAttributesInto(attributes_, preset->attributes);
  presets_.push_back(std::move(preset));

  if (number != nullptr) {
    // The first preset exposes "Preset Number", and deletePreset hides it again with the last one.
    // It joins the pool only if the module itself is registered there.
    if (presets_.size() == 1) {
      number->setExposed(true);
      number->setSecondExposed(true);
      ParameterPool* pool = ParameterPool::instance();
      if (pool->isRegistered(this) && !pool->isRegistered(number)) pool->addParameter(number);
    }
    ParameterSource::resetParameterChoices(number);
  }
  return static_cast<int32_t>(presets_.size());
}

void Zimble::resetPreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  // Only the stored preset goes back to the defaults; the module's live values stay as they are.
  Preset& preset = *presets_[index];
  for (auto& [id, entry] : preset.entries) {
    if (!storedInPresets(id)) continue;
    Parameter* p = getParameter(id);
    if (p == nullptr) continue;
    entry.rangeMin = p->getDefaultMin();
    entry.rangeMax = p->getDefaultMax();
    p->setValueToBasic(entry, p->getDefaultText());
    entry.mutateAmount = p->getSecondAmount();
    entry.locked = false;
  }
  preset.attributes.clear();
}

int32_t Zimble::copyPreset(int32_t from, int32_t to) {
  const int32_t count = static_cast<int32_t>(presets_.size());
  if (from < 0 || to < 0 || from >= count || to >= count) return count;
  // The stored copy of the current preset can lag behind the module, so it is brought up to date
  // before it serves as the source.
  if (from == currentPreset) updateCurrentPreset();
  const Preset& source = *presets_[from];
  Preset& target = *presets_[to];
  if (source.isStatic) {
    // A static preset may differ from what the module shows: the target gets the module's state.
    captureParameters(*this, target);
    copyAttributesInto(attributes_, target.attributes);
  } else if (&source != &target) {
    for (const auto& [id, entry] : source.entries)
      if (storedInPresets(id)) target.entries[id] = entry;
    copyAttributesInto(source.attributes, target.attributes);
  }
  return count;
}

int32_t Zimble::deletePreset(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) {
    return static_cast<int32_t>(presets_.size());
  }
  // The current index follows its preset: one before it going moves it down by one.
  const bool currentMoved = index < currentPreset;
  if (index == currentPreset) {
    // With -1 the recall below does not write the module's state into the neighbour that moves
    // into this index.
    currentPreset = -1;
  } else if (currentMoved) {
    --currentPreset;
  }
  presets_.erase(presets_.begin() + index);
  const int32_t count = static_cast<int32_t>(presets_.size());

  Parameter* number = getParameter(kParamPresetNumber);
  if (number == nullptr) {
    if (count == 0) currentPreset = -1;
    return count;
  }
  number->removeChoiceAt(static_cast<uint32_t>(index));
  ParameterSource::resetParameterChoices(number);
  if (currentPreset == -1 && count > 0) {
    // The successor now sits at the same index; if the last preset went, its predecessor is taken.
    // Of three presets, deleting index 1 selects 1, and deleting index 2 also selects 1. This runs
    // too when no preset was current before.
    setParameterInt(number, index < count ? index : index - 1);
    fireParameterUpdate(number, true);
    return count;
  }
  if (count == 0) {
    currentPreset = -1;
    number->setExposed(false);
    number->setSecondExposed(false);
    ParameterPool* pool = ParameterPool::instance();
    // The links are collected into a local list first, and only then removed from the pool one by
    // one.
    std::vector<ParameterLink> links;
    pool->getLinksOfParameter(number, links);
    for (const ParameterLink& link : links) pool->unlink(link.start, link.follower, nullptr);
    return count;
  }
  if (currentMoved) {
    // "Preset Number" names the same preset at its new index; links and OSC follow, the preset
    // is not recalled again.
    setParameterInt(number, currentPreset);
    fireParameterUpdate(number, false);
  }
  return count;
}

void Zimble::renamePreset(int32_t index, const std::string& name) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  presets_[index]->name = name;
  if (Parameter* number = getParameter(kParamPresetNumber)) {
    number->setChoiceText(name, static_cast<uint32_t>(index));
    ParameterSource::resetParameterChoices(number);
  }
}

void Zimble::setPresets(const std::vector<int32_t>& order,
                        const std::map<int32_t, bool>& staticFlags) {
  // The live state has to be stored while currentPreset still refers to the old list.
  updateCurrentPreset();
  std::vector<std::unique_ptr<Preset>> list;
  std::vector<std::string> names;
  std::set<int32_t> taken;
  // The order holds old indices, and presets it does not name are dropped. With three presets, {2,
  // 0} puts old 2 at index 0 and old 0 at index 1, and old 1 is freed.
  for (int32_t index : order) {
    // A repeated index must be skipped, since its preset has already been moved out and the
    // pointer left behind is null.
    if (index < 0 || index >= static_cast<int32_t>(presets_.size()) ||
        !taken.insert(index).second) {
      logErrorf("Zimble::setPresets: preset index %d skipped", index);
      continue;
    }
    auto flag = staticFlags.find(index);
    if (flag != staticFlags.end()) presets_[index]->isStatic = flag->second;
    names.push_back(presets_[index]->name);
    list.push_back(std::move(presets_[index]));
  }
  presets_ = std::move(list);

  Parameter* number = getParameter(kParamPresetNumber);
  if (number != nullptr) {
    number->clearChoices();
    number->addChoices(names);
  }
  if (editorFrame_ != nullptr) editorFrame_->refreshPresetList();
  if (number != nullptr) {
    // Firing "Preset Number" loads the preset now at its index. The flag keeps that recall from
    // first storing the module's state under an outdated currentPreset.
    recallingPresets = true;
    int32_t value = -1;
    number->getValue(value);
    setParameterInt(number, value);
    fireParameterUpdate(number, true);
    resetParameterChoices(number);
    recallingPresets = false;
  }
  // An index past the new list names no preset.
  if (currentPreset >= static_cast<int32_t>(presets_.size())) currentPreset = -1;
}

void Zimble::setPresetEntry(int32_t index, int32_t id, Parameter* parameter,
                            const std::string& valueText, double min, double max,
                            double mutateAmount, bool locked) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  auto it = presets_[index]->entries.find(id);
  // Only existing entries are edited; an unknown id adds none. Without a parameter the value
  // stays, and just range, mutate amount and lock are stored.
  if (it == presets_[index]->entries.end()) return;
  PresetEntry& entry = it->second;
  if (parameter != nullptr) parameter->setValueToBasic(entry, valueText);
  storeRange(entry, parameter, min, max, mutateAmount, locked);
}

void Zimble::setParameterRangeInPresets(int32_t id, double min, double max, double mutateAmount,
                                        bool locked) {
  Parameter* parameter = getParameter(id);
  // Static presets are included, and the stored values are left alone.
  for (auto& preset : presets_) {
    auto it = preset->entries.find(id);
    if (it != preset->entries.end())
      storeRange(it->second, parameter, min, max, mutateAmount, locked);
  }
}

void Zimble::setPresetAttribute(int32_t index, const std::string& key, const std::string& value) {
  if (index < 0 || index >= static_cast<int32_t>(presets_.size())) return;
  // Adds the key or overwrites it in the stored preset; the module's own attributes_ are not
  // touched.
  presets_[index]->attributes[key] = value;
}

void Zimble::clearPresets() {
  presets_.clear();
  if (Parameter* number = getParameter(kParamPresetNumber)) number->clearChoices();
  // A leftover index 0 would match the next preset added, and updateCurrentPreset would then store
  // live state in it.
  currentPreset = -1;
}

}  // namespace korvane
