/*
 * Lets the user pick a file for one parameter, with a shared dialog routine and two front ends
 * that follow the same path. A press of the browse button arrives as a wx menu event in one and as
 * a toolkit control change in the other. Both then run chooseParameterFile, setFile and
 * applyParameterFile in that order, so the label already shows the new name when the parameter's
 * source is told. A cancelled dialog stops after the first step and leaves label, parameter and
 * remembered folder as they were. The folder lives in the settings, so both front ends share it
 * for each file type.
 */
#include "widgets/file_selector_panel.h"

#include <wx/sizer.h>

#include <cstring>
#include <vector>

#include "controls/cz01_text_button.h"
#include "media/media_pool.h"
#include "model/parameter.h"
#include "model/parameter_source.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/text_label.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"
#include "widgets/k_buttons.h"
#include "widgets/static_text.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

std::string fileSelectorLabelText(const std::string& value) {
  if (value.empty()) return kFileSelectorEmptyLabel;
  std::string name;
  fileNameOf(name, value, false);
  return name;
}

namespace {

std::string parameterTextValue(const Parameter* parameter) {
  std::string value;
  // A null parameter gives an empty text, which fileSelectorLabelText turns into the empty marker,
  // so a panel can be built without a parameter.
  if (parameter != nullptr) parameter->getValue(value);
  return value;
}

std::string parameterAttributeOr(const Parameter* parameter, const char* key,
                                 const char* fallback) {
  // The fallback covers only a missing attribute. One that is present with an unknown word is
  // kept, and chooseParameterFile then refuses it. The parameter must not be null here.
  std::string value = fallback;
  if (parameter->hasAttribute(key)) parameter->getAttribute(key, value);
  return value;
}

// The settings value keeping the last folder of a file type; null for an unknown type.
const char* fileSelectorFolderKey(const std::string& type) {
  if (type == "audio") return Application_audioDir;
  if (type == "MIDI") return Application_midiDir;
  if (type == "PVOC") return Application_pvocDir;
  return nullptr;
}

// The formats of the audio save dialog, in the order of its filters.
const char* const kAudioSaveExtensions[] = {"wav", "aiff", "flac", "w64"};

}  // namespace

bool chooseParameterFile(Parameter* parameter, wxWindow* owner, std::string& path) {
  // Clearing first means that path is empty whenever the answer is false, whichever test fails.
  path.clear();
  if (parameter == nullptr) return false;
  const std::string operation = parameterAttributeOr(parameter, "fileOperation", "save");
  const std::string type = parameterAttributeOr(parameter, "fileType", "audio");
  const char* folderKey = fileSelectorFolderKey(type);
  if (folderKey == nullptr || (operation != "load" && operation != "save")) return false;
  std::string folder;
  readRegistryString(settingsRoot, folderKey, folder);

  // Only the audio save dialog is handed this index; in the other branches it stays -1 and no
  // extension is added below.
  int filterIndex = -1;
  if (operation == "load") {
    if (type == "PVOC") {
      selectFile(path, "Open a PVOC file", "pv", folder, "", true, owner);
    } else {
      std::vector<std::string> names, extensions, chosen;
      MediaPool& pool = *MediaPool::instance();
      if (type == "audio") {
        pool.getAudioFileTypes(names, extensions, true);
      } else {
        pool.getMIDIFileTypes(names, extensions, true);
      }
      const char* title = type == "audio" ? "Open an audio file" : "Open a MIDI file";
      if (selectFiles(chosen, title, extensions, folder, owner, false) && !chosen.empty()) {
        path = chosen.front();
      }
    }
  } else if (type == "audio") {
    selectSaveFile(
        path, "Select a file",
        std::vector<std::string>(std::begin(kAudioSaveExtensions), std::end(kAudioSaveExtensions)),
        folder, "", owner, &filterIndex);
  } else {
    selectFile(path, "Select a file", type == "MIDI" ? "mid" : "pv", folder, "", false, owner);
  }
  // The outcome is judged by the path alone: still empty means nothing was chosen, for all four
  // dialog branches.
  if (path.empty()) return false;

  std::string chosenFolder;
  fileDirectoryOf(chosenFolder, path);
  writeRegistryString(settingsRoot, folderKey, chosenFolder);

  // The index must lie within the four save formats before it selects one. The extension is
  // appended, not swapped: with index 2, take1 becomes take1.flac and take1.wav becomes
  // take1.wav.flac, while a path that already ends in the chosen format stays as it is.
  if (operation == "save" && type == "audio" && filterIndex >= 0 && filterIndex <= 3) {
    std::string extension;
    fileExtensionOf(path, extension, true);
    const char* wanted = kAudioSaveExtensions[filterIndex];
    if (extension != wanted) path += std::string(".") + wanted;
  }
  return true;
}

void applyParameterFile(Parameter* parameter, const std::string& path) {
  // The value is written before the update is fired, so whoever reacts reads the new path. Without
  // a source the value changes silently. The parameter must not be null; the panels ensure this,
  // as chooseParameterFile answers false for null.
  parameter->setValue(path);
  if (ParameterSource* source = parameter->getSource()) {
    source->fireParameterUpdate(parameter, true);
  }
}

