#pragma once
// The board object of one link between an output port and an input port: a straight line or
// one cubic Bezier curve from the source Connector to the destination Connector, coloured and
// dashed by the kind of the source port. Cables are children of the Scene; their ends are found
// by the link's module UIDs and port numbers. GUI thread only.

#include <cstdint>
#include <vector>

#include "board/gl_object.h"
#include "model/records.h"

namespace korvane {

class Body;
class Connector;
class Scene;

// Points of a cable's curve in device pixels.
struct CurvePoint {
  double x = 0.0;
  double y = 0.0;
};

class Cable : public GLObject {
 public:
  // Finds both ends on the scene and attaches to them; an end that is not found leaves the
  // cable invalid (logged), to be removed by whoever made it.
  Cable(Scene* scene, const ConnectionInfo& link);
  ~Cable() override;

  void setSelected(bool selected) override;
  // Re-finds the ends; false from the first time one is missing on.
  bool isValid() override;
  void setHovered(bool hovered) override;
  void applySkin() override;
  void collectSelected(std::vector<GLObject*>& list, int filter) override;
  void render(RenderContext& context) override;
  void hit(double x, double y, std::vector<GLObject*>& list) override;
  void hitBox(double x0, double y0, double x1, double y1, std::vector<GLObject*>& list) override;

  Connector* getSource() const { return source_; }
  Connector* getDestination() const { return destination_; }
  Body* getSourceBody() const { return sourceBody_; }
  Body* getDestinationBody() const { return destinationBody_; }
  const ConnectionInfo& getLink() const { return link_; }
  int32_t getPattern() const { return pattern_; }
  Scene* getScene() const { return scene_; }
  // Leaves the Scene's index of cables by module (see Scene::findCable); done when the Cable is
  // taken out of the Scene, and on deletion.
  void leaveSceneIndex();

  // Called by a Connector being deleted: the cable loses that end.
  void detachEnd(Connector* end);

  // Segments of every curve: 1 draws straight cables, any other value Bezier curves sampled
  // with that many segments by hitBox. n < 1 is taken as 1.
  static void setSteps(int32_t n);
  static int32_t getSteps();

  // The status text of the cable: "src - port to dst - port" (port names only when set).
  std::string linkText() const;

  // End and control points of the hit tests (from the ends' last screen rectangles); both ends
  // must be present.
  void hitCurve(CurvePoint& p, CurvePoint& c1, CurvePoint& c2, CurvePoint& q) const;
  // The bend of the curve in device pixels: the ends' vertical board distance, at most 120.
  double bend() const;

 private:
  void findEnds();

  Connector* source_ = nullptr;
  Connector* destination_ = nullptr;
  Body* sourceBody_ = nullptr;
  Body* destinationBody_ = nullptr;
  ConnectionInfo link_;
  int32_t pattern_ = 0;
  Scene* scene_ = nullptr;
  Scene* indexScene_ = nullptr;  // the Scene indexing the Cable, null when none
};

// Whether segments PQ and AB cross; touching and collinear segments count as crossing.
bool segmentsCross(CurvePoint p, CurvePoint q, CurvePoint a, CurvePoint b);
// Whether PQ crosses the boundary of the rectangle (x0, y0)-(x1, y1): top, left, bottom, right.
bool segmentCrossesRect(CurvePoint p, CurvePoint q, double x0, double y0, double x1, double y1);
// A point of the cubic Bezier P, C1, C2, Q at t.
CurvePoint bezierPoint(CurvePoint p, CurvePoint c1, CurvePoint c2, CurvePoint q, double t);

}  // namespace korvane
