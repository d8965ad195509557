#include "app/params_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <sstream>

#include "platform/folders.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/strings.h"

namespace korvane {

namespace {

int64_t timeOf(const struct stat& st) {
  return int64_t(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
}

}  // namespace

int parseParamsLine(const std::string& line) {
  size_t i = 0;
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) {
    negative = line[i] == '-';
    ++i;
  }
  long long value = 0;
  bool overflow = false;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + (line[i] - '0');
    if (value > static_cast<long long>(INT_MAX)) {
      overflow = true;
      break;
    }
  }
  if (negative) value = -value;
  if (overflow || value >= INT_MAX || value <= INT_MIN) return -1;
  return static_cast<int>(value);
}

ParamsFileResult readParamsFile(const std::string& path) {
  ParamsFileResult result;
  logInfo("looking for: " + path + " ... ");
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) {
      // Something is there that may not be opened (a link, no permission).
      result.found = true;
      logError("params file " + path + " is not a plain file of this user, ignored");
    } else {
      logInfo("NOT found, running as ReWire Mixer!");
    }
    return result;
  }
  result.found = true;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    logError("params file " + path +
             " is not a plain file owned by this user and closed to others, ignored");
    return result;
  }
  logInfo("found!");
  result.trusted = true;
  result.modificationTime = timeOf(st);
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, size_t(n));
    if (text.size() > 4096) break;  // three short lines; the rest is noise
  }
  ::close(fd);
  std::istringstream in(text);
  std::string line;
  if (readLine(in, line) && line == "rewire") {
    logInfo("Starting in ReWire device mode");
    result.deviceMode = true;
  }
  if (readLine(in, line)) {
    result.hasSampleRate = true;
    result.sampleRate = parseParamsLine(line);
    if (result.sampleRate != -1) {
      logInfo("param line sampling rate: " + std::to_string(result.sampleRate));
    }
  }
  if (readLine(in, line)) {
    result.hasBlockSize = true;
    result.blockSize = parseParamsLine(line);
    if (result.blockSize != -1) {
      logInfo("param line buffersize: " + std::to_string(result.blockSize));
    }
  }
  return result;
}

bool removeParamsFile() {
  const std::string path = paramsFilePath();
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return ::unlink(path.c_str()) == 0;
}

}  // namespace korvane
