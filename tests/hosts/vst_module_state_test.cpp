// A VST 2.x plug-in's own state in boards (its chunk, or a bank of all its programs, as named
// values) and its bank and program files, loaded and saved by the OSC commands.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "hosts/vst2/vst2_fx_bank.h"
#include "platform/library_loader.h"
#include "runtime/state_block.h"
#include "runtime/user_paths.h"
#include "tests/hosts/vst_module_board_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

using Count = int (*)();
using SetExtra = void (*)(vst2::AEffect*, const uint8_t*, size_t);
using ExtraSize = size_t (*)(vst2::AEffect*);

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The text of the named value `key` in a board text, or "<none>".
std::string customData(const std::string& board, const std::string& key) {
  const std::string tag = "<CustomData name=\"" + key + "\">";
  size_t at = board.find(tag);
  if (at == std::string::npos) return "<none>";
  at += tag.size();
  return board.substr(at, board.find('<', at) - at);
}

float mirrored(ZimbleVST* vst, int id) {
  double v = -1.0;
  if (Parameter* p = vst->getParameter(id)) p->getValue(v);
  return static_cast<float>(v);
}

int setChunkCalls(const std::string& fixture) {
  auto count = fixtureFunction<Count>(moduleFixture(fixture), "fixtureSetChunkCalls");
  return count != nullptr ? count() : -1;
}

class VSTModuleState : public VSTModuleBoards {
 protected:
  // Opens a board of one module of the fixture with the given contents.
  ZimbleVST* openWith(const std::string& fixture, const std::string& contents,
                      const std::string& file = "board.zimble") {
    const std::string type = vstTypeId(kModuleGainId, 2, 2);
    FixtureVSTKinds::paths()[type] = moduleFixture(fixture);
    // The test holds the library too, so that a board reopened in between finds the same copy
    // (its counters and the test's function pointers stay valid).
    if (void* held = platform::openLibrary(moduleFixture(fixture)).handle) heldLibraries.push_back(held);
    ZimbleGroup* main = openBoardFile(file, boardFileText(zimbleText(type, contents), ""));
    return main != nullptr ? dynamic_cast<ZimbleVST*>(onlyModule(main)) : nullptr;
  }
  void TearDown() override {
    VSTModuleBoards::TearDown();
    for (void* held : heldLibraries) platform::closeLibrary(held);
  }
  std::vector<void*> heldLibraries;
  static void renameProgram(ZimbleVST* vst, int k, const char* name, float gain) {
    vst->dispatch(vst2::effSetProgram, 0, k);
    vst->dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(name));
    vst->setPluginParameter(0, gain);
  }
  static std::string programName(ZimbleVST* vst, int k) {
    char text[64] = {};
    vst->dispatch(vst2::effGetProgramNameIndexed, k, 0, text);
    return text;
  }
};

TEST_F(VSTModuleState, AChunkSurvivesSaveAndReloadAndSavesTheSameText) {
  ZimbleVST* vst = openWith("module_gain_chunks", parameterText(0, "0.3"));
  ASSERT_NE(vst, nullptr);
  const std::vector<uint8_t> extra(5000, 7);
  auto setExtra = fixtureFunction<SetExtra>(moduleFixture("module_gain_chunks"), "fixtureSetExtra");
  auto extraSize = fixtureFunction<ExtraSize>(moduleFixture("module_gain_chunks"), "fixtureExtraSize");
  setExtra(vst->getEffect(), extra.data(), extra.size());
  vst->setPluginParameter(2, 0.625f);
  const std::string first = saveBoardAs("first.zimble");
  EXPECT_EQ(customData(first, "VSTChunkCompressed"), "yes");
  EXPECT_EQ(customData(first, "VSTChunkSize"), std::to_string(12 + extra.size()));
  EXPECT_EQ(customData(first, "curProg"), "0");
  EXPECT_TRUE(isBase64Text(customData(first, "VSTChunk")));
  const int before = setChunkCalls("module_gain_chunks");
  vst = reopenBoard("first.zimble");
  ASSERT_NE(vst, nullptr);
  EXPECT_EQ(setChunkCalls("module_gain_chunks"), before + 1);
  EXPECT_EQ(extraSize(vst->getEffect()), extra.size());
  EXPECT_FLOAT_EQ(vst->getPluginParameter(2), 0.625f);
  std::vector<std::string> keys;
  vst->getAttributeKeys(keys);
  for (const std::string& key : keys) EXPECT_EQ(vst->getAttribute(key), "") << key;
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
}

