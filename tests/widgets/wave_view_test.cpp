// The waveform layer, its view and its frame: columns built from the shared
// summaries or the raw samples, bands per channel, zoom, range selection and
// handle drags reported with an inclusive end, the scroll rules of the
// timeline views, the empty view of data narrower than a pixel; and a real
// frame on the tests' private X server showing a sox-made file from the
// media pool, zoomed with the keyboard and range-selected with xdotool.

#include "widgets/wave_view.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/scrolbar.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "media/sndfile_library.h"
#include "tests/support/expected_peer.h"
#include "tests/toolkit/xvfb_session.h"
#include "toolkit/render_target.h"
#include "widgets/tl_layer_wave.h"

namespace korvane {
namespace {

using toolkit_test::XvfbSession;

// Channels held in vectors.
class WaveTestProvider : public AudioDataProvider {
 public:
  WaveTestProvider(unsigned channels, unsigned frames, double value = 0.0)
      : data(channels, std::vector<double>(frames, value)) {}
  unsigned frameCount() const override { return data.empty() ? 0 : unsigned(data[0].size()); }
  unsigned channelCount() const override { return unsigned(data.size()); }
  double* channelData(unsigned c) override { return c < data.size() ? data[c].data() : nullptr; }
  std::vector<std::vector<double>> data;
};

struct ReportedRange {
  unsigned start, end;
};

// The layer's parent as a view would be, recording what the layer asks.
class RecordingWaveParent : public TLLayerWaveParent {
 public:
  void contentWidthChanged() override { ++widthChanges; }
  void captureMouse() override { captured = true; }
  void releaseMouse() override { captured = false; }
  void setCursor(const wxCursor&) override { ++cursorSets; }
  void rangeChanged(unsigned s, unsigned e) override { ranges.push_back({s, e}); }
  void refreshView() override { ++refreshes; }
  int widthChanges = 0, cursorSets = 0, refreshes = 0;
  bool captured = false;
  std::vector<ReportedRange> ranges;
};

// The owner of a frame, recording what its view reports.
class RecordingWaveOwner : public WaveViewParent {
 public:
  void rangeChanged(WaveViewBase* view, unsigned s, unsigned e) override {
    lastView = view;
    ranges.push_back({s, e});
  }
  void viewClosed(WaveViewBase* view) override { closed.push_back(view); }
  WaveViewBase* lastView = nullptr;
  std::vector<ReportedRange> ranges;
  std::vector<WaveViewBase*> closed;
};

class WaveLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Cursors need the GUI library.
    if (XvfbSession::get() == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
  }
  // Draws once into a view of width x height at scroll offset 0.
  void drawLayer(TLLayerWave& layer, int width = 500, int height = 200) {
    layer.draw(nullptr, wxRect(0, 0, width, height), 0, 0);
  }
  void press(TLLayerWave& layer, int x, uint8_t modifiers) {
    layer.setModifiers(modifiers);
    layer.mouseDown(x, 10);
  }
  void move(TLLayerWave& layer, int x, uint8_t modifiers) {
    layer.setModifiers(modifiers);
    layer.mouseMovedTo(x, 10);
  }
  void release(TLLayerWave& layer, int x, uint8_t modifiers) {
    layer.setModifiers(modifiers);
    layer.mouseUp(x, 10);
  }
  RecordingWaveParent parent;
};

TEST_F(WaveLayerTest, ColumnsComeFromPeaksAtAndAbove32FramesAndFromSamplesBelow) {
  // Frames 0-31 fall from 0.5 to -0.5 (maximum first), frames 32-63 hold
  // -0.75 at 40 and 0.75 at 50, and repeat.
  WaveTestProvider provider(1, 32 * 64);
  for (unsigned f = 0; f < provider.frameCount(); ++f) {
    const unsigned k = f % 64;
    double& v = provider.data[0][f];
    if (k < 32) v = 0.5 - k / 31.0;
    if (k == 40) v = -0.75;
    if (k == 50) v = 0.75;
  }
  TLLayerWave layer(&parent, false);
  layer.setAudioDataProvider(&provider);
  ASSERT_TRUE(layer.isValid());
  const float half = 50.0f;  // one channel in 100 pixels: centre 50
  auto valueAt = [&](int point) { return (50.0f - layer.linePoints(0)[point].y) / half; };

  struct ZoomCase {
    const char* what;
    int zoomOuts;  // from 32 frames per pixel; negative zooms in
    uint32_t framesPerPixel;
    int points;  // columns built x 2
    float first0, second0, first1, second1;
  } const cases[] = {
      // Stored order of each peak: (64, -63), then (-95, 95).
      {"32: the stored bytes", 0, 32, 2 * 64, 64 / 127.f, -63 / 127.f, -95 / 127.f, 95 / 127.f},
      // Two peaks a column, lowest first; the last column ending on the last peak is not built.
      {"64: two peaks, lowest first", 1, 64, 2 * 31, -95 / 127.f, 95 / 127.f, -95 / 127.f,
       95 / 127.f},
      // Raw samples, 16 a column: a falling half (maximum first), then a flat -0.5 half.
      {"16: raw samples", -1, 16, 2 * 127, 0.5f, float(0.5 - 15 / 31.0), float(0.5 - 16 / 31.0),
       -0.5f},
  };
  for (const ZoomCase& c : cases) {
    TLLayerWave l(&parent, false);
    l.setAudioDataProvider(&provider);
    for (int i = 0; i < c.zoomOuts; ++i) l.zoomOut();
    for (int i = 0; i > c.zoomOuts; --i) l.zoomIn();
    ASSERT_EQ(l.framesPerPixel(), c.framesPerPixel) << c.what;
    const int points = l.buildChannelLines(0, 1, 400, 100);
    EXPECT_EQ(points, c.points) << c.what;
    const TLLayerWave::LinePoint* p = l.linePoints(0);
    auto v = [&](int i) { return (50.0f - p[i].y) / half; };
    EXPECT_NEAR(v(0), c.first0, 1e-5) << c.what;
    EXPECT_NEAR(v(1), c.second0, 1e-5) << c.what;
    EXPECT_NEAR(v(2), c.first1, 1e-5) << c.what;
    EXPECT_NEAR(v(3), c.second1, 1e-5) << c.what;
    EXPECT_EQ(p[0].x, 5.0f);
    EXPECT_EQ(p[2].x, 6.0f);
  }
  (void)valueAt;
}

TEST_F(WaveLayerTest, ChannelsShareTheHeightAndVerticalZoomStopsAt32) {
  WaveTestProvider provider(2, 3200, 1.0);
  TLLayerWave layer(&parent, false);
  layer.setAudioDataProvider(&provider);
  ASSERT_GT(layer.buildChannelLines(0, 2, 50, 200), 0);
  ASSERT_GT(layer.buildChannelLines(1, 2, 50, 200), 0);
  // Full scale reaches the top of each band: centres 50 and 150, half bands 50.
  EXPECT_FLOAT_EQ(layer.linePoints(0)[0].y, 0.0f);
  EXPECT_FLOAT_EQ(layer.linePoints(1)[0].y, 100.0f);
  // The picture: blue channel lines at 50, 100 and 150, the waveform in black.
  drawLayer(layer, 300, 200);
  const VSTGUI::RenderTarget* target = layer.renderTarget();
  ASSERT_NE(target, nullptr);
  for (int y : {50, 100, 150}) EXPECT_EQ(target->pixelAt(150, y) & 0xFFFFFF, 0x0000FFu) << y;
  EXPECT_EQ(target->pixelAt(150, 75) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(target->pixelAt(50, 0) & 0xFFFFFF, 0x000000u);  // data ends at column 104

  layer.setModifiers(kTLControl);
  for (int i = 0; i < 40; ++i) layer.wheelUp(0, 0);
  EXPECT_EQ(layer.verticalZoom(), 32);
  EXPECT_EQ(layer.framesPerPixel(), 32u);  // Control turns the wheel into the vertical zoom
  layer.setModifiers(0);
  layer.wheelDown(0, 0);
  EXPECT_EQ(layer.framesPerPixel(), 64u);

  // A provider of 40 channels shows 32 bands.
  WaveTestProvider many(40, 320);
  TLLayerWave wide(&parent, false);
  wide.setAudioDataProvider(&many);
  EXPECT_EQ(wide.channelCount(), 32u);
  EXPECT_EQ(many.peaksReferenceCount(31), 1);
  EXPECT_EQ(many.peaksReferenceCount(32), -1);
}

TEST_F(WaveLayerTest, ShiftDragSelectsAndReportsAnInclusiveEndFrame) {
  WaveTestProvider provider(1, 32000);  // W = 1000 at 32 frames per pixel
  TLLayerWave layer(&parent, false);
  layer.setAudioDataProvider(&provider);
  drawLayer(layer);
  ASSERT_DOUBLE_EQ(layer.contentWidth(), 1000.0);
  press(layer, 100, kTLShift);
  EXPECT_TRUE(parent.captured);
  move(layer, 60, kTLShift);
  EXPECT_TRUE(parent.ranges.empty());  // no live reports unless asked
  release(layer, 40, kTLShift);
  EXPECT_FALSE(parent.captured);
  EXPECT_NEAR(layer.rangeStart(), 0.04, 1e-12);
  EXPECT_NEAR(layer.rangeEnd(), 0.1, 1e-12);
  ASSERT_EQ(parent.ranges.size(), 1u);
  EXPECT_EQ(parent.ranges[0].start, unsigned(int(1000 * 0.04 * 32)));
  EXPECT_EQ(parent.ranges[0].end, unsigned(int(1000 * 0.1 * 32) - 1));

  // Live reports while moving; a drag leaving to the left stops at 0.
  layer.setLiveRangeReports(true);
  press(layer, 200, kTLShift);
  move(layer, -50, kTLShift);
  EXPECT_EQ(parent.ranges.size(), 2u);
  release(layer, -50, kTLShift);
  EXPECT_EQ(layer.rangeStart(), 0.0);
  EXPECT_NEAR(layer.rangeEnd(), 0.2, 1e-12);
}

TEST_F(WaveLayerTest, AStartHandleDraggedPastTheEndBecomesTheEndAndLetsGoOnRelease) {
  WaveTestProvider provider(1, 32000);
  TLLayerWave layer(&parent, true);
  layer.setAudioDataProvider(&provider);
  layer.setLoopPoints(3200, 6400);  // 0.1 to 0.2
  drawLayer(layer);
  // Handles at x = 0.1 x 1000 + 5 and 0.2 x 1000 + 5, red lines.
  const VSTGUI::RenderTarget* target = layer.renderTarget();
  // Handles are red under the translucent blue of the range fill.
  auto reddish = [&](int x) {
    const uint32_t c = target->pixelAt(x, 20);
    return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 40;
  };
  EXPECT_TRUE(reddish(105));
  EXPECT_TRUE(reddish(205));
  EXPECT_FALSE(reddish(150));
  // The range between them is filled blue over white.
  const uint32_t fill = target->pixelAt(150, 20);
  EXPECT_GT(fill & 0xFF, (fill >> 16) & 0xFF);
  press(layer, 103, 0);
  EXPECT_TRUE(parent.captured);
  // The drag counts from the handle: start 0.1 + 0.195 passes the end 0.2, the two swap.
  move(layer, 300, 0);
  EXPECT_NEAR(layer.rangeStart(), 0.2, 1e-12);
  EXPECT_NEAR(layer.rangeEnd(), 0.295, 1e-12);
  move(layer, 320, 0);  // now the end follows
  EXPECT_NEAR(layer.rangeEnd(), 0.315, 1e-12);
  release(layer, 320, 0);
  ASSERT_EQ(parent.ranges.size(), 1u);
  EXPECT_EQ(parent.ranges[0].start, 6400u);
  EXPECT_EQ(parent.ranges[0].end, unsigned(int(1000 * 0.315 * 32) - 1));
  EXPECT_FALSE(parent.captured);
  move(layer, 400, 0);
  release(layer, 400, 0);
  EXPECT_NEAR(layer.rangeEnd(), 0.315, 1e-12);
  EXPECT_EQ(parent.ranges.size(), 1u);
}

TEST_F(WaveLayerTest, DataNarrowerThanAPixelDrawsEmptyAndIgnoresRangeEdits) {
  struct EmptyCase {
    const char* what;
    unsigned channels, frames;
  } const cases[] = {
      {"16 frames: half a pixel", 1, 16}, {"no channels", 0, 0}, {"channels without frames", 2, 0}};
  for (const EmptyCase& c : cases) {
    WaveTestProvider provider(c.channels, c.frames, 1.0);
    TLLayerWave layer(&parent, true);
    layer.setAudioDataProvider(&provider);
    layer.setLoopPoints(0, 8);
    EXPECT_EQ(layer.rangeStart(), 0.0) << c.what;
    EXPECT_EQ(layer.rangeEnd(), 0.1) << c.what;
    drawLayer(layer, 200, 100);
    ASSERT_NE(layer.renderTarget(), nullptr) << c.what;
    for (int x : {0, 5, 50, 150, 199})
      for (int y : {0, 50, 99})
        EXPECT_EQ(layer.renderTarget()->pixelAt(x, y) & 0xFFFFFF, 0xFFFFFFu) << c.what;
    parent.ranges.clear();
    press(layer, 10, kTLShift);
    move(layer, 50, kTLShift);
    release(layer, 50, kTLShift);
    EXPECT_TRUE(parent.ranges.empty()) << c.what;
    EXPECT_FALSE(parent.captured) << c.what;
    layer.zoomIn();
    layer.zoomOut();
    drawLayer(layer, 200, 100);
  }
  // A null provider is an empty white view too.
  TLLayerWave none(&parent, false);
  none.setAudioDataProvider(nullptr);
  drawLayer(none, 100, 50);
  EXPECT_EQ(none.renderTarget()->pixelAt(50, 25) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(WaveLayerTest, ADataChangeReleasesAndRegetsTheSummariesAndDestructionIsForgotten) {
  auto provider = std::make_unique<WaveTestProvider>(2, 3200, 0.5);
  TLLayerWave layer(&parent, false);
  TLLayerWave second(&parent, false);
  layer.setAudioDataProvider(provider.get());
  second.setAudioDataProvider(provider.get());
  EXPECT_EQ(provider->peaksReferenceCount(0), 2);
  EXPECT_DOUBLE_EQ(layer.contentWidth(), 100.0);
  // The data grows and changes: both views see the new summary.
  for (auto& channel : provider->data) channel.assign(6400, -1.0);
  const int refreshes = parent.refreshes;
  provider->notifyDataChanged();
  EXPECT_EQ(parent.refreshes, refreshes + 2);
  EXPECT_EQ(provider->peaksReferenceCount(0), 2);
  EXPECT_EQ(provider->peaksReferenceCount(1), 2);
  EXPECT_DOUBLE_EQ(layer.contentWidth(), 200.0);
  ASSERT_GT(layer.buildChannelLines(0, 2, 10, 100), 0);
  EXPECT_FLOAT_EQ(layer.linePoints(0)[0].y, 50.0f);  // -1: the bottom of band 0
  second.setAudioDataProvider(nullptr);
  EXPECT_EQ(provider->peaksReferenceCount(0), 1);
  // Gone: the layer forgets it and never calls it again.
  provider.reset();
  EXPECT_FALSE(layer.isValid());
  EXPECT_EQ(layer.dataProvider(), nullptr);
  drawLayer(layer);
}

TEST_F(WaveLayerTest, ContextCursorsAreDrawnAndTheirChangesRepaint) {
  class TwoCursors : public AudioContextProvider {
   public:
    unsigned cursorCount() const override { return 2; }
    float cursorPosition(unsigned i) const override { return i == 0 ? 0.25f : 0.5f; }
  };
  WaveTestProvider provider(1, 12800);  // W = 400
  auto cursors = std::make_unique<TwoCursors>();
  TLLayerWave layer(&parent, false);
  layer.setAudioDataProvider(&provider);
  layer.setAudioContextProvider(cursors.get());
  drawLayer(layer, 500, 100);
  EXPECT_EQ(layer.renderTarget()->pixelAt(105, 10) & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(layer.renderTarget()->pixelAt(205, 10) & 0xFFFFFF, 0x00FF00u);
  const int refreshes = parent.refreshes;
  cursors->notifyContextChanged();
  EXPECT_EQ(parent.refreshes, refreshes + 1);
  cursors.reset();
  EXPECT_EQ(layer.contextProvider(), nullptr);
  drawLayer(layer, 500, 100);
}

// A layer of a given content width and focus pixel.
class FixedWidthLayer : public TLLayer {
 public:
  FixedWidthLayer(int width, int focus) : TLLayer(nullptr), width_(width), focus_(focus) {}
  void draw(wxDC*, const wxRect&, int, int) override {}
  void keyDown(int) override {}
  void keyUp(int) override {}
  void mouseDown(int, int) override {}
  void doubleClick(int, int) override {}
  void mouseUp(int, int) override {}
  void mouseMovedTo(int, int) override {}
  void wheelUp(int, int) override {}
  void wheelDown(int, int) override {}
  void getContentWidth(int& w, int& h) override { w = width_, h = 0; }
  void getFocusPixel(int& x, int& y) override { x = focus_, y = 0; }
  void setSize(int, int) override {}
  void idle(double) override {}
  int width_, focus_;
};

TEST(TimelineViewScrollTest, ContentWidthChangesSetTheScrollbarByTheRules) {
  struct ScrollCase {
    const char* what;
    int oldWidth, newWidth, focus;  // focus -1: no active layer
    int thumb, clientWidth;
    TLScrollSettings expected;
    int offset;
  } const cases[] = {
      {"narrower than the view never scrolls", -1, 150, -1, 0, 400, {0, 40, 17, 10}, 0},
      {"an active layer's focus is centred", 500, 2000, 1000, 3, 400, {80, 40, 202, 10}, 800},
      {"the relative position is kept", 2000, 4000, -1, 50, 400, {100, 40, 402, 10}, 1000},
      {"no old width keeps the thumb", 0, 4000, -1, 7, 400, {7, 40, 402, 10}, 70},
      {"a focus left of centre starts at 0", 500, 2000, 100, 3, 400, {0, 40, 202, 10}, 0},
  };
  for (const ScrollCase& c : cases) {
    FixedWidthLayer layer(c.newWidth, c.focus);
    TLViewState view;
    view.layers.push_back(&layer);
    view.clientWidth = c.clientWidth;
    view.lastContentWidth = c.oldWidth;
    if (c.focus >= 0) view.activeLayer = &layer;
    TLScrollSettings s;
    ASSERT_TRUE(view.contentWidthChanged(c.thumb, s)) << c.what;
    EXPECT_EQ(s.position, c.expected.position) << c.what;
    EXPECT_EQ(s.thumbSize, c.expected.thumbSize) << c.what;
    EXPECT_EQ(s.range, c.expected.range) << c.what;
    EXPECT_EQ(s.pageSize, 10) << c.what;
    EXPECT_EQ(view.scrollOffset, c.offset) << c.what;
    EXPECT_FALSE(view.contentWidthChanged(c.thumb, s)) << c.what << ": unchanged width";
  }
}

// ---------------------------------------------------------------------------
// The real frame on screen

constexpr const char* kWaveFrameTitle = "wave frame test";

struct WaveScreenshot {
  ~WaveScreenshot() {
    if (surface) cairo_surface_destroy(surface);
  }
  uint32_t rgb(int x, int y) const {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  }
  cairo_surface_t* surface = nullptr;
};

class WaveFrameWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session = XvfbSession::get();
    if (session == nullptr) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << XvfbSession::reason();
    for (const char* tool : {"xdotool", "sox", "import"})
      if (std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) != 0)
        SKIP_OR_FAIL_WITHOUT_PEER(tool);
    char tmpl[] = "/tmp/zimble_wave_frame_XXXXXX";
    folder = mkdtemp(tmpl);
    path = folder + "/loud_then_silent.wav";
    // 0.15 s of a 300 Hz sine at 0.9, then 0.15 s of silence: 13230 frames,
    // 413 pixels at 32 frames per pixel.
    ASSERT_EQ(std::system(("sox -n -r 44100 -c 1 -b 16 " + path +
                           " synth 0.15 sine 300 vol 0.9 pad 0 0.15 2>/dev/null")
                              .c_str()),
              0);
    KVAF::Factory::instance()->load("libzimble-no-kvaf.so", kDefaultSndfileLibrary);
    ASSERT_EQ(MediaPool::instance()->load(path), MediaPool::kLoaded);
    file = MediaPool::instance()->getAudioFile(path);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->frameCount(), 13230u);
    // As the media pool window opens it: at (200, 200), 500 x 250, no title, no range.
    open(false);
  }
  void open(bool showRange) {
    if (frame != nullptr) frame->Destroy();
    session->pump(50);
    frame = new WaveViewFrame(nullptr, &owner, wxPoint(200, 200), wxSize(500, 250), "", showRange);
    frame->SetTitle(kWaveFrameTitle);
    frame->setAudioDataProvider(file);
    frame->Show();
    frame->Raise();
    session->pump(300);
    frame->SetFocus();
    session->pump(100);
  }
  void TearDown() override {
    if (frame != nullptr) frame->Destroy();
    if (session != nullptr) session->pump(50);
    if (!path.empty()) MediaPool::instance()->unload(path);
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
  }
  void xdotool(const std::string& arguments) {
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    session->pump(150);
  }
  // The view's pixels; origin is the view's place in the shot.
  // Without refreshFirst the shot shows what the view painted by itself.
  void capture(WaveScreenshot& shot, bool refreshFirst = true) {
    if (refreshFirst) frame->refresh();
    session->pump(150);
    FILE* search =
        popen(("xdotool search --name '^" + std::string(kWaveFrameTitle) + "$'").c_str(), "r");
    ASSERT_NE(search, nullptr);
    char line[64] = "";
    const bool found = fgets(line, sizeof line, search) != nullptr;
    pclose(search);
    ASSERT_TRUE(found);
    const std::string png = folder + "/shot" + std::to_string(++shots) + ".png";
    ASSERT_EQ(std::system(("import -window " + std::string(line, strcspn(line, "\n")) +
                           " png:" + png + " 2>/dev/null")
                              .c_str()),
              0);
    shot.surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(shot.surface), CAIRO_STATUS_SUCCESS);
    const wxPoint viewAt = frame->view()->GetScreenPosition();
    const wxPoint frameAt = frame->GetScreenPosition();
    originX = viewAt.x - frameAt.x;
    originY = viewAt.y - frameAt.y;
    ASSERT_GE(cairo_image_surface_get_width(shot.surface), originX + 450);
  }
  // Whether view column x has dark waveform pixels more than reach pixels
  // from the band's centre.
  bool bandAt(const WaveScreenshot& shot, int x, int reach) {
    const int height = frame->view()->viewState().drawHeight;
    const int centre = height / 2;
    for (int y = 0; y < height; ++y) {
      if (std::abs(y - centre) <= reach) continue;
      const uint32_t c = shot.rgb(originX + x, originY + y);
      if (((c >> 16) & 0xFF) < 128 && ((c >> 8) & 0xFF) < 128) return true;
    }
    return false;
  }
  // First and last columns with a band.
  std::pair<int, int> bandColumns(const WaveScreenshot& shot) {
    int first = -1, last = -1;
    for (int x = 0; x < frame->view()->viewState().clientWidth; ++x) {
      if (!bandAt(shot, x, 3)) continue;
      if (first < 0) first = x;
      last = x;
    }
    return {first, last};
  }

