/*
 * Keeps typed settings in a text file and answers a few machine-wide queries from os-release and
 * proc. A read loads and decodes the whole file into a SettingsTree each time, with no cache and
 * no lock. A write goes through update, which locks the folder, reads the file again, lets the
 * caller edit a copy of the tree and replaces the file only if the copy differs. Escaping and its
 * inverse share one rule for which bytes must be escaped, so encode and decode have to change
 * together. Machine values take a separate path that never touches the settings file.
 */
#include "platform/settings_store.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/folders.h"

namespace platform {

namespace {

constexpr const char* kFileName = "settings.conf";
constexpr const char* kLockName = "settings.lock";
// Starts with the settings file's own name but is longer, so the clean-up by prefix cannot match
// settings.conf or its damaged copies.
constexpr const char* kTempPrefix = "settings.conf.tmp.";
constexpr const char* kFolderName = "KorvaneZimble";
// The trailing space is part of the tag: decode strips exactly this many characters, and what
// follows is the escaped name.
constexpr const char* kIntTag = "int ";
constexpr const char* kTextTag = "text ";

// Folds A to Z only, whatever the locale. Bytes of multi-byte UTF-8 characters pass unchanged, so
// accented letters still compare by exact case.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

// ---- escaping ----------------------------------------------------------------

bool needsEscape(unsigned char c, bool name) {
  // Both the writer and the reader ask this. Adding a byte here makes existing files that hold it
  // raw count as damaged; removing one lets it through unescaped, and a raw newline would split a
  // value over two lines.
  if (c < 0x20 || c == 0x7f || c == '%') return true;
  return name && (c == '=' || c == '[' || c == ']');
}

void appendEscaped(std::string& out, std::string_view text, bool name) {
  static const char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    // Without the cast, bytes from 0x80 up could be negative where char is signed, and would pass
    // the test for control bytes below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (needsEscape(c, name)) {
      out += '%';
      // High half first, then low: a newline (0x0A) gives digits 0 and A, written as %0A.
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;
    }
  }
}

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Undoes appendEscaped; false on a '%' without two hex digits or on a byte
// that must have been escaped.
bool unescape(std::string_view text, bool name, std::string& out) {
  out.clear();
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == '%') {
      // Both digits must lie inside the text. For "%41" at i = 0, i + 2 is 2 and the size is 3, so
      // it is read as 4 * 16 + 1 = 65, the letter A; "%4" fails here.
      if (i + 2 >= text.size()) return false;
      const int hi = hexDigit(text[i + 1]);
      const int lo = hexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out += char(hi * 16 + lo);
      i += 2;
    } else if (needsEscape(static_cast<unsigned char>(ch), name)) {
      return false;
    } else {
      out += ch;
    }
  }
  return true;
}

bool parseInt32(std::string_view text, int32_t& out) {
  if (text.empty() || text[0] == '+') return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  // The whole text must be consumed and fit 32 bits: "12x" stops early and "2147483648" is out of
  // range, so both are refused. from_chars skips no leading blanks, so " 5" is refused too.
  return ec == std::errc() && ptr == end;
}

// ---- files -----------------------------------------------------------------------

std::string errorText(int err) { return std::strerror(err); }

// Reads the whole file; errno-style code in err (ENOENT for an absent file).
bool readWholeFile(const std::string& path, std::string& bytes, std::string* identity, int& err) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    err = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    err = errno;
    ::close(fd);
    return false;
  }
  // Opening a directory read-only succeeds, so it is turned away here with a definite error code.
  if (S_ISDIR(st.st_mode)) {
    err = EISDIR;
    ::close(fd);
    return false;
  }
  // Device, inode, size and modification time together stand for one state of the file. A
  // replacement or an edit normally changes them, which lets a new damage report through.
  if (identity) {
    *identity = std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" +
                std::to_string(st.st_size) + ":" + std::to_string(st.st_mtim.tv_sec) + "." +
                std::to_string(st.st_mtim.tv_nsec);
  }
  char buf[16384];
  // Reads until end of file and does not rely on st_size, because files under /proc commonly
  // report a size of 0.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, size_t(n));
  }
  ::close(fd);
  err = 0;
  return true;
}

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write may accept only part of the data; the loop goes on with the rest.
    data.remove_prefix(size_t(n));
  }
  return true;
}

