/*
 * Runs the board window: it draws the scene of one group into an off-screen cairo frame, copies
 * that frame to the screen, hands mouse input to the scene and carries out edits that touch both
 * the group and its drawing. Changes leave a mark (dirty, sizeChanged or the instance's
 * repaintFlag) and ask for a paint; the paint handler then renders a new frame if a mark calls for
 * one and shows the last frame otherwise. While needsRebuild is set, filling the scene is left to
 * the next render. Scene coordinates are client coordinates times pixelScale.
 */
#include "board/patchbay.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/weakref.h>

#include <cmath>
#include <cstdlib>
#include <functional>

#include "board/board_menus.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/clipboard_text.h"
#include "board/commands/add_commands.h"
#include "board/commands/cut_paste_commands.h"
#include "board/connector.h"
#include "board/patchbay_drop_target.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "board/skin.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/log.h"
#include "runtime/settings.h"
#include "runtime/text.h"

namespace korvane {

namespace {

// The step lives in a function-local static, so it is constructed on first use and can be set from
// any other static initialiser. It starts out empty, and rebuildAfterPortChange tests for that
// before calling it.
PortChangeStep& portChangeStep() {
  static PortChangeStep step;
  return step;
}

// The cairo context of a paint DC on GTK; null when the DC has none.
cairo_t* cairoOf(wxPaintDC& dc) {
  return dc.GetImpl() ? static_cast<cairo_t*>(dc.GetImpl()->GetCairoContext()) : nullptr;
}

std::string addressText(const void* p) {
  char buffer[32];
  formatString(buffer, sizeof buffer, "%p", p);
  return buffer;
}

}  // namespace

void setPortChangeStep(PortChangeStep step) { portChangeStep() = std::move(step); }

// The scene and the menus are built before the instance, the browser data source and the board
// editor learn of this window, so a callback from them finds both in place. The event handlers are
// bound last for the same reason.
Patchbay::Patchbay(ZimbleInstance* instance, ZimbleGroup* group, wxWindow* parent, wxWindowID id,
                   const wxPoint& position, const wxSize& size)
    : wxPanel(parent, id, position, size, wxTAB_TRAVERSAL | wxBORDER_NONE),
      instance(instance),
      group(group) {
  // With this style wx leaves the background alone, so the paint handler's copy of the frame is
  // the one thing drawn and there is no flash of background colour before it.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  logInfo("Patchbay::Patchbay in");
  int wheelAsZoom = UI_mouseWheelAsZoomDefault;
  readRegistryInt(settingsRoot, UI_mouseWheelAsZoom, wheelAsZoom);
  // The setting counts as on for the value 1 alone; 0, 2 or -1 leave the wheel without zoom.
  mouseWheelAsZoom = wheelAsZoom == 1;

  dropTarget = new PatchbayDropTarget(instance, pixelScale);
  // wx takes ownership of the drop target here. The member is a plain second pointer to it and
  // must not be deleted by hand.
  SetDropTarget(dropTarget);

  wxAcceleratorEntry keys[2];
  keys[0].Set(wxACCEL_NORMAL, WXK_F2, kBoardRenameId);
  keys[1].Set(wxACCEL_CTRL, 'A', kBoardSelectAllId);
  SetAcceleratorTable(wxAcceleratorTable(2, keys));

  scene = new Scene(instance, group);
  scene->setPixelScale(pixelScale);
  buildMenus();
  installDeleteSelectionKey();
  SetFocus();
  paintTicker = std::make_unique<IntervalTicker>(60.0);
  logInfo("Patchbay::Patchbay " + addressText(this));

  if (instance != nullptr) instance->addGuiIdleListener(this);
  modalOpen = false;
  if (ZimbleFactoryBrowserDataSource::exists()) {
    ZimbleFactoryBrowserDataSource::instance()->addListener(this);
    registeredBrowser = true;
  }
  if (BoardEditor* editor = boardEditorOf(instance)) editor->setWindow(this);

  Bind(wxEVT_PAINT, &Patchbay::OnPaint, this);
  Bind(wxEVT_SIZE, &Patchbay::OnSize, this);
  Bind(wxEVT_ERASE_BACKGROUND, &Patchbay::OnEraseBackground, this);
  Bind(wxEVT_LEFT_DOWN, &Patchbay::OnLeftDown, this);
  Bind(wxEVT_LEFT_UP, &Patchbay::OnLeftUp, this);
  Bind(wxEVT_MIDDLE_DOWN, &Patchbay::OnMiddleDown, this);
  Bind(wxEVT_MIDDLE_UP, &Patchbay::OnMiddleUp, this);
  Bind(wxEVT_MIDDLE_DCLICK, &Patchbay::OnMiddleDClick, this);
  Bind(wxEVT_LEFT_DCLICK, &Patchbay::OnLeftDClick, this);
  Bind(wxEVT_RIGHT_DOWN, &Patchbay::OnRightDown, this);
  Bind(wxEVT_RIGHT_UP, &Patchbay::OnRightUp, this);
  Bind(wxEVT_MOTION, &Patchbay::OnMotion, this);
  Bind(wxEVT_MOUSEWHEEL, &Patchbay::OnMouseWheel, this);
  Bind(wxEVT_MOUSE_CAPTURE_LOST, &Patchbay::OnCaptureLost, this);
  bindMenuRanges();
}

// Callbacks and outside references are cut before the scene they lead to is deleted. The capture
// goes first, because wx does not allow a window to be destroyed while it holds the mouse.
Patchbay::~Patchbay() {
  if (HasCapture()) ReleaseMouse();
  if (BoardEditor* editor = boardEditorOf(instance)) {
    // The editor may already point to another board window; clearing it without this test would
    // detach that one.
    if (editor->getWindow() == this) editor->setWindow(nullptr);
  }
  if (instance != nullptr) instance->removeGuiIdleListener(this);
  SetDropTarget(nullptr);  // deletes it
  dropTarget = nullptr;
  delete scene;
  scene = nullptr;
  shownMenu.reset();
  boardMenu.reset();
  selectionMenu.reset();
  group = nullptr;
  // Asking exists() first keeps the destructor from calling into a data source that went away
  // before the window did.
  if (registeredBrowser && ZimbleFactoryBrowserDataSource::exists()) {
    ZimbleFactoryBrowserDataSource::instance()->removeListener(this);
  }
  if (frame != nullptr) cairo_surface_destroy(frame);
}

// ---- drawing --------------------------------------------------------------------------------

void Patchbay::refresh() {
  dirty = true;
  Refresh(false);
}

void Patchbay::redraw() { refresh(); }

void Patchbay::refreshScene() {
  if (scene != nullptr) scene->refreshState();
}

void Patchbay::reapplySkin() {
  if (scene != nullptr) scene->skinChanged();
}

// Renders when something asks for it and returns whether a new frame was made. The marks are not
// cleared when loading blocks the render, so the first paint after loading still draws the
// finished board.
bool Patchbay::renderIfAsked() {
  const bool asked = dirty || (instance != nullptr && instance->repaintFlag.load() == 1) ||
                     sizeChanged || paintTicker->isDue();
  if (!asked) return false;
  // While a document opens the board is half built: keep showing the last frame.
  if (instance != nullptr && instance->isLoading()) return false;
  return render();
}

// Draws the scene into the frame, filling the scene first when a rebuild is due. Without a group a
// due rebuild returns false before the frame or the marks are touched, so the request stays
// pending.
bool Patchbay::render() {
  bool rebuilt = false;
  const wxSize client = GetClientSize();
  if (needsRebuild) {
    if (group == nullptr) return false;
    scene->refreshSkin();
    populateScene();
    needsRebuild = false;
    // The view size is set after the scene is filled, because the size handler skips it while a
    // rebuild is due.
    scene->setViewSize(client.GetWidth(), client.GetHeight());
    rebuilt = true;
  }
  // The frame is kept in scene pixels: a client area of 400 by 300 at a pixelScale of 2 gives 800
  // by 600. A window with no area still gets a frame of 1 by 1. The surface is reused until one of
  // these numbers changes.
  const int width = std::max(1, int(client.GetWidth() * pixelScale));
  const int height = std::max(1, int(client.GetHeight() * pixelScale));
  if (frame == nullptr || cairo_image_surface_get_width(frame) != width ||
      cairo_image_surface_get_height(frame) != height) {
    if (frame != nullptr) cairo_surface_destroy(frame);
    frame = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  }
  cairo_t* cr = cairo_create(frame);
  scene->render(cr);
  cairo_destroy(cr);
  cairo_surface_flush(frame);
  ++frameCount;
  sizeChanged = false;
  // The frame that follows a rebuild leaves dirty and repaintFlag as they were, so a mark set
  // before it brings one more frame on the next idle call. On other frames the exchange turns a
  // flag of 1 into 0 and leaves a different value untouched.
  if (!rebuilt) {
    if (instance != nullptr) {
      int32_t one = 1;
      instance->repaintFlag.compare_exchange_strong(one, 0);
    }
    dirty = false;
  }
  return true;
}

void Patchbay::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  renderIfAsked();
  // Every paint shows a frame, so an uncovered board is never left blank.
  if (frame == nullptr) return;
  cairo_t* cr = cairoOf(dc);
  if (cr == nullptr) return;
  cairo_save(cr);
  // Undoes the enlargement of the frame: at a pixelScale of 2 the 800 by 600 surface is drawn at
  // half size and fills the 400 by 300 client area.
  if (pixelScale != 1.0) cairo_scale(cr, 1.0 / pixelScale, 1.0 / pixelScale);
  // SOURCE replaces what is on the window, alpha included, where the default operator would blend
  // the frame over it.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, frame, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Patchbay::OnSize(wxSizeEvent& event) {
  event.Skip();
  // While a rebuild is due, render() reads the client size itself after filling the scene, so
  // nothing is lost by returning here.
  if (needsRebuild) return;
  const wxSize client = GetClientSize();
  scene->setViewSize(client.GetWidth(), client.GetHeight());
  sizeChanged = true;
  Refresh(false);
}

