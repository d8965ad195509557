/*
 * Draws a scrollable table of slots and turns clicks, keys, drags, drops and renames into changes
 * of two slot-keyed tables, one of values and one of names. The panel paints the column titles and
 * forwards its calls through the scroll view to the inner view, which holds the state. With an
 * assignment source, changes go to the source and are mirrored in the tables; without one, most of
 * them go out to the command targets. A text or file drop takes effect after an enter or move has
 * judged the drag acceptable, since the drop handlers test that stored verdict. Positions are
 * turned into rows by rowAt() and rows into slots by slotOf().
 */
#include "containers/cz01_assignment_map.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "containers/row_selection.h"
#include "toolkit/drag_drop.h"
#include "toolkit/draw_context.h"
#include "toolkit/frame.h"
#include "toolkit/num_edit.h"
#include "toolkit/number_format.h"
#include "toolkit/text_edit.h"

namespace VSTGUI {

namespace {

using MapInnerView = CZ01AssignmentMapContainer::CZ01AssignmentMapInnerView;

constexpr size_t kAssignmentTextCapacity = 128;
constexpr size_t kAssignmentRenameCapacity = 256;
// Width of the "X" area before zooming; draw() multiplies it by the zoom.
constexpr double kAssignmentUnloadWidth = 20;

// The tokens of a dropped text after the first one (empty ones included).
std::vector<std::string> assignmentDropTokens(const std::string& text) {
  // "P;36;40;" splits into "P", "36", "40" and "", and loses "P" at the end. The empty tokens stay
  // so that a token's index still gives its row offset from the drop row.
  std::vector<std::string> tokens;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    tokens.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // The loop pushes at least one token, even for an empty text, so there is a first element to
  // erase.
  tokens.erase(tokens.begin());
  return tokens;
}

// A token's item value: its decimal number, 0 when it is none.
int64_t assignmentTokenValue(const std::string& token) {
  char* end = nullptr;
  const long long v = std::strtoll(token.c_str(), &end, 10);
  // The whole token must be numeric: "40" gives 40, while "40x" stops at the "x" and gives 0.
  return (end && *end == 0) ? int64_t(v) : 0;
}

// The row label: the format applied to the number ("%c" takes its low byte).
std::string assignmentRowLabel(const std::string& format, int32_t number) {
  char text[kAssignmentTextCapacity] = {0};
  if (format == "%c") {
    // 65 becomes "A". The rest of the buffer is zeroed, which ends the text after this one
    // character.
    text[0] = char(uint8_t(number));
  } else if (!formatIntegerInto(text, sizeof text, format.c_str(), number)) {
    std::snprintf(text, sizeof text, "%d", number);
  }
  return text;
}

// The name as its column shows it: through the format when it takes one text.
std::string assignmentShownName(const std::string& format, const std::string& name) {
  // The format comes from the description, so it is checked before it reaches snprintf: a
  // conversion that expects something other than one text would read a wrong argument. If the
  // check fails, the name is shown unformatted.
  if (!formatTakes(format.c_str(), "s", 1)) return name;
  char text[kAssignmentTextCapacity] = {0};
  std::snprintf(text, sizeof text, format.c_str(), name.c_str());
  return text;
}

}  // namespace

// Returns a scaled copy and leaves the original alone. Callers start from the unzoomed description
// each time, so going from 1.5 to 2 gives twice the original size, not three times.
AssignmentColumnDesc AssignmentColumnDesc::zoomed(double factor) const {
  AssignmentColumnDesc c = *this;
  c.left *= factor;
  c.top *= factor;
  c.right *= factor;
  c.bottom *= factor;
  return c;
}

// ---- Inner view ----

MapInnerView::CZ01AssignmentMapInnerView(const CRect& rect, const AssignmentMapDesc& d,
                                         AssignmentMap* owner)
    : CView(rect), desc(d), labelColumn(d.labelColumn), nameColumn(d.nameColumn), map(owner) {
  // Without a source both tables start empty, and rows get their names later through
  // setAssignment().
  if (!desc.source) return;
  desc.source->addListener(desc.sourceKey, this);
  desc.source->getAssignments(desc.sourceKey, assignments);
  for (const auto& entry : assignments) {
    std::string name;
    if (desc.nameSource) desc.nameSource->getName(entry.first, name);
    names[entry.first] = name;
  }
}

// The source holds a plain pointer to this view, so it has to be withdrawn here. Closing the
// editor also drops the reference to an earlier, retired one.
MapInnerView::~CZ01AssignmentMapInnerView() {
  if (desc.source) desc.source->removeListener(desc.sourceKey, this);
  closeRenameEditor();
}

bool MapInnerView::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01AssignmentMapInnerView") == 0 || CView::isTypeOf(name);
}

