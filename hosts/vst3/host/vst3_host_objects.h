#pragma once
// The objects the host hands to VST3 plug-ins: the host application (one per process, the
// context of every initialize), the message and attribute list plug-ins create through it to
// talk between their component and controller, and the parameter changes and event lists
// that carry changes and notes into and out of each process call.

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/vst3/abi/vst3_interfaces.h"
#include "runtime/singleton.h"

namespace korvane {

// The process-wide host application. Not reference counted: addRef and release answer 1.
class VST3Host : public Singleton<VST3Host>, public vst3::IHostApplication {
 public:
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }
  // "Korvane Zimble".
  vst3::tresult getName(vst3::String128 name) override;
  // A new message or attribute list (both ids must name it); the caller owns its reference.
  vst3::tresult createInstance(vst3::TUID cid, vst3::TUID iid, void** obj) override;

  // The context to hand to initialize.
  vst3::FUnknown* context() { return static_cast<vst3::IHostApplication*>(this); }
};

class VST3HostAttributeList final : public vst3::IAttributeList {
 public:
  VST3HostAttributeList() = default;
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::tresult setInt(vst3::AttrID id, vst3::int64 value) override;
  vst3::tresult getInt(vst3::AttrID id, vst3::int64& value) override;
  vst3::tresult setFloat(vst3::AttrID id, double value) override;
  vst3::tresult getFloat(vst3::AttrID id, double& value) override;
  vst3::tresult setString(vst3::AttrID id, const vst3::TChar* string) override;
  vst3::tresult getString(vst3::AttrID id, vst3::TChar* string, vst3::uint32 sizeInBytes) override;
  vst3::tresult setBinary(vst3::AttrID id, const void* data, vst3::uint32 sizeInBytes) override;
  vst3::tresult getBinary(vst3::AttrID id, const void*& data, vst3::uint32& sizeInBytes) override;

 private:
  ~VST3HostAttributeList() = default;
  enum class Type { Integer, Float, String, Binary };
  struct Attribute {
    Type type = Type::Integer;
    vst3::int64 integer = 0;
    double real = 0;
    std::vector<char> bytes;  // string units or binary data
    vst3::uint32 size = 0;    // units of a string, bytes of binary data
  };
  void store(vst3::AttrID id, Attribute attribute);
  std::map<std::string, Attribute> attributes_;
  std::atomic<vst3::uint32> refs_{1};
};

class VST3HostMessage final : public vst3::IMessage {
 public:
  VST3HostMessage() = default;
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::FIDString getMessageID() override;
  void setMessageID(vst3::FIDString id) override;
  // Made on the first call; the message keeps the reference.
  vst3::IAttributeList* getAttributes() override;

 private:
  ~VST3HostMessage();
  std::unique_ptr<char[]> id_;
  VST3HostAttributeList* attributes_ = nullptr;
  std::atomic<vst3::uint32> refs_{1};
};

class ZimbleVST3ParameterValueQueue final : public vst3::IParamValueQueue {
 public:
  explicit ZimbleVST3ParameterValueQueue(vst3::ParamID id);
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::ParamID getParameterId() override { return id_; }
  vst3::int32 getPointCount() override { return vst3::int32(points_.size()); }
  vst3::tresult getPoint(vst3::int32 index, vst3::int32& sampleOffset,
                         vst3::ParamValue& value) override;
  // One point per offset, in ascending offset order; a second point at an offset replaces it.
  vst3::tresult addPoint(vst3::int32 sampleOffset, vst3::ParamValue value,
                         vst3::int32& index) override;

  void setParamId(vst3::ParamID id) { id_ = id; }
  void clearPoints() { points_.clear(); }

 private:
  ~ZimbleVST3ParameterValueQueue() = default;
  struct Point {
    double value;
    vst3::int32 offset;
  };
  vst3::ParamID id_;
  std::vector<Point> points_;
  std::atomic<vst3::uint32> refs_{1};
};

// A member of its module (not reference counted); queues are allocated ahead and reused.
class ZimbleVST3ParameterChanges final : public vst3::IParameterChanges {
 public:
  explicit ZimbleVST3ParameterChanges(vst3::int32 queues = 0);
  ~ZimbleVST3ParameterChanges();
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override { return 1; }
  vst3::uint32 release() override { return 1; }

  vst3::int32 getParameterCount() override { return used_; }
  vst3::IParamValueQueue* getParameterData(vst3::int32 index) override;
  vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, vst3::int32& index) override;

  void setQueueCount(vst3::int32 n);
  void clearChanges() { used_ = 0; }

 private:
  std::vector<ZimbleVST3ParameterValueQueue*> queues_;
  vst3::int32 used_ = 0;
};

class ZimbleVST3EventList final : public vst3::IEventList {
 public:
  explicit ZimbleVST3EventList(vst3::int32 capacity);
  ~ZimbleVST3EventList();
  vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
  vst3::uint32 addRef() override;
  vst3::uint32 release() override;

  vst3::int32 getEventCount() override { return count_; }
  vst3::tresult getEvent(vst3::int32 index, vst3::Event& e) override;
  // 1 (the event dropped) when the list is full.
  vst3::tresult addEvent(vst3::Event& e) override;
  void clearEvents() { count_ = 0; }

 private:
  vst3::Event* events_ = nullptr;
  vst3::int32 capacity_ = 0;
  vst3::int32 count_ = 0;
  std::atomic<vst3::uint32> refs_{1};
};

}  // namespace korvane
