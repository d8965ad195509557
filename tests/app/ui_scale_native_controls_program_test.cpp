// The real program on X servers of 96, 144 and 192 dots per inch whose desktop text density
// (Xft.dpi) is the same, and of 96 under GDK_SCALE=2, 1920 by 1080, under a window manager: the
// controls GTK draws (labels, check boxes, text fields, list headers, the main window's menu bar
// and status bar) and the program's own drawn texts in the main window, every window of the
// Tools menu, the file chooser (File > Open and Save As, a preset's Load and Save), the Find
// dialog, the Preferences, the About box, Group Properties, the Rename prompt (F2 on a module), the
// Polyphonic Adapter and the exported group parameters (the two modules grouped), and the dialogs
// the Gain editor's buttons open (its Presets menu's "Add N", "Rename", "Organize" and "Remove
// multiple", "Params", "Lock") show each label whole at the text size they are drawn with, and each
// window opens whole on the screen, its frame included; the skin's buttons of a dialog keep their
// labels inside them and stand on the dialog's ground. The main window's owner-drawn toolbar
// buttons, sized for their labels, stay inside it. The Media Pool's column titles and RAM line are
// drawn as large as its buttons' labels. The palette shows its filter hint, Close button and rows
// whole. Judged on the drawn pixels: every label is read back from a screenshot of its window with
// tesseract (which gives each word's box); a text field holding a text is a white box whose text's
// dark pixels keep clear of its top and bottom.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/config_keys.h"
#include "tests/app/drawn_buttons.h"
#include "tests/app/drawn_words.h"
#include "tests/app/program_at_density.h"
#include "tests/app/startup_support.h"

