#include "devices/jack_shutdown.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <jack/thread.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "devices/jack_callback_entry.h"
#include "devices/jack_synchro.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// A thread libjack made for a client: its notification thread (made in the open) or its process
// thread (made in the activation).
struct LibjackThread {
  uint64_t slot = 0;
  pid_t tid = 0;         // 0 until the thread has begun
  bool process = false;  // made in the activation: the thread that runs the client's cycles
};

// libjack ends its clients' threads by cancelling them wherever they are (its close, its
// deactivation). A thread cut short in the program's code or a library's would leave a lock
// held, or end the program: the unwind meets frames that allow none there. So a libjack thread
// runs each callback into the program or its libraries with cancellation off (libjack calls
// them through devices/jack_callback_entry.h), and a cancel asked meanwhile acts as the callback
// returns into libjack. No callback waits on what a close holds.

// A library's process callback, which libjack calls through relayProcess. A relay silenced
// calls it no more: its library closed the client while libjack may still run cycles of it (a
// close or a call left to end on its own), and frees what the callback uses.
struct ProcessRelay {
  JackProcessCallback callback = nullptr;
  void* argument = nullptr;
  std::atomic<bool> silent{false};
  std::atomic<int> running{0};  // cycles inside the callback now
};

int relayProcess(jack_nframes_t frames, void* argument) {
  auto* relay = static_cast<ProcessRelay*>(argument);
  int result = 0;
  relay->running.fetch_add(1);
  if (!relay->silent.load()) result = relay->callback(frames, relay->argument);
  relay->running.fetch_sub(1);
  return result;
}

// Silences the relays and waits for a cycle inside one of them to end. A cycle that began
// before the silence is seen (its count taken first) ends within its period; none waits on the
// server.
void silence(const std::vector<std::shared_ptr<ProcessRelay>>& relays) {
  for (const auto& relay : relays) relay->silent.store(true);
  for (const auto& relay : relays)
    while (relay->running.load() != 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

struct Registration {
  jack_client_t* client = nullptr;
  uint64_t token = 0;  // names the registration in its shutdown notice and its threads
  std::string owner;  // the file of the library (or program) that opened the client
  std::string name;   // the client name it was opened under
  std::string given;  // the name the server gave it (the one asked for, or that with a suffix)
  std::string server; // the server it was opened on
  std::string run;    // which run of that server it was opened on (see serverRun)
  JackShutdownCallback handler = nullptr;
  void* argument = nullptr;
  bool gone = false;
  bool noticed = false;      // libjack's own notice for this client has been delivered
  bool released = false;     // libjack's close of it began (or libjack let it go): not asked again
  bool ownerClosed = false;  // its library closed it; kept until libjack has released it
  bool active = false;       // activated, and not deactivated since
  int callsOut = 0;          // its library's requests on their way to the server (see request)
  bool closeAsked = false;   // its library closed it while one was: closed once they return
  std::vector<LibjackThread> threads;
  // The process callbacks its library set, as libjack calls them (see relayProcess). Freed with
  // the registration and by libjack's close of the client, whichever lets go of them last.
  std::vector<std::shared_ptr<ProcessRelay>> relays;
};

struct Registry {
  std::mutex lock;
  std::vector<Registration> clients;
  uint64_t nextToken = 1;
  uint64_t nextSlot = 1;
  // The runs of servers (server, run) that stopped answering (a client's close went
  // unanswered): their clients' calls never reach libjack again, and no client opens on them.
  // A notice alone does not count: a server may drop one client and serve others.
  std::vector<std::pair<std::string, std::string>> unansweredRuns;
};

bool unanswered(const Registry& r, const std::string& server, const std::string& run) {
  return std::find(r.unansweredRuns.begin(), r.unansweredRuns.end(), std::pair{server, run}) !=
         r.unansweredRuns.end();
}

void noteUnanswered(Registry& r, const std::string& server, const std::string& run) {
  if (!run.empty() && !unanswered(r, server, run)) r.unansweredRuns.emplace_back(server, run);
}

// Never destroyed: libjack's threads may deliver a notice during exit.
Registry& registry() {
  static Registry* r = new Registry;
  return *r;
}

Registration* byToken(Registry& r, uint64_t token) {
  for (Registration& c : r.clients)
    if (c.token == token) return &c;
  return nullptr;
}

// The file of the server's socket, which its clients connect to.
std::string serverSocket(const std::string& server) {
  return "/dev/shm/jack_" + server + "_" + std::to_string(::getuid()) + "_0";
}

// Which run of a server answers under its name now: the identity of its socket file, made anew
// by every start of the server. Empty while no server of that name has one.
std::string serverRun(const std::string& server) {
  const std::string path = serverSocket(server);
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return std::to_string(st.st_ino) + "." + std::to_string(st.st_ctim.tv_sec) + "." +
         std::to_string(st.st_ctim.tv_nsec);
}

// Whether that run of the server has ended, asked in ways that never wait on it: another run (or
// none) has its socket file now, or its socket takes no connection (a server that was killed
// leaves the file behind). The connection is made without waiting and closed at once.
bool serverAway(const std::string& server, const std::string& run) {
  if (run.empty() || serverRun(server) != run) return true;
  const std::string path = serverSocket(server);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::copy(path.begin(), path.end(), address.sun_path);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  ::close(fd);
  return result != 0 && (error == ECONNREFUSED || error == ENOENT);
}

// A client of a server that has ended: libjack told so, or another run of the server (or none)
// answers under its name now. Its threads must end before a client of that name opens again:
// libjack keeps one set of shared memory and wake-ups for all the clients of the process, and a
// new client would share the dead server's with them.
bool dead(const Registration& c) {
  if (c.client == nullptr || c.released) return false;
  return c.gone || (!c.run.empty() && serverRun(c.server) != c.run);
}

// A dead client libjack may close: none of its library's requests is inside libjack, where the
// close would free the client under it.
bool retirable(const Registration& c) { return dead(c) && c.callsOut == 0; }

// The threads libjack makes while this thread opens or activates a client belong to it.
thread_local uint64_t threadsFor = 0;
thread_local bool threadsProcess = false;  // made in an activation

struct ThreadStart {
  void* (*routine)(void*) = nullptr;
  void* argument = nullptr;
  uint64_t token = 0;
  uint64_t slot = 0;
};

// Records the thread that has begun in its client's registration and frees its start.
__attribute__((noinline)) void noteLibjackThreadBegun(ThreadStart* start) {
  if (start->token != 0) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (Registration* c = byToken(r, start->token))
      for (LibjackThread& t : c->threads)
        if (t.slot == start->slot) t.tid = pid_t(::syscall(SYS_gettid));
  }
  delete start;
}

// The first frame of every libjack thread. libjack's close cancels its threads, which unwinds
// this frame: it holds nothing of its own while libjack's routine runs.
void* startLibjackThread(void* start) {
  auto* const s = static_cast<ThreadStart*>(start);
  void* (*const routine)(void*) = s->routine;
  void* const argument = s->argument;
  noteLibjackThreadBegun(s);
  return routine(argument);
}

// libjack makes every thread of its clients through this.
int createLibjackThread(pthread_t* thread, const pthread_attr_t* attributes,
                        void* (*routine)(void*), void* argument) {
  auto* start = new ThreadStart{routine, argument, threadsFor, 0};
  if (start->token != 0) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (Registration* c = byToken(r, start->token)) {
      start->slot = r.nextSlot++;
      c->threads.push_back(LibjackThread{start->slot, 0, threadsProcess});
    } else {
      start->token = 0;
    }
  }
  const int error = ::pthread_create(thread, attributes, &startLibjackThread, start);
  if (error != 0) delete start;
  return error;
}

