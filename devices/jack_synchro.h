#pragma once
// libjack keeps one table of wake-ups for all the JACK clients of a process, by client number:
// each entry is a small file of the server's (jack_sem.<uid>_<server>_<client>) mapped into the
// process. A client of another program that leaves the server while one of ours is still opening
// is not taken off that table: its entry stays on the file the server deleted, and the next
// client given that number, ours or another program's, is taken for connected already. It then
// waits on (or is woken through) the dead file: the server finds it never finished its cycle, and
// no client of the server cycles again. The program finds such entries in its own mappings and
// clears them through libjack's own close. Any thread that may open JACK clients.

#include <string>
#include <vector>

namespace korvane {

class JackSynchros {
 public:
  // The server the program's clients open on: JACK_DEFAULT_SERVER, else "default".
  static std::string defaultServer();
  // The clients of that server whose entry is on a deleted file.
  static std::vector<std::string> stale(const std::string& server);
  // Whether the client of this name is woken through a file of the server's that exists: a
  // client given a stale entry has not mapped its own.
  static bool wakes(const std::string& server, const std::string& client);
  // Clears the stale entries of a live server: short-lived clients are opened until they hold
  // the stale numbers (the server gives the lowest free ones), and closed, which clears their
  // entries. True when none is left (also without a server: its clients' entries go with
  // libjack's clean-up of them).
  static bool sweep(const std::string& server);
};

}  // namespace korvane
