#pragma once
// The module factory interface and the catalogue of every module kind.
//
// Each factory (built-in kinds, plug-ins, devices, groups) lists its kinds as
// ZimbleInfo records and creates modules by type id. The catalogue
// (korvane::Factory) gathers the factories in a fixed order, merges their
// records, follows the aliases of old type ids, and creates modules for the
// board reader and the board editor, falling back to a placeholder module
// (korvane::UnknownZimble) for an id nobody knows so that a board always
// loads and saves unchanged. GUI thread only; no lock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/records.h"
#include "runtime/singleton.h"

namespace korvane {

class Zimble;
class ZimbleContext;
class BasicZimblesFactory;

// Refusal to create a module; the message is shown to the user.
class InstantiationException : public std::runtime_error {
 public:
  explicit InstantiationException(const std::string& message) : std::runtime_error(message) {}
  std::string message() const { return what(); }
};

class ZimbleFactory {
 public:
  virtual ~ZimbleFactory() = default;
  // Fills out (passed empty) with every record the factory offers now.
  virtual void getInfos(std::vector<ZimbleInfo>& out) = 0;
  // A new module owned by the caller, or null.
  virtual Zimble* newInstance(ZimbleContext* context, const std::string& typeId) = 0;
  // For kinds identified by a saved device name when a board is read.
  virtual Zimble* newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                                     const std::string& typeId) {
    (void)context, (void)savedName, (void)typeId;
    return nullptr;
  }
  // For a saved device that is not offered now (gone while the program runs, or on a server not
  // yet started): a module that waits for it, or null.
  virtual Zimble* newInstanceAwaiting(ZimbleContext* context, const std::string& savedName,
                                      const std::string& typeId) {
    (void)context, (void)savedName, (void)typeId;
    return nullptr;
  }
  virtual Zimble* newDeviceInstance(ZimbleContext* context, const std::string& name,
                                    const std::string& typeId, int value) {
    (void)context, (void)name, (void)typeId, (void)value;
    return nullptr;
  }
  // Looks for kinds again (plug-in folders, group folders).
  virtual void scan() {}
  // Forgets all records and state.
  virtual void clear() = 0;
  // Rebuilds the records from what the factory already knows.
  virtual void reset() {}
  // Brings the records up to date with what changed on disk.
  virtual bool rescan() { return true; }
};

// The type id that now replaces an old id and the factory that creates it.
struct AliasTarget {
  std::string typeId;
  ZimbleFactory* factory = nullptr;  // not owned
};
using AliasMap = std::map<std::string, AliasTarget>;

// Optional interfaces a factory may also implement.
class AliasSource {
 public:
  virtual ~AliasSource() = default;
  virtual AliasMap getAliases() = 0;
};

// Creates a module for an id that is in none of the factory's records (VST3).
class UnlistedIdSource {
 public:
  virtual ~UnlistedIdSource() = default;
  virtual Zimble* createForUnlistedId(ZimbleContext* context, const std::string& typeId) = 0;
};

// What a factory knows of a kind it offered once and cannot make now (a
// plug-in whose file is damaged or gone): the plug-in's name, its file and why.
struct UnmadeKind {
  std::string name;
  std::string file;
  std::string reason;
};

class UnmadeKindSource {
 public:
  virtual ~UnmadeKindSource() = default;
  virtual bool findUnmadeKind(const std::string& typeId, UnmadeKind& out) const = 0;
};

// Records collected before the catalogue existed (MIDI devices plugged in or
// out at start-up).
class PendingEntrySource {
 public:
  virtual ~PendingEntrySource() = default;
  virtual std::vector<ZimbleInfo> pendingAdded() = 0;
  virtual void clearPendingAdded() = 0;
  virtual std::vector<ZimbleInfo> pendingRemoved() = 0;
  virtual void clearPendingRemoved() = 0;
};

class FactoryListener {
 public:
  virtual ~FactoryListener() = default;
  virtual void entriesAdded(const std::vector<ZimbleInfo>& records) = 0;
  virtual void entriesRemoved(const std::vector<ZimbleInfo>& records) = 0;
  virtual void moduleCreated(const std::string& typeId) { (void)typeId; }
};

// The places of the construction order after the built-in factory.
enum class FactorySlot {
  Builtin,
  VST2,
  VST3,
  CLAP,
  AudioDevice,
  MIDIDevice,
  ReWireDevice,
  OtherDevice,
  Group,
  Plugin,
};

