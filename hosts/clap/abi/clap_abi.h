#pragma once
// Our definitions of the CLAP 1.x plug-in interface (plain C records of function pointers), as
// far as the host uses them: the library entry, the plug-in factory and descriptor, the plug-in
// and host records, processing (audio buffers, events, event lists, transport), streams, and the
// extensions the host reads or offers (audio ports and their configurations, note ports, latency,
// tail, parameters, state, render, gui, log, thread check, timers and watched descriptors). Only
// the 64-bit Linux layout is asserted; every function uses the C calling convention.

#include <cstddef>
#include <cstdint>

namespace korvane::clap {

extern "C" {

using clap_id = uint32_t;
constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
constexpr uint32_t CLAP_NAME_SIZE = 256;
constexpr uint32_t CLAP_PATH_SIZE = 1024;

struct clap_version {
  uint32_t major;
  uint32_t minor;
  uint32_t revision;
};
// The version this host declares.
constexpr clap_version CLAP_VERSION = {1, 1, 8};
constexpr bool clap_version_is_compatible(clap_version v) { return v.major >= 1; }

// ---------------------------------------------------------------- entry, factory, descriptor

struct clap_plugin_entry {
  clap_version clap_version;
  bool (*init)(const char* plugin_path);
  void (*deinit)();
  const void* (*get_factory)(const char* factory_id);
};

struct clap_plugin_descriptor {
  clap_version clap_version;
  const char* id;
  const char* name;
  const char* vendor;
  const char* url;
  const char* manual_url;
  const char* support_url;
  const char* version;
  const char* description;
  const char* const* features;  // null-terminated
};

struct clap_host;
struct clap_plugin;
struct clap_process;

struct clap_plugin_factory {
  uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
  const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory,
                                                         uint32_t index);
  const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                      const char* plugin_id);
};

constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";
constexpr char CLAP_PLUGIN_FEATURE_INSTRUMENT[] = "instrument";
constexpr char CLAP_PLUGIN_FEATURE_AUDIO_EFFECT[] = "audio-effect";
constexpr char CLAP_PLUGIN_FEATURE_NOTE_EFFECT[] = "note-effect";

// ---------------------------------------------------------------- plug-in and host

struct clap_plugin {
  const clap_plugin_descriptor* desc;
  void* plugin_data;
  bool (*init)(const clap_plugin* plugin);
  void (*destroy)(const clap_plugin* plugin);
  bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                   uint32_t max_frames_count);
  void (*deactivate)(const clap_plugin* plugin);
  bool (*start_processing)(const clap_plugin* plugin);
  void (*stop_processing)(const clap_plugin* plugin);
  void (*reset)(const clap_plugin* plugin);
  int32_t (*process)(const clap_plugin* plugin, const clap_process* process);
  const void* (*get_extension)(const clap_plugin* plugin, const char* id);
  void (*on_main_thread)(const clap_plugin* plugin);
};

struct clap_host {
  clap_version clap_version;
  void* host_data;
  const char* name;
  const char* vendor;
  const char* url;
  const char* version;
  const void* (*get_extension)(const clap_host* host, const char* extension_id);
  void (*request_restart)(const clap_host* host);
  void (*request_process)(const clap_host* host);
  void (*request_callback)(const clap_host* host);
};

// ---------------------------------------------------------------- events

struct clap_event_header {
  uint32_t size;
  uint32_t time;
  uint16_t space_id;
  uint16_t type;
  uint32_t flags;
};

constexpr uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;
constexpr uint32_t CLAP_EVENT_IS_LIVE = 1u << 0;
constexpr uint32_t CLAP_EVENT_DONT_RECORD = 1u << 1;

enum : uint16_t {
  CLAP_EVENT_NOTE_ON = 0,
  CLAP_EVENT_NOTE_OFF = 1,
  CLAP_EVENT_NOTE_CHOKE = 2,
  CLAP_EVENT_NOTE_END = 3,
  CLAP_EVENT_NOTE_EXPRESSION = 4,
  CLAP_EVENT_PARAM_VALUE = 5,
  CLAP_EVENT_PARAM_MOD = 6,
  CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
  CLAP_EVENT_PARAM_GESTURE_END = 8,
  CLAP_EVENT_TRANSPORT = 9,
  CLAP_EVENT_MIDI = 10,
  CLAP_EVENT_MIDI_SYSEX = 11,
  CLAP_EVENT_MIDI2 = 12,
};

