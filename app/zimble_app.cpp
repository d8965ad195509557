#include "app/zimble_app.h"

#include <sys/resource.h>
#include <wx/dialog.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <mutex>

#include "app/app_shell.h"
#include "app/dispatch_queue.h"
#include "app/document_dialogs.h"
#include "app/editor_layout_report.h"
#include "app/hid_manager_service.h"
#include "app/osc_client_service.h"
#include "app/osc_services.h"
#include "app/folders.h"
#include "app/group_catalog_services.h"
#include "app/main_window.h"
#include "app/program_window_parts.h"
#include "app/messages.h"
#include "app/override_file.h"
#include "app/params_file.h"
#include "app/plugin_factories.h"
#include "devices/other_device.h"
#include "devices/rewire_manager.h"
#include "app/services.h"
#include "app/splash_screen.h"
#include "app/wx_timer_driver.h"
#include "board/cable.h"
#include "board/clipboard_text.h"
#include "board/patchbay.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "devices/device_factories.h"
#include "devices/midi_device.h"
#include "devices/midi_registry.h"
#include "hosts/vst2/plugin_factory.h"
#include "dialogs/program_board_dialogs.h"
#include "editors/editor_setup.h"
#include "editors/module_panels.h"
#include "engine/board_io.h"
#include "engine/device_manager.h"
#include "engine/group_services.h"
#include "engine/zimble_document.h"
#include "engine/zimble_instance.h"
#include "files/board_io_binding.h"
#include "hosts/vst2/vst2_dll_cache.h"
#include "hosts/vst2/vst2_factory.h"
#include "hosts/clap/scanner/clap_factory.h"
#include "hosts/vst3/scanner/vst3_factory.h"
#include "hosts/vst3/zimble_vst3.h"
#include "hosts/vst2/zimble_vst.h"
#include "media/audio_backend.h"
#include "media/media_host.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "media/streamer.h"
#include "model/gui_timer.h"
#include "model/microtuning.h"
#include "model/port_rebuild.h"
#include "model/worker_pool.h"
#include "modules/audio/bind_generators.h"
#include "modules/audio/bind_keys.h"
#include "modules/audio/bind_matrices.h"
#include "modules/audio/bind_mixers.h"
#include "modules/audio/bind_monitors.h"
#include "modules/audio/bind_switchers.h"
#include "modules/audiofile/bind_audiofile.h"
#include "modules/control/bind_control.h"
#include "modules/control/bind_formula.h"
#include "modules/control/bind_midi_values.h"
#include "modules/control/bind_triggers.h"
#include "modules/envelopes/bind_envelope_filter.h"
#include "modules/midi/bind_midi.h"
#include "modules/midigen/bind_midigen.h"
#include "modules/midigen/khid_to_midi.h"
#include "modules/utility/bind_utility.h"
#include "modules/spectral/bind_spectral.h"
#include "platform/folders.h"
#include "platform/library_loader.h"
#include "platform/x_screen_density.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/static_tables.h"
#include "runtime/sysinfo.h"
#include "widgets/monitor_gui.h"
#include "widgets/ui_scale.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

#ifndef ZIMBLE_SUPPORT_ADDRESS
#define ZIMBLE_SUPPORT_ADDRESS "support@korvane.com"
#endif

korvane::ZimbleApp& wxGetApp() { return *static_cast<korvane::ZimbleApp*>(wxApp::GetInstance()); }

namespace korvane {

namespace {

const std::string kDashes(79, '-');

std::atomic<ZimbleInstance*> gInstance{nullptr};
std::atomic<bool> gDeviceMode{false};
bool gExitHandlerRegistered = false;

// Set when the shutdown went through to its last line: the exit that follows is the normal one.
std::atomic<bool> gShutdownDone{false};

// An information line after the normal shutdown; an error line when the process ends
// through the C runtime without it (an exit during start-up).
void exitLineHandler() {
  if (gShutdownDone.load()) {
    logInfo("atexit() called. Bye Bye");
  } else {
    logError("atexit() called. Bye Bye");
  }
}

// A failed toolkit check is written to the log; it never opens a dialog of its own in front of
// a running performance.
void logToolkitAssert(const wxString& file, int line, const wxString& func, const wxString& cond,
                      const wxString& msg) {
  logError("toolkit check failed: " + file.utf8_string() + ":" + std::to_string(line) + " " +
           func.utf8_string() + ": " + cond.utf8_string() + " " + msg.utf8_string());
}

std::string localTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  ::localtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%Y %m %d %H:%M:%S", &parts);
  return text;
}

int readSettingInt(const char* name, int fallback) {
  int value = fallback;
  readRegistryInt(settingsRoot, name, value);
  return value;
}

std::string readSettingText(const char* name, const std::string& fallback) {
  std::string value = fallback;
  readRegistryString(settingsRoot, name, value);
  return value;
}

// The single-instance lock's folder: the runtime folder, never the home folder.
std::string instanceLockFolder() {
  const char* runtime = ::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && runtime[0] == '/' && isDirectory(runtime)) return runtime;
  return platform::privateTempDirectory();
}

