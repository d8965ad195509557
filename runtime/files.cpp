/*
 * Wraps POSIX file calls behind string paths and decides which documents or addresses may be
 * passed to the desktop opener. Public functions that touch the file system first turn backslashes
 * into "/" through systemPath, while the functions that take paths apart work on the text alone
 * and accept both separators. Copying fills a temporary file beside the target and renames or
 * links it into place at the end. Opening runs the checks of isSafeToOpen first and starts a
 * process only when they pass. The one state kept between calls is the temporary folder's name,
 * guarded by a mutex.
 */
#include "runtime/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/folders.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {
namespace {

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string systemPath(const std::string& path) {
  std::string out;
  toSystemPath(path, out);
  return out;
}

// The lengths are compared first, so a mere prefix such as "htt" does not match "http" and the
// loop stays inside both texts.
bool equalsIgnoringCase(const std::string& a, const char* b) {
  const size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  }
  return true;
}

// write may take fewer bytes than asked, so the loop moves on by what was accepted until nothing
// is left. A signal that interrupts the call before any byte is written only repeats it.
bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Copies the whole of in to out; false on a read or write error.
bool copyContents(int in, int out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!writeAll(out, buffer, size_t(n))) return false;
  }
}

// Moves the finished copy tmp to target without replacing an existing
// target. Falls back step by step where the file system lacks a primitive.
bool moveIntoPlaceNoReplace(const std::string& tmp, const std::string& target) {
  // The kernel checks for the target and renames in one step here. EEXIST is a final answer; other
  // errors lead on to the next method.
  if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EEXIST) return false;
  // A hard link also fails when the target name exists, so it keeps the no-replace rule. The
  // temporary name is then removed, leaving the target as the file's name.
  if (::link(tmp.c_str(), target.c_str()) == 0) {
    ::unlink(tmp.c_str());
    return true;
  }
  if (errno == EEXIST) return false;
  struct stat st;
  // lstat looks at the name itself, so a link that points nowhere still counts as an existing
  // target.
  if (::lstat(target.c_str(), &st) == 0) return false;
  return ::rename(tmp.c_str(), target.c_str()) == 0;
}

// Decodes %XX escapes; false for a malformed escape.
bool percentDecode(const std::string& text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 refuses it before
    // text[i + 2] is read.
    if (i + 2 >= text.size()) return false;
    auto hex = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      c = asciiLower(c);
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      return -1;
    };
    const int high = hex(text[i + 1]);
    const int low = hex(text[i + 2]);
    if (high < 0 || low < 0) return false;
    // For "%20" this is 2 * 16 + 0 = 32, a space. The loop's own step passes the last of the three
    // characters.
    out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

// The scheme of an address ("http" in "http://x"), or "" for a plain path.
// A single letter before ":" is a drive letter, not a scheme.
std::string schemeOf(const std::string& target) {
  size_t i = 0;
  while (i < target.size()) {
    const char c = target[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (letter || (i > 0 && other)) {
      ++i;
      continue;
    }
    break;
  }
  if (i < 2 || i >= target.size() || target[i] != ':') return std::string();
  return target.substr(0, i);
}

// Gives false in each case, so a check can store its reason and fail in one return statement; why
// may be null.
bool refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// Checks a local document: it must exist and be a folder or a plain file
// that cannot run.
bool isSafeLocalPath(const std::string& path, std::string* why) {
  struct stat st;
  // stat follows links, so the type and mode tested below are those of the file a link leads to.
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return refuse(why, "no such file");
  // Folders must be accepted before the mode test, since their execute bits mean permission to
  // enter and are normally set.
  if (S_ISDIR(st.st_mode)) return true;
  if (!S_ISREG(st.st_mode)) return refuse(why, "not a regular file");
  // One execute bit is enough to refuse, whether it belongs to the owner, the group or others.
  if ((st.st_mode & 0111) != 0) return refuse(why, "executable file");
  std::string extension;
  fileExtensionOf(path, extension, true);
  if (extension == "desktop") return refuse(why, "desktop launcher");
  return true;
}

}  // namespace

