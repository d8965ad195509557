#pragma once
// The names under which modules accept commands, with their help texts, the keys and values of
// the hint attributes modules attach to their parameters, and a few other texts shared across
// the program. Each is a compile-time constant defined once for the whole process, so it exists
// before the first module, parameter or window and outlives them all.
//
// A command name is the last component of a module's OSC address and, behind the prefix "ZIM_",
// what the program hands to a module's command entry point. Names match only on exact equality:
// no case folding, no trimming, no prefix match.
//
// A module kind with commands of its own lists the module base's names first and then its table;
// asked for help, it asks the module base first and then looks in its table; executing, it
// compares the last address component with its table and hands unknown names to the module base.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// One command of a module and its help text ("\n" is a line feed).
struct CommandInfo {
  const char* name;
  const char* help;
};

using CommandTable = std::span<const CommandInfo>;

// Prefixes of the command entry point: the module base's own commands, and the editor frame's.
inline constexpr char kModuleCommandPrefix[] = "ZIM_";
inline constexpr char kEditorCommandPrefix[] = "UI_";

// ---- commands of the module base ----
inline constexpr char kCmdMonitor[] = "monitor";
inline constexpr char kCmdNameSet[] = "name_set";
inline constexpr char kCmdParameterMinSet[] = "parameter_min_set";
inline constexpr char kCmdParameterMaxSet[] = "parameter_max_set";
inline constexpr char kCmdParametersOscUpdate[] = "parameters_osc_update";
inline constexpr char kCmdPresetsSave[] = "presets_save";
inline constexpr char kCmdPresetsLoad[] = "presets_load";
inline constexpr char kCmdPresetAdd[] = "preset_add";
inline constexpr char kCmdPresetSlotAdd[] = "preset_slot_add";
// Only through the command entry point, never over OSC.
inline constexpr char kCmdSyncableStateChange[] = "syncable_state_change";

// Listed over OSC by every module.
inline constexpr CommandInfo kBaseCommands[] = {
    {kCmdMonitor, "Bring the monitoring window for this zimble."},
    {kCmdNameSet, "Rename this zimble\n: [string]"},
    {kCmdParameterMinSet,
     "Set the minimum value for a parameter (when applicable)\n paramID: [int] newMinValue: "
     "[float]"},
    {kCmdParameterMaxSet,
     "Set the maximum value for a parameter (when applicable)\n paramID: [int] newMaxValue: "
     "[float]"},
    {kCmdParametersOscUpdate,
     "Will send OSC messages for all parameters to all the OSC Servers for this zimble."},
};

// Listed over OSC by modules that keep presets.
inline constexpr CommandInfo kPresetCommands[] = {
    {kCmdPresetsSave, "Save current presets to file:\n[string]"},
    {kCmdPresetsLoad, "Load a presets file:\n[string]"},
    {kCmdPresetAdd, "Add a new static preset (preset name(optional)):\n[string]"},
    {kCmdPresetSlotAdd, "Add a new dynamic preset (preset name(optional)):\n[string]"},
};

// ---- commands of module kinds, each table in the order the kind lists them ----
inline constexpr char kCmdBankLoad[] = "bank_load";
inline constexpr char kCmdPatchLoad[] = "patch_load";
inline constexpr char kCmdPatchSave[] = "patch_save";
inline constexpr char kCmdBankSave[] = "bank_save";
inline constexpr char kCmdConstantValueSet[] = "constant_value_set";
inline constexpr char kCmdConstantTypeSet[] = "constant_type_set";
inline constexpr char kCmdMinSet[] = "min_set";
inline constexpr char kCmdMaxSet[] = "max_set";
inline constexpr char kCmdFunctionSet[] = "function_set";
inline constexpr char kCmdValueListSet[] = "value_list_set";
inline constexpr char kCmdWheelRangeSet[] = "wheel_range_set";
inline constexpr char kCmdZeroesSet[] = "zeroes_set";
inline constexpr char kCmdBuffersizeSet[] = "buffersize_set";
inline constexpr char kCmdFilenameSet[] = "filename_set";
inline constexpr char kCmdBufferClear[] = "buffer_clear";
inline constexpr char kCmdAudiofileSet[] = "audiofile_set";
inline constexpr char kCmdAudiofileSeek[] = "audiofile_seek";
inline constexpr char kCmdInputNameSet[] = "input_name_set";
inline constexpr char kCmdOutputNameSet[] = "output_name_set";
inline constexpr char kCmdCellSet[] = "cell_set";
inline constexpr char kCmdMidifileSeek[] = "midifile_seek";
inline constexpr char kCmdPositionSet[] = "position_set";
inline constexpr char kCmdStripNameSet[] = "strip_name_set";
inline constexpr char kCmdCommentSet[] = "comment_set";
inline constexpr char kCmdInSet[] = "in_set";
inline constexpr char kCmdOutSet[] = "out_set";
inline constexpr char kCmdMapSave[] = "map_save";
inline constexpr char kCmdMapLoad[] = "map_load";
inline constexpr char kCmdDelaySizeSet[] = "delay_size_set";
inline constexpr char kCmdDelayClear[] = "delay_clear";
inline constexpr char kCmdAddressSet[] = "address_set";
inline constexpr char kCmdOscParameterSet[] = "osc_parameter_set";
inline constexpr char kCmdMIDI[] = "MIDI";

