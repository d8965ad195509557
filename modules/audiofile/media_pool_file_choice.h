#pragma once
// A module's choice of one file of the media pool, of one kind (audio or phase vocoder): the text
// parameter that lists "        None" and the short name of every pool file of that kind (kept in
// step by the owner's mediaAdded / mediaRemoved), and the hand-over of the chosen file to the
// processing thread.
//
// Choosing a file (any thread) counts one use of it in the pool and makes it pending. The
// pending slot is one atomic word that the choosing thread exchanges: a choice replaced before
// it was taken gives its use back at once, so every use is dropped exactly once. The file in
// use (current) belongs to whichever thread holds the choice: the processing thread at the
// start of each block, or the non-GUI idle tick while the owner is not processed. A hold
// commits the pending file (giving back the use of the replaced one, through the pool's
// hand-off list on the processing thread) and keeps the other holder out until it ends;
// neither waits for the other (the loser skips its turn).

#include <atomic>
#include <cstdint>
#include <string>

#include "media/media_file.h"

namespace korvane {

class KxAudioFile;
class PVOCFile;
class Parameter;
class ParameterSource;
class Zimble;

class MediaPoolFileChoice {
 public:
  static constexpr const char* kNoFile = "        None";

  // kind: kMediaAudio or kMediaPVOC.
  explicit MediaPoolFileChoice(int kind = kMediaAudio) : kind_(kind) {}
  // Gives back the uses of the current and the pending file.
  ~MediaPoolFileChoice();
  MediaPoolFileChoice(const MediaPoolFileChoice&) = delete;
  MediaPoolFileChoice& operator=(const MediaPoolFileChoice&) = delete;

  // A new text choice parameter (the owner inserts it) with the pool's current files of the kind
  // and the attributes "isFilename" and "isMediaPoolAudio" (or "isMediaPoolPVOC"); the choice
  // keeps it.
  Parameter* createParameter(ParameterSource* owner, int32_t id, const char* name);
  Parameter* parameter() const { return parameter_; }

  // The choices again from the pool, keeping the chosen name when it is still there.
  void rebuildChoices();
  // The owner's pool notices for files of the kind.
  void mediaAdded(const std::string& name);
  void mediaRemoved(const std::string& name);

  // Thread that changed the parameter: the chosen name's pool file of the kind (or none) becomes
  // pending with a use of its own. True when the name is a pool file of the kind.
  bool choose();
  // Makes `counted` (a file whose use the caller counted, or null) pending.
  void request(MediaFile* counted);
  bool hasPending() const { return pending_.load(std::memory_order_acquire) != 0; }
  // The owner's idle tick: true when a file is pending and the owner has not been processed
  // for more than one block, so the tick commits it itself.
  bool idleMayCommit(Zimble& owner) const;

  // The committed file; read it only inside a hold. current() of an audio choice,
  // currentPVOC() of a phase-vocoder one.
  KxAudioFile* current() const;
  PVOCFile* currentPVOC() const;

  enum class Holder : int { kNone = 0, kRender = 1, kIdle = 2 };

  // The choice held for a scope. On success a pending file is committed first; changed()
  // tells the holder to take the new file's channels.
  class Hold {
   public:
    Hold(MediaPoolFileChoice& choice, Holder who);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    bool held() const { return held_; }
    bool changed() const { return changed_; }

   private:
    MediaPoolFileChoice& choice_;
    bool held_ = false;
    bool changed_ = false;
  };

 private:
  // The pending slot: 0 nothing pending, kPendingNone "no file", else the file.
  static constexpr uintptr_t kPendingNone = 1;
  static void release(uintptr_t slot);
  // The pool path of a file of either kind.
  static const std::string& pathOf(const MediaFile* file);

  int kind_;
  Parameter* parameter_ = nullptr;
  ParameterSource* owner_ = nullptr;
  std::atomic<uintptr_t> pending_{0};
  std::atomic<int> holder_{0};
  MediaFile* current_ = nullptr;
};

}  // namespace korvane
