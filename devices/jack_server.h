#pragma once
// Whether a JACK server answers, and libjack's own messages. Without a server every client
// open is a connection attempt that fails, and libjack reports each one in several lines: the
// program asks once at start, then at most once per kRetrySeconds (and whenever the user places
// a device), and libjack's messages go to the log, each text once until a client opens again,
// never to the standard error stream.

#include <chrono>

namespace korvane {

// When the next question to an absent server is due. GUI thread only.
class JackServerRetry {
 public:
  static constexpr double kRetrySeconds = 5.0;
  // True at the first call and once kRetrySeconds have passed since the last unanswered one.
  bool due() const;
  // The outcome of a question: unanswered ones hold the next one back.
  void answered(bool yes);
  // The next question is due at once (a new server of this run, a server that just went).
  void reset() { failedAt_.reset(); }

 private:
  struct Optional {
    bool set = false;
    std::chrono::steady_clock::time_point at;
    void reset() { set = false; }
  };
  Optional failedAt_;
};

// Opens and closes a client named `clientName` on the default server, without starting one.
bool jackServerAnswers(const char* clientName);

}  // namespace korvane
