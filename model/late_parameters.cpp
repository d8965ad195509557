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

void LateParameters::applyLateParameters(ParameterSource& source, bool restoreTexts) {
  auto each = [&source](const auto& table, auto&& apply) {
    for (const auto& [id, value] : table) {
      if (Parameter* parameter = source.getParameter(id)) apply(parameter, value);
    }
  };
  auto setMin = [](Parameter* p, double v) { p->setRangeMin(v); };
  each(userMins, setMin);
  each(userMaxs, [](Parameter* p, double v) { p->setRangeMax(v); });
  each(userMins, setMin);
  if (restoreTexts) {
    each(texts, [&source](Parameter* p, const std::string& text) {
      // A value the board does not keep (a plug-in's meter) is not taken from an older board.
      if (!p->isSaveable()) return;
      source.setParameterText(p, text);
      source.fireParameterUpdate(p, true);
    });
  }
  each(lockedForRandom, [](Parameter* p, int32_t locked) { p->setLocked(locked == 1); });
  each(mutationFactors, [](Parameter* p, double v) { p->setMutateAmount(v); });
  clear();
}

}  // namespace korvane
