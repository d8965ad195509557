/*
 * Turns two position signals into steps over a grid, playing a cell only when the position enters
 * a different one. The constructor lays out the cell parameters under computed ids, and
 * parameterChanged undoes that arithmetic to copy edits into atomics, which processing reads
 * instead of looking parameters up. Both variants go through move, light and scaled: the values
 * variant then holds its result until the next move, while the MIDI variant remembers the sounding
 * note so that it can end it. A failed cell allocation is carried as a null array until init
 * refuses the module.
 */
#include "modules/utility/matrix_sequencer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "model/control_types.h"
#include "model/event_rules.h"
#include "runtime/log.h"
#include "runtime/static_tables.h"
#include "runtime/text.h"

namespace korvane {

namespace {

std::atomic<MatrixSequencerEditorFactory> matrixSequencerEditor{nullptr};

constexpr uint32_t kMatrixSequencerMaxSide = 64;
constexpr int32_t kMatrixSequencerMinId = 0;
constexpr int32_t kMatrixSequencerMaxId = 1;
constexpr int32_t kMatrixSequencerNumberEntry = 4;
constexpr int32_t kMatrixSequencerKnob = 13;
constexpr int32_t kMatrixSequencerLED = 11;
constexpr double kMatrixSequencerLargest = double(std::numeric_limits<float>::max());

// A position as a row or column: truncated toward zero, made non-negative; NaN and magnitudes
// of 2^31 or more give a value no grid reaches.
uint32_t sequencerCellIndex(double position) {
  // The test is negated so that NaN, which fails every comparison, is caught too; converting such
  // a value to int32_t would be undefined. The result is above any clamped side, so move keeps its
  // old row or column.
  if (!(std::fabs(position) < 2147483648.0)) return std::numeric_limits<uint32_t>::max();
  // For example -2.7 truncates to -2 and gives 2. The bound above excludes -2^31, whose absolute
  // value does not fit an int32_t.
  return uint32_t(std::abs(int32_t(position)));
}

}  // namespace

void setMatrixSequencerEditorFactory(MatrixSequencerEditorFactory factory) {
  // Pairs with the acquire load in createContainedGUI.
  matrixSequencerEditor.store(factory, std::memory_order_release);
}

// The sides are clamped in the member initializers because the cell array, initialized after them,
// is sized from the clamped values. The nothrow allocation leaves cells_ null on failure, so each
// later use has to allow for that until init has succeeded.
MatrixSequencer::MatrixSequencer(unsigned rows, unsigned columns, unsigned variant)
    : rows_(std::clamp<uint32_t>(rows, 1, kMatrixSequencerMaxSide)),
      columns_(std::clamp<uint32_t>(columns, 1, kMatrixSequencerMaxSide)),
      variant_(variant == kMIDI ? kMIDI : kValues),
      cells_(new (std::nothrow) Cell[rows_ * columns_]) {
  setTypeId(std::string(variant_ == kMIDI ? "com.korvane.MIDIMatrixSequencer_"
                                          : "com.korvane.MatrixSequencer_") +
            uintToString(columns_));
  setTypeName("Matrix Sequencer");
  setName("Matrix Sequencer");
  setPortCounts(PortKind::Sample, 2, variant_ == kMIDI ? 0 : 3);
  setPortCounts(PortKind::MIDI, 0, variant_ == kMIDI ? 1 : 0);
  if (variant_ == kValues) setFlags(kDefaultFlags | kFlagCombined);
  const bool midi = variant_ == kMIDI;
  const double lo = midi ? 0.0 : -kMatrixSequencerLargest;
  const double hi = midi ? 127.0 : kMatrixSequencerLargest;
  const int32_t digits = midi ? 0 : 3;
  insertParameter(new Parameter(this, kMatrixSequencerMinId, midi ? "Min Note" : "Min Value", 0.0,
                                kMatrixSequencerNumberEntry, true, "", digits, lo, hi, 0.01,
                                kScalingLinear, ""));
  insertParameter(new Parameter(this, kMatrixSequencerMaxId, midi ? "Max Note" : "Max Value",
                                midi ? 127.0 : 1.0, kMatrixSequencerNumberEntry, true, "", digits,
                                lo, hi, 0.01, kScalingLinear, ""));
  // max_ starts at 1.0, which suits the values variant; this makes it agree with the 127 default
  // of "Max Note" before any parameter change arrives.
  if (midi) max_.store(127.0, std::memory_order_relaxed);
  // Without cells no cell parameters are created, since the loop body stores each LED pointer in
  // its cell.
  for (uint32_t r = 0; r < rows_ && cells_; ++r) {
    for (uint32_t c = 0; c < columns_; ++c) {
      const std::string label = "R" + uintToString(r + 1) + " C" + uintToString(c + 1);
      Parameter* on = insertParameter(new Parameter(this, cellId(r, c, kEnable), label + " Enable",
                                                    true, kControlToggle, true, kScalingLinear));
      on->setDisplayName("On");
      Parameter* value = insertParameter(new Parameter(this, cellId(r, c, kValue), label + " Value",
                                                       0.5, kMatrixSequencerKnob, true, "", 3, 0.0,
                                                       1.0, 0.01, kScalingLinear, ""));
      value->setDisplayName(label);
      // formatValue uses this set to tell cell values, which are shown scaled, from all other
      // parameters.
      valueIds_.insert(cellId(r, c, kValue));
      Parameter* led =
          insertParameter(new Parameter(this, cellId(r, c, kActivePos), label + " Active Pos",
                                        false, kMatrixSequencerLED, true, kScalingLinear));
      led->setSaveable(false);
      cells_[r * columns_ + c].led = led;
    }
  }
}

bool MatrixSequencer::init(ZimbleContext* context, DSPInfo* dsp) {
  // The constructor cannot report a failure, so the null array is turned into an error here,
  // before the base class sets anything up.
  if (!cells_) {
    logError("MatrixSequencer: no memory for a grid of " + uintToString(rows_) + " x " +
             uintToString(columns_) + " cells");
    return false;
  }
  return Zimble::init(context, dsp);
}

ContainedGUI* MatrixSequencer::createContainedGUI(void* parentWindow) {
  if (MatrixSequencerEditorFactory make = matrixSequencerEditor.load(std::memory_order_acquire))
    return make(this, parentWindow);
  return Zimble::createContainedGUI(parentWindow);
}

void MatrixSequencer::describePorts() {
  setPortName(kSideInput, 0, "Row Position");
  setPortName(kSideInput, 1, "Column Position");
  if (variant_ == kMIDI) return;
  setPortName(kSideOutput, 0, "Value");
  setPortName(kSideOutput, 1, "Event Trigger");
  setPortName(kSideOutput, 2, "Event Gate");
}

// A move sends at most a note-off and a note-on a sample: the output never grows in a block.
void MatrixSequencer::initialize() {
  if (variant_ == kMIDI) midiOutput(0).reserve(2 * size_t(getDSPInfo()->bufferSize));
}

void MatrixSequencer::dspSettingsChanged() { initialize(); }

// Gives 0.0 when the id is not in the table.
double MatrixSequencer::realParameter(int32_t id) {
  double v = 0.0;
  if (Parameter* p = getParameter(id)) p->getValue(v);
  return v;
}

// Mirrors parameters into the atomics. A cell id is split by the stride: on a 4 x 4 grid id 61
// gives (61 - 20) / 10 = 4 and remainder 1, the value of the cell at row 1, column 0. kParamAll
// rereads the range and every cell.
void MatrixSequencer::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (!cells_) return;
  if (id == kMatrixSequencerMinId || id == kParamAll)
    min_.store(realParameter(kMatrixSequencerMinId), std::memory_order_relaxed);
  if (id == kMatrixSequencerMaxId || id == kParamAll)
    max_.store(realParameter(kMatrixSequencerMaxId), std::memory_order_relaxed);
  const auto readCell = [this](uint32_t e, int32_t which) {
    const int32_t pid = kFirstCellId + int32_t(e) * kCellIdStride + which;
    if (which == kEnable) {
      bool on = true;
      if (Parameter* p = getParameter(pid)) p->getValue(on);
      cells_[e].enabled.store(on, std::memory_order_relaxed);
    } else {
      cells_[e].value.store(realParameter(pid), std::memory_order_relaxed);
    }
  };
  if (id == kParamAll) {
    for (uint32_t e = 0; e < rows_ * columns_; ++e) {
      readCell(e, kEnable);
      readCell(e, kValue);
    }
  } else if (id >= kFirstCellId) {
    const uint32_t e = uint32_t(id - kFirstCellId) / kCellIdStride;
    const int32_t which = (id - kFirstCellId) % kCellIdStride;
    // Drops ids beyond the grid and the "Active Pos" ids, which have no atomic copy.
    if (e < rows_ * columns_ && (which == kEnable || which == kValue)) readCell(e, which);
  }
}

