/*
 * Turns the audio devices that PortAudio reports into a table of descriptions and a parallel table
 * of AudioDeviceEntry objects, where one index means the same device in both. A first enumeration
 * rebuilds both tables; a later refresh merges a new scan into them without moving an index,
 * marking vanished devices absent instead of erasing them. Both paths build descriptions with the
 * same routine, which also joins inputs and outputs into duplex devices. Lookups by label, by
 * index and for the default output then read the descriptions.
 */
#include "devices/audio_enumeration.h"

#include <set>
#include <sstream>

#include "devices/audio_library.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

const char kInLabel[] = "(in)";
const char kOutLabel[] = "(out)";
const char kDuplexLabel[] = "(duplex)";

// Appends _1, _2 and so on until the name is not in the set, then records the result there.
// Results count as taken too: "X", "X_1", "X" in that order give "X", "X_1" and "X_2".
std::string makeUnique(const std::string& name, std::set<std::string>& taken) {
  std::string candidate = name.substr(0, 255);
  for (int n = 1; taken.count(candidate) != 0; ++n) {
    char buffer[256];
    formatString(buffer, sizeof buffer, "%s_%d", name.c_str(), n);
    candidate = buffer;
  }
  taken.insert(candidate);
  return candidate;
}

// Stream formatting keeps up to six significant digits and drops trailing zeros, so 44100.0 is
// logged as 44100 and 0.0250 as 0.025.
std::string numberText(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

void logSeparator() { logInfo(std::string(79, '-')); }

}  // namespace

AudioDeviceEnumerator* AudioDeviceEnumerator::instance() {
  static AudioDeviceEnumerator e;
  return &e;
}

void AudioDeviceEnumerator::disableHostApi(int typeId) { AudioLibrary::disableHostApi(typeId); }

std::vector<AudioDeviceSource> AudioDeviceEnumerator::librarySources() {
  // The scan comes first, so that the ids and device infos read below belong to the same, current
  // list.
  AudioLibrary::rescan();
  std::vector<AudioDeviceSource> out;
  for (int id : AudioLibrary::deviceIds()) {
    AudioDeviceSource s;
    s.id = id;
    const PaDeviceInfo* info = AudioLibrary::getDeviceInfoById(id);
    if (info == nullptr) {
      // A device without info is still passed on as a placeholder, so that it takes up a place in
      // the table.
      s.missing = true;
    } else {
      s.name = info->name ? info->name : "";
      s.hostApiName = AudioLibrary::hostApiName(id);
      s.maxInputChannels = info->maxInputChannels;
      s.maxOutputChannels = info->maxOutputChannels;
      s.lowInputLatency = info->defaultLowInputLatency;
      s.lowOutputLatency = info->defaultLowOutputLatency;
      s.highInputLatency = info->defaultHighInputLatency;
      s.highOutputLatency = info->defaultHighOutputLatency;
      s.sampleRate = info->defaultSampleRate;
      // PortAudio names its default output by device index, so the id is converted to an index
      // before the two are compared.
      s.hostDefaultOutput = AudioLibrary::indexOfId(id) == Pa_GetDefaultOutputDevice();
    }
    out.push_back(s);
  }
  return out;
}

// The count serves only the error test and the log; the devices themselves come from
// librarySources. PortAudio reports a failure as a negative count, and the tables then stay as
// they were.
void AudioDeviceEnumerator::enumerateAudioDevices(std::vector<AudioDeviceEntry*>& out) {
  logInfo("Now enumerating Audio Devices...");
  const PaDeviceIndex count = Pa_GetDeviceCount();
  logInfo("Passed Pa_CountDevices()");
  if (count < 0) {
    logErrorf("ERROR: Pa_CountDevices returned %d", int(count));
    logError("An error occurred while using the portaudio stream");
    logErrorf("Error number: %d Error message: %s", int(count), Pa_GetErrorText(count));
    return;
  }
  logInfof("Found %d: ", int(count));
  enumerateFrom(librarySources(), out);
}

