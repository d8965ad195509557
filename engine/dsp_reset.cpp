// New engine settings for a loaded board. In place, every module is told
// before and after the new configuration; the old method saves the board to
// a private temporary file and loads it again under the new settings. Either
// way the instance's FFT frame clock and FFT are rebuilt.

#include "engine/clock.h"
#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/fft.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

void ZimbleInstance::resetStaticDSP(int sampleRate, int blockSize, int fftSize, int fftOverlap,
                                    int higherPrecision, bool stopAudio) {
  logInfof("ZimbleInstance::resetStaticDSP() 0x%llx in",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  if (dspInfo_ == nullptr || clock_ == nullptr) {
    logError("ZimbleInstance::resetStaticDSP() before init");
    return;
  }
  bool reload = false;
  int useOld = DSP_useOldResetDSPDefault;
  readRegistryInt(settingsRoot, DSP_useOldResetDSP, useOld);
  if (useOld == 1) {
    logInfo("config set to use old reset DSP method");
    int alwaysDeviceRate = DSP_alwaysUseDeviceSampleRateDefault;
    readRegistryInt(settingsRoot, DSP_alwaysUseDeviceSampleRate, alwaysDeviceRate);
    if (alwaysDeviceRate == 1) {
      logInfo("but set to always use device SR, so forcing it to new method");
    } else if (document_ == nullptr || document_->getMainGroup() == nullptr ||
               document_->getMainGroup() != mainGroup_) {
      // Only a board the document holds can be saved and loaded again.
      logInfo("resetStaticDSP: no document to reload from, resetting in place");
    } else {
      reload = true;
    }
  }

  DeviceManager* dm = DeviceManager::instance();
  auto playStop = [&](bool play) {
    logInfo(play ? "reset DSP audio start" : "reset DSP audio stop");
    if (shell_ != nullptr && shell_->hasMainWindow()) {
      shell_->playToggle();
    } else {
      dm->playStopRequest(this, play);
    }
  };
  auto logOut = [this] {
    logInfof("ZimbleInstance::resetStaticDSP() 0x%llx out",
             static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
  };
  const bool wasPlaying = stopAudio && registered_ && dm->isPlaying(this, true);
  if (wasPlaying) playStop(false);

  std::string layoutPath;
  std::string formerPath;
  const ChangedMarks wasChanged = changedMarks();
  if (reload) {
    // The board goes to a temporary file first; when that fails the reset is abandoned and the
    // board stays as it is, since reloading would replace it by an empty one. The file's name is
    // this reset's own: other instances of the same user share the temporary folder and may
    // reset at the same moment (a server's rate change reaches them all), and a shared name
    // would let one load the other's board.
    const std::string temp = getTempDirectory();
    if (!temp.empty()) makeTempFileName(layoutPath, temp, "resetDSP", ".zimble");
    formerPath = document_->getFilePath();
    WindowRect rect;
    const bool withRect = document_->getEnvironment()->getMainWindowRect(rect);
    if (layoutPath.empty() ||
        !document_->save(layoutPath, withRect ? &rect : nullptr, false, false, false, true)) {
      logError("resetStaticDSP: the board could not be saved to " + layoutPath +
               ", the engine settings stay as they were");
      if (!layoutPath.empty()) fileDelete(layoutPath);
      if (wasPlaying) playStop(true);
      logOut();
      return;
    }
    // Modules kept for undo are not on the saved board: they are told like in place.
    for (Zimble* module : detached_) module->preDSPInfoChanged();
  } else {
    logInfo("preDSPInfoChanged in");
    if (rootModule_ != nullptr) rootModule_->preDSPInfoChanged();
    for (Zimble* module : detached_) module->preDSPInfoChanged();
    logInfo("preDSPInfoChanged out");
  }

  if (blockSize == 0) blockSize = int(dspInfo_->bufferSize);
  if (fftSize == 0) fftSize = int(dspInfo_->fftSize);
  if (fftOverlap == 0) fftOverlap = int(dspInfo_->fftOverlap);
  if (higherPrecision == -1) higherPrecision = dspInfo_->fftHigherPrecision;

  // The old settings stay alive until every module has the new ones.
  DSPInfo* old = dspInfo_;
  auto* fresh = new DSPInfo(sampleRate, uint32_t(blockSize < 0 ? 0 : blockSize), fftSize,
                            uint32_t(fftOverlap < 0 ? 0 : fftOverlap), higherPrecision, false);
  fresh->offline.store(offline_.load() ? 1 : 0);
  dspInfo_ = fresh;

  clock_->removePostClockListener(fftSync_);
  delete fftSync_;
  if (registered_) dm->resetCycleStamp(this);
  fftSync_ =
      new FFTSync(int32_t(fresh->fftSize), int32_t(fresh->fftOverlap), int32_t(fresh->bufferSize));
  clock_->addPostClockListener(fftSync_);
  delete fft_;
  fft_ = new FFTReal(int32_t(fresh->fftSize));
  if (services_ != nullptr) {
    services_->setReWireAudioInfo(int(fresh->sampleRateInt), int(fresh->bufferSize));
  }

  if (reload) {
    // Every module of the board is replaced by one built under the new settings; the old
    // settings stay alive until the old board is gone.
    if (!document_->open(layoutPath, formerPath.c_str())) {
      logError("resetStaticDSP, on open:" + layoutPath + " failure!");
    }
    for (Zimble* module : detached_) module->resetDSPInfo(fresh);
    // Reloading is no save by the user: unsaved edits stay marked as such.
    restoreChangedMarks(wasChanged);
  } else {
    logInfo("resetDSPInfo in");
    if (rootModule_ != nullptr) rootModule_->resetDSPInfo(fresh);
    for (Zimble* module : detached_) module->resetDSPInfo(fresh);
    logInfo("resetDSPInfo out");
  }

  delete old;

  if (wasPlaying) playStop(true);
  if (reload) fileDelete(layoutPath);
  logOut();
}

}  // namespace korvane
