/*
 * Builds the panels that show audio in the module editors and ties their controls to module
 * parameters. A user's edit is written into a parameter and then announced, and parameter changes
 * come back through parametersChanged, which rewrites the controls. The waveform view and the
 * looper turn a dragged range into loop point edits by one shared rule. The player's panel takes
 * its player's reports as atomic flags, which idle later applies to the controls. The factories at
 * the end connect the panels to their modules and must be installed before a module can make its
 * panel through them.
 */
#include "editors/wave_panels.h"

#include <wx/dcclient.h>
#include <wx/scrolbar.h>
#include <wx/sizer.h>
#include <wx/statline.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "controls/cz01_text_button.h"
#include "controls/cz03_slider.h"
#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "model/dsp_info.h"
#include "model/parameter.h"
#include "modules/audio/wave_viewer.h"
#include "modules/audiofile/audio_file_looper2.h"
#include "modules/audiofile/audio_file_streamer.h"
#include "modules/audiofile/basic_audio_buffer2.h"
#include "runtime/config_keys.h"
#include "runtime/files.h"
#include "runtime/settings.h"
#include "runtime/text.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/file_selector.h"
#include "widgets/file_selector_panel.h"
#include "widgets/k_buttons.h"
#include "widgets/parameter_widgets.h"
#include "widgets/setup_text_label.h"
#include "widgets/static_text.h"
#include "widgets/tl_layer_wave.h"
#include "widgets/ui_styles.h"
#include "widgets/window_geometry.h"

namespace korvane {

using namespace VSTGUI;

namespace {

constexpr int kWaveRowFlags = 0x28F0;  // expand, centre vertically, all borders
constexpr long kWavePanelStyle = wxTAB_TRAVERSAL | wxBORDER_NONE;

// The next control id of the frame (own ids from 221 without one).
int takeWaveId(EditorFrameServices* frame, int& own) {
  // The fallback counter is taken by reference, so successive calls without a frame give 221, 222
  // and so on within one panel.
  if (frame != nullptr) return frame->allocateControlIds(1);
  return own++;
}

// A null module or an id it doesn't know gives an empty name, so a label built from it is blank.
std::string waveParameterName(Zimble* module, int32_t id) {
  Parameter* p = module != nullptr ? module->getParameter(id) : nullptr;
  return p != nullptr ? p->getName() : std::string();
}

// The value stays 0 when the module or the parameter is missing, so a caller can't tell that case
// from a real 0.
int32_t waveParameterInt(Zimble* module, int32_t id) {
  int32_t value = 0;
  if (Parameter* p = module != nullptr ? module->getParameter(id) : nullptr) p->getValue(value);
  return value;
}

// Fills the choice in the parameter's own order, so that an entry's position equals the
// parameter's integer value. An index outside the list selects nothing here.
void fillChoiceOf(Choice* choice, Parameter* p) {
  if (p == nullptr) return;
  for (const std::string& text : p->getChoices()) choice->Append(wxString::FromUTF8(text));
  int32_t index = 0;
  p->getValue(index);
  if (index >= 0 && unsigned(index) < choice->GetCount()) choice->SetSelection(index);
}

// The frame's top-level grid: the row the panel grows in moves below the rows added now.
wxFlexGridSizer* frameGrid(EditorFrameServices* frame) {
  // Null without a frame, and also when the frame's sizer is of another type. Callers test for
  // null and then leave their rows out of the layout.
  return frame != nullptr ? dynamic_cast<wxFlexGridSizer*>(frame->getSizer()) : nullptr;
}

// Clears the growable mark from the rows of the grid; a null grid is ignored.
void stopGrowing(wxFlexGridSizer* grid) {
  if (grid == nullptr) return;
  // The loop goes one row past the item count because a row can be marked growable before its item
  // is added, as the WaveViewContained constructor does. With 2 items in a single column, rows 0,
  // 1 and 2 are checked.
  for (size_t row = 0; row < grid->GetItemCount() + 1; ++row)
    if (grid->IsRowGrowable(row)) grid->RemoveGrowableRow(row);
}

}  // namespace

// ---- shared rules ----

std::string formatTime(uint64_t seconds) {
  // Whole hours come off first, then whole minutes of the rest: 3661 seconds give h = 1, m = 61 /
  // 60 = 1 and s = 1, so "01:01:01". Two digits are a minimum width, so 100 hours print as
  // "100:00:00".
  const uint64_t h = seconds / 3600;
  const uint64_t m = (seconds - 3600 * h) / 60;
  const uint64_t s = seconds - 3600 * h - 60 * m;
  char text[64];
  std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64, h, m, s);
  return text;
}

// Guards the divisions by rate and by frames elsewhere: both must be above zero before a time or a
// slider fraction is computed.
bool streamHasLength(uint32_t rate, uint64_t frames) { return rate > 0 && frames > 0; }

// The integer divisions drop the started second: position 120000 at rate 48000 in a file of 480000
// frames gives "00:00:02 / 00:00:10". The text therefore changes once per second of audio at most
// during steady playback.
std::string streamTimeText(uint64_t position, uint32_t rate, uint64_t frames) {
  if (!streamHasLength(rate, frames)) return "00:00:00 / 00:00:00";
  return formatTime(position / rate) + " / " + formatTime(frames / rate);
}

// Decides which loop points a new range has to write. With in = 100 and out = 500, a range of 100
// to 600 sets setOut alone, with e.out = 600. Both values are filled in either way, so callers
// must go by the flags.
LoopEdit loopEditFor(int32_t in, int32_t out, uint32_t start, uint32_t end) {
  LoopEdit e;
  // Frame numbers are unsigned but the parameters hold int32_t, so larger frames are clamped to
  // INT32_MAX instead of wrapping to negative values.
  e.in = int32_t(std::min<uint32_t>(start, INT32_MAX));
  e.out = int32_t(std::min<uint32_t>(end, INT32_MAX));
  // Compared in 64 bits, before the clamping: in 32 bits a start of 4294967295 would count as
  // equal to an in point of -1.
  const bool sameStart = int64_t(start) == int64_t(in);
  const bool sameEnd = int64_t(end) == int64_t(out);
  if (sameStart && !sameEnd) {
    e.setOut = true;
  } else if (!sameStart && sameEnd) {
    e.setIn = true;
  } else {
    // Reached when both ends differ and also when neither does, so a range equal to the current
    // loop still writes both points.
    e.setIn = e.setOut = true;
  }
  return e;
}

// ---- WaveViewContained ----

// clang-format off
wxBEGIN_EVENT_TABLE(WaveViewContained, wxPanel)
  EVT_PAINT(WaveViewContained::OnPaint)
  EVT_LEFT_DOWN(WaveViewContained::OnLeftDown)
  EVT_LEFT_UP(WaveViewContained::OnLeftUp)
  EVT_KEY_DOWN(WaveViewContained::OnKeyDown)
  EVT_KEY_UP(WaveViewContained::OnKeyUp)
  EVT_MOTION(WaveViewContained::OnMotion)
  EVT_MOUSEWHEEL(WaveViewContained::OnMouseWheel)
  EVT_SIZE(WaveViewContained::OnSize)
  EVT_COMMAND_SCROLL(TLViewState::kScrollBarId, WaveViewContained::OnScroll)
  EVT_LEAVE_WINDOW(WaveViewContained::OnLeaveWindow)
wxEND_EVENT_TABLE()
// clang-format on

