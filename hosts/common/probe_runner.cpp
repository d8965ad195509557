#include "hosts/common/probe_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "runtime/log.h"

extern char** environ;

namespace {

// The probe's environment: ours. In an AddressSanitizer build the child's sanitizer leaves fatal
// signals alone, so that a library's crash ends the probe with its own signal, as in a normal
// build, and maps to the stage it happened in.
std::vector<std::string> probeEnvironment() {
  std::vector<std::string> entries;
#if defined(__SANITIZE_ADDRESS__)
  constexpr const char* kSignalsLeftAlone =
      "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
  bool asanOptions = false;
#endif
  for (char** entry = environ; *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
#if defined(__SANITIZE_ADDRESS__)
    if (entries.back().rfind("ASAN_OPTIONS=", 0) == 0) {
      entries.back() += std::string(":") + kSignalsLeftAlone;
      asanOptions = true;
    }
#endif
  }
#if defined(__SANITIZE_ADDRESS__)
  if (!asanOptions) entries.push_back(std::string("ASAN_OPTIONS=") + kSignalsLeftAlone);
#endif
  return entries;
}

}  // namespace

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPollMilliseconds = 20;

// The pipe's write end away from the report descriptor, so that the child's dup2 onto it
// clears close-on-exec.
int writeEndAwayFromReportFd(int fd) {
  if (fd != kProbeReportFd) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, kProbeReportFd + 1);
  ::close(fd);
  return moved;
}

// Appends data to pending and hands each whole line to onLine; an unfinished line stays.
template <class OnLine>
void feedLines(std::string& pending, const char* data, size_t size, OnLine&& onLine) {
  pending.append(data, size);
  size_t start = 0;
  for (size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
    onLine(std::string_view(pending).substr(start, end - start));
  }
  pending.erase(0, start);
}

// What a library writes to the probe's standard output and error (its own printf, a sanitizer's
// report) goes to the log as lines of ours, not to the program's own streams.
class OutputLines {
 public:
  void feed(const char* data, size_t size) { feedLines(pending_, data, size, write); }
  void close() {
    write(pending_);
    pending_.clear();
  }

 private:
  static void write(std::string_view line) {
    if (!line.empty()) logInfo("probe output: " + std::string(line));
  }
  std::string pending_;
};

// Reads what is there of a non-blocking descriptor; false once it is closed.
template <class Sink>
bool drain(int fd, Sink& sink) {
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.feed(buffer, size_t(n));
      continue;
    }
    return n < 0 && (errno == EAGAIN || errno == EINTR);
  }
}

class MessageReader {
 public:
  explicit MessageReader(ProbeRun& run) : run_(run) {}

  void feed(const char* data, size_t size) {
    feedLines(pending_, data, size, [this](std::string_view line) { handle(line); });
  }

  // Writes a progress line the probe left open.
  void closeOpenLine() {
    if (!line_.empty()) writeLine();
  }

  bool finished() const { return finished_; }

 private:
  void handle(std::string_view line) {
    char kind = 0;
    std::string text;
    if (!parseProbeMessage(line, kind, text)) return;
    switch (kind) {
      case 'O': output(text); break;
      case 'S': run_.lastStage = probeStageFromName(text); break;
      case 'P': run_.entryLines.push_back(text); break;
      case 'R': run_.replacementLines.push_back(text); break;
      case 'D': finish(ProbeRun::End::Done); break;
      case 'F':
        run_.failureText = text;
        finish(ProbeRun::End::Failed);
        break;
      case 'U': finish(ProbeRun::End::Unknown); break;
      default: break;
    }
  }

  // The probe's output as whole lines of the log: its own log lines as they are, its progress
  // text (a library path, then dots and a verdict) as a line of ours. A log line that comes
  // while progress text is open starts a line of its own.
  void output(std::string_view text) {
    while (!text.empty()) {
      if (!line_.empty() && startsLogLine(text)) writeLine();
      const size_t end = text.find('\n');
      line_ += text.substr(0, end);
      if (end == std::string_view::npos) return;
      writeLine();
      text.remove_prefix(end + 1);
    }
  }

