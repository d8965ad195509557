/*
 * Zimble module plug-in interface.
 *
 * The whole binary interface between the Zimble program and a module plug-in library, in one
 * self-contained header (plain C: compiles as C11 and as C++11 or later). A library is a shared
 * object placed in the "plugins" folder under the program's folder (sub-folders included). It
 * exports four functions with C linkage and the platform's default (System V) calling
 * convention: getNumZimbles, fillZimbleInfo, newInstance and deleteInstance.
 *
 * Records are little-endian with the natural alignment of the 64-bit build; every offset the
 * program relies on is checked below. Texts are UTF-8, zero-terminated inside their fields.
 * The program reads a text only within its field and never past it: a field filled to its last
 * byte without a zero is taken whole.
 *
 * Discovery: the program calls getNumZimbles and fillZimbleInfo in a separate process, once for
 * each index from 0 to count - 1, and unloads the library again. A kind is then placed on a
 * board: the program loads the library, calls newInstance with the kind's type id and its host
 * record, learns ports and parameters through the instance's dispatcher, calls process once per
 * block and, when the module goes away, deleteInstance.
 */
#ifndef ZIMBLE_PLUGIN_H
#define ZIMBLE_PLUGIN_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* ---- sizes ---------------------------------------------------------------------------- */

#define ZIMBLE_INFO_FIELD_SIZE 512   /* each text field of ZimbleInfoBuffer */
#define ZIMBLE_NAME_SIZE 128         /* parameter, unit, port and choice names */
#define ZIMBLE_TEXT_ROOM 1024        /* room a library provides for host opcode 1 */
#define ZIMBLE_MIDI_EVENTS 512       /* events per MIDI port and block, each direction */
#define ZIMBLE_AUDIO_FILE_CHANNELS 32
#define ZIMBLE_PATH_SIZE 1024

/* ---- discovery ------------------------------------------------------------------------ */

/* One module kind. The host zeroes the first byte of each field before each call. The menu
 * path holds menu levels separated by tab characters, the last one the entry's own label. */
typedef struct ZimbleInfoBuffer {
  char typeId[ZIMBLE_INFO_FIELD_SIZE];      /* 0 */
  char displayName[ZIMBLE_INFO_FIELD_SIZE]; /* 512 */
  char menuPath[ZIMBLE_INFO_FIELD_SIZE];    /* 1024 */
} ZimbleInfoBuffer;

/* ---- host and instance records -------------------------------------------------------- */

struct ZimbleHost;
struct ZimblePlugin;

/* Library -> host: opcode ZIMBLE_HOST_*, a module parameter id and the opcode's data. */
typedef void (*ZimbleHostCallback)(struct ZimbleHost* host, int32_t opcode, int32_t id,
                                   void* data);

/* Given to newInstance; lives inside the host module as long as the instance. */
typedef struct ZimbleHost {
  ZimbleHostCallback callback; /* 0 */
  void* module;                /* 8: the host's own, opaque to the library */
} ZimbleHost;

/* Host -> library: opcode ZIMBLE_OP_*, with the opcode's in and out arguments. */
typedef void (*ZimbleDispatcher)(struct ZimblePlugin* instance, int32_t opcode, void* in,
                                 void* out);

typedef struct ZimbleMidiEvent {
  uint8_t bytes[4]; /* 0: status, data 1, data 2, a fourth byte */
  int32_t offset;   /* 4: sample offset inside the block */
  float value;      /* 8: travels with the event */
} ZimbleMidiEvent;

/* One MIDI port. Inputs are filled by the host before each process call. Outputs are written
 * by the library, count included, in every process call (the host never clears them); a
 * count outside 0..ZIMBLE_MIDI_EVENTS is clamped by the host. */
typedef struct ZimbleMidiBuffer {
  int32_t count;                            /* 0 */
  ZimbleMidiEvent events[ZIMBLE_MIDI_EVENTS]; /* 4 */
} ZimbleMidiBuffer;

typedef struct ZimbleTransport {
  double samplePos;          /* 0 */
  double sampleRate;         /* 8 */
  double nanoSeconds;        /* 16 */
  double ppqPos;             /* 24: position in quarter notes */
  double tempo;              /* 32: beats per minute */
  double barStartPpq;        /* 40 */
  double loopStartPpq;       /* 48 */
  double loopEndPpq;         /* 56 */
  int32_t timeSigNumerator;  /* 64 */
  int32_t timeSigDenominator;/* 68 */
  int32_t samplesToNextClock;/* 72 */
  int32_t samplesToNextBar;  /* 76 */
  uint8_t playing;           /* 80 */
  uint8_t looping;           /* 81 */
  uint8_t changed;           /* 82 */
  uint8_t reserved[5];       /* 83 */
} ZimbleTransport;

