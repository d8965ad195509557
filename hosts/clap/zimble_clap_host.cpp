// What the plug-in reaches through the host structure and the host's extension tables.

#include <cstring>

#include "hosts/clap/window/clap_gui.h"
#include "hosts/clap/zimble_clap.h"
#include "hosts/window/plugin_run_loop.h"
#include "model/parameter.h"
#include "runtime/log.h"

namespace korvane {

using namespace clap;

namespace {

// Fills the host structure and the extension tables with functions that find their module again,
// through host_data or through the ctx of an event list or stream, and forward to one of its
// members. The plug-in first gets the host structure that initHost wrote, then asks hostExtension
// for tables, which are pointers into the same record, so that record has to outlive their use.
// Some requests are done within the call; others leave a flag, such as restartRequested_,
// callbackRequested_ or flushRequested_, for onGuiIdle, a block or the worker's run to take.
// Timers and descriptors go to the shared run loop, with maps kept here for removing them.
ZimbleCLAP* moduleOf(const clap_host* host) {
  return host ? static_cast<ZimbleCLAP*>(host->host_data) : nullptr;
}
// Does no null test of its own: initHost sets ctx to the module in both event lists and both
// streams, and the callers test the list or stream pointer before they read ctx.
ZimbleCLAP* moduleOfContext(void* ctx) { return static_cast<ZimbleCLAP*>(ctx); }

// Each function of the tables finds its module through host_data and does nothing without one.
template <class R, class F>
R withModule(const clap_host* host, R none, F f) {
  ZimbleCLAP* m = moduleOf(host);
  return m ? f(*m) : none;
}

}  // namespace

// Needs record_ to exist already, since it is dereferenced untested. The lambdas capture nothing,
// which is what lets them convert to the plain C function pointers of the tables.
void ZimbleCLAP::initHost() {
  CLAPHostRecord& r = *record_;
  r.host.clap_version = CLAP_VERSION;
  r.host.host_data = this;
  r.host.name = CLAPHostTexts::name();
  r.host.vendor = CLAPHostTexts::vendor();
  r.host.url = CLAPHostTexts::url();
  r.host.version = CLAPHostTexts::version();
  r.host.get_extension = [](const clap_host* h, const char* id) -> const void* {
    // The cast makes R const void*. A bare nullptr would make it std::nullptr_t, and a table's
    // address could not be returned as that.
    return withModule(h, static_cast<const void*>(nullptr),
                      [id](ZimbleCLAP& m) { return m.hostExtension(id); });
  };
  r.host.request_restart = [](const clap_host* h) {
    // The comma yields 0 after a void call, because withModule needs a value in both arms of its
    // conditional. The same form serves the other requests without a result.
    withModule(h, 0, [](ZimbleCLAP& m) { return m.requestRestart(), 0; });
  };
  r.host.request_process = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.requestProcess(), 0; });
  };
  r.host.request_callback = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.requestCallback(), 0; });
  };

  r.inEvents.ctx = this;
  r.inEvents.size = [](const clap_input_events* l) {
    return l ? moduleOfContext(l->ctx)->inputEventCount() : 0u;
  };
  // An index at or past the count gives null: with 3 events in the list, 0 to 2 are answered and 3
  // is not.
  r.inEvents.get = [](const clap_input_events* l, uint32_t i) {
    return l ? moduleOfContext(l->ctx)->inputEvent(i) : nullptr;
  };
  r.outEvents.ctx = this;
  r.outEvents.try_push = [](const clap_output_events* l, const clap_event_header* e) {
    // The test of e has to come before the call, as pushOutputEvent reads the header straight
    // away. False tells the plug-in that the event was not taken.
    return l && e && moduleOfContext(l->ctx)->pushOutputEvent(e);
  };
  r.ostream.ctx = this;
  r.ostream.write = [](const clap_ostream* s, const void* b, uint64_t n) -> int64_t {
    return s ? moduleOfContext(s->ctx)->writeState(b, n) : -1;
  };
  r.istream.ctx = this;
  r.istream.read = [](const clap_istream* s, void* b, uint64_t n) -> int64_t {
    // A missing stream is an error, -1, and not 0, which CLAP reads as the end of the data.
    return s ? moduleOfContext(s->ctx)->readState(b, n) : -1;
  };

  r.latency.changed = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.latencyChanged(), 0; });
  };
  r.tail.changed = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.tailChanged(), 0; });
  };
  r.notePorts.supported_dialects = [](const clap_host* h) {
    // The same mask goes to any plug-in. What an input really sends is chosen in process from
    // notePortDialects_: note events, or raw MIDI for a port with a MIDI dialect.
    return withModule(h, 0u, [](ZimbleCLAP&) {
      return uint32_t(CLAP_NOTE_DIALECT_CLAP | CLAP_NOTE_DIALECT_MIDI | CLAP_NOTE_DIALECT_MIDI_MPE);
    });
  };
  r.notePorts.rescan = [](const clap_host* h, uint32_t flags) {
    withModule(h, 0, [flags](ZimbleCLAP& m) { return m.rescanNotePorts(flags), 0; });
  };
  r.audioPorts.is_rescan_flag_supported = [](const clap_host* h, uint32_t flag) {
    return withModule(h, false,
                      [flag](ZimbleCLAP& m) { return m.isAudioPortsRescanFlagSupported(flag); });
  };
  r.audioPorts.rescan = [](const clap_host* h, uint32_t flags) {
    withModule(h, 0, [flags](ZimbleCLAP& m) { return m.rescanAudioPorts(flags), 0; });
  };
  r.hostState.mark_dirty = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.markDirty(), 0; });
  };
  r.log.log = [](const clap_host* h, int32_t severity, const char* msg) {
    withModule(h, 0, [severity, msg](ZimbleCLAP& m) { return m.logMessage(severity, msg), 0; });
  };
  r.hostParams.rescan = [](const clap_host* h, uint32_t flags) {
    withModule(h, 0, [flags](ZimbleCLAP& m) { return m.rescanParameters(flags), 0; });
  };
  r.hostParams.clear = [](const clap_host* h, clap_id id, uint32_t flags) {
    withModule(h, 0, [id, flags](ZimbleCLAP& m) { return m.clearParameters(id, flags), 0; });
  };
  r.hostParams.request_flush = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) { return m.requestFlush(), 0; });
  };
  r.threadCheck.is_main_thread = [](const clap_host* h) {
    return withModule(h, false, [](ZimbleCLAP& m) { return m.isMainThread(); });
  };
  r.threadCheck.is_audio_thread = [](const clap_host* h) {
    return withModule(h, false, [](ZimbleCLAP& m) { return m.isAudioThread(); });
  };
  r.hostGui.resize_hints_changed = [](const clap_host* h) {
    withModule(h, 0, [](ZimbleCLAP& m) {
      return logInfo(m.getName() + " resize_hints_changed not implemented"), 0;
    });
  };
  r.hostGui.request_resize = [](const clap_host* h, uint32_t w, uint32_t hh) {
    return withModule(h, false, [w, hh](ZimbleCLAP& m) { return m.requestResize(w, hh); });
  };
  r.hostGui.request_show = [](const clap_host* h) {
    return withModule(h, false, [](ZimbleCLAP& m) { return m.requestShow(); });
  };
  r.hostGui.request_hide = [](const clap_host* h) {
    return withModule(h, false, [](ZimbleCLAP& m) { return m.requestHide(); });
  };
  r.hostGui.closed = [](const clap_host* h, bool) {
    withModule(h, 0, [](ZimbleCLAP& m) {
      return logInfo(m.getName() + " closed not implemented"), 0;
    });
  };
  r.timerSupport.register_timer = [](const clap_host* h, uint32_t period, clap_id* id) {
    return withModule(h, false, [period, id](ZimbleCLAP& m) { return m.registerTimer(period, id); });
  };
  r.timerSupport.unregister_timer = [](const clap_host* h, clap_id id) {
    return withModule(h, false, [id](ZimbleCLAP& m) { return m.unregisterTimer(id); });
  };
  r.fdSupport.register_fd = [](const clap_host* h, int fd, uint32_t flags) {
    return withModule(h, false, [fd, flags](ZimbleCLAP& m) { return m.registerFd(fd, flags); });
  };
  r.fdSupport.modify_fd = [](const clap_host* h, int fd, uint32_t flags) {
    return withModule(h, false, [fd, flags](ZimbleCLAP& m) { return m.modifyFd(fd, flags); });
  };
  r.fdSupport.unregister_fd = [](const clap_host* h, int fd) {
    return withModule(h, false, [fd](ZimbleCLAP& m) { return m.unregisterFd(fd); });
  };
}

