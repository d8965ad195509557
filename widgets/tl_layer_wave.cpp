/*
 * Draws the waveform of a provider's channels with a selectable range and play cursors over it,
 * and turns mouse, wheel and key input into range and zoom changes. Provider events fetch and
 * release the peak summaries; draw() turns these, or the samples themselves at fine zoom, into
 * point lists that drawPicture() strokes. Range edges and cursors are fractions of the content
 * width, so zooming leaves them untouched; view pixels come from multiplying by contentWidth_ and
 * subtracting the scroll offset. The handle pixels that the mouse methods test are those left by
 * the last draw().
 */
#include "widgets/tl_layer_wave.h"

#include <cairo.h>
#include <wx/dc.h>
#include <wx/defs.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "toolkit/render_target.h"

namespace korvane {

namespace {

// Pixels on either side of a handle that still grab it, so the target is 11 pixels wide.
constexpr int kWaveHandleReach = 5;

inline float waveClampUnit(float v) { return std::min(1.0f, std::max(-1.0f, v)); }
inline double waveClampFraction(double v) { return std::min(1.0, std::max(0.0, v)); }

}  // namespace

TLLayerWave::TLLayerWave(TLLayerWaveParent* parent, bool showRange)
    : TLLayer(parent), waveParent_(parent), showRange_(showRange) {
  redraw_ = true;
}

TLLayerWave::~TLLayerWave() {
  // The summaries go back while provider_ is still set, since releaseSummaries() returns them
  // through it. Leaving both listener lists keeps later events from reaching a destroyed layer.
  if (provider_ != nullptr) {
    releaseSummaries();
    provider_->removeListener(this);
  }
  if (context_ != nullptr) context_->removeListener(this);
}

// ---------------------------------------------------------------------------
// Providers

void TLLayerWave::releaseSummaries() {
  // Covers the whole array, not just channelCount_ entries, and nulls each one, so a second call
  // releases nothing twice.
  for (unsigned i = 0; i < kMaxChannels; ++i) {
    if (summaries_[i] != nullptr && provider_ != nullptr) provider_->releasePeaksModel(i);
    summaries_[i] = nullptr;
  }
}

// channelCount_ must be current and the old summaries released by now, because the pointers are
// simply overwritten.
void TLLayerWave::acquireSummaries() {
  for (unsigned i = 0; i < channelCount_; ++i) summaries_[i] = provider_->getPeaksModel(i);
}

// Length in frames, taken from the first channel alone; 0 without channels or a summary.
uint32_t TLLayerWave::summarisedFrames() const {
  const PeaksModel* first = channelCount_ > 0 ? summaries_[0] : nullptr;
  if (first == nullptr) return 0;
  return first->peakCount() * first->framesPerPeak() + first->remainderFrames();
}

// Keeps the fractional width for mapping fractions to pixels and a truncated one for the view:
// 1030 frames at 4 per pixel give 257.5 and 257. The result lets a caller skip telling the parent
// when nothing changed.
bool TLLayerWave::updateContentWidth() {
  const double width = double(summarisedFrames()) / double(framesPerPixel_);
  const bool changed = width != contentWidth_;
  contentWidth_ = width;
  contentWidthPixels_ = int32_t(width);
  return changed;
}

// The old provider gets its summaries back and loses its listener before provider_ changes,
// because both calls go through that pointer. valid_ stays false until the new summaries and width
// are in place, which keeps zooming off meanwhile.
void TLLayerWave::setAudioDataProvider(AudioDataProvider* provider) {
  if (provider_ != nullptr) {
    releaseSummaries();
    provider_->removeListener(this);
  }
  provider_ = provider;
  valid_ = false;
  redraw_ = true;
  if (provider_ == nullptr) {
    for (PeaksModel*& s : summaries_) s = nullptr;
    channelCount_ = 0;
    if (updateContentWidth()) parent_->contentWidthChanged();
    return;
  }
  provider_->addListener(this);
  channelCount_ = std::min(provider_->channelCount(), kMaxChannels);
  frameCount_ = provider_->frameCount();
  // Swapping with an empty vector gives the memory back, which clear() would not;
  // buildChannelLines() grows the lists again on demand.
  for (std::vector<LinePoint>& line : lines_) std::vector<LinePoint>().swap(line);
  acquireSummaries();
  updateContentWidth();
  parent_->contentWidthChanged();
  valid_ = true;
}

void TLLayerWave::setAudioContextProvider(AudioContextProvider* provider) {
  if (context_ != nullptr) context_->removeListener(this);
  context_ = provider;
  if (context_ != nullptr) context_->addListener(this);
  redraw_ = true;
}

void TLLayerWave::setLoopPoints(int startFrame, int endFrame) {
  if (!hasContent()) return;
  // Undoes the division in updateContentWidth() to get the total frame count: of 1000 frames, 250
  // and 500 become 0.25 and 0.5.
  const double frames = double(framesPerPixel_) * contentWidth_;
  rangeStart_ = startFrame / frames;
  rangeEnd_ = endFrame / frames;
  redraw_ = true;
}

void TLLayerWave::providerEvent(AudioDataProviderEvent& event) {
  if (event.provider != provider_ || provider_ == nullptr) return;
  switch (event.kind) {
    // Released ahead of the change, so the layer holds no pointer to outdated peaks while the
    // provider replaces its data.
    case kAudioDataWillChange:
      valid_ = false;
      releaseSummaries();
      break;
    case kAudioDataChanged:
      // acquireSummaries() loops up to the channel count, which may have changed with the data, so
      // it is read first.
      channelCount_ = std::min(provider_->channelCount(), kMaxChannels);
      frameCount_ = provider_->frameCount();
      acquireSummaries();
      updateContentWidth();
      parent_->contentWidthChanged();
      valid_ = true;
      redraw_ = true;
      waveParent_->refreshView();
      break;
    case kAudioDataDestroyed:
      // The provider is going away: forget it without calling it.
      valid_ = false;
      provider_ = nullptr;
      for (PeaksModel*& s : summaries_) s = nullptr;
      redraw_ = true;
      break;
    default:
      break;
  }
}

void TLLayerWave::contextEvent(AudioDataProviderEvent& event) {
  if (event.provider != context_ || context_ == nullptr) return;
  if (event.kind == kAudioContextDestroyed) {
    context_ = nullptr;
  } else if (event.kind == kAudioContextChanged) {
    redraw_ = true;
    waveParent_->refreshView();
  }
}

// ---------------------------------------------------------------------------
// Lines

int TLLayerWave::buildChannelLines(unsigned channel, unsigned channels, int columns, int height) {
  // Fills two points per column, the low and high of the frames it covers, and returns how many
  // points are valid: fewer than 2 x columns when the data ends first.
  if (channel >= kMaxChannels || channels == 0 || columns <= 0) return 0;
  const float h = float(height);
  // Each channel gets an equal horizontal band. With height 200 and two channels, channel 1 has
  // centre 150 and half 50, so at vertical zoom 1 a level of 1 lands on row 100 and -1 on row 200.
  const float centre = (h / float(channels)) * float(channel) + (0.5f / float(channels)) * h;
  const float half = 0.5f * h / float(channels) * float(verticalZoom_);
  std::vector<LinePoint>& points = lines_[channel];
  // The list only grows, so entries past the returned count may be left from an earlier, wider
  // draw.
  if (points.size() < size_t(columns) * 2) points.resize(size_t(columns) * 2);
  const PeaksModel* summary = summaries_[channel];
  if (summary == nullptr) return 0;
  const float x0 = float(originX_ + 5);
  const int64_t s = scrollOffset_;
  const int64_t peakCount = summary->peakCount();
  const int8_t* peaks = summary->peaks();
  int m = 0;
  auto put = [&](int column, float first, float second) {
    points[size_t(column) * 2] = {x0 + float(column), centre - first * half};
    points[size_t(column) * 2 + 1] = {x0 + float(column), centre - second * half};
  };
  if (framesPerPixel_ == PeaksModel::kFramesPerPeak) {
    for (; m < columns && s + m < peakCount; ++m) {
      const int8_t* p = peaks + (s + m) * 2;
      put(m, float(p[0]) / 127.0f, float(p[1]) / 127.0f);
    }
  } else if (framesPerPixel_ > PeaksModel::kFramesPerPeak) {
    // Coarser than the summary: several peaks merge into one column. At 4 peaks per column and
    // scroll offset 10, column 3 starts at peak 52 and covers 52 to 55.
    const int64_t perColumn = framesPerPixel_ / PeaksModel::kFramesPerPeak;
    for (; m < columns; ++m) {
      const int64_t u = (s + m) * perColumn;
      if (peakCount <= u + perColumn) break;
      int lo = 127;
      int hi = -128;
      // Walks both bytes of every pair, so the order of low and high within a pair does not
      // matter.
      for (const int8_t* p = peaks + u * 2; p < peaks + (u + perColumn) * 2; ++p) {
        lo = std::min(lo, int(*p));
        hi = std::max(hi, int(*p));
      }
      put(m, waveClampUnit(float(lo) / 127.0f), waveClampUnit(float(hi) / 127.0f));
    }
  } else {
    // Finer than the summary: a peak would span several columns, so the samples are scanned
    // directly.
    const double* data = provider_ != nullptr ? provider_->channelData(channel) : nullptr;
    if (data == nullptr) return 0;
    const int64_t frames = summary->frameCount();
    const int64_t fpp = framesPerPixel_;
    for (; m < columns; ++m) {
      const int64_t f = fpp * (m + s);
      if (f + fpp >= frames) break;
      double lo = 9999.0, hi = -9999.0;
      int64_t loAt = 0, hiAt = 0;
      for (int64_t k = f; k < f + fpp; ++k) {
        if (data[k] < lo) lo = data[k], loAt = k;
        if (data[k] > hi) hi = data[k], hiAt = k;
      }
      const float l = waveClampUnit(float(lo));
      const float u = waveClampUnit(float(hi));
      // The extreme that occurs first is put first, so the line joining the columns follows the
      // signal in time. At one frame per pixel both points coincide.
      if (loAt < hiAt)
        put(m, l, u);
      else
        put(m, u, l);
    }
  }
  return 2 * m;
}

// ---------------------------------------------------------------------------
// Drawing

void TLLayerWave::draw(wxDC* dc, const wxRect& rect, int scrollOffset, int) {
  // Stored before anything else because buildChannelLines() and drawPicture() read it from the
  // member.
  scrollOffset_ = scrollOffset;
  const int width = rect.width;
  const int height = rect.height;
  if (!hasContent()) {
    // Nothing to show (no provider, no summary, or less than a pixel of
    // data): a white area; the redraw flag stays as it was.
    if (surface_.ensure(width, height)) {
      cairo_t* cr = surface_.begin();
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_paint(cr);
      surface_.end();
      surface_.present(dc);
    }
    return;
  }
  int points = 0;
  for (unsigned i = 0; i < channelCount_; ++i)
    points = buildChannelLines(i, channelCount_, width - 10, height);
  if (updateContentWidth()) parent_->contentWidthChanged();
  // The width has just been recomputed, so it is checked again before the divisions by it below.
  if (!hasContent()) return;

  // -1 marks a handle as out of view; the mouse methods then ignore it.
  startHandlePixel_ = -1;
  endHandlePixel_ = -1;
  const float w = float(contentWidth_);
  // Visible part as fractions of the content. With a width of 2000, scroll offset 500 and a view
  // 410 wide it is 0.25 to 0.45; a range start of 0.3 then lands on pixel 600 - 500 + 5 = 105.
  const float t = float(scrollOffset) / w;
  const float e = t + float(width - 10) / w;
  visibleStart_ = t;
  if (showRange_) {
    if (t <= rangeStart_ && rangeStart_ <= e) {
      const float x = float(rangeStart_ * contentWidth_ - scrollOffset) + 5.0f;
      startHandlePixel_ = int32_t(x);
      startHandleTop_ = {x, 0.0f};
    }
    if (t <= rangeEnd_ && rangeEnd_ <= e) {
      const float x = float(rangeEnd_ * contentWidth_ - scrollOffset) + 5.0f;
      endHandlePixel_ = int32_t(x);
      endHandleTop_ = {x, 0.0f};
    }
  }
  if (surface_.ensure(width, height)) {
    drawPicture(surface_.begin(), width, height, points);
    if (surface_.end()) surface_.present(dc);
  }
  redraw_ = false;
}

void TLLayerWave::drawPicture(cairo_t* cr, int width, int height, int points) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
  // Half-pixel offset: one-pixel lines cover whole pixels.
  const double o = 0.5;
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  for (unsigned i = 0; i < channelCount_; ++i) {
    const LinePoint* p = lines_[i].data();
    // One point makes no line. The count comes from the last channel built, so the size check
    // keeps it from running past a shorter list.
    if (points < 2 || lines_[i].size() < size_t(points)) continue;
    cairo_move_to(cr, p[0].x + o, p[0].y + o);
    for (int k = 1; k < points; ++k) cairo_line_to(cr, p[k].x + o, p[k].y + o);
    cairo_stroke(cr);
  }
  if (showRange_) {
    const bool startOn = startHandlePixel_ != -1;
    const bool endOn = endHandlePixel_ != -1;
    cairo_set_source_rgba(cr, 1, 0, 0, 1);
    if (startOn) {
      cairo_move_to(cr, startHandleTop_.x + o, 0);
      cairo_line_to(cr, startHandleTop_.x + o, height);
    }
    if (endOn) {
      cairo_move_to(cr, endHandleTop_.x + o, 0);
      cairo_line_to(cr, endHandleTop_.x + o, height);
    }
    cairo_stroke(cr);
    // Equal values mean no shading, as the test for right > left then fails.
    double left = -1, right = -1;
    // With one edge in view, the shading runs on to the side of the view. With neither, it fills
    // the graph only if the range encloses the view: for a visible 0.25 to 0.45, a range of 0.1 to
    // 0.9 does and 0.5 to 0.9 does not.
    if (startOn || endOn) {
      left = startOn ? startHandleTop_.x : 0.0;
      right = endOn ? endHandleTop_.x : width - 5.0;
    } else if (rangeStart_ < visibleStart_ &&
               rangeEnd_ > visibleStart_ + (width - 10) / contentWidth_) {
      left = 5;
      right = width - 5;
    }
    if (right > left) {
      cairo_set_source_rgba(cr, 0, 0, 0.75, 0.3);
      cairo_rectangle(cr, left, 0, right - left, height);
      cairo_fill(cr);
    }
  }
  cairo_set_source_rgba(cr, 0, 0, 1, 1);
  // Odd lines are channel centres, even ones the borders between channels: two channels at height
  // 200 give lines at 50, 100 and 150.
  const unsigned lines = 2 * channelCount_;
  for (unsigned i = 1; i < lines; ++i) {
    const double y = std::floor(double(height) * i / lines) + o;
    cairo_move_to(cr, 5, y);
    cairo_line_to(cr, width - 10, y);
  }
  cairo_stroke(cr);
  if (context_ != nullptr && context_->cursorCount() != 0) {
    cairo_set_source_rgba(cr, 0, 1, 0, 1);
    const float t = float(visibleStart_);
    const float e = t + float(width - 10) / float(contentWidth_);
    // At most two cursors are drawn, which also bounds the index into cursorTop_.
    for (unsigned k = 0; k < std::min(2u, context_->cursorCount()); ++k) {
      const float p = context_->cursorPosition(k);
      if (p < t || p > e) continue;
      const float x = float(p * contentWidth_ - scrollOffset_) + 5.0f;
      cursorTop_[k] = {x, 0.0f};
      cairo_move_to(cr, x + o, 0);
      cairo_line_to(cr, x + o, height);
    }
    cairo_stroke(cr);
  }
}

