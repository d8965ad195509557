/*
 * Works out the program's folders from environment variables with fallbacks, creates private files
 * and folders, and starts detached programs. Lookups build on each other: the home folder feeds
 * the XDG folders, the state folder feeds the log folder choice, and the system temporary folder
 * feeds the private one. Only the fallback private folder is kept between calls, under a mutex, so
 * a changed variable takes effect at the next lookup.
 */
#include "platform/folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>

namespace platform {
namespace {

bool isAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

// Stops at one character so that the root folder stays "/"; "/tmp//" becomes "/tmp".
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An XDG base folder: the variable when it holds an absolute path (relative
// values are invalid by the XDG rules and ignored), else home + fallback.
std::string xdgFolder(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  if (isAbsolute(value)) return withoutTrailingSlashes(value);
  return withoutTrailingSlashes(homeDirectory() + "/" + fallback);
}

bool isDirectoryPath(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the value of key from a user-dirs.dirs file: lines KEY="value" where
// value is "$HOME/..." or an absolute path. Empty when absent or invalid.
std::string readUserDir(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  std::string result;
  while (std::getline(in, line)) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    if (line.compare(start, key.size(), key) != 0) continue;
    size_t pos = start + key.size();
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    if (pos >= line.size() || line[pos] != '"') continue;
    const size_t end = line.find('"', pos + 1);
    if (end == std::string::npos) continue;
    std::string value = line.substr(pos + 1, end - pos - 1);
    // Only a whole "$HOME" component is expanded: "$HOME/Docs" keeps "/Docs" from index 5, while
    // "$HOMER/x" fails here and then fails the absolute-path test, so its line is skipped.
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      value = homeDirectory() + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      continue;
    }
    result = withoutTrailingSlashes(value);  // the last valid line wins
  }
  return result;
}

// True when path is a real folder (not a link) owned by uid that nobody
// else may enter.
bool isPrivateFolder(const std::string& path, uid_t uid) {
  struct stat st;
  // lstat looks at the name itself, so a link fails S_ISDIR even when its target is a suitable
  // folder. The mask 077 covers every permission bit of group and others.
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
}

std::string findInPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr && path[0] != '\0' ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets a trailing colon yield one last empty entry: with "/a:" the second pass starts at
  // 3, equal to the size, and searches ".".
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + program;
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::string();
}

// Closes every descriptor from first upwards except keep. Runs between fork
// and exec, so it only makes system calls.
void closeDescriptorsFrom(int first, int keep) {
#ifdef SYS_close_range
  // The descriptors are closed in two parts around keep: with first 3 and keep 7, 3 to 6 and then
  // 8 upwards. When keep equals first the lower part is empty and must be skipped, because the
  // call rejects a range that ends below its start. A refused call leads to the loop below.
  if (keep >= first) {
    if ((keep == first || ::syscall(SYS_close_range, first, keep - 1, 0) == 0) &&
        ::syscall(SYS_close_range, keep + 1, ~0U, 0) == 0) {
      return;
    }
  } else if (::syscall(SYS_close_range, first, ~0U, 0) == 0) {
    return;
  }
#endif
  long limit = ::sysconf(_SC_OPEN_MAX);
  if (limit < 0 || limit > 65536) limit = 65536;
  for (int fd = first; fd < limit; ++fd) {
    if (fd != keep) ::close(fd);
  }
}

}  // namespace

std::string homeDirectory() {
  const char* home = std::getenv("HOME");
  if (isAbsolute(home)) return withoutTrailingSlashes(home);
  struct passwd entry;
  struct passwd* found = nullptr;
  char buffer[4096];
  if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      isAbsolute(found->pw_dir)) {
    return withoutTrailingSlashes(found->pw_dir);
  }
  return "/";
}

