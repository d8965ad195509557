// The mixer, matrix, sequencer-row, clip and counter panels as the shell installs them, opened
// through the modules' own editor frames on the private X server: their sizes and controls from
// parameters set before opening, edits reaching the parameters and the rendered sound, commands
// and refreshes reaching the controls, live meter readings; and tables of the panels' texts and
// conversions.

#include <gtest/gtest.h>
#include <wx/frame.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "containers/cz01_text_display.h"
#include "controls/cz01_knob.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz03_knob.h"
#include "controls/cz03_slider.h"
#include "editors/bounds_panels.h"
#include "editors/editor_setup.h"
#include "editors/matrix_panels.h"
#include "editors/mixer_panel.h"
#include "editors/module_panels.h"
#include "editors/panel_support.h"
#include "editors/sequencer_rows_panels.h"
#include "media/media_host.h"
#include "model/parameter.h"
#include "model/zimble_editor.h"
#include "modules/audio/audio_matrix.h"
#include "modules/audio/matrix_mixer.h"
#include "modules/audio/mixer_stereo_out.h"
#include "modules/audio/mixer_straight_out.h"
#include "modules/audiofile/audio_file_output.h"
#include "modules/control/counter.h"
#include "modules/control/gate_trigger.h"
#include "modules/control/lfsr.h"
#include "modules/control/operators.h"
#include "modules/utility/matrix_sequencer.h"
#include "tests/modules/audio/mixers_test_support.h"
#include "tests/modules/audio/sox_stat_peer.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/editors/module_panel_support.h"
#include "tests/toolkit/xvfb_session.h"
#include "tests/widgets/support/screen_probe.h"
#include "toolkit/frame.h"
#include "toolkit/native_window.h"
#include "toolkit/text_label2.h"
#include "widgets/cz01_led.h"
#include "widgets/ui_styles.h"

namespace korvane {
namespace {

using namespace VSTGUI;
using korvane::testing::AudioBoard;

class ModulePanelsWindowTest : public testing::ModulePanelsXvfbTest {
 protected:
  // Opens the module's editor frame and finds its panel of that kind.
  template <typename Panel>
  Panel* open(Zimble& module) {
    module.openGUI(nullptr);
    auto* window = dynamic_cast<wxFrame*>(module.getGUI());
    if (window == nullptr) return nullptr;
    Panel* panel = testing::panelInWindow<Panel>(window);
    if (panel != nullptr) session->pump(50);
    return panel;
  }
  // A screenshot once the panel's frame has painted, read in the frame's view units (zoom 1).
  bool shoot(ToolkitPanel* panel, widgets_test::ScreenShot& shot) {
    wxWindowOf(panel->getFrame())->GetParent()->Raise();
    panel->getFrame()->invalid();
    session->pumpUntil([&] { return panel->getFrame()->getPaintCount() > 0; });
    session->pump(200);
    if (!widgets_test::importAvailable()) return false;
    return shot.captureScreen(folder / "panel.png");
  }
  static const CColor& styleColour(int32_t id, int32_t variant) {
    return UIStyles::instance()->getColour(UIStyles::instance()->currentStyleName(), id, variant);
  }
  Parameter& parameter(Zimble& module, int32_t id) {
    Parameter* p = module.getParameter(id);
    EXPECT_NE(p, nullptr) << "no parameter " << id;
    return *p;
  }

