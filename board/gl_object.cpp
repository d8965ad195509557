/*
 * Implements the tree behaviour shared by all board objects: creating an object hangs it on its
 * parent, and deleting one deletes its subtree. Selection, hover and position are plain state
 * here, while skin changes, moves, hit tests and refreshes are passed down to the children.
 * Drawing leaves a screen rectangle behind, which the two rectangle tests compare with device
 * pixels.
 */
#include "board/gl_object.h"

#include <algorithm>

#include "board/board_services.h"
#include "board/render_context.h"
#include "engine/zimble_instance.h"

namespace korvane {

namespace {
int32_t nextObjectId = 0;  // GUI thread only
}  // namespace

GLObject::GLObject(GLObject* parent, BoardPoint position)
    : id_(nextObjectId++), position_(position), parent_(parent) {
  Skin* skin = Skin::instance();
  if (skin != nullptr) defectiveColour_ = skin->getColour(kDefectiveColour);
  if (parent_ != nullptr) parent_->children_.push_back(this);
}

// The parent still lists this object, so one deleted on its own must first go through removeChild,
// or the parent would later delete it again.
GLObject::~GLObject() {
  for (GLObject* child : children_) delete child;
  children_.clear();
}

void GLObject::setContext(ZimbleContext* context) {
  Contextual::setContext(context);
  instance_ = dynamic_cast<ZimbleInstance*>(context);
}

void GLObject::setSelected(bool selected) { selected_ = selected; }

bool GLObject::isValid() { return valid_; }

void GLObject::setHovered(bool hovered) { hovered_ = hovered; }

void GLObject::applySkin() {
  Skin* skin = Skin::instance();
  if (skin != nullptr) {
    outlineColour_ = skin->getColour(kOutlineColour);
    defectiveColour_ = skin->getColour(kDefectiveColour);
  }
  for (GLObject* child : children_) child->applySkin();
}

GLObject* GLObject::removeChild(GLObject* object) {
  auto it = std::find(children_.begin(), children_.end(), object);
  if (it == children_.end()) return nullptr;
  children_.erase(it);
  return object;
}

void GLObject::moveBy(double dx, double dy) {
  position_.x += dx;
  position_.y += dy;
  for (GLObject* child : children_) child->moveBy(dx, dy);
}

void GLObject::translate(double dx, double dy) {
  position_.x += dx;
  position_.y += dy;
}

void GLObject::moveTo(double x, double y) {
  // The delta is taken before the position is overwritten. Moving from (10, 5) to (13, 1) shifts
  // each descendant by (3, -4).
  double dx = x - position_.x;
  double dy = y - position_.y;
  position_ = BoardPoint{x, y};
  for (GLObject* child : children_) child->moveBy(dx, dy);
}

void GLObject::setPosition(double x, double y) { position_ = BoardPoint{x, y}; }

void GLObject::collectSelected(std::vector<GLObject*>& list, int filter) {
  for (GLObject* child : children_) child->collectSelected(list, filter);
}

void GLObject::render(RenderContext& context) { (void)context; }

void GLObject::drawScaled(float ratio, RenderContext& context) {
  (void)ratio;
  render(context);
}

void GLObject::hit(double x, double y, std::vector<GLObject*>& list) {
  for (GLObject* child : children_) child->hit(x, y, list);
}

void GLObject::hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) {
  for (GLObject* child : children_) child->hitBox(x0, y0, x1, y1, list);
}

void GLObject::refreshState() {
  for (GLObject* child : children_) child->refreshState();
}

void GLObject::drawTree(float ratio, RenderContext& context) {
  for (GLObject* child : children_) child->drawTree(ratio, context);
  if (fixed_ && ratio != 1.0f) {
    // This changes the stored position for good, so a zoom step must draw the tree once: at ratio
    // 2, x 100 becomes 50, and a second pass would make it 25.
    position_.x *= 1.0 / ratio;
    position_.y *= 1.0 / ratio;
    drawScaled(ratio, context);
  } else {
    render(context);
  }
}

void GLObject::showStatusText(const std::string& text) const {
  if (instance_ == nullptr) return;
  BoardShell* shell = boardShellOf(instance_);
  if (shell != nullptr) shell->setStatusText(text, 0);
}

bool GLObject::screenRectContains(double x, double y) const {
  const ScreenRect& r = screenRect_;
  // Before the first drawing the rectangle is at (-1, -1) with size 0, so no point with
  // non-negative coordinates hits it.
  return r.x <= x && x <= r.x + r.width && r.y <= y && y <= r.y + r.height;
}

bool GLObject::screenRectMeets(double x0, double y0, double x1, double y1) const {
  const ScreenRect& r = screenRect_;
  // Touching edges do not count: with r.x 10 and width 5, a box starting at x 15 misses.
  return overlapsStrict(x0, x1, r.x, r.width) && overlapsStrict(y0, y1, r.y, r.height);
}

}  // namespace korvane
