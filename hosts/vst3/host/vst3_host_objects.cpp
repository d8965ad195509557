/*
 * Implements the interfaces a plug-in reaches the host through. VST3Host makes messages and
 * attribute lists on request, and a message makes its own list when first asked. For process
 * calls, a changes object hands out one value queue per parameter and an event list fills a fixed
 * array; both are emptied by resetting a counter, so their storage serves the next block. Identity
 * queries share one helper, and the counted objects start with one reference that belongs to their
 * creator.
 */
#include "hosts/vst3/host/vst3_host_objects.h"

#include <cstring>

namespace korvane {

using namespace vst3;

namespace {

// The FUnknown id and the object's own id answer the object with a reference.
template <class I>
tresult answer(I* self, const TUID iid, void** obj, const InterfaceId& own, tresult otherwise) {
  // own is the single interface id the calling class supports besides FUnknown; a query for
  // another id fails.
  if (iid::FUnknown.matches(iid) || own.matches(iid)) {
    // The count goes up before the pointer is handed out, so the caller must release what it gets.
    // On the uncounted objects this call changes nothing.
    self->addRef();
    *obj = self;
    return kResultOk;
  }
  *obj = nullptr;
  // The refusal code is the caller's choice: the host application and the parameter changes answer
  // kResultFalse, the other objects kNoInterface.
  return otherwise;
}

// Deletes self (through T's own release) when the count reaches 0.
#define RELEASE_COUNTED()      \
  const uint32 left = --refs_; \
  if (left == 0) delete this;  \
  return left

}  // namespace

// ---------------------------------------------------------------- VST3Host

tresult VST3Host::queryInterface(const TUID iid, void** obj) {
  // The cast makes the void pointer carry the address of the IHostApplication part. VST3Host has
  // another base class before it, so its own address need not be the same.
  return answer(static_cast<IHostApplication*>(this), iid, obj, iid::IHostApplication,
                kResultFalse);
}

tresult VST3Host::getName(String128 name) {
  static const char kName[] = "Korvane Zimble";
  size_t i = 0;
  // The name is plain ASCII, so widening each char gives the right unit. Stopping at 127 leaves
  // the last of the 128 units for the closing zero.
  for (; kName[i] && i < 127; ++i) name[i] = TChar(kName[i]);
  name[i] = 0;
  return kResultOk;
}

tresult VST3Host::createInstance(TUID cid, TUID iid, void** obj) {
  // The new object starts with a count of 1 and gets no addRef here, so that one reference is the
  // caller's.
  if (iid::IMessage.matches(cid) && iid::IMessage.matches(iid)) {
    *obj = static_cast<IMessage*>(new VST3HostMessage);
    return kResultOk;
  }
  if (iid::IAttributeList.matches(cid) && iid::IAttributeList.matches(iid)) {
    *obj = static_cast<IAttributeList*>(new VST3HostAttributeList);
    return kResultOk;
  }
  *obj = nullptr;
  return kResultFalse;
}

// ---------------------------------------------------------------- VST3HostAttributeList

tresult VST3HostAttributeList::queryInterface(const TUID iid, void** obj) {
  return answer(this, iid, obj, iid::IAttributeList, kNoInterface);
}

uint32 VST3HostAttributeList::addRef() { return ++refs_; }
// The macro keeps the new count in a local, because refs_ no longer exists once the object has
// deleted itself.
uint32 VST3HostAttributeList::release() { RELEASE_COUNTED(); }

// Replaces the whole entry, so nothing of an earlier type or payload remains under the id. A null
// id stores nothing, since a std::string key can't be built from it.
void VST3HostAttributeList::store(AttrID id, Attribute attribute) {
  if (!id) return;
  attributes_.erase(id);
  attributes_.emplace(id, std::move(attribute));
}

tresult VST3HostAttributeList::setInt(AttrID id, int64 value) {
  Attribute a;
  a.integer = value;
  store(id, std::move(a));
  return kResultOk;
}

tresult VST3HostAttributeList::getInt(AttrID id, int64& value) {
  // The null test comes first because find would build a std::string from the id. A null id then
  // counts as not found.
  auto it = id ? attributes_.find(id) : attributes_.end();
  if (it == attributes_.end()) return kResultFalse;
  // The stored 64 bits, whatever their type.
  if (it->second.type == Type::Float) {
    // The bits are copied, not converted: a stored 1.0 reads back as 0x3FF0000000000000. A string
    // or binary entry takes the other branch and gives 0, the default of its integer field.
    std::memcpy(&value, &it->second.real, sizeof value);
  } else {
    value = it->second.integer;
  }
  return kResultOk;
}

tresult VST3HostAttributeList::setFloat(AttrID id, double value) {
  Attribute a;
  a.type = Type::Float;
  a.real = value;
  store(id, std::move(a));
  return kResultOk;
}

tresult VST3HostAttributeList::getFloat(AttrID id, double& value) {
  auto it = id ? attributes_.find(id) : attributes_.end();
  if (it == attributes_.end()) return kResultFalse;
  if (it->second.type == Type::Float) {
    value = it->second.real;
  } else {
    // The mirror of getInt: the bits of a stored integer are taken as a double, without numeric
    // conversion.
    std::memcpy(&value, &it->second.integer, sizeof value);
  }
  return kResultOk;
}

tresult VST3HostAttributeList::setString(AttrID id, const TChar* string) {
  Attribute a;
  a.type = Type::String;
  size_t units = 0;
  while (string && string[units]) ++units;
  // size counts units without the closing zero, while bytes holds their raw storage: "abc" gives
  // size 3 and 3 * sizeof(TChar) bytes. A null string is stored as an empty one.
  a.size = uint32(units);
  a.bytes.resize(units * sizeof(TChar));
  if (units) std::memcpy(a.bytes.data(), string, units * sizeof(TChar));
  store(id, std::move(a));
  return kResultOk;
}

tresult VST3HostAttributeList::getString(AttrID id, TChar* string, uint32 sizeInBytes) {
  auto it = id ? attributes_.find(id) : attributes_.end();
  if (it == attributes_.end()) return kResultFalse;
  const Attribute& a = it->second;
  // The caller's room is given in bytes and a.size in units, so the room is converted before the
  // smaller is taken. With two-byte units, 10 bytes of room take at most 5 units.
  const size_t units = std::min<size_t>(a.size, sizeInBytes / sizeof(TChar));
  if (units && string) std::memcpy(string, a.bytes.data(), units * sizeof(TChar));
  return kResultOk;
}

tresult VST3HostAttributeList::setBinary(AttrID id, const void* data, uint32 sizeInBytes) {
  Attribute a;
  a.type = Type::Binary;
  // Null data forces the size to 0, so the assign below gets an empty range.
  a.size = data ? sizeInBytes : 0;
  a.bytes.assign(static_cast<const char*>(data), static_cast<const char*>(data) + a.size);
  store(id, std::move(a));
  return kResultOk;
}

tresult VST3HostAttributeList::getBinary(AttrID id, const void*& data, uint32& sizeInBytes) {
  auto it = id ? attributes_.find(id) : attributes_.end();
  if (it == attributes_.end()) {
    sizeInBytes = 0;
    return kResultFalse;
  }
  // The caller gets a pointer into the list's own storage, not a copy. It holds until the same id
  // is set again or the list is destroyed; setting other ids doesn't move it, as map nodes stay in
  // place.
  data = it->second.bytes.data();
  sizeInBytes = it->second.size;
  return kResultOk;
}

// ---------------------------------------------------------------- VST3HostMessage

VST3HostMessage::~VST3HostMessage() {
  // Gives up only the message's reference. A plug-in that called addRef on the list can keep using
  // it after the message is gone.
  if (attributes_) attributes_->release();
}

tresult VST3HostMessage::queryInterface(const TUID iid, void** obj) {
  return answer(this, iid, obj, iid::IMessage, kNoInterface);
}

uint32 VST3HostMessage::addRef() { return ++refs_; }
uint32 VST3HostMessage::release() { RELEASE_COUNTED(); }

FIDString VST3HostMessage::getMessageID() { return id_.get(); }

void VST3HostMessage::setMessageID(FIDString id) {
  // Dropping the old id first means that a null id leaves the message without one, and
  // getMessageID then answers null.
  id_.reset();
  if (!id) return;
  const size_t n = std::strlen(id);
  id_ = std::make_unique<char[]>(n + 1);  // zero-filled
  std::memcpy(id_.get(), id, n);
}

IAttributeList* VST3HostMessage::getAttributes() {
  // The list's initial reference stays with the message and the caller gets a borrowed pointer, so
  // it must call addRef to hold the list beyond the message's life.
  if (!attributes_) attributes_ = new VST3HostAttributeList;
  return attributes_;
}

// ---------------------------------------------------------------- parameter value queue

ZimbleVST3ParameterValueQueue::ZimbleVST3ParameterValueQueue(ParamID id) : id_(id) {
  // Room for four points up front; clearPoints keeps the capacity, so a reused queue doesn't
  // allocate again for as many points as it held before.
  points_.reserve(4);
}

tresult ZimbleVST3ParameterValueQueue::queryInterface(const TUID iid, void** obj) {
  return answer(this, iid, obj, iid::IParamValueQueue, kNoInterface);
}

uint32 ZimbleVST3ParameterValueQueue::addRef() { return ++refs_; }
uint32 ZimbleVST3ParameterValueQueue::release() { RELEASE_COUNTED(); }

tresult ZimbleVST3ParameterValueQueue::getPoint(int32 index, int32& sampleOffset,
                                                ParamValue& value) {
  if (index < 0 || index >= int32(points_.size())) return kResultFalse;
  sampleOffset = points_[size_t(index)].offset;
  value = points_[size_t(index)].value;
  return kResultOk;
}

tresult ZimbleVST3ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value,
                                                int32& index) {
  // Walks to the first offset not below the new one. With points at 0 and 64, adding 32 inserts at
  // index 1 and moves 64 to index 2; adding 64 instead overwrites the value at index 1. A returned
  // index is valid only until an earlier point is inserted.
  size_t i = 0;
  for (; i < points_.size(); ++i) {
    if (points_[i].offset == sampleOffset) {
      points_[i].value = value;
      index = int32(i);
      return kResultOk;
    }
    if (points_[i].offset > sampleOffset) break;
  }
  points_.insert(points_.begin() + long(i), Point{value, sampleOffset});
  index = int32(i);
  return kResultOk;
}