// Flushes the directory entry, so that a finished rename also survives a power loss. Errors are
// ignored: the new file is already in place by then.
void syncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Holds the exclusive advisory lock of a settings folder while alive.
class FolderLock {
 public:
  explicit FolderLock(const std::string& folder) {
    // The lock sits on its own file because store replaces settings.conf by rename: a lock on the
    // old inode would not hold back a writer that opens the new one. Each FolderLock opens the
    // file itself, and flock belongs to that open description, so threads of one process exclude
    // each other as well.
    fd_ = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    // Blocks until the current holder lets go; a signal only restarts the wait.
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) {
        error_ = errno;
        return;
      }
    }
    locked_ = true;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  bool locked() const { return locked_; }
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  bool locked_ = false;
};

// Temporary files are only made while the lock is held, so any found by the
// lock holder were left by a writer that died.
void removeStaleTemporaries(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const size_t prefixLength = std::strlen(kTempPrefix);
  while (dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, kTempPrefix, prefixLength) == 0) {
      ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
  }
  ::closedir(dir);
}

// Guards folderOverride, which any thread may read through settingsFolder. An empty override means
// none is set.
std::mutex folderOverrideMutex;
std::string folderOverride;

std::string environment(const char* name) {
  const char* v = std::getenv(name);
  // Unset and set-but-empty variables look the same to callers.
  return v ? std::string(v) : std::string();
}

// ---- machine values -----------------------------------------------------------

std::string trimLineEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Value of a shell-style assignment right-hand side as os-release writes it.
std::string unquoteShellValue(std::string_view v) {
  std::string out;
  if (!v.empty() && (v[0] == '"' || v[0] == '\'')) {
    const char quote = v[0];
    for (size_t i = 1; i < v.size(); ++i) {
      const char c = v[i];
      // The value ends at the closing quote and anything after it is dropped. Without a closing
      // quote it runs to the end of the line.
      if (c == quote) break;
      // Only double quotes give the backslash a meaning, and only before these four characters: \$
      // becomes $, while \n stays as two characters. In single quotes every backslash is literal.
      if (quote == '"' && c == '\\' && i + 1 < v.size()) {
        const char n = v[i + 1];
        if (n == '"' || n == '\\' || n == '$' || n == '`') {
          out += n;
          ++i;
          continue;
        }
      }
      out += c;
    }
    return out;
  }
  out.assign(v);
  return trimLineEnd(out);
}

bool readOsRelease(const MachineValueSources& sources, std::map<std::string, std::string>& out) {
  // The first file that can be read wins outright, even if it lacks a field; later paths are not
  // merged in.
  for (const std::string& path : sources.osReleasePaths) {
    std::string bytes;
    int err = 0;
    if (!readWholeFile(path, bytes, nullptr, err)) continue;
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = bytes.find('\n', pos);
      if (end == std::string::npos) end = bytes.size();
      std::string_view line(bytes.data() + pos, end - pos);
      pos = end + 1;
      if (line.empty() || line[0] == '#') continue;
      const size_t eq = line.find('=');
      if (eq == std::string_view::npos || eq == 0) continue;
      // A name assigned twice keeps its last value.
      out[std::string(line.substr(0, eq))] = unquoteShellValue(line.substr(eq + 1));
    }
    return true;
  }
  return false;
}