// The returned table is part of record_, not a copy, so a pointer the plug-in keeps is good only
// as long as the record. Only the small lookup array is made anew at each call.
const void* ZimbleCLAP::hostExtension(const char* id) {
  if (!id || !record_) return nullptr;
  CLAPHostRecord& r = *record_;
  const struct {
    const char* id;
    const void* table;
  } tables[] = {
      {CLAP_EXT_LATENCY, &r.latency},          {CLAP_EXT_TAIL, &r.tail},
      {CLAP_EXT_NOTE_PORTS, &r.notePorts},     {CLAP_EXT_AUDIO_PORTS, &r.audioPorts},
      {CLAP_EXT_STATE, &r.hostState},          {CLAP_EXT_LOG, &r.log},
      {CLAP_EXT_PARAMS, &r.hostParams},        {CLAP_EXT_THREAD_CHECK, &r.threadCheck},
      {CLAP_EXT_GUI, &r.hostGui},              {CLAP_EXT_TIMER_SUPPORT, &r.timerSupport},
      {CLAP_EXT_POSIX_FD_SUPPORT, &r.fdSupport},
  };
  for (const auto& t : tables) {
    // Compared by content, since the plug-in's id string need not have the same address as the
    // host's constant.
    if (std::strcmp(id, t.id) == 0) return t.table;
  }
  logInfo(getName() + " requested CLAP_EXT " + id);
  return nullptr;
}

