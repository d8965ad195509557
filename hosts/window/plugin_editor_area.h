#pragma once
// The area of a plug-in window that the plug-in's own editor draws into (every format): a
// panel, or a scrolled window that keeps its size on screen and scrolls over the editor, whose
// native X11 window the plug-in gets as its parent. GUI thread only.

#include <wx/window.h>

namespace korvane {

// The area as a child of parent, at (0, 30) with the given id and size as its least size.
wxWindow* makePluginEditorArea(wxWindow* parent, int id, const wxSize& size, bool scrolled);

// The X11 window id of the area (made native, and realized when its frame is not mapped yet,
// on first use); 0 without one. The server knows the window when this returns, so a plug-in
// on a connection of its own may name it as a parent at once.
unsigned long pluginEditorAreaWindowId(wxWindow* area);

// The plug-in's editor size: a panel takes it, a scrolled area scrolls over it; the caller then
// lays its frame out again. Sizes of 0 or below change nothing.
void setPluginEditorAreaSize(wxWindow* area, int width, int height);

}  // namespace korvane
