#pragma once
// The application object: brings the whole system up on the GUI thread in one fixed order
// (override file, base directory, file association, folders, single-instance check, log file,
// command line, params file, device mode, services, skin and style sheet, engine tables and DSP
// workers, audio-file libraries, device manager and GUI timer, module catalogue, the running
// board, the main window, the optional start of processing and the command-line file) and
// releases everything in order at exit. Also the few process-wide values other parts read:
// UI scale, flags, folders, the running instance, and the message boxes.

#include <wx/app.h>
#include <wx/cmdline.h>
#include <wx/intl.h>
#include <wx/snglinst.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace korvane {

class LogFile;
class ZimbleInstance;
class ZimbleDocument;
class ZimbleMainWindow;
class AppShell;

inline constexpr char kProductVersionText[] = "Korvane Zimble 0.1207";
inline constexpr char kSingleInstanceName[] = "Zimble K64.exe";
inline constexpr char kMessageCaption[] = "Zimble";

// The build date as the compiler writes it ("Nov 10 2025").
const char* buildDateText();
// The support address named by the fault messages (a build value).
const char* supportAddress();

// What the command line asks for.
struct CommandLineRequest {
  bool parsed = false;      // the parser accepted the line
  bool deviceMode = false;  // "rewire"
  int sampleRate = -1;      // "sr" / "SamplingRate"
  int bufferSize = -1;      // "bs" / "BufferSize"
  std::string fileToLoad;   // exactly one parameter, else empty
  size_t parameterCount = 0;
};

// Fills the parser with the program's description and parses argv (usage on errors goes to the
// log); writes the log lines of the command-line step.
CommandLineRequest parseCommandLine(wxCmdLineParser& parser, int argc, char** argv);

// DSP worker threads for a processor count: 0 for 0 or 1, else n - 1 up to 15.
uint32_t dspWorkerCountFor(int processors);

// The UI scale of a display, the factor the program's own sizes take in GDK's pixels: its pixel
// density (dots per inch) over 96 times GDK's own scale factor (GDK_SCALE, which already draws
// every window larger), to the nearest quarter; never below 1 (a display that reports fewer dots,
// or none, keeps the design's sizes). So the program's drawing is scaled once: at 96 dots per
// inch under GDK_SCALE=2 GDK alone doubles it.
double uiScaleFor(double dotsPerInch, double displayScaleFactor);

// The running ZimbleApp's UI scale; 1 without one (windows shown on a plain wxApp).
double currentUIScale();

class ZimbleApp : public wxApp {
 public:
  // Options for front ends and tests; set before OnInit.
  struct Options {
    // Library names handed to the audio-file front; empty: the base directory's copy when
    // there is one, else the system's.
    std::string kvafLibrary;
    std::string sndfileLibrary;
    // Exit code when the audio-file libraries are missing.
    int missingLibrariesExitCode = 3;
    // Delay after which a message box closes itself (tests: an answer to every box). 0, the
    // program's: every box stays until the user answers it.
    uint32_t messageAutoCloseMs = 0;
    // The executable path to record as the program (empty: /proc/self/exe).
    std::string executablePath;
    // Whether start-up writes the desktop association.
    bool registerAssociation = true;
    // Called with the text of each message box once it is up (tests).
    std::function<void(const std::string& text)> messageShown;
  };

  ZimbleApp();
  ~ZimbleApp() override;

  bool OnInit() override;
  int OnExit() override;

  Options& options() { return options_; }

  // When the command line held exactly one parameter, not empty, and the instance and its main
  // window exist, the main window opens that file (stopping the board first when it plays).
  void postInitCommandLine();
  // Opens the board named on the command line: a file that does not exist or is no board opens
  // the default board instead; that and a damaged board are told in a message once the main
  // loop runs.
  void openCommandLineBoard(ZimbleDocument& document, const std::string& path);
  // A box (kind as showMessage's; an error logs its line) once start-up is over; an information
  // joins the one still waiting, so that what the start found is said in one box.
  void showAfterStartUp(const std::string& message, int kind = 0);
  // Forgets the boxes waiting to be shown after start-up, and shows none from now on: the
  // session ends.
  void dropBoxesAfterStartUp() {
    afterStartUp_.clear();
    sessionEnding_ = true;
  }
  // True once OnInit has run to its end: a box shown before then would hold the start.
  bool startUpOver() const { return startUpOver_; }

