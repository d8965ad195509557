/*
 * Compiles formula text with muParser and evaluates it either one value at a time or in blocks.
 * formulaTranslate checks the text, defines the variables and functions, lets muParser build its
 * bytecode and then copies that bytecode, where it can, into a kernel that works on columns of
 * values. Single evaluations go through muParser and may bring their own function table and user
 * pointer; block evaluations run the kernel, or fall back to single evaluations without a table.
 * Declared functions sit in one registry for the process behind a mutex. A single evaluation
 * writes into the formula object, so two threads must not evaluate the same formula at once.
 */
#include "modules/control/formula_engine.h"

#include <muParser.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <new>
#include <vector>

namespace korvane {
namespace {

// ---------------------------------------------------------------- declared functions

struct Declaration {
  std::string name;
  FormulaFunction function = nullptr;
  bool varying = false;
};

// The list only grows and entries are replaced in place, so an index once given stays valid in
// compiled formulas and in function tables.
struct Declarations {
  std::mutex mutex;
  std::vector<Declaration> list;
};

Declarations& declarations() {
  static Declarations* d = new Declarations;  // outlives static destruction of modules
  return *d;
}

// One text per thread, so a failure on another thread cannot replace the message before it is
// read; a later success leaves it standing.
thread_local std::string tLastError;

bool validName(std::string_view name) {
  if (name.empty() || name.size() > 64) return false;
  if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name) {
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  }
  return true;
}

// ---------------------------------------------------------------- built-in functions

double fnSin(double v) { return std::sin(v); }
double fnCos(double v) { return std::cos(v); }
double fnTan(double v) { return std::tan(v); }
double fnAsin(double v) { return std::asin(v); }
double fnAcos(double v) { return std::acos(v); }
double fnAtan(double v) { return std::atan(v); }
double fnSinh(double v) { return std::sinh(v); }
double fnCosh(double v) { return std::cosh(v); }
double fnTanh(double v) { return std::tanh(v); }
double fnAsinh(double v) { return std::asinh(v); }
double fnAcosh(double v) { return std::acosh(v); }
double fnAtanh(double v) { return std::atanh(v); }
double fnExp(double v) { return std::exp(v); }
double fnLn(double v) { return std::log(v); }
double fnLog2(double v) { return std::log2(v); }
double fnLog10(double v) { return std::log10(v); }
double fnSqrt(double v) { return std::sqrt(v); }
double fnAbs(double v) { return std::fabs(v); }
double fnSign(double v) { return v > 0.0 ? 1.0 : (v < 0.0 ? -1.0 : 0.0); }
double fnFloor(double v) { return std::floor(v); }
double fnCeil(double v) { return std::ceil(v); }
// In the default rounding mode halves go to the even neighbour, so rint(2.5) is 2.
double fnRint(double v) { return std::nearbyint(v); }
double fnPow(double a, double b) { return std::pow(a, b); }
double fnAtan2(double a, double b) { return std::atan2(a, b); }
// The result takes the sign of the dividend: fmod(-5, 3) is -2.
double fnFmod(double a, double b) { return std::fmod(a, b); }
double fnHypot(double a, double b) { return std::hypot(a, b); }

struct Unary {
  const char* name;
  mu::fun_type1 function;
};
constexpr Unary kUnary[] = {
    {"sin", fnSin},     {"cos", fnCos},     {"tan", fnTan},   {"asin", fnAsin}, {"acos", fnAcos},
    {"atan", fnAtan},   {"sinh", fnSinh},   {"cosh", fnCosh}, {"tanh", fnTanh}, {"asinh", fnAsinh},
    {"acosh", fnAcosh}, {"atanh", fnAtanh}, {"exp", fnExp},   {"ln", fnLn},     {"log", fnLn},
    {"log2", fnLog2},   {"log10", fnLog10}, {"sqrt", fnSqrt}, {"abs", fnAbs},   {"sign", fnSign},
    {"floor", fnFloor}, {"ceil", fnCeil},   {"rint", fnRint},
};

struct Binary {
  const char* name;
  mu::fun_type2 function;
};
constexpr Binary kBinary[] = {
    {"pow", fnPow}, {"atan2", fnAtan2}, {"fmod", fnFmod}, {"hypot", fnHypot}};

// ---------------------------------------------------------------- block kernel

// Columns of the block evaluation: the formula's stack, one column of kChunk values per
// entry.
constexpr size_t kChunk = 64;
// Together with the 64 values per column this makes a work area of 48 * 64 * 8 = 24576 bytes.
// buildKernel rejects any formula whose stack would go deeper.
constexpr size_t kMaxStack = 48;
constexpr int kMaxKernelArgs = 8;

}  // namespace

