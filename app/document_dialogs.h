#pragma once
// The questions, messages and places the main window's document commands need: the
// save-changes question, error and information boxes, the name prompt of "Find/Highlight...",
// the desktop opener for the help pages, and the folders the choosers start in. The default
// uses the application's message boxes and folders; tests install their own. GUI thread.

#include <string>
#include <vector>

class wxWindow;

namespace korvane {

class DocumentDialogs {
 public:
  enum class Answer { Yes, No, Cancel };

  virtual ~DocumentDialogs() = default;
  // Modal question captioned "Zimble" with Yes, No and Cancel; without the application object
  // (no one to answer) No.
  virtual Answer askSaveChanges(wxWindow* owner, const std::string& text);
  // Modal question captioned "Zimble" with Yes and No; true for Yes. Without the application
  // object No.
  virtual bool askYesNo(wxWindow* owner, const std::string& text);
  // An error box (the text is logged as an error line too).
  virtual void showError(wxWindow* owner, const std::string& text);
  virtual void showInformation(wxWindow* owner, const std::string& text);
  // The one-line prompt with its text selected; true and the text on OK.
  virtual bool askText(wxWindow* owner, const std::string& caption, const std::string& prompt,
                       std::string& text);
  // Hands a document (a local file) to the desktop's opener; never runs a program.
  virtual bool openDocument(const std::string& path);
  // The user's document folder of the program (with "layouts" and "groups"); empty when none.
  virtual std::string userFolder();
  // The application's folder list entry; empty when none.
  virtual std::string applicationFolder(int index);
};

// Not owned; null restores the default.
void setDocumentDialogs(DocumentDialogs* dialogs);
DocumentDialogs& documentDialogs();

// The message for a file that is no board: "Cannot open <path>: <reason>." and, on a line of
// its own, what happens instead.
std::string notABoardText(const std::string& path, const std::string& reason,
                          const std::string& instead);
// The message for a damaged board of which what could be read was opened.
std::string damagedBoardText(const std::string& path);
// The message for an opened board with modules whose kinds could not be made (one line each);
// empty when there are none.
std::string unmadeModulesText(const std::string& path, const std::vector<std::string>& modules);

// The file: URL of an absolute path, every byte outside the unreserved set and "/" escaped.
std::string fileUrlOf(const std::string& path);

}  // namespace korvane
