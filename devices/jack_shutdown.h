#pragma once
// The shutdown notices of the program's JACK clients, its own and those the
// libraries it uses open. The program stands between every client and
// libjack's jack_client_open and jack_on_shutdown, so it knows which clients
// have lost their server, under which name they were opened and which library
// opened them (by the file of the caller). The clean-up
// calls on such a client (deactivate, close, port unregister and disconnect)
// are answered done without reaching libjack, whose memory for the client may
// be gone with the server; the client's few bytes are left. libjack's message functions are
// the program's as well: its reports go to the log (devices/jack_server.h), and a library
// that sets its own still gets them. Any thread.

#include <string>
#include <utility>
#include <vector>

namespace korvane {

class JackShutdownNotices {
 public:
  // Whether an open client of the library whose file name contains `owner`
  // ("libportaudio") has lost its server.
  static bool serverGone(const std::string& owner);
  // Whether an open client opened under this client name has lost its server.
  static bool clientGone(const std::string& name);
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

}  // namespace korvane
