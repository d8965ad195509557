/* The device library's C interface: a host program (a mixer) loads libzimble_device.so and
 * drives "Korvane Zimble Device" through these sixteen functions. The library starts Zimble in
 * device mode and trades audio, MIDI and transport with it block by block.
 *
 * Threads: ZimbleDriveAudio on the host's audio thread, every other function on its control
 * thread; the host never runs an audio call at the same time as another call.
 *
 * Shipped beside the program; the records are this library's own. */
#ifndef ZIMBLE_DEVICE_H
#define ZIMBLE_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZIMBLE_DEVICE_MAX_CHANNELS 96
#define ZIMBLE_DEVICE_MAX_BUSES 64
#define ZIMBLE_DEVICE_NAME_SIZE 64

/* Event types. */
#define ZIMBLE_EVENT_MIDI 10
/* The device's event targets (buses) changed: ask for the event information again. */
#define ZIMBLE_EVENT_TARGETS_CHANGED 101

/* Launch results. */
#define ZIMBLE_LAUNCH_OK 1
#define ZIMBLE_LAUNCH_FAILED 200

typedef struct ZimbleDeviceInfo {
  int32_t version;
  char name[ZIMBLE_DEVICE_NAME_SIZE];
  int32_t channelCount;
  char channelNames[ZIMBLE_DEVICE_MAX_CHANNELS][32];
  uint32_t usedChannels[3]; /* bit c: channel c exists */
  uint32_t stereoPairs[2];  /* bit k: channels 2k and 2k + 1 form a pair */
  int32_t maxBufferSize;
} ZimbleDeviceInfo;

typedef struct ZimbleOpenInfo {
  int32_t sampleRate;
  int32_t maxBufferSize;
} ZimbleOpenInfo;

typedef struct ZimbleAudioInfo {
  int32_t sampleRate;
  int32_t maxBufferSize;
} ZimbleAudioInfo;

typedef struct ZimbleEventInfo {
  uint32_t buses[2]; /* bit b: bus b offered */
} ZimbleEventInfo;

typedef struct ZimbleEventBusInfo {
  uint32_t channels; /* bit c: MIDI channel c of the bus offered */
  char name[32];
} ZimbleEventBusInfo;

typedef struct ZimbleEventChannelInfo {
  uint32_t notes[4];       /* not filled */
  uint32_t controllers[4]; /* all 128 bits set */
  char name[32];
} ZimbleEventChannelInfo;

typedef struct ZimbleEventNoteInfo {
  int32_t size;
  uint8_t used; /* set to 1 */
  char name[31];
} ZimbleEventNoteInfo;

typedef struct ZimbleEventControllerInfo {
  int32_t size;
  char name[32];
} ZimbleEventControllerInfo;

/* One event in either direction. For ZIMBLE_EVENT_MIDI: messageType is 0x80..0xE0 (the status
 * byte's high nibble), channel 0..15, data1 and data2 the data bytes. */
typedef struct ZimbleEvent {
  int32_t type;
  int32_t frameOffset;
  uint16_t bus;
  uint8_t channel;
  uint8_t messageType;
  int32_t data1;
  int32_t data2;
} ZimbleEvent;

typedef struct ZimbleEventBuffer {
  ZimbleEvent* events;
  int32_t count;
  int32_t capacity; /* the device writes at most this many; count says how many it wrote */
} ZimbleEventBuffer;

/* The host's transport of one audio call. */
typedef struct ZimbleTransport {
  int32_t playMode;    /* 0 stopped, 1 playing, 2 chase-playing (position jumped) */
  int64_t ticks;       /* position in 1/15360 quarter notes */
  int32_t tempo;       /* thousandths of a beat per minute */
  int32_t numerator;
  int32_t denominator;
  int32_t loopOn;
  int64_t loopStartTicks;
  int64_t loopEndTicks;
} ZimbleTransport;

typedef struct ZimbleDriveInput {
  float* channels[ZIMBLE_DEVICE_MAX_CHANNELS]; /* the host's buffers the device writes into */
  uint32_t requestedChannels[3];               /* bit c: the host wants channel c */
  int32_t frames;
  ZimbleEventBuffer events; /* MIDI for the device */
  ZimbleTransport transport;
} ZimbleDriveInput;

typedef struct ZimbleDriveOutput {
  uint32_t servedChannels[3]; /* bit c: the device wrote channel c */
  ZimbleEventBuffer events;   /* MIDI and notifications from the device */
} ZimbleDriveOutput;

#if defined(__GNUC__)
#define ZIMBLE_DEVICE_EXPORT __attribute__((visibility("default")))
#else
#define ZIMBLE_DEVICE_EXPORT
#endif

ZIMBLE_DEVICE_EXPORT void ZimbleGetDeviceNameAndVersion(int32_t* version, char* name);
ZIMBLE_DEVICE_EXPORT void ZimbleGetDeviceInfo(ZimbleDeviceInfo* info);
ZIMBLE_DEVICE_EXPORT int32_t ZimbleOpenDevice(const ZimbleOpenInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleSetAudioInfo(const ZimbleAudioInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleGetEventInfo(ZimbleEventInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleGetEventBusInfo(uint16_t bus, ZimbleEventBusInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleGetEventChannelInfo(uint16_t bus, uint16_t channel,
                                                    ZimbleEventChannelInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleGetEventNoteInfo(uint16_t bus, uint16_t note,
                                                 ZimbleEventNoteInfo* info);
ZIMBLE_DEVICE_EXPORT void ZimbleGetEventControllerInfo(uint16_t bus, uint16_t controller,
                                                       ZimbleEventControllerInfo* info);
ZIMBLE_DEVICE_EXPORT int32_t ZimbleIsPanelAppLaunched(void);
ZIMBLE_DEVICE_EXPORT int32_t ZimbleLaunchPanelApp(void);
ZIMBLE_DEVICE_EXPORT int32_t ZimbleQuitPanelApp(void);
ZIMBLE_DEVICE_EXPORT void ZimbleIdle(void);
ZIMBLE_DEVICE_EXPORT void ZimbleDriveAudio(const ZimbleDriveInput* input, ZimbleDriveOutput* output);
ZIMBLE_DEVICE_EXPORT int32_t ZimbleIsCloseOK(void);
ZIMBLE_DEVICE_EXPORT void ZimbleCloseDevice(void);

#ifdef __cplusplus
}
#endif

#endif /* ZIMBLE_DEVICE_H */
