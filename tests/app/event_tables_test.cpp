// The static event tables of the program's controls, owner-drawn buttons, dialogs, editor
// panel, module editor frame and wave views, read back entry by entry (event type, first and
// last id, handler method) with the table each falls back to; the run-time class records of the controls and dialogs (found by
// name, base class, created by name or record only); and the program's own text-commit event
// type. The main window's table has a test of its own (main_menus_test.cpp).

#include <gtest/gtest.h>
#include <wx/listctrl.h>
#include <wx/treectrl.h>

#include <string>
#include <type_traits>
#include <vector>

#include "app/messages.h"
#include "app/splash_screen.h"
#include "dialogs/entry_dialogs.h"
#include "dialogs/group_config_dialog.h"
#include "dialogs/learn_dialogs.h"
#include "dialogs/locked_parameters_dialog.h"
#include "dialogs/parameter_properties_dialog.h"
#include "dialogs/polyphony_config_dialog.h"
#include "dialogs/pref_dialog.h"
#include "dialogs/presets_dialogs.h"
#include "dialogs/virtual_parameters_dialog.h"
#include "editors/bounds_panels.h"
#include "editors/gui_container_frame.h"
#include "editors/matrix_panels.h"
#include "editors/mixer_panel.h"
#include "editors/sequencer_rows_panels.h"
#include "editors/spectral_canvas.h"
#include "editors/step_sequencer_canvas.h"
#include "editors/step_sequencer_panel.h"
#include "editors/graph_settings_dialog.h"
#include "editors/table_canvas.h"
#include "editors/monitor_panels.h"
#include "editors/transport_panel.h"
#include "editors/variable_panels.h"
#include "editors/wave_panels.h"
#include "editors/midi_filter_panel.h"
#include "editors/midi_graph_panel.h"
#include "editors/midi_remapper_panel.h"
#include "editors/select_range_dialog.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "widgets/gui_generic.h"
#include "widgets/k_buttons.h"
#include "widgets/modal_dialog.h"
#include "widgets/parameter_widgets.h"
#include "widgets/static_text.h"
#include "widgets/curve_view.h"
#include "widgets/wave_view.h"