// A library file in the base directory when there is one there, else the name for the
// system's loader.
std::string libraryFor(const std::string& requested, const std::string& baseDirectory,
                       const char* systemName) {
  if (!requested.empty()) return requested;
  const std::string local = baseDirectory + "/" + systemName;
  return fileExists(local) ? local : std::string(systemName);
}

MIDIPortWatcher* gPortWatcher = nullptr;

// A desktop session ending (SIGTERM) or Ctrl+C in a terminal closes the main window as its close
// box does, so the run ends through the normal shutdown. Called from the main loop, also from a
// modal box's loop (a box the program showed by itself): such a box is ended first, the way its
// close box would end it, and the window closes once the main loop runs again. The box is on
// the stack of the code that showed it and may be a child of the main window: the window's end
// under the box's loop would delete it there.
void closeOnSignal(int signal) {
  // Boxes still waiting to be shown after start-up are not shown to a session that ends.
  if (ZimbleApp* app = theZimbleApp()) app->dropBoxesAfterStartUp();
  wxEventLoopBase* active = wxEventLoopBase::GetActive();
  if (wxTheApp != nullptr && active != nullptr && active != wxTheApp->GetMainLoop()) {
    // Only the innermost box: ending a loop quits the innermost one running, so a box under
    // another would stay up for good. The next look ends the one below.
    wxDialog* innermost = nullptr;
    for (wxWindow* top : wxTopLevelWindows) {
      auto* dialog = dynamic_cast<wxDialog*>(top);
      if (dialog != nullptr && dialog->IsModal()) innermost = dialog;
    }
    if (innermost != nullptr) {
      const int escape = innermost->GetEscapeId();
      innermost->EndModal(escape == wxID_ANY || escape == wxID_NONE ? wxID_CANCEL : escape);
    }
    static wxTimer* retry = nullptr;
    if (retry == nullptr) {
      retry = new wxTimer;
      retry->Bind(wxEVT_TIMER, [signal](wxTimerEvent&) { closeOnSignal(signal); });
    }
    retry->StartOnce(50);
    return;
  }
  if (ZimbleMainWindow* window = ZimbleMainWindow::current()) {
    window->Close(false);
  } else if (wxTheApp != nullptr) {
    wxTheApp->ExitMainLoop();
  }
}

}  // namespace

const char* buildDateText() { return __DATE__; }
const char* supportAddress() { return ZIMBLE_SUPPORT_ADDRESS; }

CommandLineRequest parseCommandLine(wxCmdLineParser& parser, int argc, char** argv) {
  static const wxCmdLineEntryDesc description[] = {
      {wxCMD_LINE_SWITCH, "s", "start", "Start playing", wxCMD_LINE_VAL_NONE, 0},
      {wxCMD_LINE_PARAM, nullptr, nullptr, "File to load", wxCMD_LINE_VAL_STRING,
       wxCMD_LINE_PARAM_OPTIONAL | wxCMD_LINE_PARAM_MULTIPLE},
      {wxCMD_LINE_SWITCH, "rewire", "rewire", "Start in ReWire device mode", wxCMD_LINE_VAL_NONE,
       0},
      {wxCMD_LINE_OPTION, "sr", "SamplingRate", "Sampling Rate", wxCMD_LINE_VAL_NUMBER,
       wxCMD_LINE_PARAM_OPTIONAL},
      {wxCMD_LINE_OPTION, "bs", "BufferSize", "Buffer Size", wxCMD_LINE_VAL_NUMBER,
       wxCMD_LINE_PARAM_OPTIONAL},
      {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0}};
  CommandLineRequest request;
  parser.SetDesc(description);
  parser.SetCmdLine(argc, argv);
  // Errors and usage go to the log, not to a window: start-up goes on with what was found.
  wxString usage;
  const int result = parser.Parse(false);
  request.parsed = result == 0;
  if (result != 0) {
    logError("command line: " + parser.GetUsageString().utf8_string());
  }
  if (parser.Found("rewire")) {
    request.deviceMode = true;
    logInfo("Starting in ReWire device mode");
  }
  long value = 0;
  if (parser.Found("sr", &value)) {
    request.sampleRate = int(value);
    logInfo("Command line sampling rate: " + std::to_string(request.sampleRate));
  }
  if (parser.Found("bs", &value)) {
    request.bufferSize = int(value);
    logInfo("Command line buffer size: " + std::to_string(request.bufferSize));
  }
  request.parameterCount = parser.GetParamCount();
  if (request.parameterCount == 1) request.fileToLoad = parser.GetParam(0).utf8_string();
  return request;
}

uint32_t dspWorkerCountFor(int processors) {
  if (processors <= 1) return 0;
  return uint32_t(std::min(processors - 1, 15));
}

double uiScaleFor(double dotsPerInch, double displayScaleFactor) {
  // GDK already draws every window at its own factor (GDK_SCALE): the program's sizes, given in
  // GDK's pixels, take only what the density asks for beyond it.
  const double gdk = displayScaleFactor > 1.0 ? displayScaleFactor : 1.0;
  // In quarter steps: a display of 100 dots per inch keeps the design's sizes, 120 gives 1.25.
  const double density =
      dotsPerInch > 0.0 ? std::round(dotsPerInch / (96.0 * gdk) * 4.0) / 4.0 : 1.0;
  return std::max(1.0, density);
}

