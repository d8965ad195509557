// The presets row of the editor frame on built-in oscillator and noise modules, in a real window
// under a private X server: the menu's entries arrive as the popup menu delivers them (a menu
// command at the "Presets" button), the choice as a choice event, the row's buttons as clicks.
// The dialogs are answered by fakes of the installed seams (editor dialogs, file dialog, message
// box).

#include "editors/presets_row.h"

#include <gtest/gtest.h>
#include <wx/choice.h>
#include <wx/frame.h>
#include <wx/menu.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/preset_serializer.h"
#include "modules/audio/bind_generators.h"
#include "registry/builtin/binding.h"
#include "tests/modules/audio/generators_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"
#include "tests/toolkit/xvfb_session.h"
#include "tests/editors/fake_editor_dialogs.h"
#include "widgets/contained_gui.h"
#include "widgets/file_selector.h"
#include "widgets/parameter_widgets.h"

namespace korvane {
namespace {

// The file dialog: records each request and answers with the next path ("" cancels).
class PresetsRowFileDialogs : public FileDialogDriver {
 public:
  FileDialogAnswer showFileDialog(const FileDialogSpec& spec) override {
    specs.push_back(spec);
    FileDialogAnswer answer;
    if (!answerPath.empty()) {
      answer.confirmed = true;
      answer.paths.push_back(answerPath);
    }
    return answer;
  }
  bool showFolderDialog(const std::string&, wxWindow*, const std::string&, std::string&) override {
    return false;
  }
  bool confirmReplace(const std::string&, wxWindow*) override { return true; }

  std::vector<FileDialogSpec> specs;
  std::string answerPath;
};

std::vector<std::string> presetsRowMessages;
void recordPresetsRowMessage(wxWindow*, const std::string& text, EditorMessageKind kind, int) {
  presetsRowMessages.push_back((kind == EditorMessageKind::Error ? "error: " : "other: ") + text);
}

// The frame as the row sees it; like the frame, its control listener gives "Preset Number"
// for the presets choice.
class PresetsRowTestHost : public PresetsRowHost, public ControlListener {
 public:
  explicit PresetsRowTestHost(Zimble* module) : module(module) {}
  Zimble* presetsModule() override { return module; }
  ControlListener* presetsControlListener() override { return this; }
  Parameter* getParameter(int controlId) override {
    return controlId == PresetsRow::kChoiceId ? module->getParameter(kParamPresetNumber) : nullptr;
  }
  void touchAndFire(Zimble* m, Parameter* parameter) override {
    touched.push_back(parameter->getId());
    m->fireParameterUpdate(parameter, true);
  }
  Zimble* module;
  std::vector<int32_t> touched;
};

std::string typeOfClass(const char* className) {
  const auto rows = builtinRowsOfClass(className);
  return rows.empty() ? std::string() : rows.front().typeId;
}

class PresetsRowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (toolkit_test::XvfbSession::get() == nullptr)
      SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << toolkit_test::XvfbSession::reason();
    static const int bound = bindGeneratorKinds();
    (void)bound;
    env.set("XDG_DOCUMENTS_DIR", docs.str());
    std::filesystem::create_directories(presetsDir());
    setEditorDialogs(&dialogs);
    setFileDialogDriver(&files);
    setEditorMessageProvider(&recordPresetsRowMessage);
    presetsRowMessages.clear();
    oscillator = makeModule("korvane::ToneGenerator");
    ASSERT_NE(oscillator, nullptr);
  }
  void TearDown() override {
    closeRow();
    setEditorDialogs(nullptr);
    setFileDialogDriver(nullptr);
    setEditorMessageProvider(nullptr);
  }

  Zimble* makeModule(const char* className) {
    const std::string type = typeOfClass(className);
    std::unique_ptr<Generator> generator = BuiltinBindings::instance().makeGenerator(type);
    if (!generator) return nullptr;
    std::unique_ptr<Zimble> module(generator->create());
    if (!module || !module->init(&board.context, &board.dsp)) return nullptr;
    board.modules.push_back(std::move(module));
    return board.modules.back().get();
  }

  std::string presetsDir() const { return docs / "Korvane/Zimble/presets"; }