inline constexpr char kHelpFilenameSet[] = "Set the filename for recording:\n[string]";
inline constexpr char kHelpAddressSetSend[] = "Set the address to send OSC messages to:\n[string]";

// ZimbleVST
inline constexpr CommandInfo kVSTCommands[] = {
    {kCmdBankLoad, "Load a VST Bank (fxb) file:\n [string]"},
    {kCmdPatchLoad, "Load a VST Patch (fxp) file:\n [string]"},
    {kCmdPatchSave, "Save a VST Patch (fxp) file (complete path):\n [string]"},
    {kCmdBankSave, "Save a VST Bank (fxb) file (complete path):\n [string]"},
};
// Constant
inline constexpr CommandInfo kConstantCommands[] = {
    {kCmdConstantValueSet, "Set the constant value :\n[float|int]"},
    {kCmdConstantTypeSet, "Set the constant type :\n[int]"},
};
// Counter
inline constexpr CommandInfo kCounterCommands[] = {
    {kCmdMinSet, "Set the min value:\n[int]"},
    {kCmdMaxSet, "Set the max value:\n[int]"},
};
// ZimbleFunction
inline constexpr CommandInfo kFunctionCommands[] = {
    {kCmdFunctionSet, "Set the function:\n[string]"},
};
// IndexedValueList, ZimbleValueList, MIDINoteOnToValueList
inline constexpr CommandInfo kValueListCommands[] = {
    {kCmdValueListSet, "Set the value list :\n[string]"},
};
// ZimbleMIDIToFreqAmp
inline constexpr CommandInfo kMIDIToFreqAmpCommands[] = {
    {kCmdWheelRangeSet, "Set the Wheel Range value:\n[float]"},
};
// FIR
inline constexpr CommandInfo kFIRCommands[] = {
    {kCmdZeroesSet, "Set the list of zeroes:\n[string]"},
};
// BasicAudioBuffer2
inline constexpr CommandInfo kAudioBufferCommands[] = {
    {kCmdBuffersizeSet, "Set the buffer size for recording (in ms) :\n[float|int]"},
    {kCmdFilenameSet, kHelpFilenameSet},
    {kCmdBufferClear, "Clear the buffer"},
};
// AudioFileOutput, MIDIBuffer, MIDISyncedBuffer, SpectralFreeze
inline constexpr CommandInfo kRecorderCommands[] = {
    {kCmdFilenameSet, kHelpFilenameSet},
};
// AudioFileStreamer
inline constexpr CommandInfo kAudioFileStreamerCommands[] = {
    {kCmdAudiofileSet,
     "Set the audio file to play (use no parameter to clear the file):\n[string]"},
    {kCmdAudiofileSeek, "Seek to a specific frame in the audio file:\n[int]"},
};
// Matrix2 and its kinds, DiscreteMatrix
inline constexpr CommandInfo kMatrixCommands[] = {
    {kCmdInputNameSet, "Set the name for an input:\n input number: [int] name: [string]"},
    {kCmdOutputNameSet, "Set the name for an output:\n output number: [int] name: [string]"},
    {kCmdCellSet,
     "Set a cell on/off:\n input number 0-based: [int] output number 0-based: [int] state: "
     "[int]"},
};
// MIDIFilePlayer
inline constexpr CommandInfo kMIDIFilePlayerCommands[] = {
    {kCmdMidifileSeek, "Seek to a specific normalized position in the MIDI file:\n[float]"},
    {kCmdPositionSet, "Seek to a specific position in PPQ or musical time :\n [float|string]"},
};
// Mixer and its kinds
inline constexpr CommandInfo kMixerCommands[] = {
    {kCmdStripNameSet, "Set the name for an input strip:\n strip number: [int] name: [string]"},
};
// ZimbleComment
inline constexpr CommandInfo kCommentCommands[] = {
    {kCmdCommentSet, "Set the comment:\n[string]"},
};
// SyncTransport
inline constexpr CommandInfo kSyncTransportCommands[] = {
    {kCmdInSet, "Set the in point:\n ppq in float or musical time as string [float|string]"},
    {kCmdOutSet, "Set the out point:\n ppq in float or musical time as string [float|string]"},
    {kCmdPositionSet,
     "Set the current position:\n in float or musical time as string [float|string]"},
};
// SampleMap, MIDIMap
inline constexpr CommandInfo kMapCommands[] = {
    {kCmdMapSave, "Save current map contents to file:\n[string]"},
    {kCmdMapLoad, "Load a file and use it to set map contents:\n[string]"},
};
// MultitapDelay
inline constexpr CommandInfo kMultitapDelayCommands[] = {
    {kCmdDelaySizeSet, "Set the delay line size in milliseconds :\n[float|int]"},
    {kCmdDelayClear, "Clear the delay line contents"},
};
// OSCCreator2
inline constexpr CommandInfo kOSCCreator2Commands[] = {
    {kCmdAddressSet, kHelpAddressSetSend},
    {kCmdOscParameterSet, "Set OSC parameter N (1 through 8) to:\n [int] [string|int|float]"},
};
// OSCCreator
inline constexpr CommandInfo kOSCCreatorCommands[] = {
    {kCmdAddressSet, kHelpAddressSetSend},
};
// OSCExtractor, OSCExtractor2
inline constexpr CommandInfo kOSCExtractorCommands[] = {
    {kCmdAddressSet, "Set the OSC address for receiving messages:\n[string]"},
};
// OSCMIDI
inline constexpr CommandInfo kOSCMIDICommands[] = {
    {kCmdMIDI,
     "Send MIDI data as the 3 data bytes of MIDI.\nOptionally sending the detune parameter as a "
     "fourth parameter :\n[int, int, int, float]"},
};

