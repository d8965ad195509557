// The preset button of a VST3 plug-in's window under a private X server, its presets in a
// private home: the menu holds the plug-in's programs and the ".vstpreset" files of the user's
// preset folder, each file in the submenu of its folder, all in the byte-wise order of their
// labels; xdotool opens the menu and walks it from the keyboard as a user does, and the entry
// chosen loads its program or file and names the button. A preset saved from the window's
// "Save" shows in the rebuilt menu as the current one.

#include <gtest/gtest.h>
#include <wx/menu.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/hosts/vst3/vst3_state_support.h"
#include "tests/hosts/windows/vst3_window_fixture.h"
#include "widgets/k_buttons.h"

namespace korvane::testing {
namespace {

// The menu top to bottom: "id label" per preset item (the label as given to the menu), a
// folder as "label/" with its entries indented below it.
void listMenu(wxMenu* menu, const std::string& indent, std::vector<std::string>& out) {
  for (wxMenuItem* item : menu->GetMenuItems()) {
    const std::string label = item->GetItemLabel().utf8_string();
    if (wxMenu* sub = item->GetSubMenu()) {
      out.push_back(indent + label + "/");
      listMenu(sub, indent + "  ", out);
    } else {
      out.push_back(indent + std::to_string(item->GetId()) + " " + label);
    }
  }
}

std::vector<std::string> menuOf(VST3GUI* window) {
  std::vector<std::string> out;
  if (window->presetMenu() != nullptr) listMenu(window->presetMenu(), "", out);
  return out;
}

class VST3WindowPresetsTest : public VST3WindowFixture {
 protected:
  // A preset file of the fixture's class below the user's preset folder, both states holding
  // the gain.
  void writePreset(const std::string& relative, double value) {
    const std::vector<uint8_t> bytes = vst3test::gainPresetFile(kGainViewClass, value);
    writeFile(relative, std::string(bytes.begin(), bytes.end()));
  }
  void writeFile(const std::string& relative, const std::string& text) {
    const std::filesystem::path path = presetFolder() + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  // xdotool clicks the preset button; as each menu on the path opens, it walks there from the
  // keyboard: Down to the entry, Right into a folder (which selects its first entry), Return
  // on the preset. Done when the condition holds.
  template <class Done>
  void choose(VST3GUI* window, const std::vector<std::string>& path, Done done) {
    struct Step {
      wxMenu* menu;
      std::string keys;
    };
    std::vector<Step> steps;
    wxMenu* menu = window->presetMenu();
    ASSERT_NE(menu, nullptr);
    for (size_t level = 0; level < path.size(); ++level) {
      ASSERT_NE(menu, nullptr) << path[level] << " is in no folder";
      int index = -1, at = 0;
      wxMenu* sub = nullptr;
      for (wxMenuItem* item : menu->GetMenuItems()) {
        if (index < 0 && item->GetItemLabelText().utf8_string() == path[level]) {
          index = at;
          sub = item->GetSubMenu();
        }
        ++at;
      }
      ASSERT_GE(index, 0) << path[level] << " is not in the menu";
      std::string keys;
      for (int i = 0; i < index + (level == 0 ? 1 : 0); ++i) keys += " Down";
      keys += level + 1 < path.size() ? " Right" : " Return";
      steps.push_back({menu, keys});
      menu = sub;
    }
    size_t next = 0;
    auto onOpen = [&](wxMenuEvent& e) {
      e.Skip();
      if (next < steps.size() && e.GetMenu() == steps[next].menu)
        std::system(("xdotool key" + steps[next++].keys + " >/dev/null 2>&1").c_str());
    };
    window->presetButton()->Bind(wxEVT_MENU_OPEN, onOpen);
    click(window, 9999, done, 10000);
    window->presetButton()->Unbind(wxEVT_MENU_OPEN, onOpen);
    EXPECT_EQ(next, steps.size()) << "menus opened on the way";
  }

  int32_t presetNumber() {
    int32_t value = -1;
    module->getParameter(kParamPresetNumber)->getValue(value);
    return value;
  }
  std::string buttonLabel(VST3GUI* window) {
    return window->presetButton()->GetLabel().utf8_string();
  }
  // The gain the processor holds after one cycle, as its saved state tells.
  double processorGain() {
    module->start();
    module->process();
    module->stop();
    module->preSave();
    return vst3test::savedGain(*module, "VST3ComponentState");
  }
};

// The programs are Soft, Half and Full (numbers 0 to 2); files follow in the order of their
// paths. A file of a program's label is left out, the program keeping its entry.
TEST_F(VST3WindowPresetsTest, TheMenuHoldsProgramsAndFilesByLabelWithAFolderPerSubfolder) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // below the user's preset folder
    std::vector<std::string> menu;
  };
  const std::vector<Case> cases = {
      {"programs only", {}, {"1002 Full", "1001 Half", "1000 Soft"}},
      {"files in folders",
       {"B", "A/y", "A/x", "C/D/e", "&Bass", "R&B", "&", "Soft"},
       {
           "1003 &",  // the files by path: &, &Bass, A/x, A/y, B, C/D/e, R&B, Soft
           "1004 &&Bass",
           "A/",
           "  1005 x",
           "  1006 y",
           "1007 B",
           "C/",
           "  D/",
           "    1008 e",
           "1002 Full",
           "1001 Half",
           "1009 R&B",
           "1000 Soft",
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& file : c.files) writeFile(file + ".vstpreset", "VST3 damaged");
    VST3GUI* window = open();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->presetButton()->IsEnabled());
    EXPECT_EQ(menuOf(window), c.menu);
    EXPECT_EQ(buttonLabel(window), "Soft") << "the current preset, number 0";
    closeAndForget();
  }
}

TEST_F(VST3WindowPresetsTest, AChosenEntryLoadsItsProgramOrFileAndTheButtonShowsItsLastName) {
  writePreset("Bass/Deep/Low.vstpreset", 0.3);
  writePreset("Bass/High.vstpreset", 0.8);
  writeFile("Broken.vstpreset", "VST3 damaged");
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(menuOf(window), (std::vector<std::string>{"Bass/", "  Deep/", "    1003 Low",
                                                      "  1004 High", "1005 Broken", "1002 Full",
                                                      "1001 Half", "1000 Soft"}));

  choose(window, {"Bass", "Deep", "Low"}, [&] { return gain() == 0.3; });
  EXPECT_EQ(gain(), 0.3) << "the file's state, read back from the controller";
  EXPECT_EQ(presetNumber(), 3);
  EXPECT_EQ(buttonLabel(window), "Low");

  choose(window, {"Half"}, [&] { return buttonLabel(window) == "Half"; });
  EXPECT_EQ(presetNumber(), 1);
  EXPECT_EQ(processorGain(), 0.5) << "the program's gain";

  choose(window, {"Bass", "High"}, [&] { return gain() == 0.8; });
  EXPECT_EQ(presetNumber(), 4);
  EXPECT_EQ(buttonLabel(window), "High");

  // A damaged file: an error line, the gain stays.
  testenv::CapturedLog log;
  const std::string line = "VST3: " + presetFolder() + "/Broken.vstpreset is no preset of Fixture";
  choose(window, {"Broken"}, [&] { return log.text().find(line) != std::string::npos; });
  EXPECT_NE(log.text().find(line), std::string::npos) << log.text();
  EXPECT_EQ(gain(), 0.8);
  EXPECT_EQ(buttonLabel(window), "Broken");
}

// Preset items have the id number + 1000: preset 8999 has the preset button's id (9999), 9000
// and 9001 those of "Load" and "Save". Each is a preset when chosen from the menu.
TEST_F(VST3WindowPresetsTest, PresetsNumbered8999AndAboveArePickedFromTheMenu) {
  // 8996 files in folder A take numbers 3 to 8998 (after the three programs).
  for (int i = 0; i < 8996; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "A/%05d.vstpreset", i);
    writeFile(name, "VST3 damaged");
  }
  writePreset("B/x.vstpreset", 0.3);
  writePreset("B/y.vstpreset", 0.6);
  writePreset("B/z.vstpreset", 0.9);
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  struct Case {
    const char* item;
    double gain;
    int32_t number;
  };
  for (const Case& c : {Case{"y", 0.6, 9000}, Case{"z", 0.9, 9001}, Case{"x", 0.3, 8999}}) {
    SCOPED_TRACE(c.item);
    choose(window, {"B", c.item}, [&] { return gain() == c.gain; });
    EXPECT_EQ(gain(), c.gain) << "the file's state";
    EXPECT_EQ(presetNumber(), c.number);
    EXPECT_EQ(buttonLabel(window), c.item);
  }
  EXPECT_TRUE(dialogs.textAsked.empty()) << "no \"Save\" ran";
}

