// Linked into every test program: before main (before any other static initialiser), the
// program takes what the machine shares between processes of one user for itself, and the
// servers, peers and programs it starts inherit it. So nothing a test makes meets another run of
// the suite on the machine (a second checkout's, CI's beside a developer's) or the user's own
// programs, and nothing of theirs meets the test:
//   - a mount namespace with an empty /dev/shm: POSIX shared memory and semaphores, where the
//     device bridge keeps its section and control block (named per user, so two device-mode
//     programs of one user would meet there) and JACK its server registry, sockets, semaphores
//     and metadata database (/dev/shm/jack_db-<uid>, whose lock a killed JACK process keeps for
//     good: the tests kill servers and programs at any moment);
//   - a System V IPC namespace: JACK's registry lock;
//   - a /tmp of its own: a fresh folder of the machine's temporary folder bound over /tmp (and
//     TMPDIR pointed at it), so the files tests name there (the media they make, sockets, locks)
//     never meet those of another run starting the same test at the same moment;
//   - the X servers' socket folder (/tmp/.X11-unix) and compiled-keymap folder (/var/lib/xkb):
//     its own servers pick their display numbers among the abstract sockets of its network
//     namespace alone, so the numbers repeat across test programs, and a server replaces a
//     socket file of its number and rewrites its keymap file;
//   - a network namespace with a loopback of its own: ports (OSC servers and peers, the tests'
//     HTTP servers, a free port taken from the kernel and given up until a peer binds it) and
//     abstract sockets;
//   - folders of its own as the XDG config, data, state, cache, documents and runtime folders:
//     the user's settings (the settings file lies in the config folder), logs, the params file
//     and the bridge socket (in the runtime folder). Tests that set these themselves still do;
//   - one OpenMP thread a process (OMP_THREAD_LIMIT): the image tools the tests run (tesseract,
//     ImageMagick) start a thread per processor that spin-wait at each step, so a few of them at
//     once, of this program or another run's, slow each other down a hundredfold (twelve
//     tesseract readings at once on 13 processors: 340 s, against 0.9 s with a thread each).
// A process started from a test program that is a test program itself (a death test's child)
// stays in its parent's: ZIMBLE_TEST_OWN_STATE names the parent's folder then. As root the
// namespaces are made at once, else in a user namespace in which the user stays who it is;
// where neither is allowed the program shares the machine's, and says so on stderr.

#include <fcntl.h>
#include <ftw.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kMarker[] = "ZIMBLE_TEST_OWN_STATE";

bool writeProcFile(const char* path, const char* text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::write(fd, text, std::strlen(text));
  ::close(fd);
  return n == ssize_t(std::strlen(text));
}

// Plain storage: this runs before the program's static objects are made, and after they went.
char gFolder[4096];
char gTmp[4096];
pid_t gMaker = 0;

int removeEntry(const char* path, const struct stat*, int, FTW*) {
  ::remove(path);
  return 0;
}

void removeTmp() {
  // Only the process that made it; a forked child that exits leaves it to its parent. Unbound
  // first: the folder's path is the machine's again.
  if (::getpid() != gMaker || gTmp[0] == '\0') return;
  ::umount2("/tmp", MNT_DETACH);
  ::nftw(gTmp, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A fresh folder `stem`-XXXXXX in the machine's temporary folder (TMPDIR, else /tmp), its path
// in `path` (empty when none could be made); the maker is this process.
bool freshFolder(char (&path)[4096], const char* stem) {
  const char* tmp = std::getenv("TMPDIR");
  const int n = std::snprintf(path, sizeof path, "%s/%s-XXXXXX",
                              tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", stem);
  if (n <= 0 || size_t(n) >= sizeof path || ::mkdtemp(path) == nullptr) {
    path[0] = '\0';
    return false;
  }
  gMaker = ::getpid();
  return true;
}

// A fresh folder in the machine's temporary folder becomes this program's /tmp.
bool ownTmp() {
  if (!freshFolder(gTmp, "zimble-test-tmp")) return false;
  // Open to every user, as /tmp is: tests run programs as other users too.
  if (::chmod(gTmp, 01777) != 0 || ::mount(gTmp, "/tmp", nullptr, MS_BIND, nullptr) != 0) {
    ::rmdir(gTmp);
    gTmp[0] = '\0';
    return false;
  }
  std::atexit(removeTmp);
  return ::setenv("TMPDIR", "/tmp", 1) == 0;
}

bool ownNamespaces() {
  const unsigned uid = ::getuid();
  const unsigned gid = ::getgid();
  constexpr int kinds = CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWNET;
  if (::unshare(kinds) != 0) {
    if (::unshare(CLONE_NEWUSER | kinds) != 0) return false;
    char map[64];
    std::snprintf(map, sizeof map, "%u %u 1\n", uid, uid);
    if (!writeProcFile("/proc/self/uid_map", map)) return false;
    writeProcFile("/proc/self/setgroups", "deny");
    std::snprintf(map, sizeof map, "%u %u 1\n", gid, gid);
    if (!writeProcFile("/proc/self/gid_map", map)) return false;
  }
  // The mounts made from now on stay in this namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0) return false;
  if (!ownTmp()) return false;
  ::mkdir("/tmp/.X11-unix", 01777);
  if (::mount("tmpfs", "/tmp/.X11-unix", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") != 0)
    return false;
  struct stat keymaps{};
  if (::stat("/var/lib/xkb", &keymaps) == 0 && S_ISDIR(keymaps.st_mode) &&
      ::mount("tmpfs", "/var/lib/xkb", "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
    return false;
  // A new network namespace has its loopback down.
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags |= IFF_UP | IFF_RUNNING;
  up = up && ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  ::close(s);
  return up;
}

void removeFolder() {
  // Only the process that made it; a forked child that exits leaves it to its parent.
  if (::getpid() == gMaker && gFolder[0] != '\0')
    ::nftw(gFolder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

bool ownFolders() {
  if (!freshFolder(gFolder, "zimble-test-run")) return false;
  std::atexit(removeFolder);
  const struct {
    const char* variable;
    const char* folder;
  } folders[] = {{"XDG_CONFIG_HOME", "config"},  {"XDG_DATA_HOME", "data"},
                 {"XDG_STATE_HOME", "state"},    {"XDG_CACHE_HOME", "cache"},
                 {"XDG_DOCUMENTS_DIR", "docs"},  {"XDG_RUNTIME_DIR", "run"}};
  for (const auto& f : folders) {
    char path[4096 + 16];
    std::snprintf(path, sizeof path, "%s/%s", gFolder, f.folder);
    if (::mkdir(path, 0700) != 0) return false;
    ::setenv(f.variable, path, 1);
  }
  // The settings folder follows XDG_CONFIG_HOME unless named: named, it would be shared.
  ::unsetenv("ZIMBLE_CONFIG_DIR");
  return ::setenv(kMarker, gFolder, 1) == 0;
}

// Before the static initialisers of default priority, which may read the folders or start
// threads.
__attribute__((constructor(101))) void ownMachineState() {
  if (std::getenv(kMarker) != nullptr) return;
  ::setenv("OMP_THREAD_LIMIT", "1", 1);
  if (!ownNamespaces())
    std::fprintf(stderr, "own machine state: no namespaces of its own (%s); the machine's are "
                         "shared\n", std::strerror(errno));
  if (!ownFolders())
    std::fprintf(stderr, "own machine state: no folders of its own (%s)\n", std::strerror(errno));
}

}  // namespace