namespace korvane {
namespace {

// The protected static table of T (or of the nearest base declaring one).
template <class T>
struct EventTableOf : T {
  // Deriving from T is what gives access to its protected member through T::. The function takes
  // an address and nothing more, so no EventTableOf object is made and T's constructors do not
  // matter, but T must be a complete class that can be derived from. Ordinary name lookup picks
  // the table: if T declares none, the address of a base's table comes back, so two types can give
  // the same pointer. The checks below compare these pointers, not table contents.
  static const wxEventTable* table() { return &T::sm_eventTable; }
};

// One expected entry. The ET_ macros and the push_back calls fill it by position, so a field added
// or moved here has to be followed in all of them.
struct TableEntryRow {
  wxEventType type;
  int id;
  // The rows built in this file all hold -1 here, which equals wxID_ANY: the library's mark for an
  // entry that covers one id and not a range from id to lastId.
  int lastId;
  // The method after the library's handler cast. The cast brings paint, mouse, command and other
  // signatures to one pointer-to-member type, so a row can be compared with what the table's
  // functor returns.
  wxObjectEventFunction method;
  // Used in failure messages and in the sharing check at the end of expectTable. Within one table
  // the same method has to be spelled the same way: "OnScroll" in one row and "View::OnScroll" in
  // another would count as two handlers there.
  const char* handler;
};

// A table with what it should hold. ET_TABLE fills the first two fields, ET_BASE the third, and
// the rows follow in table order without the library's closing entry.
struct EventTableCase {
  const char* window;
  const wxEventTable* table;
  // The table that the search goes on to, which need not belong to the direct C++ parent: Choice
  // has wxChoice as its recorded base class further down, yet its table is expected to chain to
  // the one wxWindow uses.
  const wxEventTable* base;
  std::vector<TableEntryRow> entries;
};

// Takes the method as a bare qualified name, since the library's cast macro adds the &. The name
// is also turned into text: ET_MENU(4000, Choice::OnParameterMenu) ends as {wxEVT_MENU, 4000, -1,
// the cast method, "Choice::OnParameterMenu"}. Inside a template the text keeps the parameter's
// name, such as "View::OnPaint", so the window's name in the trace tells which class failed.
#define ET_ENTRY(type, id, handlerCast, fn) TableEntryRow{type, id, -1, handlerCast(fn), #fn}
// For events that the table accepts whatever the id of the window they come from.
#define ET_ANY(type, handlerCast, fn) ET_ENTRY(type, wxID_ANY, handlerCast, fn)
// Shares its handler cast with ET_BUTTON and ET_CHOICE, but the event type differs and is
// compared. A dialog that takes 5100 as a menu event does not match a row written with
// ET_BUTTON(5100, ...), even with the same method.
#define ET_MENU(id, fn) ET_ENTRY(wxEVT_MENU, id, wxCommandEventHandler, fn)
#define ET_BUTTON(id, fn) ET_ENTRY(wxEVT_BUTTON, id, wxCommandEventHandler, fn)
#define ET_SIZE(fn) ET_ANY(wxEVT_SIZE, wxSizeEventHandler, fn)
#define ET_CHOICE(id, fn) ET_ENTRY(wxEVT_CHOICE, id, wxCommandEventHandler, fn)
// Expands to two initialisers, the class name as text and its table, so a single use fills the
// first two fields of EventTableCase or of SharedTable. It can't stand where one expression is
// wanted.
#define ET_TABLE(cls) #cls, EventTableOf<cls>::table()
#define ET_BASE(cls) EventTableOf<cls>::table()

// The nine scroll entries of one scroll bar id, in the library's order.
std::vector<TableEntryRow> commandScroll(int id, wxObjectEventFunction method, const char* name) {
  // The method arrives already cast and the name as separate text, because a function has no
  // method token to turn into a string as ET_ENTRY does. The caller has to keep the two in step.
  std::vector<TableEntryRow> rows;
  // The nine types share one tag type, so the braced list can be deduced without naming its
  // element type. Their order counts, because expectTable compares entry by entry.
  for (wxEventType type :
       {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
        wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
        wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
    rows.push_back({type, id, -1, method, name});
  }
  return rows;
}

// The entries of the layered wave views: every event goes to the layers.
template <class View>
std::vector<TableEntryRow> layeredViewEntries() {
  // Eight rows come before the scroll rows, so in the finished list the scroll entries have the
  // indexes 8 to 16 and the leave-window entry is number 17, 18 rows in all. Both wave views use
  // this list; a handler added to one of them alone needs a list of its own.
  std::vector<TableEntryRow> rows = {
      ET_ANY(wxEVT_PAINT, wxPaintEventHandler, View::OnPaint),
      ET_ANY(wxEVT_LEFT_DOWN, wxMouseEventHandler, View::OnLeftDown),
      ET_ANY(wxEVT_LEFT_UP, wxMouseEventHandler, View::OnLeftUp),
      ET_ANY(wxEVT_KEY_DOWN, wxKeyEventHandler, View::OnKeyDown),
      ET_ANY(wxEVT_KEY_UP, wxKeyEventHandler, View::OnKeyUp),
      ET_ANY(wxEVT_MOTION, wxMouseEventHandler, View::OnMotion),
      ET_ANY(wxEVT_MOUSEWHEEL, wxMouseEventHandler, View::OnMouseWheel),
      ET_SIZE(View::OnSize),
  };
  // Appended here, between size and leave-window, because that is where the scroll macro stands in
  // the table. Moving the loop would shift every later row and fail the comparison.
  for (const TableEntryRow& r :
       commandScroll(1020, wxScrollEventHandler(View::OnScroll), "OnScroll"))
    rows.push_back(r);
  rows.push_back(ET_ANY(wxEVT_LEAVE_WINDOW, wxMouseEventHandler, View::OnLeaveWindow));
  return rows;
}

// The curve view: the wave views' entries with a double click, in its own order.
std::vector<TableEntryRow> curveViewEntries() {
  // Not built from layeredViewEntries, because the difference lies in the middle: the double click
  // is at index 6, between motion and wheel, and motion goes to OnMouseMove where the wave views
  // have OnMotion. With nine rows here, nine scroll rows and the leave-window row, the list has
  // 19.
  std::vector<TableEntryRow> rows = {
      ET_ANY(wxEVT_PAINT, wxPaintEventHandler, CurveView::OnPaint),
      ET_ANY(wxEVT_LEFT_DOWN, wxMouseEventHandler, CurveView::OnLeftDown),
      ET_ANY(wxEVT_LEFT_UP, wxMouseEventHandler, CurveView::OnLeftUp),
      ET_ANY(wxEVT_KEY_DOWN, wxKeyEventHandler, CurveView::OnKeyDown),
      ET_ANY(wxEVT_KEY_UP, wxKeyEventHandler, CurveView::OnKeyUp),
      ET_ANY(wxEVT_MOTION, wxMouseEventHandler, CurveView::OnMouseMove),
      ET_ANY(wxEVT_LEFT_DCLICK, wxMouseEventHandler, CurveView::OnLeftDClick),
      ET_ANY(wxEVT_MOUSEWHEEL, wxMouseEventHandler, CurveView::OnMouseWheel),
      ET_SIZE(CurveView::OnSize),
  };
  for (const TableEntryRow& r :
       commandScroll(1020, wxScrollEventHandler(CurveView::OnScroll), "OnScroll"))
    rows.push_back(r);
  // Comes after the scroll rows and closes the list, as in the wave views.
  rows.push_back(ET_ANY(wxEVT_LEAVE_WINDOW, wxMouseEventHandler, CurveView::OnLeaveWindow));
  return rows;
}

// The owner-drawn buttons: five mouse entries to one handler, then paint.
template <class Button>
std::vector<TableEntryRow> ownerDrawnButtonEntries() {
  // Motion and leave-window are absent, so a button class that starts to handle them needs its
  // rows here. Both KButton and KTransportButton are checked against this list, each with its own
  // methods put in for Button.
  return {
      ET_ANY(wxEVT_LEFT_DOWN, wxMouseEventHandler, Button::OnMouse),
      ET_ANY(wxEVT_LEFT_UP, wxMouseEventHandler, Button::OnMouse),
      ET_ANY(wxEVT_RIGHT_DOWN, wxMouseEventHandler, Button::OnMouse),
      ET_ANY(wxEVT_RIGHT_UP, wxMouseEventHandler, Button::OnMouse),
      ET_ANY(wxEVT_LEFT_DCLICK, wxMouseEventHandler, Button::OnMouse),
      ET_ANY(wxEVT_PAINT, wxPaintEventHandler, Button::OnPaint),
  };
}

// Builds the list on each call and not as a global. The library and the program number their event
// types during static initialisation, so a global list in this file could copy a type before it
// has its number. Called from a test body, the function reads finished values.
std::vector<EventTableCase> controlAndDialogTables() {
  // Rows stand in the order of the table, which is not the order of the ids:
  // VirtualParametersDialog has 10002, 10005, 10006, 10007 and then 10003. The same id can also
  // have different rows by type, as 10000 does there for select, deselect, activate and key down.
  // SelectedDoubleEntryDialog repeats 5100 although its base table has it too; the derived table
  // is searched first, so its own OnOK is the one found.
  return {
      {ET_TABLE(Choice),
       ET_BASE(wxWindow),
       {ET_ANY(wxEVT_CONTEXT_MENU, wxContextMenuEventHandler, Choice::OnContextMenu),
        ET_MENU(4000, Choice::OnParameterMenu), ET_MENU(4001, Choice::OnParameterMenu),
        ET_MENU(4002, Choice::OnParameterMenu), ET_MENU(4003, Choice::OnParameterMenu),
        ET_ANY(wxEVT_MOUSEWHEEL, wxMouseEventHandler, Choice::OnMouseWheel)}},
      {ET_TABLE(CheckBox),
       ET_BASE(wxWindow),
       {ET_ANY(wxEVT_CONTEXT_MENU, wxContextMenuEventHandler, CheckBox::OnContextMenu),
        ET_MENU(4000, CheckBox::OnParameterMenu), ET_MENU(4001, CheckBox::OnParameterMenu),
        ET_MENU(4002, CheckBox::OnParameterMenu), ET_MENU(4003, CheckBox::OnParameterMenu)}},
      {ET_TABLE(ModalDialog),
       ET_BASE(wxDialog),
       {ET_ANY(wxEVT_CHAR_HOOK, wxCharEventHandler, ModalDialog::OnCharHook)}},
      {ET_TABLE(MultipleTextEntryDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5100, MultipleTextEntryDialog::OnOK)}},
      {ET_TABLE(TextEntryDialog), ET_BASE(ModalDialog), {ET_BUTTON(5100, TextEntryDialog::OnOK)}},
      {ET_TABLE(Slider),
       ET_BASE(wxWindow),
       {ET_ANY(wxEVT_CONTEXT_MENU, wxContextMenuEventHandler, Slider::OnContextMenu),
        ET_MENU(4000, Slider::OnParameterMenu), ET_MENU(4001, Slider::OnParameterMenu),
        ET_MENU(4002, Slider::OnParameterMenu), ET_MENU(4003, Slider::OnParameterMenu),
        ET_MENU(4004, Slider::OnParameterMenu)}},
      {ET_TABLE(TextBox),
       ET_BASE(wxTextCtrl),
       {ET_ANY(wxEVT_KILL_FOCUS, wxFocusEventHandler, TextBox::OnKillFocus)}},
      {ET_TABLE(AboutDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, AboutDialog::OnOK), ET_SIZE(AboutDialog::OnSize)}},
      {ET_TABLE(CCTypeChoiceDialog), ET_BASE(ModalDialog), {ET_BUTTON(5100, CCTypeChoiceDialog::OnOK)}},
      {ET_TABLE(SelectedDoubleEntryDialog),
       ET_BASE(TextEntryDialog),
       {ET_BUTTON(5100, SelectedDoubleEntryDialog::OnOK)}},
      {ET_TABLE(SelectedIntegerEntryDialog),
       ET_BASE(TextEntryDialog),
       {ET_BUTTON(5100, SelectedIntegerEntryDialog::OnOK)}},
      {ET_TABLE(SingleCCChoiceDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5100, SingleCCChoiceDialog::OnOK),
        ET_ENTRY(wxEVT_LISTBOX_DCLICK, 6666, wxCommandEventHandler,
              SingleCCChoiceDialog::OnDoubleClick)}},
      {ET_TABLE(SingleCCSourceChoiceDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5100, SingleCCSourceChoiceDialog::OnOK),
        ET_ENTRY(wxEVT_LISTBOX_DCLICK, 6666, wxCommandEventHandler,
              SingleCCSourceChoiceDialog::OnDoubleClick),
        ET_ENTRY(wxEVT_LISTBOX, 6666, wxCommandEventHandler,
              SingleCCSourceChoiceDialog::OnListSelect)}},
      {ET_TABLE(SingleChoiceDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5100, SingleChoiceDialog::OnOK),
        ET_ENTRY(wxEVT_LISTBOX_DCLICK, 6666, wxCommandEventHandler,
              SingleChoiceDialog::OnDoubleClick)}},
      {ET_TABLE(GroupConfigDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, GroupConfigDialog::OnOK), ET_SIZE(GroupConfigDialog::OnSize),
        ET_ANY(wxEVT_ACTIVATE, wxActivateEventHandler, GroupConfigDialog::OnActivate)}},
      {ET_TABLE(LearnDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5101, LearnDialog::OnCancel),
        ET_ANY(wxEVT_IDLE, wxIdleEventHandler, LearnDialog::OnIdle),
        ET_ANY(wxEVT_CLOSE_WINDOW, wxCloseEventHandler, LearnDialog::OnClose),
        ET_ENTRY(wxEVT_CHOICE, 30000, wxCommandEventHandler, LearnDialog::OnCCType)}},
      {ET_TABLE(PolyphonyConfigDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, PolyphonyConfigDialog::OnOK), ET_SIZE(PolyphonyConfigDialog::OnSize),
        ET_ANY(wxEVT_ACTIVATE, wxActivateEventHandler, PolyphonyConfigDialog::OnActivate)}},
      {ET_TABLE(PrefDialog), ET_BASE(ModalDialog), {ET_MENU(5100, PrefDialog::OnOK), ET_SIZE(PrefDialog::OnSize)}},
      {ET_TABLE(VirtualParametersDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, VirtualParametersDialog::OnOK), ET_MENU(5101, VirtualParametersDialog::OnCancel),
        ET_MENU(10002, VirtualParametersDialog::OnAdd), ET_MENU(10005, VirtualParametersDialog::OnRemove),
        ET_MENU(10006, VirtualParametersDialog::OnRename),
        ET_MENU(10007, VirtualParametersDialog::OnControlKind),
        ET_MENU(10003, VirtualParametersDialog::OnUp), ET_MENU(10004, VirtualParametersDialog::OnDown),
        ET_ENTRY(wxEVT_LIST_ITEM_SELECTED, 10000, wxListEventHandler,
              VirtualParametersDialog::OnItemSelected),
        ET_ENTRY(wxEVT_LIST_ITEM_DESELECTED, 10000, wxListEventHandler,
              VirtualParametersDialog::OnItemDeselected),
        ET_ENTRY(wxEVT_TREE_SEL_CHANGED, 10001, wxTreeEventHandler,
              VirtualParametersDialog::OnTreeSelChanged),
        ET_ENTRY(wxEVT_LIST_ITEM_ACTIVATED, 10000, wxListEventHandler,
              VirtualParametersDialog::OnItemActivated),
        ET_ENTRY(wxEVT_TREE_ITEM_ACTIVATED, 10001, wxTreeEventHandler,
              VirtualParametersDialog::OnTreeActivated),
        ET_ENTRY(wxEVT_TREE_KEY_DOWN, 10001, wxTreeEventHandler,
              VirtualParametersDialog::OnTreeKeyDown),
        ET_ENTRY(wxEVT_LIST_KEY_DOWN, 10000, wxListEventHandler,
              VirtualParametersDialog::OnListKeyDown),
        ET_ENTRY(wxEVT_TREE_ITEM_EXPANDING, 10001, wxTreeEventHandler,
              VirtualParametersDialog::OnTreeExpanding),
        ET_SIZE(VirtualParametersDialog::OnSize)}},
      {ET_TABLE(WaitDialog),
       ET_BASE(ModalDialog),
       {ET_BUTTON(5101, WaitDialog::onCancel), ET_ANY(wxEVT_IDLE, wxIdleEventHandler, WaitDialog::onIdle),
        ET_ANY(wxEVT_CLOSE_WINDOW, wxCloseEventHandler, WaitDialog::onClose)}},
      {ET_TABLE(KButton), ET_BASE(wxWindow), ownerDrawnButtonEntries<KButton>()},
      {ET_TABLE(KTransportButton), ET_BASE(wxWindow), ownerDrawnButtonEntries<KTransportButton>()},
      {ET_TABLE(wxwxProgressDialog),
       ET_BASE(wxDialog),
       {ET_BUTTON(5101, wxwxProgressDialog::OnCancel), ET_BUTTON(32000, wxwxProgressDialog::OnSkip),
        ET_ANY(wxEVT_CLOSE_WINDOW, wxCloseEventHandler, wxwxProgressDialog::OnClose)}},
      {ET_TABLE(SplashScreen),
       ET_BASE(wxFrame),
       {ET_ANY(wxEVT_CLOSE_WINDOW, wxCloseEventHandler, SplashScreen::OnClose)}},
      {ET_TABLE(SelectRangeDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, SelectRangeDialog::OnOK), ET_MENU(5101, SelectRangeDialog::OnCancel)}},
      {ET_TABLE(GraphGUIParamsDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, GraphGUIParamsDialog::OnOK), ET_MENU(5101, GraphGUIParamsDialog::OnCancel)}},
  };
}