bool fileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(systemPath(path).c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(systemPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool createDirectories(const std::string& path) {
  if (path.empty()) return false;
  // Final separators are dropped so that the search below finds the real parent: "a/b/" becomes
  // "a/b", with parent "a". A lone "/" is kept.
  std::string target = systemPath(path);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  struct stat st;
  if (::stat(target.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const size_t slash = target.rfind('/');
  // The recursion ends at a level that exists, at a relative name without a separator, or just
  // below the root.
  if (slash != std::string::npos && slash > 0) {
    createDirectories(target.substr(0, slash));  // a failure shows in mkdir below
  }
  if (::mkdir(target.c_str(), 0777) == 0) return true;
  // Another process may have made it in the meantime.
  return errno == EEXIST && ::stat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool fileDelete(const std::string& path) {
  return !path.empty() && ::unlink(systemPath(path).c_str()) == 0;
}

bool fileCopy(const std::string& from, const std::string& to, bool overwrite) {
  const std::string source = systemPath(from);
  const std::string target = systemPath(to);
  if (source.empty() || target.empty()) return false;
  const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return false;
  }
  // An early refusal that spares copying the data. The target may still appear during the copy, so
  // moveIntoPlaceNoReplace checks again.
  if (!overwrite && ::access(target.c_str(), F_OK) == 0) {
    ::close(in);
    return false;
  }
  std::string folder;
  fileDirectoryOf(folder, target);
  // A target directly under the root, such as "/x", has the empty text before its separator, which
  // has to be read as the root here.
  if (folder.empty()) folder = "/";
  std::string tmp;
  // The temporary file must be in the target's own folder, because rename and link do not work
  // across file systems.
  const int out = platform::createUniqueFile(folder, ".zimcopy-", "", tmp);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = copyContents(in, out);
  ::close(in);
  ok = ::fchmod(out, st.st_mode & 0777) == 0 && ok;
  // close can report a write error that was held back, so its result counts too. It stands before
  // "&& ok" so that the descriptor is closed even after an earlier failure.
  ok = ::close(out) == 0 && ok;
  if (ok) {
    ok = overwrite ? ::rename(tmp.c_str(), target.c_str()) == 0
                   : moveIntoPlaceNoReplace(tmp, target);
  }
  ::unlink(tmp.c_str());  // gone already after a rename; removes a failed copy
  return ok;
}

void fileExtensionOf(const std::string& path, std::string& extension, bool lowerCase) {
  const size_t dot = path.rfind('.');
  std::string result = dot == std::string::npos ? std::string() : path.substr(dot + 1);
  if (lowerCase) {
    for (char& c : result) c = asciiLower(c);
  }
  extension = std::move(result);
}

void fileNameOf(std::string& name, const std::string& path, bool strip) {
  const size_t separator = lastSeparator(path);
  std::string result = separator == std::string::npos ? path : path.substr(separator + 1);
  // The same string can be source and result, because stripExtension builds the shortened text
  // before assigning it.
  if (strip) stripExtension(result, result);
  name = std::move(result);
}

void fileDirectoryOf(std::string& folder, const std::string& path) {
  if (path.empty()) {
    folder.clear();
    return;
  }
  const size_t separator = lastSeparator(path);
  folder = separator == std::string::npos ? std::string(".") : path.substr(0, separator);
}

void stripExtension(std::string& text, const std::string& path) {
  const size_t dot = path.rfind('.');
  text = dot == std::string::npos ? path : path.substr(0, dot);
}

bool toSystemPath(const std::string& path, std::string& out) {
  toSystemSlashes(path, out);
  return true;
}

// Works on a copy, so path and out may be the same string.
void toSystemSlashes(const std::string& path, std::string& out) {
  std::string result = path;
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  out = std::move(result);
}

std::string getTempDirectory() {
  static std::mutex mutex;
  static std::string cached;
  std::lock_guard<std::mutex> lock(mutex);
  // Only a non-empty name is kept, so a failed attempt is repeated by the next call.
  if (cached.empty()) {
    const std::string folder = platform::privateTempDirectory();
    if (!folder.empty()) cached = folder + "/";
  }
  return cached;
}

bool makeTempFileName(std::string& path, const std::string& folder, const std::string& tag,
                      const std::string& extension) {
  const int fd = folder.empty()
                     ? -1
                     : platform::createUniqueFile(systemPath(folder), "zim" + tag, extension, path);
  if (fd < 0) {
    // errno is read before logging can change it. With an empty folder no system call was made, so
    // ENOENT stands in for a stale value.
    const int error = folder.empty() ? ENOENT : errno;
    path.clear();
    logErrorf("makeTempFileName: cannot create a file in '%s': %s", folder.c_str(),
              std::strerror(error));
    errno = error;  // for the caller's message
    return false;
  }
  ::close(fd);
  return true;
}

int removeTempFileLeftovers(const std::string& folder, const std::string& tag,
                            const std::string& extension, int minAgeSeconds) {
  if (folder.empty()) return 0;
  std::string dir = systemPath(folder);
  if (dir.back() != '/') dir += '/';
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return 0;
  // The name makeTempFileName gives: "zim" + tag, six characters of mkostemps, the extension.
  const std::string prefix = "zim" + tag;
  // With tag "ab" and extension ".tmp" the length is 5 + 6 + 4 = 15. Testing the length first
  // keeps the compare offsets and the six-character loop within the name.
  const size_t length = prefix.size() + 6 + extension.size();
  const time_t now = ::time(nullptr);
  int removed = 0;
  while (const dirent* entry = ::readdir(handle)) {
    const std::string name = entry->d_name;
    if (name.size() != length || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(length - extension.size(), extension.size(), extension) != 0)
      continue;
    bool generated = true;
    for (size_t i = prefix.size(); i < prefix.size() + 6; ++i) {
      const unsigned char c = static_cast<unsigned char>(name[i]);
      if (!std::isalnum(c)) generated = false;
    }
    struct stat info {};
    const std::string path = dir + name;
    // lstat keeps links from passing as regular files. A modification time in the future gives a
    // negative age, so with a minimum of zero or more the file stays.
    if (!generated || ::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid() || now - info.st_mtime < minAgeSeconds)
      continue;
    if (::unlink(path.c_str()) == 0) {
      logInfo("removed the unfinished save " + path);
      ++removed;
    }
  }
  ::closedir(handle);
  return removed;
}

bool isSafeToOpen(const std::string& target, std::string* why) {
  if (target.empty()) return refuse(why, "empty");
  for (const char c : target) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would
    // otherwise be negative and be refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return refuse(why, "control character");
  }
  const std::string scheme = schemeOf(target);
  if (scheme.empty()) return isSafeLocalPath(systemPath(target), why);
  if (equalsIgnoringCase(scheme, "http") || equalsIgnoringCase(scheme, "https")) {
    if (target.compare(scheme.size(), 3, "://") != 0 || target.size() == scheme.size() + 3) {
      return refuse(why, "malformed address");
    }
    return true;
  }
  if (equalsIgnoringCase(scheme, "file")) {
    // file:///path or file://localhost/path; other hosts are not local.
    std::string rest = target.substr(scheme.size() + 1);
    if (rest.rfind("//", 0) == 0) {
      rest.erase(0, 2);
      const size_t slash = rest.find('/');
      const std::string host = slash == std::string::npos ? rest : rest.substr(0, slash);
      if (!host.empty() && !equalsIgnoringCase(host, "localhost")) {
        return refuse(why, "file address on another host");
      }
      rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    if (!percentDecode(rest, path)) return refuse(why, "malformed address");
    return isSafeLocalPath(path, why);
  }
  return refuse(why, "scheme not allowed");
}

bool openWithShell(const std::string& target) {
  std::string why;
  if (!isSafeToOpen(target, &why)) {
    logErrorf("openWithShell: refused to open '%s': %s", target.c_str(), why.c_str());
    return false;
  }
  // Only plain paths get their separators changed; an address is passed on as given. The check
  // above has refused an empty target, so argument[0] exists.
  std::string argument = schemeOf(target).empty() ? systemPath(target) : target;
  if (argument[0] == '-') argument = "./" + argument;  // never read as an option
  if (!platform::spawnDetached({"xdg-open", argument})) {
    logErrorf("openWithShell: cannot start xdg-open for '%s': %s", target.c_str(),
              std::strerror(errno));
    return false;
  }
  return true;
}

}  // namespace korvane