double MatrixSequencer::scaled(double cellValue) const {
  const double lo = min_.load(std::memory_order_relaxed);
  const double hi = max_.load(std::memory_order_relaxed);
  return lo + (hi - lo) * cellValue;
}

void MatrixSequencer::formatValue(Parameter* parameter, std::string& out) {
  if (parameter == nullptr || valueIds_.count(parameter->getId()) == 0) {
    Zimble::formatValue(parameter, out);
    return;
  }
  double v = 0.0;
  parameter->getValue(v);
  if (variant_ == kValues) {
    formatDouble(out, scaled(v), false);
    return;
  }
  // Truncated as in process, so the name shown is the note played: 0.5 over 0 to 127 is 63.5 and
  // shows note 63.
  const double note = std::trunc(scaled(v));
  // The range is tested before the conversion to an index; NaN fails the test as well and gives an
  // empty text.
  out = note >= 0.0 && note < double(kNoteCount) ? noteNames[size_t(note)].data() : "";
}

// The axes are judged separately: an unreachable row keeps the old row while a valid column still
// moves. Both start at 0, so a position that begins on the first cell counts as no move.
bool MatrixSequencer::move(double rowPosition, double columnPosition) {
  const uint32_t r = sequencerCellIndex(rowPosition);
  const uint32_t c = sequencerCellIndex(columnPosition);
  const bool rowMoved = r != row_ && r < rows_;
  const bool columnMoved = c != column_ && c < columns_;
  if (rowMoved) row_ = r;
  if (columnMoved) column_ = c;
  return rowMoved || columnMoved;
}