namespace realprogram::ui_scale_native_controls_program_test {

// The box of each word tesseract reads on the part of a window's screenshot at (left, top) of
// it, upscaled three times (its greys spread first with ImageMagick's options `spread`): in the
// screenshot's pixels, by word.
struct WordBox {
  int x = 0, y = 0, width = 0, height = 0;
};
std::multimap<std::string, WordBox> wordBoxes(const std::string& png, const std::string& crop,
                                              int left, int top, const std::string& stem,
                                              const std::string& spread = "") {
  const std::string page = stem + "-boxes-ocr.png";
  shellRun("convert '" + png + "' " + (crop.empty() ? "" : "-crop " + crop + " +repage ") +
           "-colorspace Gray " + spread + "-resize 300% '" + page + "' 2>/dev/null");
  // Tab-separated: level, page, block, paragraph, line, word, left, top, width, height,
  // confidence, text.
  std::istringstream rows(output("tesseract '" + page + "' - --psm 11 tsv 2>/dev/null"));
  std::multimap<std::string, WordBox> boxes;
  for (std::string row; std::getline(rows, row);) {
    std::vector<std::string> f;
    std::istringstream fields(row);
    for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
    if (f.size() < 12 || f[0] != "5" || f[11].empty()) continue;
    const auto px = [&](size_t i) { return (std::atoi(f[i].c_str()) + 1) / 3; };
    boxes.emplace(f[11], WordBox{left + px(6), top + px(7), px(8), px(9)});
  }
  return boxes;
}

// The height in pixels of each word read on a window's screenshot (the least where a word shows
// more than once).
std::map<std::string, int> wordHeights(const std::string& png, const std::string& stem) {
  std::map<std::string, int> heights;
  // Read as it is and with its greys spread (dark labels on the skin's darker buttons).
  std::multimap<std::string, WordBox> boxes = wordBoxes(png, "", 0, 0, stem);
  boxes.merge(wordBoxes(png, "", 0, 0, stem + "-spread", "-level 18%,28% "));
  for (const auto& [word, box] : boxes) {
    const auto [at, added] = heights.emplace(word, box.height);
    if (!added) at->second = std::min(at->second, box.height);
  }
  return heights;
}

// The window's rows above its first row that is mostly black (an editor's canvas), which
// tesseract would read as text: ImageMagick's crop of them.
std::string aboveCanvas(const WindowPixels& grey) {
  int y = 0;
  for (; y < grey.height; ++y) {
    int black = 0;
    for (int x = 0; x < grey.width; ++x) black += grey.at(x, y) < 16 ? 1 : 0;
    if (black > grey.width / 2) break;
  }
  return std::to_string(grey.width) + "x" + std::to_string(y) + "+0+0";
}

// The text fields of a window's screenshot that hold a text: white boxes of a field's shape
// with dark pixels in them; each with the rows and columns its text's dark pixels span.
struct FilledField {
  DrawnButton box;
  int top = 0, bottom = 0, left = 0, right = 0;
};
std::vector<FilledField> filledFields(const std::string& png, const WindowPixels& grey) {
  std::vector<FilledField> found;
  for (const DrawnButton& b : whiteBlobsOf(png, "-fill black +opaque white", 200, 4)) {
    if (b.height < 8 || b.height > 120 || b.width < b.height) continue;
    FilledField f{b, b.y + b.height, -1, b.x + b.width, -1};
    for (int y = b.y; y < b.y + b.height; ++y)
      for (int x = b.x + 2; x < b.x + b.width - 2; ++x)
        if (grey.at(x, y) < 100) {
          f.top = std::min(f.top, y);
          f.bottom = std::max(f.bottom, y);
          f.left = std::min(f.left, x);
          f.right = std::max(f.right, x);
        }
    if (f.bottom >= f.top) found.push_back(f);
  }
  return found;
}

// Every filled text field of the window holds its text whole: the text's dark pixels keep two
// rows from the field's white box's top and bottom. atLeast: the fields expected.
::testing::AssertionResult fieldsWhole(const std::string& png, const WindowPixels& grey,
                                       const std::string& what, size_t atLeast) {
  const std::vector<FilledField> fields = filledFields(png, grey);
  if (fields.size() < atLeast)
    return ::testing::AssertionFailure()
           << what << ": " << fields.size() << " text fields with a text drawn, " << atLeast
           << " expected";
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool whole = true;
  for (const FilledField& f : fields) {
    if (f.top >= f.box.y + 2 && f.bottom <= f.box.y + f.box.height - 3) continue;
    if (whole) result = ::testing::AssertionFailure() << what << ":";
    whole = false;
    result << " the field at " << f.box.x << "," << f.box.y << " " << f.box.width << "x"
           << f.box.height << " cuts its text (its rows " << f.top - f.box.y << " to "
           << f.bottom - f.box.y << ")";
  }
  return result;
}

// Every skin button of the window's screenshot stands on the dialog's own ground: the pixels
// three to the left and right of its face, at its middle row, are not the light ground of
// GTK's default window colour that an unskinned parent leaves around it.
::testing::AssertionResult buttonsOnTheirGround(const std::string& png, const WindowPixels& grey,
                                                const std::string& what,
                                                const std::vector<std::string>& colours) {
  ::testing::AssertionResult result = ::testing::AssertionSuccess();
  bool clear = true;
  for (const DrawnButton& b :
       colours.empty() ? buttonsOn(png) : buttonsOn(png, colours)) {
    const int y = b.y + b.height / 2;
    for (const int x : {b.x - 3, b.x + b.width + 2}) {
      if (x < 0 || x >= grey.width || grey.at(x, y) < 230) continue;
      if (clear) result = ::testing::AssertionFailure() << what << ":";
      clear = false;
      result << " the button at " << b.x << "," << b.y << " " << b.width << "x" << b.height
             << " stands on a light ground (" << int(grey.at(x, y)) << " at " << x << "," << y
             << ")";
    }
  }
  return result;
}

// The key (Escape, Return) in the window `id` closes it: no window titled `title` is left, and
// the window is off the screen with its frame.
bool keyCloses(const std::string& id, const std::string& title, const std::string& key) {
  const std::string frame = testenv::xFrameOf(id);
  shellRun("xdotool windowfocus --sync " + id + " key --clearmodifiers " + key +
           " >/dev/null 2>&1");
  return waitFor(
      [&] { return windowNamed("^" + title + "$", 0).empty() && testenv::xOffScreen(id, frame); },
      15000);
}

// The modules on the board: the step sequencer's editor has native fields, choices and labels;
// the bank of values' editor takes a value typed into its number entry; the two MIDI modules
// are the sources MIDI learn offers.
const std::vector<BoardModule> kModules = {{"com.korvane.Gain", "G", -200, 100, ""},
                                           {"com.korvane.MidiStepSequencer", "S", 100, 100, ""},
                                           {"com.korvane.VariablesMulti_8", "V", -50, -50, ""},
                                           {"com.korvane.MIDIRPNToParams", "Wheel", -200, -50, ""},
                                           {"com.korvane.MIDIAftertouchToParams", "Touch", 100,
                                            -50, ""}};

// The editor of a module (by name) opened with a double click on its body, then its button of
// the place in reading order (the Gain's: 0 Presets, 1 Params, 2 Lock, 3 Random, 4 Mutate, then
// 5 Rename, 6 MIDI Learn) clicked, found on its drawn pixels, or (kFirstValue) the first value of
// its canvas (the bank of values') double-clicked, or (kModeMenu) its "Mode" choice (read
// "Processing") right-clicked: the editor's window, empty (a failure added) when it or the row
// is not found.
constexpr int kFirstValue = -1, kModeMenu = -2;
std::string editorClicked(const ProgramAtDensity& at, double scale, const std::string& module,
                          const std::string& shot, int button) {
  for (const BoardModule& m : kModules)
    if (m.name == module) {
      const auto [x, y] = at.bodyOf(m);
      doubleClickAt(x, y);
    }
  const std::string editor = windowNamed("^" + module + "$", 20000);
  if (editor.empty()) {
    ADD_FAILURE() << "no editor of " << module << ": " << visibleWindows();
    return "";
  }
  if (!waitFor([&] { return testenv::xWindowDrawn(editor, shot + "-drawn.png"); }, 20000) ||
      !settledScreenshot(shot + "-settled.png")) {
    ADD_FAILURE() << "the editor of " << module << " not drawn";
    return "";
  }
  WindowPixels grey;
  if (!greyOf(editor, shot, grey)) return "";
  const Geometry place = screenPlaceOf(editor);
  if (button == kModeMenu) {
    const std::multimap<std::string, WordBox> words = wordBoxes(shot + ".png", "", 0, 0, shot);
    const auto mode = words.find("Processing");
    if (mode == words.end()) {
      ADD_FAILURE() << "no mode choice read in the editor of " << module;
      return "";
    }
    const WordBox& b = mode->second;
    testenv::xClick(place.x + b.x + b.width / 2, place.y + b.y + b.height / 2, 3);
    return editor;
  }
  if (button == kFirstValue) {
    // The bank of values' first stroke: 40 to 60 view units from the canvas's left, which is the
    // window's, over the lower half of the window.
    doubleClickAt(place.x + int(50 * scale), place.y + grey.height * 3 / 4);
    return editor;
  }
  // The buttons in reading order: by rows (tops within 4 pixels), each from the left.
  std::vector<DrawnButton> buttons = buttonsOn(shot + ".png");
  std::sort(buttons.begin(), buttons.end(), [](const DrawnButton& a, const DrawnButton& b) {
    return a.y < b.y - 4 || (a.y <= b.y + 4 && a.x < b.x);
  });
  if (buttons.size() <= size_t(button)) {
    ADD_FAILURE() << "the buttons of the editor of " << module << " not found";
    return "";
  }
  const DrawnButton& clicked = buttons[size_t(button)];
  testenv::xClick(place.x + clicked.x + clicked.width / 2, place.y + clicked.y + clicked.height / 2,
                  1);
  return editor;
}

// The ways a window is reached besides a menu of the menu bar (a place among its items).
constexpr int kDoubleClicked = -1, kBoardKeys = -2, kEditorButton = -3, kBodyMenu = -4,
              kFollows = -5;

// The windows looked at: a window as a menu of the menu bar lists it (the place of each among
// the menu's enabled items; the Tools menu unless another menu's letter is given), a module's
// editor opened with a double click on its body (kDoubleClicked, the module's name as its
// title), a dialog the board's keys open (kBoardKeys; a click on the body of the module named
// first where given), or a dialog a button of the Gain editor opens (kEditorButton: its place
// in reading order; the keys then choose an item of the menu it pulls up; kFirstValue: a
// double click in the canvas of the editor of the module named; kModeMenu: a right click on
// the Gain editor's "Mode" choice), the keys that choose an item
// of the named module's menu opened with a right click on its body (kBodyMenu), or the window
// the row before opens as it closes (kFollows); the labels
// drawn in it and the text fields holding a text; text typed into its field first where given;
// words drawn at least as high as the first of them; the keys that reach and choose its item in
// the menu where given (its underlined letter; or from the first item up around to the last and
// on, past "Set current patch as default", "Update plugins and groups", "Scan groups" and "Scan
// plugins"), or the board's keys. The dialogs among them (typed into, or reached by keys or an
// editor's button) close with the closing key (Escape; Return, its OK, where the rows after it
// need what it makes), the other windows with their close box. The skin's buttons of a dialog
// are judged on their pixels, each label inside its button: tesseract misreads their small
// labels, and a disabled one's label is greyed to show it cannot be pressed.
struct WindowRow {
  int place;
  // Empty: the row only clicks its module and gives the board its keys (kBoardKeys).
  const char* title;
  std::vector<std::string> labels;
  size_t filledFields;
  const char* typed;
  std::vector<std::string> asHigh = {};
  char menu = 't';
  const char* keys = nullptr;
  int button = 0;
  const char* module = nullptr;
  const char* closeKey = "Escape";
  // The skin's buttons drawn with a label (the dialog's enabled ones), each label whole; of
  // the colours given where the dialog draws its own.
  size_t buttons = 0;
  std::vector<std::string> buttonColours = {};
};
// The words of GTK's file chooser, opening and saving (a save has no "Recent").
const std::vector<std::string> kOpenChooserWords = {"Cancel", "Open", "Recent", "Home",
                                                    "Name",   "Size", "Type"};
const std::vector<std::string> kSaveChooserWords = {"Name", "Cancel", "Save",
                                                    "Home", "Size",   "Type"};
const WindowRow kWindows[] = {
    // GTK's file chooser, which every file and folder the program asks for is chosen in: File >
    // Open (first, while the board has no change to ask about) and Save As. Its list's last
    // column title ("Modified") is cut at 96 dpi by GTK itself, at the chooser's own default
    // size with no program around it, so it is not among the words.
    {.place = 0,
     .title = "Select a file",
     .labels = kOpenChooserWords,
     .filledFields = 0,
     .typed = nullptr,
     .menu = 'f',
     .keys = "o"},
    {.place = 0,
     .title = "Select a file",
     .labels = kSaveChooserWords,
     .filledFields = 0,
     .typed = nullptr,
     .menu = 'f',
     .keys = "a"},
    {kDoubleClicked, "S", {"Steps", "Channel", "Sequence", "Playlist"}, 1, nullptr},
    {0,
     "Media Pool",
     {"Audio",  "MIDI",  "File",  "Filename", "Sample", "Rate",    "Channels", "Encoding",
      "Frames", "Size",  "RAM",   "Usage",    "BPM",    "Time",    "Sig",      "Beats",
      "files",  "usage", "bytes", "Add",      "Clear",  "contents"},
     0,
     nullptr,
     {"Add", "Filename", "Channels", "RAM"}},
    {1, "Parameters", {"Source", "Target", "Parameters"}, 0, nullptr},
    {3,
     "Group Manager",
     {"Remote", "Description", "Local", "Name", "Version", "Author"},
     0,
     nullptr},
    {4,
     "OSC Server",
     {"Address", "Space", "OSC", "Server", "Enable", "Incoming", "values", "are", "normalized",
      "Port", "3210", "Information"},
     1,
     nullptr},
    {5,
     "OSC Client Config",
     {"Servers", "Name", "IP", "Address", "Port", "Enable", "OSC", "Client", "Normalize", "zimble",
      "parameter", "values", "Send", "updated", "on", "file", "load"},
     0,
     nullptr},
    {6,
     "OSC Monitor",
     {"Incoming", "Outgoing", "Non", "processed", "messages", "Clear", "Copy", "Enable",
      "Monitoring"},
     0,
     nullptr},
    {7, "Highlight zimble by name", {"Name", "OK", "Cancel", "Gain"}, 1, "Gain"},
    {0, "About Zimble", {"Zimble", "Korvane"}, 0, nullptr, {}, 'h', "a"},
    {0,
     "Preferences",
     {"Plugins", "Audio", "Sample", "rate", "Buffer", "size", "MIDI", "Misc", "Cancel", "Apply"},
     0,
     nullptr,
     {},
     'e',
     "Up Up Up Up Up Return"},
    {kBoardKeys,
     "Group Properties",
     {"Inputs", "Outputs", "Samples", "MIDI", "Discrete", "Frequencies", "Magnitudes", "Name",
      "Author", "Version", "OK", "Cancel"},
     0,
     nullptr,
     {},
     't',
     "ctrl+a ctrl+g"},
    // F2 on the Gain clicked on the board: the rename prompt at the mouse.
    {.place = kBoardKeys,
     .title = "Rename",
     .labels = {"New", "name", "OK", "Cancel", "Gain"},
     .filledFields = 1,
     .typed = "Gain",
     .keys = "F2",
     .module = "G"},
    // The Gain editor's "Presets" menu: "Add N" (12 presets added with Return), "Rename" of
    // the first, "Organize" and "Remove multiple"; its "Params" and "Lock" buttons.
    {.place = kEditorButton,
     .title = "Number of presets",
     .labels = {"Add", "Presets", "OK", "Cancel"},
     .filledFields = 1,
     .typed = "12",
     .keys = "Down Down Return",
     .closeKey = "Return"},
    {.place = kEditorButton,
     .title = "Rename",
     .labels = {"New", "name", "OK", "Cancel", "Gain"},
     .filledFields = 1,
     .typed = "Gain",
     .keys = "Down Return"},
    {.place = kEditorButton,
     .title = "Presets",
     .labels = {"Preset", "Name", "Read", "Only"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Up Up Return",
     .buttons = 3},
    {.place = kEditorButton,
     .title = "Delete Presets",
     .labels = {"Preset", "Name"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Up Return",
     .buttons = 2},
    {.place = kEditorButton,
     .title = "Parameters properties",
     .labels = {"Parameters", "Properties", "Name", "Amplitude", "Min", "Max", "Value", "Mutation",
                "Factor", "Locked", "Increment"},
     .filledFields = 0,
     .typed = nullptr,
     .button = 1,
     .buttons = 2},
    {.place = kEditorButton,
     .title = "Locked Parameters",
     .labels = {"Locked", "Parameters", "Amplitude"},
     .filledFields = 0,
     .typed = nullptr,
     .button = 2},
    // The board links the step sequencer's "Mode" to the Gain's: the Gain editor's "Mode"
    // choice's menu, its last item "Manage parameter links".
    {.place = kEditorButton,
     .title = "Parameter links",
     .labels = {"Parameter", "Links", "Mode", "Remove", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Up Return",
     .button = kModeMenu},
    // The Gain editor's "MIDI Learn": the choice of the board's two sources (the first row
    // selected, white on the selection's blue, which tesseract does not read).
    {.place = kEditorButton,
     .title = "Select MIDI device",
     .labels = {"Learn", "parameters", "from", "which", "MIDI", "device", "Touch", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .button = 6},
    // The Gain's "Control from MIDI" on the board, its first parameter ("Open UI"): the choice
    // of the sources (Return: the first, selected), then the learning of the parameter.
    {.place = kBodyMenu,
     .title = "Select MIDI device",
     .labels = {"Learn", "parameters", "from", "which", "MIDI", "device", "Touch", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "c c Right Return",
     .module = "G",
     .closeKey = "Return"},
    {.place = kFollows,
     .title = "Learning parameter...",
     .labels = {"Learning", "parameter", "Open", "UI", "Use", "the", "slider", "knob", "button",
                "on", "your", "MIDI", "controller", "that", "will", "control", "CC", "Type",
                "Cancel"},
     .filledFields = 0,
     .typed = nullptr},
    // The Gain editor's Presets menu: "Load" and "Save" (of the current preset) choose a file.
    {.place = kEditorButton,
     .title = "Select a file",
     .labels = kOpenChooserWords,
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Up Up Up Up Return"},
    {.place = kEditorButton,
     .title = "Select a file",
     .labels = kSaveChooserWords,
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Up Up Up Return"},
    // The bank of values' canvas double-clicked: the number entry of the value under the mouse.
    {.place = kEditorButton,
     .title = "Change value",
     .labels = {"Value", "OK", "Cancel"},
     .filledFields = 1,
     .typed = "0.25",
     .button = kFirstValue,
     .module = "V"},
    // The modules grouped (Return: the group is made), the group made polyphonic and its
    // exported parameters.
    {.place = kBoardKeys,
     .title = "Group Properties",
     .labels = {"Inputs", "Outputs", "Name", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "ctrl+a ctrl+g",
     .closeKey = "Return"},
    {.place = kBoardKeys,
     .title = "Polyphonic Adapter",
     .labels = {"Number", "of", "Voices", "Note", "Protection", "Stealing", "priority", "Retrigger",
                "UnPolyphonize", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "ctrl+a ctrl+7",
     // Its two choices, UnPolyphonize, OK and Cancel in the drawn dialogs' button grey.
     .buttons = 5,
     .buttonColours = {"#7C7C7C"}},
    {.place = kBoardKeys,
     .title = "Exported group parameters",
     .labels = {"Source", "Parameter", "GUI", "Control", "Original", "Name", "Columns", "Amplitude",
                "Defaults", "names"},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "ctrl+a ctrl+0",
     .buttons = 2},
};

// With "CC types dialog on learn" set in the preferences: the Gain editor's "MIDI Learn" asks for
// the source and its CC type (the board's two sources), then, one source deleted from the board,
// for the CC type of the one left.
const WindowRow kAdvancedLearnWindows[] = {
    {.place = kEditorButton,
     .title = "Select MIDI device",
     .labels = {"Learn", "parameters", "from", "which", "MIDI", "device", "Touch", "CC", "Type",
                "Absolute", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .button = 6},
    {.place = kBoardKeys,
     .title = nullptr,
     .labels = {},
     .filledFields = 0,
     .typed = nullptr,
     .keys = "Delete",
     .module = "Touch"},
    {.place = kEditorButton,
     .title = "Select CCType",
     .labels = {"CC", "Type", "Absolute", "OK", "Cancel"},
     .filledFields = 0,
     .typed = nullptr,
     .button = 6},
};

// The screens the program is looked at on: density, whether the desktop's text density is set
// as well, GDK's factor.
const struct Screen {
  int dpi;
  bool desktopText;
  int gdkScale;
  std::string name() const {
    return std::to_string(dpi) + " dpi" +
           (gdkScale > 1 ? " under GDK_SCALE=" + std::to_string(gdkScale) : "");
  }
  // The scale the program's drawing takes in the screen's pixels.
  double scale() const { return gdkScale * (desktopText ? dpi / 96.0 : 1.0); }
} kScreens[] = {{96, true, 1}, {144, true, 1}, {192, true, 1}, {96, false, 2}};

// Each window of the rows reached, judged and closed as the rows say, in their order, in the
// program `at` runs on `screen`; the screenshots' names take `stem`.
void judgeWindows(const ProgramAtDensity& at, const Screen& screen, const WindowRow* first,
                  const WindowRow* last, const std::string& stem) {
  const std::string& shots = at.shots;
  for (const WindowRow* row = first; row != last; ++row) {
    const WindowRow& window = *row;
    std::string id;
    // The editor a row opens its dialog from.
    std::string editor;
    if (window.place >= 0) {
      id = openedFromMenu(at.mainId, window.menu, window.place, window.title, window.keys);
    } else if (window.place == kBoardKeys) {
      for (const BoardModule& m : kModules)
        if (window.module != nullptr && m.name == window.module) {
          const auto [x, y] = at.bodyOf(m);
          testenv::xClick(x, y, 1);
        }
      shellRun("xdotool windowfocus --sync " + at.mainId + " key --clearmodifiers " +
               window.keys + " >/dev/null 2>&1");
      if (window.title == nullptr) continue;
      id = windowNamed(std::string("^") + window.title + "$", 20000);
    } else if (window.place == kBodyMenu) {
      for (const BoardModule& m : kModules)
        if (m.name == window.module) {
          const auto [x, y] = at.bodyOf(m);
          testenv::xClick(x, y, 3);
        }
      ASSERT_TRUE(waitFor(menuShown, 10000)) << "no menu for " << window.title;
      shellRun(std::string("xdotool key --clearmodifiers ") + window.keys + " >/dev/null 2>&1");
      id = windowNamed(std::string("^") + window.title + "$", 20000);
    } else if (window.place == kFollows) {
      id = windowNamed(std::string("^") + window.title + "$", 20000);
    } else if (window.place == kEditorButton) {
      editor = editorClicked(at, screen.scale(), window.module != nullptr ? window.module : "G",
                             shots + stem + "-editor" + std::to_string(row - first), window.button);
      ASSERT_FALSE(editor.empty());
      if (window.keys != nullptr) {
        ASSERT_TRUE(waitFor(menuShown, 10000)) << "no menu for " << window.title;
        shellRun(std::string("xdotool key --clearmodifiers ") + window.keys +
                 " >/dev/null 2>&1");
      }
      id = windowNamed(std::string("^") + window.title + "$", 20000);
    } else {
      for (const BoardModule& m : kModules)
        if (m.name == window.title) {
          const auto [x, y] = at.bodyOf(m);
          doubleClickAt(x, y);
        }
      id = windowNamed(std::string("^") + window.title + "$", 20000);
    }
    ASSERT_FALSE(id.empty()) << "no " << window.title << ": " << visibleWindows();
    const std::string shot = shots + stem + std::to_string(row - first);
    ASSERT_TRUE(waitFor([&] { return testenv::xWindowDrawn(id, shot + "-drawn.png"); }, 20000));
    WindowPixels grey;
    if (window.typed != nullptr) {
      shellRun(std::string("xdotool windowfocus --sync ") + id + " type '" + window.typed +
               "' >/dev/null 2>&1");
      // Typed once the field shows a text wider than its cursor.
      ASSERT_TRUE(waitFor(
          [&] {
            if (!greyOf(id, shot + "-typed", grey)) return false;
            for (const FilledField& f : filledFields(shot + "-typed.png", grey))
              if (f.right - f.left >= f.box.height / 2) return true;
            return false;
          },
          20000))
          << "the typed text did not show in " << window.title;
    }
    ASSERT_TRUE(settledScreenshot(shot + "-settled.png"));
    ASSERT_TRUE(greyOf(id, shot, grey));
    EXPECT_TRUE(wholeOnScreen(id, window.title));
    EXPECT_TRUE(
        allRead(wordsRead(shot + ".png", aboveCanvas(grey), shot), window.labels, window.title));
    if (!window.asHigh.empty()) {
      const std::map<std::string, int> high = wordHeights(shot + ".png", shot);
      const auto heightOf = [&](const std::string& word) {
        const auto found = high.find(word);
        return found == high.end() ? 0 : found->second;
      };
      const int least = heightOf(window.asHigh.front());
      EXPECT_GT(least, 0) << window.title << ": \"" << window.asHigh.front() << "\" not read";
      for (const std::string& word : window.asHigh)
        EXPECT_GE(heightOf(word), least * 9 / 10)
            << window.title << ": \"" << word << "\" is drawn " << heightOf(word)
            << " pixels high, \"" << window.asHigh.front() << "\" " << least;
    }
    if (window.filledFields > 0) {
      EXPECT_TRUE(fieldsWhole(shot + ".png", grey, window.title, window.filledFields));
    }
    if (window.buttons > 0) {
      std::vector<int> heights;
      EXPECT_TRUE(window.buttonColours.empty()
                      ? buttonsWhole(id, window.title, shot + "-buttons", heights,
                                     window.buttons)
                      : buttonsWhole(id, window.title, shot + "-buttons", heights,
                                     window.buttons, 1 << 30, window.buttonColours));
      EXPECT_TRUE(buttonsOnTheirGround(shot + ".png", grey, window.title, window.buttonColours));
    }
    if (window.typed != nullptr || window.keys != nullptr || !editor.empty() ||
        window.place == kFollows) {
      ASSERT_TRUE(keyCloses(id, window.title, window.closeKey));
    } else {
      ASSERT_TRUE(closedLikeTheUser(id));
    }
    if (!editor.empty()) {
      ASSERT_TRUE(closedLikeTheUser(editor));
    }
  }
}

// A screen's X server with its window manager, for a program to start on (the test skipped
// without the tools or the server).
class UIScaleNativeControlsScreen : public ::testing::TestWithParam<Screen> {
 protected:
  void SetUp() override {
    if (!densityToolsPresent() || output("command -v tesseract").empty() ||
        output("command -v xprop").empty())
      SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick, xwininfo, xprop or tesseract");
    const Screen& screen = GetParam();
    server = std::make_unique<ProgramAtDensity>(screen.dpi, screen.desktopText, screen.gdkScale);
    if (!server->up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
  }

  // Ctrl+S in the main window of the board `name`: saved, the program ends without asking.
  void saveAndEnd(const std::string& name) {
    shellRun("xdotool windowfocus --sync " + server->mainId +
             " key --clearmodifiers ctrl+s >/dev/null 2>&1");
    EXPECT_TRUE(waitFor([&] { return !windowNamed(name + "\\.zimble \\]$", 0).empty(); }, 20000))
        << "the board not saved: " << visibleWindows();
    EXPECT_EQ(server->program->terminate(30000), 0);
  }

  std::unique_ptr<ProgramAtDensity> server;
};

TEST_P(UIScaleNativeControlsScreen, NativeLabelsAndFieldsAreDrawnWholeAtTheDesktopsTextDensity) {
  const Screen& screen = GetParam();
  SCOPED_TRACE(screen.name());
  ProgramAtDensity& at = *server;
  // The step sequencer's "Mode" (a module's parameter -2) leads the Gain's.
  ASSERT_TRUE(at.start("labels", "Labels", kModules, {{1, -2, 0, -2}}));
  EXPECT_TRUE(wholeOnScreen(at.mainId, "the main window"));
  const std::string& shots = at.shots;
  // New, Open, Save, Undo, Redo, Parent, Parameters, Media, Palette and the play toggle.
  std::vector<int> heights;
  EXPECT_TRUE(buttonsWhole(at.mainId, "the main window's toolbar", shots + "-toolbar", heights, 10,
                           at.rows.first));
  // The menu bar's titles and the status bar's disk and play fields (the load field gives
  // way first when the bar is too narrow for all its figures).
  {
    WindowPixels grey;
    ASSERT_TRUE(greyOf(at.mainId, shots + "-main", grey));
    const int band = std::max(40, grey.height / 10);
    const std::string png = shots + "-main.png";
    EXPECT_TRUE(
        allRead(wordsRead(png, std::to_string(grey.width) + "x" + std::to_string(band) + "+0+0",
                          shots + "-menus"),
                {"File", "Edit", "Tools", "Help"}, "the menu bar"));
    EXPECT_TRUE(allRead(wordsRead(png,
                                  std::to_string(grey.width) + "x" + std::to_string(band) + "+0+" +
                                      std::to_string(grey.height - band),
                                  shots + "-status"),
                        {"dsp", "disk", "Playing", "44100"}, "the status bar"));
  }
  judgeWindows(at, screen, std::begin(kWindows), std::end(kWindows), "-window");
  // The presets added and the group made are saved.
  saveAndEnd("labels");
}

// The learn dialogs of the CC types, in a program started with the preference set.
TEST_P(UIScaleNativeControlsScreen, CCTypeLearnDialogsAreDrawnWholeAtTheDesktopsTextDensity) {
  const Screen& screen = GetParam();
  SCOPED_TRACE(screen.name());
  ProgramAtDensity& at = *server;
  startup_test::writeProgramSetting(at.home, korvane::MIDICCSources_advancedCCTypes, 1);
  ASSERT_TRUE(at.start("learn", "Learn", kModules));
  judgeWindows(at, screen, std::begin(kAdvancedLearnWindows), std::end(kAdvancedLearnWindows),
               "-learn");
  // The deletion saved.
  saveAndEnd("learn");
}

// One suite a screen: each runs as a test entry of its own, in parallel with the others.
INSTANTIATE_TEST_SUITE_P(At96, UIScaleNativeControlsScreen, ::testing::Values(kScreens[0]));
INSTANTIATE_TEST_SUITE_P(At144, UIScaleNativeControlsScreen, ::testing::Values(kScreens[1]));
INSTANTIATE_TEST_SUITE_P(At192, UIScaleNativeControlsScreen, ::testing::Values(kScreens[2]));
INSTANTIATE_TEST_SUITE_P(At96UnderGdkScale2, UIScaleNativeControlsScreen, ::testing::Values(kScreens[3]));

// The palette as the program shows it at its start over the board: its filter hint and Close
// button, and its rows filtered to "Display", each read whole from the drawn pixels of its place
// in the main window (below the toolbar). At 96 dots per inch the palette opens at a fresh
// size; at 192 in the settings the session at 96 left (its size in pixels), which must not
// squeeze it to half its view units.
TEST(UIScaleNativeControlsProgram, PaletteShowsItsFilterCloseAndRowsWhole) {
  if (!densityToolsPresent() || output("command -v tesseract").empty() ||
      output("command -v xprop").empty())
    SKIP_OR_FAIL_WITHOUT_PEER("xdotool, ImageMagick, xwininfo, xprop or tesseract");
  // The settings files the session before left, by name.
  std::map<std::string, std::string> kept;
  for (const int dpi : {96, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    ProgramAtDensity at(dpi, true);
    if (!at.up()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb or openbox");
    const std::string settings = at.home.path() + "/config/KorvaneZimble";
    std::filesystem::create_directories(settings);
    for (const auto& [name, text] : kept) std::ofstream(settings + "/" + name) << text;
    at.paletteHidden = false;
    ASSERT_TRUE(at.start("palette", "Palette", {{"com.korvane.Gain", "G", 300, 100, ""}}));
    const std::string& shots = at.shots;
    // The palette's place: the main window below its bars (the board beside it shows one
    // module's name).
    const auto crop = [&](const WindowPixels& grey) {
      return std::to_string(grey.width) + "x" + std::to_string(grey.height - at.rows.first) +
             "+0+" + std::to_string(at.rows.first);
    };
    WindowPixels grey;
    std::set<std::string> read;
    // The words read on the settled screen once one of them is `word`; the screenshot is
    // shots-stem.png.
    const auto readOnceShown = [&](const std::string& stem, const std::string& word) {
      return waitFor(
          [&] {
            if (!settledScreenshot(shots + "-" + stem + "-settled.png") ||
                !greyOf(at.mainId, shots + "-" + stem, grey))
              return false;
            read = wordsRead(shots + "-" + stem + ".png", crop(grey), shots + "-" + stem);
            return read.count(word) > 0;
          },
          30000);
    };
    ASSERT_TRUE(readOnceShown("shown", "Zimbles")) << "no palette drawn";
    EXPECT_TRUE(allRead(read, {"filter", "Close", "Zimbles", "Building", "Blocks"}, "the palette"));
    // The filter field clicked (on its hint), "Display" typed and entered: the matching kinds'
    // rows show, their folders opened, and the palette takes the width they need.
    const auto boxes = wordBoxes(shots + "-shown.png", crop(grey), 0, at.rows.first, shots);
    const auto hint = boxes.find("filter");
    ASSERT_NE(hint, boxes.end()) << "no filter hint found";
    const Geometry place = screenPlaceOf(at.mainId);
    shellRun("xdotool mousemove " +
             std::to_string(place.x + hint->second.x + hint->second.width / 2) + " " +
             std::to_string(place.y + hint->second.y + hint->second.height / 2) +
             " click 1 >/dev/null 2>&1");
    shellRun("xdotool key --clearmodifiers ctrl+a type Display >/dev/null 2>&1");
    shellRun("xdotool key --clearmodifiers Return >/dev/null 2>&1");
    ASSERT_TRUE(readOnceShown("filtered", "Value")) << "the filtered rows did not show";
    // Read again once the drawing that followed the rows' settled.
    ASSERT_TRUE(readOnceShown("widened", "Value"));
    EXPECT_TRUE(allRead(read, {"Audio", "Value", "Display", "Terminal", "Close"},
                        "the palette filtered"));
    EXPECT_EQ(at.program->terminate(30000), 0);
    kept.clear();
    for (const auto& file : std::filesystem::directory_iterator(settings))
      kept[file.path().filename().string()] = startup_test::readFile(file.path().string());
  }
}

}  // namespace realprogram::ui_scale_native_controls_program_test
