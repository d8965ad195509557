/*
 * Plays the user's part without opening a window. Answers held in optionals start empty, so until
 * a test fills one its question counts as cancelled: the method returns false and leaves the
 * caller's output argument as it was. Where a question is recorded, that happens before the answer
 * is looked at, so cancelled questions show in the records too. An answer is not used up by a
 * call; it serves later calls until the test changes it.
 */
#pragma once
// The editors' dialogs answered the way a test sets, recording what was asked.

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "widgets/contained_gui.h"

namespace korvane {

class FakeEditorDialogs : public EditorDialogs {
 public:
  bool offers(EditorDialogKind kind) const override { return offered.count(kind) != 0; }
  bool askRename(wxWindow*, const std::string& current, std::string& entered) override {
    renameShown.push_back(current);
    if (!renameAnswer) return false;
    entered = *renameAnswer;
    return true;
  }
  bool askText(wxWindow*, const std::string& prompt, const std::string& caption,
               const std::string& initial, std::string& entered) override {
    // Joined by bars into one entry: prompt "Name", caption "Edit" and initial "A" give
    // "Name|Edit|A".
    textAsked.push_back(prompt + "|" + caption + "|" + initial);
    if (!textAnswer) return false;
    entered = *textAnswer;
    return true;
  }
  bool askInteger(wxWindow*, const std::string& prompt, const std::string& caption,
                  int32_t initial, int32_t& value) override {
    integerAsked.push_back(prompt + "|" + caption + "|" + std::to_string(initial));
    if (!integerAnswer) return false;
    value = *integerAnswer;
    return true;
  }
  // Counts as cancelled whatever the test sets, and leaves no record.
  bool askValue(wxWindow*, const std::string&, const std::string&, double, double&) override {
    return false;
  }
  void removeMultiplePresets(wxWindow*, Zimble* module) override {
    // Calling an empty std::function throws, so without a handler the request does nothing.
    if (onRemoveMultiple) onRemoveMultiple(module);
  }
  LearnSourceChoice chooseLearnSource(wxWindow*, const std::vector<std::string>& names,
                                      bool withCCType) override {
    learnChoices.push_back(names);
    learnWithCCType.push_back(withCCType);
    return learnAnswer;
  }
  bool chooseCCType(wxWindow*, const std::string& sourceName, int32_t& ccType) override {
    ccTypeAsked.push_back(sourceName);
    if (!ccTypeAnswer) return false;
    ccType = *ccTypeAnswer;
    return true;
  }

  // The learn source and CC type questions are not in the default set; a test that wants them
  // offered inserts their kinds.
  std::set<EditorDialogKind> offered{EditorDialogKind::Rename, EditorDialogKind::TextEntry,
                                     EditorDialogKind::IntegerEntry, EditorDialogKind::ValueEntry};
  std::optional<std::string> renameAnswer;
  std::optional<int32_t> integerAnswer;
  std::optional<std::string> textAnswer;
  std::vector<std::string> renameShown, integerAsked, textAsked;
  std::function<void(Zimble*)> onRemoveMultiple;
  LearnSourceChoice learnAnswer;
  // Grows in step with learnWithCCType, so the same index in both describes one question.
  std::vector<std::vector<std::string>> learnChoices;
  std::vector<bool> learnWithCCType;
  std::optional<int32_t> ccTypeAnswer;
  std::vector<std::string> ccTypeAsked;
};

}  // namespace korvane