void MapInnerView::setZoom(double factor) {
  CView::setZoom(factor);
  labelColumn = desc.labelColumn.zoomed(factor);
  nameColumn = desc.nameColumn.zoomed(factor);
}

// Uses the zoomed columns: with a row height of 20, row 3 spans 60 to 80 below the view's top.
CRect MapInnerView::rowRect(int32_t row) const {
  const double h = labelColumn.height();
  const double top = size.top + row * h;
  return CRect(size.left, top, size.left + labelColumn.width() + nameColumn.width(), top + h);
}

int32_t MapInnerView::rowAt(const CPoint& where) const {
  const double h = labelColumn.bottom - labelColumn.top;
  // A zero height would make the division below meaningless, so such a view has no rows to hit.
  if (h <= 0) return -1;
  const double r = (where.y - size.top) / h;
  // The range is tested before the cast, because truncation would turn -0.5 into row 0. At a
  // height of 20, a point 50 below the top gives 2.5 and so row 2.
  if (r < 0 || r >= desc.rowCount) return -1;
  return int32_t(r);
}

bool MapInnerView::isSelected(int32_t row) const {
  return rowSelected(selection, row);
}

std::string MapInnerView::nameOfSlot(int64_t slot) const {
  const auto it = names.find(slot);
  return it == names.end() ? std::string() : it->second;
}

void MapInnerView::draw(CDrawContext* context) {
  const double labelW = labelColumn.width(), nameW = nameColumn.width();
  // Forgets the last button span, so that onMouseDown() finds no "X" to hit when this pass draws
  // none.
  unloadRight = -1;
  for (int32_t r = 0; r < desc.rowCount; ++r) {
    const CRect row = rowRect(r);
    const CRect labelCell(row.left, row.top, row.left + labelW, row.bottom);
    const CRect nameCell(labelCell.right, row.top, labelCell.right + nameW, row.bottom);
    const bool selected = isSelected(r), highlighted = r == highlightedRow;
    if (desc.drawLines) {
      context->setFrameColor(desc.lineColor);
      context->setLineWidth(desc.lineWidth * zoom);
      context->drawRect(row, kDrawStroked);
      context->moveTo(CPoint(labelCell.right, row.top));
      context->lineTo(CPoint(labelCell.right, row.bottom));
    }
    context->setFont(desc.font);
    context->setFontColor(selected      ? desc.selectedTextColor
                          : highlighted ? desc.highlightTextColor
                                        : desc.fontColor);
    // The shown number is shifted by labelBase, the table key is not: with labelBase 1 and
    // firstSlot 36, row 0 is labelled 37 but looked up as slot 36.
    const int32_t number = desc.labelBase + desc.firstSlot + r;
    context->drawString(assignmentRowLabel(labelColumn.format, number).c_str(), labelCell,
                        labelColumn.alignment);
    // A names entry makes a row count as filled here, even if the name is empty; the values table
    // is not asked.
    const auto named = names.find(slotOf(r));
    if (named != names.end()) {
      context->drawString(assignmentShownName(nameColumn.format, named->second).c_str(), nameCell,
                          nameColumn.alignment);
      if (selected && desc.showUnloadButton) {
        // The button takes the right end of the name cell. The max() keeps it from reaching into
        // the label cell when the name column is narrower than the button.
        const CRect x(std::max(nameCell.left, nameCell.right - kAssignmentUnloadWidth * zoom),
                      row.top, nameCell.right, row.bottom);
        context->setFont(desc.unloadButtonFont);
        context->setFontColor(desc.unloadButtonColor);
        context->drawString("X", x, kCenterText);
        // One span serves all rows, since the buttons share the same horizontal place;
        // onMouseDown() gets the row from the height of the click.
        unloadLeft = x.left;
        unloadRight = x.right;
      }
    }
    // The fills go over the texts.
    const auto fill = [&](const CColor& c) {
      context->setFillColor(c);
      context->drawRect(row, kDrawFilled);
    };
    // Later fills lie on top of earlier ones, so on a row in all three states the drop colour
    // comes last. An opaque colour would cover the row's text.
    if (selected) fill(desc.selectedRowColor);
    if (highlighted) fill(desc.highlightColor);
    if (r == dropRow) fill(desc.dropRowColor);
  }
  setDirty(false);
}

void MapInnerView::sendCommand(const std::string& command, int32_t slotOrRow,
                               const std::string& item) {
  for (AssignmentCommandTarget* t : targets) t->command(map, command, slotOrRow, item);
}

void MapInnerView::sendNotice(const std::string& notice) {
  for (AssignmentCommandTarget* t : targets) t->notice(map, notice);
}

void MapInnerView::selectOnly(int32_t row) {
  selection.assign(1, row);
}