namespace {

// The table's descriptions of the given devices, in table order. With log set every device is
// written to the log as it is read.
std::vector<AudioDeviceDetails> describeDevices(const std::vector<AudioDeviceSource>& devices,
                                                bool log) {
  std::vector<AudioDeviceDetails> details;
  // Each direction has its own set of taken names, so an input and an output both called "USB"
  // keep that name and can be paired below. A second output called "USB" becomes "USB_1".
  std::set<std::string> inputNames, outputNames, duplexNames;
  auto append = [&](const AudioDeviceDetails& d) { details.push_back(d); };
  for (const AudioDeviceSource& s : devices) {
    if (log) logSeparator();
    AudioDeviceDetails d;
    if (s.missing) {
      if (log) logErrorf("Dev: %d pointer is 0! skipping device", s.id);
      append(d);
      continue;
    }
    d.valid = true;
    d.offered = true;
    d.inputChannels = s.maxInputChannels;
    d.outputChannels = s.maxOutputChannels;
    d.lowInputLatency = s.lowInputLatency;
    d.lowOutputLatency = s.lowOutputLatency;
    d.highInputLatency = s.highInputLatency;
    d.highOutputLatency = s.highOutputLatency;
    d.sampleRate = s.sampleRate;
    d.hostDefaultOutput = s.hostDefaultOutput;
    d.hostApiName = s.hostApiName;
    if (log) logInfof("Dev:%d", s.id);
    // The channel counts decide the kind: 2 in and 2 out give kind 2 (duplex), 2 in and 0 out kind
    // 0 (input), 0 in and 2 out kind 1 (output). With neither, the device stays in the table but
    // is invalid.
    if (s.maxInputChannels >= 1 && s.maxOutputChannels >= 1) {
      d.uniqueName = makeUnique(s.name, duplexNames);
      d.label = d.uniqueName + kDuplexLabel;
      d.kind = 2;
      d.inputDeviceId = d.outputDeviceId = s.id;
    } else if (s.maxInputChannels >= 1) {
      d.uniqueName = makeUnique(s.name, inputNames);
      d.label = d.uniqueName + kInLabel;
      d.kind = 0;
      // A bare input is kept as material for the duplexes below but is not offered, so findByLabel
      // and defaultOutput pass over it.
      d.offered = false;
      d.inputDeviceId = s.id;
    } else if (s.maxOutputChannels >= 1) {
      d.uniqueName = makeUnique(s.name, outputNames);
      d.label = d.uniqueName + kOutLabel;
      d.kind = 1;
      d.outputDeviceId = s.id;
    } else {
      if (log) logError("This device is way screwed up!");
      d.label = s.name + "(BAD)";
      d.uniqueName = s.name;
      d.valid = false;
      d.offered = false;
    }
    if (log) {
      logInfo("API = " + d.hostApiName);
      logInfo("Name = " + d.label + " Max Inputs = " + std::to_string(d.inputChannels) +
              ", Max Outputs = " + std::to_string(d.outputChannels));
      logInfo("System name = " + d.uniqueName);
      logInfo("Default LowInputLatency:" + numberText(d.lowInputLatency));
      logInfo("Default LowOutputLatency:" + numberText(d.lowOutputLatency));
      logInfo("Default HighInputLatency:" + numberText(d.highInputLatency));
      logInfo("Default HighOutputLatency:" + numberText(d.highOutputLatency));
      logInfo("Default SampleRate:" + numberText(d.sampleRate));
      logSeparator();
    }
    append(d);
  }
  if (log) logSeparator();

  // An input and an output of one name and host API also form a duplex.
  for (size_t p = 0; p < details.size(); ++p) {
    // The list grows while these loops run over it. The appended duplexes are of kind 2, which
    // both loops skip, so the pairing ends.
    if (details[p].kind != 1 || !details[p].valid) continue;
    for (size_t z = 0; z < details.size(); ++z) {
      const AudioDeviceDetails& in = details[z];
      const AudioDeviceDetails& outDev = details[p];
      if (in.kind != 0 || !in.valid || in.uniqueName != outDev.uniqueName ||
          in.hostApiName != outDev.hostApiName)
        continue;
      // The duplex starts as a copy of the output, keeping its sample rate, output latencies and
      // default flag, and takes only the input side from the other device. The copy must be
      // complete before append, which may move the vector and leave both references dangling.
      AudioDeviceDetails d = outDev;
      d.inputChannels = in.inputChannels;
      d.inputDeviceId = in.inputDeviceId;
      d.lowInputLatency = in.lowInputLatency;
      d.highInputLatency = in.highInputLatency;
      d.label = d.uniqueName + kDuplexLabel;
      d.kind = 2;
      d.valid = d.offered = true;
      append(d);
    }
  }

  // Duplexes set up by the user come in groups of four items: host API, input name, output name,
  // name of the new device. "ALSA;Mic;Speakers;Desk" joins Mic and Speakers into "Desk(duplex)".
  // The names are compared after makeUnique, so a second "USB" has to be given as "USB_1".
  std::string configured;
  readRegistryString(settingsRoot, AudioDevices_userDuplexes, configured);
  if (!configured.empty()) {
    std::vector<std::string> items;
    splitString(configured, ";", items);
    // Items at the end that do not fill a group of four are ignored.
    for (size_t g = 0; g + 4 <= items.size(); g += 4) {
      const std::string& api = items[g];
      if (log)
        logInfo("Attempting to create the following user duplex: " + api + " - " + items[g + 1] +
              " - " + items[g + 2]);
      int input = -1, output = -1;
      for (size_t i = 0; i < details.size(); ++i) {
        const AudioDeviceDetails& d = details[i];
        if (d.hostApiName != api) continue;
        if (d.kind == 0 && d.uniqueName == items[g + 1]) input = int(i);
        if (d.kind == 1 && d.uniqueName == items[g + 2]) output = int(i);
      }
      if (input < 0 || output < 0) {
        if (input < 0 && log) logError("couldn't find a match for input ---" + items[g + 1] + "---");
        if (output < 0 && log) logError("couldn't find a match for output ---" + items[g + 2] + "---");
        continue;
      }
      const AudioDeviceDetails in = details[size_t(input)];
      AudioDeviceDetails d = details[size_t(output)];
      d.hostApiName = api;
      d.uniqueName = items[g + 3];
      d.label = items[g + 3] + kDuplexLabel;
      d.kind = 2;
      d.valid = d.offered = true;
      d.inputChannels = in.inputChannels;
      d.inputDeviceId = in.inputDeviceId;
      d.lowInputLatency = in.lowInputLatency;
      d.highInputLatency = in.highInputLatency;
      append(d);
    }
  }

  return details;
}

// Allocates the table's entry for a description; enumerateFrom deletes the entries of the table it
// replaces. The entry starts as available even when the description is of an absent device.
AudioDeviceEntry* newEntry(const AudioDeviceDetails& d) {
  auto* entry = new AudioDeviceEntry;
  entry->name = d.label;
  entry->valid = d.valid;
  entry->available = 1;
  entry->inputChannels = d.inputChannels;
  entry->outputChannels = d.outputChannels;
  return entry;
}

// Identity across scans. Library ids, channel counts and latencies are left out, so a device whose
// ids or counts changed still finds its old place.
bool sameDevice(const AudioDeviceDetails& a, const AudioDeviceDetails& b) {
  return a.kind == b.kind && a.label == b.label && a.hostApiName == b.hostApiName;
}

}  // namespace