// Whether the address lies in a mapping of one of JACK's wake-up files.
bool inWakeUpFile(unsigned long address) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    if (line.find("/jack_sem.") == std::string::npos) continue;
    unsigned long from = 0, to = 0;
    if (std::sscanf(line.c_str(), "%lx-%lx", &from, &to) == 2 && address >= from && address < to)
      return true;
  }
  return false;
}

// Whether a thread of a dead client may be ended by libjack's close, which cancels it: it has
// ended, or it waits in a futex and holds nothing the program needs: a process thread waiting
// for a cycle that never comes (on its wake-up file), libjack's other threads waiting for work.
// A thread that runs (a notification thread delivering its notice, a process thread in the
// program's callback) is waited for.
bool settledThread(const LibjackThread& t) {
  if (t.tid == 0) return false;  // not begun yet
  const std::string task = "/proc/self/task/" + std::to_string(t.tid);
  struct stat st {};
  if (::stat(task.c_str(), &st) != 0) return true;  // ended
  std::ifstream in(task + "/syscall");
  long number = -1;
  unsigned long address = 0;
  if (!(in >> number) || number != SYS_futex) return false;
  if (!t.process) return true;
  return (in >> std::hex >> address) && inWakeUpFile(address);
}

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The file of the library (or program) whose code is at `address`.
std::string ownerAt(void* address) {
  Dl_info caller{};
  return dladdr(address, &caller) != 0 && caller.dli_fname ? caller.dli_fname : "";
}

// The registration a call on `client` from `owner`'s code is about. libjack may give a new
// client the memory of a dead one it released while the dead one's library still holds it, so
// one address can stand for two clients: the dead one, kept until its own library closes it, and
// the new one. A call is about a client its own library opened, else about any; among those,
// about the live one, but a close is about the dead one (a library closes the client it lost
// once it has noticed, and each of the two is closed once).
std::vector<Registration>::iterator find(Registry& r, jack_client_t* client,
                                         const std::string& owner, bool closing = false) {
  auto best = r.clients.end();
  int bestRank = -1;
  for (auto it = r.clients.begin(); it != r.clients.end(); ++it) {
    if (client == nullptr || it->client != client) continue;
    const bool lost = it->gone || it->released;
    const int rank = (it->owner == owner ? 2 : 0) + (lost == closing ? 1 : 0);
    if (rank > bestRank) {
      best = it;
      bestRank = rank;
    }
  }
  return best;
}

bool goneToken(uint64_t token) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  const Registration* c = byToken(r, token);
  return c != nullptr && (c->gone || c->released);
}

// The token of the registration a call on `client` from `owner`'s code is about, or 0.
uint64_t tokenOf(jack_client_t* client, const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = find(r, client, owner);
  return it != r.clients.end() ? it->token : 0;
}

// Whether the client is gone, or its server stopped answering: its calls are answered done
// without libjack.
bool gone(jack_client_t* client, const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  auto it = find(r, client, owner);
  return it != r.clients.end() &&
         (it->gone || it->released || unanswered(r, it->server, it->run));
}

// The loss watches alive, woken under their lock: a watch's end waits for a wake that runs.
struct LossWatches {
  std::mutex lock;
  std::vector<const std::function<void()>*> wakes;
};

// Never destroyed: libjack's threads may deliver a notice during exit.
LossWatches& lossWatches() {
  static auto* watches = new LossWatches;
  return *watches;
}

// Clients were taken for gone, and their handlers have run.
void wakeLossWatches() {
  LossWatches& w = lossWatches();
  std::lock_guard<std::mutex> hold(w.lock);
  for (const std::function<void()>* wake : w.wakes) (*wake)();
}

// Runs the handlers of clients just taken for gone, then wakes the loss watches.
void runGoneHandlers(const std::vector<std::pair<JackShutdownCallback, void*>>& handlers,
                     bool anyGone) {
  for (const auto& [handler, argument] : handlers) handler(argument);
  if (anyGone) wakeLossWatches();
}

// libjack's notice for one client ends its server for every client on it. libjack
// gives each client its own notice from that client's thread, and a client's thread may run
// late on a busy machine. So the first notice marks every client of that run of the server and
// runs every handler once; a client's own notice arriving later runs no handler again (a client
// opened meanwhile on a new run of the server is not touched). Each client's own notice is
// recorded: its thread is done with the client once it has delivered it.
// serverEnded marks every client of that client's run of the server gone (none when it is gone
// or released already) and runs their handlers once.
void serverEnded(uint64_t token) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Registration* self = byToken(r, token);
    if (self == nullptr || self->released || self->gone) return;
    const std::string server = self->server;
    const std::string run = self->run;
    for (Registration& c : r.clients) {
      if (c.gone || c.released || c.server != server || c.run != run) continue;
      c.gone = true;
      if (c.handler != nullptr) handlers.emplace_back(c.handler, c.argument);
    }
  }
  runGoneHandlers(handlers, true);
}

void noticeArrived(void* argument) {
  const uint64_t token = uint64_t(reinterpret_cast<uintptr_t>(argument));
  serverEnded(token);
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (Registration* self = byToken(r, token)) self->noticed = true;
}