/* process: audio in and out are one float array of the block size per port; the MIDI
 * arguments one ZimbleMidiBuffer per port; each spectral argument per port an array of
 * pointers to the block's frames, each frame the bins as floats. transportIn is null when the
 * module follows no source with transport; transportOut is written by a sync source. */
typedef void (*ZimbleProcess)(struct ZimblePlugin* instance, float** audioIn, float** audioOut,
                              ZimbleMidiBuffer* midiIn, ZimbleMidiBuffer* midiOut,
                              float*** frequencyIn, float*** frequencyOut, float*** magnitudeIn,
                              float*** magnitudeOut, ZimbleTransport* transportIn,
                              ZimbleTransport* transportOut);

/* One instance of a kind, owned by the library. */
typedef struct ZimblePlugin {
  void* user;                  /* 0: the library's own */
  ZimbleDispatcher dispatcher; /* 8 */
  ZimbleProcess process;       /* 16 */
} ZimblePlugin;

/* ---- dispatcher opcodes (host -> library) --------------------------------------------- */

enum ZimbleOpcode {
  ZIMBLE_OP_START = 0,            /* in: int32* preset 1 (or null); write 0 on failure */
  ZIMBLE_OP_SET_DSP = 1,          /* in: ZimbleDSP* */
  ZIMBLE_OP_AUDIO_INPUTS = 2,     /* out: int32* count */
  ZIMBLE_OP_AUDIO_OUTPUTS = 3,
  ZIMBLE_OP_MIDI_INPUTS = 4,
  ZIMBLE_OP_MIDI_OUTPUTS = 5,
  ZIMBLE_OP_FREQUENCY_INPUTS = 6,
  ZIMBLE_OP_FREQUENCY_OUTPUTS = 7,
  ZIMBLE_OP_MAGNITUDE_INPUTS = 8,
  ZIMBLE_OP_MAGNITUDE_OUTPUTS = 9,
  ZIMBLE_OP_INPUT_NAMES = 10,     /* in: N names of ZIMBLE_NAME_SIZE, zeroed; out: int32* N */
  ZIMBLE_OP_OUTPUT_NAMES = 11,    /*   (ports in order: audio, MIDI, frequency, magnitude) */
  ZIMBLE_OP_PARAMETERS = 12,      /* in: null (count only) or ZimbleParamInfo[count];
                                     out: int32* count (may be lowered) */
  ZIMBLE_OP_CAN_DO = 13,          /* in: int32* answer preset 0 (write 1 for yes);
                                     out: int32* capability ZIMBLE_CAN_* */
  ZIMBLE_OP_PARAMETER_CHANGED = 14, /* out: int32* id; read the value through the host */
  ZIMBLE_OP_PROCESS_START = 15,
  ZIMBLE_OP_PROCESS_STOP = 16,
  ZIMBLE_OP_SET_STATE = 17,       /* in: state bytes; out: int32* size */
  ZIMBLE_OP_GET_STATE = 18,       /* in: void** data; out: int32* size (0: none) */
  ZIMBLE_OP_CHOICE_NAMES = 19,    /* in: count names of ZIMBLE_NAME_SIZE, zeroed;
                                     out: int32* parameter id */
  ZIMBLE_OP_IDLE = 20,            /* about ten times a second, on the GUI thread */
  ZIMBLE_OP_EDITOR_COLUMNS = 21   /* out: int32* preset 1 */
};

enum ZimbleCapability {
  ZIMBLE_CAN_SYNC_SOURCE = 2,     /* the library publishes transport */
  ZIMBLE_CAN_FOLLOW_SYNC = 4      /* the library follows a sync source */
};

/* ---- host callback opcodes (library -> host) ------------------------------------------ */

