// Our VST3 definitions: ids in the Linux byte order, class id texts, the old VST 2.x ids of a
// compatibility list, the two streams and the JSON5 reader of module information.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "hosts/vst3/abi/json5_reader.h"
#include "hosts/vst3/abi/module_info.h"
#include "hosts/vst3/abi/vst3_fuid.h"
#include "hosts/vst3/abi/vst3_interfaces.h"
#include "hosts/vst3/abi/vst3_streams.h"
#include "tests/support/command_output.h"
#include "tests/support/expected_peer.h"
#include "tests/support/test_env.h"

namespace {

using namespace korvane::vst3;

TEST(VST3Ids, BytesFollowTheIdText) {
  EXPECT_EQ(fuidToString(iid::IPlugView.data()), "5BC32507D06049EAA6151B522B755B29");
  EXPECT_EQ(fuidToString(iid::FUnknown.data()), "0000000000000000C000000000000046");
  EXPECT_EQ(fuidToRegistryString(iid::IComponent.data()), "{E831FF31-F2D5-4301-928E-BBEE25697802}");
}

TEST(VST3Ids, RegistryAndPlainTextsRoundTrip) {
  ClassId id{};
  ASSERT_TRUE(fuidFromRegistryString("{ABCDEF01-9182-FAEB-4649-49534D504748}", id));
  EXPECT_EQ(fuidToString(id.data()), "ABCDEF019182FAEB464949534D504748");
  EXPECT_EQ(fuidToRegistryString(id.data()), "{ABCDEF01-9182-FAEB-4649-49534D504748}");
  ASSERT_TRUE(fuidFromString("abcdef019182faeb464949534d504748", id));
  EXPECT_EQ(fuidToRegistryString(id.data()), "{ABCDEF01-9182-FAEB-4649-49534D504748}");
  for (const char* bad : {"", "ABCDEF019182FAEB464949534D50474", "ABCDEF019182FAEB464949534D5047ZZ",
                          "ABCDEF019182FAEB464949534D5047480"}) {
    EXPECT_FALSE(fuidFromString(bad, id)) << bad;
    EXPECT_EQ(id, ClassId{}) << "a refused text leaves the id all zero";
  }
  EXPECT_FALSE(fuidFromRegistryString("ABCDEF01-9182-FAEB-4649-49534D504748", id));
}

TEST(VST3Ids, OldVST2IdsOfTheDocumentedForm) {
  // "565354", the id as %08X, then name bytes: "VST", the id, the name.
  struct Case {
    const char* text;
    bool isVST2;
    uint32_t id;
    const char* chars;
  } cases[] = {
      {"56535447414E316761696E0000000000", true, 0x47414E31, "GAN1"},
      {"565354000000016761696E0000000000", true, 1, ""},
      {"565354414200006761696E0000000000", true, 0x41420000, "AB"},
      {"56534547414E316761696E0000000000", false, 0, ""},
  };
  for (const Case& c : cases) {
    ClassId id{};
    ASSERT_TRUE(fuidFromString(c.text, id));
    VST2Identity identity;
    EXPECT_EQ(vst2IdentityOf(id, identity), c.isVST2) << c.text;
    if (!c.isVST2) continue;
    EXPECT_EQ(identity.id, c.id) << c.text;
    EXPECT_EQ(identity.idChars, c.chars) << c.text;
  }
}

TEST(VST3Streams, MemoryStreamReadsWritesAndSeeks) {
  auto* stream = new MemoryStream;
  char text[] = "abcdef";
  int32 done = 0;
  EXPECT_EQ(stream->write(text, 6, &done), kResultOk);
  EXPECT_EQ(done, 6);
  int64 at = -1;
  EXPECT_EQ(stream->seek(2, kIBSeekSet, &at), kResultOk);
  EXPECT_EQ(at, 2);
  char out[8] = {};
  EXPECT_EQ(stream->read(out, 8, &done), kResultOk);
  EXPECT_EQ(done, 4) << "a read past the end gives what there is";
  EXPECT_STREQ(out, "cdef");
  EXPECT_EQ(stream->seek(-1, kIBSeekEnd, &at), kResultOk);
  EXPECT_EQ(at, 5);
  EXPECT_EQ(stream->seek(-10, kIBSeekCur, &at), kInvalidArgument);
  void* obj = nullptr;
  EXPECT_EQ(stream->queryInterface(iid::IBStream.data(), &obj), kResultOk);
  EXPECT_EQ(obj, static_cast<IBStream*>(stream));
  EXPECT_EQ(stream->queryInterface(iid::IPlugView.data(), &obj), kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(stream->release(), 1u);
  EXPECT_EQ(stream->release(), 0u);
}

TEST(VST3Streams, FileStreamWritesAndReadsAFile) {
  testenv::TempDir dir;
  const std::string path = (dir.path / "state.bin").string();
  EXPECT_EQ(FileStream::open((dir.path / "none/x").string(), "rb"), nullptr);
  FileStream* out = FileStream::open(path, "wb");
  ASSERT_NE(out, nullptr);
  char bytes[] = {1, 2, 3, 4, 5};
  int32 done = 0;
  EXPECT_EQ(out->write(bytes, 5, &done), kResultOk);
  EXPECT_EQ(done, 5);
  out->release();
  FileStream* in = FileStream::open(path, "rb");
  ASSERT_NE(in, nullptr);
  int64 at = 0;
  EXPECT_EQ(in->seek(3, kIBSeekSet, &at), kResultOk);
  char back[4] = {};
  EXPECT_EQ(in->read(back, 4, &done), kResultOk);
  EXPECT_EQ(done, 2);
  EXPECT_EQ(back[0], 4);
  EXPECT_EQ(in->tell(&at), kResultOk);
  EXPECT_EQ(at, 5);
  in->release();
}

const char kModuleInfo[] = R"({
  // written by a module's build
  "Name": "Gain Fixture",
  "Version": '1.0.0',
  "Factory Info": { "Vendor": "Zimble Tests", "URL": "", "E-Mail": "", Flags: { "Unicode": true, }, },
  "Compatibility": [
    {
      "New": "ABCDEF019182FAEB464949534D504748",
      "Old": [ "5653544B5667616B6761696E00000000", "5653454B5667616B6761696E00000000", ],
    },
    /* a second one */ { "New": "00112233445566778899AABBCCDDEEFF", "Old": [], },
  ],
  "Classes": [ { "CID": "ABCDEF019182FAEB464949534D504748", "Category": "Audio Module Class",
                 "Name": "Gain \u00e9", "Sub Categories": [ "Fx", ], "Cardinality": 0x7FFFFFFF, }, ],
})";

