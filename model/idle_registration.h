#pragma once
// Keeps a module's GUI-idle and non-GUI-idle listeners on its context's lists:
// joined once from Zimble::initialize (a second call changes nothing), left
// from the destructor through the context they joined. GUI thread only.

#include "model/gui_timer.h"
#include "model/zimble_context.h"

namespace korvane {

class IdleRegistration {
 public:
  IdleRegistration(GuiIdleListener* gui, NonGuiIdleListener* nonGui)
      : gui_(gui), nonGui_(nonGui) {}
  ~IdleRegistration() { detach(); }
  IdleRegistration(const IdleRegistration&) = delete;
  IdleRegistration& operator=(const IdleRegistration&) = delete;

  void attach(ZimbleContext* context) {
    if (context_ != nullptr || context == nullptr) return;
    context_ = context;
    if (gui_ != nullptr) context_->addGuiIdleListener(gui_);
    if (nonGui_ != nullptr) context_->addNonGuiIdleListener(nonGui_);
  }
  void detach() {
    if (context_ == nullptr) return;
    if (gui_ != nullptr) context_->removeGuiIdleListener(gui_);
    if (nonGui_ != nullptr) context_->removeNonGuiIdleListener(nonGui_);
    context_ = nullptr;
  }

 private:
  GuiIdleListener* gui_;
  NonGuiIdleListener* nonGui_;
  ZimbleContext* context_ = nullptr;
};

}  // namespace korvane
