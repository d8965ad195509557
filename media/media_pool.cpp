/*
 * Reads media files, keeps each under its path with a short name and a use count, and tells the
 * listeners of its kind when it comes or goes. A load reads with no pool lock held, on the calling
 * thread or on one of its own; install then looks again for a duplicate and registers the file. An
 * unload first settles the uses handed off in the slots and refuses a file whose count is not 0.
 * Methods ending in Locked expect the caller to hold mutex_. The rest builds information rows and
 * the type lists that kindOfFile and the file dialogs share.
 */
#include "media/media_pool.h"

#include <algorithm>
#include <cstdio>

#include "media/audio_backend.h"
#include "media/audio_read_checks.h"
#include "media/kx_audio_file.h"
#include "media/media_host.h"
#include "media/midi_file.h"
#include "media/pvoc_file.h"
#include "runtime/files.h"
#include "runtime/log.h"

namespace korvane {

namespace {
bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}
}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers

std::string formatG(double value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g", value);
  return text;
}

MediaInfoRow textInfoRow(int id, const char* label, std::string text) {
  MediaInfoRow r;
  r.id = id;
  r.label = label;
  // The copy has to come before the move below, which leaves text without its contents.
  r.textValue = text;
  r.displayText = std::move(text);
  return r;
}

MediaInfoRow integerInfoRow(int id, const char* label, int64_t value, std::string display) {
  MediaInfoRow r;
  r.id = id;
  r.label = label;
  r.valueKind = MediaInfoRow::kInteger;
  r.intValue = value;
  r.displayText = std::move(display);
  return r;
}

MediaInfoRow integerInfoRow(int id, const char* label, int64_t value) {
  return integerInfoRow(id, label, value, std::to_string(value));
}

MediaInfoRow realInfoRow(int id, const char* label, double value) {
  MediaInfoRow r;
  r.id = id;
  r.label = label;
  r.valueKind = MediaInfoRow::kReal;
  r.realValue = value;
  r.displayText = formatG(value);
  return r;
}

// Integer division drops the remainder: 1023 gives "1023 bytes", 1536 gives "1 KB", 1048575 gives
// "1023 KB" and 2621440 gives "2 MB".
std::string formatByteSize(int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " bytes";
  if (bytes < 1048576) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes / 1048576) + " MB";
}

// ---------------------------------------------------------------------------
// Pool

MediaPool::MediaPool() { setFixedTypeLists(); }

// Takes no lock, so no other thread may still be using the pool, and a BackgroundLoad, whose
// thread holds a reference to the pool, must be gone before.
MediaPool::~MediaPool() {
  for (auto& [path, file] : files_) delete file;
  files_.clear();
}

// The pointer leads into the pool's own members, so the caller holds the lock for as long as it
// uses the list. An unknown kind gives null; callers that pass only the three known kinds skip the
// check.
OrderedKeys<std::string>* MediaPool::pathsOfKind(int kind) {
  switch (kind) {
    case kMediaAudio:
      return &audioPaths_;
    case kMediaMIDI:
      return &midiPaths_;
    case kMediaPVOC:
      return &pvocPaths_;
    default:
      return nullptr;
  }
}

OrderedList<MediaPoolUser>* MediaPool::listenersOfKind(int kind) {
  switch (kind) {
    case kMediaAudio:
      return &audioListeners_;
    case kMediaMIDI:
      return &midiListeners_;
    case kMediaPVOC:
      return &pvocListeners_;
    default:
      return nullptr;
  }
}

std::string MediaPool::lastRefusal() {
  MutexLocker lock(mutex_);
  return lastRefusal_;
}