// Deletes every entry of the old table, so pointers and indexes taken from it are void afterwards;
// updateFrom is the way to keep them. One entry is pushed for each description, invalid ones
// included, which keeps the two lists in step.
void AudioDeviceEnumerator::enumerateFrom(const std::vector<AudioDeviceSource>& devices,
                                          std::vector<AudioDeviceEntry*>& out) {
  for (AudioDeviceEntry* e : out) delete e;
  out.clear();
  details_ = describeDevices(devices, true);
  for (const AudioDeviceDetails& d : details_) out.push_back(newEntry(d));
  const int chosen = defaultOutput();
  if (chosen >= 0) logInfo("Default Output = " + details_[size_t(chosen)].label);
}

// Merges a scan into the tables. With A and B at 0 and 1 and a scan that finds B and C, B keeps 1,
// C is added at 2, and A stays at 0 marked absent. Returns true when a device was added, came back
// or went; new channel counts or latencies alone do not count.
bool AudioDeviceEnumerator::updateFrom(const std::vector<AudioDeviceSource>& devices,
                                       std::vector<AudioDeviceEntry*>& table) {
  const std::vector<AudioDeviceDetails> fresh = describeDevices(devices, false);
  // Marks the places already matched in this pass, so two devices that compare equal take two
  // places instead of sharing one.
  std::vector<bool> listed(details_.size(), false);
  bool changed = false;
  auto say = [](const char* what, const AudioDeviceDetails& d) {
    logInfo(std::string("Audio device ") + what + ": " + d.hostApiName + " - " + d.label);
  };
  for (const AudioDeviceDetails& f : fresh) {
    size_t i = 0;
    while (i < details_.size() && (listed[i] || !sameDevice(details_[i], f))) ++i;
    if (i == details_.size()) {
      // A device not seen before: a new entry at the end, so the indexes that modules and
      // catalogue records hold keep their devices.
      details_.push_back(f);
      listed.push_back(true);
      table.push_back(newEntry(f));
      say("added", f);
      changed = true;
      continue;
    }
    listed[i] = true;
    // Read before the next line, which overwrites the presence flag along with the rest of the
    // description.
    const bool returned = !details_[i].present;
    details_[i] = f;
    AudioDeviceEntry* entry = i < table.size() ? table[i] : nullptr;
    // An entry that is held keeps its validity and channel counts even though its description is
    // already the new one.
    if (entry != nullptr && !entry->held()) {
      entry->valid = f.valid;
      entry->inputChannels = f.inputChannels;
      entry->outputChannels = f.outputChannels;
    }
    if (returned) {
      say("back", f);
      changed = true;
    }
  }
  // What the scan did not match is gone. Devices that were absent before are skipped, so each loss
  // is logged and reported once.
  for (size_t i = 0; i < details_.size(); ++i) {
    if (listed[i] || !details_[i].present) continue;
    details_[i].present = false;
    say("gone", details_[i]);
    changed = true;
  }
  if (changed) {
    const int chosen = defaultOutput();
    logInfo("Default Output = " + (chosen >= 0 ? details_[size_t(chosen)].label : "none"));
  }
  return changed;
}

