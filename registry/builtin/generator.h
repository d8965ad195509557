#pragma once
// Generators: the creator of one built-in module variant. A generator knows
// one module class and the constructor arguments of one variant of it, and
// makes a new module of that variant on each create() call. The built-in
// factory owns one generator per bound kind.
//
// Generators also describe themselves (class name and stored arguments) so
// that a binding can be checked against the catalogue row it serves.

#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "model/zimble.h"

namespace korvane {

// The argument types that built-in kinds use.
enum class GeneratorArgType : uint8_t { Int, UInt, Bool, UShort };

// One stored constructor argument: its declared type and its value.
struct GeneratorArg {
  GeneratorArgType type = GeneratorArgType::Int;
  int64_t value = 0;

  bool operator==(const GeneratorArg& other) const {
    return type == other.type && value == other.value;
  }
};

using GeneratorArgs = std::vector<GeneratorArg>;

template <class A>
constexpr GeneratorArgType generatorArgTypeOf() {
  if constexpr (std::is_same_v<A, int>) {
    return GeneratorArgType::Int;
  } else if constexpr (std::is_same_v<A, unsigned int>) {
    return GeneratorArgType::UInt;
  } else if constexpr (std::is_same_v<A, bool>) {
    return GeneratorArgType::Bool;
  } else {
    static_assert(std::is_same_v<A, unsigned short>,
                  "generator arguments are int, unsigned int, bool or unsigned short");
    return GeneratorArgType::UShort;
  }
}

template <class A>
GeneratorArg makeGeneratorArg(A value) {
  return GeneratorArg{generatorArgTypeOf<A>(), static_cast<int64_t>(value)};
}

// "int 1", "unsigned int 8", "bool true", "unsigned short 4".
std::string describeGeneratorArg(const GeneratorArg& arg);
// The arguments joined with ", "; "none" for no arguments.
std::string describeGeneratorArgs(const GeneratorArgs& args);

// The qualified name of a class as the compiler spells it ("korvane::Gate").
std::string demangledTypeName(const char* mangled);

template <class T>
std::string generatorClassName() {
  return demangledTypeName(typeid(T).name());
}

class Generator {
 public:
  virtual ~Generator() = default;
  // A new module owned by the caller, or null when no storage could be had.
  // An exception of the module's constructor reaches the caller; no module is
  // left behind.
  virtual Zimble* create() const = 0;
  // The module class made ("korvane::DelayLine").
  virtual std::string className() const = 0;
  // The stored constructor arguments in declaration order.
  virtual GeneratorArgs arguments() const = 0;
};

template <class T>
class Generator0 : public Generator {
 public:
  Zimble* create() const override { return new (std::nothrow) T(); }
  std::string className() const override { return generatorClassName<T>(); }
  GeneratorArgs arguments() const override { return {}; }
};

template <class T, class A>
class Generator1 : public Generator {
 public:
  explicit Generator1(A a) : a_(a) {}
  Zimble* create() const override { return new (std::nothrow) T(a_); }
  std::string className() const override { return generatorClassName<T>(); }
  GeneratorArgs arguments() const override { return {makeGeneratorArg(a_)}; }

 private:
  A a_;
};

template <class T, class A, class B>
class Generator2 : public Generator {
 public:
  Generator2(A a, B b) : a_(a), b_(b) {}
  Zimble* create() const override { return new (std::nothrow) T(a_, b_); }
  std::string className() const override { return generatorClassName<T>(); }
  GeneratorArgs arguments() const override { return {makeGeneratorArg(a_), makeGeneratorArg(b_)}; }

 private:
  A a_;
  B b_;
};

template <class T, class A, class B, class C>
class Generator3 : public Generator {
 public:
  Generator3(A a, B b, C c) : a_(a), b_(b), c_(c) {}
  Zimble* create() const override { return new (std::nothrow) T(a_, b_, c_); }
  std::string className() const override { return generatorClassName<T>(); }
  GeneratorArgs arguments() const override {
    return {makeGeneratorArg(a_), makeGeneratorArg(b_), makeGeneratorArg(c_)};
  }

 private:
  A a_;
  B b_;
  C c_;
};

namespace detail {
template <class T, class... Args>
struct GeneratorFor;
template <class T>
struct GeneratorFor<T> {
  using type = Generator0<T>;
};
template <class T, class A>
struct GeneratorFor<T, A> {
  using type = Generator1<T, A>;
};
template <class T, class A, class B>
struct GeneratorFor<T, A, B> {
  using type = Generator2<T, A, B>;
};
template <class T, class A, class B, class C>
struct GeneratorFor<T, A, B, C> {
  using type = Generator3<T, A, B, C>;
};
}  // namespace detail

// The generator template that stores exactly Args: GeneratorOf<Gate> is
// Generator0<Gate>, GeneratorOf<DelayLine, int> is Generator1<DelayLine, int>.
template <class T, class... Args>
using GeneratorOf = typename detail::GeneratorFor<T, Args...>::type;

}  // namespace korvane