// ---------------------------------------------------------------- parameter changes

ZimbleVST3ParameterChanges::ZimbleVST3ParameterChanges(int32 queues) { setQueueCount(queues); }

ZimbleVST3ParameterChanges::~ZimbleVST3ParameterChanges() { setQueueCount(0); }

tresult ZimbleVST3ParameterChanges::queryInterface(const TUID iid, void** obj) {
  return answer(this, iid, obj, iid::IParameterChanges, kResultFalse);
}

// Sizes the pool of queues, not the number in use. Shrinking drops queues from the back and cuts
// used_ to fit: with 8 queues and 5 in use, a count of 3 releases five queues and leaves used_ at
// 3. A negative count acts as 0.
void ZimbleVST3ParameterChanges::setQueueCount(int32 n) {
  n = std::max<int32>(n, 0);
  while (int32(queues_.size()) < n)
    queues_.push_back(new ZimbleVST3ParameterValueQueue(0xFFFFFFFF));
  while (int32(queues_.size()) > n) {
    // Released and not deleted, so a queue that someone else still references survives its removal
    // from the pool.
    queues_.back()->release();
    queues_.pop_back();
  }
  used_ = std::min(used_, n);
}

IParamValueQueue* ZimbleVST3ParameterChanges::getParameterData(int32 index) {
  // The limit is used_, not the pool size, so spare queues with points from an earlier block can't
  // be reached.
  return index >= 0 && index < used_ ? queues_[size_t(index)] : nullptr;
}

