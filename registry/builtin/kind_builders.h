#pragma once
// The catalogue of built-in module kinds and the builders that compose it.
//
// Every built-in kind is one row: its catalogue record (type id, display
// name, tab-separated menu path ending with the display name, empty fourth
// text, kind 0), its module class and the constructor arguments of its
// generator. The rows are data: a module family binds its classes to them
// (registry/builtin/binding.h). Type ids, names and paths are persisted in
// board, group and preset files, so the composition rules below belong to
// those formats.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "registry/builtin/generator.h"

namespace korvane {

// The module class and stored constructor arguments of one kind.
struct GeneratorSpec {
  std::string className;  // "korvane::DelayLine"
  GeneratorArgs args;
};

struct BuiltinKindRow {
  ZimbleInfo info;
  GeneratorSpec generator;
};

// What the registration shares with the builders: the current menu path
// (category levels, each followed by a tab) and the rows being filled.
struct RegistrationContext {
  const std::string& menuPath;
  std::vector<BuiltinKindRow>& kinds;
};

// What a sized family with bound prefixes reads besides the size.
struct SizedFamilyContext {
  std::string_view idPrefix;
  std::string_view displayPrefix;
  std::string_view menuPath;
  std::vector<BuiltinKindRow>& kinds;
  // The generator of one size (registerNumberedKind only).
  GeneratorSpec (*generatorFor)(unsigned count) = nullptr;
};

// One kind registered on its own: id suffix, display name (or display
// suffix for the fixed-name builders), module class and arguments.
struct SingleKind {
  const char* idSuffix;
  const char* display;
  const char* className;
  GeneratorArgs args;
};

// Argument shorthands for the catalogue tables.
namespace kindargs {
inline GeneratorArg I(int v) { return makeGeneratorArg(v); }
inline GeneratorArg U(unsigned v) { return makeGeneratorArg(v); }
inline GeneratorArg B(bool v) { return makeGeneratorArg(v); }
inline GeneratorArg S(unsigned short v) { return makeGeneratorArg(v); }
}  // namespace kindargs

// Text of n with at least two digits ("01", "10", "128").
std::string twoDigit(unsigned n);

// ---- description builders: each appends one row and returns its type id ----

// prefix + suffix; menu path = current path + display name.
std::string registerKind(RegistrationContext& context, std::string_view prefix,
                         std::string_view idSuffix, std::string_view displayName,
                         GeneratorSpec generator);
// As registerKind with the prefix "com.korvane." and an explicit category path.
std::string registerKindAt(std::vector<BuiltinKindRow>& kinds, std::string_view idSuffix,
                           std::string_view menuPath, std::string_view displayName,
                           GeneratorSpec generator);
// "com.korvane.ParameterModulator" + suffix, "Parameter Modulator " + display
// suffix; menu path = current path + display suffix (the current path ends
// with "Parameter Modulator ").
std::string registerParameterModulatorKind(RegistrationContext& context, std::string_view idSuffix,
                                           std::string_view displaySuffix, GeneratorSpec generator);
// "com.korvane.discrete.ParameterModulator" + suffix; menu path = current
// path + "Parameter Modulator " + display suffix.
std::string registerDiscreteParameterModulatorKind(RegistrationContext& context,
                                                   std::string_view idSuffix,
                                                   std::string_view displaySuffix,
                                                   GeneratorSpec generator);
// prefix + suffix, fixedName + display suffix; menu path = current path +
// display name.
std::string registerRoutingKind(RegistrationContext& context, std::string_view fixedName,
                                std::string_view idPrefix, std::string_view idSuffix,
                                std::string_view displaySuffix, GeneratorSpec generator);

// ---- sized families: each call registers one kind with its generator ----

// variant 1..4: OSCCreator, OSCCreator2, OSCExtractor, OSCExtractor2.
void registerOSCKind(RegistrationContext& context, unsigned variant, unsigned channels);
void registerVariablesMultiKind(RegistrationContext& context, unsigned size, bool indexed);
void registerBasicWaveViewerKind(SizedFamilyContext& context, unsigned size);
void registerAudioFileRecorderKind(RegistrationContext& context, unsigned channels);
void registerAudioFilePlayerKind(RegistrationContext& context, unsigned channels);
void registerAudioDummyKind(RegistrationContext& context, std::string_view displayName,
                            unsigned channels);
void registerAudioDummyTerminalKind(RegistrationContext& context, std::string_view displayName,
                                    unsigned channels);
void registerMixerKind(RegistrationContext& context, uint16_t strips, uint16_t width);
void registerMultiGainKind(RegistrationContext& context, uint16_t channels);
void registerMonoITUMixerKind(RegistrationContext& context, uint16_t strips);
void registerFilePlayerVariant(SizedFamilyContext& context, int variant, unsigned channels);
void registerNumberedKind(SizedFamilyContext& context, unsigned count);

// ---- the whole catalogue ----

// Appends all 595 built-in kinds in registration order.
void registerBuiltinKinds(std::vector<BuiltinKindRow>& kinds);
// The rows, built once on first use.
const std::vector<BuiltinKindRow>& builtinKindRows();
// The row of a type id, or null.
const BuiltinKindRow* findBuiltinKindRow(const std::string& typeId);

}  // namespace korvane
