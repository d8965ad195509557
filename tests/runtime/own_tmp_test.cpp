// Each test program has /tmp to itself: a file a test names there (a medium it makes, say) is
// not the file of another run of the suite starting the same test at the same moment.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/command_output.h"

namespace {

constexpr char kProbe[] = "/tmp/zimble-own-tmp-probe";

// Run on its own by the case below, as a second run's program: it takes a /tmp of its own and
// finds no file there that the first run made. In an ordinary run it finds none either.
TEST(OwnTmp, NoFileOfAnotherRun) {
  EXPECT_FALSE(std::ifstream(kProbe).good()) << kProbe << " is another run's";
}

TEST(OwnTmp, AFileMadeUnderTmpIsNotSeenByASecondRun) {
  std::ofstream(kProbe) << "the first run's";
  ASSERT_TRUE(std::ifstream(kProbe).good());
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // Not this program's state: the child takes its own, as a second run's program does.
  const std::string out = testenv::commandOutput(
      "env -u ZIMBLE_TEST_OWN_STATE " + std::string(self, size_t(n)) +
      " --gtest_filter=OwnTmp.NoFileOfAnotherRun 2>&1; echo status $?");
  EXPECT_NE(out.find("[  PASSED  ] 1 test."), std::string::npos) << out;
  EXPECT_NE(out.find("status 0"), std::string::npos) << out;
  std::remove(kProbe);
}

}  // namespace
