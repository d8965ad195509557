#pragma once
// The media pool: the process-wide owner of the media files modules share
// (in-memory audio, Standard MIDI Files, phase-vocoder files), loaded once
// under their full path, with a short unique name each, use counts that keep
// a used file alive, listeners per kind and the open dialogs' file types.
//
// Every operation may be called from any thread: the maps, lists and counts
// are changed and read under the pool lock "MPRF", which is held only for
// the bookkeeping (never while a file is read, deleted or a listener runs),
// so process steps that count uses wait at most for a few map operations.
// Loads and unloads are meant for the GUI thread. A thread that must not wait
// at all (the processing thread) gives a use back through the hand-off list
// instead: a slot reserved and filled without the lock, whose use every other
// operation gives back under the lock before it counts or answers.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "media/media_file.h"
#include "runtime/ordered_keys.h"
#include "runtime/ordered_list.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

class KxAudioFile;
class MIDIFile;
class PVOCFile;

class MediaPool : public Singleton<MediaPool> {
 public:
  enum LoadResult : int {
    kLoaded = 0,
    kNotInMemory = 1,  // allocation failed or the user cancelled
    kAlreadyLoaded = 2,
    kNoSuchFile = 3,
    kCannotOpenAudio = 4,
    kCannotReadFile = 5,
  };

 private:
  // A file read and not yet registered: the result of load, the file (owned until
  // registered) and the refusal or damage note.
  struct ReadFile {
    int result = kLoaded;
    int kind = 0;
    MediaFile* file = nullptr;
    std::string note;
  };

 public:
  MediaPool();
  // Deletes every file without looking at use counts or telling listeners.
  ~MediaPool() override;

  // Loads a file (see LoadResult). A long decode (loadsInBackground) asked for on a thread that
  // the media host can hold in its progress dialog (the GUI thread) is read on a thread of its
  // own while this one waits there; the dialog's Cancel gives kNotInMemory.
  int load(const std::string& path);

  // Whether a load of path decodes long enough to show its progress: a compressed stream, read
  // in order, of many frames or of a length not known.
  bool loadsInBackground(const std::string& path);
  // A load whose reading runs on a thread of its own while the GUI thread goes on; the GUI
  // thread installs the file once the reading is done, as load would. Deleting it before
  // cancels the reading and forgets what was read.
  class BackgroundLoad {
   public:
    ~BackgroundLoad();
    BackgroundLoad(const BackgroundLoad&) = delete;
    BackgroundLoad& operator=(const BackgroundLoad&) = delete;
    const std::string& path() const { return path_; }
    // The share read so far, 0 to 1.
    double progress() const { return progress_.load(); }
    bool done();
    // Once done: registers the file and tells the listeners (GUI thread); the result of load,
    // with lastRefusal() as after load.
    int install(MediaPool& pool);

   private:
    friend class MediaPool;
    BackgroundLoad(MediaPool& pool, std::string path);
    std::string path_;
    std::thread thread_;
    std::atomic<double> progress_{0.0};
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    bool done_ = false;  // under mutex_, with read_
    ReadFile read_;
    bool installed_ = false;
  };
  std::unique_ptr<BackgroundLoad> startLoad(const std::string& path);
  // Why the last load that could not open an audio file refused it (naming the file and the
  // reason), or, after a load that kept a damaged audio or MIDI file, what its damage cut;
  // empty otherwise.
  std::string lastRefusal();
  // Unloads one file when nobody uses it; false when it is in use or unknown.
  bool unload(const std::string& path);
  // Unloads every file that nobody uses.
  void unloadAll();

  void addRef(const std::string& path);
  // Lowers the count, never below 0 (an unmatched call is logged).
  void removeRef(const std::string& path);
  // The path's use count (0 when it has none).
  int useCount(const std::string& path);
  // The hand-off list, for the processing thread: reserveRelease answers a
  // slot (-1 when all are taken), completeRelease fills it with a counted file
  // whose use is then given back, cancelRelease leaves it empty. Neither locks.
  int reserveRelease();
  void completeRelease(int slot, MediaFile* file);
  void cancelRelease(int slot);
  // Looks the file up and counts a use in one step, so that it cannot be
  // unloaded between the two; null (nothing counted) when not loaded.
  MediaFile* acquire(const std::string& path);