int MediaPool::load(const std::string& path) {
  logInfo("Mediapool load " + path);
  {
    // Cleared before the first early return, so that a missing or already loaded file does not
    // leave the note of an earlier load standing.
    MutexLocker lock(mutex_);
    lastRefusal_.clear();
  }
  if (!fileExists(path)) return kNoSuchFile;
  {
    // Only spares a needless read. The lock is let go before the reading, so install has to repeat
    // the look-up.
    MutexLocker lock(mutex_);
    if (files_.count(path)) return kAlreadyLoaded;
  }
  // A long decode asked for on the GUI thread (a board's media pool, a drop) is read on a thread
  // of its own while the GUI thread waits in the host's progress dialog, the windows drawn.
  MediaHost* host = mediaHost();
  // The order of the tests matters: loadsInBackground opens the file to read its header, which is
  // done only when the host can wait at all.
  if (host != nullptr && host->waitsForLoads() && loadsInBackground(path)) {
    std::unique_ptr<BackgroundLoad> background = startLoad(path);
    BackgroundLoad& b = *background;
    if (host->waitForLoad("MediaPool loading...", path, [&b] { return b.progress(); },
                          [&b] { return b.done(); }))
      return b.install(*this);
    // The destructor joins the reading thread, so this blocks until the reader next asks its
    // progress callback and is told to stop, or finishes.
    background.reset();  // cancels the reading
    logInfo("Mediapool load of " + path + " cancelled");
    return kNotInMemory;
  }
  // An empty progress function: a load done on the calling thread reports to no BackgroundLoad.
  return install(path, read(path, KxAudioFile::LoadProgress()));
}

// Reading happens outside the lock: it takes as long as the disk needs.
MediaPool::ReadFile MediaPool::read(const std::string& path,
                                    const KxAudioFile::LoadProgress& progress) {
  // On each failing path the half-read object is deleted here and r.file stays null, so a result
  // other than kLoaded never carries a file that someone must free.
  ReadFile r;
  r.kind = kindOfFile(path);
  if (r.kind == kMediaMIDI) {
    auto* midi = new MIDIFile(path);
    if (!midi->open() || !midi->init()) {
      delete midi;
      r.result = kCannotReadFile;
      return r;
    }
    r.note = midi->damage;
    r.file = midi;
  } else if (r.kind == kMediaPVOC) {
    auto* pvoc = new PVOCFile(path);
    if (!pvoc->read()) {
      delete pvoc;
      r.result = kCannotReadFile;
      return r;
    }
    r.file = pvoc;
  } else {
    auto* audio = new KxAudioFile(path);
    audio->setProgress(progress);
    if (!audio->open()) {
      // The refusal text lives in the audio object, so it is copied out before the delete.
      r.note = audio->refusal();
      delete audio;
      r.result = kCannotOpenAudio;
      return r;
    }
    const int loaded = audio->loadIntoRam();
    if (loaded != 0) {
      // 1 means the samples did not get into memory and becomes kNotInMemory with no note; 2 is a
      // refusal with a reason to pass on and becomes kCannotOpenAudio, as a failed open does.
      if (loaded == 2) r.note = audio->refusal();
      delete audio;
      r.result = loaded == 1 ? kNotInMemory : kCannotOpenAudio;
      return r;
    }
    // The callback given by a BackgroundLoad points into that object, which goes away while the
    // audio file lives on in the pool, so it must not stay behind in the file.
    audio->setProgress(KxAudioFile::LoadProgress());
    r.note = audio->damage();
    r.file = audio;
  }
  r.result = kLoaded;
  return r;
}

// Takes over r.file: it is registered, or deleted when the path turns out to be taken. The note is
// stored for failed reads too, since it holds the reason for the refusal.
int MediaPool::install(const std::string& path, const ReadFile& r) {
  {
    MutexLocker lock(mutex_);
    lastRefusal_ = r.note;
  }
  if (r.result != kLoaded) return r.result;
  MediaFile* file = r.file;
  std::string name;
  std::vector<MediaPoolUser*> listeners;
  {
    MutexLocker lock(mutex_);
    if (files_.count(path)) {  // loaded by another thread meanwhile
      delete file;
      return kAlreadyLoaded;
    }
    files_[path] = file;
    pathsOfKind(r.kind)->add(path);
    // emplace leaves an existing entry alone: after two addRef calls on a path not yet loaded, the
    // file enters the pool with a count of 2 and cannot be unloaded until both are given back.
    useCounts_.emplace(path, 0);  // a count taken before the load is kept
    name = nameForPathLocked(path);
    // A copy of the list, so that the listeners can be called after the lock is released and may
    // themselves call the pool or leave the list.
    listeners = listenersOfKind(r.kind)->items();
  }
  for (MediaPoolUser* l : listeners) l->mediaAdded(path, name, r.kind);
  return kLoaded;
}

