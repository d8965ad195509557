#pragma once
// A headless board for the board tests: a real running instance with a root group, the board
// editor with its undo history, a board window made of a real Scene drawing into a cairo image
// surface, a main window that records what the board tells it, the shipped default skin, and
// synthesised wx mouse and key events.

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/cmdproc.h>
#include <wx/event.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "board/board_services.h"
#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "board/scene.h"
#include "board/scene_fill.h"
#include "board/skin.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/source_path.h"

namespace korvane::testing {

// The source tree's "share" folder, which holds "Skins/default/skin".
inline std::string sourceShareFolder() {
  return (std::filesystem::path(testenv::sourceFile(__FILE__)).parent_path().parent_path().parent_path() / "share")
      .string();
}

// Makes the skin singleton read the shipped default skin (again at every call: other tests
// may point it elsewhere).
inline void useShippedSkin() {
  SkinFolders folders;
  folders.folder = [](int) { return std::string(); };
  folders.baseDirectory = sourceShareFolder();
  Skin::setFolders(folders);
  Skin::destroy();
  ASSERT_TRUE(Skin::instance()->load("default"));
}

// The main window as the board tests see it.
class RecordingBoardShell : public BoardShell {
 public:
  void setStatusText(const std::string& text, int field) override {
    if (field == 0) statusText = text;
  }
  void showMessage(const std::string& text) override { messages.push_back(text); }
  bool askRename(const std::string& current, int, int, std::string& out) override {
    renamedFrom.push_back(current);
    if (!renameAnswer) return false;
    out = *renameAnswer;
    return true;
  }
  std::string statusText;
  std::vector<std::string> messages;
  std::vector<std::string> renamedFrom;
  std::unique_ptr<std::string> renameAnswer;
};

// The board window without a window: a real Scene on an image surface.
class HeadlessBoard : public BoardWindow {
 public:
  HeadlessBoard(ZimbleInstance* instance, ZimbleGroup* shown, int width, int height)
      : group(shown), scene(std::make_unique<Scene>(instance, shown)) {
    scene->refreshSkin();
    resize(width, height);
  }
  ~HeadlessBoard() override {
    scene.reset();
    if (surface != nullptr) cairo_surface_destroy(surface);
  }

  Scene* getScene() override { return scene.get(); }
  ZimbleGroup* getGroup() override { return group; }
  void refresh() override { ++refreshes; }
  int32_t getPasteCount() override { return pasteCount; }
  void setPasteCount(int32_t count) override { pasteCount = count; }

  void resize(int width, int height) {
    if (surface != nullptr) cairo_surface_destroy(surface);
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    scene->setViewSize(width, height);
  }
  // Fills the Scene for the shown group as the board window does.
  void populate() { populateScene(scene.get()); }
  // Draws one frame.
  void render() {
    cairo_t* cr = cairo_create(surface);
    scene->render(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  // The pixel at (x, y) as 0xAARRGGBB (premultiplied, as cairo keeps it).
  uint32_t pixel(int x, int y) const {
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
  }

  ZimbleGroup* group;
  std::unique_ptr<Scene> scene;
  cairo_surface_t* surface = nullptr;
  int refreshes = 0;
  int32_t pasteCount = 0;
};

// A skin colour as an opaque pixel 0xFFRRGGBB.
inline uint32_t opaquePixel(const Colour& c) {
  auto channel = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
  return 0xFF000000u | channel(c.r) << 16 | channel(c.g) << 8 | channel(c.b);
}

// The pixel at (x, y) of an image surface as 0xAARRGGBB.
inline uint32_t pixelOf(cairo_surface_t* surface, int x, int y) {
  cairo_surface_flush(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  return *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) +
                                            x * 4);
}

// Channels differ by at most tolerance.
inline bool pixelNear(uint32_t a, uint32_t b, int tolerance = 3) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int ca = int((a >> shift) & 0xff), cb = int((b >> shift) & 0xff);
    if (std::abs(ca - cb) > tolerance) return false;
  }
  return true;
}

// Modifier keys of a synthesised event.
enum Mods : int { kNoMods = 0, kCtrl = 1, kAlt = 2, kShift = 4 };

inline wxMouseEvent mouseEvent(wxEventType type, double x, double y, int mods = kNoMods) {
  wxMouseEvent e(type);
  e.m_x = int(std::lround(x));
  e.m_y = int(std::lround(y));
  e.SetControlDown(mods & kCtrl);
  e.SetAltDown(mods & kAlt);
  e.SetShiftDown(mods & kShift);
  if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_DCLICK) e.SetLeftDown(true);
  if (type == wxEVT_MIDDLE_DOWN || type == wxEVT_MIDDLE_DCLICK) e.SetMiddleDown(true);
  return e;
}