double currentUIScale() {
  if (auto* app = dynamic_cast<ZimbleApp*>(wxTheApp)) return app->getUIScale();
  return 1.0;
}

uint64_t raiseOpenFileLimit(uint64_t want) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want) {
    rlim_t target = want;
    if (limit.rlim_max != RLIM_INFINITY && target > limit.rlim_max) target = limit.rlim_max;
    struct rlimit raised = limit;
    raised.rlim_cur = target;
    ::setrlimit(RLIMIT_NOFILE, &raised);
    ::getrlimit(RLIMIT_NOFILE, &limit);
  }
  return limit.rlim_cur == RLIM_INFINITY ? UINT64_MAX : uint64_t(limit.rlim_cur);
}

// ---- construction ---------------------------------------------------------------------

ZimbleApp::ZimbleApp() : shell_(std::make_unique<AppShell>()) {
  actualOpenFiles_ = raiseOpenFileLimit(requestedOpenFiles_);
  if (!gExitHandlerRegistered) {
    gExitHandlerRegistered = true;
    std::atexit(exitLineHandler);
  }
  SetAppName("Zimble");
  SetExitOnFrameDelete(true);
  wxSetAssertHandler(logToolkitAssert);
}

ZimbleApp::~ZimbleApp() {
  logFile_.reset();
  folders_.clear();
  checker_.reset();
  userFolder_.clear();
  baseDirectory_.clear();
  locale_.reset();
  if (mediaHost() == shell_.get()) setMediaHost(nullptr);
  if (pluginScanShell() == shell_.get()) setPluginScanShell(nullptr);
}

bool ZimbleApp::isReWireDeviceMode() { return gDeviceMode.load(std::memory_order_acquire); }

ZimbleInstance* ZimbleApp::getZimbleInstance() const {
  return gInstance.load(std::memory_order_acquire);
}

const std::string& ZimbleApp::logFilePath() const {
  static const std::string none;
  return logFile_ ? logFile_->path() : none;
}

double ZimbleApp::getUIScale() {
  static std::once_flag once;
  static double scale = 1.0;
  std::call_once(once, [] {
    if (const double forced = testUIScaleOverride(); forced > 0.0) {
      scale = forced;
      return;
    }
    if (wxDisplay::GetCount() > 0) {
      scale = uiScaleFor(platform::xScreenDotsPerInch(), wxDisplay(0u).GetScaleFactor());
    }
  });
  return scale;
}

// ---- folders ----------------------------------------------------------------------------

bool ZimbleApp::getFolder(unsigned index, std::string& out) const {
  if (index >= 3 || index >= folders_.size()) return false;
  out = folders_[index];
  return !out.empty();
}

void ZimbleApp::registerFileAssociation() {
  if (!options_.registerAssociation) return;
  std::string icon = baseDirectory_ + "/images/zimble-icon.svg";
  if (!fileExists(icon)) icon.clear();
  registerFileAssociationFor(executablePath_, icon);
}

void ZimbleApp::initFolders() { folders_ = buildFolderList(storedBaseDirectory_); }

void ZimbleApp::initUserFolders() {
  userFolder_ = buildUserFolderTree(folders_.empty() ? storedBaseDirectory_ : folders_[0]);
}

// ---- message boxes ----------------------------------------------------------------------

namespace {

int showBox(wxWindow* owner, const std::string& text, int32_t icon, int32_t buttons, bool autoClose,
            uint32_t delayMs, const std::function<void(const std::string&)>& shown) {
  zimble::MessageDialog box(owner, kMessageCaption, text, icon, buttons);
  if (shown) box.setShownHook([&shown, &text](zimble::MessageDialog&) { shown(text); });
  HostGUITimer* timer = HostGUITimer::exists() ? HostGUITimer::instance() : nullptr;
  // Before the GUI timer runs (an early start-up failure) a timer of the box's own gives the
  // ticks, so a self-closing box still closes.
  const bool timerRuns = timer != nullptr && timer->guiList() != nullptr;
  if (timerRuns) timer->addListener(&box);
  // A box closes itself only after a delay given to the program (tests); otherwise it waits
  // for the user's answer.
  autoClose = autoClose && delayMs > 0;
  wxTimer ownTicks;
  if (!timerRuns && autoClose) {
    ownTicks.Bind(wxEVT_TIMER, [&box](wxTimerEvent&) { box.onGuiIdle(50.0); });
    ownTicks.Start(50);
  }
  if (autoClose) box.setAutoClose(true, delayMs);
  const int answer = box.show();
  ownTicks.Stop();
  if (timerRuns && HostGUITimer::exists()) HostGUITimer::instance()->removeListener(&box);
  return answer;
}

}  // namespace

