#pragma once
// A loopback HTTPS server for the group catalogue tests: python3's http.server over TLS with a
// certificate made by openssl for 127.0.0.1. It serves a catalogue whose entries point at group
// files on the same server (relative and absolute), an error page, a damaged and an empty
// catalogue, and a group file that trickles out slowly. One per test program.

#include <memory>
#include <string>

#include "tests/support/https_server.h"

namespace testenv {

inline constexpr char kCatalogServerScript[] = R"PY(
import http.server, ssl, sys, time

def group(name, type_, version):
    return ('<?xml version="1.0"?>\n<BoardLayout>\n  <ZimbleGroup id="1" displayName="%s" '
            'type="%s" version="%s" author="Server"/>\n</BoardLayout>\n' % (name, type_, version)).encode()

FILES = {
    '/catalog/0.1207/sub/Bass.zgrp': group('Bass', 'com.x.bass', '1.0'),
    '/files/Lead.zgrp': group('Lead', 'com.x.lead', '2.0'),
    '/files/Dots.zgrp': group('Dots', 'com.x.dots', '1.0'),
    '/files/Query.zgrp': group('Query', 'com.x.query', '1.0'),
}

class Handler(http.server.BaseHTTPRequestHandler):
    def catalog(self):
        base = 'https://127.0.0.1:%d' % self.server.server_address[1]
        rows = [
            ('com.x.lead', 'Lead', base + '/files/Lead.zgrp', '2.0'),
            ('com.x.same', 'Same', base + '/files/Same.zgrp', '3.0'),
            ('com.x.bass', 'Bass', 'sub/Bass.zgrp', '1.0'),
            ('com.x.gone', 'Gone', base + '/files/Gone.zgrp', '1.0'),
            ('com.x.slow', 'Slow', base + '/slow/Slow.zgrp', '1.0'),
            ('com.x.dots', 'Dots', base + '/files/..', '1.0'),
            ('com.x.slash', 'Slash', base + '/files/..%2F..%2Fevil.zgrp', '1.0'),
            ('com.x.query', 'Query', base + '/files/Query.zgrp?x=1', '1.0'),
        ]
        text = '<?xml version="1.0"?>\n<Catalog>\n'
        for t, n, u, v in rows:
            text += ('<CatalogEntry type="%s" name="%s" url="%s" version="%s" author="A" '
                     'email="a@example.org">About %s</CatalogEntry>\n' % (t, n, u, v, n))
        return (text + '</Catalog>\n').encode()

    def send(self, status, body):
        self.send_response(status)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except OSError:
            pass

    def do_GET(self):
        path = self.path
        if path == '/catalog/0.1207/catalog.xml':
            self.send(200, self.catalog())
        elif path == '/empty/catalog.xml':
            self.send(200, b'<?xml version="1.0"?>\n<Catalog/>\n')
        elif path == '/broken/catalog.xml':
            self.send(200, b'<Catalog><CatalogEntry type="x"')
        elif path == '/slow/Slow.zgrp':
            self.send_response(200)
            self.send_header('Content-Length', '400000')
            self.end_headers()
            try:
                for _ in range(200):
                    self.wfile.write(b' ' * 2000)
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
        elif path in FILES:
            self.send(200, FILES[path])
        else:
            self.send(404, b'<html><body>Not Found</body></html>')

    def log_message(self, *args):
        pass

)PY";

class CatalogServer {
 public:
  // The program's server, started on first use; null when python3 or openssl cannot start it.
  static CatalogServer* get() {
    static std::unique_ptr<CatalogServer> server = [] {
      auto s = std::make_unique<CatalogServer>();
      return s->https_.start(kCatalogServerScript) ? std::move(s) : nullptr;
    }();
    return server.get();
  }
  std::string url(const std::string& path) const { return https_.url(path); }
  std::string catalogUrl() const { return url("/catalog/0.1207/catalog.xml"); }
  std::string caFile() const { return https_.caFile(); }

 private:
  LoopbackHttpsServer https_;
};

}  // namespace testenv
