#pragma once
// Client of a system-wide microtuning master (MTS-ESP).
//
// The tuning library is looked up once, as "libMTS.so" in the standard
// library search path. When it is there with every entry point the client
// needs, the program registers as one client and follows the master's
// tuning whenever a master is connected. Without the library, with an
// incomplete one, or while no master is connected, the answers are equal
// temperament from the static note tables (A5 = note 69 = 440 Hz).
//
// noteToFrequency and frequencyToNote run on the processing thread and
// hasMaster on the GUI thread; no lock is taken: the library's calls are
// safe from any thread.

#include <cstdint>
#include <memory>

#include "runtime/singleton.h"

namespace korvane {

// The entry points of the tuning library, by their exported names.
struct MTSFunctions {
  void (*registerClient)() = nullptr;           // "MTS_RegisterClient"
  void (*deregisterClient)() = nullptr;         // "MTS_DeregisterClient"
  bool (*hasMaster)() = nullptr;                // "MTS_HasMaster"
  const double* (*getTuningTable)() = nullptr;  // "MTS_GetTuningTable"
  // Optional: per-channel tunings.
  const double* (*getMultiChannelTuningTable)(char) = nullptr;  // "MTS_GetMultiChannelTuningTable"
  bool (*useMultiChannelTuning)(char) = nullptr;                // "MTS_UseMultiChannelTuning"

  // The four required entry points are all present.
  bool complete() const {
    return registerClient && deregisterClient && hasMaster && getTuningTable;
  }
};

class MTSESPClient : public Singleton<MTSESPClient> {
 public:
  static constexpr const char* kLibraryName = "libMTS.so";

  // Loads kLibraryName and registers.
  MTSESPClient();
  // Loads the named library instead (a path or a bare name).
  explicit MTSESPClient(const char* libraryName);
  // Uses the given entry points (an incomplete set counts as no library).
  explicit MTSESPClient(const MTSFunctions& functions);
  // Deregisters and unloads the library.
  ~MTSESPClient() override;

  // Whether a master is connected.
  bool hasMaster() const;
  // The frequency in Hz of a note (0..127) on a MIDI channel (0..15, any
  // other value: the master's channel-independent tuning).
  double noteToFrequency(uint8_t note, int8_t channel) const;
  // The note nearest a frequency (nearest in pitch); -1 for a frequency that
  // is not above 0. Callers use the result only when it is 0..127.
  int8_t frequencyToNote(double frequency, int8_t channel) const;

  // Whether a complete tuning library was found.
  bool libraryLoaded() const;

 private:
  struct Client;
  std::unique_ptr<Client> client;  // what registration gave; never null once built
};

}  // namespace korvane
