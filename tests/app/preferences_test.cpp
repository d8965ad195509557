// The preferences dialog opened from the main window's Preferences command over a real instance
// and board window, with keys through xdotool: what each stored setting shows, what "Apply"
// writes (only controls the user moved), the effects it triggers and the ways to close it.

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "app/command_manager.h"
#include "app/program_window_parts.h"
#include "board/cable.h"
#include "board/patchbay.h"
#include "board/skin.h"
#include "controls/cz01_on_off_button.h"
#include "controls/cz01_text_button.h"
#include "controls/cz01_text_editor.h"
#include "dialogs/pref_dialog.h"
#include "editors/editor_setup.h"
#include "engine/zimble_group.h"
#include "main_window_fixture.h"
#include "model/dsp_info.h"
#include "modules/audio/bind_generators.h"
#include "registry/factory.h"
#include "platform/settings_store.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/support/test_env.h"
#include "tests/support/x_window_close.h"
#include "toolkit/option_menu2.h"
#include "toolkit/tab_view.h"
#include "widgets/file_selector.h"
#include "widgets/ui_styles.h"
#include "tests/support/source_path.h"

namespace {

using namespace korvane;

// Worked out anew at each call from the settings folder then in force, so a test that changes the
// folder gets the matching file.
std::string prefSettingsFile() { return platform::settingsFolder() + "/settings.conf"; }

// The stored settings as raw bytes, for comparing the file before and after a dialog run. A
// missing file gives an empty string, so "no file before, none after" counts as unchanged.
std::string prefFileText() {
  std::ifstream in(prefSettingsFile(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A key that is not stored leaves value as it was set here, so absent comes back. The default is a
// number that no test in this file stores, which tells "never written" from a stored 0.
int prefStored(const char* key, int absent = -12345) {
  int value = absent;
  readRegistryInt(settingsRoot, key, value);
  return value;
}

// Works as prefStored does, with "<absent>" as the sign of a missing key.
std::string prefStoredText(const char* key) {
  std::string value = "<absent>";
  readRegistryString(settingsRoot, key, value);
  return value;
}

// The menu bound to key showing the entry with that text.
void prefChoose(PrefDialog& dialog, const char* key, const std::string& text) {
  // The assertions leave only this function, which must return void for them. A caller that sends
  // its closing keys afterwards still sends them, so a missing entry does not leave the dialog
  // hanging.
  auto* menu = dynamic_cast<VSTGUI::COptionMenu2*>(dialog.controlFor(key));
  ASSERT_NE(menu, nullptr) << key;
  for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
    if (text == menu->getEntry(i)->getTitle()) {
      menu->setChosenIndex(i);  // what a pick in the pop-up does
      return;
    }
  }
  FAIL() << key << " has no entry " << text;
}

// The menu's value is the index of its entry. Failures come back as bracketed texts instead of
// assertions, because a function returning a string cannot use ASSERT; the caller's comparison
// then prints them.
std::string prefShown(PrefDialog& dialog, const char* key) {
  auto* menu = dynamic_cast<VSTGUI::COptionMenu2*>(dialog.controlFor(key));
  if (menu == nullptr) return "<no menu>";
  VSTGUI::CMenuItem* item = menu->getEntry(int32_t(menu->getValue()));
  return item != nullptr && item->getTitle() != nullptr ? item->getTitle() : "<none>";
}

// Sets the value on the control and calls no valueChanged itself, unlike the clicks on Cancel and
// "Add folder" below.
void prefSwitch(PrefDialog& dialog, const char* key, double value) {
  VSTGUI::CControl* box = dialog.controlFor(key);
  ASSERT_NE(box, nullptr) << key;
  box->setValue(value);
}

// Folders the "Add folder" button gets, one per click, in place of the system's chooser.
class PrefFolderChooser : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec&) override { return {}; }
  bool showFolderDialog(const std::string& title, wxWindow*, const std::string&,
                        std::string& chosen) override {
    // Noted before the answers are looked at, so a click that ends without a folder records the
    // title too.
    lastTitle = title;
    // No answers left and an empty answer both mean that the user cancelled. An empty string in
    // the list therefore places a cancel at a given click, and is still used up.
    if (answers.empty()) return false;
    chosen = answers.front();
    answers.erase(answers.begin());
    return !chosen.empty();
  }
  bool confirmReplace(const std::string&, wxWindow*) override { return true; }
  std::vector<std::string> answers;
  std::string lastTitle;
};

// The folders are made first, since an output stream does not create them and would fail silently.
void prefWriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The shipped default skin and a red-boarded "alt" in a program folder of their own, and a user
// folder with one style sheet, "Dark".
struct PrefLookFolders {
  PrefLookFolders() {
    // Three steps up from tests/app/preferences_test.cpp: tests/app, then tests, then the root of
    // the source tree, where share is found.
    const std::filesystem::path source =
        std::filesystem::path(testenv::sourceFile(__FILE__)).parent_path().parent_path().parent_path();
    std::ifstream in(source / "share/Skins/default/skin", std::ios::binary);
    std::ostringstream shipped;
    shipped << in.rdbuf();
    prefWriteFile(dir.path / "program/Skins/default/skin", shipped.str());
    // The red of 200 is what prefBoardRed looks for: above 150 once this skin is drawn, while the
    // default skin must stay below 100. The folder name "alt" is what the menu shows and the
    // setting stores; "Alt" is the name that the loaded skin gives.
    prefWriteFile(dir.path / "program/Skins/alt/skin",
                  "name = Alt\nbackground.color = 200, 20, 20, 255\n");
    prefWriteFile(dir.path / "user/UIStyles/dark.xml",
                  "<Appearances name=\"Dark\"><Block os=\"Windows\"/></Appearances>\n");
    // The old instance goes before the folders change, so that the instance() call below starts
    // from the new ones. The files must be written by then, as load reads them at once.
    Skin::destroy();
    SkinFolders folders;
    folders.baseDirectory = (dir.path / "program").string();
    Skin::setFolders(folders);
    Skin::instance()->load("default");
    UIStyles::destroy();
    UIStyles::setUserFolder((dir.path / "user").string());
  }
  // Both singletons are dropped and their folders cleared while the files still exist: dir is a
  // member, so it is destroyed only after this body has run.
  ~PrefLookFolders() {
    Skin::destroy();
    Skin::setFolders(SkinFolders{});
    UIStyles::destroy();
    UIStyles::setUserFolder("");
  }
  testenv::TempDir dir;
};

class PreferencesTest : public apptest::MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    // The base set-up may have stopped without a display. A return from it does not stop this
    // function, so x has to be checked here.
    if (!x) return;
    looks = std::make_unique<PrefLookFolders>();
    // Each test starts with nothing stored and writes what it needs itself.
    std::filesystem::remove(prefSettingsFile());
    installProgramWindowParts();
    // The callbacks hold this, so they are valid only as long as the fixture; TearDown replaces
    // them with an empty host first.
    PreferencesHost host;
    // Reads the field when it is called, so a test may set deviceMode after SetUp as long as it
    // does so before the dialog opens.
    host.isReWireDeviceMode = [this] { return deviceMode; };
    host.setRestartAudioOnResume = [this](bool on) { resumeFlag = on ? 1 : 0; };
    host.setHostedPluginWindowManualResize = [this](bool on) { resizeFlag = on ? 1 : 0; };
    PrefDialog::setHost(host);
  }
  // The cable steps are static and would carry over from the "Curved cables" cases into later
  // tests, hence the return to 30. looks is released last, so the window is torn down while its
  // skin and style folders still exist.
  void TearDown() override {
    PrefDialog::setHost({});
    Cable::setSteps(30);
    MainWindowFixture::TearDown();
    looks.reset();
  }

  // Runs the main window's Preferences command; during runs inside the dialog's modal run once
  // the dialog is shown. A dialog still open 5 s later is cancelled and the test fails. The
  // modal result.
  int runPreferences(const std::function<void(PrefDialog&)>& during) {
    // The command below does not return until the modal dialog closes, so everything done to the
    // dialog has to come from this timer, whose ticks arrive in the dialog's own event loop.
    PrefDialog* seen = nullptr;
    bool acted = false;
    wxTimer poll;
    // Stays -1, which is neither wxID_OK nor wxID_CANCEL, when no dialog was shown and then
    // hidden.
    int result = -1;
    const wxLongLong start = wxGetLocalTimeMillis();
    poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      for (auto node = wxTopLevelWindows.GetFirst(); node && !seen; node = node->GetNext()) {
        if (auto* d = dynamic_cast<PrefDialog*>(node->GetData()); d && d->IsShown()) seen = d;
      }
      if (seen != nullptr && !acted) {
        // Set before during runs: if during lets events through, another tick must not run it a
        // second time.
        acted = true;
        // The dialog is gone when the command returns: its code is read as it hides.
        seen->Bind(wxEVT_SHOW, [&result, &seen](wxShowEvent& event) {
          // Without Skip the dialog's own handling of the show event would be cut off.
          event.Skip();
          if (!event.IsShown()) result = seen->GetReturnCode();
        });
        during(*seen);
      } else if (seen != nullptr && (wxGetLocalTimeMillis() - start).ToLong() > 5000) {
        // Reached when during left the dialog open, for example because an assertion in it
        // returned before the closing key. The cancel lets the command return, so the remaining
        // tests can run. The 5 s count from before the command was sent.
        ADD_FAILURE() << "the preferences dialog did not close";
        if (seen->IsModal()) seen->EndModal(wxID_CANCEL);
      }
    });
    poll.Start(50);
    // The menu item's command, as the Tools menu sends it.
    wxCommandEvent command(wxEVT_MENU, kCmdPreferences);
    command.SetEventObject(window);
    window->ProcessWindowEvent(command);
    poll.Stop();
    EXPECT_TRUE(acted) << "the preferences dialog did not show";
    return result;
  }

  // One menu entry picked, then the keys (Return by default); the modal result.
  int pickAndApply(const char* key, const std::string& text, const std::string& keys = "Return") {
    // Both steps run in the dialog's modal loop. The keys are sent even if the entry was not
    // found, so the dialog closes in either case.
    return runPreferences([&](PrefDialog& d) {
      prefChoose(d, key, text);
      dialogKeys(keys);
    });
  }

  // Keys through the X server to the dialog's window.
  void dialogKeys(const std::string& list) {
    // The pattern is anchored at both ends, so a window that merely has the word in its title is
    // not taken.
    const std::string id = testenv::windowIdTitled("^Preferences$");
    ASSERT_FALSE(id.empty()) << "no window titled Preferences";
    // xdotool sends keys to whichever window has the focus, so it waits for the focus change
    // first, and && holds the keys back if that fails. The list may name several keys, sent in
    // order, such as "Tab Tab KP_Enter".
    ASSERT_EQ(apptest::shell("xdotool windowfocus --sync " + id +
                             " >/dev/null 2>&1 && xdotool key --clearmodifiers " + list),
              0);
  }

  std::unique_ptr<PrefLookFolders> looks;
  bool deviceMode = false;
  // For both flags -1 means the program was never told; 0 and 1 are the value it was given.
  int resumeFlag = -1;
  int resizeFlag = -1;
};

