#pragma once
// The fault switches of the fault test plug-ins (the VST2, VST3 and CLAP "fault" fixtures): each
// entry point of the plug-in asks `fault::hit(point)` first and throws, hangs or fails as told.
// The fixtures: VST2 "<ZIMBLE_VST2_FIXTURE_DIR>/faults/fault_gain.so" (id 'Zflt', 2 in 2 out,
// "Fault Gain", chunks and an editor), VST3 "<ZIMBLE_VST3_FIXTURE_DIR>/faults/Faults.vst3" (class
// {5A464C54-0000-0000-5A69-6D626C654654}, "Fixture Faults", a view), CLAP
// "<ZIMBLE_CLAP_FIXTURE_DIR>/faults/Faults.clap" (id "com.zimble.tests.faults", "Faults", a gui);
// each a stereo gain with a state.
//
// Control interface (kept stable; tests of several branches rely on it):
//   ZIMBLE_FAULTS       a list of faults, read once when the library first asks
//   ZIMBLE_FAULTS_FILE  a path to a file holding such a list, read again at every call (so a
//                       test can change the faults while the program runs; write it whole, e.g.
//                       to a temporary file renamed over it). A missing file is no fault.
//   Both are read, the file's list after the variable's (a later entry of a point wins).
//   ZIMBLE_FAULTS_HUNG_FILE  a path created when a call starts to hang
//   ZIMBLE_FAULTS_CALLS_FILE a path to which every call of a point appends the point's name and a
//                       new line (read once, when the library first asks)
// A list: entries separated by commas, spaces or new lines, each "point=mode" or
// "point=mode@N" (the fault starts after N calls of that point went well, counted per library
// load across all its instances). Points:
//   create       the instance's creation (VST2 the entry function, VST3 createInstance, CLAP
//                create_plugin)
//   init         VST2 effOpen, VST3 initialize (component and controller), CLAP init
//   activate     VST2 effMainsChanged(1), VST3 setActive(true), CLAP activate
//   deactivate   VST2 effMainsChanged(0), VST3 setActive(false), CLAP deactivate
//   start, stop  processing switched on / off (VST2 effStartProcess / effStopProcess, VST3
//                setProcessing, CLAP start_processing / stop_processing)
//   process      the audio call (VST2 processReplacing/processDoubleReplacing, VST3 process, CLAP
//                process)
//   param_info   the parameter list (VST3 getParameterCount/getParameterInfo, CLAP count/get_info,
//                VST2 effGetParamName)
//   param        a parameter's value: get, set, text, flush (VST2 getParameter/setParameter/
//                effGetParamDisplay, VST3 get/setParamNormalized and getParamStringByValue, CLAP
//                get_value/value_to_text/flush)
//   state_save   VST2 effGetChunk, VST3 getState (component and controller), CLAP state save
//   state_load   VST2 effSetChunk, VST3 setState/setComponentState, CLAP state load
//   view_create  VST2 effEditGetRect, VST3 createView, CLAP gui create
//   view_attach  VST2 effEditOpen, VST3 IPlugView::attached, CLAP gui set_parent
//   view_resize  VST2 effEditGetRect after the view is open, VST3 onSize/checkSizeConstraint,
//                CLAP gui set_size/adjust_size
//   view_close   VST2 effEditClose, VST3 IPlugView::removed, CLAP gui destroy
// Modes:
//   throw        throws std::runtime_error("fault fixture: <point>")
//   throw_other  throws an int (an exception of no std type)
//   fail         the call answers its format's failure (false, kResultFalse, null, 0,
//                CLAP_PROCESS_ERROR; a call without an answer goes on as if well)
//   hang         the call never returns
//   none         no fault (a later entry clears an earlier one)
// Example: ZIMBLE_FAULTS="process=throw@100,state_save=fail".

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

