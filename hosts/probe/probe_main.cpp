// The probe program: examines one plug-in library outside the program, so that a library that
// crashes or hangs cannot take the program with it.
//   zimble_probe vst2 <root folder> <library path>
//   zimble_probe plugin <library path>        (a module plug-in library of our own interface)
//   zimble_probe vst3 <module path>           (a VST3 bundle or library)
//   zimble_probe clap <library path>          (a ".clap" library)
// Everything goes to the program on file descriptor 3 (hosts/common/probe_protocol.h).

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <iostream>
#include <streambuf>
#include <string>
#include <vector>

#include "hosts/clap/host/clap_probe.h"
#include "hosts/common/probe_protocol.h"
#include "hosts/probe/plugin_probe.h"
#include "hosts/probe/vst2_probe.h"
#include "hosts/vst3/host/vst3_module_probe.h"

namespace {

int gReportFd = korvane::kProbeReportFd;

void sendMessage(char kind, const std::string& text) {
  const std::string line = korvane::probeMessage(kind, text);
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(gReportFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(3);  // the program is gone
    done += size_t(n);
  }
}

// The log stream of the probe: what is written reaches the program as "O" messages, flushed at
// every line end and flush.
class ReportBuffer : public std::streambuf {
 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return 0;
    pending_ += char(c);
    if (c == '\n') sync();
    return c;
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) overflow(static_cast<unsigned char>(s[i]));
    return n;
  }
  int sync() override {
    if (!pending_.empty()) sendMessage('O', pending_);
    pending_.clear();
    return 0;
  }

 private:
  std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
  if (::fcntl(gReportFd, F_GETFD) < 0) gReportFd = STDOUT_FILENO;
  ::signal(SIGPIPE, SIG_IGN);
  const bool pluginMode = argc == 3 && std::string(argv[1]) == "plugin";
  const bool vst3Mode = argc == 3 && std::string(argv[1]) == "vst3";
  const bool clapMode = argc == 3 && std::string(argv[1]) == "clap";
  if (!pluginMode && !vst3Mode && !clapMode && (argc != 4 || std::string(argv[1]) != "vst2")) {
    std::cerr << "usage: zimble_probe vst2 <root folder> <library path>\n"
                 "       zimble_probe plugin <library path>\n"
                 "       zimble_probe vst3 <module path>\n"
                 "       zimble_probe clap <library path>\n";
    return 2;
  }
  ReportBuffer buffer;
  std::streambuf* old = std::cout.rdbuf(&buffer);
  int status = 0;
  try {
    if (pluginMode) {
      std::vector<korvane::ModulePluginKind> kinds;
      korvane::probeModulePluginLibrary(argv[2], kinds);
      std::cout.flush();
      for (const korvane::ModulePluginKind& k : kinds)
        sendMessage('P', korvane::formatModulePluginKind(k));
      sendMessage('D', "");
      std::cout.rdbuf(old);
      _exit(0);
    }
    const auto reportStage = [](korvane::ProbeStage stage) {
      std::cout.flush();
      sendMessage('S', korvane::probeStageName(stage));
    };
    if (vst3Mode) {
      korvane::VST3ProbeResult result;
      korvane::probeVST3Module(argv[2], result, reportStage);
      std::cout.flush();
      for (const korvane::VST3ClassRecord& r : result.records)
        sendMessage('P', korvane::formatVST3CacheLine(r));
      for (const korvane::VST2ReplacementEntry& r : result.replacements)
        sendMessage('R', korvane::formatReplacementLine(r));
      sendMessage('D', "");
      std::cout.rdbuf(old);
      _exit(0);
    }
    if (clapMode) {
      std::vector<korvane::CLAPPluginRecord> records;
      korvane::probeCLAPFile(argv[2], records, reportStage);
      std::cout.flush();
      for (const korvane::CLAPPluginRecord& r : records)
        sendMessage('P', korvane::formatCLAPCacheLine(r));
      sendMessage('D', "");
      std::cout.rdbuf(old);
      _exit(0);
    }
    std::vector<korvane::VSTPluginEntry> entries;
    korvane::probeVST2Library(argv[2], argv[3], entries, reportStage);
    std::cout.flush();
    for (const korvane::VSTPluginEntry& e : entries) sendMessage('P', formatVSTCacheLine(e));
    sendMessage('D', "");
  } catch (const std::exception& e) {
    std::cout.flush();
    sendMessage('F', e.what());
    status = 1;
  } catch (...) {
    std::cout.flush();
    sendMessage('U', "");
    status = 1;
  }
  std::cout.rdbuf(old);
  // Plug-in libraries may leave threads or static destructors that misbehave at exit.
  _exit(status);
}
