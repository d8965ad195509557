/*
 * Registers StaticText in wx's class table, derived from wxStaticText.
 */
#include "widgets/static_text.h"

namespace korvane {

wxIMPLEMENT_DYNAMIC_CLASS(StaticText, wxStaticText);

}  // namespace korvane
