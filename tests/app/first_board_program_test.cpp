// The first board on a machine without a sound card, through the program's start-up in a
// process of its own: the example board opens with its "Default Output" waiting as a
// placeholder, plays on the timer driver, and its level meter, its port monitor and its Audio
// Monitor move. Then every kind that pulls its own inputs after each cycle (audio, discrete and
// MIDI monitors and displays, the audio recorder, the wave viewer), alone on a board fed by a
// constant, shows what reaches it.

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/zimble_app.h"
#include "board/body.h"
#include "board/patchbay.h"
#include "board/scene.h"
#include "devices/audio_enumeration.h"
#include "devices/midi_registry.h"
#include "engine/device_manager.h"
#include "engine/zimble_instance.h"
#include "model/dsp_buffers.h"
#include "model/parameter.h"
#include "model/unknown_zimble.h"
#include "model/zimble.h"
#include "registry/browser/zimble_factory_browser_data_source.h"
#include "modules/audio/audio_level_meter.h"
#include "modules/audio/wave_viewer.h"
#include "modules/audiofile/audio_file_output.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "toolkit/text_label2.h"
#include "widgets/cz01_led.h"
#include "widgets/monitor_gui.h"

namespace first_board_test {

using namespace korvane;
using namespace startup_test;

namespace {

constexpr int kShowsWithinMs = 20000;

std::string parameterText(Zimble& module, int32_t id) {
  std::string text;
  if (Parameter* p = module.getParameter(id)) p->getValue(text);
  return text;
}

// The example board on the timer: the device waits as a placeholder, the meter's readings and
// the port monitor of the meter leave silence, the Audio Monitor publishes a minimum and maximum.
std::string checkSilentMachineRun(ZimbleApp& app) {
  AudioDeviceEnumerator* devices = AudioDeviceEnumerator::instance();
  if (devices->defaultOutput() >= 0)
    return "an audio output was found: " + devices->details(devices->defaultOutput())->label;
  ZimbleInstance* instance = app.getZimbleInstance();
  if (dynamic_cast<UnknownZimble*>(Zimble::findByUID("out")) == nullptr)
    return "the Default Output is no placeholder";
  DeviceManager* dm = DeviceManager::instance();
  if (!dm->isPlaying(instance, true)) return "not playing";
  if (dm->getRecord(instance)->usesDevice) return "a device drives the board";

  // The status bar says why it plays on the timer.
  ZimbleMainWindow* shown = ZimbleMainWindow::current();
  const std::string why = "No audio output: the board plays on the timer";
  if (shown == nullptr) return "no main window";
  if (!pumpUntil([&] { return shown->statusText(kStatusPlayField) == why; }, kShowsWithinMs))
    return "the status bar says \"" + shown->statusText(kStatusPlayField) + "\", not \"" + why +
           "\"";

  auto* meter = dynamic_cast<AudioLevelMeter*>(Zimble::findByUID("meter"));
  if (meter == nullptr) return "no level meter";
  float peak = 0.0f;
  const bool metered = pumpUntil(
      [&] {
        uint8_t clip = 0;
        float level = 0, hold = 0, sample = 0;
        if (meter->getMeter(0)->takeReading(clip, level, hold, sample) && level > peak)
          peak = level;
        return peak > 0.1f;
      },
      kShowsWithinMs);
  if (!metered) return "the level meter stayed at " + std::to_string(peak);

  // The port monitor of the selected meter, as the board's Monitor entry (Ctrl+8) opens it.
  ZimbleMainWindow* window = ZimbleMainWindow::current();
  if (window == nullptr || window->getBoardWindow() == nullptr) return "no board window";
  Scene* scene = window->getBoardWindow()->getScene();
  scene->unselectAll();
  std::vector<Body*> bodies;
  scene->bodiesOf(meter, bodies);
  if (bodies.empty()) return "the meter has no body";
  bodies.front()->setSelected(true);
  window->getBoardWindow()->openPortMonitors();
  MonitorGUI* monitor = meter->getMonitorGUI();
  if (monitor == nullptr || monitor->audioOutputStrips().empty()) return "no port monitor";
  const AudioMeterStrip* strip = monitor->audioOutputStrips().front();
  if (!pumpUntil([&] { return strip->meter->getLevel() > 0.1 &&
                              std::string(strip->holdLabel->getText()) != "-oo"; },
                 kShowsWithinMs))
    return "the port monitor shows hold " + std::string(strip->holdLabel->getText());

  Zimble* audioMonitor = Zimble::findByUID("monitor");
  if (audioMonitor == nullptr) return "no Audio Monitor";
  if (!pumpUntil([&] {
        const std::string text = parameterText(*audioMonitor, 1);
        return text.find("Min: -0.") != std::string::npos &&
               text.find("Max: +0.") != std::string::npos;
      }, kShowsWithinMs))
    return "the Audio Monitor shows \"" + parameterText(*audioMonitor, 1) + "\"";
  return {};
}

#define NEED_DISPLAY() \
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario"

class FirstBoard : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  void SetUp() override {
    // No JACK server answers to this name: the program finds no JACK device.
    home.setEnv("JACK_DEFAULT_SERVER", "zimble-no-server-" + std::to_string(::getpid()));
    home.setEnv("JACK_NO_START_SERVER", "1");
    // ALSA's configuration of a machine without a sound card, whatever this machine has: its
    // cards are not reachable (no "hw" control or device is defined) and the one device it
    // names leads to no card. (The audio library needs a device name to list, else it aborts.)
    const std::string alsa = home.path() + "/asound.conf";
    std::ofstream(alsa) << "pcm.default { type hw card 1000 }\n";
    home.setEnv("ALSA_CONFIG_PATH", alsa);
  }
  ScenarioHome home;
};

TEST_F(FirstBoard, ExampleBoardWithoutADevicePlaysOnTheTimerAndItsMeterAndMonitorsMove) {
  NEED_DISPLAY();
  const std::string board = repoRoot() + "/share/layouts/example.zimble";
  EXPECT_EXIT(std::exit(runChild({{board},
                                  [](ZimbleApp& app) { app.options().messageAutoCloseMs = 150; },
                                  checkSilentMachineRun})),
              ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  // Information, not an error: the board is meant to play on the timer there.
  EXPECT_EQ(lineWith(log, "buildZimble nothing found for name: Default Output (type: AudioDuplex_0)"
                          ": no audio output, the board plays on the timer")
                .rfind("I:0x", 0),
            0u)
      << log;
  EXPECT_TRUE(inOrder(log, {"SysTimer::startTimer in", "SysTimer started with "}));
  EXPECT_TRUE(endsWithSuccessfulExit(log));
}

// ---- MIDI ports that come and go, without a JACK server -------------------------------------

// The ports the program's MIDI listing finds (in place of the platform's): none at the start.
std::vector<std::string> gListedInputs, gListedOutputs;

// The labels under the path of categories in the palette's tree; empty when the path is not there.
std::vector<std::string> paletteLabels(const std::vector<std::string>& path) {
  BrowserDataSource* source = ZimbleFactoryBrowserDataSource::instance();
  uint64_t id = 0;
  std::vector<BrowserItem> items;
  source->getChildren(id, items, nullptr);
  for (const std::string& level : path) {
    auto it = std::find_if(items.begin(), items.end(),
                           [&](const BrowserItem& item) { return item.label == level; });
    if (it == items.end()) return {};
    id = it->id;
    items.clear();
    source->getChildren(id, items, nullptr);
  }
  std::vector<std::string> labels;
  for (const BrowserItem& item : items) labels.push_back(item.label);
  return labels;
}

// The same in the board's popup menu, as a right click shows it.
std::vector<std::string> boardMenuLabels(Patchbay& board, const std::vector<std::string>& path) {
  wxMenu* menu = board.preparePopupMenu();
  for (const std::string& level : path) {
    wxMenu* below = nullptr;
    for (wxMenuItem* item : menu->GetMenuItems())
      if (item->GetItemLabelText().utf8_string() == level) below = item->GetSubMenu();
    if (below == nullptr) return {};
    menu = below;
  }
  std::vector<std::string> labels;
  for (wxMenuItem* item : menu->GetMenuItems())
    labels.push_back(item->GetItemLabelText().utf8_string());
  return labels;
}

std::string checkPortsComeAndGo(ZimbleApp&) {
  ZimbleMainWindow* window = ZimbleMainWindow::current();
  if (window == nullptr || window->getBoardWindow() == nullptr) return "no board window";
  Patchbay& board = *window->getBoardWindow();
  const std::vector<std::string> devices{"MIDI Devices"};
  if (!paletteLabels(devices).empty() || !boardMenuLabels(board, devices).empty())
    return "MIDI devices offered before any port came";
  struct Port {
    const char* branch;
    const char* name;
  };
  // An input and an output, one after the other (the output without any input before it), then
  // both gone.
  gListedOutputs = {"synth:in"};
  const auto offered = [&](const Port& port) {
    const std::vector<std::string> path{"MIDI Devices", port.branch};
    const std::vector<std::string> want{port.name};
    return paletteLabels(path) == want && boardMenuLabels(board, path) == want;
  };
  if (!pumpUntil([&] { return offered({"Output", "synth:in"}); }, kShowsWithinMs))
    return "the output that came is not offered";
  gListedInputs = {"keys:out"};
  if (!pumpUntil([&] { return offered({"Input", "keys:out"}) && offered({"Output", "synth:in"}); },
                 kShowsWithinMs))
    return "the input that came is not offered beside the output";
  gListedOutputs.clear();
  if (!pumpUntil([&] { return paletteLabels(devices) == std::vector<std::string>{"Input"} &&
                              boardMenuLabels(board, devices) == std::vector<std::string>{"Input"}; },
                 kShowsWithinMs))
    return "the output that went is still offered";
  gListedInputs.clear();
  if (!pumpUntil([&] { return paletteLabels(devices).empty() &&
                              boardMenuLabels(board, devices).empty(); },
                 kShowsWithinMs))
    return "the input that went is still offered";
  return {};
}

TEST_F(FirstBoard, MIDIPortsThatComeAndGoAreOfferedAndWithdrawnInThePaletteAndTheBoardMenu) {
  NEED_DISPLAY();
  const std::string board = repoRoot() + "/share/layouts/example.zimble";
  EXPECT_EXIT(std::exit(runChild({{board},
                                  [](ZimbleApp&) {
                                    MIDIDriverFactory::instance()->setPortLister(
                                        [](std::vector<std::string>& in,
                                           std::vector<std::string>& out) {
                                          in = gListedInputs;
                                          out = gListedOutputs;
                                        });
                                  },
                                  checkPortsComeAndGo})),
              ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  EXPECT_TRUE(inOrder(log, {"Added MIDI Output(s)", "0 - synth:in added", "Added MIDI Input(s)",
                            "0 - keys:out added", "Removed MIDI Output(s)", "synth:in removed",
                            "Removed MIDI Input(s)", "keys:out removed"}))
      << log;
  EXPECT_TRUE(endsWithSuccessfulExit(log));
}

// ---- every kind that pulls its own inputs, alone with a source, on the timer ----------------

struct ListenerCase {
  const char* name;
  const char* typeId;
  // The source's type: an audio or a discrete constant of 0.5, or a chain of the audio constant
  // into a MIDI controller creator.
  const char* sourceType;
  // What the module shows the user (its published text, its name, its capture, its take).
  std::function<std::string(Zimble&)> shown;
  // Part of what it shows once the constant reached it.
  const char* wants;
  // What the user does first (starting a take); may be empty.
  std::function<void(Zimble&, const std::string& home)> begin;
};

void PrintTo(const ListenerCase& c, std::ostream* out) { *out << c.name; }

constexpr char kAudioConstant[] = "com.korvane.Constant";
constexpr char kDiscreteConstant[] = "com.korvane.discrete.Constant";
constexpr char kControllerChange[] = "com.korvane.MIDICCCreator";

std::string nameShown(Zimble& m) { return m.getName(); }
std::string activityShown(Zimble& m) { return parameterText(m, 1); }

std::string capturedShown(Zimble& m) {
  auto& viewer = dynamic_cast<WaveViewer&>(m);
  const uint32_t position = viewer.writePosition();
  const double* samples = viewer.channelBuffer(0);
  if (samples == nullptr || viewer.captureLength() == 0 || position == 0) return "nothing captured";
  return "last captured " + std::to_string(samples[position - 1]);
}

std::string takePath(const std::string& home) { return home + "/docs/take.wav"; }

std::string recordedShown(Zimble& m) {
  auto& recorder = dynamic_cast<AudioFileOutput&>(m);
  std::error_code error;
  const auto bytes = std::filesystem::file_size(takePath(::getenv("HOME")), error);
  if (recorder.framesRecorded() > 0 && !error && bytes > 4096) return "recorded to the file";
  return std::to_string(recorder.framesRecorded()) + " frames, " +
         (error ? std::string("no file") : std::to_string(bytes) + " bytes");
}

// As the user does in its editor: a file, then the record switch.
void startTake(Zimble& m, const std::string& home) {
  Parameter* file = m.getParameter(AudioFileOutput::kFile);
  m.setParameterText(file, takePath(home));
  m.parameterChanged(AudioFileOutput::kFile, file);
  Parameter* recording = m.getParameter(AudioFileOutput::kRecording);
  m.setParameterBool(recording, true);
  m.parameterChanged(AudioFileOutput::kRecording, recording);
}

const std::vector<ListenerCase>& listenerCases() {
  static const std::vector<ListenerCase> cases = {
      {"AudioMonitor", "com.korvane.AudioMonitor", kAudioConstant, activityShown,
       "Max: +0.500000", {}},
      {"AudioStats", "com.korvane.AudioStats", kAudioConstant,
       [](Zimble& m) { return parameterText(m, 3); }, "0.5", {}},
      {"AudioValueDisplayTerminal", "com.korvane.AudioValueDisplay.Terminal", kAudioConstant,
       nameShown, "0.5", {}},
      {"WaveViewer", "com.korvane.WaveViewer_1", kAudioConstant, capturedShown,
       "last captured 0.500000", {}},
      {"AudioFileOutput", "com.korvane.AudioFileOutput_1", kAudioConstant, recordedShown,
       "recorded to the file", startTake},
      {"DiscreteMonitor", "com.korvane.discrete.Monitor", kDiscreteConstant, activityShown,
       "0.5", {}},
      {"DiscreteValueDisplayTerminal", "com.korvane.discrete.ValueDisplay.Terminal",
       kDiscreteConstant, nameShown, "0.5", {}},
      {"MIDIMonitor", "com.korvane.MIDIMonitor", kControllerChange, activityShown,
       "B0 00 40 01 CC(0)", {}},
      {"MIDIValueDisplayTerminal", "com.korvane.MIDI.ValueDisplay.Terminal", kControllerChange,
       nameShown, "b0 - 0 - 40", {}},
  };
  return cases;
}

// The board: the constant at 0.5 with a cable to the module's first input (for the MIDI kinds
// through the value input of a creator of controller 0), nothing else.
std::string listenerBoard(const ListenerCase& c) {
  const std::string parameter =
      "\t\t\t<Parameter id=\"1\" userMin=\"-1e+08\" userMax=\"1e+08\" lockedForRandom=\"false\" "
      "mutationFactor=\"0.1\">0.5</Parameter>\n";
  const bool midi = std::string(c.sourceType) == kControllerChange;
  const std::string creator =
      midi ? std::string("\t\t<Zimble id=\"creator\" type=\"") + kControllerChange +
                 "\" displayName=\"CC Creator\" processingMode=\"process\">\n"
                 "\t\t\t<Geometry x=\"-50\" y=\"0\" w=\"0\" h=\"0\"/>\n\t\t</Zimble>\n"
                 "\t\t<Link producerId=\"source\" producerChannel=\"0\" listenerId=\"creator\" "
                 "listenerChannel=\"1\"/>\n"
           : std::string();
  const std::string fed = midi ? "creator" : "source";
  return std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n") +
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' scaleFactor=\"1\">\n"
         "\t<MediaPool>\n\t</MediaPool>\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Probe\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\n"
         "\t\t<Geometry x=\"-1\" y=\"-1\" w=\"0\" h=\"0\"/>\n"
         "\t\t<Zimble id=\"source\" type=\"" + (midi ? kAudioConstant : c.sourceType) +
         "\" displayName=\"Constant_0\" processingMode=\"process\">\n"
         "\t\t\t<Geometry x=\"-200\" y=\"0\" w=\"0\" h=\"0\"/>\n" + parameter +
         "\t\t</Zimble>\n"
         "\t\t<Zimble id=\"probe\" type=\"" + c.typeId +
         "\" displayName=\"Probe\" processingMode=\"process\">\n"
         "\t\t\t<Geometry x=\"100\" y=\"0\" w=\"0\" h=\"0\"/>\n"
         "\t\t</Zimble>\n" + creator +
         "\t\t<Link producerId=\"" + fed + "\" producerChannel=\"0\" listenerId=\"probe\" "
         "listenerChannel=\"0\"/>\n"
         "\t</ZimbleGroup>\n"
         "</BoardLayout>\n";
}

class ListenerAloneOnTheTimer : public FirstBoard,
                                public ::testing::WithParamInterface<ListenerCase> {};

TEST_P(ListenerAloneOnTheTimer, ShowsWhatItsSourceSends) {
  NEED_DISPLAY();
  const ListenerCase& c = GetParam();
  const std::string board = home.path() + "/probe.zimble";
  if (!inChild()) std::ofstream(board) << listenerBoard(c);
  EXPECT_EXIT(
      std::exit(runChild(
          {{board},
           [](ZimbleApp& app) { app.options().messageAutoCloseMs = 150; },
           [&c](ZimbleApp& app) -> std::string {
             Zimble* probe = Zimble::findByUID("probe");
             if (probe == nullptr || dynamic_cast<UnknownZimble*>(probe) != nullptr)
               return "the module was not made";
             if (!DeviceManager::instance()->isPlaying(app.getZimbleInstance(), true))
               return "not playing";
             if (c.begin) c.begin(*probe, ::getenv("HOME"));
             const bool shows = pumpUntil(
                 [&] { return c.shown(*probe).find(c.wants) != std::string::npos; },
                 kShowsWithinMs);
             // A display's new name marks the board modified: the close asks nothing.
             app.getZimbleInstance()->modifiedFlag.store(0);
             if (shows) return {};
             return std::string(c.name) + " shows \"" + c.shown(*probe) + "\"";
           }})),
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(endsWithSuccessfulExit(home.log()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ListenerAloneOnTheTimer, ::testing::ValuesIn(listenerCases()),
                         [](const ::testing::TestParamInfo<ListenerCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace first_board_test