// Engine resets begun in the log.
int resetCount(const std::string& log) {
  int n = 0;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // Only the line that ends in " in" counts, so other lines of the same reset do not add to the
    // number: a line "ZimbleInstance::resetStaticDSP() 0x1f in" is one reset.
    if (line.find("ZimbleInstance::resetStaticDSP() 0x") != std::string::npos &&
        line.size() > 3 && line.compare(line.size() - 3, 3, " in") == 0) {
      ++n;
    }
  }
  return n;
}

// ---- what Apply writes and resets ---------------------------------------------------------------

struct PrefApplyCase {
  const char* name;
  std::function<void()> store;                // the settings before the dialog opens
  std::function<void(PrefDialog&)> change;    // what the user does in the dialog
  // fileBefore is the text of the settings file after store and before the dialog opened.
  std::function<void(const std::string& fileBefore)> check;  // after Apply
  int resets;                                 // engine resets Apply triggers
};

// The cases share one window and one engine instance, so the loop at the end puts back all that a
// case may have changed before it runs the next. Each case checks both the stored value and, where
// there is one, the effect in the running program.
TEST_F(PreferencesTest, ApplyWritesOnlyWhatTheUserChangedAndResetsTheEngineForEngineRows) {
  open();
  const std::vector<PrefApplyCase> cases = {
      {"no change writes nothing", [] { writeRegistryInt(settingsRoot, DSP_sampleRate, 48000); },
       [](PrefDialog& d) { EXPECT_EQ(prefShown(d, DSP_sampleRate), "48000"); },
       [](const std::string& before) { EXPECT_EQ(prefFileText(), before); }, 0},
      {"a stored 50000 shows 8000 and stays when untouched",
       [] { writeRegistryInt(settingsRoot, DSP_sampleRate, 50000); },
       [](PrefDialog& d) { EXPECT_EQ(prefShown(d, DSP_sampleRate), "8000"); },
       [](const std::string& before) {
         // 50000 is not among the menu's rates, so the menu shows 8000 instead. Apply must not
         // take that for a choice of the user's and overwrite the stored number.
         EXPECT_EQ(prefFileText(), before);
         EXPECT_EQ(prefStored(DSP_sampleRate), 50000);
       },
       0},
      {"another rate picked over a stored 50000 is stored and reset with",
       [] { writeRegistryInt(settingsRoot, DSP_sampleRate, 50000); },
       [](PrefDialog& d) { prefChoose(d, DSP_sampleRate, "48000"); },
       [this](const std::string&) {
         EXPECT_EQ(prefStored(DSP_sampleRate), 48000);
         EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 48000u);
       },
       1},
      {"a stored wavex 3 shows never and stays when untouched",
       [] { writeRegistryInt(settingsRoot, DiskIO_wavex, 3); },
       [](PrefDialog& d) { EXPECT_EQ(prefShown(d, DiskIO_wavex), "never"); },
       [](const std::string&) { EXPECT_EQ(prefStored(DiskIO_wavex), 3); }, 0},
      {"wavex always stores its index",
       [] { writeRegistryInt(settingsRoot, DiskIO_wavex, 3); },
       [](PrefDialog& d) { prefChoose(d, DiskIO_wavex, "always"); },
       [](const std::string&) { EXPECT_EQ(prefStored(DiskIO_wavex), 2); }, 0},
      {"a menu moved and moved back writes nothing",
       [] { writeRegistryInt(settingsRoot, DSP_bufferSize, 512); },
       [](PrefDialog& d) {
         // What counts is whether the value differs at Apply from the one shown at the start, not
         // whether the menu was touched.
         prefChoose(d, DSP_bufferSize, "64");
         prefChoose(d, DSP_bufferSize, "512");
       },
       [](const std::string& before) { EXPECT_EQ(prefFileText(), before); }, 0},
      {"only FFT overlap keeps rate, block, FFT size and precision",
       [] {
         // These stored values differ on purpose from the running 44100, 256, 512 and 0 that the
         // loop sets. After the reset the engine must still have the running ones, with only the
         // overlap going from 2 to 8, while the stored rate stays at 96000.
         writeRegistryInt(settingsRoot, DSP_sampleRate, 96000);
         writeRegistryInt(settingsRoot, DSP_bufferSize, 1024);
         writeRegistryInt(settingsRoot, DSP_FFTSize, 2048);
         writeRegistryInt(settingsRoot, DSP_FFTHigherPrecision, 1);
       },
       [](PrefDialog& d) { prefChoose(d, DSP_FFTOverlap, "8"); },
       [this](const std::string&) {
         const DSPInfo* info = instance->getDSPInfo();
         EXPECT_EQ(prefStored(DSP_FFTOverlap), 8);
         EXPECT_EQ(prefStored(DSP_sampleRate), 96000);
         EXPECT_EQ(info->fftOverlap, 8u);
         EXPECT_EQ(info->sampleRateInt, 44100u);
         EXPECT_EQ(info->bufferSize, 256u);
         EXPECT_EQ(info->fftSize, 512u);
         EXPECT_EQ(info->fftHigherPrecision, 0);
       },
       1},
      {"Curved cables off stores 1 and draws straight cables",
       [] { writeRegistryInt(settingsRoot, GL_cableSteps, 10); },
       [](PrefDialog& d) {
         // Any curve shows as on: the stored 10 gives a switch at 1. Turning it off stores 1 step,
         // a straight line, and turning it on in the next case stores 30.
         EXPECT_EQ(d.controlFor(GL_cableSteps)->getValue(), 1.0);
         prefSwitch(d, GL_cableSteps, 0);
       },
       [](const std::string&) {
         EXPECT_EQ(prefStored(GL_cableSteps), 1);
         EXPECT_EQ(Cable::getSteps(), 1);
       },
       0},
      {"Curved cables on stores 30", [] { writeRegistryInt(settingsRoot, GL_cableSteps, 1); },
       [](PrefDialog& d) { prefSwitch(d, GL_cableSteps, 1); },
       [](const std::string&) {
         EXPECT_EQ(prefStored(GL_cableSteps), 30);
         EXPECT_EQ(Cable::getSteps(), 30);
       },
       0},
      {"wheel zoom off reaches the board window", [] {},
       [](PrefDialog& d) { prefSwitch(d, UI_mouseWheelAsZoom, 0); },
       [this](const std::string&) {
         EXPECT_EQ(prefStored(UI_mouseWheelAsZoom), 0);
         // The loop turns wheel zoom on before each case, so false here can only come from Apply.
         EXPECT_FALSE(window->getBoardWindow()->getMouseWheelAsZoom());
       },
       0},
      {"resume and plug-in window flags reach the program", [] {},
       [](PrefDialog& d) {
         prefSwitch(d, Application_restartAudioOnResume, 1);
         prefSwitch(d, UI_hostedPluginWindowManualResize, 1);
       },
       [this](const std::string&) {
         EXPECT_EQ(prefStored(Application_restartAudioOnResume), 1);
         EXPECT_EQ(resumeFlag, 1);
         EXPECT_EQ(resizeFlag, 1);
       },
       0},
      {"an unknown skin shows the first in name order and stays",
       [] { writeRegistryString(settingsRoot, Application_skinName, "gone"); },
       [](PrefDialog& d) { EXPECT_EQ(prefShown(d, Application_skinName), "alt"); },
       [](const std::string& before) {
         // "gone" is no installed skin, so the menu falls back to its first entry; "alt" sorts
         // before "default". As with the rate of 50000, the entry shown must not replace the
         // stored name.
         EXPECT_EQ(prefFileText(), before);
         EXPECT_EQ(prefStoredText(Application_skinName), "gone");
       },
       0},
  };
  for (const PrefApplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(prefSettingsFile());
    // Gives the engine known values: rate 44100, block 256, FFT size 512, overlap 2, higher
    // precision 0. This is itself a reset, so it has to come before the log capture below, or
    // resetCount would be one too high.
    instance->resetStaticDSP(44100, 256, 512, 2, 0, true);
    window->getBoardWindow()->setMouseWheelAsZoom(true);
    resumeFlag = resizeFlag = -1;
    c.store();
    // Read after store, so that the comparison covers only what the dialog run writes.
    const std::string before = prefFileText();
    testenv::CapturedLog log;
    const int result = runPreferences([&](PrefDialog& d) {
      // The change is made first and Return then applies it. An assertion that fails inside change
      // does not skip the key, so the dialog still closes.
      c.change(d);
      dialogKeys("Return");
    });
    EXPECT_EQ(result, wxID_OK);
    c.check(before);
    EXPECT_EQ(resetCount(log.text()), c.resets);
  }
}

