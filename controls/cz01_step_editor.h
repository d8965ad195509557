#pragma once
// The step editor: a container that turns a row of steps kept by a step data source into a
// complete editor. Its surface (CZ01StepEditorEditor) shows the steps as bars, as on/off cells or
// as bit rows, and edits them with the mouse, the wheel and the keys; the container binds the
// owner's buttons and menus by role names and turns their presses into whole-row operations
// (shapes, copy and paste as text, rotate, reset, fold, value range, visible steps and pages,
// loop mode, on/off), and hears the shape panel of its expand-view button. Every change of a
// bound control is passed on to the owner's listener. GUI thread only.
//
// Clipboard texts: "CZ01StepEditor;v0;v1;...;" and the extended
// "CZ01StepEditorEx;low;high;mode;steps;loopMode;frameStart;frameEnd;v0;v1;...;".

#include <cstdint>
#include <string>
#include <vector>

#include "controls/cz01_expand_view_button.h"
#include "controls/cz01_role_control.h"
#include "controls/cz01_step_data.h"
#include "toolkit/control.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CFontDesc;
class CNumEdit;
class COptionMenu2;
class CTextDisplay;
class DummyCControl;

// Frame start or end meaning "no frame".
inline constexpr uint64_t kStepNoFrame = 2147483647;

// Construction record of the surface.
struct StepEditorDesc {
  CRect viewRect;
  CRect drawRect;
  int16_t countA = 8;
  int16_t countB = 32;
  uint16_t numSteps = 16;
  int16_t minValue = 0;
  int16_t maxValue = 15;
  int16_t defaultValue = 0;
  bool selectAllSteps = false;
  CColor backgroundColor = colorTransparent;
  CColor frameColor = colorTransparent;
  CColor baselineColor = colorTransparent;
  int32_t baselineLineStyle = 0;
  CColor stepFrameColor = colorTransparent;
  CColor stepFillColor = colorTransparent;
  CColor groupStartFillColor = colorTransparent;
  CColor cursorColor = colorTransparent;
  CColor unusedColor = colorTransparent;
  CColor selectedFillColor = colorTransparent;
  CColor selectedFrameColor = colorTransparent;
  int32_t groupSize = -1;
  double lightnessDelta = 0;
  bool wheelEditing = true;
  bool keyboardEditing = false;
  bool frameMarkers = false;
  CColor startMarkerColor = colorTransparent;
  CColor endMarkerColor = colorTransparent;
  double markerLineWidth = 1.0;
  std::vector<int32_t> noSelectionLoopModes;
  bool stepModes = false;
  CColor stepOffColor = colorTransparent;
  CColor stepOffSelectedColor = colorTransparent;
  CColor stepOnColor = colorTransparent;
  CColor stepOnGroupStartColor = colorTransparent;
  CColor stepOnSelectedColor = colorTransparent;
  bool bitMode = false;
  int32_t numRows = 0;
  double rowHeight = 0;
  // Bit cells: clear and set bit of ordinary rows, clear and set bit of exclusive rows.
  struct BitCellStyle {
    bool drawOutline = false;
    CColor outlineColor = colorTransparent;
    CColor fillColor = colorTransparent;
    CColor selectedFillColor = colorTransparent;
  };
  BitCellStyle bitCells[4];
  CColor rowNameColor = colorTransparent;
  CFontDesc* rowNameFont = nullptr;
  std::vector<int32_t> bitValues;
  std::vector<std::string> rowNames;
  std::vector<int32_t> exclusiveRows;
  bool exclusiveOverwrite = false;
  bool overwriteReverse = false;
  bool filledBars = true;
  bool showIndex = false;
};

// Construction record of the container.
struct StepContainerDesc {
  CFrame* frame = nullptr;
  CRect rect;
  CColor color = colorTransparent;
  std::string name;
  CRect inactiveRect;
  CColor inactiveColor = colorTransparent;
  CRect tabRect;
  // 0 tab, 1 filled rectangle, 2 nothing.
  int32_t frameStyle = 0;
  bool collapseWhenOff = false;
  double collapsedWidth = 0;
  double collapsedHeight = 0;
  bool groupedFrameMenu = false;
  // Pages per submenu of the grouped page menu; below 1 means 10.
  int32_t frameGroupSize = -1;
};