std::optional<std::string> readProcText(const MachineValueSources& sources, const char* relative) {
  std::string bytes;
  int err = 0;
  if (!readWholeFile(sources.procRoot + "/" + relative, bytes, nullptr, err)) return std::nullopt;
  bytes = trimLineEnd(bytes);
  // A file that is empty after trimming counts as missing, so callers never get an empty text.
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

std::optional<SettingValue> osVersionValue(std::string_view name,
                                           const MachineValueSources& sources) {
  if (equalsIgnoringCase(name, "ProductName") || equalsIgnoringCase(name, "DisplayVersion")) {
    std::map<std::string, std::string> osRelease;
    if (!readOsRelease(sources, osRelease)) return std::nullopt;
    const auto field = [&](const char* key) -> std::string {
      auto it = osRelease.find(key);
      return it == osRelease.end() ? std::string() : it->second;
    };
    if (equalsIgnoringCase(name, "ProductName")) {
      const std::string product = field("NAME");
      // The "Linux" default covers a readable os-release without a NAME. If no os-release could be
      // read, the value is missing instead.
      return SettingValue::ofText(product.empty() ? "Linux" : product);
    }
    // An empty field is passed over like an absent one, so VERSION_ID="" falls through to VERSION.
    for (const char* key : {"VERSION_ID", "VERSION", "BUILD_ID"}) {
      const std::string v = field(key);
      if (!v.empty()) return SettingValue::ofText(v);
    }
    return std::nullopt;
  }
  const auto release = readProcText(sources, "sys/kernel/osrelease");
  if (equalsIgnoringCase(name, "CurrentBuild")) {
    if (!release) return std::nullopt;
    return SettingValue::ofText(*release);
  }
  if (equalsIgnoringCase(name, "BuildLabEx")) {
    const auto version = readProcText(sources, "sys/kernel/version");
    if (!release || !version) return std::nullopt;
    return SettingValue::ofText(*release + " " + *version);
  }
  return std::nullopt;
}

std::optional<SettingValue> processorSpeedValue(const MachineValueSources& sources) {
  std::string bytes;
  int err = 0;
  if (!readWholeFile(sources.procRoot + "/cpuinfo", bytes, nullptr, err)) return std::nullopt;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string::npos) end = bytes.size();
    const std::string line = bytes.substr(pos, end - pos);
    pos = end + 1;
    // Takes the first matching line, which is one processor's current figure; if that line is
    // malformed the value is missing and later ones are not tried.
    if (line.rfind("cpu MHz", 0) != 0) continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return std::nullopt;
    char* parsedEnd = nullptr;
    const double mhz = std::strtod(line.c_str() + colon + 1, &parsedEnd);
    // No digits parsed, NaN, infinity and negative numbers are refused. The upper bound keeps the
    // rounded result inside int32_t. A line reading 2399.998 yields 2400.
    if (parsedEnd == line.c_str() + colon + 1 || !std::isfinite(mhz) || mhz < 0 || mhz > 1e9) {
      return std::nullopt;
    }
    return SettingValue::ofInt(int32_t(std::lround(mhz)));
  }
  return std::nullopt;
}

}  // namespace

// ---- tree ---------------------------------------------------------------------------

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  // Must agree with equalsIgnoringCase on which names are equal, since the maps are searched with
  // one and parents matched with the other. Where one text is a prefix of the other, the shorter
  // sorts first.
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(lowerAscii(a[i]));
    const auto cb = static_cast<unsigned char>(lowerAscii(b[i]));
    if (ca != cb) return ca < cb;
  }
  return a.size() < b.size();
}