  testenv::TempDir folder;
};

// ---- tables of texts and conversions ----

TEST(ModulePanelTexts, GainTextsInDecibels) {
  struct Row {
    double gain;
    const char* text;
  };
  const Row rows[] = {{0.0, "-oo dB"},    {-1.0, "-oo dB"},     {1.0, "0.00dB"},
                      {1.0001, "0.00dB"}, {1.0002, "+0.00dB"},  {0.5, "-6.02dB"},
                      {2.0, "+6.02dB"},   {3.1622776601683795, "+10.00dB"}};
  for (const Row& r : rows) EXPECT_EQ(gainDbText(r.gain), r.text) << r.gain;
}

TEST(ModulePanelTexts, PanTextsOfPositions) {
  struct Row {
    double position;
    const char* text;
  };
  const Row rows[] = {{0.0, "L"},   {0.25, "L50"},  {0.495, "C"}, {0.5, "C"},
                      {0.505, "C"}, {0.75, "R50"}, {1.0, "R"},   {0.4, "L20"}};
  for (const Row& r : rows) EXPECT_EQ(panPositionText(r.position), r.text) << r.position;
}

TEST(ModulePanelTexts, TypedDecibelsBecomeCubeLawPositions) {
  // Range 0 .. 3.1623 (+10 dB): 0 dB is (1 / 3.1623)^(1/3).
  EXPECT_NEAR(dbToGainPosition(0.0, 0.0, 3.1622776601683795), std::cbrt(1 / 3.1622776601683795),
              1e-12);
  EXPECT_NEAR(dbToGainPosition(10.0, 0.0, 3.1622776601683795), 1.0, 1e-12);
  EXPECT_NEAR(dbToGainPosition(-400.0, 0.0, 1.0), std::cbrt(1e-20), 1e-12);
}

TEST(ModulePanelTexts, ClipAndCounterBoundsStayInOrder) {
  struct Row {
    int row;
    double value, lower, upper;
    bool kept;
  };
  const Row rows[] = {{0, 0.5, -1, 1, true},  {0, 1, -1, 1, false}, {0, 2, -1, 1, false},
                      {1, -0.5, -1, 1, true}, {1, -1, -1, 1, false}, {1, -2, -1, 1, false}};
  for (const Row& r : rows)
    EXPECT_EQ(boundsKeepOrder(r.row, r.value, r.lower, r.upper), r.kept)
        << r.row << " " << r.value;
}

// ---- mixer ----

TEST_F(ModulePanelsWindowTest, MixerPanelShowsParametersSetBeforeOpening) {
  MixerStereoOut mixer(8, 1);
  // Strip 1 panned to a quarter, strip 2 at the centre, strip 1's volume at 0.5.
  Parameter& pan = parameter(mixer, 0);
  double value = 0;
  ASSERT_TRUE(pan.fromNormalized(0.25, value));
  pan.setValue(value);
  ASSERT_TRUE(parameter(mixer, 4).fromNormalized(0.5, value));
  parameter(mixer, 4).setValue(value);
  ASSERT_TRUE(parameter(mixer, 3).fromNormalized(0.5, value));
  parameter(mixer, 3).setValue(value);
  MixerGUI* panel = open<MixerGUI>(mixer);
  ASSERT_NE(panel, nullptr) << "the mixer's frame shows no mixer panel";
  // 8 strips of 48 units, the main volume and two meters of 30; 5 units below the strips'
  // sliders (99 .. 319): 502 x 324.
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(502, 324));
  EXPECT_EQ(panel->meterCount(), 2u);
  CControl* volume = panel->controlOfParameter(3);
  ASSERT_NE(volume, nullptr);
  EXPECT_DOUBLE_EQ(volume->getValue(), 0.5);
  struct PanRow {
    int32_t id;
    const char* text;
  };
  for (const PanRow& r : {PanRow{0, "L50"}, PanRow{4, "C"}}) {
    ControlValueText text = "";
    panel->valueToText(panel->controlOfParameter(r.id), text);
    EXPECT_STREQ(text, r.text);
  }
  // With a narrowed user range the pan text takes the place within that range, clamped.
  Parameter& narrowed = parameter(mixer, 8);
  ASSERT_TRUE(narrowed.setRangeMin(0.0));
  ASSERT_TRUE(narrowed.setRangeMax(narrowed.getMax() / 2));
  struct RangeRow {
    double value;
    const char* text;
  };
  for (const RangeRow& r : {RangeRow{narrowed.getMax() / 4, "C"}, RangeRow{narrowed.getMax(), "R"},
                            RangeRow{0.0, "L"}}) {
    narrowed.setValue(r.value);
    ControlValueText shown = "";
    panel->valueToText(panel->controlOfParameter(8), shown);
    EXPECT_STREQ(shown, r.text) << r.value;
  }
  ControlValueText text = "";
  parameter(mixer, 7).setValue(1.0);
  panel->valueToText(panel->controlOfParameter(7), text);
  EXPECT_STREQ(text, "0.00dB");
}

TEST_F(ModulePanelsWindowTest, MultiGainPanelHasOneMeterPerStripAndNoPan) {
  MixerStraightOut gain(4);
  MixerGUI* panel = open<MixerGUI>(gain);
  ASSERT_NE(panel, nullptr);
  // 5 units right of the last readout and below the sliders (48 .. 268).
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(280, 273));
  EXPECT_EQ(panel->meterCount(), 4u);
  EXPECT_EQ(panel->controlOfParameter(0), nullptr) << "the multi gain has no pan";
  EXPECT_EQ(panel->controlOfParameter(2), nullptr) << "the multi gain has no solo";
  EXPECT_NE(panel->controlOfParameter(1), nullptr);
}