void Patchbay::OnEraseBackground(wxEraseEvent&) {}

void Patchbay::onGuiIdle(double) {
  // A board at rest is not painted: only a mark, a resize or a module whose shown state moved
  // (name, mode, badges) asks for a frame.
  if (!dirty && !needsRebuild && scene != nullptr && scene->lookChanged()) dirty = true;
  if (dirty || sizeChanged || (instance != nullptr && instance->repaintFlag.load() == 1)) {
    Refresh(false);
  }
  // The rebuild waits until the context menu has closed, because it would otherwise change the
  // menus under the one on screen. The mark stays set, so a later idle call does the work.
  if (menusStale && !contextMenuOpen) {
    rebuildMenus();
    menusStale = false;
  }
}

void Patchbay::dataSourceChanged(BrowserDataSource*) { menusStale = true; }

// ---- mouse ----------------------------------------------------------------------------------

void Patchbay::storePosition(const wxMouseEvent& event) {
  mouseX = int32_t(std::trunc(event.GetX() * pixelScale));
  mouseY = int32_t(std::trunc(event.GetY() * pixelScale));
}

// In ghost mode a Shift click raises the shown child window under the pointer, and with Ctrl held
// too every such window. True means the click is used up and the scene must not see it.
bool Patchbay::raiseGhostWindows(const wxMouseEvent& event) {
  BoardShell* shell = boardShellOf(instance);
  if (shell == nullptr || !shell->isGhostMode() || !event.ShiftDown()) return false;
  wxWindow* top = shell->mainWindow();
  if (top == nullptr && wxTheApp != nullptr) top = wxTheApp->GetTopWindow();
  if (top == nullptr) return false;
  const wxPoint click = ClientToScreen(event.GetPosition());
  bool raised = false;
  for (wxWindow* child : top->GetChildren()) {
    if (child == this || child == top || !child->IsShown()) continue;
    const wxPoint at = child->GetScreenPosition();
    const wxSize size = child->GetSize();
    // Both edges are inclusive, hence the 1: a window at x 100 with a width of 50 covers 100 to
    // 149.
    if (click.x < at.x || click.x > at.x + size.GetWidth() - 1 || click.y < at.y ||
        click.y > at.y + size.GetHeight() - 1) {
      continue;
    }
    child->Raise();
    raised = true;
    if (!event.ControlDown()) break;
  }
  return raised;
}