std::string SettingsTree::normalizeKeyPath(std::string_view keyPath) {
  std::string out;
  out.reserve(keyPath.size());
  for (char c : keyPath) {
    // Drops a separator at the start or after another one. A\\\B keeps the first of its three and
    // becomes A\B. A trailing one is kept here and removed after the loop.
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

const SettingValue* SettingsTree::find(std::string_view keyPath, std::string_view name) const {
  const Values* v = values(keyPath);
  if (!v) return nullptr;
  auto it = v->find(name);
  // Points into the tree, so it must not be used after the value is erased or the tree is
  // replaced.
  return it == v->end() ? nullptr : &it->second;
}

const SettingsTree::Values* SettingsTree::values(std::string_view keyPath) const {
  auto it = keys_.find(normalizeKeyPath(keyPath));
  return it == keys_.end() ? nullptr : &it->second;
}

bool SettingsTree::hasKey(std::string_view keyPath) const {
  const std::string path = normalizeKeyPath(keyPath);
  // The empty path is the root and exists even in an empty tree.
  if (path.empty() || keys_.count(path)) return true;
  // Parents need not have entries of their own, so every key is tried as a descendant. The
  // separator test keeps "Soft" from matching "Software\X". Children need not follow their parent
  // directly in map order: "A B" sorts between "A" and "A\B", as a space is lower than a
  // backslash.
  for (const auto& [key, values] : keys_) {
    if (key.size() > path.size() && key[path.size()] == '\\' &&
        equalsIgnoringCase(std::string_view(key).substr(0, path.size()), path)) {
      return true;
    }
  }
  return false;
}

// operator[] adds an empty entry if there is none and leaves existing values alone.
void SettingsTree::createKey(std::string_view keyPath) { keys_[normalizeKeyPath(keyPath)]; }

void SettingsTree::set(std::string_view keyPath, std::string_view name, SettingValue value) {
  Values& v = keys_[normalizeKeyPath(keyPath)];
  auto it = v.find(name);
  if (it == v.end()) {
    v.emplace(std::string(name), std::move(value));
  } else {
    it->second = std::move(value);  // keeps the name's first spelling
  }
}

bool SettingsTree::erase(std::string_view keyPath, std::string_view name) {
  auto key = keys_.find(normalizeKeyPath(keyPath));
  if (key == keys_.end()) return false;
  auto it = key->second.find(name);
  if (it == key->second.end()) return false;
  // The key stays even when its last value goes, so hasKey still finds it and encode still writes
  // its line.
  key->second.erase(it);
  return true;
}

std::string SettingsTree::encode() const {
  std::string out = "# KorvaneZimble settings\n";
  // Written in map order, so equal trees give identical text. Only what the tree holds is written:
  // comments added to the file by hand are gone after the next store.
  for (const auto& [key, values] : keys_) {
    out += '[';
    // Backslashes are not escaped, so the path stays readable in the file. A ']' inside the path
    // is, which leaves the last one on the line as the closing bracket.
    appendEscaped(out, key, true);
    out += "]\n";
    for (const auto& [name, value] : values) {
      out += value.type == SettingValue::Type::Int ? kIntTag : kTextTag;
      appendEscaped(out, name, true);
      out += '=';
      if (value.type == SettingValue::Type::Int) {
        out += std::to_string(value.number);
      } else {
        appendEscaped(out, value.text, false);
      }
      out += '\n';
    }
  }
  return out;
}

SettingsTree SettingsTree::decode(std::string_view text, Damage* damage) {
  SettingsTree tree;
  Damage found;
  const auto fail = [&](size_t line, const char* reason) {
    // Every bad line is counted, but only the first one's number and reason are kept for the
    // report.
    if (found.lines++ == 0) {
      found.firstLine = line;
      found.firstReason = reason;
    }
  };
  // Stays valid while more keys are added, because std::map does not move its elements on
  // insertion.
  Values* current = nullptr;
  bool keyLost = false;  // the last key-path line could not be read
  std::string name, value;
  size_t lineNumber = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNumber;
    // A carriage return that belongs to a text is stored as %0D, so a raw one at the line end can
    // only be part of the line ending.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited elsewhere
    if (line.empty() || line[0] == '#') continue;

    if (line[0] == '[') {
      if (line.size() < 2 || line.back() != ']' ||
          !unescape(line.substr(1, line.size() - 2), true, name)) {
        fail(lineNumber, "unreadable key path");
        // Forgetting the previous key stops the values below from landing in it. They count as
        // damaged until the next readable key-path line.
        current = nullptr;
        keyLost = true;
        continue;
      }
      // A key path that appears twice continues the same entry. If a value name repeats too, the
      // later value wins.
      current = &tree.keys_[normalizeKeyPath(name)];
      keyLost = false;
      continue;
    }

    SettingValue::Type type;
    std::string_view rest;
    if (line.starts_with(kIntTag)) {
      type = SettingValue::Type::Int;
      rest = line.substr(std::strlen(kIntTag));
    } else if (line.starts_with(kTextTag)) {
      type = SettingValue::Type::Text;
      rest = line.substr(std::strlen(kTextTag));
    } else {
      fail(lineNumber, "unknown line");
      continue;
    }
    if (!current) {
      fail(lineNumber, keyLost ? "value under an unreadable key path" : "value outside a key path");
      continue;
    }
    // The first '=' is the separator, since one inside a name is escaped. Texts may hold it raw:
    // "text a=b=c" gives the name a and the text b=c.
    const size_t eq = rest.find('=');
    if (eq == std::string_view::npos) {
      fail(lineNumber, "value without '='");
      continue;
    }
    if (!unescape(rest.substr(0, eq), true, name)) {
      fail(lineNumber, "unreadable value name");
      continue;
    }
    SettingValue v;
    v.type = type;
    if (type == SettingValue::Type::Int) {
      if (!parseInt32(rest.substr(eq + 1), v.number)) {
        fail(lineNumber, "unreadable integer");
        continue;
      }
    } else if (!unescape(rest.substr(eq + 1), false, v.text)) {
      fail(lineNumber, "unreadable text");
      continue;
    }
    (*current)[name] = std::move(v);
  }
  if (damage) *damage = std::move(found);
  return tree;
}

// ---- folder -------------------------------------------------------------------------

std::string settingsFolder() {
  {
    std::lock_guard<std::mutex> lock(folderOverrideMutex);
    if (!folderOverride.empty()) return folderOverride;
  }
  const std::string dir = environment("ZIMBLE_CONFIG_DIR");
  // Used as the complete folder, with no application subfolder added, unlike the configuration
  // directory below.
  if (!dir.empty()) return dir;
  return configDirectory() + "/" + kFolderName;
}

void setSettingsFolder(std::string folder) {
  std::lock_guard<std::mutex> lock(folderOverrideMutex);
  folderOverride = std::move(folder);
}

// ---- file ---------------------------------------------------------------------------

SettingsFile::SettingsFile(std::string folder, ErrorSink onError)
    : folder_(std::move(folder)), onError_(std::move(onError)) {}

std::string SettingsFile::path() const { return folder_ + "/" + kFileName; }

void SettingsFile::report(const std::string& text) const {
  if (onError_) onError_(text);
}

void SettingsFile::reportOnce(const std::string& stateKey, const std::string& text) const {
  {
    // The mutex is released before the sink runs, so a sink may itself read settings without
    // deadlocking here. Only the latest state is remembered, so a different problem in between
    // lets an earlier one be reported again.
    std::lock_guard<std::mutex> lock(reportMutex_);
    if (lastReported_ == stateKey) return;
    lastReported_ = stateKey;
  }
  report(text);
}

SettingsFile::LoadResult SettingsFile::loadBytes(SettingsTree& out, std::string& bytes) const {
  out = SettingsTree();
  std::string identity;
  int err = 0;
  if (!readWholeFile(path(), bytes, &identity, err)) {
    bytes.clear();
    // A missing file, or a path component that is not a folder, means nothing is stored yet: the
    // result is an empty tree and no report.
    if (err == ENOENT || err == ENOTDIR) return LoadResult::Ok;
    reportOnce("unreadable:" + std::to_string(err),
               "Settings file " + path() + " cannot be read: " + errorText(err));
    return LoadResult::Unreadable;
  }
  SettingsTree::Damage damage;
  out = SettingsTree::decode(bytes, &damage);
  if (damage.lines == 0) return LoadResult::Ok;
  reportOnce("damaged:" + identity, "Settings file " + path() + " is damaged: line " +
                                        std::to_string(damage.firstLine) + ": " +
                                        damage.firstReason + " (" + std::to_string(damage.lines) +
                                        " line(s) cannot be read); the other values are used");
  return LoadResult::Damaged;
}

bool SettingsFile::load(SettingsTree& out) const {
  std::string bytes;
  // Damage still counts as success, as the readable values are in out.
  return loadBytes(out, bytes) != LoadResult::Unreadable;
}

std::optional<SettingValue> SettingsFile::get(std::string_view keyPath,
                                              std::string_view name) const {
  SettingsTree tree;
  if (!load(tree)) return std::nullopt;
  const SettingValue* v = tree.find(keyPath, name);
  if (!v) return std::nullopt;
  return *v;
}

bool SettingsFile::keepDamagedCopy(const std::string& bytes) const {
  // Tries settings.conf.damaged, then .damaged.2 up to .damaged.999. O_EXCL makes creation fail on
  // an existing name, so no earlier copy is overwritten.
  for (int n = 1; n < 1000; ++n) {
    const std::string copy = path() + ".damaged" + (n == 1 ? "" : "." + std::to_string(n));
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      report("Settings file " + path() + " is damaged and no copy can be kept as " + copy + ": " +
             errorText(errno) + "; it is left as it is");
      return false;
    }
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // Saved at once, because close and unlink may change errno before it is reported.
    const int err = errno;
    ::close(fd);
    if (!ok) {
      ::unlink(copy.c_str());
      report("Settings file " + path() + " is damaged and no copy can be kept as " + copy + ": " +
             errorText(err) + "; it is left as it is");
      return false;
    }
    report("Settings file " + path() + " was damaged; a copy is kept as " + copy);
    return true;
  }
  report("Settings file " + path() + " is damaged and too many copies exist; it is left as it is");
  return false;
}