  XvfbSession* session = nullptr;
  std::string folder, path;
  KxAudioFile* file = nullptr;
  WaveViewFrame* frame = nullptr;
  RecordingWaveOwner owner;
  int shots = 0, originX = 0, originY = 0;
};

TEST_F(WaveFrameWindowTest, TheWaveformBandCoversTheLoudFirstHalfOnlyAndZoomKeysNarrowIt) {
  WaveView* view = frame->view();
  ASSERT_EQ(view->GetName(), "panel");
  ASSERT_EQ(view->scrollBar()->GetName(), "scrollBar");
  ASSERT_EQ(view->scrollBar()->GetId(), 1020);
  EXPECT_EQ(file->peaksReferenceCount(0), 1);
  WaveScreenshot shot;
  ASSERT_NO_FATAL_FAILURE(capture(shot));
  // Loud frames 0-6614: peaks 0-206, view columns 5-211.
  const auto [first, last] = bandColumns(shot);
  EXPECT_EQ(first, 5);
  EXPECT_NEAR(last, 211, 1);
  for (int x = 10; x < 205; x += 7) EXPECT_TRUE(bandAt(shot, x, 30)) << x;
  // White outside the waveform and its centre line.
  EXPECT_EQ(shot.rgb(originX + 300, originY + 10), 0xFFFFFFu);

  // '-' in the focused view: 64 frames per pixel, the loud half in half the columns.
  view->SetFocus();
  session->pump(100);
  xdotool("key minus");
  EXPECT_EQ(view->waveLayer()->framesPerPixel(), 64u);
  EXPECT_EQ(view->viewState().lastContentWidth, 13230 / 64 + 10);
  WaveScreenshot zoomed;
  ASSERT_NO_FATAL_FAILURE(capture(zoomed));
  const auto [zFirst, zLast] = bandColumns(zoomed);
  EXPECT_EQ(zFirst, 5);
  EXPECT_NEAR(zLast, 108, 2);
  xdotool("key plus");
  EXPECT_EQ(view->waveLayer()->framesPerPixel(), 32u);
}