// The dialogs a module's editor frame opens: locks, parameter properties and presets.
std::vector<EventTableCase> moduleDialogTables() {
  // The same ids recur with other meanings from dialog to dialog: 10003 is OnAddAll in
  // LockedParametersDialog but OnUp in VirtualParametersDialog, and 10001 is a tree in the first
  // and a menu command in the two preset dialogs. Rows can't be copied between cases by id alone.
  return {
      {ET_TABLE(LockedParametersDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, LockedParametersDialog::OnOK), ET_MENU(5101, LockedParametersDialog::OnCancel),
        ET_MENU(10002, LockedParametersDialog::OnAdd), ET_MENU(10003, LockedParametersDialog::OnAddAll),
        ET_MENU(10004, LockedParametersDialog::OnRemove),
        ET_MENU(10005, LockedParametersDialog::OnRemoveAll),
        ET_ENTRY(wxEVT_LIST_ITEM_SELECTED, 10000, wxListEventHandler, LockedParametersDialog::OnItemSelected),
        ET_ENTRY(wxEVT_LIST_ITEM_DESELECTED, 10000, wxListEventHandler, LockedParametersDialog::OnItemDeselected),
        ET_ENTRY(wxEVT_TREE_SEL_CHANGED, 10001, wxTreeEventHandler, LockedParametersDialog::OnTreeSelChanged),
        ET_ENTRY(wxEVT_LIST_ITEM_ACTIVATED, 10000, wxListEventHandler, LockedParametersDialog::OnItemActivated),
        ET_ENTRY(wxEVT_TREE_ITEM_EXPANDING, 10001, wxTreeEventHandler, LockedParametersDialog::OnTreeExpanding),
        ET_ENTRY(wxEVT_TREE_ITEM_ACTIVATED, 10001, wxTreeEventHandler, LockedParametersDialog::OnTreeActivated)}},
      {ET_TABLE(ParameterPropertiesDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, ParameterPropertiesDialog::OnOK),
        ET_MENU(5101, ParameterPropertiesDialog::OnCancel),
        ET_MENU(1002, ParameterPropertiesDialog::OnApply),
        ET_MENU(1003, ParameterPropertiesDialog::OnReset),
        ET_MENU(1004, ParameterPropertiesDialog::OnApplyToAllPresets),
        ET_MENU(1005, ParameterPropertiesDialog::OnResetAllPresets),
        ET_ENTRY(wxEVT_LIST_ITEM_SELECTED, 1001, wxListEventHandler, ParameterPropertiesDialog::OnItemSelected),
        ET_ENTRY(wxEVT_LIST_ITEM_DESELECTED, 1001, wxListEventHandler, ParameterPropertiesDialog::OnItemDeselected)}},
      {ET_TABLE(DeletePresetsDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, DeletePresetsDialog::OnOK), ET_MENU(5101, DeletePresetsDialog::OnCancel),
        ET_MENU(10001, DeletePresetsDialog::OnDelete)}},
      {ET_TABLE(PresetsDialog),
       ET_BASE(ModalDialog),
       {ET_MENU(5100, PresetsDialog::OnOK), ET_MENU(5101, PresetsDialog::OnCancel),
        ET_ENTRY(wxEVT_LIST_BEGIN_DRAG, 10000, wxListEventHandler, PresetsDialog::OnBeginDrag),
        ET_MENU(10001, PresetsDialog::OnToggleReadOnly)}},
  };
}