TEST(VST3ModuleInfo, TrailingCommasAndCommentsReadAsPythonJson5ReadsThem) {
  ModuleInfo info;
  ASSERT_TRUE(parseModuleInfoJson(kModuleInfo, info));
  EXPECT_EQ(info.name, "Gain Fixture");
  EXPECT_EQ(info.version, "1.0.0");
  EXPECT_EQ(info.factoryVendor, "Zimble Tests");
  ASSERT_EQ(info.classes.size(), 1u);
  EXPECT_EQ(info.classes[0].name, "Gain \xC3\xA9");
  EXPECT_EQ(info.classes[0].subCategories, std::vector<std::string>{"Fx"});

  std::string ours;
  for (const CompatibilityEntry& e : info.compatibility) {
    ours += e.newId + ":";
    for (const std::string& old : e.oldIds) ours += old + ",";
    ours += "\n";
  }
  ours += info.classes[0].cid + "|" + info.classes[0].category + "\n";

  // The same file through the Debian JSON5 reader (python3-json5, for the system's python3).
  if (std::system("/usr/bin/python3 -c 'import json5' 2>/dev/null") != 0) {
    SKIP_OR_FAIL_WITHOUT_PEER("python3-json5");
  }
  testenv::TempDir dir;
  const std::string path = (dir.path / "moduleinfo.json").string();
  std::ofstream(path) << kModuleInfo;
  const std::string script =
      "import json5,sys\n"
      "d=json5.load(open(sys.argv[1]))\n"
      "for e in d['Compatibility']: print(e['New']+':'+''.join(o+',' for o in e['Old']))\n"
      "c=d['Classes'][0]; print(c['CID']+'|'+c['Category'])\n";
  std::ofstream(dir.path / "read.py") << script;
  const std::string theirs =
      testenv::commandOutput("/usr/bin/python3 " + (dir.path / "read.py").string() + " " + path);
  EXPECT_EQ(ours, theirs);
}

TEST(VST3ModuleInfo, DamagedTextsAreRefused) {
  ModuleInfo info;
  for (const char* bad :
       {"", "{", "{\"Name\": }", "[1, 2", "{\"a\": 'x}", "{} x", "{a b: 1}", "[1,,2]"}) {
    EXPECT_FALSE(parseModuleInfoJson(bad, info)) << bad;
  }
  EXPECT_FALSE(parseModuleInfoJson("[1, 2]", info)) << "an array is no module information";
  std::vector<CompatibilityEntry> list;
  EXPECT_FALSE(parseCompatibilityJson("{}", list));
  ASSERT_TRUE(
      parseCompatibilityJson(R"([{"New": "A", "Old": ["B", 3]}, {"Old": ["C"]}, 4,])", list));
  ASSERT_EQ(list.size(), 1u) << "entries without a new id are skipped";
  EXPECT_EQ(list[0].oldIds, std::vector<std::string>{"B"});
  korvane::Json5Value deep;
  EXPECT_FALSE(korvane::parseJson5(std::string(1000, '['), deep)) << "no stack overflow";
}

TEST(VST3Json5, NumbersAndStringsOfJson5) {
  korvane::Json5Value v;
  ASSERT_TRUE(
      korvane::parseJson5("[0x1F, +1.5, .5, -2e3, Infinity, 'it\\'s', \"a\\\nb\", null, true]", v));
  ASSERT_EQ(v.items.size(), 9u);
  EXPECT_EQ(v.items[0].number, 31);
  EXPECT_EQ(v.items[1].number, 1.5);
  EXPECT_EQ(v.items[2].number, 0.5);
  EXPECT_EQ(v.items[3].number, -2000);
  EXPECT_TRUE(std::isinf(v.items[4].number));
  EXPECT_EQ(v.items[5].text, "it's");
  EXPECT_EQ(v.items[6].text, "ab");
  EXPECT_EQ(v.items[7].kind, korvane::Json5Value::Kind::Null);
  EXPECT_TRUE(v.items[8].boolean);
}

}  // namespace
