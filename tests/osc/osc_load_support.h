#pragma once
// The load run shared by the slow test and its short copy in the threaded set: a python3 peer
// sends datagrams to 16 parameters (one in ten malformed); every datagram is dispatched, refused
// or dropped by the kernel, and each parameter's last value, sent again after a pause, is where
// it ends.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "model/parameter.h"
#include "osc/osc_server.h"
#include "tests/model/param_test_support.h"
#include "tests/osc/osc_test_support.h"
#include "tests/support/eventually.h"

namespace korvane::osctest {

inline std::string loadPeerPath() { return sourceFolder(__FILE__) + "/osc_load_peer.py"; }

inline void runLoad(OSCServer& server, int port, int count) {
  korvane::testing::TestSource source("osc-load");
  std::vector<Parameter*> parameters;
  for (int k = 0; k < 16; ++k) {
    Parameter* p = source.add(new Parameter(&source, k, "P_" + std::to_string(k), 0.0, 1, true,
                                            "", 2, 0.0, 1000.0, 1.0, 0, ""));
    server.addParameterAddresses(p);
    parameters.push_back(p);
  }
  const OSCServerCounters& c = server.counters();
  const uint64_t before = c.messages + c.refusedTotal() + c.oversize + c.kernelDrops;
  const std::string command =
      "python3 " + loadPeerPath() + " " + std::to_string(port) + " " + std::to_string(count) + " 7";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_NE(pipe, nullptr);
  char line[4096] = {};
  ASSERT_NE(fgets(line, sizeof line, pipe.get()), nullptr) << "the python3 peer printed nothing";
  std::istringstream in(line);
  uint64_t sent = 0, bad = 0;
  in >> sent >> bad;
  std::vector<double> last(16);
  for (double& v : last) in >> v;
  ASSERT_EQ(sent, uint64_t(count));
  auto accounted = [&] {
    return c.messages + c.refusedTotal() + c.oversize + c.kernelDrops - before;
  };
  // The kernel reports its drop count with the next datagram it delivers: probes (to an address
  // nobody listens on) follow until every datagram of the peer is accounted for.
  uint64_t probes = 0;
  const bool settled = testenv::eventually(
      [&] {
        if (accounted() >= sent + probes) return true;
        sendDatagram(port, intMessage("/probe", 0));
        ++probes;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return false;
      },
      std::chrono::seconds(60));
  ASSERT_TRUE(settled) << accounted() << " of " << sent << " and " << probes << " probes";
  EXPECT_EQ(accounted(), sent + probes)
      << "dispatched " << c.messages << " refused " << c.refusedTotal() << " kernel drops "
      << c.kernelDrops;
  // Every malformed datagram that reached the server was refused; no drop hid a refusal.
  EXPECT_LE(c.refusedTotal(), bad);
  // The last values again, after a pause: each parameter ends there.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int k = 0; k < 16; ++k) sendDatagram(port, floatMessage("/P_" + std::to_string(k), float(last[k])));
  for (int k = 0; k < 16; ++k) {
    EXPECT_TRUE(testenv::eventually([&] {
      double v = -1;
      parameters[k]->getValue(v);
      return v == last[k];
    })) << "P_" << k;
  }
  ASSERT_TRUE(server.isReceiving());
  for (Parameter* p : parameters) server.removeParameterAddress(p);
  // The receive thread is done with the parameters before they go.
  server.stop();
}

}  // namespace korvane::osctest
