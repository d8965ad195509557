/*
 * Replays recorded values onto a source's parameters by id: ranges first, then texts, then locks
 * and mutate amounts. Texts whose ids the caller defers move to a second map, which the final
 * clear() leaves alone, and a later call restores them from there by the same step.
 */
#include "model/late_parameters.h"

#include "model/parameter.h"
#include "model/parameter_source.h"

namespace korvane {

void LateParameters::clear() {
  userMins.clear();
  userMaxs.clear();
  lockedForRandom.clear();
  mutationFactors.clear();
  texts.clear();
}

namespace {

void restoreLateTexts(ParameterSource& source, const std::map<int32_t, std::string>& texts) {
  for (const auto& [id, text] : texts) {
    Parameter* p = source.getParameter(id);
    // A value the board does not keep (a plug-in's meter) is not taken from an older board.
    if (p == nullptr || !p->isSaveable()) continue;
    source.setParameterText(p, text);
    source.fireParameterUpdate(p, true);
  }
}

}  // namespace

void LateParameters::applyLateParameters(ParameterSource& source, bool restore) {
  if (restore) {
    applyLateParametersDeferring(source, [](int32_t) { return false; });
  } else {
    applyLateParametersDeferring(source, nullptr);
  }
}

void LateParameters::applyLateParametersDeferring(ParameterSource& source,
                                                  const std::function<bool(int32_t)>& deferred) {
  auto each = [&source](const auto& table, auto&& apply) {
    for (const auto& [id, value] : table) {
      if (Parameter* parameter = source.getParameter(id)) apply(parameter, value);
    }
  };
  auto setMin = [](Parameter* p, double v) { p->setRangeMin(v); };
  each(userMins, setMin);
  each(userMaxs, [](Parameter* p, double v) { p->setRangeMax(v); });
  // With a range of 0 to 1 and saved limits 5 and 10, the first pass is refused, the maximum
  // becomes 10, and this pass sets 5.
  each(userMins, setMin);
  if (deferred) {
    std::map<int32_t, std::string> now;
    // A deferred text replaces one still waiting under the same id; the moved-from strings go with
    // clear().
    for (auto& [id, text] : texts) (deferred(id) ? deferredTexts : now)[id] = std::move(text);
    restoreLateTexts(source, now);
  }
  each(lockedForRandom, [](Parameter* p, int32_t locked) { p->setLocked(locked == 1); });
  each(mutationFactors, [](Parameter* p, double v) { p->setMutateAmount(v); });
  clear();
}

void LateParameters::restoreDeferredTexts(
    ParameterSource& source, const std::function<bool(int32_t, const std::string&)>& pick) {
  // Emptied before any update fires, so the restoring loop walks a local map whatever the updates
  // do to this object.
  std::map<int32_t, std::string> waiting = std::move(deferredTexts);
  deferredTexts.clear();
  if (pick) {
    std::erase_if(waiting, [&pick](const auto& entry) { return !pick(entry.first, entry.second); });
  }
  restoreLateTexts(source, waiting);
}

}  // namespace korvane