class CZ01StepEditor : public CViewContainer,
                       public CControlListener,
                       public CZ01RoleControlListener,
                       public CZ01ExpandViewParent,
                       public CZ01StepDataListener {
 public:
  class CZ01StepEditorEditor;

  CZ01StepEditor(const StepContainerDesc& desc, CControlListener* ownerListener);
  ~CZ01StepEditor() override;

  void setStepData(CZ01StepData* data);
  // Creates the surface from the record and adds it as a child.
  void createEditor(const StepEditorDesc& desc);
  // Binds an owner control (already added by the owner) under its role.
  void addRoleView(const char* role, CControl* control);
  void addActivationView(CView* view) { activationViews.push_back(view); }
  void createFrameControl(int32_t tag, bool isEnd);
  // Reports the frame through the frame controls; -1 leaves that end alone.
  void reportFrame(int64_t start, int64_t end);
  void refreshControls();
  void setGridScaleValue(double value);
  void setLoopModeValue(int32_t value);
  void setShapesButtonVisible(bool state);
  void setFoldButtonVisible(bool state);
  void setFoldButtonValue(bool state);

  void expandView(CView* view) override;
  void collapseView(CView* view) override;
  void stepDataChanged() override;
  void roleControlChanged(const char* role, CControl* control) override;

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  // Forwards the map to the surface only.
  void applySettings(const SettingsMap& settings) override;

  // CControlListener: user edits of the bound controls.
  void valueChanged(CControl* control) override;
  void controlNotification(CControl* control, int32_t value) override;

  CZ01StepEditorEditor* getSurface() const { return surface; }
  CZ01StepData* getStepData() const { return data; }
  CControlListener* getOwnerListener() const { return owner; }
  CControl* getRoleControl(const std::string& role) const;
  DummyCControl* getFrameControl(bool isEnd) const { return isEnd ? frameEnd : frameStart; }
  const StepContainerDesc& getDesc() const { return desc; }
  double getShapeAmplitude() const { return amplitude; }

 private:
  friend class CZ01StepEditorEditor;
  // CControlValueListener: programmatic sets of the bound controls.
  struct ValuePart : CControlValueListener {
    explicit ValuePart(CZ01StepEditor* o) : owner(o) {}
    void valueChanged(CControl* control) override { owner->programmaticChange(control); }
    CZ01StepEditor* owner;
  };
  void programmaticChange(CControl* control);
  // onOff, loopMode and frameSelection act alike for user and programmatic changes; answers
  // whether control was one of them.
  bool applyStateRole(CControl* control);
  void applyOnOff();
  void rebuildFrameMenu(int32_t page);
  void applyPageChoice(COptionMenu2* submenu);
  void updateFrameMenuMarks(int32_t page);
  int32_t currentPage() const;
  void setStepOffsetFromPage(int32_t page);
  // The count a gridScale control stands for.
  int32_t gridScaleCount(CControl* control) const;
  // Sets a bound control (through its translator when it is an option menu) and tells the owner.
  void setControlValueAndTell(CControl* control, double value);

  StepContainerDesc desc;
  StepEditorDesc surfaceDesc;
  CZ01StepData* data = nullptr;
  CZ01StepEditorEditor* surface = nullptr;
  CControl* onOff = nullptr;
  CControl* reverseMode = nullptr;
  CControl* loopMode = nullptr;
  CControl* syncMode = nullptr;
  CControl* gridScale = nullptr;
  CControl* speedScale = nullptr;
  CControl* resetMode = nullptr;
  CControl* minValue = nullptr;
  CControl* maxValue = nullptr;
  CControl* copyToCB = nullptr;
  CControl* copyToCBEx = nullptr;
  CControl* copyFromCB = nullptr;
  CControl* shiftLeft = nullptr;
  CControl* shiftRight = nullptr;
  CControl* shapesExpandView = nullptr;
  CControl* clear = nullptr;
  CControl* foldMode = nullptr;
  CControl* frameSelection = nullptr;
  DummyCControl* frameStart = nullptr;
  DummyCControl* frameEnd = nullptr;
  std::vector<CView*> activationViews;
  CTextDisplay* valueDisplay = nullptr;
  CControlListener* owner = nullptr;
  CRect zoomedTabRect;
  CRect zoomedInactiveRect;
  std::vector<COptionMenu2*> pageMenus;
  ValuePart valuePart{this};
  double amplitude = 1.0;
  int16_t startStep = 0;
  int16_t endStep = 127;
  int16_t startValue = 0;
  int16_t endValue = 127;
};

class CZ01StepEditor::CZ01StepEditorEditor : public CView {
 public:
  CZ01StepEditorEditor(const StepEditorDesc& desc, CZ01StepEditor* container);
  ~CZ01StepEditorEditor() override;