// EVT_MOUSE_EVENTS: every mouse event type to one handler, in the library's order.
std::vector<TableEntryRow> mouseEventsEntries(wxObjectEventFunction method, const char* name) {
  // Serves the canvases below, whose handlers have different names, OnMouse and OnMouseEvent. That
  // is why both the cast method and its text are parameters.
  std::vector<TableEntryRow> rows;
  // Twenty types: three for each of five buttons, then motion, leave, enter, wheel and magnify.
  // They mirror what the library's macro expands to, so a toolkit whose macro holds another set or
  // order fails the count or the type check in expectTable, even with the canvases unchanged.
  for (wxEventType type :
       {wxEVT_LEFT_DOWN, wxEVT_LEFT_UP, wxEVT_LEFT_DCLICK, wxEVT_MIDDLE_DOWN, wxEVT_MIDDLE_UP,
        wxEVT_MIDDLE_DCLICK, wxEVT_RIGHT_DOWN, wxEVT_RIGHT_UP, wxEVT_RIGHT_DCLICK,
        wxEVT_AUX1_DOWN, wxEVT_AUX1_UP, wxEVT_AUX1_DCLICK, wxEVT_AUX2_DOWN, wxEVT_AUX2_UP,
        wxEVT_AUX2_DCLICK, wxEVT_MOTION, wxEVT_LEAVE_WINDOW, wxEVT_ENTER_WINDOW, wxEVT_MOUSEWHEEL,
        wxEVT_MAGNIFY})
    rows.push_back(TableEntryRow{type, wxID_ANY, -1, method, name});
  return rows;
}

