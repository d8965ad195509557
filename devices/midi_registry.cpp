#include "devices/midi_registry.h"

#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devices/jack_server.h"
#include "devices/jack_shutdown.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// The RtMidi back end of an API name ("ALSA", else JACK).
RtMidi::Api listingApi(const std::string& api) {
  return api == "ALSA" ? RtMidi::LINUX_ALSA : RtMidi::UNIX_JACK;
}

// RtMidi's error callback of the listing clients: warnings are collected for the listing;
// errors end it as they do without a callback (RtMidi then throws them itself).
void listingError(RtMidiError::Type type, const std::string& text, void* warnings) {
  if (type == RtMidiError::DEBUG_WARNING) return;
  if (type != RtMidiError::WARNING) throw RtMidiError(text, type);
  static_cast<std::vector<std::string>*>(warnings)->push_back(text);
}

bool ours(const std::string& port) {
  const std::string prefix = MIDIDriverFactory::clientName();
  return port.compare(0, prefix.size(), prefix) == 0;
}

template <class Port>
void listPorts(Port& port, std::vector<std::string>& out) {
  const unsigned n = port.getPortCount();
  for (unsigned i = 0; i < n; ++i) out.push_back(port.getPortName(i));
}

}  // namespace

MIDIDriverFactory* MIDIDriverFactory::instance() {
  static MIDIDriverFactory factory;
  return &factory;
}

MIDIDriverFactory::~MIDIDriverFactory() = default;

void MIDIDriverFactory::setApi(const std::string& api) { api_ = api; }
void MIDIDriverFactory::setPortLister(PortLister lister) { lister_ = std::move(lister); }

void MIDIDriverFactory::list(std::vector<std::string>& inputs, std::vector<std::string>& outputs) {
  inputs.clear();
  outputs.clear();
  if (lister_) {
    lister_(inputs, outputs);
    return;
  }
  const std::string listName = std::string(clientName()) + "_list";
  // Listing clients whose JACK server went away list nothing ever again (RtMidi keeps the dead
  // client): they go, and new ones find the server once it is back.
  if (listIn_ && JackShutdownNotices::clientGone(listName)) {
    logInfo("MIDI port listing: the JACK server went away");
    listIn_.reset();
    listOut_.reset();
    jackRetry_.reset();
  }
  if (listApi_ != api_) {
    listIn_.reset();
    listOut_.reset();
  }
  // Without a JACK server RtMidi's clients would ask it again at every listing: the server is
  // asked on a slower clock until it answers.
  if (!listIn_ && listingApi(api_) == RtMidi::UNIX_JACK) {
    if (!jackRetry_.due()) return;
    const bool answers = jackServerAnswers(listName.c_str());
    if (!answers && !jackAbsentSaid_)
      logInfo("MIDI port listing: no JACK server, asked again every " +
              std::to_string(int(JackServerRetry::kRetrySeconds)) + " s");
    jackAbsentSaid_ = !answers;
    jackRetry_.answered(answers);
    if (!answers) return;
  }
  bool made = false;
  warnings_.heard.clear();
  try {
    if (!listIn_) {
      made = true;
      listIn_ = std::make_unique<RtMidiIn>(listingApi(api_), listName);
      listOut_ = std::make_unique<RtMidiOut>(listingApi(api_), listName);
      listApi_ = api_;
      listIn_->setErrorCallback(&listingError, &warnings_.heard);
      listOut_->setErrorCallback(&listingError, &warnings_.heard);
    }
    listPorts(*listIn_, inputs);
    listPorts(*listOut_, outputs);
  } catch (const std::exception& e) {
    listIn_.reset();
    listOut_.reset();
    logError(std::string("MIDI port listing failed: ") + e.what());
  }
  sayNewWarnings(made);
  // Indexes stay those of the platform: our own ports are only marked.
  for (std::string& name : inputs)
    if (ours(name)) name.clear();
  for (std::string& name : outputs)
    if (ours(name)) name.clear();
}

