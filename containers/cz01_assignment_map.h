#pragma once
// The assignment map: a panel listing a fixed number of numbered slots, one
// row per slot, each of which can hold one assigned item shown by its name.
// Items come by file drops, text drops and rows dragged from another map;
// they leave through the row's "X", Delete or Backspace, or a bound
// "clearAll" control. The assignments live in an outside source that the
// panel mirrors; without one, user actions go out as named commands to the
// command targets.
//
// Every table (assigned values, names) is keyed by slot number, which is
// firstSlot + row; the selection, the highlighted, drop and drag rows hold
// row indices. The commands "select", "unload" and "unloadMulti" carry rows,
// "load" carries the slot number.

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "toolkit/control.h"
#include "toolkit/font.h"
#include "toolkit/scroll_view.h"
#include "toolkit/view_container.h"

namespace VSTGUI {

class CTextEdit;
class CDragContainer;

// What command targets receive the panel as.
class AssignmentMap {
 public:
  virtual ~AssignmentMap() = default;
  virtual const std::string& getMapName() = 0;
};

// Told by the assignment source when the assignments under the map's key change.
class AssignmentMapListener {
 public:
  virtual ~AssignmentMapListener() = default;
  virtual void assignmentsChanged() = 0;
};

// Told when a pool item was assigned to a slot.
class CZ01WaveEditorPoolListener {
 public:
  virtual ~CZ01WaveEditorPoolListener() = default;
  virtual void poolItemAssigned(int32_t slot, const char* name) = 0;
};

// The outside object that keeps the assignments, by key, slot to value.
class AssignmentSource {
 public:
  virtual ~AssignmentSource() = default;
  virtual void addListener(const std::string& key, AssignmentMapListener* listener) = 0;
  virtual void removeListener(const std::string& key, AssignmentMapListener* listener) = 0;
  virtual void assign(const std::string& key, int64_t slot, int64_t value) = 0;
  virtual void unassign(const std::string& key, int64_t slot, int64_t value) = 0;
  virtual void getAssignments(const std::string& key, std::map<int64_t, int64_t>& out) = 0;
};

// Names what a slot holds; the map asks it by slot number.
class AssignmentNameSource {
 public:
  virtual ~AssignmentNameSource() = default;
  virtual void getName(int64_t number, std::string& out) = 0;
};

// Receives the map's commands when no assignment source takes the actions.
class AssignmentCommandTarget {
 public:
  virtual ~AssignmentCommandTarget() = default;
  virtual void command(AssignmentMap* map, const std::string& command, int32_t slotOrRow,
                       const std::string& item) = 0;
  virtual void commandList(AssignmentMap* map, const std::string& command,
                           const std::vector<int32_t>& rows, const std::string& item) = 0;
  // Not used by the map.
  virtual void commandText(AssignmentMap* map, const std::string& command,
                           const std::string& text) {
    (void)map, (void)command, (void)text;
  }
  virtual void transfer(AssignmentMap* map, const std::string& command,
                        const std::vector<int32_t>& from, const std::vector<int32_t>& to,
                        const std::string& origin) = 0;
  virtual void notice(AssignmentMap* map, const std::string& notice) = 0;
};

// One column: right is its width, bottom its height (left and top unused).
struct AssignmentColumnDesc {
  double left = 0, top = 0, right = 0, bottom = 0;
  std::string title;
  std::string format;     // printf format: one int conversion (label) or one "%s" (name)
  int32_t alignment = 0;  // 0 left, 1 centre, 2 right