// The spectral curve canvases: paint, size, then EVT_MOUSE_EVENTS.
template <class Canvas>
std::vector<TableEntryRow> spectralCanvasEntries() {
  // With the size entry in front of the mouse entries, a spectral canvas has 22 rows, against 21
  // for those listed by canvasEntries.
  std::vector<TableEntryRow> rows = {ET_ANY(wxEVT_PAINT, wxPaintEventHandler, Canvas::OnPaint),
                                     ET_SIZE(Canvas::OnSize)};
  for (const TableEntryRow& r :
       mouseEventsEntries(wxMouseEventHandler(Canvas::OnMouseEvent), "OnMouseEvent"))
    rows.push_back(r);
  return rows;
}

// A canvas: paint, then EVT_MOUSE_EVENTS.
template <class Canvas>
std::vector<TableEntryRow> canvasEntries() {
  // No size row: a canvas that gains a size handler no longer fits this list and has to move to
  // one that includes it.
  std::vector<TableEntryRow> rows = {ET_ANY(wxEVT_PAINT, wxPaintEventHandler, Canvas::OnPaint)};
  for (const TableEntryRow& r : mouseEventsEntries(wxMouseEventHandler(Canvas::OnMouse), "OnMouse"))
    rows.push_back(r);
  return rows;
}

