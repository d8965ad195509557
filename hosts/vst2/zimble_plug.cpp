/*
 * Runs a module whose work is done by a dynamically loaded library, reached through an opcode
 * dispatcher and a process call. init loads the library, makes the instance, sends the DSP
 * settings, and then sizes ports and buffers and creates parameters from the answers. For each
 * block, process copies the MIDI input and runProcess converts audio between double and float
 * around the library's call. The library reaches back through hostCallback to read and write
 * parameters. Its state is kept as compressed base64 text in attributes. Flags set at each
 * registration tell the destructor what to undo.
 */
#include "hosts/vst2/zimble_plug.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "hosts/vst2/vst2_dll_cache.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/control_types.h"
#include "model/parameter_pool.h"
#include "platform/library_loader.h"
#include "runtime/log.h"
#include "runtime/processing_thread.h"
#include "runtime/state_block.h"

namespace korvane {

namespace {

// Control codes 1..9 of a description record and the module's control types.
constexpr int32_t kPlugControlTypes[9] = {1, 2, 3, 4, 5, 6, 8, 10, 11};
// A decoded state may be at most this many times its compressed length (zlib's limit).
constexpr uint64_t kMaxInflateRatio = 1032;
// Bounds the room allocated for a library's choice names.
constexpr int32_t kMaxPlugChoices = 65536;

// Codes up to 6 map to themselves, while 7, 8 and 9 become 8, 10 and 11. Anything else gives 0, a
// control type for which the generic window makes no row.
int32_t plugControlType(int32_t code) {
  return code >= 1 && code <= 9 ? kPlugControlTypes[code - 1] : 0;
}

// Code 3 becomes 4, not 3; unknown codes fall back to 0.
int32_t plugScaling(int32_t code) {
  switch (code) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    default: return 0;
  }
}

// A text field up to its first zero, never past its size.
std::string fieldText(const char* field, size_t size) {
  // strnlen stops at the field's size, so a field filled to its last byte without a zero is still
  // read within bounds.
  return std::string(field, ::strnlen(field, size));
}

// Copies text into a field of size bytes, cut to size - 1 characters and zero-terminated.
void copyField(char* field, size_t size, const std::string& text) {
  // size must be at least 1, since size - 1 would wrap at 0. With a size of 8, a text of 10
  // characters keeps 7 and the zero takes the last byte.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(field, text.data(), n);
  field[n] = 0;
}

// The whole text has to be a number: "12x", " 12", "+12" and an empty text fail. Use out only
// after a true result, because "12x" still writes 12 to it.
bool parseSigned(const std::string& text, int64_t& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

// Only stores names and the path; the library is not touched until init.
ZimblePlug::ZimblePlug(const std::string& typeId, const std::string& typeName,
                       const std::string& libraryPath)
    : libraryPath_(libraryPath) {
  setTypeId(typeId);
  setTypeName(typeName);
  setName(typeName);
}

// Registrations go first, so that no listener call or sync request reaches a deleted instance. The
// library is released last because deleteInstance_ points into its code. This also cleans up after
// an init that failed halfway, since each step is tied to a flag or pointer that init set.
ZimblePlug::~ZimblePlug() {
  logInfo("plugin " + getTypeId() + " dtor in");
  if (instance_ != nullptr) {
    if (idleListening_ && getContext() != nullptr) getContext()->removeNonGuiIdleListener(this);
    if (postClock_ && getContext() != nullptr) getContext()->removePostClockListener(this);
    if (syncManager_ != nullptr) syncManager_->removeSource(this);
    setOwnSyncSource(nullptr);
    ParameterPool::instance()->removeZimble(this, false);
    if (deleteInstance_ != nullptr) deleteInstance_(instance_);
    instance_ = nullptr;
  }
  // Gives back the one pool reference held for each file parameter; see setFileParameter.
  for (const auto& [id, path] : filePaths_) MediaPool::instance()->removeRef(path);
  filePaths_.clear();
  if (mediaListening_) MediaPool::instance()->removeListener(this, kMediaAudio);
  if (holdsLibrary_) VSTDLLCache::instance()->release(libraryPath_);
  holdsLibrary_ = false;
  logInfo("plugin " + getTypeId() + " dtor out");
}

void ZimblePlug::dispatch(int32_t opcode, void* in, void* out) {
  instance_->dispatcher(instance_, opcode, in, out);
}

// ---------------------------------------------------------------- set-up

void ZimblePlug::fillDSP(ZimbleDSP& record) const {
  const DSPInfo& d = *getDSPInfo();
  // Clears the fields not set below as well, so the library never reads leftover stack bytes.
  std::memset(&record, 0, sizeof record);
  record.sampleRate = d.sampleRate;
  record.sampleRateInt = int32_t(d.sampleRateInt);
  record.samplePeriod = 1.0 / d.sampleRate;
  record.blockSize = int32_t(d.bufferSize);
  record.blockDuration = double(d.bufferSize) / d.sampleRate;
  record.blockSizeInverse = 1.0 / double(d.bufferSize);
  record.nyquist = d.sampleRate * 0.5;
  record.fadeLength = int32_t(d.fadeLength);
  record.fftSize = int32_t(d.fftSize);
  record.bins = int32_t(d.binCount);
  record.fftOverlap = int32_t(d.fftOverlap);
  record.framesPerBlock = int32_t(d.framesPerBlock);
  record.one = 1;
  record.vectorFlags[0] = d.hasSSE;
  record.vectorFlags[1] = d.hasSSE2;
  record.vectorFlags[2] = d.hasAVX;
  record.zero = 0;
}

// One store holds all channels, inputs first. With blocks of 512, two inputs and two outputs it
// has 2048 floats, and the outputs begin at 1024 and 1536. assign may move the store, so the
// pointers have to be worked out again after each call, and process must not run meanwhile.
void ZimblePlug::allocateAudioBuffers() {
  const uint32_t block = getDSPInfo()->bufferSize;
  audioStore_.assign(size_t(block) * (audioIn_ + audioOut_), 0.0f);
  audioInPtrs_.resize(audioIn_);
  audioOutPtrs_.resize(audioOut_);
  for (uint32_t i = 0; i < audioIn_; ++i) audioInPtrs_[i] = audioStore_.data() + size_t(i) * block;
  for (uint32_t i = 0; i < audioOut_; ++i)
    audioOutPtrs_[i] = audioStore_.data() + size_t(audioIn_ + i) * block;
}

// Room for a full library buffer per port, so that runProcess can append a block's events to an
// empty output without allocating.
void ZimblePlug::reserveMIDIOutputs() {
  for (uint32_t i = 0; i < midiOut_; ++i) midiOutput(i).reserve(ZIMBLE_MIDI_EVENTS);
}

bool ZimblePlug::init(ZimbleContext* context, DSPInfo* dsp) {
  setContext(context);
  // The host record is filled before newInstance_ gets it, because the library may call back while
  // it is still constructing.
  host_.callback = &ZimblePlug::hostCallback;
  host_.module = this;
  library_ = VSTDLLCache::instance()->load(libraryPath_);
  holdsLibrary_ = true;  // the cache counts a failed load as well
  if (library_ == nullptr) {
    VSTDLLCache::instance()->release(libraryPath_);
    holdsLibrary_ = false;
    // The failed load is given back here and the flag cleared, so the destructor does not release
    // it a second time.
    return false;
  }
  deleteInstance_ = reinterpret_cast<ZimbleDeleteInstance>(
      platform::findLibrarySymbol(library_, "deleteInstance"));
  newInstance_ =
      reinterpret_cast<ZimbleNewInstance>(platform::findLibrarySymbol(library_, "newInstance"));
  if (deleteInstance_ == nullptr || newInstance_ == nullptr) {
    logError(libraryPath_ + " lacks newInstance or deleteInstance");
    VSTDLLCache::instance()->release(libraryPath_);
    holdsLibrary_ = false;
    library_ = nullptr;
    return false;
  }
  instance_ = newInstance_(getTypeId().c_str(), &host_);
  if (instance_ == nullptr) {
    logError("newInstance failed for " + getTypeId());
    // The library stays held on this path; holdsLibrary_ is still true and the destructor releases
    // it.
    return false;
  }

  // The base's channel set-up, with the DSP configuration the channels are built for.
  Zimble::init(context, dsp);  // creates no channels yet: every count is 0
  ZimbleDSP record;
  fillDSP(record);
  // Sent before the counts are asked for, so the library knows rate and block size when it
  // answers.
  dispatch(ZIMBLE_OP_SET_DSP, &record, nullptr);
  auto count = [this](int32_t opcode) {
    int32_t n = 0;
    dispatch(opcode, nullptr, &n);
    // A negative answer counts as no ports, which keeps it from turning into a huge unsigned
    // number.
    return uint32_t(std::max(n, 0));
  };
  audioIn_ = count(ZIMBLE_OP_AUDIO_INPUTS);
  audioOut_ = count(ZIMBLE_OP_AUDIO_OUTPUTS);
  midiIn_ = count(ZIMBLE_OP_MIDI_INPUTS);
  midiOut_ = count(ZIMBLE_OP_MIDI_OUTPUTS);
  frequencyIn_ = count(ZIMBLE_OP_FREQUENCY_INPUTS);
  frequencyOut_ = count(ZIMBLE_OP_FREQUENCY_OUTPUTS);
  magnitudeIn_ = count(ZIMBLE_OP_MAGNITUDE_INPUTS);
  magnitudeOut_ = count(ZIMBLE_OP_MAGNITUDE_OUTPUTS);
  // Port counts have to be set before createChannels, and the channels must exist before
  // reserveMIDIOutputs touches them.
  setPortCounts(PortKind::Sample, audioIn_, audioOut_);
  setPortCounts(PortKind::MIDI, midiIn_, midiOut_);
  setPortCounts(PortKind::Frequency, frequencyIn_, frequencyOut_);
  setPortCounts(PortKind::Magnitude, magnitudeIn_, magnitudeOut_);
  if (!createChannels()) return false;
  allocateAudioBuffers();
  midiInBuffers_.assign(midiIn_, ZimbleMidiBuffer{});
  midiOutBuffers_.assign(midiOut_, ZimbleMidiBuffer{});
  reserveMIDIOutputs();
  frequencyInPtrs_.assign(frequencyIn_, nullptr);
  frequencyOutPtrs_.assign(frequencyOut_, nullptr);
  magnitudeInPtrs_.assign(magnitudeIn_, nullptr);
  magnitudeOutPtrs_.assign(magnitudeOut_, nullptr);

  // A module without any output is put on the post clock, where tick runs its cycle. The flag lets
  // the destructor take it off again.
  if (audioOut_ + midiOut_ + frequencyOut_ + magnitudeOut_ == 0 && context != nullptr) {
    context->addPostClockListener(this);
    postClock_ = true;
  }

  if (!createParameters()) return false;

  // Starts at 1, so a library that does not write to it counts as started; only an explicit 0
  // refuses. The module is then disabled and init fails.
  int32_t started = 1;
  dispatch(ZIMBLE_OP_START, &started, nullptr);
  if (started == 0) {
    setEnabled(false);
    return false;
  }

  applyLateParameters(*this, true);

  int32_t answer = 0, capability = ZIMBLE_CAN_FOLLOW_SYNC;
  dispatch(ZIMBLE_OP_CAN_DO, &answer, &capability);
  if (answer == 1) {
    followsSync_ = true;
    setFlags(getFlags() | kFlagSyncFollower);
  }
  // Both values are set afresh, otherwise a yes to the first question would pass for an answer to
  // the second when the library leaves it untouched.
  answer = 0;
  capability = ZIMBLE_CAN_SYNC_SOURCE;
  dispatch(ZIMBLE_OP_CAN_DO, &answer, &capability);
  if (answer == 1) {
    setFlags(getFlags() | kFlagSyncSource);
    // The transport record gets its starting values before the module is added as a source, since
    // notifyListeners publishes that record.
    initTransportOut();
    isSyncSource_ = true;
    if (context != nullptr) {
      syncManager_ = context->getSyncSourceManager();
      if (syncManager_ != nullptr) syncManager_->addSource(this);
    }
  }
  // A module that can both follow and give sync is set as its own source. The destructor clears
  // this again.
  if (followsSync_ && isSyncSource_) {
    setOwnSyncSource(this);
    setOwner(this);
  }

  // Preset to 1 for a library that does not answer; an answer of 0 is also taken as one column.
  int32_t columns = 1;
  dispatch(ZIMBLE_OP_EDITOR_COLUMNS, nullptr, &columns);
  if (Parameter* p = getParameter(kParamNumColumns)) {
    setParameterInt(p, columns == 0 ? 1 : columns);
    parameterChanged(kParamNumColumns, p);
  }
  // Sends the library the id of each parameter it should read, now that all of them exist.
  parameterChanged(kParamAll, nullptr);

  if (context != nullptr) {
    // Comes last, so idle calls start only when set-up is complete.
    context->addNonGuiIdleListener(this);
    idleListening_ = true;
  }
  return true;
}

// Asks twice through the same opcode: with a null record pointer for the count, then with room for
// that many records. Having no parameters is not a failure.
bool ZimblePlug::createParameters() {
  int32_t n = 0;
  dispatch(ZIMBLE_OP_PARAMETERS, nullptr, &n);
  if (n < 1) return true;
  std::vector<ZimbleParamInfo> records(static_cast<size_t>(n));
  for (ZimbleParamInfo& r : records) {
    std::memset(&r, 0, sizeof r);
    // Preset, so a parameter counts as saveable unless the library clears the field.
    r.saveable = 1;
  }
  int32_t lowered = n;
  dispatch(ZIMBLE_OP_PARAMETERS, records.data(), &lowered);
  // The second answer may be lower than the first, and then only that many records are used. A
  // higher one is cut to n, the size of the array.
  lowered = std::clamp(lowered, 0, n);
  for (int32_t i = 0; i < lowered; ++i) createParameter(records[size_t(i)]);
  return true;
}

// Turns one record into a Parameter, with info.type deciding which member of the union is read.
// Choice and audio file parameters insert themselves and return early, so the exposed and saveable
// settings at the end do not apply to them. An unknown type is logged and skipped.
void ZimblePlug::createParameter(const ZimbleParamInfo& info) {
  const auto insert = [&](Parameter* made) {
    // insertParameter returns the parameter that is kept, which need not be the one passed in, so
    // only its result may be stored. ownParameters_ is what handleHostCall uses on a processing
    // thread, and it takes no negative ids.
    Parameter* kept = insertParameter(made);
    if (info.id >= 0) ownParameters_[info.id] = kept;
  };
  const std::string name = fieldText(info.name, sizeof info.name);
  const int32_t control = plugControlType(info.control);
  const bool exposed = info.exposed == 1;
  Parameter* p = nullptr;
  switch (info.type) {
    case ZIMBLE_PARAM_REAL:
      p = new Parameter(this, info.id, name, info.u.real.defaultValue, control, exposed,
                        fieldText(info.u.real.unit, sizeof info.u.real.unit),
                        uint16_t(std::clamp(info.u.real.precision, 0, 15)), info.u.real.minimum,
                        info.u.real.maximum, double(0.01f), plugScaling(info.u.real.scaling), "");
      break;
    case ZIMBLE_PARAM_TEXT:
      p = new Parameter(this, info.id, name, fieldText(info.u.text, sizeof info.u.text), control,
                        exposed, "", 0);
      break;
    case ZIMBLE_PARAM_BOOL:
      p = new Parameter(this, info.id, name, info.u.boolean.value == 1, control, exposed, 0);
      p->setStrictThreshold(info.u.boolean.strict == 1);
      break;
    case ZIMBLE_PARAM_CHOICE: {
      // Bounds the names buffer whatever the library claims. The highest index is count - 1, so 4
      // choices give 0 to 3, and a count of 0 still gives 0.
      const int32_t count = std::clamp(info.u.choice.count, 0, kMaxPlugChoices);
      p = new Parameter(this, info.id, name, info.u.choice.index, kControlChoice, true, "", 0,
                        std::max(count - 1, 0), 6);
      std::vector<char> names(size_t(count) * ZIMBLE_NAME_SIZE, 0);
      // The opcode gets the parameter id through its out pointer; a local copy keeps the const
      // record unchanged.
      int32_t id = info.id;
      if (count > 0) dispatch(ZIMBLE_OP_CHOICE_NAMES, names.data(), &id);
      std::vector<std::string> choices;
      for (int32_t k = 0; k < count; ++k)
        choices.push_back(fieldText(names.data() + size_t(k) * ZIMBLE_NAME_SIZE, ZIMBLE_NAME_SIZE));
      p->addChoices(choices);
      insert(p);
      return;
    }
    case ZIMBLE_PARAM_AUDIO_FILE: {
      p = new Parameter(this, info.id, name, std::string(kNoFile), kControlChoice, true, "", 0);
      p->setAttribute("isFilename", "1");
      p->setAttribute("isMediaPoolAudio", "1");
      // The entry for no file comes first and is also the starting value. Names from the media
      // pool are kept current later by mediaAdded and mediaRemoved.
      std::vector<std::string> choices{kNoFile};
      MediaPool::instance()->getFileNames(kMediaAudio, choices);
      p->addChoices(choices);
      fileParameters_.push_back(info.id);
      // One listener serves all file parameters, so it is registered with the first of them only.
      if (!mediaListening_) {
        MediaPool::instance()->addListener(this, kMediaAudio);
        mediaListening_ = true;
      }
      insert(p);
      return;
    }
    default:
      logError("Zimble SDK: unknown parameter type!!");
      return;
  }
  p->setExposed(exposed);
  p->setSecondExposed(true);
  p->setSaveable(info.saveable == 1);
  insert(p);
}

// Gives listeners a usable transport until the library writes its own during process: 120 beats
// per minute in 4/4, stopped at position 0.
void ZimblePlug::initTransportOut() {
  std::memset(&transportOut_, 0, sizeof transportOut_);
  transportOut_.sampleRate = getDSPInfo()->sampleRate;
  transportOut_.tempo = 120.0;
  transportOut_.timeSigNumerator = 4;
  transportOut_.timeSigDenominator = 4;
  transportOut_.samplesToNextBar = 999999;
}

// ---------------------------------------------------------------- running

void ZimblePlug::start() {
  Zimble::start();
  if (live()) dispatch(ZIMBLE_OP_PROCESS_START, nullptr, nullptr);
}

// The base stops first, and the library is told afterwards.
void ZimblePlug::stop() {
  Zimble::stop();
  if (live()) dispatch(ZIMBLE_OP_PROCESS_STOP, nullptr, nullptr);
}

// Repeats the DSP part of init for new settings: the library gets the record and a second start,
// this time without a place to refuse. The audio store is rebuilt because the block size may
// differ, and its pointers with it. Port counts and parameters are left as they are.
void ZimblePlug::dspSettingsChanged() {
  if (instance_ == nullptr) return;
  ZimbleDSP record;
  fillDSP(record);
  dispatch(ZIMBLE_OP_SET_DSP, &record, nullptr);
  dispatch(ZIMBLE_OP_START, nullptr, nullptr);
  allocateAudioBuffers();
  reserveMIDIOutputs();
}

// Asks the library for its port names, one side at a time. Index i counts through all ports of a
// side in getPorts order, not per kind of port. An empty name leaves the port's present one.
void ZimblePlug::describePorts() {
  if (instance_ == nullptr) return;
  for (int side : {kSideInput, kSideOutput}) {
    const int32_t total = int32_t(getPorts(side).size());
    if (total == 0) continue;
    std::vector<char> names(size_t(total) * ZIMBLE_NAME_SIZE, 0);
    int32_t n = total;
    dispatch(side == kSideInput ? ZIMBLE_OP_INPUT_NAMES : ZIMBLE_OP_OUTPUT_NAMES, names.data(), &n);
    // The library may name fewer ports than there are; a larger answer is cut to the buffer's
    // size.
    n = std::clamp(n, 0, total);
    for (int32_t i = 0; i < n; ++i) {
      const std::string name =
          fieldText(names.data() + size_t(i) * ZIMBLE_NAME_SIZE, ZIMBLE_NAME_SIZE);
      if (!name.empty()) setPortName(side, uint32_t(i), name);
    }
  }
}

// Copies the MIDI input into the library's fixed-size buffers and then runs it. Events that do not
// fit are dropped from the end and counted here, while the log line is written by the idle tick.
// Relaxed order is enough, as no other data depends on the counter.
void ZimblePlug::process() {
  for (uint32_t port = 0; port < midiIn_; ++port) {
    const std::vector<MIDIEvent>& events = midiInput(port);
    ZimbleMidiBuffer& buffer = midiInBuffers_[port];
    const size_t n = std::min<size_t>(events.size(), ZIMBLE_MIDI_EVENTS);
    if (events.size() > n) droppedInput_.fetch_add(events.size() - n, std::memory_order_relaxed);
    for (size_t k = 0; k < n; ++k) {
      const MIDIEvent& e = events[k];
      ZimbleMidiEvent& out = buffer.events[k];
      out.bytes[0] = e.status;
      out.bytes[1] = e.data1;
      out.bytes[2] = e.data2;
      out.bytes[3] = e.data3;
      out.offset = e.offset;
      out.value = e.tag;
    }
    buffer.count = int32_t(n);
  }
  // Comes after the copy, so the input buffers are refreshed even when the library is not run.
  if (!live()) return;
  runProcess();
}

void ZimblePlug::runProcess() {
  // Stays null when the module does not follow sync or no transport is available, and the library
  // is then called without one.
  ZimbleTransport* transportIn = nullptr;
  if (followsSync_) {
    if (const TransportInfo* t = getTransport()) {
      transportIn_.samplePos = t->samplePos;
      transportIn_.sampleRate = t->sampleRate;
      transportIn_.nanoSeconds = t->systemTimeNs;
      transportIn_.ppqPos = t->ppqPos;
      transportIn_.tempo = t->tempo;
      transportIn_.barStartPpq = t->barStartPpq;
      transportIn_.loopStartPpq = t->loopStartPpq;
      transportIn_.loopEndPpq = t->loopEndPpq;
      transportIn_.timeSigNumerator = t->timeSigNumerator;
      transportIn_.timeSigDenominator = t->timeSigDenominator;
      transportIn_.samplesToNextClock = t->samplesToNextClock;
      transportIn_.samplesToNextBar = t->samplesToNextBar;
      transportIn_.playing = t->playing;
      transportIn_.looping = t->looping;
      transportIn_.changed = t->transportChanged;
      transportIn = &transportIn_;
    }
  }
  const uint32_t block = getDSPInfo()->bufferSize;
  for (uint32_t i = 0; i < audioIn_; ++i) {
    const double* in = sampleInput(i);
    float* out = audioInPtrs_[i];
    // The module's channels are double and the library's are float, so each block is narrowed here
    // and widened again after the call.
    for (uint32_t k = 0; k < block; ++k) out[k] = float(in[k]);
  }
  // Spectral data is not copied: the library works directly on the module's own arrays, whose
  // addresses are fetched anew for each block. The const_cast only fits the library's signature;
  // inputs are still meant to be read only.
  for (uint32_t i = 0; i < frequencyIn_; ++i)
    frequencyInPtrs_[i] = const_cast<float**>(frequencyInput(i));
  for (uint32_t i = 0; i < frequencyOut_; ++i) frequencyOutPtrs_[i] = m_frequencyOut[i];
  for (uint32_t i = 0; i < magnitudeIn_; ++i)
    magnitudeInPtrs_[i] = const_cast<float**>(magnitudeInput(i));
  for (uint32_t i = 0; i < magnitudeOut_; ++i) magnitudeOutPtrs_[i] = m_magnitudeOut[i];

  // The order of the arguments is the library's binary interface. The last one is null unless the
  // module is a sync source.
  instance_->process(instance_, audioInPtrs_.data(), audioOutPtrs_.data(), midiInBuffers_.data(),
                     midiOutBuffers_.data(), frequencyInPtrs_.data(), frequencyOutPtrs_.data(),
                     magnitudeInPtrs_.data(), magnitudeOutPtrs_.data(), transportIn,
                     isSyncSource_ ? &transportOut_ : nullptr);

  for (uint32_t i = 0; i < audioOut_; ++i) {
    const float* in = audioOutPtrs_[i];
    double* out = sampleOutput(i);
    for (uint32_t k = 0; k < block; ++k) out[k] = double(in[k]);
  }
  for (uint32_t port = 0; port < midiOut_; ++port) {
    const ZimbleMidiBuffer& buffer = midiOutBuffers_[port];
    int32_t n = buffer.count;
    // The count comes from the library and is limited before it is used as an index. The counter
    // goes up by one per bad buffer, not per event.
    if (n < 0 || n > ZIMBLE_MIDI_EVENTS) {
      clampedOutput_.fetch_add(1, std::memory_order_relaxed);
      n = std::clamp<int32_t>(n, 0, ZIMBLE_MIDI_EVENTS);
    }
    std::vector<MIDIEvent>& out = midiOutput(port);
    // Events already in the output before this call stay where they are; only those from first on
    // are sorted.
    const size_t first = out.size();
    for (int32_t k = 0; k < n; ++k) {
      const ZimbleMidiEvent& e = buffer.events[k];
      MIDIEvent m;
      m.status = e.bytes[0];
      m.data1 = e.bytes[1];
      m.data2 = e.bytes[2];
      m.data3 = e.bytes[3];
      m.offset = e.offset;
      m.tag = e.value;
      out.push_back(m);
    }
    // Insertion sort: stable, in place (no allocation on this thread), and linear for the
    // usual output that is already in order.
    for (size_t k = first + 1; k < out.size(); ++k) {
      const MIDIEvent e = out[k];
      size_t j = k;
      // For offsets 0, 64, 32 the last event moves 64 one place right and lands before it, giving
      // 0, 32, 64. The strict comparison stops at equal offsets, so events for the same frame keep
      // the library's order.
      while (j > first && out[j - 1].offset > e.offset) {
        out[j] = out[j - 1];
        --j;
      }
      out[j] = e;
    }
  }
}

// Called by the post clock, on which init puts modules without outputs. Only the post call in mode
// 0 does anything; it runs the cycle first and then the library.
void ZimblePlug::tick(uint64_t stamp, bool isPre) {
  if (isPre || getMode() != 0) return;
  runCycle(int64_t(stamp), true);
  process();
}

// Publishes the transport the library wrote during its last process call, or the starting values
// if there was none. The copy must be complete before the base passes transport_ on.
void ZimblePlug::notifyListeners() {
  if (instance_ == nullptr || !isSyncSource_) return;
  TransportInfo& t = transport_;
  t.samplePos = transportOut_.samplePos;
  t.sampleRate = transportOut_.sampleRate;
  t.systemTimeNs = transportOut_.nanoSeconds;
  t.ppqPos = transportOut_.ppqPos;
  t.tempo = transportOut_.tempo;
  t.barStartPpq = transportOut_.barStartPpq;
  t.loopStartPpq = transportOut_.loopStartPpq;
  t.loopEndPpq = transportOut_.loopEndPpq;
  t.timeSigNumerator = transportOut_.timeSigNumerator;
  t.timeSigDenominator = transportOut_.timeSigDenominator;
  t.samplesToNextClock = transportOut_.samplesToNextClock;
  t.samplesToNextBar = transportOut_.samplesToNextBar;
  t.playing = transportOut_.playing;
  t.looping = transportOut_.looping;
  t.transportChanged = transportOut_.changed;
  SyncSource::notifyListeners();
}

// Forwards a change to the library by id only; the library fetches the value itself through the
// host callback. kParamAll is spread out into one call per parameter with an id of 0 or more, and
// other negative ids stay with the base.
void ZimblePlug::parameterChanged(int32_t id, Parameter* parameter) {
  Zimble::parameterChanged(id, parameter);
  if (!live()) return;
  if (id >= 0) {
    dispatch(ZIMBLE_OP_PARAMETER_CHANGED, nullptr, &id);
  } else if (id == kParamAll) {
    std::vector<Parameter*> all;
    collectAllParameters(all);
    for (Parameter* p : all) {
      int32_t pid = p->getId();
      if (pid >= 0) dispatch(ZIMBLE_OP_PARAMETER_CHANGED, nullptr, &pid);
    }
  }
}

void ZimblePlug::onNonGuiIdle() {
  reportOverflows();
  if (live()) dispatch(ZIMBLE_OP_IDLE, nullptr, nullptr);
}

// Logs each kind of overflow once in the module's life, so a library that overflows on every block
// does not fill the log. The counters go on, but the dropped total shown is the one at the time of
// the message.
void ZimblePlug::reportOverflows() {
  if (!droppedReported_ && droppedInput_.load(std::memory_order_relaxed) != 0) {
    droppedReported_ = true;
    logError("plugin " + getName() + ": MIDI input beyond " +
             std::to_string(ZIMBLE_MIDI_EVENTS) + " events in a block was dropped (" +
             std::to_string(droppedInput_.load()) + " events so far)");
  }
  if (!clampedReported_ && clampedOutput_.load(std::memory_order_relaxed) != 0) {
    clampedReported_ = true;
    logError("plugin " + getName() + ": MIDI output count outside 0.." +
             std::to_string(ZIMBLE_MIDI_EVENTS) + " was clamped");
  }
}

// ---------------------------------------------------------------- media pool

void ZimblePlug::mediaAdded(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  // A parameter that is no longer found is passed over.
  for (int32_t id : fileParameters_)
    if (Parameter* p = getParameter(id)) p->addChoice(name);
}

void ZimblePlug::mediaRemoved(const std::string&, const std::string& name, int kind) {
  if (kind != kMediaAudio) return;
  for (int32_t id : fileParameters_)
    if (Parameter* p = getParameter(id)) p->removeChoice(name);
}

// Keeps at most one pool reference per parameter id. The old one is given back first; an empty
// path stops there and leaves the parameter without a file.
void ZimblePlug::setFileParameter(int32_t id, const std::string& path) {
  auto held = filePaths_.find(id);
  if (held != filePaths_.end()) {
    MediaPool::instance()->removeRef(held->second);
    filePaths_.erase(held);
  }
  if (path.empty()) return;
  MediaPool::instance()->addRef(path);
  filePaths_[id] = path;
}

// Takes a file name in the record and fills the rest in. For an unknown or empty name the path
// stays empty, all counts are 0, the data pointers are null, and the reference held for this
// parameter is dropped.
void ZimblePlug::selectAudioFile(int32_t id, ZimbleAudioFile& record) {
  const std::string name = fieldText(record.name, sizeof record.name);
  MediaPool* pool = MediaPool::instance();
  const std::string path = name.empty() ? std::string() : pool->pathForName(name);
  KxAudioFile* file = path.empty() ? nullptr : pool->getAudioFile(path);
  std::memset(record.path, 0, sizeof record.path);
  record.channels = record.frames = record.sampleRate = 0;
  std::fill(std::begin(record.data), std::end(record.data), nullptr);
  std::vector<std::vector<float>> samples;
  if (file != nullptr) {
    copyField(record.path, sizeof record.path, path);
    record.channels = int32_t(file->channelCount());
    record.frames = int32_t(file->frameCount());
    record.sampleRate = int32_t(file->sampleRate());
    // channels reports the file's full count, but pointers are set only for the first
    // ZIMBLE_AUDIO_FILE_CHANNELS of them, so the library has to check both.
    const unsigned shown = std::min<unsigned>(file->channelCount(), ZIMBLE_AUDIO_FILE_CHANNELS);
    samples.resize(shown);
    for (unsigned c = 0; c < shown; ++c) {
      const double* channel = file->channelData(c);
      samples[c].assign(channel, channel + file->frameCount());
      record.data[c] = samples[c].data();
    }
  }
  // Moving the outer vector keeps the inner buffers where they are, so the pointers just stored in
  // the record remain valid. The samples of the earlier selection are freed here, and pointers the
  // library kept from it must not be used any more.
  fileSamples_[id] = std::move(samples);
  setFileParameter(id, file != nullptr ? path : std::string());
}

// ---------------------------------------------------------------- host callback

void ZimblePlug::hostCallback(ZimbleHost* host, int32_t opcode, int32_t id, void* data) {
  if (host == nullptr || host->module == nullptr) return;
  static_cast<ZimblePlug*>(host->module)->handleHostCall(opcode, id, data);
}

// Serves the library's requests, which can come during newInstance, from a dispatch or from within
// process. data has to point to the type that belongs to the opcode, as it is cast without a
// check.
void ZimblePlug::handleHostCall(int32_t opcode, int32_t id, void* data) {
  // Handled before the null test because this request carries no data.
  if (opcode == ZIMBLE_HOST_RENAME_PORTS) {
    describePorts();
    return;
  }
  if (data == nullptr) return;
  if (opcode == ZIMBLE_HOST_RENAME_MODULE) {
    // The text is copied out before it is posted, so the library's buffer is not needed after the
    // call.
    postRename(fieldText(static_cast<const char*>(data), ZIMBLE_TEXT_ROOM));
    return;
  }
  // On a processing thread (the library's process call) the library's own parameters are the
  // kept ones; the built-ins (negative ids), which the module may prune, are looked up.
  Parameter* p = nullptr;
  if (onProcessingThread()) {
    const auto own = ownParameters_.find(id);
    if (own != ownParameters_.end()) p = own->second;
  }
  // Also reached on a processing thread for ids not in ownParameters_, such as the built-ins. An
  // id found in neither place ends the request with data untouched.
  if (p == nullptr) p = getParameter(id);
  if (p == nullptr) return;
  switch (opcode) {
    case ZIMBLE_HOST_GET_DOUBLE: p->getValue(*static_cast<double*>(data)); break;
    case ZIMBLE_HOST_GET_TEXT: {
      // A text read on the processing thread while the lock is busy leaves the buffer as it was.
      std::string text;
      if (p->getValue(text)) copyField(static_cast<char*>(data), ZIMBLE_TEXT_ROOM, text);
      break;
    }
    case ZIMBLE_HOST_GET_INT: p->getValue(*static_cast<int32_t*>(data)); break;
    case ZIMBLE_HOST_SET_DOUBLE:
      setParameterDouble(p, *static_cast<double*>(data));
      // The flag is true for built-in parameters only, whose ids are negative; the text and
      // integer cases follow the same rule.
      fireParameterUpdate(p, id < 0);
      break;
    case ZIMBLE_HOST_SET_TEXT:
      setParameterText(p, fieldText(static_cast<const char*>(data), ZIMBLE_TEXT_ROOM));
      fireParameterUpdate(p, id < 0);
      break;
    case ZIMBLE_HOST_SET_INT:
      setParameterInt(p, *static_cast<int32_t*>(data));
      fireParameterUpdate(p, id < 0);
      break;
    case ZIMBLE_HOST_ENABLE: setParameterEnabled(p, *static_cast<int32_t*>(data) == 1); break;
    case ZIMBLE_HOST_AUDIO_FILE:
      // Only ids created as audio file parameters are served, so filePaths_ and fileSamples_ get
      // no entries for others.
      if (std::find(fileParameters_.begin(), fileParameters_.end(), id) != fileParameters_.end())
        selectAudioFile(id, *static_cast<ZimbleAudioFile*>(data));
      break;
    case ZIMBLE_HOST_SET_RANGE: {
      const double* range = static_cast<const double*>(data);
      // The minimum is tried again after the maximum, since it can be refused against the old one.
      // Going from 0..1 to 5..10, the new minimum 5 lies above the old maximum 1 until 10 has been
      // set.
      const bool minTaken = p->setRangeMin(range[0]);
      p->setRangeMax(range[1]);
      if (!minTaken) p->setRangeMin(range[0]);
      double value = 0.0;
      p->getValue(value);
      // Sets the present value once more under the new range. The update is fired with true for
      // any id here, unlike in the cases above.
      setParameterDouble(p, value);
      fireParameterUpdate(p, true);
      break;
    }
    default: break;
  }
}

// ---------------------------------------------------------------- state

void ZimblePlug::preSave() {
  if (!live()) return;
  void* data = nullptr;
  int32_t size = 0;
  dispatch(ZIMBLE_OP_GET_STATE, &data, &size);
  if (size <= 0 || data == nullptr) return;
  std::vector<uint8_t> compressed;
  if (!compressBytes(static_cast<const uint8_t*>(data), size_t(size), compressed)) {
    logError("ZimblePlug::preSave compress error: " + std::to_string(-1));
    return;
  }
  std::string text;
  // pluginDataSize is the length before compression and pluginDataSizeCompressed the one after it;
  // neither is the length of the base64 text.
  base64Encode(compressed.data(), compressed.size(), text);
  setAttribute("pluginData", text);
  setAttribute("pluginDataSize", std::to_string(size));
  setAttribute("pluginDataSizeCompressed", std::to_string(compressed.size()));
}

// Checks the stored state step by step and hands it over only if all sizes agree. A refusal is
// logged and leaves the library with the state it has. Missing attributes simply mean there is
// nothing to restore.
void ZimblePlug::postLoad() {
  Zimble::postLoad();
  if (!hasAttribute("pluginData") || !hasAttribute("pluginDataSize") ||
      !hasAttribute("pluginDataSizeCompressed"))
    return;
  const std::string& text = getAttribute("pluginData");
  const std::string& sizeText = getAttribute("pluginDataSize");
  int64_t size = 0, compressedSize = 0;
  auto refuse = [this](const std::string& why) {
    logError("ZimblePlug::postLoad " + getName() + ": state refused: " + why);
  };
  if (!parseSigned(sizeText, size) ||
      !parseSigned(getAttribute("pluginDataSizeCompressed"), compressedSize) || size < 0 ||
      compressedSize <= 0) {
    refuse("sizes are not numbers");
    return;
  }
  // Tested before anything is decoded, so an absurd size is not used to allocate memory. A
  // compressed length of 4 allows at most 4128 bytes, so a size of 5000 is refused.
  if (uint64_t(size) > kMaxInflateRatio * uint64_t(compressedSize)) {
    refuse("size " + sizeText + " above what the compressed length can hold");
    return;
  }
  std::vector<uint8_t> compressed;
  int64_t checksum = 0;
  if (!base64DecodeChecked(text, compressed, checksum)) {
    refuse("pluginData is no base64 text");
    return;
  }
  // Catches a text that was cut short or altered in length, which can still be well-formed base64.
  if (int64_t(compressed.size()) != compressedSize) {
    refuse("pluginData holds " + std::to_string(compressed.size()) + " bytes, not " +
           std::to_string(compressedSize));
    return;
  }
  std::vector<uint8_t> state;
  // Decodes from the text again; the bytes decoded above served only for the length check.
  const StateBlockStatus status = decodeStateBlock(text, sizeText, std::nullopt, state);
  if (status != StateBlockStatus::Ok) {
    refuse("the data does not uncompress to " + sizeText + " bytes");
    return;
  }
  // Tested last, so a damaged state is logged even when it could not be handed over.
  if (!live()) return;
  int32_t length = int32_t(state.size());
  dispatch(ZIMBLE_OP_SET_STATE, state.data(), &length);
}

}  // namespace korvane
