#include "devices/audio_library.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <chrono>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>

#include "devices/jack_server.h"
#include "devices/jack_shutdown.h"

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

}  // namespace

bool AudioLibrary::jackServerGone() {
  return state().jackClientGivenUp || JackShutdownNotices::serverGone(kLibraryFile);
}

PaError AudioLibrary::boundedCall(const std::function<PaError()>& call, uint32_t boundMs,
                                  bool& answered) {
  answered = true;
  if (Pa_HostApiTypeIdToHostApiIndex(paJACK) < 0) return call();
  // PortAudio's JACK calls wait for one wake-up from the client's process thread or its
  // shutdown handler. With the server gone the thread has ended and the handler may have run
  // before the wait began (also while the call starts), so once the server is gone the handler
  // is given the notice again until the call returns. A call still waiting at its bound asks
  // whether the client's server answers: a client of a server that does not, or of one that
  // libjack found replaced (its open then releases the old clients), never cycles again and is
  // given up, handed the notice the same way. A live server's client is only late: its thread
  // would take up the stream PortAudio frees once told, so that call is left to return.
  std::atomic<bool> returned{false};
  std::atomic<bool> givenUp{false};
  std::thread watchdog([&] {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
    bool asked = false;
    while (!returned.load(std::memory_order_acquire)) {
      if (!asked && std::chrono::steady_clock::now() >= bound) {
        asked = true;
        const bool dead =
            !jackServerAnswers("zimble_answer") || JackShutdownNotices::serverGone(kLibraryFile);
        logErrorf(dead ? "the audio library's JACK client did not answer within %u ms and its "
                         "server is gone: given up"
                       : "the audio library's JACK client did not answer within %u ms; its "
                         "server answers",
                  unsigned(boundMs));
        givenUp.store(dead, std::memory_order_relaxed);
      }
      if (givenUp.load(std::memory_order_relaxed)) JackShutdownNotices::tell(kLibraryFile);
      if (JackShutdownNotices::serverGone(kLibraryFile)) JackShutdownNotices::repeat(kLibraryFile);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  const PaError error = call();
  returned.store(true, std::memory_order_release);
  watchdog.join();
  if (givenUp.load(std::memory_order_relaxed)) {
    answered = false;
    state().jackClientGivenUp = true;
  }
  return error;
}

PaError AudioLibrary::closeStream(PaStream* stream, uint32_t boundMs) {
  bool answered = true;
  return boundedCall([stream] { return Pa_CloseStream(stream); }, boundMs, answered);
}

bool AudioLibrary::reinitialise() {
  if (state().openStreams > 0) {
    logErrorf("AudioLibrary::reinitialise refused: %d stream(s) open", state().openStreams);
    return false;
  }
  Pa_Terminate();
  state().jackClientGivenUp = false;
  const PaError error = Pa_Initialize();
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