// Kept apart from the dialog lists so that a failure shows by the test's name which group it
// belongs to. Like them, it has to be called after static initialisation.
std::vector<EventTableCase> editorAndViewTables() {
  // Most panels have a size entry and nothing more, so their case is a single row.
  // GUIContainerFrame is the long one: 16 rows go to OnCommand and four to OnModeCommand, with
  // 204, 212 and 215 as choice events among the menu events. Its ids are out of numerical order on
  // purpose of the comparison, which follows the table.
  return {
      {ET_TABLE(GUIGeneric), ET_BASE(wxPanel), {ET_SIZE(GUIGeneric::OnSize)}},
      {ET_TABLE(GUIContainerFrame),
       ET_BASE(wxFrame),
       {ET_CHOICE(204, GUIContainerFrame::OnCommand),
        ET_MENU(205, GUIContainerFrame::OnCommand), ET_MENU(206, GUIContainerFrame::OnCommand),
        ET_MENU(217, GUIContainerFrame::OnCommand), ET_MENU(218, GUIContainerFrame::OnCommand),
        ET_MENU(207, GUIContainerFrame::OnCommand), ET_MENU(216, GUIContainerFrame::OnCommand),
        ET_MENU(220, GUIContainerFrame::OnCommand), ET_MENU(209, GUIContainerFrame::OnCommand),
        ET_MENU(210, GUIContainerFrame::OnCommand), ET_MENU(202, GUIContainerFrame::OnCommand),
        ET_MENU(201, GUIContainerFrame::OnCommand), ET_MENU(200, GUIContainerFrame::OnCommand),
        ET_MENU(203, GUIContainerFrame::OnCommand), ET_MENU(219, GUIContainerFrame::OnCommand),
        ET_MENU(208, GUIContainerFrame::OnCommand),
        ET_MENU(211, GUIContainerFrame::OnModeCommand),
        ET_MENU(213, GUIContainerFrame::OnModeCommand),
        ET_CHOICE(212, GUIContainerFrame::OnModeCommand),
        ET_CHOICE(215, GUIContainerFrame::OnModeCommand)}},
      {ET_TABLE(WaveView), ET_BASE(wxWindow), layeredViewEntries<WaveView>()},
      {ET_TABLE(WaveViewContained), ET_BASE(wxPanel), layeredViewEntries<WaveViewContained>()},
      {ET_TABLE(AudioFileStreamerGUI), ET_BASE(wxPanel), {ET_SIZE(AudioFileStreamerGUI::OnSize)}},
      {ET_TABLE(WaveViewFrame),
       ET_BASE(wxFrame),
       {ET_ANY(wxEVT_SET_FOCUS, wxFocusEventHandler, WaveViewFrame::OnSetFocus)}},
      {ET_TABLE(CurveView), ET_BASE(wxWindow), curveViewEntries()},
      {ET_TABLE(CurveViewFrame),
       ET_BASE(wxFrame),
       {ET_ANY(wxEVT_KEY_DOWN, wxKeyEventHandler, CurveViewFrame::OnKeyDown),
        ET_ANY(wxEVT_KEY_UP, wxKeyEventHandler, CurveViewFrame::OnKeyUp)}},
      {ET_TABLE(MixerGUI), ET_BASE(wxPanel), {ET_SIZE(MixerGUI::OnSize)}},
      {ET_TABLE(MatrixMixerGUI), ET_BASE(wxPanel), {ET_SIZE(MatrixMixerGUI::OnSize)}},
      {ET_TABLE(MatrixGUI2), ET_BASE(wxPanel), {ET_SIZE(MatrixGUI2::OnSize)}},
      {ET_TABLE(MatrixSequencerGUI), ET_BASE(wxPanel), {ET_SIZE(MatrixSequencerGUI::OnSize)}},
      {ET_TABLE(LFSRGUI), ET_BASE(wxPanel), {ET_SIZE(LFSRGUI::OnSize)}},
      {ET_TABLE(GateTriggerSeqGUI), ET_BASE(wxPanel), {ET_SIZE(GateTriggerSeqGUI::OnSize)}},
      {ET_TABLE(ClipGUI), ET_BASE(wxPanel), {ET_SIZE(ClipGUI::OnSize)}},
      {ET_TABLE(CounterGUI), ET_BASE(wxPanel), {ET_SIZE(CounterGUI::OnSize)}},
      {ET_TABLE(CommentGUI), ET_BASE(wxPanel), {ET_SIZE(CommentGUI::OnSize)}},
      {ET_TABLE(MIDIMonitorGUI), ET_BASE(wxPanel), {ET_SIZE(MIDIMonitorGUI::OnSize)}},
      {ET_TABLE(ParameterModulatorGUI), ET_BASE(wxPanel), {ET_SIZE(ParameterModulatorGUI::OnSize)}},
      {ET_TABLE(SyncTransportGUI), ET_BASE(wxPanel), {ET_SIZE(SyncTransportGUI::OnSize)}},
      {ET_TABLE(VariableGUI), ET_BASE(wxPanel), {ET_SIZE(VariableGUI::OnSize)}},
      {ET_TABLE(VariablesMultiCanvas), ET_BASE(wxScrolledWindow),
       canvasEntries<VariablesMultiCanvas>()},
      {ET_TABLE(XYCanvas), ET_BASE(wxPanel), canvasEntries<XYCanvas>()},
      {ET_TABLE(GraphCanvas), ET_BASE(wxScrolledWindow), spectralCanvasEntries<GraphCanvas>()},
      {ET_TABLE(DisplayGraphCanvas), ET_BASE(wxScrolledWindow),
       spectralCanvasEntries<DisplayGraphCanvas>()},
      {ET_TABLE(EditorGraphCanvas), ET_BASE(wxScrolledWindow),
       spectralCanvasEntries<EditorGraphCanvas>()},
      {ET_TABLE(BaseGraphCanvas), ET_BASE(wxScrolledWindow), canvasEntries<BaseGraphCanvas>()},
      {ET_TABLE(BaseGraphCanvas2), ET_BASE(wxScrolledWindow), canvasEntries<BaseGraphCanvas2>()},
      {ET_TABLE(MIDIFilterGUI), ET_BASE(wxPanel), {ET_SIZE(MIDIFilterGUI::OnSize)}},
      {ET_TABLE(MIDIGraphGUI), ET_BASE(wxPanel), {ET_SIZE(MIDIGraphGUI::OnSize)}},
      {ET_TABLE(MIDIRemapperGUI), ET_BASE(wxPanel), {ET_SIZE(MIDIRemapperGUI::OnSize)}},
      {ET_TABLE(PlayListGridFrame),
       ET_BASE(wxFrame),
       {ET_ENTRY(wxEVT_TIMER, 2002, wxTimerEventHandler, PlayListGridFrame::OnTimer),
        ET_ENTRY(wxEVT_TEXT_ENTER, 2003, wxCommandEventHandler, PlayListGridFrame::OnCommand),
        ET_ENTRY(wxEVT_TEXT_ENTER, 2004, wxCommandEventHandler, PlayListGridFrame::OnCommand),
        ET_ENTRY(wxEVT_TEXT_ENTER, 2005, wxCommandEventHandler, PlayListGridFrame::OnCommand),
        ET_BUTTON(2007, PlayListGridFrame::OnCommand), ET_BUTTON(2009, PlayListGridFrame::OnCommand),
        ET_BUTTON(2010, PlayListGridFrame::OnCommand)}},
      {ET_TABLE(SequencerCanvas),
       ET_BASE(wxScrolledWindow),
       {ET_ANY(wxEVT_PAINT, wxPaintEventHandler, SequencerCanvas::OnPaint),
        ET_SIZE(SequencerCanvas::OnSize),
        ET_ANY(wxEVT_MOTION, wxMouseEventHandler, SequencerCanvas::OnMotion),
        ET_ANY(wxEVT_LEFT_DOWN, wxMouseEventHandler, SequencerCanvas::OnLeftDown),
        ET_ANY(wxEVT_LEFT_UP, wxMouseEventHandler, SequencerCanvas::OnLeftUp),
        ET_ANY(wxEVT_RIGHT_DOWN, wxMouseEventHandler, SequencerCanvas::OnRightDown),
        ET_ANY(wxEVT_RIGHT_UP, wxMouseEventHandler, SequencerCanvas::OnRightUp),
        ET_ANY(wxEVT_MIDDLE_DOWN, wxMouseEventHandler, SequencerCanvas::OnMiddleDown),
        ET_ANY(wxEVT_MIDDLE_UP, wxMouseEventHandler, SequencerCanvas::OnMiddleUp),
        ET_ANY(wxEVT_ERASE_BACKGROUND, wxEraseEventHandler, SequencerCanvas::OnEraseBackground)}},
  };
}

