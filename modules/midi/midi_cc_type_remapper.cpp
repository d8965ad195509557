/*
 * Reads control changes as moves, applies them to one running position and writes them out in
 * another encoding. parameterChanged only stores atomics; process reads them. Each block starts
 * with takeRequest, which applies a position set by parameter, and then each control change
 * updates and publishes current_ before it is sent, through emitMove when the output is relative
 * and the encodings differ. template_ keeps the last control change, so that a position set later
 * has a channel and controller to go out on.
 */
#include "modules/midi/midi_cc_type_remapper.h"

#include <algorithm>
#include <cstdlib>

#include "model/event_rules.h"
#include "model/parameter.h"
#include "model/parameter_range.h"

namespace korvane {

namespace {

constexpr int32_t ccTypeLargestStep = 63;

int32_t ccTypeEncodingOf(int32_t value) { return std::clamp<int32_t>(value, 0, 3); }

}  // namespace

CCMove decodeRelativeCC(int32_t encoding, uint8_t value) {
  const int32_t v = dataIndex(value);
  // In two's complement 127 is down 1 and 65 is down 63. In binary offset 67 is up 3, 61 is down 3
  // and the centre 64 is a step of 0. In MSB 67 is down 3.
  switch (encoding) {
    case kCCEncodingTwosComplement:
      return v <= 63 ? CCMove{true, v} : CCMove{false, 128 - v};
    case kCCEncodingBinaryOffset:
      return v >= 65 ? CCMove{true, v - 64} : CCMove{false, 64 - v};
    case kCCEncodingMSB:
      return v <= 64 ? CCMove{true, v} : CCMove{false, v - 64};
    default:
      return CCMove{};
  }
}

uint8_t encodeRelativeCC(int32_t encoding, bool up, int32_t step) {
  step = std::clamp<int32_t>(step, 0, ccTypeLargestStep);
  // A step of 0 returns early because a downward 0 would break the formulas below: two's
  // complement would give 128, which is no data byte, and MSB would give 64, which decodes as up
  // 64.
  if (step == 0) return encoding == kCCEncodingBinaryOffset ? 64 : 0;
  switch (encoding) {
    case kCCEncodingTwosComplement:
      return uint8_t(up ? step : 128 - step);
    case kCCEncodingBinaryOffset:
      return uint8_t(up ? 64 + step : 64 - step);
    case kCCEncodingMSB:
      return uint8_t(up ? step : 64 + step);
    default:
      return 0;
  }
}

MIDICCTypeRemapper::MIDICCTypeRemapper()
    : MIDIRemapZimble("com.korvane.MIDICCTypeRemapper", "CC Type Remapper") {
  const std::vector<std::string> encodings = {"Absolute (7 bit)", "Relative (2nd complement)",
                                              "Relative (binary offset)", "Relative (MSB)"};
  addChoiceParameter(kFromId, "Remap Type From", 0, encodings);
  addChoiceParameter(kToId, "Remap Type To", 0, encodings);
  currentParameter_ = insertParameter(new Parameter(this, kCurrentValueId, "Current Value", 0.0, 4,
                                                    true, "", 0, 0.0, 127.0, 0.01,
                                                    kScalingLinear, ""));
}

void MIDICCTypeRemapper::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == kParamAll || id == kFromId) {
    from_.store(ccTypeEncodingOf(intValueOf(kFromId, id == kFromId ? parameter : nullptr)));
  }
  if (id == kParamAll || id == kToId) {
    to_.store(ccTypeEncodingOf(intValueOf(kToId, id == kToId ? parameter : nullptr)));
  }
  if (id == kParamAll || id == kCurrentValueId) {
    const int32_t v =
        intValueOf(kCurrentValueId, id == kCurrentValueId ? parameter : nullptr);
    // The value is stored before the flag, so a block that sees the flag finds this value or a
    // newer one. fetch_or keeps a resend that is still waiting when a plain load follows it.
    requested_.store(std::clamp<int32_t>(v, 0, 127));
    request_.fetch_or(id == kParamAll ? uint8_t(kLoad) : uint8_t(kLoad | kResend));
  }
}

void MIDICCTypeRemapper::takeRequest() {
  const uint8_t request = request_.exchange(kNoRequest);
  if (request == kNoRequest) return;
  previous_ = current_;
  current_ = requested_.load();
  // Without an earlier control change there is no channel or controller to send on; the position
  // is taken over all the same.
  if ((request & kResend) == 0 || !hasTemplate_) return;
  if (to_.load(std::memory_order_relaxed) == kCCEncodingAbsolute) {
    MIDIEvent e = template_;
    e.offset = 0;
    e.data2 = uint8_t(current_);
    midiOutput(0).push_back(e);
    return;
  }
  MIDIEvent model = template_;
  model.offset = 0;
  emitMove(model, current_ > previous_, std::abs(current_ - previous_));
}

void MIDICCTypeRemapper::emitMove(const MIDIEvent& model, bool up, int32_t step) {
  const int32_t to = to_.load(std::memory_order_relaxed);
  std::vector<MIDIEvent>& out = midiOutput(0);
  // The loop body runs at least once, so a step of 0 still sends its "no move" byte. A step of 90
  // goes out as 63 and then 27.
  do {
    const int32_t part = std::min(step, ccTypeLargestStep);
    MIDIEvent e = model;
    e.data2 = encodeRelativeCC(to, up, part);
    out.push_back(e);
    step -= part;
  } while (step > 0);
}

void MIDICCTypeRemapper::publishCurrentValue() {
  // The module itself is left out: a move made here is not sent back as a resend.
  setParameterInt(currentParameter_, current_);
  fireParameterUpdate(currentParameter_, false);
}

void MIDICCTypeRemapper::process() {
  takeRequest();
  const int32_t block = int32_t(getDSPInfo()->bufferSize);
  std::vector<MIDIEvent>& out = midiOutput(0);
  for (const MIDIEvent& in : midiInput(0)) {
    if ((in.status & 0xF0) != 0xB0) continue;
    template_ = in;
    hasTemplate_ = true;
    const uint8_t v = dataIndex(in.data2);
    const int32_t from = from_.load(std::memory_order_relaxed);
    const int32_t to = to_.load(std::memory_order_relaxed);
    CCMove move;
    if (from == kCCEncodingAbsolute) {
      move = {v > current_, std::abs(int32_t(v) - current_)};
      current_ = v;
    } else {
      move = decodeRelativeCC(from, v);
      const int32_t next = current_ + (move.up ? move.step : -move.step);
      // A move that would leave 0 to 127 is not applied, not even in part: at 120, up 10 stays at
      // 120. A relative output still passes the full move on.
      if (next >= 0 && next <= 127) current_ = next;
    }
    publishCurrentValue();
    MIDIEvent e = in;
    e.data1 = dataIndex(in.data1);
    e.offset = clampOffset(in.offset, block);
    if (to == from) {
      e.data2 = v;
      out.push_back(e);
    } else if (to == kCCEncodingAbsolute) {
      e.data2 = uint8_t(current_);
      out.push_back(e);
    } else {
      emitMove(e, move.up, move.step);
    }
  }
}

}  // namespace korvane
