// A host for the device library, as a mixer drives it: the control calls (open, device
// information, idle, launch) on the main thread and the audio calls on an audio thread, the
// two never overlapping. Used by the tests as the program's peer and as a tool.
//
//   zimble_device_client [options]
//     --library PATH     the library (default: libzimble_device.so beside this program)
//     --rate HZ          sample rate (44100)
//     --block N          frames per audio call (256); --blocks A,B,...: a cycle of lengths
//     --max N            the host's maximum block (default: the largest length)
//     --channels N       channels asked for (16)
//     --calls N          audio calls to make once the device answers (100)
//     --until PATH       after the calls, go on calling until PATH exists
//     --wait SECONDS     how long to wait for the device to answer (30)
//     --note CALL:OFFSET:NOTE   a note-on (velocity 100) sent in that call at that offset
//     --tempo BPM        the transport plays at this tempo (stopped without it)
//     --wav PATH         the received channels as a 32-bit float WAV file
//     --launch           ask the library to start the program
//     --paced            one call per block duration (else as fast as answered)
//     --from-sound       the device counts as answering from its first call that is not silence
//                        (a program in device mode answers with silence until its board plays)
//     --no-event-info    do not ask for the event information at open (only when told to)
// Prints "launch <result>", "answered <call>" for the first call the program answered,
// "event <call> <offset> <status> <data1> <data2> <bus>" for every event received,
// "targets <call> buses <n>" when the device says its event targets changed (the buses offered
// when asked again), then "down <call>" and "up <call>" when the program stops and starts
// answering again, and "calls <n>" at the end. Calls are counted from the first of all, events
// from the first answered call. Exit status 0 when the device answered, 1 when it did not, 2 for a
// usage or library error.

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device_library/zimble_device.h"

namespace {

struct Options {
  std::string library;
  int rate = 44100;
  std::vector<int> blocks{256};
  int max = 0;
  int channels = 16;
  int calls = 100;
  double wait = 30.0;
  struct Note {
    int call, offset, note;
  };
  std::vector<Note> notes;
  double tempo = 0.0;
  std::string wav;
  std::string until;
  bool askEventInfo = true;
  bool launch = false;
  bool paced = false;
  bool fromSound = false;
};

struct Api {
  decltype(&ZimbleOpenDevice) open;
  decltype(&ZimbleGetDeviceInfo) info;
  decltype(&ZimbleSetAudioInfo) audioInfo;
  decltype(&ZimbleGetEventInfo) eventInfo;
  decltype(&ZimbleIdle) idle;
  decltype(&ZimbleDriveAudio) drive;
  decltype(&ZimbleLaunchPanelApp) launch;
  decltype(&ZimbleIsPanelAppLaunched) launched;
  decltype(&ZimbleCloseDevice) close;
};

bool load(const std::string& path, Api& api) {
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), ::dlerror());
    return false;
  }
  auto get = [handle](const char* name) {
    void* f = ::dlsym(handle, name);
    if (f == nullptr) std::fprintf(stderr, "missing %s\n", name);
    return f;
  };
  api.open = reinterpret_cast<decltype(api.open)>(get("ZimbleOpenDevice"));
  api.info = reinterpret_cast<decltype(api.info)>(get("ZimbleGetDeviceInfo"));
  api.audioInfo = reinterpret_cast<decltype(api.audioInfo)>(get("ZimbleSetAudioInfo"));
  api.eventInfo = reinterpret_cast<decltype(api.eventInfo)>(get("ZimbleGetEventInfo"));
  api.idle = reinterpret_cast<decltype(api.idle)>(get("ZimbleIdle"));
  api.drive = reinterpret_cast<decltype(api.drive)>(get("ZimbleDriveAudio"));
  api.launch = reinterpret_cast<decltype(api.launch)>(get("ZimbleLaunchPanelApp"));
  api.launched = reinterpret_cast<decltype(api.launched)>(get("ZimbleIsPanelAppLaunched"));
  api.close = reinterpret_cast<decltype(api.close)>(get("ZimbleCloseDevice"));
  return api.open && api.info && api.audioInfo && api.eventInfo && api.idle && api.drive &&
         api.launch && api.launched && api.close;
}