// How long a failed call of a client waits for its server's end to show, at most.
constexpr auto kLossBound = std::chrono::milliseconds(1000);

// Whether a call of the client of `token` to its server failed because the server has gone
// (killed, or ending meanwhile): libjack's notice comes, or the server is found away, within
// kLossBound. That is the server's loss, as its notice would be: every client of it is gone and
// their handlers run. A failure while the server stays is the call's own.
bool lostServer(uint64_t token) {
  const auto until = std::chrono::steady_clock::now() + kLossBound;
  for (;;) {
    std::string server, run;
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> hold(r.lock);
      const Registration* c = byToken(r, token);
      if (c == nullptr) return false;
      if (c->gone || c->released) return true;
      server = c->server;
      run = c->run;
    }
    if (serverAway(server, run)) {
      logInfo("JACK: a client's call failed as its server went: the server is taken for gone");
      serverEnded(token);
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// libjack released every client it held in the current open: all those known until now are gone,
// and the handlers of those whose notice had not come yet run once.
void releasedUnnoticed() {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  bool anyGone = false;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (Registration& c : r.clients) {
      if (c.client == nullptr || c.released) continue;
      c.released = true;
      if (c.gone) continue;
      c.gone = true;
      anyGone = true;
      if (c.handler != nullptr) handlers.emplace_back(c.handler, c.argument);
    }
    std::erase_if(r.clients, [](const Registration& c) { return c.released && c.ownerClosed; });
  }
  if (!handlers.empty()) logInfo("JACK clients of a server that went were released unnoticed: their libraries are told");
  runGoneHandlers(handlers, anyGone);
}

// The server a client is opened on: the one named in the open, else JACK's default.
std::string serverOf(const char* named) {
  return named != nullptr && *named != '\0' ? std::string(named) : JackSynchros::defaultServer();
}

// libjack's messages. Its default writes them to the standard error stream, and without a
// server every failed open is five lines: they go to the log instead, each text once until a
// client opens again. A library that sets its own function (PortAudio keeps the last error
// text) still gets every message.
using JackMessageFunction = void (*)(const char*);

struct JackMessages {
  std::mutex lock;
  std::vector<std::string> said;  // in the log since the last client open
  JackMessageFunction libraryError = nullptr;
  JackMessageFunction libraryInfo = nullptr;
};

// Never destroyed: libjack's threads may report during exit.
JackMessages& jackMessages() {
  static JackMessages* m = new JackMessages;
  return *m;
}

// Set on the thread whose client open found libjack still holding clients of a server that has
// gone: libjack then deletes every client it holds, and none of them gets its shutdown notice.
thread_local bool deadClientsReleased = false;
constexpr char kDeadClientsReleased[] = "Jack server was closed but clients are still allocated";

void jackMessage(const char* text, bool error) {
  JackMessages& m = jackMessages();
  const std::string line = text != nullptr ? text : "";
  if (line.rfind(kDeadClientsReleased, 0) == 0) deadClientsReleased = true;
  bool fresh = false;
  JackMessageFunction library = nullptr;
  {
    std::lock_guard<std::mutex> hold(m.lock);
    fresh = std::find(m.said.begin(), m.said.end(), line) == m.said.end();
    if (fresh) m.said.push_back(line);
    library = error ? m.libraryError : m.libraryInfo;
  }
  if (fresh) logInfo("JACK: " + line);
  if (library != nullptr) library(text);
}

void takeJackMessages() {
  static const bool installed = [] {
    next<void (*)(JackMessageFunction)>("jack_set_error_function")(&zimble_jack_error_entry);
    next<void (*)(JackMessageFunction)>("jack_set_info_function")(&zimble_jack_info_entry);
    return true;
  }();
  (void)installed;
}

// libjack makes its clients' threads through the program's own creator, which tells them apart.
void takeJackThreads() {
  static const bool installed = [] {
    jack_set_thread_creator(&createLibjackThread);
    return true;
  }();
  (void)installed;
}

// Held while a client opens and while dead clients are closed: no client opens while libjack
// still holds one of a server that has ended. Recursive: a shutdown handler run meanwhile may
// close its client.
std::recursive_mutex& openLock() {
  static auto* lock = new std::recursive_mutex;
  return *lock;
}

using SteadyClock = std::chrono::steady_clock;

// How long libjack's close of a live client may take: a server answers it at once, a dying one
// not until it has ended, which may be minutes.
constexpr auto kCloseBound = std::chrono::seconds(2);

// How long an open may take, the closes of the dead clients before it included: a server
// answers at once (a loaded machine within tenths of a second), a dying one not until it has
// ended. An open refused so is that of a server not there: its caller asks again later.
constexpr auto kOpenBound = std::chrono::seconds(2);

// libjack's open and close take one lock of libjack's for the whole of their talk with the
// server, and a server that ends may answer nothing for as long as it waits for its clients. So
// every open and close reaches libjack on a thread of its own, and its caller waits for it up to
// a bound; one not done by then is left to end there. While one is left inside libjack, every
// later open or close would wait behind it: the program asks libjack for none (see libjackFree).
struct LibjackCalls {
  std::mutex lock;
  std::condition_variable changed;
  int inside = 0;   // calls on their threads, not yet returned from libjack
  int overdue = 0;  // of those, the ones their callers stopped waiting for
};

LibjackCalls& libjackCalls() {
  static auto* calls = new LibjackCalls;  // never destroyed: the threads may outlive exit
  return *calls;
}

// How long a call waits for one left to end on its own to return, at most: one left on a server
// that has gone returns at once; one on a server that still ends may take tens of seconds, and
// the call's caller (the GUI's device watcher) is not held up for long.
constexpr auto kHeldWait = std::chrono::milliseconds(500);

// Whether no call left to end on its own holds libjack, waiting until `until` (and kHeldWait)
// at most for the last one to return.
bool libjackFree(SteadyClock::time_point until) {
  LibjackCalls& calls = libjackCalls();
  std::unique_lock<std::mutex> hold(calls.lock);
  return calls.changed.wait_until(hold, std::min(until, SteadyClock::now() + kHeldWait),
                                  [&] { return calls.overdue == 0; });
}

// Whether another call is on its way through libjack now.
bool libjackBusy() {
  LibjackCalls& calls = libjackCalls();
  std::lock_guard<std::mutex> hold(calls.lock);
  return calls.inside > 0;
}

// libjack's open blocks SIGPIPE on the thread that opens a client (the threads it makes later
// inherit that): a call of a client whose server went meets a closed socket, and fails rather
// than ends the process. The open runs on a thread of its own, so the thread that asked for it
// blocks the signal as the open would have. The threads it makes inherit it.
void blockBrokenPipes() {
  sigset_t pipes;
  sigemptyset(&pipes);
  sigaddset(&pipes, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipes, nullptr);
}

// Runs `call` on a thread of its own and waits for it until `until`; true when it returned by
// then. Else it is left to end there, and `ifLeft` runs on that thread after it (its caller is
// gone: what the call got is undone there). Until then libjack counts as held, when the call
// takes libjack's lock of opens and closes (`holdsLibjack`).
template <typename Call, typename IfLeft>
bool runBounded(SteadyClock::time_point until, Call call, IfLeft ifLeft,
                bool holdsLibjack = true) {
  struct Pending {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    bool left = false;  // the caller stopped waiting
  };
  auto pending = std::make_shared<Pending>();
  LibjackCalls& calls = libjackCalls();
  blockBrokenPipes();
  if (holdsLibjack) {
    std::lock_guard<std::mutex> hold(calls.lock);
    ++calls.inside;
  }
  std::thread([pending, holdsLibjack, call = std::move(call), ifLeft = std::move(ifLeft)]() mutable {
    call();
    bool left = false;
    {
      std::lock_guard<std::mutex> hold(pending->lock);
      pending->finished = true;
      left = pending->left;
      pending->done.notify_all();
    }
    if (left) ifLeft();
    if (!holdsLibjack) return;
    LibjackCalls& calls = libjackCalls();
    std::lock_guard<std::mutex> hold(calls.lock);
    --calls.inside;
    if (left) --calls.overdue;
    calls.changed.notify_all();
  }).detach();
  std::unique_lock<std::mutex> hold(pending->lock);
  if (pending->done.wait_until(hold, until, [&] { return pending->finished; })) return true;
  pending->left = true;
  if (!holdsLibjack) return false;
  std::lock_guard<std::mutex> counted(calls.lock);
  ++calls.overdue;
  return false;
}

// How long a dead client's threads get to finish delivering its notice.
constexpr auto kSettleBound = std::chrono::seconds(30);

// Closes the dead clients that `which` picks through libjack's own close, which ends their
// threads. It first waits until each has had its own notice and each of its threads has ended
// or waits in a futex: the close cancels them, and none may be cut short in the middle of its
// work. Their handlers run first when their notice has not come; their libraries' later calls
// on them are answered without libjack. Their closes are made until `until`: those libjack
// cannot take by then (a call left to end on its own holds it) are left for the next open, and
// one not done by then ends on its own.
template <typename Which>
void retireDead(Which which, SteadyClock::time_point until) {
  Registry& r = registry();
  const auto settled = std::chrono::steady_clock::now() + kSettleBound;
  for (;;) {
    std::vector<LibjackThread> threads;
    bool any = false;
    bool unsettled = false;
    {
      std::lock_guard<std::mutex> hold(r.lock);
      for (const Registration& c : r.clients) {
        if (!retirable(c) || !which(c)) continue;
        any = true;
        if (!c.noticed) unsettled = true;
        threads.insert(threads.end(), c.threads.begin(), c.threads.end());
      }
    }
    if (!any) return;
    for (const LibjackThread& t : threads)
      if (!settledThread(t)) unsettled = true;
    if (!unsettled) break;
    if (std::chrono::steady_clock::now() >= settled) {
      logError("JACK clients of a server that ended did not finish their notice: closed all the same");
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  bool anyGone = false;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    for (Registration& c : r.clients) {
      if (!retirable(c) || !which(c) || c.gone) continue;
      c.gone = true;
      anyGone = true;
      if (c.handler != nullptr && !c.ownerClosed) handlers.emplace_back(c.handler, c.argument);
    }
  }
  runGoneHandlers(handlers, anyGone);
  std::vector<jack_client_t*> closing;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (retirable(c) && which(c) &&
          std::find(closing.begin(), closing.end(), c.client) == closing.end())
        closing.push_back(c.client);
  }
  static const auto realClose = next<int (*)(jack_client_t*)>("jack_client_close");
  for (jack_client_t* client : closing) {
    if (!libjackFree(until)) {
      logInfo("JACK: clients of a server that ended wait for their close until libjack is free");
      break;
    }
    // The close holds the relays of the client's cycles until it returns: its threads end inside
    // it, and one left to end on its own may still be in a relay when the library's own close
    // drops the registration.
    std::vector<std::shared_ptr<ProcessRelay>> relays;
    {
      std::lock_guard<std::mutex> hold(r.lock);
      for (Registration& c : r.clients)
        if (c.client == client && retirable(c) && which(c)) {
          c.released = true;
          relays.insert(relays.end(), c.relays.begin(), c.relays.end());
        }
    }
    if (!runBounded(
            until,
            [client, relays = std::move(relays)]() mutable {
              realClose(client);
              relays.clear();
            },
            [] {}))
      logError("JACK: the close of a client of a server that ended was not done in time: it is "
               "left to end on its own");
  }
  std::lock_guard<std::mutex> hold(r.lock);
  std::erase_if(r.clients, [](const Registration& c) { return c.released && c.ownerClosed; });
}

// The process thread libjack makes in the activation belongs to the client of `token`.
template <typename Call>
bool request(uint64_t token, const char* what, Call call);

int activate(jack_client_t* client, uint64_t token) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_activate");
  auto activated = std::make_shared<int>(-1);
  if (!request(token, "activation", [client, token, activated] {
        const uint64_t before = threadsFor;
        threadsFor = token;
        threadsProcess = true;
        *activated = real(client);
        threadsProcess = false;
        threadsFor = before;
      }))
    return -1;
  const int result = *activated;
  // A server that went meanwhile: its loss, not a refused activation.
  if (result != 0 && lostServer(token)) return 0;
  if (result == 0) {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (Registration* c = byToken(r, token)) c->active = true;
  }
  return result;
}

