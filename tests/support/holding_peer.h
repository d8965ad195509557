#pragma once
// A peer in a process of its own: forked, it runs `hold` (takes what a second program would meet
// held, say) and then stays alive until end() or the peer's destruction kills it, as a crash
// ends a program. holding() says whether `hold` succeeded in the child.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace testenv {

class HoldingPeer {
 public:
  explicit HoldingPeer(const std::function<bool()>& hold) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (!hold()) _exit(3);
      if (::write(ready[1], "1", 1) != 1) _exit(4);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char byte = 0;
    holding_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
  }
  ~HoldingPeer() { end(); }
  HoldingPeer(const HoldingPeer&) = delete;
  HoldingPeer& operator=(const HoldingPeer&) = delete;

  bool holding() const { return holding_; }
  pid_t pid() const { return pid_; }
  // Killed and reaped; true when it was still there to end.
  bool end() {
    if (pid_ <= 0) return false;
    ::kill(pid_, SIGKILL);
    const bool reaped = ::waitpid(pid_, nullptr, 0) == pid_;
    pid_ = -1;
    return reaped;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

}  // namespace testenv