// One step of the kernel: a muParser command with its operands resolved. Outside the file's
// unnamed namespace, as the compiled formula (declared in the header) holds a list of them.
struct FormulaKernelOp {
  mu::ECmdCode code = mu::cmUNKNOWN;
  int variable = 0;  // index for variable commands
  int argc = 0;      // arguments of a function (negative: that many, passed as an array)
  // A folded 2*x+1 keeps 2 as factor and 1 as offset; a plain constant keeps its value in offset.
  double factor = 1.0;
  double offset = 0.0;
  mu::generic_callable_type callable{};
};
using KernelOp = FormulaKernelOp;

// Scratch memory the caller supplies, so the kernel itself needs none. The columns are left
// uninitialised: each step fills its column before a later one reads it.
struct FormulaWork {
  alignas(32) double columns[kMaxStack][kChunk];
};

void FormulaWorkDeleter::operator()(FormulaWork* work) const { delete work; }

FormulaWorkHandle newFormulaWork() { return FormulaWorkHandle(new (std::nothrow) FormulaWork); }

class CompiledFormula {
 public:
  CompiledFormula() = default;
  // The parser keeps the addresses of vars_ and slots_, and each slot points back at its owner, so
  // a copy would still refer to the original object.
  CompiledFormula(const CompiledFormula&) = delete;
  CompiledFormula& operator=(const CompiledFormula&) = delete;

  struct Slot {
    const CompiledFormula* owner = nullptr;
    int index = 0;
    FormulaFunction declared = nullptr;
  };

  // The table entry of the current evaluation wins, then the function given at declaration, then
  // 0. In a block evaluation no table is set, so a function declared to return zero gives 0 there
  // even when a module has its own version.
  static double callDeclared(void* data, double argument) {
    const Slot* slot = static_cast<const Slot*>(data);
    const CompiledFormula& f = *slot->owner;
    if (f.table_ != nullptr) {
      const FormulaFunction own = f.table_->entries[size_t(slot->index)].function;
      if (own != nullptr) return own(argument, f.user_);
    }
    return slot->declared != nullptr ? slot->declared(argument, f.user_) : 0.0;
  }

  // muParser reads x, y and z through the addresses of vars_, so they are stored before Eval; the
  // table and user pointer travel through members because callDeclared gets only its slot. Any
  // exception ends as a result of 0.
  double evaluate(const FormulaFunctionTable* table, float x, float y, float z, void* user) const {
    vars_[0] = x;
    vars_[1] = y;
    vars_[2] = z;
    table_ = table;
    user_ = user;
    double result;
    try {
      result = parser_.Eval();
    } catch (...) {
      result = 0.0;
    }
    // Cleared so that a later block evaluation does not pick up this call's table or a user object
    // that is gone.
    table_ = nullptr;
    user_ = nullptr;
    return result;
  }

