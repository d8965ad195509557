#pragma once

#include <cstdint>

#include "model/records.h"

namespace korvane {

class DSPInfo;
class SyncSourceManager;
class GuiIdleListener;
class NonGuiIdleListener;
class ClockListener;
class FFTSyncListener;

// The services a module reaches through its running instance. The board engine implements it.
class ZimbleContext {
 public:
  virtual ~ZimbleContext() = default;

  // Callable from any thread. Kinds 0 and 1 only set a flag; other kinds copy the record into
  // the instance's event queue, applied on the GUI thread. event may be null.
  virtual void pushEvent(int32_t kind, const ContextEvent* event) = 0;

  virtual void addGuiIdleListener(GuiIdleListener* listener) = 0;
  virtual void removeGuiIdleListener(GuiIdleListener* listener) = 0;
  virtual void addNonGuiIdleListener(NonGuiIdleListener* listener) = 0;
  virtual void removeNonGuiIdleListener(NonGuiIdleListener* listener) = 0;
  virtual void addFFTSyncListener(FFTSyncListener* listener) = 0;
  virtual void removeFFTSyncListener(FFTSyncListener* listener) = 0;
  virtual void addPreClockListener(ClockListener* listener) = 0;
  virtual void removePreClockListener(ClockListener* listener) = 0;
  virtual void addPostClockListener(ClockListener* listener) = 0;
  virtual void removePostClockListener(ClockListener* listener) = 0;

  virtual SyncSourceManager* getSyncSourceManager() = 0;
  virtual DSPInfo* getDSPInfo() = 0;
};

// A context that does nothing: for modules used outside a running board
// (benchmarks, tests, previews). No engine settings, no sync sources.
class NullZimbleContext : public ZimbleContext {
 public:
  void pushEvent(int32_t, const ContextEvent*) override {}
  void addGuiIdleListener(GuiIdleListener*) override {}
  void removeGuiIdleListener(GuiIdleListener*) override {}
  void addNonGuiIdleListener(NonGuiIdleListener*) override {}
  void removeNonGuiIdleListener(NonGuiIdleListener*) override {}
  void addFFTSyncListener(FFTSyncListener*) override {}
  void removeFFTSyncListener(FFTSyncListener*) override {}
  void addPreClockListener(ClockListener*) override {}
  void removePreClockListener(ClockListener*) override {}
  void addPostClockListener(ClockListener*) override {}
  void removePostClockListener(ClockListener*) override {}
  SyncSourceManager* getSyncSourceManager() override { return nullptr; }
  DSPInfo* getDSPInfo() override { return nullptr; }
};

// Holds the context pointer of a module.
class Contextual {
 public:
  virtual ~Contextual() = default;
  ZimbleContext* getContext() const { return context_; }
  void setContext(ZimbleContext* context) { context_ = context; }

 private:
  ZimbleContext* context_ = nullptr;
};

}  // namespace korvane
