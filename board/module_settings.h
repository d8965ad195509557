#pragma once
// Per-module settings made from the board's selection menu: processing mode
// and fades, DSP worker assignment, the sync source followed, MIDI control,
// MIDI feedback between device modules and OSC sending. None of them is an
// undoable edit: each changes the module or the service at once. The board
// window's handlers (board/patchbay_settings.cpp) run these steps on the
// selection; they are free functions so that the menus and tests reach the
// same rules. GUI thread only.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class MIDIDevice;
class MIDIParamsSource;
class Scene;
class SyncListener;
class SyncSource;
class Zimble;
class ZimbleInstance;

// ---- menu ids -------------------------------------------------------------------------------

inline constexpr int kUseFadesId = 31900;
inline constexpr int kModeProcessingId = 31901;  // + mode (0 Processing, 1 Mute, 2 Bypass)
inline constexpr int kModeBypassId = 31903;
inline constexpr int kMPAssignFirstId = 60949;  // + worker index
inline constexpr int kMPAssignLastId = 60963;
inline constexpr int kSyncFirstId = 31000;
inline constexpr int kSyncLastId = 31500;
inline constexpr int kUnSyncId = 60908;
inline constexpr int kControlFromMIDIFirstId = 30000;  // + exposed parameter index
inline constexpr int kControlFromMIDILastId = 30999;
inline constexpr int kMIDIFeedbackFirstId = 31501;
inline constexpr int kMIDIFeedbackLastId = 31600;
inline constexpr int kSendToOSCFirstId = 31601;  // + server index
inline constexpr int kSendToOSCLastId = 31700;

// ---- refusal messages -----------------------------------------------------------------------

inline constexpr const char* kMPAssignNoOutputs =
    "MP Assign\nCannot MP Assign a zimble with no outputs";
inline constexpr const char* kMPAssignNoAudioMIDIDiscrete =
    "MP Assign\nCannot MP Assign a zimble with no audio/MIDI/discrete outputs";
inline constexpr const char* kMPAssignAudioDevice = "MP Assign\nCannot MP Assign an audio device";
inline constexpr const char* kMPAssignMIDIDevice = "MP Assign\nCannot MP Assign a MIDI device";
inline constexpr const char* kMPAssignInsideGroup =
    "MP Assign\nCannot MP Assign a zimble inside a group: assign the group";
inline constexpr const char* kSyncCircular = "Circular link detected.\nNot Syncing zimbles";
inline constexpr const char* kNoMIDIInputForControl =
    "You need at least a MIDI input in the patchbay\n to control a parameter from a MIDI "
    "controller";

// ---- the OSC client as the board reaches it -------------------------------------------------

// The configured OSC targets and the modules bound to them. The OSC client
// implements it and installs itself; until then none is installed and the
// board lists no server.
class OSCClientExports {
 public:
  virtual ~OSCClientExports() = default;
  // The ids of the configured targets, in list order.
  virtual void getServerIds(std::vector<int32_t>& out) = 0;
  // False when the target cannot be read.
  virtual bool getServer(int32_t id, std::string& name, std::string& host, uint32_t& port) = 0;
  // Whether the module's UID is bound to the target.
  virtual bool hasExport(const std::string& uid, int32_t serverId) = 0;
  virtual void addExport(const std::string& uid, int32_t serverId) = 0;
  virtual void removeExport(const std::string& uid, int32_t serverId) = 0;
};
// Not owned; null uninstalls.
void setOSCClientExports(OSCClientExports* client);
OSCClientExports* oscClientExports();

// ---- selection ------------------------------------------------------------------------------

// The modules of the selected bodies in selection order, each once (a module
// drawn twice is changed once).
std::vector<Zimble*> selectedModules(Scene* scene);
// The module of the last selected body, or null.
Zimble* lastSelectedModule(Scene* scene);

// ---- processing mode and fades --------------------------------------------------------------

// Id 31900 flips the module's "Use fades" parameter; 31901 to 31903 set mode
// 0 to 2; both fire the parameter's update. Modules without processing modes
// (capability flag 8) are left alone. True when the module was changed.
bool applyProcessingMode(Zimble* module, int id);

// ---- DSP worker assignment ------------------------------------------------------------------

// The refusal message for assigning the module to a worker, or null when it
// may be assigned.
const char* mpAssignRefusal(Zimble* module);
// Under the instance's graph lock: a module on worker `worker` leaves it (and
// stays unassigned); otherwise it leaves its worker, if any, and joins
// `worker`. Returns the worker index the module is on afterwards (-1 none).
int32_t toggleWorkerAssignment(ZimbleInstance* instance, Zimble* module, int32_t worker);

// ---- sync -----------------------------------------------------------------------------------

// What follows the source for the module: a rate adapter's inner group, else
// the module.
SyncListener* syncListenerOf(Zimble* module);
// The module as a sync source (its own source), or null.
SyncSource* syncSourceOf(Zimble* module);
// True when the module is the source of the key, or drives it through the
// modules that follow it (depth first over its listeners; a listener met
// twice is walked once, so a damaged chain cannot recurse for ever).
bool isSyncCircular(Zimble* module, const std::string& key);
// Leaves the source followed; its "Sync Source" parameter becomes 0. False
// when it followed none.
bool unsyncModule(Zimble* module);
enum class SyncOutcome { Synced, NoSource, Circular };
// Follows every source of the instance whose key is `key`; refuses a
// circular one and changes nothing then.
SyncOutcome syncModule(ZimbleInstance* instance, Zimble* module, const std::string& key);
// The entries of an editor window's "Sync" choice carry their sources (entry 0,
// "None", null): the first entry from 1 on whose source has the key, or 0.
size_t syncEntryOf(const std::vector<SyncSource*>& sources, const std::string& key);

// ---- MIDI control ---------------------------------------------------------------------------

// The modules that offer MIDI learn (learn sources inside a group), in UID order.
std::vector<MIDIParamsSource*> midiControlCandidates();

// ---- MIDI feedback --------------------------------------------------------------------------

// Whether the input device sends its controller values back to the output.
bool hasMIDIFeedback(MIDIDevice* input, MIDIDevice* output);
// Adds the pair when absent, removes it when present. False (nothing done)
// when either is not a MIDI device module of the right direction.
bool toggleMIDIFeedback(Zimble* output, Zimble* input);

// ---- OSC ------------------------------------------------------------------------------------

// Binds the module's UID to the server, or unbinds it when bound; a group's
// members (at any depth) are toggled the same way, each by its own state.
void toggleOSCExport(OSCClientExports* client, Zimble* module, int32_t serverId);

}  // namespace korvane