TEST_F(VST3WindowPresetsTest, APresetSavedFromTheWindowIsInTheRebuiltMenuAsTheCurrentOne) {
  VST3GUI* window = open();
  ASSERT_NE(window, nullptr);
  // A left click at 100 of the view's 400 pixels is the plug-in's edit of its gain to 0.25.
  const auto clickView = [&](int x, double expected) {
    const std::string press = "xdotool mousemove --window " +
                              std::to_string(window->viewHostHandle()) + " " + std::to_string(x) +
                              " 150 click 1";
    ASSERT_EQ(std::system(press.c_str()), 0);
    ASSERT_TRUE(toolkit_test::XvfbSession::get()->pumpUntil(
        [&] { return gain() == expected; }, 10000))
        << gain();
  };
  clickView(100, 0.25);
  ASSERT_EQ(processorGain(), 0.25);

  dialogs.textAnswer = "Quarter";
  const std::string file = presetFolder() + "/Quarter.vstpreset";
  click(window, 10001, [&] { return std::filesystem::exists(file); }, 10000);
  EXPECT_EQ(dialogs.textAsked,
            (std::vector<std::string>{"Preset Name|Save VST3 Preset|Soft"}))
      << "the button's label is the name offered";
  EXPECT_EQ(menuOf(window),
            (std::vector<std::string>{"1002 Full", "1001 Half", "1003 Quarter", "1000 Soft"}));
  EXPECT_EQ(buttonLabel(window), "Quarter");
  EXPECT_EQ(module->getParameter(kParamPresetNumber)->getChoices(),
            (std::vector<std::string>{"Soft", "Half", "Full", "Quarter"}));

  clickView(300, 0.75);
  choose(window, {"Quarter"}, [&] { return gain() == 0.25; });
  EXPECT_EQ(gain(), 0.25) << "the saved file loaded";
  EXPECT_EQ(presetNumber(), 3);
}

}  // namespace
}  // namespace korvane::testing
