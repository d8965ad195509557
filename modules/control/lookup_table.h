#pragma once
// A circular table of N points (N = 512, 1024, 2048 or 4096) read at a fractional position with
// one of six interpolations (audio rate only). Each point is a parameter; the table can also be
// filled from the first channel of an audio file of the media pool.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "media/media_file.h"
#include "modules/control/control_value.h"

namespace korvane {

enum TableInterpolation : int32_t {
  kTableTruncation = 0,
  kTableRounding = 1,
  kTableLinear = 2,
  kTableSpline4 = 3,
  kTableHermite4 = 4,
  kTableSpline6 = 5,
};

// The value of a circular table of mask + 1 points (a power of two) at position x; an unknown
// interpolation truncates.
double interpolateTable(const double* table, uint32_t mask, int32_t interpolation, double x);
// The same for n positions.
void interpolateBlock(const double* table, uint32_t mask, int32_t interpolation, const double* in,
                      double* out, uint32_t n);

class LookupTable;

// Builds the table's own editor panel (installed by the editor panels at start-up); without it
// the table shows the generic parameter editor.
using LookupTablePanelFactory = ContainedGUI* (*)(LookupTable* module, void* parentWindow);
void setLookupTablePanelFactory(LookupTablePanelFactory factory);

class LookupTable : public ControlValueZimble, public MediaPoolUser {
 public:
  explicit LookupTable(int size = 512);
  ~LookupTable() override;

  void describePorts() override;
  void process() override;
  void processOneValue() override;
  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  int32_t getTableSize() const { return tableSize_; }
  // Point k as the table holds it.
  double point(int32_t k) const { return table_[k]; }
  int32_t interpolation() const { return interpolation_.load(std::memory_order_relaxed); }

  static constexpr const char* kNoFile = "        None";

 private:
  // Points 0 to N-1 from the parameters.
  void copyPoints();
  void refreshGuards();
  // Channel 0 of the pool's file of that short name into the table (and, when fire is set,
  // into the point parameters with their updates). False when there is no such file.
  bool fillFromFile(const std::string& name, bool fire);

  struct AlignedFree {
    void operator()(double* p) const;
  };
  std::unique_ptr<double, AlignedFree> storage_;
  double* table_ = nullptr;
  std::atomic<int32_t> interpolation_{kTableLinear};
  std::string loadedFileName_;
  Parameter* audioFileParameter_ = nullptr;
  int32_t tableSize_;
};

}  // namespace korvane