int deactivate(jack_client_t* client, uint64_t token) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_deactivate");
  auto deactivated = std::make_shared<int>(0);
  // One not answered leaves the client out of the graph of a server that stopped answering.
  int result =
      request(token, "deactivation", [client, deactivated] { *deactivated = real(client); })
          ? *deactivated
          : 0;
  // A server that went meanwhile: the client is out of its graph for good.
  if (result != 0 && lostServer(token)) result = 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  if (Registration* c = byToken(r, token)) c->active = false;
  return result;
}

// libjack takes a port out of its client's list of ports before it asks the server to remove
// it, and the client's notification thread walks that list for each latency notice. The server
// sends those to its active clients in the first cycle after any change of the graph, such as
// the audio library's own disconnection of a stream's ports at its stop, which it follows with
// their removal at the close: the walk could hold the list entry that was freed. A client that
// is not active is sent no notice and walks nothing, and by the time its deactivation is
// answered, each notice the server sent before has been answered. So a port leaves an active
// client while it is out of the graph: the connections of the client's ports are noted, the
// client is deactivated, and after the removal activated and connected again (the ports that
// remain).
struct OutOfGraph {
  jack_client_t* client = nullptr;
  uint64_t token = 0;
  std::vector<std::pair<std::string, std::string>> connections;  // source, destination
};

