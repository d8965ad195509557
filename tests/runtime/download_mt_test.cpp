#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "runtime/download.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kLargeSize = size_t(4) << 20;

// A tiny HTTP/1.1 server on 127.0.0.1, one connection at a time:
//   /hello          200 "hello world"
//   /empty          200 with no body
//   /missing        404 "not here"
//   /large          200, kLargeSize bytes sent slowly in 64 KiB chunks
//   /redirect       302 to /hello
//   /redirect-ftp   302 to an ftp address
// Requests in proxy form ("GET http://host/path") are served by path, so the
// server stands in for a proxy as well.
class LocalServer {
 public:
  LocalServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listen_, 8) != 0) {
      ADD_FAILURE() << "cannot listen on 127.0.0.1";
    }
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
  }
  ~LocalServer() {
    stop_.store(true);
    thread_.join();
    ::close(listen_);
  }

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }
  std::vector<std::string> requestLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  void run() {
    while (!stop_.load()) {
      pollfd p{listen_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      serve(client);
      ::close(client);
    }
  }

  void serve(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{client, POLLIN, 0};
      if (::poll(&p, 1, 2000) <= 0) return;
      const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
    const std::string line = request.substr(0, request.find("\r\n"));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(line);
    }
    std::string target = line.substr(line.find(' ') + 1);
    target = target.substr(0, target.find(' '));
    if (target.rfind("http://", 0) == 0) {
      const size_t slash = target.find('/', 7);
      target = slash == std::string::npos ? "/" : target.substr(slash);
    }

    if (target == "/hello") {
      respond(client, "200 OK", "hello world");
    } else if (target == "/empty") {
      respond(client, "200 OK", "");
    } else if (target == "/redirect") {
      respond(client, "302 Found", "", "Location: /hello\r\n");
    } else if (target == "/redirect-ftp") {
      respond(client, "302 Found", "", "Location: ftp://127.0.0.1:1/file\r\n");
    } else if (target == "/large") {
      sendAll(client, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kLargeSize) +
                          "\r\nConnection: close\r\n\r\n");
      const std::string chunk(64 * 1024, 'z');
      for (size_t sent = 0; sent < kLargeSize && !stop_.load(); sent += chunk.size()) {
        if (!sendAll(client, chunk)) return;  // the client went away
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    } else {
      respond(client, "404 Not Found", "not here");
    }
  }

  static void respond(int client, const std::string& status, const std::string& body,
                      const std::string& headers = "") {
    sendAll(client, "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n" + headers + "Connection: close\r\n\r\n" + body);
  }

  static bool sendAll(int client, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      const ssize_t n = ::send(client, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

using testenv::CapturedLog;

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      env.unset(name);
    }
  }
  korvane::DownloadRequest request(const std::string& path) {
    korvane::DownloadRequest r;
    r.url = server.url(path);
    r.userAgent = "Zimble test";
    r.connectTimeoutSeconds = 5;
    r.stallTimeoutSeconds = 10;
    return r;
  }
  std::vector<std::string> filesIn(const testenv::TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  testenv::ScopedEnv env;
  LocalServer server;
};

}  // namespace

TEST_F(Download, IntoMemory) {
  CapturedLog log;
  korvane::DownloadBuffer buffer;
  korvane::DownloadResult result = korvane::downloadToMemory(request("/hello"), buffer);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.httpStatus, 200);
  ASSERT_EQ(buffer.size, 11u);
  EXPECT_STREQ(buffer.data, "hello world");

  result = korvane::downloadToMemory(request("/redirect"), buffer);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_STREQ(buffer.data, "hello world");

  result = korvane::downloadToMemory(request("/empty"), buffer);
  EXPECT_TRUE(result.ok) << result.error;
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.size, 0u);
  EXPECT_EQ(log.text().find("Proxy detected: "), std::string::npos);
}