// Compares one static table with its expected rows without creating a window. It runs in two
// passes: the first checks the entries one by one, the second checks that handlers are shared
// between entries just as the row names say.
void expectTable(const EventTableCase& c) {
  SCOPED_TRACE(c.window);
  // Pointer identity, so an equal copy of the base's table would not do. The expectation isn't
  // fatal: a wrong base is reported and the entries are still compared.
  EXPECT_EQ(c.table->baseTable, c.base) << "base table";
  // A plain pointer to the first entry; the table stores no length.
  const wxEventTableEntry* entries = c.table->entries;
  // The library closes a table with an entry whose functor is null. The loop stops there, so n
  // counts the real entries and leaves that one out, as the expected rows do.
  size_t n = 0;
  while (entries[n].m_fn != nullptr) ++n;
  // Has to be fatal, because both loops below index the rows with n: 19 entries against 18 rows
  // would read past the vector. It returns from this function and not from the test, so the caller
  // goes on with the next table.
  ASSERT_EQ(n, c.entries.size());
  // A missing or extra entry is stopped by the count above, so what fails here is a changed or
  // swapped entry. Two swapped rows are reported at both of their indexes.
  for (size_t i = 0; i < n; ++i) {
    const TableEntryRow& want = c.entries[i];
    // Lives for one turn of the loop, so messages from the checks below carry the index, handler
    // and id of their own entry alone.
    SCOPED_TRACE("entry " + std::to_string(i) + " " + want.handler + " id " +
                 std::to_string(want.id));
    // The library's entry holds a reference to the event type's variable, not a copy, so this
    // reads the number the type has at the time of the test.
    EXPECT_EQ(entries[i].m_eventType, want.type);
    EXPECT_EQ(entries[i].m_id, want.id);
    EXPECT_EQ(entries[i].m_lastId, want.lastId);
    // Both sides have been through the same kind of cast, so equal pointers mean the same method
    // of the same class.
    EXPECT_TRUE(entries[i].m_fn->GetEvtMethod() == want.method);
    // Handlers are the window's own methods: no other handler object, no user data.
    EXPECT_EQ(entries[i].m_fn->GetEvtHandler(), nullptr);
    // Entries made by the library's table macros carry no user data.
    EXPECT_EQ(entries[i].m_callbackUserData, nullptr);
  }
  // Entries share a handler exactly where the rows name the same one.
  for (size_t i = 0; i < n; ++i) {
    // Starts at i + 1, so each pair is looked at once and no entry is compared with itself. For
    // KButton's six entries that makes 15 pairs: the ten among its five mouse entries must share a
    // method, and the five with the paint entry must not.
    for (size_t j = i + 1; j < n; ++j) {
      // One side is made a std::string so that the text is compared. Two char pointers would
      // compare addresses, and equal literals need not share one.
      const bool same = std::string(c.entries[i].handler) == c.entries[j].handler;
      // Adds what the first pass can't show. If two different methods compared equal, a wrong
      // handler could pass there unnoticed; here the pair fails, because its names differ. It also
      // catches a name passed by hand that does not fit its method.
      EXPECT_EQ(entries[i].m_fn->GetEvtMethod() == entries[j].m_fn->GetEvtMethod(), same)
          << c.entries[i].handler << " / " << c.entries[j].handler;
    }
  }
}

TEST(EventTablesTest, ControlAndDialogTablesHoldTheirEntriesInOrder) {
  // The vector returned by the call lives until the loop ends, so the references to its cases stay
  // valid. No display is needed, since static data is all that is read.
  for (const EventTableCase& c : controlAndDialogTables()) expectTable(c);
  for (const EventTableCase& c : moduleDialogTables()) expectTable(c);
}

TEST(EventTablesTest, EditorPanelAndWaveViewTablesHoldTheirEntriesInOrder) {
  // A table that stops at its count check does not keep the later ones from being compared.
  for (const EventTableCase& c : editorAndViewTables()) expectTable(c);
}