// Fills the selection in walking order, from first: 5 to 3 gives 5, 4, 3. shiftSelect() relies on
// this order, as it takes front() for the fixed end of the range.
void MapInnerView::selectRange(int32_t from, int32_t to) {
  const int32_t step = to >= from ? 1 : -1;
  selection.clear();
  for (int32_t r = from;; r += step) {
    selection.push_back(r);
    if (r == to) break;
  }
  anchorRow = to;
  anchorDirection = step;
}

// Extends the selection from the anchor, which is the end of the last range. With rows 2 to 5
// selected and the anchor at 5, a click on 7 adds 6 and 7, while a click on 3 goes the other way
// and leaves 2 and 3.
void MapInnerView::shiftSelect(int32_t row) {
  if (selection.empty()) {
    selectOnly(row);
    anchorRow = row;
    return;
  }
  if (selection.size() == 1) {
    selectRange(selection.front(), row);
    return;
  }
  // The anchor can be unset while several rows are selected, for example after setSelection(); the
  // row added last then stands in for it.
  if (anchorRow < 0) anchorRow = selection.back();
  if (row == anchorRow) return;
  const int32_t step = row > anchorRow ? 1 : -1;
  if (step != anchorDirection) {
    // The click reverses the direction: the range runs again from the selection's far end.
    selectRange(selection.front(), row);
    return;
  }
  for (int32_t r = anchorRow + step;; r += step) {
    // Rows added earlier by Control clicks may lie in the way; the test keeps them from entering
    // the selection twice.
    if (!isSelected(r)) selection.push_back(r);
    if (r == row) break;
  }
  anchorRow = row;
}

// The source is told first, because it needs the value that the erase removes. A slot without a
// value sends nothing, but its name is still dropped.
void MapInnerView::releaseSlot(int64_t slot) {
  const auto it = assignments.find(slot);
  if (it != assignments.end()) {
    if (desc.source) desc.source->unassign(desc.sourceKey, slot, it->second);
    assignments.erase(it);
  }
  names.erase(slot);
}

// With a source the slot is released directly. Without one the tables stay as they are and a
// command goes out: "unloadMulti" with the whole selection, or "unload" with just the clicked row.
void MapInnerView::unloadRow(int32_t row) {
  if (desc.source) {
    releaseSlot(slotOf(row));
  } else if (desc.unloadRemovesSelection) {
    const std::vector<int32_t> rows(selection.begin(), selection.end());
    for (AssignmentCommandTarget* t : targets) t->commandList(map, "unloadMulti", rows, "");
  } else {
    sendCommand("unload", row, "");
  }
}

CMouseEventResult MapInnerView::onMouseDown(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton)) return kMouseEventNotHandled;
  // Each left press starts a new gesture, so what the previous drag left behind is cleared before
  // any branch can return.
  dragStarted = false;
  dragSourceRow = -1;
  collectedRows.clear();
  const int32_t row = rowAt(where);
  if (row < 0) return kMouseEventNotHandled;

  if ((buttons & kDoubleClick) && desc.renameOnDoubleClick) {
    // notify() stores the typed name under the highlighted row, so the row must be highlighted
    // before its editor opens.
    highlightedRow = row;
    if (names.count(slotOf(row))) openRenameEditor(row);
    invalid();
    return kMouseEventHandled;
  }
  if (desc.multiSelect && (buttons & kControl)) {
    // The toggled row becomes the anchor from which a later Shift click extends.
    toggleRowSelection(selection, row);
    anchorRow = row;
    invalid();
    return kMouseEventHandled;
  }
  if (desc.multiSelect && (buttons & kShift)) {
    shiftSelect(row);
    invalid();
    return kMouseEventHandled;
  }
  // A press on a selected row keeps the selection, which lets a drag take several rows along. It
  // also means that the press that selects a row cannot unload it; the "X" works on a row already
  // selected.
  if (!isSelected(row)) {
    selection.clear();
    anchorRow = -1;
    // The command goes out between clearing and selecting, so a target that asks for the selection
    // during this call gets an empty list.
    sendCommand("select", row, "");
    selectOnly(row);
    invalid();
  } else if (desc.showUnloadButton && unloadRight >= unloadLeft && where.x >= unloadLeft &&
             where.x < unloadRight) {
    unloadRow(row);
    invalid();
  }
  return kMouseEventHandled;
}

