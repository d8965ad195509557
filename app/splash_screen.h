#pragma once
// The start-up splash (a borderless frame with the banner, the maker's logo and two lines of
// text) and the about box (banner, product line, the skin in use, "OK"), both drawn with the
// view toolkit in the current UI style, every size scaled by the UI scale. GUI thread.

#include <wx/frame.h>
#include <wx/panel.h>

#include <memory>
#include <string>

#include "model/gui_timer.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "widgets/modal_dialog.h"

namespace korvane {

class SplashScreen : public wxFrame {
 public:
  SplashScreen(const std::string& upperText, const std::string& lowerText, double uiScale);
  ~SplashScreen() override;

  VSTGUI::CFrame* toolkitFrame() const { return frame_; }

  // Closing destroys the splash window.
  void OnClose(wxCloseEvent& event);

 private:
  VSTGUI::WxParent parent_;
  VSTGUI::CFrame* frame_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// The about box. A test hook of the program: with ZIMBLE_TEST_ABOUT_LAYOUT naming a file, the
// box, once shown, writes there its client size and zoom ("client <width> <height> <zoom>"),
// each view of its content ("view <left> <top> <right> <bottom> <label's text>", view units)
// and "end", fields separated by tabs.
class AboutDialog : public ModalDialog,
                    public VSTGUI::CControlListener,
                    public GuiIdleListener,
                    public VSTGUI::CFrameKeyDownListener {
 public:
  static constexpr int32_t kOkTag = 411;

  AboutDialog(wxWindow* mainWindow, double uiScale);
  ~AboutDialog() override;

  bool confirmOnEnter() override { return true; }
  void valueChanged(VSTGUI::CControl* control) override;
  void onGuiIdle(double elapsedMs) override;
  int32_t onKeyDown(VSTGUI::KeyCode& key) override;

  // 5100 ends the dialog with 5100.
  void OnOK(wxCommandEvent& event);
  // Resizing keeps the content's proportions: the zoom follows the smaller ratio.
  void OnSize(wxSizeEvent& event);
  VSTGUI::CFrame* toolkitFrame() const { return frame_; }
  wxPanel* panel() const { return panel_; }
  const std::string& skinLine() const { return skinLine_; }

 private:
  void finish();

  wxPanel* panel_ = nullptr;
  std::unique_ptr<VSTGUI::WxParent> parent_;
  VSTGUI::CFrame* frame_ = nullptr;
  // The content's size at zoom 1.
  double baseWidth_ = 0;
  double baseHeight_ = 0;
  std::string skinLine_;
  // The test hook's report is written (once, on the first idle tick while shown).
  bool reported_ = false;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