bool AudioDeviceEnumerator::libraryMayEnd() { return !AudioLibrary::callLeft(); }

bool AudioDeviceEnumerator::refreshAudioDevices(std::vector<AudioDeviceEntry*>& table) {
  return updateFrom(librarySources(), table);
}


// Adds a device that the library does not list, as an absent one, and returns its index. When a
// later scan finds the same kind, label and host API, updateFrom fills in this place and reports
// the device as back.
int AudioDeviceEnumerator::addAwaited(const std::string& hostApiName,
                                      const std::string& uniqueName, int kind, int inputChannels,
                                      int outputChannels) {
  AudioDeviceDetails d;
  d.hostApiName = hostApiName;
  d.uniqueName = uniqueName;
  // The label must be built just as describeDevices builds it, since sameDevice compares it.
  d.label = uniqueName + (kind == 2 ? kDuplexLabel : kind == 1 ? kOutLabel : kInLabel);
  d.kind = kind;
  d.valid = true;
  d.offered = kind != 0;
  d.inputChannels = kind == 2 ? inputChannels : 0;
  d.outputChannels = kind != 0 ? outputChannels : 0;
  d.present = false;
  // Awaited already (a board opened before again): the same entry.
  for (size_t i = 0; i < details_.size(); ++i)
    if (!details_[i].present && sameDevice(details_[i], d)) return int(i);
  details_.push_back(d);
  // Description and entry are added together; otherwise the indexes of the two lists would drift
  // apart.
  DeviceManager::instance()->addAudioDeviceEntry(newEntry(d));
  logInfo("Audio device awaited: " + d.hostApiName + " - " + d.label);
  return int(details_.size()) - 1;
}

// Tries three wishes in turn, each over the whole table: a JACK device, then the host API's
// default output, then any usable one. A JACK device at index 3 therefore wins over a host default
// at 0. Absent devices count only with absentToo; -1 means none was found.
int AudioDeviceEnumerator::defaultOutput(bool absentToo) const {
  auto first = [&](auto wanted) {
    for (size_t i = 0; i < details_.size(); ++i) {
      const AudioDeviceDetails& d = details_[i];
      if (d.offered && d.valid && (d.present || absentToo) && d.kind != 0 && wanted(d))
        return int(i);
    }
    return -1;
  };
  int found = first([](const AudioDeviceDetails& d) {
    return d.hostApiName.find("JACK") != std::string::npos;
  });
  if (found < 0) found = first([](const AudioDeviceDetails& d) { return d.hostDefaultOutput; });
  if (found < 0) found = first([](const AudioDeviceDetails&) { return true; });
  return found;
}

// The pointer leads into the vector, so it must not be kept across a call that adds devices or
// enumerates again. An index out of range, such as the -1 of a failed search, gives null.
const AudioDeviceDetails* AudioDeviceEnumerator::details(int index) const {
  if (index < 0 || size_t(index) >= details_.size()) return nullptr;
  return &details_[size_t(index)];
}

// Gives the lowest index among the devices that are offered and present, or -1; a device that has
// gone is not found by its label until it returns.
int AudioDeviceEnumerator::findByLabel(const std::string& label) const {
  for (size_t i = 0; i < details_.size(); ++i)
    if (details_[i].offered && details_[i].present && details_[i].label == label) return int(i);
  return -1;
}

}  // namespace korvane