std::vector<int> numbers(const char* text, char separator) {
  std::vector<int> out;
  std::string s = text;
  size_t start = 0;
  while (start <= s.size()) {
    const size_t end = s.find(separator, start);
    out.push_back(std::atoi(s.substr(start, end - start).c_str()));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--launch") {
      o.launch = true;
    } else if (a == "--paced") {
      o.paced = true;
    } else if (a == "--from-sound") {
      o.fromSound = true;
    } else if (a == "--no-event-info") {
      o.askEventInfo = false;
    } else if ((v = value()) == nullptr) {
      return false;
    } else if (a == "--library") {
      o.library = v;
    } else if (a == "--rate") {
      o.rate = std::atoi(v);
    } else if (a == "--block") {
      o.blocks = {std::atoi(v)};
    } else if (a == "--blocks") {
      o.blocks = numbers(v, ',');
    } else if (a == "--max") {
      o.max = std::atoi(v);
    } else if (a == "--channels") {
      o.channels = std::atoi(v);
    } else if (a == "--calls") {
      o.calls = std::atoi(v);
    } else if (a == "--wait") {
      o.wait = std::atof(v);
    } else if (a == "--note") {
      const std::vector<int> n = numbers(v, ':');
      if (n.size() != 3) return false;
      o.notes.push_back({n[0], n[1], n[2]});
    } else if (a == "--tempo") {
      o.tempo = std::atof(v);
    } else if (a == "--wav") {
      o.wav = v;
    } else if (a == "--until") {
      o.until = v;
    } else {
      return false;
    }
  }
  for (int b : o.blocks)
    if (b <= 0) return false;
  if (o.max == 0)
    for (int b : o.blocks) o.max = b > o.max ? b : o.max;
  if (o.channels < 0) o.channels = 0;
  if (o.channels > ZIMBLE_DEVICE_MAX_CHANNELS) o.channels = ZIMBLE_DEVICE_MAX_CHANNELS;
  return true;
}

void put32(std::FILE* f, uint32_t v) { std::fwrite(&v, 4, 1, f); }
void put16(std::FILE* f, uint16_t v) { std::fwrite(&v, 2, 1, f); }

bool writeWav(const std::string& path, int rate, int channels, const std::vector<float>& frames) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const uint32_t bytes = uint32_t(frames.size() * sizeof(float));
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + bytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);
  put16(f, 3);  // IEEE float
  put16(f, uint16_t(channels));
  put32(f, uint32_t(rate));
  put32(f, uint32_t(rate * channels * 4));
  put16(f, uint16_t(channels * 4));
  put16(f, 32);
  std::fwrite("data", 1, 4, f);
  put32(f, bytes);
  // No frames (the device never answered): the header alone, a valid file of no samples.
  bool written = true;
  if (!frames.empty())
    written = std::fwrite(frames.data(), sizeof(float), frames.size(), f) == frames.size();
  return std::fclose(f) == 0 && written;
}

