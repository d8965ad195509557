#pragma once
// Binding module classes to their rows of the built-in catalogue.
//
// The catalogue lists every built-in kind (type id, display name, menu path,
// module class and constructor arguments) whether or not its class exists in
// this build. A module family binds its classes to their rows, once, at
// start-up and before the catalogue (korvane::Factory) is first used:
//
//   // modules/audio/bind_mixers.cpp
//   #include "registry/builtin/binding.h"
//   void bindMixerKinds() {
//     korvane::bindBuiltinClass<korvane::MixerStereoOut, unsigned short, unsigned short>();
//     korvane::bindBuiltinKind<korvane::Gain>("com.korvane.Gain");
//     korvane::bindBuiltinKind<korvane::Gain, bool>("com.korvane.GainUnlimited", true);
//   }
//
// Every binding is checked against the row: the class name (as the compiler
// spells it, "korvane::Gain") and the stored argument types and values must
// equal what the row records; a mismatch writes an error line and binds
// nothing. A row without a binding stays in the catalogue as data: it is not
// listed by the factory and a board naming it gets a placeholder module that
// keeps its data.
//
// A binding made after the catalogue was built is added to it at once (its
// listeners are told).

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "registry/builtin/generator.h"

namespace korvane {

// Builds the generator of one row; called each time the built-in factory
// registers its kinds (after a clear, again).
using GeneratorMaker = std::function<std::unique_ptr<Generator>()>;

// One catalogue row as a binding sees it.
struct BuiltinRowBinding {
  std::string typeId;
  std::string className;  // "korvane::DelayLine"
  GeneratorArgs args;
};

class BuiltinBindings {
 public:
  static BuiltinBindings& instance();

  // Binds typeId to maker after checking that the row exists and records
  // className and args. False, with an error line, when the row is missing,
  // differs, or is bound already.
  bool bind(const std::string& typeId, const std::string& className, const GeneratorArgs& args,
            GeneratorMaker maker);

  bool isBound(const std::string& typeId) const;
  // A new generator for a bound row; null for an unbound one.
  std::unique_ptr<Generator> makeGenerator(const std::string& typeId) const;
  // Rows still without a module class, in catalogue order.
  std::vector<BuiltinRowBinding> unboundRows() const;
  size_t boundCount() const { return makers_.size(); }
  // Forgets every binding (start-up code and tests only).
  void clear() { makers_.clear(); }
  // Told of each new binding (the built-in factory uses it to add a kind bound
  // after its catalogue was built).
  void setBindListener(std::function<void(const std::string& typeId)> listener) {
    listener_ = std::move(listener);
  }

 private:
  BuiltinBindings() = default;
  std::vector<std::pair<std::string, GeneratorMaker>> makers_;  // sorted by type id
  std::function<void(const std::string&)> listener_;
};

// Rows that record the module class className, in catalogue order.
std::vector<BuiltinRowBinding> builtinRowsOfClass(const std::string& className);

namespace detail {
template <class... Args>
bool argTypesMatch(const GeneratorArgs& args) {
  if (args.size() != sizeof...(Args)) return false;
  const GeneratorArgType types[] = {generatorArgTypeOf<Args>()..., GeneratorArgType::Int};
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i].type != types[i]) return false;
  }
  return true;
}

template <class T, class... Args, size_t... I>
GeneratorMaker makerFromRow(const GeneratorArgs& args, std::index_sequence<I...>) {
  return [values = args]() -> std::unique_ptr<Generator> {
    return std::make_unique<GeneratorOf<T, Args...>>(static_cast<Args>(values[I].value)...);
  };
}
}  // namespace detail

// Binds typeId to a generator of T holding args (types as written: pass
// 1u for unsigned int, (unsigned short)4, true). Checked against the row.
template <class T, class... Args>
bool bindBuiltinKind(const std::string& typeId, Args... args) {
  GeneratorArgs recorded{makeGeneratorArg(args)...};
  GeneratorMaker maker = [=]() -> std::unique_ptr<Generator> {
    return std::make_unique<GeneratorOf<T, Args...>>(args...);
  };
  return BuiltinBindings::instance().bind(typeId, generatorClassName<T>(), recorded,
                                          std::move(maker));
}

// Binds every row that records class T with exactly the argument types Args,
// each with its own recorded values. Gives the number of rows bound.
template <class T, class... Args>
int bindBuiltinClass() {
  int bound = 0;
  for (const BuiltinRowBinding& row : builtinRowsOfClass(generatorClassName<T>())) {
    if (!detail::argTypesMatch<Args...>(row.args)) continue;
    GeneratorMaker maker =
        detail::makerFromRow<T, Args...>(row.args, std::index_sequence_for<Args...>{});
    if (BuiltinBindings::instance().bind(row.typeId, row.className, row.args, std::move(maker))) {
      ++bound;
    }
  }
  return bound;
}

// The audio-rate row (no arguments) and the discrete row (int 1) of a two-form class.
template <class T>
int bindBothForms() {
  return bindBuiltinClass<T>() + bindBuiltinClass<T, int>();
}

}  // namespace korvane
