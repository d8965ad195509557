#pragma once
// The generic module editor: the panel every module without an editor of its own shows inside its
// editor frame. It reads the module's parameters once, when it is built, and lays out one row per
// parameter that has a control type (1..19): a name label and the control of that type, in the
// module's column count ("Num Columns"), scrolled when the rows do not fit the screen. Edits go
// straight into the parameters; the frame hands the ids changed elsewhere to parametersChanged at
// GUI idle, which reads the parameters again. Media-file menus follow the media pool, dropped
// media files are loaded into the pool and given to the file parameters, and the content zooms
// to fit the window. GUI thread only.

#include <wx/panel.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "controls/control_value_text.h"
#include "controls/cz01_text_editor.h"
#include "media/media_file.h"
#include "toolkit/control.h"
#include "toolkit/drag_drop.h"
#include "widgets/contained_gui.h"
#include "widgets/wave_view.h"

namespace VSTGUI {
class CFrame;
class CTextLabel;
class CViewContainer;
class CZ01LED;
}  // namespace VSTGUI

namespace korvane {

class CZ01FileSelectorPanel;
class Parameter;
class Zimble;

// How a text area (control type 5) with "textAreaScrollviewNeeded" scrolls, by the catalogue type
// identifier of the module that owns the parameter. fontSizes * F + extra is the content height
// (F the area's font size); virtualOnly rows apply only behind a virtual parameter.
struct TextAreaOwnerRule {
  const char* typeId;
  int32_t styleBits;
  double fontSizes;
  double extra;
  bool virtualOnly;
  bool extraFlag;  // sets the record's extra flag (for the HID rows: plain parameters only)
};
// The owner table; a module not listed gets style 0x0800 and no scroll view behind a virtual
// parameter, and nothing for a plain one.
const std::vector<TextAreaOwnerRule>& textAreaOwnerRules();

class GUIGeneric : public wxPanel,
                   public ContainedGUI,
                   public MediaPoolUser,
                   public ControlListener,
                   public WaveViewParent,
                   public VSTGUI::CControlListener,
                   public VSTGUI::CZ01Text_TransformExtern,
                   public VSTGUI::CTextEditorListener,
                   public VSTGUI::DropListener {
 public:
  // Builds the whole panel as a child of parent; control tags come from services (a local
  // counter starting at 221 when there are none).
  GUIGeneric(Zimble* module, EditorFrameServices* services, wxWindow* parent);
  ~GUIGeneric() override;

  // ContainedGUI
  void parametersChanged(const std::set<int32_t>& ids) override;
  void idle(double elapsedMs) override;
  bool handleCommand(const std::string& command, const std::string& argument) override;
  void setFocus() override;

  // MediaPoolUser
  void mediaAdded(const std::string& path, const std::string& name, int kind) override;
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override;

  // ControlListener: the parameter behind a control tag, or null.
  Parameter* getParameter(int controlId) override;

  // WaveViewParent (this editor places no wave views).
  void rangeChanged(WaveViewBase* view, unsigned startFrame, unsigned endFrame) override;
  void viewClosed(WaveViewBase* view) override;

  // CControlListener
  void valueChanged(VSTGUI::CControl* control) override;

  // CZ01Text_TransformExtern (converter kind 9 of sliders and knobs)
  void valueToText(VSTGUI::CControl* control, VSTGUI::ControlValueText& text) override;
  double numberToValue(VSTGUI::CControl* control, double number) override;
  double valueToNumber(VSTGUI::CControl* control, double value) override;

  // CTextEditorListener
  void textChanged(VSTGUI::CTextEditor* editor, const std::string& text) override;

  // DropListener
  void filesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                    int32_t effect) override;
  void urlDropped(const std::string& url, int32_t x, int32_t y, int32_t effect) override;
  void textDropped(const std::string& text, int32_t x, int32_t y, int32_t effect) override;

  // What the layout made (tests and the benchmark).
  struct ControlEntry {
    int32_t id = 0;
    int32_t tag = 0;
    int32_t type = 0;
    VSTGUI::CView* control = nullptr;
  };
  const std::map<int32_t, ControlEntry>& controls() const { return controlsByParam; }
  const std::map<int32_t, VSTGUI::CTextEditor*>& textEditors() const { return textEditorsByParam; }
  // The name label of a parameter's row, or null.
  VSTGUI::CTextLabel* labelOf(int32_t id) const;
  // The rectangle of the view that shows the parameter (the control, the text editor or its
  // scroll view), in the row container's coordinates; empty when there is none.
  VSTGUI::CRect rowRect(int32_t id) const;
  VSTGUI::CFrame* getFrame() const { return frame; }
  VSTGUI::CViewContainer* getRowContainer() const { return rowContainer; }
  bool isScrolled() const { return scrolled; }
  double contentWidth() const { return contentW; }
  double contentHeight() const { return contentH; }
  double panelWidth() const { return width; }
  double panelHeight() const { return height; }
  const std::vector<int32_t>& audioFileParameters() const { return audioFileParams; }
  const std::vector<int32_t>& midiFileParameters() const { return midiFileParams; }
  const std::vector<int32_t>& pvocFileParameters() const { return pvocFileParams; }
  size_t ledCount() const { return leds.size(); }

  // Zoom to fit (the only table entry).
  void OnSize(wxSizeEvent& event);

 private:
  struct TagEntry {
    int32_t id = 0;
    int32_t type = 0;
  };
  struct Layout;

  void build();
  int32_t nextTag();
  Parameter* parameterOfTag(int64_t tag, int32_t* type = nullptr);
  void zoomToFit(int clientWidth, int clientHeight);
  std::vector<int32_t>* mediaList(int kind);

  Zimble* module = nullptr;
  EditorFrameServices* container = nullptr;
  int32_t localTag = 221;
  std::map<int32_t, TagEntry> paramsByTag;
  std::vector<int32_t> audioFileParams;
  std::vector<int32_t> midiFileParams;
  std::vector<int32_t> pvocFileParams;
  VSTGUI::CFrame* frame = nullptr;
  VSTGUI::CViewContainer* rowContainer = nullptr;
  double width = 0;
  double height = 0;
  double scale = 1.0;
  double contentW = 0;
  double contentH = 0;
  bool scrolled = false;
  std::map<int32_t, ControlEntry> controlsByParam;
  std::map<int32_t, VSTGUI::CTextEditor*> textEditorsByParam;
  std::map<int32_t, CZ01FileSelectorPanel*> fileSelectorsByParam;
  std::map<int32_t, VSTGUI::CView*> textAreaViews;  // the scroll view around a text area
  std::map<int32_t, VSTGUI::CTextLabel*> labelsByParam;
  std::vector<VSTGUI::CZ01LED*> leds;
  std::map<int32_t, std::pair<std::string, WaveViewBase*>> waveViews;

  wxDECLARE_EVENT_TABLE();
};

// The factory the shell installs with setGenericEditorFactory: a GUIGeneric inside the editor
// frame whose window parentWindow is.
ContainedGUI* createGenericEditor(Zimble* module, void* parentWindow);

}  // namespace korvane