// The clients this thread has taken out of the graph within a JackPortsLeaving.
thread_local std::vector<OutOfGraph> outOfGraph;
thread_local int portsLeavingDepth = 0;

std::vector<std::pair<std::string, std::string>> connectionsOf(jack_client_t* client) {
  std::vector<std::pair<std::string, std::string>> found;
  const char** ports = jack_get_ports(client, nullptr, nullptr, 0);
  for (const char** name = ports; name != nullptr && *name != nullptr; ++name) {
    jack_port_t* port = jack_port_by_name(client, *name);
    if (port == nullptr || !jack_port_is_mine(client, port)) continue;
    const bool output = (jack_port_flags(port) & JackPortIsOutput) != 0;
    const char** others = jack_port_get_all_connections(client, port);
    for (const char** other = others; other != nullptr && *other != nullptr; ++other)
      found.emplace_back(output ? *name : *other, output ? *other : *name);
    jack_free(others);
  }
  jack_free(ports);
  return found;
}

// Takes the client out of the graph; false when it was not in it (or cannot be taken out).
bool takeOutOfGraph(jack_client_t* client, const std::string& owner) {
  uint64_t token = 0;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = find(r, client, owner);
    if (it == r.clients.end() || !it->active) return false;
    token = it->token;
  }
  OutOfGraph out{client, token, connectionsOf(client)};
  if (deactivate(client, token) != 0) {
    logError("a JACK client could not be taken out of the graph for a port to leave it");
    return false;
  }
  outOfGraph.push_back(std::move(out));
  return true;
}

void backIntoGraph(const OutOfGraph& out) {
  // A client whose server went while it was out stays out: there is no graph to go back to.
  if (goneToken(out.token)) return;
  if (activate(out.client, out.token) != 0) {
    logError(
        "a JACK client taken out of the graph for a port to leave it could not be "
        "activated again");
    return;
  }
  for (const auto& [source, destination] : out.connections) {
    if (jack_port_by_name(out.client, source.c_str()) == nullptr ||
        jack_port_by_name(out.client, destination.c_str()) == nullptr)
      continue;
    const int error = jack_connect(out.client, source.c_str(), destination.c_str());
    if (error != 0 && error != EEXIST)
      logErrorf("JACK: %s could not be connected to %s again (%d)", source.c_str(),
                destination.c_str(), error);
    if (error != 0 && goneToken(out.token)) return;
  }
}

// Takes the client out of this thread's list of clients held out of the graph; false when it
// holds none.
bool takeHeld(jack_client_t* client, OutOfGraph* out) {
  auto it = std::find_if(outOfGraph.begin(), outOfGraph.end(),
                         [client](const OutOfGraph& o) { return o.client == client; });
  if (it == outOfGraph.end()) return false;
  if (out != nullptr) *out = std::move(*it);
  outOfGraph.erase(it);
  return true;
}

// Whether this thread holds the client out of the graph, and holds it no longer from now on:
// its library deactivates or closes it itself.
bool heldOutOfGraph(jack_client_t* client) { return takeHeld(client, nullptr); }

// Puts a client this thread holds out of the graph back in; false when it holds none.
bool returnToGraph(jack_client_t* client) {
  OutOfGraph out;
  if (!takeHeld(client, &out)) return false;
  backIntoGraph(out);
  return true;
}

// libjack's close of a client whose server has not been found gone, on a thread of its own. A
// close not done within kCloseBound is left to end there, and the server's run is taken for
// one that stopped answering: the calls of its other clients are answered without it, and their
// closes are not waited for. A close that waited behind another call through libjack tells
// nothing of its server: the run is not marked. libjack closes and frees the client whatever
// its server answers. The client's process relays are freed once libjack's close has returned:
// its threads have ended by then.
void closeLive(jack_client_t* client, const std::string& server, const std::string& run,
               std::vector<std::shared_ptr<ProcessRelay>> relays) {
  static const auto real = next<int (*)(jack_client_t*)>("jack_client_close");
  bool waitFor = true;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    waitFor = !unanswered(r, server, run);
  }
  const bool behindAnother = libjackBusy();
  const auto until = waitFor ? SteadyClock::now() + kCloseBound : SteadyClock::now();
  const std::vector<std::shared_ptr<ProcessRelay>> silenced = relays;
  const bool done = runBounded(
      until,
      [client, relays = std::move(relays)]() mutable {
        const int result = real(client);
        relays.clear();
        if (result != 0)
          logInfof("JACK: a client's close was not answered by its server (%d): it is closed "
                   "all the same",
                   result);
      },
      [] {});
  // libjack may still run cycles of a client whose close goes on without its library.
  if (!done) silence(silenced);
  if (done || !waitFor) return;
  if (behindAnother) {
    logError("JACK: a client's close waiting behind another call to libjack was not done within "
             "2 s: it is left to end on its own");
    return;
  }
  logError("JACK: a client's close was not answered within 2 s: its server is taken for one "
           "that stopped answering, and the close is left to end on its own");
  Registry& r = registry();
  std::lock_guard<std::mutex> registered(r.lock);
  noteUnanswered(r, server, run);
}

