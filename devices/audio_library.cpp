#include "devices/audio_library.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "devices/jack_shutdown.h"
#include "devices/jack_synchro.h"

#include "platform/folders.h"
#include "runtime/log.h"

namespace korvane {

namespace {

struct DeviceKey {
  std::string hostApi;
  std::string name;
  int occurrence = 0;  // among devices of equal host API and name, in library order
  bool operator<(const DeviceKey& o) const {
    return std::tie(hostApi, name, occurrence) < std::tie(o.hostApi, o.name, o.occurrence);
  }
};

struct LibraryState {
  bool disabled[64] = {};
  int counter = 0;
  std::map<DeviceKey, int> idsByKey;  // every device ever seen since the last reset
  std::vector<int> ids;               // current devices, library order
  std::map<int, PaDeviceIndex> indexById;
  int openStreams = 0;
  int generation = 0;
  bool jackClientGivenUp = false;  // a bounded call gave the client up; cleared by a new start
};

LibraryState& state() {
  static LibraryState s;
  return s;
}

struct BlocklistState {
  bool loaded = false;
  std::vector<std::string> entries;
};

BlocklistState& blocklist() {
  static BlocklistState s;
  return s;
}

const char* const kBlockedNames[] = {"ASIO DirectX Full Duplex Driver", "ASIO Multimedia Driver",
                                     "Generic Low Latency ASIO Driver", "Samson C01U ASIO Driver",
                                     "Samson ASIO Driver"};
const char* const kBlockedPrefixes[] = {"Premiere", "Adobe"};

bool startsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void readBlocklist(const std::string& path, std::vector<std::string>& out) {
  out.clear();
  std::ifstream in(path);
  if (!in) return;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // An empty line would be a prefix of every name: it blocks nothing.
    if (line.empty()) continue;
    out.push_back(line);
  }
}

// ALSA's message handler: "ALSA lib <file>:<line>:(<function>) <text>", as ALSA writes it.
void alsaMessage(const char* file, int line, const char* function, int error, const char* format,
                 ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string message = std::string("ALSA lib ") + (file ? file : "") + ":" +
                        std::to_string(line) + ":(" + (function ? function : "") + ") " + text;
  if (error != 0) message += std::string(": ") + snd_strerror(error);
  // Never destroyed: the library may report while the process exits.
  static auto* lock = new std::mutex;
  static auto* said = new std::vector<std::string>;
  {
    std::lock_guard<std::mutex> hold(*lock);
    if (std::find(said->begin(), said->end(), message) != said->end()) return;
    said->push_back(message);
  }
  logInfo(message);
}

}  // namespace

void AudioLibrary::takeSoundSystemMessages() { snd_lib_error_set_handler(&alsaMessage); }

void AudioLibrary::disableHostApi(int typeId) {
  if (typeId >= 1 && typeId < 64) state().disabled[typeId] = true;
}

bool AudioLibrary::isHostApiDisabled(int typeId) {
  return typeId >= 1 && typeId < 64 && state().disabled[typeId];
}

void AudioLibrary::rescan() {
  LibraryState& s = state();
  s.ids.clear();
  s.indexById.clear();
  const PaDeviceIndex count = Pa_GetDeviceCount();
  if (count < 0) return;
  std::map<std::pair<std::string, std::string>, int> seen;
  for (PaDeviceIndex i = 0; i < count; ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info == nullptr) continue;
    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
    const std::string apiName = api && api->name ? api->name : "";
    if (api != nullptr && isHostApiDisabled(int(api->type))) continue;
    const std::string name = info->name ? info->name : "";
    if (DeviceBlocklist::isBlocked(name)) {
      logInfof("audio device blocked: %s", name.c_str());
      continue;
    }
    DeviceKey key{apiName, name, seen[{apiName, name}]++};
    auto it = s.idsByKey.find(key);
    const int id = it != s.idsByKey.end() ? it->second : (s.idsByKey[key] = s.counter++);
    s.ids.push_back(id);
    s.indexById[id] = i;
  }
}

void AudioLibrary::noteStreamOpened() { ++state().openStreams; }

void AudioLibrary::noteStreamClosed() {
  if (state().openStreams > 0) --state().openStreams;
}

int AudioLibrary::openStreamCount() { return state().openStreams; }

namespace {

// The library's file, as the JACK clients it opens are known.
constexpr const char* kLibraryFile = "libportaudio";
// Starts of the library after one whose JACK client was given a stale wake-up.
constexpr int kFreshClientAttempts = 3;

}  // namespace

bool AudioLibrary::jackServerGone() {
  return state().jackClientGivenUp || JackShutdownNotices::serverGone(kLibraryFile);
}

