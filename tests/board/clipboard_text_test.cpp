// Clipboard text against the X server's CLIPBOARD selection, with xclip as
// the other program: the test pumps events while xclip talks to it.

#include "board/clipboard_text.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "xvfb_session.h"

namespace korvane {
namespace {

using toolkit_test::XvfbSession;

class ClipboardTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    if (std::system("command -v xclip >/dev/null 2>&1") != 0) SKIP_OR_FAIL_WITHOUT_PEER("xclip");
  }
  void TearDown() override {
    if (owner > 0) {
      kill(owner, SIGTERM);
      waitpid(owner, nullptr, 0);
    }
  }

  // What xclip reads from the clipboard, pumping our events while it asks; false when it
  // reports no text.
  bool readWithXclip(std::string& out) {
    std::atomic<bool> done{false};
    int status = -1;
    std::string text;
    std::thread reader([&] {
      FILE* pipe = popen("xclip -o -selection clipboard 2>/dev/null", "r");
      if (pipe != nullptr) {
        char buffer[256];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        status = pclose(pipe);
      }
      done = true;
    });
    session->pumpUntil([&] { return done.load(); }, 5000);
    reader.join();
    out = text;
    return status == 0;
  }

  // xclip owns the clipboard with this content (of the given type) until the test ends.
  void offerWithXclip(const std::string& file, const char* type) {
    if (owner > 0) {
      kill(owner, SIGTERM);
      waitpid(owner, nullptr, 0);
    }
    clearClipboard();
    owner = fork();
    if (owner == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      execlp("xclip", "xclip", "-quiet", "-selection", "clipboard", "-t", type, "-i", file.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    // Until xclip has taken the selection over: the clipboard's targets name the type.
    const std::string probe = std::string("xclip -o -selection clipboard -t TARGETS 2>/dev/null"
                                          " | grep -qx '") + type + "'";
    ASSERT_TRUE(session->pumpUntil([&] { return std::system(probe.c_str()) == 0; }, 5000))
        << "xclip did not take the clipboard over";
  }

  XvfbSession* session = nullptr;
  pid_t owner = -1;
  testenv::TempDir dir;
};

TEST_F(ClipboardTextTest, TextWeSetIsWhatOtherProgramsRead) {
  const std::string text = "Zimble <ZimbleSelection> \xc3\xa9\xe2\x82\xac";
  ASSERT_TRUE(setClipboardText(text));
  EXPECT_TRUE(clipboardHasText());
  std::string read;
  ASSERT_TRUE(readWithXclip(read));
  EXPECT_EQ(read, text);
  std::string back;
  ASSERT_TRUE(getClipboardText(back));
  EXPECT_EQ(back, text);

  // An empty text is still an entry.
  ASSERT_TRUE(setClipboardText(""));
  EXPECT_TRUE(clipboardHasText());
  back = "old";
  EXPECT_TRUE(getClipboardText(back));
  EXPECT_EQ(back, "");
  readWithXclip(read);
  EXPECT_EQ(read, "");

  clearClipboard();
  EXPECT_FALSE(clipboardHasText());
}

TEST_F(ClipboardTextTest, TextOfAnotherProgramIsReadAndAnImageIsNoText) {
  const std::string path = dir / "text.txt";
  std::ofstream(path) << "from xclip \xc3\xbc";
  offerWithXclip(path, "UTF8_STRING");
  std::string read = "old";
  ASSERT_TRUE(getClipboardText(read));
  EXPECT_EQ(read, "from xclip \xc3\xbc");

  const std::string image = dir / "one.png";
  std::ofstream(image, std::ios::binary) << std::string("\x89PNG\r\n\x1a\n", 8);
  offerWithXclip(image, "image/png");
  read = "kept";
  EXPECT_FALSE(getClipboardText(read));
  EXPECT_EQ(read, "kept");
  EXPECT_FALSE(clipboardHasText());
}

}  // namespace
}  // namespace korvane
