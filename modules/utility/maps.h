#pragma once
// Map and MIDI Map: tables keyed by 32-bit integers, of values (one a key) and of MIDI events
// (a list a key, in the order stored), read, written and cleared by trigger inputs (a value of
// exactly 1.0), kept in the board attribute "mapContents", in presets and in map files that hold
// that same text.
//
// Threads: a korvane::Mutex ("ZSM", "ZMM") guards the table. Processing only try-locks it and
// skips the block's table work when it is busy; the GUI and OSC sides poll it every 10 ms. The
// table's nodes come from a pool that the non-GUI idle tick tops up, so a write on the
// processing thread never calls the heap (without a free node the write is dropped, counted and
// reported by the idle tick). Reading a contents text builds a whole new table off the
// processing thread and swaps it in under the lock; the old one is freed after the swap.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "model/idle_registration.h"
#include "model/records.h"
#include "model/zimble.h"
#include "modules/midi/pending_event_pool.h"
#include "runtime/threads.h"

namespace korvane {

// What the map editor panel works through (GUI thread). Failures write an error line and post
// the same text as a modal message.
class BaseMap {
 public:
  virtual ~BaseMap() = default;
  // Writes the contents text to path (created or truncated).
  virtual void saveToFile(const std::string& path) = 0;
  // Reads the whole file as a contents text; an empty file changes nothing.
  virtual void loadFromFile(const std::string& path) = 0;
  // The contents text, and the table it describes.
  virtual std::string getContents() = 0;
  virtual void setContents(const std::string& text) = 0;
  // Stored entries (Map) or events (MIDI Map).
  virtual size_t entryCount() = 0;
};

// Builds the map panel (installed by the editor panels); without it the generic editor shows.
using MapEditorFactory = ContainedGUI* (*)(BaseMap* map, void* parentWindow);
void setMapEditorFactory(MapEditorFactory factory);

// A table and the pool its nodes come from; the pool outlives the table's nodes.
template <class Value, bool kMulti>
struct MapTable {
  using Entry = std::pair<const int32_t, Value>;
  using Allocator = PendingNodeAllocator<Entry>;
  using Map =
      std::conditional_t<kMulti, std::multimap<int32_t, Value, std::less<int32_t>, Allocator>,
                         std::map<int32_t, Value, std::less<int32_t>, Allocator>>;
  // Room for `entries` at once and a top-up's worth more.
  explicit MapTable(size_t entries);

  PendingNodePool pool;
  Map map;
};

// What the two maps share: the lock, the table swap, the saved text, files, presets and OSC.
// Table: a MapTable; the derived class gives formatContents and parseContents.
template <class Table>
class MapModule : public Zimble, public BaseMap, public NonGuiIdleListener {
 public:
  std::string getContents() override;
  void setContents(const std::string& text) override;
  void saveToFile(const std::string& path) override;
  void loadFromFile(const std::string& path) override;
  size_t entryCount() override;

  void initialize() override;
  void onNonGuiIdle() override;
  void preSave() override;
  void postLoad() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  int32_t updateCurrentPreset() override;
  int32_t copyPreset(int32_t from, int32_t to) override;
  void recallPreset(int32_t index) override;
  int32_t addPreset(bool isStatic, bool captureAttributes) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

  // Test seam: the contents lock, to hold it as a busy GUI side would.
  Mutex& contentsLock() { return lock_; }
  // Test seam: top-ups fail as when no memory can be had.
  void failTopUps(bool fail);

 protected:
  // who: the class name that starts error lines ("SampleMap").
  MapModule(const char* lockName, const char* who);
  ~MapModule() override;

  // The table text, in ascending key order.
  virtual void formatContents(const typename Table::Map& map, std::string& out) const = 0;
  // A table read from a contents text, or null without memory; counts the unreadable parts.
  virtual std::unique_ptr<Table> parseContents(const std::string& text, size_t& skipped) const = 0;

  // ---- processing thread, between a taken tryLockTable and unlockTable ----
  bool tryLockTable();
  void unlockTable() { lock_.unlock(); }
  Table& table() { return *table_; }
  // Whether a new node can be had; counts a drop when not.
  bool nodeAvailable();

 private:
  void lockPolling();
  // Reads or writes a map file; false with the error text.
  bool readFile(const std::string& path, std::string& error);
  bool writeFile(const std::string& path, std::string& error);
  void postMessage(const std::string& text);

  const char* who_;
  Mutex lock_;
  std::unique_ptr<Table> table_;  // guarded by lock_; replaced under lock_ and swapMutex_
  std::mutex swapMutex_;          // the idle tick's top-up against a swap (never processing)
  bool failTopUps_ = false;       // guarded by swapMutex_
  IdleRegistration idle_{nullptr, this};
};

using ValueTable = MapTable<double, false>;
using EventTable = MapTable<MIDIEvent, true>;

class SampleMap : public MapModule<ValueTable> {
 public:
  static constexpr const char* kTypeId = "com.korvane.SampleMap";
  SampleMap();
  void describePorts() override;
  void process() override;
  void lockForCycle() override;
  void processOneValue() override;
  void unlockAfterCycle() override;

 protected:
  void formatContents(const ValueTable::Map& map, std::string& out) const override;
  std::unique_ptr<ValueTable> parseContents(const std::string& text,
                                            size_t& skipped) const override;

 private:
  // One sample: read, write, clear, clear all; the value read and the entry count.
  void step(const double* in, double& value, double& count);

  bool cycleLocked_ = false;  // the control-rate lock attempt of this block succeeded
};

class MIDIMap : public MapModule<EventTable> {
 public:
  static constexpr const char* kTypeId = "com.korvane.MIDIMap";
  MIDIMap();
  void describePorts() override;
  void initialize() override;
  void process() override;

 protected:
  void formatContents(const EventTable::Map& map, std::string& out) const override;
  std::unique_ptr<EventTable> parseContents(const std::string& text,
                                            size_t& skipped) const override;
};

}  // namespace korvane
