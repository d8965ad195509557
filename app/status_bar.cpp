// The status texts and the play toggle of the main window.

#include "app/status_bar.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <algorithm>
#include <vector>

#include "app/main_window.h"
#include "app/zimble_app.h"
#include "engine/device_manager.h"
#include "files/board_file_services.h"
#include "engine/zimble_instance.h"
#include "media/streamer.h"
#include "model/dsp_info.h"
#include "model/worker_pool.h"
#include "runtime/log.h"
#include "runtime/text.h"
#include "runtime/timebase.h"
#include "widgets/k_buttons.h"
#include "widgets/window_geometry.h"

namespace korvane {

namespace {

// The lookup runs on each call, so the word follows the locale in force at that moment. Key and
// result are both UTF-8, and the text is copied out before the temporary buffer goes.
std::string translatedWord(const char* word) {
  return std::string(wxGetTranslation(wxString::FromUTF8(word)).utf8_str());
}

// Without a pool the answer is 0, which the callers treat as the main thread working alone: one
// load value and the basic field widths.
uint32_t workerCount() {
  DSPWorkerThreadPool* pool = DSPWorkerThreadPool::instance();
  return pool ? pool->getWorkerCount() : 0;
}

}  // namespace

std::string stoppedWord() { return translatedWord("Stopped"); }
std::string playingWord() { return translatedWord("Playing"); }
std::string diskWord() { return translatedWord("disk"); }

// Negative widths are wxStatusBar's notation for proportional shares. More workers make a longer
// load text: up to 3 the load field has 2 parts of 8, from 4 to 7 it has 3 of 9, and from 8 on 3
// of 8, as the play field drops to one part.
void statusFieldWidths(uint32_t workers, int widths[kStatusFieldCount]) {
  widths[0] = -3;
  widths[1] = -2;
  widths[2] = -1;
  widths[3] = -2;
  if (workers > 3) widths[1] = -3;
  if (workers > 7) {
    widths[1] = -3;
    widths[3] = -1;
  }
}

// Space is dealt out in passes: a field whose share falls short of its need is held at that need,
// and the rest is dealt again among the others. With total 800, relative -3 -3 -1 -2 and needed 0
// 300 100 120, the first pass gives 266 266 88 177, so fields 1 and 2 are held; the second splits
// the remaining 400 by 3 to 2, and the result is 240 300 100 160.
void fitStatusFieldWidths(int total, const int relative[kStatusFieldCount],
                          const int needed[kStatusFieldCount], int out[kStatusFieldCount]) {
  bool held[kStatusFieldCount] = {};
  for (;;) {
    int free = total;
    int weight = 0;
    for (int i = 0; i < kStatusFieldCount; ++i) {
      if (held[i]) {
        free -= needed[i];
      } else {
        weight += -relative[i];
      }
    }
    bool more = false;
    int given = 0;
    int first = -1;
    for (int i = 0; i < kStatusFieldCount; ++i) {
      if (held[i]) {
        out[i] = needed[i];
        continue;
      }
      // The weight test avoids a division by zero once every field is held; the free test gives 0
      // instead of a negative width when the held fields exceed the total.
      out[i] = weight > 0 && free > 0 ? int(int64_t(free) * -relative[i] / weight) : 0;
      if (out[i] < needed[i]) {
        held[i] = true;
        more = true;
      }
      if (first < 0) first = i;
      given += out[i];
    }
    // Each repeat has held at least one more field and none is ever released, so the loop ends
    // after at most kStatusFieldCount + 1 passes.
    if (more) continue;
    // Rounding leaves a few pixels: the first free field takes them.
    if (first >= 0 && free > given) out[first] += free - given;
    // Too narrow for all texts: the hover field gives way first, then the load field (its last
    // values are cut), so that the disk and play fields stay whole.
    int over = -total;
    for (int i = 0; i < kStatusFieldCount; ++i) over += out[i];
    for (int i : {kStatusHoverField, kStatusLoadField}) {
      // When the fields fit, over is not positive and the clamp takes nothing. With total 200 and
      // needed 0 150 60 80 the excess is 90: the hover field is already 0, so the load field
      // shrinks from 150 to 60.
      const int take = std::max(0, std::min(out[i], over));
      out[i] -= take;
      over -= take;
    }
    return;
  }
}

size_t formatLoadText(const float* values, uint32_t workers, char* out, size_t size) {
  if (size == 0) return 0;
  out[0] = '\0';
  const uint32_t count = std::min<uint32_t>(workers + 1, kMaxLoadValues);
  const char* separator = workers > 7 ? "-" : " - ";
  size_t used = 0;
  auto append = [&](const char* format, double v, bool withValue) {
    // used never passes size - 1, the place of the terminator; once it gets there, the remaining
    // pieces are skipped.
    if (used + 1 >= size) return;
    const int n = withValue ? formatString(out + used, size - used, format, v)
                            : formatString(out + used, size - used, "%s", format);
    // A cut text fills the buffer.
    used = n < 0 ? size - 1 : std::min(size - 1, used + size_t(n));
  };
  for (uint32_t i = 0; i < count; ++i) {
    if (i > 0) append(separator, 0, false);
    append("%5.2f", double(values[i]) * 100.0, true);
  }
  append(" %", 0, false);
  return used;
}

std::string driverToolTipText(const std::string& driver) {
  if (driver.empty()) return {};
  return "Driver: " + (driver == "timer" ? std::string("the timer") : driver);
}

std::string playFailureText(const std::string& reason) {
  return "Processing did not start" + (reason.empty() ? std::string() : ": " + reason);
}

std::string playingText(int sampleRate, int blockSize) {
  char buf[64];
  formatString(buf, sizeof(buf), "%s : %u/%u", playingWord().c_str(), unsigned(sampleRate),
               unsigned(blockSize));
  return buf;
}

// The minutes are the whole minutes less those in the full hours: 3725 s gives 1 h, 62 - 60 = 2
// min and 5 s, so "01:02:05".
std::string offlineClockText(int seconds) {
  const int hours = seconds / 3600;
  const int minutes = seconds / 60 - hours * 60;
  char buf[16];
  formatString(buf, sizeof(buf), "%02d:%02d:%02d", hours, minutes, seconds % 60);
  return buf;
}

std::string diskLoadText(float load) {
  char buf[32];
  formatString(buf, sizeof(buf), "%5.2f %%", double(load) * 100.0);
  return diskWord() + ": " + buf;
}

// ---- main window: status bar ------------------------------------------------------------------

void ZimbleMainWindow::buildStatusBar() {
  wxStatusBar* bar = CreateStatusBar(kStatusFieldCount, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE,
                                     0, wxString::FromAscii(wxStatusLineNameStr));
  if (!bar) return;
  applySkinWindowBackground(bar);
  int widths[kStatusFieldCount];
  statusFieldWidths(workerCount(), widths);
  bar->SetStatusWidths(kStatusFieldCount, widths);
  // Its texts stand out from the skin's background as the theme's colour may not.
  bar->SetForegroundColour(readableTextColour(bar->GetBackgroundColour()));
  bar->SetStatusText(wxString::FromUTF8(stoppedWord()), kStatusPlayField);
  bar->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    // Skip lets the bar's own size handling run as well. The refit is needed because
    // fitStatusFields sets pixel widths, which don't follow a resize by themselves.
    event.Skip();
    fitStatusFields();
  });
  fitStatusFields();
}