struct clap_event_note {
  clap_event_header header;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double velocity;
};

struct clap_event_param_value {
  clap_event_header header;
  clap_id param_id;
  void* cookie;
  int32_t note_id;
  int16_t port_index;
  int16_t channel;
  int16_t key;
  double value;
};

struct clap_event_midi {
  clap_event_header header;
  uint16_t port_index;
  uint8_t data[3];
};

using clap_beattime = int64_t;
using clap_sectime = int64_t;
constexpr int64_t CLAP_BEATTIME_FACTOR = 1ll << 31;
constexpr int64_t CLAP_SECTIME_FACTOR = 1ll << 31;

enum : uint32_t {
  CLAP_TRANSPORT_HAS_TEMPO = 1u << 0,
  CLAP_TRANSPORT_HAS_BEATS_TIMELINE = 1u << 1,
  CLAP_TRANSPORT_HAS_SECONDS_TIMELINE = 1u << 2,
  CLAP_TRANSPORT_HAS_TIME_SIGNATURE = 1u << 3,
  CLAP_TRANSPORT_IS_PLAYING = 1u << 4,
  CLAP_TRANSPORT_IS_RECORDING = 1u << 5,
  CLAP_TRANSPORT_IS_LOOP_ACTIVE = 1u << 6,
  CLAP_TRANSPORT_IS_WITHIN_PRE_ROLL = 1u << 7,
};

struct clap_event_transport {
  clap_event_header header;
  uint32_t flags;
  clap_beattime song_pos_beats;
  clap_sectime song_pos_seconds;
  double tempo;
  double tempo_inc;
  clap_beattime loop_start_beats;
  clap_beattime loop_end_beats;
  clap_sectime loop_start_seconds;
  clap_sectime loop_end_seconds;
  clap_beattime bar_start;
  int32_t bar_number;
  uint16_t tsig_num;
  uint16_t tsig_denom;
};

