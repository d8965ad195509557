/*
 * Ties a cable to two Connectors looked up by the UIDs and port numbers of its link, and draws and
 * hit-tests it as a cubic curve, or as a straight line when the shared step count is 1. findEnds
 * sets the end pointers; the constructor and isValid then enter the cable in the Connectors'
 * lists, and the destructor takes it out. Either end can be null, so drawing and hit tests check
 * both before calling bend or hitCurve. These work from the Connectors' screen rectangles, which
 * must be up to date by then.
 */
#include "board/cable.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "board/body.h"
#include "board/connector.h"
#include "board/render_context.h"
#include "board/scene.h"
#include "model/zimble.h"
#include "runtime/log.h"

namespace korvane {

namespace {

// Shared by all cables. A value of 1 switches drawing and both hit tests to a straight line; above
// that, the number matters only to the sampling in hitBox.
int32_t cableSteps = 30;          // GUI thread only
float cableInvSteps = 1.0f / 30;  // 1 / cableSteps

// Positive or negative according to the side of the line u-v on which w lies, and 0 when w is on
// the line.
double cross(CurvePoint u, CurvePoint v, CurvePoint w) {
  return (v.x - u.x) * (w.y - u.y) - (v.y - u.y) * (w.x - u.x);
}

bool sameSignNonZero(double a, double b) { return (a > 0 && b > 0) || (a < 0 && b < 0); }

// The name of a port in a module's list of one side; empty when there is none.
std::string portName(Connector* end, int side) {
  // A null end, an end without a module and a port number outside the list all give an empty name,
  // so callers need no checks of their own.
  Zimble* module = end != nullptr ? end->getModule() : nullptr;
  if (module == nullptr) return {};
  std::vector<PortDescriptor>& ports = module->getPorts(side);
  int32_t n = end->getPortNumber();
  if (n < 0 || static_cast<size_t>(n) >= ports.size()) return {};
  return ports[n].name;
}

// Needs a non-null end.
bool onBody(Connector* end) { return dynamic_cast<Body*>(end->getParent()) != nullptr; }

// A missing body or module counts as enabled, so an end that sits on no Body never turns the cable
// defective.
bool moduleDisabled(Body* body) {
  return body != nullptr && body->getModule() != nullptr && !body->getModule()->isEnabled();
}

}  // namespace

// Two segments cross when each has its ends on different sides of the other. For (0,0)-(4,0) and
// (2,-1)-(2,1) the products are -4 and 4, then 4 and -4, so neither test rejects. A product of 0
// does not reject either, so a segment that just touches the other counts as crossing.
bool segmentsCross(CurvePoint p, CurvePoint q, CurvePoint a, CurvePoint b) {
  if (sameSignNonZero(cross(p, q, a), cross(p, q, b))) return false;
  if (sameSignNonZero(cross(a, b, p), cross(a, b, q))) return false;
  return true;
}

// Tests the four edges only: a segment lying wholly inside the rectangle gives false, which is why
// hitBox adds its own inside test.
bool segmentCrossesRect(CurvePoint p, CurvePoint q, double x0, double y0, double x1, double y1) {
  CurvePoint tl{x0, y0}, tr{x1, y0}, bl{x0, y1}, br{x1, y1};
  return segmentsCross(p, q, tl, tr) || segmentsCross(p, q, tl, bl) ||
         segmentsCross(p, q, bl, br) || segmentsCross(p, q, tr, br);
}

CurvePoint bezierPoint(CurvePoint p, CurvePoint c1, CurvePoint c2, CurvePoint q, double t) {
  double u = 1.0 - t;
  double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
  return CurvePoint{a * p.x + b * c1.x + c * c2.x + d * q.x,
                    a * p.y + b * c1.y + c * c2.y + d * q.y};
}

// Values below 1 become 1, which keeps the division defined. The count and its inverse must change
// together, as hitBox multiplies by the inverse.
void Cable::setSteps(int32_t n) {
  if (n < 1) n = 1;
  cableSteps = n;
  cableInvSteps = 1.0f / static_cast<float>(n);
}

int32_t Cable::getSteps() { return cableSteps; }

Cable::Cable(Scene* scene, const ConnectionInfo& link)
    : GLObject(scene, BoardPoint{0.0, 0.0}), link_(link), scene_(scene) {
  normalColour_ = Colour{0.3f, 0.3f, 1.0f, 1.0f};
  if (scene_ != nullptr) {
    indexScene_ = scene_;
    scene_->indexCable(this);
  }
  // Only sets the pointers; the Connectors learn of the cable through the addCable calls below.
  findEnds();
  if (source_ != nullptr && destination_ != nullptr) {
    // The ends' modules are those of the link's UIDs: no look-up in the registry of all modules.
    Zimble* module = destination_->getModule();
    if (module == nullptr) module = source_->getModule();
    setContext(module != nullptr ? module->getContext() : nullptr);
    source_->addCable(this);
    destination_->addCable(this);
    applySkin();
  } else {
    valid_ = false;
    logError("Cable ctor src or dst is nullptr");
    // The end that was found still knows the cable, so that whichever of the two is deleted
    // first lets go of the other.
    if (source_ != nullptr) source_->addCable(this);
    if (destination_ != nullptr) destination_->addCable(this);
  }
  if (indexScene_ != nullptr) indexScene_->viewIndex().add(this);
}

// Outside the Scene's sweep, both end pointers must be null or still alive here; detachEnd is the
// way to clear one whose Connector goes first.
Cable::~Cable() {
  leaveSceneIndex();
  // In the Scene's sweep the ends may be gone already, and go anyway.
  if (scene_ != nullptr && scene_->isEmptying()) return;
  if (source_ != nullptr) source_->removeCable(id_);
  if (destination_ != nullptr) destination_->removeCable(id_);
}

// Can be called repeatedly: the first call clears indexScene_ and later ones return at once. While
// the Scene is emptying, only the pointer is dropped and the indexes are left alone. scene_ stays
// set.
void Cable::leaveSceneIndex() {
  if (indexScene_ == nullptr) return;
  if (!indexScene_->isEmptying()) {
    indexScene_->viewIndex().remove(this);
    indexScene_->unindexCable(this);
  }
  indexScene_ = nullptr;
}

// Either result may be null, and a body pointer stays null when the Connector's parent is not a
// Body. The old pointers are overwritten without telling their Connectors, so a caller that
// replaces ends must update the cable lists, as isValid does.
void Cable::findEnds() {
  if (scene_ == nullptr) return;
  source_ = scene_->findConnector(link_.sourceUID, kConnectorOutput, link_.sourceOutput);
  destination_ = scene_->findConnector(link_.targetUID, kConnectorInput, link_.targetInput);
  sourceBody_ = source_ != nullptr ? dynamic_cast<Body*>(source_->getParent()) : nullptr;
  destinationBody_ =
      destination_ != nullptr ? dynamic_cast<Body*>(destination_->getParent()) : nullptr;
}

// Forgets the Connector without calling back into it, so its own cable list is not changed here.
// valid_ is not changed either; a later isValid looks the end up again.
void Cable::detachEnd(Connector* end) {
  if (end == nullptr) return;
  if (source_ == end) {
    source_ = nullptr;
    sourceBody_ = nullptr;
  }
  if (destination_ == end) {
    destination_ = nullptr;
    destinationBody_ = nullptr;
  }
  if (indexScene_ != nullptr) indexScene_->viewIndex().touch(this);
}

// More than a query: it looks up both ends again and may change the cable lists and the view
// index. The old ends must still be alive or null, since removeCable may be called on them. valid_
// is only ever cleared here, so a cable once found invalid stays so even if its ends turn up
// later.
bool Cable::isValid() {
  Connector* oldSource = source_;
  Connector* oldDestination = destination_;
  findEnds();
  // Keep the Connectors' cable lists in step with the ends found, so that neither side is left
  // holding a pointer to an object deleted later.
  if (oldSource != source_) {
    // An old source that is now the destination is still an end of the cable, so it keeps its
    // entry; the destination branch below has the mirrored guard.
    if (oldSource != nullptr && oldSource != destination_) oldSource->removeCable(id_);
    if (source_ != nullptr) source_->addCable(this);
  }
  if (oldDestination != destination_) {
    if (oldDestination != nullptr && oldDestination != source_) oldDestination->removeCable(id_);
    if (destination_ != nullptr) destination_->addCable(this);
  }
  if (source_ == nullptr || destination_ == nullptr) valid_ = false;
  if (indexScene_ != nullptr && (oldSource != source_ || oldDestination != destination_))
    indexScene_->viewIndex().touch(this);
  return valid_;
}

void Cable::setSelected(bool selected) {
  selected_ = selected;
  // Told before the valid_ check, so that the view index also follows the selection of an invalid
  // cable.
  if (indexScene_ != nullptr) indexScene_->viewIndex().noteSelected(this, selected);
  if (!valid_) return;
  if (source_ != nullptr && !source_->isFixed()) source_->setLit(selected);
  if (destination_ != nullptr && !destination_->isFixed()) destination_->setLit(selected);
}

std::string Cable::linkText() const {
  auto describe = [](Connector* end, int sideOnBody) {
    if (end == nullptr) return std::string();
    Zimble* module = end->getModule();
    std::string text = module != nullptr ? module->getName() : std::string();
    // A Connector that is not on a Body takes its name from the opposite side's list; 1 -
    // sideOnBody relies on the two side constants being 0 and 1.
    std::string port = portName(end, onBody(end) ? sideOnBody : 1 - sideOnBody);
    if (!port.empty()) text += " - " + port;
    return text;
  };
  // A missing end leaves its half empty but keeps the " to ". With both present the text reads
  // like "osc - out to filter - in".
  return describe(source_, kSideOutput) + " to " + describe(destination_, kSideInput);
}

void Cable::setHovered(bool hovered) {
  hovered_ = hovered;
  showStatusText(hovered ? linkText() : std::string());
}

void Cable::applySkin() {
  GLObject::applySkin();
  if (source_ == nullptr) return;
  int32_t ids[3];
  Skin* skin = Skin::instance();
  // Without a source, a skin or colours for this kind of port, the cable keeps the colours it had,
  // at first the blue set in the constructor.
  if (skin == nullptr || !cableColourIds(source_->getKind(), ids)) return;
  normalColour_ = skin->getColour(ids[0]);
  selectedColour_ = skin->getColour(ids[1]);
  hoverColour_ = skin->getColour(ids[2]);
  pattern_ = skin->getStipple(source_->getKind());
}

void Cable::collectSelected(std::vector<GLObject*>& list, int filter) {
  GLObject::collectSelected(list, filter);
  if (selected_ && (filter == kSelectCables || filter == kSelectAll)) list.push_back(this);
}

// How far the control points stand off the ends vertically: the whole part of the height
// difference, at most 120. A difference of 40.9 gives 40, one of 150.7 gives 120. Dereferences
// both ends, so callers must have checked them.
double Cable::bend() const {
  double k = std::fabs(std::trunc(source_->getPosition().y - destination_->getPosition().y));
  return std::min(k, 120.0);
}

void Cable::render(RenderContext& context) {
  if (source_ == nullptr || destination_ == nullptr) {
    logError("Cable::render has no src or dst!!!");
    return;
  }
  double k = bend();
  const ScreenRect& s = source_->getScreenRect();
  const ScreenRect& d = destination_->getScreenRect();
  bool sourceIsOutput = source_->getSide() == kConnectorOutput;
  bool destinationIsInput = destination_->getSide() == kConnectorInput;
  CurvePoint p{s.x + s.width / 2.0, sourceIsOutput ? s.y + s.height : s.y};
  CurvePoint q{d.x + d.width / 2.0, d.y};
  screenRect_.x = std::min(s.x, d.x);
  screenRect_.y = std::min(s.y, d.y);
  screenRect_.width = std::fabs(s.x - d.x);
  screenRect_.height = std::fabs(s.y - d.y);

  bool defective = moduleDisabled(sourceBody_) || moduleDisabled(destinationBody_);
  Colour colour;
  // The order of precedence depends on the mode. With cables hidden, selected beats hovered, which
  // beats defective, and the result is nearly transparent; with cables shown, defective beats
  // hovered, which beats selected.
  if (scene_ != nullptr && scene_->cablesHidden()) {
    if (selected_)
      colour = selectedColour_;
    else if (hovered_)
      colour = hoverColour_;
    else
      colour = defective ? defectiveColour_ : normalColour_;
    colour.a = 0.05f;
  } else {
    colour = hovered_ ? hoverColour_ : (selected_ ? selectedColour_ : normalColour_);
    if (defective) colour = defectiveColour_;
  }
  cairo_t* cr = context.target;
  // Without a target nothing is drawn, but screenRect_ has already been updated.
  if (cr == nullptr) return;
  // Zooming out thins the line, while zooming in past 1 does not thicken it: at pixel scale 2 an
  // unselected cable is 2 wide at zoom 0.5 and 4 wide at zoom 1 or 3.
  double width = (selected_ ? 2.5 : 2.0) * context.pixelScale * std::min(context.zoom, 1.0);
  cairo_save(cr);
  // The path is not part of what cairo_save keeps, so anything left over from earlier drawing has
  // to be cleared or it would be stroked too.
  cairo_new_path(cr);
  // A curve within half a pixel of the exact one is flattened into far fewer segments than at
  // cairo's default tolerance (0.1), which matters with hundreds of cables per frame.
  cairo_set_tolerance(cr, 0.5);
  setBoardPen(cr, width, pattern_);
  setSourceColour(cr, colour);
  cairo_move_to(cr, p.x, p.y);
  if (cableSteps == 1) {
    cairo_line_to(cr, q.x, q.y);
  } else {
    CurvePoint c1{p.x, sourceIsOutput ? p.y + k : p.y - k};
    CurvePoint c2{q.x, destinationIsInput ? q.y - k : q.y + k};
    cairo_curve_to(cr, c1.x, c1.y, c2.x, c2.y, q.x, q.y);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
}

// Gives each control point the x of its own end. The curve's x is then p.x + (q.x - p.x)(3t² -
// 2t³), which moves steadily from one end to the other; the bisection on x in hit and the x bounds
// taken from the ends alone both depend on this.
void Cable::hitCurve(CurvePoint& p, CurvePoint& c1, CurvePoint& c2, CurvePoint& q) const {
  double k = bend();
  const ScreenRect& s = source_->getScreenRect();
  const ScreenRect& d = destination_->getScreenRect();
  bool sourceIsOutput = source_->getSide() == kConnectorOutput;
  bool destinationIsInput = destination_->getSide() == kConnectorInput;
  p = CurvePoint{s.x + s.width / 2.0, !sourceIsOutput ? s.y + s.height : s.y};
  q = CurvePoint{d.x + d.width / 2.0, destinationIsInput ? d.y + d.height : d.y};
  c1 = CurvePoint{p.x, sourceIsOutput ? p.y + k : p.y - k};
  c2 = CurvePoint{q.x, destinationIsInput ? q.y - k : q.y + k};
}

void Cable::hit(double x, double y, std::vector<GLObject*>& list) {
  if (source_ == nullptr || destination_ == nullptr) {
    logError("Cable::hit has no src or dst!!!");
    return;
  }
  CurvePoint p, c1, c2, q;
  hitCurve(p, c1, c2, q);
  if (cableSteps == 1) {
    if (segmentCrossesRect(p, q, x - 4, y - 4, x + 4, y + 4)) list.push_back(this);
    return;
  }
  double xMin = std::min(p.x, q.x), xMax = std::max(p.x, q.x);
  // A near-vertical cable has almost no width, so its bounds are widened to leave something to
  // click on.
  if (std::fabs(q.x - p.x) < 4) {
    xMin -= 2;
    xMax += 2;
  }
  // A Bezier curve stays within the hull of its four points, so taking the control points in
  // covers a bulge above or below the ends.
  double yMin = std::min({p.y, c1.y, c2.y, q.y});
  double yMax = std::max({p.y, c1.y, c2.y, q.y});
  if (x < xMin || x > xMax || y < yMin || y > yMax) return;

  double lo = 0.0, hi = 1.0;
  // With the ends this close in x, x says little about t, so the search halves the range on y
  // instead.
  if (std::fabs(p.x - q.x) <= 3) {
    for (int i = 0; i < 9; ++i) {
      double t = (lo + hi) / 2;
      double yt = bezierPoint(p, c1, c2, q, t).y;
      if (std::fabs(yt - y) <= 4) {
        list.push_back(this);
        return;
      }
      bool below = yt < y;
      if (q.y > p.y)
        (below ? lo : hi) = t;
      else
        (below ? hi : lo) = t;
    }
    return;
  }
  // Halves the range of t until the curve's x is within 2 of the click, and then y alone decides.
  // With p.x = 0, q.x = 100 and x = 25, t runs 0.5, 0.25, 0.375, 0.3125, giving x of about 50,
  // 15.6, 31.6 and 23.2, where it stops.
  for (int i = 0; i < 9; ++i) {
    double t = (lo + hi) / 2;
    CurvePoint at = bezierPoint(p, c1, c2, q, t);
    if (std::fabs(at.x - x) <= 2) {
      if (std::fabs(at.y - y) <= 4) list.push_back(this);
      return;
    }
    bool left = at.x < x;
    // When the cable runs right to left, x falls as t grows, so the half to keep is the other one.
    if (q.x > p.x)
      (left ? lo : hi) = t;
    else
      (left ? hi : lo) = t;
  }
}

void Cable::hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) {
  if (source_ == nullptr || destination_ == nullptr) {
    logError("Cable::hitBox has no src or dst!!!");
    return;
  }
  CurvePoint p, c1, c2, q;
  hitCurve(p, c1, c2, q);
  double xMin = std::min(p.x, q.x), xMax = std::max(p.x, q.x);
  double yMin = std::min({p.y, c1.y, c2.y, q.y});
  double yMax = std::max({p.y, c1.y, c2.y, q.y});
  if (cableSteps == 1) {
    // A box that encloses the whole line crosses none of it, so containment is tested separately.
    bool inside = x0 <= xMin && xMin <= x1 && x0 <= xMax && xMax <= x1 && y0 <= yMin &&
                  yMin <= y1 && y0 <= yMax && yMax <= y1;
    if (segmentCrossesRect(p, q, x0, y0, x1, y1) || inside) list.push_back(this);
    return;
  }
  // Cheap rejection by bounding box, before any point of the curve is computed. overlapsStrict is
  // given the curve's start and its length, not its end.
  if (!overlapsStrict(x0, x1, xMin, xMax - xMin) || !overlapsStrict(y0, y1, yMin, yMax - yMin))
    return;
  // Tests cableSteps + 1 points, both ends included: 31 at the initial setting of 30. The first
  // one inside the box ends the search, so the cable is listed once.
  for (int32_t i = 0; i <= cableSteps; ++i) {
    float t = static_cast<float>(i) * cableInvSteps;
    CurvePoint at = bezierPoint(p, c1, c2, q, t);
    if (x0 <= at.x && at.x <= x1 && y0 <= at.y && at.y <= y1) {
      list.push_back(this);
      return;
    }
  }
}

}  // namespace korvane