// The shares are worked out afresh from workerCount each time: after the first fit the bar holds
// pixel widths, and the proportions can't be read back from it.
void ZimbleMainWindow::fitStatusFields() {
  wxStatusBar* bar = GetStatusBar();
  if (!bar) return;
  // The text's margins and the field's borders.
  constexpr int kTextMargin = 12;
  int relative[kStatusFieldCount];
  statusFieldWidths(workerCount(), relative);
  int needed[kStatusFieldCount] = {};
  // The hover field is left out and keeps a need of 0, so a long menu help text is cut instead of
  // pushing the other fields aside.
  for (int field = kStatusLoadField; field < kStatusFieldCount; ++field) {
    const wxString text = bar->GetStatusText(field);
    if (!text.empty()) needed[field] = bar->GetTextExtent(text).x + kTextMargin;
  }
  // The size grip takes the last field's corner.
  needed[kStatusPlayField] += bar->GetClientSize().y;
  int widths[kStatusFieldCount];
  fitStatusFieldWidths(bar->GetClientSize().x, relative, needed, widths);
  bool same = true;
  for (int field = 0; field < kStatusFieldCount; ++field)
    same = same && bar->GetStatusWidth(field) == widths[field];
  if (!same) bar->SetStatusWidths(kStatusFieldCount, widths);
}

