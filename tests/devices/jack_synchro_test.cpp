// The wake-up files of a JACK server's clients as this process maps them: a client whose file
// the server deleted while the process still maps it is stale, one whose file exists wakes, and
// the files of another server or another client of a similar name do not count. Without a
// server a sweep has nothing to clear and says so.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "devices/jack_synchro.h"

namespace korvane::testing {
namespace {

// A file of /dev/shm named as the server names a client's wake-up, mapped by this process.
class MappedWakeUp {
 public:
  MappedWakeUp(const std::string& server, const std::string& client)
      : path_("/jack_sem." + std::to_string(::getuid()) + "_" + server + "_" + client) {
    const int fd = ::shm_open(path_.c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) return;
    if (::ftruncate(fd, 64) == 0)
      memory_ = ::mmap(nullptr, 64, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
  }
  ~MappedWakeUp() {
    if (memory_ != MAP_FAILED) ::munmap(memory_, 64);
    deleteFile();
  }
  bool mapped() const { return memory_ != MAP_FAILED; }
  // As the server does when the client leaves.
  void deleteFile() { ::shm_unlink(path_.c_str()); }

 private:
  std::string path_;
  void* memory_ = MAP_FAILED;
};

TEST(JackSynchros, AClientWhoseFileWasDeletedIsStaleAndDoesNotWake) {
  const std::string server = "zimble-synchro-test-" + std::to_string(::getpid());
  MappedWakeUp left(server, "left");
  MappedWakeUp staying(server, "staying");
  MappedWakeUp otherServer(server + "-other", "elsewhere");
  ASSERT_TRUE(left.mapped() && staying.mapped() && otherServer.mapped());

  EXPECT_TRUE(JackSynchros::stale(server).empty());
  EXPECT_TRUE(JackSynchros::wakes(server, "left"));
  left.deleteFile();
  otherServer.deleteFile();

  EXPECT_EQ(JackSynchros::stale(server), std::vector<std::string>{"left"});
  EXPECT_FALSE(JackSynchros::wakes(server, "left"));
  EXPECT_TRUE(JackSynchros::wakes(server, "staying"));
  EXPECT_FALSE(JackSynchros::wakes(server, "stay"));
  EXPECT_FALSE(JackSynchros::wakes(server, "never_opened"));
  EXPECT_EQ(JackSynchros::stale(server + "-other"), std::vector<std::string>{"elsewhere"});
}

TEST(JackSynchros, ASweepWithoutAServerHasNothingToClear) {
  const std::string server = "zimble-synchro-absent-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  MappedWakeUp left(server, "left");
  ASSERT_TRUE(left.mapped());
  left.deleteFile();
  EXPECT_EQ(JackSynchros::defaultServer(), server);
  EXPECT_TRUE(JackSynchros::sweep(server));
  ::unsetenv("JACK_DEFAULT_SERVER");
  EXPECT_EQ(JackSynchros::defaultServer(), "default");
}

}  // namespace
}  // namespace korvane::testing