// A library's close of its client.
int closeClient(jack_client_t* client, const std::string& owner) {
  heldOutOfGraph(client);
  uint64_t retire = 0;
  std::string server, run;
  std::vector<std::shared_ptr<ProcessRelay>> relays;
  {
    Registry& r = registry();
    std::unique_lock<std::mutex> hold(r.lock);
    auto it = find(r, client, owner, true);
    if (it != r.clients.end() && it->callsOut > 0) {
      // A request is still inside libjack with the client: the thread it was left on closes
      // it once it returns. No callback reaches the library from now on.
      it->closeAsked = true;
      it->handler = nullptr;  // nor its shutdown notice
      relays = it->relays;
      hold.unlock();
      silence(relays);
      return 0;
    }
    if (it != r.clients.end()) {
      if (it->released) {
        r.clients.erase(it);
        return 0;
      }
      if (!dead(*it)) {
        server = it->server;
        run = it->run;
        relays = std::move(it->relays);
        r.clients.erase(it);
        it = r.clients.end();
      }
    }
    if (it != r.clients.end()) {
      // A client of a server that ended: libjack's close ends its threads once they have
      // delivered its notice. On one of those threads (its shutdown handler) the next open
      // closes it.
      it->ownerClosed = true;
      const pid_t self = pid_t(::syscall(SYS_gettid));
      for (const LibjackThread& t : it->threads)
        if (t.tid == self) return 0;
      retire = it->token;
    }
  }
  if (retire == 0) {
    // libjack closes and frees the client whatever its server answers: a server that went or
    // goes meanwhile leaves nothing for the library to do about it.
    closeLive(client, server, run, std::move(relays));
    return 0;
  }
  std::lock_guard<std::recursive_mutex> closing(openLock());
  retireDead([retire](const Registration& c) { return c.token == retire; },
             SteadyClock::now() + kCloseBound);
  return 0;
}

// How long a library's request to its client's server may take (an activation, a port's
// registration or removal, a connection): a server answers at once, a dying one not until it
// has ended.
constexpr auto kRequestBound = std::chrono::seconds(2);

// Set while this thread's requests are bounded by its caller (see JackCallerBounds).
thread_local int callerBounds = 0;

// A request left to end on its own has returned: a close its library asked for meanwhile is
// made now, on that thread.
void requestReturned(uint64_t token) {
  jack_client_t* client = nullptr;
  std::string owner;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Registration* c = byToken(r, token);
    if (c == nullptr || --c->callsOut > 0 || !c->closeAsked) return;
    c->closeAsked = false;
    client = c->client;
    owner = c->owner;
  }
  closeClient(client, owner);
}

// A request of the client of `token` to its server (`call`, which keeps what it got), within
// kRequestBound on a thread of its own; true when it returned by then. One not done is left to
// end there, and the server's run is taken for one that stopped answering: its clients' calls
// are answered without libjack from then on. The client's close is then made by that thread
// once the request has returned (libjack's close would free the client under it). A client
// whose server is gone or stopped answering is not asked: false. The requests of clients the
// program does not know, and those a caller bounds itself, are made here as they come.
template <typename Call>
bool request(uint64_t token, const char* what, Call call) {
  std::string server, run;
  bool bounded = false;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    Registration* c = byToken(r, token);
    if (c != nullptr && callerBounds == 0) {
      if (c->gone || c->released || unanswered(r, c->server, c->run)) return false;
      bounded = true;
      server = c->server;
      run = c->run;
      ++c->callsOut;
    }
  }
  if (!bounded) {
    call();
    return true;
  }
  if (runBounded(SteadyClock::now() + kRequestBound, call, [token] { requestReturned(token); },
                 false)) {
    requestReturned(token);
    return true;
  }
  logErrorf("JACK: a client's %s was not answered within 2 s: its server is taken for one that "
            "stopped answering, and the call is left to end on its own",
            what);
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  noteUnanswered(r, server, run);
  return false;
}

// Whether a client of a server that ended has a request inside libjack.
bool requestOutOfDeadClient() {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  return std::any_of(r.clients.begin(), r.clients.end(),
                     [](const Registration& c) { return dead(c) && c.callsOut > 0; });
}

// What libjack's open gave, on the open's own thread.
struct Opened {
  jack_client_t* client = nullptr;
  jack_status_t status = jack_status_t(0);
  bool deadReleased = false;  // libjack deleted the clients it held of a server that ended
};

// libjack's open, for `owner`'s code, within kOpenBound (see runBounded): every client of a
// server that ended is closed first, and the open runs on a thread of its own. One not done by
// then fails as a server that is not there; its thread closes whatever client it gets later.
jack_client_t* openClient(const char* name, jack_options_t options, jack_status_t* status,
                          const char* server, const std::string& owner) {
  static const auto real = next<jack_client_t* (*)(const char*, jack_options_t, jack_status_t*,
                                                   ...)>("jack_client_open");
  static const auto realClose = next<int (*)(jack_client_t*)>("jack_client_close");
  static const auto onShutdown =
      next<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  takeJackMessages();
  takeJackThreads();
  const auto until = SteadyClock::now() + kOpenBound;
  const auto refused = [status]() -> jack_client_t* {
    if (status != nullptr) *status = jack_status_t(JackFailure | JackServerFailed);
    return nullptr;
  };
  std::lock_guard<std::recursive_mutex> opening(openLock());
  // Every client of a server that ended is closed first: the new one would share libjack's
  // memory and wake-ups of the dead server with them, and their threads would outlive it.
  retireDead([](const Registration&) { return true; }, until);
  // libjack's open deletes the clients of a server that ended that it still holds: one with a
  // request still inside libjack (it returns as soon as its server's socket has closed) is
  // waited for and closed first, or the open fails.
  if (requestOutOfDeadClient()) {
    while (requestOutOfDeadClient() && SteadyClock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    retireDead([](const Registration&) { return true; }, until);
    if (requestOutOfDeadClient()) return refused();
  }
  // A call left inside libjack holds it: the open would wait behind it.
  if (!libjackFree(until)) return refused();
  const std::string onServer = serverOf(server);
  Registry& r = registry();
  uint64_t token = 0;
  {
    std::lock_guard<std::mutex> hold(r.lock);
    // A run of the server that stopped answering takes no client: a server that ends may
    // answer nothing for as long as it waits for its clients, and the open would wait.
    if (unanswered(r, onServer, serverRun(onServer))) return refused();
    token = r.nextToken++;
    r.clients.push_back(Registration{});
    r.clients.back().token = token;
  }
  const auto forget = [token] {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::erase_if(r.clients, [&](const Registration& c) { return c.token == token; });
  };
  auto opened = std::make_shared<Opened>();
  const bool named = (options & JackServerName) != 0;
  const bool done = runBounded(
      until,
      [opened, token, named, options, asked = std::string(name ? name : ""),
       at = std::string(server ? server : "")] {
        // The threads libjack makes in the open belong to the client; a dead client deleted
        // in it is told on this thread.
        threadsFor = token;
        deadClientsReleased = false;
        opened->client = named ? real(asked.c_str(), options, &opened->status, at.c_str())
                               : real(asked.c_str(), options, &opened->status);
        threadsFor = 0;
        opened->deadReleased = deadClientsReleased;
      },
      [opened, forget] {
        if (opened->deadReleased) releasedUnnoticed();
        if (opened->client != nullptr) realClose(opened->client);
        forget();
      });
  if (!done) {
    logError("JACK: a client's open was not answered within 2 s: it fails, and is left to end "
             "on its own");
    return refused();
  }
  if (status != nullptr) *status = opened->status;
  // The clients libjack deleted in this open had lost their server, also those whose notice
  // had not come yet (a loaded machine runs their threads late): their libraries get it now.
  // Without it PortAudio would go on waiting for cycles of its dead client.
  if (opened->deadReleased) releasedUnnoticed();
  jack_client_t* const client = opened->client;
  if (client == nullptr) {
    forget();
    return nullptr;
  }
  {
    JackMessages& m = jackMessages();
    std::lock_guard<std::mutex> hold(m.lock);
    m.said.clear();
  }
  const char* given = jack_get_client_name(client);
  const std::string run = serverRun(onServer);
  {
    std::lock_guard<std::mutex> hold(r.lock);
    // A dead client at this address stays known until its library closes it.
    std::erase_if(r.clients, [&](const Registration& c) {
      return c.token != token && c.client == client && !c.gone && !c.released;
    });
    if (Registration* c = byToken(r, token)) {
      c->client = client;
      c->owner = owner;
      c->name = name ? name : "";
      c->given = given ? given : c->name;
      c->server = onServer;
      c->run = run;
    }
  }
  onShutdown(client, &zimble_jack_notice_entry, reinterpret_cast<void*>(uintptr_t(token)));
  return client;
}

}  // namespace

