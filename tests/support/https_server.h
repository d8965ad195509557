#pragma once
// A loopback HTTPS server started for a test program: python3's http.server over TLS with a
// certificate that openssl makes for 127.0.0.1. The test gives the script that defines the
// request handler class `Handler` (with http.server, ssl, sys and time imported); the server
// around it is added here.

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
  static constexpr char kServeTail[] = R"PY(
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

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
  bool start(const char* handlerScript) {
    const std::string cert = dir_ / "cert.pem";
    const std::string key = dir_ / "key.pem";
    const std::string make =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout '" +
        key + "' -out '" + cert + "' >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return false;
    const std::string path = dir_ / "server.py";
    std::ofstream(path) << handlerScript << kServeTail;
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