TEST_F(VSTModuleState, AParamBankKeepsEveryProgramAndTheCurrentOne) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  renameProgram(vst, 0, "Zero", 0.125f);
  renameProgram(vst, 2, "Two", 0.875f);
  renameProgram(vst, 1, "One", 0.375f);
  setValue(*vst, kParamPresetNumber, 1);
  const std::string first = saveBoardAs("first.zimble");
  EXPECT_EQ(customData(first, "curProg"), "1");
  EXPECT_EQ(customData(first, "VSTChunkSize"), std::to_string(156 + 3 * (56 + 12)));
  vst = reopenBoard("first.zimble");
  ASSERT_NE(vst, nullptr);
  EXPECT_EQ(vst->dispatch(vst2::effGetProgram), 1);
  EXPECT_EQ(mirrored(vst, kParamPresetNumber), 1.0f);
  EXPECT_EQ(programName(vst, 0), "Zero");
  EXPECT_EQ(programName(vst, 2), "Two");
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.375f);
  vst->dispatch(vst2::effSetProgram, 0, 2);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.875f);
  vst->dispatch(vst2::effSetProgram, 0, 1);
  EXPECT_EQ(saveBoardAs("second.zimble"), first);
}

// A gain the board's six decimals cannot carry, kept in the plug-in's chunk or in its bank of
// programs: the saved state brings it back exactly, the board's rounded value never reaches the
// plug-in (the chunk's plug-in gets no parameter call at all), the render after the reopen equals
// the one before the save, and the two saves are the same text. A plug-in with neither takes
// the board's value.
TEST_F(VSTModuleState, ThePluginsSavedStateComesBackExactlyAndTheBoardsValueOnlyWithoutOne) {
  constexpr float kExact = 0.123456791f;  // "0.123457" in the board
  struct Case {
    const char* fixture;
    float restored;
    bool stateWritesNoParameter;
  };
  for (const Case& c : {Case{"module_gain_chunks", kExact, true},
                        Case{"module_gain_programs", kExact, false},
                        Case{"module_gain_no_programs", 0.123457f, false}}) {
    SCOPED_TRACE(c.fixture);
    ZimbleVST* vst = openWith(c.fixture, parameterText(0, "0.25"));
    ASSERT_NE(vst, nullptr);
    EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.25f) << "a board without a state";
    vst->setPluginParameter(0, kExact);
    const std::vector<double> before = renderModule("v1", 4);
    ASSERT_FALSE(before.empty());
    const std::string first = saveBoardAs("first.zimble");
    EXPECT_NE(first.find(">0.123457</Parameter>"), std::string::npos);
    auto calls = fixtureFunction<Count>(moduleFixture(c.fixture), "fixtureSetParameterCalls");
    ASSERT_NE(calls, nullptr);
    const int writes = calls();
    vst = reopenBoard("first.zimble");
    ASSERT_NE(vst, nullptr);
    EXPECT_EQ(vst->getPluginParameter(0), c.restored);
    EXPECT_EQ(mirrored(vst, 0), c.restored);
    if (c.stateWritesNoParameter) { EXPECT_EQ(calls(), writes); }
    if (c.restored == kExact) { EXPECT_EQ(renderModule("v1", 4), before); }
    EXPECT_EQ(saveBoardAs("second.zimble"), first);
  }
}

TEST_F(VSTModuleState, APluginWithoutChunksAndProgramsStoresNoState) {
  testenv::CapturedLog log;
  ZimbleVST* vst = openWith("module_gain_no_programs", parameterText(0, "0.3"));
  ASSERT_NE(vst, nullptr);
  const std::string text = saveBoardAs("saved.zimble");
  for (const char* key : {"VSTChunk", "VSTChunkSize", "VSTChunkSum", "VSTChunkCompressed", "curProg"})
    EXPECT_EQ(customData(text, key), "<none>") << key;
  vst = reopenBoard("saved.zimble");
  EXPECT_EQ(log.text().find("chunks"), std::string::npos);
}

TEST_F(VSTModuleState, AChunkPluginThatGivesNoChunkWritesNoStateAndIsReportedOnce) {
  testenv::CapturedLog log;
  ZimbleVST* vst = openWith("module_gain_chunk_refused", "");
  ASSERT_NE(vst, nullptr);
  saveBoardAs("a.zimble");
  const std::string text = saveBoardAs("b.zimble");
  for (const char* key : {"VSTChunk", "VSTChunkSize", "VSTChunkSum", "VSTChunkCompressed"})
    EXPECT_EQ(customData(text, key), "<none>") << key;
  const std::string report = "doesn't want to give them";
  const std::string all = log.text();
  EXPECT_NE(all.find(report), std::string::npos);
  EXPECT_EQ(all.find(report), all.rfind(report));
}