// Decides from the header alone, without decoding. A file whose exact frame count the header and
// file size settle is read directly; otherwise a known decoded length (not negative) goes before
// the header's count, and a count of 0 or less means the length is unknown and counts as long.
bool MediaPool::loadsInBackground(const std::string& path) {
  if (kindOfFile(path) != kMediaAudio) return false;
  AudioFileHeader h;
  h.clear();
  AudioFileHandle* handle = OpenHeader(path, &h, kOpenRead);
  if (handle == nullptr) return false;  // refused at once by the open itself
  KVAF::Factory::instance()->close(handle);
  if (frameCountExact(h, fileSizeOnDisk(path))) return false;
  const DecodedLength known = knownDecodedLength(path);
  const int64_t frames = known.frames >= 0 ? known.frames : h.frames;
  return frames <= 0 || KxAudioFile::showsProgress(frames);
}

MediaPool::BackgroundLoad::BackgroundLoad(MediaPool& pool, std::string path)
    : path_(std::move(path)) {
  logInfo("Mediapool load " + path_ + " on a thread of its own");
  // Started in the constructor's body, when the members declared after thread_ (the flags, the
  // mutex, read_) are already built, because the new thread uses them at once.
  thread_ = std::thread([this, &pool] {
    ReadFile r;
    // Checked here as well because startLoad can be called directly, without the checks made by
    // load.
    if (!fileExists(path_)) {
      r.result = kNoSuchFile;
    } else {
      r = pool.read(path_, [this](int64_t loaded, int64_t frames) {
        // Capped because more frames may arrive than were announced: 150 read of 100 shows 1.0,
        // not 1.5. With no announced length the share stays where it was.
        if (frames > 0) progress_.store(std::min(1.0, double(loaded) / double(frames)));
        return !cancel_.load();
      });
    }
    // The result and the flag change together under the mutex, so whoever sees done_ true also
    // sees a complete read_.
    std::lock_guard<std::mutex> hold(mutex_);
    read_ = r;
    done_ = true;
  });
}

MediaPool::BackgroundLoad::~BackgroundLoad() {
  // The flag is raised before the join, or the join would last for the whole decode. Only after
  // the join is read_ at rest, so the file that was never installed is deleted last.
  cancel_.store(true);
  if (thread_.joinable()) thread_.join();
  if (!installed_) delete read_.file;
}

bool MediaPool::BackgroundLoad::done() {
  std::lock_guard<std::mutex> hold(mutex_);
  return done_;
}

int MediaPool::BackgroundLoad::install(MediaPool& pool) {
  // May be called once only, as a second join would throw. Called before done() is true, it blocks
  // until the reading ends.
  thread_.join();
  // From here the file belongs to the code below or to the pool, and the destructor must not
  // delete it.
  installed_ = true;
  {
    MutexLocker lock(pool.mutex_);
    // A path registered meanwhile is answered before the result of the reading is looked at, so
    // even a failed read gives kAlreadyLoaded here, and lastRefusal_ is not replaced by this
    // read's note.
    if (pool.files_.count(path_)) {  // loaded meanwhile
      delete read_.file;
      read_.file = nullptr;
      return kAlreadyLoaded;
    }
  }
  return pool.install(path_, read_);
}

std::unique_ptr<MediaPool::BackgroundLoad> MediaPool::startLoad(const std::string& path) {
  // The constructor is private and open to the pool as a friend; std::make_unique could not reach
  // it.
  return std::unique_ptr<BackgroundLoad>(new BackgroundLoad(*this, path));
}

bool MediaPool::doUnload(const std::string& path) {
  MediaFile* file = nullptr;
  std::string name;
  int kind = kMediaAudio;
  std::vector<MediaPoolUser*> listeners;
  {
    MutexLocker lock(mutex_);
    auto it = files_.find(path);
    if (it == files_.end()) return false;
    // Uses waiting in the slots are settled first; otherwise a file whose last use was just handed
    // off would still look busy and be kept.
    takeReleasesLocked();
    auto count = useCounts_.find(path);
    if (count != useCounts_.end() && count->second != 0) return false;
    file = it->second;
    // The kind is asked for while the object still exists, because the listeners need it after the
    // delete.
    kind = file->kind();
    name = forgetLocked(path, kind, count);
    files_.erase(it);
    listeners = listenersOfKind(kind)->items();
  }
  // The file is already out of every table, so no look-up can hand it out any more, and the delete
  // can run without the lock.
  delete file;
  for (MediaPoolUser* l : listeners) l->mediaRemoved(path, name, kind);
  return true;
}