// A zoom that narrows the content below the view's width while it is scrolled brings the
// scroll back to the start, and the view paints its band from there by itself.
TEST_F(WaveFrameWindowTest, AZoomOutWhileScrolledRepaintsTheBandFromTheStart) {
  WaveView* view = frame->view();
  view->SetFocus();
  session->pump(100);
  xdotool("key plus");
  ASSERT_EQ(view->waveLayer()->framesPerPixel(), 16u);
  ASSERT_GT(view->viewState().lastContentWidth, view->viewState().clientWidth);
  // A click in the scrollbar's trough near its right end pages the view on.
  wxScrollBar* bar = view->scrollBar();
  const wxPoint trough = bar->GetScreenPosition();
  xdotool("mousemove --sync " + std::to_string(trough.x + bar->GetSize().x - 30) + " " +
          std::to_string(trough.y + bar->GetSize().y / 2) + " click 1");
  ASSERT_TRUE(session->pumpUntil([&] { return view->viewState().scrollOffset > 0; }, 3000));
  xdotool("key minus");
  ASSERT_EQ(view->waveLayer()->framesPerPixel(), 32u);
  ASSERT_TRUE(session->pumpUntil([&] { return view->viewState().scrollOffset == 0; }, 3000));
  session->pumpUntil([] { return !wxTheApp->Pending(); }, 500);
  WaveScreenshot shot;
  ASSERT_NO_FATAL_FAILURE(capture(shot, false));
  const auto [first, last] = bandColumns(shot);
  EXPECT_EQ(first, 5);
  EXPECT_NEAR(last, 211, 1);
}

