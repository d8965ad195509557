/*
 * Pins down the plain records passed around the engine: the byte layout and copying of events, the
 * cutting of texts to fixed fields, and the equality and order of window, catalogue and connection
 * records. The event cases compare raw memory with memcmp, so a field missed by a copy or a reset
 * shows up even if no check names it. The other cases use the operators of the records themselves.
 * Every case builds its own values, and none depends on another having run.
 */
#include "model/records.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(DiscreteEvent, DefaultIsEmptyAndCopiesKeepEveryField) {
  const DiscreteEvent empty;
  EXPECT_EQ(empty.kind, DiscreteEvent::kEmpty);
  EXPECT_EQ(empty.offset, 0);
  EXPECT_EQ(empty.value, 0.0);
  for (uint8_t b : empty.data) EXPECT_EQ(b, 0);

  DiscreteEvent e = DiscreteEvent::makeReal(17, 0.25);
  // The last of 128 data bytes and the reserved fields are filled too, so a copy that stopped
  // early or skipped them would differ.
  e.data[127] = 9;
  e.inputIndex = 3;
  e.arrival = 5;
  e.reserved1 = -1;
  e.reserved2 = 0xdeadbeef;
  std::vector<DiscreteEvent> v{e};
  std::vector<DiscreteEvent> copy = v;
  EXPECT_EQ(std::memcmp(&copy[0], &e, sizeof(e)), 0);
  EXPECT_EQ(copy[0].inputIndex, 3);
  EXPECT_EQ(copy[0].arrival, 5);
}

// The first three arguments land in bytes 0 to 2, the offset in bytes 4 to 7 and reserved1 in
// bytes 20 to 27. Moving a field breaks code that reads the record as 32 raw bytes.
TEST(MIDIEvent, OffsetIsTheSigned32BitValueAtByteFour) {
  MIDIEvent e = MIDIEvent::make(0x90, 60, 100, -3);
  e.tag = 1.5f;
  e.reserved1 = 0x0102030405060708ull;
  unsigned char bytes[32];
  std::memcpy(bytes, &e, 32);
  EXPECT_EQ(bytes[0], 0x90);
  EXPECT_EQ(bytes[1], 60);
  EXPECT_EQ(bytes[2], 100);
  int32_t offset;
  std::memcpy(&offset, bytes + 4, 4);
  EXPECT_EQ(offset, -3);
  uint64_t r1;
  // Byte 20 is not a multiple of 8, so the value is copied out; reading it through a uint64_t
  // pointer could be misaligned.
  std::memcpy(&r1, bytes + 20, 8);
  EXPECT_EQ(r1, 0x0102030405060708ull);
  const MIDIEvent copy = e;  // field by field, packed fields included
  EXPECT_EQ(std::memcmp(&copy, &e, 32), 0);
}

// Each limit is the field size less one for the terminator: 600 characters become 511 in message,
// 63 in target and 255 in the two texts. The 300 given for text1 are still more than it holds.
TEST(ContextEvent, TextsAreCutToTheirFieldAndTerminated) {
  const std::string longText(600, 'x');
  struct Case {
    const char* what;
    ContextEvent event;
    // Points into the named events above the loop, not into the copy held in event, so those
    // events must outlive the loop.
    const char* field;
    size_t expected;
  };
  const ContextEvent textForm(5, longText);
  const ContextEvent moduleForm(12, longText, longText.substr(0, 300), longText);
  const ContextEvent shortForm(12, "uid-1", "", "arg");
  for (const Case& c : {Case{"text form message", textForm, textForm.message, 511},
                        Case{"module form target", moduleForm, moduleForm.target, 63},
                        Case{"module form text1", moduleForm, moduleForm.text1, 255},
                        Case{"module form text2", moduleForm, moduleForm.text2, 255},
                        Case{"empty text1", shortForm, shortForm.text1, 0},
                        Case{"short text2", shortForm, shortForm.text2, 3}}) {
    EXPECT_EQ(std::strlen(c.field), c.expected) << c.what;
  }
  EXPECT_STREQ(shortForm.uid, "uid-1");
  EXPECT_STREQ(shortForm.value, "arg");  // the engine's name of text2
  EXPECT_EQ(textForm.kind, 5);
  EXPECT_EQ(moduleForm.message[0], '\0');
}