// The mixer's first output recorded by the audio file recorder, ticked after each block as the
// offline render ticks it (so it writes on the rendering thread at once), into a 32-bit float
// WAV file; sox measures what the file holds.
class MixerTake {
 public:
  MixerTake(AudioBoard& board, Zimble& mixer, const std::string& folder)
      : board_(board), folder_(folder), recorder_(board.add<AudioFileOutput>(1)) {
    board.dsp().offline.store(1);
    AudioBoard::connect(mixer, 0, recorder_, 0);
    set(AudioFileOutput::kBitDepth, 2);  // "32 bits float"
  }
  // Records `name`.wav after four blocks that let the gain ramp settle; sox's RMS amplitude of it.
  double rms(const std::string& name) {
    const std::string path = folder_ + "/" + name + ".wav";
    Parameter* file = recorder_.getParameter(AudioFileOutput::kFile);
    file->setValue(path);
    recorder_.parameterChanged(AudioFileOutput::kFile, file);
    // "AFR_setFilename", posted for the GUI thread, run as it runs it.
    using Posted = testing::EventContext::Posted;
    for (const Posted& p : board_.context.ofKind(12))
      if (p.uid == recorder_.getUID()) recorder_.executeCommand(p.name, p.value);
    std::erase_if(board_.context.posted, [](const Posted& p) { return p.kind == 12; });
    EXPECT_EQ(recorder_.reservedName(), path);
    cycle(4);
    set(AudioFileOutput::kRecording, 1);
    EXPECT_TRUE(recorder_.isRecording());
    cycle(8);
    set(AudioFileOutput::kRecording, 0);
    const std::string report = testing::soxPeerRun("sox '" + path + "' -n stat 2>&1");
    EXPECT_EQ(testing::soxStatValue(report, "Samples read"), 8.0 * board_.block()) << report;
    const double value = testing::soxStatValue(report, "RMS     amplitude");
    EXPECT_FALSE(std::isnan(value)) << report;
    return value;
  }

 private:
  void set(int32_t id, double value) {
    Parameter* p = recorder_.getParameter(id);
    p->setValue(value);
    recorder_.parameterChanged(id, p);
  }
  void cycle(int blocks) {
    for (int b = 0; b < blocks; ++b, stamp_ += board_.block()) recorder_.tick(stamp_, false);
  }
  AudioBoard& board_;
  const std::string folder_;
  AudioFileOutput& recorder_;
  uint64_t stamp_ = 0;
};

// sox prints the RMS amplitude to six decimals: the ratio of two printed figures is within this
// of the ratio of the levels.
double printedRatioTolerance(double ratio, double denominator) {
  return 0.5e-6 * (1 + ratio) / denominator;
}

TEST_F(ModulePanelsWindowTest, AVolumeTypedInDecibelsOrDraggedChangesTheRecordedLevel) {
  if (testing::soxPeerRun("command -v sox").empty()) SKIP_OR_FAIL_WITHOUT_PEER("sox");
  if (!loadAudioLibraries("libkvaf-not-installed.so", "libsndfile.so.1"))
    SKIP_OR_FAIL_WITHOUT_PEER("libsndfile");
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  board.feed(mixer, board.source(4, [](uint32_t o, int64_t s) {
    (void)s;
    return o == 0 ? 0.5 : 0.0;
  }));
  MixerTake take(board, mixer, folder.str());
  MixerGUI* panel = open<MixerGUI>(mixer);
  ASSERT_NE(panel, nullptr);
  const double before = take.rms("before");
  ASSERT_GT(before, 0.01);
  CControl* volume = panel->controlOfParameter(3);
  double initial = 0;
  parameter(mixer, 3).getValue(initial);
  volume->setValue(panel->numberToValue(volume, -6.0));
  panel->valueChanged(volume);
  double gain = 0;
  parameter(mixer, 3).getValue(gain);
  EXPECT_NEAR(20 * std::log10(gain), -6.0, 1e-6);
  const double after = take.rms("typed");
  // -6 dB: about 0.5012 of the level.
  EXPECT_NEAR(after / before, gain / initial, printedRatioTolerance(gain / initial, before));

  // Dragging the fader's handle 60 pixels down lowers the gain and the recorded level with it.
  auto* fader = dynamic_cast<CZ03Slider*>(volume);
  ASSERT_NE(fader, nullptr);
  wxWindowOf(panel->getFrame())->GetParent()->Raise();
  session->pump(100);
  const CRect h = fader->handleRect();
  const wxPoint origin = wxWindowOf(panel->getFrame())->GetScreenPosition();
  const int x = origin.x + int((h.left + h.right) / 2), y = origin.y + int((h.top + h.bottom) / 2);
  const double dragged = volume->getValue();
  auto xdo = [](const std::string& args) { return std::system(("xdotool " + args).c_str()); };
  xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1");
  session->pump(100);
  xdo("mousemove --sync " + std::to_string(x) + " " + std::to_string(y + 60));
  EXPECT_TRUE(session->pumpUntil([&] { return volume->getValue() < dragged; }));
  xdo("mouseup 1");
  session->pump(100);
  double dropped = 0;
  parameter(mixer, 3).getValue(dropped);
  EXPECT_LT(dropped, gain);
  const double lowered = take.rms("dragged");
  EXPECT_LT(lowered, after);
  EXPECT_NEAR(lowered / after, dropped / gain, printedRatioTolerance(dropped / gain, after));
}