std::string configDirectory() { return xdgFolder("XDG_CONFIG_HOME", ".config"); }
std::string dataDirectory() { return xdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string stateDirectory() { return xdgFolder("XDG_STATE_HOME", ".local/state"); }
std::string cacheDirectory() { return xdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string documentsDirectory() {
  const char* value = std::getenv("XDG_DOCUMENTS_DIR");
  if (isAbsolute(value)) return withoutTrailingSlashes(value);
  const std::string fromFile =
      readUserDir(configDirectory() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR");
  if (!fromFile.empty()) return fromFile;
  return homeDirectory();
}

std::string systemTempDirectory() {
  const char* value = std::getenv("TMPDIR");
  if (isAbsolute(value) && isDirectoryPath(value)) return withoutTrailingSlashes(value);
  return "/tmp";
}

std::string programPath() {
  char buffer[PATH_MAX + 1];
  const ssize_t length = ::readlink("/proc/self/exe", buffer, PATH_MAX);
  if (length <= 0) return std::string();
  // readlink adds no terminating zero, so the length it returned has to bound the text.
  return std::string(buffer, size_t(length));
}

std::string programDirectory() {
  const std::string path = programPath();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool isWritableDirectory(const std::string& path) {
  return isDirectoryPath(path) && ::access(path.c_str(), W_OK | X_OK) == 0;
}

bool makeDirectories(const std::string& path, unsigned mode) {
  if (path.empty()) return false;
  if (isDirectoryPath(path)) return true;
  const std::string trimmed = withoutTrailingSlashes(path);
  const size_t slash = trimmed.rfind('/');
  // Parents come first: for "/a/b/c" the recursion makes "/a", then "/a/b". Their result can be
  // ignored because a missing parent makes the mkdir below fail anyway.
  if (slash != std::string::npos && slash > 0) makeDirectories(trimmed.substr(0, slash), mode);
  if (::mkdir(trimmed.c_str(), mode) == 0) return true;
  // Another thread or process may have made the folder since the check above, so an existing name
  // counts as success if it is a folder.
  return errno == EEXIST && isDirectoryPath(trimmed);
}

std::string logDirectory() { return logDirectoryFor(programDirectory()); }

std::string logDirectoryFor(const std::string& program) {
  if (isWritableDirectory(program)) return program;
  const std::string state = stateDirectory() + "/KorvaneZimble";
  if (makeDirectories(state, 0700) && isWritableDirectory(state)) return state;
  return std::string();
}

std::string privateTempDirectory() {
  static std::mutex mutex;
  static std::string fallbackBase;  // the temporary folder the fallback was made in
  static std::string fallback;
  const uid_t uid = ::getuid();
  const std::string base = systemTempDirectory();
  const std::string named = base + "/KorvaneZimble-" + std::to_string(uid);
  if (::mkdir(named.c_str(), 0700) != 0 && errno != EEXIST) {
    // Fall through: the name cannot be made here.
  }
  if (isPrivateFolder(named, uid)) return named;

  std::lock_guard<std::mutex> lock(mutex);
  // The kept fallback is reused only while TMPDIR still leads to the same base and the folder
  // still passes the check; it may have been removed meanwhile.
  if (!fallback.empty() && fallbackBase == base && isPrivateFolder(fallback, uid)) return fallback;
  std::string pattern = base + "/KorvaneZimble-" + std::to_string(uid) + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  fallbackBase = base;
  fallback = pattern;
  return fallback;
}

int createUniqueFile(const std::string& folder, const std::string& prefix,
                     const std::string& suffix, std::string& path) {
  std::string pattern = folder;
  if (pattern.empty() || pattern.back() != '/') pattern += '/';
  pattern += prefix;
  pattern += "XXXXXX";
  pattern += suffix;
  // The suffix length tells mkostemps where the six X characters end: with ".wav" it is 4, so
  // "aXXXXXX.wav" is filled before the dot. The chosen name replaces the pattern in place.
  const int fd = ::mkostemps(pattern.data(), int(suffix.size()), O_CLOEXEC);
  if (fd < 0) {
    path.clear();
    return -1;
  }
  ::fchmod(fd, 0600);
  path = pattern;
  return fd;
}

bool spawnDetached(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  const std::string program = findInPath(argv[0]);
  if (program.empty()) {
    errno = ENOENT;
    return false;
  }
  // The argument list is built before fork, because the child of a multithreaded process may only
  // make async-signal-safe calls until exec, which rules out allocating. The pointers refer to
  // argv's own strings.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  // Carries the errno of a failed execv back to the caller. Both ends close on exec, so a
  // successful start shows up as end of file with no bytes.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) {
    const int error = errno;
    ::close(report[0]);
    ::close(report[1]);
    errno = error;
    return false;
  }
  if (child == 0) {
    // Middle process: start the program in a grandchild and end at once, so
    // the program is adopted by init and never becomes our zombie.
    ::close(report[0]);
    const pid_t grandchild = ::fork();
    // _exit skips exit handlers and the flushing of stdio buffers copied from the caller, which
    // would otherwise run a second time.
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    ::setsid();
    // Blocked and ignored signals survive execv, so without this reset the program would inherit
    // the caller's mask and SIGPIPE setting.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int null = ::open("/dev/null", O_RDONLY);
    // If descriptor 0 was closed, open returns 0 itself, and closing it would leave the program
    // without standard input.
    if (null >= 0 && null != 0) {
      ::dup2(null, 0);
      ::close(null);
    }
    closeDescriptorsFrom(3, report[1]);
    ::execv(program.c_str(), args.data());
    const int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int status = 0;
  // This collects only the middle process, which ends at once. If waitpid fails for a reason other
  // than EINTR, status stays 0 and the pipe alone decides.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  int error = 0;
  ssize_t got;
  // End of file can arrive only because the caller's own write end was closed above. The read
  // waits until the grandchild has passed execv or reported its errno.
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    errno = ECHILD;
    return false;
  }
  if (got == ssize_t(sizeof error)) {
    errno = error;
    return false;
  }
  return true;
}

}  // namespace platform