enum ZimbleHostOpcode {
  ZIMBLE_HOST_GET_DOUBLE = 0,     /* data: double* */
  ZIMBLE_HOST_GET_TEXT = 1,       /* data: char[ZIMBLE_TEXT_ROOM]; at most 1023 characters
                                     and a terminating zero are copied */
  ZIMBLE_HOST_GET_INT = 2,        /* data: int32* */
  ZIMBLE_HOST_SET_DOUBLE = 3,     /* data: double* */
  ZIMBLE_HOST_SET_TEXT = 4,       /* data: zero-terminated text */
  ZIMBLE_HOST_SET_INT = 5,        /* data: int32* */
  ZIMBLE_HOST_ENABLE = 6,         /* data: int32* (1 enables, else disables) */
  ZIMBLE_HOST_AUDIO_FILE = 7,     /* data: ZimbleAudioFile* */
  ZIMBLE_HOST_RENAME_PORTS = 8,   /* data: none; the host asks ZIMBLE_OP_*_NAMES again */
  ZIMBLE_HOST_RENAME_MODULE = 9,  /* data: text of at most ZIMBLE_TEXT_ROOM bytes */
  ZIMBLE_HOST_SET_RANGE = 10      /* data: double[2] minimum, maximum */
};

/* ---- records -------------------------------------------------------------------------- */

/* ZIMBLE_OP_SET_DSP. */
typedef struct ZimbleDSP {
  double sampleRate;          /* 0 */
  int32_t sampleRateInt;      /* 8 */
  int32_t reserved12;
  double samplePeriod;        /* 16: 1 / sample rate */
  int32_t blockSize;          /* 24 */
  int32_t reserved28;
  double blockDuration;       /* 32: seconds */
  double blockSizeInverse;    /* 40 */
  double nyquist;             /* 48 */
  int32_t fadeLength;         /* 56: samples */
  int32_t fftSize;            /* 60 */
  int32_t bins;               /* 64: fftSize / 2 */
  int32_t fftOverlap;         /* 68 */
  int32_t framesPerBlock;     /* 72: spectral frames per block */
  uint8_t one;                /* 76: always 1 */
  uint8_t vectorFlags[3];     /* 77 */
  uint8_t zero;               /* 80: always 0 */
  uint8_t reserved81[7];
} ZimbleDSP;

enum ZimbleParamType {
  ZIMBLE_PARAM_REAL = 0,
  ZIMBLE_PARAM_TEXT = 1,
  ZIMBLE_PARAM_BOOL = 2,
  ZIMBLE_PARAM_CHOICE = 3,
  ZIMBLE_PARAM_AUDIO_FILE = 4
};

/* ZIMBLE_OP_PARAMETERS, one per parameter. The host zeroes id, the first name byte, type,
 * control and exposed, and presets saveable to 1. control 1..9 picks the editor control;
 * exposed 1 shows the parameter on the module's panel. */
typedef struct ZimbleParamInfo {
  int32_t id;                 /* 0 */
  char name[ZIMBLE_NAME_SIZE];/* 4 */
  int32_t type;               /* 132: ZIMBLE_PARAM_* */
  int32_t control;            /* 136 */
  int32_t exposed;            /* 140 */
  int32_t saveable;           /* 144 */
  int32_t reserved148;
  union {
    struct {
      double defaultValue;            /* 152 */
      char unit[ZIMBLE_NAME_SIZE];    /* 160 */
      int32_t precision;              /* 288: digits shown */
      int32_t reserved292;
      double minimum;                 /* 296 */
      double maximum;                 /* 304 */
      int32_t scaling;                /* 312: 1, 2 or 3; anything else linear */
      char reserved316[860];
    } real;
    char text[1024];                  /* 152: ZIMBLE_PARAM_TEXT default text */
    struct {
      int32_t value;                  /* 152: 1 on */
      int32_t strict;                 /* 156: 1 turns on only above 0.9999 */
    } boolean;
    struct {
      int32_t index;                  /* 152: default choice */
      int32_t count;                  /* 156: number of choices */
    } choice;
  } u;
} ZimbleParamInfo;

/* ZIMBLE_HOST_AUDIO_FILE: the library names a file of the program's media pool; the host
 * selects it for the audio-file parameter and fills the rest (cleared when it is not there).
 * The channel pointers stay valid until the parameter selects another file. */
typedef struct ZimbleAudioFile {
  char name[ZIMBLE_NAME_SIZE];        /* 0: in */
  char path[ZIMBLE_PATH_SIZE];        /* 128: out */
  int32_t channels;                   /* 1152 */
  int32_t frames;                     /* 1156 */
  int32_t sampleRate;                 /* 1160 */
  int32_t reserved1164;
  float* data[ZIMBLE_AUDIO_FILE_CHANNELS]; /* 1168 */
} ZimbleAudioFile;

