// The built-in catalogue row by row, the composition rules of its builders,
// and the rows still waiting for their module class.

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "registry/builtin/binding.h"
#include "registry/builtin/kind_builders.h"

namespace korvane {
namespace {

// The expected values of one catalogue row as plain strings. The arguments are held in the text
// form that describeGeneratorArgs produces, and number serves only to label failures.
struct GoldenRow {
  int number;
  const char* typeId;
  const char* displayName;
  const char* menuPath;
  const char* className;
  const char* args;
};

// The included file supplies the initializers for this array, so it must consist of brace-enclosed
// rows in the order of the fields above.
const GoldenRow kGolden[] = {
#include "builtin_catalogue_golden.inc"
};

TEST(BuiltinCatalogue, EveryRowAsRecorded) {
  const std::vector<BuiltinKindRow>& rows = builtinKindRows();
  // Both sizes are asserted before the loop, because one index walks both tables and a shorter
  // golden table would be read past its end.
  ASSERT_EQ(rows.size(), 595u);
  ASSERT_EQ(std::size(kGolden), 595u);
  for (size_t i = 0; i < rows.size(); ++i) {
    const GoldenRow& golden = kGolden[i];
    const BuiltinKindRow& row = rows[i];
    // Names the row in each failure message, since the checks below would otherwise print only the
    // differing strings.
    SCOPED_TRACE("kind " + std::to_string(golden.number) + " " + golden.typeId);
    EXPECT_EQ(row.info.typeId, golden.typeId);
    EXPECT_EQ(row.info.displayName, golden.displayName);
    EXPECT_EQ(row.info.menuPath, golden.menuPath);
    EXPECT_EQ(row.info.info, "");
    EXPECT_EQ(row.info.kind, 0);
    EXPECT_EQ(row.generator.className, golden.className);
    EXPECT_EQ(describeGeneratorArgs(row.generator.args), golden.args);
  }
}

TEST(BuiltinCatalogue, IdsAndPathsAreUniqueAndPathsEndWithTheName) {
  std::set<std::string> ids, paths;
  for (const BuiltinKindRow& row : builtinKindRows()) {
    // insert reports false when the value is already in the set, which is how a repeated id or
    // path shows up.
    EXPECT_TRUE(ids.insert(row.info.typeId).second) << row.info.typeId;
    EXPECT_TRUE(paths.insert(row.info.menuPath).second) << row.info.menuPath;
    const std::string& path = row.info.menuPath;
    const std::string& name = row.info.displayName;
    EXPECT_NE(path.back(), '\t') << row.info.typeId;
    // Without this check a name longer than its path would make the unsigned subtraction below
    // wrap, and substr would throw.
    ASSERT_GE(path.size(), name.size());
    EXPECT_EQ(path.substr(path.size() - name.size()), name) << row.info.typeId;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(row.info.typeId.rfind("com.korvane.", 0), 0u) << row.info.typeId;
    // Compares addresses: the lookup must return the row inside the shared table and not a copy of
    // it.
    EXPECT_EQ(findBuiltinKindRow(row.info.typeId), &row);
  }
  EXPECT_EQ(findBuiltinKindRow("com.korvane.Nothing"), nullptr);
}

TEST(BuiltinCatalogue, GeneratorTypesAndTopLevelOrder) {
  // Distinct (class, argument types) pairs: the generator types of the program.
  std::set<std::pair<std::string, std::vector<GeneratorArgType>>> types;
  std::set<std::string> classes;
  std::map<size_t, int> byArity;
  for (const BuiltinKindRow& row : builtinKindRows()) {
    std::vector<GeneratorArgType> argTypes;
    for (const GeneratorArg& arg : row.generator.args) argTypes.push_back(arg.type);
    // A pair is counted under its number of arguments only the first time it is seen, so the four
    // counts add up to the number of types: 235 + 84 + 21 + 2 = 342.
    if (types.emplace(row.generator.className, argTypes).second) ++byArity[argTypes.size()];
    classes.insert(row.generator.className);
  }
  EXPECT_EQ(types.size(), 342u);
  // Fewer than the 342 types, because one class can be paired with several argument lists.
  EXPECT_EQ(classes.size(), 274u);
  EXPECT_EQ(byArity, (std::map<size_t, int>{{0, 235}, {1, 84}, {2, 21}, {3, 2}}));

  std::vector<std::string> tops;
  for (const BuiltinKindRow& row : builtinKindRows()) {
    std::string top = row.info.menuPath.substr(0, row.info.menuPath.find('\t'));
    // Compares only with the previous group, so a group that resumes after another is listed
    // again. A set would hide such a split and lose the order.
    if (tops.empty() || tops.back() != top) tops.push_back(top);
  }
  // "MIDI File" sits between two "MIDI" groups.
  EXPECT_EQ(tops,
            (std::vector<std::string>{"Building Blocks", "MIDI", "MIDI File", "MIDI", "Audio File",
                                      "Effects", "Instruments", "Misc", "Mixing", "Modulation",
                                      "Monitoring", "Routing", "Spectral"}));
}

TEST(BuiltinCatalogue, BuildersComposeIdsAndPaths) {
  std::vector<BuiltinKindRow> kinds;
  std::string path = "Effects\t";
  // The context refers to path and does not copy it, so each assignment to path below moves the
  // registrations that follow.
  RegistrationContext context{path, kinds};
  // The type id is the second argument plus the third, and the menu path is the current path plus
  // the name. The id is also the return value.
  EXPECT_EQ(registerKind(context, "com.korvane.", "MoogVCF", "Moog VCF", {}),
            "com.korvane.MoogVCF");
  EXPECT_EQ(registerKind(context, "com.korvane.Audio", "", "Bare", {}), "com.korvane.Audio");
  path = "Misc\t";
  // Takes its own menu path in place of the context's Misc, and adds the com.korvane. prefix to
  // the id by itself.
  registerKindAt(kinds, "Thing", "Building Blocks\tAudio File\t", "Thing", {});
  registerKind(context, "com.korvane.MIDI", "X", "X", {});
  // This path already ends with the first part of the label, so the builder appends only
  // (Absolute) to it, while the display name gets the full text.
  path = "Modulation\tParameter Modulator ";
  registerParameterModulatorKind(context, "", "(Absolute)", {});
  path = "Modulation\tDiscrete\t";
  // Here the path stops at the category, so the builder adds the whole name, Parameter Modulator
  // included, to both the path and the display name.
  registerDiscreteParameterModulatorKind(context, "Relative1", "Passthrough (Relative)", {});
  path = "Routing\tDiscrete Matrices\t";
  // The name is the first text plus the last, and the id is the second plus the third:
  // DiscreteMatrix_ and 8 give DiscreteMatrix_8.
  registerRoutingKind(context, "Discrete Matrix ", "com.korvane.DiscreteMatrix_", "8", "(8)", {});

  const std::vector<std::vector<std::string>> expected = {
      {"com.korvane.MoogVCF", "Moog VCF", "Effects\tMoog VCF"},
      {"com.korvane.Audio", "Bare", "Effects\tBare"},
      {"com.korvane.Thing", "Thing", "Building Blocks\tAudio File\tThing"},
      {"com.korvane.MIDIX", "X", "Misc\tX"},
      {"com.korvane.ParameterModulator", "Parameter Modulator (Absolute)",
       "Modulation\tParameter Modulator (Absolute)"},
      {"com.korvane.discrete.ParameterModulatorRelative1",
       "Parameter Modulator Passthrough (Relative)",
       "Modulation\tDiscrete\tParameter Modulator Passthrough (Relative)"},
      {"com.korvane.DiscreteMatrix_8", "Discrete Matrix (8)",
       "Routing\tDiscrete Matrices\tDiscrete Matrix (8)"},
  };
  ASSERT_EQ(kinds.size(), expected.size());
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].info.typeId, expected[i][0]);
    EXPECT_EQ(kinds[i].info.displayName, expected[i][1]);
    EXPECT_EQ(kinds[i].info.menuPath, expected[i][2]);
  }
}