  double width() const { return right; }
  double height() const { return bottom; }
  AssignmentColumnDesc zoomed(double factor) const;
};

struct AssignmentMapDesc {
  CFrame* frame = nullptr;
  CRect viewRect;
  CRect listRect;
  CColor backgroundColor = colorTransparent;
  CFontDesc* font = kFontSystem;
  CColor fontColor = colorTransparent;
  double lineWidth = 0;
  CColor lineColor = colorTransparent;
  bool drawLines = false;
  AssignmentColumnDesc labelColumn;
  AssignmentColumnDesc nameColumn;
  int32_t rowCount = 0;
  int32_t firstSlot = 0;
  bool acceptsDragTypes = false;
  bool multiSelect = false;
  std::string internalDragPrefix;
  std::vector<std::string> acceptedPrefixes;
  CFontDesc* dragFont = kFontSystem;
  CColor dragTextColor = colorTransparent;
  int32_t dragImageFlags = 1;
  bool allowInternalMove = false;
  int32_t scrollbarWidth = 8;
  CColor scrollerColor = colorWhite;
  CColor scrollbarBackgroundColor = colorTransparent;
  CColor scrollbarFrameColor = colorTransparent;
  CColor dropRowColor = colorTransparent;
  AssignmentSource* source = nullptr;
  std::string sourceKey;
  AssignmentNameSource* nameSource = nullptr;
  CColor selectedRowColor = colorTransparent;
  CColor selectedTextColor = colorTransparent;
  CColor highlightColor = colorTransparent;
  CColor highlightTextColor = colorTransparent;
  bool showUnloadButton = true;
  CColor unloadButtonColor = colorTransparent;
  CFontDesc* unloadButtonFont = kFontSystem;
  bool unloadRemovesSelection = false;
  CControlListener* outerListener = nullptr;
  bool acceptFileDrops = false;
  std::string mapName;
  int32_t labelBase = 0;
  bool renameOnDoubleClick = true;
  bool forceCopyEffect = false;
  bool clickOutsideClearsSelection = false;
  bool keyboardNavigation = false;
};

class CZ01AssignmentMapContainer : public CViewContainer,
                                   public CControlListener,
                                   public AssignmentMap,
                                   public CZ01WaveEditorPoolListener {
 public:
  class CZ01AssignmentMap : public CScrollView {
   public:
    class CZ01AssignmentMapInnerView : public CView, public AssignmentMapListener {
     public:
      CZ01AssignmentMapInnerView(const CRect& size, const AssignmentMapDesc& desc,
                                 AssignmentMap* map);
      ~CZ01AssignmentMapInnerView() override;

      void draw(CDrawContext* context) override;
      CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
      CMouseEventResult onMouseMoved(CPoint& where, const int32_t& buttons) override;
      int32_t onKeyDown(KeyCode& key) override;
      CMessageResult notify(CBaseObject* sender, const char* message) override;
      void setZoom(double factor) override;
      bool isTypeOf(const char* name) const override;

      bool onDrop(CDragContainer* drag, const CPoint& where) override;
      void onDragEnter(CDragContainer* drag, const CPoint& where) override;
      void onDragLeave(CDragContainer* drag, const CPoint& where) override;
      void onDragMove(CDragContainer* drag, const CPoint& where) override;
      bool acceptsFileDrops() override { return desc.acceptFileDrops; }
      virtual bool acceptsDragType(const char* type);
      bool acceptsTextDrops() override { return true; }
      void onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                          int32_t effect) override;
      // Bit 1 of flags asks for a copy instead of a move.
      void onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t flags) override;

      void assignmentsChanged() override;

      void addCommandTarget(AssignmentCommandTarget* target);
      void getSelection(std::vector<int32_t>& out) const;
      void setSelection(const std::vector<int32_t>& rows);
      void clearSelection();
      void unloadAll();
      void highlightItem(const char* text);
      void setAssignment(int32_t slot, const char* name);

      // The name recorded for a slot number ("" when none).
      std::string nameOfSlot(int64_t slot) const;
      const std::map<int64_t, int64_t>& getAssignmentTable() const { return assignments; }
      int32_t getHighlightedRow() const { return highlightedRow; }
      int32_t getDropRow() const { return dropRow; }
      CTextEdit* getRenameEditor() const { return renameEditor; }
      // Row r's rectangle in the view's coordinates.
      CRect rowRect(int32_t row) const;
      // The row under a point in the view's coordinates, -1 outside the rows.
      int32_t rowAt(const CPoint& where) const;

     private:
      int64_t slotOf(int32_t row) const { return int64_t(desc.firstSlot) + row; }
      bool isSelected(int32_t row) const;
      void selectOnly(int32_t row);
      void shiftSelect(int32_t row);
      // Selects the rows from one to another (either way) and anchors at the second.
      void selectRange(int32_t from, int32_t to);
      void unloadRow(int32_t row);
      // Unassigns a slot through the source (when assigned) and erases both entries.
      void releaseSlot(int64_t slot);
      void openRenameEditor(int32_t row);
      void closeRenameEditor();
      // Keeps a closed editor until it has left its own focus loss.
      void retireEditor(CTextEdit* edit);
      void startRowDrag(int32_t row);
      void sendCommand(const std::string& command, int32_t slotOrRow, const std::string& item);
      void sendNotice(const std::string& notice);
      // Which kind of drag a container offers and whether this view takes it.
      void judgeDrag(CDragContainer* drag, bool entering);
      void dropTextAssigning(const std::string& text, int32_t row, bool copy);
      void dropTextAsCommand(const std::string& text, int32_t row, bool copy);
      // The last accepted prefix the text contains, "" when none.
      std::string matchedPrefix(const std::string& text) const;
      std::string originOf(const std::string& matched) const;
      void endDrop();

      AssignmentMapDesc desc;
      AssignmentColumnDesc labelColumn, nameColumn;
      AssignmentMap* map;
      std::deque<int32_t> selection;
      int32_t anchorRow = -1;
      int32_t anchorDirection = 1;
      int32_t dropRow = -1;
      int32_t highlightedRow = -1;
      int32_t dragSourceRow = -1;
      int32_t savedDropEffect = 0;
      bool dropEffectReplaced = false;
      bool dragAccepted = false;
      bool dragStarted = false;
      double unloadLeft = 0, unloadRight = -1;  // horizontal span of the last "X" drawn
      std::map<int64_t, int64_t> assignments;
      std::map<int64_t, std::string> names;
      std::vector<AssignmentCommandTarget*> targets;
      CTextEdit* renameEditor = nullptr;
      CTextEdit* retiredEditor = nullptr;
      std::vector<int32_t> collectedRows;
    };