TEST_F(PreferencesTest, OverlapResetsARunningInstanceOnTheTimerDriverAndKeepsItPlaying) {
  open();
  window->togglePlay(false, false);
  ASSERT_TRUE(DeviceManager::instance()->isPlaying(instance.get(), true));
  testenv::CapturedLog log;
  // The keypad's Enter is used here in place of Return; both have to apply.
  EXPECT_EQ(pickAndApply(DSP_FFTOverlap, "16", "KP_Enter"), wxID_OK);
  EXPECT_EQ(resetCount(log.text()), 1);
  EXPECT_EQ(instance->getDSPInfo()->fftOverlap, 16u);
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 44100u);
  EXPECT_TRUE(DeviceManager::instance()->isPlaying(instance.get(), true));
  // Taken after the reset, so the wait below shows that cycles go on with the new overlap and not
  // merely that they ran before. The stamp has to move on by more than 256 * 4 = 1024.
  const uint64_t stamp = DeviceManager::instance()->getCycleStamp(instance.get());
  EXPECT_TRUE(x->pumpUntil(
      [&] { return DeviceManager::instance()->getCycleStamp(instance.get()) > stamp + 256 * 4; },
      3000));
  // The same call that started the playing stops it, so that the fixture is torn down with the
  // instance at rest.
  window->togglePlay(false, false);
}

