#pragma once
// The one way the board's commands reach the program's modal dialogs: the
// group properties, the polyphony settings, the MIDI device choice, MIDI
// learn of one parameter and the exported group parameters. The dialogs
// themselves live in a higher layer, which installs a BoardDialogs; while
// none is installed the board's entries that need a dialog stay disabled
// (boardDialogOffered answers false). Tests install fakes.
//
// Also here: the channel-count record that travels between the group
// dialog, the group commands and ZimbleGroup::setChannels, and the group
// catalogue a saved group file is registered with. GUI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "model/records.h"

class wxWindow;

namespace korvane {

class MIDIParamsSource;
class Parameter;
class Zimble;
class ZimbleGroup;
class ZimbleInstance;

// Results of the program's dialogs.
inline constexpr int kDialogConfirmed = 5100;
inline constexpr int kDialogCancelled = 5101;
// The polyphony dialog's "UnPolyphonize" button.
inline constexpr int kPolyphonyUnpolyphonize = 1000;

// Input and output counts per port kind. Every order in which counts are
// written as ten numbers is converted here and nowhere else.
struct ChannelCounts {
  static constexpr int kInputs = 0;
  static constexpr int kOutputs = 1;

  // [kind][side], kind as PortKind (0 Sample ... 4 Discrete), side 0 inputs, 1 outputs.
  std::array<std::array<int32_t, 2>, kPortKindCount> counts{};

  int32_t get(PortKind kind, int side) const { return counts[size_t(kind)][size_t(side)]; }
  void set(PortKind kind, int side, int32_t n) { counts[size_t(kind)][size_t(side)] = n; }
  bool operator==(const ChannelCounts& other) const { return counts == other.counts; }

  // The ports the module has now, counted per kind and side.
  static ChannelCounts ofPorts(Zimble& module);
  // The group dialog's order: Sample, MIDI, Discrete, Magnitude and Frequency
  // inputs, then the same five for outputs.
  static ChannelCounts fromDialogOrder(const std::array<int32_t, 10>& ten);
  std::array<int32_t, 10> toDialogOrder() const;
  // Rebuilds the group's ports with ZimbleGroup::setChannels (negative counts as 0).
  void applyTo(ZimbleGroup& group) const;
};

// What the "Group Properties" dialog gives back.
struct GroupPropertiesChoice {
  int result = kDialogCancelled;  // kDialogConfirmed when confirmed
  ChannelCounts counts;
  std::string author;
  std::string name;
  std::string displayPath;  // palette path, components separated by backslash and 't'
  uint16_t versionMajor = 1;
  uint16_t versionMinor = 0;
};

// What the "Polyphonic Adapter" dialog gives back.
struct PolyphonyChoice {
  int result = kDialogCancelled;  // kDialogConfirmed, kDialogCancelled or kPolyphonyUnpolyphonize
  int64_t voices = 12;
  int32_t noteProtection = 0;
  int32_t stealingPriority = 0;
  bool retrigger = false;
};

enum class BoardDialogKind : int {
  GroupProperties,
  Polyphony,
  MIDIDeviceChoice,
  Learn,
  ExportedParameters,
};

class BoardDialogs {
 public:
  virtual ~BoardDialogs() = default;
  // Whether this kind of dialog exists; the board disables the entries of the others.
  virtual bool offers(BoardDialogKind kind) const {
    (void)kind;
    return true;
  }
  // "Group Properties", modal over parent, for the group it edits (its
  // current values shown).
  virtual GroupPropertiesChoice askGroupProperties(wxWindow* parent, ZimbleGroup* group) = 0;
  // "Polyphonic Adapter", modal, showing the module's values (a polyphonic
  // module's settings; 12 voices and the defaults for a plain group).
  virtual PolyphonyChoice askPolyphony(wxWindow* parent, Zimble* module) = 0;
  // "Select MIDI device" over the names; the chosen index, or -1 when the
  // dialog was not closed with OK or no row was chosen.
  virtual int chooseMIDIDevice(wxWindow* parent, const std::vector<std::string>& names) = 0;
  // The modal MIDI learn of one parameter from the source.
  virtual void learnParameter(wxWindow* parent, Parameter* parameter, MIDIParamsSource* source) = 0;
  // The modal "Exported group parameters" dialog of the group.
  virtual void editExportedParameters(wxWindow* parent, ZimbleGroup* group) = 0;
};

// The installed dialogs (not owned), or null.
BoardDialogs* boardDialogs();
void setBoardDialogs(BoardDialogs* dialogs);
// A dialogs object is installed and offers that kind.
bool boardDialogOffered(BoardDialogKind kind);
// The window the board's dialogs open over: the board window's parent, else
// the main window; null without either.
wxWindow* boardDialogParent(ZimbleInstance* instance);

// The catalogue of group kinds that a saved group file joins, so the palette
// lists it (the module registry's group factory implements it).
class GroupFileCatalogue {
 public:
  virtual ~GroupFileCatalogue() = default;
  // Reads the header of the saved group file and lists the group.
  virtual void addGroupFile(const std::string& path) = 0;
};

// The installed catalogue (not owned), or null (saved files are then not listed).
GroupFileCatalogue* groupFileCatalogue();
void setGroupFileCatalogue(GroupFileCatalogue* catalogue);
// Installs the module registry's group factory as the catalogue: a saved group becomes a palette
// kind at once.
void installGroupFactoryCatalogue();

}  // namespace korvane
