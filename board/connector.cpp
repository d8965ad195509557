/*
 * Builds, places, draws and hit-tests the square of one port. On construction a Connector takes
 * its kind's colours and registers with the Scene under its module's UID, and also in the view
 * index when the Scene is its direct parent. Each drawing stores the screen rectangle that the hit
 * tests read later, and picks the fill from the hover and selection flags. Deletion first leaves
 * the Scene's indexes, then detaches the cables unless the whole Scene is being emptied.
 */
#include "board/connector.h"

#include <cairo.h>

#include "board/body.h"
#include "board/cable.h"
#include "board/render_context.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "model/zimble.h"

namespace korvane {

namespace {

Zimble* moduleOfParent(GLObject* parent) {
  if (auto* body = dynamic_cast<Body*>(parent)) return body->getModule();
  if (auto* scene = dynamic_cast<Scene*>(parent)) return scene->getGroup();
  return nullptr;
}

}  // namespace

// Kinds 2 and 3 break the numeric order, so an id cannot be computed as 24 + kind: kind 2 gives
// 27, 31 and 35. For an unknown kind the caller's ids stay untouched.
bool connectorColourIds(int32_t kind, int32_t ids[3]) {
  static const int32_t table[5][3] = {
      {24, 28, 32}, {25, 29, 33}, {27, 31, 35}, {26, 30, 34}, {43, 44, 45}};
  if (kind < 0 || kind >= 5) return false;
  for (int i = 0; i < 3; ++i) ids[i] = table[kind][i];
  return true;
}

bool cableColourIds(int32_t kind, int32_t ids[3]) {
  static const int32_t table[5][3] = {{0, 4, 8}, {1, 5, 9}, {3, 7, 11}, {2, 6, 10}, {46, 47, 48}};
  if (kind < 0 || kind >= 5) return false;
  for (int i = 0; i < 3; ++i) ids[i] = table[kind][i];
  return true;
}

const char* portKindWord(int32_t kind) {
  static const char* const words[5] = {"Sample ", "MIDI ", "Magnitude ", "Frequency ", "Discrete "};
  return kind >= 0 && kind < 5 ? words[kind] : "";
}

Connector::Connector(GLObject* parent, double width, double height, uint32_t side, int32_t kind,
                     int32_t portNumber, int32_t indexInKind, BoardPoint position)
    : Connector(parent, moduleOfParent(parent), width, height, side, kind, portNumber, indexInKind,
                position) {}

Connector::Connector(GLObject* parent, Zimble* module, double width, double height, uint32_t side,
                     int32_t kind, int32_t portNumber, int32_t indexInKind, BoardPoint position)
    : GLObject(parent, position),
      width_(width),
      height_(height),
      side_(side),
      kind_(kind),
      portNumber_(portNumber),
      indexInKind_(indexInKind),
      module_(module) {
  setContext(module_ != nullptr ? module_->getContext() : nullptr);
  GLObject::applySkin();
  takeKindColours();
  // On the Scene (the shown group's ports) or on a Body of it: the Scene finds it by module.
  auto* scene = dynamic_cast<Scene*>(parent);
  // A Connector on a Body reaches the Scene one level up, as the Body's parent.
  if (scene == nullptr && parent != nullptr) scene = dynamic_cast<Scene*>(parent->getParent());
  if (scene != nullptr && module_ != nullptr) {
    indexScene_ = scene;
    // The UID is copied so that leaveSceneIndex can remove the entry under the same key without
    // reading the module again.
    indexUID_ = module_->getUID();
    scene->indexConnector(this, indexUID_);
  }
  // The Scene's own Connectors are drawn and hit-tested every time.
  if (auto* owner = dynamic_cast<Scene*>(parent); owner != nullptr) {
    viewScene_ = owner;
    owner->viewIndex().add(this);
  }
}

Connector::~Connector() {
  // Read before leaveSceneIndex, which clears both pointers. A Connector that left the index
  // earlier has neither, so it counts as outside the sweep and detaches its cables itself.
  Scene* scene = indexScene_ != nullptr ? indexScene_ : viewScene_;
  const bool sweep = scene != nullptr && scene->isEmptying();
  leaveSceneIndex();
  // In the Scene's sweep the cables go too, without looking at their ends.
  if (!sweep)
    for (auto& entry : cables_) entry.second->detachEnd(this);
  cables_.clear();
}

void Connector::leaveSceneIndex() {
  // While the Scene is emptying its indexes are left alone and just the pointers are cleared. A
  // second call finds both null and does nothing, so the destructor may follow an earlier call.
  if (viewScene_ != nullptr && !viewScene_->isEmptying()) viewScene_->viewIndex().remove(this);
  viewScene_ = nullptr;
  if (indexScene_ == nullptr) return;
  if (!indexScene_->isEmptying()) indexScene_->unindexConnector(this, indexUID_);
  indexScene_ = nullptr;
}

void Connector::takeKindColours() {
  int32_t ids[3];
  Skin* skin = Skin::instance();
  // Without a skin, or for an unknown kind, the colours already held stay.
  if (skin == nullptr || !connectorColourIds(kind_, ids)) return;
  normalColour_ = skin->getColour(ids[0]);
  selectedColour_ = skin->getColour(ids[1]);
  hoverColour_ = skin->getColour(ids[2]);
}

void Connector::applySkin() {
  GLObject::applySkin();
  takeKindColours();
}

void Connector::setSelected(bool selected) {
  if (fixed_) return;
  selected_ = selected;
  // The parent is called only when its state differs, which stops the two from calling each other
  // without end.
  if (parent_ != nullptr && parent_->isSelected() != selected) parent_->setSelected(selected);
}

std::string Connector::portText() const {
  std::string name;
  if (module_ != nullptr) {
    // On the Scene a group input is drawn as an output: its name is in the other list.
    bool onBody = dynamic_cast<Body*>(parent_) != nullptr;
    // On the Scene the side is flipped: a group input drawn as side 1 reads list 0. The range
    // check below rejects what a side above 1 would produce, such as 1 - 2 = -1.
    int listSide = onBody ? static_cast<int>(side_) : 1 - static_cast<int>(side_);
    if (listSide == 0 || listSide == 1) {
      std::vector<PortDescriptor>& ports = module_->getPorts(listSide);
      if (portNumber_ >= 0 && static_cast<size_t>(portNumber_) < ports.size())
        name = ports[portNumber_].name;
    }
  }
  if (!name.empty()) return name;
  return std::string(portKindWord(kind_)) + (side_ == kConnectorInput ? "input" : "output");
}

void Connector::setHovered(bool hovered) {
  // While the hold is on, the pointer leaving does not clear the hover colour; the status text
  // still changes.
  if (!holdHover_) hovered_ = hovered;
  if (hovered) {
    if (!quietHover_) showStatusText(portText());
  } else {
    showStatusText(std::string());
  }
}

void Connector::setLit(bool lit) {
  if (fixed_) return;
  // The order matters: unlighting must release the hold before setHovered can clear the flag, and
  // lighting may set the hold only after setHovered has raised it.
  if (!lit) holdHover_ = false;
  quietHover_ = true;
  setHovered(lit);
  quietHover_ = false;
  holdHover_ = lit;
}

void Connector::addCable(Cable* cable) { cables_[cable->getId()] = cable; }

void Connector::removeCable(int32_t cableId) {
  cables_.erase(cableId);
  if (!fixed_) setLit(false);
}

void Connector::getCables(std::vector<Cable*>& list) const {
  for (const auto& entry : cables_) list.push_back(entry.second);
}

void Connector::collectSelected(std::vector<GLObject*>& list, int filter) {
  GLObject::collectSelected(list, filter);
  if (selected_ && (filter == kSelectConnectors || filter == kSelectAll)) list.push_back(this);
}

namespace {

void drawSquare(cairo_t* cr, const Colour& fill, const Colour& outline, double x, double y,
                double w, double h, double penWidth) {
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  setSourceColour(cr, fill);
  // The path is kept because the stroke below outlines the same rectangle.
  cairo_fill_preserve(cr);
  setBoardPen(cr, penWidth);
  setSourceColour(cr, outline);
  cairo_stroke(cr);
  cairo_restore(cr);
}

}  // namespace

void Connector::placeOnScreen(const RenderContext& context) {
  double z = context.zoom;
  double k = side_ == kConnectorInput ? 2.0 : 1.75;
  screenRect_.x = static_cast<float>(context.toScreenX(position_.x));
  // Board y points up and screen y down, hence the subtraction. For an input with context height
  // 600, y 100, own height 8, scroll 0 and zoom 2 this is (300 - 100 + 16) * 2 = 432; an output
  // gets 428.
  screenRect_.y =
      static_cast<float>((context.height / 2 - position_.y + k * height_ + context.scrollY) * z);
  screenRect_.width = static_cast<float>(width_ * z);
  screenRect_.height = static_cast<float>(height_ * z);
}

void Connector::render(RenderContext& context) {
  placeOnScreen(context);
  // The rectangle is already set here, so a pass without a target still updates what the hit tests
  // see.
  if (context.target == nullptr) return;
  const Colour& fill = hovered_ ? hoverColour_ : (selected_ ? selectedColour_ : normalColour_);
  drawSquare(context.target, fill, outlineColour_, screenRect_.x, screenRect_.y, screenRect_.width,
             screenRect_.height, 0.4 * context.pixelScale);
}

void Connector::drawScaled(float ratio, RenderContext& context) {
  (void)ratio;
  double z = context.zoom;
  screenRect_.x = static_cast<float>(position_.x + context.width / 2);
  // The y does not come from the position: output-side squares are pinned to the top edge,
  // input-side ones near the bottom.
  screenRect_.y =
      static_cast<float>(side_ == kConnectorOutput ? 0.0 : context.viewHeight - height_ / 2);
  screenRect_.width = static_cast<float>(width_ * z);
  screenRect_.height = static_cast<float>(height_ * z);
  if (context.target == nullptr) return;
  const Colour& fill = hovered_ ? hoverColour_ : (selected_ ? selectedColour_ : normalColour_);
  drawSquare(context.target, fill, outlineColour_, screenRect_.x, screenRect_.y, width_ / 2,
             height_ / 2, 0.4 * context.pixelScale);
}

void Connector::hit(double x, double y, std::vector<GLObject*>& list) {
  if (screenRectContains(x, y)) list.push_back(this);
}

void Connector::hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) {
  if (screenRectMeets(x0, y0, x1, y1)) list.push_back(this);
}

}  // namespace korvane
