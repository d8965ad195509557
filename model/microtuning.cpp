/*
 * Converts notes to frequencies and back with a 128-entry table, either the tuning library's or
 * the static one. A constructor checks the entry points and then attaches, which registers the
 * client and keeps the library's table pointers. Each query asks anew whether a master is
 * connected, so the answers can change between two calls.
 */
#include "model/microtuning.h"

#include <dlfcn.h>

#include <cmath>

#include "runtime/log.h"
#include "runtime/static_tables.h"

namespace korvane {

struct MTSESPClient::Client {
  void* library = nullptr;
  MTSFunctions functions;
  // Set by attach alone, so true also means that the required function pointers can be called.
  bool registered = false;
  const double* tuning = nullptr;
  const double* channelTunings[16] = {};

  void attach(const MTSFunctions& f) {
    functions = f;
    functions.registerClient();
    registered = true;
    tuning = functions.getTuningTable();
    // Both optional calls are needed: tuningFor calls useMultiChannelTuning whenever a channel
    // table is set.
    if (functions.getMultiChannelTuningTable && functions.useMultiChannelTuning) {
      for (int c = 0; c < 16; ++c) {
        channelTunings[c] = functions.getMultiChannelTuningTable(static_cast<char>(c));
      }
    }
  }

  // The order matters: hasMaster is a null pointer until attach has run.
  bool online() const { return registered && tuning && functions.hasMaster(); }

  // The master's table for a channel: its own one when the master tunes
  // that channel separately, else the common one.
  const double* tuningFor(int8_t channel) const {
    if (channel >= 0 && channel < 16 && channelTunings[channel] &&
        functions.useMultiChannelTuning(static_cast<char>(channel))) {
      return channelTunings[channel];
    }
    return tuning;
  }
};

namespace {

template <class Fn>
Fn lookUp(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

const char* firstMissing(const MTSFunctions& f) {
  if (!f.registerClient) return "MTS_RegisterClient";
  if (!f.deregisterClient) return "MTS_DeregisterClient";
  if (!f.hasMaster) return "MTS_HasMaster";
  if (!f.getTuningTable) return "MTS_GetTuningTable";
  return "";
}

bool usableFrequency(double f) { return f > 0.0 && std::isfinite(f); }

}  // namespace

MTSESPClient::MTSESPClient() : MTSESPClient(kLibraryName) {}

MTSESPClient::MTSESPClient(const char* libraryName) : client(std::make_unique<Client>()) {
  initStaticTables();
  if (!libraryName) return;
  // Not installed: equal temperament, nothing logged.
  void* library = dlopen(libraryName, RTLD_NOW | RTLD_LOCAL);
  if (!library) return;
  MTSFunctions f;
  f.registerClient = lookUp<void (*)()>(library, "MTS_RegisterClient");
  f.deregisterClient = lookUp<void (*)()>(library, "MTS_DeregisterClient");
  f.hasMaster = lookUp<bool (*)()>(library, "MTS_HasMaster");
  f.getTuningTable = lookUp<const double* (*)()>(library, "MTS_GetTuningTable");
  f.getMultiChannelTuningTable =
      lookUp<const double* (*)(char)>(library, "MTS_GetMultiChannelTuningTable");
  f.useMultiChannelTuning = lookUp<bool (*)(char)>(library, "MTS_UseMultiChannelTuning");
  if (!f.complete()) {
    logErrorf("MTSESPClient: %s has no %s, microtuning off", libraryName, firstMissing(f));
    // Closed here because client->library is not set yet, so the destructor would not do it.
    dlclose(library);
    return;
  }
  client->library = library;
  client->attach(f);
}

MTSESPClient::MTSESPClient(const MTSFunctions& functions) : client(std::make_unique<Client>()) {
  initStaticTables();
  if (!functions.complete()) {
    logErrorf("MTSESPClient: tuning library has no %s, microtuning off", firstMissing(functions));
    return;
  }
  client->attach(functions);
}

MTSESPClient::~MTSESPClient() {
  if (!client) return;
  // Deregistering runs code inside the library, so it must come before dlclose.
  if (client->registered) client->functions.deregisterClient();
  if (client->library) dlclose(client->library);
}

bool MTSESPClient::libraryLoaded() const { return client && client->registered; }

bool MTSESPClient::hasMaster() const { return client && client->online(); }

double MTSESPClient::noteToFrequency(uint8_t note, int8_t channel) const {
  if (!client) return 0.0;
  // Notes above 127 wrap round: 130 becomes 2.
  const uint8_t n = note & 0x7F;
  if (client->online()) {
    const double f = client->tuningFor(channel)[n];
    // A zero, negative or non-finite entry falls through to equal temperament for this note alone.
    if (usableFrequency(f)) return f;
  }
  return noteFrequenciesDouble[n];
}

int8_t MTSESPClient::frequencyToNote(double frequency, int8_t channel) const {
  if (!client) return 0;
  if (!usableFrequency(frequency)) return -1;
  const double* table =
      client->online() ? client->tuningFor(channel) : noteFrequenciesDouble.data();
  int8_t best = -1;
  double bestRatio = HUGE_VAL;
  for (int i = 0; i < 128; ++i) {
    const double f = table[i];
    if (!usableFrequency(f)) continue;
    // Distance in pitch, as a ratio of at least 1: 450 Hz is 1.023 from 440 Hz (note 69) and 1.036
    // from 466.16 Hz (note 70), so 69 wins. On an exact tie the lower note stays.
    const double ratio = frequency > f ? frequency / f : f / frequency;
    if (ratio < bestRatio) {
      bestRatio = ratio;
      best = static_cast<int8_t>(i);
    }
  }
  return best;
}

}  // namespace korvane