std::string MediaPool::forgetLocked(const std::string& path, int kind,
                                    std::unordered_map<std::string, int>::iterator count) {
  // The name is fetched before the tables are cleared, since it is the key to remove from
  // pathByName_. The iterator must come from useCounts_ with no insertion since; end() means there
  // is no count to remove.
  std::string name = nameForPathLocked(path);
  if (auto* paths = pathsOfKind(kind)) paths->remove(path);
  pathByName_.erase(name);
  nameByPath_.erase(path);
  if (count != useCounts_.end()) useCounts_.erase(count);
  return name;
}

bool MediaPool::unload(const std::string& path) { return doUnload(path); }

void MediaPool::unloadAll() {
  // The files not in use leave the pool in path order, a run at a time: under the lock a run is
  // taken out, walking the files with no look-up per file; then, out of the lock, each file of
  // the run is deleted and its kind's listeners are told, as an unload of each would. Between
  // runs the lock is free for other threads' short calls, and the walk goes on from the first
  // path after the run.
  constexpr size_t kRun = 256;
  struct Unloaded {
    std::string path, name;
    int kind;
    MediaFile* file;
  };
  std::vector<Unloaded> unloaded;
  unloaded.reserve(kRun);
  std::vector<MediaPoolUser*> listeners[3];
  std::string next;
  for (bool more = true; more;) {
    unloaded.clear();
    {
      MutexLocker lock(mutex_);
      takeReleasesLocked();
      // lower_bound finds the next path in order even when the remembered one was unloaded between
      // two runs. A path added meanwhile that sorts before it is not visited.
      auto it = next.empty() ? files_.begin() : files_.lower_bound(next);
      while (it != files_.end() && unloaded.size() < kRun) {
        auto count = useCounts_.find(it->first);
        // A file in use is stepped over and does not count toward the run, so only files that
        // really leave fill the 256 places.
        if (count != useCounts_.end() && count->second != 0) {
          ++it;
          continue;
        }
        MediaFile* file = it->second;
        const int kind = file->kind();
        // Must come before the key is moved out of the node below, because it still looks the path
        // up by it->first.
        std::string name = forgetLocked(it->first, kind, count);
        // it++ moves the iterator on before its old element leaves the map. Taking the node out
        // makes the key movable, so the path is not copied.
        auto node = files_.extract(it++);
        unloaded.push_back({std::move(node.key()), std::move(name), kind, file});
      }
      more = it != files_.end();
      // With 600 unused files the runs take 256, 256 and 88; the third reaches the end and stops
      // the loop. The path is copied because the element may be gone by the next run.
      if (more) next = it->first;
      // Fetched anew for each run, so listeners that joined or left between runs are taken into
      // account.
      for (int kind : {kMediaAudio, kMediaMIDI, kMediaPVOC})
        listeners[kind] = listenersOfKind(kind)->items();
    }
    for (const Unloaded& u : unloaded) {
      delete u.file;
      if (u.kind < kMediaAudio || u.kind > kMediaPVOC) continue;
      for (MediaPoolUser* l : listeners[u.kind]) l->mediaRemoved(u.path, u.name, u.kind);
    }
  }
}

int MediaPool::reserveRelease() {
  for (size_t i = 0; i < kReleaseSlots; ++i) {
    uintptr_t empty = 0;
    // The plain load skips taken slots cheaply; the exchange decides when two threads want the
    // same one, and the loser goes on to the next slot.
    if (releases_[i].load(std::memory_order_relaxed) == 0 &&
        releases_[i].compare_exchange_strong(empty, kReservedSlot, std::memory_order_acq_rel))
      return int(i);
  }
  return -1;
}

void MediaPool::completeRelease(int slot, MediaFile* file) {
  // The slot must be one that reserveRelease gave, never its -1, which would index far outside the
  // array. A null file frees the slot as cancelRelease does. The release order pairs with the
  // acquire load in takeReleasesLocked.
  releases_[size_t(slot)].store(file != nullptr ? reinterpret_cast<uintptr_t>(file) : 0,
                                std::memory_order_release);
}

void MediaPool::cancelRelease(int slot) {
  releases_[size_t(slot)].store(0, std::memory_order_release);
}

