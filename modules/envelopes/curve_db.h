#pragma once
// The point list behind a drawn envelope, as its editor views see it: an ordered map of x to y
// (both 64-bit floats, ascending x, one point per x) with the playback position(s) to show.
// The editor panel and its curve view read and edit the points only through this interface.

#include <map>
#include <vector>

namespace korvane {

class CurveDB {
 public:
  virtual ~CurveDB() = default;

  // The map itself; read on the GUI thread without the owner's lock (the GUI thread is the
  // only one that changes it apart from loads, which it also runs).
  virtual std::map<double, double>* getPoints() = 0;
  // The playback position while playing, else 0.0.
  virtual double getPosition() = 0;
  // Appends one position per position input (0.0 for one that is outside the points); nothing
  // for a curve with a single playback position.
  virtual void getPositions(std::vector<double>& out) = 0;
  virtual bool hasSeveralPositions() = 0;
  // Both wait for the owner's lock; refused edits are logged.
  virtual void addPoint(double x, double y) = 0;
  virtual void deletePoint(double x) = 0;
  // The editor's "Slide Mode" flag, kept for it and not used in processing.
  virtual void setSlideMode(bool on) = 0;
  virtual bool getSlideMode() = 0;
};

}  // namespace korvane