TEST_F(ModulePanelsWindowTest, RenamingTheThirdStripByCommandChangesOnlyItsNameField) {
  AudioBoard board;
  auto& mixer = board.add<MixerStereoOut>(4, 1);
  MixerGUI* panel = open<MixerGUI>(mixer);
  ASSERT_NE(panel, nullptr);
  // The rename and the refresh the module posts after it (the frame passes the refresh on
  // without its routing prefix).
  mixer.executeCommand("MIXER_setStripName_2", "Bass");
  EXPECT_TRUE(panel->handleCommand("MIXERGUI_StripNames_Refresh_2", ""));
  EXPECT_EQ(panel->nameEditor(2)->getText(), "Bass");
  EXPECT_FALSE(panel->handleCommand("MIXERGUI_StripNames_Refresh_9", ""));
  EXPECT_FALSE(panel->handleCommand("MIXERGUI", ""));
  for (uint32_t i : {0u, 1u, 3u})
    EXPECT_EQ(panel->nameEditor(i)->getText(), "Strip " + std::to_string(i + 1));
  // A name typed into the editor renames the strip's input port.
  panel->textChanged(panel->nameEditor(1), "Kick");
  std::string name;
  ASSERT_TRUE(mixer.getStripName(1, name));
  EXPECT_EQ(name, "Kick");
  const std::string port = mixer.getPorts(kSideInput)[1].name;
  EXPECT_NE(port.find("Kick"), std::string::npos) << port;
}

TEST_F(ModulePanelsWindowTest, MultiGainMeterReadsFullScaleAndItsLEDFlashesOnlyBeyondIt) {
  struct Row {
    double amplitude;
    const char* hold;
    bool flashes;
  };
  for (const Row& r : {Row{1.0, "+0.0", false}, Row{1.01, "+0.1", true}}) {
    AudioBoard board;
    auto& gain = board.add<MixerStraightOut>(4);
    const double amplitude = r.amplitude;
    // A sine whose every block reaches its peak exactly.
    board.feed(gain, board.source(4, [amplitude](uint32_t, int64_t s) {
      return amplitude * std::sin(2 * korvane::testing::kPi * double(s % 64) / 64.0);
    }));
    MixerGUI* panel = open<MixerGUI>(gain);
    ASSERT_NE(panel, nullptr);
    board.render(gain, 4);
    panel->onGuiIdle(20);
    EXPECT_STREQ(panel->meterLabel(0)->getText(), r.hold) << r.amplitude;
    EXPECT_EQ(panel->meterLED(0)->getMode() == kLEDLongFlash, r.flashes) << r.amplitude;
  }
}

// ---- matrices ----

TEST_F(ModulePanelsWindowTest, MatrixMixerKnobsShowTheirGainsInDecibels) {
  MatrixMixer mixer(4, false);
  parameter(mixer, 5).setValue(0.5);
  parameter(mixer, 6).setValue(0.0);
  MatrixMixerGUI* panel = open<MatrixMixerGUI>(mixer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(225, 232));
  struct Row {
    int32_t id;
    const char* text;
  };
  for (const Row& r : {Row{5, "-6.02dB"}, Row{6, "-oo dB"}}) {
    ControlValueText text = "";
    panel->valueToText(panel->knobOf(r.id), text);
    EXPECT_STREQ(text, r.text);
    EXPECT_DOUBLE_EQ(panel->knobOf(r.id)->getValue(), parameter(mixer, r.id).getNormalized());
  }
}

