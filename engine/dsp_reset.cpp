// New engine settings for a loaded board, in place: every module is told
// before and after the new configuration, and the instance's FFT frame clock
// and FFT are rebuilt for it.

#include "engine/clock.h"
#include "engine/device_manager.h"
#include "engine/engine_services.h"
#include "engine/zimble_instance.h"
#include "model/dsp_info.h"
#include "model/fft.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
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
  // The old method saves the board and loads it again; it needs the document,
  // so this instance always resets in place and says so.
  int useOld = DSP_useOldResetDSPDefault;
  readRegistryInt(settingsRoot, DSP_useOldResetDSP, useOld);
  if (useOld == 1) {
    logInfo("config set to use old reset DSP method");
    int alwaysDeviceRate = DSP_alwaysUseDeviceSampleRateDefault;
    readRegistryInt(settingsRoot, DSP_alwaysUseDeviceSampleRate, alwaysDeviceRate);
    if (alwaysDeviceRate == 1) {
      logInfo("but set to always use device SR, so forcing it to new method");
    } else {
      logInfo("resetStaticDSP: no document to reload from, resetting in place");
    }
  }

  DeviceManager* dm = DeviceManager::instance();
  bool wasPlaying = false;
  if (stopAudio && registered_ && dm->isPlaying(this, true)) {
    wasPlaying = true;
    logInfo("reset DSP audio stop");
    if (shell_ != nullptr && shell_->hasMainWindow()) {
      shell_->playToggle();
    } else {
      dm->playStopRequest(this, false);
    }
  }

  logInfo("preDSPInfoChanged in");
  if (rootModule_ != nullptr) rootModule_->preDSPInfoChanged();
  for (Zimble* module : detached_) module->preDSPInfoChanged();
  logInfo("preDSPInfoChanged out");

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

  logInfo("resetDSPInfo in");
  if (rootModule_ != nullptr) rootModule_->resetDSPInfo(fresh);
  for (Zimble* module : detached_) module->resetDSPInfo(fresh);
  logInfo("resetDSPInfo out");

  delete old;

  if (wasPlaying) {
    logInfo("reset DSP audio start");
    if (shell_ != nullptr && shell_->hasMainWindow()) {
      shell_->playToggle();
    } else {
      dm->playStopRequest(this, true);
    }
  }
  logInfof("ZimbleInstance::resetStaticDSP() 0x%llx out",
           static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)));
}

}  // namespace korvane
