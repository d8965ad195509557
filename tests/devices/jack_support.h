#pragma once
// A private JACK server (dummy back end, 48000 Hz, 256 frames) under a unique
// server name, and the peer client program, both started and stopped by pid.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "engine/device_manager.h"
#include "tests/support/eventually.h"

namespace korvane::testing {

inline std::string testProgramDirectory() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string p(path, size_t(n));
  return p.substr(0, p.rfind('/'));
}

inline bool programOnPath(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Standard output goes to stdoutPath (created or truncated), standard error is dropped; with
// `appendBoth`, both go to the end of stdoutPath (a server's log across its restarts). The
// program is ended (SIGTERM, so a JACK server gives back its entry in JACK's registry of eight
// servers) with the test process: a test that crashed or met its time-out would otherwise leave
// its server running. The signal follows the spawning thread: tests spawn from their main thread.
// With `ownFolder`, the program sees an empty file system of its own over that folder (when the
// process may make a mount namespace), and no other process sees it.
inline pid_t spawnProgram(const std::vector<std::string>& args,
                          const std::string& stdoutPath = "/dev/null", bool appendBoth = false,
                          const std::string& ownFolder = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    if (!ownFolder.empty() && unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) {
      mkdir(ownFolder.c_str(), 0750);
      mount("tmpfs", ownFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "mode=0750");
    }
    const int out =
        open(stdoutPath.c_str(), O_WRONLY | O_CREAT | (appendBoth ? O_APPEND : O_TRUNC), 0644);
    const int null = open("/dev/null", O_WRONLY);
    if (out < 0 || null < 0) _exit(127);
    dup2(out, 1);
    dup2(appendBoth ? out : null, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// Sends `signal`, then SIGKILL when the program has not ended 2 s later.
inline void stopProgram(pid_t& pid, int signal = SIGTERM) {
  if (pid <= 0) return;
  kill(pid, signal);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  pid = -1;
}

// Ends a JACK client program (jack_midi_clock, jack_midi_dump, jack_transport) as its user
// does, with SIGINT: it closes its client. JACK's example clients die on SIGTERM with their
// client open, and the server waits for the dead one: no client runs for about a tenth of a
// second (ten client time-outs on a synchronous server).
inline void stopJackProgram(pid_t& pid) { stopProgram(pid, SIGINT); }

// The ports JACK lists with their connections (jack_lsp -c).
inline std::string jackConnections() {
  std::string out;
  if (FILE* pipe = popen("jack_lsp -c 2>/dev/null", "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Whether `port` is connected to a port whose name holds `peer` (a client's name).
inline bool jackPortConnectedTo(const std::string& port, const std::string& peer) {
  // The port's own line (unindented; its name also shows indented under its peers), then its
  // connections, each indented.
  const std::string all = "\n" + jackConnections();
  const size_t at = all.find("\n" + port + "\n");
  if (at == std::string::npos) return false;
  for (size_t line = at + port.size() + 2; line < all.size() && (all[line] == ' ' || all[line] == '\t');) {
    const size_t end = std::min(all.find('\n', line), all.size());
    if (all.substr(line, end - line).find(peer) != std::string::npos) return true;
    line = end + 1;
  }
  return false;
}

// jackd -t 10000 -d dummy -r 48000 -p 256 (a long client time-out for slow
// sanitizer builds) under JACK_DEFAULT_SERVER (set for this process too); another rate
// for a board at that rate. The server gets a metadata database of its own, empty (JACK's
// Berkeley database in /dev/shm/jack_db-<uid>, where a server drops the properties of each
// client that leaves): a server killed in the middle of that leaves the database locked, and
// the clients (this process among them) and the next servers would wait on it for good. The
// tests set no properties.
class JackServer {
 public:
  // The server's name in this process's environment, before the server runs: programs started
  // from now on ask for it.
  void prepare() {
    name_ = "zimble-test-" + std::to_string(getpid());
    setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
  }
  // `channels`: the dummy device's capture and playback ports, each (its own default when 0).
  bool start(int rate = 48000, int channels = 0) {
    if (!programOnPath("jackd")) return false;
    prepare();
    std::vector<std::string> args{"jackd", "-t", "10000", "-d", "dummy", "-r", std::to_string(rate),
                                  "-p",    "256"};
    if (channels > 0)
      args.insert(args.end(), {"-C", std::to_string(channels), "-P", std::to_string(channels)});
    pid_ = spawnProgram(args, logPath_.empty() ? "/dev/null" : logPath_, !logPath_.empty(),
                        "/dev/shm/jack_db-" + std::to_string(getuid()));
    if (pid_ <= 0) return false;
    for (int i = 0; i < 100; ++i) {
      // jack_wait's own client can hang inside libjack while a server comes up on a loaded
      // machine: it is ended after 5 s and asked again.
      if (std::system("timeout -k 1 5 jack_wait -w -t 1 >/dev/null 2>&1") == 0) return true;
      if (!running()) return false;  // jackd ended (its name taken, no room in the registry)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  void stop() {
    pid_t pid = pid_.load();
    stopProgram(pid);
    pid_.store(pid);
  }
  // Ends the server as a crash does (SIGKILL), or as its user does (SIGTERM: it closes its
  // clients first), and waits until it has gone. A later start under the same name takes over
  // the name's entry in JACK's server registry.
  void kill(int signal = SIGKILL) {
    const pid_t pid = pid_.load();
    if (pid <= 0) return;
    ::kill(pid, signal);
    waitpid(pid, nullptr, 0);
    pid_.store(-1);
  }
  ~JackServer() { stop(); }
  const std::string& name() const { return name_; }
  // The running server's process, or -1. Hooks on the program's threads ask for it while the
  // test's thread kills or starts the server.
  pid_t pid() const { return pid_.load(); }
  // The servers started from now on write what they print, both streams, to the end of `path`.
  void logTo(const std::string& path) { logPath_ = path; }
  // How the server ended, as waitpid gave it: the server found gone by the last check or kill.
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
    lastStatus_ = status;
    pid_ = -1;
    return false;
  }
  int lastStatus() const { return lastStatus_; }
  // Whether the running server has taken a signal to end (SIGTERM): its main thread no longer
  // waits for one. It may wait for its clients a long time after that.
  bool tookTheSignal() const {
    std::ifstream in("/proc/" + std::to_string(pid_.load()) + "/syscall");
    long number = -1;
    return !(in >> number) || number != SYS_rt_sigtimedwait;
  }

 private:
  std::string logPath_;
  int lastStatus_ = 0;
  std::atomic<pid_t> pid_{-1};
  std::string name_;
};

// The peer client: commands on its stdin, one answer line each on its stdout.
class Peer {
 public:
  bool start() {
    int toPeer[2], fromPeer[2];
    if (pipe(toPeer) != 0 || pipe(fromPeer) != 0) return false;
    const std::string path = testProgramDirectory() + "/../devices/devices_test_peer";
    pid_ = fork();
    if (pid_ == 0) {
      dup2(toPeer[0], 0);
      dup2(fromPeer[1], 1);
      close(toPeer[1]);
      close(fromPeer[0]);
      execl(path.c_str(), path.c_str(), nullptr);
      _exit(127);
    }
    close(toPeer[0]);
    close(fromPeer[1]);
    in_ = fdopen(toPeer[1], "w");
    out_ = fdopen(fromPeer[0], "r");
    return readLine() == "ready";
  }
  std::string ask(const std::string& command) {
    if (!send(command + "\n", false)) return {};
    return readLine();
  }
  void stop() {
    if (in_ != nullptr) {
      send("quit\n", true);
      in_ = nullptr;
    }
    // The peer closes its client as it quits, and is given the time for that: a kill in the
    // middle of libjack's close could leave JACK's shared state locked. It is killed only when
    // it has not ended 20 s later.
    for (int i = 0; pid_ > 0 && i < 1000; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
    }
    stopProgram(pid_);
    if (out_ != nullptr) std::fclose(out_);
    out_ = nullptr;
  }
  ~Peer() { stop(); }
  // The peer's process (a test stops it with SIGSTOP: a client that answers nothing), or -1.
  pid_t pid() const { return pid_; }

 private:
  // Writes to the peer (and closes the pipe to it, when `last`); false when the peer has ended
  // and its end of the pipe is closed. A peer ends by itself when its server goes while it is
  // stopped (its next write to the server's socket ends it): the write then fails, and the
  // SIGPIPE it raises on this thread is taken here instead of ending the test.
  bool send(const std::string& text, bool last) {
    if (in_ == nullptr) return false;
    sigset_t pipes, before;
    sigemptyset(&pipes);
    sigaddset(&pipes, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipes, &before);
    bool sent = std::fputs(text.c_str(), in_) >= 0;
    sent = std::fflush(in_) == 0 && sent;
    if (last) std::fclose(in_);
    const timespec none{0, 0};
    while (sigtimedwait(&pipes, nullptr, &none) == SIGPIPE) {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return sent;
  }
  std::string readLine() {
    char line[65536];
    if (out_ == nullptr || std::fgets(line, sizeof line, out_) == nullptr) return {};
    std::string s(line);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
};

// The ports of clients other than the server's own, as jack_lsp lists them.
inline std::string otherJackPorts() {
  std::string all;
  FILE* p = popen("jack_lsp 2>/dev/null", "r");
  if (p == nullptr) return all;
  char line[512];
  while (std::fgets(line, sizeof line, p) != nullptr) {
    std::string s(line);
    if (s.rfind("system:", 0) != 0) all += s;
  }
  pclose(p);
  return all;
}

// The device manager's audio table from the JACK host API alone: no probing
// of sound cards the machine may lack. For a test suite's set-up.
inline void startJackAudioDevices() {
  AudioLibrary::disableHostApi(paALSA);
  AudioLibrary::disableHostApi(paOSS);
  DeviceManager::setEnumerator(AudioDeviceEnumerator::instance());
  DeviceManager::instance()->init();
}

inline void stopAudioDevices(bool started) {
  if (started) DeviceManager::instance()->close();
  DeviceManager::setEnumerator(nullptr);
}

// One message the peer received: its bytes as "90 3c 64" and the server's frame it arrived at.
struct PeerMIDIMessage {
  std::string bytes;
  uint64_t frame = 0;
};

// Splits an answer's list "90 3c 64@1200,b0 07 40@1456" into its messages (a message without
// "@frame" gets frame 0).
inline std::vector<PeerMIDIMessage> parsePeerMIDI(const std::string& list) {
  std::vector<PeerMIDIMessage> out;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    const std::string item = list.substr(start, end - start);
    const size_t at = item.find('@');
    PeerMIDIMessage m;
    m.bytes = item.substr(0, at);
    if (at != std::string::npos) m.frame = std::strtoull(item.c_str() + at + 1, nullptr, 10);
    out.push_back(m);
    start = end + 1;
  }
  return out;
}

// Asks the peer until it has received `count` MIDI messages (at most `waitMs`); the messages
// with their frames.
inline std::vector<PeerMIDIMessage> receiveFramedFromPeer(Peer& peer, size_t count,
                                                          int waitMs = 5000) {
  std::vector<PeerMIDIMessage> all;
  for (int i = 0; i < waitMs / 20 && all.size() < count; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const std::string line = peer.ask("midi received");
    if (line.size() <= 9) continue;
    for (PeerMIDIMessage& m : parsePeerMIDI(line.substr(9))) all.push_back(std::move(m));
  }
  return all;
}

// Asks the peer until it has received `count` MIDI messages (at most 5 s);
// the messages as "b0 07 7f,90 3c 64".
inline std::string receiveFromPeer(Peer& peer, size_t count) {
  std::string all;
  for (const PeerMIDIMessage& m : receiveFramedFromPeer(peer, count))
    all += (all.empty() ? "" : ",") + m.bytes;
  return all;
}

// Waits until the peer's midi_out has at least `outs` connections and its midi_in at least `ins`
// in the graph the server's cycles run (a connection made takes effect at a later cycle; what is
// sent before then goes nowhere); false when they are not there after 20 s.
inline bool peerMIDIConnected(Peer& peer, int outs, int ins) {
  return testenv::eventually([&] {
    int o = 0, i = 0;
    return std::sscanf(peer.ask("midi connected").c_str(), "connected %d %d", &o, &i) == 2 &&
           o >= outs && i >= ins;
  });
}

// Asks the peer until it has written `count` messages since the last asking (at most 20 s); the
// server's frames it wrote them at.
inline std::vector<uint64_t> peerSentFrames(Peer& peer, size_t count) {
  std::vector<uint64_t> sent;
  testenv::eventually([&] {
    const std::string line = peer.ask("midi sent");
    for (size_t at = line.find(' '); at != std::string::npos; at = line.find(',', at + 1))
      sent.push_back(std::strtoull(line.c_str() + at + 1, nullptr, 10));
    return sent.size() >= count;
  });
  return sent;
}

// The server's cycles the peer was not run in since its MIDI ports opened (a JACK server goes on
// without a client that runs late): what reached its midi_in in them is lost.
inline uint64_t peerMissedCycles(Peer& peer) {
  unsigned long long n = 0;
  std::sscanf(peer.ask("midi missed").c_str(), "missed %llu", &n);
  return n;
}

}  // namespace korvane::testing