// GTK takes a press within twice the double-click time of the first press of a double click as
// a triple click, which wx delivers as a plain press, and the press after it as a plain press
// again: a double click on a module soon after another one (its editor opened and closed with
// the close box) came as two presses and opened nothing. A press close in time and place to the
// plain press before it is the double click it is.
bool Patchbay::completesDoubleClick(const wxMouseEvent& event) {
  const long time = event.GetTimestamp();
  const wxPoint at = event.GetPosition();
  int interval = wxSystemSettings::GetMetric(wxSYS_DCLICK_MSEC, this);
  int dx = wxSystemSettings::GetMetric(wxSYS_DCLICK_X, this);
  int dy = wxSystemSettings::GetMetric(wxSYS_DCLICK_Y, this);
  // wx returns -1 for a metric the platform does not report, so fixed values stand in. With an
  // interval of 400, presses at 1000 and 1300 pair; one at 1500 finds lastPressTime at 0 and
  // starts a new pair.
  if (interval <= 0) interval = 400;
  if (dx < 0) dx = 5;
  if (dy < 0) dy = 5;
  const bool pairs = time != 0 && lastPressTime != 0 && time >= lastPressTime &&
                     time - lastPressTime <= interval && std::abs(at.x - lastPressAt.x) <= dx &&
                     std::abs(at.y - lastPressAt.y) <= dy;
  // A third press starts a new pair.
  lastPressTime = pairs ? 0 : time;
  lastPressAt = at;
  return pairs;
}