void MatrixSequencer::light() {
  // The old LED goes out before the new one lights, so one is lit at a time. lit_ is null until
  // the first move.
  if (lit_ != nullptr) {
    setParameterBool(lit_, false);
    fireParameterUpdate(lit_, true);
  }
  lit_ = cells_[row_ * columns_ + column_].led;
  setParameterBool(lit_, true);
  fireParameterUpdate(lit_, true);
}

void MatrixSequencer::valuesStep(double row, double column, double& value, double& trigger,
                                 double& gate) {
  // Cleared for each sample and raised only on a move, which makes the trigger one sample long;
  // value and gate are held instead.
  trigger = 0.0;
  if (move(row, column)) {
    light();
    const Cell& cell = cells_[row_ * columns_ + column_];
    const bool on = cell.enabled.load(std::memory_order_relaxed);
    // The cell and the range are read only at the move, so an edit to the current cell is heard
    // when it is next entered.
    heldValue_ = on ? scaled(cell.value.load(std::memory_order_relaxed)) : 0.0;
    heldGate_ = on ? 1.0 : 0.0;
    // Entering a disabled cell gives no trigger and drops the held gate and value to 0.
    trigger = heldGate_;
  }
  value = heldValue_;
  gate = heldGate_;
}

void MatrixSequencer::process() {
  const uint32_t n = getDSPInfo()->bufferSize;
  const double* rows = sampleInput(0);
  const double* columns = sampleInput(1);
  if (variant_ == kValues) {
    double* value = sampleOutput(0);
    double* trigger = sampleOutput(1);
    double* gate = sampleOutput(2);
    for (uint32_t i = 0; i < n; ++i) valuesStep(rows[i], columns[i], value[i], trigger[i], gate[i]);
    return;
  }
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (uint32_t i = 0; i < n; ++i) {
    if (!move(rows[i], columns[i])) continue;
    // The old note ends before the new one starts at the same sample offset, so moving between
    // cells with the same note does not cut off the new note. The note-off is a note-on with
    // velocity 0.
    if (lastNote_ != -1) {
      out.push_back(MIDIEvent::make(0x90, uint8_t(lastNote_), 0, int32_t(i)));
      // Reset before the enable test, so that a disabled cell leaves no note to be ended a second
      // time at the next move.
      lastNote_ = -1;
    }
    light();
    const Cell& cell = cells_[row_ * columns_ + column_];
    if (!cell.enabled.load(std::memory_order_relaxed)) continue;
    // A range beyond the note choices (a hand-edited board) is held to valid data bytes.
    const double note = std::trunc(scaled(cell.value.load(std::memory_order_relaxed)));
    // NaN and infinities become note 0, since converting them to an integer would be undefined.
    // Keeping the limited note makes the later note-off match the note-on.
    lastNote_ = dataByte(std::isfinite(note) ? int64_t(note) : 0);
    out.push_back(MIDIEvent::make(0x90, uint8_t(lastNote_), 127, int32_t(i)));
  }
}

void MatrixSequencer::processOneValue() {
  if (variant_ != kValues) return;
  valuesStep(inputValue(0), inputValue(1), outputValue(0), outputValue(1), outputValue(2));
}

}  // namespace korvane
