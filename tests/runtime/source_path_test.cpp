// The tests find their data beside their sources through __FILE__. An object the compiler cache
// made in another checkout names that checkout's file (absolute, or relative to its build
// folder): each form must still lead to the file in this tree, which may be the only one left.

#include "tests/support/source_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SourcePath, EveryFormOfASourcesNameLeadsToTheFileInThisTree) {
  const fs::path here = testenv::sourceFile(__FILE__);
  ASSERT_TRUE(fs::exists(here)) << here;
  const fs::path root = here.parent_path().parent_path().parent_path();
  const fs::path tail = fs::path("tests") / "runtime" / "source_path_test.cpp";
  ASSERT_EQ(here, root / tail);

  const struct {
    const char* what;
    std::string name;
  } forms[] = {
      {"this tree's own path", (root / tail).string()},
      {"another checkout's path", (fs::path("/nowhere/zimble-checkout") / tail).string()},
      {"another checkout whose folder repeats a name of the tree",
       (fs::path("/nowhere/tests/runtime/clone") / tail).string()},
      {"a path relative to the build folder", (fs::path("..") / tail).string()},
  };
  for (const auto& form : forms) {
    EXPECT_EQ(testenv::sourceFile(form.name), (root / tail).string()) << form.what;
    EXPECT_EQ(testenv::sourceFolder(form.name), (root / tail).parent_path().string()) << form.what;
  }
  // A file this tree does not hold keeps the name it was given.
  EXPECT_EQ(testenv::sourceFile("/nowhere/zimble-checkout/tests/runtime/no_such_file.cpp"),
            "/nowhere/zimble-checkout/tests/runtime/no_such_file.cpp");
}

}  // namespace