void MediaPool::takeReleasesLocked() {
  for (std::atomic<uintptr_t>& slot : releases_) {
    const uintptr_t value = slot.load(std::memory_order_acquire);
    // Skips both 0 and a slot that is reserved but not filled yet; the latter is picked up by a
    // later call.
    if (value <= kReservedSlot) continue;
    slot.store(0, std::memory_order_release);  // only the lock holder empties a filled slot
    const auto* file = reinterpret_cast<const MediaFile*>(value);
    bool found = false;
    // Counts are kept by path but a slot holds only an address, so the files are walked to find
    // its path. The address is compared and never followed, so one that is no longer in the pool
    // is merely logged.
    for (const auto& [path, loaded] : files_) {
      if (loaded != file) continue;
      auto count = useCounts_.find(path);
      if (count != useCounts_.end() && count->second > 0) --count->second;
      found = true;
      break;
    }
    if (!found) logError("MediaPool: a use was given back for a file that is not loaded");
  }
}

void MediaPool::addRef(const std::string& path) {
  MutexLocker lock(mutex_);
  takeReleasesLocked();
  // The path need not be loaded: a new entry starts at 0 and becomes 1, and install keeps it.
  ++useCounts_[path];
}

void MediaPool::removeRef(const std::string& path) {
  MutexLocker lock(mutex_);
  takeReleasesLocked();
  auto it = useCounts_.find(path);
  // No entry means the path was never counted or its file has been unloaded, as an unload drops
  // the entry. A count that falls to 0 keeps its entry and unloads nothing by itself.
  if (it == useCounts_.end()) {
    logError("MediaPool::removeRef - can't find ref for: " + path);
    return;
  }
  if (it->second <= 0) {
    it->second = 0;
    logError("MediaPool::removeRef - count already 0 for: " + path);
    return;
  }
  --it->second;
}

int MediaPool::useCount(const std::string& path) {
  MutexLocker lock(mutex_);
  takeReleasesLocked();
  auto it = useCounts_.find(path);
  return it == useCounts_.end() ? 0 : it->second;
}

MediaFile* MediaPool::acquire(const std::string& path) {
  MutexLocker lock(mutex_);
  takeReleasesLocked();
  auto it = files_.find(path);
  if (it == files_.end()) return nullptr;
  // Counted under the same lock as the look-up. Each success must be matched by one removeRef or
  // one completed hand-off, or the file can never be unloaded.
  ++useCounts_[path];
  return it->second;
}

MediaFile* MediaPool::findFile(const std::string& path) {
  MutexLocker lock(mutex_);
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : it->second;
}

KxAudioFile* MediaPool::getAudioFile(const std::string& path) {
  // Null both for a path that is not loaded and for a file of another class. No use is counted, so
  // the pointer holds only while something else keeps the file in the pool.
  return dynamic_cast<KxAudioFile*>(findFile(path));
}

MIDIFile* MediaPool::getMIDIFile(const std::string& path) {
  return dynamic_cast<MIDIFile*>(findFile(path));
}

PVOCFile* MediaPool::getPVOCFile(const std::string& path) {
  return dynamic_cast<PVOCFile*>(findFile(path));
}

KxAudioFile* MediaPool::getAudioFileAt(unsigned index) {
  MutexLocker lock(mutex_);
  if (index >= audioPaths_.size()) return nullptr;
  auto it = files_.find(audioPaths_.keys()[index]);
  return it == files_.end() ? nullptr : dynamic_cast<KxAudioFile*>(it->second);
}

KxAudioFile* MediaPool::acquireAudioFileAt(unsigned index, std::string& path) {
  MutexLocker lock(mutex_);
  if (index >= audioPaths_.size()) return nullptr;
  auto it = files_.find(audioPaths_.keys()[index]);
  if (it == files_.end()) return nullptr;
  auto* audio = dynamic_cast<KxAudioFile*>(it->second);
  // The cast is checked before anything is counted or path is written, so a null answer leaves
  // path as it was and nothing to give back.
  if (!audio) return nullptr;
  path = it->first;
  takeReleasesLocked();
  ++useCounts_[path];
  return audio;
}