TEST_F(ModulePanelsWindowTest, RoutingMatrixCellOfInputTwoOutputThreeIsParameterTen) {
  AudioMatrix matrix;
  ASSERT_EQ(matrix.matrixSize(), 8u);
  parameter(matrix, matrix.cellId(4, 0)).setValue(true);
  MatrixGUI2* panel = open<MatrixGUI2>(matrix);
  ASSERT_NE(panel, nullptr);
  // 8 x 8: (8 + 2) x 20 by (8 + 2) x 20 + 16 + 36 units.
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(200, 252));
  EXPECT_EQ(panel->cellButton(4, 0)->getValue(), 1.0) << "set before opening";
  CControl* cell = panel->cellButton(1, 2);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->getValue(), 0.0);
  // A click on input 2, output 3 sets parameter 10.
  cell->setValue(1.0);
  panel->valueChanged(cell);
  EXPECT_TRUE(parameter(matrix, 10).getNormalized() > 0.5);
  // Set from elsewhere ("cell_set"), the refresh lights the cell of output 4, input 2.
  parameter(matrix, matrix.cellId(1, 3)).setValue(true);
  panel->parametersChanged({matrix.cellId(1, 3)});
  EXPECT_EQ(panel->cellButton(1, 3)->getValue(), 1.0);
  // Names: unnamed inputs show their number in two places; a typed output name renames that
  // output only; the refresh command overwrites the editors with the module's names.
  EXPECT_EQ(panel->nameEditor(0, true)->getText(), " 1");
  panel->textChanged(panel->nameEditor(2, false), "Bus");
  std::string name;
  EXPECT_TRUE(matrix.getIOName(2, false, name));
  EXPECT_EQ(name, "Bus");
  EXPECT_FALSE(matrix.getIOName(2, true, name) && !name.empty());
  panel->nameEditor(0, true)->setText("typed");
  EXPECT_TRUE(panel->handleCommand("MATRIXGUI_IONames_Refresh", ""));
  EXPECT_EQ(panel->nameEditor(0, true)->getText(), " 1");
  EXPECT_FALSE(panel->handleCommand("MATRIXGUI_Other", ""));
}

TEST_F(ModulePanelsWindowTest, MatrixSequencerCellsAndTheirScale) {
  MatrixSequencer sequencer(4, 4, MatrixSequencer::kValues);
  parameter(sequencer, 0).setValue(10.0);
  parameter(sequencer, 1).setValue(20.0);
  const int32_t enable = sequencer.cellId(1, 2, MatrixSequencer::kEnable);
  parameter(sequencer, enable).setValue(false);
  MatrixSequencerGUI* panel = open<MatrixSequencerGUI>(sequencer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(220, 412));
  EXPECT_EQ(panel->buttonOf(enable)->getValue(), 0.0);
  EXPECT_EQ(panel->buttonOf(sequencer.cellId(0, 0, MatrixSequencer::kEnable))->getValue(), 1.0);
  CZ03Knob* knob = panel->knobOf(sequencer.cellId(0, 0, MatrixSequencer::kValue));
  ASSERT_NE(knob, nullptr);
  EXPECT_DOUBLE_EQ(panel->valueToNumber(knob, 0.0), 10.0);
  EXPECT_DOUBLE_EQ(panel->valueToNumber(knob, 1.0), 20.0);
  EXPECT_DOUBLE_EQ(panel->valueToNumber(knob, 0.5), 15.0);
  EXPECT_DOUBLE_EQ(panel->numberToValue(knob, 12.0), 0.2);
  // Every LED starts off; an Active Pos change lights its LED.
  const int32_t active = sequencer.cellId(2, 3, MatrixSequencer::kActivePos);
  EXPECT_EQ(panel->ledOf(active)->getMode(), kLEDOff);
  parameter(sequencer, active).setValue(true);
  panel->parametersChanged({active});
  EXPECT_EQ(panel->ledOf(active)->getMode(), kLEDOn);
  EXPECT_DOUBLE_EQ(panel->minField()->getValue(), 10.0);
}

// ---- step rows ----

