/*
 * Reads single values from the settings file, writes or removes the small text file of rate and
 * block size, and spawns the program. No state is kept between calls: each read builds its own
 * SettingsFile and each file operation asks for the path again. Failures come back as -1, an empty
 * string or false, and startProgram uses that empty string to move on to its second folder
 * setting.
 */
#include "device_library/device_settings.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/folders.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/params_folder.h"

extern char** environ;

namespace korvane::devlib {

namespace {

std::optional<platform::SettingValue> setting(const char* name) {
  platform::SettingsFile file(platform::settingsFolder());
  return file.get(settingsRoot, name);
}

}  // namespace

// A value of another type counts as absent too, so text stored under the name gives -1.
int32_t readSettingInt(const char* name) {
  const auto v = setting(name);
  return v && v->type == platform::SettingValue::Type::Int ? v->number : -1;
}

std::string readSettingString(const char* name) {
  const auto v = setting(name);
  return v && v->type == platform::SettingValue::Type::Text ? v->text : std::string();
}

bool writeParamsFile(int32_t sampleRate, int32_t blockSize) {
  const std::string path = paramsFilePath();
  struct stat st;
  // lstat looks at the entry itself, so a link is judged as a link and not by its target.
  if (::lstat(path.c_str(), &st) == 0) {
    // Only a plain file of this user is replaced; the program checks the same on reading.
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
      logError("params file " + path + " is not a plain file of this user, not written");
      return false;
    }
  }
  // O_NOFOLLOW makes open fail if a link has appeared since the check. The mode given here applies
  // only to a newly created file, hence the fchmod for one that already existed.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    logError("params file " + path + " cannot be written: " + std::strerror(errno));
    return false;
  }
  ::fchmod(fd, 0600);
  char text[64];
  const int n = std::snprintf(text, sizeof text, "rewire\n%d\n%d\n", sampleRate, blockSize);
  const bool written = ::write(fd, text, size_t(n)) == n;
  ::close(fd);
  return written;
}

bool removeParamsFile() {
  const std::string path = paramsFilePath();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

bool startProgram() {
  std::string folder = readSettingString("Application.baseDir_x64");
  if (folder.empty()) folder = readSettingString("Application.baseDir");
  if (folder.empty()) {
    logError("startProgram: no Application.baseDir_x64 or Application.baseDir set");
    return false;
  }
  const std::string path = folder + "/zimble";
  if (::access(path.c_str(), X_OK) != 0) {
    logError("startProgram: " + path + " is not an executable");
    return false;
  }
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  // The host's standard streams are none of the program's: it writes its own log.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  pid_t pid = 0;
  // posix_spawn returns its error code instead of setting errno. Success means a process was
  // created, not that it is ready.
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    logError("startProgram: " + path + " did not start: " + std::strerror(error));
    return false;
  }
  logInfo("startProgram: started " + path + " as process " + std::to_string(pid));
  return true;
}

}  // namespace korvane::devlib
