// The tests find their data beside their sources through __FILE__, which names a source relative
// to the source folder (so that every checkout compiles the same text and shares the compiler
// cache), or relative to the build folder where the cache rewrote the command line: each form
// must lead to the file in this tree.

#include "tests/support/source_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(SourcePath, EveryFormOfASourcesNameLeadsToTheFileInThisTree) {
  const fs::path tail = fs::path("tests") / "runtime" / "source_path_test.cpp";
  EXPECT_TRUE(fs::path(__FILE__).is_relative()) << __FILE__ << " names this checkout's folder";
  const fs::path here = testenv::sourceFile(__FILE__);
  ASSERT_TRUE(fs::exists(here)) << here;
  const fs::path root = here.parent_path().parent_path().parent_path();
  ASSERT_EQ(here, root / tail);

  const struct {
    const char* what;
    std::string name;
  } forms[] = {
      {"an absolute path", (root / tail).string()},
      {"a path relative to the source folder", tail.string()},
      {"a path relative to the build folder",
       (fs::relative(root, testenv::detail::buildFolder()) / tail).string()},
  };
  for (const auto& form : forms) {
    EXPECT_EQ(testenv::sourceFile(form.name), (root / tail).string()) << form.what;
    EXPECT_EQ(testenv::sourceFolder(form.name), (root / tail).parent_path().string()) << form.what;
  }
}

}  // namespace
