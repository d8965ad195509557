#include <chrono>

#include "model/zimble_commands.h"
#include "modules/utility/osc_modules.h"
#include "osc/osc_client.h"
#include "runtime/command_names.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The low byte of an integer argument; other kinds count as 0.
uint8_t midiByteOf(const OSCCommandArgument& a) {
  return a.kind == OSCCommandArgument::kInt ? static_cast<uint8_t>(a.intValue & 0xFF) : 0;
}

}  // namespace

OSCMIDI::OSCMIDI() {
  setTypeId(kTypeId);
  setTypeName("OSC MIDI");
  setName("OSC MIDI");
  setPortCounts(PortKind::MIDI, 1, 1);
  insertParameter(
      new Parameter(this, 0, "Send detune parameter", true, 2, true, kScalingLinear));
}

OSCMIDI::~OSCMIDI() { registration_.detach(); }

void OSCMIDI::initialize() {
  registration_.attach(*this);
  midiOutput(0).reserve(kQueueSize);
}

void OSCMIDI::stop() {
  Zimble::stop();
  running_.store(false, std::memory_order_release);
}

void OSCMIDI::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == 0 || id == kParamAll) {
    bool on = true;
    if (Parameter* p = getParameter(0)) p->getValue(on);
    sendDetune_.store(on, std::memory_order_relaxed);
  }
}

void OSCMIDI::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  appendCommandNames(kOSCMIDICommands, out);
}

bool OSCMIDI::getOSCCommandHelp(const std::string& name, std::string& out) {
  return Zimble::getOSCCommandHelp(name, out) || findCommandHelp(kOSCMIDICommands, name, out);
}

void OSCMIDI::executeOSCCommand(const std::string& address,
                                const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (!lastAddressComponent(address, name)) return;
  if (name != kCmdMIDI || !isRunning()) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  if (arguments.size() != 3 && arguments.size() != 4) return;
  MIDIEvent e = MIDIEvent::make(midiByteOf(arguments[0]), midiByteOf(arguments[1]),
                                midiByteOf(arguments[2]), 0);
  // Only valid MIDI goes on: a status byte and two data bytes.
  if (e.status < 0x80 || e.data1 > 127 || e.data2 > 127) return;
  if (arguments.size() == 4 && arguments[3].kind == OSCCommandArgument::kFloat)
    e.tag = arguments[3].floatValue;
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  e.timeStamp =
      uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()) * 1000000u;
  if (!received_.push(e)) {
    const uint64_t dropped = dropped_.fetch_add(1, std::memory_order_relaxed) + 1;
    dropLog_.error("OSC MIDI " + getName() + ": received MIDI dropped, " +
                   uintToString(uint32_t(kQueueSize)) + " events are waiting already (" +
                   std::to_string(dropped) + " in all)");
  }
}

// Sends every input event once, then hands the received events out at offset 0.
void OSCMIDI::step() {
  if (OSCClient::exists() && !midiInput(0).empty()) {
    const bool detune = sendDetune_.load(std::memory_order_relaxed);
    OSCClient* client = OSCClient::instance();
    OSCArgument arguments[4];
    for (const MIDIEvent& e : midiInput(0)) {
      arguments[0] = OSCArgument::ofInt(e.status);
      arguments[1] = OSCArgument::ofInt(e.data1);
      arguments[2] = OSCArgument::ofInt(e.data2);
      arguments[3] = OSCArgument::ofFloat(e.tag);
      client->sendModuleMessage(this, kCmdMIDI, arguments, detune ? 4 : 3);
    }
  }
  midiInput(0).clear();
  MIDIEvent e;
  std::vector<MIDIEvent>& out = midiOutput(0);
  while (out.size() < kQueueSize && received_.pop(e)) out.push_back(e);
}

void OSCMIDI::process() { step(); }

void OSCMIDI::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != kModeProcessing || isPortConnected(kSideOutput, 0)) return;
  if (lastSent_ == stamp) return;
  lastSent_ = stamp;
  runCycle(int64_t(stamp), true);
  midiOutput(0).clear();
  step();
}

}  // namespace korvane
