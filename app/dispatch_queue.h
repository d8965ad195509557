#pragma once
// Work that other threads (the OSC server's global commands) ask of the GUI thread: a thread
// fills a DispatchEvent and posts it; the record is copied into the queue under a lock and the
// GUI thread carries it out at its next GUI-idle tick, in posting order.
//
// Paths from outside are checked before anything acts on them: board kinds (open, import,
// save, save as, save a copy) take only absolute paths ending in ".zimble" (any case) with no
// ".." component, media kinds absolute paths with no ".." component; a text that was cut to
// fit the record never names a file. Anything else is dropped with an error line.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "model/gui_timer.h"
#include "runtime/singleton.h"
#include "runtime/threads.h"

namespace korvane {

// A plain record, copied whole. Posters clear it (a value-initialised record is clear) and
// fill it with setText, which cuts a longer path to 2047 characters and marks it cut.
struct DispatchEvent {
  enum Kind : int32_t {
    kLoadMedia = 0,
    kUnloadMedia = 1,
    kOpenBoard = 2,
    kTogglePlay = 3,  // value: kPlayOn or kPlayOff asks for that state, any other toggles
    kImportBoard = 4,
    kSave = 5,    // text used only when the document was never saved
    kSaveAs = 6,  // the document takes the new path
    kSaveCopy = 7,
    kSetOffline = 8,  // value: low byte non-zero means on
    kHideAllWindows = 9,
  };
  static constexpr size_t kTextSize = 2048;
  // A play record's state asked for: nothing is done when the board is in it already.
  static constexpr int32_t kPlayOn = 1;
  static constexpr int32_t kPlayOff = 2;

  int32_t kind = 0;
  char text[kTextSize] = {};
  int32_t value = 0;
  // Set by setText when the path did not fit; such a text names no file.
  bool textCut = false;

  // Copies path (cut to kTextSize - 1 characters); false when it had to be cut.
  bool setText(std::string_view path);
  static DispatchEvent make(int32_t kind, std::string_view path = {}, int32_t value = 0);
};

// What the drain's actions call: the running instance's main window and board window. The
// main window implements it; GUI thread.
class DispatchTarget {
 public:
  virtual ~DispatchTarget() = default;
  // Whether the running instance and its main window exist (kinds 2 to 8).
  virtual bool hasMainWindow() = 0;
  // Whether the running instance and its board window exist (kind 9).
  virtual bool hasBoardWindow() = 0;
  virtual void openFile(const std::string& path) = 0;
  // The play toggle, neither from the button nor from the menu.
  virtual void togglePlay() = 0;
  // Whether the running board plays.
  virtual bool isPlaying() = 0;
  virtual void importLayout(const std::string& path) = 0;
  // The document's path; empty without a document, "Untitled" (translated) when never saved.
  virtual std::string documentPath() = 0;
  virtual void saveFile(const std::string& path, bool asCopy) = 0;
  virtual void setOffline(bool on) = 0;
  // Hides every module window of the board, in every group at any depth.
  virtual void hideAllWindows() = 0;
};

// Loading and unloading media files; by default the media pool singleton.
class DispatchMedia {
 public:
  virtual ~DispatchMedia() = default;
  virtual void load(const std::string& path) = 0;
  virtual void unload(const std::string& path) = 0;
};

class MainDispatchQueue : public Singleton<MainDispatchQueue>, public GuiIdleListener {
 public:
  MainDispatchQueue();
  // Leaves the GUI timer's idle list; records still queued are dropped.
  ~MainDispatchQueue() override;

  // Adds the queue to the GUI timer's idle list (after HostGUITimer::start).
  void registerIdleListener();

  // Any thread: appends a copy of the record. Never fails on content.
  void post(const DispatchEvent& event);

  // The drain, GUI thread (elapsedMs is not used). A tick during a running drain (a modal
  // loop inside an action) does nothing.
  void onGuiIdle(double elapsedMs) override;

  // GUI thread; not owned; null: kinds 2 to 7 log "No instance? or no window?", 8 and 9 are
  // dropped silently.
  void setTarget(DispatchTarget* target) { target_ = target; }
  DispatchTarget* target() const { return target_; }
  // GUI thread; not owned; null: the media pool singleton.
  void setMedia(DispatchMedia* media) { media_ = media; }

  // Records posted and not yet taken over by a drain (any thread).
  size_t pendingCount();
  bool isBusy() const { return busy_; }

  // The path rules of the kinds that name files; false also for kinds without a path.
  static bool isSafeBoardPath(std::string_view path);
  static bool isSafeMediaPath(std::string_view path);

 private:
  void carryOut(const DispatchEvent& event);
  // The record's text when the kind's path rule allows it; otherwise logs and gives false.
  bool checkedPath(const DispatchEvent& event, bool board, std::string& path);

  bool busy_ = false;                     // GUI thread only
  std::deque<DispatchEvent> processing_;  // GUI thread only
  std::deque<DispatchEvent> incoming_;    // guarded by lock_
  Mutex lock_;
  DispatchTarget* target_ = nullptr;
  DispatchMedia* media_ = nullptr;
  bool registered_ = false;
};

// Makes the shell's start-up build the queue and add it to the GUI timer, and its shutdown
// delete it (the dispatch queue's later-service hooks).
void installMainDispatchQueueService();

// The name of a board never saved ("Untitled", translated).
std::string untitledName();

}  // namespace korvane
