#pragma once
// The module catalogue made again over one test factory of module kinds.

#include "registry/factory.h"

namespace testenv {

// Destroys the catalogue and makes its next use build it with a new F in the plugin slot and
// nothing in the others.
template <class F>
void usePluginFactory() {
  korvane::Factory::destroy();
  korvane::FactoryEnvironment env;
  env.provideFactory = [](korvane::FactorySlot slot) {
    return korvane::ProvidedFactory{slot == korvane::FactorySlot::Plugin ? new F : nullptr,
                                    nullptr};
  };
  korvane::Factory::setEnvironment(env);
}

}  // namespace testenv