TEST_F(ModulePanelsWindowTest, LFSRCellClicksToggleTapsInsideTheLengthOnly) {
  LFSR lfsr;
  parameter(lfsr, LFSR::kParamLength).setValue(int32_t(8));
  parameter(lfsr, 5).setValue(true);
  LFSRGUI* panel = open<LFSRGUI>(lfsr);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getBaseWidth(), 660);
  StepRowView* row = panel->rowView();
  EXPECT_EQ(row->length(), 8u);
  EXPECT_TRUE(row->step(5));
  auto click = [&](uint32_t cell, int32_t buttons) {
    CRect r = row->cellRect(cell);
    CPoint at(r.left + r.getWidth() / 2, r.top + r.getHeight() / 2);
    return row->onMouseDown(at, buttons);
  };
  EXPECT_EQ(click(3, kLButton), kMouseEventHandled);
  EXPECT_TRUE(parameterBool(lfsr.getParameter(3)));
  EXPECT_TRUE(row->step(3));
  click(5, kLButton);
  EXPECT_FALSE(parameterBool(lfsr.getParameter(5)));
  click(10, kLButton);  // past the length
  EXPECT_FALSE(parameterBool(lfsr.getParameter(10)));
  EXPECT_EQ(click(2, kRButton), kMouseEventNotHandled);
  EXPECT_FALSE(parameterBool(lfsr.getParameter(2)));
  // A click of the mouse on cell 6 of the window.
  wxWindowOf(panel->getFrame())->GetParent()->Raise();
  session->pump(100);
  const CRect cell = row->cellRect(6);
  const wxPoint origin = wxWindowOf(panel->getFrame())->GetScreenPosition();
  std::system(("xdotool mousemove --sync " + std::to_string(origin.x + int(cell.left) + 10) + " " +
               std::to_string(origin.y + int(cell.top) + 10) + " click 1")
                  .c_str());
  EXPECT_TRUE(session->pumpUntil([&] { return parameterBool(lfsr.getParameter(6)); }));
  EXPECT_TRUE(row->step(6));
}

TEST_F(ModulePanelsWindowTest, GateSequencerPanelFollowsItsStepsAndPoints) {
  GateTriggerSequencer sequencer(16);
  parameter(sequencer, 4).setValue(true);
  parameter(sequencer, 17).setValue(int32_t(9));
  GateTriggerSeqGUI* panel = open<GateTriggerSeqGUI>(sequencer);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->getBaseWidth(), 340);
  EXPECT_TRUE(panel->rowView()->step(4));
  EXPECT_EQ(panel->rowView()->currentStep(), 0);
  EXPECT_DOUBLE_EQ(panel->endKnob()->getValue(), 9.0);
  parameter(sequencer, 16).setValue(int32_t(3));
  panel->parametersChanged({16});
  EXPECT_DOUBLE_EQ(panel->startKnob()->getValue(), 3.0);
}

// ---- clip and counter ----

TEST_F(ModulePanelsWindowTest, ClipBoundEqualToTheOtherIsRefusedFromEitherBox) {
  Clip clip;
  ClipGUI* panel = open<ClipGUI>(clip);
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(wxSize(int(panel->getBaseWidth()), int(panel->getBaseHeight())), wxSize(194, 80));
  struct Row {
    int row;
    double typed;
    double lower, upper;  // the parameters after the edit
  };
  const Row rows[] = {{0, 1.0, -1.0, 1.0}, {0, -0.5, -0.5, 1.0}, {1, -0.5, -0.5, 1.0},
                      {1, 0.25, -0.5, 0.25}};
  for (const Row& r : rows) {
    CControl* box = panel->box(r.row);
    box->setValue(r.typed);
    panel->valueChanged(box);
    EXPECT_DOUBLE_EQ(parameterDouble(clip.getParameter(0)), r.lower) << r.row << " " << r.typed;
    EXPECT_DOUBLE_EQ(parameterDouble(clip.getParameter(1)), r.upper) << r.row << " " << r.typed;
    EXPECT_DOUBLE_EQ(box->getValue(), r.row == 0 ? r.lower : r.upper);
  }
  // Zoom to fit: the smaller ratio of the new size to the base size wins.
  struct Zoom {
    int width, height;
    double zoom;
  };
  for (const Zoom& z : {Zoom{388, 240, 2.0}, Zoom{388, 80, 1.0}}) {
    panel->SetSize(z.width, z.height);
    EXPECT_DOUBLE_EQ(panel->getFrame()->getZoom(), z.zoom) << z.width << " x " << z.height;
  }
  // A change made elsewhere shows at the next refresh.
  parameter(clip, 1).setValue(0.75);
  panel->parametersChanged({1});
  EXPECT_DOUBLE_EQ(panel->box(1)->getValue(), 0.75);
}

TEST_F(ModulePanelsWindowTest, CounterBoxesShowWholeNumbers) {
  Counter counter;
  CounterGUI* panel = open<CounterGUI>(counter);
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->box(0)->getDesc().integerDisplay);
  EXPECT_TRUE(panel->box(1)->getDesc().integerDisplay);
  EXPECT_EQ(panel->box(1)->getDesc().format, "%d");
  EXPECT_DOUBLE_EQ(panel->box(1)->getValue(), 16.0);
}

// ---- screenshots of controls set before opening ----

