// The instance's GUI-thread event queue: pushEvent from any thread, OnIdle on
// the GUI thread.

#include <algorithm>
#include <string>
#include <vector>

#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/parameter_lock.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

bool isKnownKind(int32_t kind) { return kind >= 0 && kind <= 22 && kind != 10 && kind != 21; }

}  // namespace

void ZimbleInstance::queueEvent(const ContextEvent& event) {
  if (eventLock_ == nullptr) return;  // before init: nothing applies queued events
  MutexLocker lock(*eventLock_);
  sharedQueue_.push_back(event);
}

size_t ZimbleInstance::queuedEventCount() {
  if (eventLock_ == nullptr) return 0;
  MutexLocker lock(*eventLock_);
  return sharedQueue_.size();
}

// On the GUI thread the play state is read under the play/stop lock. Other
// threads read the flag alone: a cycle that posts a stop or start while the
// GUI thread holds that lock to stop its driver would otherwise wait for a
// stop that waits for the cycle. The state is tested again when applied.
void ZimbleInstance::markSaved() {
  editedOutsideHistory_.store(0);
  if (editor_ != nullptr) editor_->markSavePoint();
  modifiedFlag.store(0);
}

void ZimbleInstance::markEdited() {
  editedOutsideHistory_.store(1);
  modifiedFlag.store(1);
}

ZimbleInstance::ChangedMarks ZimbleInstance::changedMarks() const {
  ChangedMarks marks;
  marks.modified = modifiedFlag.load();
  marks.editedOutside = editedOutsideHistory_.load();
  if (editor_ != nullptr) marks.savePoint = editor_->getSavePoint();
  return marks;
}

void ZimbleInstance::restoreChangedMarks(const ChangedMarks& marks) {
  editedOutsideHistory_.store(marks.editedOutside);
  if (editor_ != nullptr) editor_->setSavePoint(marks.savePoint);
  modifiedFlag.store(marks.modified);
}

void ZimbleInstance::beginHistoryStep() { ++historySteps_; }

void ZimbleInstance::endHistoryStep(bool recorded, bool atSavePoint) {
  if (historySteps_ > 0) --historySteps_;
  if (historySteps_ > 0) return;
  if (historyStepEdited_ && !recorded) editedOutsideHistory_.store(1);
  historyStepEdited_ = false;
  modifiedFlag.store(editedOutsideHistory() || !atSavePoint ? 1 : 0);
}

bool ZimbleInstance::isPlayingLocked() {
  if (!registered_) return false;
  return DeviceManager::instance()->isPlaying(this, isGuiThread());
}

void ZimbleInstance::pushEvent(int32_t kind, const ContextEvent* event) {
  switch (kind) {
    case Dirty_Board:
      repaintFlag.store(1);
      return;
    case Dirty_Document:
      if (isGuiThread() && historySteps_ > 0) {
        historyStepEdited_ = true;
        modifiedFlag.store(1);
      } else {
        markEdited();
      }
      return;
    case Audio_Crash:
      queueEvent(ContextEvent(Audio_Crash));
      return;
    case Stop_Request:
      if (!isPlayingLocked()) return;
      if (isGuiThread()) {
        stopStep();
      } else {
        queueEvent(ContextEvent(Stop_Request));
      }
      return;
    case Start_Request:
      if (isPlayingLocked()) return;
      if (isGuiThread()) {
        startStep();
      } else {
        queueEvent(ContextEvent(Start_Request));
      }
      return;
    default:
      break;
  }
  if (event == nullptr && (!isKnownKind(kind) || kind == DSP_Change)) {
    logError("bad event:UNKNOWN");
    return;
  }
  if (!isKnownKind(kind) || kind == DSP_Change) {
    logInfo("ZimbleInstance::pushEvent() id UNKNOWN");
    queueEvent(*event);
    return;
  }
  // A known kind that reads a record: without one it has nothing to apply.
  ContextEvent empty(kind);
  const ContextEvent& record = event ? *event : empty;
  if (kind == Modal_Popup) {
    if (isGuiThread()) {
      popupStep(record);
    } else {
      logInfo("ZimbleInstance::pushEvent() id: Modal_Popup");
      queueEvent(record);
    }
    return;
  }
  if (kind == Leave_Group) {
    if (isGuiThread()) {
      leaveGroupNow();
    } else {
      queueEvent(record);
    }
    return;
  }
  if (isGuiThread()) {
    applyNow(kind, record);
  } else {
    queueEvent(record);
  }
}

