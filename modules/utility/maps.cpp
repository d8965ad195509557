/*
 * Keeps tables from 32-bit keys to values or MIDI events, which trigger signals read, write and
 * clear sample by sample while other threads save and load them as text. MapModule holds the
 * shared side: the table, its lock and the text's way through files, attributes, presets and
 * commands; SampleMap and MIDIMap add the work per sample and the text format. Processing only
 * tries the lock and gives up the block when that fails, while the other users poll for it. New
 * entries take nodes from a pool refilled by the idle tick, and loading builds a whole new table
 * that is swapped in.
 */
#include "modules/utility/maps.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "model/dsp_info.h"
#include "model/zimble_commands.h"
#include "modules/utility/port_names.h"
#include "runtime/command_names.h"
#include "runtime/log.h"
#include "runtime/random.h"
#include "runtime/strings.h"
#include "runtime/text.h"
#include "runtime/user_paths.h"

namespace korvane {

namespace {

std::atomic<MapEditorFactory> mapEditor{nullptr};

constexpr char kMapContentsAttribute[] = "mapContents";
constexpr int32_t kMapModalMessage = 5;  // context event: a message box on the GUI thread

// A write trigger held every sample adds a key a sample: 16384 nodes outlast the 100 ms between
// two idle ticks at any sample rate up to 96 kHz.
constexpr size_t kMapSpareNodes = 16384;

// A block plays at most this many stored events; the output never grows on the processing
// thread.
constexpr uint32_t kMapPlayedReserve = 8192;

constexpr bool isMapTrigger(double v) { return v == 1.0; }

// Truncation toward zero; NaN and values outside the 32-bit range give INT32_MIN.
int32_t mapKeyOf(double index) {
  // Written as a negated range test because NaN fails both comparisons. The bounds lie one beyond
  // the limits since truncation brings -2147483648.5 back to a valid key; casting a value outside
  // them would be undefined.
  if (!(index > double(INT32_MIN) - 1.0 && index < double(INT32_MAX) + 1.0)) return INT32_MIN;
  return int32_t(index);
}

// Leading blanks, a sign and the digits up to the first other character; no digits give 0 and
// numbers beyond the 32-bit range the nearest limit. `number` tells whether digits were found.
int32_t readMapInteger(const std::string& field, bool& number) {
  const char* begin = field.c_str();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(begin, &end, 10);
  number = end != begin;
  return int32_t(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void setMapEditorFactory(MapEditorFactory factory) {
  mapEditor.store(factory, std::memory_order_release);
}

// ---- table ----

template <class Value, bool kMulti>
MapTable<Value, kMulti>::MapTable(size_t entries)
    : pool(PendingNodePool::Sizes{entries + kMapSpareNodes, kMapSpareNodes, kMapSpareNodes / 2,
                                  SIZE_MAX, PendingNodePool::kBlockBytes}),
      map(Allocator(pool)) {}

// The constructor is defined in this file, so the tables other files can use are these two: one
// value per key, and several events per key.
template struct MapTable<double, false>;
template struct MapTable<MIDIEvent, true>;

// ---- shared module side ----

template <class Table>
MapModule<Table>::MapModule(const char* lockName, const char* who)
    : who_(who), lock_(lockName), table_(new Table(0)) {}

// Detaching comes first, while the table and mutex used by the idle tick still exist.
template <class Table>
MapModule<Table>::~MapModule() {
  idle_.detach();
}

template <class Table>
void MapModule<Table>::initialize() {
  idle_.attach(getContext());
}

// Takes swapMutex_ and not the table lock: setContents cannot replace the table while its pool
// grows, and processing, which wants only the table lock, is not held up by the memory requests.
template <class Table>
void MapModule<Table>::onNonGuiIdle() {
  std::lock_guard<std::mutex> guard(swapMutex_);
  table_->pool.topUp();
  table_->pool.reportDropped(who_, 10, "map entries");
}

template <class Table>
void MapModule<Table>::failTopUps(bool fail) {
  std::lock_guard<std::mutex> guard(swapMutex_);
  table_->pool.failAllocations(fail);
  failTopUps_ = fail;
}

// Never waits, so the processing thread can call it. The pool adopts its new chunks here, before
// the block's first write needs a node. After a true result the caller has to call unlockTable.
template <class Table>
bool MapModule<Table>::tryLockTable() {
  if (!lock_.tryLock()) return false;
  table_->pool.adoptChunks();
  return true;
}

// Has to be asked before a new entry is inserted, which takes one node. With none left the write
// is dropped and counted for the idle tick's report.
template <class Table>
bool MapModule<Table>::nodeAvailable() {
  if (table_->pool.available() > 0) return true;
  table_->pool.countDrop();
  return false;
}

template <class Table>
void MapModule<Table>::lockPolling() {
  while (!lock_.tryLock()) sleepMilliseconds(10);
}

// The text is built under the lock; a block processed meanwhile fails its attempt and leaves the
// map alone.
template <class Table>
std::string MapModule<Table>::getContents() {
  std::string text;
  lockPolling();
  formatContents(table_->map, text);
  lock_.unlock();
  return text;
}

template <class Table>
size_t MapModule<Table>::entryCount() {
  lockPolling();
  const size_t n = table_->map.size();
  lock_.unlock();
  return n;
}

// Parsing, the slow part, runs before either lock is taken, so processing can miss the table only
// during a pointer swap. When no table can be made, the old contents stay.
template <class Table>
void MapModule<Table>::setContents(const std::string& text) {
  size_t skipped = 0;
  std::unique_ptr<Table> fresh = parseContents(text, skipped);
  if (!fresh) {
    logErrorf("%s %s: no memory to read the map contents", who_, getName().c_str());
    return;
  }
  if (skipped > 0) {
    logErrorf(
        "%s %s: %zu unreadable part(s) of the map contents (entries skipped, keys read "
        "as 0)",
        who_, getName().c_str(), skipped);
  }
  {
    // swapMutex_ is taken before the table lock and guards failTopUps_ as well as the exchange, so
    // the new pool cannot miss a setting made by failTopUps.
    std::lock_guard<std::mutex> guard(swapMutex_);
    fresh->pool.failAllocations(failTopUps_);
    lockPolling();
    table_.swap(fresh);
    lock_.unlock();
  }
  // The old table is freed here, off the processing thread and outside the lock.
}

template <class Table>
bool MapModule<Table>::readFile(const std::string& path, std::string& error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    error = std::string(who_) + ", cannot open file to load : " + path;
    return false;
  }
  std::string text;
  struct stat info {};
  // Only a regular file's size tells how much can be read; a directory or pipe is refused here
  // even if it could be opened.
  const bool regular = fstat(fileno(f), &info) == 0 && S_ISREG(info.st_mode);
  bool ok = regular;
  if (ok && info.st_size > 0) {
    try {
      text.resize(size_t(info.st_size));
    } catch (const std::bad_alloc&) {
      std::fclose(f);
      error = std::string(who_) +
              ", cannot create buffer to load from file : " + std::to_string(info.st_size);
      return false;
    }
    ok = std::fread(text.data(), 1, text.size(), f) == text.size();
  }
  std::fclose(f);
  if (!ok) {
    error = std::string(who_) + ", cannot read file : " + path;
    return false;
  }
  // The whole file is the text, its last character included; an empty file changes nothing.
  if (!text.empty()) setContents(text);
  return true;
}

template <class Table>
bool MapModule<Table>::writeFile(const std::string& path, std::string& error) {
  const std::string text = getContents();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = std::string(who_) + ", cannot open file to save : " + path;
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  // Buffered data may fail to reach the disk only at closing, so a failed fclose counts as a
  // failed write.
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    error = std::string(who_) + ", cannot write file : " + path;
    return false;
  }
  return true;
}

template <class Table>
void MapModule<Table>::postMessage(const std::string& text) {
  logError(text);
  if (getContext() == nullptr) return;
  const ContextEvent message(kMapModalMessage, text);
  getContext()->pushEvent(kMapModalMessage, &message);
}

template <class Table>
void MapModule<Table>::saveToFile(const std::string& path) {
  std::string error;
  if (!writeFile(path, error)) postMessage(error);
}

template <class Table>
void MapModule<Table>::loadFromFile(const std::string& path) {
  std::string error;
  if (!readFile(path, error)) postMessage(error);
}

// The attribute is brought up to date only at points like this; writes by signals change just the
// table.
template <class Table>
void MapModule<Table>::preSave() {
  Zimble::preSave();
  setAttribute(kMapContentsAttribute, getContents());
}

template <class Table>
void MapModule<Table>::postLoad() {
  Zimble::postLoad();
  if (hasAttribute(kMapContentsAttribute)) setContents(getAttribute(kMapContentsAttribute));
}

template <class Table>
void MapModule<Table>::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll) postLoad();
}