void ZimbleMainWindow::setStatusText(const std::string& text, int field) {
  wxStatusBar* bar = GetStatusBar();
  if (!bar || field < 0 || field >= bar->GetFieldsCount()) return;
  const wxString value = wxString::FromUTF8(text);
  // Unchanged texts cost no redraw.
  if (bar->GetStatusText(field) == value) return;
  bar->SetStatusText(value, field);
  // Hover texts play no part in the needed widths, so they call for no new fit.
  if (field != kStatusHoverField) fitStatusFields();
}

std::string ZimbleMainWindow::statusText(int field) const {
  wxStatusBar* bar = GetStatusBar();
  if (!bar || field < 0 || field >= bar->GetFieldsCount()) return {};
  return std::string(bar->GetStatusText(field).utf8_str());
}

// Only stores the text; updatePlayStatus shows it on its next call. A second message before then
// replaces the first.
void ZimbleMainWindow::setStatusMessage(const std::string& text) {
  pendingStatusMessage = text;
  hasPendingStatusMessage = true;
}

bool ZimbleMainWindow::isPlaying(bool lock) {
  DeviceManager* dm = DeviceManager::instance();
  return dm && instance && dm->isPlaying(instance, lock);
}

void ZimbleMainWindow::updateDriverToolTip() {
  wxStatusBar* bar = GetStatusBar();
  DeviceManager* dm = DeviceManager::instance();
  if (!bar || !dm || !instance) return;
  const std::string driver = isPlaying(false) ? dm->drivingName(instance) : std::string();
  const wxString tip = wxString::FromUTF8(driverToolTipText(driver));
  if (bar->GetToolTipText() == tip) return;
  if (tip.empty()) {
    bar->UnsetToolTip();
  } else {
    bar->SetToolTip(tip);
  }
}

void ZimbleMainWindow::updatePlayStatus() {
  // The driver changes without a play or stop (a device added, lost, deleted while playing).
  updateDriverToolTip();
  // What a board read said while no window could show it (the board opened at start-up).
  if (const std::string kept = takeBoardStatusMessage(); !kept.empty()) setStatusMessage(kept);
  if (hasPendingStatusMessage) {
    setStatusText(pendingStatusMessage, kStatusPlayField);
    hasPendingStatusMessage = false;
    if (messageTicker) messageTicker->restart();
  }
  // Restarting messageTicker is what keeps a message up: until the ticker is due, the play state
  // isn't written over it. Without a ticker, this function never writes the play state.
  if (!messageTicker || !messageTicker->isDue()) return;
  if (!isPlaying(false)) {
    setStatusText(stoppedWord(), kStatusPlayField);
  } else if (DSPInfo* info = instance->getDSPInfo()) {
    setStatusText(playingText(int(info->sampleRateInt), int(info->bufferSize)), kStatusPlayField);
  }
}