TEST_F(PreferencesTest, DeviceModeHasNoRateRowsAndResetsWithTheRunningRateAndBlock) {
  deviceMode = true;
  // Stored values that differ from the running 44100 and 256. The checks at the end show that
  // neither gets into the reset.
  writeRegistryInt(settingsRoot, DSP_sampleRate, 96000);
  writeRegistryInt(settingsRoot, DSP_bufferSize, 1024);
  open();
  testenv::CapturedLog log;
  EXPECT_EQ(runPreferences([&](PrefDialog& d) {
              EXPECT_EQ(d.controlFor(DSP_sampleRate), nullptr);
              EXPECT_EQ(d.controlFor(DSP_bufferSize), nullptr);
              // Two fewer than the 26 entries of the normal dialog: the rate and block size rows
              // are left out, which is also why controlFor gives null for them.
              EXPECT_EQ(d.getOptionEntries().size(), 24u);
              prefChoose(d, DSP_FFTSize, "2048");
              dialogKeys("Return");
            }),
            wxID_OK);
  EXPECT_EQ(resetCount(log.text()), 1);
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 44100u);
  EXPECT_EQ(instance->getDSPInfo()->bufferSize, 256u);
  EXPECT_EQ(instance->getDSPInfo()->fftSize, 2048u);
}