// ---------------------------------------------------------------- requests

void ZimbleCLAP::requestRestart() {
  logInfo(getName() + " request_restart called");
  // On the main thread outside processing at once; from anywhere else (the plug-in's own
  // process call included) at the next idle tick, which takes the module lock.
  if (isMainThread() && !inProcess_.load()) {
    restartNow();
  } else {
    // onGuiIdle takes the flag with an exchange, so several requests before one tick make a single
    // restart.
    restartRequested_.store(true);
  }
}

void ZimbleCLAP::requestProcess() { logInfo(getName() + " request_process not implemented"); }

void ZimbleCLAP::requestCallback() {
  logInfo(getName() + " request_callback called");
  // on_main_thread is not called from here, as the request may come from another thread. The next
  // onGuiIdle calls it, once for however many requests came before.
  callbackRequested_.store(true);
}

// Reads the new latency and leaves it in latency_, from which process fills the latency output
// with a constant value.
void ZimbleCLAP::latencyChanged() {
  const auto* lat = pluginExtension<clap_plugin_latency>(CLAP_EXT_LATENCY);
  // The plug-in's latency is read while it activates or is active; a change it tells at another
  // time is read after its next activation.
  if (!lat || (!active_ && !activating_)) return;
  uint32_t samples = 0;
  // If the guarded call fails, the latency known so far stays in place.
  if (!faults_.run("latency get", [&] { samples = lat->get(record_->plugin); })) return;
  const uint32_t audioOuts = portCount(kSideOutput, PortKind::Sample);
  // The same bound as in process: with 2 sample outputs, 0 and 1 exist, so a latencyOutput_ of 2
  // means there is no latency output yet.
  if (latencyOutput_ >= audioOuts) {
    // A latency known once the plug-in is active: the module gets its latency output, its ports
    // made again on the GUI thread with its cables and mode kept.
    if (samples == 0 || latencyOutputAsked_) return;
    latencyOutputAsked_ = true;
    const int32_t ins = int32_t(portCount(kSideInput, PortKind::Sample));
    // Old counts first, then new ones: a module with 2 inputs and 2 outputs asks to go from 2 and
    // 2 to 2 and 3.
    portChange_.request(*this, ins, int32_t(audioOuts), ins, int32_t(audioOuts) + 1);
  }
  // Also stored when the output has only just been asked for, so that process finds the value once
  // the output is there.
  latency_.store(double(samples));
  logInfo(getName() + " latency : " + std::to_string(samples));
}

