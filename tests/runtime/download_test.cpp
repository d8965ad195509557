#include "runtime/download.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/support/test_env.h"

namespace {

void clearProxyEnvironment(testenv::ScopedEnv& env) {
  for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                           "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
    env.unset(name);
  }
}

}  // namespace

TEST(DownloadBuffer, CollectsDeliveriesAsText) {
  korvane::DownloadBuffer buffer;
  EXPECT_EQ(buffer.data, nullptr);
  EXPECT_EQ(buffer.size, 0u);
  char first[] = "abc";
  char second[] = "defg";
  EXPECT_EQ(korvane::appendToDownloadBuffer(first, 1, 3, &buffer), 3u);
  EXPECT_EQ(korvane::appendToDownloadBuffer(second, 2, 2, &buffer), 4u);
  ASSERT_EQ(buffer.size, 7u);
  EXPECT_EQ(std::memcmp(buffer.data, "abcdefg", 7), 0);
  EXPECT_EQ(buffer.data[7], '\0');
  EXPECT_EQ(korvane::appendToDownloadBuffer(second, 1, 0, &buffer), 0u);  // nothing to take
  EXPECT_EQ(buffer.size, 7u);
}

TEST(DownloadBuffer, RefusedGrowthLeavesTheBufferAsItWas) {
  korvane::DownloadBuffer buffer;
  buffer.limit = 5;
  char bytes[] = "abcdefgh";
  EXPECT_EQ(korvane::appendToDownloadBuffer(bytes, 1, 3, &buffer), 3u);
  char* before = buffer.data;
  EXPECT_EQ(korvane::appendToDownloadBuffer(bytes + 3, 1, 4, &buffer), 0u);
  EXPECT_EQ(buffer.data, before);
  ASSERT_EQ(buffer.size, 3u);
  EXPECT_STREQ(buffer.data, "abc");
  // A size that overflows when multiplied is refused, not wrapped.
  EXPECT_EQ(korvane::appendToDownloadBuffer(bytes, SIZE_MAX / 2, 4, &buffer), 0u);
  EXPECT_EQ(buffer.size, 3u);
}

TEST(DownloadFileSink, WritesAndReportsShortWrites) {
  testenv::TempDir dir;
  FILE* file = std::fopen((dir / "out").c_str(), "wb");
  ASSERT_NE(file, nullptr);
  char bytes[] = "hello";
  EXPECT_EQ(korvane::writeDownloadToFile(bytes, 1, 5, file), 5u);
  std::fclose(file);
  FILE* readOnly = std::fopen((dir / "out").c_str(), "rb");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_LT(korvane::writeDownloadToFile(bytes, 1, 5, readOnly), 5u);
  std::fclose(readOnly);
}

TEST(Proxy, ChosenFromTheEnvironmentByScheme) {
  testenv::ScopedEnv env;
  clearProxyEnvironment(env);
  EXPECT_EQ(korvane::getSystemProxy(), "");
  EXPECT_EQ(korvane::getNoProxyList(), "");

  env.set("HTTP_PROXY", "http://upper:8080");
  env.set("HTTPS_PROXY", "http://secure-upper:8443");
  env.set("ALL_PROXY", "socks5://all:1080");
  env.set("NO_PROXY", "localhost,.lan");
  EXPECT_EQ(korvane::getSystemProxy("http"), "http://upper:8080");
  EXPECT_EQ(korvane::getSystemProxy("https"), "http://secure-upper:8443");
  EXPECT_EQ(korvane::getSystemProxy(), "http://secure-upper:8443");
  EXPECT_EQ(korvane::getSystemProxy("gopher"), "socks5://all:1080");
  EXPECT_EQ(korvane::getNoProxyList(), "localhost,.lan");

  env.set("http_proxy", "http://lower:3128");
  env.set("https_proxy", "");  // empty counts as unset
  env.set("no_proxy", "example.org");
  EXPECT_EQ(korvane::getSystemProxy("http"), "http://lower:3128");
  EXPECT_EQ(korvane::getSystemProxy("https"), "http://secure-upper:8443");
  EXPECT_EQ(korvane::getNoProxyList(), "example.org");

  env.unset("HTTPS_PROXY");
  EXPECT_EQ(korvane::getSystemProxy("https"), "socks5://all:1080");
}

TEST(Proxy, CredentialsAreMaskedForTheLog) {
  struct Case {
    const char* proxy;
    const char* shown;
  } cases[] = {
      {"http://proxy.lan:3128", "http://proxy.lan:3128"},
      {"proxy.lan:3128", "proxy.lan:3128"},
      {"http://user:secret@proxy.lan:3128", "http://***@proxy.lan:3128"},
      {"http://user@proxy.lan:3128/", "http://***@proxy.lan:3128/"},
      {"user:p@ss@proxy.lan:8080", "***@proxy.lan:8080"},
      {"socks5h://u:p@10.0.0.1:1080", "socks5h://***@10.0.0.1:1080"},
      {"http://proxy.lan/path@x", "http://proxy.lan/path@x"},  // "@" past the host
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvane::maskProxyCredentials(c.proxy), c.shown) << c.proxy;
  }
}
