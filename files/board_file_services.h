#pragma once
// What the board files need of subsystems built later (the application's message boxes and file
// dialog, the OSC client, MIDI device modules, ReWire device modules, module editor windows and
// the polyphonic and rate-adapter groups). Each is a small interface the later subsystem
// implements; until one is installed the board files do without it as described per interface.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/dsp_info.h"
#include "model/records.h"

namespace korvane {

class Zimble;
class ZimbleContext;
class ZimbleGroup;

// The application's questions and messages. Without one: errors are only logged, questions are
// answered No and file dialogs are cancelled.
class BoardFileUI {
 public:
  virtual ~BoardFileUI() = default;
  // Error box (OK, waits for the user's answer); the text is logged by the caller.
  virtual void showError(const std::string& text) = 0;
  // Yes/No question box; true for Yes.
  virtual bool askYesNo(const std::string& title, const std::string& text) = 0;
  // Single-file dialog; the chosen path with '/' separators, or "" when cancelled.
  virtual std::string selectFile(const std::string& title, const std::string& filter,
                                 const std::string& folder, const std::string& proposedName,
                                 bool open) = 0;
  // Status bar text of the main window.
  virtual void setStatusMessage(const std::string& text) { (void)text; }
  virtual bool hasMainWindow() { return true; }
};
void setBoardFileUI(BoardFileUI* ui);
BoardFileUI* boardFileUI();

// The saved device name that stands for the machine's default output.
inline constexpr char kDefaultOutputName[] = "Default Output";

// A status bar text of a board read while no main window could show it (at start-up, or with no
// board file UI installed): kept, the latest only, until the main window takes it. Any thread.
void keepBoardStatusMessage(const std::string& text);
// The kept text, now forgotten; empty when none waits.
std::string takeBoardStatusMessage();

// The configured OSC targets and the modules exported to them.
class OSCServerDirectory {
 public:
  virtual ~OSCServerDirectory() = default;
  // Ascending ids.
  virtual void getServerIds(std::vector<int32_t>& out) = 0;
  virtual bool getServer(int32_t id, std::string& name, std::string& address, uint32_t& port) = 0;
  // Exported module ids of the server, ascending.
  virtual void getExports(std::vector<std::string>& out, int32_t serverId) = 0;
  // False (id untouched) when the server cannot be made.
  virtual bool addServer(const std::string& name, const std::string& address, uint32_t port,
                         int32_t& id) = 0;
  virtual bool addExport(const std::string& moduleId, int32_t serverId) = 0;
  // Whether the program sends to the server: a configured one, which a board entry of the same
  // name binds its exports to. Other servers are only kept with the board.
  virtual bool sendsTo(int32_t id) {
    (void)id;
    return false;
  }
};

// The default directory: the OSC servers read from boards, kept as plain records so that a board
// saves them back unchanged. Nothing is ever sent to these hosts: a board file cannot make the
// program send to a host the user never configured.
class KeptOSCServers : public OSCServerDirectory {
 public:
  struct Server {
    std::string name;
    std::string address;
    uint32_t port = 0;
    std::vector<std::string> exports;  // in the order added (a file's order), no duplicates
  };
  static KeptOSCServers& instance();

  void getServerIds(std::vector<int32_t>& out) override;
  bool getServer(int32_t id, std::string& name, std::string& address, uint32_t& port) override;
  void getExports(std::vector<std::string>& out, int32_t serverId) override;
  bool addServer(const std::string& name, const std::string& address, uint32_t port,
                 int32_t& id) override;
  bool addExport(const std::string& moduleId, int32_t serverId) override;
  void clear();
  const std::map<int32_t, Server>& servers() const { return servers_; }

 private:
  std::map<int32_t, Server> servers_;
  int32_t nextId_ = 0;
};
// Null restores the kept records.
void setOSCServerDirectory(OSCServerDirectory* directory);
OSCServerDirectory* oscServerDirectory();

// Implemented by MIDI device modules (feedback pairs and controller parameters).
class MIDIDeviceModule {
 public:
  virtual ~MIDIDeviceModule() = default;
  virtual bool isOutput() const = 0;
  // Module ids.
  virtual void getFeedbackDestinations(std::vector<std::string>& out) = 0;
  virtual void getFeedbackSources(std::vector<std::string>& out) = 0;
  virtual void addFeedbackDestination(Zimble* destination) = 0;
  virtual void addFeedbackSource(Zimble* source) = 0;
};

// Implemented by ReWire device modules: counts restored from the saved port counts.
class ReWireDeviceModule {
 public:
  virtual ~ReWireDeviceModule() = default;
  virtual void setAudioOutputCount(uint32_t count) = 0;
  virtual void setMIDICounts(uint32_t count) = 0;
};

// Implemented by VST 2 plug-in modules (they follow sync sources and accept any preset block).
class VST2PluginModule {
 public:
  virtual ~VST2PluginModule() = default;
};

// Implemented by the editor window object a module gives through Zimble::getGUI.
class EditorWindowState {
 public:
  virtual ~EditorWindowState() = default;
  virtual bool isShown() const = 0;
  virtual WindowRect getGeometry() const = 0;
};

// Implemented by the polyphonic group module.
class PolyphonyAdapterModule {
 public:
  virtual ~PolyphonyAdapterModule() = default;
  virtual bool getRetrigger() const = 0;
  virtual int32_t getNoteProtection() const = 0;
  virtual int32_t getStealingPriority() const = 0;
  virtual uint64_t getPolyphony() const = 0;
  virtual void setRetrigger(bool on) = 0;
  virtual void setNoteProtection(int32_t value) = 0;
  virtual void setStealingPriority(int32_t value) = 0;
  // The first voice, written to files.
  virtual ZimbleGroup* getFirstVoice() = 0;
};

// Implemented by the rate-adapter group module.
class RateAdapterModule {
 public:
  virtual ~RateAdapterModule() = default;
  struct InnerConfig {
    uint32_t sampleRate = 0, bufferSize = 0, fftSize = 0, fftOverlap = 0;
  };
  virtual InnerConfig getInnerConfig() const = 0;
  virtual bool usesSampleRateMultiplier() const = 0;
  virtual double getSampleRateMultiplier() const = 0;
  virtual ZimbleGroup* getInnerGroup() = 0;
};

// Makes the two adapter kinds. Without one, a board's adapter elements are kept as data: the
// element is stored whole in a stand-in module that has the inner group's ports and writes the
// element back unchanged.
class AdapterFactory {
 public:
  virtual ~AdapterFactory() = default;
  // The result owns inner and implements PolyphonyAdapterModule; null when refused.
  virtual Zimble* newPolyphonyAdapter(ZimbleContext* context, ZimbleGroup* inner,
                                      int64_t polyphony) = 0;
  // The result owns inner, copies config and implements RateAdapterModule; null when refused.
  virtual Zimble* newRateAdapter(ZimbleContext* context, ZimbleGroup* inner, DSPInfo* config,
                                 bool resample, double multiplier) = 0;
};
void setAdapterFactory(AdapterFactory* factory);
AdapterFactory* adapterFactory();

}  // namespace korvane