void ZimbleCLAP::tailChanged() {
  const auto* tail = pluginExtension<clap_plugin_tail>(CLAP_EXT_TAIL);
  if (!tail) return;
  logInfo(getName() + " tail : " + std::to_string(tail->get(record_->plugin)));
}

void ZimbleCLAP::rescanNotePorts(uint32_t flags) {
  // Tested first, so a call that carries this flag together with the names flag renames nothing.
  if (flags & CLAP_NOTE_PORTS_RESCAN_ALL) {
    logError(getName() + " CLAP_NOTE_PORTS_RESCAN_ALL NOT IMPLEMENTED");
    return;
  }
  if (!(flags & CLAP_NOTE_PORTS_RESCAN_NAMES)) return;
  const auto* notes = pluginExtension<clap_plugin_note_ports>(CLAP_EXT_NOTE_PORTS);
  if (!notes) return;
  const clap_plugin* p = record_->plugin;
  // Sample ports come before MIDI ports on each side, so the sample count is the offset of the
  // first MIDI port. With 2 sample inputs, note input 1 is named at port 3.
  const uint32_t audioIns = portCount(kSideInput, PortKind::Sample);
  const uint32_t audioOuts = portCount(kSideOutput, PortKind::Sample);
  const uint32_t midiIns = portCount(kSideInput, PortKind::MIDI);
  const uint32_t midiOuts = portCount(kSideOutput, PortKind::MIDI);
  // Bounded by both counts: the plug-in may now report more note ports than the module has MIDI
  // ports, and the extra ones have nothing to name.
  for (uint32_t i = 0, n = notes->count(p, true); i < n && i < midiIns; ++i) {
    clap_note_port_info info{};
    if (notes->get(p, i, true, &info))
      setPortName(kSideInput, audioIns + i, std::string(info.name, strnlen(info.name, 256)));
  }
  for (uint32_t i = 0, n = notes->count(p, false); i < n && i < midiOuts; ++i) {
    clap_note_port_info info{};
    if (notes->get(p, i, false, &info))
      setPortName(kSideOutput, audioOuts + i, std::string(info.name, strnlen(info.name, 256)));
  }
}

// The tests run in order and the first match decides. A value that matches none of them, 0
// included, gives false.
bool ZimbleCLAP::isAudioPortsRescanFlagSupported(uint32_t flag) const {
  if (flag & CLAP_AUDIO_PORTS_RESCAN_NAMES) return true;
  if (flag & CLAP_AUDIO_PORTS_RESCAN_FLAGS) return false;
  // A new channel count or port list would need other ports and buffers, which a rescan does
  // not build: only a restart of the module does.
  if (flag & (CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT | CLAP_AUDIO_PORTS_RESCAN_LIST)) return false;
  return (flag & (CLAP_AUDIO_PORTS_RESCAN_PORT_TYPE | CLAP_AUDIO_PORTS_RESCAN_IN_PLACE_PAIR)) != 0;
}

void ZimbleCLAP::rescanAudioPorts(uint32_t flags) {
  if (flags & CLAP_AUDIO_PORTS_RESCAN_NAMES) {
    const auto* ports = pluginExtension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    if (!ports) return;
    const clap_plugin* p = record_->plugin;
    const auto rename = [&](bool input, uint32_t limit) {
      // Runs on across the plug-in's ports, because each channel has a module port of its own. A
      // stereo port followed by a mono one names module ports 0 and 1 after the first and 2 after
      // the second.
      uint32_t channel = 0;
      for (uint32_t i = 0, n = ports->count(p, input); i < n; ++i) {
        clap_audio_port_info info{};
        if (!ports->get(p, i, input, &info)) continue;
        // The length is capped at the array's size, so a name that fills it without a terminator
        // is not read past its end.
        const std::string name(info.name, strnlen(info.name, sizeof info.name));
        for (uint32_t c = 0; c < info.channel_count && channel < limit; ++c, ++channel)
          setPortName(input ? kSideInput : kSideOutput, channel, name);
      }
    };
    rename(true, portCount(kSideInput, PortKind::Sample));
    // Stops below latencyOutput_ rather than at the output count, so the latency output does not
    // take the name of an audio channel.
    rename(false, latencyOutput_);
  } else if (flags & CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT) {
    logError(getName() + " CLAP_AUDIO_PORTS_RESCAN_CHANNEL_COUNT NOT IMPLEMENTED");
  } else if (flags & CLAP_AUDIO_PORTS_RESCAN_LIST) {
    logError(getName() + " CLAP_AUDIO_PORTS_RESCAN_LIST NOT IMPLEMENTED");
  }
}