int ZimbleApp::showMessage(const std::string& text, int kind, int buttons, bool reserved,
                           bool autoClose) {
  (void)reserved;
  int32_t icon = zimble::MessageDialog::kInformation;
  if (kind == 0) {
    logError(text);
    icon = zimble::MessageDialog::kError;
  } else if (kind == 2) {
    icon = zimble::MessageDialog::kWarning;
  }
  const int32_t set = (buttons & 4)   ? zimble::MessageDialog::kOkCancel
                      : (buttons & 8) ? zimble::MessageDialog::kYesNo
                                      : zimble::MessageDialog::kOk;
  return showBox(nullptr, text, icon, set, autoClose, options_.messageAutoCloseMs,
                 options_.messageShown);
}

int ZimbleApp::showMessageFor(wxWindow* owner, const std::string& text, bool information, int style,
                              bool reserved) {
  (void)reserved;
  const int32_t set = (style & 4) ? zimble::MessageDialog::kOkCancel : zimble::MessageDialog::kOk;
  // A box with nothing to choose waits for the start's end (the start's own play, a device's
  // error while the board opens): shown now it would hold the start until answered.
  if (!startUpOver_ && set == zimble::MessageDialog::kOk) {
    showAfterStartUp(text, information ? 1 : 0);
    return zimble::MessageDialog::kAnswerOk;
  }
  if (!information) logError(text);
  const int32_t icon =
      information ? zimble::MessageDialog::kInformation : zimble::MessageDialog::kError;
  return showBox(owner, text, icon, set, true, options_.messageAutoCloseMs, options_.messageShown);
}

// ---- window geometry --------------------------------------------------------------------

void ZimbleApp::saveWindowGeometry(wxWindow* window) { korvane::saveWindowGeometry(window); }
void ZimbleApp::restoreWindowGeometry(wxWindow* window) { korvane::restoreWindowGeometry(window); }
int ZimbleApp::getToolFrameStyle() { return int(korvane::getToolFrameStyle()); }

// ---- start-up ---------------------------------------------------------------------------

bool ZimbleApp::OnInit() {
  try {
    return startUp();
  } catch (const std::exception& e) {
    logError(std::string("exception ") + e.what() + " during start-up!");
  } catch (...) {
    logError("unknown exception during start-up!");
  }
  return false;
}