namespace fault {

enum class Point {
  create,
  init,
  activate,
  deactivate,
  start,
  stop,
  process,
  param_info,
  param,
  state_save,
  state_load,
  view_create,
  view_attach,
  view_resize,
  view_close,
  count
};

inline constexpr const char* kPointNames[] = {
    "create",     "init",       "activate",   "deactivate",  "start",
    "stop",       "process",    "param_info", "param",       "state_save",
    "state_load", "view_create", "view_attach", "view_resize", "view_close"};
static_assert(sizeof kPointNames / sizeof kPointNames[0] == size_t(Point::count));

enum class Mode { none, throw_error, throw_other, fail, hang };

// The mode the list gives the point at its call number `call` (0 the first call).
inline Mode modeIn(const char* list, Point point, long call) {
  Mode mode = Mode::none;
  const char* name = kPointNames[int(point)];
  const size_t nameLength = std::strlen(name);
  for (const char* p = list; p && *p;) {
    while (*p == ',' || *p == ' ' || *p == '\n' || *p == '\r' || *p == '\t') ++p;
    const char* end = p;
    while (*end && *end != ',' && *end != ' ' && *end != '\n' && *end != '\r' && *end != '\t') ++end;
    const std::string entry(p, end);
    p = end;
    if (entry.size() <= nameLength || entry.compare(0, nameLength, name) != 0 ||
        entry[nameLength] != '=')
      continue;
    std::string what = entry.substr(nameLength + 1);
    long after = 0;
    if (const size_t at = what.find('@'); at != std::string::npos) {
      after = std::strtol(what.c_str() + at + 1, nullptr, 10);
      what.resize(at);
    }
    if (call < after) continue;
    if (what == "throw") mode = Mode::throw_error;
    else if (what == "throw_other") mode = Mode::throw_other;
    else if (what == "fail") mode = Mode::fail;
    else if (what == "hang") mode = Mode::hang;
    else if (what == "none") mode = Mode::none;
  }
  return mode;
}

inline std::string fileText(const char* path) {
  std::string text;
  if (path == nullptr || *path == 0) return text;
  if (std::FILE* f = std::fopen(path, "r")) {
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  return text;
}

inline Mode modeAt(Point point) {
  static std::atomic<long> calls[int(Point::count)];
  static const std::string fixed = [] {
    const char* text = std::getenv("ZIMBLE_FAULTS");
    return std::string(text ? text : "");
  }();
  static const char* const file = std::getenv("ZIMBLE_FAULTS_FILE");
  static const char* const called = std::getenv("ZIMBLE_FAULTS_CALLS_FILE");
  const long call = calls[int(point)].fetch_add(1);
  if (called != nullptr && *called != 0) {
    if (std::FILE* f = std::fopen(called, "a")) {
      std::fprintf(f, "%s\n", kPointNames[int(point)]);
      std::fclose(f);
    }
  }
  if (file == nullptr) return modeIn(fixed.c_str(), point, call);
  return modeIn((fixed + "," + fileText(file)).c_str(), point, call);
}

// Throws or hangs as the switches tell for this call of the point; true where it is to fail.
inline bool hit(Point point) {
  switch (modeAt(point)) {
    case Mode::throw_error:
      throw std::runtime_error(std::string("fault fixture: ") + kPointNames[int(point)]);
    case Mode::throw_other:
      throw int(104);
    case Mode::hang:
      // A test waits for the file, not for time, to know the call hangs.
      if (const char* hung = std::getenv("ZIMBLE_FAULTS_HUNG_FILE")) {
        if (std::FILE* f = std::fopen(hung, "w")) std::fclose(f);
      }
      for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
    case Mode::fail:
      return true;
    case Mode::none:
      break;
  }
  return false;
}

}  // namespace fault

// FAULT_AT(point, failure): in a fault fixture, the entry point answers `failure` where the
// switches say fail (and throws or hangs where they say so); elsewhere nothing.
#if defined(FIXTURE_FAULTS)
#define FAULT_AT(point, ...) \
  do {                       \
    if (::fault::hit(::fault::Point::point)) return __VA_ARGS__; \
  } while (0)
#else
#define FAULT_AT(point, ...) \
  do {                       \
  } while (0)
#endif