/* ---- exports -------------------------------------------------------------------------- */

#if defined(__GNUC__)
#define ZIMBLE_EXPORT __attribute__((visibility("default")))
#else
#define ZIMBLE_EXPORT
#endif

/* Number of kinds the library offers. */
ZIMBLE_EXPORT uint32_t getNumZimbles(void);
/* Fills the record for index 0..count-1; 0 when filled, anything else when not. */
ZIMBLE_EXPORT int32_t fillZimbleInfo(uint32_t index, ZimbleInfoBuffer* info);
/* A new instance of the kind, or null. */
ZIMBLE_EXPORT ZimblePlugin* newInstance(const char* typeId, ZimbleHost* host);
ZIMBLE_EXPORT void deleteInstance(ZimblePlugin* instance);

typedef uint32_t (*ZimbleGetNumZimbles)(void);
typedef int32_t (*ZimbleFillZimbleInfo)(uint32_t index, ZimbleInfoBuffer* info);
typedef ZimblePlugin* (*ZimbleNewInstance)(const char* typeId, ZimbleHost* host);
typedef void (*ZimbleDeleteInstance)(ZimblePlugin* instance);

/* ---- layout checks -------------------------------------------------------------------- */

#ifdef __cplusplus
#define ZIMBLE_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define ZIMBLE_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

ZIMBLE_STATIC_ASSERT(sizeof(void*) == 8, "64-bit build");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleInfoBuffer) == 1536, "ZimbleInfoBuffer");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleInfoBuffer, displayName) == 512, "displayName");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleInfoBuffer, menuPath) == 1024, "menuPath");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleHost, module) == 8, "ZimbleHost");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleHost) == 16, "ZimbleHost");
ZIMBLE_STATIC_ASSERT(offsetof(ZimblePlugin, dispatcher) == 8, "dispatcher");
ZIMBLE_STATIC_ASSERT(offsetof(ZimblePlugin, process) == 16, "process");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleMidiEvent) == 12, "ZimbleMidiEvent");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleMidiEvent, offset) == 4, "offset");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleMidiEvent, value) == 8, "value");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleMidiBuffer) == 6148, "ZimbleMidiBuffer");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleMidiBuffer, events) == 4, "events");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, tempo) == 32, "tempo");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, loopEndPpq) == 56, "loopEndPpq");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, timeSigNumerator) == 64, "numerator");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, samplesToNextBar) == 76, "samplesToNextBar");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, playing) == 80, "playing");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleTransport, changed) == 82, "changed");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, sampleRateInt) == 8, "sampleRateInt");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, samplePeriod) == 16, "samplePeriod");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, blockSize) == 24, "blockSize");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, blockDuration) == 32, "blockDuration");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, blockSizeInverse) == 40, "blockSizeInverse");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, nyquist) == 48, "nyquist");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, fadeLength) == 56, "fadeLength");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, fftSize) == 60, "fftSize");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, bins) == 64, "bins");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, fftOverlap) == 68, "fftOverlap");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, framesPerBlock) == 72, "framesPerBlock");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, one) == 76, "one");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, vectorFlags) == 77, "vectorFlags");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleDSP, zero) == 80, "zero");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleParamInfo) == 1176, "ZimbleParamInfo");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, name) == 4, "name");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, type) == 132, "type");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, control) == 136, "control");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, exposed) == 140, "exposed");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, saveable) == 144, "saveable");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.defaultValue) == 152, "default");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.unit) == 160, "unit");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.precision) == 288, "precision");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.minimum) == 296, "minimum");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.maximum) == 304, "maximum");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.real.scaling) == 312, "scaling");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.text) == 152, "text");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.boolean.strict) == 156, "strict");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleParamInfo, u.choice.count) == 156, "count");
ZIMBLE_STATIC_ASSERT(sizeof(ZimbleAudioFile) == 1424, "ZimbleAudioFile");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleAudioFile, path) == 128, "path");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleAudioFile, channels) == 1152, "channels");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleAudioFile, frames) == 1156, "frames");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleAudioFile, sampleRate) == 1160, "sampleRate");
ZIMBLE_STATIC_ASSERT(offsetof(ZimbleAudioFile, data) == 1168, "data");

#ifdef __cplusplus
}
#endif

#endif /* ZIMBLE_PLUGIN_H */