// ---- parameter hint keys and their values ----
inline constexpr char kHintIsDynamicChoice[] = "isDynamicChoice";
inline constexpr char kHintIsDisabled[] = "isDisabled";
inline constexpr char kHintIsMutableSaveable[] = "isMutableSaveable";
inline constexpr char kHintIsFilename[] = "isFilename";
inline constexpr char kHintFileOperation[] = "fileOperation";
inline constexpr char kHintFileType[] = "fileType";
inline constexpr char kHintIsMediaPoolAudio[] = "isMediaPoolAudio";
inline constexpr char kHintIsMediaPoolMIDI[] = "isMediaPoolMIDI";
inline constexpr char kHintIsMediaPoolPVOC[] = "isMediaPoolPVOC";
inline constexpr char kHintTextAreaReadOnly[] = "textAreaReadOnly";
inline constexpr char kHintTextAreaMonospace[] = "textAreaMonospace";
inline constexpr char kHintTextAreaScrollviewNeeded[] = "textAreaScrollviewNeeded";
inline constexpr char kHintVariableWidthString[] = "variableWidthString";

inline constexpr char kHintOff[] = "0";
inline constexpr char kHintOn[] = "1";  // also "true" for every key
inline constexpr char kFileOperationLoad[] = "load";
inline constexpr char kFileOperationSave[] = "save";  // the default
inline constexpr char kFileTypeAudio[] = "audio";     // the default
inline constexpr char kFileTypeMIDI[] = "MIDI";
inline constexpr char kFileTypePVOC[] = "PVOC";

// ---- other shared texts ----
// The default unit and description of new parameters, and the answer of lookups that find
// nothing.
inline constexpr char kEmptyText[] = "";
inline constexpr char kDefaultStyleName[] = "Default";
inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kReWireNoInfoText[] = "No ReWire info from device yet!";
inline constexpr char kHIDNoDeviceText[] = "no info yet, device not chosen";
inline constexpr char kMIDIMonitorHeader[] = "Tick     BO  ST D1 D2 CH Event";

// ---- lookups ----
// The entry of that exact name, or null.
const CommandInfo* findCommand(CommandTable table, std::string_view name);
// Appends the names of the table in order.
void appendCommandNames(CommandTable table, std::vector<std::string>& out);
// True and the help text when the table has that exact name.
bool findCommandHelp(CommandTable table, std::string_view name, std::string& out);
// The text after prefix (possibly empty) when command starts with it.
bool stripCommandPrefix(std::string_view command, std::string_view prefix, std::string_view& rest);

}  // namespace korvane
