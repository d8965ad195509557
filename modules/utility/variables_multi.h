#pragma once
// A bank of N value sliders ("Value   0" ...). The plain form sends each slider as a constant
// signal on its own output; the indexed form has one output that sends, sample by sample, the
// slider its index input chooses (truncated toward zero; outside 0 ... N - 1, 0).
//
// Threads: parameterChanged (GUI, OSC, links) stores single atomic values that processing reads
// without a lock; a change may take effect inside a block.

#include <atomic>
#include <cstdint>
#include <memory>

#include "model/zimble.h"

namespace korvane {

class VariablesMulti;

// Builds the sliders panel (installed by the editor panels); without it the generic editor
// shows.
using VariablesMultiEditorFactory = ContainedGUI* (*)(VariablesMulti* module, void* parentWindow);
void setVariablesMultiEditorFactory(VariablesMultiEditorFactory factory);

class VariablesMulti : public Zimble {
 public:
  VariablesMulti(unsigned count, bool indexed);

  uint32_t getCount() const { return count_; }
  bool isIndexed() const { return indexed_; }
  double value(uint32_t i) const { return values_[i].load(std::memory_order_relaxed); }

  void parameterChanged(int32_t id, Parameter* parameter) override;
  void describePorts() override;
  void process() override;
  void processOneValue() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

 private:
  double indexedValue(double index) const;

  const uint32_t count_;
  const bool indexed_;
  std::unique_ptr<std::atomic<double>[]> values_;
};

}  // namespace korvane