// Builds the text that the drop handlers take apart: the prefix, then one value per row. With
// prefix "Pads", firstSlot 36, an empty values table and rows 0 and 1 selected, a multi-select map
// sends "Pads;36;37;".
void MapInnerView::startRowDrag(int32_t row) {
  CFrame* f = getFrame();
  if (!f) return;
  std::string text = desc.internalDragPrefix + ";", label;
  const auto valueText = [&](int64_t slot) {
    // With no values recorded, the slot number itself stands for the item, which suits a map that
    // works through commands.
    if (assignments.empty()) return std::to_string(slot);
    const auto it = assignments.find(slot);
    return std::to_string(it == assignments.end() ? 0 : it->second);
  };
  if (desc.multiSelect) {
    for (int32_t r : selection) {
      if (std::find(collectedRows.begin(), collectedRows.end(), r) != collectedRows.end()) continue;
      text += valueText(slotOf(r)) + ";";
      label += nameOfSlot(slotOf(r)) + "\n";
      // Remembers the row as a source of this drag: dropTextAssigning() empties these rows after a
      // move, and the test above uses the list to skip duplicates.
      collectedRows.push_back(r);
    }
  } else {
    dragSourceRow = row;
    const auto it = assignments.find(slotOf(row));
    text += std::to_string(it == assignments.end() ? 0 : it->second);
    label = nameOfSlot(slotOf(row));
  }
  f->startTextDrag(text.c_str(), label.c_str(), desc.dragFont, desc.dragTextColor,
                   (desc.dragImageFlags & 1) != 0, (desc.dragImageFlags & 2) != 0);
}

CMouseEventResult MapInnerView::onMouseMoved(CPoint& where, const int32_t& buttons) {
  if (!active || !(buttons & kLButton) || dragStarted) return kMouseEventHandled;
  const int32_t row = rowAt(where);
  if (row < 0) return kMouseEventHandled;
  const int64_t slot = slotOf(row);
  // Empty rows do not start a drag. When there are no values at all, a recorded name is enough to
  // count as filled.
  const bool holds = assignments.empty() ? names.count(slot) != 0 : assignments.count(slot) != 0;
  if (!holds) return kMouseEventHandled;
  // Set before the drag begins, so further moves during the same press do not start another one.
  dragStarted = true;
  startRowDrag(row);
  return kMouseEventHandled;
}

int32_t MapInnerView::onKeyDown(KeyCode& key) {
  if (!active) return -1;
  if ((key.virt == VKEY_BACK || key.virt == VKEY_DELETE) && !selection.empty()) {
    for (int32_t r : selection) releaseSlot(slotOf(r));
    invalid();
    return 1;
  }
  // Arrow keys need a single position to start from, so they are left unhandled while several rows
  // are selected.
  if (!desc.keyboardNavigation || selection.size() > 1 || desc.rowCount <= 0) return -1;
  const int32_t last = desc.rowCount - 1;
  int32_t row;
  // Movement wraps around: with 8 rows, up from row 0 goes to 7 and down from 7 goes to 0. With
  // nothing selected, up starts at the last row and down at the first.
  if (key.virt == VKEY_LEFT || key.virt == VKEY_UP)
    row = (selection.empty() || selection.front() <= 0) ? last : selection.front() - 1;
  else if (key.virt == VKEY_RIGHT || key.virt == VKEY_DOWN)
    row = (selection.empty() || selection.front() >= last) ? 0 : selection.front() + 1;
  else
    return -1;
  selectOnly(row);
  sendCommand("select", row, "");
  invalid();
  return 1;
}

// ---- Rename ----