// The press on the start handle and the move after it reach the X server before the program has
// handled either, as on a loaded machine: GTK holds the move back behind the first move's hint,
// and no move event comes for it. The handle still goes where the pointer is while the button
// is held.
TEST_F(WaveFrameWindowTest, AHandleDragFollowsAMoveMadeBeforeThePressWasHandled) {
  open(true);
  WaveView* view = frame->view();
  const wxPoint at = view->GetScreenPosition();
  auto point = [&](int x) { return std::to_string(at.x + x) + " " + std::to_string(at.y + 60); };
  xdotool("mousemove --sync " + point(250));
  ASSERT_EQ(view->waveLayer()->rangeStart(), 0.0);
  // The start handle stands at column 5, the end handle a tenth of the content on (column 46);
  // one system() call, no events handled meanwhile.
  ASSERT_EQ(std::system(("xdotool mousemove --sync " + point(5) + " mousedown 1 mousemove --sync " +
                         point(30))
                            .c_str()),
            0);
  // 25 pixels on: the handle's place in pixels of the content.
  TLLayerWave* layer = view->waveLayer();
  auto handle = [&] { return layer->rangeStart() * layer->contentWidth(); };
  const bool followed = session->pumpUntil([&] { return std::abs(handle() - 25) < 1.5; }, 3000);
  const double held = handle();
  xdotool("mouseup 1");
  EXPECT_TRUE(followed) << "the handle stood at pixel " << held << " with the pointer 25 pixels on";
  ASSERT_FALSE(owner.ranges.empty());
  EXPECT_NEAR(double(owner.ranges.back().start), 25 * double(file->frameCount()) / layer->contentWidth(), 2);
  EXPECT_FALSE(view->HasCapture());
}