// ---- FileSelectorPanel ----------------------------------------------------------------------

FileSelectorPanel::FileSelectorPanel(wxWindow* parent, wxWindowID id, Parameter* p,
                                     bool applySkinBackground)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      parameter(p) {
  if (applySkinBackground) applySkinWindowBackground(this);
  button = new KButton(this, kBrowseButtonId, "...", false);
  // The same handler is bound on the button and on the panel. It does not skip the event, so one
  // handled at the button does not travel on to the panel and open a second dialog.
  button->Bind(wxEVT_MENU, &FileSelectorPanel::onBrowse, this, kBrowseButtonId);
  Bind(wxEVT_MENU, &FileSelectorPanel::onBrowse, this, kBrowseButtonId);
  label = new StaticText(this, wxID_ANY, fileSelectorLabelText(parameterTextValue(parameter)));

  auto* sizer = new wxFlexGridSizer(1, 0, 0);
  sizer->AddGrowableRow(0);
  sizer->AddGrowableCol(0);
  sizer->Add(label, 0, wxEXPAND | wxALL, 5);
  sizer->Add(button, 0, wxALL, 5);
  SetSizer(sizer);
  sizer->Fit(this);
}

void FileSelectorPanel::setFile(const std::string& path) {
  std::string name;
  fileNameOf(name, path, false);
  label->SetLabel(wxString::FromUTF8(name));
}

bool FileSelectorPanel::Enable(bool enable) {
  button->Enable(enable);
  return wxPanel::Enable(enable);
}

void FileSelectorPanel::onBrowse(wxCommandEvent&) {
  std::string path;
  if (!chooseParameterFile(parameter, this, path)) return;
  setFile(path);
  applyParameterFile(parameter, path);
}

// ---- CZ01FileSelectorPanel ------------------------------------------------------------------

CZ01FileSelectorPanel::CZ01FileSelectorPanel(const VSTGUI::CRect& size, VSTGUI::CFrame* frame,
                                             Parameter* p, int32_t variant, ContainedGUI* e)
    : CViewContainer(size, frame), parameter(p), editor(e) {
  const UIStyles& styles = *UIStyles::instance();
  const std::string style(styles.currentStyleName());
  setBackgroundColor(styles.getColour(style, kStyleContainerBackground, variant));
  const VSTGUI::CColor labelColour = styles.getColour(style, kStyleLabelFont, variant);
  VSTGUI::CFontDesc* font = styles.getFont(style, 0, 1.0);
  const VSTGUI::CRect& rect0 = styles.getRect(style, 0);
  const VSTGUI::CRect& rect1 = styles.getRect(style, 1);
  const double width = size.getWidth();
  const double fontSize = font != nullptr ? font->getSize() : 12.0;

  const std::string text = fileSelectorLabelText(parameterTextValue(parameter));
  label = new VSTGUI::CTextLabel(VSTGUI::CRect(0, 0, width, fontSize), text.c_str());
  label->setFont(font);
  label->setFontColor(labelColour);
  label->setBackColor(VSTGUI::colorTransparent);
  label->setFrameColor(VSTGUI::colorTransparent);
  label->setStyle(0x4000);
  label->setHoriAlign(0);
  label->setTransparency(true);
  label->setMouseEnabled(false);
  addView(label);

  VSTGUI::ButtonStyle record;
  styles.fillTextButtonStyle(record, style, variant, 1.0);
  record.title = "...";
  double titleWidth = 0.0, titleHeight = 0.0;
  if (record.font != nullptr)
    record.font->getTextExtent(record.title.c_str(), titleWidth, titleHeight);
  // Centres a button that is 10 wider than its title: at width 200 and a title of 10, left is (200
  // - 20) / 2 = 90 and the right edge 110. Without a font the title measures 0 and the button is
  // 10 wide.
  const double left = (width - (titleWidth + 10.0)) / 2.0;
  const double top = fontSize + 8.0;
  record.viewRect =
      VSTGUI::CRect(left, top, left + titleWidth + 10.0, top + (rect0.bottom - rect1.top));
  button = new VSTGUI::CZ01TextButton(record, this, kBrowseButtonTag);
  button->setWantsFocus(true);
  addView(button);
}

CZ01FileSelectorPanel::~CZ01FileSelectorPanel() = default;

bool CZ01FileSelectorPanel::isTypeOf(const char* name) const {
  return name != nullptr &&
         (std::strcmp(name, "CZ01FileSelectorPanel") == 0 || CViewContainer::isTypeOf(name));
}

void CZ01FileSelectorPanel::setFile(const std::string& path) {
  std::string name;
  fileNameOf(name, path, false);
  label->setText(name.c_str());
  label->invalid();
}

void CZ01FileSelectorPanel::valueChanged(VSTGUI::CControl* control) {
  if (control != button) return;
  // Outside a frame there is no wx window to own the dialog, so it opens with a null owner.
  wxWindow* owner = getFrame() != nullptr ? VSTGUI::wxWindowOf(getFrame()) : nullptr;
  std::string path;
  if (!chooseParameterFile(parameter, owner, path)) return;
  setFile(path);
  applyParameterFile(parameter, path);
}

}  // namespace korvane