bool JackShutdownNotices::clientGone(const std::string& name) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.gone && !c.ownerClosed && c.name == name) return true;
  return false;
}

bool JackShutdownNotices::serverGone(const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  for (const Registration& c : r.clients)
    if (c.gone && !c.ownerClosed && c.owner.find(owner) != std::string::npos) return true;
  return false;
}

bool JackShutdownNotices::serverAway(const std::string& owner) {
  std::vector<std::pair<std::string, std::string>> runs;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (c.client != nullptr && !c.gone && !c.ownerClosed &&
          c.owner.find(owner) != std::string::npos)
        runs.emplace_back(c.server, c.run);
  }
  for (const auto& [server, run] : runs)
    if (korvane::serverAway(server, run)) return true;
  return false;
}

std::vector<std::pair<std::string, std::string>> JackShutdownNotices::liveClients(
    const std::string& owner) {
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  std::vector<std::pair<std::string, std::string>> out;
  for (const Registration& c : r.clients)
    if (c.client != nullptr && !c.gone && !c.ownerClosed && c.owner.find(owner) != std::string::npos)
      out.emplace_back(c.server, c.given);
  return out;
}

void JackShutdownNotices::tell(const std::string& owner) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (c.client != nullptr && !c.gone && !c.ownerClosed && c.handler != nullptr &&
          c.owner.find(owner) != std::string::npos)
        handlers.emplace_back(c.handler, c.argument);
  }
  for (const auto& [handler, argument] : handlers) handler(argument);
}

JackShutdownNotices::LossWatch::LossWatch(std::function<void()> wake) : wake_(std::move(wake)) {
  LossWatches& w = lossWatches();
  std::lock_guard<std::mutex> hold(w.lock);
  w.wakes.push_back(&wake_);
}

JackShutdownNotices::LossWatch::~LossWatch() {
  LossWatches& w = lossWatches();
  std::lock_guard<std::mutex> hold(w.lock);
  std::erase(w.wakes, &wake_);
}

JackCallerBounds::JackCallerBounds() { ++callerBounds; }
JackCallerBounds::~JackCallerBounds() { --callerBounds; }

JackPortsLeaving::JackPortsLeaving() { ++portsLeavingDepth; }

JackPortsLeaving::~JackPortsLeaving() {
  if (--portsLeavingDepth > 0) return;
  std::vector<OutOfGraph> back;
  back.swap(outOfGraph);
  for (const OutOfGraph& out : back) backIntoGraph(out);
}

void JackShutdownNotices::repeat(const std::string& owner) {
  std::vector<std::pair<JackShutdownCallback, void*>> handlers;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (const Registration& c : r.clients)
      if (c.gone && !c.ownerClosed && c.handler != nullptr &&
          c.owner.find(owner) != std::string::npos)
        handlers.emplace_back(c.handler, c.argument);
  }
  for (const auto& [handler, argument] : handlers) handler(argument);
}

}  // namespace korvane

int zimble_jack_process_body(jack_nframes_t frames, void* argument) {
  return korvane::relayProcess(frames, argument);
}
void zimble_jack_notice_body(void* argument) { korvane::noticeArrived(argument); }
void zimble_jack_error_body(const char* text) { korvane::jackMessage(text, true); }
void zimble_jack_info_body(const char* text) { korvane::jackMessage(text, false); }

// libjack's entry points as every library of the program reaches them.
extern "C" {

// Every client is known from its open on, also those whose library never asks for the notice
// (RtMidi's): the notice is asked for before the library can activate the client.
jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status,
                                ...) {
  const char* server = nullptr;
  if ((options & JackServerName) != 0) {
    va_list more;
    va_start(more, status);
    server = va_arg(more, const char*);
    va_end(more);
  }
  return korvane::openClient(name, options, status, server,
                             korvane::ownerAt(__builtin_return_address(0)));
}

// Libraries that set libjack's message functions set what the program's own passes them on to.
void jack_set_error_function(void (*function)(const char*)) {
  korvane::takeJackMessages();
  korvane::JackMessages& m = korvane::jackMessages();
  std::lock_guard<std::mutex> hold(m.lock);
  m.libraryError = function;
}

void jack_set_info_function(void (*function)(const char*)) {
  korvane::takeJackMessages();
  korvane::JackMessages& m = korvane::jackMessages();
  std::lock_guard<std::mutex> hold(m.lock);
  m.libraryInfo = function;
}

