#pragma once
// What the program's downloads share: the proxy from the environment, the
// two libcurl sinks (memory and open file), and blocking transfers over
// libcurl's easy interface into memory or into a file.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace korvane {

// Bytes received into memory: data holds size bytes and one NUL after them,
// so it reads as text; null until the first bytes arrive.
struct DownloadBuffer {
  // Refuses growth beyond this many bytes (a runaway server cannot use up
  // the memory); the transfer then ends with libcurl's write error.
  static constexpr size_t kDefaultLimit = size_t(256) << 20;

  char* data = nullptr;
  size_t size = 0;
  size_t limit = kDefaultLimit;

  DownloadBuffer() = default;
  DownloadBuffer(const DownloadBuffer&) = delete;
  DownloadBuffer& operator=(const DownloadBuffer&) = delete;
  ~DownloadBuffer();
};

// The proxy for addresses of the given scheme from the environment:
// https_proxy / HTTPS_PROXY for "https", http_proxy / HTTP_PROXY for
// "http", then all_proxy / ALL_PROXY; lower case first. Empty when none is
// set.
std::string getSystemProxy(const std::string& scheme = "https");

// The no_proxy / NO_PROXY list, empty when unset.
std::string getNoProxyList();

// proxy with any user name and password replaced by "***", for logging:
// "http://user:secret@host:3128" gives "http://***@host:3128".
std::string maskProxyCredentials(const std::string& proxy);

// libcurl write callback of the memory sink; userdata is a DownloadBuffer.
// Returns size * count, or 0 when the buffer cannot grow (left unchanged).
size_t appendToDownloadBuffer(char* bytes, size_t size, size_t count, void* userdata);

// libcurl write callback of the file sink; userdata is an open FILE*.
// Returns the number of items written.
size_t writeDownloadToFile(char* bytes, size_t size, size_t count, void* userdata);

struct DownloadRequest {
  std::string url;
  std::string userAgent;
  // Called during the transfer with the bytes received so far and the total
  // (0 while unknown); returning false cancels the transfer.
  std::function<bool(int64_t received, int64_t total)> progress;
  long connectTimeoutSeconds = 30;
  // The transfer ends when less than one byte a second arrives for this
  // long, so a stalled server cannot hold the caller forever.
  long stallTimeoutSeconds = 60;
  // A file of certificate authorities to trust in place of the system's; empty: the system's.
  std::string caFile;
};

struct DownloadResult {
  bool ok = false;
  int curlCode = 0;     // CURLcode of the transfer
  long httpStatus = 0;  // the last response's status, 0 when none came
  std::string error;    // libcurl's error text when not ok
};

// Fetches request.url into buffer (emptied first). Only http and https are
// allowed, also for redirects; an HTTP status of 400 or above fails the
// transfer. A proxy from the environment is used and logged once per call as
// "Proxy detected: " with its credentials masked. Failures write an error
// line with "CURLCode: " and the code.
DownloadResult downloadToMemory(const DownloadRequest& request, DownloadBuffer& buffer);

// Fetches request.url into the file at path. The bytes go to a temporary
// file beside it, moved into place only when the whole transfer succeeded;
// a failed or cancelled download leaves path as it was.
DownloadResult downloadToFile(const DownloadRequest& request, const std::string& path);

}  // namespace korvane
