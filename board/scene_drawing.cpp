// The Scene's drawing: background, object tree, navigator, group path and gesture feedback,
// and the fonts and gradient it shares with the board objects.

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "board/scene.h"
#include "engine/zimble_group.h"
#include "model/zimble.h"

namespace korvane {

// The gradient is built from the two body colours, so the old pattern is destroyed and the pointer
// set to null; render() then makes one from the new colours. Without the null it would go on using
// the destroyed pattern.
void Scene::applySkin() {
  Skin* skin = Skin::instance();
  radarFontColour = skin->getColour(kRadarFontColour);
  radarBoxColour = skin->getColour(kRadarBoxColour);
  radarContentColour = skin->getColour(kRadarContentColour);
  selectionBoxColour = skin->getColour(kSelectionBoxColour);
  bodyTopColour = skin->getColour(kBodyTopColour);
  bodyBottomColour = skin->getColour(kBodyBottomColour);
  if (bodyGradient != nullptr) cairo_pattern_destroy(bodyGradient);
  bodyGradient = nullptr;
  GLObject::applySkin();
}

void Scene::skinChanged() {
  initFonts();
  applySkin();
}

void Scene::refreshSkin() {
  Skin* skin = Skin::instance();
  radarFontColour = skin->getColour(kRadarFontColour);
  bodyTopColour = skin->getColour(kBodyTopColour);
  bodyBottomColour = skin->getColour(kBodyBottomColour);
  initFonts();
}

void Scene::initFonts() { textFormats->init(); }

// Body, group and state text is asked for at the current zoom so that it scales with the board;
// getHUDFont() passes 1.0 instead, which keeps the group path at one size.
PangoFontDescription* Scene::getBodyFont() { return textFormats->get(FontRole::Body, getZoom()); }

PangoFontDescription* Scene::getGroupsFont() {
  return textFormats->get(FontRole::Groups, getZoom());
}

PangoFontDescription* Scene::getStateFont() { return textFormats->get(FontRole::State, getZoom()); }

PangoFontDescription* Scene::getHUDFont() { return textFormats->get(FontRole::HUD, 1.0); }

// Walks outwards from the shown group, so the innermost name comes first: a group Osc inside Voice
// inside Main gives "Osc / Voice / Main". Without a group the text is empty.
std::string Scene::groupPathText() const {
  if (group == nullptr) return {};
  std::string text = group->getName();
  for (ZimbleGroup* g = group->getGroup(); g != nullptr; g = g->getGroup()) {
    text += " / ";
    text += g->getName();
  }
  return text;
}

// Compares with what the last frame left behind: the bodies that drawInView() handed to view_ and
// the path text that drawGroupPath() stored. With no group render() draws nothing, so the answer
// is false.
bool Scene::lookChanged() const {
  if (group == nullptr) return false;
  // Only what the last frame showed can have changed on screen; an object made or moved since
  // may come into view.
  if (view_.hasPending()) return true;
  for (Body* body : view_.drawnBodies()) {
    if (body->lookChanged()) return true;
  }
  return groupPathText() != shownGroupPath;
}

namespace {

// Places an object in the frame of a context without drawing it: a Body with its Connectors, a
// Cable's ends on Bodies (the shown group's own Connectors keep the place of their drawing).
void placeOnScreen(GLObject* object, const RenderContext& context) {
  if (auto* body = dynamic_cast<Body*>(object)) {
    body->placeOnScreen(context);
  } else if (auto* cable = dynamic_cast<Cable*>(object)) {
    for (Connector* end : {cable->getSource(), cable->getDestination()}) {
      if (end != nullptr && dynamic_cast<Body*>(end->getParent()) != nullptr)
        end->placeOnScreen(context);
    }
  }
}

}  // namespace

void Scene::collectSelected(std::vector<GLObject*>& list, int filter) {
  for (GLObject* object : view_.selected()) object->collectSelected(list, filter);
}

// The box is converted with lastFrame_, the frame on the screen, and not with a scroll or zoom set
// since. The objects found are then placed in that same frame, because one that was not drawn in
// it may hold an older screen place, and the hit tests follow directly.
void Scene::nearObjects(double x0, double y0, double x1, double y1, std::vector<GLObject*>& out) {
  view_.query(ViewIndex::boxOfScreen(lastFrame_, x0, y0, x1, y1), out);
  for (GLObject* object : out) placeOnScreen(object, lastFrame_);
}

void Scene::hit(double x, double y, std::vector<GLObject*>& list) {
  // Until drawInView() has run once there is no frame to convert with, so GLObject's own search is
  // used. Afterwards a point is queried as a box of zero size, and each candidate's own hit()
  // decides.
  if (!framed_) return GLObject::hit(x, y, list);
  std::vector<GLObject*> near;
  nearObjects(x, y, x, y, near);
  for (GLObject* object : near) object->hit(x, y, list);
}

void Scene::hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) {
  if (!framed_) return GLObject::hitBox(x0, y0, x1, y1, list);
  std::vector<GLObject*> near;
  nearObjects(x0, y0, x1, y1, near);
  for (GLObject* object : near) object->hitBox(x0, y0, x1, y1, list);
}