  void evaluateBlock(const float* x, const float* y, const float* z, float* out, size_t count,
                     FormulaWork& work) const {
    if (kernel_.empty()) {
      for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<float>(evaluate(nullptr, x[i], y[i], z[i], nullptr));
      }
      return;
    }
    const float* inputs[3] = {x, y, z};
    // The last chunk may be shorter: 150 values run as 64, 64 and 22.
    for (size_t start = 0; start < count; start += kChunk) {
      const size_t n = std::min(kChunk, count - start);
      runKernel(inputs, start, n, work);
      const double* result = work.columns[0];
      for (size_t i = 0; i < n; ++i) out[start + i] = static_cast<float>(result[i]);
    }
  }

  bool hasKernel() const { return !kernel_.empty(); }

  // Compiles text; false with the error text and position.
  bool compile(std::string_view text, std::string_view variables, std::string& error,
               int32_t& position);

 private:
  void runKernel(const float* const* inputs, size_t start, size_t n, FormulaWork& work) const;
  void buildKernel();

  mutable mu::Parser parser_;
  mutable double vars_[kFormulaMaxVariables] = {};
  size_t varCount_ = 0;
  mutable const FormulaFunctionTable* table_ = nullptr;
  mutable void* user_ = nullptr;
  Slot slots_[kFormulaMaxFunctions];
  std::vector<KernelOp> kernel_;
};

namespace {

// Position of the first character that breaks the length or nesting bounds, or -1; the error
// text goes to error.
int32_t checkBounds(std::string_view text, std::string& error) {
  if (text.size() > kFormulaMaxLength) {
    error = "Formula too long (at most " + std::to_string(kFormulaMaxLength) + " characters)";
    return int32_t(kFormulaMaxLength);
  }
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '(') {
      if (++depth > kFormulaMaxNesting) {
        error = "Parentheses nested too deep (at most " + std::to_string(kFormulaMaxNesting) +
                " levels) at position " + std::to_string(i);
        return int32_t(i);
      }
    } else if (c == ')') {
      // An unmatched closing parenthesis only makes the depth negative here; reporting it is left
      // to the parser.
      --depth;
    } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
      error = "Unexpected control character at position " + std::to_string(i);
      return int32_t(i);
    } else if (c >= 0x80) {
      // Every earlier byte was ASCII, so the byte index is also the character position.
      error = "Unexpected character at position " + std::to_string(i);
      return int32_t(i);
    }
  }
  return -1;
}

// Position of the first ',' outside any parentheses, or -1.
int32_t topLevelComma(std::string_view text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')') --depth;
    // For "pow(x,2),y" the comma at 5 lies inside parentheses and 8 is returned.
    if (text[i] == ',' && depth <= 0) return int32_t(i);
  }
  return -1;
}

}  // namespace

bool CompiledFormula::compile(std::string_view text, std::string_view variables, std::string& error,
                              int32_t& position) {
  position = checkBounds(text, error);
  if (position >= 0) return false;
  if (variables.size() > kFormulaMaxVariables) {
    error = "Too many variables";
    position = 0;
    return false;
  }
  try {
    varCount_ = variables.size();
    for (size_t k = 0; k < varCount_; ++k) {
      parser_.DefineVar(std::string(1, variables[k]), &vars_[k]);
    }
    parser_.DefineConst("pi", 3.14159265358979323846);
    parser_.DefineConst("e", 2.71828182845904523536);
    // The last argument lets muParser work out calls on constants while compiling.
    for (const Unary& u : kUnary) parser_.DefineFun(u.name, u.function, true);
    for (const Binary& b : kBinary) parser_.DefineFun(b.name, b.function, true);
    {
      // The declared functions are defined after the built-in ones, so a declared name such as
      // log10 takes the built-in's place. The function pointers are copied into the slots, so a
      // later redeclaration reaches only formulas compiled after it.
      Declarations& d = declarations();
      std::lock_guard<std::mutex> lock(d.mutex);
      for (size_t i = 0; i < d.list.size(); ++i) {
        slots_[i] = Slot{this, int(i), d.list[i].function};
        // Never folded into a constant: each evaluation may bring its own implementation.
        parser_.DefineFunUserData(d.list[i].name, &CompiledFormula::callDeclared, &slots_[i],
                                  false);
      }
    }
    parser_.SetExpr(std::string(text));
    // The first evaluation builds the bytecode, so that later evaluations never allocate.
    parser_.Eval();
    if (parser_.GetNumResults() != 1) {
      const int32_t comma = topLevelComma(text);
      position = comma >= 0 ? comma : 0;
      error = "A formula gives one value: unexpected \",\" at position " + std::to_string(position);
      return false;
    }
  } catch (const mu::Parser::exception_type& e) {
    error = e.GetMsg();
    // A formula cut short is reported at its end.
    position = std::clamp(e.GetPos(), 0, int32_t(text.size()));
    return false;
  } catch (const std::exception& e) {
    error = e.what();
    position = 0;
    return false;
  }
  vars_[0] = vars_[1] = vars_[2] = 0.0;
  // A formula without a kernel is still a success; it is evaluated value by value.
  buildKernel();
  return true;
}