void MapInnerView::openRenameEditor(int32_t row) {
  CFrame* f = getFrame();
  if (!f) return;
  // One editor exists at a time; an open one is closed first, and its text is not stored.
  closeRenameEditor();
  const CRect r = rowRect(row);
  CPoint topLeft(r.left + labelColumn.width(), r.top);
  CPoint bottomRight(topLeft.x + nameColumn.width(), topLeft.y + nameColumn.height());
  // The editor becomes a child of the frame rather than of this view, so both corners are
  // converted to frame coordinates.
  localToFrame(topLeft);
  localToFrame(bottomRight);
  const CRect inFrame(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  auto* edit = new CTextEdit(inFrame, nullptr, 0, nameOfSlot(slotOf(row)).c_str());
  edit->setBackColor(desc.backgroundColor);
  edit->setFont(desc.font);
  edit->setFontColor(desc.fontColor);
  CView* owner = this;
  // Stores the pointer's own bytes as an attribute; notify() reads the owner back and ignores
  // editors that belong to another view.
  edit->setAttribute(kNumEditOwnerAttribute, int32_t(sizeof owner), &owner);
  edit->setFocusNotifyTarget(this);
  // The frame takes the creation reference; the view keeps one of its own.
  edit->remember();
  renameEditor = edit;
  f->addView(edit);
  f->setFocusView(edit);
  edit->takeFocus();
}

// Takes over the caller's reference and releases the editor held before. Passing null just empties
// the place.
void MapInnerView::retireEditor(CTextEdit* edit) {
  if (retiredEditor) retiredEditor->forget();
  retiredEditor = edit;
}

void MapInnerView::closeRenameEditor() {
  retireEditor(nullptr);
  CTextEdit* edit = renameEditor;
  if (!edit) return;
  // Cleared before the focus is touched: taking the focus away can report a focus loss, and
  // notify() ignores that once no editor is recorded.
  renameEditor = nullptr;
  edit->setFocusNotifyTarget(nullptr);
  if (CFrame* f = edit->getFrame()) {
    if (f->getFocusView() == edit) f->setFocusView(nullptr);
    if (f->isChild(edit)) f->removeView(edit, true);
  }
  edit->forget();
}

CMessageResult MapInnerView::notify(CBaseObject* sender, const char* message) {
  if (message != kMsgLooseFocus || !renameEditor || sender != renameEditor ||
      numEditOwner(renameEditor) != this)
    return CView::notify(sender, message);
  CTextEdit* edit = renameEditor;
  // An untouched editor leaves the name alone. A changed one writes to the names table only, which
  // assignmentsChanged() later rebuilds from the name source.
  if (edit->wasChanged() && highlightedRow >= 0) {
    char text[kAssignmentRenameCapacity];
    edit->copyText(text, sizeof text);
    names[slotOf(highlightedRow)] = text;
  }
  // The editor is still inside its own focus loss: it leaves the frame now and is released
  // later (next rename or the view's end), once that call has returned.
  renameEditor = nullptr;
  edit->setFocusNotifyTarget(nullptr);
  if (CFrame* f = edit->getFrame()) {
    if (f->getFocusView() == edit) f->setFocusView(nullptr);
    if (f->isChild(edit)) f->removeView(edit, true);
  }
  retireEditor(edit);
  setDirty(true);
  return kMessageNotified;
}

// ---- Drags and drops ----

std::string MapInnerView::matchedPrefix(const std::string& text) const {
  std::string matched;
  for (const std::string& p : desc.acceptedPrefixes)
    if (!p.empty() && text.find(p) != std::string::npos) matched = p;
  return matched;
}

// Records whether the drag is acceptable and adjusts the effect it shows. Text passes here once
// any prefix is configured; whether it contains one is settled at the drop by matchedPrefix().
void MapInnerView::judgeDrag(CDragContainer* drag, bool entering) {
  // Another kind of container gives null here; the verdict is still formed, but no effect is
  // changed.
  auto* win = dynamic_cast<WinDragContainer*>(drag);
  int32_t size = 0, type = CDragContainer::kError;
  const char* item = drag ? drag->first(size, type) : nullptr;
  bool accepted = false, copyEffect = false;
  if (item && (type == CDragContainer::kPlainText || type == CDragContainer::kUnicodeText)) {
    accepted = !desc.acceptedPrefixes.empty();
    const std::string text(item, size_t(size));
    // The copy effect is forced for text without the first accepted prefix.
    copyEffect = accepted && desc.forceCopyEffect &&
                 text.find(desc.acceptedPrefixes.front()) == std::string::npos;
  } else if (item && type == CDragContainer::kFile) {
    accepted = desc.acceptFileDrops;
    copyEffect = accepted;
  }
  accepted = accepted && active;
  // The original effect is saved on entering, before it is overwritten. Saving it again on a move
  // would record the replaced effect, and onDragLeave() would restore the wrong one.
  if (win && entering && !dropEffectReplaced && (copyEffect || !accepted)) {
    savedDropEffect = win->dropEffect;
    dropEffectReplaced = true;
  }
  if (win && copyEffect) win->dropEffect = kDropCopy;
  if (win && !accepted) win->dropEffect = kDropNone;
  dragAccepted = accepted;
}

void MapInnerView::onDragEnter(CDragContainer* drag, const CPoint& where) {
  judgeDrag(drag, true);
  onDragMove(drag, where);
}

void MapInnerView::onDragMove(CDragContainer* drag, const CPoint& where) {
  // The window asks the effect afresh on every move: a replaced one is set again.
  judgeDrag(drag, false);
  const int32_t row = dragAccepted ? rowAt(where) : -1;
  // Repaints when the target row changes, not on every mouse move.
  if (row != dropRow) {
    dropRow = row;
    invalid();
  }
}

void MapInnerView::onDragLeave(CDragContainer* drag, const CPoint&) {
  if (dropEffectReplaced) {
    if (auto* win = dynamic_cast<WinDragContainer*>(drag)) win->dropEffect = savedDropEffect;
    dropEffectReplaced = false;
  }
  dragAccepted = false;
  if (dropRow != -1) {
    dropRow = -1;
    invalid();
  }
}

void MapInnerView::endDrop() {
  dropRow = -1;
  dragAccepted = false;
  invalid();
}

bool MapInnerView::acceptsDragType(const char* type) {
  if (!desc.acceptsDragTypes || !type) return false;
  // Compares whole strings, unlike matchedPrefix(), which searches inside the text.
  return std::find(desc.acceptedPrefixes.begin(), desc.acceptedPrefixes.end(), type) !=
         desc.acceptedPrefixes.end();
}

// Puts the tokens into consecutive rows from the drop row. An empty token leaves its row
// untouched, and tokens beyond the last row are dropped.
void MapInnerView::dropTextAssigning(const std::string& text, int32_t row, bool copy) {
  const std::string matched = matchedPrefix(text);
  if (matched.empty()) return;
  const std::vector<std::string> tokens = assignmentDropTokens(text);
  std::vector<int32_t> filled;
  for (size_t j = 0; j < tokens.size(); ++j) {
    const int32_t destRow = row + int32_t(j);
    if (tokens[j].empty() || destRow >= desc.rowCount) continue;
    const int64_t slot = slotOf(destRow);
    // The old item is released before the new value is set, so the source sees an unassign and
    // then an assign for an occupied slot.
    releaseSlot(slot);
    const int64_t value = assignmentTokenValue(tokens[j]);
    if (desc.source) desc.source->assign(desc.sourceKey, slot, value);
    assignments[slot] = value;
    std::string name;
    // Asked after the assignment, because the name source is queried by slot and not by value.
    if (desc.nameSource) desc.nameSource->getName(slot, name);
    names[slot] = name;
    filled.push_back(destRow);
  }
  if (matched == desc.internalDragPrefix && desc.allowInternalMove && !copy) {
    std::vector<int32_t> dragged;
    if (dragSourceRow >= 0) dragged.push_back(dragSourceRow);
    dragged.insert(dragged.end(), collectedRows.begin(), collectedRows.end());
    // A move empties the rows it came from, except those it has just filled. Moving rows 2 and 3
    // down by one fills 3 and 4, so only row 2 is released.
    for (int32_t r : dragged)
      if (std::find(filled.begin(), filled.end(), r) == filled.end()) releaseSlot(slotOf(r));
  }
}

std::string MapInnerView::originOf(const std::string& matched) const {
  // The first accepted prefix is a template holding mapName; the origin is the part of the
  // matched prefix that stands where mapName stands in it, cut at the template's delimiter.
  if (desc.acceptedPrefixes.empty() || desc.mapName.empty()) return matched;
  const std::string& pattern = desc.acceptedPrefixes.front();
  const size_t at = pattern.find(desc.mapName);
  if (at == std::string::npos) return matched;
  // With mapName "Pads" and first prefix "Pads_drag", the delimiter is "_", and a matched
  // "Keys_drag" gives "Keys". Without the delimiter in the match, the whole match is returned.
  if (at == 0) {
    if (pattern.size() == desc.mapName.size()) return matched;
    return matched.substr(0, matched.find(pattern[desc.mapName.size()]));
  }
  // Here the name follows its delimiter: with "drag_Pads" as the template, "drag_Keys" gives
  // "Keys".
  const size_t cut = matched.find(pattern[at - 1]);
  return cut == std::string::npos ? matched : matched.substr(cut + 1);
}

// Leaves the tables alone and describes the drop to the targets. With firstSlot 10, "P;36;;40"
// dropped on row 2 yields from 36, 40 and to 12, 14; the empty token still takes up row 3.
void MapInnerView::dropTextAsCommand(const std::string& text, int32_t row, bool copy) {
  const std::string matched = matchedPrefix(text);
  if (matched.empty()) return;
  std::vector<int32_t> from, to;
  const std::vector<std::string> tokens = assignmentDropTokens(text);
  for (size_t j = 0; j < tokens.size(); ++j) {
    if (tokens[j].empty()) continue;
    from.push_back(int32_t(assignmentTokenValue(tokens[j])));
    const int32_t destRow = row + int32_t(j);
    if (destRow < desc.rowCount) to.push_back(int32_t(slotOf(destRow)));
  }
  if (from.empty() || to.empty()) return;
  const std::string command = copy ? "copy" : "move";
  const bool internal = matched == desc.internalDragPrefix;
  // Rows dropped back onto their own places need no command.
  if (internal && from == to) return;
  const std::string origin = internal ? std::string() : originOf(matched);
  for (AssignmentCommandTarget* t : targets) t->transfer(map, command, from, to, origin);
}

bool MapInnerView::onDrop(CDragContainer* drag, const CPoint& where) {
  if (!active || !dragAccepted || !drag) return false;
  int32_t size = 0, type = CDragContainer::kError;
  const char* item = drag->first(size, type);
  const int32_t row = rowAt(where);
  // The item is read by its reported size, so it needs no terminating zero.
  if (item && row >= 0 &&
      (type == CDragContainer::kPlainText || type == CDragContainer::kUnicodeText))
    dropTextAssigning(std::string(item, size_t(size)), row, false);
  endDrop();
  return true;
}

void MapInnerView::onTextDropped(const std::string& text, int32_t x, int32_t y, int32_t flags) {
  if (!active || !dragAccepted) return;
  const int32_t row = rowAt(CPoint(x, y));
  const bool copy = (flags & 2) != 0;
  if (row >= 0) {
    // The source decides the route: with one the drop is carried out here, without one it becomes
    // a "copy" or "move" for the targets.
    if (desc.source)
      dropTextAssigning(text, row, copy);
    else
      dropTextAsCommand(text, row, copy);
  }
  endDrop();
}

void MapInnerView::onFilesDropped(const std::set<std::string>& paths, int32_t x, int32_t y,
                                  int32_t) {
  if (!active || !dragAccepted) return;
  const int32_t row = rowAt(CPoint(x, y));
  if (row >= 0) {
    const bool several = paths.size() > 1;
    // The two notices enclose the loads of a drop of several files. The closing one follows even
    // when the rows run out early.
    if (several) sendNotice("load_multi_start");
    int32_t r = row;
    // A set iterates in sorted order, so the files fill the rows by path. With 8 rows, three files
    // dropped on row 6 fill 6 and 7, and the third is left out.
    for (const std::string& path : paths) {
      if (r >= desc.rowCount) break;
      releaseSlot(slotOf(r));
      sendCommand("load", int32_t(slotOf(r)), path);
      // Replaces the selection each time, so the last loaded row ends up selected.
      selectOnly(r);
      ++r;
    }
    if (several) sendNotice("load_multi_stop");
  }
  endDrop();
}

// ---- Operations of the owner ----

void MapInnerView::addCommandTarget(AssignmentCommandTarget* target) {
  if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
    targets.push_back(target);
}

void MapInnerView::getSelection(std::vector<int32_t>& out) const {
  out.assign(selection.begin(), selection.end());
}

void MapInnerView::setSelection(const std::vector<int32_t>& rows) {
  selection.assign(rows.begin(), rows.end());
  setDirty(true);
}

void MapInnerView::clearSelection() {
  selection.clear();
  anchorRow = -1;
  invalid();
}

void MapInnerView::unloadAll() {
  if (desc.source) {
    // The source needs each slot with its value, so the tables are emptied after this loop.
    // Without a source one command covers everything.
    for (const auto& entry : assignments)
      desc.source->unassign(desc.sourceKey, entry.first, entry.second);
  } else {
    sendCommand("unloadAll", 0, "");
  }
  assignments.clear();
  names.clear();
  selection.clear();
  anchorRow = -1;
  invalid();
}

// Rebuilds both tables from nothing, so slots that the source no longer lists disappear too. The
// selection is kept.
void MapInnerView::assignmentsChanged() {
  assignments.clear();
  names.clear();
  if (desc.source) desc.source->getAssignments(desc.sourceKey, assignments);
  for (const auto& entry : assignments) {
    std::string name;
    if (desc.nameSource) desc.nameSource->getName(entry.first, name);
    names[entry.first] = name;
  }
  invalid();
}

void MapInnerView::highlightItem(const char* text) {
  const std::string wanted = text ? text : "";
  for (const auto& named : names) {
    if (named.second != wanted) continue;
    for (const auto& entry : assignments) {
      if (entry.second != named.first) continue;
      // Turns a slot back into a row, the reverse of slotOf(): slot 38 with firstSlot 36 is row 2.
      // Slots outside this map's rows are passed over.
      const int64_t row = entry.first - desc.firstSlot;
      if (row < 0 || row >= desc.rowCount) continue;
      highlightedRow = int32_t(row);
      invalid();
      return;
    }
  }
  // When nothing matches, the previous highlight is removed.
  if (highlightedRow != -1) {
    highlightedRow = -1;
    invalid();
  }
}

// Records a name without a value. Without a source this is how a row comes to count as filled for
// drawing, dragging and renaming.
void MapInnerView::setAssignment(int32_t slot, const char* name) {
  names[slot] = name ? name : "";
  setDirty(true);
}

// ---- Scroll view ----

namespace {
CRect assignmentScrollSize(const AssignmentMapDesc& d, double zoom) {
  // One row height is added below the last row: 8 rows of 20 at zoom 1.5 give 9 * 20 * 1.5 = 270.
  // rowAt() returns -1 in that strip.
  return CRect(0, 0, (d.labelColumn.width() + d.nameColumn.width()) * zoom,
               (d.rowCount + 1) * d.labelColumn.height() * zoom);
}
}  // namespace

CZ01AssignmentMapContainer::CZ01AssignmentMap::CZ01AssignmentMap(const AssignmentMapDesc& d,
                                                                 AssignmentMap* owner)
    : CScrollView(d.listRect, assignmentScrollSize(d, 1.0), d.frame,
                  kVerticalScrollbar | kDontDrawFrame, d.scrollbarWidth),
      desc(d) {
  setBackgroundColor(d.backgroundColor);
  setScrollerColor(d.scrollerColor);
  setScrollbarBackgroundColor(d.scrollbarBackgroundColor);
  setScrollbarFrameColor(d.scrollbarFrameColor);
  setTransparency(true);
  inner = new CZ01AssignmentMapInnerView(assignmentScrollSize(d, 1.0), d, owner);
  addView(inner);
}

void CZ01AssignmentMapContainer::CZ01AssignmentMap::setZoom(double factor) {
  CScrollView::setZoom(factor);
  // Scales from the stored, unzoomed description, so repeated zooming does not accumulate.
  setContainerSize(assignmentScrollSize(desc, factor));
}

bool CZ01AssignmentMapContainer::CZ01AssignmentMap::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01AssignmentMap") == 0 || CScrollView::isTypeOf(name);
}