void TLLayerWave::setSize(int width, int height) {
  surface_.resize(width, height);
}

// ---------------------------------------------------------------------------
// Zoom

void TLLayerWave::zoomTo(uint32_t framesPerPixel) {
  framesPerPixel_ = framesPerPixel;
  if (updateContentWidth()) parent_->contentWidthChanged();
  redraw_ = true;
}

void TLLayerWave::zoomIn() {
  // Halving stops at 1, so framesPerPixel_ never reaches 0 here, which updateContentWidth()
  // divides by.
  if (valid_ && framesPerPixel_ >= 2) zoomTo(framesPerPixel_ / 2);
}

void TLLayerWave::zoomOut() {
  if (valid_ && framesPerPixel_ <= kMaxFramesPerPixel - 1) zoomTo(framesPerPixel_ * 2);
}

void TLLayerWave::keyDown(int keyCode) {
  switch (keyCode) {
    case '+':
    case '=':
    case WXK_ADD:
    case WXK_NUMPAD_ADD:
      zoomIn();
      break;
    case '-':
    case '_':
    case WXK_SUBTRACT:
    case WXK_NUMPAD_SUBTRACT:
      zoomOut();
      break;
    default:
      break;
  }
}

// With Control held the wheel changes the amplitude scale, kept within 1 to 32; otherwise it
// changes the time scale.
void TLLayerWave::wheelUp(int, int) {
  if (modifiers_ & kTLControl) {
    if (verticalZoom_ < 32) {
      ++verticalZoom_;
      redraw_ = true;
    }
  } else {
    zoomIn();
  }
}

