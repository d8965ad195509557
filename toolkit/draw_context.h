#pragma once
// The drawing surface handed to every view's draw operations: an origin
// offset, a clipping rectangle, frame (stroke), fill and font colours, line
// width, style and cap, a pen position and a current font, over the cairo
// context of a frame's render target. Text is laid out by pango in the
// font's text format for the frame's zoom factor.
//
// A context with drawing disabled keeps and updates its state but draws
// nothing. The context never begins or ends drawing on the target.

#include <cstdint>
#include <vector>

#include "toolkit/base_object.h"
#include "toolkit/base_types.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_pattern cairo_pattern_t;

namespace VSTGUI {

class CFontDesc;
class CFrame;
class RenderTarget;

// Line styles and caps.
inline constexpr int32_t kLineSolid = 0;
inline constexpr int32_t kLineOnOffDash = 1;
inline constexpr int32_t kLineCapButt = 0;
inline constexpr int32_t kLineCapRound = 1;
inline constexpr int32_t kLineCapSquare = 2;

// Horizontal text alignment: 0 left, 1 centre, 2 right.
using CHoriTxtAlign = int32_t;
inline constexpr CHoriTxtAlign kLeftText = 0;
inline constexpr CHoriTxtAlign kCenterText = 1;
inline constexpr CHoriTxtAlign kRightText = 2;

// Clips cr to rect (user space), snapped to whole device pixels.
void applyClip(cairo_t* cr, const CRect& rect);

class CDrawContext : public CBaseObject {
 public:
  // A solid colour as the surface receives it: components / 255.
  struct SolidBrush {
    float red = 0, green = 0, blue = 0, alpha = 0;
    bool created = false;
  };

  // Drawing is enabled only when mode is 1; it then draws on the frame's
  // render target. systemContext and window are the platform's handles
  // (unused by the drawing).
  CDrawContext(CFrame* frame, void* systemContext, void* window, int32_t mode);
  // A context that draws on the given target (null: drawing disabled).
  explicit CDrawContext(RenderTarget* target, CFrame* frame = nullptr);
  ~CDrawContext() override;

  // State.
  void setFrameColor(const CColor& color);
  void setFillColor(const CColor& color);
  void setFontColor(const CColor& color);
  const CColor& getFrameColor() const { return frameColor; }
  const CColor& getFillColor() const { return fillColor; }
  const CColor& getFontColor() const { return fontColor; }
  void setLineWidth(double width);
  double getLineWidth() const { return lineWidth; }
  void setLineStyle(int32_t style) { lineStyle = style; }
  int32_t getLineStyle() const { return lineStyle; }
  void setLineCap(int32_t cap) { lineCap = cap; }
  int32_t getLineCap() const { return lineCap; }
  // A null font changes nothing; a size not above 0 and style -1 keep the
  // font's own; otherwise a derived font becomes current.
  void setFont(CFontDesc* newFont, double fontSize = 0, int32_t fontStyle = -1);
  CFontDesc* getFont() const { return font; }
  // Stores rect shifted by the offset.
  void setClipRect(const CRect& rect);
  const CRect& getClipRect() const { return clipRect; }
  // Stores an already offset clip rectangle as it is.
  void setAbsoluteClipRect(const CRect& rect) { clipRect = rect; }
  // The clip in caller coordinates (offset removed).
  CRect getClipRectLocal() const;
  void resetClipRect();

  bool drawsEnabled() const { return direct2D; }
  RenderTarget* getRenderTarget() const { return renderTarget; }
  cairo_t* getCairo() const;
  CFrame* getFrame() const { return frame; }
  double getTextZoom() const;
  const SolidBrush& getFrameBrush() const { return frameBrush; }

  // Drawing (caller coordinates, shifted by the offset).
  void moveTo(const CPoint& point);
  void lineTo(const CPoint& point);
  void drawLines(const CPoint* points, int32_t count);
  void drawPolyline(const std::vector<CPoint>& points);
  void drawPolygon(const CPoint* points, int32_t count, CDrawStyle style, bool closed);
  void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
  void drawRoundRect(const CRect& rect, CDrawStyle style, float factor);
  // drawRoundRect(rect, kDrawFilled, factor) with the same pixels, painted from an image of the
  // shape kept per size, radius, fill colour, scale and sub-pixel position: for the many equal
  // cells of a grid, whose shape is rasterised once.
  void fillRoundRectFromCache(const CRect& rect, float factor);
  void drawEllipse(const CRect& rect, CDrawStyle style = kDrawStroked);
  // Angles in degrees: 0 is the top, angles grow counter-clockwise on screen.
  void drawArc(const CRect& rect, float startAngle, float endAngle, CDrawStyle style);
  void drawBezier(const CPoint& start, const CPoint& control1, const CPoint& control2,
                  const CPoint& end);
  // One quadratic Bezier outline.
  void drawQuadBezier(const CPoint& start, const CPoint& control, const CPoint& end);
  void fillRectWithBrush(const CRect& clip, const CPoint& topLeft, const CPoint& bottomRight,
                         cairo_pattern_t* brush);
  void drawString(const char* text, const CRect& rect, CHoriTxtAlign hAlign = kCenterText,
                  bool multiLine = false, uint32_t indent = 0);
  void drawStringIndented(const char* text, const CRect& rect, CHoriTxtAlign hAlign, bool multiLine,
                          bool noWrap, uint32_t indent);

  // Width of a UTF-8 text in the current font at the frame's zoom; -1
  // without font or text or when drawing is disabled.
  double getStringWidth(const char* text);
  // The same measurement answering 0 when drawing is disabled.
  double getStringWidthOrZero(const char* text);

  // Read and written directly by containers, controls and the frame.
  CPoint offset;
  CPoint windowScreenOrigin;

 private:
  void init();
  bool pushClip();
  void popClip();
  void recolor(SolidBrush& brush, const CColor& color);
  void setSource(const SolidBrush& brush);
  void fillAndStroke(CDrawStyle style);
  // Circles, ellipses and arcs (shape: the .cpp's description of one).
  void drawConic(const void* shape, CDrawStyle style);
  bool drawConicFromMasks(const void* shape, CDrawStyle style);
  void applyDotted();
  double measure(const char* text);
  void drawText(const char* text, const CRect& rect, CHoriTxtAlign hAlign, bool multiLine,
                bool wrap, uint32_t indent);

  void* systemContext = nullptr;
  void* window = nullptr;
  CFrame* frame = nullptr;
  CFontDesc* font = nullptr;
  CColor fontColor{0, 0, 0, 0};
  CPoint penPosition;
  double lineWidth = 0;
  CColor frameColor{0, 0, 0, 0};
  CColor fillColor{0, 0, 0, 0};
  int32_t lineStyle = 0;
  CRect clipRect;
  int32_t lineCap = 0;
  bool direct2D = false;
  RenderTarget* renderTarget = nullptr;
  SolidBrush frameBrush;
  SolidBrush fillBrush;
  SolidBrush fontBrush;
};

}  // namespace VSTGUI