void MIDIDriverFactory::sayNewWarnings(bool clientsJustMade) {
  // Clients made for this listing have written their warnings already (RtMidi's constructors
  // say them on the error stream, before a callback can be set); the listing only repeated them.
  if (!clientsJustMade) {
    for (const std::string& text : warnings_.heard) {
      if (std::find(warnings_.said.begin(), warnings_.said.end(), text) == warnings_.said.end())
        logInfo(text);
    }
  }
  warnings_.said = warnings_.heard;
}

void MIDIDriverFactory::addRecord(const std::string& name, bool input, int index, bool notify) {
  auto info = std::make_unique<MIDIDeviceInfo>();
  info->api = api_;
  info->name = name;
  info->isInput = input ? 1 : 0;
  info->isOutput = input ? 0 : 1;
  info->key = nextKey_++;
  info->portIndex = index;
  const int key = info->key;
  records_[key] = std::move(info);
  if (notify) {
    logInfo(std::to_string(index) + " - " + name + " added");
    if (listener_) listener_->midiDeviceAdded(key);
  }
}

void MIDIDriverFactory::enumerate() {
  std::vector<std::string> inputs, outputs;
  list(inputs, outputs);
  for (size_t i = 0; i < outputs.size(); ++i)
    if (!outputs[i].empty()) addRecord(outputs[i], false, int(i), false);
  for (size_t i = 0; i < inputs.size(); ++i)
    if (!inputs[i].empty()) addRecord(inputs[i], true, int(i), false);
  needsEnumeration_ = false;
}

void MIDIDriverFactory::getDeviceKeys(std::vector<int>& out) {
  if (needsEnumeration_) enumerate();
  for (const auto& [key, info] : records_) out.push_back(key);
}

const MIDIDeviceInfo* MIDIDriverFactory::getDeviceInfo(int key) {
  if (needsEnumeration_) enumerate();
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : it->second.get();
}

bool MIDIDriverFactory::clear() {
  records_.clear();
  // The listing clients belong to the server of this run (tests start their own).
  listIn_.reset();
  listOut_.reset();
  jackRetry_.reset();
  jackAbsentSaid_ = false;
  needsEnumeration_ = true;
  return true;
}

bool MIDIDriverFactory::rescan() {
  if (needsEnumeration_) {
    enumerate();
    return true;
  }
  std::vector<std::string> inputs, outputs;
  list(inputs, outputs);
  bool changed = false;
  for (int input = 0; input < 2; ++input) {
    const std::vector<std::string>& names = input ? inputs : outputs;
    // Pair records and ports of one name in order: the n-th record of a name
    // takes the n-th port of that name.
    std::vector<bool> taken(names.size(), false);
    std::vector<int> gone;
    for (auto& [key, info] : records_) {
      if (info->isInput != input) continue;
      int found = -1;
      for (size_t p = 0; p < names.size(); ++p) {
        if (!taken[p] && names[p] == info->name) {
          found = int(p);
          break;
        }
      }
      if (found < 0) {
        gone.push_back(key);
        continue;
      }
      taken[size_t(found)] = true;
      if (info->portIndex != found) {
        logInfo("device index changed from " + std::to_string(info->portIndex) + " to " +
                std::to_string(found) + " for " + info->name);
        info->portIndex = found;
      }
    }
    if (!gone.empty()) logInfo(input ? "Removed MIDI Input(s)" : "Removed MIDI Output(s)");
    for (int key : gone) {
      logInfo(std::to_string(key) + " - " + records_[key]->name + " removed");
      records_.erase(key);
      changed = true;
      if (listener_) listener_->midiDeviceRemoved(key);
    }
    bool announced = false;
    for (size_t p = 0; p < names.size(); ++p) {
      if (taken[p] || names[p].empty()) continue;
      if (!announced) logInfo(input ? "Added MIDI Input(s)" : "Added MIDI Output(s)");
      announced = true;
      addRecord(names[p], input != 0, int(p), true);
      changed = true;
    }
  }
  return changed;
}

void MIDIPortWatcher::onGuiIdle(double elapsedMs) {
  sinceLastMs_ += elapsedMs;
  if (sinceLastMs_ < kPeriodMs) return;
  sinceLastMs_ = 0.0;
  MIDIDriverFactory::instance()->rescan();
}

}  // namespace korvane