void TLLayerWave::wheelDown(int, int) {
  if (modifiers_ & kTLControl) {
    if (verticalZoom_ > 1) {
      --verticalZoom_;
      redraw_ = true;
    }
  } else {
    zoomOut();
  }
}

void TLLayerWave::getContentWidth(int& width, int& height) {
  // The 10 pixels are the margins, 5 on each side of the graph.
  width = contentWidthPixels_ + 10;
  height = 0;
}

void TLLayerWave::getFocusPixel(int& x, int& y) {
  // A position in the whole content, so the scroll offset is not subtracted.
  x = int(focusPosition_ * contentWidth_) + 5;
  y = 0;
}

// ---------------------------------------------------------------------------
// Range editing

void TLLayerWave::reportRange() {
  const double frames = contentWidth_ * framesPerPixel_;
  const int64_t start = int64_t(frames * rangeStart_);
  // The reported end is the last frame inside the range: of 1000 frames, 0.25 to 0.5 is reported
  // as 250 to 499. The limit at 0 keeps an end of 0 from wrapping round in the unsigned
  // conversion.
  const int64_t end = std::max<int64_t>(0, int64_t(frames * rangeEnd_) - 1);
  waveParent_->rangeChanged(unsigned(start), unsigned(end));
}

void TLLayerWave::limitRange() {
  // An end at or below 0 is moved to two frames in, so the range does not collapse at the very
  // start.
  if (rangeEnd_ <= 0) rangeEnd_ = 2.0 / (framesPerPixel_ * contentWidth_);
  rangeEnd_ = std::min(rangeEnd_, 1.0);
  rangeStart_ = std::max(rangeStart_, 0.0);
}