void Patchbay::OnLeftDown(wxMouseEvent& event) {
  if (completesDoubleClick(event)) {
    wxMouseEvent doubleClick(event);
    doubleClick.SetEventType(wxEVT_LEFT_DCLICK);
    OnLeftDClick(doubleClick);
    // Set after the call on purpose: OnLeftDClick drops an event whose time equals
    // pairedPressTime, and the copy made above carries this same time. From here on, a double
    // click that wx delivers for the same press is ignored.
    pairedPressTime = event.GetTimestamp();
    return;
  }
  SetFocus();
  if (raiseGhostWindows(event)) return;
  if (!HasCapture()) CaptureMouse();
  lastHeldAt = event.GetPosition();
  storePosition(event);
  scene->mouse(event);
  redraw();
  updateEditCommands();
}

void Patchbay::OnLeftUp(wxMouseEvent& event) {
  // GTK can drop the motion of a quick drag when the release follows it at once: the release
  // then arrives where the drag ended with no drag step before it. The step is taken here, so
  // a rubber band or a moved selection still ends where the button was let go.
  if (HasCapture() && event.GetPosition() != lastHeldAt && !modalOpen) {
    wxMouseEvent step(event);
    step.SetEventType(wxEVT_MOTION);
    step.SetLeftDown(true);
    scene->mouseDragged(step);
  }
  if (HasCapture()) ReleaseMouse();
  storePosition(event);
  scene->mouse(event);
  redraw();
  updateEditCommands();
}

void Patchbay::OnMiddleDown(wxMouseEvent& event) {
  if (!HasCapture()) CaptureMouse();
  scene->mouse(event);
}

void Patchbay::OnMiddleUp(wxMouseEvent& event) {
  if (HasCapture()) ReleaseMouse();
  scene->mouse(event);
}

void Patchbay::OnMiddleDClick(wxMouseEvent& event) {
  scene->mouse(event);
  redraw();
}

void Patchbay::OnLeftDClick(wxMouseEvent& event) {
  // The press that completed a double click already acted as one; a double click is no first
  // press of the next.
  lastPressTime = 0;
  if (event.GetTimestamp() != 0 && event.GetTimestamp() == pairedPressTime) return;
  scene->mouse(event);
  redraw();
}

void Patchbay::OnRightDown(wxMouseEvent& event) {
  storePosition(event);
  scene->mouse(event);
  Body* body = scene->hoveredBody();
  // A right click on an unselected body selects it alone, while one on a selected body keeps the
  // whole selection, so the menu can act on several bodies.
  if (body != nullptr && !body->isSelected()) {
    scene->unselectAll();
    body->setSelected(true);
  }
  redraw();
  updateEditCommands();
}

void Patchbay::OnMotion(wxMouseEvent& event) {
  if (modalOpen) return;
  bool changed = false;
  if (event.LeftIsDown() || event.MiddleIsDown()) {
    // A drag without the capture did not start as a press on the scene, for example when the click
    // went to raising a ghost window, so it must not move anything.
    if (!HasCapture()) return;
    if (event.LeftIsDown()) lastHeldAt = event.GetPosition();
    changed = scene->mouseDragged(event);
  } else {
    changed = scene->mouseMoved(event);
  }
  if (changed) redraw();
}

void Patchbay::OnMouseWheel(wxMouseEvent& event) {
  // Two wheel events are swallowed for each one that acts: the first and second only count, the
  // third zooms and restarts the count. A third event of one notch changes the zoom by 0.1, up or
  // down with the sign of the rotation.
  if (wheelCount < 2) {
    ++wheelCount;
    return;
  }
  wheelCount = 0;
  if (!mouseWheelAsZoom) return;
  const int delta = event.GetWheelDelta();
  if (delta == 0) return;
  const int steps = event.GetWheelRotation() / delta;
  if (scene->zoomBy(steps * 0.1)) redraw();
}