void Scene::drawInView(float ratio, RenderContext& context) {
  std::vector<GLObject*> shown;
  view_.query(ViewIndex::boxOfScreen(context, 0, 0, viewWidth, viewHeight), shown);
  // A Cable is drawn from its ends' places in this frame, whether their Bodies show or not.
  for (GLObject* object : shown) {
    if (dynamic_cast<Cable*>(object) != nullptr) placeOnScreen(object, context);
  }
  for (GLObject* object : shown) object->drawTree(ratio, context);
  // Widths laid out by this frame take their place now.
  view_.flush();
  view_.setDrawn(std::move(shown));
  lastFrame_ = context;
  // The cairo_t belongs to the caller and may be gone after render(), whereas lastFrame_ lives on
  // for hit testing; the copy therefore keeps the geometry but not the target.
  lastFrame_.target = nullptr;
  framed_ = true;
}

void Scene::fillRenderContext(RenderContext& context, cairo_t* cr) const {
  context.viewWidth = viewWidth;
  context.viewHeight = viewHeight;
  context.zoom = getZoom();
  context.pixelScale = pixelScale;
  context.scrollX = position_.x;
  context.scrollY = position_.y;
  context.updateDerived();
  context.target = cr;
  context.bodyGradient = bodyGradient;
  context.textFormats = textFormats.get();
}

void Scene::render(cairo_t* cr) {
  if (group == nullptr || cr == nullptr) return;
  // Fonts are made at the first frame when nobody asked for them before.
  if (textFormats->base(FontRole::Body) == nullptr) initFonts();
  if (bodyGradient == nullptr) {
    bodyGradient = createVerticalGradient(bodyTopColour, bodyBottomColour);
    gradientTop = bodyTopColour;
    gradientBottom = bodyBottomColour;
  }
  RenderContext context;
  fillRenderContext(context, cr);

  cairo_save(cr);
  setSourceColour(cr, Skin::instance()->getColour(kBackgroundColour));
  // SOURCE replaces the pixels, alpha included, where the default OVER would blend a translucent
  // background colour with what the surface held before. cairo_restore() brings the former
  // operator back for the objects.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr, 0, 0, viewWidth, viewHeight);
  cairo_fill(cr);
  cairo_restore(cr);

  // The zoom step is passed on for one frame only: going from 1.0 to 1.5 gives 1.5 in the first
  // frame and 1.0 in the next. A previousZoom of 0 gives 1.0 and avoids the division.
  double ratio = 1.0;
  if (zoomChanged) {
    ratio = previousZoom != 0.0 ? getZoom() / previousZoom : 1.0;
    zoomChanged = false;
  }
  drawInView(static_cast<float>(ratio), context);

  drawRadar(context);
  drawGroupPath(context);
  drawGestureFeedback(context);
}