void ZimbleInstance::stopStep() {
  if (shell_ != nullptr && shell_->hasMainWindow()) {
    if (isPlayingLocked()) shell_->playToggle();
    return;
  }
  if (registered_) DeviceManager::instance()->playStopRequest(this, false);
}

void ZimbleInstance::startStep() {
  if (shell_ != nullptr && shell_->hasMainWindow()) {
    if (!isPlayingLocked()) shell_->playToggle();
    return;
  }
  if (registered_) DeviceManager::instance()->playStopRequest(this, true);
}

void ZimbleInstance::popupStep(const ContextEvent& event) {
  logError(event.text);
  if (shell_ != nullptr) shell_->showErrorMessage(event.text);
}

void ZimbleInstance::leaveGroupNow() {
  if (editor_ == nullptr || !editor_->hasBoardWindow() || isLoading()) return;
  ZimbleGroup* target = nullptr;
  const std::string previous = editor_->previousGroupUID();
  if (!previous.empty() && groups_ != nullptr) {
    target = groups_->asGroup(Zimble::findByUID(previous));
  }
  if (target == nullptr) target = mainGroup_;
  editor_->changeGroup(editor_->shownGroup(), target);
}

// The kinds applied the same way by pushEvent on the GUI thread and by OnIdle.
void ZimbleInstance::applyNow(int32_t kind, const ContextEvent& event) {
  switch (kind) {
    case Media_Load:
      if (services_ != nullptr) services_->loadMedia(event.text);
      return;
    case Open_UI:
      if (Zimble* module = Zimble::findByUID(event.uid)) {
        module->openGUI(shell_ ? shell_->mainWindowHandle() : nullptr);
      }
      return;
    case Hide_UI:
      if (Zimble* module = Zimble::findByUID(event.uid)) module->hideGUI();
      return;
    case Rename:
      if (Zimble* module = Zimble::findByUID(event.uid)) {
        // The user's rename is a step of the undo history when the board editor takes it.
        if (event.spare == 2 && editor_ != nullptr && editor_->renameModule(module, event.text))
          return;
        // An edit never takes a name another member of the group has; a reading shows as it
        // is, and a name given again (a board's device taking its saved name) stays as it was.
        std::string name = event.text;
        ZimbleGroup* parent = module->getGroup();
        if (event.spare == 0 && parent != nullptr && name != module->getName())
          name = parent->freeMemberName(name, module);
        module->setName(name);
        if (editor_ != nullptr && editor_->hasBoardWindow() &&
            editor_->shownGroup() == module->getGroup()) {
          pushEvent(Dirty_Board, nullptr);
        }
        if (event.spare != 1) pushEvent(Dirty_Document, nullptr);  // 1: a shown reading
      }
      return;
    case Replace:
      if (Zimble* module = Zimble::findByUID(event.uid)) {
        if (editor_ != nullptr) editor_->replaceModule(module->getGroup(), module, event.text);
      }
      return;
    case Command:
      if (Zimble* module = Zimble::findByUID(event.uid)) {
        module->executeCommand(event.name, event.value);
      }
      return;
    case IO_Changed:
      if (Zimble* module = Zimble::findByUID(event.uid)) {
        // The rebuild takes the module's cables off and puts them back: when each comes back
        // to the same ports the file holds nothing new, and the board is no more changed than
        // it was.
        ZimbleGroup* group = module->getGroup();
        std::vector<ZimbleLink> before, after;
        if (group != nullptr) group->getLinksOf(module->getUID(), before);
        const ChangedMarks marks = changedMarks();
        if (editor_ != nullptr && editor_->hasBoardWindow()) {
          editor_->rebuildModuleLinks(module);
        } else if (services_ != nullptr) {
          services_->relinkAfterIOChange(module);
        }
        if (group != nullptr) group->getLinksOf(module->getUID(), after);
        const auto same = [](std::vector<ZimbleLink> a, std::vector<ZimbleLink> b) {
          if (a.size() != b.size()) return false;
          for (const ZimbleLink& link : a) {
            const auto at = std::find(b.begin(), b.end(), link);
            if (at == b.end()) return false;
            b.erase(at);
          }
          return true;
        };
        if (same(before, after)) restoreChangedMarks(marks);
      }
      return;
    case Enter_Group: {
      if (editor_ == nullptr || !editor_->hasBoardWindow() || groups_ == nullptr) return;
      ZimbleGroup* group = groups_->asGroup(Zimble::findByUID(event.uid));
      if (group != nullptr && !groups_->isReadOnly(group)) {
        editor_->changeGroup(editor_->shownGroup(), group);
      }
      return;
    }
    case Config_Changed:
      if (rootModule_ != nullptr) rootModule_->configChanged(event.name);
      return;
    case MIDI_Device_Added:
      if (services_ != nullptr) services_->addMIDIDevice(event.deviceKey);
      return;
    case MIDI_Device_Removed:
      if (services_ != nullptr) services_->removeMIDIDevice(event.deviceKey);
      return;
    case MIDI_Device_Renamed:
      if (services_ != nullptr) services_->renameMIDIDevice(event.deviceKey, event.deviceName);
      return;
    case Error_Log:
      logError(event.name);
      return;
    default:
      return;
  }
}