  // The row of the module in a shown frame, as the editor frame embeds it.
  PresetsRow& openRow(Zimble* module) {
    closeRow();
    host = std::make_unique<PresetsRowTestHost>(module);
    frame = new wxFrame(nullptr, wxID_ANY, "presets", wxDefaultPosition, wxSize(600, 80));
    row = new PresetsRow(frame, *host);
    // The editor frame's table hands the row's commands back to it.
    PresetsRow* shown = row;
    auto handBack = [shown](wxCommandEvent& event) { shown->handleCommand(event); };
    frame->Bind(wxEVT_MENU, handBack);
    frame->Bind(wxEVT_CHOICE, handBack);
    frame->Show();
    toolkit_test::XvfbSession::get()->pump(10);
    return *row;
  }
  void closeRow() {
    if (frame != nullptr) frame->Destroy();
    frame = nullptr;
    row = nullptr;
    if (auto* s = toolkit_test::XvfbSession::get()) s->pump(10);
  }

  // A menu entry chosen: only an enabled entry can be; its command arrives at the button that
  // popped the menu up.
  void choose(int id) {
    ASSERT_NE(row->getMenu()->FindItem(id), nullptr) << id;
    ASSERT_TRUE(row->getMenu()->IsEnabled(id)) << "entry " << id << " is disabled";
    wxCommandEvent command(wxEVT_MENU, id);
    command.SetEventObject(row->getMenu());
    row->getPresetsButton()->ProcessWindowEvent(command);
  }
  // The user picks entry index of the choice.
  void pick(int index) {
    wxChoice* choice = row->getChoice();
    ASSERT_TRUE(choice->IsEnabled());
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, choice->GetId());
    event.SetInt(index);
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
  }

  std::vector<std::string> choiceEntries() const {
    std::vector<std::string> out;
    for (unsigned i = 0; i < row->getChoice()->GetCount(); ++i)
      out.push_back(row->getChoice()->GetString(i).utf8_string());
    return out;
  }
  std::vector<std::string> presetNames(Zimble* module) const {
    std::vector<std::string> out;
    module->getPresetNames(out);
    return out;
  }
  int32_t presetNumber(Zimble* module) const {
    int32_t value = -1;
    module->getParameter(kParamPresetNumber)->getValue(value);
    return value;
  }
  // The entries that need a preset, enabled or not, with the choice.
  void expectPresetControls(bool enabled) {
    EXPECT_EQ(row->getChoice()->IsEnabled(), enabled);
    for (int id : {PresetsRow::kRenameId, PresetsRow::kRemoveId, PresetsRow::kSaveId})
      EXPECT_EQ(row->getMenu()->IsEnabled(id), enabled) << id;
    // Their dialogs are not offered yet.
    for (int id : {PresetsRow::kOrganizeId, PresetsRow::kRemoveMultipleId})
      EXPECT_FALSE(row->getMenu()->IsEnabled(id)) << id;
    for (int id : {PresetsRow::kAddId, PresetsRow::kAddNId, PresetsRow::kAddCopyId,
                   PresetsRow::kAddCopyReadOnlyId, PresetsRow::kAddNCopiesId, PresetsRow::kLoadId})
      EXPECT_TRUE(row->getMenu()->IsEnabled(id)) << id;
  }

  // The oscillator's first real parameter of its own, the one the tests vary.
  Parameter* level(Zimble* module) const {
    std::vector<Parameter*> all;
    module->collectAllParameters(all);
    for (Parameter* p : all)
      if (p->getId() >= 0 && p->getValueKind() == kParameterReal) return p;
    return nullptr;
  }
  double levelAt(Zimble* module, double fraction) const {
    Parameter* p = level(module);
    return p->getRangeMin() + (p->getRangeMax() - p->getRangeMin()) * fraction;
  }
  void setLevel(Zimble* module, double fraction) {
    module->setParameterDouble(level(module), levelAt(module, fraction));
  }
  double currentLevel(Zimble* module) const {
    double v = 0;
    level(module)->getValue(v);
    return v;
  }
  double storedLevel(Zimble* module, size_t preset) const {
    return module->getPresets()[preset]->entries.at(level(module)->getId()).realValue;
  }
  // A dynamic preset keeps what the module shows when the module leaves it: each preset gets
  // its level set while it is the current one.
  void addPresetsAt(std::initializer_list<double> fractions) {
    for (double f : fractions) {
      choose(PresetsRow::kAddId);
      setLevel(host->module, f);
    }
  }

  testing::Board board{44100, 256};
  testenv::TempDir docs;
  testenv::ScopedEnv env;
  FakeEditorDialogs dialogs;
  PresetsRowFileDialogs files;
  std::unique_ptr<PresetsRowTestHost> host;
  wxFrame* frame = nullptr;
  PresetsRow* row = nullptr;
  Zimble* oscillator = nullptr;
};

