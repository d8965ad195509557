// Linked into the programs of the JACK tests: before main, the program takes a mount namespace
// with an empty /dev/shm and a System V IPC namespace of its own, which the servers, peers and
// programs it starts inherit. JACK keeps all it shares between processes there: the registry of
// servers and its lock (a System V semaphore), the servers' sockets and semaphores, and its
// metadata database (/dev/shm/jack_db-<uid>), which every JACK client opens, with or without a
// server. A JACK process killed while it holds that database's lock leaves every later JACK
// process of the user waiting in its first call, for good; the tests kill servers and programs
// at any moment, and other programs of the machine (other tests, the user's own JACK) do as
// they like. With the namespaces, neither side reaches the other. Without the right to make
// them (neither root nor user namespaces), the program shares the machine's JACK as before.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool writeProcFile(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = write(fd, text, std::strlen(text));
  close(fd);
  return n == ssize_t(std::strlen(text));
}

bool ownJackState() {
  const unsigned uid = getuid();
  const unsigned gid = getgid();
  if (unshare(CLONE_NEWNS | CLONE_NEWIPC) != 0) {
    // Not root: a user namespace of its own, in which the user stays who it is.
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWIPC) != 0) return false;
    char map[64];
    std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    if (!writeProcFile("/proc/self/uid_map", map)) return false;
    writeProcFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!writeProcFile("/proc/self/gid_map", map)) return false;
  }
  // The mounts made from now on stay in this namespace.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

[[maybe_unused]] const bool kOwnJackState = ownJackState();

}  // namespace
