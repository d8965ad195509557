/*
 * Runs a ZimbleGroup under DSP settings that differ from those of the graph around it. In
 * multiplier mode a cycle turns one outer block into one inner block: inputs are resampled and
 * event offsets scaled, the group is pulled through its output connector, and the results are
 * converted back. Otherwise the group runs with a block of one sample, once for each outer sample.
 * The multiplier-mode state (inner settings, resamplers, buffers, innerStamp_) is read in a cycle
 * under lock_, which the cycle only tries to take. Names, views, presets and most parameters are
 * passed on to the group.
 */
#include "engine/dsp_adapter.h"

#include <speex/speex_resampler.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "engine/clock.h"
#include "engine/group_connector.h"
#include "engine/zimble_group.h"
#include "model/parameter_pool.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"

namespace korvane {

// ---- resample stage ----

ResampleStage::~ResampleStage() { destroy(); }

// Leaves the stage without a resampler, so that run writes zeros. blockIn_, blockOut_ and
// shortfalls_ keep their values; create is what restarts the shortfall count.
void ResampleStage::destroy() {
  if (state_ != nullptr) speex_resampler_destroy(state_);
  state_ = nullptr;
  channels_ = 0;
  fifo_.clear();
  fill_.clear();
  produced_.clear();
  latency_ = 0;
}

// Prepares one resampler for all channels and one FIFO per channel. A stage with no channels or an
// empty block counts as success but gets no resampler. With blockIn 512 and blockOut 1024 the
// divisor g is 512, so the ratio handed to Speex is 1/2.
bool ResampleStage::create(uint32_t channels, uint32_t inRate, uint32_t outRate, int quality,
                           uint32_t blockIn, uint32_t blockOut) {
  destroy();
  shortfalls_ = 0;
  if (channels == 0 || blockIn == 0 || blockOut == 0) return true;
  // The ratio is the block ratio: one block in always stands for one block out, so the FIFO
  // neither drifts nor runs dry even when the settings corrected the inner rate.
  const uint32_t g = std::gcd(blockIn, blockOut);
  // Speex accepts qualities from 0 to 10 and the call fails outside that range, hence the clamp
  // even though readQuality already limits the setting.
  int err = 0;
  state_ = speex_resampler_init_frac(channels, blockIn / g, blockOut / g, inRate, outRate,
                                     std::clamp(quality, 0, 10), &err);
  if (state_ == nullptr) {
    logErrorf("DSPAdapter resampler creation failed: %s", speex_resampler_strerror(err));
    return false;
  }
  speex_resampler_skip_zeros(state_);
  channels_ = channels;
  blockIn_ = blockIn;
  blockOut_ = blockOut;
  // Skipping the filter's zeros makes the first calls yield fewer samples; the FIFO starts with
  // that many zeros plus a margin for the rounding of each call.
  latency_ = static_cast<uint32_t>(speex_resampler_get_output_latency(state_)) + 2;
  const uint32_t perCall = blockOut + 8;  // one call yields blockOut samples, give or take one
  produced_.assign(perCall, 0.0f);
  // Room for the zeros at the start, one full call and one block more. With blockOut 512 and
  // latency_ 66, perCall is 520 and the capacity 1106, while a FIFO resting at 66 samples reaches
  // at most 586 before its block is taken.
  capacity_ = blockOut + latency_ + perCall + 8;
  // All channels share one vector, capacity_ samples apart: channel 2 begins at 2 * capacity_. run
  // relies on this layout when it computes its FIFO pointer.
  fifo_.assign(static_cast<size_t>(capacity_) * channels, 0.0f);
  fill_.assign(channels, latency_);
  return true;
}

// Takes blockIn_ samples of one channel and writes exactly blockOut_, whatever the resampler
// yields in this call. Speex keeps filter history per channel, so a channel has to be run once per
// block and in block order; skipping one would shift it against the others.
void ResampleStage::run(uint32_t channel, const float* in, float* out) {
  if (state_ == nullptr || channel >= channels_) {
    std::fill(out, out + blockOut_, 0.0f);
    return;
  }
  // Both lengths go in as limits and come back as the counts really used. outLen is therefore the
  // number of valid samples in produced_, which is shared by the channels and emptied into the
  // FIFO before the call ends.
  spx_uint32_t inLen = blockIn_;
  spx_uint32_t outLen = static_cast<spx_uint32_t>(produced_.size());
  speex_resampler_process_float(state_, channel, in, &inLen, produced_.data(), &outLen);
  float* f = fifo_.data() + static_cast<size_t>(channel) * capacity_;
  uint32_t& n = fill_[channel];
  // With capacity 1106, 700 samples waiting and 520 new ones, the oldest 114 go: 586 stay and the
  // new ones end exactly at 1106. Limiting the drop to n keeps the move length from wrapping below
  // zero.
  if (n + outLen > capacity_) {  // keep the newest samples
    const uint32_t drop = std::min(n, n + outLen - capacity_);
    std::memmove(f, f + drop, (n - drop) * sizeof(float));
    n -= drop;
  }
  std::memcpy(f + n, produced_.data(), outLen * sizeof(float));
  n += outLen;
  // If just 500 samples wait for a block of 512, those 500 are copied, the last 12 become zeros
  // and shortfalls_ grows by 12. The counter thus holds samples summed over channels, not blocks.
  const uint32_t take = std::min(n, blockOut_);
  std::memcpy(out, f, take * sizeof(float));
  if (take < blockOut_) {
    std::fill(out + take, out + blockOut_, 0.0f);
    shortfalls_ += blockOut_ - take;
  }
  // The rest moves to the front because every call reads from the start of the FIFO. The ranges
  // can overlap, so this has to be memmove rather than memcpy.
  std::memmove(f, f + take, (n - take) * sizeof(float));
  n -= take;
}

// ---- adapter ----

namespace {

// q holds the default before the read, so the default stands if the read leaves it untouched. A
// value out of range is corrected for this adapter but not written back. The log texts spell out 0
// and 10 and have to change together with the two limit constants.
int readQuality() {
  int q = DSP_resamplerQualityDefault;
  readRegistryInt(settingsRoot, DSP_resamplerQuality, q);
  if (q < DSP_resamplerQualityMin) {
    logInfof("auto correcting resample quality from %d to 0.", q);
    return DSP_resamplerQualityMin;
  }
  if (q > DSP_resamplerQualityMax) {
    logInfof("auto correcting resample quality from %d to 10.", q);
    return DSP_resamplerQualityMax;
  }
  logInfof("DSPAdapter will use resample quality : %d", q);
  return q;
}

// Appends to the target without clearing it, so a caller that wants only this block's events
// clears first. Scaling and clamping never swap two offsets, so events sorted by offset stay
// sorted.
template <class Event>
void scaleEvents(const std::vector<Event>& from, std::vector<Event>& to, double scale,
                 uint32_t block) {
  const double last = block > 0 ? static_cast<double>(block - 1) : 0.0;
  for (const Event& e : from) {
    Event copy = e;
    // Truncated toward zero, then kept inside the block the events are handed to.
    const double scaled = std::trunc(static_cast<double>(e.offset) * scale);
    // With scale 2 and a block of 1024, offset 100 becomes 200, while an offset of 700 would
    // become 1400 and is held at 1023. For an empty block the upper limit is 0 and all events land
    // there.
    copy.offset = static_cast<int32_t>(std::clamp(scaled, 0.0, last));
    to.push_back(copy);
  }
}

// One parameter link between two modules inside the group, by identifier, so it can be made again
// after the group was taken out of the parameter pool.
struct KeptLink {
  std::string startUID;
  int32_t startId;
  std::string followerUID;
  int32_t followerId;
  // Two links are equal when both module identifiers and both parameter ids match; innerLinks
  // needs this to drop duplicates.
  bool operator==(const KeptLink&) const = default;
};

// Every module below the group (child groups and, recursively, their members); not the group.
void collectGroupModules(ZimbleGroup* group, std::vector<Zimble*>& out) {
  // A child group is listed itself before its members, so links on the child group's own
  // parameters are found too.
  for (const auto& [uid, m] : group->getChildren()) {
    out.push_back(m);
    if (auto* child = dynamic_cast<ZimbleGroup*>(m)) collectGroupModules(child, out);
  }
}

// Collects the links whose two ends both lie inside the group, as identifiers. It has to run while
// the pool still knows the links, that is before removeZimbleTree.
std::vector<KeptLink> innerLinks(ZimbleGroup* group) {
  std::vector<Zimble*> modules;
  collectGroupModules(group, modules);
  std::vector<ParameterLink> links;
  for (Zimble* m : modules) ParameterPool::instance()->getLinksOfZimble(m, links);
  std::vector<KeptLink> kept;
  for (const ParameterLink& l : links) {
    if (l.start == nullptr || l.follower == nullptr) continue;
    Zimble* a = l.start->getOwnerZimble();
    Zimble* b = l.follower->getOwnerZimble();
    // A link with one end outside the group is left out here, so relink does not make it again.
    if (a == nullptr || b == nullptr || !group->containsZimble(a->getUID(), true) ||
        !group->containsZimble(b->getUID(), true))
      continue;
    KeptLink k{a->getUID(), l.start->getId(), b->getUID(), l.follower->getId()};
    // A link may be reported once for the module at each of its ends; without this check relink
    // would make it twice.
    if (std::find(kept.begin(), kept.end(), k) == kept.end()) kept.push_back(k);
  }
  return kept;
}

// Looks both ends up again by identifier. A link whose module or parameter is not found is passed
// over without a log line, and the remaining ones are still made.
void relink(const std::vector<KeptLink>& kept) {
  for (const KeptLink& k : kept) {
    Zimble* a = Zimble::findByUID(k.startUID);
    Zimble* b = Zimble::findByUID(k.followerUID);
    Parameter* start = a != nullptr ? a->getParameter(k.startId) : nullptr;
    Parameter* follower = b != nullptr ? b->getParameter(k.followerId) : nullptr;
    if (start != nullptr && follower != nullptr)
      ParameterPool::instance()->link(start, follower, nullptr, true);
  }
}

}  // namespace

// Takes over innerGroup, which the destructor deletes, but only copies innerSettings. Resamplers
// and buffers are not made here; they wait for init, when the outer settings are known.
DSPAdapter::DSPAdapter(ZimbleContext* instance, ZimbleGroup* innerGroup,
                       const DSPInfo& innerSettings, bool usesMultiplier, double multiplier)
    : inner_(innerGroup), usesMultiplier_(usesMultiplier), multiplier_(multiplier) {
  setContext(instance);
  innerDsp_ = new DSPInfo(static_cast<int32_t>(innerSettings.sampleRateInt),
                          innerSettings.bufferSize, static_cast<int32_t>(innerSettings.fftSize),
                          innerSettings.fftOverlap, innerSettings.fftHigherPrecision, true);
  std::vector<KeptLink> kept;
  if (inner_ != nullptr) {
    // The links are noted before the group's tree leaves the pool and made again at the end of the
    // set-up, once the group has its new settings and the adapter's UID as wrapper.
    kept = innerLinks(inner_);
    ParameterPool::instance()->removeZimbleTree(inner_, false, true, true);
  }
  setTypeId(kTypeId);
  if (inner_ != nullptr) setTypeName(inner_->getTypeName());
  countPorts();
  if (inner_ != nullptr) {
    setEditorKind(inner_->getEditorKind());
    setViewRects(inner_->getViewRects());
    inner_->preDSPInfoChanged();
    inner_->resetDSPInfo(innerDsp_);
    inner_->setWrapped(true);
    inner_->setWrapperUID(getUID());
    relink(kept);
  }
  // Read once per adapter. Later rebuilds reuse quality_, so a changed setting affects only
  // adapters made afterwards.
  quality_ = readQuality();
}

// The group is deleted before innerDsp_ because it was given that pointer through resetDSPInfo.
// After releaseInnerGroup inner_ is null and the delete does nothing.
DSPAdapter::~DSPAdapter() {
  freeRateState();
  delete inner_;
  inner_ = nullptr;
  delete innerDsp_;
  innerDsp_ = nullptr;
}

// Mirrors the group's sample, MIDI and discrete port counts on the adapter. Spectral ports cannot
// cross a change of block size here: each one logs an error and gets no counterpart outside.
void DSPAdapter::countPorts() {
  if (inner_ == nullptr) return;
  for (PortKind kind : {PortKind::Magnitude, PortKind::Frequency}) {
    const uint32_t n = inner_->portCount(kSideInput, kind) + inner_->portCount(kSideOutput, kind);
    for (uint32_t i = 0; i < n; ++i) logError("DSP Adapter BAD! shouldn't get spectral channels");
  }
  for (PortKind kind : {PortKind::Sample, PortKind::MIDI, PortKind::Discrete})
    setPortCounts(kind, inner_->portCount(kSideInput, kind), inner_->portCount(kSideOutput, kind));
}

// Ports are matched by kind and index within the kind, not by their place in the list, since the
// group's list may hold spectral ports that the adapter does not mirror.
void DSPAdapter::nameChannels() {
  if (inner_ == nullptr) return;
  for (int side : {kSideInput, kSideOutput}) {
    std::vector<PortDescriptor>& innerPorts = inner_->getPorts(side);
    for (PortDescriptor& p : getPorts(side))
      for (const PortDescriptor& q : innerPorts)
        if (q.kind == p.kind && q.kindIndex == p.kindIndex) p.name = q.name;
  }
}

// Truncates just as makeInnerSettings does, so the check sees the values that will be used. For
// 48000 Hz and 512 samples, 2 gives 96000 and 1024 and passes; 0.001 gives a block of 0 and 200 a
// block of 102400, and both are refused. The rate limit is the largest int32_t, the type it is
// cast to.
bool DSPAdapter::isValidMultiplier(double m, const DSPInfo& outer) {
  if (!std::isfinite(m) || m <= 0.0) return false;
  const double rate = std::trunc(outer.sampleRate * m);
  const double block = std::trunc(static_cast<double>(outer.bufferSize) * m);
  return rate >= 1.0 && block >= 1.0 && rate <= 2147483647.0 && block <= 65536.0;
}

// The caller owns the result. With rate set, 44100 Hz and 512 samples at m = 0.5 become 22050 Hz
// and 256; without it the rate stays, the block is one sample and m is ignored.
DSPInfo* DSPAdapter::makeInnerSettings(const DSPInfo& outer, bool rate, double m,
                                       bool withFFTAndClock) {
  const int32_t fft = static_cast<int32_t>(outer.fftSize);
  if (!rate)
    return new DSPInfo(static_cast<int32_t>(outer.sampleRateInt), 1, fft, outer.fftOverlap,
                       outer.fftHigherPrecision, withFFTAndClock);
  return new DSPInfo(static_cast<int32_t>(outer.sampleRate * m),
                     static_cast<uint32_t>(static_cast<double>(outer.bufferSize) * m), fft,
                     outer.fftOverlap, outer.fftHigherPrecision, withFFTAndClock);
}

bool DSPAdapter::init(ZimbleContext* context, DSPInfo* outer) {
  if (!Zimble::init(context, outer)) return false;
  nameChannels();
  if (usesMultiplier_) {
    if (outer != nullptr && innerDsp_ != nullptr && !isValidMultiplier(multiplier_, *outer)) {
      // A damaged value from a file: keep the rate the inner settings were built for.
      logErrorf("DSPAdapter refused sample rate multiplier %g", multiplier_);
      // The block ratio gives back a usable factor: an inner block of 1024 over an outer one of
      // 512 yields 2.
      multiplier_ = static_cast<double>(innerDsp_->bufferSize) / outer->bufferSize;
    }
    buildRateState();
  } else {
    // These vectors are sized here because processPerSample takes its loop counts from them and
    // runs on the processing path. Room for 32 events per MIDI input is set aside in advance; more
    // events still fit but make the vector grow.
    perSampleValues_.assign(portCount(kSideInput, PortKind::Sample), 0.0);
    perSampleOut_.assign(portCount(kSideOutput, PortKind::Sample), nullptr);
    midiMarks_.assign(portCount(kSideOutput, PortKind::MIDI), 0);
    innerMIDI_.resize(portCount(kSideInput, PortKind::MIDI));
    for (auto& v : innerMIDI_) v.reserve(32);
  }
  return true;
}

// Derives everything the block cycle needs from the current outer and inner settings. It
// overwrites innerAudio_ without freeing it, so a rebuild calls freeRateState first.
void DSPAdapter::buildRateState() {
  DSPInfo* outer = getOuterDSPInfo();
  if (outer == nullptr || innerDsp_ == nullptr) return;
  const uint32_t outerN = outer->bufferSize;
  const uint32_t innerN = innerDsp_->bufferSize;
  // Taken from the real block sizes, not from multiplier_, because the inner block is truncated:
  // 441 samples at 1.5 give 661, so the scale is about 1.4989. Event offsets then match the ratio
  // the resamplers use.
  eventScale_ = static_cast<double>(innerN) / outerN;
  const uint32_t audioIn = portCount(kSideInput, PortKind::Sample);
  const uint32_t audioOut = portCount(kSideOutput, PortKind::Sample);
  innerMIDI_.resize(portCount(kSideInput, PortKind::MIDI));
  for (auto& v : innerMIDI_) v.reserve(32);
  innerDiscrete_.resize(portCount(kSideInput, PortKind::Discrete));
  for (auto& v : innerDiscrete_) v.reserve(32);
  innerAudioPtrs_.assign(audioIn, nullptr);
  if (audioIn > 0) {
    in_.create(audioIn, outer->sampleRateInt, innerDsp_->sampleRateInt, quality_, outerN, innerN);
    innerAudio_ = allocBuffer2D(audioIn, innerN);
    if (innerAudio_ == nullptr) logError("DSPAdapter inner buffer allocation failed");
    for (uint32_t i = 0; i < audioIn; ++i) {
      if (innerAudio_ != nullptr) std::fill(innerAudio_[i], innerAudio_[i] + innerN, 0.0);
      // If the allocation failed, the pointers refer to the silent buffer of innerDsp_. The group
      // then still receives valid inputs, and runInnerCycle skips the input resampling.
      innerAudioPtrs_[i] = innerAudio_ != nullptr ? innerAudio_[i] : innerDsp_->silentBuffer;
    }
  }
  // The way back: inner blocks go in and outer blocks come out, so rates and block sizes are
  // swapped against in_.
  out_.create(audioOut, innerDsp_->sampleRateInt, outer->sampleRateInt, quality_, innerN, outerN);
  // The resamplers work on floats while the ports carry doubles. One scratch block per side is
  // enough because channels are converted one after another.
  innerScratch_.assign(innerN, 0.0f);
  outerScratch_.assign(outerN, 0.0f);
}

void DSPAdapter::freeRateState() {
  in_.destroy();
  out_.destroy();
  if (innerAudio_ != nullptr) freeBuffer2D(innerAudio_);
  innerAudio_ = nullptr;
  innerAudioPtrs_.clear();
}

// Takes ownership of next. innerDsp_ is switched first because buildRateState reads it, and the
// previous settings are deleted last, after the group has been moved off them. The inner stamp
// starts again at 0.
void DSPAdapter::rebuildInner(DSPInfo* next) {
  DSPInfo* previous = innerDsp_;
  innerDsp_ = next;
  if (usesMultiplier_) buildRateState();
  if (inner_ != nullptr) {
    inner_->preDSPInfoChanged();
    inner_->resetDSPInfo(innerDsp_);
  }
  innerStamp_ = 0;
  delete previous;
}

// Applies the unchanged multiplier to the new outer settings: at a factor of 2, an outer block
// going from 256 to 512 takes the inner one from 512 to 1024. Without outer settings nothing
// changes.
void DSPAdapter::dspSettingsChanged() {
  DSPInfo* outer = getOuterDSPInfo();
  if (outer == nullptr) return;
  if (usesMultiplier_) freeRateState();
  rebuildInner(makeInnerSettings(*outer, usesMultiplier_, multiplier_, usesMultiplier_));
}

// Returns false and leaves everything as it was in per-sample mode, without outer settings, or for
// a factor isValidMultiplier refuses.
bool DSPAdapter::setSampleRateMultiplier(double m) {
  if (!usesMultiplier_) return false;
  DSPInfo* outer = getOuterDSPInfo();
  if (outer == nullptr || !isValidMultiplier(m, *outer)) {
    logErrorf("DSPAdapter refused sample rate multiplier %g", m);
    return false;
  }
  // Waits for a running cycle to finish. While it is held, process fails its tryLock and outputs
  // silence instead of reading buffers that are being replaced.
  MutexLocker locker(lock_);
  multiplier_ = m;
  freeRateState();
  rebuildInner(makeInnerSettings(*outer, true, m, true));
  return true;
}

// Hands the group to the caller, who owns it from then on. It gets the outer settings because
// innerDsp_ stays with the adapter, and its wrapper marks are removed.
ZimbleGroup* DSPAdapter::releaseInnerGroup() {
  ZimbleGroup* group = inner_;
  if (group == nullptr) return nullptr;
  MutexLocker locker(lock_);
  group->preDSPInfoChanged();
  if (DSPInfo* outer = getOuterDSPInfo()) group->resetDSPInfo(outer);
  group->setWrapped(false);
  group->setWrapperUID("");
  inner_ = nullptr;
  return group;
}

// The result is in outer samples. out_ already counts in those, while in_ counts inner samples and
// is divided by the scale: with scale 2, an input latency of 80 and an output latency of 45 give
// 45 + 40 = 85.
double DSPAdapter::getLatencySamples() const {
  if (!usesMultiplier_) return 0.0;
  double l = out_.latency();
  if (in_.ready() && eventScale_ > 0.0) l += in_.latency() / eventScale_;
  return l;
}

// A sum over both stages and all their channels. in_ counts inner samples and out_ outer ones, so
// it shows that blocks ran short rather than a length of time.
uint64_t DSPAdapter::getResampleShortfalls() const { return in_.shortfalls() + out_.shortfalls(); }

// ---- processing ----

void DSPAdapter::silence() {
  // Events are cleared along with the audio, so that a skipped block does not send the previous
  // block's events again.
  clearPorts(kSideOutput, PortKind::Sample);
  clearPorts(kSideOutput, PortKind::MIDI);
  clearPorts(kSideOutput, PortKind::Discrete);
}

void DSPAdapter::process() {
  const bool ready = getOuterDSPInfo() != nullptr;
  if (!usesMultiplier_) {
    ready&& inner_ != nullptr ? processPerSample() : silence();
    return;
  }
  // The inner settings, resamplers and buffers are only read under the lock.
  if (!lock_.tryLock()) {
    silence();
    return;
  }
  if (ready && inner_ != nullptr && innerDsp_ != nullptr) {
    runInnerCycle(false);
    // runInnerCycle has already copied the gathered events to the outputs; clearing them now keeps
    // them out of the next cycle.
    if (GroupConnector* oc = inner_->getOutputConnector()) oc->clearGatheredInputs();
  } else {
    silence();
  }
  lock_.unlock();
}

// The group runs one value per outer sample. Each sample is handed to the input connector as a
// one-value input (with the events of that offset, at offset 0 of the one-sample block) and the
// output connector gathers that one sample; the events it collects get the sample's offset.
void DSPAdapter::processPerSample() {
  const uint32_t outerN = getOuterDSPInfo()->bufferSize;
  GroupConnector* ic = inner_->getInputConnector();
  GroupConnector* oc = inner_->getOutputConnector();
  const uint32_t audioIn = static_cast<uint32_t>(perSampleValues_.size());
  const uint32_t audioOut = static_cast<uint32_t>(perSampleOut_.size());
  const uint32_t midiOut = static_cast<uint32_t>(midiMarks_.size());
  const int64_t stamp = evaluatedStamp();
  const int32_t last = static_cast<int32_t>(outerN) - 1;
  clearPorts(kSideOutput, PortKind::Sample);
  // The group is locked once around the whole outer block, not per sample, so its state stays the
  // same for all samples of the block.
  inner_->lockForCycle();
  for (uint32_t k = 0; k < outerN; ++k) {
    if (ic != nullptr) {
      for (uint32_t i = 0; i < audioIn; ++i) perSampleValues_[i] = sampleInput(i)[k];
      for (size_t i = 0; i < innerMIDI_.size(); ++i) {
        innerMIDI_[i].clear();
        for (const MIDIEvent& e : midiInput(static_cast<uint32_t>(i))) {
          // An event outside the block is moved to its nearest end instead of being lost: in a
          // block of 512, offset 600 is handed over at sample 511 and offset -5 at sample 0.
          if (std::clamp(e.offset, 0, last) != static_cast<int32_t>(k)) continue;
          innerMIDI_[i].push_back(e);
          innerMIDI_[i].back().offset = 0;
        }
      }
      // Discrete inputs are not handed: the connector's discrete outputs stay empty.
      ic->setValueInputs(perSampleValues_.empty() ? nullptr : perSampleValues_.data(),
                         innerMIDI_.empty() ? nullptr : innerMIDI_.data(), nullptr);
    }
    if (oc == nullptr) continue;
    // Points straight at slot k of the outer buffer, so the gathered sample is written in place.
    for (uint32_t i = 0; i < audioOut; ++i) perSampleOut_[i] = sampleOutput(i) + k;
    // Remembers how many events were there before this sample. If two were waiting and sample 7
    // adds a third, only the one at index 2 gets offset 7.
    for (uint32_t i = 0; i < midiOut; ++i) midiMarks_[i] = oc->midiInput(i).size();
    oc->gatherSamples(stamp + k, 1, perSampleOut_.data());
    for (uint32_t i = 0; i < midiOut; ++i) {
      std::vector<MIDIEvent>& events = oc->midiInput(i);
      for (size_t n = midiMarks_[i]; n < events.size(); ++n)
        events[n].offset = static_cast<int32_t>(k);
    }
  }
  // The assignment replaces whatever the outputs held and has to come before clearGatheredInputs
  // empties the source.
  if (oc != nullptr)
    for (uint32_t i = 0; i < midiOut; ++i) midiOutput(i) = oc->midiInput(i);
  inner_->unlockAfterCycle();
  if (oc != nullptr) oc->clearGatheredInputs();
}

// Holds lock_ over a series of processOneValue calls. If the lock is busy the flag stays false and
// those calls do nothing; a second call while it is held does not lock again.
void DSPAdapter::lockForCycle() {
  if (usesMultiplier_ && !cycleLockHeld_) cycleLockHeld_ = lock_.tryLock();
}

void DSPAdapter::unlockAfterCycle() {
  // Unlocks only what lockForCycle really took, and resets the flag while the lock is still held.
  if (cycleLockHeld_) {
    cycleLockHeld_ = false;
    lock_.unlock();
  }
}

void DSPAdapter::processOneValue() {
  if (!usesMultiplier_ || !cycleLockHeld_ || inner_ == nullptr || innerDsp_ == nullptr) return;
  runInnerCycle(true);
}

// Needs lock_ held and the group and both settings present. With oneValue set, each input value
// fills a whole outer block and only the first resampled output sample is used, yet the group
// still runs a full inner block.
void DSPAdapter::runInnerCycle(bool oneValue) {
  DSPInfo* outer = getOuterDSPInfo();
  const uint32_t outerN = outer->bufferSize;
  const uint32_t innerN = innerDsp_->bufferSize;
  GroupConnector* ic = inner_->getInputConnector();
  GroupConnector* oc = inner_->getOutputConnector();

  if (ic != nullptr) {
    for (size_t i = 0; i < innerMIDI_.size(); ++i) {
      innerMIDI_[i].clear();
      scaleEvents(midiInput(static_cast<uint32_t>(i)), innerMIDI_[i], eventScale_, innerN);
    }
    for (size_t i = 0; i < innerDiscrete_.size(); ++i) {
      innerDiscrete_[i].clear();
      scaleEvents(discreteInput(static_cast<uint32_t>(i)), innerDiscrete_[i], eventScale_, innerN);
    }
    const uint32_t audio = static_cast<uint32_t>(innerAudioPtrs_.size());
    for (uint32_t i = 0; i < audio && innerAudio_ != nullptr; ++i) {
      if (oneValue) {
        std::fill(outerScratch_.begin(), outerScratch_.end(), static_cast<float>(inputValue(i)));
      } else {
        const double* src = sampleInput(i);
        for (uint32_t k = 0; k < outerN; ++k) outerScratch_[k] = static_cast<float>(src[k]);
      }
      in_.run(i, outerScratch_.data(), innerScratch_.data());
      double* dst = innerAudio_[i];
      for (uint32_t k = 0; k < innerN; ++k) dst[k] = innerScratch_[k];
    }
    ic->setBlockInputs(innerAudioPtrs_.empty() ? nullptr : innerAudioPtrs_.data(),
                       innerMIDI_.empty() ? nullptr : innerMIDI_.data(),
                       innerDiscrete_.empty() ? nullptr : innerDiscrete_.data(), nullptr, nullptr);
  }

  // The inner clock follows innerStamp_, not the outer stamp. Both ticks and the pull between them
  // have to see the same value, so the stamp moves on only after the outputs are read.
  Clock* clock = innerDsp_->clock;
  if (clock != nullptr) clock->tickPre(innerStamp_);
  // Gathering the output connector's inputs pulls the whole group for the inner stamp (events of
  // every kind included).
  if (oc != nullptr) oc->runCycle(static_cast<int64_t>(innerStamp_), true);
  if (clock != nullptr) clock->tickPost(innerStamp_);

  const uint32_t audioOut = portCount(kSideOutput, PortKind::Sample);
  for (uint32_t i = 0; i < audioOut; ++i) {
    // An output without a matching connector input is fed silence but still goes through out_,
    // which keeps its filter and FIFO in step with the other channels.
    const double* src = oc != nullptr && i < oc->portCount(kSideInput, PortKind::Sample)
                            ? oc->sampleInput(i)
                            : innerDsp_->silentBuffer;
    for (uint32_t k = 0; k < innerN; ++k) innerScratch_[k] = static_cast<float>(src[k]);
    out_.run(i, innerScratch_.data(), outerScratch_.data());
    if (oneValue) {
      outputValue(i) = outerScratch_[0];
    } else {
      double* dst = sampleOutput(i);
      for (uint32_t k = 0; k < outerN; ++k) dst[k] = outerScratch_[k];
    }
  }
  innerStamp_ += innerN;

  if (oc == nullptr) return;
  // The inverse scale brings inner offsets back: at 0.5, inner offset 1023 becomes 511. Truncating
  // both ways can cost a sample: at scale 1.5, offset 101 goes in as 151 and comes back as 100.
  const double back = eventScale_ > 0.0 ? 1.0 / eventScale_ : 0.0;
  for (uint32_t i = 0; i < portCount(kSideOutput, PortKind::MIDI); ++i)
    scaleEvents(oc->midiInput(i), midiOutput(i), back, outerN);
  for (uint32_t i = 0; i < portCount(kSideOutput, PortKind::Discrete); ++i)
    scaleEvents(oc->discreteInput(i), discreteOutput(i), back, outerN);
}

// ---- forwarding ----

void DSPAdapter::setGroup(ZimbleGroup* group) {
  Zimble::setGroup(group);
  if (inner_ != nullptr) inner_->setGroup(group);
}

void DSPAdapter::setName(const std::string& newName) {
  Zimble::setName(newName);
  if (inner_ != nullptr) inner_->setName(newName);
}

const std::string& DSPAdapter::getName() const {
  return inner_ != nullptr ? inner_->getName() : Zimble::getName();
}

// Passes on getUID() rather than the argument, so the group refers to the identifier the base
// class really holds.
void DSPAdapter::setUID(const std::string& uid) {
  Zimble::setUID(uid);
  if (inner_ != nullptr) inner_->setWrapperUID(getUID());
}

void DSPAdapter::start() {
  Zimble::start();
  if (inner_ != nullptr) inner_->start();
}

void DSPAdapter::stop() {
  Zimble::stop();
  if (inner_ != nullptr) inner_->stop();
}

void DSPAdapter::setMode(int32_t mode, bool fire) {
  Zimble::setMode(mode, fire);
  // The group follows with fire off, so the caller's choice applies to the adapter's own mode
  // change alone.
  if (inner_ != nullptr) inner_->setMode(mode, false);
}

void DSPAdapter::offlineChanged(bool offline) {
  if (inner_ != nullptr) inner_->offlineChanged(offline);
}

int32_t DSPAdapter::getEditorKind() {
  return inner_ != nullptr ? inner_->getEditorKind() : Zimble::getEditorKind();
}

bool DSPAdapter::hasFlags(uint32_t mask) const {
  // Only a mask of exactly 256 is denied whatever the group says; a mask that combines it with
  // other bits is still answered by the group.
  if (mask == 256) return false;
  return inner_ != nullptr ? inner_->hasFlags(mask) : Zimble::hasFlags(mask);
}

void DSPAdapter::setAttribute(const std::string& key, const std::string& value) {
  if (inner_ != nullptr) inner_->setAttribute(key, value);
}

std::string& DSPAdapter::getAttribute(const std::string& key) {
  return inner_ != nullptr ? inner_->getAttribute(key) : Zimble::getAttribute(key);
}

bool DSPAdapter::hasAttribute(const std::string& key) {
  return inner_ != nullptr && inner_->hasAttribute(key);
}

void DSPAdapter::getAttributeKeys(std::vector<std::string>& out) {
  if (inner_ != nullptr) inner_->getAttributeKeys(out);
}

// For void methods only; those returning a value spell the choice out. The qualified Zimble:: call
// avoids virtual dispatch, which would lead straight back into the adapter. The do/while form
// makes each use one statement.
#define KORVANE_INNER_OR_OWN(call) \
  do {                             \
    if (inner_ != nullptr)         \
      inner_->call;                \
    else                           \
      Zimble::call;                \
  } while (0)

WindowRect DSPAdapter::getViewRect(int index) {
  return inner_ != nullptr ? inner_->getViewRect(index) : Zimble::getViewRect(index);
}
void DSPAdapter::setViewRect(int index, const WindowRect& rect) {
  KORVANE_INNER_OR_OWN(setViewRect(index, rect));
}
void DSPAdapter::addViewRect(const WindowRect& rect) { KORVANE_INNER_OR_OWN(addViewRect(rect)); }
const std::vector<WindowRect>& DSPAdapter::getViewRects() {
  return inner_ != nullptr ? inner_->getViewRects() : Zimble::getViewRects();
}
void DSPAdapter::setViewRects(const std::vector<WindowRect>& rects) {
  KORVANE_INNER_OR_OWN(setViewRects(rects));
}
void DSPAdapter::setGUIRect(const WindowRect& rect) { KORVANE_INNER_OR_OWN(setGUIRect(rect)); }
WindowRect DSPAdapter::getGUIRect() {
  return inner_ != nullptr ? inner_->getGUIRect() : Zimble::getGUIRect();
}
void DSPAdapter::saveAttributes() { KORVANE_INNER_OR_OWN(saveAttributes()); }
void DSPAdapter::restoreAttributes() { KORVANE_INNER_OR_OWN(restoreAttributes()); }
ZimbleGUI* DSPAdapter::getGUI() { return inner_ != nullptr ? inner_->getGUI() : Zimble::getGUI(); }
void DSPAdapter::openGUI(void* parentWindow) { KORVANE_INNER_OR_OWN(openGUI(parentWindow)); }
void DSPAdapter::hideGUI() { KORVANE_INNER_OR_OWN(hideGUI()); }
void DSPAdapter::closeGUI() { KORVANE_INNER_OR_OWN(closeGUI()); }
void DSPAdapter::randomize() { KORVANE_INNER_OR_OWN(randomize()); }
void DSPAdapter::mutate() { KORVANE_INNER_OR_OWN(mutate()); }
void DSPAdapter::getPresetNames(std::vector<std::string>& out) {
  KORVANE_INNER_OR_OWN(getPresetNames(out));
}
void DSPAdapter::storePresetData() { KORVANE_INNER_OR_OWN(storePresetData()); }
void DSPAdapter::loadInternalData() { KORVANE_INNER_OR_OWN(loadInternalData()); }
// Preset indexes taken and returned by these methods refer to the group's list while there is a
// group, and to the adapter's own list once it has been released.
int32_t DSPAdapter::addPreset(bool isStatic, bool captureAttributes) {
  return inner_ != nullptr ? inner_->addPreset(isStatic, captureAttributes)
                           : Zimble::addPreset(isStatic, captureAttributes);
}
void DSPAdapter::resetPreset(int32_t index) { KORVANE_INNER_OR_OWN(resetPreset(index)); }
int32_t DSPAdapter::copyPreset(int32_t from, int32_t to) {
  return inner_ != nullptr ? inner_->copyPreset(from, to) : Zimble::copyPreset(from, to);
}
int32_t DSPAdapter::deletePreset(int32_t index) {
  return inner_ != nullptr ? inner_->deletePreset(index) : Zimble::deletePreset(index);
}
void DSPAdapter::renamePreset(int32_t index, const std::string& name) {
  KORVANE_INNER_OR_OWN(renamePreset(index, name));
}
void DSPAdapter::setPresets(const std::vector<int32_t>& order,
                            const std::map<int32_t, bool>& staticFlags) {
  KORVANE_INNER_OR_OWN(setPresets(order, staticFlags));
}
const std::vector<std::unique_ptr<Preset>>& DSPAdapter::getPresets() {
  return inner_ != nullptr ? inner_->getPresets() : Zimble::getPresets();
}
void DSPAdapter::clearPresets() { KORVANE_INNER_OR_OWN(clearPresets()); }

#undef KORVANE_INNER_OR_OWN

// ---- parameters ----

bool DSPAdapter::ownId(int32_t id, bool withFades) {
  // These parameters the adapter answers itself. kParamUseFades joins them only with withFades:
  // setters, lookup and update calls pass true, while formatting, enabling and linking pass false
  // and so reach the group's.
  return id == kParamOpenUI || id == kParamMutate || id == kParamRandomize || id == kParamMode ||
         (withFades && id == kParamUseFades);
}

// Also true without a group or a parameter, so a caller may use inner_ unchecked when the result
// is false.
bool DSPAdapter::own(const Parameter* parameter, bool withFades) const {
  return inner_ == nullptr || parameter == nullptr || ownId(parameter->getId(), withFades);
}

void DSPAdapter::formatValue(Parameter* parameter, std::string& out) {
  own(parameter, false) ? Zimble::formatValue(parameter, out) : inner_->formatValue(parameter, out);
}
void DSPAdapter::setParameterEnabled(Parameter* parameter, bool enabled) {
  own(parameter, false) ? Zimble::setParameterEnabled(parameter, enabled)
                        : inner_->setParameterEnabled(parameter, enabled);
}
void DSPAdapter::addLink(int32_t id, Parameter* follower) {
  inner_ == nullptr || ownId(id, false) ? Zimble::addLink(id, follower)
                                        : inner_->addLink(id, follower);
}
void DSPAdapter::removeLink(int32_t id, Parameter* follower) {
  inner_ == nullptr || ownId(id, false) ? Zimble::removeLink(id, follower)
                                        : inner_->removeLink(id, follower);
}
bool DSPAdapter::setParameterFrom(Parameter* parameter, Parameter* other) {
  return own(parameter, true) ? Zimble::setParameterFrom(parameter, other)
                              : inner_->setParameterFrom(parameter, other);
}
bool DSPAdapter::setParameterBool(Parameter* parameter, bool value) {
  return own(parameter, true) ? Zimble::setParameterBool(parameter, value)
                              : inner_->setParameterBool(parameter, value);
}
bool DSPAdapter::setParameterText(Parameter* parameter, const std::string& value) {
  return own(parameter, true) ? Zimble::setParameterText(parameter, value)
                              : inner_->setParameterText(parameter, value);
}
bool DSPAdapter::setParameterDouble(Parameter* parameter, double value) {
  return own(parameter, true) ? Zimble::setParameterDouble(parameter, value)
                              : inner_->setParameterDouble(parameter, value);
}
bool DSPAdapter::setParameterInt(Parameter* parameter, int32_t value) {
  return own(parameter, true) ? Zimble::setParameterInt(parameter, value)
                              : inner_->setParameterInt(parameter, value);
}
bool DSPAdapter::setParameterFloat(Parameter* parameter, float value) {
  return own(parameter, true) ? Zimble::setParameterFloat(parameter, value)
                              : inner_->setParameterFloat(parameter, value);
}
bool DSPAdapter::setParameterTextById(int32_t id, const std::string& value) {
  return inner_ == nullptr || ownId(id, true) ? Zimble::setParameterTextById(id, value)
                                              : inner_->setParameterTextById(id, value);
}
bool DSPAdapter::setParameterDoubleAt(Parameter* parameter, double value, int32_t steps) {
  return own(parameter, true) ? Zimble::setParameterDoubleAt(parameter, value, steps)
                              : inner_->setParameterDoubleAt(parameter, value, steps);
}
bool DSPAdapter::setParameterDoubleAt2(Parameter* parameter, double value, int32_t steps) {
  return own(parameter, true) ? Zimble::setParameterDoubleAt2(parameter, value, steps)
                              : inner_->setParameterDoubleAt2(parameter, value, steps);
}
Parameter* DSPAdapter::getParameter(int32_t id) {
  return inner_ == nullptr || ownId(id, true) ? Zimble::getParameter(id) : inner_->getParameter(id);
}
void DSPAdapter::fireParameterUpdate(Parameter* parameter, bool notifySelf) {
  own(parameter, true) ? Zimble::fireParameterUpdate(parameter, notifySelf)
                       : inner_->fireParameterUpdate(parameter, notifySelf);
}
void DSPAdapter::resetParameterChoices(Parameter* parameter) {
  // No own-id check here: with a group present, every parameter goes to it.
  inner_ != nullptr ? inner_->resetParameterChoices(parameter)
                    : Zimble::resetParameterChoices(parameter);
}

// Appends the group's parameters first, without the dropped ids that the adapter supplies itself,
// and then the adapter's own. The adapter's kParamPresetNumber is left out because presets are
// forwarded to the group, whose number is the one that counts.
void DSPAdapter::mergeLists(std::vector<Parameter*>& out, const std::vector<Parameter*>& innerList,
                            std::initializer_list<int32_t> dropped,
                            std::vector<Parameter*>& ownList) {
  for (Parameter* p : innerList) {
    const int32_t id = p->getId();
    if (std::find(dropped.begin(), dropped.end(), id) == dropped.end()) out.push_back(p);
  }
  for (Parameter* p : ownList)
    if (!(p->getId() == kParamPresetNumber && p->getOwnerZimble() == this)) out.push_back(p);
}

void DSPAdapter::collectExposedParameters(std::vector<Parameter*>& out, bool ownOnly) {
  std::vector<Parameter*> innerList, ownList;
  // With ownOnly the group is not asked, and the list holds nothing but the adapter's own
  // parameters.
  if (!ownOnly && inner_ != nullptr) inner_->collectExposedParameters(innerList, false);
  Zimble::collectExposedParameters(ownList, ownOnly);
  mergeLists(out, innerList,
             {kParamSetAsCurrent, kParamOpenUI, kParamMutate, kParamRandomize, kParamMode},
             ownList);
}

void DSPAdapter::collectSecondaryParameters(std::vector<Parameter*>& out) {
  std::vector<Parameter*> innerList, ownList;
  if (inner_ != nullptr) inner_->collectSecondaryParameters(innerList);
  Zimble::collectSecondaryParameters(ownList);
  mergeLists(out, innerList,
             {kParamSetAsCurrent, kParamOpenUI, kParamMutate, kParamRandomize, kParamMode},
             ownList);
}

void DSPAdapter::collectAllParameters(std::vector<Parameter*>& out) {
  std::vector<Parameter*> innerList, ownList;
  if (inner_ != nullptr) inner_->collectAllParameters(innerList);
  Zimble::collectAllParameters(ownList);
  // Unlike the two lists above, this one also drops the group's kParamUseFades, in line with
  // getParameter, which returns the adapter's.
  mergeLists(
      out, innerList,
      {kParamSetAsCurrent, kParamOpenUI, kParamUseFades, kParamMutate, kParamRandomize, kParamMode},
      ownList);
}

void DSPAdapter::getLinks(std::vector<ParameterLink>& out) {
  if (inner_ != nullptr) inner_->getLinks(out);
  Zimble::getLinks(out);
}

// ---- transport sync ----

void DSPAdapter::sourceRemoved() {
  usesMultiplier_&& inner_ != nullptr ? inner_->sourceRemoved() : Zimble::sourceRemoved();
}
// In multiplier mode the group keeps the sync source, in per-sample mode the adapter does. The
// three sync methods have to test the same condition, or getSyncSource would look in a different
// place from where the source was stored.
void DSPAdapter::setSyncSource(SyncSource* source) {
  usesMultiplier_&& inner_ != nullptr ? inner_->setSyncSource(source)
                                      : Zimble::setSyncSource(source);
}
SyncSource* DSPAdapter::getSyncSource() const {
  return usesMultiplier_ && inner_ != nullptr ? inner_->getSyncSource() : Zimble::getSyncSource();
}

}  // namespace korvane
