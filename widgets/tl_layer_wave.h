#pragma once
// The waveform layer: one band per channel (up to 32) of an in-memory audio
// source, zoomed in powers of two of frames per pixel. At 32 frames per
// pixel and above it draws from the provider's shared peak summaries, below
// that from the raw samples. It selects a range with Shift-drag, optionally
// shows it with two draggable handles, draws up to two context cursors and
// reports range edits to its parent.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/audio_data_provider.h"
#include "widgets/timeline_layer.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {
class RenderTarget;
}

namespace korvane {

class TLLayerWave : public TLLayer,
                    public AudioDataProviderListener,
                    public AudioContextProviderListener {
 public:
  static constexpr unsigned kMaxChannels = 32;
  static constexpr uint32_t kMinFramesPerPixel = 1;
  static constexpr uint32_t kMaxFramesPerPixel = 131072;

  struct LinePoint {
    float x = 0;
    float y = 0;
  };

  TLLayerWave(TLLayerWaveParent* parent, bool showRange);
  ~TLLayerWave() override;

  void setAudioDataProvider(AudioDataProvider* provider);
  void setAudioContextProvider(AudioContextProvider* provider);
  void setLoopPoints(int startFrame, int endFrame);
  void setLiveRangeReports(bool live) { liveRangeReports_ = live; }
  void zoomIn();
  void zoomOut();

  // Builds the two points per column of channel i of n for C columns and
  // height H into the channel's line array; answers the number of points.
  int buildChannelLines(unsigned channel, unsigned channels, int columns, int height);
  const LinePoint* linePoints(unsigned channel) const { return lines_[channel].data(); }

  // TLLayer
  void draw(wxDC* dc, const wxRect& rect, int scrollOffset, int reserved) override;
  void keyDown(int keyCode) override;
  void keyUp(int) override {}
  void mouseDown(int x, int y) override;
  void doubleClick(int, int) override {}
  void mouseUp(int x, int y) override;
  void mouseMovedTo(int x, int y) override;
  void wheelUp(int x, int y) override;
  void wheelDown(int x, int y) override;
  void getContentWidth(int& width, int& height) override;
  void getFocusPixel(int& x, int& y) override;
  void setSize(int width, int height) override;
  void idle(double) override {}

  // AudioDataProviderListener, AudioContextProviderListener
  void providerEvent(AudioDataProviderEvent& event) override;
  void contextEvent(AudioDataProviderEvent& event) override;

  bool isValid() const { return valid_; }
  uint32_t framesPerPixel() const { return framesPerPixel_; }
  int verticalZoom() const { return verticalZoom_; }
  double contentWidth() const { return contentWidth_; }
  double rangeStart() const { return rangeStart_; }
  double rangeEnd() const { return rangeEnd_; }
  unsigned channelCount() const { return channelCount_; }
  AudioDataProvider* dataProvider() const { return provider_; }
  AudioContextProvider* contextProvider() const { return context_; }
  // The picture of the last draw (null before the first).
  const VSTGUI::RenderTarget* renderTarget() const { return surface_.target(); }

 private:
  // Frames of the data as channel 0's summary has them (0 without one).
  uint32_t summarisedFrames() const;
  // Recomputes W; true when it changed.
  bool updateContentWidth();
  void releaseSummaries();
  void acquireSummaries();
  // A usable content width: at least one pixel.
  bool hasContent() const { return valid_ && contentWidth_ >= 1.0; }
  double fractionAt(int x) const { return double(x + scrollOffset_) / contentWidth_; }
  void reportRange();
  // Range limits after a handle drag swapped the edges.
  void limitRange();
  void zoomTo(uint32_t framesPerPixel);
  bool nearHandle(int x) const;
  void drawPicture(cairo_t* cr, int width, int height, int points);

  std::vector<LinePoint> lines_[kMaxChannels];
  TLLayerSurface surface_;
  int32_t contentWidthPixels_ = 0;
  double contentWidth_ = 0.0;
  double visibleStart_ = 0.0;
  double focusPosition_ = 0.0;
  int32_t startHandlePixel_ = -1;
  int32_t endHandlePixel_ = -1;
  int32_t dragAnchor_ = -1;
  uint32_t frameCount_ = 0;
  double rangeStart_ = 0.0;
  double rangeEnd_ = 0.1;
  bool startDrag_ = false;
  bool endDrag_ = false;
  PeaksModel* summaries_[kMaxChannels] = {};
  uint32_t framesPerPixel_ = 32;
  int32_t scrollOffset_ = 0;
  bool valid_ = false;
  AudioDataProvider* provider_ = nullptr;
  AudioContextProvider* context_ = nullptr;
  unsigned channelCount_ = 0;
  TLLayerWaveParent* waveParent_ = nullptr;
  bool liveRangeReports_ = false;
  LinePoint startHandleTop_, endHandleTop_, cursorTop_[2];
  bool showRange_ = false;
  int32_t verticalZoom_ = 1;
  bool selecting_ = false;
  bool selectingStart_ = false;
};

}  // namespace korvane