bool TLLayerWave::nearHandle(int x) const {
  // The test for -1 matters: without it, a pointer at pixel 3 would count as 4 pixels from a
  // handle that is out of view.
  return (startHandlePixel_ != -1 && std::abs(x - startHandlePixel_) <= kWaveHandleReach) ||
         (endHandlePixel_ != -1 && std::abs(x - endHandlePixel_) <= kWaveHandleReach);
}

void TLLayerWave::mouseDown(int x, int) {
  if (!hasContent()) return;
  if (modifiers_ & kTLShift) {
    // A new selection starts empty at the pointer with the end as the moving edge; mouseMovedTo()
    // switches edges if the drag goes left.
    rangeStart_ = rangeEnd_ = waveClampFraction(fractionAt(x));
    redraw_ = true;
    focusRequest_ = true;
    parent_->setCursor(wxCursor(wxCURSOR_SIZEWE));
    parent_->captureMouse();
    selecting_ = true;
    selectingStart_ = false;
    return;
  }
  if (startHandlePixel_ != -1 && std::abs(x - startHandlePixel_) <= kWaveHandleReach) {
    // The anchor is the handle's pixel, not the pointer's, so the first move brings the edge to
    // the pointer: a handle at 105 pressed at 108 and dragged to 110 moves by 5.
    dragAnchor_ = startHandlePixel_;
    startDrag_ = true;
    focusRequest_ = true;
    focusPosition_ = rangeStart_;
    parent_->setCursor(wxCursor(wxCURSOR_SIZEWE));
    parent_->captureMouse();
  }
  if (endHandlePixel_ != -1 && std::abs(x - endHandlePixel_) <= kWaveHandleReach) {
    dragAnchor_ = endHandlePixel_;
    endDrag_ = true;
    focusRequest_ = true;
    focusPosition_ = rangeEnd_;
    parent_->setCursor(wxCursor(wxCURSOR_SIZEWE));
    parent_->captureMouse();
  }
}

