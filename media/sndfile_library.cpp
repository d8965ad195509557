/*
 * Attaches libsndfile at run time and fills a table of function pointers from it. A load opens the
 * library, looks up each name, binds the addresses to their typed slots, then calls through the
 * new table to log the library's version. Two flags carry the outcome between calls: one marks
 * that an attempt was made, the other that it succeeded.
 */
#include "media/sndfile_library.h"

#include <dlfcn.h>

#include "media/shared_library.h"
#include "runtime/log.h"

namespace korvane {

// Order matters: load() pairs names with slots by index, so "sf_command" at index 8 must match
// s[8].
const char* const Sndfile::kEntryNames[33] = {
    "sf_open",         "sf_open_fd",      "sf_open_virtual",  "sf_error",       "sf_strerror",
    "sf_error_number", "sf_perror",       "sf_error_str",     "sf_command",     "sf_format_check",
    "sf_seek",         "sf_set_string",   "sf_get_string",    "sf_read_raw",    "sf_write_raw",
    "sf_readf_short",  "sf_writef_short", "sf_readf_int",     "sf_writef_int",  "sf_readf_float",
    "sf_writef_float", "sf_readf_double", "sf_writef_double", "sf_read_short",  "sf_write_short",
    "sf_read_int",     "sf_write_int",    "sf_read_float",    "sf_write_float", "sf_read_double",
    "sf_write_double", "sf_close",        "sf_write_sync"};

namespace {
// F is deduced from the slot, so the cast takes on the slot's declared signature; nothing checks
// it against the symbol.
template <class F>
void bind(F& slot, void* symbol) {
  slot = reinterpret_cast<F>(symbol);
}
}  // namespace

bool Sndfile::load(const std::string& path) {
  if (!notYetTried) return isLoaded();
  // Cleared before the attempt, so a failure is remembered too, until reset().
  notYetTried = 0;

  void* module = openSharedLibrary(path, LogKind::Error);
  if (!module) return false;
  logInfo("sndfile path:" + sharedLibraryPath(module));

  // Addresses are gathered here first, so a missing name returns before any slot has changed.
  void* s[33];
  for (int i = 0; i < 33; ++i) {
    s[i] = dlsym(module, kEntryNames[i]);
    if (!s[i]) {
      logError(std::string("GetProcAddr failed for ") + kEntryNames[i]);
      return false;
    }
  }
  bind(sf_open, s[0]);
  bind(sf_open_fd, s[1]);
  bind(sf_open_virtual, s[2]);
  bind(sf_error, s[3]);
  bind(sf_strerror, s[4]);
  bind(sf_error_number, s[5]);
  bind(sf_perror, s[6]);
  bind(sf_error_str, s[7]);
  bind(sf_command, s[8]);
  bind(sf_format_check, s[9]);
  bind(sf_seek, s[10]);
  bind(sf_set_string, s[11]);
  bind(sf_get_string, s[12]);
  bind(sf_read_raw, s[13]);
  bind(sf_write_raw, s[14]);
  bind(sf_readf_short, s[15]);
  bind(sf_writef_short, s[16]);
  bind(sf_readf_int, s[17]);
  bind(sf_writef_int, s[18]);
  bind(sf_readf_float, s[19]);
  bind(sf_writef_float, s[20]);
  bind(sf_readf_double, s[21]);
  bind(sf_writef_double, s[22]);
  bind(sf_read_short, s[23]);
  bind(sf_write_short, s[24]);
  bind(sf_read_int, s[25]);
  bind(sf_write_int, s[26]);
  bind(sf_read_float, s[27]);
  bind(sf_write_float, s[28]);
  bind(sf_read_double, s[29]);
  bind(sf_write_double, s[30]);
  bind(sf_close, s[31]);
  bind(sf_write_sync, s[32]);

  char version[1024] = {};
  sf_command(nullptr, sf::kGetLibVersion, version, sizeof(version));
  // Forces a terminator in the last byte, which bounds the string built below.
  version[sizeof(version) - 1] = 0;
  logInfo(std::string("Success attaching to ") + version);
  loaded = 1;
  return true;
}

void Sndfile::reset() {
  // Assigns only the base part, nulling the pointers; the flags are set separately.
  static_cast<SndfileEntries&>(*this) = SndfileEntries();
  notYetTried = 1;
  loaded = 0;
}

}  // namespace korvane
