/*
 * Routes blocks of MIDI events through a grid of on/off cells and ends held notes and pedals when
 * a cell goes off. Setter-side code stores the two options in atomics and posts request bits;
 * process() applies those bits, adopts new pool entries, then walks input by input. Each cell's
 * state is compared with previous_, so a switch-off is seen once, as an edge between two blocks.
 * Until initialize() has run, process() does nothing.
 */
#include "modules/audio/midi_matrix.h"

#include <algorithm>

#include "model/parameter.h"
#include "runtime/text.h"

namespace korvane {

namespace {

constexpr uint32_t kMIDIMatrixForgetNotes = 1;
constexpr uint32_t kMIDIMatrixClearPedals = 2;
constexpr uint32_t kMIDIMatrixSyncPrevious = 4;
constexpr uint32_t kMIDIMatrixMaxSize = 64;  // one output bit per held-note entry

bool isSustainPedal(const MIDIEvent& e) {
  return (e.status & 0xF0) == 0xB0 && (e.data1 & 0x7F) == 64;
}

}  // namespace

// ---------------------------------------------------------------- held-note owners

MIDIMatrixNoteOwners::MIDIMatrixNoteOwners(uint32_t inputs)
    : HeldNotePool(inputs, {.initial = size_t{32} * inputs,
                            .chunk = size_t{8} * inputs,
                            .lowWater = size_t{4} * inputs + 1,
                            .maxChunks = 63}) {}

// Bits are per output, so a note may end on one output and stay held on another: a note-on with
// outputs 0b101 followed by a note-off with 0b001 leaves output 2 still to be closed.
void MIDIMatrixNoteOwners::track(uint32_t input, const MIDIEvent& event, uint64_t outputs) {
  const uint8_t kind = event.status & 0xF0;
  const bool noteOn = kind == 0x90 && (event.data2 & 0x7F) > 0;
  const bool noteOff = kind == 0x80 || (kind == 0x90 && (event.data2 & 0x7F) == 0);
  if ((!noteOn && !noteOff) || outputs == 0) return;
  const uint8_t channel = event.status & 0x0F;
  const uint8_t note = event.data1 & 0x7F;
  if (noteOn) {
    bool added = false;
    // A null entry means none could be had; the note is still forwarded but cannot be closed
    // later.
    if (Entry* e = findOrAdd(input, channel, note, event.tag, added)) e->value |= outputs;
  } else {
    clearBits(input, channel, note, event.tag, outputs);
  }
}

void MIDIMatrixNoteOwners::close(uint32_t input, uint32_t output, std::vector<MIDIEvent>& out,
                                 int32_t offset) {
  closeBit(input, uint64_t{1} << output, [&](const Entry& e) {
    MIDIEvent off{};
    off.status = static_cast<uint8_t>(0x90 | e.channel);
    off.data1 = e.note;
    off.offset = offset;
    off.tag = e.tag;
    out.push_back(off);
  });
}

std::vector<MIDIMatrixNoteOwners::HeldNote> MIDIMatrixNoteOwners::heldNotes(uint32_t input,
                                                                            uint32_t output) const {
  std::vector<HeldNote> notes;
  for (const Entry* e = first(input); e != nullptr; e = e->next) {
    if (e->value & (uint64_t{1} << output)) notes.push_back({e->channel, e->note, e->tag});
  }
  return notes;
}

// ---------------------------------------------------------------- matrices

MIDIMatrixCore::MIDIMatrixCore(uint32_t size, bool sized) : Matrix2(size, false), sized_(sized) {
  setPortCounts(PortKind::MIDI, size, size);
  setTypeName("MIDI Matrix");
  const int32_t cells = static_cast<int32_t>(cellCount());
  // The options follow the cells: an 8 x 8 matrix has cells 0 to 63, so these are parameters 64
  // and 65.
  insertParameter(new Parameter(this, cells, "Close MIDI Notes", false, 2, true, 0));
  insertParameter(new Parameter(this, cells + 1, "Close Sustain Pedal", false, 2, true, 0));
}

MIDIMatrix::MIDIMatrix() : MIDIMatrixCore(8, false) { setTypeId("com.korvane.MIDIMatrix"); }

// Clamping happens on the signed value, so -1 becomes 1 instead of a huge unsigned size. The upper
// bound keeps every shift of uint64_t{1} by an output index below 64.
MIDIMatrix2::MIDIMatrix2(int size)
    : MIDIMatrixCore(static_cast<uint32_t>(std::clamp<int>(size, 1, kMIDIMatrixMaxSize)), true) {
  setTypeId("com.korvane.MIDIMatrix2_" + uintToString(matrixSize()));
}

MIDIMatrixCore::~MIDIMatrixCore() = default;

void MIDIMatrixCore::initialize() {
  Matrix2::initialize();
  const uint32_t n = matrixSize();
  // owners_ is assigned last and is what process() tests, so the two arrays exist whenever it
  // does. A repeated call only posts requests, because the processing thread owns the contents.
  if (!owners_) {
    previous_.reset(new uint8_t[n * n]());
    pedalMasks_.reset(new uint16_t[n * n]());
    owners_ = std::make_unique<MIDIMatrixNoteOwners>(n);
  } else {
    postRequest(kMIDIMatrixForgetNotes | kMIDIMatrixClearPedals);
  }
  idle_.attach(getContext());
}

void MIDIMatrixCore::parameterChanged(int32_t id, Parameter* parameter) {
  Matrix2::parameterChanged(id, parameter);
  const int32_t notesId = static_cast<int32_t>(cellCount());
  auto read = [this](int32_t which, Parameter* given) {
    Parameter* p = given != nullptr ? given : getParameter(which);
    bool on = false;
    if (p != nullptr) p->getValue(on);
    return on;
  };
  if (id == kParamAll) {
    closeNotes_.store(read(notesId, nullptr), std::memory_order_relaxed);
    closePedal_.store(read(notesId + 1, nullptr), std::memory_order_relaxed);
    // Brings previous_ level with the new cell states before the next comparison, so cells
    // switched off by a change of all parameters don't count as edges and send no closing events.
    postRequest(kMIDIMatrixSyncPrevious);
  } else if (id == notesId) {
    const bool on = read(notesId, parameter);
    closeNotes_.store(on, std::memory_order_relaxed);
    // While the option is off, note-offs aren't tracked, so entries kept from before could name
    // notes that have long ended.
    if (!on) postRequest(kMIDIMatrixForgetNotes);
  } else if (id == notesId + 1) {
    const bool on = read(notesId + 1, parameter);
    closePedal_.store(on, std::memory_order_relaxed);
    if (!on) postRequest(kMIDIMatrixClearPedals);
  }
}

void MIDIMatrixCore::applyRequests() {
  const uint32_t requests = takeRequests();
  const uint32_t cells = cellCount();
  if (requests & kMIDIMatrixForgetNotes) owners_->clearAll();
  if (requests & kMIDIMatrixClearPedals) std::fill(pedalMasks_.get(), pedalMasks_.get() + cells, 0);
  if (requests & kMIDIMatrixSyncPrevious) {
    const uint32_t n = matrixSize();
    for (uint32_t i = 0; i < n; ++i) {
      for (uint32_t k = 0; k < n; ++k) previous_[cellId(i, k)] = cellOn(i, k) ? 1 : 0;
    }
  }
}

void MIDIMatrixCore::process() {
  if (!owners_) return;
  applyRequests();
  owners_->adoptChunks();
  const uint32_t n = matrixSize();
  const bool notes = closeNotes_.load(std::memory_order_relaxed);
  const bool pedal = closePedal_.load(std::memory_order_relaxed);
  // The sized kind also follows the pedals while it closes notes.
  const bool trackPedals = pedal || (sized_ && notes);
  for (uint32_t i = 0; i < n; ++i) {
    const std::vector<MIDIEvent>& in = midiInput(i);
    // The pedal bits the block's controller 64 messages leave set and those they touch.
    uint16_t touched = 0;
    // Only the last pedal message per channel counts: 127 then 0 on channel 2 gives touched 0b100
    // and down 0.
    uint16_t down = 0;
    if (trackPedals) {
      for (const MIDIEvent& e : in) {
        if (!isSustainPedal(e)) continue;
        const uint16_t bit = static_cast<uint16_t>(1u << (e.status & 0x0F));
        touched |= bit;
        if ((e.data2 & 0x7F) >= 64) {
          down |= bit;
        } else {
          down &= static_cast<uint16_t>(~bit);
        }
      }
    }
    uint64_t through = 0;
    for (uint32_t k = 0; k < n; ++k) {
      const int32_t c = cellId(i, k);
      const bool on = cellOn(i, k);
      std::vector<MIDIEvent>& out = midiOutput(k);
      if (on) {
        out.insert(out.end(), in.begin(), in.end());
        if (touched != 0) {
          // Channels without a pedal message keep their old bit: mask 0b0011 with touched 0b0110
          // and down 0b0100 becomes 0b0101.
          pedalMasks_[c] = static_cast<uint16_t>((pedalMasks_[c] & ~touched) | down);
        }
        through |= uint64_t{1} << k;
      } else if (previous_[c] != 0) {
        if (notes) owners_->close(i, k, out, 0);
        // The sized kind may have a mask here without this option; it is then dropped below and no
        // release is sent.
        if (pedal) {
          for (uint8_t ch = 0; ch < 16; ++ch) {
            if ((pedalMasks_[c] & (1u << ch)) == 0) continue;
            MIDIEvent release{};
            release.status = static_cast<uint8_t>(0xB0 | ch);
            release.data1 = 64;
            out.push_back(release);
          }
        }
        pedalMasks_[c] = 0;
      }
      previous_[c] = on ? 1 : 0;
    }
    // One pass per input rather than per cell, since an entry holds all its outputs as bits. It
    // comes after the loop because the mask is complete only then.
    if (notes && through != 0) {
      for (const MIDIEvent& e : in) owners_->track(i, e, through);
    }
  }
}

// Runs off the processing thread, so memory is obtained here and process() only adopts it.
void MIDIMatrixCore::onNonGuiIdle() {
  if (!owners_) return;
  owners_->topUp();
  owners_->reportUntracked(getName());
}

std::vector<MIDIMatrixNoteOwners::HeldNote> MIDIMatrixCore::heldNotes(uint32_t input,
                                                                      uint32_t output) const {
  if (!owners_) return {};
  return owners_->heldNotes(input, output);
}

}  // namespace korvane