bool ZimbleApp::startUp() {
  // Idle and idle-time update-interface events go only to the windows that ask for them
  // (wxWS_EX_PROCESS_IDLE; no window handles update-interface events): the library would
  // otherwise send both to every window, the hidden tool windows too, after each timer tick.
  wxIdleEvent::SetMode(wxIDLE_PROCESS_SPECIFIED);
  wxUpdateUIEvent::SetMode(wxUPDATE_UI_PROCESS_SPECIFIED);
  // 1. No drawing factories here: the toolkit draws with cairo.
  // 2. The override file, from the folder the previous start recorded.
  app::readIniOverrides();
  // 3. Base directory.
  executablePath_ =
      options_.executablePath.empty() ? platform::programPath() : options_.executablePath;
  {
    const size_t slash = executablePath_.rfind('/');
    baseDirectory_ = slash == std::string::npos ? executablePath_
                     : slash == 0               ? std::string("/")
                                                : executablePath_.substr(0, slash);
  }
  writeRegistryString(settingsRoot, Application_baseDir_x64, baseDirectory_);
  // 4. File association.
  registerFileAssociation();
  // 5.
  writeRegistryInt(settingsRoot, "ReWireDevice.ReWireMixedArch", 1);
  // 6. The stored base directory; the program's own folder when the setting cannot be kept.
  storedBaseDirectory_ = readSettingText(Application_baseDir_x64, "");
  if (storedBaseDirectory_.empty()) {
    storedBaseDirectory_ = baseDirectory_;
    writeRegistryString(settingsRoot, Application_baseDir_x64, storedBaseDirectory_);
  }
  // 7. Folders.
  initFolders();
  initUserFolders();
  // 8. Single-instance check.
  checker_ = std::make_unique<wxSingleInstanceChecker>();
  if (checker_->Create(kSingleInstanceName, wxString::FromUTF8(instanceLockFolder().c_str()))) {
    anotherInstance_ = checker_->IsAnotherRunning();
  }
  // 9. Log file: a second instance writes "zimble_0.log" (each running instance keeps a lock on
  // its own file, so a third one never truncates the second one's log).
  {
    const std::string folder =
        !folders_.empty() && !folders_[0].empty() ? folders_[0] : storedBaseDirectory_;
    logFile_ = LogFile::openInFolder(folder);
  }
  // 10.
  logInfo(std::string(kProductVersionText) + " ( built: " + buildDateText() + " ) log file");
  logInfo(kDashes);
  logInfo("nofiles was set to: " + std::to_string(requestedOpenFiles_) +
          " actual: " + std::to_string(actualOpenFiles_));
  // 11-13.
  readCommandLine();
  readParams();
  arbitrateDeviceMode();
  gDeviceMode.store(deviceMode_, std::memory_order_release);
  // 14. No ReWire engine registration exists on this system: nothing is written.
  // 15.
  createServices();
  // 16. Messages and locale: no catalogue; numbers in files stay locale-independent.
  logInfo("Your message directory is: " + storedBaseDirectory_ + "/messages");
  locale_ = std::make_unique<wxLocale>();
  logInfo("locale guessed system language: " +
          wxLocale::GetLanguageName(wxLocale::GetSystemLanguage()).utf8_string());
  logInfo("No catalog loaded using default locale");
  // 17. Flags.
  if (readSettingInt(UI_showProgressDialogs, 1) == 0) {
    logInfo("disabling progress dialogs");
    showProgressDialogs_ = false;
  }
  if (readSettingInt(UI_hostedPluginWindowManualResize, 0) == 1) {
    logInfo("enabling manual resize of plugins");
    allowPluginWindowResize_ = true;
  }
  setMediaHost(shell_.get());
  setPluginScanShell(shell_.get());
  setWidgetUIScaleProvider([] { return currentUIScale(); });
  setEditorMessageProvider([](wxWindow*, const std::string& text, EditorMessageKind kind,
                              int autoCloseMs) {
    if (ZimbleApp* app = theZimbleApp()) {
      const int boxKind = kind == EditorMessageKind::Error     ? 0
                          : kind == EditorMessageKind::Warning ? 2
                                                               : 1;
      app->showMessage(text, boxKind, 2, false, autoCloseMs > 0);
    }
  });
  setKnobLabelAtBottomProvider([] {
    ZimbleApp* app = theZimbleApp();
    return app != nullptr && app->knobLabelAtBottom();
  });
  installModuleEditors();
  installModulePanels();
  installMonitorWindows();
  installBoardDialogs();
  // 18. Splash.
  std::string version = std::string(kProductVersionText) + " (" + buildDateText() + ")" +
                        " [64-bit processing version] ";
  logInfo(version);
  logInfo(" [64-bit processing version]");
  if (deviceMode_) version += " (ReWire Mode) ";
  auto* splash = new SplashScreen(version, "", getUIScale());
  splash->SetTitle(kMessageCaption);
  Yield(true);
  auto closeSplash = [&splash] {
    if (splash != nullptr) splash->Destroy();
    splash = nullptr;
  };
  // 19-21.
  loadSkinAndStyles();
  // 22-25.
  startEngineTables();
  // 26-27.
  if (!loadAudioFileLibraries()) {
    closeSplash();
    logError("exiting: no audio-file library");
    std::exit(options_.missingLibrariesExitCode);
  }
  // 28.
  if (const char* ssh = ::getenv("SSH_CONNECTION"); ssh != nullptr && ssh[0] != '\0') {
    logError("SM_REMOTESESSION returned != 0, might be a remote session");
  }
  // 29.
  knobLabelAtBottom_ = readSettingInt(korvane::knobLabelAtBottom, knobLabelAtBottomDefault) == 1;
  // 30-31.
  startDevicesAndTimers();
  // 32.
  createCatalogue();
  // 33.
  logInfo("OnInit Close Splash");
  closeSplash();
  // 34.
  createInstance();
  // 35.
  logInfo(kDashes);
  logInfo("OnInit Opening Main Window");
  if (!openMainWindow()) return false;
  SetSignalHandler(SIGTERM, closeOnSignal);
  SetSignalHandler(SIGINT, closeOnSignal);
  // 36.
  logInfo("OnInit postInitCommandLine()");
  if (fileToLoad_.empty()) postInitCommandLine();
  // 37.
  startUpOver_ = true;
  logInfo("OnInit end: " + localTimeText());
  startEditorLayoutReport(*this);
  return true;
}

void ZimbleApp::readCommandLine() {
  const CommandLineRequest request = parseCommandLine(parser_, argc, argv);
  deviceMode_ = request.deviceMode;
  requestedSampleRate_ = request.sampleRate;
  requestedBufferSize_ = request.bufferSize;
  fileToLoad_ = request.fileToLoad;
  emptyBoardArgument_ = request.parameterCount == 1 && request.fileToLoad.empty();
}

void ZimbleApp::readParams() {
  const ParamsFileResult params = readParamsFile(paramsFilePath());
  if (!params.trusted) return;
  setParamsFileTime(params.modificationTime);
  if (params.deviceMode) deviceMode_ = true;
  if (params.hasSampleRate) requestedSampleRate_ = params.sampleRate;
  if (params.hasBlockSize) requestedBufferSize_ = params.blockSize;
}

void ZimbleApp::arbitrateDeviceMode() {
  if (deviceMode_ && anotherInstance_) {
    logInfo(
        "Another instance is already running, killing ReWire device for this one, it might or "
        "not might be the correct decision");
    deviceMode_ = false;
    requestedSampleRate_ = -1;
    requestedBufferSize_ = -1;
  }
}

namespace {

// The bridge endpoint's wait for the mixer's first block: a modal dialog over the top window.
class WaitForMixer : public BridgeWaitPrompt {
 public:
  void waitFor(const std::string& title, const std::string& text,
               const std::atomic<bool>* done) override {
    WaitDialog dialog(wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr, title, text,
                      nullptr, done);
    dialog.ShowModal();
  }
};

// The mixer side of ReWire, over this system's engine (which reports it is not installed).
void installReWireManagerService() {
  LaterServiceHooks hooks;
  hooks.create = [] { ReWireManager::instance(); };
  hooks.release = [] { ReWireManager::destroy(); };
  hooks.start = [](int sampleRate, int blockSize) {
    ReWireManager::instance()->init(sampleRate, blockSize);
  };
  hooks.deviceCount = [] { return ReWireManager::instance()->getNumDevices(); };
  installLaterService(LaterService::ReWireManager, std::move(hooks));
}

}  // namespace