WaveViewContained::WaveViewContained(wxWindow* frameWindow, AudioDataProvider* provider,
                                     Zimble* module, BasicAudioBuffer2* buffer,
                                     AudioContextProvider* context)
    : WaveLayerWindow(frameWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, kWavePanelStyle,
                      "panel"),
      frame(editorFrameServicesOf(frameWindow)),
      module(module),
      buffer(buffer) {
  // The zoom ids are taken even without a tool bar, so zoomInId and zoomOutId hold real ids in
  // both cases.
  int own = 221;
  KToolBar* moduleRow = frame != nullptr ? frame->getToolBar() : nullptr;
  zoomInId = takeWaveId(frame, own);
  zoomOutId = takeWaveId(frame, own);
  if (moduleRow != nullptr) {
    zoomIn = new KButton(moduleRow, zoomInId, "+", false);
    moduleRow->addButton(zoomIn);
    zoomOut = new KButton(moduleRow, zoomOutId, "-", false);
    moduleRow->addButton(zoomOut);
    // The handlers are bound on the module row, since that is the buttons' parent and their menu
    // events don't pass through this panel.
    moduleRow->Bind(wxEVT_MENU, &WaveViewContained::onZoomButton, this, zoomInId);
    moduleRow->Bind(wxEVT_MENU, &WaveViewContained::onZoomButton, this, zoomOutId);
  }

  wxFlexGridSizer* grid = frameGrid(frame);
  if (module != nullptr) {
    // The rows are children of the frame window and go into its grid, beside this panel and not
    // inside it.
    auto* row = new KToolBar(frameWindow, wxID_ANY, wxDefaultPosition, wxSize(20, 22), true);
    textId = takeWaveId(frame, own);
    row->addControl(new StaticText(row, wxID_ANY, wxString::FromUTF8(waveParameterName(module, 0))));
    sizeBox = new TextBox(row, textId, "", wxDefaultPosition, wxSize(120, 22), wxTE_PROCESS_ENTER);
    showSizeText();
    // Enter and the box's commit event lead to the same handler. If both arrive for one edit, the
    // second finds the value already set and applySizeText only rewrites the text.
    sizeBox->Bind(wxEVT_TEXT_ENTER, &WaveViewContained::onControlEvent, this);
    sizeBox->Bind(wxEVT_TEXTBOX_COMMIT, &WaveViewContained::onControlEvent, this);
    row->addControl(sizeBox);
    setFocusWindow(sizeBox);
    if (buffer != nullptr) {
      choiceId = takeWaveId(frame, own);
      row->addControl(new StaticText(row, wxID_ANY, wxString::FromUTF8(waveParameterName(module, 1))));
      interpolation = new Choice(row, choiceId, wxDefaultPosition, wxDefaultSize, 0, nullptr);
      fillChoiceOf(interpolation, module->getParameter(BasicAudioBuffer2::kInterpolation));
      interpolation->Bind(wxEVT_CHOICE, &WaveViewContained::onControlEvent, this);
      row->addControl(interpolation);
    }
    // The growable mark belongs to a row index, not to a window. With one item per row, 1 item and
    // row 1 growable, the row added next would take index 1 and stretch, so the marks are cleared
    // first and the row below is marked once the rows are in.
    stopGrowing(grid);
    if (grid != nullptr) grid->Add(row, 0, kWaveRowFlags, 0);
  }
  // A buffer needs its module as well: this block uses module without testing it. makeBufferPanel
  // passes one object as both.
  if (buffer != nullptr) {
    auto* row = new KToolBar(frameWindow, wxID_ANY, wxDefaultPosition, wxSize(20, 22), true);
    fileId = takeWaveId(frame, own);
    row->addControl(new StaticText(row, wxID_ANY, wxString::FromUTF8(waveParameterName(module, 4))));
    fileSelector = new FileSelectorPanel(row, fileId, module->getParameter(BasicAudioBuffer2::kFile), false);
    row->addWindow(fileSelector);
    sendId = takeWaveId(frame, own);
    row->addControl(new StaticText(row, wxID_ANY, wxString::FromUTF8(waveParameterName(module, 5))));
    sendButton = new KButton(row, sendId, "Send command", false);
    Parameter* save = module->getParameter(BasicAudioBuffer2::kSave);
    sendButton->Enable(save != nullptr && save->isEnabled());
    sendButton->Bind(wxEVT_MENU, &WaveViewContained::onControlEvent, this, sendId);
    row->addButton(sendButton);
    // The check boxes stand for three consecutive parameter ids from kMonoFiles. parametersChanged
    // and onControlEvent rely on the same offset between id and k, so the ids must stay adjacent
    // and in this order.
    for (int k = 0; k < 3; ++k) {
      checkIds[k] = takeWaveId(frame, own);
      const int32_t id = BasicAudioBuffer2::kMonoFiles + k;
      checks[k] = new CheckBox(row, checkIds[k], wxString::FromUTF8(waveParameterName(module, id)));
      checks[k]->SetValue(parameterBool(module->getParameter(id)));
      checks[k]->Bind(wxEVT_CHECKBOX, &WaveViewContained::onControlEvent, this);
      row->addControl(checks[k]);
    }
    if (grid != nullptr) grid->Add(row, 0, kWaveRowFlags, 0);
  }
  // The panel goes in right after the rows added here.
  if (grid != nullptr) grid->AddGrowableRow(grid->GetItemCount());

  prepareLayerWindow();
  layer_ = new TLLayerWave(this, buffer != nullptr);
  layer_->setLiveRangeReports(true);
  state_.layers.push_back(layer_);
  scrollBar_ = new wxScrollBar(this, TLViewState::kScrollBarId, wxDefaultPosition, wxDefaultSize,
                              wxSB_HORIZONTAL, wxDefaultValidator, "scrollBar");
  const wxSize client = GetClientSize();
  // These are the sizes of a window that no layout has sized yet. It gets 500 by 250 as its size
  // and its minimum, and the state is filled with the same numbers. In both branches the scroll
  // bar's height is taken off the drawing area.
  if (client == wxSize(0, 0) || client == wxSize(20, 20)) {
    SetSize(500, 250);
    SetMinSize(wxSize(500, 250));
    state_.clientWidth = 500;
    state_.drawHeight = 250 - TLViewState::kScrollBarHeight;
  } else {
    state_.clientWidth = client.GetWidth();
    state_.drawHeight = client.GetHeight() - TLViewState::kScrollBarHeight;
  }
  state_.lastContentWidth = -1;
  if (provider != nullptr) layer_->setAudioDataProvider(provider);
  if (context != nullptr) layer_->setAudioContextProvider(context);
  // The loop the buffer holds now, before any refresh.
  if (buffer != nullptr) showLoopPoints();
}

WaveViewContained::~WaveViewContained() = default;

// The box exists only when the constructor was given a module, so the test for the box also
// protects the use of module below.
void WaveViewContained::showSizeText() {
  if (sizeBox == nullptr) return;
  std::string text;
  if (Parameter* p = module->getParameter(0)) p->getValue(text);
  // ChangeValue, unlike SetValue, sends no text event, so showing a value can't be mistaken for an
  // edit.
  sizeBox->ChangeValue(wxString::FromUTF8(text));
}

// Both points are read anew even if one of them changed, because the layer takes them as a pair.
// The repaint skips erasing the background.
void WaveViewContained::showLoopPoints() {
  layer_->setLoopPoints(waveParameterInt(module, BasicAudioBuffer2::kInPoint),
                       waveParameterInt(module, BasicAudioBuffer2::kOutPoint));
  Refresh(false);
}

// Refreshes the controls from the module. Parameter 0 is shown for the viewer and the buffer
// alike; the other ids have a meaning here only for a buffer, so without one they are skipped.
void WaveViewContained::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    if (id == 0) {
      showSizeText();
      continue;
    }
    if (buffer == nullptr) continue;
    switch (id) {
      case BasicAudioBuffer2::kInterpolation:
        if (interpolation != nullptr) {
          const int32_t index = waveParameterInt(module, id);
          if (index >= 0 && unsigned(index) < interpolation->GetCount())
            interpolation->SetSelection(index);
        }
        break;
      case BasicAudioBuffer2::kInPoint:
      case BasicAudioBuffer2::kOutPoint:
        showLoopPoints();
        break;
      case BasicAudioBuffer2::kFile:
        if (fileSelector != nullptr) fileSelector->setFile(parameterText(module->getParameter(id)));
        break;
      case BasicAudioBuffer2::kSave:
        if (sendButton != nullptr) {
          Parameter* p = module->getParameter(id);
          sendButton->Enable(p != nullptr && p->isEnabled());
        }
        break;
      case BasicAudioBuffer2::kMonoFiles:
      case BasicAudioBuffer2::kImmediateClearing:
      case BasicAudioBuffer2::kNeverOverwrite:
        // Turns the id back into the index used when the boxes were made: kMonoFiles gives 0, and
        // the next two ids give 1 and 2.
        checks[id - BasicAudioBuffer2::kMonoFiles]->SetValue(parameterBool(module->getParameter(id)));
        break;
      default:
        break;
    }
  }
}