TEST_F(PresetsRowTest, RowHasTheChoiceMenuAndButtonsOfTheModuleFlags) {
  EXPECT_TRUE(PresetsRow::wanted(oscillator));
  openRow(oscillator);
  ASSERT_NE(row->getChoice(), nullptr);
  EXPECT_EQ(row->getChoice()->GetId(), 204);
  auto* choice = dynamic_cast<Choice*>(row->getChoice());
  ASSERT_NE(choice, nullptr) << "the parameter-bound choice";
  EXPECT_EQ(choice->getControlListener(), host.get());
  EXPECT_EQ(choice->getOwner(), frame);
  EXPECT_EQ(row->getPresetsButton()->GetLabel(), "Presets");
  // The menu top to bottom, with its rules.
  std::vector<std::string> menu;
  for (wxMenuItem* item : row->getMenu()->GetMenuItems())
    menu.push_back(item->IsSeparator() ? "-" : std::to_string(item->GetId()) + " " +
                                                   item->GetItemLabelText().utf8_string());
  EXPECT_EQ(menu, (std::vector<std::string>{
                      "205 Rename", "-", "206 Add", "217 Add N", "207 Add Copy",
                      "216 Add Copy (read-only)", "218 Add N copies", "-", "220 Remove", "-",
                      "209 Load", "210 Save", "-", "219 Organize", "208 Remove multiple"}));
  // "Params" and "Lock" need dialogs that are not offered; "Random" and "Mutate" do not.
  for (auto [id, enabled] : {std::pair{202, false}, {201, false}, {200, true}, {203, true}}) {
    auto* button = dynamic_cast<KButton*>(row->FindWindow(id));
    ASSERT_NE(button, nullptr) << id;
    EXPECT_EQ(button->IsEnabled(), enabled) << id;
  }

  // The clock keeps no presets and does not randomize: no row. The comment keeps presets but
  // does not randomize: the presets choice without the four buttons.
  EXPECT_FALSE(PresetsRow::wanted(makeModule("korvane::ZimbleClock")));
  Zimble* comment = makeModule("korvane::ZimbleComment");
  ASSERT_TRUE(PresetsRow::wanted(comment));
  openRow(comment);
  EXPECT_NE(row->getChoice(), nullptr);
  for (int id : {200, 201, 202, 203}) EXPECT_EQ(row->FindWindow(id), nullptr) << id;
}

TEST_F(PresetsRowTest, NoPresetsOpensDisabledAndAddEnablesWithTheCurrentValues) {
  openRow(oscillator);
  expectPresetControls(false);
  EXPECT_TRUE(choiceEntries().empty());

  setLevel(oscillator, 0.25);
  choose(PresetsRow::kAddId);
  expectPresetControls(true);
  EXPECT_EQ(choiceEntries(), std::vector<std::string>{"Preset 1"});
  EXPECT_EQ(row->getChoice()->GetSelection(), 0);
  EXPECT_EQ(presetNumber(oscillator), 0);
  EXPECT_DOUBLE_EQ(storedLevel(oscillator, 0), levelAt(oscillator, 0.25));
}

TEST_F(PresetsRowTest, ChoosingAnEntryRecallsThatPreset) {
  openRow(oscillator);
  addPresetsAt({0.2, 0.7});
  EXPECT_EQ(row->getChoice()->GetSelection(), 1);
  pick(0);
  EXPECT_DOUBLE_EQ(currentLevel(oscillator), levelAt(oscillator, 0.2));
  EXPECT_EQ(presetNumber(oscillator), 0);
  EXPECT_EQ(host->touched, std::vector<int32_t>{kParamPresetNumber});
  pick(1);
  EXPECT_DOUBLE_EQ(currentLevel(oscillator), levelAt(oscillator, 0.7));
}