void ZimbleInstance::applyEvent(const ContextEvent& event) {
  switch (event.kind) {
    case Dirty_Board:
    case Dirty_Document:
      logError("this event (Dirty) shouldn't get here");
      return;
    case Audio_Crash:
      logError("OnIdle: Got Audio Thread crash flag, stopping audio!!");
      stopStep();
      if (shell_ != nullptr) {
        shell_->showCrashMessage(
            "Audio thread processing error!",
            "We strongly encourage you to save your work now and restart Zimble.");
      }
      logInfo("OnIdle: user has dismissed crash dialog");
      return;
    case Stop_Request:
      if (isPlayingLocked()) {
        logInfo("OnIdle: stop request apply in");
        stopStep();
        logInfo("OnIdle: stop request apply out");
      }
      return;
    case DSP_Change:
      logInfo("OnIdle: DSP change request apply in");
      resetStaticDSP(event.sampleRate, event.blockSize, 0, 0, -1, true);
      logInfo("OnIdle: DSP change request apply out");
      return;
    case Modal_Popup:
      popupStep(event);
      return;
    case Leave_Group:
      if (editor_ != nullptr && editor_->hasBoardWindow()) {
        editor_->changeGroup(editor_->shownGroup(), mainGroup_);
      }
      return;
    case Start_Request:
      if (!isPlayingLocked()) {
        logInfo("OnIdle: start request apply in");
        startStep();
        logInfo("OnIdle: start request apply out");
      }
      return;
    default:
      if (isKnownKind(event.kind)) {
        applyNow(event.kind, event);
      } else {
        logError("Unknown event! ");
      }
      return;
  }
}

void ZimbleInstance::OnIdle(double elapsedMs) {
  (void)elapsedMs;
  if (inIdle_) return;
  inIdle_ = true;
  // What processing threads handed off and no cycle has replayed yet (a stopped board, a busy
  // lock), and the lines they could not log.
  drainParameterChanges();
  if (eventLock_ != nullptr) {
    MutexLocker lock(*eventLock_);
    while (!sharedQueue_.empty()) {
      privateQueue_.push_back(sharedQueue_.front());
      sharedQueue_.pop_front();
    }
  }
  while (!privateQueue_.empty()) {
    const ContextEvent event = privateQueue_.front();
    privateQueue_.pop_front();
    applyEvent(event);
  }
  inIdle_ = false;
}

}  // namespace korvane
