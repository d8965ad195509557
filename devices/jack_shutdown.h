#pragma once
// The shutdown notices of the program's JACK clients, its own and those the
// libraries it uses open. The program stands between every client and
// libjack's jack_client_open, jack_activate and jack_on_shutdown, so it knows which clients
// have lost their server, under which name and on which run of the server they were opened,
// which library opened them (by the file of the caller) and which threads libjack made for
// them. libjack keeps one set of shared memory and wake-ups for all the clients of a process:
// before a client opens, every client of a server that ended is closed through libjack, once
// its threads have delivered its notice, so no thread of a dead client outlives the open and
// the new client shares nothing with the dead server. A port leaves an active client only while
// the client is out of the graph (libjack's walk of its ports for a latency notice would race
// the removal). The clean-up calls of their libraries on
// such a client (deactivate, close, port unregister and disconnect) are then answered done
// without reaching libjack. Such a call (or an activation) that fails because the server went
// meanwhile is that server's loss, as its notice would be, and is answered done too. A live
// client's close that its server leaves unanswered for 2 s (a server that ends may wait for its
// clients for minutes) is left to end on a thread of its own; that run of the server is then
// taken for one that stopped answering: its clients' calls are answered done, and no client
// opens on it. So is a request to the server (an activation or deactivation, a port's
// registration or removal, a connection) that no caller bounds itself (see JackCallerBounds):
// one not answered within 2 s fails or is answered done, and the client's close is made once
// it has returned; no process callback or notice reaches a library after its close. libjack's message functions are
// the program's as well: its reports go to the log (devices/jack_server.h), and a library
// that sets its own still gets them. Any thread.

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class JackShutdownNotices {
 public:
  // While one lives, `wake` runs each time a client is taken for gone (libjack's notice, a call
  // that failed as its server went, a client libjack released unnoticed, a dead client's close),
  // on the thread that learns it, once the client's handler has run: a wait for what a server
  // would do ends with that server. `wake` must neither wait nor call libjack; it may run for a
  // client of another server or library than the one waited on.
  class LossWatch {
   public:
    explicit LossWatch(std::function<void()> wake);
    ~LossWatch();
    LossWatch(const LossWatch&) = delete;
    LossWatch& operator=(const LossWatch&) = delete;

   private:
    std::function<void()> wake_;
  };

  // Whether an open client of the library whose file name contains `owner`
  // ("libportaudio") has lost its server.
  static bool serverGone(const std::string& owner);
  // Whether an open client opened under this client name has lost its server.
  static bool clientGone(const std::string& name);
  // Whether the server of a live client of that library has ended or been replaced, asked in a
  // way that never waits on the server (a dying one may answer nothing for a long time).
  static bool serverAway(const std::string& owner);
  // The server and the given name of each client of that library whose server has not gone.
  static std::vector<std::pair<std::string, std::string>> liveClients(const std::string& owner);
  // Hands the shutdown handlers of that library's clients whose server has
  // gone the notice once more.
  static void repeat(const std::string& owner);
  // Hands the shutdown handlers of that library's live clients the notice, without taking them
  // for gone: the library gives up on clients that stopped answering, while their close still
  // reaches libjack.
  static void tell(const std::string& owner);
};

// While one lives on a thread, the requests that thread's libraries make to a JACK server go
// to libjack as they come: its caller bounds the whole call (the audio library's stream calls,
// under the audio device's bound).
class JackCallerBounds {
 public:
  JackCallerBounds();
  ~JackCallerBounds();
  JackCallerBounds(const JackCallerBounds&) = delete;
  JackCallerBounds& operator=(const JackCallerBounds&) = delete;
};

// While one lives on a thread, the ports that thread's libraries remove from an active JACK
// client (a stream's close) leave it in one deactivation: the client goes back into the graph,
// with the connections of its remaining ports, when the last one on the thread ends.
class JackPortsLeaving {
 public:
  JackPortsLeaving();
  ~JackPortsLeaving();
  JackPortsLeaving(const JackPortsLeaving&) = delete;
  JackPortsLeaving& operator=(const JackPortsLeaving&) = delete;
};

}  // namespace korvane