// Lit cells (the ValueOn face) where the parameters are on, the ValueOff face elsewhere.
TEST_F(ModulePanelsWindowTest, LitCellsOnTheScreenEqualTheirParameters) {
  LFSR lfsr;
  const std::set<uint32_t> taps = {0, 3, 4, 9, 31};
  for (uint32_t i : taps) parameter(lfsr, int32_t(i)).setValue(true);
  AudioMatrix matrix;
  const std::set<std::pair<uint32_t, uint32_t>> routes = {{1, 2}, {4, 0}, {7, 7}};
  for (const auto& [c, r] : routes) parameter(matrix, matrix.cellId(c, r)).setValue(true);
  MatrixSequencer sequencer(4, 4, MatrixSequencer::kValues);
  const std::set<std::pair<uint32_t, uint32_t>> disabled = {{0, 1}, {3, 3}};
  for (const auto& [r, c] : disabled)
    parameter(sequencer, sequencer.cellId(r, c, MatrixSequencer::kEnable)).setValue(false);

  const CColor& on = styleColour(kStyleValueOn, 0);
  const CColor& off = styleColour(kStyleValueOff, 0);
  auto expectFace = [&](const widgets_test::WindowProbe& probe, double x, double y, bool lit,
                        const std::string& what) {
    const uint32_t pixel = probe.at(x, y);
    EXPECT_LE(widgets_test::colourDistance(pixel, lit ? on : off), 24)
        << what << (lit ? " should be lit" : " should be dark") << std::hex << " pixel " << pixel;
  };
  {
    LFSRGUI* panel = open<LFSRGUI>(lfsr);
    ASSERT_NE(panel, nullptr);
    widgets_test::ScreenShot shot;
    if (!shoot(panel, shot)) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
    const widgets_test::WindowProbe probe{shot, wxWindowOf(panel->getFrame())->GetScreenPosition()};
    for (uint32_t i = 0; i < LFSR::kBits; ++i)
      expectFace(probe, 10 + 20.0 * i + 10, 18, taps.count(i) != 0, "LFSR tap " + std::to_string(i));
    lfsr.closeGUI();
  }
  {
    MatrixGUI2* panel = open<MatrixGUI2>(matrix);
    ASSERT_NE(panel, nullptr);
    widgets_test::ScreenShot shot;
    ASSERT_TRUE(shoot(panel, shot));
    const widgets_test::WindowProbe probe{shot, wxWindowOf(panel->getFrame())->GetScreenPosition()};
    const CRect first = panel->cellButton(0, 0)->getViewSize();
    for (uint32_t r = 0; r < 8; ++r)
      for (uint32_t c = 0; c < 8; ++c)
        expectFace(probe, first.left + 20.0 * c + 10, first.top + 20.0 * r + 10,
                   routes.count({c, r}) != 0,
                   "input " + std::to_string(c + 1) + " output " + std::to_string(r + 1));
    matrix.closeGUI();
  }
  {
    MatrixSequencerGUI* panel = open<MatrixSequencerGUI>(sequencer);
    ASSERT_NE(panel, nullptr);
    widgets_test::ScreenShot shot;
    ASSERT_TRUE(shoot(panel, shot));
    const widgets_test::WindowProbe probe{shot, wxWindowOf(panel->getFrame())->GetScreenPosition()};
    for (uint32_t r = 0; r < 4; ++r) {
      for (uint32_t c = 0; c < 4; ++c) {
        const CRect b =
            panel->buttonOf(sequencer.cellId(r, c, MatrixSequencer::kEnable))->getViewSize();
        // The face beside the title, inside the button.
        expectFace(probe, b.left + 2, b.top + b.getHeight() / 2, disabled.count({r, c}) == 0,
                   "cell R" + std::to_string(r + 1) + " C" + std::to_string(c + 1));
      }
    }
    sequencer.closeGUI();
  }
}

