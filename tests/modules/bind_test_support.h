#pragma once
// Checks of a module family's catalogue bindings: each kind bound and made as itself.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "model/zimble.h"
#include "registry/builtin/binding.h"

namespace korvane::testing {

// Every id is bound, and its generator makes a module of that type id.
inline void expectEveryKindMadeAsItself(const std::vector<std::string>& ids) {
  BuiltinBindings& bindings = BuiltinBindings::instance();
  for (const std::string& id : ids) {
    ASSERT_TRUE(bindings.isBound(id)) << id;
    std::unique_ptr<Generator> generator = bindings.makeGenerator(id);
    ASSERT_NE(generator, nullptr) << id;
    std::unique_ptr<Zimble> module(generator->create());
    ASSERT_NE(module, nullptr) << id;
    EXPECT_EQ(module->getTypeId(), id);
  }
}

// The type ids of every catalogue row of these classes (a class without a row fails).
inline std::vector<std::string> rowsOfClasses(std::initializer_list<const char*> classes) {
  std::vector<std::string> ids;
  for (const char* cls : classes) {
    const std::vector<BuiltinRowBinding> rows = builtinRowsOfClass(cls);
    EXPECT_FALSE(rows.empty()) << cls;
    for (const BuiltinRowBinding& row : rows) ids.push_back(row.typeId);
  }
  return ids;
}

}  // namespace korvane::testing