// Takes the typed text in one of three ways: a number equal to the current value only restores the
// text, another number within the range is set and announced, and anything else puts the old text
// back.
void WaveViewContained::applySizeText() {
  Parameter* p = module->getParameter(0);
  if (p == nullptr) return;
  double x = 0;
  const std::string text = sizeBox->GetValue().ToStdString();
  double current = 0;
  p->getValue(current);
  if (KStringToDouble(text, x) && x == current) {
    // The box leaves its focus unchanged: a size set again would make the memory anew and lose
    // the loop.
    showSizeText();
  } else if (KStringToDouble(text, x) && x >= p->getRangeMin() && x <= p->getRangeMax()) {
    // The value has to be set before the update is fired, because the receivers read it from the
    // parameter.
    p->setValue(x);
    module->fireParameterUpdate(p, true);
  } else {
    showSizeText();
  }
}

// Handles the controls of the added rows by id. The size box comes first because it also works
// without a buffer; the remaining controls exist only with one. An id that matches nothing leaves
// p null, and then nothing is announced.
void WaveViewContained::onControlEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == textId) {
    applySizeText();
    return;
  }
  if (buffer == nullptr) return;
  Parameter* p = nullptr;
  if (id == choiceId) {
    p = module->getParameter(BasicAudioBuffer2::kInterpolation);
    if (p != nullptr) p->setValue(int32_t(interpolation->GetSelection()));
  } else if (id == sendId) {
    p = module->getParameter(BasicAudioBuffer2::kSave);
    // The button has no value of its own, so each press writes 1 and the notification below
    // carries the command.
    if (p != nullptr) p->setValue(int32_t(1));
  } else {
    for (int k = 0; k < 3; ++k) {
      if (id != checkIds[k]) continue;
      p = module->getParameter(BasicAudioBuffer2::kMonoFiles + k);
      if (p != nullptr) p->setValue(checks[k]->GetValue());
    }
  }
  if (p != nullptr) notifyParameterEdited(buffer, p);
}

void WaveViewContained::onZoomButton(wxCommandEvent& event) {
  // The buttons are passed to the layers as the character codes of their labels, 43 for '+' and 45
  // for '-', so they take the same key path as the keyboard. The view is repainted only if
  // dispatchKey returns true.
  const int key = event.GetId() == zoomOutId ? 45 : 43;
  if (state_.dispatchKey(key, &TLLayer::keyDown)) Refresh(false);
}

// Called when the user changes the range in the view. Without a buffer there are no loop points to
// write, so the range remains a matter of the view.
void WaveViewContained::rangeChanged(unsigned startFrame, unsigned endFrame) {
  if (buffer == nullptr) return;
  // The decision is made from the old points before either is written, so whatever the first
  // notification sets off can't change which points get set.
  const LoopEdit e = loopEditFor(waveParameterInt(module, BasicAudioBuffer2::kInPoint),
                                 waveParameterInt(module, BasicAudioBuffer2::kOutPoint),
                                 startFrame, endFrame);
  if (e.setIn) {
    Parameter* in = module->getParameter(BasicAudioBuffer2::kInPoint);
    in->setValue(e.in);
    notifyParameterEdited(buffer, in);
  }
  if (e.setOut) {
    Parameter* out = module->getParameter(BasicAudioBuffer2::kOutPoint);
    out->setValue(e.out);
    notifyParameterEdited(buffer, out);
  }
}

// ---- AudioFileStreamerGUI ----

namespace {

// The player's view of its panel.
class StreamerPanelView : public AudioFileStreamerView {
 public:
  // Hands the player's reports on to the panel, which owns this object. Both calls end in stores
  // to atomics that idle reads later, so no control is touched on the caller's thread.
  explicit StreamerPanelView(AudioFileStreamerGUI& panel) : panel(panel) {}
  void setFileLoaded(bool loaded) override { panel.setFileLoaded(loaded); }
  void requestRefresh() override { panel.markStreamEnded(); }

 private:
  AudioFileStreamerGUI& panel;
};

}  // namespace

KORVANE_PANEL_SIZE_HANDLER(AudioFileStreamerGUI)

AudioFileStreamerGUI::AudioFileStreamerGUI(AudioFileStreamerBase* module, wxWindow* frameWindow)
    : ToolkitPanel(frameWindow), module(module), playerView(std::make_unique<StreamerPanelView>(*this)) {
  buttonIds[kHome] = nextControlId();
  buttonIds[kStop] = nextControlId();
  buttonIds[kPlay] = nextControlId();
  sliderId = nextControlId();
  timeId = nextControlId();
  buttonIds[kOpen] = nextControlId();
  fileId = nextControlId();
  buttonIds[kLoop] = nextControlId();
  buildFrame(kWidth, kHeight, this);

  const UIStyles* styles = UIStyles::instance();
  const std::string_view style = styles->currentStyleName();
  CFontDesc* font0 = panelFont(0);
  CFontDesc* font5 = panelFont(5);
  const double th0 = panelTextHeight(font0, "No file loaded");
  const double th5 = panelTextHeight(font5, "00:00:00 / 00:00:00");
  const CColor& text = panelColour(kStyleLabelFont, 1);

  fileLabel = new CTextLabel(CRect(10, 8, kWidth - 10, 8 + th0), "No file loaded");
  setupTextLabel(fileLabel, font0, text, 0);
  fileLabel->setTag(fileId);
  getContainer()->addView(fileLabel);
  // The rows are stacked from the measured text heights. With text heights of 14 and 30, for
  // example, y1 = 8 + 14 + 8 = 30, y2 = 30 + 30 + 8 = 68 and y3 = 96.
  const double y1 = 8 + th0 + 8;
  timeLabel = new CTextLabel(CRect(10, y1, kWidth - 10, y1 + th5), "00:00:00 / 00:00:00");
  setupTextLabel(timeLabel, font5, text, 1);
  timeLabel->setTag(timeId);
  getContainer()->addView(timeLabel);

  const double y2 = y1 + th5 + 8;
  SliderDesc sliderDesc;
  styles->fillSliderStyle(sliderDesc, style, 1, 1.0);
  sliderDesc.viewRect = CRect(10, y2, kWidth - 20, y2 + 20);
  // The track is given in the slider's own coordinates. Its width of kWidth - 30 equals that of
  // the view, which runs from 10 to kWidth - 20, so the two must be changed together.
  sliderDesc.trackRect = CRect(0, 0, kWidth - 30, 20);
  sliderDesc.handleRect = CRect(0, 0, 10, 20);
  // The slider works in fractions of the file: refreshPosition divides the position by the frame
  // count, and valueChanged multiplies by it to seek.
  sliderDesc.minValue = 0;
  sliderDesc.maxValue = 1;
  sliderDesc.defaultValue = 0;
  slider = new CZ03Slider(sliderDesc, this, sliderId);
  slider->setValue(0);
  getContainer()->addView(slider);

  TransportButtonDesc buttonDesc;
  styles->fillTransportButtonStyle(buttonDesc, style, 1);
  const double x0 = (kWidth - 160) / 2, y3 = y2 + 28;
  // The index b serves both this table and buttonIds, so the kinds must stand in the order of the
  // Button values. The five buttons are 20 pixels wide at steps of 30 and so cover 140 pixels from
  // x0.
  const int32_t kinds[kButtons] = {kTransportToStart, kTransportStop, kTransportPlay,
                                   kTransportLoop, kTransportEject};
  for (int b = 0; b < kButtons; ++b) {
    TransportButtonDesc d = buttonDesc;
    d.viewRect = CRect(x0 + 30 * b, y3, x0 + 30 * b + 20, y3 + 20);
    d.kind = kinds[b];
    buttons[b] = new CZ01TransportButton(d, this, buttonIds[b]);
    getContainer()->addView(buttons[b]);
  }
  buttons[kLoop]->setValue(
      parameterBool(module->getParameter(AudioFileStreamer::kLoopMode)) ? 1 : 0);

  // A panel can be opened on a player that already holds a file. The state stored here isn't
  // applied at once; the first idle sets the buttons and the slider from it.
  if (module->stream() != nullptr) {
    refreshPosition(0);
    lastShown.store(0);
    showFileOf(parameterText(module->getParameter(AudioFileStreamer::kAudioFile)));
    fileState.store(1);
  } else {
    fileState.store(0);
  }
  // The view is registered last: from here on the player may report, and a report must find the
  // controls built and must not be overwritten by the initial state stored above. Other kinds of
  // player don't take a view.
  if (auto* streamer = dynamic_cast<AudioFileStreamer*>(module)) streamer->setView(playerView.get());
}