// Proves that these classes add no table: EventTableOf<KToggleButton>::table() then finds the
// member of KButton, and the two addresses are equal. Once such a class declares a table, even an
// empty one, its address differs and it belongs in the lists above with its rows.
TEST(EventTablesTest, KindsWithoutATableOfTheirOwnUseTheirBaseTable) {
  struct SharedTable {
    const char* window;
    const wxEventTable* table;
    const wxEventTable* owner;
  };
  // Each line gives three values from two macros: ET_TABLE supplies the name and the table,
  // ET_BASE the owner's table.
  const SharedTable cases[] = {
      {ET_TABLE(CachedChoice), ET_BASE(Choice)},
      {ET_TABLE(KToggleButton), ET_BASE(KButton)},
      {ET_TABLE(KPullUpButton), ET_BASE(KButton)},
      {ET_TABLE(RenameDialog), ET_BASE(TextEntryDialog)},
      {ET_TABLE(SelectedTextEntryDialog), ET_BASE(TextEntryDialog)},
  };
  for (const SharedTable& c : cases) EXPECT_EQ(c.table, c.owner) << c.window;
}

// Looks at the library's run-time class registry, which is separate from the event tables. The
// records are static data, so the lookups work without a display; making an instance does not.
TEST(EventTablesTest, ClassRecordsNameTheirBaseAndWhetherTheyAreMadeByName) {
  struct ClassRecordRow {
    const char* name;
    const char* base;
    // True for a class whose record holds a constructor function, which is what IsDynamic reports
    // and wxCreateDynamicObject calls.
    bool createdByName;
  };
  const ClassRecordRow records[] = {
      {"Choice", "wxChoice", true},
      {"CachedChoice", "Choice", true},
      {"CheckBox", "wxCheckBox", true},
      {"ModalDialog", "wxDialog", true},
      {"MultipleTextEntryDialog", "ModalDialog", false},
      {"TextEntryDialog", "ModalDialog", false},
      {"Slider", "wxSlider", true},
      {"StaticText", "wxStaticText", true},
      {"TextBox", "wxTextCtrl", true},
      {"wxwxProgressDialog", "wxDialog", false},
  };
  // Starts or finds the private X server. Without one the loop still checks the records and leaves
  // out just the creation of controls.
  const bool display = toolkit_test::XvfbSession::get() != nullptr;
  for (const ClassRecordRow& r : records) {
    SCOPED_TRACE(r.name);
    // Finds the record by its text name, so a class renamed in code but not here gives null, and
    // the fatal check below ends the test before info is used.
    const wxClassInfo* info = wxClassInfo::FindClass(r.name);
    ASSERT_NE(info, nullptr);
    // The record's names are in the library's own character type; wxString makes them comparable
    // with the plain literals of the table.
    EXPECT_EQ(wxString(info->GetClassName()), r.name);
    EXPECT_EQ(wxString(info->GetBaseClassName1()), r.base);
    // The library allows a second base in a record. These classes are all registered with one.
    EXPECT_EQ(info->GetBaseClassName2(), nullptr);
    EXPECT_EQ(info->IsDynamic(), r.createdByName);
    if (!r.createdByName) {
      // With no constructor function in the record, the library returns null and makes nothing, so
      // this branch needs no display.
      EXPECT_EQ(wxCreateDynamicObject(r.name), nullptr);
    } else if (display) {
      // A default-constructed instance of the class itself.
      wxObject* made = wxCreateDynamicObject(r.name);
      // Fatal, because the next line calls through the pointer.
      ASSERT_NE(made, nullptr);
      // Comparing the record itself and not just its name shows that the object made is exactly
      // this class: one that came out as its base would return the base's record.
      EXPECT_EQ(made->GetClassInfo(), info);
      // Never created on the screen: the native controls' destructors report the missing
      // widget and do nothing else.
      const wxAssertHandler_t handler = wxSetAssertHandler(nullptr);
      // The object belongs to the test, as wxCreateDynamicObject hands over a plain new object
      // with no parent to destroy it.
      delete made;
      // Puts the former handler back at once, so that the silence covers the delete alone and
      // later asserts are reported again.
      wxSetAssertHandler(handler);
    }
  }
  // Stands after the loop so that the records have been checked by the time the test reports that
  // the display is missing.
  if (!display) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
}

TEST(EventTablesTest, TextBoxCommitIsAnEventTypeOfItsOwn) {
  // Checked when compiling: the tag's event class decides which handler signature can be bound to
  // the type. The constant is declared const, hence remove_cv before the comparison.
  static_assert(std::is_same_v<std::remove_cv_t<decltype(wxEVT_TEXTBOX_COMMIT)>,
                               wxEventTypeTag<wxCommandEvent>>);
  // Converts the tag to its plain number, so the comparisons below are between integers.
  const wxEventType commit = wxEVT_TEXTBOX_COMMIT;
  // A type that was still unset or null could not be told from no event at all.
  EXPECT_NE(commit, wxEVT_NULL);
  // The element type has to be written out here, unlike in the lists above: wxEVT_KILL_FOCUS is
  // tagged for focus events and the others for command events, so the braces alone have no common
  // type to deduce.
  for (wxEventType library : std::initializer_list<wxEventType>{wxEVT_TEXT, wxEVT_TEXT_ENTER,
                                                                 wxEVT_KILL_FOCUS, wxEVT_MENU})
    EXPECT_NE(commit, library);
  // Taken from the library's counter during static initialisation: later types come after it.
  EXPECT_GT(wxNewEventType(), commit);
}

}  // namespace
}  // namespace korvane

#undef ET_ENTRY
#undef ET_CHOICE
#undef ET_ANY
#undef ET_MENU
#undef ET_BUTTON
#undef ET_SIZE
#undef ET_TABLE
#undef ET_BASE
