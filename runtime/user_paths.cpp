#include "runtime/user_paths.h"

#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/folders.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

namespace {

std::mutex providerMutex;
UserFolderProvider provider;  // guarded by providerMutex; empty: the default list

// Folders the user last chose in the file dialogs for boards and media.
constexpr const char* kChosenFolderKeys[] = {
    Application_zimbleDir, Application_audioDir, Application_midiDir,     Application_pvocDir,
    Application_mediaDir,  Application_zmsdDir,  Application_vstBanksDir,
};

// The text as it may appear in a log line: control bytes become '?', long texts are cut.
std::string printable(const std::string& text) {
  constexpr size_t kMaxShown = 300;
  std::string out = text.substr(0, kMaxShown);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  if (text.size() > kMaxShown) out += "...";
  return out;
}

void refuse(std::string_view who, const char* why, const std::string& path) {
  std::string line(who);
  line += ": refused file path ";
  line += why;
  line += ": ";
  line += printable(path);
  logError(line);
}

// realpath into out; false when the path does not resolve.
bool resolve(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return false;
  out = buffer;
  return true;
}

// Whether path is folder or lies below it (both resolved).
bool within(const std::string& path, const std::string& folder) {
  if (path.compare(0, folder.size(), folder) != 0) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

// The resolved user folders that may be used: existing folders other than the root and other
// than the home folder and its parents.
std::vector<std::string> usableFolders() {
  std::string home;
  if (!resolve(platform::homeDirectory(), home)) home.clear();
  std::vector<std::string> folders;
  for (const std::string& folder : currentUserFolders()) {
    if (folder.empty() || folder[0] != '/') continue;
    std::string real;
    if (!resolve(folder, real) || !isDirectory(real) || real == "/") continue;
    if (!home.empty() && within(home, real)) continue;
    folders.push_back(real);
  }
  return folders;
}

bool insideAny(const std::string& path, const std::vector<std::string>& folders) {
  for (const std::string& folder : folders)
    if (within(path, folder)) return true;
  return false;
}

bool hasDotDot(const std::string& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (path.compare(start, end - start, "..") == 0 && end - start == 2) return true;
    start = end + 1;
  }
  return false;
}

bool isRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Why an existing file, resolved, may not be used; null when it may.
const char* existingFileProblem(const std::string& target,
                                const std::vector<std::string>& folders) {
  if (!insideAny(target, folders)) return "outside the user folders";
  if (!isRegularFile(target)) return "that is not a regular file";
  return nullptr;
}

// Finds where the given path really reads or writes (target), or says why it may not be used.
const char* locate(const std::string& given, UserPathUse use, std::string& target,
                   bool& overwrite) {
  if (given.empty()) return "that is empty";
  if (given.find('\0') != std::string::npos) return "with a NUL byte";
  if (given[0] != '/') return "that is not absolute";
  if (hasDotDot(given)) return "with a \"..\" component";
  const std::vector<std::string> folders = usableFolders();

  if (use == UserPathUse::Read) {
    if (!resolve(given, target)) return "of a missing file";
    return existingFileProblem(target, folders);
  }
  const size_t slash = given.find_last_of('/');
  const std::string leaf = given.substr(slash + 1);
  if (leaf.empty() || leaf == ".") return "without a file name";
  std::string folder;
  if (!resolve(slash == 0 ? std::string("/") : given.substr(0, slash), folder) ||
      !isDirectory(folder)) {
    return "in a missing folder";
  }
  target = folder == "/" ? "/" + leaf : folder + "/" + leaf;
  struct stat info;
  if (::lstat(target.c_str(), &info) != 0) {
    if (errno != ENOENT) return "that cannot be looked at";
    return insideAny(target, folders) ? nullptr : "outside the user folders";
  }
  // An existing name: a link is followed to where it really writes (a dangling one is refused,
  // it could point anywhere once created), and only regular files are written over.
  if (S_ISLNK(info.st_mode) && !resolve(target, target)) return "of a dangling link";
  overwrite = true;
  return existingFileProblem(target, folders);
}

}  // namespace

void setUserFolderProvider(UserFolderProvider newProvider) {
  std::lock_guard<std::mutex> lock(providerMutex);
  provider = std::move(newProvider);
}

std::string programUserFolder() {
  const std::string documents = platform::documentsDirectory();
  return documents.empty() ? std::string() : documents + "/Korvane/Zimble";
}

std::vector<std::string> defaultUserFolders() {
  std::vector<std::string> folders;
  if (std::string own = programUserFolder(); !own.empty()) folders.push_back(std::move(own));
  for (const char* key : kChosenFolderKeys) {
    std::string folder;
    if (readRegistryString(settingsRoot, key, folder) && !folder.empty()) {
      toSystemSlashes(folder, folder);
      folders.push_back(folder);
    }
  }
  return folders;
}

std::vector<std::string> currentUserFolders() {
  UserFolderProvider current;
  {
    std::lock_guard<std::mutex> lock(providerMutex);
    current = provider;
  }
  return current ? current() : defaultUserFolders();
}

bool checkUserFilePath(const std::string& path, UserPathUse use, std::string_view who,
                       std::string& resolved, size_t maxLength) {
  resolved.clear();
  std::string given;
  toSystemSlashes(path, given);
  std::string target;
  bool overwrite = false;
  const char* why = locate(given, use, target, overwrite);
  if (why == nullptr && maxLength != 0 && target.size() > maxLength) why = "that is too long";
  if (why != nullptr) {
    refuse(who, why, given);
    return false;
  }
  if (overwrite) logInfo(std::string(who) + ": writing over " + printable(target));
  resolved = target;
  return true;
}

}  // namespace korvane
