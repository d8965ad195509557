#pragma once
// Saved parameter values kept for a plug-in host until the plug-in's
// parameters exist.
//
// The board reader restores a host module before its plug-in is loaded; it
// records the saved values here, and the host applies them once it has
// created the plug-in's parameters, then clears them. The first value
// recorded for an id stays until clear().

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace korvane {

class ParameterSource;

class LateParameters {
 public:
  virtual ~LateParameters() = default;

  void setUserMin(int32_t id, double value) { userMins.emplace(id, value); }
  void setUserMax(int32_t id, double value) { userMaxs.emplace(id, value); }
  void setLockedForRandom(int32_t id, bool locked) { lockedForRandom.emplace(id, locked ? 1 : 0); }
  void setMutationFactor(int32_t id, double value) { mutationFactors.emplace(id, value); }
  // The value in its storage text form.
  void setText(int32_t id, const std::string& text) { texts.emplace(id, text); }
  void clear();

  // Applies the recorded values to the source's parameters of those ids (ids
  // without a parameter are skipped): user minimums, user maximums, the
  // minimums again (a minimum above the old maximum is refused until the new
  // maximum is in place), with restoreTexts the texts (each set and fired
  // with notifySelf), the locks and the mutate amounts; then clear().
  void applyLateParameters(ParameterSource& source, bool restoreTexts);
  // The same with the texts, except those of the ids `deferred` picks: they wait, untouched,
  // for restoreDeferredTexts or forgetDeferredTexts (a null `deferred` restores no texts, as
  // restoreTexts false). A plug-in host defers its plug-in's values
  // while the board holds the plug-in's own state, which carries them exactly.
  void applyLateParametersDeferring(ParameterSource& source,
                                    const std::function<bool(int32_t)>& deferred);
  // Restores the deferred texts as applyLateParameters does (only those `pick` takes, when
  // given), then forgets them all.
  void restoreDeferredTexts(ParameterSource& source,
                            const std::function<bool(int32_t, const std::string&)>& pick = nullptr);
  void forgetDeferredTexts() { deferredTexts.clear(); }

  const std::map<int32_t, double>& getUserMins() const { return userMins; }
  const std::map<int32_t, double>& getUserMaxs() const { return userMaxs; }
  const std::map<int32_t, int32_t>& getLockedForRandom() const { return lockedForRandom; }
  const std::map<int32_t, double>& getMutationFactors() const { return mutationFactors; }
  const std::map<int32_t, std::string>& getTexts() const { return texts; }
  const std::map<int32_t, std::string>& getDeferredTexts() const { return deferredTexts; }

 protected:
  std::map<int32_t, double> userMins;
  std::map<int32_t, double> userMaxs;
  std::map<int32_t, int32_t> lockedForRandom;
  std::map<int32_t, double> mutationFactors;
  std::map<int32_t, std::string> texts;
  std::map<int32_t, std::string> deferredTexts;
};

}  // namespace korvane