// Copies the bytecode while tracking how many values would be on the stack, so that runKernel can
// index its columns without checks. kernel_ is filled only at the end marker, so each early return
// leaves it empty and the formula falls back to muParser.
void CompiledFormula::buildKernel() {
  kernel_.clear();
  const mu::ParserByteCode& code = parser_.GetByteCode();
  if (code.GetSize() == 0) return;
  const mu::SToken* tokens = code.GetBase();
  std::vector<KernelOp> ops;
  int depth = 0;
  for (size_t t = 0; t < code.GetSize(); ++t) {
    const mu::SToken& token = tokens[t];
    KernelOp op;
    op.code = token.Cmd;
    switch (token.Cmd) {
      case mu::cmEND:
        if (depth != 1) return;
        kernel_ = std::move(ops);
        return;
      case mu::cmVAR:
      case mu::cmVARMUL:
      case mu::cmVARPOW2:
      case mu::cmVARPOW3:
      case mu::cmVARPOW4: {
        const double* p = token.Val.ptr;
        // A variable is turned into an input index through its address, so an address outside
        // vars_ cannot be mapped, and only three input arrays exist.
        if (p < vars_ || p >= vars_ + varCount_ || varCount_ > 3) return;
        op.variable = int(p - vars_);
        op.factor = token.Val.data;
        op.offset = token.Val.data2;
        ++depth;
        break;
      }
      case mu::cmVAL:
        op.offset = token.Val.data2;
        ++depth;
        break;
      case mu::cmLE:
      case mu::cmGE:
      case mu::cmNEQ:
      case mu::cmEQ:
      case mu::cmLT:
      case mu::cmGT:
      case mu::cmADD:
      case mu::cmSUB:
      case mu::cmMUL:
      case mu::cmDIV:
      case mu::cmPOW:
      case mu::cmLAND:
      case mu::cmLOR:
        if (depth < 2) return;
        --depth;
        break;
      case mu::cmFUNC: {
        // muParser marks a variable argument count with a negative number: max(x, y) arrives as
        // -2. The arguments leave the stack and one result goes on, so depth 3 with 3 arguments
        // becomes 1 and a call without arguments adds 1.
        const int argc = token.Fun.argc;
        const int args = argc < 0 ? -argc : argc;
        if (args > kMaxKernelArgs || depth < args) return;
        op.argc = argc;
        op.callable = token.Fun.cb;
        depth = depth - args + 1;
        break;
      }
      default:
        return;  // conditionals, strings, bulk functions: sample by sample
    }
    // Checking after every step covers the peak and not just the final depth, which keeps column
    // indexes below kMaxStack.
    if (depth > int(kMaxStack)) return;
    ops.push_back(op);
  }
}