void Scene::drawRadar(RenderContext& context) {
  cairo_t* cr = context.target;
  const double w = viewWidth;
  const double h = viewHeight;
  const double s = pixelScale;

  contentBox = RadarRect{};
  // A single object counts with its full rectangle, because the other branch works from corners
  // and one corner would give an area without size. It is placed first, as it may lie outside the
  // view and not have been drawn in this frame.
  if (children_.size() == 1) {
    placeOnScreen(children_.front(), context);
    const ScreenRect& r = children_.front()->getScreenRect();
    contentBox = RadarRect{r.x, r.y, r.x + r.width, r.y + r.height};
  } else if (!children_.empty()) {
    // The corners of the objects of the grid from the index, those of the few others from
    // their drawing in this frame.
    bool first = true;
    bool firstY = true;
    double left, right, top, bottom;
    bool anyBottom = false;
    if (view_.screenExtent(context, left, right, top, bottom, anyBottom)) {
      contentBox.left = left;
      contentBox.right = right;
      contentBox.top = top;
      first = false;
      if (anyBottom) {
        contentBox.bottom = bottom;
        firstY = false;
      }
    }
    for (GLObject* child : view_.always()) {
      const ScreenRect& r = child->getScreenRect();
      if (first) {
        contentBox.left = contentBox.right = r.x;
        contentBox.top = r.y;
        first = false;
      }
      contentBox.left = std::min<double>(contentBox.left, r.x);
      contentBox.right = std::max<double>(contentBox.right, r.x);
      contentBox.top = std::min<double>(contentBox.top, r.y);
      // Only corners at or above the view's lower edge count for the bottom, which is why firstY
      // is tracked apart from first: an object may set left, right and top and yet leave the
      // bottom unset.
      if (r.y <= h) {
        contentBox.bottom = firstY ? r.y : std::max<double>(contentBox.bottom, r.y);
        firstY = false;
      }
    }
  }

  radarBox = RadarRect{w - 50 * s, h - 50 * s, w - 10 * s, h - 10 * s};
  const double boxW = radarBox.right - radarBox.left;
  const double boxH = radarBox.bottom - radarBox.top;
  // Maps the view onto the radar box. With w 800, pixelScale 1 and viewOrigin.x 0 the box spans
  // 750 to 790, and content at x 400 lands at 750 + 400 / 800 * 40 = 770. Content outside the view
  // lands outside the box: -800 gives 710. A view without width or height would divide by zero, so
  // it takes the box's edge.
  radarContent.left =
      w > 0 ? radarBox.left + (contentBox.left - viewOrigin.x) / w * boxW : radarBox.left;
  radarContent.right =
      w > 0 ? radarBox.left + (contentBox.right - viewOrigin.x) / w * boxW : radarBox.left;
  radarContent.top =
      h > 0 ? radarBox.top + (contentBox.top - viewOrigin.y) / h * boxH : radarBox.top;
  radarContent.bottom =
      h > 0 ? radarBox.top + (contentBox.bottom - viewOrigin.y) / h * boxH : radarBox.top;

  cairo_save(cr);
  setSourceColour(cr, radarContentColour);
  cairo_rectangle(cr, radarContent.left, radarContent.top, radarContent.right - radarContent.left,
                  radarContent.bottom - radarContent.top);
  cairo_fill(cr);
  setSourceColour(cr, radarBoxColour);
  setBoardPen(cr, 1.3 * s);
  cairo_rectangle(cr, radarBox.left, radarBox.top, boxW, boxH);
  cairo_stroke(cr);
  cairo_restore(cr);
}

void Scene::drawGroupPath(RenderContext& context) {
  // Stored before the font check, so that lookChanged() does not report a change again and again
  // when there is no font to draw with.
  shownGroupPath = groupPathText();
  PangoFontDescription* font = getHUDFont();
  if (font == nullptr) return;
  cairo_t* cr = context.target;
  const std::string text = boardtext::utf8ToWide(shownGroupPath);
  PangoLayout* layout = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(layout, font);
  pango_layout_set_width(layout, static_cast<int>(viewWidth * PANGO_SCALE));
  pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
  pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
  cairo_save(cr);
  setSourceColour(cr, radarFontColour);
  cairo_move_to(cr, viewOrigin.x + 10, viewHeight - 20);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
}

void Scene::drawGestureFeedback(RenderContext& context) {
  cairo_t* cr = context.target;
  if (state == kSceneLinking) {
    cairo_save(cr);
    setSourceColour(cr, linkLineColour);
    setBoardPen(cr, pixelScale);
    cairo_move_to(cr, mouseX, mouseY);
    cairo_line_to(cr, anchorX, anchorY);
    cairo_stroke(cr);
    cairo_restore(cr);
  } else if (state == kSceneRubberBand) {
    cairo_save(cr);
    setSourceColour(cr, selectionBoxColour);
    // Dashes of 5 and 5 pen widths.
    setBoardPen(cr, pixelScale, kStippleDashed);
    // deltaX and deltaY may be negative, which cairo_rectangle() accepts: anchor 100, 100 with
    // delta -30, -20 outlines 70 to 100 across and 80 to 100 down.
    cairo_rectangle(cr, anchorX, anchorY, deltaX, deltaY);
    cairo_stroke(cr);
    cairo_restore(cr);
  }
}

}  // namespace korvane
