/*
 * Forms the binary contract between host and plug-in: ids to ask for an interface, abstract
 * classes to call through, and structures that both sides read in place. A module's GetFactoryProc
 * function yields the factory, its class records say what createInstance can make, and queryAs
 * reaches an object's other interfaces by id. The component and processor side takes buses, setup
 * and ProcessData, the controller side takes parameters and views, and both report back through
 * handler and frame objects. Declaration order, types and sizes matter as much as names here,
 * since the other side is compiled separately.
 */
#pragma once
// Our definitions of the VST3 interfaces the host uses, for Linux x86-64: the basic types, the
// result codes of the non-COM platforms, the interface ids in their Linux byte order (the four
// 32-bit words of an id, each most significant byte first: the bytes follow the id's text), the
// interfaces as abstract classes whose virtual functions follow the published vtable order,
// and the structures in their natural layout with size and offset checks.
// The interfaces have no virtual destructors: a plug-in never deletes a host object or the
// reverse; objects go through release.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace korvane::vst3 {

// ---------------------------------------------------------------- basic types

using int8 = int8_t;
using uint8 = uint8_t;
using int16 = int16_t;
using uint16 = uint16_t;
using int32 = int32_t;
using uint32 = uint32_t;
using int64 = int64_t;
using uint64 = uint64_t;
using tresult = int32_t;
using TBool = uint8_t;
using TChar = char16_t;
using String128 = TChar[128];
using char8 = char;
using FIDString = const char8*;
using TUID = char[16];
using TSize = int64_t;

using ParamID = uint32_t;
using ParamValue = double;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using CtrlNumber = int16_t;
using SpeakerArrangement = uint64_t;
using SampleRate = double;
using Sample32 = float;
using Sample64 = double;
using TSamples = int64_t;
using TQuarterNotes = double;
using AttrID = const char*;
using MessageID = const char*;
using CString = const char*;

// ---------------------------------------------------------------- result codes (non-COM)

inline constexpr tresult kNoInterface = -1;
// Success is zero, so a result must be compared with kResultOk and not used as a truth value:
// kResultFalse is 1 and would count as true.
inline constexpr tresult kResultOk = 0;
inline constexpr tresult kResultTrue = kResultOk;
inline constexpr tresult kResultFalse = 1;
inline constexpr tresult kInvalidArgument = 2;
inline constexpr tresult kNotImplemented = 3;
inline constexpr tresult kInternalError = 4;
inline constexpr tresult kNotInitialized = 5;
inline constexpr tresult kOutOfMemory = 6;

// ---------------------------------------------------------------- interface ids

struct InterfaceId {
  // Raw bytes without a terminator. Zeros can stand anywhere, as in the id of FUnknown, so string
  // functions do not work on them.
  char bytes[16];
  // A null pointer matches nothing; any other pointer must lead to 16 readable bytes.
  bool matches(const char* other) const { return other && std::memcmp(bytes, other, 16) == 0; }
  const char* data() const { return bytes; }
};

// The id of the four words, in Linux byte order (each word most significant byte first).
constexpr InterfaceId makeId(uint32 l1, uint32 l2, uint32 l3, uint32 l4) {
  InterfaceId id{};
  const uint32 words[4] = {l1, l2, l3, l4};
  for (int w = 0; w < 4; ++w) {
    // For b = 0 to 3 the shift is 24, 16, 8 and 0, so the word 0x22888DDB is stored as 22 88 8D DB
    // whatever the byte order of the machine.
    for (int b = 0; b < 4; ++b) id.bytes[w * 4 + b] = char((words[w] >> (24 - 8 * b)) & 0xFF);
  }
  return id;
}