  CMessageResult notify(CBaseObject* sender, const char* message) override;
  void draw(CDrawContext* context) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseUp(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
  CMouseEventResult onMouseExited(CPoint& where, const int32_t& buttons) override;
  bool onWheel(const CPoint& where, const int32_t& axis, const float& distance,
               const int32_t& buttons) override;
  int32_t onKeyDown(KeyCode& key) override;
  bool isTypeOf(const char* name) const override;
  void setZoom(double factor) override;
  void applySettings(const SettingsMap& settings) override;

  void setStepData(CZ01StepData* source) { data = source; }
  void setValueDisplay(CTextDisplay* display) { valueDisplay = display; }
  int32_t getNumVisibleSteps() const { return int32_t(visibleSteps); }
  void setNumVisibleSteps(int32_t count, bool adjustFrame);
  int32_t getStepOffset() const { return stepOffset; }
  void setStepOffset(int32_t offset);
  void setFrameStart(int64_t index);
  void setFrameEnd(int64_t index);
  uint64_t getFrameStart() const { return frameStart; }
  uint64_t getFrameEnd() const { return frameEnd; }
  void setValueRange(int16_t low, int16_t high);
  int16_t getShownLow() const { return shownLow; }
  int16_t getShownHigh() const { return shownHigh; }
  void setLoopMode(int32_t value);
  void adjustFrameAfterResize(int32_t oldCount);
  bool isBitMode() const { return bitMode; }
  bool isStepModes() const { return stepModes; }
  int32_t getCursor() const { return cursor; }
  // The shown range is valid for drawing and editing.
  bool hasValidLayout() const;
  void forgetLastEdited() { lastEdited = -1; }

  // Whole-row operations.
  void generateShape(int32_t shape, uint16_t firstStep, uint16_t lastStep, int16_t low,
                     int16_t high, double amplitude);
  // -1: the plain text; any other value: the extended text carrying it.
  void copySteps(int32_t loopMode);
  // The text copySteps puts on the clipboard.
  std::string stepsText(int32_t loopMode);
  void pasteSteps();
  // Applies a clipboard text; false when it was refused.
  bool pasteText(const std::string& text);
  // 0 left, 1 right.
  void rotateSteps(int32_t direction);
  void clearSteps();
  void setFold(bool on);
  void refitToData();
  bool isFoldOn() const { return foldOn; }

 private:
  void relayout();
  bool editable() const { return data != nullptr && isActive(); }
  bool frameShownAndSet(int32_t i) const;
  int32_t stepAt(double x) const;
  int16_t readStep(uint64_t index) const;
  // Writes only inside the source's steps.
  void writeStep(int64_t index, int16_t value);
  void showStep(int64_t index);
  void clearDisplay();
  void openNumberEntry(const CPoint& where, int32_t step);
  void fit(bool record);
  int32_t rowAt(double y) const;
  double rowTop(int32_t r) const;
  CMouseEventResult editAt(CPoint& where, const int32_t& buttons);
  CMouseEventResult markerDrag(const CPoint& where);
  CColor barColour(int32_t i, bool groupStart, bool inFrame) const;

  StepEditorDesc desc;
  CZ01StepData* data = nullptr;
  double zeroY = 0;
  bool zeroShown = false;
  double stepWidth = 1;
  double valueScale = 1;
  CZ01StepEditor* container = nullptr;
  CColor groupStartFill, groupStartCursor, groupStartSelectedFill;
  int32_t shiftAnchor = 0;
  int32_t shiftCurrent = 0;
  uint64_t frameStart = kStepNoFrame;
  uint64_t frameEnd = kStepNoFrame;
  uint64_t visibleSteps = 16;
  int32_t lastEdited = -1;
  int32_t stepOffset = 0;
  int32_t cursor = -1;
  CTextDisplay* valueDisplay = nullptr;
  CNumEdit* numberEdit = nullptr;
  CRect markerBand, startMarker, endMarker, dragBand;
  int32_t dragMode = -1;
  int16_t dragAnchor = 0;
  double dragOffset = 0;
  CRect zoomedDraw, zoomedView;
  int16_t shownLow = 0, shownHigh = 15, defaultValue = 0, baseLow = 0, baseHigh = 15;
  bool stepModes = false;
  double cellLeft = 0, cellTop = 0, cellRight = 0, cellBottom = 0;
  CColor stepGroupOff, stepGroupOn, stepGroupOffSelected, stepGroupOnSelected;
  bool frameShown = false;
  bool bitMode = false;
  std::vector<std::string> rowNames;
  std::vector<int32_t> bitValues;
  std::vector<int32_t> exclusiveRows;
  std::vector<int32_t> exclusiveGroup;
  int32_t numRows = 0;
  double rowHeight = 0;
  double rowsTop = 0, rowsBottom = 0;
  bool exclusiveOverwrite = false;
  bool overwriteReverse = false;
  bool foldOn = false;
};

// Shape numbers of generateShape, in the order of their role names.
const char* const* stepShapeRoleNames();

}  // namespace VSTGUI