void ZimbleApp::createServices() {
  static WaitForMixer waitForMixer;
  BridgeWaitPrompt::install(&waitForMixer);
  installReWireManagerService();
  Streamer::instance();
  installOSCServices();
  createLaterService(LaterService::OSCServer);
  // The client before any board is read: board files bind their OSC exports to its servers.
  installOSCClientService();
  createLaterService(LaterService::OSCClient);
  MTSESPClient::instance();
}

void ZimbleApp::loadSkinAndStyles() {
  logInfo(kDashes);
  loadSkin(folders_, baseDirectory_, readSettingText(Application_skinName, "default"));
  UIStyles::setUserFolder(userFolder_);
  UIStyles::instance()->selectStyle(readSettingText(UI_appearanceName, "Default"));
  Cable::setSteps(readSettingInt(GL_cableSteps, 30));
}

void ZimbleApp::startEngineTables() {
  settingsSampleRate_ = readSettingInt(DSP_sampleRate, 44100);
  settingsBufferSize_ = readSettingInt(DSP_bufferSize, 256);
  initSystemOnce(uint32_t(readSettingInt(Application_timerMethod, 0)));
  initStaticTables();
  DSPWorkerThreadPool::instance()->createWorkers(dspWorkerCountFor(physicalProcessorCount()));
  const wxRect screen = wxDisplay::GetCount() > 0 ? wxDisplay(0u).GetGeometry() : wxRect();
  logInfo("Current Resolution: " + std::to_string(screen.width) + "x" +
          std::to_string(screen.height));
}

bool ZimbleApp::loadAudioFileLibraries() {
  const std::string sndfile =
      libraryFor(options_.sndfileLibrary, storedBaseDirectory_, kDefaultSndfileLibrary);
  const std::string kvaf =
      libraryFor(options_.kvafLibrary, storedBaseDirectory_, kDefaultKvafLibrary);
  logInfo(kDashes);
  if (!KVAF::Factory::instance()->load(kvaf, sndfile)) {
    // A failure must not look like success: the message, then a non-zero exit.
    showMessage("KVAF nor libsndfile found!, please re-install Zimble!", 1, 2, true, true);
    return false;
  }
  MediaPool::instance()->buildFileTypeLists();
  logInfo(kDashes);
  return true;
}

void ZimbleApp::startDevicesAndTimers() {
  DeviceManager::setReWireDeviceMode(deviceMode_);
  DeviceManager::setEnumerator(AudioDeviceEnumerator::instance());
  AudioLibrary::takeSoundSystemMessages();
  DeviceManager::instance()->init();
  HostGUITimer::setTimerDriver(wxGuiTimerDriver());
  HostGUITimer* timer = HostGUITimer::instance();
  timer->start();
  if (gPortWatcher == nullptr) gPortWatcher = new MIDIPortWatcher;
  timer->addListener(gPortWatcher);
  // MIDI ports that come and go reach the catalogue (so the palette and the board menus offer
  // them at once) and the device modules waiting for them.
  MIDIDriverFactory::instance()->setListener(MIDIHotPlug::instance());
  // Audio devices that go while the program runs and come back (once a second): a playing
  // board goes on under its timer meanwhile and on its device again afterwards. Devices that
  // come and go reach the catalogue, as the MIDI ports do.
  AudioDeviceWatcher::instance()->startWatching();
  timer->addListener(AudioDeviceWatcher::instance());
  createLaterService(LaterService::OSCMonitor);
  installMainDispatchQueueService();
  createLaterService(LaterService::MainDispatchQueue);
  if (!deviceMode_ && readSettingInt(ReWireMixer_enabled, ReWireMixer_enabledDefault) != 0) {
    createLaterService(LaterService::ReWireManager);
    startLaterService(LaterService::ReWireManager, settingsSampleRate_, settingsBufferSize_);
  }
}

