// The spectral modules' Reset taken by the pre-clock tick while another thread holds the
// parameter lock: the button goes off once the lock is free.

#include <gtest/gtest.h>

#include "model/parameter_lock.h"
#include "modules/audio/fft_modules.h"
#include "tests/model/support/parameter_lock_busy.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::testing {
namespace {

template <class Module>
void expectResetGoesOffWhileTheLockIsBusy(const char* name) {
  SCOPED_TRACE(name);
  Board board(44100, 256);
  Module& m = board.add<Module>();
  setBool(m, 1, true);  // Reset pressed
  onProcessingThreadWhileParameterLockBusy([&] { board.idleCycle(); });
  drainParameterChanges();  // the GUI's idle
  bool shown = true;
  m.getParameter(1)->getValue(shown);
  EXPECT_FALSE(shown) << "Reset stayed on after the tick took it";
}

TEST(SpectralModuleThreadsTest, ResetGoesOffWhileAnotherThreadHoldsTheParameterLock) {
  expectResetGoesOffWhileTheLockIsBusy<FFT>("FFT");
  expectResetGoesOffWhileTheLockIsBusy<iFFT>("iFFT");
}

}  // namespace
}  // namespace korvane::testing