TEST_F(PresetsRowTest, AddNAppendsTheCountAndSelectsTheFirstNew) {
  struct Case {
    std::optional<int32_t> answer;  // none: cancelled
    std::vector<std::string> names;
    int selected;
  };
  const Case cases[] = {
      {3, {"Preset 1", "Preset 2", "Preset 3", "Preset 4", "Preset 5"}, 2},
      {std::nullopt, {"Preset 1", "Preset 2"}, 1},
      {0, {"Preset 1", "Preset 2"}, 1},
      {-4, {"Preset 1", "Preset 2"}, 1},
  };
  for (const Case& c : cases) {
    oscillator->clearPresets();
    openRow(oscillator);
    addPresetsAt({0.1, 0.2});
    setLevel(oscillator, 0.9);
    dialogs.integerAnswer = c.answer;
    dialogs.integerAsked.clear();
    choose(PresetsRow::kAddNId);
    EXPECT_EQ(dialogs.integerAsked, std::vector<std::string>{"Add Presets|Number of presets|16"});
    EXPECT_EQ(presetNames(oscillator), c.names);
    EXPECT_EQ(choiceEntries(), c.names);
    EXPECT_EQ(row->getChoice()->GetSelection(), c.selected);
    EXPECT_EQ(presetNumber(oscillator), c.selected);
    // New presets hold the values the module had when they were added.
    for (size_t i = 2; i < c.names.size(); ++i)
      EXPECT_DOUBLE_EQ(storedLevel(oscillator, i), levelAt(oscillator, 0.9)) << i;
  }
}

TEST_F(PresetsRowTest, CopiesTakeTheSelectedPresetAndTheReadOnlyCopyIsStatic) {
  openRow(oscillator);
  addPresetsAt({0.1, 0.6});
  pick(1);
  setLevel(oscillator, 0.3);  // the current preset follows the module
  dialogs.integerAnswer = 2;
  choose(PresetsRow::kAddNCopiesId);
  ASSERT_EQ(oscillator->getPresets().size(), 4u);
  EXPECT_EQ(row->getChoice()->GetSelection(), 2);
  for (size_t i : {2u, 3u}) {
    EXPECT_DOUBLE_EQ(storedLevel(oscillator, i), levelAt(oscillator, 0.3)) << i;
    EXPECT_FALSE(oscillator->getPresets()[i]->isStatic);
  }

  pick(0);
  choose(PresetsRow::kAddCopyId);
  ASSERT_EQ(oscillator->getPresets().size(), 5u);
  EXPECT_DOUBLE_EQ(storedLevel(oscillator, 4), levelAt(oscillator, 0.1));
  EXPECT_FALSE(oscillator->getPresets()[4]->isStatic);
  EXPECT_EQ(row->getChoice()->GetSelection(), 4);

  pick(1);
  choose(PresetsRow::kAddCopyReadOnlyId);
  ASSERT_EQ(oscillator->getPresets().size(), 6u);
  EXPECT_TRUE(oscillator->getPresets()[5]->isStatic);
  EXPECT_DOUBLE_EQ(storedLevel(oscillator, 5), levelAt(oscillator, 0.3));
  EXPECT_EQ(choiceEntries().size(), 6u);
  EXPECT_EQ(presetNumber(oscillator), 5);
}

TEST_F(PresetsRowTest, RenameTakesTheEnteredNameAndCancelKeepsIt) {
  openRow(oscillator);
  addPresetsAt({0.1, 0.2});
  pick(0);
  dialogs.renameAnswer = std::nullopt;
  choose(PresetsRow::kRenameId);
  EXPECT_EQ(presetNames(oscillator), (std::vector<std::string>{"Preset 1", "Preset 2"}));

  dialogs.renameAnswer = "Soft & low";
  choose(PresetsRow::kRenameId);
  EXPECT_EQ(dialogs.renameShown, (std::vector<std::string>{"Preset 1", "Preset 1"}));
  EXPECT_EQ(presetNames(oscillator), (std::vector<std::string>{"Soft & low", "Preset 2"}));
  EXPECT_EQ(choiceEntries(), presetNames(oscillator));
  EXPECT_EQ(row->getChoice()->GetSelection(), 0);
  // The rename reaches "Preset Number"'s choices (links and OSC show them).
  EXPECT_EQ(oscillator->getParameter(kParamPresetNumber)->getChoices().at(0), "Soft & low");
}

TEST_F(PresetsRowTest, RemovingFollowsTheModuleAndTheLastDisablesTheControls) {
  openRow(oscillator);
  addPresetsAt({0.1, 0.2, 0.3});
  pick(1);
  choose(PresetsRow::kRemoveId);
  EXPECT_EQ(presetNames(oscillator), (std::vector<std::string>{"Preset 1", "Preset 3"}));
  EXPECT_EQ(choiceEntries(), presetNames(oscillator));
  // The module made the neighbour current; the choice shows it.
  EXPECT_EQ(row->getChoice()->GetSelection(), presetNumber(oscillator));
  choose(PresetsRow::kRemoveId);
  expectPresetControls(true);
  choose(PresetsRow::kRemoveId);
  EXPECT_TRUE(oscillator->getPresets().empty());
  EXPECT_TRUE(choiceEntries().empty());
  expectPresetControls(false);
  // Add Copy without a selection adds a plain preset.
  choose(PresetsRow::kAddCopyId);
  EXPECT_EQ(presetNames(oscillator), std::vector<std::string>{"Preset 1"});
  expectPresetControls(true);
}

