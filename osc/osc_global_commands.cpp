// The ten global commands at the root of the address space. Each handler decodes its first
// argument, leaves its monitor line and posts a record for the GUI thread through the command
// sink. Paths must lie inside the user's folders (checkUserFilePath): a refused path leaves a
// monitor line ending in " path refused" and posts nothing. At most kMaxPendingCommands records
// wait at once; more are dropped and counted.

#include <cstring>

#include "osc/osc_decoding.h"
#include "osc/osc_server.h"
#include "runtime/log.h"
#include "runtime/user_paths.h"

namespace korvane {
namespace {

// The dispatch queue's record kinds.
enum CommandKind : int32_t {
  kLoadMedia = 0,
  kUnloadMedia = 1,
  kOpenBoard = 2,
  kTogglePlay = 3,
  kImportBoard = 4,
  kSave = 5,
  kSaveAs = 6,
  kSaveCopy = 7,
  kSetOffline = 8,
  kHideAllWindows = 9,
};
constexpr size_t kLongestPath = 2047;

enum class Argument { Path, OptionalPath, Switch, Play };

struct CommandInfo {
  const char* name;
  OSCMethodCallback handler;
  int32_t kind;
  Argument argument;
  UserPathUse use;
};

void runCommand(size_t index, const char* address, int count, const uint8_t* bytes,
                const OSCSenderRecord* sender);

// One handler per command, each an OSCMethodCallback registered without user data.
template <size_t Index>
void commandHandler(const char* address, void*, int count, const uint8_t* bytes, uint64_t,
                    const OSCSenderRecord* sender) {
  runCommand(Index, address, count, bytes, sender);
}

constexpr char kPathHelp[] =
    " filePath : string - the absolute path on the remote machine (platform-dependant)";
constexpr char kPlayHelp[] =
    " play : integer, float or string - 1/\"true\" to start audio, 0/\"false\" to stop it.";

const CommandInfo kCommands[] = {
    {"play", commandHandler<0>, kTogglePlay, Argument::Play, UserPathUse::Read},
    {"open", commandHandler<1>, kOpenBoard, Argument::Path, UserPathUse::Read},
    {"file_import", commandHandler<2>, kImportBoard, Argument::Path, UserPathUse::Read},
    {"file_save", commandHandler<3>, kSave, Argument::OptionalPath, UserPathUse::Write},
    {"file_saveas", commandHandler<4>, kSaveAs, Argument::Path, UserPathUse::Write},
    {"file_savecopy", commandHandler<5>, kSaveCopy, Argument::Path, UserPathUse::Write},
    {"offline_set", commandHandler<6>, kSetOffline, Argument::Switch, UserPathUse::Read},
    {"allwindows_hide", commandHandler<7>, kHideAllWindows, Argument::Switch, UserPathUse::Read},
    {"mediapool_load", commandHandler<8>, kLoadMedia, Argument::Path, UserPathUse::Read},
    {"mediapool_unload", commandHandler<9>, kUnloadMedia, Argument::Path, UserPathUse::Read},
};

const std::string& helpText(size_t index) {
  static const std::string texts[] = {
      std::string("Starts/stops the audio engine.\n Parameters: \n") + kPlayHelp,
      std::string("Open a .zimble file.\n Parameters: \n") + kPathHelp,
      std::string("Import a .zimble file.\n Parameters: \n") + kPathHelp,
      std::string("Save current layout.\n Parameters: \n") +
          " filePath(optional) : string - the absolute path on the remote machine "
          "(platform-dependant)",
      std::string("Save current layout as.\n Parameters: \n") + kPathHelp,
      std::string("Save a copy of the current layout.\n Parameters: \n") + kPathHelp,
      std::string("Starts/stops offline mode.\n Parameters: \n") + kPlayHelp,
      std::string("Hide all windows, behaves the same as using the contextual menu entry.\n "
                  "Parameters: \n integer, float or string - 1/\"true\" to hide."),
      std::string("Load a file into the MediaPool.\n Parameters: \n") + kPathHelp,
      std::string("Unload a file from the MediaPool.\n Parameters: \n") + kPathHelp,
  };
  return texts[index];
}

bool isOn(const OSCReceivedArgument& arg) {
  switch (arg.kind) {
    case OSCReceivedArgument::kInt:
      return arg.intValue == 1;
    case OSCReceivedArgument::kFloat:
      return arg.floatValue == 1.0f;
    default:
      return arg.stringValue == "true" || arg.stringValue == "TRUE";
  }
}

void post(int32_t kind, const std::string& text, int32_t value) {
  OSCCommandSink* sink = OSCServer::commandSink();
  OSCServer* server = OSCServer::dispatching();
  if (sink == nullptr) {
    logError("OSC command dropped: nothing carries commands out");
    return;
  }
  if (sink->pendingCount() >= OSCServer::kMaxPendingCommands) {
    if (server != nullptr) server->noteCommandDropped();
    return;
  }
  sink->post(kind, text.substr(0, kLongestPath), value);
}

void runCommand(size_t index, const char* address, int count, const uint8_t* bytes,
                const OSCSenderRecord* sender) {
  const CommandInfo& info = kCommands[index];
  OSCReceivedArgument arg;
  const bool has = parseFirstOSCArgument(count, bytes, arg);
  if (!has) {
    if (info.argument == Argument::OptionalPath) {
      logIncomingOSCMessage(address, sender, nullptr, false, false);
      post(info.kind, {}, 0);
    } else {
      logIncomingOSCMessage(address, sender, nullptr, true, false);
    }
    return;
  }
  switch (info.argument) {
    case Argument::Path:
    case Argument::OptionalPath: {
      if (arg.kind != OSCReceivedArgument::kString) {
        logIncomingOSCMessage(address, sender, &arg, false, true);
        return;
      }
      std::string resolved;
      if (!checkUserFilePath(arg.stringValue, info.use, std::string("OSC ") + info.name, resolved,
                             kLongestPath)) {
        logIncomingOSCMessage(address, sender, &arg, false, false, " path refused");
        return;
      }
      logIncomingOSCMessage(address, sender, &arg, false, false);
      post(info.kind, resolved, 0);
      return;
    }
    case Argument::Switch:
      logIncomingOSCMessage(address, sender, &arg, false, false);
      post(info.kind, {}, isOn(arg) ? 1 : 0);
      return;
    case Argument::Play:
      // The state asked for goes with the record: compared here with the present state, a
      // command sent while an earlier one still waits for the GUI thread would be compared
      // with the state before that one.
      logIncomingOSCMessage(address, sender, &arg, false, false);
      post(info.kind, {},
           isOn(arg) ? OSCCommandSink::kPlayAskedOn : OSCCommandSink::kPlayAskedOff);
      return;
  }
}

}  // namespace

bool OSCServer::registerCommands() {
  MutexLocker hold(lock_);
  dropAddressSpace();
  OSCContainer* root = space_.createRoot();
  for (const CommandInfo& info : kCommands) root->addMethod(info.name, info.handler, nullptr);
  return true;
}

bool OSCServer::help(const std::string& key, const std::string& name, std::string& out) {
  if (key == "/") {
    for (size_t i = 0; i < std::size(kCommands); ++i) {
      if (name == kCommands[i].name) {
        out = helpText(i);
        return true;
      }
    }
    return false;
  }
  Zimble* module = Zimble::findByUID(key);
  return module != nullptr && module->getOSCCommandHelp(name, out);
}

void OSCServer::noteCommandDropped() {
  counters_.commandsDropped.fetch_add(1, std::memory_order_relaxed);
  commandLog_.error("OSC command dropped: " + std::to_string(kMaxPendingCommands) +
                    " commands already wait for the GUI thread");
}

}  // namespace korvane
