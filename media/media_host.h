#pragma once
// What the media files need of the application: whether progress dialogs are
// shown, a progress dialog for long loads, and a message box for the start-up
// library check. The application installs its implementation at start-up;
// without one, no dialog is shown and messages become error lines.

#include <functional>
#include <memory>
#include <string>

namespace korvane {

// A progress dialog with a Cancel button that hides itself at its maximum.
class MediaProgress {
 public:
  virtual ~MediaProgress() = default;
  // Moves the gauge; false once the user has pressed Cancel.
  virtual bool update(unsigned value) = 0;
};

class MediaHost {
 public:
  virtual ~MediaHost() = default;
  // False when the user turned progress dialogs off.
  virtual bool showProgressDialogs() = 0;
  // Shows a progress dialog at once; null when none can be shown.
  virtual std::unique_ptr<MediaProgress> createProgressDialog(const std::string& title,
                                                              const std::string& message,
                                                              int maximum) = 0;
  // An error message box (the text is logged as an error line too).
  virtual void showErrorMessage(const std::string& text) = 0;
  // Whether this thread can wait for a load with waitForLoad (the GUI thread of a host that
  // can); otherwise the caller does the work itself.
  virtual bool waitsForLoads() { return false; }
  // Waits on the GUI thread until done() is true while the windows are drawn and a progress
  // dialog (title, message, a gauge at progress() from 0 to 1, Cancel) takes the user's input;
  // false when the user cancelled.
  virtual bool waitForLoad(const std::string& title, const std::string& message,
                           const std::function<double()>& progress,
                           const std::function<bool()>& done) {
    (void)title, (void)message, (void)progress;
    return done();
  }
};

// The installed host (not owned), or null.
MediaHost* mediaHost();
void setMediaHost(MediaHost* host);
// An error box through the installed host (GUI thread); without one an error line.
void showMediaError(const std::string& text);

// Start-up check of the audio libraries: loads KVAF and libsndfile by the
// given names. When neither can be used it shows
// "KVAF nor libsndfile found!, please re-install Zimble!" and gives false,
// and the application ends.
bool loadAudioLibraries(const std::string& kvafLibrary, const std::string& sndfileLibrary);

}  // namespace korvane