void ZimbleApp::createCatalogue() {
  bindControlKinds();
  bindFormulaKinds();
  bindMIDIValueKinds();
  bindTriggerKinds();
  bindMixerKinds();
  bindMatrixKinds();
  bindSwitcherKinds();
  bindMonitorKinds();
  bindKeyKinds();
  bindGeneratorKinds();
  bindEnvelopeFilterKinds();
  bindMIDIProcessingKinds();
  bindMIDIGeneratorKinds();
  // The HID layer the extractor brings up on first use, and its information box and clipboard.
  installHIDManagerService();
  createLaterService(LaterService::HIDManager);
  installHIDToMIDIDesktop(
      {[this](const std::string& text) { showMessage(text, 1, 0, false, false); },
       [](const std::string& text) { return setClipboardText(text); }});
  bindUtilityKinds();
  bindAudioFileKinds();
  bindSpectralKinds();
  installBoardFileSerializer();
  installGroupPoolBoard();
  // The board window rebuilds a module's ports after its plug-in changed its channels.
  setPortChangeStep(&rebuildModulePorts);
  // The VST 2.x library cache, deleted at exit by the shell's service order.
  LaterServiceHooks dllCache;
  dllCache.create = [] { VSTDLLCache::instance(); };
  dllCache.release = [] { VSTDLLCache::destroy(); };
  installLaterService(LaterService::VSTDLLCache, std::move(dllCache));
  createLaterService(LaterService::VSTDLLCache);
  std::string dataFolder;
  getFolder(0, dataFolder);
  installPluginModuleHooks();
  setVSTStatusSink([](const std::string& line) {
    wxTheApp->CallAfter([line] {
      ZimbleApp* app = theZimbleApp();
      if (app != nullptr && app->getMainWindow() != nullptr &&
          wxTheApp->GetTopWindow() == app->getMainWindow()) {
        app->getMainWindow()->setStatusMessage(line);
      }
    });
  });
  installGroupCatalogServices(this);
  // Plug-ins of every format are read by the probe program beside the program.
  FactoryEnvironment environment = programFactoryEnvironment(dataFolder, baseDirectory_ + "/zimble_probe");
  environment.isReWireDeviceMode = [] { return ZimbleApp::isReWireDeviceMode(); };
  Factory::setEnvironment(environment);
  Factory::instance();
  logInfo("after load factories " + localTimeText());
  ZimbleFactoryBrowserDataSource::instance();
  createLaterService(LaterService::PaletteDataSource);
}

namespace {

// With no sample rate chosen (settings, command line, params file), a JACK default output gives
// it: the server runs at its own rate and opens no stream at another. -1 otherwise.
int defaultOutputSampleRate() {
  int chosen = 0;
  if (readRegistryInt(settingsRoot, DSP_sampleRate, chosen)) return -1;
  AudioDeviceEnumerator* table = AudioDeviceEnumerator::instance();
  const AudioDeviceDetails* d = table->details(table->defaultOutput());
  if (d == nullptr || d->hostApiName.find("JACK") == std::string::npos || d->sampleRate < 1000)
    return -1;
  const int rate = int(d->sampleRate);
  logInfo("No sample rate chosen, using the default output's: " + std::to_string(rate));
  return rate;
}

}  // namespace

void ZimbleApp::createInstance() {
  if (requestedSampleRate_ == -1) requestedSampleRate_ = defaultOutputSampleRate();
  auto* instance = new ZimbleInstance();
  instance->setShell(shell_.get());
  instance->setServices(shell_.get());
  instance->setGroups(&groupServices());
  gInstance.store(instance, std::memory_order_release);
  // The document is made by init; its environment is set before it opens a board, so the
  // default board and the override file's layout are found.
  instance->init(requestedSampleRate_, requestedBufferSize_, {}, false);
  if (ZimbleDocument* document = instance->getDocument()) {
    document->setEnvironment(shell_.get());
    if (!fileToLoad_.empty()) {
      openCommandLineBoard(*document, fileToLoad_);
    } else {
      document->openDefault();
      if (emptyBoardArgument_)
        showAfterStartUp("No board file named on the command line (the argument is empty).\n"
                         "The default board is opened instead.");
    }
  }
}

bool ZimbleApp::openMainWindow() {
  const std::string fault = std::string("Please send your zimble.log to ") + supportAddress();
  try {
    logInfo("OnInit ZimbleMainWindow in");
    installProgramWindowParts();
    mainWindow_ = new ZimbleMainWindow(
        nullptr, wxID_ANY, wxString::FromUTF8(kProductVersionText) + "(64-bit processing version) ",
        wxPoint(285, 0), wxDefaultSize, wxDEFAULT_FRAME_STYLE, getZimbleInstance());
    if (mainWindow_ == nullptr) {
      logError("OnInit mainwindow creating failure");
      return false;
    }
    logInfo("OnInit SetTopWindow");
    SetTopWindow(mainWindow_);
    logInfo("OnInit buildGUI");
    mainWindow_->buildGUI();
    // A board opened from the command line joins the recent files as one opened from the menu.
    if (!openedBoardForRecentFiles_.empty()) {
      mainWindow_->getRecentFiles().add(openedBoardForRecentFiles_);
      mainWindow_->getRecentFiles().save();
      openedBoardForRecentFiles_.clear();
    }
    mainWindow_->updateTitle();
    // The main window compares the MIDI ports itself from now on (and tells the device-change
    // hook); one comparison a second is enough.
    if (gPortWatcher != nullptr) HostGUITimer::instance()->removeListener(gPortWatcher);
    if (readSettingInt(MainWindow_maximized, MainWindow_maximizedDefault) == 1) {
      logInfo("OnInit maximize");
      mainWindow_->Maximize(true);
    }
    restoreWindowGeometry(mainWindow_);
    logInfo("OnInit Show");
    mainWindow_->Show(true);
    logInfo("initMainWindow DONE!");
    // Once start-up is over: a newer autosaved copy of the board is offered.
    CallAfter([this] {
      if (mainWindow_ != nullptr) mainWindow_->offerAutoSavedCopy();
    });
    if (readSettingInt(Application_autoProcess, 1) != 0) {
      logInfo("OnInit Processing at startup is on, so starting audio");
      wxCommandEvent event(wxEVT_NULL, 0);
      mainWindow_->OnPlayToggleKey(event);
    }
    return true;
  } catch (const std::exception& e) {
    logError(std::string("exception ") + e.what() + " in ZimbleMainWindow!");
    showMessage(std::string(e.what()) + "\n" + "Major Application fault! " + fault, 0, 2, true,
                true);
  } catch (...) {
    logError("unknown exception in ZimbleMainWindow!");
    showMessage(std::string("Major Application fault!") + "\n" + fault, 0, 2, true, true);
  }
  return false;
}

