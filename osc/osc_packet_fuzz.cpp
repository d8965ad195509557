#include "osc/osc_packet_fuzz.h"

#include <memory>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "model/parameter_range.h"
#include "model/parameter_source.h"
#include "osc/osc_address_space.h"
#include "osc/osc_decoding.h"
#include "osc/osc_packet_reader.h"
#include "osc/osc_server.h"

namespace korvane {
namespace {

class FuzzSource : public ParameterSource {
 public:
  FuzzSource() { storeName("fuzz"); }
  const std::string& getUID() const override { return uid_; }
  void parameterChanged(int32_t, Parameter*) override {}
  Parameter* add(Parameter* p) { return insertParameter(p); }

 private:
  std::string uid_ = "osc-fuzz";
};

// Decodes every argument and the first one, as the handlers of commands and parameters do.
class FuzzListener : public OSCCallback {
 public:
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override {
    std::string line = address;
    for (const OSCCommandArgument& a : arguments) appendOSCArgumentText(line, a);
  }
};

void decodeAll(const char* address, void*, int count, const uint8_t* bytes, uint64_t,
               const OSCSenderRecord* sender) {
  std::vector<OSCReceivedArgument> all;
  parseOSCArguments(count, bytes, all);
  OSCReceivedArgument first;
  std::string line = incomingLineStart(address, sender);
  if (parseFirstOSCArgument(count, bytes, first)) appendOSCArgumentText(line, first);
}

struct Fixture {
  Fixture() {
    OSCContainer* root = space.createRoot();
    auto param = [&](OSCContainer* c, Parameter* p) {
      source.add(p);
      c->addMethod(p->getName(), &OSCServer::onParameterMessage, p);
    };
    OSCContainer* group = root->addChild("Group_1");
    OSCContainer* osc = group->addChild("Osc_1");
    param(osc, new Parameter(&source, 0, "Frequency", 440.0, 1, true, "", 2, 20.0, 20000.0, 1.0,
                             kScalingFrequency, ""));
    param(osc, new Parameter(&source, 1, "Gain", 1.0, 1, true, "", 2, 0.0, 4.0, 0.01, kScalingGain,
                             ""));
    param(osc, new Parameter(&source, 2, "Gain5", 1.0, 1, true, "", 2, 0.0, 4.0, 0.01,
                             kScalingGainAlt, ""));
    param(osc, new Parameter(&source, 3, "Steps", int32_t(3), 1, true, "", 0, 16, 6));
    param(osc, new Parameter(&source, 4, "On", true, 2, true, 0));
    Parameter* wave = new Parameter(&source, 5, "Wave", std::string("Sine"), 3, true, "", 0);
    wave->addChoices({"Sine", "Square"});
    param(osc, wave);
    param(osc, new Parameter(&source, 6, "Label", std::string("x"), 4, true, "", 0));
    osc->addMethod("cmd", &OSCServer::onCallbackMessage, &listener);
    osc->addMethodCallback("Frequency", &OSCServer::onCallbackMessage, &listener);
    for (const char* name : {"a", "ab", "a*b", "", "[x]", "{y,z}", "?"}) {
      OSCContainer* c = root->addChild(name);
      c->addMethod(name, decodeAll, nullptr);
      c->addChild(name)->addMethod("m", decodeAll, nullptr);
    }
    root->addMethod("play", decodeAll, nullptr);
  }
  FuzzSource source;
  FuzzListener listener;
  OSCAddressSpace space;
  osc::PacketIndex index;
  OSCCallbackList list;
};

}  // namespace

size_t fuzzOSCPacket(const uint8_t* data, size_t size) {
  static Fixture* fixture = new Fixture;  // kept: parameters live as long as the tree
  // The reader gets its own copy, as a datagram would be: nothing past `size` is readable.
  std::unique_ptr<uint8_t[]> copy(new uint8_t[size == 0 ? 1 : size]);
  std::copy(data, data + size, copy.get());
  const osc::DispatchResult result =
      osc::dispatchPacket(copy.get(), size, fixture->space, &OSCServer::onUnmatchedMessage,
                          nullptr, fixture->index, fixture->list);
  // Argument decoding on its own, whatever the reader said.
  std::vector<OSCReceivedArgument> args;
  parseOSCArguments(static_cast<int>(size), copy.get(), args);
  return result.callbacks;
}

}  // namespace korvane
