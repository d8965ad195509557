#pragma once
// "&Latest version check": asks the version endpoint which version is current, compares the
// answer with the program's own version and shows the verdict. The request runs on a worker
// thread (with time-outs, certificate checks on and HTTP errors reported as errors); the
// verdict is shown on the GUI thread at its next GUI-idle tick.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "model/gui_timer.h"

namespace korvane {

inline constexpr char kVersionCheckProgramVersion[] = "0.1207";
inline constexpr uint32_t kVersionCheckProgramMinor = 1207;
inline constexpr char kVersionCheckPlatformMarker[] = " K64";

// The endpoint (an https URL whose path is "/versions/zimble"); the build's default is the
// build option ZIMBLE_VERSION_CHECK_URL, empty unless given. Empty: the check is unavailable.
inline constexpr char Application_versionCheckURL[] = "Application.versionCheckURL";
extern const char Application_versionCheckURLDefault[];
// A file of certificate authorities to trust for the endpoint in place of the system's;
// empty: the system's.
inline constexpr char Application_versionCheckCAFile[] = "Application.versionCheckCAFile";
inline constexpr char Application_versionCheckCAFileDefault[] = "";

// The settings' endpoint and authority file.
std::string versionCheckURL();
std::string versionCheckCAFile();
// Whether an endpoint is set (the menu item is disabled otherwise).
bool isVersionCheckAvailable();

// "Linux [" + the operating-system text + "] " + "0.1207" + " K64".
std::string versionCheckUserAgent();

// The text shown for an answer's body: "Version Check\n" and the verdict. Empty when the body
// is empty or holds no "." (nothing is shown then).
std::string versionCheckMessage(const std::string& body);

struct VersionCheckRequest {
  std::string url;
  std::string caFile;  // empty: the system's authorities
  long connectTimeoutSeconds = 10;
  long totalTimeoutSeconds = 20;
};

struct VersionCheckAnswer {
  int curlCode = 0;  // 0: the body arrived
  std::string body;
};

// One blocking GET; any thread. A failure writes "VersionCheck - CURLCode: " and the code.
VersionCheckAnswer fetchVersionText(const VersionCheckRequest& request);

// One check at a time, started from the GUI thread. The verdict goes to the presenter on the
// GUI thread (from onGuiIdle, or deliverIfDone called by the owner); a failure only logs.
// Destroying the object while a request runs leaves the worker to finish on its own; its
// answer is then dropped.
class VersionCheck : public GuiIdleListener {
 public:
  using Presenter = std::function<void(const std::string& message)>;

  explicit VersionCheck(Presenter presenter);
  ~VersionCheck() override;
  VersionCheck(const VersionCheck&) = delete;
  VersionCheck& operator=(const VersionCheck&) = delete;

  // Starts a check with the settings' endpoint, or with the given request. False (and
  // nothing starts) when one is running or the URL is empty. Joins the GUI timer's idle list
  // until the answer has been delivered.
  bool start();
  bool start(const VersionCheckRequest& request);

  bool isRunning() const { return state_ != nullptr; }
  // GUI thread: when the request has ended, logs or presents its outcome and gives true.
  bool deliverIfDone();
  void onGuiIdle(double elapsedMs) override;

 private:
  struct Shared {
    std::atomic<bool> done{false};
    VersionCheckAnswer answer;  // written by the worker before done
  };

  Presenter presenter_;
  std::shared_ptr<Shared> state_;  // GUI thread
  bool listening_ = false;
};

}  // namespace korvane
