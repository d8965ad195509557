#pragma once
// A loopback HTTPS server started for a test program: a python3 script (http.server over TLS)
// run with a certificate that openssl makes for 127.0.0.1. The script gets the certificate and
// key paths as its arguments and prints its port on its first line.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/test_env.h"

namespace testenv {

class LoopbackHttpsServer {
 public:
  LoopbackHttpsServer() = default;
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;
  ~LoopbackHttpsServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // False when openssl or python3 cannot start it.
  bool start(const char* script) {
    const std::string cert = dir_ / "cert.pem";
    const std::string key = dir_ / "key.pem";
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    const std::string path = dir_ / "server.py";
    std::ofstream(path) << script;
    int out[2];
    if (::pipe(out) != 0) return false;
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::execlp("python3", "python3", path.c_str(), cert.c_str(), key.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* from = ::fdopen(out[0], "r");
    if (from == nullptr) return false;
    if (std::fscanf(from, "%d", &port_) != 1) port_ = 0;
    std::fclose(from);
    return port_ > 0;
  }
  std::string url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string caFile() const { return dir_ / "cert.pem"; }

 private:
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace testenv
