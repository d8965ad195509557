#pragma once
// A reader of the JSON5 texts that VST3 modules bring (moduleinfo.json, compatibility lists):
// JSON plus comments (// and /* */), trailing commas, single-quoted strings, unquoted keys,
// hexadecimal numbers, a leading "+" or ".", Infinity and NaN.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane {

struct Json5Value {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;                                         // String (UTF-8)
  std::vector<Json5Value> items;                            // Array
  std::vector<std::pair<std::string, Json5Value>> members;  // Object, in text order

  // The member named key of an object, or null.
  const Json5Value* member(std::string_view key) const;
  bool isString() const { return kind == Kind::String; }
  bool isArray() const { return kind == Kind::Array; }
  bool isObject() const { return kind == Kind::Object; }
};

// False (error says where and why) for a text that is not one JSON5 value.
bool parseJson5(std::string_view text, Json5Value& out, std::string* error = nullptr);

}  // namespace korvane