// Runs the steps in postfix order, each over all n values before the next, with column k holding
// stack entry k. For x-y, x fills column 0, y fills column 1, and the subtraction leaves its
// result in column 0. n must not exceed kChunk.
void CompiledFormula::runKernel(const float* const* inputs, size_t start, size_t n,
                                FormulaWork& work) const {
  int top = -1;
  for (const KernelOp& op : kernel_) {
    switch (op.code) {
      case mu::cmVAR: {
        double* c = work.columns[++top];
        const float* in = inputs[op.variable] + start;
        for (size_t i = 0; i < n; ++i) c[i] = in[i];
        break;
      }
      case mu::cmVARMUL: {
        double* c = work.columns[++top];
        const float* in = inputs[op.variable] + start;
        for (size_t i = 0; i < n; ++i) c[i] = double(in[i]) * op.factor + op.offset;
        break;
      }
      case mu::cmVARPOW2:
      case mu::cmVARPOW3:
      case mu::cmVARPOW4: {
        double* c = work.columns[++top];
        const float* in = inputs[op.variable] + start;
        const int power = op.code == mu::cmVARPOW2 ? 2 : (op.code == mu::cmVARPOW3 ? 3 : 4);
        for (size_t i = 0; i < n; ++i) {
          const double v = in[i];
          double r = v * v;
          if (power >= 3) r *= v;
          if (power == 4) r *= v;
          c[i] = r;
        }
        break;
      }
      case mu::cmVAL: {
        double* c = work.columns[++top];
        for (size_t i = 0; i < n; ++i) c[i] = op.offset;
        break;
      }
      case mu::cmFUNC: {
        const int args = op.argc < 0 ? -op.argc : op.argc;
        // The first argument's column receives the result: with top at 2 and two arguments,
        // columns 1 and 2 are read and 1 is written. Without arguments a new column is opened.
        top = top - args + 1;
        if (args == 0) {
          double* c = work.columns[top];
          for (size_t i = 0; i < n; ++i) c[i] = op.callable.call_fun<0>();
        } else if (op.argc == 1) {
          // The signed count is tested, so a variable-argument function called with one argument
          // (-1) takes the array call further down.
          double* c = work.columns[top];
          for (size_t i = 0; i < n; ++i) c[i] = op.callable.call_fun<1>(c[i]);
        } else if (op.argc == 2) {
          double* a = work.columns[top];
          const double* b = work.columns[top + 1];
          for (size_t i = 0; i < n; ++i) a[i] = op.callable.call_fun<2>(a[i], b[i]);
        } else {
          double* c = work.columns[top];
          double argv[kMaxKernelArgs];
          for (size_t i = 0; i < n; ++i) {
            // The arguments lie in different columns, so one row is gathered first; c[i] may then
            // overwrite the first argument.
            for (int k = 0; k < args; ++k) argv[k] = work.columns[top + k][i];
            if (op.argc < 0) {
              c[i] = op.callable.call_multfun(argv, args);
            } else if (args == 3) {
              c[i] = op.callable.call_fun<3>(argv[0], argv[1], argv[2]);
            } else if (args == 4) {
              c[i] = op.callable.call_fun<4>(argv[0], argv[1], argv[2], argv[3]);
            } else if (args == 5) {
              c[i] = op.callable.call_fun<5>(argv[0], argv[1], argv[2], argv[3], argv[4]);
            } else if (args == 6) {
              c[i] = op.callable.call_fun<6>(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5]);
            } else if (args == 7) {
              c[i] = op.callable.call_fun<7>(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5],
                                             argv[6]);
            } else {
              // buildKernel admits at most 8 arguments, so exactly 8 remain here.
              c[i] = op.callable.call_fun<8>(argv[0], argv[1], argv[2], argv[3], argv[4], argv[5],
                                             argv[6], argv[7]);
            }
          }
        }
        break;
      }
      default: {
        // The right operand is on top and the left one below it, where the result goes.
        double* a = work.columns[--top];
        const double* b = work.columns[top + 1];
        switch (op.code) {
          case mu::cmLE:
            // Comparisons store 1 or 0 as a double; with not-a-number on either side only the !=
            // test gives 1.
            for (size_t i = 0; i < n; ++i) a[i] = a[i] <= b[i];
            break;
          case mu::cmGE:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] >= b[i];
            break;
          case mu::cmNEQ:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] != b[i];
            break;
          case mu::cmEQ:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] == b[i];
            break;
          case mu::cmLT:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] < b[i];
            break;
          case mu::cmGT:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] > b[i];
            break;
          case mu::cmADD:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] + b[i];
            break;
          case mu::cmSUB:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] - b[i];
            break;
          case mu::cmMUL:
            for (size_t i = 0; i < n; ++i) a[i] = a[i] * b[i];
            break;
          case mu::cmDIV:
            // A zero divisor follows floating-point rules: infinity, or not-a-number for 0/0.
            for (size_t i = 0; i < n; ++i) a[i] = a[i] / b[i];
            break;
          case mu::cmPOW:
            for (size_t i = 0; i < n; ++i) a[i] = std::pow(a[i], b[i]);
            break;
          case mu::cmLAND:
            for (size_t i = 0; i < n; ++i) a[i] = (a[i] != 0.0) && (b[i] != 0.0);
            break;
          case mu::cmLOR:
            for (size_t i = 0; i < n; ++i) a[i] = (a[i] != 0.0) || (b[i] != 0.0);
            break;
          default:
            break;
        }
        break;
      }
    }
  }
}

