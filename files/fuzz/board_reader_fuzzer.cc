// libFuzzer entry of the board reader (clang, -DZIMBLE_FUZZ=ON). The same body runs in the
// ordinary test suite over a corpus and seeded mutations. Each buffer of the size of a text the
// reader reads ends at an unreadable page: TinyXML is not built with the sanitizer, so its reads
// past a text would otherwise show only when they happen to reach poisoned memory.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <sstream>

#include "engine/zimble_instance.h"
#include "files/board_reader_fuzz.h"
#include "platform/settings_store.h"
#include "tests/support/guarded_allocations.h"

namespace {
korvane::ZimbleInstance* instance() {
  static std::unique_ptr<korvane::ZimbleInstance> running = [] {
    char dir[] = "/tmp/zimble-fuzz-XXXXXX";
    if (mkdtemp(dir) != nullptr) platform::setSettingsFolder(dir);
    auto made = std::make_unique<korvane::ZimbleInstance>();
    made->init(44100, 64);
    return made;
  }();
  return running.get();
}
std::ostringstream quiet;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::cout.rdbuf(quiet.rdbuf());
  quiet.str({});
  korvane::ZimbleContext* context = instance();
  testenv::GuardedAllocations guarded(size < 64 ? 64 : size / 2);
  korvane::fuzzBoardReader(context, data, size);
  return 0;
}
