#pragma once
// Tests that need a peer program the machine is expected to have (jackd, Xvfb, xdotool, xclip,
// sox, sndfile-info, csvmidi, ImageMagick, python3 with mido, dbus-daemon, the xdg utilities:
// everything tools/deps installs). On a developer's machine
// a missing peer skips the test; under CI (CI=true) tools/deps has installed every such peer, so
// a peer that is missing or does not start is a broken set-up and fails the test.
//
//   if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "it did not start";
//
// Like GTEST_SKIP it returns from the current function; more text may be streamed after it.
// Skips that are about the machine itself (a processor feature, running as root, a locale)
// stay plain GTEST_SKIP.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace testenv {

// Whether missing peers fail rather than skip: the environment variable CI is "true".
inline bool peersRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::strcmp(ci, "true") == 0;
}

inline ::testing::TestPartResult::Type peerMissingOutcome() {
  return peersRequired() ? ::testing::TestPartResult::kFatalFailure
                         : ::testing::TestPartResult::kSkip;
}

inline std::string peerMissingText(const std::string& what) {
  return peersRequired()
             ? what +
                   " is missing or did not start, although CI expects it (tools/deps installs it)"
             : what + " is missing or did not start; skipped";
}

}  // namespace testenv

#define SKIP_OR_FAIL_WITHOUT_PEER(what)                                                  \
  return GTEST_MESSAGE_AT_(__FILE__, __LINE__, ::testenv::peerMissingText(what).c_str(), \
                           ::testenv::peerMissingOutcome())