// ---- skin and appearance --------------------------------------------------------------------

// The red channel of the board's last frame at its centre.
int prefBoardRed(Patchbay* board) {
  // The answer is -1 as long as there is no frame. That also passes a "less than" check, so a
  // caller must first wait for a frame.
  cairo_surface_t* frame = board->getFrameSurface();
  if (frame == nullptr) return -1;
  // Cairo needs a flush before the pixels are read directly, or drawing still pending could be
  // missed.
  cairo_surface_flush(frame);
  const int w = cairo_image_surface_get_width(frame), h = cairo_image_surface_get_height(frame);
  const int stride = cairo_image_surface_get_stride(frame);
  const unsigned char* data = cairo_image_surface_get_data(frame);
  // Rows are stride bytes apart, which may be more than width * 4. A pixel is one 32-bit number
  // with red in bits 16 to 23: 0xFFC81414 gives 0xC8, which is 200.
  const auto pixel = *reinterpret_cast<const uint32_t*>(data + (h / 2) * stride + (w / 2) * 4);
  return int((pixel >> 16) & 0xFF);
}

TEST_F(PreferencesTest, ANewSkinRedrawsTheBoardAndANewAppearanceIsSelected) {
  open();
  Patchbay* board = window->getBoardWindow();
  // Without a first frame prefBoardRed would give -1 and the check below would pass without
  // looking at anything.
  ASSERT_TRUE(x->pumpUntil([&] { return board->getFrameCount() > 0; }, 3000));
  EXPECT_LT(prefBoardRed(board), 100);
  EXPECT_EQ(runPreferences([&](PrefDialog& d) {
              EXPECT_EQ(prefShown(d, Application_skinName), "default");
              EXPECT_EQ(prefShown(d, UI_appearanceName), "Default");
              prefChoose(d, Application_skinName, "alt");
              prefChoose(d, UI_appearanceName, "Dark");
              dialogKeys("Return");
            }),
            wxID_OK);
  EXPECT_EQ(prefStoredText(Application_skinName), "alt");
  EXPECT_EQ(prefStoredText(UI_appearanceName), "Dark");
  EXPECT_EQ(Skin::instance()->getName(), "Alt");
  EXPECT_EQ(UIStyles::instance()->currentStyleName(), "Dark");
  // The board is drawn again in a later paint, not inside the command, so the colour is waited
  // for.
  EXPECT_TRUE(x->pumpUntil([&] { return prefBoardRed(board) > 150; }, 3000))
      << prefBoardRed(board);
}

