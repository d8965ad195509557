#pragma once
// A test hook of the program: with ZIMBLE_TEST_EDITOR_LAYOUT naming a file, once the main window
// is up the program places one module of each kind of its catalogue on the board shown (as the
// board's menu does), opens its editor (as a double click on its body does) and, once the window
// is shown and placed by the window manager (framed, and its rows laid out in what the frame
// leaves), writes the geometry of the window, its controls and the
// drawn controls of its panel to the file; then it closes the editor and takes the next kind.
// ZIMBLE_TEST_EDITOR_LAYOUT_KINDS (type ids separated by commas) limits it to the kinds named.
// ZIMBLE_TEST_EDITOR_LAYOUT_KEEP set leaves each editor open once reported: each time the window
// manager places it again at another size (the user or the window manager resized it), it is
// reported again, followed by another "done".
// ZIMBLE_TEST_UI_SCALE overrides the display's scale factor for the widgets' sizes.
//
// The file, one record a line, fields separated by tabs:
//   kind <type id>
//   none <why>                                   (no editor window for that kind)
//   message <text>                               (what the program told the user as it refused
//                                                 to place the kind)
//   frame <width> <height> <client width> <client height> <sizer's width> <sizer's height>
//         <X window>
//   window <n> <parent n> <x> <y> <width> <height> <text width> <text height> <class> <label>
//       (client coordinates of the frame; the text size is what its text needs, 0 for none)
//   contained <window n>                         (the window of the module's own panel)
//   panel <window n> <width> <height>            (a panel's drawn container, view units)
//   view <window n> <left> <top> <right> <bottom> <is a control>
//   end
// and "done" after the last kind.

namespace korvane {

class ZimbleApp;

// Starts the report when the hook's variable is set; nothing otherwise.
void startEditorLayoutReport(ZimbleApp& app);
// The hook's UI scale; 0 when not set.
double testUIScaleOverride();

}  // namespace korvane
