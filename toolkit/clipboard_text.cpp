#include "toolkit/clipboard_text.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace korvane {

namespace {

// Opens the CLIPBOARD selection (not the primary one) for one operation.
class OpenClipboard {
 public:
  OpenClipboard() {
    if (wxTheClipboard == nullptr) return;
    wxTheClipboard->UsePrimarySelection(false);
    open_ = wxTheClipboard->Open();
  }
  ~OpenClipboard() {
    if (open_) wxTheClipboard->Close();
  }
  explicit operator bool() const { return open_; }

 private:
  bool open_ = false;
};

}  // namespace

bool setClipboardText(const std::string& text) {
  OpenClipboard clipboard;
  if (!clipboard) return false;
  wxTheClipboard->Clear();
  // The clipboard owns the data object from here on.
  return wxTheClipboard->SetData(
      new wxTextDataObject(wxString::FromUTF8(text.data(), text.size())));
}

bool getClipboardText(std::string& out) {
  OpenClipboard clipboard;
  if (!clipboard) return false;
  if (!wxTheClipboard->IsSupported(wxDF_UNICODETEXT) && !wxTheClipboard->IsSupported(wxDF_TEXT)) {
    return false;
  }
  wxTextDataObject data;
  if (!wxTheClipboard->GetData(data)) return false;
  const wxString text = data.GetText();
  const std::string utf8 = text.utf8_string();
  // The text up to its first NUL, as a C string would give it.
  out.assign(utf8.c_str());
  return true;
}

bool clipboardHasText() {
  OpenClipboard clipboard;
  if (!clipboard) return false;
  return wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT);
}

void clearClipboard() {
  OpenClipboard clipboard;
  if (clipboard) wxTheClipboard->Clear();
}

}  // namespace korvane