bool SettingsFile::store(const SettingsTree& tree) const {
  const std::string text = tree.encode();
  std::string temp = folder_ + "/" + kTempPrefix + "XXXXXX";
  // Replaces the X characters in temp with the name it chose, so temp afterwards names the real
  // file. It lies in the settings folder because rename is atomic only within one file system.
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    report("Settings file " + path() + " cannot be written: " + errorText(errno));
    return false;
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the new name
  // pointing at an empty or partial file.
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  int err = errno;
  // close can report a late write error, which also cancels the replacement. An earlier error is
  // kept in preference to this one.
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(temp.c_str(), path().c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    report("Settings file " + path() + " cannot be written: " + errorText(err));
    return false;
  }
  syncFolder(folder_);
  return true;
}

bool SettingsFile::update(const std::function<void(SettingsTree&)>& change) {
  if (!makeDirectories(folder_, 0700)) {
    report("Settings folder " + folder_ + " cannot be created: " + errorText(errno));
    return false;
  }
  // Held until update returns, so the read, the edit and the store form one step for other
  // writers. change therefore must not call update on the same folder: the inner lock would wait
  // for this one for ever.
  FolderLock lock(folder_);
  if (!lock.locked()) {
    // Without the lock a concurrent writer may be lost, which is still better
    // than losing this change.
    report("Settings file " + path() + " cannot be locked: " + errorText(lock.error()));
  } else {
    // Only with the lock held; otherwise this could delete the temporary file of a writer still at
    // work.
    removeStaleTemporaries(folder_);
  }
  SettingsTree tree;
  std::string bytes;
  const LoadResult loaded = loadBytes(tree, bytes);
  // Stops before change runs: storing from the empty tree would wipe values that are merely
  // unreadable at present.
  if (loaded == LoadResult::Unreadable) return false;
  SettingsTree changed = tree;
  change(changed);
  // Nothing is written when nothing differs, so a damaged file also stays as it is without a copy.
  // Setting "dsp.buffersize" to 256 where "DSP.bufferSize" is already 256 is no change, because
  // set keeps the first spelling.
  if (changed == tree) return true;
  // The copy comes before the store, since the rename would discard the lines that could not be
  // decoded.
  if (loaded == LoadResult::Damaged && !keepDamagedCopy(bytes)) return false;
  return store(changed);
}

// ---- machine values ----------------------------------------------------------------

std::optional<SettingValue> readMachineValue(std::string_view keyPath, std::string_view name,
                                             const MachineValueSources& sources) {
  // Normalising first lets callers pass extra separators, just as they can for stored settings.
  const std::string key = SettingsTree::normalizeKeyPath(keyPath);
  if (equalsIgnoringCase(key, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) {
    return osVersionValue(name, sources);
  }
  if (equalsIgnoringCase(key, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0") &&
      equalsIgnoringCase(name, "~MHz")) {
    return processorSpeedValue(sources);
  }
  return std::nullopt;
}

}  // namespace platform