  MediaFile* findFile(const std::string& path);
  KxAudioFile* getAudioFile(const std::string& path);
  MIDIFile* getMIDIFile(const std::string& path);
  PVOCFile* getPVOCFile(const std::string& path);
  // The file of the index-th audio path in load order, or null. Use the
  // object only after counting a use (or through acquireAudioFileAt).
  KxAudioFile* getAudioFileAt(unsigned index);
  // The same with a use counted in the same step; path receives the path to
  // give back with removeRef.
  KxAudioFile* acquireAudioFileAt(unsigned index, std::string& path);

  // Append (never clear) the paths of one kind, or of all kinds, in load order.
  void getFileNames(int kind, std::vector<std::string>& out);
  void getAllFileNames(std::vector<std::string>& out);

  // The short unique name of a path: its file name, or the file name with
  // "_1", "_2", ... while that is taken.
  std::string nameForPath(const std::string& path);
  // The path registered for a name; an unknown name is registered with an
  // empty path.
  std::string pathForName(const std::string& name);

  void addListener(MediaPoolUser* listener, int kind);
  void removeListener(MediaPoolUser* listener, int kind);

  // 0 audio, 1 MIDI, 2 phase-vocoder by extension; unknown ones are audio.
  int kindOfFile(const std::string& path);

  // Rebuilds the type lists and dialog filters (audio types from libsndfile).
  void buildFileTypeLists();
  void getAudioFileTypes(std::vector<std::string>& names, std::vector<std::string>& extensions,
                         bool withAllFiles);
  void getMIDIFileTypes(std::vector<std::string>& names, std::vector<std::string>& extensions,
                        bool withAllFiles);
  void getPVOCFileTypes(std::vector<std::string>& names, std::vector<std::string>& extensions,
                        bool withAllFiles);
  void getAllFileTypes(std::vector<std::string>& names, std::vector<std::string>& extensions);
  void getAudioFileFilter(std::string& out, bool withAllFiles);
  void getMIDIFileFilter(std::string& out, bool withAllFiles);
  void getPVOCFileFilter(std::string& out, bool withAllFiles);
  void getAllFileFilter(std::string& out);

 private:
  ReadFile read(const std::string& path, const std::function<bool(int64_t, int64_t)>& progress);
  int install(const std::string& path, const ReadFile& read);

  struct TypeList {
    std::vector<std::string> names;
    std::vector<std::string> extensions;
    std::string filter;
  };

  bool doUnload(const std::string& path);
  // Under the lock: gives back the uses handed off so far.
  void takeReleasesLocked();
  // Under the lock: the path of a file leaving the pool goes from its kind's paths and the name
  // tables, with its use count (`count`, when it has one); gives back the file's short name.
  std::string forgetLocked(const std::string& path, int kind,
                           std::unordered_map<std::string, int>::iterator count);
  OrderedKeys<std::string>* pathsOfKind(int kind);
  OrderedList<MediaPoolUser>* listenersOfKind(int kind);
  std::string nameForPathLocked(const std::string& path);
  void setFixedTypeLists();

  std::map<std::string, MediaFile*> files_;
  // Each kind's paths in load order (the order of the media pool window's rows).
  OrderedKeys<std::string> audioPaths_, midiPaths_, pvocPaths_;
  // In the order they joined; every module using media joins, so a big board's open and close
  // add and remove thousands.
  OrderedList<MediaPoolUser> audioListeners_, midiListeners_, pvocListeners_;
  // Looked up by key only (never walked): a file's unload finds each in constant time.
  std::unordered_map<std::string, int> useCounts_;
  std::string lastRefusal_;  // under mutex_
  std::unordered_map<std::string, std::string> pathByName_;
  std::unordered_map<std::string, std::string> nameByPath_;
  TypeList audioTypes_, midiTypes_, pvocTypes_;
  Mutex mutex_{"MPRF"};
  // Hand-off slots: 0 empty, kReservedSlot reserved, else the file to give back.
  static constexpr size_t kReleaseSlots = 64;
  static constexpr uintptr_t kReservedSlot = 1;
  std::array<std::atomic<uintptr_t>, kReleaseSlots> releases_{};
};

}  // namespace korvane