AudioFileStreamerGUI::~AudioFileStreamerGUI() {
  // The player must drop its pointer before the members are destroyed, because playerView is freed
  // right after this body.
  if (auto* streamer = dynamic_cast<AudioFileStreamer*>(module)) streamer->setView(nullptr);
}

// fileState holds 1 for loaded, 0 for not loaded and -1 for nothing new. If several reports come
// between two idle calls, the last one counts.
void AudioFileStreamerGUI::setFileLoaded(bool loaded) { fileState.store(loaded ? 1 : 0); }

void AudioFileStreamerGUI::markStreamEnded() {
  // Only asks for the reset; the next idle moves the time and the slider back to the start.
  resetPending.store(true);
  lastShown.store(0);
}

void AudioFileStreamerGUI::showFileOf(const std::string& path) {
  std::string name;
  fileNameOf(name, path, false);
  fileLabel->setText(("File: " + name).c_str());
  fileLabel->invalid();
}

// Shows a position as text and as a slider fraction. Without a stream the text falls back to zeros
// and the slider is left where it stands.
void AudioFileStreamerGUI::refreshPosition(uint64_t position) {
  StreamedAudioFileRead* stream = module->stream();
  const uint32_t rate = stream != nullptr ? stream->sampleRate() : 0;
  const uint64_t frames = stream != nullptr ? stream->frameCount() : 0;
  const std::string text = streamTimeText(position, rate, frames);
  const char* shown = timeLabel->getText();
  // The label is redrawn only if its text differs, since many refreshes fall within the same
  // second.
  if (shown == nullptr || text != shown) {
    timeLabel->setText(text.c_str());
    timeLabel->invalid();
  }
  if (stream == nullptr) return;
  if (streamHasLength(rate, frames)) {
    // The slider must not report this change: valueChanged would take it for the user's and seek
    // the player to the position just shown.
    slider->setValueSilently(double(position) / double(frames));
  } else {
    // Nothing to seek in: the slider stays still.
    slider->setValueSilently(0);
    slider->setMouseEnabled(false);
  }
  slider->invalid();
}

void AudioFileStreamerGUI::showPosition(uint64_t position) {
  refreshPosition(position);
  // idle compares with this value while rendering offline, to skip positions that are already on
  // display.
  lastShown.store(position);
}

void AudioFileStreamerGUI::setAndNotify(int32_t id, bool value) {
  if (Parameter* p = module->getParameter(id)) {
    p->setValue(value);
    notifyParameterEdited(module, p);
  }
}

// Stop and Play are active in turn, never both. This is the immediate answer to a button press;
// parametersChanged also looks at whether there is a stream.
void AudioFileStreamerGUI::setTransport(bool playing) {
  buttons[kStop]->setActive(playing);
  buttons[kPlay]->setActive(!playing);
  buttons[kStop]->invalid();
  buttons[kPlay]->invalid();
}

// Returns true if the file is open or is still being opened, and false if the player took neither
// path. In the false case the label and the time stay as they were.
bool AudioFileStreamerGUI::openFile(const std::string& path) {
  Parameter* p = module->getParameter(AudioFileStreamer::kAudioFile);
  if (p == nullptr) return false;
  p->setValue(path);
  // Told of a new "Audio File", the player would open it on a later tick of the GUI thread (and
  // stop playing then): opened here at once, so the answer is known now, and then only the
  // others (learn, links, OSC) are told.
  module->setAudioFile(path);
  // The player emptied "Audio File", or goes on opening it on a thread of its own.
  if (module->stream() == nullptr && !module->isOpening()) return false;
  if (updateCallback != nullptr && p->isExposed()) updateCallback->parameterTouched(p);
  module->fireParameterUpdate(p, false);
  // While a file is still opening there is no stream, so this shows zeros; the real length appears
  // with a later refresh.
  refreshPosition(0);
  lastShown.store(0);
  showFileOf(path);
  return true;
}

void AudioFileStreamerGUI::openDialog() {
  std::string folder;
  readRegistryString(settingsRoot, Application_audioDir, folder);
  // A remembered folder that no longer exists is dropped, so the dialog isn't sent to a missing
  // place.
  if (!isDirectory(folder)) folder.clear();
  std::vector<std::string> names, extensions;
  MediaPool::instance()->getAudioFileTypes(names, extensions, true);
  std::vector<std::string> paths;
  if (!selectFiles(paths, "Open an audio file", extensions, folder, this, false) || paths.empty())
    return;
  const std::string& path = paths.front();
  std::string chosenFolder;
  fileDirectoryOf(chosenFolder, path);
  // The folder is remembered before the file is opened, so it is kept even if the player then
  // rejects the file.
  writeRegistryString(settingsRoot, Application_audioDir, chosenFolder);
  openFile(path);
}

// Handles the user's actions by control tag. Play, Stop, Home and Loop write parameters, the
// slider seeks the player directly, and Open goes through the file dialog.
void AudioFileStreamerGUI::valueChanged(CControl* control) {
  const int64_t tag = control->getTag();
  if (tag == buttonIds[kPlay]) {
    setAndNotify(AudioFileStreamer::kPlay, true);
    setTransport(true);
    showStatus("Playing");
  } else if (tag == buttonIds[kStop]) {
    setAndNotify(AudioFileStreamer::kPlay, false);
    setTransport(false);
    showStatus("Stopped");
  } else if (tag == buttonIds[kHome]) {
    setAndNotify(AudioFileStreamer::kHome, true);
    refreshPosition(0);
    lastShown.store(0);
  } else if (tag == buttonIds[kLoop]) {
    setAndNotify(AudioFileStreamer::kLoopMode, control->getValue() == 1);
  } else if (tag == sliderId) {
    StreamedAudioFileRead* stream = module->stream();
    if (stream == nullptr || !streamHasLength(stream->sampleRate(), stream->frameCount())) return;
    // A slider at 0.25 in a file of 480000 frames seeks to frame 120000. The display then takes
    // the position from the player, not from the slider, so it shows where the player says it is.
    module->seek(uint64_t(control->getValue() * double(stream->frameCount())));
    showPosition(module->position());
  } else if (tag == buttonIds[kOpen]) {
    openDialog();
  }
}

void AudioFileStreamerGUI::parametersChanged(const std::set<int32_t>& ids) {
  for (int32_t id : ids) {
    switch (id) {
      case AudioFileStreamer::kAudioFile: {
        const std::string path = parameterText(module->getParameter(id));
        if (!path.empty()) {
          showFileOf(path);
        } else {
          fileLabel->setText("No file loaded");
          fileLabel->invalid();
        }
        // Left to the next idle, which shows the start and, if a stream is there by then, marks
        // the file as loaded so that the buttons are set again.
        resetPending.store(true);
        lastShown.store(0);
        break;
      }
      case AudioFileStreamer::kPlay: {
        const bool playing = parameterBool(module->getParameter(id));
        buttons[kStop]->setActive(playing);
        if (playing) {
          buttons[kPlay]->setActive(false);
          showStatus("Playing");
        } else {
          // After a stop, Play becomes available only if there is something to play; an empty
          // player keeps it inactive.
          buttons[kPlay]->setActive(module->stream() != nullptr);
          showStatus("Stopped");
        }
        buttons[kStop]->invalid();
        buttons[kPlay]->invalid();
        break;
      }
      case AudioFileStreamer::kHome:
        refreshPosition(0);
        lastShown.store(0);
        break;
      case AudioFileStreamer::kLoopMode:
        buttons[kLoop]->setValue(parameterBool(module->getParameter(id)) ? 1 : 0);
        buttons[kLoop]->invalid();
        break;
      default:
        break;
    }
  }
}