void MediaPool::getFileNames(int kind, std::vector<std::string>& out) {
  MutexLocker lock(mutex_);
  if (auto* paths = pathsOfKind(kind)) {
    const std::vector<std::string>& list = paths->keys();
    out.insert(out.end(), list.begin(), list.end());
  }
}

void MediaPool::getAllFileNames(std::vector<std::string>& out) {
  MutexLocker lock(mutex_);
  for (int kind : {kMediaAudio, kMediaMIDI, kMediaPVOC}) {
    const std::vector<std::string>& paths = pathsOfKind(kind)->keys();
    out.insert(out.end(), paths.begin(), paths.end());
  }
}

// Names are made on first request, even for a path that is not loaded, and stay the same until its
// file is unloaded. For three paths with the file name "kick" the results are "kick", "kick_1" and
// "kick_2"; the number is always added to the plain name, so "kick_1_2" does not build up.
std::string MediaPool::nameForPathLocked(const std::string& path) {
  auto it = nameByPath_.find(path);
  if (it != nameByPath_.end()) return it->second;
  std::string base;
  fileNameOf(base, path, false);
  std::string candidate = base;
  for (unsigned n = 1; pathByName_.count(candidate); ++n) {
    candidate = base + "_" + std::to_string(n);
  }
  // The two tables mirror each other and have to change together: a name missing from pathByName_
  // could be given out twice.
  nameByPath_[path] = candidate;
  pathByName_[candidate] = path;
  return candidate;
}

std::string MediaPool::nameForPath(const std::string& path) {
  MutexLocker lock(mutex_);
  return nameForPathLocked(path);
}

std::string MediaPool::pathForName(const std::string& name) {
  MutexLocker lock(mutex_);
  // The [] look-up adds an unknown name, which then counts as taken: after a request for "kick", a
  // new path with that file name is called "kick_1".
  return pathByName_[name];
}

void MediaPool::addListener(MediaPoolUser* listener, int kind) {
  MutexLocker lock(mutex_);
  auto* list = listenersOfKind(kind);
  if (list) list->add(listener);
}

void MediaPool::removeListener(MediaPoolUser* listener, int kind) {
  MutexLocker lock(mutex_);
  auto* list = listenersOfKind(kind);
  if (list) list->remove(listener);
}

// Takes the lock itself. Audio is looked at first, so an extension in several lists counts as
// audio. Before the audio list is built, audio files still arrive at audio through the last line.
int MediaPool::kindOfFile(const std::string& path) {
  std::string ext;
  fileExtensionOf(path, ext, true);
  MutexLocker lock(mutex_);
  if (contains(audioTypes_.extensions, ext)) return kMediaAudio;
  if (contains(midiTypes_.extensions, ext)) return kMediaMIDI;
  if (contains(pvocTypes_.extensions, ext)) return kMediaPVOC;
  return kMediaAudio;
}

// ---------------------------------------------------------------------------
// File types

void MediaPool::setFixedTypeLists() {
  // Names and extensions are paired by position, which is why the MIDI name stands there twice.
  // The filter is a run of description|pattern pairs joined by "|".
  midiTypes_ = TypeList{{"MIDI files", "MIDI files"},
                        {"mid", "midi"},
                        "MIDI files (*.mid)|*.mid|MIDI files (*.midi)|*.midi"};
  pvocTypes_ = TypeList{{"PVOC files"}, {"pv"}, "PVOC files (*.pv)|*.pv"};
}

void MediaPool::buildFileTypeLists() {
  // Collected in a local list, so the library is asked with no lock held and other threads see
  // either the old audio types or the complete new ones.
  TypeList audio;
  logInfo("Libsndfile supports these file types:");
  KVAF::Factory* factory = KVAF::Factory::instance();
  int count = 0;
  // Without libsndfile or its command function count stays 0, the loop is skipped and only the
  // AIFF entry below is listed.
  const bool haveCommand = Sndfile::exists() && Sndfile::instance()->sf_command != nullptr;
  if (haveCommand) factory->libraryCommand(sf::kGetFormatMajorCount, &count, sizeof(count));
  bool haveAif = false;
  for (int i = 0; i < count; ++i) {
    sf::FormatInfo info{};
    // The format field carries the index into the call; the library answers by filling in the name
    // and extension, either of which may be null.
    info.format = i;
    factory->libraryCommand(sf::kGetFormatMajor, &info, sizeof(info));
    const std::string name = info.name ? info.name : "";
    const std::string ext = info.extension ? info.extension : "";
    logInfo(name + " " + " (extension: " + ext + ")");
    audio.names.push_back(name);
    audio.extensions.push_back(ext);
    if (!audio.filter.empty()) audio.filter += "|";
    audio.filter += name + " (*." + ext + ")|*." + ext;
    if (ext == "aif") haveAif = true;
  }
  // Added only if the library did not list this very extension, so that "aif" files can be picked
  // in the dialogs.
  if (!haveAif) {
    audio.names.push_back("AIFF (Apple/SGI)");
    audio.extensions.push_back("aif");
    if (!audio.filter.empty()) audio.filter += "|";
    audio.filter += "AIFF (*.aif)|*.aif";
  }
  MutexLocker lock(mutex_);
  audioTypes_ = std::move(audio);
  setFixedTypeLists();
}