// Stored blocks the board may hold, hand-made or edited: only a sound one reaches effSetChunk.
TEST_F(VSTModuleState, StoredChunksAreSentOnlyWhenSizeAndSumAgree) {
  std::vector<uint8_t> raw(12 + 40, 3);
  const float values[3] = {0.5f, 0.25f, 0.75f};
  std::memcpy(raw.data(), values, 12);
  std::string rawText;
  const int64_t rawSum = base64Encode(raw.data(), raw.size(), rawText);
  StateBlockText packed;
  ASSERT_TRUE(encodeStateBlock(raw.data(), raw.size(), packed));
  std::string edited = packed.data;
  edited[4] = edited[4] == 'A' ? 'B' : 'A';
  struct Case {
    const char* what;
    std::string values;
    bool sent;
    const char* line;
  };
  auto block = [&](const std::string& compressed, const std::string& data, const std::string& sum,
                   const std::string& size) {
    std::string t = compressed.empty() ? "" : customDataText("VSTChunkCompressed", compressed);
    return t + customDataText("VSTChunk", data) + customDataText("VSTChunkSum", sum) +
           customDataText("VSTChunkSize", size);
  };
  const std::vector<Case> cases = {
      {"compressed", block("yes", packed.data, packed.checksum, packed.size), true, "Have sent chunks2"},
      {"older file without the compressed flag",
       block("", rawText, std::to_string(rawSum), std::to_string(raw.size())), true,
       "Have sent chunks to"},
      {"uncompressed of another size",
       block("", rawText, std::to_string(rawSum), std::to_string(raw.size() + 1)), false,
       "has different chunk size between save and load"},
      {"edited text", block("yes", edited, packed.checksum, packed.size), false,
       "has a chunk checksum failure"},
      {"size beyond what zlib can give",
       block("yes", packed.data, packed.checksum, "4000000000"), false, "impossible chunk size"},
      {"size other than the data's", block("yes", packed.data, packed.checksum, "51"), false,
       "does not uncompress to its saved size"},
      {"no chunk", customDataText("curProg", "0"), false, "VSTChunk member not found in file!!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::CapturedLog log;
    ZimbleVST* vst = openWith("module_gain_chunks", c.values);
    ASSERT_NE(vst, nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find(c.line), std::string::npos);
    EXPECT_EQ(text.find("Have sent chunks") != std::string::npos, c.sent);
    EXPECT_FLOAT_EQ(vst->getPluginParameter(2), c.sent ? 0.75f : 0.0f);
    EXPECT_FLOAT_EQ(mirrored(vst, 2), c.sent ? 0.75f : 0.0f);
  }
}

TEST_F(VSTModuleState, ANegativeCurrentProgramIsLoggedAndChangesNothing) {
  testenv::CapturedLog log;
  ZimbleVST* vst = openWith("module_gain_programs", customDataText("curProg", "-1"));
  ASSERT_NE(vst, nullptr);
  EXPECT_NE(log.text().find("cprog is negative?!?!?!?!"), std::string::npos);
  EXPECT_EQ(vst->dispatch(vst2::effGetProgram), 0);
}

TEST_F(VSTModuleState, ABoardWhosePluginCannotLoadSavesItsStateValuesUnchanged) {
  const std::string removed = dir / "gone.so";
  std::filesystem::copy_file(moduleFixture("module_gain_chunks"), removed);
  const std::string type = vstTypeId(kModuleGainId, 2, 2);
  FixtureVSTKinds::paths()[type] = removed;
  std::filesystem::remove(removed);
  const std::string values = customDataText("VSTChunkCompressed", "yes") +
                             customDataText("VSTChunk", "eJxjYGBgAAAABAAB") +
                             customDataText("VSTChunkSum", "-123") +
                             customDataText("VSTChunkSize", "1") + customDataText("curProg", "2");
  ZimbleGroup* main = openBoardFile("kept.zimble", boardFileText(zimbleText(type, values), ""));
  ASSERT_NE(main, nullptr);
  const std::string text = saveBoardAs("kept-again.zimble");
  EXPECT_EQ(customData(text, "VSTChunk"), "eJxjYGBgAAAABAAB");
  EXPECT_EQ(customData(text, "VSTChunkSum"), "-123");
  EXPECT_EQ(customData(text, "VSTChunkSize"), "1");
  EXPECT_EQ(customData(text, "VSTChunkCompressed"), "yes");
  EXPECT_EQ(customData(text, "curProg"), "2");
}

// ---- bank and program files through the OSC commands ----

class VSTModuleFxFiles : public VSTModuleState {
 protected:
  void SetUp() override {
    VSTModuleState::SetUp();
    folder = (dir / "user");
    std::filesystem::create_directories(folder);
    const std::string f = folder;
    setUserFolderProvider([f] { return std::vector<std::string>{f}; });
  }
  void TearDown() override {
    setUserFolderProvider({});
    VSTModuleState::TearDown();
  }
  // Sends the command as the OSC server does, then lets the GUI thread run event 12.
  void command(ZimbleVST* vst, const std::string& name, std::vector<OSCCommandArgument> args) {
    vst->executeOSCCommand("/Zimble/" + vst->getName() + "/" + name, args);
    instance->OnIdle(20.0);
  }
  static OSCCommandArgument text(const std::string& s) {
    OSCCommandArgument a;
    a.kind = OSCCommandArgument::kString;
    a.stringValue = s;
    return a;
  }
  static OSCCommandArgument number(int v) {
    OSCCommandArgument a;
    a.intValue = v;
    return a;
  }
  std::string folder;
};

TEST_F(VSTModuleFxFiles, CommandsAreListedWithTheirHelp) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  std::vector<std::string> names;
  vst->listOSCCommands(names);
  ASSERT_GE(names.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(names.end() - 4, names.end()),
            (std::vector<std::string>{"bank_load", "patch_load", "patch_save", "bank_save"}));
  std::string help;
  ASSERT_TRUE(vst->getOSCCommandHelp("bank_save", help));
  EXPECT_EQ(help, "Save a VST Bank (fxb) file (complete path):\n [string]");
  EXPECT_FALSE(vst->getOSCCommandHelp("bank_frobnicate", help));
}

