#pragma once
// Our layer over the system's PortAudio: stable device identifiers that
// survive rescans, host APIs switched off before the library starts, and the
// device blocklist. PortAudio itself is used unchanged; everything here lives
// in front of it. GUI thread only (the thread that starts the library).

#include <portaudio.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvane {

class AudioLibrary {
 public:
  // Leaves every device of a host API type (PaHostApiTypeId, 1 to 13 and the
  // Linux ones) out of the identifier list. Never switched back on.
  // ALSA's messages (a machine without sound cards gives dozens while the library starts) go to
  // the log, each text once, and not to the standard error stream. Before the library starts.
  static void takeSoundSystemMessages();
  static void disableHostApi(int typeId);
  static bool isHostApiDisabled(int typeId);

  // Assigns identifiers to the library's current devices. A device seen
  // before (same host API, name and position among equal names) keeps its
  // identifier; a new one takes the next from the counter. Disabled host APIs
  // and blocked names get none. Needs an initialised library.
  static void rescan();
  // Terminates and re-initialises the library and rescans: devices that
  // appeared or vanished since the start are seen. A JACK client of the new start that is not
  // woken through its own wake-up is closed and opened again, a few times at most. Refused (false, with an
  // error line) while a stream is open: ending the library would close it
  // under its module.
  static bool reinitialise();
  // Whether the library's live JACK clients are woken through their own wake-up (see
  // devices/jack_synchro.h): one that was given the stale wake-up of a client that left the
  // server never cycles, and every JACK stream call of the library would wait for it.
  static bool jackClientWakes();
  // Clears the stale wake-ups held for the server of the library's live JACK client.
  static void sweepJackWakeUps();
  // Counts the successful re-initialisations: a table built from the library is behind while
  // it holds an older count.
  static int generation();
  // Kept by the audio device modules around Pa_OpenStream / Pa_CloseStream.
  static void noteStreamOpened();
  static void noteStreamClosed();
  static int openStreamCount();
  // Whether the library's JACK client has lost its server, or was given up by a
  // call that ran out of its bound: its JACK streams are dead, and the library
  // sees a (new) server only once re-initialised.
  static bool jackServerGone();
  // Runs a call of the library that may wait on its JACK client's process
  // thread (a JACK stream's open, start and close wait for one of its cycles,
  // for up to ten minutes) on a thread of its own. A call that has not returned after boundMs
  // while the client's server is gone gives the client up: its shutdown handler is
  // given the notice, which ends the wait with an error, and jackServerGone()
  // holds until the library starts again. A call that has not returned after boundMs while
  // the server answers (or, given up, after as long again) is left to return on its own thread:
  // the caller goes on (paTimedOut), `late` runs there with the call's result once it returns
  // (to close what the call opened), and until then callLeft() holds and the library takes no
  // other call. `outcome.answered` is false for a call whose client was given up or that was left.
  // Whatever the call and `late` use must be theirs (captured by value), not the caller's.
  struct CallOutcome {
    bool answered = true;
    bool left = false;  // still running on its own thread: its result is not known
  };
  static PaError boundedCall(std::function<PaError()> call, uint32_t boundMs,
                             CallOutcome& outcome, std::function<void(PaError)> late = nullptr);
  // Whether a call left by boundedCall has not returned yet.
  static bool callLeft();
  // Pa_CloseStream that returns also for a stream whose JACK server has gone,
  // as a bounded call.
  static PaError closeStream(PaStream* stream, uint32_t boundMs, CallOutcome& outcome);
  // Forgets every identifier and sets the counter back to 0.
  static void reset();

  // The identifiers in host API and device order, at most capacity of them.
  static PaError getDeviceIds(int* ids, int capacity, int* count);
  static std::vector<int> deviceIds();
  // The library's record of a device, or null for an unknown identifier.
  static const PaDeviceInfo* getDeviceInfoById(int id);
  // The library's index of a device, or paNoDevice.
  static PaDeviceIndex indexOfId(int id);
  // The host API name of a device ("" for an unknown identifier).
  static std::string hostApiName(int id);
  // Whether the library lists a device of the host API type now (JACK's only while a server
  // ran when it started).
  static bool offersHostApi(int typeId);
};

// Device names that are never offered: built-in names compared whole, two
// built-in prefixes, and the lines of a text file beside the program, each a
// prefix of the names it blocks. Empty lines block nothing.
class DeviceBlocklist {
 public:
  // Reads the file once per process (later calls keep the first result).
  static const std::vector<std::string>& load();
  static bool isBlocked(const std::string& name);
  // Reads the given file instead and forgets any earlier reading.
  static void loadFrom(const std::string& path);
  static std::string defaultPath();
};

}  // namespace korvane