void ZimbleMainWindow::updateLoadStatus() {
  DeviceManager* dm = DeviceManager::instance();
  if (!dm || !instance) return;
  DSPInfo* info = instance->getDSPInfo();
  if (instance->isOffline()) {
    const double rate = info && info->sampleRate > 0 ? info->sampleRate : 44100.0;
    const uint64_t stamp = dm->getCycleStamp(instance);
    // The stamps are unsigned, so a stamp behind the start would wrap to a huge time; it counts as
    // 0 instead. At a rate of 44100, a difference of 450000 makes 10.2 s, shown as "00:00:10".
    const uint64_t rendered = stamp >= playStartStamp ? stamp - playStartStamp : 0;
    const int seconds = int(double(rendered) * (1.0 / rate));
    setStatusText(offlineClockText(seconds), kStatusLoadField);
    setStatusText(diskWord() + ": " + "--", kStatusDiskField);
    return;
  }
  const uint32_t workers = workerCount();
  const int count = int(std::min<uint32_t>(workers + 1, kMaxLoadValues));
  float values[kMaxLoadValues] = {};
  // Reading resets the values; the vector keeps its capacity between ticks.
  static thread_local std::vector<float> taken;
  taken.clear();
  dm->takeLoadValues(instance, taken, count);
  // If fewer values come back than were asked for, the rest stay 0 and show as 0.00.
  for (int i = 0; i < count && i < int(taken.size()); ++i) values[i] = taken[size_t(i)];
  char text[kMaxLoadValues * 8 + 16];
  formatLoadText(values, workers, text, sizeof(text));
  char field[sizeof(text) + 8];
  formatString(field, sizeof(field), "dsp: %s", text);
  setStatusText(field, kStatusLoadField);

  if (Streamer::exists()) {
    const float disk = Streamer::instance()->getLoad();
    if (disk != lastDiskLoad) {
      lastDiskLoad = disk;
      setStatusText(diskLoadText(disk), kStatusDiskField);
    }
  }
  // This text shares the play field with the play state, so the ticker is restarted to hold it
  // there, as updatePlayStatus does for its messages.
  if (dm->takeCpuOverload(instance)) {
    setStatusText("CPU Overload", kStatusPlayField);
    if (messageTicker) messageTicker->restart();
  }
}

// ---- main window: play toggle -----------------------------------------------------------------

void ZimbleMainWindow::flipPlayButton() {
  if (!playButton) return;
  if (playButton->isDown()) {
    playButton->setUp();
  } else {
    playButton->setDown();
  }
}

void ZimbleMainWindow::flipProcessingMenuItem() {
  wxMenuBar* bar = GetMenuBar();
  wxMenuItem* item = bar ? bar->FindItem(kPlayToggleMenuId) : nullptr;
  if (item && item->IsCheckable()) item->Check(!item->IsChecked());
}

// fromButton and fromMenu name the control the request came from, which is left as it is; the
// other one is flipped to match. Whether to start or stop is decided by the device manager's
// state, not by that of the controls.
void ZimbleMainWindow::togglePlay(bool fromButton, bool fromMenu) {
  if (!fromButton) flipPlayButton();
  if (!fromMenu) flipProcessingMenuItem();
  DeviceManager* dm = DeviceManager::instance();
  if (!dm || !instance) return;
  bool ok;
  if (dm->isPlaying(instance, true)) {
    ok = dm->playStopRequest(instance, false);
    if (ok) {
      setStatusText(stoppedWord(), kStatusPlayField);
      setStatusText("", kStatusLoadField);
      setStatusText("", kStatusDiskField);
    } else {
      logError("toggle, stop failure");
    }
  } else {
    ok = dm->playStopRequest(instance, true);
    if (ok) {
      if (DSPInfo* info = instance->getDSPInfo()) {
        setStatusText(playingText(int(info->sampleRateInt), int(info->bufferSize)),
                      kStatusPlayField);
      }
      // This is the zero point of the offline clock: updateLoadStatus shows the time rendered
      // since this stamp.
      playStartStamp = dm->getCycleStamp(instance);
    } else {
      logError("toggle, play failure");
      // The user is told why the board stays stopped (the message goes to the log too), after
      // the device's own message about it, which waits for the event loop.
      if (auto* app = dynamic_cast<ZimbleApp*>(wxTheApp))
        app->showAfterStartUp(playFailureText(dm->playFailureReason(instance)), 0);
    }
  }
  if (!ok && !fromButton) flipPlayButton();
}

void ZimbleMainWindow::OnPlayToggleButton(wxCommandEvent&) {
  logInfo("play toggle button");
  togglePlay(true, false);
}

void ZimbleMainWindow::OnPlayToggleKey(wxCommandEvent&) {
  takeTypedText();
  logInfo("play toggle key shortcut");
  // A key press has moved neither control, so togglePlay has to flip both.
  togglePlay(false, false);
}

void ZimbleMainWindow::OnPlayToggleMenu(wxCommandEvent&) {
  logInfo("play toggle menu");
  togglePlay(false, true);
}

}  // namespace korvane