TEST_F(VSTModuleFxFiles, ABankSavedAndLoadedBackRestoresEveryProgram) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  renameProgram(vst, 0, "Zero", 0.125f);
  renameProgram(vst, 2, "Two", 0.875f);
  const std::string bank = folder + "/all.fxb";
  command(vst, "bank_save", {text(bank)});
  ASSERT_TRUE(std::filesystem::exists(bank));
  EXPECT_EQ(vst->dispatch(vst2::effGetProgram), 2);  // back on the program it had
  renameProgram(vst, 0, "Changed", 0.5f);
  renameProgram(vst, 2, "Changed too", 0.5f);
  vst->dispatch(vst2::effSetProgram, 0, 1);
  command(vst, "bank_load", {text(bank)});
  EXPECT_EQ(programName(vst, 0), "Zero");
  EXPECT_EQ(programName(vst, 2), "Two");
  EXPECT_EQ(vst->dispatch(vst2::effGetProgram), 1);
  vst->dispatch(vst2::effSetProgram, 0, 2);
  EXPECT_FLOAT_EQ(vst->getPluginParameter(0), 0.875f);
}

TEST_F(VSTModuleFxFiles, ProgramsFollowTheExtensionInAnyCase) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  vst->setPluginParameter(1, 0.25f);
  const std::string program = folder + "/one.FXP";
  command(vst, "bank_save", {text(program)});  // the extension decides: a program
  VSTFxBank written(program);
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.fxMagic(), kFxRegularProgram);
  EXPECT_EQ(written.fxID(), kModuleGainId);
  vst->setPluginParameter(1, 0.9f);
  command(vst, "patch_load", {text(program)});
  EXPECT_FLOAT_EQ(vst->getPluginParameter(1), 0.25f);
  EXPECT_FLOAT_EQ(mirrored(vst, 1), 0.25f);
  command(vst, "patch_save", {text(folder + "/other.txt")});
  EXPECT_FALSE(std::filesystem::exists(folder + "/other.txt"));
}

TEST_F(VSTModuleFxFiles, PathsOutsideTheUserFoldersAndWrongArgumentsAreRefused) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  const std::string outside = (dir / "outside.fxb");
  {
    testenv::CapturedLog log;
    command(vst, "bank_save", {text(outside)});
    EXPECT_FALSE(std::filesystem::exists(outside));
    EXPECT_NE(log.text().find(": bank_save"), std::string::npos);
  }
  command(vst, "bank_save", {text(folder + "/two.fxb"), text(folder + "/x.fxb")});
  command(vst, "bank_save", {number(3)});
  command(vst, "bank_save", {});
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  command(vst, "bank_save", {text(folder + "/../escape.fxb")});
  EXPECT_FALSE(std::filesystem::exists(dir / "escape.fxb"));
  // A bank outside the folders is not read either.
  VSTFxBank other;
  ASSERT_TRUE(other.createRegular(3, 3, false));
  other.setFxID(kModuleGainId);
  std::strcpy(other.program(0)->prgName, "Outsider");
  ASSERT_TRUE(other.saveBank(outside));
  command(vst, "bank_load", {text(outside)});
  EXPECT_NE(programName(vst, 0), "Outsider");
}

