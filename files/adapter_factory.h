#pragma once
// The board files' maker of polyphonic and rate-adapter groups: boards read with an installed
// factory get real PolyphonicZimble and DSPAdapter modules (in place of modules that only keep the
// element as data) and write them back through the module interfaces the writer asks for.

#include <cstdint>

#include "engine/dsp_adapter.h"
#include "engine/poly_group.h"
#include "files/board_file_services.h"

namespace korvane {

class ZimbleInstance;

// A polyphonic group as the board writer sees it.
class BoardPolyphonicZimble : public PolyphonicZimble, public PolyphonyAdapterModule {
 public:
  using PolyphonicZimble::PolyphonicZimble;

  bool getRetrigger() const override { return PolyphonicZimble::getRetrigger(); }
  int32_t getNoteProtection() const override { return PolyphonicZimble::getNoteProtection(); }
  int32_t getStealingPriority() const override { return PolyphonicZimble::getStealingPriority(); }
  uint64_t getPolyphony() const override { return PolyphonicZimble::getPolyphony(); }
  void setRetrigger(bool on) override { PolyphonicZimble::setRetrigger(on); }
  void setNoteProtection(int32_t value) override { PolyphonicZimble::setNoteProtection(value); }
  void setStealingPriority(int32_t value) override {
    PolyphonicZimble::setStealingPriority(value);
  }
  ZimbleGroup* getFirstVoice() override { return getVoice(0); }
};

// A rate adapter as the board writer sees it.
class BoardDSPAdapter : public DSPAdapter, public RateAdapterModule {
 public:
  using DSPAdapter::DSPAdapter;

  InnerConfig getInnerConfig() const override;
  bool usesSampleRateMultiplier() const override { return DSPAdapter::usesSampleRateMultiplier(); }
  double getSampleRateMultiplier() const override { return DSPAdapter::getSampleRateMultiplier(); }
  ZimbleGroup* getInnerGroup() override { return DSPAdapter::getInnerGroup(); }
};

class BoardAdapterFactory : public AdapterFactory {
 public:
  // Refuses (null, error line) a polyphony below 1 or a context that is not an instance.
  Zimble* newPolyphonyAdapter(ZimbleContext* context, ZimbleGroup* inner,
                              int64_t polyphony) override;
  // Refuses (null, error line) a missing configuration or, when resampling, a multiplier that
  // is not finite or not above 0.
  Zimble* newRateAdapter(ZimbleContext* context, ZimbleGroup* inner, DSPInfo* config,
                         bool resample, double multiplier) override;
};

// Installs the process-wide factory (done by installBoardFileSerializer) and returns it.
AdapterFactory* installAdapterFactory();

}  // namespace korvane
