#pragma once
// A private X server for the tests that need a real window: Xvfb started on
// a free display (it reports the number itself), wxWidgets initialised on
// it, and an event loop to pump. Started once per test program, on first
// use; the server ends with the program (it terminates when its last client
// goes, and it is told to die with its parent).

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>

#include <chrono>
#include <functional>
#include <string>

namespace toolkit_test {

class XvfbSession {
 public:
  // The running session, or null (reason() says why) when there is none.
  static XvfbSession* get();
  static const std::string& reason();

  // Processes events until done answers true or the time is up.
  bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 3000);
  void pump(int ms) {
    pumpUntil([] { return false; }, ms);
  }

 private:
  XvfbSession() = default;
  bool start();

  wxGUIEventLoop* loop = nullptr;
};

}  // namespace toolkit_test