TEST_F(VSTModuleFxFiles, FilesThePluginCannotTakeArePoppedUpAndNotSent) {
  ZimbleVST* vst = openWith("module_gain_programs", "");
  ASSERT_NE(vst, nullptr);
  auto write = [&](const std::string& name, auto fill) {
    VSTFxBank image;
    fill(image);
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(image.isBank() ? image.saveBank(path) : image.saveProgram(path));
    return path;
  };
  const std::string foreign = write("foreign.fxb", [](VSTFxBank& b) {
    b.createRegular(3, 3, false);
    b.setFxID(1234);
    std::strcpy(b.program(0)->prgName, "Foreign");
  });
  const std::string chunkBank = write("chunk.fxb", [](VSTFxBank& b) {
    b.createChunk(4, false);
    b.setFxID(kModuleGainId);
  });
  const std::string chunkProgram = write("chunk.fxp", [](VSTFxBank& b) {
    b.createChunk(4, true);
    b.setFxID(kModuleGainId);
  });
  const std::string foreignProgram = write("foreign.fxp", [](VSTFxBank& b) {
    b.createRegular(0, 3, true);
    b.setFxID(1234);
  });
  const std::string cut = folder + "/cut.fxb";
  {
    std::string bytes = fileText(foreign);
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() - 6);
  }
  const std::vector<std::pair<std::string, std::string>> cases = {
      {foreign, "This bank is not made for this plugin!"},
      {chunkBank, "The plugin can't handle that type of chunk banks!"},
      {chunkProgram, "The plugin can't handle that type of chunk programs!"},
      {foreignProgram, "This program is not made for this plugin!"},
      {cut, "Bank could not be loaded!"},
  };
  // A bank named as a program is no program: nothing happens.
  const std::string bankAsProgram = folder + "/bank.fxp";
  std::filesystem::copy_file(foreign, bankAsProgram);
  std::filesystem::copy_file(cut, folder + "/cut.fxp");
  for (const std::string& path : {bankAsProgram, folder + "/cut.fxp"}) {
    testenv::CapturedLog log;
    command(vst, "patch_load", {text(path)});
    EXPECT_EQ(log.text().find("E:"), std::string::npos) << path;
    EXPECT_EQ(programName(vst, 0), "Unity");
  }
  for (const auto& [path, popup] : cases) {
    SCOPED_TRACE(path);
    testenv::CapturedLog log;
    command(vst, "bank_load", {text(path)});
    EXPECT_NE(log.text().find(popup), std::string::npos);
    EXPECT_EQ(programName(vst, 0), "Unity");
  }
}

TEST_F(VSTModuleFxFiles, AChunkPluginSavesAndLoadsChunkFiles) {
  ZimbleVST* vst = openWith("module_gain_chunks", "");
  ASSERT_NE(vst, nullptr);
  vst->setPluginParameter(1, 0.3f);
  for (const char* name : {"c.fxb", "c.fxp"}) {
    SCOPED_TRACE(name);
    const std::string path = folder + "/" + name;
    command(vst, "bank_save", {text(path)});
    VSTFxBank written(path);
    ASSERT_TRUE(written.isChunk());
    EXPECT_EQ(written.chunkSize(), 12);
    vst->setPluginParameter(1, 0.8f);
    const int before = setChunkCalls("module_gain_chunks");
    command(vst, "bank_load", {text(path)});
    EXPECT_EQ(setChunkCalls("module_gain_chunks"), before + 1);
    EXPECT_FLOAT_EQ(vst->getPluginParameter(1), 0.3f);
  }
}

TEST_F(VSTModuleFxFiles, APluginThatGivesNoChunkSavesNoProgram) {
  ZimbleVST* vst = openWith("module_gain_chunk_refused", "");
  ASSERT_NE(vst, nullptr);
  testenv::CapturedLog log;
  command(vst, "patch_save", {text(folder + "/none.fxp")});
  EXPECT_NE(log.text().find("Program could not be saved!"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(folder + "/none.fxp"));
  command(vst, "bank_save", {text(folder + "/none.fxb")});
  EXPECT_NE(log.text().find("Bank saver could not allocate memory!"), std::string::npos);
}

}  // namespace
}  // namespace korvane::testing