    CZ01AssignmentMap(const AssignmentMapDesc& desc, AssignmentMap* map);
    void setZoom(double factor) override;
    bool isTypeOf(const char* name) const override;

    void addCommandTarget(AssignmentCommandTarget* target) { inner->addCommandTarget(target); }
    void getSelection(std::vector<int32_t>& out) const { inner->getSelection(out); }
    void setSelection(const std::vector<int32_t>& rows) { inner->setSelection(rows); }
    void clearSelection() { inner->clearSelection(); }
    void unloadAll() { inner->unloadAll(); }
    void highlightItem(const char* text) { inner->highlightItem(text); }
    void setAssignment(int32_t slot, const char* name) { inner->setAssignment(slot, name); }
    CZ01AssignmentMapInnerView* getInnerView() const { return inner; }

   private:
    AssignmentMapDesc desc;
    CZ01AssignmentMapInnerView* inner = nullptr;
  };
  using CZ01AssignmentMapInnerView = CZ01AssignmentMap::CZ01AssignmentMapInnerView;

  explicit CZ01AssignmentMapContainer(const AssignmentMapDesc& desc);

  void drawRect(CDrawContext* context, const CRect& updateRect) override;
  CMouseEventResult onMouseDown(CPoint& where, const int32_t& buttons) override;
  void setZoom(double factor) override;
  bool isTypeOf(const char* name) const override;
  void valueChanged(CControl* control) override;
  const std::string& getMapName() override { return desc.mapName; }
  void poolItemAssigned(int32_t slot, const char* name) override { setAssignment(slot, name); }

  // Binds a command control by name ("clearAll").
  void setCommandControl(const std::string& name, CControl* control);
  void addCommandTarget(AssignmentCommandTarget* target);
  void getSelection(std::vector<int32_t>& out) const { list->getSelection(out); }
  void setSelection(const std::vector<int32_t>& rows) { list->setSelection(rows); }
  void clearSelection() { list->clearSelection(); }
  void unloadAll() { list->unloadAll(); }
  void highlightItem(const char* text) { list->highlightItem(text); }
  void setAssignment(int32_t slot, const char* name) { list->setAssignment(slot, name); }

  CZ01AssignmentMap* getList() const { return list; }
  CZ01AssignmentMapInnerView* getInnerView() const { return list->getInnerView(); }

 private:
  AssignmentMapDesc desc;
  AssignmentColumnDesc labelColumn, nameColumn;
  CZ01AssignmentMap* list = nullptr;
  CControl* clearAllControl = nullptr;
  std::vector<AssignmentCommandTarget*> targets;
};

}  // namespace VSTGUI
