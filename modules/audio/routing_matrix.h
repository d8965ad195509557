#pragma once
// The base of the square routing matrices: N inputs, N outputs and an N x N grid of on/off
// cells. The cell of input i and output j routes input i to output j and is the boolean
// parameter i * N + j (" In i+1 Out j+1"): ids run row by row, all outputs of the first input
// first. In an 8 x 8 matrix the cell of input 2 and output 3 (counting from 1) is id 10. The
// matrix editor panel follows the same numbering.
//
// User names of inputs and outputs are shown as port names (a stereo name covers ports 2i and
// 2i + 1, with " Left" and " Right") and saved as named values "InputIOName" / "OutputIOName"
// followed by the 0-based index. The base answers the OSC commands "input_name_set",
// "output_name_set" and "cell_set" and the named commands "MATRIX_setInputName_<n>" and
// "MATRIX_setOutputName_<n>".
//
// Threads: cells are set from any thread (GUI, OSC, links and MIDI on the processing thread);
// each change stores one atomic grid word that the processing thread reads at its next block.
// Names and ports change on the GUI thread only (OSC renames travel as context events 12).
// Changes that must not overlap a block (emptying per-cell state, clearing outputs) are posted
// as request bits through a hand-off queue that the processing thread empties at the start of
// its next block. The bits of one request mean the same however often they are posted, so when
// the queue is full (processing stopped) a post merges the oldest waiting record into its own
// instead of being refused: no request is lost.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/handoff.h"
#include "model/zimble.h"

namespace korvane {

class Matrix2;

// Builds the matrix editor panel (installed by the editors subsystem); without it the generic
// editor is used.
using RoutingMatrixEditorFactory = ContainedGUI* (*)(Matrix2* matrix, void* parentWindow);
void setRoutingMatrixEditorFactory(RoutingMatrixEditorFactory factory);

class Matrix2 : public Zimble {
 public:
  static constexpr const char* kInputNameKey = "InputIOName";
  static constexpr const char* kOutputNameKey = "OutputIOName";
  static constexpr const char* kRefreshNamesCommand = "UI_CONTAINED_MATRIXGUI_IONames_Refresh";

  Matrix2(uint32_t size, bool stereo);
  ~Matrix2() override;

  virtual uint32_t matrixSize() const { return size_; }
  uint32_t cellCount() const { return size_ * size_; }
  bool isStereo() const { return stereo_; }
  int32_t cellId(uint32_t input, uint32_t output) const {
    return static_cast<int32_t>(input * size_ + output);
  }
  // The grid word of a cell as the processing thread reads it.
  bool cellOn(uint32_t input, uint32_t output) const {
    return grid_[input * size_ + output].load(std::memory_order_relaxed) != 0;
  }

  // Word w of input's on-cells as bits (output 64 w + b is bit b), for walking the cells that
  // are on without reading every grid word.
  uint32_t rowWords() const { return rowWords_; }
  uint64_t rowMask(uint32_t input, uint32_t word) const {
    return rowMasks_[input * rowWords_ + word].load(std::memory_order_relaxed);
  }

  // Editor operations (GUI thread). An index outside 0 ... N - 1 is ignored (false).
  void setIOName(uint32_t index, bool isInput, const std::string& name);
  bool getIOName(uint32_t index, bool isInput, std::string& out);

  void initialize() override;
  void parameterChanged(int32_t id, Parameter* parameter) override;
  void preSave() override;
  void postLoad() override;
  int32_t updateCurrentPreset() override;
  void recallPreset(int32_t index) override;
  void dspSettingsChanged() override;
  void describePorts() override;
  ContainedGUI* createContainedGUI(void* parentWindow) override;
  bool executeCommand(const std::string& command, const std::string& argument) override;
  void listOSCCommands(std::vector<std::string>& out) override;
  bool getOSCCommandHelp(const std::string& name, std::string& out) override;
  void executeOSCCommand(const std::string& address,
                         const std::vector<OSCCommandArgument>& arguments) override;

 protected:
  // Any thread: asks the processing thread for the work of the given bits.
  void postRequest(uint32_t bits);
  // Processing thread, at the start of a block: the bits posted since the last call.
  uint32_t takeRequests() {
    uint32_t bits = 0;
    uint32_t record = 0;
    while (requests_.pop(record)) bits |= record;
    return bits;
  }
  // The port(s) that carry the name of index on one side.
  void applyIOName(uint32_t index, bool isInput, const std::string& name);

 private:
  const uint32_t size_;
  const bool stereo_;
  std::unique_ptr<std::atomic<int32_t>[]> grid_;
  const uint32_t rowWords_;
  std::unique_ptr<std::atomic<uint64_t>[]> rowMasks_;
  std::map<uint32_t, std::string> inputNames_;
  std::map<uint32_t, std::string> outputNames_;
  bool namesRestored_ = false;
  HandOffQueue<uint32_t, 16> requests_;
};

}  // namespace korvane
