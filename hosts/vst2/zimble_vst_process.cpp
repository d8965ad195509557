// What a VST 2.x plug-in module does while the board runs: resume and suspend, the block's time
// information, MIDI in as VstEvents, the audio call in either precision, the latency output,
// the MIDI the plug-in sent, the own cycle of modules nothing pulls, and new DSP settings.

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "engine/zimble_instance.h"
#include "hosts/vst2/zimble_vst.h"
#include "hosts/window/plugin_module_faults.h"
#include "model/sync.h"
#include "runtime/log.h"
#include "runtime/timebase.h"

namespace korvane {

namespace {

// Two messages for each of the 16 MIDI channels. Every array handed to writeNotesOff must have
// room for this many records.
constexpr int32_t kNotesOffCount = 32;

// Accepts a null block, so callers can pass an output without a buffer. n counts samples, not
// bytes.
void clearBlock(double* block, uint32_t n) {
  if (block != nullptr) std::memset(block, 0, n * sizeof(double));
}

}  // namespace

// Fills kNotesOffCount records, two per channel: controller 123 (all notes off), then 120 (all
// sound off). Channel index 3 lands in records 6 and 7 with status 0xB3. Both events sit at frame
// 0 because the record is zeroed first.
void ZimbleVST::writeNotesOff(vst2::VstMidiEvent* records) {
  for (int32_t c = 0; c < 16; ++c) {
    for (int32_t k = 0; k < 2; ++k) {
      vst2::VstMidiEvent& e = records[c * 2 + k];
      std::memset(&e, 0, sizeof(e));
      e.type = vst2::kVstMidiType;
      e.byteSize = sizeof(vst2::VstMidiEvent);
      e.midiData[0] = static_cast<char>(0xB0 | c);
      e.midiData[1] = static_cast<char>(k == 0 ? 123 : 120);
    }
  }
}

void ZimbleVST::start() {
  Zimble::start();
  // The two blocks are allocated on the first start and reused by later ones. They are separate
  // from the block's own event list, so stop() can send them without disturbing what process()
  // builds.
  if (notesOffData == nullptr)
    notesOffData = static_cast<vst2::VstMidiEvent*>(
        std::calloc(kNotesOffCount, sizeof(vst2::VstMidiEvent)));
  if (notesOffEvents == nullptr)
    notesOffEvents = static_cast<vst2::VstEvents*>(std::calloc(1, vst2::vstEventsBytes(kVST2MaxEvents)));
  writeNotesOff(notesOffData);
  for (int32_t i = 0; i < kNotesOffCount; ++i)
    notesOffEvents->events[i] = reinterpret_cast<vst2::VstEvent*>(&notesOffData[i]);
  notesOffEvents->numEvents = kNotesOffCount;
  notesOffEvents->reserved = 0;
  // The notes-off list is ready by now even when no plug-in is loaded or it is already running;
  // only the resume and the readings after it are skipped.
  if (effect == nullptr || resumed.load()) return;
  logInfo(getName() + " resume in");
  setResumed(true);
  logInfo(getName() + " resume out");
  // Read after the resume, since a plug-in may settle its delay only then. process() writes this
  // value to the latency output.
  if (static_cast<float>(effect->initialDelay) != latency) {
    logInfo(getName() + " restarted with latency: " + std::to_string(effect->initialDelay));
    latency = static_cast<float>(effect->initialDelay);
  }
  const int32_t t = static_cast<int32_t>(dispatch(vst2::effGetTailSize));
  if (t != tailSize && t != 1 && tailSize != 0) {
    logInfo(getName() + " restarted with tailSize: " + std::to_string(t));
    tailSize = t;
  }
}

// Notes are released before the suspend, while the plug-in can still take events. Plug-ins that
// neither receive MIDI nor are synths get no events.
void ZimbleVST::stop() {
  Zimble::stop();
  const bool takesMIDI =
      effect != nullptr &&
      (canReceiveMidiEvent || (effect->flags & vst2::effFlagsIsSynth) != 0);
  if (takesMIDI && notesOffEvents != nullptr)
    dispatch(vst2::effProcessEvents, 0, 0, notesOffEvents);
  if (effect == nullptr || !resumed.load()) return;
  logInfo(getName() + " suspend in");
  setResumed(false);
  logInfo(getName() + " suspend out");
}

void ZimbleVST::setResumed(bool on) {
  // Asking for the present state sends nothing to the plug-in, which start(), stop() and
  // dspSettingsChanged() rely on.
  if (resumed.load() == on) return;
  // A plug-in that throws here is reported by dispatch and bypassed as one that throws while
  // processing; it counts as switched all the same.
  try {
    dispatch(vst2::effMainsChanged, 0, on ? 1 : 0, nullptr, 0.0f, true);
  } catch (const std::exception&) {
    failProcessing(PluginThrow{}, "effMainsChanged");
  }
  resumed.store(on);
}

// Gives a time record for a module without transport: position 0, 120 BPM, 4/4, and 44100 Hz if
// there are no DSP settings. Clearing it also drops the flags, so the caller must set them
// afterwards.
void ZimbleVST::resetTimeInfo() {
  DSPInfo* dsp = getDSPInfo();
  std::memset(timeInfo, 0, sizeof(*timeInfo));
  timeInfo->sampleRate = dsp != nullptr ? dsp->sampleRate : 44100.0;
  double now = 0.0;
  getTimeSeconds(now);
  // Seconds to nanoseconds: 2.5 s becomes 2.5e9.
  timeInfo->nanoSeconds = now * 1e9;
  timeInfo->tempo = 120.0;
  timeInfo->timeSigNumerator = 4;
  timeInfo->timeSigDenominator = 4;
}

void toVstTimeInfo(const TransportInfo& t, vst2::VstTimeInfo& info) {
  info.samplePos = t.samplePos;
  info.sampleRate = t.sampleRate;
  info.nanoSeconds = t.systemTimeNs;
  info.ppqPos = t.ppqPos;
  info.tempo = t.tempo;
  info.barStartPos = t.barStartPpq;
  info.cycleStartPos = t.loopStartPpq;
  info.cycleEndPos = t.loopEndPpq;
  info.timeSigNumerator = t.timeSigNumerator;
  info.timeSigDenominator = t.timeSigDenominator;
  // The SMPTE fields are zero and their valid flag is not set below, so a plug-in should not read
  // them.
  info.smpteOffset = 0;
  info.smpteFrameRate = 0;
  info.samplesToNextClock = t.samplesToNextClock;
  // Assigned, not added, so playing, cycle and changed flags of the previous block do not linger.
  info.flags = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
               vst2::kVstBarsValid | vst2::kVstCyclePosValid | vst2::kVstTimeSigValid;
  if (t.playing) info.flags |= vst2::kVstTransportPlaying;
  if (t.looping) info.flags |= vst2::kVstTransportCycleActive;
  if (t.transportChanged) info.flags |= vst2::kVstTransportChanged;
}

// Appends the block's MIDI input after the events already in the list and sends them all in one
// call. Ports are taken one after another, so events are in port order, not sorted by time across
// ports.
void ZimbleVST::placeMIDIInput() {
  const uint32_t ports = portCount(kSideInput, PortKind::MIDI);
  if (ports == 0) return;
  // Continues after the notes-off messages if process() placed them: then the first input event
  // takes slot 32, otherwise slot 0.
  int32_t count = events->numEvents;
  int32_t dropped = 0;
  const int32_t block = static_cast<int32_t>(bufferFrames);
  for (uint32_t k = 0; k < ports; ++k) {
    for (const MIDIEvent& m : midiInput(k)) {
      // Goes on through the remaining events instead of leaving the loop, so that the report can
      // give the full number skipped.
      if (count >= kVST2MaxEvents) {
        ++dropped;
        continue;
      }
      vst2::VstMidiEvent& e = midiEventPool[count];
      std::memset(&e, 0, sizeof(e));
      e.type = vst2::kVstMidiType;
      e.byteSize = sizeof(vst2::VstMidiEvent);
      // Keeps the event inside the block: with 512 frames, an offset of -3 becomes 0 and 600
      // becomes 511.
      e.deltaFrames = m.offset < 0 ? 0 : (m.offset >= block ? block - 1 : m.offset);
      e.midiData[0] = static_cast<char>(m.status);
      e.midiData[1] = static_cast<char>(m.data1);
      e.midiData[2] = static_cast<char>(m.data2);
      // The fourth byte is not part of a three-byte MIDI message; here it carries the input port's
      // index.
      e.midiData[3] = static_cast<char>(k);
      e.detune = static_cast<char>(std::lround(m.tag));
      events->events[count++] = reinterpret_cast<vst2::VstEvent*>(&e);
    }
  }
  events->numEvents = count;
  events->reserved = 0;
  // Past the room of one block the first events still go (notes-off first), so no note hangs
  // for want of its release; the rest is reported once.
  if (dropped > 0 && !overflowReported) {
    overflowReported = true;
    reportOnce("ZimbleVST too many MIDI events sent to plug!! " + std::to_string(dropped) +
                   " events of a block beyond " + std::to_string(kVST2MaxEvents) + " skipped",
               true);
  }
  const bool takesMIDI = canReceiveMidiEvent || (effect->flags & vst2::effFlagsIsSynth) != 0;
  // An empty list is sent only when alwaysSendEvents is set.
  if (takesMIDI && (count > 0 || alwaysSendEvents)) dispatch(vst2::effProcessEvents, 0, 0, events);
}

// Chooses the buffer behind each channel pointer for the coming call. Precision follows the
// presence of the double-precision function, and the matching buffers must already exist.
void ZimbleVST::preparePointers() {
  const bool doubles = processDoubleReplacingProc != nullptr;
  // Inputs: the conversion channels, and the scratch channel for the channels a plug-in uses
  // beyond those it accepted.
  const uint32_t inCount = inputsWorkaround ? static_cast<uint32_t>(workaroundInputs) : inputChannels;
  // With four workaround inputs and two accepted channels, pointers 0 and 1 get real input and 2
  // and 3 share the scratch channel.
  for (uint32_t w = 0; w < inCount; ++w) {
    if (doubles) {
      inputPointersDouble[w] = w < inputChannels ? inputsDouble[w] : scratchDouble;
    } else {
      inputPointersFloat[w] = w < inputChannels ? inputsFloat[w] : scratchFloat;
    }
  }
  // Outputs: the module's outputs (doubles) or the float channels; one output is given twice.
  uint32_t outCount = pluginOutputs;
  if (outputsWorkaround) {
    outCount = static_cast<uint32_t>(workaroundOutputs);
  } else if (pluginOutputs == 1) {
    outCount = 2;
  }
  for (uint32_t w = 0; w < outCount; ++w) {
    // A single output gives source 0 for both pointers, so the plug-in writes both channels into
    // one buffer. With the workaround active the second pointer goes to scratch instead, as does
    // each channel from pluginOutputs upwards.
    const uint32_t source = pluginOutputs == 1 && !outputsWorkaround ? 0 : w;
    if (doubles) {
      outputPointersDouble[w] = source < pluginOutputs ? sampleOutput(source) : scratchDouble;
    } else {
      outputPointersFloat[w] = source < pluginOutputs ? outputsFloat[source] : scratchFloat;
    }
  }
}

void ZimbleVST::callPlugin(uint32_t n) {
  const auto frames = static_cast<vst2::VstInt32>(n);
  preparePointers();
  // In double precision the plug-in writes straight into the module's outputs, so the copy at the
  // end is not needed.
  if (processDoubleReplacingProc != nullptr) {
    processDoubleReplacingProc(effect, inputPointersDouble.data(), outputPointersDouble.data(),
                               frames);
    return;
  }
  if ((effect->flags & vst2::effFlagsCanReplacing) != 0 && processReplacingProc != nullptr) {
    processReplacingProc(effect, inputPointersFloat.data(), outputPointersFloat.data(), frames);
  } else if (processProc != nullptr) {
    // The older process call adds to its outputs instead of replacing them, so they must start at
    // zero. This also clears the latency output; process() then finds its first sample different
    // from a nonzero latency and refills it.
    for (uint32_t w = 0; w < portCount(kSideOutput, PortKind::Sample); ++w)
      clearBlock(sampleOutput(w), n);
    for (uint32_t c = 0; c < floatOutputChannels; ++c)
      std::memset(outputsFloat[c], 0, n * sizeof(float));
    processProc(effect, inputPointersFloat.data(), outputPointersFloat.data(), frames);
  }
  for (uint32_t w = 0; w < pluginOutputs; ++w) {
    double* out = sampleOutput(w);
    const float* in = outputsFloat[w];
    for (uint32_t k = 0; k < n; ++k) out[k] = in[k];
  }
}

// Runs one block in a fixed order: time, events, audio input, the plug-in, latency, MIDI output.
// Time and events must be in place before the audio call because the plug-in uses them while
// rendering. A throw ends the block before the latency and MIDI output steps.
void ZimbleVST::process() {
  if (!initialized.load(std::memory_order_relaxed)) return;
  const uint32_t n = bufferFrames;
  // Bypassed for a fault: the plug-in is not called, and nothing comes out.
  if (faultHold.leftAlone(*this)) {
    clearPorts(kSideOutput, PortKind::Sample);
    return;
  }

  // 1. Time information.
  TransportInfo* transport = getSyncSource() != nullptr ? getTransport() : nullptr;
  if (transport != nullptr) {
    toVstTimeInfo(*transport, *timeInfo);
    // Compared as float because lastTempo is one; a double such as 120.1 would otherwise differ
    // from its own stored copy in every block.
    if (static_cast<float>(transport->tempo) != lastTempo)
      timeInfo->flags |= vst2::kVstTransportChanged;
    lastTempo = tempo = static_cast<float>(transport->tempo);
  } else {
    resetTimeInfo();
    // The cycle flag is left out, unlike with a transport, because there is no loop to describe.
    timeInfo->flags = vst2::kVstNanosValid | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                      vst2::kVstBarsValid | vst2::kVstTimeSigValid;
    tempo = 120.0f;
  }

  // 2-3. Events of the block, the pending notes-off first.
  events->numEvents = 0;
  // Reads and clears the request in one step, so one request made by another thread is served
  // once.
  if (notesOffPending.exchange(false)) {
    writeNotesOff(midiEventPool);
    for (int32_t i = 0; i < kNotesOffCount; ++i)
      events->events[i] = reinterpret_cast<vst2::VstEvent*>(&midiEventPool[i]);
    events->numEvents = kNotesOffCount;
  }

  try {
    // 4. MIDI input.
    placeMIDIInput();
    // 5. Audio input.
    const uint32_t inputs = audioInputs;
    for (uint32_t w = 0; w < inputs; ++w) {
      const double* in = sampleInput(w);
      // The plug-in reads copies in its own precision rather than the module's input buffers. An
      // input without a buffer becomes silence, so old samples are not played again.
      if (inputsDouble != nullptr) {
        if (in != nullptr) {
          std::memcpy(inputsDouble[w], in, n * sizeof(double));
        } else {
          std::memset(inputsDouble[w], 0, n * sizeof(double));
        }
      } else if (inputsFloat != nullptr) {
        float* to = inputsFloat[w];
        if (in != nullptr) {
          for (uint32_t k = 0; k < n; ++k) to[k] = static_cast<float>(in[k]);
        } else {
          std::memset(to, 0, n * sizeof(float));
        }
      }
    }
    // 6. The plug-in's audio.
    callPlugin(n);
  } catch (const std::exception& e) {
    failProcessing(PluginThrow{true, e.what()});
    return;
  } catch (...) {
    failProcessing(PluginThrow{});
    return;
  }

  // 8. Latency output.
  if (portCount(kSideOutput, PortKind::Sample) > pluginOutputs) {
    double* out = sampleOutput(pluginOutputs);
    // Only the first sample is compared, so an unchanged latency costs no write. This relies on
    // the whole block holding one value.
    if (out != nullptr && n > 0 && out[0] != static_cast<double>(latency)) {
      for (uint32_t k = 0; k < n; ++k) out[k] = latency;
    }
  }
  // 9. A request that came during the block is dropped.
  notesOffPending.store(false, std::memory_order_relaxed);
  // 10. MIDI the plug-in sent.
  moveQueuedMIDI();
}

// A null call means the throw came while processing a block; setResumed() names its call instead.
// The last argument passes that difference on.
void ZimbleVST::failProcessing(const PluginThrow& thrown, const char* call) {
  bypassFailedPlugin(*this, reports, crashReported, faultHold,
                     "VST: " + getTypeName() + " " + bypassText(thrown, call), call == nullptr);
}

void ZimbleVST::moveQueuedMIDI() {
  // The audio thread does not wait for the lock. If it is taken, the queue is left as it is and
  // can be moved after a later block.
  if (!canSendMidiEvent || !midiOutLock.tryLock()) return;
  const uint32_t outputs = portCount(kSideOutput, PortKind::MIDI);
  for (const MIDIEvent& e : midiOutQueue) {
    // Without port support everything goes to output 0. With it, data3 names the port: with two
    // outputs, 0 and 1 pass, while 2 is reported and skipped.
    uint32_t port = 0;
    if (canSendMidiEventWithPorts) {
      port = e.data3;
      if (port >= outputs) {
        reportOnce("plugin is sending MIDI data with higher port than defined!!", true);
        continue;
      }
    }
    if (port < outputs) midiOutput(port).push_back(e);
  }
  // Events that found no output are dropped here too, so the queue does not grow from block to
  // block.
  midiOutQueue.clear();
  midiOutLock.unlock();
}

void ZimbleVST::tick(uint64_t stamp, bool isPre) {
  if (isPre || !initialized.load() || getMode() != kModeProcessing) return;
  // A module with no outputs, or a time sender with none connected, is not pulled by another
  // module, so the tick drives its cycle.
  if (getPorts(kSideOutput).empty() || (canSendTimeInfo && !outputConnected)) runOwnCycle(stamp);
}

void ZimbleVST::runOwnCycle(uint64_t stamp) { runCycle(static_cast<int64_t>(stamp), true); }

void ZimbleVST::notifyListeners() { SyncSource::notifyListeners(); }

void ZimbleVST::dspSettingsChanged() {
  if (!initialized.load()) return;
  DSPInfo* dsp = getDSPInfo();
  if (dsp == nullptr) return;
  // The plug-in takes the new settings while suspended and through a resume; it is left as it
  // was before.
  const bool wasResumed = resumed.load();
  // The last setResumed call restores the earlier state, and calls that change nothing are
  // skipped. A running plug-in goes off, on, off, on; a suspended one only on and off. Both
  // therefore see the new rate and block size through a resume.
  setResumed(false);
  dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(dsp->sampleRate));
  dispatch(vst2::effSetBlockSize, 0, static_cast<vst2::VstIntPtr>(dsp->bufferSize));
  timeInfo->sampleRate = dsp->sampleRate;
  setResumed(true);
  setResumed(false);
  setResumed(wasResumed);
  makeConversionBuffers();
  // The latency output follows the plug-in's own outputs: with two of those it is sample output 2,
  // and it exists only if there are more sample outputs than pluginOutputs.
  if (portCount(kSideOutput, PortKind::Sample) > pluginOutputs)
    setPortName(kSideOutput, portOfOutput(pluginOutputs), kLatencyOutputName);
  namePorts();
  makeScratch();
}

}  // namespace korvane
