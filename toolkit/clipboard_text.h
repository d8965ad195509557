#pragma once
// Plain UTF-8 text on the system clipboard (the CLIPBOARD selection), for
// board selections, names and the text formats of editing controls. GUI
// thread only; each call opens and closes the clipboard.

#include <string>

namespace korvane {

// Puts the text on the clipboard; an empty text is still an entry. True when
// the clipboard took it.
bool setClipboardText(const std::string& text);
// The clipboard's text; false (out unchanged) when it offers none or cannot
// be opened.
bool getClipboardText(std::string& out);
// Whether the clipboard offers text; asks only for the format, never fetches it.
bool clipboardHasText();
// Empties the clipboard.
void clearClipboard();

}  // namespace korvane