  static bool startsLogLine(std::string_view text) {
    return text.rfind("I:0x", 0) == 0 || text.rfind("E:0x", 0) == 0;
  }

  void writeLine() {
    if (line_.empty()) return;
    if (startsLogLine(line_)) {
      writeForeignLogLine(line_);
      if (run_.firstError.empty() && line_.rfind("E:0x", 0) == 0) {
        // "E:0x <thread>:<process>:<time>:<text>": the text.
        size_t at = 0;
        for (int colons = 0; colons < 4 && at != std::string::npos; ++colons)
          at = line_.find(':', at == 0 ? 0 : at + 1);
        run_.firstError = at == std::string::npos ? line_ : line_.substr(at + 1);
      }
    } else {
      logInfo(line_);
    }
    line_.clear();
  }

  void finish(ProbeRun::End end) {
    run_.end = end;
    finished_ = true;
  }

  ProbeRun& run_;
  std::string pending_;
  std::string line_;  // the probe's output since its last line end
  bool finished_ = false;
};

}  // namespace

ProbeRun runProbeProgram(const ProbeRunOptions& options) {
  ProbeRun run;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    run.failureText = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const int readEnd = fds[0];
  // Never blocks: a library may leave a process behind that still holds the write end.
  ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
  const int writeEnd = writeEndAwayFromReportFd(fds[1]);
  int outFds[2];
  if (::pipe2(outFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(readEnd);
    ::close(writeEnd);
    run.failureText = std::string("pipe: ") + std::strerror(errno);
    return run;
  }
  const int outRead = outFds[0];
  const int outWrite = writeEndAwayFromReportFd(outFds[1]);

  std::vector<std::string> texts;
  texts.push_back(options.program);
  texts.insert(texts.end(), options.arguments.begin(), options.arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd, kProbeReportFd);
  posix_spawn_file_actions_adddup2(&actions, outWrite, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, outWrite, STDERR_FILENO);
  pid_t pid = 0;
  std::vector<std::string> environment = probeEnvironment();
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid, options.program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(writeEnd);
  ::close(outWrite);
  if (spawned != 0) {
    ::close(readEnd);
    ::close(outRead);
    run.failureText = options.program + ": " + std::strerror(spawned);
    return run;
  }

  MessageReader reader(run);
  OutputLines outputLines;
  bool outOpen = true;
  const Clock::time_point deadline = Clock::now() + options.limit;
  bool pipeOpen = true;
  bool timedOut = false;
  int status = 0;
  bool reaped = false;
  while (!reaped) {
    if (Clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      timedOut = true;
      break;
    }
    if (pipeOpen || outOpen) {
      pollfd watch[2] = {{pipeOpen ? readEnd : -1, POLLIN, 0}, {outOpen ? outRead : -1, POLLIN, 0}};
      if (::poll(watch, 2, kPollMilliseconds) > 0) {
        if (watch[0].revents != 0) {
          char buffer[4096];
          const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
          if (n > 0) {
            reader.feed(buffer, size_t(n));
          } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            pipeOpen = false;
          }
        }
        if (watch[1].revents != 0) outOpen = drain(outRead, outputLines);
      }
    } else {
      ::usleep(kPollMilliseconds * 1000);
    }
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) reaped = true;
    if (options.idle) options.idle();
  }
  if (!reaped) ::waitpid(pid, &status, 0);
  // Whatever the child wrote before it ended.
  drain(readEnd, reader);
  ::close(readEnd);
  drain(outRead, outputLines);
  outputLines.close();
  ::close(outRead);

  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (timedOut) {
    run.end = ProbeRun::End::TimedOut;
  } else if (!reader.finished()) {
    run.end = ProbeRun::End::Crashed;
  }
  reader.closeOpenLine();
  return run;
}

}  // namespace korvane