void Patchbay::OnCaptureLost(wxMouseCaptureLostEvent&) {
  // wx requires the handler; the capture is simply gone.
}

// ---- positions ------------------------------------------------------------------------------

WindowRect Patchbay::boardPositionOf(int32_t x, int32_t y) { return boardPositionAt(scene, x, y); }

WindowRect Patchbay::getMouseBoardPosition() { return boardPositionOf(mouseX, mouseY); }

// The pointer may be outside the window when a paste is asked for, so it is clamped to the client
// area first: at x -30 the paste goes to the left edge.
WindowRect Patchbay::getPastePosition() {
  wxPoint p = ScreenToClient(wxGetMousePosition());
  const wxSize client = GetClientSize();
  p.x = std::clamp(p.x, 0, client.GetWidth());
  p.y = std::clamp(p.y, 0, client.GetHeight());
  return boardPositionOf(int32_t(std::trunc(p.x * pixelScale)),
                         int32_t(std::trunc(p.y * pixelScale)));
}

// ---- edits ----------------------------------------------------------------------------------

void Patchbay::addZimble(const std::string& typeId, int32_t dx, int32_t dy) {
  BoardShell* shell = boardShellOf(instance);
  Zimble* module = nullptr;
  try {
    module = Factory::instance()->newInstance(instance, typeId, std::string());
  } catch (const InstantiationException& e) {
    if (shell != nullptr) shell->showMessage(std::string("Cannot create zimble\n") + e.what());
    logError("addZimble: cannot create zimble " + typeId + " " + e.what());
    if (shell != nullptr) shell->setStatusMessage("Cannot create zimble");
    return;
  }
  if (module == nullptr) {
    logError("addZimble: cannot create zimble " + typeId);
    if (shell != nullptr) shell->setStatusMessage("Cannot create zimble");
    return;
  }
  module->setViewRect(0, getMouseBoardPosition());
  scene->unselectAll();
  submitCommand(instance, new AddZimbleCommand(group, module, instance));
  // Shifts the stored position, not the pointer, so that modules added in a row do not cover each
  // other: with dx and dy of 20, an add at 100, 100 is followed by one at 120, 120.
  mouseX += dx;
  mouseY += dy;
}

// The window may be destroyed before this returns, so the mouse handlers call it as their last
// step and touch no member afterwards. Code added behind such a call would need its own weak
// reference.
void Patchbay::updateEditCommands() {
  const bool hasSelection = scene != nullptr && scene->hasSelection();
  // Asking the clipboard runs the event loop until its owner answers: the window may close
  // meanwhile (the session's end), and then this one is gone.
  const wxWeakRef<Patchbay> self(this);
  const bool hasText = clipboardHasText();
  if (!self) return;
  BoardShell* shell = boardShellOf(instance);
  if (shell != nullptr && shell->hasEditMenu()) {
    shell->enableEditItem(kEditCutId, hasSelection);
    shell->enableEditItem(kEditCopyId, hasSelection);
    shell->enableEditItem(kEditPasteId, hasText);
  }
  if (selectionMenu != nullptr) {
    for (int32_t id : {menuid::kCut, menuid::kCopy, menuid::kDelete, menuid::kCopyPaste}) {
      selectionMenu->enable(id, hasSelection);
    }
    selectionMenu->enable(menuid::kPaste, hasText);
  }
}

// Shows another group, or the same one again. The previous UID has to be read before group is
// overwritten, and it changes only on a move to a different group.
void Patchbay::setGroup(ZimbleGroup* newGroup, bool forgetPrevious) {
  // Showing the shown group again (a rebuild after an edit) keeps the group left before it.
  if (forgetPrevious || group == nullptr) {
    previousGroupUID.clear();
  } else if (newGroup != group) {
    previousGroupUID = group->getUID();
  }
  // Pastes into another group start their own row.
  if (newGroup != group) pastedBefore = false;
  group = newGroup;
  if (scene != nullptr) {
    scene->reset(group);
  } else {
    scene = new Scene(instance, group);
    scene->setPixelScale(pixelScale);
    scene->refreshSkin();
  }
  // When a rebuild is due, render() fills the scene; filling it here as well would do the work
  // twice.
  if (!needsRebuild) populateScene();
  redraw();
}

void Patchbay::populateScene() {
  if (group != nullptr) korvane::populateScene(scene);
}