void MediaPool::getAudioFileTypes(std::vector<std::string>& names,
                                  std::vector<std::string>& extensions, bool withAllFiles) {
  if (withAllFiles) {
    names.push_back("All Files");
    extensions.push_back("*");
  }
  MutexLocker lock(mutex_);
  // Names and extensions are each checked against what the caller already has, so the two results
  // can differ in length and must not be paired by position.
  for (const auto& n : audioTypes_.names)
    if (!contains(names, n)) names.push_back(n);
  for (const auto& e : audioTypes_.extensions)
    if (!contains(extensions, e)) extensions.push_back(e);
}

namespace {
void appendTypes(const std::vector<std::string>& names, const std::vector<std::string>& exts,
                 std::vector<std::string>& outNames, std::vector<std::string>& outExts,
                 bool withAllFiles) {
  // Adds one name for each extension without looking for duplicates, so the added entries still
  // match by position.
  if (withAllFiles) {
    outNames.push_back("All Files");
    outExts.push_back("*");
  }
  outNames.insert(outNames.end(), names.begin(), names.end());
  outExts.insert(outExts.end(), exts.begin(), exts.end());
}
}  // namespace

void MediaPool::getMIDIFileTypes(std::vector<std::string>& names,
                                 std::vector<std::string>& extensions, bool withAllFiles) {
  MutexLocker lock(mutex_);
  appendTypes(midiTypes_.names, midiTypes_.extensions, names, extensions, withAllFiles);
}

void MediaPool::getPVOCFileTypes(std::vector<std::string>& names,
                                 std::vector<std::string>& extensions, bool withAllFiles) {
  MutexLocker lock(mutex_);
  appendTypes(pvocTypes_.names, pvocTypes_.extensions, names, extensions, withAllFiles);
}

void MediaPool::getAllFileTypes(std::vector<std::string>& names,
                                std::vector<std::string>& extensions) {
  names.push_back("All Files");
  extensions.push_back("*");
  // The all-files entry was added once above, so the three calls are told to leave it out. Each
  // takes the lock for itself, so it is not held here.
  getAudioFileTypes(names, extensions, false);
  getMIDIFileTypes(names, extensions, false);
  getPVOCFileTypes(names, extensions, false);
}

void MediaPool::getAudioFileFilter(std::string& out, bool withAllFiles) {
  MutexLocker lock(mutex_);
  if (!withAllFiles) {
    out = audioTypes_.filter;
    return;
  }
  out = "All Files|*.*";
  // The audio filter is empty until buildFileTypeLists has run; the test avoids a filter that ends
  // in a lone "|".
  if (!audioTypes_.filter.empty()) out += "|" + audioTypes_.filter;
}

void MediaPool::getMIDIFileFilter(std::string& out, bool withAllFiles) {
  MutexLocker lock(mutex_);
  out = withAllFiles ? "All Files|*.*|" + midiTypes_.filter : midiTypes_.filter;
}

void MediaPool::getPVOCFileFilter(std::string& out, bool withAllFiles) {
  MutexLocker lock(mutex_);
  out = withAllFiles ? "All Files|*.*|" + pvocTypes_.filter : pvocTypes_.filter;
}

void MediaPool::getAllFileFilter(std::string& out) {
  MutexLocker lock(mutex_);
  out = "All Files|*.*|" + audioTypes_.filter + "|" + midiTypes_.filter + "|" + pvocTypes_.filter;
}

}  // namespace korvane
