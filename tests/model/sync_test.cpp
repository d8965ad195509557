/*
 * Checks the transport record, which carries position, tempo, bar and loop state, and the path by
 * which sources hand it to listeners. The record tests fill a TransportInfo by hand, run validate
 * or log on it and compare return code, derived fields and log text. The source tests link
 * listeners to sources, call notifyListeners and compare the addresses that listeners end up
 * holding, because a listener points at a record instead of copying it. Several of them destroy
 * one end of a link first and check that the other end has let go. The manager tests cover
 * registration, the separate list of selectable sources, and ticking.
 */
#include "model/sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "support/sync_modules.h"

using korvane::SyncListener;
using korvane::SyncSource;
using korvane::SyncSourceListener;
using korvane::SyncSourceManager;
using korvane::TransportInfo;

namespace {

// Only these three fields differ from a fresh record. The playing flag matters because validate
// refuses impossible values with a code only while it is set.
TransportInfo playingAt(double ppq, double barStart) {
  TransportInfo t;
  t.playing = 1;
  t.ppqPos = ppq;
  t.barStartPpq = barStart;
  return t;
}

// A module that makes its own transport.
class ClockLike : public SyncListener, public SyncSource {
 public:
  // The object is both ends of the link: as a source it names itself as owner, and as a listener
  // it names itself as own source. Code that holds either side can therefore find the other.
  ClockLike() {
    setOwner(this);
    setOwnSyncSource(this);
  }
  // The position moves before the record is passed on, so the number of notifications can be read
  // back from ppqPos: two calls on a new object leave 2.0.
  void notifyListeners() override {
    transport_.ppqPos += 1.0;
    SyncSource::notifyListeners();
  }
};

// Stores ids as text instead of pointers, so a whole sequence such as "+4", "+5", "-4" can be
// compared in one step.
struct RecordingWindow : SyncSourceListener {
  std::vector<std::string> calls;
  void sourceAdded(SyncSource* s) override { calls.push_back("+" + std::to_string(s->getId())); }
  void sourceRemoved(SyncSource* s) override { calls.push_back("-" + std::to_string(s->getId())); }
};

}  // namespace

TEST(TransportInfo, ResetGivesTheDefaults) {
  TransportInfo t;
  // Filling the record with a pattern first makes a field that reset skips show up as garbage. On
  // a newly built record the constructor's values could hide it.
  std::memset(static_cast<void*>(&t), 0xAB, sizeof t);
  t.reset();
  EXPECT_EQ(t.samplePos, 0.0);
  EXPECT_EQ(t.sampleRate, 0.0);
  EXPECT_EQ(t.tempo, 120.0);
  EXPECT_EQ(t.timeSigNumerator, 4);
  EXPECT_EQ(t.timeSigDenominator, 4);
  EXPECT_EQ(t.playing, 0);
  EXPECT_EQ(t.samplesToNextBar, 9999999);
  EXPECT_EQ(t.barLength, 4.0);
  EXPECT_EQ(t.lastLoggedPpq, -1.0);
  for (uint8_t b : t.reserved120) EXPECT_EQ(b, 0);
  EXPECT_EQ(t.reserved85, 0);
}

TEST(TransportInfo, BytesSitAtTheBridgeOffsets) {
  TransportInfo t;
  t.tempo = 97.5;
  t.timeSigNumerator = 7;
  t.playing = 1;
  t.blockSize = 0x1234;
  t.samplesToNextBar = -2;
  // The record is read through a byte copy, so the checks depend on where fields lie and not on
  // their names. The copy needs the record to be at least 128 bytes long.
  unsigned char bytes[128];
  std::memcpy(bytes, &t, sizeof bytes);
  double tempo;
  std::memcpy(&tempo, bytes + 32, 8);
  EXPECT_EQ(tempo, 97.5);
  EXPECT_EQ(bytes[64], 7);  // little endian
  EXPECT_EQ(bytes[84], 1);
  // The value 0x1234 has two different bytes, so this pair proves position and byte order
  // together. The next field starts at 92, which leaves exactly bytes 90 and 91 for the block
  // size.
  EXPECT_EQ(bytes[90], 0x34);
  EXPECT_EQ(bytes[91], 0x12);
  int32_t next;
  std::memcpy(&next, bytes + 92, 4);
  EXPECT_EQ(next, -2);
}