void TLLayerWave::mouseMovedTo(int x, int) {
  if (!hasContent()) return;
  const bool shift = (modifiers_ & kTLShift) != 0;
  // Letting go of Shift ends the selection but keeps the range reached so far.
  if (selecting_ && !shift) selecting_ = selectingStart_ = false;
  if (selecting_) {
    const double f = waveClampFraction(fractionAt(x));
    (selectingStart_ ? rangeStart_ : rangeEnd_) = f;
    // Keeps start <= end while the pointer holds on to its edge: from 0.4, a drag to 0.3 gives 0.3
    // to 0.4 and moves the start from then on.
    if (rangeStart_ > rangeEnd_) {
      std::swap(rangeStart_, rangeEnd_);
      selectingStart_ = !selectingStart_;
    }
    if (liveRangeReports_) reportRange();
    redraw_ = true;
  } else if (startDrag_) {
    rangeStart_ = std::max(0.0, rangeStart_ + (x - dragAnchor_) / contentWidth_);
    focusPosition_ = rangeStart_;
    // The handles swap roles when they cross. A start dragged beyond 1 has passed the end as well,
    // so after the swap limitRange() brings it back to 1.
    if (rangeStart_ > rangeEnd_) {
      std::swap(rangeStart_, rangeEnd_);
      startDrag_ = false;
      endDrag_ = true;
    }
    limitRange();
    redraw_ = true;
    if (liveRangeReports_) reportRange();
    focusRequest_ = true;
    dragAnchor_ = x;
  } else if (endDrag_) {
    rangeEnd_ = std::min(1.0, rangeEnd_ + (x - dragAnchor_) / contentWidth_);
    dragAnchor_ = x;
    focusPosition_ = rangeEnd_;
    if (rangeEnd_ < rangeStart_) {
      std::swap(rangeStart_, rangeEnd_);
      endDrag_ = false;
      startDrag_ = true;
    }
    limitRange();
    redraw_ = true;
    focusRequest_ = true;
    if (liveRangeReports_) reportRange();
  } else {
    parent_->setCursor(nearHandle(x) ? wxCursor(wxCURSOR_SIZEWE) : wxNullCursor);
  }
}

