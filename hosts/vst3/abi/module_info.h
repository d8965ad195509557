#pragma once
// What a VST3 module tells about itself in JSON5: its module information file
// (Contents/Resources/moduleinfo.json in the bundle) and the compatibility list that a
// compatibility class writes (the VST3 classes that replace older classes or VST 2.x plug-ins).

#include <string>
#include <string_view>
#include <vector>

namespace korvane::vst3 {

struct CompatibilityEntry {
  std::string newId;                // 32 hexadecimal digits
  std::vector<std::string> oldIds;  // each 32 hexadecimal digits
};

struct ModuleInfoClass {
  std::string cid;
  std::string category;
  std::string name;
  std::string vendor;
  std::string version;
  std::vector<std::string> subCategories;
};

struct ModuleInfo {
  std::string name;
  std::string version;
  std::string factoryVendor;
  std::vector<ModuleInfoClass> classes;
  std::vector<CompatibilityEntry> compatibility;
};

// The top-level array of {"New": id, "Old": [ids]} objects; entries without a "New" text are
// skipped, "Old" items that are not texts too. False when the text is no array.
bool parseCompatibilityJson(std::string_view text, std::vector<CompatibilityEntry>& out);
// False when the text is no JSON5 object.
bool parseModuleInfoJson(std::string_view text, ModuleInfo& out);

// "<bundle>/Contents/Resources/moduleinfo.json" for a bundle that has it, else empty.
std::string moduleInfoPath(const std::string& modulePath);

}  // namespace korvane::vst3
