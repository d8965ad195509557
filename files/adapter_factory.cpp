/*
 * Builds the two adapter modules from checked arguments and gives the writer a rate adapter's
 * engine settings. A refusal comes before anything is constructed, so inner then stays with the
 * caller. The one factory object is reached through the process-wide slot that adapterFactory
 * reads.
 */
#include "files/adapter_factory.h"

#include <cmath>

#include "engine/zimble_instance.h"
#include "engine/zimble_group.h"
#include "runtime/log.h"

namespace korvane {

RateAdapterModule::InnerConfig BoardDSPAdapter::getInnerConfig() const {
  InnerConfig config;
  // Without a settings object the four fields keep their initial 0.
  if (const DSPInfo* inner = getDSPInfo()) {
    config.sampleRate = inner->sampleRateInt;
    config.bufferSize = inner->bufferSize;
    config.fftSize = inner->fftSize;
    config.fftOverlap = inner->fftOverlap;
  }
  return config;
}

Zimble* BoardAdapterFactory::newPolyphonyAdapter(ZimbleContext* context, ZimbleGroup* inner,
                                                 int64_t polyphony) {
  // The cast gives null for a null context too, so one test below covers both. Testing polyphony
  // before the unsigned cast matters: -1 would become 18446744073709551615.
  auto* instance = dynamic_cast<ZimbleInstance*>(context);
  if (inner == nullptr || instance == nullptr || polyphony < 1) {
    logErrorf("AdapterFactory: polyphonic group with polyphony %lld refused",
              static_cast<long long>(polyphony));
    return nullptr;
  }
  return new BoardPolyphonicZimble(instance, inner, static_cast<uint64_t>(polyphony));
}

Zimble* BoardAdapterFactory::newRateAdapter(ZimbleContext* context, ZimbleGroup* inner,
                                            DSPInfo* config, bool resample, double multiplier) {
  // The multiplier counts only when resampling. NaN passes a plain "<= 0.0" test, hence isfinite.
  if (inner == nullptr || config == nullptr ||
      (resample && (!std::isfinite(multiplier) || multiplier <= 0.0))) {
    logError("AdapterFactory: rate-adapter group refused");
    return nullptr;
  }
  return new BoardDSPAdapter(context, inner, *config, resample, multiplier);
}

AdapterFactory* installAdapterFactory() {
  static BoardAdapterFactory factory;
  setAdapterFactory(&factory);
  return &factory;
}

}  // namespace korvane