TEST_F(WaveFrameWindowTest, AShiftDragReachesTheOwnerAndClosingTellsIt) {
  WaveView* view = frame->view();
  const wxPoint at = view->GetScreenPosition();
  auto point = [&](int x) { return std::to_string(at.x + x) + " " + std::to_string(at.y + 60); };
  xdotool("mousemove " + point(100));
  xdotool("keydown shift mousedown 1");
  xdotool("mousemove " + point(70));
  xdotool("mousemove " + point(40));
  xdotool("mouseup 1 keyup shift");
  ASSERT_EQ(owner.ranges.size(), 1u)
      << "range " << view->waveLayer()->rangeStart() << " " << view->waveLayer()->rangeEnd();
  EXPECT_EQ(owner.lastView, static_cast<WaveViewBase*>(view));
  // Pixels 40 to 100 at 32 frames per pixel, the end inclusive.
  EXPECT_NEAR(double(owner.ranges[0].start), 40 * 32, 1);
  EXPECT_NEAR(double(owner.ranges[0].end), 100 * 32 - 1, 1);
  EXPECT_FALSE(view->HasCapture());

  // A wheel turn up zooms in.
  xdotool("click 4");
  EXPECT_EQ(view->waveLayer()->framesPerPixel(), 16u);

  // The pool file goes away while shown: the view forgets it and stays up.
  MediaPool::instance()->unload(path);
  path.clear();
  file = nullptr;
  EXPECT_EQ(view->waveLayer()->dataProvider(), nullptr);
  frame->refresh();
  session->pump(100);

  frame->Destroy();
  frame = nullptr;
  session->pump(100);
  ASSERT_EQ(owner.closed.size(), 1u);
  EXPECT_EQ(owner.closed[0], static_cast<WaveViewBase*>(view));
}

}  // namespace
}  // namespace korvane
