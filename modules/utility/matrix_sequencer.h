#pragma once
// Matrix Sequencer: a grid of cells addressed by two audio-rate position signals (row, column,
// truncated toward zero and made non-negative). When the addressed cell changes, its "Active
// Pos" LED is lit and the cell plays: the values variant sends the cell's value scaled into
// "Min Value" ... "Max Value" with a one-sample trigger and a gate; the MIDI variant plays the
// scaled value as a note between "Min Note" and "Max Note". A disabled cell silences the output.
//
// Threads: process runs on the thread that evaluates the board; parameterChanged stores single
// atomic values (cell values and switches, the range) that processing reads at the next move.
// Lighting an LED runs the parameter setters on the processing thread, which the parameter
// system allows there (editor refreshes are try-locked).

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "model/zimble.h"

namespace korvane {

class MatrixSequencer;

// Builds the sequencer's panel (installed by the editor panels); without it the generic editor
// shows.
using MatrixSequencerEditorFactory = ContainedGUI* (*)(MatrixSequencer* module, void* parent);
void setMatrixSequencerEditorFactory(MatrixSequencerEditorFactory factory);

class MatrixSequencer : public Zimble {
 public:
  enum Variant : uint32_t { kValues = 0, kMIDI = 1 };
  static constexpr int32_t kFirstCellId = 20;
  static constexpr int32_t kCellIdStride = 10;
  enum CellParameter : int32_t { kEnable = 0, kValue = 1, kActivePos = 2 };

  explicit MatrixSequencer(unsigned rows = 4, unsigned columns = 4, unsigned variant = 0);

  uint32_t getRows() const { return rows_; }
  uint32_t getColumns() const { return columns_; }
  int32_t getFirstCellId() const { return kFirstCellId; }
  int32_t getCellIdStride() const { return kCellIdStride; }
  int32_t cellId(uint32_t row, uint32_t column, CellParameter which) const {
    return kFirstCellId + int32_t(row * columns_ + column) * kCellIdStride + which;
  }

  // False (with an error line) when the grid could not be allocated.
  bool init(ZimbleContext* context, DSPInfo* dsp) override;
  void describePorts() override;
  void initialize() override;
  void dspSettingsChanged() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void formatValue(Parameter* parameter, std::string& out) override;
  void process() override;
  void processOneValue() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;

 private:
  struct Cell {
    std::atomic<double> value{0.5};
    std::atomic<bool> enabled{true};
    // The cell's "Active Pos", kept for the processing thread, which lights it: a lookup in the
    // parameter table fails there while another thread holds the parameter lock.
    Parameter* led = nullptr;
  };
  double realParameter(int32_t id);
  double scaled(double cellValue) const;
  // Takes the position; true on a move to another cell.
  bool move(double rowPosition, double columnPosition);
  void light();
  // One sample of the values variant at a position: value, trigger, gate.
  void valuesStep(double row, double column, double& value, double& trigger, double& gate);

  const uint32_t rows_;
  const uint32_t columns_;
  const uint32_t variant_;
  std::unique_ptr<Cell[]> cells_;
  std::set<int32_t> valueIds_;
  std::atomic<double> min_{0.0};
  std::atomic<double> max_{1.0};
  // Processing thread.
  uint32_t row_ = 0;
  uint32_t column_ = 0;
  double heldValue_ = 0.0;
  double heldGate_ = 0.0;
  Parameter* lit_ = nullptr;  // the "Active Pos" lit last
  int32_t lastNote_ = -1;
};

}  // namespace korvane