// Changes a module's ports while keeping the cables that still have a port to go to. The order
// matters: links and bodies are taken away, the installed step changes the ports, then a new body
// is made and the links are restored, since cables need the new body's connectors. A group that is
// not on screen gets the same treatment of its links, with no drawing.
void Patchbay::rebuildAfterPortChange(Zimble* module) {
  if (module == nullptr) return;
  ZimbleGroup* owner = module->getGroup();
  if (owner == nullptr) return;
  std::vector<ZimbleLink> links;
  owner->getLinksOf(module->getUID(), links);
  const bool shown = owner == group && scene != nullptr;
  bool cablesRemoved = false;
  for (const ZimbleLink& link : links) {
    owner->unlinkZimbles(link, true);
    if (!shown) continue;
    if (Cable* cable = scene->findCable(link)) {
      scene->removeChild(cable);
      delete cable;
      cablesRemoved = true;
    }
  }
  bool bodyRemoved = false;
  double width = 100.0, height = 20.0 * pixelScale;
  BoardPoint place;
  if (shown) {
    std::vector<Body*> bodies;
    scene->bodiesOf(module, bodies);
    for (Body* body : bodies) {
      width = std::trunc(body->getWidth());
      height = std::trunc(body->getHeight());
      // Size and position are noted before the body is deleted, so the new one appears in the same
      // place. If the module was drawn more than once, the last body's values are used.
      place = body->getPosition();
      scene->removeChild(body);
      delete body;
      bodyRemoved = true;
    }
  }
  // These must be copies: the step below changes the module's own lists, and the remapping needs
  // both states side by side.
  const std::vector<PortDescriptor> oldInputs = module->getPorts(0);
  const std::vector<PortDescriptor> oldOutputs = module->getPorts(1);
  if (portChangeStep()) portChangeStep()(module);
  const std::vector<PortDescriptor> newInputs = module->getPorts(0);
  const std::vector<PortDescriptor> newOutputs = module->getPorts(1);
  if (shown && bodyRemoved) createBodies(scene, module, width, height, place);

  // The port of the same kind and index within its kind in the new list; -1 when gone.
  auto remap = [](const std::vector<PortDescriptor>& before,
                  const std::vector<PortDescriptor>& after, uint32_t number) -> int64_t {
    const PortDescriptor* old = nullptr;
    for (const PortDescriptor& p : before) {
      if (p.portNumber == int32_t(number)) old = &p;
    }
    if (old == nullptr) return -1;
    for (const PortDescriptor& p : after) {
      if (p.kind == old->kind && p.kindIndex == old->kindIndex) return p.portNumber;
    }
    return -1;
  };
  const std::string& uid = module->getUID();
  // Each link is taken by value, so its channels can be rewritten freely. Say ports 0 and 1 were
  // the first two of one kind and port 2 the first of another; if the second of the first kind
  // goes, a link on 2 moves to 1 and a link on 1 is dropped. A module linked to itself has both
  // ends remapped.
  for (ZimbleLink link : links) {
    bool found = true;
    if (link.listenerId == uid) {
      const int64_t n = remap(oldInputs, newInputs, link.listenerChannel);
      found = n >= 0;
      if (found) link.listenerChannel = uint32_t(n);
    }
    if (found && link.producerId == uid) {
      const int64_t n = remap(oldOutputs, newOutputs, link.producerChannel);
      found = n >= 0;
      if (found) link.producerChannel = uint32_t(n);
    }
    if (!found) continue;
    // A cable is drawn only if the group accepted the link again, so the scene never shows a
    // connection that the group refused.
    if (owner->linkZimbles(link, true) && shown && cablesRemoved) addCableToScene(scene, link);
  }
  // The module's own rebuild gave back its fades and the mode it had before the change.
  redraw();
}

// Hides the editor windows of a group's modules at any depth: an inner group has its own window
// hidden first and is then walked itself. Modules without a window are passed over, and the
// windows are hidden, not destroyed.
void Patchbay::hideWindowsOf(ZimbleGroup* shownGroup) {
  for (const auto& [uid, module] : shownGroup->getChildren()) {
    if (ZimbleGUI* gui = module->getGUI()) gui->show(false);
    if (auto* inner = dynamic_cast<ZimbleGroup*>(module)) hideWindowsOf(inner);
  }
}

void Patchbay::hideAllWindows() {
  if (group != nullptr) hideWindowsOf(group);
}

}  // namespace korvane