// The board may be playing by now: the main window's open stops it before the board is replaced.
// An empty parameter names nothing: the default board, opened with the instance, stays.
void ZimbleApp::postInitCommandLine() {
  ZimbleMainWindow* window = ZimbleMainWindow::current();
  if (parser_.GetParamCount() != 1 || getZimbleInstance() == nullptr || window == nullptr) return;
  const std::string path = parser_.GetParam(0).utf8_string();
  if (!path.empty()) window->openFile(path);
}

// Opened with the instance, before anything plays.
void ZimbleApp::openCommandLineBoard(ZimbleDocument& document, const std::string& path) {
  std::string message;
  std::string reason;
  std::unique_ptr<ReadBoardFile> read;
  if (!fileExists(path)) {
    document.openDefault();
    message = notABoardText(path, "there is no such file", "The default board is opened instead.");
  } else if (read = document.readBoard(path, reason); read == nullptr) {
    document.openDefault();
    message = notABoardText(path, reason, "The default board is opened instead.");
  } else if (document.openRead(path, nullptr, std::move(read))) {
    // The main window puts it in the recent files once it has read them.
    openedBoardForRecentFiles_ = path;
    message = unmadeModulesText(path, document.lastOpenUnmade());
  } else if (document.lastOpenDamaged()) {
    message = damagedBoardText(path);
  } else {
    message = unmadeModulesText(path, document.lastOpenUnmade());
  }
  if (!message.empty()) showAfterStartUp(message);
}

// Shown from the event loop once start-up is over: the main window is up, the box does not hold
// start-up, and the code that asked for it (and any lock it holds) has gone on.
void ZimbleApp::showAfterStartUp(const std::string& message, int kind) {
  if (sessionEnding_) {
    if (kind == 0) logError(message);
    return;
  }
  // What the start's scans found is said once: an information joins the one still waiting.
  const bool backWaits =
      afterStartUp_.size() > 1 || (!afterStartUp_.empty() && !showingAfterStartUp_);
  if (kind == 1 && backWaits && afterStartUp_.back().second == 1) {
    afterStartUp_.back().first += "\n\n" + message;
    return;
  }
  afterStartUp_.emplace_back(message, kind);
  if (afterStartUp_.size() == 1) CallAfter([this] { showNextAfterStartUp(); });
}

// One box at a time, each once the one before it is answered: a box opened from the pending
// events of another box's loop would stack on it, and the session's end could not close them.
void ZimbleApp::showNextAfterStartUp() {
  if (afterStartUp_.empty()) return;
  const auto [message, kind] = afterStartUp_.front();
  showingAfterStartUp_ = true;
  showMessage(message, kind, 2, false, true);
  showingAfterStartUp_ = false;
  if (afterStartUp_.empty()) return;  // dropped while the box was up
  afterStartUp_.pop_front();
  if (!afterStartUp_.empty()) CallAfter([this] { showNextAfterStartUp(); });
}

// ---- shutdown ---------------------------------------------------------------------------

int ZimbleApp::OnExit() {
  logInfo("----ZimbleApp::OnExit() in----");
  // The plug-ins' libraries stay loaded while the board and the hosts go away.
  platform::keepLibrariesToExit();
  app::clearIniOverrides();
  if (ZimbleInstance* instance = gInstance.exchange(nullptr, std::memory_order_acq_rel)) {
    delete instance;
  }
  clearBoardDialogs();
  clearModulePanels();
  clearModuleEditors();
  setEditorMessageProvider(nullptr);
  setKnobLabelAtBottomProvider(nullptr);
  mainWindow_ = nullptr;
  if (gPortWatcher != nullptr && HostGUITimer::exists()) {
    HostGUITimer::instance()->removeListener(gPortWatcher);
  }
  MIDIDriverFactory::instance()->setListener(nullptr);
  if (HostGUITimer::exists()) HostGUITimer::instance()->removeListener(AudioDeviceWatcher::instance());
  if (mediaHost() == shell_.get()) setMediaHost(nullptr);
  if (pluginScanShell() == shell_.get()) setPluginScanShell(nullptr);
  releaseServicesInOrder(deviceMode_);
  logInfo("----ZimbleApp::OnExit() out---");
  logInfo(kDashes);
  logInfo("Zimble successful exit");
  gShutdownDone.store(true);
  checker_.reset();
  logFile_.reset();
  return wxApp::OnExit();
}

}  // namespace korvane