// Called by the plug-in through the state table, and also by takeOutputParameters and
// rescanParameters when a value from the plug-in moved one of the board's.
void ZimbleCLAP::markDirty() {
  // The plug-in's state changed (an edit in its view): its own state is the one to save.
  lastState_.release();
  ContextEvent changed(1);
  context()->pushEvent(1, &changed);
}

void ZimbleCLAP::logMessage(int32_t severity, const char* message) {
  // CLAP's severities rise from debug at 0. Debug is dropped, info (1) and warning (2) go to the
  // info log, and error (3) and above go to the error log.
  if (severity <= CLAP_LOG_DEBUG) return;
  // A null message becomes empty text, since adding a null char pointer to a std::string is
  // undefined.
  const std::string text =
      getName() + " CLAP " + std::to_string(severity) + " : " + (message ? message : "");
  if (severity <= CLAP_LOG_WARNING) {
    logInfo(text);
  } else {
    logError(text);
  }
}

void ZimbleCLAP::clearParameters(clap_id, uint32_t flags) {
  if (flags & CLAP_PARAM_CLEAR_ALL) logError("CLAP_PARAM_CLEAR_ALL not implemented");
  if (flags & CLAP_PARAM_CLEAR_AUTOMATIONS) logError("CLAP_PARAM_CLEAR_AUTOMATIONS not implemented");
  if (flags & CLAP_PARAM_CLEAR_MODULATIONS) logError("CLAP_PARAM_CLEAR_MODULATIONS not implemented");
}

void ZimbleCLAP::requestFlush() {
  // Kept until a block, the worker's flush or the main thread's idle tick carries the values:
  // the module may not be processed at all (stopped, or no output wired).
  flushRequested_.store(true);
  // Not cleared by a flush, unlike flushRequested_. Once it is set, flushWhileIdle stops giving
  // the plug-in silent blocks to bring out changes made in its view.
  flushEverAsked_.store(true);
  // With a connected output the next process step carries the values.
  if (outputsConnected_.load()) return;
  // The exchange keeps at most one unit of this module waiting. No request is lost between the two
  // threads: the request is stored before this test, while run clears unitQueued_ before it reads
  // the request. So either the waiting unit sees it or a new one is queued here.
  if (!unitQueued_.exchange(true)) {
    unitEverQueued_ = true;
    DSPWorkerThreadPool::instance()->addWorkUnit(this);
  }
}

// The thread id alone is not enough: flushWhileIdle sets audioContext_ while the main thread does
// an active plug-in's audio work, and for that time the same thread must answer as the audio
// thread.
bool ZimbleCLAP::isMainThread() const {
  return !audioContext_.load() && currentThreadId() == mainThreadId_;
}

// The exact opposite of isMainThread. Any other thread counts as audio, the worker that runs a
// flush included.
bool ZimbleCLAP::isAudioThread() const {
  return audioContext_.load() || currentThreadId() != mainThreadId_;
}

// ---------------------------------------------------------------- gui requests

bool ZimbleCLAP::requestResize(uint32_t width, uint32_t height) {
  if (audioContext_.load() || currentThreadId() != mainThreadId_) return false;
  // With a window the resize is done within the call, and the comma turns it into true.
  if (window_) return resizeWindow(width, height), true;
  // No window yet: the size is kept, a later request overwriting it, and onGuiIdle applies it once
  // the window exists. The false tells the plug-in that nothing has been resized so far.
  requestedWidth_ = width;
  requestedHeight_ = height;
  resizePending_ = true;
  logInfo(getName() + " asking to resize from another thread!!!");
  return false;
}

