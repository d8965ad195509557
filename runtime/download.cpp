#include "runtime/download.h"

#include <curl/curl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/folders.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {
namespace {

std::string environment(const char* lower, const char* upper) {
  const char* value = std::getenv(lower);
  if (value == nullptr || value[0] == '\0') value = std::getenv(upper);
  return value != nullptr ? std::string(value) : std::string();
}

void initialiseCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

int progressTrampoline(void* clientp, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  const auto* request = static_cast<const DownloadRequest*>(clientp);
  return request->progress(int64_t(now), int64_t(total)) ? 0 : 1;
}

std::string schemeOfUrl(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos) return std::string();
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) {
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return scheme;
}

DownloadResult failed(const DownloadRequest& request, int code, std::string error) {
  DownloadResult result;
  result.curlCode = code;
  result.error = std::move(error);
  logErrorf("Download of %s failed, CURLCode: %d %s", maskProxyCredentials(request.url).c_str(),
            code, result.error.c_str());
  return result;
}

// Runs one transfer with the given sink; the handle is set up as every
// download of the program needs it.
DownloadResult perform(const DownloadRequest& request, curl_write_callback sink, void* sinkData) {
  initialiseCurl();
  DownloadResult result;
  CURL* curl = curl_easy_init();
  if (curl == nullptr) return failed(request, CURLE_FAILED_INIT, "curl_easy_init failed");
  char errorBuffer[CURL_ERROR_SIZE];
  errorBuffer[0] = '\0';
  curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
  if (!request.userAgent.empty())
    curl_easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, sink);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, sinkData);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, request.connectTimeoutSeconds);
  if (!request.caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, request.caFile.c_str());
  if (request.stallTimeoutSeconds > 0) {
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, request.stallTimeoutSeconds);
  }
  if (request.progress) {
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressTrampoline);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  }
  const std::string proxy = getSystemProxy(schemeOfUrl(request.url));
  if (!proxy.empty()) {
    logInfo("Proxy detected: " + maskProxyCredentials(proxy));
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  }
  // Always set, so upper-case NO_PROXY counts as well as lower case.
  const std::string noProxy = getNoProxyList();
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());

  const CURLcode code = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.httpStatus);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    const long status = result.httpStatus;
    result =
        failed(request, int(code), errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    result.httpStatus = status;
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace

DownloadBuffer::~DownloadBuffer() { std::free(data); }

std::string getSystemProxy(const std::string& scheme) {
  std::string proxy;
  if (scheme == "https") {
    proxy = environment("https_proxy", "HTTPS_PROXY");
  } else if (scheme == "http") {
    proxy = environment("http_proxy", "HTTP_PROXY");
  }
  if (proxy.empty()) proxy = environment("all_proxy", "ALL_PROXY");
  return proxy;
}

std::string getNoProxyList() { return environment("no_proxy", "NO_PROXY"); }

std::string maskProxyCredentials(const std::string& proxy) {
  const size_t schemeEnd = proxy.find("://");
  const size_t hostStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const size_t hostEnd = proxy.find_first_of("/?#", hostStart);
  const std::string authority = proxy.substr(
      hostStart, hostEnd == std::string::npos ? std::string::npos : hostEnd - hostStart);
  const size_t at = authority.rfind('@');
  if (at == std::string::npos) return proxy;
  return proxy.substr(0, hostStart) + "***" + proxy.substr(hostStart + at);
}

size_t appendToDownloadBuffer(char* bytes, size_t size, size_t count, void* userdata) {
  auto* buffer = static_cast<DownloadBuffer*>(userdata);
  if (count != 0 && size > SIZE_MAX / count) return 0;
  const size_t total = size * count;
  if (total == 0) return 0;
  if (total > buffer->limit || buffer->size > buffer->limit - total) return 0;
  char* grown = static_cast<char*>(std::realloc(buffer->data, buffer->size + total + 1));
  if (grown == nullptr) return 0;
  std::memcpy(grown + buffer->size, bytes, total);
  buffer->data = grown;
  buffer->size += total;
  buffer->data[buffer->size] = '\0';
  return total;
}

size_t writeDownloadToFile(char* bytes, size_t size, size_t count, void* userdata) {
  return std::fwrite(bytes, size, count, static_cast<FILE*>(userdata));
}

DownloadResult downloadToMemory(const DownloadRequest& request, DownloadBuffer& buffer) {
  std::free(buffer.data);
  buffer.data = nullptr;
  buffer.size = 0;
  return perform(request, appendToDownloadBuffer, &buffer);
}

DownloadResult downloadToFile(const DownloadRequest& request, const std::string& path) {
  std::string target;
  toSystemPath(path, target);
  std::string folder;
  fileDirectoryOf(folder, target);
  if (folder.empty()) folder = "/";
  std::string partial;
  const int fd = platform::createUniqueFile(folder, ".zimdownload-", "", partial);
  FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (file == nullptr) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    if (!partial.empty()) ::unlink(partial.c_str());
    return failed(request, CURLE_WRITE_ERROR, "cannot create a file in " + folder + ": " + reason);
  }
  ::fchmod(fd, 0644);  // an ordinary document, not the private 0600 of a temporary file
  DownloadResult result = perform(request, writeDownloadToFile, file);
  const bool closed = std::fclose(file) == 0;
  if (result.ok && !closed) {
    result =
        failed(request, CURLE_WRITE_ERROR, "cannot write " + target + ": " + std::strerror(errno));
  }
  if (result.ok && ::rename(partial.c_str(), target.c_str()) != 0) {
    result = failed(request, CURLE_WRITE_ERROR,
                    "cannot move the download to " + target + ": " + std::strerror(errno));
  }
  ::unlink(partial.c_str());  // gone after a rename; removes a failed download
  return result;
}

}  // namespace korvane