// ---- Panel ----

CZ01AssignmentMapContainer::CZ01AssignmentMapContainer(const AssignmentMapDesc& d)
    : CViewContainer(d.viewRect, d.frame),
      desc(d),
      labelColumn(d.labelColumn),
      nameColumn(d.nameColumn) {
  setBackgroundColor(d.backgroundColor);
  // The panel passes itself as the map that targets receive with each command; the views merely
  // store this pointer during construction.
  list = new CZ01AssignmentMap(d, this);
  addView(list);
}

bool CZ01AssignmentMapContainer::isTypeOf(const char* name) const {
  return std::strcmp(name, "CZ01AssignmentMapContainer") == 0 || CViewContainer::isTypeOf(name);
}

void CZ01AssignmentMapContainer::setZoom(double factor) {
  CViewContainer::setZoom(factor);
  labelColumn = desc.labelColumn.zoomed(factor);
  nameColumn = desc.nameColumn.zoomed(factor);
}

void CZ01AssignmentMapContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
  CViewContainer::drawRect(context, updateRect);
  // The titles are drawn in the panel's own coordinates, so the context's offset is changed for
  // them and must be put back by popDrawOffset() at the end.
  const DrawOffsetRecord saved = pushDrawOffset(context);
  const CRect listSize = list->getViewSize();
  const double bottom = listSize.top;
  // Both title cells end at the list's top edge and grow upward by their own heights, so the list
  // rectangle must leave room above it.
  const CRect labelCell(listSize.left, bottom - labelColumn.height(),
                        listSize.left + labelColumn.width(), bottom);
  const CRect nameCell(labelCell.right, bottom - nameColumn.height(),
                       labelCell.right + nameColumn.width(), bottom);
  if (desc.drawLines) {
    context->setFrameColor(desc.lineColor);
    context->setLineWidth(desc.lineWidth * zoom);
    context->drawRect(labelCell, kDrawStroked);
    context->drawRect(nameCell, kDrawStroked);
  }
  context->setFont(desc.font);
  context->setFontColor(desc.fontColor);
  context->drawString(labelColumn.title.c_str(), labelCell, labelColumn.alignment);
  context->drawString(nameColumn.title.c_str(), nameCell, nameColumn.alignment);
  popDrawOffset(context, saved);
}