namespace iid {
// These constants share their names with the interface classes: iid::IComponent is the id,
// IComponent the type. A using directive for iid would make the bare names ambiguous.
inline constexpr InterfaceId FUnknown = makeId(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
inline constexpr InterfaceId IPluginBase = makeId(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
inline constexpr InterfaceId IPluginFactory =
    makeId(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr InterfaceId IPluginFactory2 =
    makeId(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr InterfaceId IPluginFactory3 =
    makeId(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr InterfaceId IPluginCompatibility =
    makeId(0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6);
inline constexpr InterfaceId IBStream = makeId(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr InterfaceId IComponent = makeId(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr InterfaceId IAudioProcessor =
    makeId(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr InterfaceId IProcessContextRequirements =
    makeId(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr InterfaceId IEditController =
    makeId(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr InterfaceId IEditController2 =
    makeId(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
inline constexpr InterfaceId IComponentHandler =
    makeId(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
inline constexpr InterfaceId IComponentHandler2 =
    makeId(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr InterfaceId IConnectionPoint =
    makeId(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
inline constexpr InterfaceId IMessage = makeId(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
inline constexpr InterfaceId IAttributeList =
    makeId(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
inline constexpr InterfaceId IHostApplication =
    makeId(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr InterfaceId IParamValueQueue =
    makeId(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
inline constexpr InterfaceId IParameterChanges =
    makeId(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr InterfaceId IEventList = makeId(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr InterfaceId IMidiMapping = makeId(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);
inline constexpr InterfaceId IUnitInfo = makeId(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
inline constexpr InterfaceId IUnitHandler = makeId(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
inline constexpr InterfaceId IProgramListData =
    makeId(0x8683B01F, 0x7B354F70, 0xA2651DEC, 0x353AF4FF);
inline constexpr InterfaceId IUnitData = makeId(0x6C389611, 0xD391455D, 0xB870B833, 0x94A0EFDD);
inline constexpr InterfaceId IPlugView = makeId(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
inline constexpr InterfaceId IPlugFrame = makeId(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
inline constexpr InterfaceId IRunLoop = makeId(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
inline constexpr InterfaceId IEventHandler = makeId(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
inline constexpr InterfaceId ITimerHandler = makeId(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
}  // namespace iid

// ---------------------------------------------------------------- constants

enum MediaTypes : int32 { kAudio = 0, kEvent = 1 };
// Seen from the plug-in: an input bus carries data into it.
enum BusDirections : int32 { kInput = 0, kOutput = 1 };
enum BusTypes : int32 { kMain = 0, kAux = 1 };
enum BusFlags : uint32 { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };
// Decides which pointer of the union in AudioBusBuffers is in use.
enum SymbolicSampleSizes : int32 { kSample32 = 0, kSample64 = 1 };
enum ProcessModes : int32 { kRealtime = 0, kPrefetch = 1, kOffline = 2 };
// The values equal SEEK_SET, SEEK_CUR and SEEK_END on Linux.
enum IStreamSeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };
enum ClassFlags : uint32 { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };
// Single bits to be combined and tested with &; an automatable bypass parameter has 1 | 65536 =
// 65537. Bits 5 to 14 have no name here.
enum ParameterFlags : int32 {
  kNoFlags = 0,
  kCanAutomate = 1 << 0,
  kIsReadOnly = 1 << 1,
  kIsWrapAround = 1 << 2,
  kIsList = 1 << 3,
  kIsHidden = 1 << 4,
  kIsProgramChange = 1 << 15,
  kIsBypass = 1 << 16,
};
// Bits for restartComponent, which can report several changes in one call: new latency and new
// parameter titles together are 8 | 16 = 24. Each bit has to be tested on its own, not compared
// with the whole value.
enum RestartFlags : int32 {
  kReloadComponent = 1 << 0,
  kIoChanged = 1 << 1,
  kParamValuesChanged = 1 << 2,
  kLatencyChanged = 1 << 3,
  kParamTitlesChanged = 1 << 4,
  kMidiCCAssignmentChanged = 1 << 5,
  kNoteExpressionChanged = 1 << 6,
  kIoTitlesChanged = 1 << 7,
  kPrefetchableSupportChanged = 1 << 8,
  kRoutingInfoChanged = 1 << 9,
  kKeyswitchChanged = 1 << 10,
  kParamIDMappingChanged = 1 << 11,
};
// The value in Event::type, which tells which member of the event's union holds the data. The
// text, chord and scale types have no named member in that union.
enum EventTypes : uint16 {
  kNoteOnEvent = 0,
  kNoteOffEvent = 1,
  kDataEvent = 2,
  kPolyPressureEvent = 3,
  kNoteExpressionValueEvent = 4,
  kNoteExpressionTextEvent = 5,
  kChordEvent = 6,
  kScaleEvent = 7,
  kLegacyMIDICCOutEvent = 65535,
};
// ProcessContext::state
enum ProcessContextStates : uint32 {
  // Each Valid bit vouches for fields of ProcessContext, and a field whose bit is clear must not
  // be relied on. Playing with a valid tempo and time signature is 2 | 1024 | 8192 = 9218. The
  // bits are not listed in numeric order.
  kPlaying = 1 << 1,
  kCycleActive = 1 << 2,
  kRecording = 1 << 3,
  kSystemTimeValid = 1 << 8,
  kContTimeValid = 1 << 17,
  kProjectTimeMusicValid = 1 << 9,
  kBarPositionValid = 1 << 11,
  kCycleValid = 1 << 12,
  kTempoValid = 1 << 10,
  kTimeSigValid = 1 << 13,
  kChordValid = 1 << 18,
  kSmpteValid = 1 << 14,
  kClockValid = 1 << 15,
};
// Controller numbers beyond the 128 MIDI controllers (IMidiMapping).
enum ControllerNumbers : int16 {
  // Numbers 0 to 129 make 130 controllers, which is kCountCtrlNumber. kCtrlProgramChange has the
  // same value, so a switch cannot have a case for both.
  kAfterTouch = 128,
  kPitchBend = 129,
  kCountCtrlNumber = 130,
  kCtrlProgramChange = 130,
  kCtrlPolyPressure = 131,
  kCtrlQuarterFrame = 132,
};
// Unit ids form a tree: the root unit has id 0 and names -1 as its parent, so 0 must not be taken
// for "no unit".
inline constexpr int32 kNoParentUnitId = -1;
inline constexpr int32 kRootUnitId = 0;
inline constexpr int32 kNoProgramListId = -1;
// The largest int32, used as a cardinality that sets no practical limit on the instances.
inline constexpr int32 kManyInstances = 0x7FFFFFFF;

// Texts to look for in the category field of a class record. Compare the characters, not the
// pointers, because the record holds its own copy.
inline constexpr const char* kVstAudioEffectClass = "Audio Module Class";
inline constexpr const char* kVstComponentControllerClass = "Component Controller Class";
inline constexpr const char* kPluginCompatibilityClass = "Plugin Compatibility Class";
// Given both to isPlatformTypeSupported and to attached, where it says that the parent is an X11
// window id.
inline constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";
// The view a controller's createView gives for the plug-in's editor.
inline constexpr const char* kEditor = "editor";

// ---------------------------------------------------------------- structures

struct PFactoryInfo {
  // The text fields of these records have a fixed size that includes the terminator: 64 leaves
  // room for 63 characters. Reading with the array size as a limit also copes with a field filled
  // to its end.
  char8 vendor[64];
  char8 url[256];
  char8 email[128];
  int32 flags;
};

struct PClassInfo {
  // The 16 raw bytes that fuidToString turns into text and that createInstance takes to make an
  // object of this class.
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
};

// Starts with the same fields at the same offsets as PClassInfo, and the additions begin at 116,
// where that structure ends.
struct PClassInfo2 {
  TUID cid;
  int32 cardinality;
  char8 category[32];
  char8 name[64];
  uint32 classFlags;
  // One text whose parts are divided by "|", as in "Fx|Delay".
  char8 subCategories[128];
  char8 vendor[64];
  char8 version[64];
  char8 sdkVersion[64];
};

struct BusInfo {
  MediaType mediaType;
  BusDirection direction;
  int32 channelCount;
  // Takes 128 units of two bytes, 256 bytes in all, which puts busType at 12 + 256 = 268.
  String128 name;
  BusType busType;
  uint32 flags;
};

struct RoutingInfo {
  MediaType mediaType;
  int32 busIndex;
  int32 channel;
};

struct ParameterInfo {
  // Identifies the parameter in all other calls. It is not the index given to getParameterInfo,
  // and ids need not be consecutive.
  ParamID id;
  String128 title;
  String128 shortTitle;
  String128 units;
  // Number of steps between the ends of the range: 0 is continuous, 1 a switch, and 3 gives the
  // four normalized values 0, 1/3, 2/3 and 1.
  int32 stepCount;
  ParamValue defaultNormalizedValue;
  UnitID unitId;
  int32 flags;
};

struct UnitInfo {
  UnitID id;
  // Links the units into a tree, with kNoParentUnitId at the root.
  UnitID parentUnitId;
  String128 name;
  ProgramListID programListId;
};

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

struct ProcessSetup {
  int32 processMode;
  int32 symbolicSampleSize;
  // The upper limit for ProcessData::numSamples; a block can be shorter. Plug-ins size their
  // buffers by it, so a longer block could overrun them.
  int32 maxSamplesPerBlock;
  SampleRate sampleRate;
};

struct AudioBusBuffers {
  int32 numChannels;
  // One bit per channel, the lowest for channel 0: a silent stereo bus has 3. Four bytes of
  // padding stand before it because of its 8-byte alignment.
  uint64 silenceFlags;
  // Both members share the same storage, an array of numChannels pointers with one sample buffer
  // each. The sample size in use decides which may be read; the other would take the samples for
  // the wrong type.
  union {
    Sample32** channelBuffers32;
    Sample64** channelBuffers64;
  };
};

struct Chord {
  uint8 keyNote;
  uint8 rootNote;
  int16 chordMask;
};

struct FrameRate {
  uint32 framesPerSecond;
  uint32 flags;
};

struct ProcessContext {
  // A set of ProcessContextStates bits, to be read before the optional fields below.
  uint32 state;
  double sampleRate;
  TSamples projectTimeSamples;
  int64 systemTime;
  TSamples continousTimeSamples;
  // The musical positions count quarter notes, not samples or bars: in 4/4 time the third bar
  // starts at 8.0.
  TQuarterNotes projectTimeMusic;
  TQuarterNotes barPositionMusic;
  TQuarterNotes cycleStartMusic;
  TQuarterNotes cycleEndMusic;
  double tempo;
  int32 timeSigNumerator;
  int32 timeSigDenominator;
  Chord chord;
  int32 smpteOffsetSubframes;
  FrameRate frameRate;
  int32 samplesToNextClock;
};

// The order of the fields differs from NoteOffEvent, which has tuning last, so the two must be
// filled by name and never copied over each other as bytes.
struct NoteOnEvent {
  int16 channel;
  int16 pitch;
  float tuning;
  float velocity;
  int32 length;
  int32 noteId;
};

struct NoteOffEvent {
  int16 channel;
  int16 pitch;
  float velocity;
  int32 noteId;
  float tuning;
};

struct DataEvent {
  uint32 size;
  uint32 type;
  // Only the pointer is copied with an event, so the bytes must stay alive for as long as any copy
  // of it is read.
  const uint8* bytes;
};

struct PolyPressureEvent {
  int16 channel;
  int16 pitch;
  float pressure;
  int32 noteId;
};

struct NoteExpressionValueEvent {
  uint32 typeId;
  // Refers to the noteId of the note-on event whose sound is to change.
  int32 noteId;
  double value;
};

struct LegacyMIDICCOutEvent {
  uint8 controlNumber;
  int8 channel;
  int8 value;
  // The second data byte, for messages such as kPitchBend that need two.
  int8 value2;
};

struct Event {
  int32 busIndex;
  // Position inside the current block, counted in samples from its start.
  int32 sampleOffset;
  TQuarterNotes ppqPosition;
  uint16 flags;
  // Must be set along with the matching union member, since nothing else tells a reader which one
  // is valid.
  uint16 type;
  union {
    NoteOnEvent noteOn;
    NoteOffEvent noteOff;
    DataEvent data;
    PolyPressureEvent polyPressure;
    NoteExpressionValueEvent noteExpressionValue;
    LegacyMIDICCOutEvent midiCCOut;
    char unionSpace[24];  // the size of the largest member of the published union
  };
};

class IParameterChanges;
class IEventList;

// The arguments of one process call. The structure has no destructor and frees nothing, so whoever
// fills it keeps the buffers, lists and context alive until the call returns.
struct ProcessData {
  int32 processMode;
  int32 symbolicSampleSize;
  int32 numSamples;
  // Counts buses, not channels; each element of inputs gives its own numChannels.
  int32 numInputs;
  int32 numOutputs;
  AudioBusBuffers* inputs;
  AudioBusBuffers* outputs;
  IParameterChanges* inputParameterChanges;
  IParameterChanges* outputParameterChanges;
  IEventList* inputEvents;
  IEventList* outputEvents;
  ProcessContext* processContext;
};

struct ViewRect {
  int32 left;
  int32 top;
  // The right and bottom edges lie outside the area: left 10 and right 810 make a width of 800.
  int32 right;
  int32 bottom;
  int32 getWidth() const { return right - left; }
  int32 getHeight() const { return bottom - top; }
};

// These checks stop the build when a field is added, moved or resized, which would otherwise let
// host and plug-in read different bytes. The numbers follow from the fields: 64 + 256 + 128 = 448,
// and flags brings it to 452.
static_assert(sizeof(PFactoryInfo) == 452);
static_assert(offsetof(PFactoryInfo, url) == 64 && offsetof(PFactoryInfo, email) == 320);
static_assert(offsetof(PFactoryInfo, flags) == 448);
static_assert(sizeof(PClassInfo) == 116);
static_assert(offsetof(PClassInfo, cardinality) == 16 && offsetof(PClassInfo, category) == 20);
static_assert(offsetof(PClassInfo, name) == 52);
static_assert(sizeof(PClassInfo2) == 440);
static_assert(offsetof(PClassInfo2, classFlags) == 116);
static_assert(offsetof(PClassInfo2, subCategories) == 120);
static_assert(offsetof(PClassInfo2, vendor) == 248 && offsetof(PClassInfo2, version) == 312);
static_assert(offsetof(PClassInfo2, sdkVersion) == 376);
static_assert(sizeof(BusInfo) == 276);
static_assert(offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268);
static_assert(offsetof(BusInfo, flags) == 272);
static_assert(sizeof(RoutingInfo) == 12);
// Four texts and numbers add up without padding: 4 + 3 * 256 = 772, stepCount ends at 776, and
// that is already a multiple of 8 for the double.
static_assert(sizeof(ParameterInfo) == 792);
static_assert(offsetof(ParameterInfo, title) == 4 && offsetof(ParameterInfo, shortTitle) == 260);
static_assert(offsetof(ParameterInfo, units) == 516 && offsetof(ParameterInfo, stepCount) == 772);
static_assert(offsetof(ParameterInfo, defaultNormalizedValue) == 776);
static_assert(offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788);
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, programListId) == 264);
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, programCount) == 260);
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16);
static_assert(sizeof(AudioBusBuffers) == 24);
static_assert(offsetof(AudioBusBuffers, silenceFlags) == 8);
static_assert(offsetof(AudioBusBuffers, channelBuffers32) == 16);
// The last field ends at 108; the 8-byte alignment of the doubles rounds the size up to 112.
static_assert(sizeof(ProcessContext) == 112);
static_assert(offsetof(ProcessContext, sampleRate) == 8);
static_assert(offsetof(ProcessContext, projectTimeMusic) == 40);
static_assert(offsetof(ProcessContext, tempo) == 72);
static_assert(offsetof(ProcessContext, timeSigNumerator) == 80);
static_assert(offsetof(ProcessContext, chord) == 88);
static_assert(offsetof(ProcessContext, smpteOffsetSubframes) == 92);
static_assert(offsetof(ProcessContext, frameRate) == 96);
static_assert(offsetof(ProcessContext, samplesToNextClock) == 104);
static_assert(sizeof(NoteOnEvent) == 20 && sizeof(NoteOffEvent) == 16);
static_assert(offsetof(NoteOffEvent, noteId) == 8 && offsetof(NoteOffEvent, tuning) == 12);
// The fields before the union end at 20, the pointer in DataEvent moves the union to 24, and its
// 24 bytes give 48.
static_assert(sizeof(Event) == 48);
static_assert(offsetof(Event, ppqPosition) == 8 && offsetof(Event, flags) == 16);
static_assert(offsetof(Event, type) == 18 && offsetof(Event, noteOn) == 24);
// Five int32 take 20 bytes, four bytes of padding follow, and seven pointers from 24 on end at 80.
static_assert(sizeof(ProcessData) == 80);
static_assert(offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, processContext) == 72);
static_assert(sizeof(ViewRect) == 16);

// ---------------------------------------------------------------- interfaces
// Each lists its functions in vtable order after those of its base.

class FUnknown {
 public:
  // On success, obj receives a pointer with a reference already added for the caller, who must
  // release it. The three functions here take vtable slots 0 to 2 in every interface.
  virtual tresult queryInterface(const TUID iid, void** obj) = 0;
  virtual uint32 addRef() = 0;
  // The object may be gone after this call, so the pointer must not be used again by the holder of
  // that reference.
  virtual uint32 release() = 0;
};

class IBStream : public FUnknown {
 public:
  // The count read can be smaller than asked for, so a loop has to go by numBytesRead and not by
  // the result alone.
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

class IPluginBase : public FUnknown {
 public:
  // Comes before other use of the object, and terminate comes before the last release. The context
  // is the host object that the plug-in can query, for IHostApplication for example.
  virtual tresult initialize(FUnknown* context) = 0;
  virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
 public:
  virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
  virtual int32 countClasses() = 0;
  virtual tresult getClassInfo(int32 index, PClassInfo* info) = 0;
  // Both ids are 16 raw bytes despite the text type, so InterfaceId::data() and PClassInfo::cid
  // can be passed, while the hexadecimal text form cannot.
  virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

class IPluginFactory2 : public IPluginFactory {
 public:
  // Takes slot 7: three functions of FUnknown and four of IPluginFactory come before it. A
  // function added to a base class would shift this one and make calls land in the wrong place.
  virtual tresult getClassInfo2(int32 index, PClassInfo2* info) = 0;
};

class IPluginCompatibility : public FUnknown {
 public:
  // The plug-in writes the text into the stream, so its end has to be taken from the stream; the
  // text has the form that parseCompatibilityJson reads.
  virtual tresult getCompatibilityJSON(IBStream* stream) = 0;
};

class IComponent : public IPluginBase {
 public:
  // Fills the 16 bytes at classId. The array parameter is really a pointer, so the compiler does
  // not check that the caller's buffer is large enough.
  virtual tresult getControllerClassId(TUID classId) = 0;
  virtual tresult setIoMode(IoMode mode) = 0;
  // Counts one kind of bus in one direction; the index of getBusInfo and activateBus runs from 0
  // to this count minus 1 for the same pair.
  virtual int32 getBusCount(MediaType type, BusDirection dir) = 0;
  virtual tresult getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
  virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
  virtual tresult activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
  // Switches processing resources on or off, so it encloses the setProcessing and process calls.
  virtual tresult setActive(TBool state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  // Writes the processor's state, which goes back through setState and is also what
  // IEditController::setComponentState expects.
  virtual tresult getState(IBStream* state) = 0;
};

// The usual order is setupProcessing while the component is inactive, then IComponent::setActive,
// setProcessing and the process calls, and the way back in reverse. A new sample rate or block
// size needs that whole path again.
class IAudioProcessor : public FUnknown {
 public:
  // Arrangements are bit masks with one bit per speaker: stereo is left 1 plus right 2, so 3, and
  // the number of set bits is the number of channels. The counts must match the array lengths.
  virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                     SpeakerArrangement* outputs, int32 numOuts) = 0;
  virtual tresult getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) = 0;
  virtual tresult canProcessSampleSize(int32 symbolicSampleSize) = 0;
  // A change of this value is announced with kLatencyChanged, after which it has to be read again.
  virtual uint32 getLatencySamples() = 0;
  virtual tresult setupProcessing(ProcessSetup& setup) = 0;
  virtual tresult setProcessing(TBool state) = 0;
  virtual tresult process(ProcessData& data) = 0;
  virtual uint32 getTailSamples() = 0;
};

class IComponentHandler : public FUnknown {
 public:
  // An edit is one begin, any number of performEdit calls and one end for the same id. Recorded
  // automation depends on the pair to know when the user holds a control.
  virtual tresult beginEdit(ParamID id) = 0;
  virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
  virtual tresult endEdit(ParamID id) = 0;
  virtual tresult restartComponent(int32 flags) = 0;
};

class IComponentHandler2 : public FUnknown {
 public:
  virtual tresult setDirty(TBool state) = 0;
  virtual tresult requestOpenEditor(FIDString name) = 0;
  // Groups the edits of several parameters between start and finish, so that they can count as one
  // step.
  virtual tresult startGroupEdit() = 0;
  virtual tresult finishGroupEdit() = 0;
};

class IPlugView;

class IEditController : public IPluginBase {
 public:
  // Takes the component's state so that the controller can show its values. setState and getState
  // below concern the controller's own data, and the two streams must not be swapped.
  virtual tresult setComponentState(IBStream* state) = 0;
  virtual tresult setState(IBStream* state) = 0;
  virtual tresult getState(IBStream* state) = 0;
  virtual int32 getParameterCount() = 0;
  virtual tresult getParameterInfo(int32 paramIndex, ParameterInfo& info) = 0;
  // string is a pointer to room for 128 units, because an array parameter loses its size.
  virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized,
                                        String128 string) = 0;
  virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
  // Normalized values run from 0 to 1, plain ones are in the parameter's own unit. The mapping
  // need not be linear, so only the controller can convert between them.
  virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
  virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
  virtual ParamValue getParamNormalized(ParamID id) = 0;
  // Updates the controller's view of the value; the processor gets it through
  // ProcessData::inputParameterChanges.
  virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
  virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
  virtual IPlugView* createView(FIDString name) = 0;
};

class IMidiMapping : public FUnknown {
 public:
  // Gives the parameter that a MIDI controller drives, one call per bus, channel and number. A
  // result other than success means that there is no such assignment, and id is then not to be
  // used.
  virtual tresult getMidiControllerAssignment(int32 busIndex, int16 channel,
                                              CtrlNumber midiControllerNumber, ParamID& id) = 0;
};

class IAttributeList : public FUnknown {
 public:
  virtual tresult setInt(AttrID id, int64 value) = 0;
  virtual tresult getInt(AttrID id, int64& value) = 0;
  virtual tresult setFloat(AttrID id, double value) = 0;
  virtual tresult getFloat(AttrID id, double& value) = 0;
  virtual tresult setString(AttrID id, const TChar* string) = 0;
  // The size is in bytes, not characters: a String128 buffer is 256.
  virtual tresult getString(AttrID id, TChar* string, uint32 sizeInBytes) = 0;
  virtual tresult setBinary(AttrID id, const void* data, uint32 sizeInBytes) = 0;
  // Returns a pointer through data, unlike getString, which fills the caller's buffer.
  virtual tresult getBinary(AttrID id, const void*& data, uint32& sizeInBytes) = 0;
};

class IMessage : public FUnknown {
 public:
  virtual FIDString getMessageID() = 0;
  virtual void setMessageID(FIDString id) = 0;
  virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
 public:
  // Links one direction only, so component and controller must each be connected to the other.
  virtual tresult connect(IConnectionPoint* other) = 0;
  virtual tresult disconnect(IConnectionPoint* other) = 0;
  virtual tresult notify(IMessage* message) = 0;
};

class IHostApplication : public FUnknown {
 public:
  virtual tresult getName(String128 name) = 0;
  // Lets a plug-in get host-made objects, such as an IMessage with its attribute list, by id.
  virtual tresult createInstance(TUID cid, TUID iid, void** obj) = 0;
};

class IParamValueQueue : public FUnknown {
 public:
  virtual ParamID getParameterId() = 0;
  virtual int32 getPointCount() = 0;
  // Points are ordered by sampleOffset within the block, and a value holds for one parameter, the
  // one getParameterId names.
  virtual tresult getPoint(int32 index, int32& sampleOffset, ParamValue& value) = 0;
  virtual tresult addPoint(int32 sampleOffset, ParamValue value, int32& index) = 0;
};

class IParameterChanges : public FUnknown {
 public:
  virtual int32 getParameterCount() = 0;
  virtual IParamValueQueue* getParameterData(int32 index) = 0;
  // Gives the queue to add points to and stores its position in index.
  virtual IParamValueQueue* addParameterData(const ParamID& id, int32& index) = 0;
};

class IEventList : public FUnknown {
 public:
  virtual int32 getEventCount() = 0;
  // Copies the event into e, but a DataEvent's bytes are still reached through its pointer.
  virtual tresult getEvent(int32 index, Event& e) = 0;
  virtual tresult addEvent(Event& e) = 0;
};

class IUnitInfo : public FUnknown {
 public:
  virtual int32 getUnitCount() = 0;
  virtual tresult getUnitInfo(int32 unitIndex, UnitInfo& info) = 0;
  virtual int32 getProgramListCount() = 0;
  virtual tresult getProgramListInfo(int32 listIndex, ProgramListInfo& info) = 0;
  virtual tresult getProgramName(ProgramListID listId, int32 programIndex, String128 name) = 0;
  virtual tresult getProgramInfo(ProgramListID listId, int32 programIndex, CString attributeId,
                                 String128 attributeValue) = 0;
  virtual tresult hasProgramPitchNames(ProgramListID listId, int32 programIndex) = 0;
  virtual tresult getProgramPitchName(ProgramListID listId, int32 programIndex, int16 midiPitch,
                                      String128 name) = 0;
  virtual UnitID getSelectedUnit() = 0;
  virtual tresult selectUnit(UnitID unitId) = 0;
  virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                               UnitID& unitId) = 0;
  // The first argument is a program list id or a unit id; programIndex tells which, being negative
  // for a unit.
  virtual tresult setUnitProgramData(int32 listOrUnitId, int32 programIndex, IBStream* data) = 0;
};

class IUnitHandler : public FUnknown {
 public:
  virtual tresult notifyUnitSelection(UnitID unitId) = 0;
  virtual tresult notifyProgramListChange(ProgramListID listId, int32 programIndex) = 0;
};

class IProgramListData : public FUnknown {
 public:
  virtual tresult programDataSupported(ProgramListID listId) = 0;
  virtual tresult getProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
  virtual tresult setProgramData(ProgramListID listId, int32 programIndex, IBStream* data) = 0;
};

class IPlugFrame;

class IPlugView : public FUnknown {
 public:
  virtual tresult isPlatformTypeSupported(FIDString type) = 0;
  // parent carries the window id itself for X11, not an address to read. setFrame comes first so
  // that the view can already reach the host, and removed must come before the window is
  // destroyed.
  virtual tresult attached(void* parent, FIDString type) = 0;
  virtual tresult removed() = 0;
  virtual tresult onWheel(float distance) = 0;
  virtual tresult onKeyDown(char16_t key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult onKeyUp(char16_t key, int16 keyCode, int16 modifiers) = 0;
  virtual tresult getSize(ViewRect* size) = 0;
  virtual tresult onSize(ViewRect* newSize) = 0;
  virtual tresult onFocus(TBool state) = 0;
  virtual tresult setFrame(IPlugFrame* frame) = 0;
  virtual tresult canResize() = 0;
  // Adjusts rect in place to a size the view accepts, so the caller has to read it back.
  virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
 public:
  // A request from the plug-in; the host resizes its window and then tells the view through
  // onSize.
  virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
 public:
  virtual void onFDIsSet(FileDescriptor fd) = 0;
};

class ITimerHandler : public FUnknown {
 public:
  virtual void onTimer() = 0;
};

// On Linux a plug-in has no event loop of its own and asks the host, through the frame given to
// setFrame, to watch its file descriptors and timers. Handlers must stay alive until they are
// unregistered.
class IRunLoop : public FUnknown {
 public:
  virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
  virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
  virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
  virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

// ---------------------------------------------------------------- module entry points

// Exported by a module library: "GetPluginFactory", "ModuleEntry" (given the library's dlopen
// handle) and "ModuleExit".
using GetFactoryProc = IPluginFactory* (*)();
using ModuleEntryProc = bool (*)(void*);
using ModuleExitProc = bool (*)();

// Queries obj for the interface T (with its id given), null when it has none; the caller owns
// the reference.
template <class T>
T* queryAs(FUnknown* obj, const InterfaceId& id) {
  // Accepting null lets the result of an earlier query or creation be passed in directly.
  if (!obj) return nullptr;
  void* out = nullptr;
  // Both tests are needed: an object could report success and leave out null.
  if (obj->queryInterface(id.data(), &out) != kResultOk || !out) return nullptr;
  // The cast from void* is unchecked, so T must be the very interface that id names; with another
  // one, calls would go through the wrong vtable slots.
  return static_cast<T*>(out);
}

}  // namespace korvane::vst3