// Runs on the GUI thread at each tick and does the work that the player's reports only asked for.
// The order matters: first the loaded state, then the opening progress, then a pending reset, and
// the running position last.
void AudioFileStreamerGUI::idle(double elapsedMs) {
  ToolkitPanel::idle(elapsedMs);
  sinceRefresh += elapsedMs;
  // The exchange takes the report and leaves -1 in one step, so each report is applied once and
  // one that arrives just afterwards waits for the next tick.
  const int state = fileState.exchange(-1);
  if (state == 0 || state == 1) {
    // A file told loaded after Play was pressed (its name's change reaches the panel a tick
    // later) keeps the transport as it plays.
    const bool loaded = state == 1;
    const bool playing =
        loaded && parameterBool(module->getParameter(AudioFileStreamer::kPlay));
    buttons[kHome]->setActive(loaded);
    buttons[kPlay]->setActive(loaded && !playing);
    buttons[kStop]->setActive(playing);
    for (Button b : {kHome, kPlay, kStop}) buttons[b]->invalid();
    StreamedAudioFileRead* stream = module->stream();
    // Seeking needs a stream with a known rate and length, so a loaded file without them keeps the
    // slider disabled.
    slider->setMouseEnabled(loaded && stream != nullptr &&
                            streamHasLength(stream->sampleRate(), stream->frameCount()));
    slider->invalid();
  }
  // A file opening on its own thread: how much of it is counted.
  const double opening = module->openingProgress();
  // A negative progress means that no file is being opened. A progress of 0.426 shows as "Reading
  // file 42%", and the status line is written only when this text changes.
  if (opening >= 0.0) {
    const std::string text = "Reading file " + std::to_string(int(opening * 100.0)) + "%";
    if (text != openingShown) showStatus(text);
    openingShown = text;
  } else if (!openingShown.empty()) {
    openingShown.clear();
    showStatus("Stopped");
  }
  const DSPInfo* dsp = module->getDSPInfo();
  const bool offline = dsp != nullptr && dsp->offline.load(std::memory_order_relaxed) != 0;
  // A reset takes this tick for itself: it returns before the position is read, so the old
  // position can't reappear right after the zero.
  if (resetPending.load()) {
    if (!offline && sinceRefresh > kRefreshMs) sinceRefresh = 0;
    refreshPosition(0);
    lastShown.store(0);
    // The state was already taken at the top of this call, so the buttons follow on the next tick.
    if (module->stream() != nullptr) fileState.store(1);
    resetPending.store(false);
    return;
  }
  // Offline, the position can move much faster than real time, so each tick shows it if it has
  // changed. In real time the display waits until more than kRefreshMs have passed.
  if (offline) {
    sinceRefresh = 0;
    if (module->state() && module->position() != lastShown.load()) showPosition(module->position());
  } else if (sinceRefresh > kRefreshMs) {
    sinceRefresh = 0;
    if (module->state()) showPosition(module->position());
  }
}

Parameter* AudioFileStreamerGUI::getParameter(int controlId) {
  // Loop is the one control here that stands for a parameter as a whole; the other ids give null.
  if (controlId == buttonIds[kLoop]) return module->getParameter(AudioFileStreamer::kLoopMode);
  return nullptr;
}

void AudioFileStreamerGUI::filesDropped(const std::set<std::string>& paths, int32_t, int32_t,
                                        int32_t) {
  // The set is sorted, so the paths are tried in that order and not in the order of the drop. The
  // first that opens is kept and the rest are ignored.
  for (const std::string& path : paths)
    if (openFile(path)) break;
}

// ---- AudioFileLooper2GUI ----

namespace {

constexpr int kLooperRows = 5;
// The position in this table is the index into rows, and the constructor lays the rows out by
// these literal numbers. Reordering the table would put sliders under the wrong labels.
constexpr int32_t kLooperRowParameters[kLooperRows] = {
    AudioFileLooper2::kMainAmplitude, AudioFileLooper2::kFileAmplitude, AudioFileLooper2::kBeats,
    AudioFileLooper2::kPitchShift, AudioFileLooper2::kGrainSize};
// The position here is the index into choices, which the constructor fills by literal numbers.
// onEvent also relies on index 5 being kUpdateLoopPoints.
constexpr int32_t kLooperChoiceParameters[6] = {
    AudioFileLooper2::kInterpolation,   AudioFileLooper2::kNumerator,
    AudioFileLooper2::kDenominator,     AudioFileLooper2::kMeterAdaptation,
    AudioFileLooper2::kStretchType,     AudioFileLooper2::kUpdateLoopPoints};

bool isDbParameter(const Parameter* p) { return p != nullptr && p->getScaling() == 4; }

// A dB parameter's text: 20 log10 of its value, -99999 for 0 and below.
std::string looperDbText(const Parameter* p) {
  // The parameter holds a linear factor: 1 gives 0 dB and 0.5 about -6.02 dB. The logarithm has no
  // finite value at 0, hence the fixed number.
  const double v = parameterDouble(p);
  std::string out;
  formatDouble(out, v > 0 ? 20.0 * std::log10(v) : -99999.0, true);
  return out;
}

std::string looperValueText(const Parameter* p) {
  if (p == nullptr) return std::string();
  return isDbParameter(p) ? looperDbText(p) : parameterText(p);
}

int sliderPosition(const Parameter* p) {
  // Maps the normalised value to the slider's 0 to 255 and cuts off the fraction: 0.5 gives 127.5
  // and so 127. Moving the slider there gives 127 / 255, about 0.498, so showing a value must not
  // write it back.
  return p != nullptr ? int(std::trunc(p->getNormalized() * 255.0)) : 0;
}

}  // namespace