void TLLayerWave::mouseUp(int x, int) {
  if (!hasContent()) return;
  const bool shift = (modifiers_ & kTLShift) != 0;
  if (selecting_) {
    // The release places the edge the drag was moving (the end unless the
    // drag crossed the start); Shift let go first leaves it where it stood.
    if (shift) (selectingStart_ ? rangeStart_ : rangeEnd_) = waveClampFraction(fractionAt(x));
    if (rangeStart_ > rangeEnd_) std::swap(rangeStart_, rangeEnd_);
    selecting_ = selectingStart_ = false;
  } else if (startDrag_ || endDrag_) {
    // Applies the movement since the last move event to whichever edge is held.
    double& edge = startDrag_ ? rangeStart_ : rangeEnd_;
    edge += (x - dragAnchor_) / contentWidth_;
    edge = startDrag_ ? std::max(0.0, edge) : std::min(1.0, edge);
    focusPosition_ = edge;
    dragAnchor_ = -1;
    if (rangeStart_ > rangeEnd_) {
      std::swap(rangeStart_, rangeEnd_);
      limitRange();
    }
    startDrag_ = endDrag_ = false;
  } else {
    // A selection given up when Shift was let go may still hold the mouse.
    parent_->releaseMouse();
    return;
  }
  // The final range is reported even when liveRangeReports_ is off.
  reportRange();
  parent_->releaseMouse();
  parent_->setCursor(wxNullCursor);
  redraw_ = true;
}

}  // namespace korvane
