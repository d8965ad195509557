#pragma once
// "Group Properties": the group's connector counts per port kind and side, its name, author,
// version and palette display path, on toolkit knobs, text editors and buttons. The dialog
// changes nothing by itself; after 5100 the opener reads the values back. GUI thread; one
// modal run on the opener's stack.

#include <array>
#include <cstdint>
#include <string>

#include "board/board_dialogs.h"
#include "controls/cz01_text_editor.h"
#include "dialogs/toolkit_modal_dialog.h"
#include "toolkit/control.h"

namespace korvane {

class ZimbleGroup;

class GroupConfigDialog : public ToolkitModalDialog,
                          public VSTGUI::CControlListener,
                          public VSTGUI::CTextEditorListener {
 public:
  // Knob tags 400-404 inputs and 405-409 outputs (Samples, MIDI, Discrete, Frequencies,
  // Magnitudes), editors 410 name, 411 author, 414 display path, knobs 412/413 version.
  static constexpr int32_t kFirstCountTag = 400;
  static constexpr int32_t kNameTag = 410;
  static constexpr int32_t kAuthorTag = 411;
  static constexpr int32_t kVersionMajorTag = 412;
  static constexpr int32_t kVersionMinorTag = 413;
  static constexpr int32_t kDisplayPathTag = 414;
  static constexpr int32_t kOkTag = 415;
  static constexpr int32_t kCancelTag = 416;

  GroupConfigDialog(wxWindow* parent, ZimbleGroup* group);

  void valueChanged(VSTGUI::CControl* control) override;
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  // Samples, MIDI, Discrete, Magnitude and Frequency inputs, then the same outputs.
  std::array<int32_t, 10> getCounts() const { return counts_.toDialogOrder(); }
  const ChannelCounts& channelCounts() const { return counts_; }
  uint16_t getVersionMajor() const { return versionMajor_; }
  uint16_t getVersionMinor() const { return versionMinor_; }
  std::string getName() const { return name_; }
  std::string getAuthor() const { return author_; }
  std::string getDisplayPath() const { return displayPath_; }

  // Event table handlers: 5100 confirms, resizing zooms the content to fit, activation gives
  // the keyboard focus to the frame.
  void OnOK(wxCommandEvent& event) { confirmCommand(event); }
  void OnSize(wxSizeEvent& event) { zoomToFit(event); }
  void OnActivate(wxActivateEvent& event) { focusFrameOnActivate(event); }

 private:
  void buildContent();

  ZimbleGroup* group_;
  ChannelCounts counts_;
  uint16_t versionMajor_ = 1;
  uint16_t versionMinor_ = 0;
  std::string name_;
  std::string author_;
  std::string displayPath_;

  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