// The record is filled with leftovers first, then rebuilt. Matching a new record byte for byte
// means the builders reset everything, including fields they don't set themselves, such as the
// device name.
TEST(ContextEvent, EveryBuilderClearsTheWholeRecord) {
  ContextEvent e(20);
  e.setUid("u");
  e.setDeviceName("Device");
  e.deviceKey = 7;
  e.sampleRate = 48000;
  e.spare = 5;
  e.reservedInts[2] = 9;
  e.fillText(6, "/tmp/take.wav");
  const ContextEvent fresh(6, "/tmp/take.wav");
  EXPECT_EQ(std::memcmp(&e, &fresh, sizeof(e)), 0);
  EXPECT_EQ(fresh.deviceName[0], '\0');
  EXPECT_EQ(fresh.spare, 0);
  e.fillModule(9, "uid", "a", "b");
  const ContextEvent module(9, "uid", "a", "b");
  EXPECT_EQ(std::memcmp(&e, &module, sizeof(e)), 0);
}

TEST(WindowRect, UnsetOnlyForTheExactPlaceholder) {
  EXPECT_TRUE(WindowRect().isUnset());
  EXPECT_TRUE(WindowRect(-1, -1, 0, 0).isUnset());
  EXPECT_FALSE(WindowRect(-1, -1, 0, 1).isUnset());
  // NaN equals nothing, itself included, so such a rectangle differs even from itself, and != has
  // to remain the exact opposite of ==.
  const WindowRect nan(NAN, 0, 10, 10);
  EXPECT_FALSE(nan == nan);
  EXPECT_TRUE(nan != nan);
  EXPECT_EQ(WindowRect(1, 2, 3, 4), WindowRect(1, 2, 3, 4));
  EXPECT_NE(WindowRect(1, 2, 3, 4), WindowRect(1, 2, 3, 5));
}

// The sort key is the type followed directly by the menu path: "A" + "x" and "Ax" + "" both give
// "Ax". A set therefore keeps the first of the two inserted, although == compares the parts and
// tells them apart.
TEST(ZimbleInfo, OrderIsTypeJoinedWithMenuPathAsUnsignedBytes) {
  const ZimbleInfo a("A", "first", "x");
  const ZimbleInfo ax("Ax", "second", "");
  // The joined keys coincide: equivalent in the catalogue order, though not equal.
  EXPECT_FALSE(a < ax);
  EXPECT_FALSE(ax < a);
  EXPECT_FALSE(a == ax);
  std::set<ZimbleInfo> catalogue{a, ax};
  ASSERT_EQ(catalogue.size(), 1u);
  EXPECT_EQ(catalogue.begin()->displayName, "first");

  // A proper prefix first; bytes above 127 after ASCII.
  EXPECT_TRUE(ZimbleInfo("com.k", "", "") < ZimbleInfo("com.k", "", "\t"));
  // Byte 0xC3 is 195 and sorts after 'z', which is 122; compared as a signed char it would be -61
  // and come first.
  EXPECT_TRUE(ZimbleInfo("com.z", "", "") < ZimbleInfo("com.\xC3\xA9", "", ""));
  EXPECT_TRUE(ZimbleInfo("b", "", "a") < ZimbleInfo("ba", "", "\x01"));

  // Equality looks at type and path alone; the name and the last two values differ here.
  EXPECT_TRUE(ZimbleInfo("t", "one", "p", "i", 0) == ZimbleInfo("t", "two", "p", "", 1));
  const ZimbleInfo group(1);
  EXPECT_EQ(group.kind, 1);
  EXPECT_TRUE(group.typeId.empty() && group.info.empty());
}

// Each unequal pair changes a single value, so leaving any one of them out of the comparison would
// fail; the texts are case-sensitive.
TEST(ConnectionInfo, EqualOnlyWhenAllFourValuesAre) {
  const ConnectionInfo c("src", 1, "dst", 2);
  EXPECT_EQ(c, ConnectionInfo("src", 1, "dst", 2));
  EXPECT_FALSE(c == ConnectionInfo("src", 0, "dst", 2));
  EXPECT_FALSE(c == ConnectionInfo("src", 1, "dst", 3));
  EXPECT_FALSE(c == ConnectionInfo("src", 1, "ds", 2));
  EXPECT_FALSE(c == ConnectionInfo("Src", 1, "dst", 2));

  // The two types convert into each other without loss and compare equal across types, as long as
  // all four values agree.
  const ZimbleLink link(c);
  EXPECT_EQ(link, ZimbleLink("src", 1, "dst", 2));
  EXPECT_TRUE(link == c);
  EXPECT_EQ(ConnectionInfo(link), c);
  EXPECT_FALSE(ZimbleLink("src", 1, "dst", 0) == c);
}

}  // namespace
}  // namespace korvane