AudioFileLooper2GUI::AudioFileLooper2GUI(wxWindow* frameWindow, AudioFileLooper2* module)
    : wxPanel(frameWindow, wxID_ANY, wxDefaultPosition, wxDefaultSize, kWavePanelStyle, "panel"),
      module(module),
      frame(editorFrameServicesOf(frameWindow)) {
  int own = 221;
  auto next = [&] { return takeWaveId(frame, own); };
  fileChoiceId = next();
  addFilesId = next();
  rows[0].sliderId = next();
  rows[0].textId = next();
  numeratorId = next();
  denominatorId = next();
  tempoId = next();
  rows[2].sliderId = next();
  rows[2].textId = next();
  editId = next();
  updateId = next();
  meterId = next();
  stretchId = next();
  interpolationId = next();
  rows[1].sliderId = next();
  rows[1].textId = next();
  rows[3].sliderId = next();
  rows[3].textId = next();
  rows[4].sliderId = next();
  rows[4].textId = next();
  // The parameters must be assigned before makeRow runs, which takes each row's starting value and
  // text from them.
  for (int r = 0; r < kLooperRows; ++r) rows[r].parameter = kLooperRowParameters[r];
  applySkinWindowBackground(this);

  auto label = [&](int32_t id) {
    return new StaticText(this, wxID_ANY, wxString::FromUTF8(waveParameterName(module, id)));
  };
  auto choice = [&](int32_t parameter, int id, int width) {
    auto* c = new Choice(this, id, wxDefaultPosition, wxSize(width, -1), 0, nullptr);
    fillChoiceOf(c, module->getParameter(parameter));
    c->setControlListener(this, this);
    return c;
  };
  auto makeRow = [&](Row& row, int width) {
    Parameter* p = module->getParameter(row.parameter);
    row.slider = new Slider(this, row.sliderId, sliderPosition(p), 0, 255, wxDefaultPosition,
                            wxSize(width, -1), wxSL_HORIZONTAL);
    row.slider->setControlListener(this, this);
    row.text = new TextBox(this, row.textId, wxString::FromUTF8(looperValueText(p)),
                           wxDefaultPosition, wxSize(60, -1), wxTE_PROCESS_ENTER);
    auto* line = new wxBoxSizer(wxHORIZONTAL);
    line->Add(row.slider, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    line->Add(row.text, 0, wxLEFT, 5);
    return line;
  };

  auto* top = new wxBoxSizer(wxHORIZONTAL);

  // Column A: file, amplitudes, loop point updates.
  auto* columnA = new wxBoxSizer(wxVERTICAL);
  auto* fileColumn = new wxBoxSizer(wxVERTICAL);
  fileColumn->Add(label(AudioFileLooper2::kAudioFile), 0, wxLEFT | wxTOP, 5);
  auto* fileRow = new wxBoxSizer(wxHORIZONTAL);
  fileChoice = choice(AudioFileLooper2::kAudioFile, fileChoiceId, 150);
  // The selection is set again by the file's name, whatever index fillChoiceOf used. A name
  // missing from the list gives wxNOT_FOUND, which leaves nothing selected.
  fileChoice->SetSelection(fileChoice->FindString(
      wxString::FromUTF8(parameterText(module->getParameter(AudioFileLooper2::kAudioFile)))));
  fileRow->Add(fileChoice, 0, wxEXPAND | wxLEFT, 5);
  fileRow->Add(new KButton(this, addFilesId, wxGetTranslation("Add files"), false), 0, wxLEFT, 5);
  fileColumn->Add(fileRow, 0, wxEXPAND | wxTOP, 5);
  columnA->Add(fileColumn, 0, wxEXPAND | wxRIGHT, 5);
  columnA->Add(label(AudioFileLooper2::kFileAmplitude), 0, wxLEFT | wxTOP, 5);
  columnA->Add(makeRow(rows[1], 150), 0, wxEXPAND, 5);
  columnA->Add(label(AudioFileLooper2::kMainAmplitude), 0, wxLEFT | wxTOP, 5);
  columnA->Add(makeRow(rows[0], 150), 0, wxEXPAND | wxALL, 5);
  columnA->Add(label(AudioFileLooper2::kUpdateLoopPoints), 0, wxLEFT | wxTOP, 5);
  choices[5] = choice(AudioFileLooper2::kUpdateLoopPoints, updateId, 150);
  columnA->Add(choices[5], 0, wxLEFT | wxTOP, 5);
  top->Add(columnA, 0, wxEXPAND | wxBOTTOM, 5);
  top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
           wxEXPAND, 5);

  // Column B: meter, tempo, meter adaptation, beats, loop editor.
  auto* columnB = new wxBoxSizer(wxVERTICAL);
  auto* meterRow = new wxBoxSizer(wxHORIZONTAL);
  auto* meterColumn = new wxBoxSizer(wxVERTICAL);
  meterColumn->Add(new StaticText(this, wxID_ANY, wxGetTranslation("Meter")), 0, wxLEFT | wxTOP, 5);
  auto* signature = new wxBoxSizer(wxHORIZONTAL);
  // A different class from the one the choice helper creates, so the same steps are written out:
  // fill it, set its listener and store it at its index.
  auto* numerator = new CachedChoice("looper2timsignum", this, numeratorId, wxDefaultPosition,
                                     wxSize(55, -1), 0, nullptr);
  fillChoiceOf(numerator, module->getParameter(AudioFileLooper2::kNumerator));
  numerator->setControlListener(this, this);
  choices[1] = numerator;
  signature->Add(numerator, 0, wxEXPAND | wxLEFT, 5);
  signature->Add(new StaticText(this, wxID_ANY, "/"), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
  choices[2] = choice(AudioFileLooper2::kDenominator, denominatorId, 55);
  signature->Add(choices[2], 0, wxEXPAND, 5);
  meterColumn->Add(signature, 0, wxEXPAND | wxTOP, 5);
  meterRow->Add(meterColumn, 0, wxEXPAND, 5);
  auto* tempoColumn = new wxBoxSizer(wxVERTICAL);
  tempoColumn->Add(label(AudioFileLooper2::kTempo), 0, wxTOP, 10);
  std::string tempoText;
  formatDouble(tempoText, parameterDouble(module->getParameter(AudioFileLooper2::kTempo)), true);
  tempoBox = new TextBox(this, tempoId, wxString::FromUTF8(tempoText), wxDefaultPosition,
                         wxSize(60, -1), wxTE_PROCESS_ENTER);
  tempoColumn->Add(tempoBox, 0, wxEXPAND | wxTOP, 7);
  meterRow->Add(tempoColumn, 0, wxEXPAND | wxLEFT, 10);
  columnB->Add(meterRow, 0, wxEXPAND, 5);
  columnB->Add(label(AudioFileLooper2::kMeterAdaptation), 0, wxLEFT | wxTOP, 5);
  choices[3] = choice(AudioFileLooper2::kMeterAdaptation, meterId, 150);
  columnB->Add(choices[3], 0, wxLEFT | wxTOP, 5);
  columnB->Add(label(AudioFileLooper2::kBeats), 0, wxLEFT | wxTOP, 5);
  columnB->Add(makeRow(rows[2], 140), 0, wxEXPAND | wxALL, 5);
  editButton = new KButton(this, editId, wxGetTranslation("Edit loop points"), false);
  columnB->Add(editButton, 0, wxALIGN_CENTER_HORIZONTAL | wxTOP, 5);
  top->Add(columnB, 0, wxEXPAND | wxBOTTOM, 5);
  top->Add(new wxStaticLine(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0,
           wxEXPAND, 5);

  // Column C: interpolation, stretch, grain size, pitch.
  auto* columnC = new wxBoxSizer(wxVERTICAL);
  columnC->Add(label(AudioFileLooper2::kInterpolation), 0, wxLEFT | wxTOP, 5);
  choices[0] = choice(AudioFileLooper2::kInterpolation, interpolationId, 150);
  columnC->Add(choices[0], 0, wxLEFT | wxTOP, 5);
  columnC->Add(label(AudioFileLooper2::kStretchType), 0, wxLEFT | wxTOP, 5);
  choices[4] = choice(AudioFileLooper2::kStretchType, stretchId, 150);
  columnC->Add(choices[4], 0, wxLEFT | wxTOP, 5);
  for (int r : {4, 3}) {
    columnC->Add(label(rows[r].parameter), 0, wxLEFT | wxTOP, 5);
    columnC->Add(makeRow(rows[r], 150), 0, wxEXPAND, 5);
    Parameter* p = module->getParameter(rows[r].parameter);
    // These two rows start enabled or disabled as their parameters are; parametersChanged keeps
    // them in step afterwards.
    const bool enabled = p != nullptr && p->isEnabled();
    rows[r].slider->Enable(enabled);
    rows[r].text->Enable(enabled);
  }
  top->Add(columnC, 0, wxEXPAND | wxBOTTOM, 5);

  SetSizer(top);
  top->Fit(this);
  // The fitted size becomes the minimum, so a layout around the panel can't squeeze the columns.
  SetMinSize(GetSize());

  // Command events travel from a control up to its parent, so binding by type on the panel catches
  // those of its children. onEvent then tells the controls apart by id.
  Bind(wxEVT_CHOICE, &AudioFileLooper2GUI::onEvent, this);
  Bind(wxEVT_SLIDER, &AudioFileLooper2GUI::onEvent, this);
  Bind(wxEVT_TEXT_ENTER, &AudioFileLooper2GUI::onEvent, this);
  Bind(wxEVT_TEXTBOX_COMMIT, &AudioFileLooper2GUI::onEvent, this);
  Bind(wxEVT_MENU, &AudioFileLooper2GUI::onEvent, this);

  // Registered after the controls are built, because mediaAdded and mediaRemoved use fileChoice.
  // The drop target set below belongs to the window from then on.
  MediaPool::instance()->addListener(this, kMediaAudio);
  SetDropTarget(new MediaPoolDropTargetAudioFileLooper2(module));
}

AudioFileLooper2GUI::~AudioFileLooper2GUI() {
  SetDropTarget(nullptr);
  MediaPool::instance()->removeListener(this, kMediaAudio);
  // The editor is deleted in this body while the panel is still whole, because its view calls
  // viewClosed on the panel on the way out. The member is cleared first, so nothing reached by
  // that call finds the dying window.
  if (loopEditorOpen && loopEditor != nullptr) {
    WaveViewFrame* editor = loopEditor;
    loopEditor = nullptr;
    delete editor;  // its view reports viewClosed first
  }
  loopEditorOpen = false;
}

AudioFileLooper2GUI::Row* AudioFileLooper2GUI::rowOf(int32_t parameter) {
  for (Row& row : rows)
    if (row.parameter == parameter) return &row;
  return nullptr;
}

Choice* AudioFileLooper2GUI::choiceOf(int32_t parameter) const {
  for (int k = 0; k < 6; ++k)
    if (kLooperChoiceParameters[k] == parameter) return choices[k];
  return nullptr;
}

// Finds the control that shows a parameter. The flag chooses between a row's text box and its
// slider and has no effect on the others; a parameter without a control gives null.
wxWindow* AudioFileLooper2GUI::getControl(int32_t parameterId, bool text) const {
  if (parameterId == AudioFileLooper2::kAudioFile) return fileChoice;
  if (parameterId == AudioFileLooper2::kTempo) return tempoBox;
  for (const Row& row : rows)
    if (row.parameter == parameterId) return text ? static_cast<wxWindow*>(row.text) : row.slider;
  return choiceOf(parameterId);
}

void AudioFileLooper2GUI::showValue(int32_t parameter) {
  Parameter* p = module->getParameter(parameter);
  // The tempo has a text box but no slider, so it isn't among the rows.
  if (parameter == AudioFileLooper2::kTempo) {
    tempoBox->ChangeValue(wxString::FromUTF8(looperValueText(p)));
    return;
  }
  if (Row* row = rowOf(parameter)) {
    row->slider->SetValue(sliderPosition(p));
    row->text->ChangeValue(wxString::FromUTF8(looperValueText(p)));
  }
}

// Applies a typed value if it parses and lies within the range, and moves the row's slider along.
// Any other input falls through to the end, where the current value's text is put back.
void AudioFileLooper2GUI::onText(int32_t parameter, TextBox* box) {
  Parameter* p = module->getParameter(parameter);
  if (p == nullptr) return;
  double x = 0;
  const bool parsed = KStringToDouble(box->GetValue().ToStdString(), x);
  if (isDbParameter(p)) {
    // dB text is checked against the range converted to dB, and a lower bound of 0 becomes -9999.
    // The -99999 shown for a value of 0 lies below that, so entering it again changes nothing.
    const double lower = p->getRangeMin() > 0 ? 20.0 * std::log10(p->getRangeMin()) : -9999.0;
    const double upper = 20.0 * std::log10(p->getRangeMax());
    if (parsed && lower <= x && x <= upper) {
      // The inverse of the text conversion: -6 gives 10 to the power -0.3, about 0.501.
      p->setValue(std::pow(10.0, x * 0.05));
      if (Row* row = rowOf(parameter)) row->slider->SetValue(sliderPosition(p));
      notifyParameterEdited(module, p);
      return;
    }
  } else if (parsed && p->getRangeMin() <= x && x <= p->getRangeMax()) {
    p->setValue(float(x));
    notifyParameterEdited(module, p);
    if (Row* row = rowOf(parameter)) row->slider->SetValue(sliderPosition(p));
    return;
  }
  box->ChangeValue(wxString::FromUTF8(looperValueText(p)));
}

void AudioFileLooper2GUI::setFileProvider() {
  if (loopEditor == nullptr) return;
  MediaPool& pool = *MediaPool::instance();
  // The parameter holds the file's name in the pool, so the pool turns it into a path before
  // looking the file up. An empty name gives the editor a null provider.
  const std::string name = parameterText(module->getParameter(AudioFileLooper2::kAudioFile));
  KxAudioFile* file = name.empty() ? nullptr : pool.getAudioFile(pool.pathForName(name));
  loopEditor->setAudioDataProvider(file);
  loopEditor->refresh();
}

// Handles the events of the panel's controls: the parameter is set, the change is announced, and
// then whatever depends on it is refreshed, such as the loop editor's title and waveform.
void AudioFileLooper2GUI::onEvent(wxCommandEvent& event) {
  const int id = event.GetId();
  if (id == fileChoiceId) {
    Parameter* p = module->getParameter(AudioFileLooper2::kAudioFile);
    if (p == nullptr || fileChoice->GetSelection() == wxNOT_FOUND) return;
    p->setValue(fileChoice->GetStringSelection().ToStdString(wxConvUTF8));
    notifyParameterEdited(module, p);
    updateLoopEditorTitle();
    if (loopEditorOpen) setFileProvider();
    return;
  }
  for (int k = 0; k < 6; ++k) {
    if (choices[k] == nullptr || id != choices[k]->GetId()) continue;
    Parameter* p = module->getParameter(kLooperChoiceParameters[k]);
    if (p == nullptr) return;
    const int index = choices[k]->GetSelection();
    p->setValue(int32_t(index));
    notifyParameterEdited(module, p);
    // Entry 0 makes the loop editor report the range live; the others turn that off.
    // openLoopEditor applies the same test when it creates the window.
    if (k == 5 && loopEditorOpen) loopEditor->setLiveRangeReports(index == 0);
    return;
  }
  for (Row& row : rows) {
    if (id == row.sliderId && event.GetEventType() == wxEVT_SLIDER) {
      Parameter* p = module->getParameter(row.parameter);
      // Dividing by 255.0 brings the slider back to 0 to 1, so its right end gives exactly 1. The
      // text is read from the parameter afterwards and so shows the value as it was set.
      setParameterValue(module, p, row.slider->GetValue() / 255.0, frame);
      row.text->ChangeValue(wxString::FromUTF8(looperValueText(p)));
      return;
    }
    if (id == row.textId) {
      onText(row.parameter, row.text);
      return;
    }
  }
  if (id == tempoId) {
    onText(AudioFileLooper2::kTempo, tempoBox);
  } else if (id == addFilesId) {
    openMediaFiles(this, kMediaFilesAudio);
  } else if (id == editId) {
    openLoopEditor();
  }
}

// Creates the editor on the first press; while it is open, further presses only bring it to the
// front.
void AudioFileLooper2GUI::openLoopEditor() {
  if (!loopEditorOpen) {
    wxWindow* parent = frame != nullptr ? frame->getFrameWindow() : GetParent();
    loopEditor = new WaveViewFrame(parent, this, wxPoint(200, 200), wxSize(500, 250), "", true);
    // The flag must be set before the title is updated, because updateLoopEditorTitle returns at
    // once while it is false.
    loopEditorOpen = true;
    updateLoopEditorTitle();
    setFileProvider();
    loopEditor->setAudioContextProvider(module);
    loopEditor->setLoopPoints(waveParameterInt(module, AudioFileLooper2::kInPoint),
                              waveParameterInt(module, AudioFileLooper2::kOutPoint));
    loopEditor->setLiveRangeReports(waveParameterInt(module, AudioFileLooper2::kUpdateLoopPoints) == 0);
    const wxSize size = loopEditor->GetSize();
    // One pixel more makes this a real change of size, which sends the window a size event;
    // setting the same size again would not.
    loopEditor->SetSize(size.GetWidth(), size.GetHeight() + 1);
    loopEditor->Show(true);
  }
  loopEditor->Raise();
}

void AudioFileLooper2GUI::updateLoopEditorTitle() {
  if (!loopEditorOpen || loopEditor == nullptr) return;
  loopEditor->SetTitle(wxString::FromUTF8(
      module->getName() + " / " + parameterText(module->getParameter(AudioFileLooper2::kAudioFile))));
}

void AudioFileLooper2GUI::moduleRenamed(const std::string&) { updateLoopEditorTitle(); }

// Brings the controls in line with changed parameters. The ids come in ascending order, and the
// last amplitude, beats, pitch or grain size among them is named in the status line.
void AudioFileLooper2GUI::parametersChanged(const std::set<int32_t>& ids) {
  Parameter* lastTouched = nullptr;
  for (int32_t id : ids) {
    Parameter* p = module->getParameter(id);
    switch (id) {
      case AudioFileLooper2::kAudioFile: {
        if (p == nullptr) break;
        const std::vector<std::string> wanted = p->getChoices();
        // The list is adjusted by difference instead of being rebuilt: missing names are appended
        // when it is too short, and surplus ones are deleted when it is too long. The search
        // before appending avoids duplicates of names that mediaAdded has already put in.
        if (fileChoice->GetCount() < wanted.size()) {
          for (const std::string& text : wanted)
            if (fileChoice->FindString(wxString::FromUTF8(text), true) == wxNOT_FOUND)
              fileChoice->Append(wxString::FromUTF8(text));
        } else if (fileChoice->GetCount() > wanted.size()) {
          // Runs from the end, since deleting an entry moves the later ones down and a forward
          // loop would skip some. The test comes before the decrement takes effect in the body, so
          // the unsigned counter stops cleanly at 0.
          for (unsigned k = fileChoice->GetCount(); k-- > 0;) {
            const std::string text = fileChoice->GetString(k).ToStdString(wxConvUTF8);
            if (std::find(wanted.begin(), wanted.end(), text) == wanted.end()) fileChoice->Delete(k);
          }
        }
        fileChoice->SetSelection(fileChoice->FindString(wxString::FromUTF8(parameterText(p)), true));
        break;
      }
      case AudioFileLooper2::kMainAmplitude:
      case AudioFileLooper2::kFileAmplitude:
        showValue(id);
        lastTouched = p;
        break;
      case AudioFileLooper2::kBeats:
      case AudioFileLooper2::kPitchShift:
      case AudioFileLooper2::kGrainSize: {
        showValue(id);
        const bool enabled = p != nullptr && p->isEnabled();
        // These three ids are all in kLooperRowParameters, so rowOf finds a row. An id added to
        // this case needs an entry there too.
        rowOf(id)->slider->Enable(enabled);
        rowOf(id)->text->Enable(enabled);
        lastTouched = p;
        break;
      }
      case AudioFileLooper2::kTempo:
        showValue(id);
        break;
      case AudioFileLooper2::kInPoint:
      case AudioFileLooper2::kOutPoint:
        if (loopEditorOpen) {
          loopEditor->setLoopPoints(waveParameterInt(module, AudioFileLooper2::kInPoint),
                                    waveParameterInt(module, AudioFileLooper2::kOutPoint));
          loopEditor->refresh();
        }
        break;
      default:
        // The remaining ids are looked up among the choices; one without a choice is ignored, and
        // so is an index outside the list.
        if (Choice* c = choiceOf(id)) {
          const int32_t index = waveParameterInt(module, id);
          if (index >= 0 && unsigned(index) < c->GetCount()) c->SetSelection(index);
        }
        break;
    }
  }
  if (lastTouched != nullptr && frame != nullptr) {
    std::string text;
    module->formatValue(lastTouched, text);
    frame->setStatusText(lastTouched->getName() + ": " + text);
  }
}

void AudioFileLooper2GUI::mediaAdded(const std::string&, const std::string& name, int) {
  fileChoice->Append(wxString::FromUTF8(name));
}

void AudioFileLooper2GUI::mediaRemoved(const std::string&, const std::string& name, int) {
  // The comparison is case-sensitive, so an entry that differs only in case isn't removed by
  // mistake. A name that isn't listed is ignored.
  const int at = fileChoice->FindString(wxString::FromUTF8(name), true);
  if (at != wxNOT_FOUND) fileChoice->Delete(unsigned(at));
}

// Links a control to its parameter for the controls' listener. The text boxes and the buttons are
// not covered and give null.
Parameter* AudioFileLooper2GUI::getParameter(int controlId) {
  if (controlId == fileChoiceId) return module->getParameter(AudioFileLooper2::kAudioFile);
  for (const Row& row : rows)
    if (controlId == row.sliderId) return module->getParameter(row.parameter);
  for (int k = 0; k < 6; ++k)
    if (choices[k] != nullptr && controlId == choices[k]->GetId())
      return module->getParameter(kLooperChoiceParameters[k]);
  return nullptr;
}

// Writes the range dragged in the loop editor into the looper's points. As in the buffer's panel,
// the choice is made before the first write, and the in point is announced before the out point is
// set.
void AudioFileLooper2GUI::rangeChanged(WaveViewBase*, unsigned startFrame, unsigned endFrame) {
  const LoopEdit e = loopEditFor(waveParameterInt(module, AudioFileLooper2::kInPoint),
                                 waveParameterInt(module, AudioFileLooper2::kOutPoint),
                                 startFrame, endFrame);
  if (e.setIn) {
    Parameter* in = module->getParameter(AudioFileLooper2::kInPoint);
    in->setValue(e.in);
    notifyParameterEdited(module, in);
  }
  if (e.setOut) {
    Parameter* out = module->getParameter(AudioFileLooper2::kOutPoint);
    out->setValue(e.out);
    notifyParameterEdited(module, out);
  }
}

// The pointer is left as it was, so loopEditorOpen decides whether loopEditor may be used. Code
// that reaches for the editor has to test the flag; a pointer that isn't null proves nothing.
void AudioFileLooper2GUI::viewClosed(WaveViewBase*) { loopEditorOpen = false; }

// Converts the paths to UTF-8 and passes them on. The drop counts as accepted even if none of the
// files suits the looper.
bool MediaPoolDropTargetAudioFileLooper2::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
  std::vector<std::string> paths;
  for (const wxString& f : files) paths.push_back(f.ToStdString(wxConvUTF8));
  dropped(paths);
  return true;
}

void MediaPoolDropTargetAudioFileLooper2::dropped(const std::vector<std::string>& paths) {
  MediaPool& pool = *MediaPool::instance();
  std::string chosen;
  for (const std::string& path : paths) {
    // Each file is loaded into the pool, even after one has been chosen. The looper gets the first
    // whose load returns kLoaded and whose kind is audio.
    const int result = pool.load(path);
    if (!chosen.empty() || result != MediaPool::kLoaded) continue;
    MediaFile* file = pool.findFile(path);
    if (file != nullptr && file->kind() == kMediaAudio) chosen = pool.nameForPath(path);
  }
  // Without a suitable file the looper keeps the one it has.
  if (chosen.empty()) return;
  Parameter* p = module->getParameter(AudioFileLooper2::kAudioFile);
  module->setParameterText(p, chosen);
  module->fireParameterUpdate(p, true);
}

// ---- factories ----

namespace {

// The module is passed twice, as module and as buffer, which brings up all the rows; its data
// provider also serves as the context provider. The void pointer must really point to a wxWindow,
// since the cast can't check it.
ContainedGUI* makeBufferPanel(BasicAudioBuffer2* module, void* parentWindow) {
  return new WaveViewContained(static_cast<wxWindow*>(parentWindow), module->dataProvider(), module,
                               module, module->dataProvider());
}

// Without a buffer the panel has the zoom buttons, the box for parameter 0 and the waveform, but
// no loop points and no file row.
ContainedGUI* makeViewerPanel(WaveViewer* module, void* parentWindow) {
  return new WaveViewContained(static_cast<wxWindow*>(parentWindow), module->provider(), module,
                               nullptr, nullptr);
}

ContainedGUI* makeStreamerPanel(AudioFileStreamer* module, void* parentWindow) {
  return new AudioFileStreamerGUI(module, static_cast<wxWindow*>(parentWindow));
}

ContainedGUI* makeLooperPanel(AudioFileLooper2* module, void* parentWindow) {
  return new AudioFileLooper2GUI(static_cast<wxWindow*>(parentWindow), module);
}

}  // namespace

void installWavePanels() {
  setBasicAudioBuffer2PanelFactory(&makeBufferPanel);
  setWaveViewerPanelFactory(&makeViewerPanel);
  setAudioFileStreamerPanelFactory(&makeStreamerPanel);
  setAudioFileLooper2PanelFactory(&makeLooperPanel);
}

// Takes back each factory set by installWavePanels. A factory added there needs its counterpart
// here, or its module type would keep a pointer to a function of this code.
void clearWavePanels() {
  setBasicAudioBuffer2PanelFactory(nullptr);
  setWaveViewerPanelFactory(nullptr);
  setAudioFileStreamerPanelFactory(nullptr);
  setAudioFileLooper2PanelFactory(nullptr);
}

}  // namespace korvane
