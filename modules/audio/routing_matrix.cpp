/*
 * Keeps the state of a square routing matrix: which inputs feed which outputs, and what both are
 * called. Cells are integer parameters; parameterChanged() mirrors them into an atomic grid and
 * into one bit mask per input row, so readers need not look parameters up. Custom names live in
 * two maps and in module attributes, which carry them through saving and presets, and are applied
 * to the ports from there. Renames over OSC are queued as module commands that come back through
 * executeCommand(), whereas OSC cell changes set the parameter directly.
 */
#include "modules/audio/routing_matrix.h"

#include <cstdlib>
#include <cstring>

#include "model/parameter.h"
#include "model/zimble_commands.h"
#include "runtime/strings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The index follows the prefix directly, as in MATRIX_setInputName_3. The OSC names further down
// are matched against the last part of an address and take the index as an argument instead.
constexpr const char* kMatrixInputNameCommand = "MATRIX_setInputName_";
constexpr const char* kMatrixOutputNameCommand = "MATRIX_setOutputName_";
constexpr const char* kMatrixInputNameOSC = "input_name_set";
constexpr const char* kMatrixOutputNameOSC = "output_name_set";
constexpr const char* kMatrixCellOSC = "cell_set";

std::atomic<RoutingMatrixEditorFactory> gRoutingMatrixEditorFactory{nullptr};

bool startsWithMatrixCommand(const std::string& command, const char* prefix) {
  // A command shorter than the prefix simply compares unequal.
  return command.compare(0, std::strlen(prefix), prefix) == 0;
}

// The decimal number after the prefix as the standard conversion reads it (no digits: 0).
long matrixCommandIndex(const std::string& command, const char* prefix) {
  // Skips the prefix by its length alone, so the caller must have matched it first.
  return std::strtol(command.c_str() + std::strlen(prefix), nullptr, 10);
}

}  // namespace

void setRoutingMatrixEditorFactory(RoutingMatrixEditorFactory factory) {
  gRoutingMatrixEditorFactory.store(factory);
}

// A mask row takes one 64-bit word per 64 outputs, rounded up: size 64 needs one word, 65 needs
// two. The last initializer repeats that formula instead of reading rowWords_, which keeps it
// independent of the order of the members. Widening to size_t first keeps the products from
// wrapping in 32 bits.
Matrix2::Matrix2(uint32_t size, bool stereo)
    : size_(size),
      stereo_(stereo),
      grid_(new std::atomic<int32_t>[size_t{size} * size]),
      rowWords_((size + 63) / 64),
      rowMasks_(new std::atomic<uint64_t>[size_t{size} * ((size + 63) / 64)]) {
  for (uint32_t i = 0; i < size_; ++i) {
    for (uint32_t j = 0; j < size_; ++j) {
      // Cell ids must follow input * size + output, because parameterChanged() splits them that
      // way. Labels count from 1, ids from 0.
      insertParameter(new Parameter(this, cellId(i, j),
                                    " In " + uintToString(i + 1) + " Out " + uintToString(j + 1),
                                    false, 2, true, 0));
    }
  }
  initialize();
}

Matrix2::~Matrix2() = default;

void Matrix2::initialize() {
  // Clears the mirrors but not the parameters, so cells that are on show up here again once
  // parameterChanged() reports them.
  for (size_t c = 0; c < size_t{size_} * size_; ++c) grid_[c].store(0, std::memory_order_relaxed);
  for (size_t w = 0; w < size_t{size_} * rowWords_; ++w)
    rowMasks_[w].store(0, std::memory_order_relaxed);
}

void Matrix2::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  auto take = [this](int32_t cell, Parameter* p) {
    if (p == nullptr) return;
    int32_t value = 0;
    p->getValue(value);
    grid_[cell].store(value, std::memory_order_relaxed);
    // For size 100, cell 370 is input 3, output 70. With two words per row that is word 3 * 2 + 1
    // = 7, bit 6.
    const uint32_t input = static_cast<uint32_t>(cell) / size_;
    const uint32_t output = static_cast<uint32_t>(cell) % size_;
    std::atomic<uint64_t>& word = rowMasks_[input * rowWords_ + output / 64];
    const uint64_t bit = uint64_t{1} << (output % 64);
    if (value != 0) {
      // 64 outputs share a word, so a single bit is changed atomically; a separate load and store
      // could undo another thread's change to a neighbouring cell.
      word.fetch_or(bit, std::memory_order_relaxed);
    } else {
      word.fetch_and(~bit, std::memory_order_relaxed);
    }
  };
  const int32_t cells = static_cast<int32_t>(cellCount());
  if (id == kParamAll) {
    for (int32_t c = 0; c < cells; ++c) take(c, getParameter(c));
  } else if (id >= 0 && id < cells) {
    // A caller that has the parameter at hand saves the lookup; a cell whose parameter can't be
    // found keeps its mirrored state.
    take(id, parameter != nullptr ? parameter : getParameter(id));
  }
}