bool ZimbleCLAP::requestShow() {
  logInfo(getName() + " request_show");
  setEditorShown(true);
  return true;
}

bool ZimbleCLAP::requestHide() {
  logInfo(getName() + " request_hide");
  setEditorShown(false);
  return true;
}

// Goes through one of the module's built-in parameters, whose ids are negative; those of the
// plug-in's parameters count up from 0. Without that parameter nothing happens.
void ZimbleCLAP::setEditorShown(bool shown) {
  Parameter* openUI = getParameter(-8);
  if (!openUI) return;
  // The window is told only if the setter returns true, while the update below is fired in either
  // case.
  if (Zimble::setParameterBool(openUI, shown) && window_ != nullptr)
    window_->builtInParameterChanged(kParamOpenUI);
  fireParameterUpdate(openUI, true);
}

// ---------------------------------------------------------------- timers and descriptors

bool ZimbleCLAP::registerTimer(uint32_t periodMs, clap_id* id) {
  if (!id || !isMainThread() || !record_) return false;
  // The plug-in gets an id of its own rather than the run loop's. Unregistering does not give a
  // number back, so a late use of an old id does not hit a newer timer.
  const clap_id timer = nextTimerId_++;
  const PluginRunLoop::Id source =
      PluginRunLoop::instance().addTimer(periodMs, [this, timer]() {
        // Looked up at each tick instead of being kept. The callback holds this, so its source has
        // to leave the run loop before the module goes.
        const auto* support = pluginExtension<clap_plugin_timer_support>(CLAP_EXT_TIMER_SUPPORT);
        if (support && support->on_timer) support->on_timer(record_->plugin, timer);
      });
  timers_[timer] = source;
  *id = timer;
  return true;
}

bool ZimbleCLAP::unregisterTimer(clap_id id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  // The source is removed before the entry is erased, as erasing makes the iterator, and the
  // source id read through it, invalid.
  PluginRunLoop::instance().remove(it->second);
  timers_.erase(it);
  return true;
}

bool ZimbleCLAP::registerFd(int fd, uint32_t flags) {
  // A descriptor already watched is refused: a second entry would overwrite the first source id,
  // which could then no longer be removed.
  if (fd < 0 || !isMainThread() || !record_ || watches_.count(fd)) return false;
  // Only the read (1), write (2) and error (4) bits are passed on, so flags of 9 would become 1.
  const PluginRunLoop::Id source = PluginRunLoop::instance().addWatch(
      fd, int(flags & 7u), [this](int ready, int conditions) {
        const auto* support =
            pluginExtension<clap_plugin_posix_fd_support>(CLAP_EXT_POSIX_FD_SUPPORT);
        if (support && support->on_fd) support->on_fd(record_->plugin, ready, uint32_t(conditions));
      });
  // A source of 0 means no watch was made, so nothing is entered in the map.
  if (source == 0) return false;
  watches_[fd] = source;
  return true;
}

bool ZimbleCLAP::modifyFd(int fd, uint32_t flags) {
  // The order matters, since registerFd refuses a descriptor still in the map. An unknown one
  // fails at the first step and is not newly registered.
  return unregisterFd(fd) && registerFd(fd, flags);
}

bool ZimbleCLAP::unregisterFd(int fd) {
  auto it = watches_.find(fd);
  if (it == watches_.end()) return false;
  PluginRunLoop::instance().remove(it->second);
  watches_.erase(it);
  return true;
}

// Takes out the sources whose callbacks hold this module. The maps are emptied only after the
// loops, as erasing inside them would break the iteration, and a second call finds nothing to do.
void ZimbleCLAP::removeRunLoopSources() {
  for (const auto& [id, source] : timers_) PluginRunLoop::instance().remove(source);
  for (const auto& [fd, source] : watches_) PluginRunLoop::instance().remove(source);
  timers_.clear();
  watches_.clear();
}

}  // namespace korvane