TEST(BuiltinCatalogue, SizedFamiliesFormatTheirNumbers) {
  std::vector<BuiltinKindRow> kinds;
  std::string path = "P\t";
  RegistrationContext context{path, kinds};
  // The first number selects the family and the second is the channel count. A count of 1 is
  // padded to 01 in the label and takes the singular channel, while the id keeps the bare 1.
  registerOSCKind(context, 1, 1);
  registerOSCKind(context, 4, 8);
  registerOSCKind(context, 3, 128);
  registerAudioFilePlayerKind(context, 7);
  registerAudioFileRecorderKind(context, 1);
  registerMixerKind(context, 4, 2);
  registerAudioDummyKind(context, "002 channels", 2);
  registerAudioDummyTerminalKind(context, "008 channels", 8);
  SizedFamilyContext players{"com.korvane.BasicAudioFilePlayer", "Basic Audio File Player", "F\t",
                             kinds};
  // The variant counts from zero in the generator argument but from one in the id and label: 1
  // becomes int 1 and Basic Audio File Player 2.
  registerFilePlayerVariant(players, 1, 4);
  struct Expect {
    const char* id;
    const char* name;
    const char* args;
  };
  // Rows stand in the order of the calls above, as kinds is compared by index. The argument texts
  // include the C++ type, so a change from unsigned int to int shows up even when the number stays
  // the same.
  const Expect expected[] = {
      {"com.korvane.OSCCreator_1", "OSC Creator (01 channel)", "unsigned int 1, int 0"},
      {"com.korvane.OSCExtractor2", "OSC Extractor 2", "unsigned int 8, int 0"},
      {"com.korvane.OSCExtractor_128", "OSC Extractor (128 channels)", "unsigned int 128, int 0"},
      {"com.korvane.AudioFileInput_7", " 7 channels", "int 7"},
      {"com.korvane.AudioFileOutput_1", " 1 channel", "int 1"},
      {"com.korvane.StereoMixer4", "Stereo Mixer 04", "unsigned short 4, unsigned short 2"},
      {"com.korvane.Dummy", "002 channels", "unsigned int 2"},
      {"com.korvane.DummyTerminal_8", "008 channels", "unsigned int 8, bool true"},
      {"com.korvane.BasicAudioFilePlayer2_4", "Basic Audio File Player 2 4 channels",
       "int 1, unsigned int 4"},
  };
  ASSERT_EQ(kinds.size(), std::size(expected));
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].info.typeId, expected[i].id);
    EXPECT_EQ(kinds[i].info.displayName, expected[i].name);
    EXPECT_EQ(describeGeneratorArgs(kinds[i].generator.args), expected[i].args);
  }
  // The player uses a fixed menu path of its own and ignores the P in the context. The leading
  // space belongs to the label.
  EXPECT_EQ(kinds[3].info.menuPath, "Audio File\tPlayer\t 7 channels");
  // The path comes from the family context, F, and not from the registration context.
  EXPECT_EQ(kinds[8].info.menuPath, "F\tBasic Audio File Player 2 4 channels");
}

// Progress of the module families: the rows whose class is not bound in this
// program. Informational; it fails only if a row vanished from the list
// without being bound.
TEST(BuiltinCatalogue, ListsRowsStillUnbound) {
  const std::vector<BuiltinRowBinding> unbound = BuiltinBindings::instance().unboundRows();
  // A row must be either bound or unbound. The sum holds however many classes this program links,
  // so the test need not change as more are bound.
  EXPECT_EQ(unbound.size() + BuiltinBindings::instance().boundCount(), 595u);
  std::map<std::string, int> byClass;
  // operator[] starts a new class at 0, so the size of the map is the number of distinct classes
  // among the unbound rows.
  for (const BuiltinRowBinding& row : unbound) ++byClass[row.className];
  std::cout << "[ unbound  ] " << unbound.size() << " of 595 built-in kinds have no module class"
            << " bound (" << byClass.size() << " classes)\n";
  // Lists each unbound row with its class and arguments, which together show the constructor it is
  // waiting for.
  for (const BuiltinRowBinding& row : unbound) {
    std::cout << "[ unbound  ]   " << row.typeId << "  " << row.className << " ("
              << describeGeneratorArgs(row.args) << ")\n";
  }
}

}  // namespace
}  // namespace korvane