void Matrix2::postRequest(uint32_t bits) {
  // A full queue holds requests that wait for processing to resume: take the oldest into this
  // one and try again. A pop finds nothing only while the queue drains (the push then succeeds)
  // or while another post is still writing the oldest record, which takes a few instructions.
  while (!requests_.push(bits)) {
    uint32_t waiting = 0;
    // Merging by OR means that requests must be independent flags: none gets lost, but their order
    // and number do.
    if (requests_.pop(waiting)) bits |= waiting;
  }
  requests_.takeDropped();  // merged above, not dropped
}

// ---- names ----

void Matrix2::applyIOName(uint32_t index, bool isInput, const std::string& name) {
  const int side = isInput ? kSideInput : kSideOutput;
  if (stereo_) {
    // In stereo a name covers a pair of ports: index 3 names ports 6 and 7, with Left and Right
    // appended.
    setPortName(side, 2 * index, name + " Left");
    setPortName(side, 2 * index + 1, name + " Right");
  } else {
    setPortName(side, index, name);
  }
}

void Matrix2::setIOName(uint32_t index, bool isInput, const std::string& name) {
  if (index >= size_) return;
  (isInput ? inputNames_ : outputNames_)[index] = name;
  // The named value follows at once, so that a later rebuild of the names from the named
  // values (the first getIOName on a fresh matrix runs postLoad) keeps this name.
  setAttribute((isInput ? kInputNameKey : kOutputNameKey) + uintToString(index), name);
  applyIOName(index, isInput, name);
}

bool Matrix2::getIOName(uint32_t index, bool isInput, std::string& out) {
  // Names are restored on first use if loading has not done so yet. When the index has no custom
  // name, out is left unchanged.
  if (!namesRestored_) postLoad();
  const std::map<uint32_t, std::string>& names = isInput ? inputNames_ : outputNames_;
  auto it = names.find(index);
  if (it == names.end()) return false;
  out = it->second;
  return true;
}

void Matrix2::describePorts() {
  const uint32_t inputs = portCount(kSideInput, PortKind::Sample);
  const uint32_t outputs = portCount(kSideOutput, PortKind::Sample);
  // Counts ports, not pairs, so the first stereo input shows as Input 1 and Input 2 until it gets
  // a name.
  for (uint32_t i = 0; i < inputs; ++i) setPortName(kSideInput, i, "Input " + uintToString(i + 1));
  for (uint32_t i = 0; i < outputs; ++i)
    setPortName(kSideOutput, i, "Output " + uintToString(i + 1));
}

void Matrix2::preSave() {
  for (const auto& [index, name] : inputNames_)
    setAttribute(kInputNameKey + uintToString(index), name);
  for (const auto& [index, name] : outputNames_)
    setAttribute(kOutputNameKey + uintToString(index), name);
}

void Matrix2::postLoad() {
  Zimble::postLoad();
  // The restore runs once; recallPreset() resets the flag to have it run again.
  if (namesRestored_) return;
  inputNames_.clear();
  outputNames_.clear();
  // The default names go in before the stored ones, so a port whose name is absent from the
  // attributes does not keep the previous one.
  describePorts();
  for (uint32_t i = 0; i < size_; ++i) {
    for (bool isInput : {true, false}) {
      const std::string key = (isInput ? kInputNameKey : kOutputNameKey) + uintToString(i);
      if (!hasAttribute(key)) continue;
      const std::string name = getAttribute(key);
      (isInput ? inputNames_ : outputNames_)[i] = name;
      applyIOName(i, isInput, name);
    }
  }
  namesRestored_ = true;
}

int32_t Matrix2::updateCurrentPreset() {
  // Brings the attributes up to date with the maps before the base class updates the preset.
  preSave();
  return Zimble::updateCurrentPreset();
}

void Matrix2::recallPreset(int32_t index) {
  Zimble::recallPreset(index);
  // The base recall comes first, then the flag is dropped so that postLoad() rebuilds the names
  // from the attributes now in place. Without a context the names are still restored, but no
  // refresh is announced.
  namesRestored_ = false;
  postLoad();
  if (ZimbleContext* context = getContext()) {
    ContextEvent event(kEventModuleCommand, getUID(), kRefreshNamesCommand, "");
    context->pushEvent(kEventModuleCommand, &event);
  }
}

void Matrix2::dspSettingsChanged() {
  // Rewrites the ports with custom names from the maps; all others are left alone.
  for (const auto& [index, name] : inputNames_) applyIOName(index, true, name);
  for (const auto& [index, name] : outputNames_) applyIOName(index, false, name);
}

