// The objects the host hands to VST3 plug-ins, and the library cache of VST3 modules.

#include "hosts/vst3/host/vst3_host_objects.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

#include "hosts/common/plugin_scan.h"
#include "hosts/vst3/host/vst3_dll_cache.h"
#include "tests/hosts/vst3/vst3_scan_support.h"

namespace {

using namespace korvane;
using namespace korvane::vst3;

// Runs the host singleton through its name, the objects it makes for plug-ins and the interfaces
// it answers for. `obj` is reused throughout, so each check depends on the call just before it.
TEST(VST3HostObjects, HostNameAndCreatedObjects) {
  VST3Host* host = VST3Host::instance();
  String128 name;
  // Filling with 0xFF means the terminator must come from getName itself: the name has 14 units,
  // so name[14] is 0 only if it was written.
  std::memset(name, 0xFF, sizeof name);
  EXPECT_EQ(host->getName(name), kResultOk);
  EXPECT_EQ(std::u16string(name), u"Korvane Zimble");
  EXPECT_EQ(name[14], 0);

  TUID messageId, listId;
  std::memcpy(messageId, iid::IMessage.data(), 16);
  std::memcpy(listId, iid::IAttributeList.data(), 16);
  // A non-null start value shows that the refused call writes null. The refusal comes from asking
  // for a message class with the attribute list's interface id.
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_EQ(host->createInstance(messageId, listId, &obj), kResultFalse);
  EXPECT_EQ(obj, nullptr);
  ASSERT_EQ(host->createInstance(messageId, messageId, &obj), kResultOk);
  auto* message = static_cast<IMessage*>(obj);
  message->setMessageID("hello");
  EXPECT_STREQ(message->getMessageID(), "hello");
  IAttributeList* attributes = message->getAttributes();
  EXPECT_EQ(attributes, message->getAttributes()) << "made once, kept by the message";
  attributes->setInt("n", 3);
  // A result of 0 means createInstance handed over the only reference. `attributes` was borrowed
  // from the message, so it gets no release of its own and neither pointer may be used afterwards.
  EXPECT_EQ(message->release(), 0u) << "the message frees its list";

  EXPECT_EQ(host->queryInterface(iid::IPlugView.data(), &obj), kResultFalse);
  EXPECT_EQ(host->queryInterface(iid::IHostApplication.data(), &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IHostApplication*>(host));
}

// Covers what a plug-in reads back from an attribute list, chiefly how sizes are counted and what
// a failed read leaves in the output arguments.
TEST(VST3HostObjects, AttributeListRecords) {
  void* obj = nullptr;
  TUID listId;
  std::memcpy(listId, iid::IAttributeList.data(), 16);
  ASSERT_EQ(VST3Host::instance()->createInstance(listId, listId, &obj), kResultOk);
  auto* list = static_cast<IAttributeList*>(obj);

  TChar buffer[8];
  // The '#' filling makes every unit that getString leaves alone visible.
  std::fill(std::begin(buffer), std::end(buffer), TChar('#'));
  EXPECT_EQ(list->setString("empty", u""), kResultOk);
  EXPECT_EQ(list->getString("empty", buffer, sizeof buffer), kResultOk);
  EXPECT_EQ(buffer[0], TChar('#')) << "nothing copied, no zero added";

  // The size argument counts bytes, not units: 6 bytes hold three 2-byte units, so "abc" is
  // copied, "de" is dropped and buffer[3] keeps its '#'. With no terminator written, the check has
  // to build its string from a fixed length.
  list->setString("five", u"abcde");
  EXPECT_EQ(list->getString("five", buffer, 6), kResultOk);
  EXPECT_EQ(std::u16string(buffer, 4), u"abc#") << "three units for six bytes";

  int64 n = 0;
  list->setInt("k", 7);
  // The same key is set as an integer and then as a string; the string read must find the later
  // value.
  list->setString("k", u"text");
  EXPECT_EQ(list->getString("k", buffer, sizeof buffer), kResultOk);
  EXPECT_EQ(std::u16string(buffer, 4), u"text");
  EXPECT_EQ(list->getInt("missing", n), kResultFalse);
  const void* data = nullptr;
  // Starts at 9 so that the reset to 0 on a missing key can be seen.
  uint32 size = 9;
  EXPECT_EQ(list->getBinary("missing", data, size), kResultFalse);
  EXPECT_EQ(size, 0u);
  const char bytes[] = {1, 2, 3};
  list->setBinary("b", bytes, 3);
  EXPECT_EQ(list->getBinary("b", data, size), kResultOk);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
  double f = 0;
  list->setFloat("f", 0.25);
  EXPECT_EQ(list->getFloat("f", f), kResultOk);
  EXPECT_EQ(f, 0.25);
  EXPECT_EQ(list->release(), 0u);
}

// A queue keeps its points sorted by sample offset with one point per offset. Offset 64 goes in at
// index 0, offset 0 is put before it and also answers index 0, then the second point at 64
// replaces 0.5 with 0.7 at index 1, leaving two points.
TEST(VST3HostObjects, ParameterQueuesAndChanges) {
  auto* queue = new ZimbleVST3ParameterValueQueue(5);
  int32 index = -1;
  queue->addPoint(64, 0.5, index);
  EXPECT_EQ(index, 0);
  queue->addPoint(0, 0.1, index);
  EXPECT_EQ(index, 0);
  queue->addPoint(64, 0.7, index);
  EXPECT_EQ(index, 1);
  ASSERT_EQ(queue->getPointCount(), 2);
  int32 offset = 0;
  double value = 0;
  EXPECT_EQ(queue->getPoint(1, offset, value), kResultOk);
  EXPECT_EQ(offset, 64);
  EXPECT_EQ(value, 0.7);
  EXPECT_EQ(queue->getPoint(2, offset, value), kResultFalse);
  queue->release();

  ZimbleVST3ParameterChanges changes;
  int32 a = -1, b = -1;
  IParamValueQueue* first = changes.addParameterData(10, a);
  first->addPoint(0, 1.0, index);
  EXPECT_EQ(changes.addParameterData(10, b), first);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  // Clearing sets the count to 0 but keeps the queue object for the next parameter. A pointer
  // taken before the clear, like `first`, therefore stands for parameter 11 afterwards, with its
  // old points gone.
  changes.clearChanges();
  EXPECT_EQ(changes.getParameterCount(), 0);
  EXPECT_EQ(changes.getParameterData(0), nullptr);
  IParamValueQueue* reused = changes.addParameterData(11, a);
  EXPECT_EQ(reused, first) << "the first queue comes back";
  EXPECT_EQ(reused->getParameterId(), 11u);
  EXPECT_EQ(reused->getPointCount(), 0);
}

// The capacity given to the constructor is fixed: events 0 to 255 fit, the 257th is refused
// without changing the count, and index 256 is out of range.
TEST(VST3HostObjects, EventListDropsWhatDoesNotFit) {
  ZimbleVST3EventList list(256);
  Event e{};
  for (int i = 0; i < 256; ++i) {
    e.sampleOffset = i;
    ASSERT_EQ(list.addEvent(e), kResultOk);
  }
  EXPECT_EQ(list.addEvent(e), kResultFalse);
  EXPECT_EQ(list.getEventCount(), 256);
  Event back{};
  EXPECT_EQ(list.getEvent(255, back), kResultOk);
  EXPECT_EQ(back.sampleOffset, 255);
  EXPECT_EQ(list.getEvent(256, back), kResultFalse);
}

// Each load must be paired with one release per path. The entry count of 1 after two loads shows
// that the second load only added a use.
TEST(VST3DLLCache, OneLoadPerPathEntryOnceAndUnloadAtTheLast) {
  VST3DLLCache* cache = VST3DLLCache::instance();
  const std::string gain = vst3test::fixture("Gain.vst3");
  const std::string library = pluginLibraryPath(gain);
  bool failed = false;
  void* first = cache->load(gain, failed);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(cache->load(gain, failed), first);
  EXPECT_FALSE(failed);
  auto entries = reinterpret_cast<int (*)()>(VST3DLLCache::symbol(first, "fixtureEntryCount"));
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries(), 1);
  cache->release(gain, false);
  // RTLD_NOLOAD answers a handle only if the library is already in the process, but that handle is
  // a further reference. Without the dlclose the last release could not unload the library.
  void* held = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(held, nullptr) << "still held";
  if (held) ::dlclose(held);
  cache->release(gain, false);
  EXPECT_EQ(cache->count(gain), 0);
  EXPECT_EQ(::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "unloaded";

  // A refusing entry: the handle all the same and the flag; a later load loads again.
  const std::string refusing = vst3test::fixture("faulty/EntryFalse.vst3");
  // Reset before each load so that a true flag can only come from that load.
  failed = false;
  ASSERT_NE(cache->load(refusing, failed), nullptr);
  EXPECT_TRUE(failed);
  cache->release(refusing, true);
  failed = false;
  EXPECT_NE(cache->load(refusing, failed), nullptr);
  EXPECT_TRUE(failed);
  cache->release(refusing, true);

  // A bundle without its library: no handle, and the path is not tried again while known.
  const std::string missing = vst3test::fixture("None.vst3");
  EXPECT_EQ(cache->load(missing, failed), nullptr);
  EXPECT_EQ(cache->load(missing, failed), nullptr);
  // A failed load counts as a use too, so both null results need their own release before the path
  // is forgotten.
  EXPECT_EQ(cache->count(missing), 2);
  cache->release(missing, false);
  cache->release(missing, false);
  EXPECT_EQ(cache->count(missing), 0);
}

}  // namespace