// Every case starts from a valid record, position 2.0 in a 4/4 bar that runs from 0.0 to 4.0, and
// spoils one thing. A bar start of 2.5 lies after the position and gives 7, while a position of
// 6.5 lies past the bar end at 4.0 and gives 8.
TEST(TransportInfo, ValidateRefusesImpossiblePlayingRecords) {
  struct Case {
    const char* name;
    std::function<void(TransportInfo&)> spoil;
    double sampleRate;
    int code;
  };
  const std::vector<Case> cases = {
      {"no sample rate", [](TransportInfo&) {}, 0.0, 1},
      {"tempo 0", [](TransportInfo& t) { t.tempo = 0; }, 48000, 3},
      {"numerator 0", [](TransportInfo& t) { t.timeSigNumerator = 0; }, 48000, 5},
      {"denominator 0", [](TransportInfo& t) { t.timeSigDenominator = 0; }, 48000, 6},
      {"bar start after position", [](TransportInfo& t) { t.barStartPpq = 2.5; }, 48000, 7},
      {"position after bar end", [](TransportInfo& t) { t.ppqPos = 6.5; }, 48000, 8},
      {"loop end negative",
       [](TransportInfo& t) {
         t.looping = 1;
         t.loopEndPpq = -1;
       },
       48000, 9},
      {"loop start negative",
       [](TransportInfo& t) {
         t.looping = 1;
         t.loopStartPpq = -1;
         // The loop end is made valid here so that the start is the only impossible value and code
         // 10 cannot be masked by code 9.
         t.loopEndPpq = 4;
       },
       48000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportInfo t = playingAt(2.0, 0.0);
    c.spoil(t);
    // Capturing starts after the record is prepared, so the text holds just what validate writes.
    testenv::CapturedLog log;
    EXPECT_EQ(t.validate(256, c.sampleRate, "Seq"), c.code);
    EXPECT_NE(log.text().find("E:0x"), std::string::npos);
    EXPECT_NE(log.text().find(":Seq: " + std::to_string(c.code) + " ppq:"), std::string::npos);
    EXPECT_EQ(log.text().find('\n'), log.text().size() - 1) << "exactly one line";
    // A refused record is also put back to stopped with default tempo and signature, so a caller
    // that ignores the code still reads usable values.
    EXPECT_EQ(t.playing, 0);
    EXPECT_EQ(t.tempo, 120.0);
    EXPECT_EQ(t.timeSigNumerator, 4);
    EXPECT_EQ(t.timeSigDenominator, 4);
    EXPECT_EQ(t.samplesToNextBar, 9999999);
  }
}

// At 120 bpm a beat lasts half a second. One beat into a 3/4 bar leaves two beats, or 48000
// samples at 48000 Hz. At 3.9921875 of a 4/4 bar 0.0078125 beats remain, which is 187.5 samples,
// cut to 187 and inside the block of 512.
TEST(TransportInfo, ValidateDerivesBarAndBlockValues) {
  struct Case {
    const char* name;
    TransportInfo t;
    uint32_t block;
    double rate;
    double barLength;
    int32_t samplesToNextBar;
    double ppqPerBlock;
    int barInBlock;
  };
  auto threeFour = [] {
    TransportInfo t = playingAt(1.0, 0.0);
    t.timeSigNumerator = 3;
    return t;
  };
  // Leaves the record stopped, since a playing one with its position outside the bar would be
  // refused. The distance is then taken to the next bar line on the grid: from 10.5 with bars of 4
  // that is 12, so 1.5 beats.
  auto stoppedAt = [](double ppq, double bar) {
    TransportInfo t;
    t.ppqPos = ppq;
    t.barStartPpq = bar;
    return t;
  };
  const std::vector<Case> cases = {
      {"3/4 one beat in", threeFour(), 512, 48000, 3.0, 48000, 512.0 / 48000 * 2, 0},
      {"on the bar start", playingAt(8.0, 8.0), 512, 48000, 4.0, 0, 512.0 / 48000 * 2, 1},
      {"bar ends inside the block", playingAt(3.9921875, 0.0), 512, 48000, 4.0, 187,
       512.0 / 48000 * 2, 1},
      {"stopped, position behind the bar start", stoppedAt(1.0, 6.0), 256, 44100, 4.0,
       int32_t(1.0 * 44100 * 0.5), 256.0 / 44100 * 2, 0},
      {"stopped, two bars behind the position", stoppedAt(10.5, 0.0), 256, 44100, 4.0,
       int32_t(1.5 * 44100 * 0.5), 256.0 / 44100 * 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const and validate writes into the record, so each case works on a copy.
    TransportInfo t = c.t;
    testenv::CapturedLog log;
    EXPECT_EQ(t.validate(c.block, c.rate, "Seq"), 0);
    EXPECT_EQ(log.text(), "");
    EXPECT_DOUBLE_EQ(t.barLength, c.barLength);
    EXPECT_EQ(t.samplesToNextBar, c.samplesToNextBar);
    EXPECT_NEAR(t.ppqPerBlock, c.ppqPerBlock, 1e-12);
    EXPECT_EQ(t.barInBlock, c.barInBlock);
    EXPECT_EQ(t.sampleRate, c.rate);
    EXPECT_EQ(t.blockSize, c.block);
  }
}

// A loop that cannot apply is no error: the return code stays 0 and only the looping flag is
// cleared. A block of 512 samples at 48000 Hz covers about 0.0213 beats, so a loop end 0.001 beats
// ahead falls inside it and sets the wrap flag.
TEST(TransportInfo, ValidateSwitchesImpossibleLoopsOff) {
  struct Case {
    const char* name;
    double ppq, loopStart, loopEnd;
    int looping, wraps;
  };
  const Case cases[] = {
      {"start after end", 2.0, 8.0, 4.0, 0, 0},
      {"position after the loop", 5.0, 0.0, 4.0, 0, 0},
      {"loop still ahead", 0.5, 3.0, 4.0, 0, 0},
      {"at the loop start", 1.0, 1.0, 3.0, 1, 1},
      {"end inside the block", 2.999, 0.0, 3.0, 1, 1},
      {"inside the loop", 2.0, 0.0, 3.0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rounds down to the 4/4 bar that holds the position, 5.0 giving 4.0, so that the bar checks
    // pass and only the loop decides the result.
    TransportInfo t = playingAt(c.ppq, std::floor(c.ppq / 4) * 4);
    t.looping = 1;
    t.loopStartPpq = c.loopStart;
    t.loopEndPpq = c.loopEnd;
    EXPECT_EQ(t.validate(512, 48000, "Loop"), 0);
    EXPECT_EQ(t.looping, c.looping);
    EXPECT_EQ(t.loopWrapInBlock, c.wraps);
  }
}

TEST(TransportInfo, ValidateOfAStoppedNonsenseRecordEndsAndStaysInRange) {
  // Not playing, so nothing is refused: the derived values must still be
  // computed without hanging or overflowing.
  struct Case {
    const char* name;
    int32_t numerator;
    double tempo, ppq, rate;
  };
  const Case cases[] = {
      {"numerator 0 far away", 0, 120, 1e15, 48000},
      {"negative numerator", -3, 120, -1e12, 48000},
      {"tempo 0", 4, 0, 1.0, 48000},
      {"no sample rate", 4, 120, 1.0, 0},
      {"huge distance", 4, 1e-300, 1.0, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TransportInfo t;
    t.timeSigNumerator = c.numerator;
    t.tempo = c.tempo;
    t.ppqPos = c.ppq;
    EXPECT_EQ(t.validate(512, c.rate, "X"), 0);
    // With a tempo of 1e-300 the three beats to the next bar come to roughly 8.6e306 samples, far
    // beyond a 32-bit integer, so the value has to be limited before it is converted.
    EXPECT_GE(t.samplesToNextBar, 0);
    EXPECT_FALSE(std::isnan(t.ppqPerBlock));
  }
}

TEST(TransportInfo, LogWritesEveryFieldAndRemembersThePosition) {
  // D is the distance from the position logged last. It starts at -1.0, so the first line shows
  // 2.5 + 1.0 = 3.5, and the second shows 3.0 - 2.5 = 0.5.
  TransportInfo t = playingAt(2.5, 0.0);
  t.timeSigNumerator = 3;
  t.timeSigDenominator = 8;
  t.sampleRate = 44100;
  t.blockSize = 64;
  t.samplePos = 1024;
  t.loopEndPpq = 8;
  {
    testenv::CapturedLog log;
    t.log(0, "Clock");
    const std::string line = log.text();
    ASSERT_EQ(line.rfind("I:0x", 0), 0u);
    EXPECT_NE(line.find(":Clock: 0 ppq:2.500000 L:0.000000 D:3.500000 bar:0.000000 (3/8) "
                        "bpm:120.000000 play:1 loop:0 diff:0 sr:44100.000000 sl:64 "
                        "sp:1024.000000 ls:0.000000 le:8.000000\n"),
              std::string::npos)
        << line;
  }
  EXPECT_EQ(t.lastLoggedPpq, 2.5);
  t.ppqPos = 3.0;
  testenv::CapturedLog log;
  t.log(7, "Clock");
  EXPECT_EQ(log.text().rfind("E:0x", 0), 0u);
  EXPECT_NE(log.text().find(" D:0.500000 "), std::string::npos);
}

// Choosing a source and being on its list are separate steps, and notifyListeners goes by the list
// alone.
TEST(SyncSource, HandsItsRecordToListenersThatWereAdded) {
  SyncSource source;
  SyncListener added, notAdded;
  follow(added, &source);
  notAdded.setSyncSource(&source);  // chose it, but was never added
  source.notifyListeners();
  EXPECT_EQ(added.getTransport(), &source.getTransportRecord());
  EXPECT_EQ(notAdded.getTransport(), nullptr);
  EXPECT_EQ(source.getListeners().size(), 1u);
}

TEST(SyncSource, AddListenerKeepsOrderWithoutDuplicates) {
  SyncSource source;
  SyncListener a, b;
  source.addListener(&a);
  source.addListener(&b);
  // Adding a again neither repeats it nor moves it to the end, and null is ignored.
  source.addListener(&a);
  source.addListener(nullptr);
  EXPECT_EQ(source.getListeners(), (std::vector<SyncListener*>{&a, &b}));
}

TEST(SyncSource, IdsCountEverySourceBuilt) {
  SyncSource a;
  SyncSource b;
  EXPECT_EQ(b.getId(), a.getId() + 1);
  // The first id depends on how many sources were built before this test, so only its sign and the
  // step to the next id can be checked.
  EXPECT_GE(a.getId(), 0);
}

TEST(SyncSource, ChoosingAnotherSourceLeavesTheFirst) {
  SyncSource first, second;
  SyncListener module;
  follow(module, &first);
  // Makes the module hold the first source's record, so the later checks show that it is really
  // replaced.
  first.notifyListeners();
  follow(module, &second);
  EXPECT_TRUE(first.getListeners().empty());
  EXPECT_EQ(module.getSyncSource(), &second);
  second.notifyListeners();
  EXPECT_EQ(module.getTransport(), &second.getTransportRecord());
  // Choosing null undoes the whole link: the chosen source, the held record and the entry in the
  // source's list.
  module.setSyncSource(nullptr);
  EXPECT_EQ(module.getSyncSource(), nullptr);
  EXPECT_EQ(module.getTransport(), nullptr);
  EXPECT_TRUE(second.getListeners().empty());
}

TEST(SyncSource, DestroyedSourceIsForgottenByItsListeners) {
  // Declared outside the block so that it outlives the source and can be asked afterwards what it
  // still holds.
  SyncListener module;
  {
    SyncSource source;
    follow(module, &source);
    source.notifyListeners();
    ASSERT_NE(module.getTransport(), nullptr);
  }
  EXPECT_EQ(module.getSyncSource(), nullptr);
  EXPECT_EQ(module.getTransport(), nullptr);
}

TEST(SyncSource, DestroyedListenerLeavesEveryList) {
  SyncSource source, other;
  {
    SyncListener module, listedOnly;
    follow(module, &source);
    // The module is now on a list whose source it did not choose. Its destructor therefore has to
    // leave every list it is on, not just that of its chosen source.
    other.addListener(&module);
    source.addListener(&listedOnly);  // added without choosing the source
  }
  EXPECT_TRUE(source.getListeners().empty());
  EXPECT_TRUE(other.getListeners().empty());
  source.notifyListeners();  // nothing dangling to call
  other.notifyListeners();
}

TEST(SyncSource, GroupPassesTheOuterRecordDownOrNothing) {
  SyncSource outer;
  GroupLike group;
  SyncListener inside;
  follow(inside, &group);
  follow(group, &outer);

  outer.notifyListeners();
  group.notifyListeners();
  EXPECT_EQ(group.getTransport(), &outer.getTransportRecord());
  EXPECT_EQ(inside.getTransport(), &outer.getTransportRecord()) << "one record along the chain";

  // Without a source of its own the group passes null down, which replaces the outer record the
  // inner listener held.
  group.setSyncSource(nullptr);
  outer.notifyListeners();
  group.notifyListeners();
  EXPECT_EQ(inside.getTransport(), nullptr);
}

TEST(SyncSource, OwnerFollowingAnotherSourceHandsOutOnlyThatOne) {
  SyncSource outer;
  ClockLike player;
  SyncListener follower;
  follow(follower, &player);

  player.notifyListeners();
  EXPECT_EQ(follower.getTransport(), &player.getTransportRecord());

  follow(player, &outer);
  outer.notifyListeners();
  EXPECT_EQ(follower.getTransport(), &outer.getTransportRecord());
  // This call still advances the player's own record, but what the follower receives is the record
  // of the source that the player follows.
  player.notifyListeners();
  EXPECT_EQ(follower.getTransport(), &outer.getTransportRecord()) << "own record not handed out";
}

TEST(SyncSource, ChainThatLeadsBackToItselfEnds) {
  SyncSource outer;
  GroupLike group;
  SyncListener inside;
  follow(group, &outer);
  follow(inside, &group);
  // Passing a record down now leads from the group to itself. Without a stop for repeated visits
  // the next call would recurse without end.
  group.addListener(&group);  // a group among its own members
  outer.notifyListeners();
  EXPECT_EQ(inside.getTransport(), &outer.getTransportRecord());
}

TEST(SyncSource, DestroyedOwnSourceIsNoLongerPassedOn) {
  SyncSource outer;
  SyncListener module;
  auto own = std::make_unique<SyncSource>();
  own->setOwner(&module);
  module.setOwnSyncSource(own.get());
  follow(module, &outer);
  // The own source goes first here, so it has to clear the module's pointer to it. Otherwise the
  // notification below would pass through a dead object.
  own.reset();
  EXPECT_EQ(module.getOwnSyncSource(), nullptr);
  outer.notifyListeners();
  EXPECT_EQ(module.getTransport(), &outer.getTransportRecord());
}

TEST(SyncSourceManager, RegistersOnceAndTellsTheWindows) {
  SyncSourceManager manager;
  RecordingWindow window;
  manager.addListener(&window);
  manager.addListener(nullptr);
  SyncSource a, b;
  manager.addSource(&a);
  manager.addSource(&b);
  manager.addSource(&a);
  EXPECT_TRUE(manager.hasSource(&a));
  // The leading null shows that getSources adds to the vector and does not clear it.
  std::vector<SyncSource*> sources{nullptr};
  manager.getSources(sources);
  EXPECT_EQ(sources, (std::vector<SyncSource*>{nullptr, &a, &b})) << "appends";
  EXPECT_EQ(manager.getSelectableSources(), (std::vector<SyncSource*>{&a, &b}));

  EXPECT_TRUE(manager.removeSource(&a));
  EXPECT_FALSE(manager.removeSource(&a));
  EXPECT_FALSE(manager.hasSource(&a));
  EXPECT_EQ(manager.getSelectableSources(), (std::vector<SyncSource*>{&b}));
  const std::string ida = std::to_string(a.getId()), idb = std::to_string(b.getId());
  // Three entries for seven calls on the manager's sources would be wrong; the second add of a and
  // the second removal of a must leave no entry.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"+" + ida, "+" + idb, "-" + ida}));

  manager.removeListener(&window);
  manager.removeSource(&b);
  EXPECT_EQ(window.calls.size(), 3u);
}

TEST(SyncSourceManager, SelectableSourcesAreEditedApart) {
  SyncSourceManager manager;
  SyncSource group, other;
  manager.addSource(&group);
  EXPECT_TRUE(manager.removeSelectableSource(&group));
  EXPECT_FALSE(manager.removeSelectableSource(&group));
  EXPECT_TRUE(manager.hasSource(&group)) << "still ticked";
  // This source was never registered, which shows that the selectable list accepts entries
  // independently. The repeated add still leaves one entry.
  manager.addSelectableSource(&other);
  manager.addSelectableSource(&other);
  EXPECT_EQ(manager.getSelectableSources(), (std::vector<SyncSource*>{&other}));
}

TEST(SyncSourceManager, TickNotifiesEveryRegisteredSourceInOrder) {
  SyncSourceManager manager;
  ClockLike first, second;
  SyncListener a, b;
  follow(a, &first);
  follow(b, &second);
  manager.addSource(&first);
  manager.addSource(&second);
  manager.tickSources();
  manager.tick();
  // tickSources and tick each notify the registered sources once, so one call of both moves the
  // position from 0.0 to 2.0.
  EXPECT_EQ(first.getTransportRecord().ppqPos, 2.0);
  EXPECT_EQ(second.getTransportRecord().ppqPos, 2.0);
  EXPECT_EQ(a.getTransport(), &first.getTransportRecord());
  EXPECT_EQ(b.getTransport(), &second.getTransportRecord());
  manager.removeSource(&first);
  manager.tick();
  EXPECT_EQ(first.getTransportRecord().ppqPos, 2.0);
  EXPECT_EQ(second.getTransportRecord().ppqPos, 3.0);
}

TEST(SyncSource, SourceLeavingAListenerThatFollowsAnotherKeepsThatOne) {
  SyncSource followed;
  SyncListener module;
  follow(module, &followed);
  {
    SyncSource other;
    other.addListener(&module);  // listed there without following it
    other.notifyListeners();
    // Being listed is enough to receive a record, so the module now points into a source that it
    // does not follow and that is about to end.
    EXPECT_EQ(module.getTransport(), &other.getTransportRecord());
  }
  EXPECT_EQ(module.getSyncSource(), &followed);
  EXPECT_EQ(module.getTransport(), nullptr) << "no pointer into the source that is gone";
  followed.notifyListeners();
  EXPECT_EQ(module.getTransport(), &followed.getTransportRecord());
}
