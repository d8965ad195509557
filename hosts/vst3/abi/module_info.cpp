/*
 * Turns a parsed JSON5 tree into plain module records and finds the file that holds such a text.
 * Both parsers insist only on the kind of the root; below it, absent or wrongly typed parts become
 * empty or are skipped, so one odd field does not lose the rest. When they return false, out is as
 * it was.
 */
#include "hosts/vst3/abi/module_info.h"

#include "hosts/vst3/abi/json5_reader.h"
#include "runtime/files.h"

namespace korvane::vst3 {

namespace {

// Accepts the null that member gives for an absent name, so lookups can be passed in unchecked.
std::string textOf(const Json5Value* value) {
  return value && value->isString() ? value->text : std::string();
}

// Appends without clearing. An entry without an "Old" array is kept with no old ids, and the ids
// are copied without a check of their length or digits.
void readCompatibility(const Json5Value& list, std::vector<CompatibilityEntry>& out) {
  for (const Json5Value& item : list.items) {
    if (!item.isObject()) continue;
    const Json5Value* newId = item.member("New");
    if (!newId || !newId->isString()) continue;
    CompatibilityEntry entry;
    entry.newId = newId->text;
    if (const Json5Value* old = item.member("Old"); old && old->isArray()) {
      for (const Json5Value& id : old->items) {
        if (id.isString()) entry.oldIds.push_back(id.text);
      }
    }
    out.push_back(std::move(entry));
  }
}

}  // namespace

bool parseCompatibilityJson(std::string_view text, std::vector<CompatibilityEntry>& out) {
  Json5Value root;
  if (!parseJson5(text, root) || !root.isArray()) return false;
  out.clear();
  readCompatibility(root, out);
  return true;
}

bool parseModuleInfoJson(std::string_view text, ModuleInfo& out) {
  Json5Value root;
  if (!parseJson5(text, root) || !root.isObject()) return false;
  // Filled aside and moved at the end, so nothing from an earlier parse stays in out.
  ModuleInfo info;
  info.name = textOf(root.member("Name"));
  info.version = textOf(root.member("Version"));
  if (const Json5Value* factory = root.member("Factory Info"); factory && factory->isObject()) {
    info.factoryVendor = textOf(factory->member("Vendor"));
  }
  if (const Json5Value* classes = root.member("Classes"); classes && classes->isArray()) {
    for (const Json5Value& item : classes->items) {
      if (!item.isObject()) continue;
      // An object without a "CID" still yields a class, with an empty cid.
      ModuleInfoClass c;
      c.cid = textOf(item.member("CID"));
      c.category = textOf(item.member("Category"));
      c.name = textOf(item.member("Name"));
      c.vendor = textOf(item.member("Vendor"));
      c.version = textOf(item.member("Version"));
      if (const Json5Value* sub = item.member("Sub Categories"); sub && sub->isArray()) {
        for (const Json5Value& s : sub->items) {
          if (s.isString()) c.subCategories.push_back(s.text);
        }
      }
      info.classes.push_back(std::move(c));
    }
  }
  if (const Json5Value* list = root.member("Compatibility"); list && list->isArray()) {
    readCompatibility(*list, info.compatibility);
  }
  out = std::move(info);
  return true;
}

std::string moduleInfoPath(const std::string& modulePath) {
  if (!isDirectory(modulePath)) return {};
  // Trailing slashes are dropped so that the joined path has no double slash; the size test keeps
  // "/" itself.
  std::string bundle = modulePath;
  while (bundle.size() > 1 && bundle.back() == '/') bundle.pop_back();
  const std::string path = bundle + "/Contents/Resources/moduleinfo.json";
  return fileExists(path) ? path : std::string();
}

}  // namespace korvane::vst3