struct clap_input_events {
  void* ctx;
  uint32_t (*size)(const clap_input_events* list);
  const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

struct clap_output_events {
  void* ctx;
  bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// ---------------------------------------------------------------- processing

struct clap_audio_buffer {
  float** data32;
  double** data64;
  uint32_t channel_count;
  uint32_t latency;
  uint64_t constant_mask;
};

enum : int32_t {
  CLAP_PROCESS_ERROR = 0,
  CLAP_PROCESS_CONTINUE = 1,
  CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
  CLAP_PROCESS_TAIL = 3,
  CLAP_PROCESS_SLEEP = 4,
};

struct clap_process {
  int64_t steady_time;
  uint32_t frames_count;
  const clap_event_transport* transport;
  const clap_audio_buffer* audio_inputs;
  clap_audio_buffer* audio_outputs;
  uint32_t audio_inputs_count;
  uint32_t audio_outputs_count;
  const clap_input_events* in_events;
  const clap_output_events* out_events;
};

// ---------------------------------------------------------------- streams

struct clap_istream {
  void* ctx;
  int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

struct clap_ostream {
  void* ctx;
  int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

// ---------------------------------------------------------------- extension ids

constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
constexpr char CLAP_EXT_AUDIO_PORTS_CONFIG[] = "clap.audio-ports-config";
constexpr char CLAP_EXT_NOTE_PORTS[] = "clap.note-ports";
constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
constexpr char CLAP_EXT_TAIL[] = "clap.tail";
constexpr char CLAP_EXT_PARAMS[] = "clap.params";
constexpr char CLAP_EXT_STATE[] = "clap.state";
constexpr char CLAP_EXT_RENDER[] = "clap.render";
constexpr char CLAP_EXT_GUI[] = "clap.gui";
constexpr char CLAP_EXT_LOG[] = "clap.log";
constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";
constexpr char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";
constexpr char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

// ---------------------------------------------------------------- audio ports

enum : uint32_t {
  CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
  CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
  CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
  CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

enum : uint32_t {
  CLAP_AUDIO_PORTS_RESCAN_NAMES = 1u << 0,
  CLAP_AUDIO_PORTS_RESCAN_FLAGS = 1u << 1,
  CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT = 1u << 2,
  CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE = 1u << 3,
  CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR = 1u << 4,
  CLAP_AUDIO_PORTS_RESCAN_LIST = 1u << 5,
};

struct clap_audio_port_info {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t flags;
  uint32_t channel_count;
  const char* port_type;
  clap_id in_place_pair;
};

struct clap_plugin_audio_ports {
  uint32_t (*count)(const clap_plugin* plugin, bool is_input);
  bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

struct clap_host_audio_ports {
  bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
  void (*rescan)(const clap_host* host, uint32_t flags);
};

struct clap_audio_ports_config {
  clap_id id;
  char name[CLAP_NAME_SIZE];
  uint32_t input_port_count;
  uint32_t output_port_count;
  bool has_main_input;
  uint32_t main_input_channel_count;
  const char* main_input_port_type;
  bool has_main_output;
  uint32_t main_output_channel_count;
  const char* main_output_port_type;
};

struct clap_plugin_audio_ports_config {
  uint32_t (*count)(const clap_plugin* plugin);
  bool (*get)(const clap_plugin* plugin, uint32_t index, clap_audio_ports_config* config);
  bool (*select)(const clap_plugin* plugin, clap_id config_id);
};

// ---------------------------------------------------------------- note ports

enum : uint32_t {
  CLAP_NOTE_DIALECT_CLAP = 1u << 0,
  CLAP_NOTE_DIALECT_MIDI = 1u << 1,
  CLAP_NOTE_DIALECT_MIDI_MPE = 1u << 2,
  CLAP_NOTE_DIALECT_MIDI2 = 1u << 3,
};

enum : uint32_t {
  CLAP_NOTE_PORTS_RESCAN_ALL = 1u << 0,
  CLAP_NOTE_PORTS_RESCAN_NAMES = 1u << 1,
};

struct clap_note_port_info {
  clap_id id;
  uint32_t supported_dialects;
  uint32_t preferred_dialect;
  char name[CLAP_NAME_SIZE];
};

struct clap_plugin_note_ports {
  uint32_t (*count)(const clap_plugin* plugin, bool is_input);
  bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
};

struct clap_host_note_ports {
  uint32_t (*supported_dialects)(const clap_host* host);
  void (*rescan)(const clap_host* host, uint32_t flags);
};

// ---------------------------------------------------------------- latency, tail

struct clap_plugin_latency {
  uint32_t (*get)(const clap_plugin* plugin);
};
struct clap_host_latency {
  void (*changed)(const clap_host* host);
};
struct clap_plugin_tail {
  uint32_t (*get)(const clap_plugin* plugin);
};
struct clap_host_tail {
  void (*changed)(const clap_host* host);
};

// ---------------------------------------------------------------- parameters

enum : uint32_t {
  CLAP_PARAM_IS_STEPPED = 1u << 0,
  CLAP_PARAM_IS_PERIODIC = 1u << 1,
  CLAP_PARAM_IS_HIDDEN = 1u << 2,
  CLAP_PARAM_IS_READONLY = 1u << 3,
  CLAP_PARAM_IS_BYPASS = 1u << 4,
  CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
};

enum : uint32_t {
  CLAP_PARAM_RESCAN_VALUES = 1u << 0,
  CLAP_PARAM_RESCAN_TEXT = 1u << 1,
  CLAP_PARAM_RESCAN_INFO = 1u << 2,
  CLAP_PARAM_RESCAN_ALL = 1u << 3,
};

enum : uint32_t {
  CLAP_PARAM_CLEAR_ALL = 1u << 0,
  CLAP_PARAM_CLEAR_AUTOMATIONS = 1u << 1,
  CLAP_PARAM_CLEAR_MODULATIONS = 1u << 2,
};

struct clap_param_info {
  clap_id id;
  uint32_t flags;
  void* cookie;
  char name[CLAP_NAME_SIZE];
  char module[CLAP_PATH_SIZE];
  double min_value;
  double max_value;
  double default_value;
};

struct clap_plugin_params {
  uint32_t (*count)(const clap_plugin* plugin);
  bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
  bool (*get_value)(const clap_plugin* plugin, clap_id param_id, double* out_value);
  bool (*value_to_text)(const clap_plugin* plugin, clap_id param_id, double value,
                        char* out_buffer, uint32_t out_buffer_capacity);
  bool (*text_to_value)(const clap_plugin* plugin, clap_id param_id, const char* param_value_text,
                        double* out_value);
  void (*flush)(const clap_plugin* plugin, const clap_input_events* in,
                const clap_output_events* out);
};

struct clap_host_params {
  void (*rescan)(const clap_host* host, uint32_t flags);
  void (*clear)(const clap_host* host, clap_id param_id, uint32_t flags);
  void (*request_flush)(const clap_host* host);
};

// ---------------------------------------------------------------- state, render, log, threads

struct clap_plugin_state {
  bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
  bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};
struct clap_host_state {
  void (*mark_dirty)(const clap_host* host);
};

enum : int32_t { CLAP_RENDER_REALTIME = 0, CLAP_RENDER_OFFLINE = 1 };
struct clap_plugin_render {
  bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
  bool (*set)(const clap_plugin* plugin, int32_t mode);
};

enum : int32_t {
  CLAP_LOG_DEBUG = 0,
  CLAP_LOG_INFO = 1,
  CLAP_LOG_WARNING = 2,
  CLAP_LOG_ERROR = 3,
  CLAP_LOG_FATAL = 4,
  CLAP_LOG_HOST_MISBEHAVING = 5,
  CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};
struct clap_host_log {
  void (*log)(const clap_host* host, int32_t severity, const char* msg);
};

struct clap_host_thread_check {
  bool (*is_main_thread)(const clap_host* host);
  bool (*is_audio_thread)(const clap_host* host);
};

// ---------------------------------------------------------------- gui

constexpr char CLAP_WINDOW_API_X11[] = "x11";

struct clap_window {
  const char* api;
  union {
    void* cocoa;
    unsigned long x11;
    void* win32;
    void* ptr;
  };
};

struct clap_gui_resize_hints {
  bool can_resize_horizontally;
  bool can_resize_vertically;
  bool preserve_aspect_ratio;
  uint32_t aspect_ratio_width;
  uint32_t aspect_ratio_height;
};

struct clap_plugin_gui {
  bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
  bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
  bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
  void (*destroy)(const clap_plugin* plugin);
  bool (*set_scale)(const clap_plugin* plugin, double scale);
  bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*can_resize)(const clap_plugin* plugin);
  bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
  bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
  bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
  bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
  bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
  void (*suggest_title)(const clap_plugin* plugin, const char* title);
  bool (*show)(const clap_plugin* plugin);
  bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
  void (*resize_hints_changed)(const clap_host* host);
  bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
  bool (*request_show)(const clap_host* host);
  bool (*request_hide)(const clap_host* host);
  void (*closed)(const clap_host* host, bool was_destroyed);
};

// ---------------------------------------------------------------- timers and descriptors

struct clap_plugin_timer_support {
  void (*on_timer)(const clap_plugin* plugin, clap_id timer_id);
};
struct clap_host_timer_support {
  bool (*register_timer)(const clap_host* host, uint32_t period_ms, clap_id* timer_id);
  bool (*unregister_timer)(const clap_host* host, clap_id timer_id);
};

enum : uint32_t {
  CLAP_POSIX_FD_READ = 1u << 0,
  CLAP_POSIX_FD_WRITE = 1u << 1,
  CLAP_POSIX_FD_ERROR = 1u << 2,
};
struct clap_plugin_posix_fd_support {
  void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};
struct clap_host_posix_fd_support {
  bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
  bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
  bool (*unregister_fd)(const clap_host* host, int fd);
};

}  // extern "C"

// ---------------------------------------------------------------- layout (x86_64 Linux)

#define ZIMBLE_CLAP_LAYOUT(T, size, align) \
  static_assert(sizeof(T) == (size), #T " size");  \
  static_assert(alignof(T) == (align), #T " alignment")

ZIMBLE_CLAP_LAYOUT(clap_version, 12, 4);
ZIMBLE_CLAP_LAYOUT(clap_plugin_entry, 40, 8);
static_assert(offsetof(clap_plugin_entry, init) == 16);
static_assert(offsetof(clap_plugin_entry, get_factory) == 32);
ZIMBLE_CLAP_LAYOUT(clap_plugin_descriptor, 88, 8);
static_assert(offsetof(clap_plugin_descriptor, id) == 16);
static_assert(offsetof(clap_plugin_descriptor, features) == 80);
ZIMBLE_CLAP_LAYOUT(clap_plugin_factory, 24, 8);
ZIMBLE_CLAP_LAYOUT(clap_plugin, 96, 8);
static_assert(offsetof(clap_plugin, activate) == 32);
static_assert(offsetof(clap_plugin, process) == 72);
static_assert(offsetof(clap_plugin, on_main_thread) == 88);
ZIMBLE_CLAP_LAYOUT(clap_host, 88, 8);
static_assert(offsetof(clap_host, host_data) == 16);
static_assert(offsetof(clap_host, get_extension) == 56);
static_assert(offsetof(clap_host, request_callback) == 80);
ZIMBLE_CLAP_LAYOUT(clap_event_header, 16, 4);
static_assert(offsetof(clap_event_header, space_id) == 8);
static_assert(offsetof(clap_event_header, type) == 10);
ZIMBLE_CLAP_LAYOUT(clap_event_note, 40, 8);
static_assert(offsetof(clap_event_note, key) == 24);
static_assert(offsetof(clap_event_note, velocity) == 32);
ZIMBLE_CLAP_LAYOUT(clap_event_param_value, 56, 8);
static_assert(offsetof(clap_event_param_value, cookie) == 24);
static_assert(offsetof(clap_event_param_value, note_id) == 32);
static_assert(offsetof(clap_event_param_value, value) == 48);
ZIMBLE_CLAP_LAYOUT(clap_event_midi, 24, 4);
static_assert(offsetof(clap_event_midi, data) == 18);
ZIMBLE_CLAP_LAYOUT(clap_event_transport, 104, 8);
static_assert(offsetof(clap_event_transport, song_pos_beats) == 24);
static_assert(offsetof(clap_event_transport, tempo) == 40);
static_assert(offsetof(clap_event_transport, bar_start) == 88);
static_assert(offsetof(clap_event_transport, tsig_denom) == 102);
ZIMBLE_CLAP_LAYOUT(clap_input_events, 24, 8);
ZIMBLE_CLAP_LAYOUT(clap_output_events, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_audio_buffer, 32, 8);
static_assert(offsetof(clap_audio_buffer, constant_mask) == 24);
ZIMBLE_CLAP_LAYOUT(clap_process, 64, 8);
static_assert(offsetof(clap_process, transport) == 16);
static_assert(offsetof(clap_process, audio_inputs_count) == 40);
static_assert(offsetof(clap_process, out_events) == 56);
ZIMBLE_CLAP_LAYOUT(clap_istream, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_ostream, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_audio_port_info, 288, 8);
static_assert(offsetof(clap_audio_port_info, flags) == 260);
static_assert(offsetof(clap_audio_port_info, port_type) == 272);
static_assert(offsetof(clap_audio_port_info, in_place_pair) == 280);
ZIMBLE_CLAP_LAYOUT(clap_plugin_audio_ports, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_audio_ports, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_audio_ports_config, 304, 8);
static_assert(offsetof(clap_audio_ports_config, main_input_channel_count) == 272);
static_assert(offsetof(clap_audio_ports_config, main_output_channel_count) == 292);
ZIMBLE_CLAP_LAYOUT(clap_plugin_audio_ports_config, 24, 8);
ZIMBLE_CLAP_LAYOUT(clap_note_port_info, 268, 4);
static_assert(offsetof(clap_note_port_info, name) == 12);
ZIMBLE_CLAP_LAYOUT(clap_plugin_note_ports, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_note_ports, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_param_info, 1320, 8);
static_assert(offsetof(clap_param_info, cookie) == 8);
static_assert(offsetof(clap_param_info, name) == 16);
static_assert(offsetof(clap_param_info, module) == 272);
static_assert(offsetof(clap_param_info, min_value) == 1296);
static_assert(offsetof(clap_param_info, default_value) == 1312);
ZIMBLE_CLAP_LAYOUT(clap_plugin_params, 48, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_params, 24, 8);
ZIMBLE_CLAP_LAYOUT(clap_plugin_state, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_plugin_render, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_thread_check, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_window, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_gui_resize_hints, 12, 4);
ZIMBLE_CLAP_LAYOUT(clap_plugin_gui, 120, 8);
static_assert(offsetof(clap_plugin_gui, set_parent) == 80);
static_assert(offsetof(clap_plugin_gui, hide) == 112);
ZIMBLE_CLAP_LAYOUT(clap_host_gui, 40, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_timer_support, 16, 8);
ZIMBLE_CLAP_LAYOUT(clap_host_posix_fd_support, 24, 8);

#undef ZIMBLE_CLAP_LAYOUT

}  // namespace korvane::clap