CMouseEventResult CZ01AssignmentMapContainer::onMouseDown(CPoint& where, const int32_t& buttons) {
  const CMouseEventResult result = CViewContainer::onMouseDown(where, buttons);
  // The inner view reports a press below its last row as not handled, so empty space inside the
  // list can clear the selection as well.
  if (result == kMouseEventNotHandled && desc.clickOutsideClearsSelection)
    list->clearSelection();
  return result;
}

void CZ01AssignmentMapContainer::setCommandControl(const std::string& name, CControl* control) {
  if (name != "clearAll" || !control) return;
  clearAllControl = control;
  // Makes the control report to valueChanged(), which recognises it by the pointer kept above.
  control->setListener(this);
}

void CZ01AssignmentMapContainer::addCommandTarget(AssignmentCommandTarget* target) {
  if (target && std::find(targets.begin(), targets.end(), target) == targets.end())
    targets.push_back(target);
  list->addCommandTarget(target);
}

void CZ01AssignmentMapContainer::valueChanged(CControl* control) {
  // The map is emptied before the outer listener is told, so that listener finds it already
  // cleared. Changes of other controls are passed on as they are.
  if (control && control == clearAllControl) list->unloadAll();
  if (desc.outerListener) desc.outerListener->valueChanged(control);
}

}  // namespace VSTGUI