TEST_F(PresetsRowTest, SaveProposesThePresetsFolderAndLoadRefillsTheSameType) {
  openRow(oscillator);
  addPresetsAt({0.15, 0.55});
  dialogs.renameAnswer = "Bright";
  choose(PresetsRow::kRenameId);
  setLevel(oscillator, 0.8);  // goes into the current preset on save

  const std::string path = presetsDir() + "/mine.zprs";
  files.answerPath = path;
  choose(PresetsRow::kSaveId);
  ASSERT_EQ(files.specs.size(), 1u);
  EXPECT_EQ(files.specs[0].mode, FileSelectorRequest::kSave);
  EXPECT_EQ(files.specs[0].title, "Select a file");
  EXPECT_EQ(files.specs[0].folder, presetsDir());
  EXPECT_EQ(files.specs[0].fileName, oscillator->getTypeId() + ".zprs");
  EXPECT_EQ(files.specs[0].owner, frame);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_TRUE(presetsRowMessages.empty());

  // Into another oscillator with presets of its own: replaced, entry 0 selected and recalled.
  Zimble* other = makeModule("korvane::ToneGenerator");
  openRow(other);
  addPresetsAt({0.05, 0.05, 0.05});
  files.specs.clear();
  choose(PresetsRow::kLoadId);
  ASSERT_EQ(files.specs.size(), 1u);
  EXPECT_EQ(files.specs[0].mode, FileSelectorRequest::kOpen);
  EXPECT_EQ(files.specs[0].folder, presetsDir());
  EXPECT_EQ(files.specs[0].fileName, "");
  EXPECT_EQ(presetNames(other), (std::vector<std::string>{"Preset 1", "Bright"}));
  EXPECT_EQ(choiceEntries(), presetNames(other));
  EXPECT_EQ(row->getChoice()->GetSelection(), 0);
  EXPECT_EQ(presetNumber(other), 0);
  EXPECT_DOUBLE_EQ(currentLevel(other), levelAt(other, 0.15));
  pick(1);
  EXPECT_DOUBLE_EQ(currentLevel(other), levelAt(other, 0.8));
  expectPresetControls(true);

  // Cancelled dialogs change nothing.
  files.answerPath.clear();
  choose(PresetsRow::kLoadId);
  EXPECT_EQ(presetNames(other), (std::vector<std::string>{"Preset 1", "Bright"}));
  EXPECT_TRUE(presetsRowMessages.empty());
}

TEST_F(PresetsRowTest, SaveWithoutThePresetsFolderProposesNoFolder) {
  std::filesystem::remove_all(presetsDir());
  openRow(oscillator);
  choose(PresetsRow::kAddId);
  files.answerPath.clear();
  choose(PresetsRow::kSaveId);
  ASSERT_EQ(files.specs.size(), 1u);
  EXPECT_EQ(files.specs[0].folder, "");
}

TEST_F(PresetsRowTest, FilesThatGiveNoPresetsKeepTheModulePresetsAndSayWhy) {
  // Written by a noise module: of another type for the oscillator.
  Zimble* noise = makeModule("korvane::NoiseGenerator");
  ASSERT_NE(noise, nullptr);
  noise->addPreset(false, true);
  const std::string otherType = presetsDir() + "/noise.zprs";
  ASSERT_TRUE(PresetSerializer().savePresetsToFile(noise, otherType));

  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(presetsDir() + "/" + name, std::ios::binary) << text;
    return presetsDir() + "/" + name;
  };
  const std::string type = oscillator->getTypeId();
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {otherType, "error: Presets are not for this type of zimble"},
      {write("cut.zprs", "<?xml version=\"1.0\"?>\r\n<ZimblePresets type=\"" + type +
                             "\">\r\n<Preset name=\"A\"><Parameter id=\"0\">0."),
       "error: The presets file cannot be read:\n" + presetsDir() + "/cut.zprs"},
      {write("empty.zprs", "<ZimblePresets type=\"" + type + "\">\r\n</ZimblePresets>\r\n"),
       "error: The presets file holds no preset:\n" + presetsDir() + "/empty.zprs"},
      {write("noise.txt", "not a presets file at all"),
       "error: The presets file cannot be read:\n" + presetsDir() + "/noise.txt"},
      {presetsDir() + "/missing.zprs",
       "error: The presets file cannot be read:\n" + presetsDir() + "/missing.zprs"},
  };
  openRow(oscillator);
  addPresetsAt({0.3, 0.6});
  dialogs.renameAnswer = "Kept";
  choose(PresetsRow::kRenameId);
  const std::vector<std::string> before = presetNames(oscillator);
  for (const Case& c : cases) {
    presetsRowMessages.clear();
    files.answerPath = c.path;
    choose(PresetsRow::kLoadId);
    EXPECT_EQ(presetsRowMessages, std::vector<std::string>{c.message}) << c.path;
    EXPECT_EQ(presetNames(oscillator), before) << c.path;
    EXPECT_EQ(choiceEntries(), before) << c.path;
    EXPECT_DOUBLE_EQ(storedLevel(oscillator, 0), levelAt(oscillator, 0.3)) << c.path;
    expectPresetControls(true);
  }
}