// Each cell knob's value ring (the ValueOn colour) runs from the angle of its normalized value
// (160 degrees at the minimum, -160 at the maximum, counter-clockwise from the top) to 160, over
// the ValueOff track; the text the knob shows for it is the gain in dB.
TEST_F(ModulePanelsWindowTest, MatrixMixerCellArcsEndAtTheirValuesAngles) {
  MatrixMixer mixer(4, false);
  struct Row {
    int32_t id;
    double gain;
    const char* text;
  };
  const Row rows[] = {{0, 1.0, "0.00dB"}, {5, 0.0, "-oo dB"}, {10, 0.5, "-6.02dB"},
                      {15, 3.1622776601683795, "+10.00dB"}};
  for (const Row& r : rows) parameter(mixer, r.id).setValue(r.gain);
  MatrixMixerGUI* panel = open<MatrixMixerGUI>(mixer);
  ASSERT_NE(panel, nullptr);
  widgets_test::ScreenShot shot;
  if (!shoot(panel, shot)) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
  const widgets_test::WindowProbe probe{shot, wxWindowOf(panel->getFrame())->GetScreenPosition()};
  const CColor& on = styleColour(kStyleValueOn, 0);
  const CColor& off = styleColour(kStyleValueOff, 0);
  for (const Row& r : rows) {
    SCOPED_TRACE("cell parameter " + std::to_string(r.id));
    CZ03Knob* knob = panel->knobOf(r.id);
    ASSERT_NE(knob, nullptr);
    const double normalized = parameter(mixer, r.id).getNormalized();
    EXPECT_DOUBLE_EQ(knob->getValue(), normalized);
    ControlValueText text = "";
    knob->formatValueText(knob->getValue(), text, true);
    EXPECT_STREQ(text, r.text);
    // The ring's path: the knob's circle grown by the ring's gap (1) and width (2); its 2-unit
    // stroke is centred on it.
    const CRect& face = knob->getKnobRect();
    const double cx = (face.left + face.right) / 2, cy = (face.top + face.bottom) / 2;
    const double radius = face.getWidth() / 2 + 3;
    auto pixelAt = [&](double degrees) {
      const double a = degrees * M_PI / 180;
      return probe.at(cx - radius * std::sin(a), cy - radius * std::cos(a));
    };
    const double end = 160 - 320 * normalized;
    // Inside the arc, 8 degrees short of its end towards 160, and 8 degrees beyond the end.
    if (normalized > 0.05) {
      EXPECT_LE(widgets_test::colourDistance(pixelAt(end + 8), on), 40)
          << std::hex << "inside the arc " << pixelAt(end + 8);
      EXPECT_LE(widgets_test::colourDistance(pixelAt(160 - 8), on), 40)
          << std::hex << "at the arc's start " << pixelAt(160 - 8);
    }
    if (normalized < 0.95) {
      EXPECT_LE(widgets_test::colourDistance(pixelAt(end - 8), off), 40)
          << std::hex << "beyond the arc " << pixelAt(end - 8);
    }
  }
}

// The fader handle (the Knob colour) drawn where the slider holds the volume's normalized
// position, higher for a higher volume.
TEST_F(ModulePanelsWindowTest, FaderHandlesSitAtTheirVolumesNormalizedPositions) {
  MixerStraightOut gain(4);
  const double positions[] = {0.25, 0.5, 0.75, 1.0};
  for (uint32_t i = 0; i < 4; ++i) {
    double value = 0;
    ASSERT_TRUE(parameter(gain, int32_t(4 * i + 3)).fromNormalized(positions[i], value));
    parameter(gain, int32_t(4 * i + 3)).setValue(value);
  }
  MixerGUI* panel = open<MixerGUI>(gain);
  ASSERT_NE(panel, nullptr);
  widgets_test::ScreenShot shot;
  if (!shoot(panel, shot)) SKIP_OR_FAIL_WITHOUT_PEER("ImageMagick import");
  const widgets_test::WindowProbe probe{shot, wxWindowOf(panel->getFrame())->GetScreenPosition()};
  const CColor& handle = styleColour(kStyleKnob, 0);
  for (uint32_t i = 0; i < 4; ++i) {
    const CRect slider = panel->controlOfParameter(int32_t(4 * i + 3))->getViewSize();
    // The handle's column (x 7 .. 23 of the slider) scanned from top to bottom.
    double first = -1, last = -1;
    for (double y = slider.top; y < slider.bottom; y += 1) {
      if (widgets_test::colourDistance(probe.at(slider.left + 15, y), handle) <= 24) {
        if (first < 0) first = y;
        last = y;
      }
    }
    ASSERT_GE(first, 0) << "no handle on strip " << i + 1;
    const double centre = (first + last) / 2;
    // Where the slider puts its handle for the value the panel gave it.
    auto* fader = dynamic_cast<CZ03Slider*>(panel->controlOfParameter(int32_t(4 * i + 3)));
    ASSERT_NE(fader, nullptr);
    EXPECT_DOUBLE_EQ(fader->getValue(), positions[i]);
    const CRect h = fader->handleRect();
    EXPECT_NEAR(centre, (h.top + h.bottom) / 2, 1.0) << "strip " << i + 1;
    if (i > 0) {
      const CRect below = dynamic_cast<CZ03Slider*>(panel->controlOfParameter(int32_t(4 * i - 1)))
                              ->handleRect();
      EXPECT_LT(h.top, below.top) << "a higher volume puts the handle higher";
    }
  }
}

}  // namespace
}  // namespace korvane

