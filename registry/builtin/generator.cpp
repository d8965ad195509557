#include "registry/builtin/generator.h"

#include <cxxabi.h>

#include <cstdlib>

namespace korvane {

std::string describeGeneratorArg(const GeneratorArg& arg) {
  switch (arg.type) {
    case GeneratorArgType::Int:
      return "int " + std::to_string(arg.value);
    case GeneratorArgType::UInt:
      return "unsigned int " + std::to_string(arg.value);
    case GeneratorArgType::Bool:
      return arg.value ? "bool true" : "bool false";
    case GeneratorArgType::UShort:
      return "unsigned short " + std::to_string(arg.value);
  }
  return "?";
}

std::string describeGeneratorArgs(const GeneratorArgs& args) {
  if (args.empty()) return "none";
  std::string text;
  for (const GeneratorArg& arg : args) {
    if (!text.empty()) text += ", ";
    text += describeGeneratorArg(arg);
  }
  return text;
}

std::string demangledTypeName(const char* mangled) {
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  if (status != 0 || readable == nullptr) {
    std::free(readable);
    return mangled;
  }
  std::string name(readable);
  std::free(readable);
  return name;
}

}  // namespace korvane
