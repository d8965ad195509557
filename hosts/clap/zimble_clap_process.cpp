// The per-cycle work: one block of audio, notes, MIDI, parameter values and transport through
// the plug-in's process call and back; the parameter flush on the generic worker; the main
// thread's deferred requests at the idle tick; the module parameters of the plug-in's
// parameters.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "hosts/clap/zimble_clap.h"
#include "hosts/common/plugin_values.h"
#include "model/parameter.h"
#include "model/parameter_lock.h"
#include "model/parameter_pool.h"
#include "model/sync.h"
#include "model/virtual_parameter.h"
#include "runtime/log.h"

namespace korvane {

using namespace clap;

// ---------------------------------------------------------------- event lists

uint32_t ZimbleCLAP::inputEventCount() const { return record_ ? record_->inputEvents.count : 0; }

const clap_event_header* ZimbleCLAP::inputEvent(uint32_t index) const {
  if (!record_ || index >= record_->inputEvents.count) return nullptr;
  return record_->inputEvents.events[index];
}

bool ZimbleCLAP::pushOutputEvent(const clap_event_header* e) {
  if (!record_ || e->space_id != CLAP_CORE_EVENT_SPACE_ID) return false;
  CLAPHostRecord& r = *record_;
  const auto keep = [&](auto& buffer) {
    using Event = std::remove_reference_t<decltype(buffer.events[0])>;
    if (e->size < sizeof(Event)) return false;
    if (buffer.count >= kCLAPEventCapacity) {
      droppedEvents_.fetch_add(1, std::memory_order_relaxed);
      return false;
    }
    std::memcpy(&buffer.events[buffer.count++], e, sizeof(Event));
    return true;
  };
  switch (e->type) {
    case CLAP_EVENT_MIDI:
      return keep(r.outputMIDIEvents);
    case CLAP_EVENT_PARAM_VALUE:
      return keep(r.outputParamEvents);
    case CLAP_EVENT_NOTE_ON:
    case CLAP_EVENT_NOTE_OFF:
    case CLAP_EVENT_NOTE_CHOKE:
    case CLAP_EVENT_NOTE_END:
      return keep(r.outputNoteEvents);
    default:
      return false;
  }
}

// ---------------------------------------------------------------- parameter values

bool ZimbleCLAP::valueForPlugin(clap_id id, Parameter* parameter, double& value) {
  if (parameter == nullptr || !parameter->getValue(value)) return false;
  auto flags = infoFlags_.find(id);
  if (flags == infoFlags_.end()) return true;
  if (flags->second & CLAP_PARAM_IS_READONLY) return false;
  if (flags->second & CLAP_PARAM_IS_STEPPED) {
    const double step = std::nearbyint(value);
    if (step != value) {
      Zimble::setParameterDouble(parameter, step);
      value = step;
    }
  }
  return true;
}

bool ZimbleCLAP::keepsFromGenerating(const Parameter& parameter) const {
  ParameterLock hold;
  if (!hold.held()) return false;  // a value for a meter is not sent in any case
  auto clap = moduleToClap_.find(parameter.getId());
  if (clap == moduleToClap_.end()) return false;
  auto flags = infoFlags_.find(clap->second);
  return flags != infoFlags_.end() && (flags->second & CLAP_PARAM_IS_READONLY) != 0;
}

void ZimbleCLAP::queueAllValues() {
  for (const auto& [module, id] : moduleToClap_) {
    double value = 0.0;
    if (valueForPlugin(id, getParameter(module), value) && !valueQueue_.push({id, value}))
      valueQueueOverflow_.store(true);
  }
}

void ZimbleCLAP::dropQueuedValues() {
  MutexLocker hold(lock_);
  QueuedValue v{};
  while (valueQueue_.pop(v)) {
  }
  valueQueueOverflow_.store(false);
  std::fill(slotPending_.begin(), slotPending_.end(), 0);
}

void ZimbleCLAP::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (id == -1) queueAllValues();
  if (id < 0 || parameter == nullptr) return;
  // The user's value makes the plug-in's own state the one to save.
  if (isUsersEdit(parameter)) lastState_.release();
  // The id maps are rebuilt by a full rescan under "PPMutex", which the fire that calls this
  // holds already. Without it (a processing thread that found it busy) every current value
  // is sent instead.
  ParameterLock hold;
  if (!hold.held()) {
    valueQueueOverflow_.store(true);
    return;
  }
  auto it = moduleToClap_.find(id);
  double value = 0.0;
  if (it == moduleToClap_.end() || !valueForPlugin(it->second, parameter, value)) return;
  if (!valueQueue_.push({it->second, value})) valueQueueOverflow_.store(true);
}