TEST_F(PreferencesTest, ANewAppearanceReopensOpenEditorsAndASkinLeavesThem) {
  // A static, so that the generator kinds are bound once in the process however often the test is
  // repeated.
  static const int bound = bindGeneratorKinds();
  (void)bound;
  installModuleEditors();
  Zimble* osc = Factory::instance()->newInstance(instance.get(), "com.korvane.Oscillator", "");
  ASSERT_NE(osc, nullptr);
  ASSERT_TRUE(osc->init(instance.get(), group->getDSPInfo()));
  group->addZimble(osc);
  open();
  osc->openGUI(nullptr);
  GUIContainer* first = osc->getEditorFrame();
  ASSERT_NE(first, nullptr);
  // Cleared when the first window is destroyed (a new one may reuse its address).
  wxWeakRef<wxWindow> firstWindow(dynamic_cast<wxWindow*>(first));
  ASSERT_TRUE(firstWindow);

  EXPECT_EQ(pickAndApply(Application_skinName, "alt"), wxID_OK);
  // Gives work put off to the event loop, such as the delayed destruction of a window, time to
  // happen before the editor is looked at.
  x->pump(200);
  EXPECT_TRUE(firstWindow) << "a skin leaves module windows alone";
  EXPECT_EQ(osc->getEditorFrame(), first);

  EXPECT_EQ(pickAndApply(UI_appearanceName, "Dark"), wxID_OK);
  x->pump(200);
  EXPECT_FALSE(firstWindow) << "the editor was not built anew";
  ASSERT_NE(osc->getEditorFrame(), nullptr);
  EXPECT_TRUE(dynamic_cast<wxWindow*>(osc->getEditorFrame())->IsShown());
  std::vector<Zimble*> closed;
  // The open editors are closed before the means of building them are taken away.
  group->closeAllEditors(closed);
  clearModuleEditors();
}

