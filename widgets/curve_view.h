#pragma once
// The curve editor of a drawn envelope: a tool frame (CurveViewFrame) holding one curve view
// (CurveView) above a one-field status line. The view hosts one curve layer, stands in for the
// envelope's point store (every CurveDB call is passed on unchanged), shows the values of the
// point being edited in the status line, and ticks the layer from the module context's GUI idle
// list so that play positions follow the running envelope. GUI thread only.

#include <wx/frame.h>
#include <wx/window.h>

#include "model/gui_timer.h"
#include "widgets/timeline_layer.h"
#include "widgets/tl_layer_graph.h"

class wxScrollBar;
class wxScrollEvent;

namespace korvane {

class ZimbleContext;

// What the curve editor needs of the panel that opens it.
class CurveEditorSource {
 public:
  virtual ~CurveEditorSource() = default;
  // The envelope's point store (null: no module).
  virtual CurveDB* curveDB() = 0;
  // The context whose GUI idle list ticks the view.
  virtual ZimbleContext* moduleContext() = 0;
  // The frame or its view is going away.
  virtual void curveFrameClosed() = 0;
};

class CurveViewFrame;

class CurveView : public wxWindow, public TLLayerGraphParent, public GuiIdleListener {
 public:
  static constexpr double kIdleIntervalMs = 50.0;

  CurveView(CurveViewFrame* frame, CurveEditorSource* source);
  ~CurveView() override;

  TLLayerGraph* curveLayer() const { return layer_; }
  TLViewState& viewState() { return state_; }
  wxScrollBar* scrollBar() const { return scrollBar_; }
  // The layer reads the store's points again.
  void reloadPoints();

  // TLLayerParent
  void contentWidthChanged() override;
  void captureMouse() override;
  void releaseMouse() override;
  void setCursor(const wxCursor& cursor) override;
  // TLLayerGraphParent: "x: %f y: %f" in the frame's status line.
  void showPosition(double x, double y) override;
  // CurveDB, passed on to the store.
  std::map<double, double>* getPoints() override;
  double getPosition() override;
  void getPositions(std::vector<double>& out) override;
  bool hasSeveralPositions() override;
  void addPoint(double x, double y) override;
  void deletePoint(double x) override;
  void setSlideMode(bool on) override;
  bool getSlideMode() override;
  // GuiIdleListener: the layers' idle at most every 50 ms, a repaint when one asks.
  void onGuiIdle(double elapsedMs) override;
  double idleAccumulator() const { return idleMs_; }
  // Leaves the context's idle list (the frame is closing); nothing is ticked afterwards.
  void leaveIdleList();

  // Event table handlers.
  void OnPaint(wxPaintEvent& event);
  void OnLeftDown(wxMouseEvent& event);
  void OnLeftUp(wxMouseEvent& event);
  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);
  void OnMouseMove(wxMouseEvent& event);
  void OnLeftDClick(wxMouseEvent& event);
  void OnMouseWheel(wxMouseEvent& event);
  void OnSize(wxSizeEvent& event);
  void OnScroll(wxScrollEvent& event);
  void OnLeaveWindow(wxMouseEvent& event);

 private:
  void finishEvent();
  void focusFrame();

  CurveEditorSource* source_ = nullptr;
  CurveViewFrame* frame_ = nullptr;
  CurveDB* store_ = nullptr;
  ZimbleContext* context_ = nullptr;
  TLLayerGraph* layer_ = nullptr;  // owned
  wxScrollBar* scrollBar_ = nullptr;
  TLViewState state_;
  double idleMs_ = 1.0;
  wxDECLARE_EVENT_TABLE();
};

// The tool frame of the curve editor; the panel that opened it deletes it, or the user closes
// it. Its keys go to the view.
class CurveViewFrame : public wxFrame {
 public:
  CurveViewFrame(wxWindow* parent, CurveEditorSource* source, const wxPoint& pos,
                 const wxSize& size);
  ~CurveViewFrame() override;

  CurveView* curveView() const { return view_; }
  // A close takes the view off the idle list at once; the window goes later.
  bool Destroy() override;

  void OnKeyDown(wxKeyEvent& event);
  void OnKeyUp(wxKeyEvent& event);

 private:
  CurveView* view_ = nullptr;  // child window
  wxDECLARE_EVENT_TABLE();
};

}  // namespace korvane