// Runs each job on the audio thread while the caller waits: the two threads never overlap.
class AudioThread {
 public:
  AudioThread() : thread_([this] { loop(); }) {}
  ~AudioThread() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  void run(std::function<void()> job) {
    std::unique_lock<std::mutex> lock(mutex_);
    job_ = std::move(job);
    wake_.notify_all();
    wake_.wait(lock, [this] { return !job_; });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || job_; });
      if (quit_) return;
      job_();
      job_ = nullptr;
      wake_.notify_all();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::function<void()> job_;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: see the head of device_client.cpp\n");
    return 2;
  }
  if (o.library.empty()) {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, size_t(n)) : std::string("./x");
    folder = folder.substr(0, folder.rfind('/'));
    o.library = folder + "/libzimble_device.so";
  }
  Api api{};
  if (!load(o.library, api)) return 2;

  ZimbleDeviceInfo info;
  api.info(&info);
  const int channels = o.channels < info.channelCount ? o.channels : info.channelCount;
  ZimbleOpenInfo open{o.rate, o.max};
  api.open(&open);
  ZimbleAudioInfo audio{o.rate, o.max};
  api.audioInfo(&audio);
  // The buses the device offers, as the host reads them.
  auto busCount = [&api] {
    ZimbleEventInfo events;
    api.eventInfo(&events);
    int n = 0;
    for (uint32_t word : events.buses)
      for (; word != 0; word &= word - 1) ++n;
    return n;
  };
  if (o.askEventInfo) busCount();

  std::vector<std::vector<float>> buffers(size_t(ZIMBLE_DEVICE_MAX_CHANNELS),
                                          std::vector<float>(size_t(o.max), 0.0f));
  std::vector<ZimbleEvent> inEvents(16);
  std::vector<ZimbleEvent> outEvents(4096);
  std::vector<float> received;
  AudioThread audioThread;
  int64_t ticks = 0;
  int answeredAt = -1;
  int made = 0;
  int call = 0;
  int launchResult = 0;
  bool seenDown = false;
  bool wasUp = false;
  auto more = [&o, &made] {
    return made < o.calls || (!o.until.empty() && ::access(o.until.c_str(), F_OK) != 0);
  };
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(int64_t(o.wait * 1000.0));
  auto nextCall = std::chrono::steady_clock::now();
  while (more()) {
    api.idle();
    if (o.launch && launchResult == 0 && call > 0) {
      // The device exists from the idle call after the first audio call that wants a channel.
      launchResult = api.launch();
      seenDown = false;  // the program answers once it has been seen down after the launch
      std::printf("launch %d\n", launchResult);
      std::fflush(stdout);
      if (launchResult != ZIMBLE_LAUNCH_OK) break;
    }
    const int frames = o.blocks[size_t(call) % o.blocks.size()];
    ZimbleDriveInput in{};
    ZimbleDriveOutput out{};
    for (int c = 0; c < channels; ++c) {
      in.channels[c] = buffers[size_t(c)].data();
      in.requestedChannels[c / 32] |= 1u << (c % 32);
    }
    in.frames = frames;
    int sent = 0;
    const int answeredCall = answeredAt < 0 ? -1 : made;
    for (const Options::Note& note : o.notes) {
      if (answeredCall != note.call || sent >= int(inEvents.size())) continue;
      ZimbleEvent& e = inEvents[size_t(sent++)];
      e = ZimbleEvent{};
      e.type = ZIMBLE_EVENT_MIDI;
      e.frameOffset = note.offset;
      e.messageType = 0x90;
      e.data1 = note.note;
      e.data2 = 100;
    }
    in.events = ZimbleEventBuffer{inEvents.data(), sent, int32_t(inEvents.size())};
    out.events = ZimbleEventBuffer{outEvents.data(), 0, int32_t(outEvents.size())};
    in.transport.numerator = 4;
    in.transport.denominator = 4;
    in.transport.tempo = int32_t(o.tempo * 1000.0 + 0.5);
    in.transport.playMode = o.tempo > 0.0 ? 1 : 0;
    in.transport.ticks = ticks;
    audioThread.run([&] { api.drive(&in, &out); });
    if (o.tempo > 0.0) ticks += int64_t(double(frames) / o.rate * o.tempo / 60.0 * 15360.0);
    ++call;
    // After a launch the flag is up at once: the program answers once it has been seen down.
    const bool up = api.launched() != 0;
    if (!up) seenDown = true;
    auto sounding = [&] {
      for (int c = 0; c < channels; ++c)
        for (int k = 0; k < frames; ++k)
          if (buffers[size_t(c)][size_t(k)] != 0.0f) return true;
      return false;
    };
    for (int i = 0; i < out.events.count; ++i) {
      if (outEvents[size_t(i)].type != ZIMBLE_EVENT_TARGETS_CHANGED) continue;
      // As a host does: the event information again.
      std::printf("targets %d buses %d\n", call - 1, busCount());
      std::fflush(stdout);
    }
    if (answeredAt < 0 && up && (!o.launch || seenDown) && (!o.fromSound || sounding())) {
      answeredAt = call - 1;
      wasUp = true;
      std::printf("answered %d\n", answeredAt);
      std::fflush(stdout);
    }
    if (answeredAt >= 0) {
      if (up != wasUp) {
        wasUp = up;
        std::printf("%s %d\n", up ? "up" : "down", call - 1);
        std::fflush(stdout);
      }
      for (int i = 0; i < out.events.count; ++i) {
        const ZimbleEvent& e = outEvents[size_t(i)];
        if (e.type != ZIMBLE_EVENT_MIDI) continue;
        std::printf("event %d %d %d %d %d %d\n", made, e.frameOffset, e.messageType | e.channel,
                    e.data1, e.data2, e.bus);
      }
      if (!o.wav.empty())
        for (int k = 0; k < frames; ++k)
          for (int c = 0; c < channels; ++c) received.push_back(buffers[size_t(c)][size_t(k)]);
      ++made;
    } else if (std::chrono::steady_clock::now() > deadline) {
      break;
    }
    if (o.paced || answeredAt < 0) {
      nextCall += std::chrono::microseconds(int64_t(1e6 * frames / o.rate));
      std::this_thread::sleep_until(nextCall);
    }
  }
  api.close();
  std::printf("calls %d\n", made);
  if (!o.wav.empty() && !writeWav(o.wav, o.rate, channels, received)) {
    std::fprintf(stderr, "cannot write %s\n", o.wav.c_str());
    return 2;
  }
  return answeredAt >= 0 ? 0 : 1;
}