// ---- ways to close --------------------------------------------------------------------------

TEST_F(PreferencesTest, ReturnKeypadEnterAndTheDialogsOkApplyEscapeAndCancelWriteNothing) {
  open();
  struct Way {
    const char* name;
    std::function<void(PrefDialog&)> close;
    int result;
  };
  const std::vector<Way> ways = {
      {"Return", [this](PrefDialog&) { dialogKeys("Return"); }, wxID_OK},
      {"keypad Enter", [this](PrefDialog&) { dialogKeys("KP_Enter"); }, wxID_OK},
      {"Tab, then keypad Enter", [this](PrefDialog&) { dialogKeys("Tab Tab KP_Enter"); }, wxID_OK},
      {"the dialog's OK command",
       [](PrefDialog& d) {
         wxCommandEvent ok(wxEVT_MENU, wxID_OK);
         d.GetEventHandler()->ProcessEvent(ok);
       },
       wxID_OK},
      {"Escape", [this](PrefDialog&) { dialogKeys("Escape"); }, wxID_CANCEL},
      {"Tab, then Escape", [this](PrefDialog&) { dialogKeys("Tab Escape"); }, wxID_CANCEL},
      {"the close box",
       [](PrefDialog&) { EXPECT_TRUE(testenv::closeWindowTitled("Preferences")); },
       wxID_CANCEL},
      {"the Cancel button",
       [](PrefDialog& d) {
         // The button is found by its tag, with the search going down into nested views. Setting
         // its value and then passing it to valueChanged stands in for a click.
         auto* cancel = dynamic_cast<VSTGUI::CControl*>(
             d.toolkitFrame()->findViewByTag(PrefDialog::kCancelTag, true));
         ASSERT_NE(cancel, nullptr);
         cancel->setValue(1);
         d.valueChanged(cancel);
       },
       wxID_CANCEL},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    std::filesystem::remove(prefSettingsFile());
    const int result = runPreferences([&](PrefDialog& d) {
      // Every way of closing has a change pending, so that OK has something to write and Cancel
      // something to drop. As the file was removed, -12345 afterwards shows that the key was never
      // written.
      prefSwitch(d, DSP_ditherAudioOutput, 1);
      way.close(d);
    });
    EXPECT_EQ(result, way.result);
    EXPECT_EQ(prefStored(DSP_ditherAudioOutput), way.result == wxID_OK ? 1 : -12345);
  }
}

TEST_F(PreferencesTest, TheDialogShowsThreeTabsOverTheButtonsAndTabsSwitchPages) {
  open();
  EXPECT_EQ(runPreferences([&](PrefDialog& d) {
              EXPECT_EQ(d.GetTitle(), "Preferences");
              VSTGUI::CTabView* tabs = d.getTabView();
              // An assertion that fails here returns from the lambda before Escape is sent;
              // runPreferences then cancels the dialog after its time limit.
              ASSERT_NE(tabs, nullptr);
              EXPECT_EQ(tabs->getNumberOfTabs(), 3);
              EXPECT_EQ(tabs->getCurrentTab(), 0);
              EXPECT_EQ(d.getOptionEntries().size(), 26u);
              auto* apply = d.toolkitFrame()->findViewByTag(PrefDialog::kApplyTag, true);
              auto* cancel = d.toolkitFrame()->findViewByTag(PrefDialog::kCancelTag, true);
              ASSERT_NE(apply, nullptr);
              ASSERT_NE(cancel, nullptr);
              // Both buttons are 50 by 20 on the same line, with Cancel on the left and a gap of
              // 10 between them, from 510 to 520.
              EXPECT_EQ(apply->getViewSize(), VSTGUI::CRect(520, 510, 570, 530));
              EXPECT_EQ(cancel->getViewSize(), VSTGUI::CRect(460, 510, 510, 530));
              // The folder list lives on the second page.
              EXPECT_TRUE(tabs->selectTab(1));
              EXPECT_EQ(tabs->getCurrentPane(), d.folderPanel()->getParentView());
              EXPECT_TRUE(tabs->selectTab(2));
              // The pages are numbered from 0 to 2, so 3 is refused.
              EXPECT_FALSE(tabs->selectTab(3));
              dialogKeys("Escape");
            }),
            wxID_CANCEL);
}

