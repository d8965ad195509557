// The full load: 100000 datagrams from a python3 peer, one in ten malformed.

#include "tests/osc/osc_load_support.h"

namespace korvane::osctest {
namespace {

class OSCLoad : public ServerBoard {};

TEST_F(OSCLoad, HundredThousandDatagramsAreDispatchedRefusedOrCountedAsKernelDrops) {
  runLoad(*server, port, 100000);
}

}  // namespace
}  // namespace korvane::osctest