TEST_F(PresetsRowTest, FailedSaveShowsAnErrorBox) {
  openRow(oscillator);
  choose(PresetsRow::kAddId);
  files.answerPath = docs / "no such folder/x.zprs";
  choose(PresetsRow::kSaveId);
  EXPECT_EQ(presetsRowMessages, std::vector<std::string>{"error: The presets could not be saved to\n" +
                                                         files.answerPath});
  EXPECT_EQ(presetNames(oscillator), std::vector<std::string>{"Preset 1"});
}

TEST_F(PresetsRowTest, OfferedOrganizingDialogsEnableTheirEntries) {
  dialogs.offered.insert(EditorDialogKind::PresetsOrganize);
  dialogs.offered.insert(EditorDialogKind::PresetsRemoveMultiple);
  dialogs.onRemoveMultiple = [](Zimble* module) {
    module->deletePreset(0);
    module->deletePreset(0);
  };
  openRow(oscillator);
  EXPECT_FALSE(row->getMenu()->IsEnabled(PresetsRow::kRemoveMultipleId));  // no preset yet
  addPresetsAt({0.1, 0.2, 0.3});
  EXPECT_TRUE(row->getMenu()->IsEnabled(PresetsRow::kOrganizeId));
  choose(PresetsRow::kRemoveMultipleId);  // the fake removes the first two
  EXPECT_EQ(presetNames(oscillator), std::vector<std::string>{"Preset 3"});
  EXPECT_EQ(choiceEntries(), presetNames(oscillator));
}

TEST_F(PresetsRowTest, PresetAddedByAModuleCommandIsAppendedUnselected) {
  openRow(oscillator);
  oscillator->addPreset(false, true);
  row->presetAdded("Preset 1");
  expectPresetControls(true);
  EXPECT_EQ(choiceEntries(), std::vector<std::string>{"Preset 1"});
  EXPECT_EQ(row->getChoice()->GetSelection(), wxNOT_FOUND);
}

TEST_F(PresetsRowTest, RandomAndMutateButtonsChangeTheModuleParameters) {
  openRow(oscillator);
  for (int id : {PresetsRow::kRandomId, PresetsRow::kMutateId}) {
    auto* button = dynamic_cast<ButtonPanel*>(row->FindWindow(id));
    ASSERT_NE(button, nullptr);
    std::vector<Parameter*> all;
    oscillator->collectAllParameters(all);
    std::vector<std::string> before;
    auto text = [](Parameter* p) {
      std::string out;
      if (p->getId() >= 0) p->formatValue(out);
      return out;
    };
    for (Parameter* p : all) before.push_back(text(p));
    bool changed = false;
    for (int attempt = 0; attempt < 5 && !changed; ++attempt) {
      wxMouseEvent down(wxEVT_LEFT_DOWN);
      down.SetPosition(wxPoint(3, 3));
      button->onLeftDown(down);
      wxMouseEvent up(wxEVT_LEFT_UP);
      up.SetPosition(wxPoint(3, 3));
      button->onLeftUp(up);
      for (size_t i = 0; i < all.size(); ++i)
        changed |= text(all[i]) != before[i];
    }
    EXPECT_TRUE(changed) << id;
    const int32_t builtIn = id == PresetsRow::kRandomId ? kParamRandomize : kParamMutate;
    EXPECT_EQ(host->touched.back(), builtIn);
    bool flag = true;
    oscillator->getParameter(builtIn)->getValue(flag);
    EXPECT_FALSE(flag) << "the module clears it after acting";
  }
}

}  // namespace
}  // namespace korvane
