#pragma once
// The formula language of the formula modules, built on muParser.
//
// A formula is a text in the variables it is compiled for (each character of the variable
// text names one, "xyz" for the formula modules) with the usual arithmetic (+ - * / ^, unary
// minus), comparisons (< > <= >= == !=, giving 1 or 0), logic (&& ||), the conditional
// a ? b : c, the constants pi and e, and the functions sin cos tan asin acos atan sinh cosh
// tanh asinh acosh atanh exp ln log (natural) log2 log10 sqrt abs sign floor ceil rint,
// pow(a,b) atan2(y,x) fmod(a,b) hypot(a,b), and min max sum avg over any number of arguments.
// Callers add one-argument functions of their own by name (formulaDeclareFunction); a
// declared name replaces a built-in function of that name, and each evaluation may supply its
// own implementation of every declared function through a FormulaFunctionTable.
//
// Threads: declaring and compiling run on one thread at a time (the GUI thread in the
// program). A compiled formula is evaluated by one thread at a time; evaluation never
// allocates, locks or throws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace korvane {

// Longest formula text, and deepest nesting of parentheses, that compile.
inline constexpr size_t kFormulaMaxLength = 1024;
inline constexpr int kFormulaMaxNesting = 32;
// Most functions that can be declared, and most variables of one formula.
inline constexpr size_t kFormulaMaxFunctions = 16;
inline constexpr size_t kFormulaMaxVariables = 8;

// A declared function: its argument and the evaluating caller's pointer (null when the
// evaluation supplied none).
using FormulaFunction = double (*)(double argument, void* user);

// Per-evaluation implementations of the declared functions, by declaration index. An entry
// without a function falls back to the declared one.
struct FormulaFunctionTable {
  struct Entry {
    FormulaFunction function = nullptr;
    int32_t parameters = 1;
    bool varying = false;
  };
  std::array<Entry, kFormulaMaxFunctions> entries{};
};

class CompiledFormula;
struct CompiledFormulaDeleter {
  void operator()(CompiledFormula* formula) const;
};
using FormulaHandle = std::unique_ptr<CompiledFormula, CompiledFormulaDeleter>;

// Scratch memory of the block evaluation (one per evaluating module).
struct FormulaWork;
struct FormulaWorkDeleter {
  void operator()(FormulaWork* work) const;
};
using FormulaWorkHandle = std::unique_ptr<FormulaWork, FormulaWorkDeleter>;
FormulaWorkHandle newFormulaWork();

// Declares a function name for the formulas compiled afterwards. parameters must be 1;
// varying tells that the function may answer differently for the same argument; since every
// evaluation may supply its own implementation, no declared function is ever folded into a
// constant at compile time, varying or not. Redeclaring a name replaces its function and
// flag and keeps its index. False for a bad name or parameter count, or a full table.
bool formulaDeclareFunction(std::string_view name, FormulaFunction function, int32_t parameters,
                            bool varying);
// The declaration index of a name, or -1.
int formulaDeclaredIndex(std::string_view name);

// Compiles a formula. On success errorPosition is -1; on failure the handle is null,
// errorPosition the character position of the error (0-based) and formulaLastError() tells
// what is wrong.
FormulaHandle formulaTranslate(std::string_view text, std::string_view variables,
                               int32_t& errorPosition);
// Releases a compiled formula (the handle becomes null).
void formulaDestroy(FormulaHandle& formula);
// The text of the last compile error on the calling thread.
std::string formulaLastError();

// f of each (x[i], y[i], z[i]) into out[i] for i < count, in the declared functions' own
// implementations; variables past the third are 0.
void formulaValueArrayXYZ(const CompiledFormula& formula, const float* x, const float* y,
                          const float* z, float* out, size_t count, FormulaWork& work);
// f(x, y, z); the declared functions come from table (null: the declared ones) and get user.
double formulaValue2(const CompiledFormula& formula, const FormulaFunctionTable* table, float x,
                     float y, float z, void* user);

// Whether the block evaluation of a formula runs as whole-block columns (otherwise it
// evaluates sample by sample; the results are the same).
bool formulaHasBlockKernel(const CompiledFormula& formula);

}  // namespace korvane
