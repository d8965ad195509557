#pragma once
// Acts on a modal dialog of the program from inside its run, for the tests that open dialogs
// through the program's entries: `act` is called with the running dialog of type D on every
// 20 ms tick; a dialog still running after 8 s is ended with -1 and fails the test.

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>

#include <chrono>
#include <functional>

namespace apptest {

template <class D>
class ModalDialogWatch : public wxTimer {
 public:
  explicit ModalDialogWatch(std::function<void(D&)> act) : act_(std::move(act)) { Start(20); }
  void Notify() override {
    for (wxWindow* top : wxTopLevelWindows)
      if (auto* dialog = dynamic_cast<D*>(top); dialog != nullptr && dialog->IsModal()) {
        if (!seen) since_ = std::chrono::steady_clock::now();
        seen = true;
        if (std::chrono::steady_clock::now() - since_ > std::chrono::seconds(8)) {
          ADD_FAILURE() << dialog->GetTitle().utf8_string() << " still running";
          dialog->EndModal(-1);
          return;
        }
        act_(*dialog);
      }
  }
  bool seen = false;

 private:
  std::function<void(D&)> act_;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace apptest
