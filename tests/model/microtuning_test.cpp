/*
 * Checks the conversion between notes and frequencies with and without a tuning library. A client
 * gets its entry points either by loading a library by name or from a table of functions, here
 * filled by a fake. Where the library is absent, incomplete or has no master, the answers must be
 * those of equal temperament at A = 440 Hz, so these cases share one helper.
 */
#include "model/microtuning.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/test_env.h"

using korvane::MTSESPClient;
using korvane::MTSFunctions;

namespace {

// A stand-in for the tuning library: every note a quarter tone sharp, and
// channel 2 tuned on its own an octave down.
struct FakeLibrary {
  // The state is static because the captureless lambdas below have no object to reach it through.
  // It outlives a test, so reset() has to come first in a test that uses it.
  static inline int registered = 0;
  static inline bool master = true;
  static inline double table[128];
  static inline double channelTwo[128];

  static void reset() {
    registered = 0;
    master = true;
    for (int i = 0; i < 128; ++i) {
      // The added 0.5 is half a semitone: note 69 gets 440 * 2^(0.5/12), about 452.9 Hz.
      table[i] = 440.0 * std::pow(2.0, (i - 69 + 0.5) / 12.0);
      channelTwo[i] = table[i] / 2;
    }
  }
  static MTSFunctions functions() {
    MTSFunctions f;
    f.registerClient = [] { ++registered; };
    f.deregisterClient = [] { --registered; };
    f.hasMaster = [] { return master; };
    f.getTuningTable = []() -> const double* { return table; };
    f.getMultiChannelTuningTable = [](char c) -> const double* {
      return c == 2 ? channelTwo : nullptr;
    };
    f.useMultiChannelTuning = [](char c) { return c == 2; };
    return f;
  }
};

void expectEqualTemperament(const MTSESPClient& client) {
  EXPECT_FALSE(client.hasMaster());
  EXPECT_NEAR(client.noteToFrequency(69, 0), 440.0, 1e-9);
  EXPECT_NEAR(client.noteToFrequency(60, 3), 261.6256, 1e-4);
  EXPECT_NEAR(client.noteToFrequency(0, 0), 8.1757989, 1e-6);
  // The border between notes 69 and 70 lies half a semitone up, near 452.9 Hz, so 452 gives 69 and
  // 454 gives 70. Positive frequencies outside the range end at note 0 or 127; zero, negative and
  // non-finite ones give -1.
  struct Case {
    double hz;
    int note;
  } cases[] = {{440.0, 69}, {452.0, 69}, {454.0, 70}, {261.63, 60}, {1.0, 0},
               {1e6, 127},  {0.0, -1},   {-5.0, -1},  {NAN, -1},    {INFINITY, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hz);
    EXPECT_EQ(client.frequencyToNote(c.hz, 0), c.note);
  }
}

}  // namespace

TEST(MTSESPClient, WithoutTheLibraryAnswersEqualTemperamentQuietly) {
  testenv::CapturedLog log;
  MTSESPClient client("libMTS-not-installed-here.so");
  EXPECT_FALSE(client.libraryLoaded());
  expectEqualTemperament(client);
  EXPECT_EQ(log.text(), "");
}

TEST(MTSESPClient, LibraryWithoutTheEntryPointsCountsAsNone) {
  testenv::CapturedLog log;
  // The C math library can be loaded but lacks the MTS functions, so unlike a missing library this
  // case is reported in the log.
  MTSESPClient client("libm.so.6");
  EXPECT_FALSE(client.libraryLoaded());
  expectEqualTemperament(client);
  EXPECT_NE(log.text().find("E:0x"), std::string::npos);
  EXPECT_NE(log.text().find("MTS_RegisterClient"), std::string::npos);
}

TEST(MTSESPClient, IncompleteEntryPointsCountAsNone) {
  FakeLibrary::reset();
  MTSFunctions f = FakeLibrary::functions();
  // One missing function is enough to refuse the whole set, before a client is registered.
  f.getTuningTable = nullptr;
  testenv::CapturedLog log;
  MTSESPClient client(f);
  EXPECT_EQ(FakeLibrary::registered, 0);
  expectEqualTemperament(client);
  EXPECT_NE(log.text().find("MTS_GetTuningTable"), std::string::npos);
}

TEST(MTSESPClient, FollowsAConnectedMaster) {
  FakeLibrary::reset();
  {
    // The inner scope ends the client before the last check, which needs its destructor to have
    // run.
    MTSESPClient client(FakeLibrary::functions());
    EXPECT_EQ(FakeLibrary::registered, 1);
    EXPECT_TRUE(client.libraryLoaded());
    EXPECT_TRUE(client.hasMaster());
    EXPECT_DOUBLE_EQ(client.noteToFrequency(69, 0), FakeLibrary::table[69]);
    EXPECT_DOUBLE_EQ(client.noteToFrequency(69, 2), FakeLibrary::table[69] / 2);
    EXPECT_DOUBLE_EQ(client.noteToFrequency(69, -1), FakeLibrary::table[69]);
    // Note numbers wrap at 128, so 197 reads entry 69.
    EXPECT_DOUBLE_EQ(client.noteToFrequency(69 + 128, 0), FakeLibrary::table[69]);
    EXPECT_EQ(client.frequencyToNote(FakeLibrary::table[64], 0), 64);
    // Half a semitone is a factor of about 1.029, so 1.02 still rounds to note 64 and 1.04 to 65.
    EXPECT_EQ(client.frequencyToNote(FakeLibrary::table[64] * 1.02, 0), 64);
    EXPECT_EQ(client.frequencyToNote(FakeLibrary::table[64] * 1.04, 0), 65);
    // Channel 2 lies an octave lower, so the same frequency is found 12 notes higher, at 64 + 12 =
    // 76.
    EXPECT_EQ(client.frequencyToNote(FakeLibrary::table[64], 2), 76);

    FakeLibrary::table[10] = NAN;  // a damaged entry falls back to equal temperament
    EXPECT_NEAR(client.noteToFrequency(10, 0), 14.5676, 1e-4);

    // The tables keep their detuned values, so a client that still read them would fail the equal
    // temperament checks.
    FakeLibrary::master = false;  // master gone
    expectEqualTemperament(client);
  }
  EXPECT_EQ(FakeLibrary::registered, 0) << "deregistered on destruction";
}

TEST(MTSESPClient, SingletonIsBuiltOnFirstUse) {
  MTSESPClient::destroy();
  EXPECT_FALSE(MTSESPClient::exists());
  MTSESPClient* client = MTSESPClient::instance();
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(MTSESPClient::instance(), client);
  EXPECT_NEAR(client->noteToFrequency(69, 0), 440.0, 1e-9);
  MTSESPClient::destroy();
  EXPECT_FALSE(MTSESPClient::exists());
}