namespace {

// A call of the library on a thread of its own, shared by that thread and the caller: the
// caller may leave before it returns.
struct PendingCall {
  std::mutex lock;
  std::condition_variable returned;
  bool done = false;
  bool left = false;  // the caller no longer waits: `late` takes the result
  PaError result = paNoError;
  std::function<PaError()> call;
  std::function<void(PaError)> late;
};

// Calls left to return on their own threads.
std::atomic<int> callsLeft{0};

}  // namespace

bool AudioLibrary::callLeft() { return callsLeft.load(std::memory_order_acquire) > 0; }

PaError AudioLibrary::boundedCall(std::function<PaError()> call, uint32_t boundMs,
                                  CallOutcome& outcome, std::function<void(PaError)> late) {
  outcome = CallOutcome{};
  if (Pa_HostApiTypeIdToHostApiIndex(paJACK) < 0) return call();
  // PortAudio's JACK calls wait for one wake-up from the client's process thread or its
  // shutdown handler. With the server gone the thread has ended and the handler may have run
  // before the wait began (also while the call starts), so once the server is gone the handler
  // is given the notice again until the call returns. A call still waiting at its bound asks,
  // without waiting on the server, whether the client's server has ended or was replaced: such
  // a client never cycles again and is given up, handed the notice the same way, and the call
  // returns soon after. Any other client is only late (or its server answers nothing while it
  // ends): its thread would take up the stream PortAudio frees once told, so that call (and a
  // given-up one that still waits after as long again) is left to return on its own thread, and
  // the caller goes on without it.
  auto pending = std::make_shared<PendingCall>();
  pending->call = std::move(call);
  pending->late = std::move(late);
  std::thread([pending] {
    PaError result = paNoError;
    {
      JackCallerBounds bounded;  // this wait bounds the call's requests to the server
      result = pending->call();
    }
    std::unique_lock<std::mutex> hold(pending->lock);
    pending->done = true;
    pending->result = result;
    if (!pending->left) {
      pending->returned.notify_all();
      return;
    }
    hold.unlock();
    logErrorf("a call of the audio library that was left returned at last (%d)", int(result));
    if (pending->late) pending->late(result);
    callsLeft.fetch_sub(1, std::memory_order_acq_rel);
  }).detach();

  const auto start = std::chrono::steady_clock::now();
  const auto bound = start + std::chrono::milliseconds(boundMs);
  bool asked = false;
  bool givenUp = false;
  std::unique_lock<std::mutex> hold(pending->lock);
  while (!pending->done) {
    const auto now = std::chrono::steady_clock::now();
    if (!asked && now >= bound) {
      asked = true;
      hold.unlock();
      // Never a new client's open: it would wait on a dying server's socket for as long as
      // that server waits for its clients.
      givenUp = JackShutdownNotices::serverAway(kLibraryFile) ||
                JackShutdownNotices::serverGone(kLibraryFile);
      logErrorf(givenUp ? "the audio library's JACK client did not answer within %u ms and its "
                          "server is gone: given up"
                        : "the audio library's JACK client did not answer within %u ms; its "
                          "server answers",
                unsigned(boundMs));
      hold.lock();
      continue;
    }
    if (asked && (!givenUp || now >= bound + std::chrono::milliseconds(boundMs))) {
      pending->left = true;
      callsLeft.fetch_add(1, std::memory_order_acq_rel);
      hold.unlock();
      logErrorf("the audio library's call is left to return on its own: the library takes no "
                "other call until it does");
      outcome.answered = false;
      outcome.left = true;
      state().jackClientGivenUp = true;
      return paTimedOut;
    }
    hold.unlock();
    if (givenUp) JackShutdownNotices::tell(kLibraryFile);
    if (JackShutdownNotices::serverGone(kLibraryFile)) JackShutdownNotices::repeat(kLibraryFile);
    hold.lock();
    pending->returned.wait_for(hold, std::chrono::milliseconds(2), [&] { return pending->done; });
  }
  if (givenUp) {
    outcome.answered = false;
    state().jackClientGivenUp = true;
  }
  return pending->result;
}

PaError AudioLibrary::closeStream(PaStream* stream, uint32_t boundMs, CallOutcome& outcome) {
  return boundedCall(
      [stream] {
        // The stream's ports leave the library's client in one deactivation.
        JackPortsLeaving leaving;
        // The stop comes first, on its own: one that fails (a port's disconnect refused by a
        // server that went) must not keep the close from freeing the stream. Its failure is
        // only logged; the stream is gone either way.
        if (Pa_IsStreamStopped(stream) == 0) {
          const PaError stopped = Pa_AbortStream(stream);
          if (stopped != paNoError)
            logErrorf("the stream's stop before its close failed (%d: %s); the stream is closed",
                      int(stopped), Pa_GetErrorText(stopped));
        }
        return Pa_CloseStream(stream);
      },
      boundMs, outcome);
}

