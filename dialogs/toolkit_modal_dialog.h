#pragma once
// A modal dialog whose content is drawn with the view toolkit: a panel filling the dialog with
// the skin's window background, a toolkit frame over it (base size in view units, the UI scale
// as zoom), the content zoomed on resize by the smaller of the height and width ratios, the
// keyboard focus handed to the frame and GUI idle ticks passed to the frame.
//
// Keys: while a one-line text field is open, Return and keypad Enter take its text and confirm
// (5100) at once; Escape cancels the edit, and the keys of a multi-line field are its own.
// Otherwise keypad Enter confirms, Escape cancels (5101) and Return confirms unless a text
// editor has the focus (Return opens it for typing). Keys the frame leaves unhandled end the run
// the same way, as does a menu command with id 5100. GUI thread; stack objects.
//
// A test hook of the program: with ZIMBLE_TEST_DIALOG_TEXTS naming a file, the dialog, once
// shown, writes there its title ("dialog <title>"), the text of each view it shows ("text
// <text>": labels and the titles of buttons and on/off boxes, the pages of tabs other than the
// current one left out) and "end", fields separated by tabs.

#include <wx/panel.h>

#include <memory>
#include <string>

#include "model/gui_timer.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "widgets/modal_dialog.h"

namespace VSTGUI {
class CControlListener;
class CTextEdit;
class CTextLabel;
class CViewContainer;
class CZ01Knob;
class CZ01TextButton;
}  // namespace VSTGUI

namespace korvane {

class ToolkitModalDialog : public ModalDialog,
                           public GuiIdleListener,
                           public VSTGUI::CFrameKeyDownListener {
 public:
  // A resizable dialog with caption, system menu and close box of base size width x height
  // view units; the panel and frame are made here, the content by the subclass through
  // content() and finishConstruction().
  ToolkitModalDialog(wxWindow* parent, const std::string& title, double width, double height);
  ~ToolkitModalDialog() override;

  void onGuiIdle(double elapsedMs) override;
  int32_t onKeyDown(VSTGUI::KeyCode& key) override;

  // Ends the modal run with the code (hides the dialog when it is not running modally).
  void finish(int code);
  // What confirming (Return, keypad Enter, the 5100 command) does: ends the run with 5100.
  // Dialogs that apply their changes first override it.
  virtual void confirm() { finish(wxID_OK); }

  VSTGUI::CFrame* toolkitFrame() const { return frame_; }
  wxPanel* panel() const { return panel_; }
  double uiScale() const { return scale_; }

 protected:
  // What the subclasses' table entries run: the 5100 command confirms; a resize zooms the frame
  // by the smaller of the height and width ratios (unchanged zoom: nothing); activation hands the
  // keyboard focus to the frame. Size and activation events pass on.
  void confirmCommand(wxCommandEvent& event);
  void zoomToFit(wxSizeEvent& event);
  void focusFrameOnActivate(wxActivateEvent& event);

  // The container covering the base rectangle, in the style's container background.
  VSTGUI::CViewContainer* content() const { return container_; }
  // Adds the content to the frame, registers the idle listener and centres the dialog.
  void finishConstruction();

  // Content in the current style, variant 1, rectangles in view units.
  // A left-aligned label without frame in the label font and colour.
  VSTGUI::CTextLabel* addLabel(const std::string& text, const VSTGUI::CRect& rect);
  // An integer knob from minimum to maximum (a 200-pixel drag sweeps the range).
  VSTGUI::CZ01Knob* addKnob(const VSTGUI::CRect& rect, double minimum, double maximum,
                            double defaultValue, double value, VSTGUI::CControlListener* listener,
                            int32_t tag);
  VSTGUI::CZ01TextButton* addTextButton(const VSTGUI::CRect& rect, const std::string& title,
                                        VSTGUI::CControlListener* listener, int32_t tag);

 private:
  void onKeyHook(wxKeyEvent& event);
  // The text field open for typing (of an editor or a knob's number entry), or null.
  VSTGUI::CTextEdit* openField() const;
  void onFocus(wxFocusEvent& event);
  void focusFrame();

  wxPanel* panel_ = nullptr;
  std::unique_ptr<VSTGUI::WxParent> parent_;
  VSTGUI::CFrame* frame_ = nullptr;
  VSTGUI::CViewContainer* container_ = nullptr;
  double scale_ = 1.0;
  double baseWidth_;   // pixels
  double baseHeight_;  // pixels
  bool listening_ = false;
  bool reported_ = false;
};

}  // namespace korvane