  // The running instance; null before it is created and after shutdown deleted it.
  ZimbleInstance* getZimbleInstance() const;
  ZimbleMainWindow* getMainWindow() const { return mainWindow_; }
  // Process-wide: fixed by start-up (false before and without an application object).
  static bool isReWireDeviceMode();
  bool anotherInstanceRunning() const { return anotherInstance_; }
  // Computed once (thread-safe): the primary display's scale factor.
  double getUIScale();
  bool showProgressDialogs() const { return showProgressDialogs_; }
  bool allowPluginWindowResize() const { return allowPluginWindowResize_; }
  void setAllowPluginWindowResize(bool on) { allowPluginWindowResize_ = on; }
  bool knobLabelAtBottom() const { return knobLabelAtBottom_; }
  int requestedSampleRate() const { return requestedSampleRate_; }
  int requestedBufferSize() const { return requestedBufferSize_; }
  const std::string& fileToLoad() const { return fileToLoad_; }
  uint64_t requestedOpenFileLimit() const { return requestedOpenFiles_; }
  uint64_t actualOpenFileLimit() const { return actualOpenFiles_; }
  const std::string& logFilePath() const;

  // ---- folders ----
  const std::string& getBaseDirectory() const { return baseDirectory_; }
  // False for index 3 or more (out untouched); else copies the entry, true when not empty.
  bool getFolder(unsigned index, std::string& out) const;
  void getUserFolder(std::string& out) const { out = userFolder_; }
  void registerFileAssociation();
  void initFolders();
  void initUserFolders();

  // ---- message boxes ----
  // kind 0 error (logged first), 1 information, 2 warning, others information; buttons bit 4
  // OK and Cancel, else bit 8 Yes and No, else OK. Answers 0 OK, 1 Cancel, 2 Yes, 3 No.
  int showMessage(const std::string& text, int kind, int buttons, bool reserved, bool autoClose);
  // Owned by owner; information false is an error (logged first); style bit 4 OK and Cancel.
  // Always closes itself after the delay.
  int showMessageFor(wxWindow* owner, const std::string& text, bool information, int style,
                     bool reserved);

  // ---- window geometry (stored per window name) ----
  void saveWindowGeometry(wxWindow* window);
  void restoreWindowGeometry(wxWindow* window);
  int getToolFrameStyle();
  void frameCreated(wxWindow* frame) { (void)frame; }
  void frameDestroyed(wxWindow* frame) { (void)frame; }

 private:
  bool startUp();
  void readCommandLine();
  void readParams();
  void arbitrateDeviceMode();
  void createServices();
  void loadSkinAndStyles();
  void startEngineTables();
  bool loadAudioFileLibraries();
  void startDevicesAndTimers();
  void createCatalogue();
  void createInstance();
  bool openMainWindow();
  void installEnvironments();

  Options options_;
  std::unique_ptr<wxLocale> locale_;
  std::string baseDirectory_;
  std::string storedBaseDirectory_;
  std::string userFolder_;
  std::unique_ptr<wxSingleInstanceChecker> checker_;
  std::vector<std::string> folders_;
  wxCmdLineParser parser_;
  bool deviceMode_ = false;
  bool anotherInstance_ = false;
  std::unique_ptr<LogFile> logFile_;
  uint64_t requestedOpenFiles_ = 2048;
  uint64_t actualOpenFiles_ = 0;
  bool showProgressDialogs_ = true;
  bool startUpOver_ = false;
  // Boxes waiting for start-up's end or for the box before them (text, kind).
  std::deque<std::pair<std::string, int>> afterStartUp_;
  bool showingAfterStartUp_ = false;  // the first of afterStartUp_ is on the screen
  bool sessionEnding_ = false;
  void showNextAfterStartUp();
  bool allowPluginWindowResize_ = false;
  bool knobLabelAtBottom_ = false;
  int requestedSampleRate_ = -1;
  int requestedBufferSize_ = -1;
  int settingsSampleRate_ = 44100;
  int settingsBufferSize_ = 256;
  std::string fileToLoad_;
  // One parameter on the command line, and it was empty: no board named, the default opened.
  bool emptyBoardArgument_ = false;
  // The board the command line named, opened with the instance; empty once it is in the recent
  // files (or when none was opened).
  std::string openedBoardForRecentFiles_;
  std::string executablePath_;
  ZimbleMainWindow* mainWindow_ = nullptr;
  std::unique_ptr<AppShell> shell_;
};

// The running program's application object; null while another wxApp runs.
inline ZimbleApp* theZimbleApp() { return dynamic_cast<ZimbleApp*>(wxTheApp); }

// Raises the soft limit of open files to want within the hard limit; the soft limit afterwards.
uint64_t raiseOpenFileLimit(uint64_t want);

}  // namespace korvane

wxDECLARE_APP(korvane::ZimbleApp);