bool AudioLibrary::jackClientWakes() {
  for (const auto& [server, name] : JackShutdownNotices::liveClients(kLibraryFile))
    if (!JackSynchros::wakes(server, name)) return false;
  return true;
}

void AudioLibrary::sweepJackWakeUps() {
  const auto clients = JackShutdownNotices::liveClients(kLibraryFile);
  if (!clients.empty()) JackSynchros::sweep(clients.front().first);
}

bool AudioLibrary::reinitialise() {
  if (callLeft()) {
    logError("AudioLibrary::reinitialise refused: a call of the library has not returned");
    return false;
  }
  if (state().openStreams > 0) {
    logErrorf("AudioLibrary::reinitialise refused: %d stream(s) open", state().openStreams);
    return false;
  }
  Pa_Terminate();
  state().jackClientGivenUp = false;
  // The new JACK client takes the lowest free client number: a stale wake-up held for it is
  // cleared first, and a client that was given one all the same is closed (which clears it)
  // and opened again.
  JackSynchros::sweep(JackSynchros::defaultServer());
  PaError error = Pa_Initialize();
  for (int attempt = 0; error == paNoError && attempt < kFreshClientAttempts && !jackClientWakes();
       ++attempt) {
    logError("the audio library's JACK client was given the wake-up of a client that left the "
             "server: the library starts again");
    Pa_Terminate();
    JackSynchros::sweep(JackSynchros::defaultServer());
    error = Pa_Initialize();
  }
  if (error != paNoError) {
    logErrorf("Pa_Initialize Error number: %d Error message: %s", int(error),
              Pa_GetErrorText(error));
    state().ids.clear();
    state().indexById.clear();
    return false;
  }
  rescan();
  ++state().generation;
  return true;
}

int AudioLibrary::generation() { return state().generation; }

void AudioLibrary::reset() {
  LibraryState& s = state();
  s.counter = 0;
  s.idsByKey.clear();
  s.ids.clear();
  s.indexById.clear();
}

PaError AudioLibrary::getDeviceIds(int* ids, int capacity, int* count) {
  const LibraryState& s = state();
  const int n = int(s.ids.size()) < capacity ? int(s.ids.size()) : capacity;
  if (ids == nullptr || n <= 0) return paInsufficientMemory;
  for (int i = 0; i < n; ++i) ids[i] = s.ids[size_t(i)];
  if (count != nullptr) *count = n;
  return paNoError;
}

std::vector<int> AudioLibrary::deviceIds() { return state().ids; }

PaDeviceIndex AudioLibrary::indexOfId(int id) {
  const auto& m = state().indexById;
  auto it = m.find(id);
  return it == m.end() ? paNoDevice : it->second;
}

const PaDeviceInfo* AudioLibrary::getDeviceInfoById(int id) {
  const PaDeviceIndex index = indexOfId(id);
  return index == paNoDevice ? nullptr : Pa_GetDeviceInfo(index);
}

std::string AudioLibrary::hostApiName(int id) {
  const PaDeviceInfo* info = getDeviceInfoById(id);
  if (info == nullptr) return {};
  const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
  return api && api->name ? api->name : "";
}

bool AudioLibrary::offersHostApi(int typeId) {
  for (int id : deviceIds()) {
    const PaDeviceInfo* info = getDeviceInfoById(id);
    const PaHostApiInfo* api = info != nullptr ? Pa_GetHostApiInfo(info->hostApi) : nullptr;
    if (api != nullptr && int(api->type) == typeId) return true;
  }
  return false;
}

std::string DeviceBlocklist::defaultPath() {
  return platform::programDirectory() + "/asioblacklist.txt";
}

const std::vector<std::string>& DeviceBlocklist::load() {
  BlocklistState& b = blocklist();
  if (!b.loaded) {
    readBlocklist(defaultPath(), b.entries);
    b.loaded = true;
  }
  return b.entries;
}

void DeviceBlocklist::loadFrom(const std::string& path) {
  BlocklistState& b = blocklist();
  readBlocklist(path, b.entries);
  b.loaded = true;
}

bool DeviceBlocklist::isBlocked(const std::string& name) {
  for (const char* n : kBlockedNames)
    if (name == n) return true;
  for (const char* p : kBlockedPrefixes)
    if (startsWith(name, p)) return true;
  for (const std::string& entry : load())
    if (startsWith(name, entry)) return true;
  return false;
}

}  // namespace korvane