// The attribute is refreshed first, so that a preset storing attributes gets the present entries.
template <class Table>
int32_t MapModule<Table>::updateCurrentPreset() {
  preSave();
  return Zimble::updateCurrentPreset();
}

template <class Table>
int32_t MapModule<Table>::copyPreset(int32_t from, int32_t to) {
  preSave();
  return Zimble::copyPreset(from, to);
}

// The order is the reverse of updateCurrentPreset: the base class recalls the preset first, then
// postLoad turns the attribute's text into a table.
template <class Table>
void MapModule<Table>::recallPreset(int32_t index) {
  Zimble::recallPreset(index);
  postLoad();
}

template <class Table>
int32_t MapModule<Table>::addPreset(bool isStatic, bool captureAttributes) {
  preSave();
  const int32_t count = Zimble::addPreset(isStatic, captureAttributes);
  const std::string text = getAttribute(kMapContentsAttribute);
  // The text is put into the first preset, and into the current one unless that is static,
  // whatever captureAttributes says; a current index outside the list, such as -1, is passed over.
  if (count == 1) setPresetAttribute(0, kMapContentsAttribute, text);
  if (currentPreset >= 0 && currentPreset < int32_t(getPresets().size()) &&
      !getPresets()[size_t(currentPreset)]->isStatic)
    setPresetAttribute(currentPreset, kMapContentsAttribute, text);
  return count;
}