void jack_on_shutdown(jack_client_t* client, JackShutdownCallback handler, void* argument) {
  static const auto real =
      korvane::next<void (*)(jack_client_t*, JackShutdownCallback, void*)>("jack_on_shutdown");
  uint64_t token = 0;
  {
    const std::string owner = korvane::ownerAt(__builtin_return_address(0));
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = korvane::find(r, client, owner);
    if (it == r.clients.end()) {
      it = r.clients.insert(r.clients.end(), korvane::Registration{});
      it->client = client;
      it->token = r.nextToken++;
      it->server = korvane::serverOf(nullptr);
    }
    it->owner = owner;
    it->handler = handler;
    it->argument = argument;
    token = it->token;
  }
  real(client, &zimble_jack_notice_entry, reinterpret_cast<void*>(uintptr_t(token)));
}

// libjack calls a library's process callback through a relay that keeps its thread from being
// cancelled in the middle of a cycle (see devices/jack_callback_entry.h).
int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback,
                              void* argument) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, JackProcessCallback, void*)>(
          "jack_set_process_callback");
  if (callback == nullptr) return real(client, callback, argument);
  korvane::ProcessRelay* relay = nullptr;
  {
    const std::string owner = korvane::ownerAt(__builtin_return_address(0));
    korvane::Registry& r = korvane::registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = korvane::find(r, client, owner);
    if (it != r.clients.end()) {
      it->relays.push_back(std::make_shared<korvane::ProcessRelay>());
      relay = it->relays.back().get();
      relay->callback = callback;
      relay->argument = argument;
    }
  }
  if (relay == nullptr) return real(client, callback, argument);
  return real(client, &zimble_jack_process_entry, relay);
}

int jack_activate(jack_client_t* client) {
  const uint64_t token =
      korvane::tokenOf(client, korvane::ownerAt(__builtin_return_address(0)));
  // A client this thread took out of the graph goes back in as it was.
  if (korvane::returnToGraph(client)) return 0;
  return korvane::activate(client, token);
}

// A client whose server is gone is never handed to libjack again: the memory
// libjack keeps it in may be released already. Its clean-up is answered
// done, and the little the client holds is left.
int jack_deactivate(jack_client_t* client) {
  const std::string owner = korvane::ownerAt(__builtin_return_address(0));
  if (korvane::gone(client, owner)) return 0;
  // Out of the graph already: it stays out.
  if (korvane::heldOutOfGraph(client)) return 0;
  return korvane::deactivate(client, korvane::tokenOf(client, owner));
}

int jack_client_close(jack_client_t* client) {
  return korvane::closeClient(client, korvane::ownerAt(__builtin_return_address(0)));
}

// A port leaves an active client while the client is out of the graph (see OutOfGraph): within
// a JackPortsLeaving until its end, else for this one removal.
int jack_port_unregister(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_unregister");
  const std::string owner = korvane::ownerAt(__builtin_return_address(0));
  if (korvane::gone(client, owner)) return 0;
  const bool out = korvane::takeOutOfGraph(client, owner);
  // The server may have gone in the deactivation: the port went with it.
  auto removed = std::make_shared<int>(0);
  int result = !korvane::gone(client, owner) &&
                       korvane::request(korvane::tokenOf(client, owner), "port removal",
                                        [client, port, removed] { *removed = real(client, port); })
                   ? *removed
                   : 0;
  if (result != 0 && korvane::lostServer(korvane::tokenOf(client, owner))) result = 0;
  if (out && korvane::portsLeavingDepth == 0) korvane::returnToGraph(client);
  return result;
}

int jack_port_disconnect(jack_client_t* client, jack_port_t* port) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, jack_port_t*)>("jack_port_disconnect");
  const std::string owner = korvane::ownerAt(__builtin_return_address(0));
  if (korvane::gone(client, owner)) return 0;
  const uint64_t token = korvane::tokenOf(client, owner);
  auto disconnected = std::make_shared<int>(0);
  if (!korvane::request(token, "disconnection",
                        [client, port, disconnected] { *disconnected = real(client, port); }))
    return 0;
  const int result = *disconnected;
  // A server that went meanwhile took the connections with it.
  return result != 0 && korvane::lostServer(token) ? 0 : result;
}

// A port's registration and a connection are requests of their client (see request): one not
// answered fails.
jack_port_t* jack_port_register(jack_client_t* client, const char* name, const char* type,
                                unsigned long flags, unsigned long bufferSize) {
  static const auto real =
      korvane::next<jack_port_t* (*)(jack_client_t*, const char*, const char*, unsigned long,
                                     unsigned long)>("jack_port_register");
  const uint64_t token =
      korvane::tokenOf(client, korvane::ownerAt(__builtin_return_address(0)));
  auto registered = std::make_shared<jack_port_t*>(nullptr);
  const std::string portName = name != nullptr ? name : "";
  const std::string portType = type != nullptr ? type : "";
  if (!korvane::request(token, "port registration", [=] {
        *registered = real(client, portName.c_str(), portType.c_str(), flags, bufferSize);
      }))
    return nullptr;
  return *registered;
}

int jack_connect(jack_client_t* client, const char* source, const char* destination) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, const char*, const char*)>("jack_connect");
  const uint64_t token =
      korvane::tokenOf(client, korvane::ownerAt(__builtin_return_address(0)));
  auto connected = std::make_shared<int>(-1);
  const std::string from = source != nullptr ? source : "";
  const std::string to = destination != nullptr ? destination : "";
  if (!korvane::request(token, "connection", [=] {
        *connected = real(client, from.c_str(), to.c_str());
      }))
    return -1;
  return *connected;
}

int jack_disconnect(jack_client_t* client, const char* source, const char* destination) {
  static const auto real =
      korvane::next<int (*)(jack_client_t*, const char*, const char*)>("jack_disconnect");
  const std::string owner = korvane::ownerAt(__builtin_return_address(0));
  if (korvane::gone(client, owner)) return 0;
  const uint64_t token = korvane::tokenOf(client, owner);
  auto disconnected = std::make_shared<int>(0);
  const std::string from = source != nullptr ? source : "";
  const std::string to = destination != nullptr ? destination : "";
  if (!korvane::request(token, "disconnection", [=] {
        *disconnected = real(client, from.c_str(), to.c_str());
      }))
    return 0;
  const int result = *disconnected;
  return result != 0 && korvane::lostServer(token) ? 0 : result;
}

}  // extern "C"