// A factory handed to the catalogue at construction.
struct ProvidedFactory {
  ZimbleFactory* factory = nullptr;
  // Called at teardown in place of clear-and-delete (the singleton factories
  // of MIDI devices and groups delete themselves through their accessor).
  std::function<void(ZimbleFactory*)> destroy;
};

// What the catalogue needs of the program around it, injected before its
// first use. Every member may stay empty.
struct FactoryEnvironment {
  // The program runs as the ReWire device (default: false).
  std::function<bool()> isReWireDeviceMode;
  // The context's instance renders offline (default: the running instance's
  // own state when the context is a korvane::ZimbleInstance).
  std::function<bool(ZimbleContext*)> isOffline;
  // The factory of a construction step, or none (later subsystems).
  std::function<ProvidedFactory(FactorySlot)> provideFactory;
  // Makes the placeholder for an unknown type id (default: UnknownZimble).
  std::function<Zimble*(const std::string& typeId)> makePlaceholder;
};

class Factory : public Singleton<Factory> {
 public:
  ~Factory() override;

  static void setEnvironment(FactoryEnvironment environment);
  static const FactoryEnvironment& environment();

  // Creates a module by type id (uid: the saved UID, or empty for a new
  // module). Throws InstantiationException when the module may not run while
  // the instance renders offline.
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId, const std::string& uid);
  Zimble* newInstanceForLoad(ZimbleContext* context, const std::string& savedName,
                             const std::string& typeId, const std::string& uid);
  Zimble* newUnknownPlaceholder(ZimbleContext* context, const std::string& typeId,
                                const std::string& uid);

  // What the factories know of a kind none of them can make now; false when
  // none knows the id.
  bool findUnmadeKind(const std::string& typeId, UnmadeKind& out) const;

  // Every record in catalogue order, appended.
  void getInfos(std::vector<ZimbleInfo>& out) const;
  bool getInfo(const std::string& typeId, ZimbleInfo& out) const;

  void addListener(FactoryListener* listener);
  void removeListener(FactoryListener* listener);

  void addEntry(ZimbleFactory* factory, const ZimbleInfo& record);
  void removeEntry(const ZimbleInfo& record);

  void scanPlugins();
  void scanVST();
  void scanGroups();
  // The audio device factory reads the device table again; devices that came join the
  // catalogue and those that went leave it, and the listeners hear of both.
  void rescanAudioDevices();
  void updatePluginsAndGroups();
  void resetVST();
  // The VST2 factories look through their plug-in folders again; vanished kinds leave the
  // catalogue, new ones join it, and the listeners hear of both.
  void rescanVSTPlugins();
  // The VST2 entries are taken out and added again with names and order rebuilt from the
  // last scan (the sort settings), without a rescan.
  void rebuildVSTLists() { resetVST(); }

  // ---- read access ----
  BasicZimblesFactory* builtinFactory() const { return builtin_; }
  const std::vector<ZimbleFactory*>& factories() const { return factories_; }
  size_t recordCount() const { return recordsById_.size(); }
  // The factory that owns a catalogue key, or null.
  ZimbleFactory* ownerOf(const ZimbleInfo& record) const;
  const AliasMap& aliases() const { return aliases_; }

 private:
  friend class Singleton<Factory>;
  Factory();

  void registerFactory(ZimbleFactory* factory, FactorySlot slot);
  void addRecords(ZimbleFactory* factory);
  void mergeAliases(ZimbleFactory* factory);
  void differenceRun(ZimbleFactory* factory, const std::vector<ZimbleInfo>& before,
                     const std::vector<ZimbleInfo>& after);
  void rescanSlots(std::initializer_list<FactorySlot> slots, bool useRescan, bool refreshAliases);
  void builtinKindBound(const std::string& typeId);
  Zimble* placeholder(ZimbleContext* context, const std::string& typeId);
  void applyUID(Zimble* module, const std::string& uid);
  void notifyCreated(Zimble* module);
  bool isOffline(ZimbleContext* context) const;
  bool rewireDeviceMode() const;

  std::map<ZimbleInfo, ZimbleFactory*> catalogue_;
  std::map<std::string, ZimbleInfo> recordsById_;
  AliasMap aliases_;
  std::vector<ZimbleFactory*> factories_;
  std::vector<FactorySlot> slots_;                               // parallel to factories_
  std::vector<std::function<void(ZimbleFactory*)>> destroyers_;  // parallel to factories_
  std::vector<FactoryListener*> listeners_;
  BasicZimblesFactory* builtin_ = nullptr;
};

}  // namespace korvane