template <class Table>
ContainedGUI* MapModule<Table>::createContainedGUI(void* parentWindow) {
  if (MapEditorFactory make = mapEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

template <class Table>
void MapModule<Table>::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  appendCommandNames(kMapCommands, out);
}

template <class Table>
bool MapModule<Table>::getOSCCommandHelp(const std::string& name, std::string& out) {
  return Zimble::getOSCCommandHelp(name, out) || findCommandHelp(kMapCommands, name, out);
}

template <class Table>
void MapModule<Table>::executeOSCCommand(const std::string& address,
                                         const std::vector<OSCCommandArgument>& arguments) {
  std::string name;
  if (!lastAddressComponent(address, name) || findCommand(kMapCommands, name) == nullptr) {
    Zimble::executeOSCCommand(address, arguments);
    return;
  }
  // A command that is in kMapCommands but is not the save command is treated as a load, so a
  // further command needs a branch of its own.
  const bool save = name == kCmdMapSave;
  if (arguments.empty() || arguments[0].kind != OSCCommandArgument::kString) {
    logErrorf("%s %s: %s needs a file path as its first argument", who_, getName().c_str(),
              name.c_str());
    return;
  }
  std::string resolved, error;
  if (!checkUserFilePath(arguments[0].stringValue, save ? UserPathUse::Write : UserPathUse::Read,
                         std::string(who_) + " " + name, resolved)) {
    return;
  }
  if (!(save ? writeFile(resolved, error) : readFile(resolved, error))) logError(error);
}

template class MapModule<ValueTable>;
template class MapModule<EventTable>;

// ---- Map ----

SampleMap::SampleMap() : MapModule("ZSM", "SampleMap") {
  setTypeId(kTypeId);
  setTypeName("Map");
  setName("Map");
  setPortCounts(PortKind::Sample, 8, 2);
  setFlags(kDefaultFlags | kFlagCombined);
}

void SampleMap::describePorts() {
  namePortsInOrder(*this,
                   {"Read Index", "Read Trigger", "Write Index", "Write Trigger", "Write Value",
                    "Clear Index", "Clear Trigger", "Clear All Trigger"},
                   {"Value", "Number of Elements"});
}

// Within one sample the order is read, write, clear, clear all, then count. If key 3 holds 0.5 and
// 0.8 is written while it is read, the output is 0.5 and the next read gives 0.8; a write and a
// clear of the same key leave it absent. A missing key reads as 0.
void SampleMap::step(const double* in, double& value, double& count) {
  ValueTable::Map& map = table().map;
  value = 0.0;
  if (isMapTrigger(in[1])) {
    const auto it = map.find(mapKeyOf(in[0]));
    if (it != map.end()) value = it->second;
  }
  if (isMapTrigger(in[3])) {
    const int32_t key = mapKeyOf(in[2]);
    // One search finds an existing entry or the place for a new one. Overwriting needs no node, so
    // it works even with an empty pool.
    const auto it = map.lower_bound(key);
    if (it != map.end() && it->first == key) {
      it->second = in[4];
    } else if (nodeAvailable()) {
      map.emplace_hint(it, key, in[4]);
    }
  }
  if (isMapTrigger(in[6])) map.erase(mapKeyOf(in[5]));
  if (isMapTrigger(in[7])) map.clear();
  count = double(map.size());
}

void SampleMap::process() {
  if (!tryLockTable()) return;
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* inputs[8];
  for (uint32_t k = 0; k < 8; ++k) inputs[k] = sampleInput(k);
  double* value = sampleOutput(0);
  double* counts = sampleOutput(1);
  double count = double(table().map.size());
  for (uint32_t i = 0; i < n; ++i) {
    // The table is touched only in samples where a trigger fires.
    if (isMapTrigger(inputs[1][i]) || isMapTrigger(inputs[3][i]) || isMapTrigger(inputs[6][i]) ||
        isMapTrigger(inputs[7][i])) {
      double in[8];
      for (uint32_t k = 0; k < 8; ++k) in[k] = inputs[k][i];
      step(in, value[i], count);
    } else {
      value[i] = 0.0;
    }
    counts[i] = count;
  }
  unlockTable();
}

// For evaluation one sample at a time the lock is held over a whole cycle: this call, then
// processOneValue for the samples, then unlockAfterCycle. cycleLocked_ carries the outcome, so a
// cycle that missed the lock does nothing and releases nothing.
void SampleMap::lockForCycle() { cycleLocked_ = tryLockTable(); }

void SampleMap::processOneValue() {
  if (!cycleLocked_) return;
  double in[8];
  for (uint32_t k = 0; k < 8; ++k) in[k] = inputValue(k);
  step(in, outputValue(0), outputValue(1));
}

void SampleMap::unlockAfterCycle() {
  if (cycleLocked_) unlockTable();
  cycleLocked_ = false;
}

// Key and value are both followed by a semicolon, so splitting the text yields an empty last field
// that parseContents has to discount.
void SampleMap::formatContents(const ValueTable::Map& map, std::string& out) const {
  std::string value;
  for (const auto& [key, v] : map) {
    formatDouble(value, v, true);
    out += intToString(key);
    out += ';';
    out += value;
    out += ';';
  }
}

std::unique_ptr<ValueTable> SampleMap::parseContents(const std::string& text,
                                                     size_t& skipped) const {
  std::vector<std::string> fields;
  splitFields(text, ";", fields);
  // The pool is sized for one node per field pair on top of the spare ones, so a long text finds
  // room.
  std::unique_ptr<ValueTable> table(new (std::nothrow) ValueTable(fields.size() / 2));
  if (!table) return nullptr;
  // The empty field after a final ";" is no unpaired value.
  const size_t usable = fields.size() - (fields.size() % 2 == 1 && fields.back().empty() ? 1 : 0);
  // The text 3;0.5; gives three fields of which two are usable; in 3;0.5;7 the third is usable too
  // and counts as skipped.
  for (size_t i = 0; i + 1 < usable; i += 2) {
    bool number = false;
    const int32_t key = readMapInteger(fields[i], number);
    double value = 0.0;
    if (!number) ++skipped;  // read as key 0, as a key that is no number is
    if (!KStringToDouble(fields[i + 1], value)) {
      if (number) ++skipped;
      continue;
    }
    // When a key occurs twice, the later value wins.
    table->map.insert_or_assign(key, value);
  }
  if (usable % 2 == 1) ++skipped;  // an unpaired last field
  return table;
}

// ---- MIDI Map ----

MIDIMap::MIDIMap() : MapModule("ZMM", "MIDIMap") {
  setTypeId(kTypeId);
  setTypeName("MIDI Map");
  setName("MIDI Map");
  setPortCounts(PortKind::Sample, 7, 1);
  setPortCounts(PortKind::MIDI, 1, 1);
}

void MIDIMap::describePorts() {
  namePortsInOrder(*this,
                   {"Read Index", "Read Trigger", "Write Index", "Write Trigger", "Clear Index",
                    "Clear Trigger", "Clear All Trigger", "Write Event"},
                   {"Number of Elements", "Event"});
}

void MIDIMap::initialize() {
  MapModule::initialize();
  // The output gets its room here, because process drops events rather than let the vector grow.
  midiOutput(0).reserve(std::max<uint32_t>(getDSPInfo() != nullptr ? getDSPInfo()->bufferSize : 0,
                                           kMapPlayedReserve));
}

void MIDIMap::process() {
  const std::vector<MIDIEvent>& in = midiInput(0);
  if (!tryLockTable()) return;  // the block's input events are lost
  EventTable::Map& map = table().map;
  std::vector<MIDIEvent>& out = midiOutput(0);
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* readIndex = sampleInput(0);
  const double* reads = sampleInput(1);
  const double* writeIndex = sampleInput(2);
  const double* writes = sampleInput(3);
  const double* clearIndex = sampleInput(4);
  const double* clears = sampleInput(5);
  const double* clearAlls = sampleInput(6);
  double* count = sampleOutput(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (isMapTrigger(reads[i])) {
      const auto range = map.equal_range(mapKeyOf(readIndex[i]));
      for (auto it = range.first; it != range.second; ++it) {
        // push_back at full capacity would call the heap, so the event is counted as dropped and
        // not played.
        if (out.size() == out.capacity()) {
          table().pool.countDrop();
          continue;
        }
        MIDIEvent e = it->second;
        // The stored offset belongs to the block in which the event was written; the played copy
        // gets the sample of the read trigger.
        e.offset = int32_t(i);
        out.push_back(e);
      }
    }
    if (isMapTrigger(writes[i])) {
      // The input's events of this sample, in arrival order, after those stored under the key.
      const int32_t key = mapKeyOf(writeIndex[i]);
      for (const MIDIEvent& e : in) {
        // The offset is tested first so that nodeAvailable counts a drop only for an event that
        // was to be stored.
        if (e.offset != int32_t(i) || !nodeAvailable()) continue;
        map.emplace_hint(map.upper_bound(key), key, e);
      }
    }
    if (isMapTrigger(clears[i])) map.erase(mapKeyOf(clearIndex[i]));
    if (isMapTrigger(clearAlls[i])) map.clear();
    count[i] = double(map.size());
  }
  unlockTable();
}

// An event takes five fields: key, status, two data bytes and tag, for example 5;144;60;100;
// followed by the tag. The offset is left out because process sets it anew when playing.
void MIDIMap::formatContents(const EventTable::Map& map, std::string& out) const {
  for (const auto& [key, e] : map) {
    out += intToString(key);
    out += ';';
    out += uintToString(e.status);
    out += ';';
    out += uintToString(e.data1);
    out += ';';
    out += uintToString(e.data2);
    out += ';';
    out += fixedPointText(double(e.tag));
    out += ';';
  }
}

std::unique_ptr<EventTable> MIDIMap::parseContents(const std::string& text, size_t& skipped) const {
  std::vector<std::string> fields;
  splitFields(text, ";", fields);
  std::unique_ptr<EventTable> table(new (std::nothrow) EventTable(fields.size() / 5));
  if (!table) return nullptr;
  size_t i = 0;
  // Two events give ten fields and an empty eleventh; the loop ends with i at 10, and the check
  // after it accepts that remainder.
  for (; i + 5 <= fields.size(); i += 5) {
    int32_t v[4];
    for (size_t k = 0; k < 4; ++k) {
      bool number = false;
      v[k] = readMapInteger(fields[i + k], number);
      if (!number) ++skipped;  // read as 0
    }
    double detune = 0.0;
    MIDIEvent e =
        MIDIEvent::make(uint8_t(v[1] & 0xFF), uint8_t(v[2] & 0xFF), uint8_t(v[3] & 0xFF), 0);
    // An event that is no MIDI message (a status without its top bit, data bytes above 127)
    // would go out as invalid bytes when played: it is skipped like an unreadable group.
    const bool valid = (e.status & 0x80u) != 0 && e.data1 < 0x80u && e.data2 < 0x80u;
    if (!KStringToDouble(fields[i + 4], detune) || !valid) {
      ++skipped;
      continue;
    }
    e.tag = float(detune);
    // Events sharing a key are inserted in text order, so they play in the order in which they
    // were saved.
    table->map.emplace(v[0], e);
  }
  // The empty field after a final ";" is no incomplete group.
  if (i < fields.size() && !(i + 1 == fields.size() && fields[i].empty())) ++skipped;
  return table;
}

}  // namespace korvane