inline wxKeyEvent keyEvent(int keyCode, int mods = kNoMods) {
  wxKeyEvent e(wxEVT_KEY_DOWN);
  e.m_keyCode = keyCode;
  e.SetControlDown(mods & kCtrl);
  e.SetAltDown(mods & kAlt);
  return e;
}

// Centre of an object's last drawing.
inline std::pair<double, double> centreOf(const GLObject* o) {
  const ScreenRect& r = o->getScreenRect();
  return {r.x + r.width / 2.0, r.y + r.height / 2.0};
}

class BoardFixture : public GroupFixture {
 protected:
  static constexpr int kViewWidth = 800;
  static constexpr int kViewHeight = 600;

  void SetUp() override {
    GroupFixture::SetUp();
    useShippedSkin();
    editor = std::make_unique<BoardEditor>(instance.get());
    editor->setShell(&boardShell);
    window = std::make_unique<HeadlessBoard>(instance.get(), root, kViewWidth, kViewHeight);
    editor->setWindow(window.get());
  }
  void TearDown() override {
    Cable::setSteps(30);
    if (editor) editor->getCommandProcessor()->ClearCommands();
    if (editor) editor->setWindow(nullptr);
    window.reset();
    editor.reset();
    GroupFixture::TearDown();
  }

  Scene& scene() { return *window->scene; }
  wxCommandProcessor& history() { return *editor->getCommandProcessor(); }
  size_t historySize() { return history().GetCommands().GetCount(); }
  std::string lastCommandName() {
    wxCommand* c = history().GetCurrentCommand();
    return c != nullptr ? std::string(c->GetName().utf8_str()) : std::string();
  }

  // A module with the given ports placed at a board position.
  TestModule& placed(TestModule::Ports ports, double x, double y, const std::string& name = "M") {
    TestModule& m = plain(*root, ports);
    m.setName(name);
    m.setViewRect(0, WindowRect(float(x), float(y), 0, 0));
    return m;
  }
  // Populates the Scene and draws a frame, so the objects have screen rectangles.
  void show() {
    window->populate();
    window->render();
  }
  Body* bodyOf(Zimble& module) {
    std::vector<Body*> bodies;
    scene().bodiesOf(&module, bodies);
    return bodies.empty() ? nullptr : bodies.front();
  }
  Connector* port(Zimble& module, uint32_t side, int32_t number) {
    return scene().findConnector(module.getUID(), side, number);
  }
  // A point of the connector's square outside its body (the input's upper half, the output's
  // lower half), where only the connector is hit.
  std::pair<double, double> grip(const Connector* c) {
    const ScreenRect& r = c->getScreenRect();
    const double y = c->getSide() == kConnectorInput ? r.y + 1 : r.y + r.height - 1;
    return {r.x + r.width / 2.0, y};
  }

  bool press(std::pair<double, double> p, int mods = kNoMods) {
    return scene().mouse(mouseEvent(wxEVT_LEFT_DOWN, p.first, p.second, mods));
  }
  bool release(std::pair<double, double> p, int mods = kNoMods) {
    return scene().mouse(mouseEvent(wxEVT_LEFT_UP, p.first, p.second, mods));
  }
  bool dragTo(std::pair<double, double> p, int mods = kNoMods) {
    wxMouseEvent e = mouseEvent(wxEVT_MOTION, p.first, p.second, mods);
    e.SetLeftDown(true);
    return scene().mouseDragged(e);
  }
  bool moveTo(std::pair<double, double> p) {
    return scene().mouseMoved(mouseEvent(wxEVT_MOTION, p.first, p.second));
  }
  bool key(int code, int mods = kNoMods) { return scene().keyDown(keyEvent(code, mods)); }
  // Press, drag in a few steps, release; a frame is drawn after every event, as the board
  // window repaints between them (hit tests use the last drawing).
  void gesture(std::pair<double, double> from, std::pair<double, double> to, int mods = kNoMods) {
    press(from, mods);
    window->render();
    for (int i = 1; i <= 4; ++i) {
      dragTo({from.first + (to.first - from.first) * i / 4,
              from.second + (to.second - from.second) * i / 4},
             mods);
      window->render();
    }
    release(to, mods);
    window->render();
  }
  size_t cableCount() {
    size_t n = 0;
    for (GLObject* child : scene().getChildren()) n += dynamic_cast<Cable*>(child) != nullptr;
    return n;
  }

  RecordingBoardShell boardShell;
  std::unique_ptr<BoardEditor> editor;
  std::unique_ptr<HeadlessBoard> window;
};

}  // namespace korvane::testing
