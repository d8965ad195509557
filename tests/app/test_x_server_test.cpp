// The tests' own X servers (those the real program starts on): a client that connects just as the
// server's last other client leaves is served, and the server lives on. A server that resets
// when its last client leaves closes the connections it has taken in but not yet set up; a
// program starting then ends with "Unable to initialize GTK+".

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/xvfb_display.h"

namespace {

// A connection to the server's local socket, not yet set up; -1 when none.
int connectTo(const std::string& number) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + number;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

// Sends the connection set-up (least significant byte first, protocol 11.0, no authorisation)
// and gives the first byte of the server's answer: 1 accepted, 0 refused; -1 when the server
// closed the connection or gave no answer.
int setUp(int fd) {
  const unsigned char request[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request)) return -1;
  pollfd answer{fd, POLLIN, 0};
  if (::poll(&answer, 1, 20000) <= 0) return -1;
  unsigned char status = 0;
  return ::recv(fd, &status, 1, 0) == 1 ? status : -1;
}

TEST(TestXServer, AClientConnectingAsTheLastOtherClientLeavesIsServed) {
  startup_test::KeptDisplay kept;
  testenv::XvfbDisplay display;
  if (!display.ok()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb");
  const std::string number = std::string(std::getenv("DISPLAY")).substr(1);
  for (int round = 0; round < 3; ++round) {
    const int last = connectTo(number);
    ASSERT_GE(last, 0) << "round " << round << ": the server is gone";
    ASSERT_EQ(setUp(last), 1) << "round " << round;
    const int next = connectTo(number);
    ASSERT_GE(next, 0);
    // The pauses give the server time to take next in, then to see the last client go: a
    // resetting server closes next in between.
    pollfd closed{next, POLLIN, 0};
    ::poll(&closed, 1, 200);
    ::close(last);
    ::poll(&closed, 1, 300);
    EXPECT_EQ(setUp(next), 1) << "round " << round
                              << ": the server closed a connection it had taken in";
    ::close(next);
  }
}

}  // namespace
