#pragma once
// Window tests with real MIDI on the suite's private JACK server (dummy back end) and the
// devices' peer client: the server started and stopped with the suite, and a set-up that goes on
// only with the server up (the derived set-ups start the peer, and fail when it does not start).
// Derived set-ups go on when this one neither skipped nor failed.

#include <gtest/gtest.h>

#include <string>

#include "tests/devices/jack_midi_support.h"
#include "tests/devices/jack_support.h"
#include "tests/support/expected_peer.h"

namespace apptest {

template <class Base>
class JackPeerWindowFixture : public Base {
 protected:
  static void SetUpTestSuite() { jack.start(); }
  static void TearDownTestSuite() { jack.stop(); }
  void SetUp() override {
    if (!jack.up()) SKIP_OR_FAIL_WITHOUT_PEER("jackd") << "no JACK MIDI to test";
    Base::SetUp();
  }
  // The set-up went as far as the derived part.
  bool ready() const { return !this->IsSkipped() && !this->HasFatalFailure(); }

  static inline korvane::testing::JackMIDISuiteServer jack;
};

}  // namespace apptest