IParamValueQueue* ZimbleVST3ParameterChanges::addParameterData(const ParamID& id, int32& index) {
  // A parameter has at most one queue in use, so adding the same id again returns the queue it
  // already has, with its points.
  for (int32 i = 0; i < used_; ++i) {
    if (queues_[size_t(i)]->getParameterId() == id) {
      index = i;
      return queues_[size_t(i)];
    }
  }
  ZimbleVST3ParameterValueQueue* queue = nullptr;
  // A spare queue still carries the id and points of its last use, because clearChanges only
  // resets used_. Both must be replaced before it is handed out.
  if (used_ < int32(queues_.size())) {
    queue = queues_[size_t(used_)];
    queue->setParamId(id);
    queue->clearPoints();
  } else {
    // With the pool used up, this allocates. The new queue stays in the pool, so later blocks with
    // as many parameters need no allocation.
    queue = new ZimbleVST3ParameterValueQueue(id);
    queues_.push_back(queue);
  }
  index = used_++;
  return queue;
}

// ---------------------------------------------------------------- event list

ZimbleVST3EventList::ZimbleVST3EventList(int32 capacity) {
  // A capacity of 0 or less leaves no array and a capacity of 0, so addEvent refuses every event.
  if (capacity > 0) {
    events_ = new Event[size_t(capacity)]();
    capacity_ = capacity;
  }
}

ZimbleVST3EventList::~ZimbleVST3EventList() { delete[] events_; }

tresult ZimbleVST3EventList::queryInterface(const TUID iid, void** obj) {
  return answer(this, iid, obj, iid::IEventList, kNoInterface);
}

uint32 ZimbleVST3EventList::addRef() { return ++refs_; }
uint32 ZimbleVST3EventList::release() { RELEASE_COUNTED(); }

tresult ZimbleVST3EventList::getEvent(int32 index, Event& e) {
  if (index < 0 || index >= count_) return kResultFalse;
  e = events_[index];
  return kResultOk;
}

tresult ZimbleVST3EventList::addEvent(Event& e) {
  // The array doesn't grow, so adding an event never allocates; a refused event leaves the count
  // and the stored events as they were.
  if (count_ >= capacity_) return kResultFalse;
  events_[count_++] = e;
  return kResultOk;
}

}  // namespace korvane
#undef RELEASE_COUNTED
