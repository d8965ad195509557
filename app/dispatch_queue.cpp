/*
 * Takes requests posted from any thread and acts on them on the GUI thread. post() appends to
 * incoming_ under lock_; onGuiIdle() moves the whole backlog to processing_ and hands the records
 * one by one to carryOut(), which calls the media pool or the target. A path taken from a record
 * goes through checkedPath() first. Only incoming_ is locked, so the other members must stay with
 * the GUI thread. Until registerIdleListener() has run, posted records simply wait.
 */
#include "app/dispatch_queue.h"

#include <wx/intl.h>

#include <cstring>

#include "app/services.h"
#include "media/media_pool.h"
#include "runtime/log.h"

namespace korvane {
namespace {

class PoolMedia : public DispatchMedia {
 public:
  // The pool's result is ignored, so a failed load is not reported from here.
  void load(const std::string& path) override { MediaPool::instance()->load(path); }
  void unload(const std::string& path) override { MediaPool::instance()->unload(path); }
};

PoolMedia& poolMedia() {
  static PoolMedia media;
  return media;
}

// Only text is folded to lower case, and only its ASCII letters, so tail must be given in lower
// case: "/a.ZIMBLE" matches ".zimble", but nothing matches ".Zimble".
bool endsWithNoCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  const std::string_view end = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char c = end[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

// Absolute, no ".." component, no control characters.
bool isPlainAbsolutePath(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (const char c : path) {
    // Without the cast, bytes of UTF-8 letters would be negative where char is signed and be
    // refused as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  size_t start = 0;
  // Compares whole components, so "/a/../b" is refused while "/a..b" passes. The last component
  // runs to the end of the path; start then becomes size + 1 and ends the loop.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string untitledName() {
  return std::string(wxGetTranslation(wxString::FromAscii("Untitled")).utf8_str());
}

bool DispatchEvent::setText(std::string_view path) {
  const size_t n = path.size() < kTextSize - 1 ? path.size() : kTextSize - 1;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (n > 0) std::memcpy(text, path.data(), n);
  // Clears the whole rest, which ends the text and leaves nothing of an earlier, longer path. A
  // path of 2047 bytes fits; at 2048 the last byte is lost and textCut is set.
  std::memset(text + n, 0, kTextSize - n);
  textCut = n < path.size();
  return !textCut;
}

DispatchEvent DispatchEvent::make(int32_t kind, std::string_view path, int32_t value) {
  DispatchEvent event;
  event.kind = kind;
  // The result can be ignored because textCut travels with the record and checkedPath() refuses it
  // later.
  event.setText(path);
  event.value = value;
  return event;
}

MainDispatchQueue::MainDispatchQueue() : lock_("MDQAddQ") {}

MainDispatchQueue::~MainDispatchQueue() {
  // The timer may already be gone at shutdown, and asking for its instance is then avoided.
  if (registered_ && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
}

void MainDispatchQueue::registerIdleListener() {
  if (registered_) return;
  HostGUITimer::instance()->addListener(this);
  registered_ = true;
}

void MainDispatchQueue::post(const DispatchEvent& event) {
  MutexLocker locker(lock_);
  incoming_.push_back(event);
}

size_t MainDispatchQueue::pendingCount() {
  MutexLocker locker(lock_);
  return incoming_.size();
}

bool MainDispatchQueue::isSafeMediaPath(std::string_view path) { return isPlainAbsolutePath(path); }

bool MainDispatchQueue::isSafeBoardPath(std::string_view path) {
  if (!isPlainAbsolutePath(path) || !endsWithNoCase(path, ".zimble")) return false;
  // The name needs more than the extension.
  return path.size() > 8 && path[path.size() - 8] != '/';
}

void MainDispatchQueue::onGuiIdle(double) {
  if (busy_) return;
  busy_ = true;
  {
    // The lock covers only the move. Actions run without it, so posters do not wait for a slow
    // load, and what is posted meanwhile stays in incoming_ for a later tick.
    MutexLocker locker(lock_);
    while (!incoming_.empty()) {
      processing_.push_back(incoming_.front());
      incoming_.pop_front();
    }
  }
  while (!processing_.empty()) {
    const DispatchEvent event = processing_.front();
    processing_.pop_front();
    carryOut(event);
  }
  busy_ = false;
}

bool MainDispatchQueue::checkedPath(const DispatchEvent& event, bool board, std::string& path) {
  // Bounded, because a record filled without setText may lack the closing zero; the length is then
  // 2048 and the record is refused.
  const size_t length = strnlen(event.text, DispatchEvent::kTextSize);
  if (event.textCut || length >= DispatchEvent::kTextSize) {
    logErrorf("MainDispatchQueue - event %d dropped: the path is longer than %zu characters",
              int(event.kind), DispatchEvent::kTextSize - 1);
    return false;
  }
  // Filled before the check so that the log can show it; callers may use path only when the result
  // is true.
  path.assign(event.text, length);
  if (board ? isSafeBoardPath(path) : isSafeMediaPath(path)) return true;
  logErrorf("MainDispatchQueue - event %d dropped: refused path \"%s\" (%s)", int(event.kind),
            path.c_str(),
            board ? "a board needs an absolute path ending in .zimble without .."
                  : "a media file needs an absolute path without ..");
  return false;
}

void MainDispatchQueue::carryOut(const DispatchEvent& event) {
  const int32_t kind = event.kind;
  if (kind < 0 || kind > DispatchEvent::kHideAllWindows) {
    logError("Unknown event!");
    return;
  }
  std::string path;
  switch (kind) {
    case DispatchEvent::kLoadMedia:
    case DispatchEvent::kUnloadMedia: {
      if (!checkedPath(event, false, path)) return;
      DispatchMedia& media = media_ != nullptr ? *media_ : poolMedia();
      if (kind == DispatchEvent::kLoadMedia) {
        media.load(path);
      } else {
        media.unload(path);
      }
      return;
    }
    case DispatchEvent::kSetOffline:
      if (target_ != nullptr && target_->hasMainWindow()) {
        // Only the low byte counts: 1 and 257 mean on, 0 and 256 mean off.
        target_->setOffline((event.value & 0xff) != 0);
      }
      return;
    case DispatchEvent::kHideAllWindows:
      if (target_ != nullptr && target_->hasBoardWindow()) target_->hideAllWindows();
      return;
    default:
      break;
  }
  // Kinds 2 to 7 need the instance and its main window.
  if (target_ == nullptr || !target_->hasMainWindow()) {
    logError("No instance? or no window?");
    return;
  }
  switch (kind) {
    case DispatchEvent::kOpenBoard:
      if (checkedPath(event, true, path)) target_->openFile(path);
      return;
    case DispatchEvent::kTogglePlay:
      if (event.value == DispatchEvent::kPlayOn || event.value == DispatchEvent::kPlayOff) {
        // With kPlayOn a playing board is left alone and a stopped one is toggled; kPlayOff works
        // the other way round. Other values skip this test and toggle at once.
        if (target_->isPlaying() == (event.value == DispatchEvent::kPlayOn)) return;
        logInfo("OSC play toggle");
      }
      target_->togglePlay();
      return;
    case DispatchEvent::kImportBoard:
      if (checkedPath(event, true, path)) target_->importLayout(path);
      return;
    case DispatchEvent::kSave: {
      std::string documentPath = target_->documentPath();
      // An unsaved document is known only by this translated name, so documentPath() must give
      // exactly the same text.
      if (documentPath == untitledName()) {
        // A never-saved document takes the record's text, when it has one.
        if (event.text[0] == '\0' && !event.textCut) return;
        // A cut text also comes here, even if empty, so that its refusal is logged.
        if (!checkedPath(event, true, path)) return;
        documentPath = path;
      }
      // Empty means there is no document, and nothing is saved.
      if (!documentPath.empty()) target_->saveFile(documentPath, false);
      return;
    }
    case DispatchEvent::kSaveAs:
    case DispatchEvent::kSaveCopy:
      if (checkedPath(event, true, path)) {
        target_->saveFile(path, kind == DispatchEvent::kSaveCopy);
      }
      return;
    default:
      return;
  }
}

void installMainDispatchQueueService() {
  LaterServiceHooks hooks;
  hooks.create = [] { MainDispatchQueue::instance()->registerIdleListener(); };
  hooks.release = [] { MainDispatchQueue::destroy(); };
  installLaterService(LaterService::MainDispatchQueue, std::move(hooks));
}

}  // namespace korvane