void ZimbleCLAP::drainQueuedValues() {
  QueuedValue v{};
  while (valueQueue_.pop(v)) {
    auto slot = std::lower_bound(slotIds_.begin(), slotIds_.end(), v.id);
    if (slot == slotIds_.end() || *slot != v.id) continue;
    const size_t i = size_t(slot - slotIds_.begin());
    slotValues_[i] = v.value;  // the latest value wins
    slotPending_[i] = 1;
  }
  // Values lost to a full queue: every parameter's current value.
  if (valueQueueOverflow_.exchange(false)) {
    for (size_t i = 0; i < slotIds_.size() && i < slotParameters_.size(); ++i) {
      double value = 0.0;
      if (valueForPlugin(slotIds_[i], slotParameters_[i], value)) {
        slotValues_[i] = value;
        slotPending_[i] = 1;
      }
    }
  }
}

void ZimbleCLAP::pendingToEvents(bool withCookies) {
  inParams_.clear();
  for (size_t i = 0; i < slotIds_.size(); ++i) {
    if (!slotPending_[i]) continue;
    slotPending_[i] = 0;
    if (inParams_.size() >= kCLAPEventCapacity) {
      droppedEvents_.fetch_add(1, std::memory_order_relaxed);
      continue;
    }
    clap_event_param_value e{};
    e.header = {sizeof(clap_event_param_value), 0, CLAP_CORE_EVENT_SPACE_ID,
                CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = slotIds_[i];
    if (withCookies) {
      auto c = cookies_.find(slotIds_[i]);
      e.cookie = c == cookies_.end() ? nullptr : c->second;
    }
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = slotValues_[i];
    inParams_.push_back(e);
  }
}

void ZimbleCLAP::takeOutputParameters() {
  CLAPHostRecord& r = *record_;
  if (r.outputParamEvents.count == 0) return;
  // The id maps and the module's parameters under "PPMutex"; a processing thread that finds it
  // busy keeps the events for the next call (the plug-in's next ones are added after them).
  ParameterLock hold;
  if (!hold.held()) return;
  bool any = false;
  for (uint32_t k = 0; k < r.outputParamEvents.count; ++k) {
    const clap_event_param_value& e = r.outputParamEvents.events[k];
    auto m = clapToModule_.find(e.param_id);
    Parameter* p = m == clapToModule_.end() ? nullptr : getParameter(m->second);
    if (!p) continue;
    // A value the parameter holds already, or a read-only one (a meter), is no edit of the board.
    if (movesBoardValue(p, e.value)) any = true;
    // The base setter: the value does not go back to the plug-in.
    Zimble::setParameterDouble(p, e.value);
    fireParameterUpdate(p, false);
  }
  r.outputParamEvents.count = 0;
  if (any) markDirty();
}

// ---------------------------------------------------------------- processing

void ZimbleCLAP::writeSilence(uint32_t frames) {
  const uint32_t outs = portCount(kSideOutput, PortKind::Sample);
  for (uint32_t w = 0; w < outs; ++w) {
    if (double* out = sampleOutput(w)) std::fill(out, out + frames, 0.0);
  }
}

clap_process ZimbleCLAP::blockCall(uint32_t frames, int64_t steadyTime) {
  clap_process proc{};
  proc.steady_time = steadyTime;
  proc.frames_count = frames;
  proc.audio_inputs = inputBuffers_.data();
  proc.audio_outputs = outputBuffers_.data();
  proc.audio_inputs_count = uint32_t(inputBuffers_.size());
  proc.audio_outputs_count = uint32_t(outputBuffers_.size());
  proc.in_events = &record_->inEvents;
  proc.out_events = &record_->outEvents;
  return proc;
}

void ZimbleCLAP::clearBuffers(const std::vector<PortSpan>& ports,
                              std::vector<clap_audio_buffer>& buffers, uint32_t frames) {
  for (size_t p = 0; p < ports.size(); ++p) {
    for (uint32_t c = 0; c < ports[p].channels; ++c) {
      if (use64Bit_) {
        std::fill(buffers[p].data64[c], buffers[p].data64[c] + frames, 0.0);
      } else {
        std::fill(buffers[p].data32[c], buffers[p].data32[c] + frames, 0.0f);
      }
    }
  }
}

void ZimbleCLAP::process() {
  if (!isEnabled() || !record_) return;
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = std::min(dsp ? dsp->bufferSize : bufferFrames_, bufferFrames_);
  MutexTryLocker hold(lock_);
  if (!hold.locked()) {
    // A restart or the offline switch holds the plug-in: silence, not the last block.
    skippedBlocks_.fetch_add(1, std::memory_order_relaxed);
    writeSilence(n);
    return;
  }
  CLAPHostRecord& r = *record_;
  const clap_plugin* plugin = r.plugin;
  // Bypassed for a fault, the plug-in is left alone like one that does not process.
  if (!plugin || !processing_ || faults_.leftAlone()) {
    hold.release();
    skippedBlocks_.fetch_add(1, std::memory_order_relaxed);
    writeSilence(n);
    return;
  }
  inProcess_.store(true, std::memory_order_relaxed);
  // This block carries the values a flush was asked for, both ways.
  flushRequested_.store(false);
  processedBlocks_.fetch_add(1, std::memory_order_relaxed);

  clap_process proc = blockCall(n, claimedStamp());

  // Transport from the followed sync source.
  if (getSyncSource() != nullptr) {
    if (const TransportInfo* t = getTransport()) {
      const auto beats = [](double q) { return clap_beattime(std::llround(q * double(CLAP_BEATTIME_FACTOR))); };
      transport_ = clap_event_transport{};
      transport_.header = {sizeof(clap_event_transport), 0, CLAP_CORE_EVENT_SPACE_ID,
                           CLAP_EVENT_TRANSPORT, 0};
      transport_.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                         CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
      if (t->playing) transport_.flags |= CLAP_TRANSPORT_IS_PLAYING;
      if (t->looping) {
        transport_.flags |= CLAP_TRANSPORT_IS_LOOP_ACTIVE;
        transport_.loop_start_beats = beats(t->loopStartPpq);
        transport_.loop_end_beats = beats(t->loopEndPpq);
      }
      transport_.song_pos_beats = beats(t->ppqPos);
      transport_.bar_start = beats(t->barStartPpq);
      transport_.tempo = t->tempo;
      transport_.tsig_num = uint16_t(t->timeSigNumerator);
      transport_.tsig_denom = uint16_t(t->timeSigDenominator);
      proc.transport = &transport_;
    }
  }

  // Audio in, outputs cleared.
  for (size_t p = 0; p < inputPorts_.size(); ++p) {
    const PortSpan span = inputPorts_[p];
    for (uint32_t c = 0; c < span.channels; ++c) {
      const double* in = sampleInput(span.first + c);
      if (use64Bit_) {
        double* to = inputBuffers_[p].data64[c];
        if (in) {
          std::memcpy(to, in, n * sizeof(double));
        } else {
          std::fill(to, to + n, 0.0);
        }
      } else {
        float* to = inputBuffers_[p].data32[c];
        for (uint32_t k = 0; k < n; ++k) to[k] = in ? float(in[k]) : 0.0f;
      }
    }
  }
  clearBuffers(outputPorts_, outputBuffers_, n);

  // MIDI in: every input's events, marked with their input, in time order (equal times in
  // input order; sorted through an index list, which needs no memory of its own).
  const uint32_t midiIns = portCount(kSideInput, PortKind::MIDI);
  gathered_.clear();
  for (uint32_t k = 0; k < midiIns; ++k) {
    for (MIDIEvent e : midiInput(k)) {
      if (gathered_.size() >= kCLAPEventCapacity) {
        droppedEvents_.fetch_add(1, std::memory_order_relaxed);
        break;
      }
      e.data3 = uint8_t(k);
      gathered_.push_back(e);
    }
  }
  order_.clear();
  bool sorted = true;
  for (uint32_t i = 0; i < gathered_.size(); ++i) {
    if (i > 0 && gathered_[i].offset < gathered_[i - 1].offset) sorted = false;
    order_.push_back(i);
  }
  if (!sorted) {
    std::sort(order_.begin(), order_.end(), [this](uint32_t a, uint32_t b) {
      const int32_t ta = gathered_[a].offset, tb = gathered_[b].offset;
      return ta != tb ? ta < tb : a < b;
    });
  }
  inNotes_.clear();
  inMIDI_.clear();
  for (uint32_t index : order_) {
    const MIDIEvent& e = gathered_[index];
    const uint32_t k = e.data3;
    const uint32_t dialect = k < notePortDialects_.size() ? notePortDialects_[k] : 0;
    const uint32_t time = uint32_t(std::max(e.offset, 0));
    const uint8_t kind = e.status & 0xF0;
    const bool midiDialect =
        dialect == CLAP_NOTE_DIALECT_MIDI || dialect == CLAP_NOTE_DIALECT_MIDI_MPE;
    if (!midiDialect && (kind == 0x90 || kind == 0x80)) {
      clap_event_note note{};
      note.header = {sizeof(clap_event_note), time, CLAP_CORE_EVENT_SPACE_ID,
                     uint16_t(kind == 0x90 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0};
      note.note_id = -1;
      note.port_index = 0;
      note.channel = int16_t(e.status & 0x0F);
      note.key = int16_t(e.data1 & 0x7F);
      note.velocity = double(e.data2 & 0x7F) / 127.0;
      inNotes_.push_back(note);
    } else {
      clap_event_midi midi{};
      midi.header = {sizeof(clap_event_midi), time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
      midi.port_index = uint16_t(k);
      midi.data[0] = e.status;
      midi.data[1] = e.data1;
      midi.data[2] = e.data2;
      inMIDI_.push_back(midi);
    }
  }

  // Parameter values first, then notes and MIDI merged by time.
  drainQueuedValues();
  pendingToEvents(true);
  auto& list = r.inputEvents;
  list.count = 0;
  const auto add = [&](const clap_event_header* h) {
    if (list.count < kCLAPEventCapacity) {
      list.events[list.count++] = h;
    } else {
      droppedEvents_.fetch_add(1, std::memory_order_relaxed);
    }
  };
  for (const clap_event_param_value& e : inParams_) add(&e.header);
  size_t ni = 0, mi = 0;
  while (ni < inNotes_.size() || mi < inMIDI_.size()) {
    const uint32_t noteTime = ni < inNotes_.size() ? inNotes_[ni].header.time : UINT32_MAX;
    const uint32_t midiTime = mi < inMIDI_.size() ? inMIDI_[mi].header.time : UINT32_MAX;
    const uint32_t t = std::min(noteTime, midiTime);
    if (noteTime == t) add(&inNotes_[ni++].header);
    if (midiTime == t) add(&inMIDI_[mi++].header);
  }

  int32_t status = CLAP_PROCESS_CONTINUE;
  PluginThrow thrown;
  const bool returned = guardedPluginCall([&] { status = plugin->process(plugin, &proc); }, thrown);
  if (!returned || status == CLAP_PROCESS_ERROR) {
    // Nothing of the failed block goes out; the module is bypassed from the next cycle on.
    std::fill(list.events, list.events + list.count, nullptr);
    list.count = 0;
    r.outputMIDIEvents.count = r.outputNoteEvents.count = r.outputParamEvents.count = 0;
    inProcess_.store(false, std::memory_order_relaxed);
    hold.release();
    faults_.bypass(returned ? failedBypassText("process") : bypassText(thrown), true);
    return;
  }

  // Audio out.
  const uint32_t audioOuts = portCount(kSideOutput, PortKind::Sample);
  for (size_t p = 0; p < outputPorts_.size(); ++p) {
    const PortSpan span = outputPorts_[p];
    for (uint32_t c = 0; c < span.channels && span.first + c < audioOuts; ++c) {
      double* out = sampleOutput(span.first + c);
      if (use64Bit_) {
        std::memcpy(out, outputBuffers_[p].data64[c], n * sizeof(double));
      } else {
        const float* from = outputBuffers_[p].data32[c];
        for (uint32_t k = 0; k < n; ++k) out[k] = double(from[k]);
      }
    }
  }
  std::fill(list.events, list.events + list.count, nullptr);
  list.count = 0;
  inProcess_.store(false, std::memory_order_relaxed);
  hold.release();

  // What the plug-in sent back.
  takeOutputParameters();
  const uint32_t midiOuts = portCount(kSideOutput, PortKind::MIDI);
  const int32_t last = int32_t(n) - 1;
  for (uint32_t k = 0; k < r.outputMIDIEvents.count; ++k) {
    const clap_event_midi& e = r.outputMIDIEvents.events[k];
    if (e.port_index >= midiOuts) continue;
    midiOutput(e.port_index)
        .push_back(MIDIEvent::make(e.data[0], e.data[1], e.data[2],
                                   std::min(int32_t(e.header.time), last)));
  }
  r.outputMIDIEvents.count = 0;
  for (uint32_t k = 0; k < r.outputNoteEvents.count; ++k) {
    const clap_event_note& e = r.outputNoteEvents.events[k];
    if (e.header.type != CLAP_EVENT_NOTE_ON && e.header.type != CLAP_EVENT_NOTE_OFF) continue;
    if (e.port_index < 0 || uint32_t(e.port_index) >= midiOuts) continue;
    const uint8_t status = uint8_t((e.header.type == CLAP_EVENT_NOTE_ON ? 0x90 : 0x80) |
                                   (uint8_t(e.channel) & 0x0F));
    const uint8_t velocity = uint8_t(int(127.0 * e.velocity + 0.5) & 0x7F);
    midiOutput(uint32_t(e.port_index))
        .push_back(MIDIEvent::make(status, uint8_t(e.key & 0x7F), velocity,
                                   std::min(int32_t(e.header.time), last)));
  }
  r.outputNoteEvents.count = 0;

  // The latency output.
  if (latencyOutput_ < audioOuts) {
    double* out = sampleOutput(latencyOutput_);
    const double samples = latency_.load(std::memory_order_relaxed);
    if (out[0] != samples) std::fill(out, out + n, samples);
  }
}

// ---------------------------------------------------------------- flush and idle tick

void ZimbleCLAP::run() {
  unitQueued_.store(false);
  if (!flushRequested_.load()) return;
  // Busy: the request stays for the next cycle.
  MutexTryLocker hold(lock_);
  if (!hold.locked()) {
    if (!unitQueued_.exchange(true)) DSPWorkerThreadPool::instance()->addWorkUnit(this);
    return;
  }
  // A plug-in that does not process takes its flush on the main thread (the idle tick).
  if (!processing_) return;
  flushRequested_.store(false);
  drainQueuedValues();
  flushPending();
  hold.release();
  if (record_) takeOutputParameters();
}

void ZimbleCLAP::flushPending() {
  CLAPHostRecord* r = record_.get();
  if (!r || !r->plugin || !r->params || !r->params->flush || faults_.leftAlone()) return;
  pendingToEvents(false);
  auto& list = r->inputEvents;
  list.count = 0;
  for (const clap_event_param_value& e : inParams_) list.events[list.count++] = &e.header;
  faults_.run("flush", [&] { r->params->flush(r->plugin, &r->inEvents, &r->outEvents); });
  std::fill(list.events, list.events + list.count, nullptr);
  list.count = 0;
  r->outputMIDIEvents.count = 0;
  r->outputNoteEvents.count = 0;
}

void ZimbleCLAP::silentBlock() {
  if (faults_.leftAlone()) return;
  CLAPHostRecord& r = *record_;
  DSPInfo* dsp = getDSPInfo();
  const uint32_t n = std::min(dsp ? dsp->bufferSize : bufferFrames_, bufferFrames_);
  clearBuffers(inputPorts_, inputBuffers_, n);
  clearBuffers(outputPorts_, outputBuffers_, n);
  pendingToEvents(true);
  auto& list = r.inputEvents;
  list.count = 0;
  for (const clap_event_param_value& e : inParams_) list.events[list.count++] = &e.header;
  const clap_process proc = blockCall(n, -1);  // no place on the board's time line
  int32_t status = CLAP_PROCESS_CONTINUE;
  if (faults_.run("process", [&] { status = r.plugin->process(r.plugin, &proc); }) &&
      status == CLAP_PROCESS_ERROR)
    faults_.bypass(failedBypassText("process"));
  std::fill(list.events, list.events + list.count, nullptr);
  list.count = 0;
  r.outputMIDIEvents.count = 0;
  r.outputNoteEvents.count = 0;
}

bool ZimbleCLAP::flushWhileIdle(double elapsedMs) {
  drainQueuedValues();
  const bool asked = flushRequested_.load();
  bool silent = false;
  bool activated = false;
  if (processing_) {
    // Blocks carry the values both ways. No block for a quarter second: no chain evaluates the
    // module, and the tick does the blocks' work as the audio side (the plug-in is active; the
    // module lock keeps it apart from blocks): the flush asked for, or, while the window of a
    // plug-in that never asked for a flush is open, a block of silence, since such a plug-in may
    // give the changes made in its view only in process.
    const bool wanted = asked || (window_ != nullptr && !flushEverAsked_.load());
    const uint64_t blocks = processedBlocks_.load(std::memory_order_relaxed);
    if (!wanted || flushSeenAt_ != blocks) {
      flushSeenAt_ = wanted ? blocks : kNotSeen;
      waitedMs_ = 0;
      return false;
    }
    waitedMs_ += elapsedMs;
    if (waitedMs_ < kIdleExchangeMs) return false;
    silent = !asked;
  } else {
    // Inactive (the board stopped) with its window open, a plug-in that never asked for a flush
    // may keep its view's changes for its next block: every quarter second, and before a save,
    // it is activated on the main thread for one block of silence.
    if (!asked && !flushEverAsked_.load() && !exchangeRefused_ && window_ != nullptr && !active_) {
      waitedMs_ += elapsedMs;
      if (waitedMs_ >= kIdleExchangeMs) activated = silent = true;
    }
    if (!asked && !activated &&
        std::find(slotPending_.begin(), slotPending_.end(), 1) == slotPending_.end())
      return false;
  }
  waitedMs_ = 0;
  if (activated) {
    DSPInfo* dsp = getDSPInfo();
    startPlugin(dsp ? dsp->sampleRate : 44100.0, dsp ? dsp->bufferSize : 256);
    if (!processing_) {
      // Refused: not asked again until the plug-in is started with the board.
      exchangeRefused_ = true;
      stopPlugin();
      return false;
    }
  }
  flushSeenAt_ = kNotSeen;
  flushRequested_.store(false);
  audioContext_.store(active_);
  if (silent) {
    silentBlock();
  } else {
    flushPending();
  }
  audioContext_.store(false);
  if (activated) stopPlugin();
  return true;
}

void ZimbleCLAP::onGuiIdle(double elapsedMs) {
  CLAPHostRecord* r = record_.get();
  if (!r) return;
  if (restartRequested_.exchange(false)) restartNow();
  if (callbackRequested_.exchange(false) && r->plugin && r->plugin->on_main_thread)
    r->plugin->on_main_thread(r->plugin);
  // A size asked for while the window did not exist waits until it does.
  if (resizePending_ && window_) applyPendingResize();
  bool flushed = false;
  {
    MutexTryLocker hold(lock_);
    if (hold.locked()) flushed = flushWhileIdle(elapsedMs);
  }
  if (flushed) takeOutputParameters();
  const uint64_t dropped = droppedEvents_.load(std::memory_order_relaxed);
  if (dropped > 0 && !dropReported_) {
    dropReported_ = true;
    logError(getName() + " more than " + std::to_string(kCLAPEventCapacity) +
             " events of one kind in a block: the rest were dropped");
  }
}

// ---------------------------------------------------------------- module parameters

void ZimbleCLAP::createPluginParameters(bool registerInPool, bool relink) {
  CLAPHostRecord* r = record_.get();
  if (!r || !r->plugin || !r->params) return;
  const clap_plugin* plugin = r->plugin;
  const uint32_t count = r->params->count(plugin);
  int32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    clap_param_info info{};
    if (!r->params->get_info(plugin, i, &info)) continue;
    if (info.flags & CLAP_PARAM_IS_HIDDEN) continue;
    const bool readOnly = (info.flags & CLAP_PARAM_IS_READONLY) != 0;
    const bool exposed = (info.flags & CLAP_PARAM_IS_AUTOMATABLE) && !readOnly;
    const bool stepped = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
    // The plug-in's own value (its state may differ from the declared default).
    double value = info.default_value;
    if (!r->params->get_value || !r->params->get_value(plugin, info.id, &value))
      value = info.default_value;
    auto* p = new Parameter(this, next, std::string(info.name, strnlen(info.name, sizeof info.name)),
                            value, 0, exposed, "", 3, info.min_value, info.max_value,
                            stepped ? 1.0 : 0.01, stepped ? kScalingSteps : kScalingLinear, "");
    // A read-only value is the plug-in's to give: the board neither keeps nor restores it.
    if (readOnly) p->setSaveable(false);
    Parameter* added = insertParameter(p);
    // The pool lists exposed parameters only (it forgets the exposed ones with the module).
    (void)registerInPool;
    if (exposed) ParameterPool::instance()->addParameter(added);
    {
      ParameterLock hold;
      moduleToClap_[next] = info.id;
      clapToModule_[info.id] = next;
      infoFlags_[info.id] = info.flags;
      if (info.cookie) cookies_[info.id] = info.cookie;
    }
    if (relink) {
      // Links of the parameter that had this id before the rescan.
      auto saved = savedLinks_.find(next);
      if (saved != savedLinks_.end()) {
        for (const SavedLink& l : saved->second) {
          Parameter* start = l.pluginIsStart ? added : l.other;
          Parameter* follower = l.pluginIsStart ? l.other : added;
          if (!ParameterPool::instance()->link(start, follower, nullptr, true))
            logError("failed attempt to relinked parameters on AU parameter list change, "
                     "linkParameters failed");
        }
        savedLinks_.erase(saved);
      }
      // Stand for the new parameter: its links, virtual parameters and, for a dynamic choice,
      // choice listeners of this id take them back.
      auto standIns = savedVirtuals_.find(next);
      if (standIns != savedVirtuals_.end()) {
        for (VirtualParameter* v : standIns->second) v->retarget(added);
        savedVirtuals_.erase(standIns);
      }
    }
    ++next;
  }
  slotIds_.clear();
  slotParameters_.clear();
  for (const auto& [id, module] : clapToModule_) {
    slotIds_.push_back(id);
    slotParameters_.push_back(getParameter(module));
  }
  slotValues_.assign(slotIds_.size(), 0.0);
  slotPending_.assign(slotIds_.size(), 0);
  parametersCreated_ = true;
}

void ZimbleCLAP::removePluginParameters() {
  for (const auto& [module, id] : moduleToClap_) {
    Parameter* p = getParameter(module);
    if (!p) continue;
    std::vector<ParameterLink> links;
    ParameterPool::instance()->getLinksOfParameter(p, links);
    auto& saved = savedLinks_[module];
    for (const ParameterLink& l : links) {
      const bool pluginIsStart = l.start == p;
      Parameter* other = pluginIsStart ? l.follower : l.start;
      // Links between two parameters of this module end with them.
      if (other && other->getSource() != this) saved.push_back({other, pluginIsStart});
    }
    // The virtual parameters standing for it (a group's exports) wait for its successor.
    if (!savedVirtuals_.count(module)) {
      std::vector<Parameter*> standIns;
      getVirtualParameters(module, standIns);
      auto& keep = savedVirtuals_[module];
      for (Parameter* q : standIns) {
        if (auto* v = dynamic_cast<VirtualParameter*>(q); v != nullptr && v->getTarget() == p)
          keep.push_back(v);
      }
    }
    ParameterPool::instance()->unregisterParameter(p);
    destroyParameter(module);
  }
  slotParameters_.clear();
  ParameterLock hold;
  moduleToClap_.clear();
  clapToModule_.clear();
  cookies_.clear();
  infoFlags_.clear();
}

bool ZimbleCLAP::readValuesFromPlugin() {
  CLAPHostRecord* r = record_.get();
  if (!r || !r->plugin || !r->params || !r->params->get_value || faults_.leftAlone()) return false;
  bool moved = false;
  for (const auto& [id, module] : clapToModule_) {
    double value = 0.0;
    bool got = false;
    if (!faults_.run("get_value", [&, id = id] { got = r->params->get_value(r->plugin, id, &value); }))
      return moved;
    if (!got) continue;
    if (Parameter* p = getParameter(module)) {
      if (movesBoardValue(p, value)) moved = true;
      // The base setter: the value does not go back to the plug-in.
      Zimble::setParameterDouble(p, value);
      fireParameterUpdate(p, false);
    }
  }
  return moved;
}

void ZimbleCLAP::rescanParameters(uint32_t flags) {
  CLAPHostRecord* r = record_.get();
  if (!r) return;
  if (flags & CLAP_PARAM_RESCAN_ALL) {
    {
      MutexLocker hold(lock_);
      removePluginParameters();
      QueuedValue v{};
      while (valueQueue_.pop(v)) {
      }
      createPluginParameters(true, true);
    }
    savedLinks_.clear();
    savedVirtuals_.clear();
  }
  if ((flags & CLAP_PARAM_RESCAN_VALUES) && r->plugin && r->params) {
    if (readValuesFromPlugin()) markDirty();
  }
  if ((flags & (CLAP_PARAM_RESCAN_TEXT | CLAP_PARAM_RESCAN_INFO)) && r->plugin && r->params) {
    uint32_t count = 0;
    if (!faults_.run("params count", [&] { count = r->params->count(r->plugin); })) return;
    for (uint32_t i = 0; i < count; ++i) {
      clap_param_info info{};
      bool got = false;
      if (!faults_.run("get_info", [&] { got = r->params->get_info(r->plugin, i, &info); })) return;
      if (!got) continue;
      auto m = clapToModule_.find(info.id);
      Parameter* p = m == clapToModule_.end() ? nullptr : getParameter(m->second);
      if (!p) continue;
      p->setName(std::string(info.name, strnlen(info.name, sizeof info.name)));
      if (!(flags & CLAP_PARAM_RESCAN_INFO)) continue;
      {
        // Read-only and stepped as the plug-in now says.
        MutexLocker holdModule(lock_);
        ParameterLock holdMaps;
        infoFlags_[info.id] = info.flags;
      }
      p->setSaveable((info.flags & CLAP_PARAM_IS_READONLY) == 0);
      const bool hidden = (info.flags & CLAP_PARAM_IS_HIDDEN) != 0;
      if (p->isExposed() && hidden) {
        p->setExposed(false);
        p->setSecondExposed(false);
        ParameterPool::instance()->unregisterParameter(p);
      } else if (!p->isExposed() && !hidden && (info.flags & CLAP_PARAM_IS_AUTOMATABLE) &&
                 !(info.flags & CLAP_PARAM_IS_READONLY)) {
        p->setExposed(true);
        p->setSecondExposed(true);
        ParameterPool::instance()->registerParameter(p);
      }
    }
  }
}

}  // namespace korvane