TEST_F(Download, FailuresAreReportedWithTheCurlCode) {
  CapturedLog log;
  korvane::DownloadBuffer buffer;
  korvane::DownloadResult result = korvane::downloadToMemory(request("/missing"), buffer);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.curlCode, 22);  // an HTTP error status is a failure, not a document
  EXPECT_EQ(result.httpStatus, 404);
  EXPECT_FALSE(result.error.empty());

  result = korvane::downloadToMemory(request("/redirect-ftp"), buffer);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.curlCode, 1);  // only http and https, also when redirected

  korvane::DownloadRequest bad = request("/hello");
  bad.url = "file:///etc/hostname";
  result = korvane::downloadToMemory(bad, buffer);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.curlCode, 1);

  const std::string text = log.text();
  EXPECT_NE(text.find("E:0x"), std::string::npos);
  EXPECT_NE(text.find("CURLCode: 22"), std::string::npos);
}

TEST_F(Download, MemoryLimitEndsTheTransferWithAWriteError) {
  CapturedLog log;
  korvane::DownloadBuffer buffer;
  buffer.limit = 100000;
  const korvane::DownloadResult result = korvane::downloadToMemory(request("/large"), buffer);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.curlCode, 23);
  EXPECT_GT(buffer.size, 0u);  // what arrived before stays
  EXPECT_LE(buffer.size, 100000u);
  EXPECT_EQ(buffer.data[buffer.size], '\0');
}

TEST_F(Download, IntoAFileWithProgress) {
  testenv::TempDir dir;
  const std::string target = dir / "group.zgrp";
  korvane::DownloadRequest r = request("/large");
  int64_t lastReceived = 0, lastTotal = 0;
  bool monotonic = true;
  r.progress = [&](int64_t received, int64_t total) {
    monotonic = monotonic && received >= lastReceived;
    lastReceived = received;
    lastTotal = total;
    return true;
  };
  const korvane::DownloadResult result = korvane::downloadToFile(r, target);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(fs::file_size(target), kLargeSize);
  EXPECT_TRUE(monotonic);
  EXPECT_EQ(lastTotal, int64_t(kLargeSize));
  EXPECT_EQ(lastReceived, int64_t(kLargeSize));
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"group.zgrp"});
}

TEST_F(Download, CancelledOrFailedFileDownloadKeepsTheOldFile) {
  CapturedLog log;
  testenv::TempDir dir;
  const std::string target = dir / "catalog.xml";
  std::ofstream(target) << "previous catalog";

  korvane::DownloadRequest r = request("/large");
  r.progress = [](int64_t received, int64_t) { return received < 256 * 1024; };
  korvane::DownloadResult result = korvane::downloadToFile(r, target);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.curlCode, 42);
  EXPECT_EQ(readText(target), "previous catalog");

  result = korvane::downloadToFile(request("/missing"), target);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(readText(target), "previous catalog");  // the error page is not saved
  EXPECT_EQ(filesIn(dir), std::vector<std::string>{"catalog.xml"});

  result = korvane::downloadToFile(request("/hello"), dir / "no/such/folder/x");
  EXPECT_FALSE(result.ok);
}

TEST_F(Download, ProxyFromTheEnvironmentIsUsedAndLoggedWithoutCredentials) {
  // The local server answers proxy-form requests, so it stands in for the
  // proxy; the address's own host is never contacted.
  const std::string proxy = "http://zimble:s3cret@127.0.0.1:" + std::to_string(server.port());
  env.set("http_proxy", proxy);
  CapturedLog log;
  korvane::DownloadBuffer buffer;
  korvane::DownloadRequest r = request("/hello");
  r.url = "http://catalog.zimble.invalid/hello";
  const korvane::DownloadResult result = korvane::downloadToMemory(r, buffer);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_STREQ(buffer.data, "hello world");
  const std::vector<std::string> lines = server.requestLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "GET http://catalog.zimble.invalid/hello HTTP/1.1");

  const std::string text = log.text();
  EXPECT_NE(text.find("Proxy detected: http://***@127.0.0.1:" + std::to_string(server.port())),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_EQ(text.find("zimble:"), std::string::npos);

  // Hosts on the no-proxy list are fetched directly.
  env.set("NO_PROXY", "127.0.0.1");
  env.set("http_proxy", "http://127.0.0.1:1");  // nothing listens there
  EXPECT_TRUE(korvane::downloadToMemory(request("/hello"), buffer).ok);
}