// The labels of the engine page's device rows, as the user reads them.
TEST_F(PreferencesTest, TheDeviceRowsCarryTheirLabels) {
  open();
  runPreferences([&](PrefDialog& d) {
    const std::vector<std::pair<const char*, std::string>> rows = {
        {AudioDevices_WASAPIExclusive, "(WASAPI) Exclusive mode"},
        {DSP_enableConnectedIOOnly, "(ASIO) Connected IOs only"},
    };
    for (const auto& [key, label] : rows) {
      auto* box = dynamic_cast<VSTGUI::CZ01OnOffButton*>(d.controlFor(key));
      ASSERT_NE(box, nullptr) << key;
      EXPECT_EQ(box->getDesc().title, label) << key;
    }
    dialogKeys("Escape");
  });
}

// ---- the plug-in folder list ----------------------------------------------------------------

TEST(PreferencesFolderListTest, AFolderJoinsWithOneBar) {
  struct Join {
    const char* list;
    const char* folder;
    const char* joined;
  };
  // The three joins: a list without a closing bar gets one, "A|" does not get a second, and an
  // empty list gets none in front of the folder.
  for (const Join& j : {Join{"A|B", "/x", "A|B|/x"}, Join{"A|", "/x", "A|/x"},
                        Join{"", "/x", "/x"}}) {
    EXPECT_EQ(appendPluginFolder(j.list, j.folder), j.joined) << j.list;
  }
}

TEST_F(PreferencesTest, AddFolderAppendsRefusesABarAndApplyWritesTheList) {
  writeRegistryString(settingsRoot, VST_path, "/old");
  open();
  PrefFolderChooser chooser;
  // One answer for each of the three clicks: a path refused for its bar, a path that is added, and
  // a cancel. Only the second may change the list, which gives "/old|/x".
  chooser.answers = {"/plug|ins", "/x", ""};
  setFileDialogDriver(&chooser);
  testenv::CapturedLog log;
  EXPECT_EQ(runPreferences([&](PrefDialog& d) {
              VSTGUI::CTextEditor* editor = d.folderEditor();
              ASSERT_NE(editor, nullptr);
              EXPECT_EQ(editor->getText(), "/old");
              VSTGUI::CZ01TextButton* add = d.folderPanel()->getAddButton();
              for (int click = 0; click < 3; ++click) {
                add->setValue(1);
                d.folderPanel()->valueChanged(add);
              }
              EXPECT_EQ(editor->getText(), "/old|/x");
              dialogKeys("Return");
            }),
            wxID_OK);
  // The driver is a local object registered by its address, so it has to be unset before the test
  // returns.
  setFileDialogDriver(nullptr);
  EXPECT_EQ(chooser.lastTitle, "Select a folder");
  EXPECT_NE(log.text().find("its path contains '|'"), std::string::npos);
  // The list is shown from the older key but saved under the x64 one, and the older key keeps its
  // value.
  EXPECT_EQ(prefStoredText(VST_path_x64), "/old|/x");
  EXPECT_EQ(prefStoredText(VST_path), "/old");
}

TEST_F(PreferencesTest, AnUneditedOlderFolderListIsShownButNotCopied) {
  writeRegistryString(settingsRoot, VST_path, "/old");
  open();
  EXPECT_EQ(runPreferences([&](PrefDialog& d) {
              EXPECT_EQ(d.folderEditor()->getText(), "/old");
              dialogKeys("Return");
            }),
            wxID_OK);
  // Showing the older list is no edit, so Apply leaves the x64 key unwritten.
  EXPECT_EQ(prefStoredText(VST_path_x64), "<absent>");
}

}  // namespace