void CompiledFormulaDeleter::operator()(CompiledFormula* formula) const { delete formula; }

bool formulaDeclareFunction(std::string_view name, FormulaFunction function, int32_t parameters,
                            bool varying) {
  // callDeclared passes exactly one argument, so another parameter count is refused.
  if (!validName(name) || parameters != 1 || function == nullptr) return false;
  Declarations& d = declarations();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (Declaration& existing : d.list) {
    if (existing.name == name) {
      existing.function = function;
      existing.varying = varying;
      return true;
    }
  }
  // Each compiled formula has kFormulaMaxFunctions slots, so this limit keeps compile from writing
  // past them.
  if (d.list.size() >= kFormulaMaxFunctions) return false;
  d.list.push_back(Declaration{std::string(name), function, varying});
  return true;
}

int formulaDeclaredIndex(std::string_view name) {
  Declarations& d = declarations();
  std::lock_guard<std::mutex> lock(d.mutex);
  for (size_t i = 0; i < d.list.size(); ++i) {
    if (d.list[i].name == name) return int(i);
  }
  return -1;
}

FormulaHandle formulaTranslate(std::string_view text, std::string_view variables,
                               int32_t& errorPosition) {
  // Each character of variables names one variable, and its place in the string is the place of
  // its value: with "xyz", x goes to vars_[0].
  for (char v : variables) {
    if (!std::isalpha(static_cast<unsigned char>(v))) {
      tLastError = "Bad variable name";
      errorPosition = 0;
      return nullptr;
    }
  }
  FormulaHandle formula(new (std::nothrow) CompiledFormula);
  if (!formula) {
    tLastError = "Out of memory";
    errorPosition = 0;
    return nullptr;
  }
  std::string error;
  if (!formula->compile(text, variables, error, errorPosition)) {
    tLastError = error;
    return nullptr;
  }
  errorPosition = -1;
  return formula;
}

void formulaDestroy(FormulaHandle& formula) { formula.reset(); }

std::string formulaLastError() { return tLastError; }

void formulaValueArrayXYZ(const CompiledFormula& formula, const float* x, const float* y,
                          const float* z, float* out, size_t count, FormulaWork& work) {
  formula.evaluateBlock(x, y, z, out, count, work);
}

double formulaValue2(const CompiledFormula& formula, const FormulaFunctionTable* table, float x,
                     float y, float z, void* user) {
  return formula.evaluate(table, x, y, z, user);
}

// False means that block calls still work, but one value at a time.
bool formulaHasBlockKernel(const CompiledFormula& formula) { return formula.hasKernel(); }

}  // namespace korvane