ContainedGUI* Matrix2::createContainedGUI(void* parentWindow) {
  // Loaded once, so the pointer tested is the one that gets called.
  RoutingMatrixEditorFactory factory = gRoutingMatrixEditorFactory.load();
  if (factory == nullptr) return Zimble::createContainedGUI(parentWindow);
  return factory(this, parentWindow);
}

// ---- commands ----

bool Matrix2::executeCommand(const std::string& command, const std::string& argument) {
  // The base class sees every command first, yet its answer counts only if neither prefix matches.
  const bool handled = Zimble::executeCommand(command, argument);
  for (bool isInput : {true, false}) {
    const char* prefix = isInput ? kMatrixInputNameCommand : kMatrixOutputNameCommand;
    if (!startsWithMatrixCommand(command, prefix)) continue;
    const long index = matrixCommandIndex(command, prefix);
    if (index >= 0 && static_cast<unsigned long>(index) < size_) {
      setIOName(static_cast<uint32_t>(index), isInput, argument);
    }
    // A matching prefix counts as handled even when the index is out of range and nothing was
    // renamed.
    return true;
  }
  return handled;
}

void Matrix2::listOSCCommands(std::vector<std::string>& out) {
  Zimble::listOSCCommands(out);
  out.push_back(kMatrixInputNameOSC);
  out.push_back(kMatrixOutputNameOSC);
  out.push_back(kMatrixCellOSC);
}

bool Matrix2::getOSCCommandHelp(const std::string& name, std::string& out) {
  // Base commands take precedence, and false means that neither knows the name.
  if (Zimble::getOSCCommandHelp(name, out)) return true;
  if (name == kMatrixInputNameOSC) {
    out = "Set the name for an input:\n input number: [int] name: [string]";
  } else if (name == kMatrixOutputNameOSC) {
    out = "Set the name for an output:\n output number: [int] name: [string]";
  } else if (name == kMatrixCellOSC) {
    out =
        "Set a cell on/off:\n input number 0-based: [int] output number 0-based: [int] state: "
        "[int]";
  } else {
    return false;
  }
  return true;
}

void Matrix2::executeOSCCommand(const std::string& address,
                                const std::vector<OSCCommandArgument>& arguments) {
  std::vector<std::string> parts;
  splitString(address, "/", parts);
  // The last part alone selects the command, so whatever path precedes cell_set is irrelevant.
  const std::string name = parts.empty() ? std::string() : parts.back();
  const bool inputName = name == kMatrixInputNameOSC;
  const bool outputName = name == kMatrixOutputNameOSC;
  // The sign is tested before the cast, as a negative number would otherwise turn into a huge
  // unsigned one.
  auto indexOk = [this](const OSCCommandArgument& a) {
    return a.kind == OSCCommandArgument::kInt && a.intValue >= 0 &&
           static_cast<uint32_t>(a.intValue) < size_;
  };
  if (inputName || outputName) {
    if (arguments.size() != 2 || !indexOk(arguments[0]) ||
        arguments[1].kind != OSCCommandArgument::kString) {
      // Malformed arguments end the call silently and are not offered to the base class.
      return;
    }
    ZimbleContext* context = getContext();
    if (context == nullptr) return;
    // Builds the same text that executeCommand() parses: input 3 becomes the input prefix followed
    // by 3, with the new name as argument. The refresh is pushed second, so that it follows the
    // rename in the queue.
    ContextEvent rename(kEventModuleCommand, getUID(),
                        (inputName ? kMatrixInputNameCommand : kMatrixOutputNameCommand) +
                            intToString(arguments[0].intValue),
                        arguments[1].stringValue);
    context->pushEvent(kEventModuleCommand, &rename);
    ContextEvent refresh(kEventModuleCommand, getUID(), kRefreshNamesCommand, "");
    context->pushEvent(kEventModuleCommand, &refresh);
    return;
  }
  if (name == kMatrixCellOSC) {
    if (arguments.size() != 3 || !indexOk(arguments[0]) || !indexOk(arguments[1]) ||
        arguments[2].kind != OSCCommandArgument::kInt) {
      return;
    }
    Parameter* cell = getParameter(cellId(static_cast<uint32_t>(arguments[0].intValue),
                                          static_cast<uint32_t>(arguments[1].intValue)));
    if (cell == nullptr) return;
    // Any state other than 0 is stored as 1. Arguments 2, 5, 1 switch on the cell labelled In 3
    // Out 6, and the update is then fired so that links and listeners follow.
    setParameterInt(cell, arguments[2].intValue != 0 ? 1 : 0);
    fireParameterUpdate(cell, true);
    return;
  }
  Zimble::executeOSCCommand(address, arguments);
}

}  // namespace korvane
