// The group catalogue format: the writer's exact layout and escaping, the lenient reader, the
// scan of group files, and the comparison of a remote catalogue with the local list.

#include "registry/catalog.h"

#include <gtest/gtest.h>

#include "catalog_support.h"
#include "tests/support/test_env.h"

namespace korvane {
namespace {

using cattest::readText;
using cattest::writeGroupFile;
using cattest::writeText;

CatalogEntry entry(const std::string& name, const std::string& type, uint32_t major,
                   uint32_t minor) {
  return CatalogEntry(name, type, "", "", "", "", "", major, minor, 1, 0);
}

TEST(CatalogFile, WrittenLayoutEscapesAndReadsBackUnchanged) {
  testenv::TempDir dir;
  const std::vector<CatalogEntry> entries = {
      CatalogEntry("Bass \"Line\" & <Co>", "com.x.bass", "", "me&you@x.org", "O'Brien",
                   "/groups/a&b.zgrp", "Groups\\tBass", 2, 10, 0, 1207),
      CatalogEntry("Plain", "com.x.plain", "", "", "", "", "", 1, 0, 0, 9),
  };
  const std::string path = dir / "groups.cache";
  CatalogSerializer serializer;
  ASSERT_TRUE(serializer.save(entries, path));
  EXPECT_EQ(readText(path),
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
            "<Catalog xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
            "xsi:noNamespaceSchemaLocation='Catalog.xsd'>\n"
            "\t<CatalogEntry type=\"com.x.bass\" name=\"Bass &quot;Line&quot; &amp; &lt;Co&gt;\" "
            "displayPath=\"Groups\\tBass\" author=\"O'Brien\" url=\"/groups/a&amp;b.zgrp\" "
            "email=\"me&amp;you@x.org\" version=\"2.10\" zimbleVersion=\"0.1207\"></CatalogEntry>\n"
            "\t<CatalogEntry type=\"com.x.plain\" name=\"Plain\" displayPath=\"\" author=\"\" "
            "url=\"\" email=\"\" version=\"1.0\" zimbleVersion=\"0.9\"></CatalogEntry>\n"
            "</Catalog>\n");
  EXPECT_TRUE(cattest::wellFormed(path));

  std::vector<CatalogEntry> back;
  serializer.load(path, back, false);
  ASSERT_EQ(back.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back[i].name, entries[i].name);
    EXPECT_EQ(back[i].type, entries[i].type);
    EXPECT_EQ(back[i].email, entries[i].email);
    EXPECT_EQ(back[i].author, entries[i].author);
    EXPECT_EQ(back[i].url, entries[i].url);
    EXPECT_EQ(back[i].displayPath, entries[i].displayPath);
    EXPECT_EQ(back[i].versionMajor, entries[i].versionMajor);
    EXPECT_EQ(back[i].versionMinor, entries[i].versionMinor);
    EXPECT_EQ(back[i].programVersionMinor, entries[i].programVersionMinor);
  }

  // A description given by hand stays well formed.
  std::vector<CatalogEntry> described = {entries[1]};
  described[0].description = "a < b & c";
  ASSERT_TRUE(serializer.save(described, path));
  EXPECT_TRUE(cattest::wellFormed(path));
  back.clear();
  serializer.load(path, back, false);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].description, "a < b & c");
}

TEST(CatalogFile, SavingIntoAFolderThatIsMissingFailsAndLogs) {
  testenv::TempDir dir;
  testenv::CapturedLog log;
  CatalogSerializer serializer;
  EXPECT_FALSE(serializer.save({entry("A", "a", 1, 0)}, dir / "missing/groups.cache"));
  EXPECT_NE(log.text().find("cannot write"), std::string::npos);
}

TEST(CatalogFile, ReadingIsLenient) {
  const std::string text =
      "<?xml version=\"1.0\"?>\n<Other>\n"
      "<!-- a comment -->\n"
      "<catalogentry type=\"skipped\"/>\n"
      "<CatalogEntry type=\"a\" name=\"A\">Words</CatalogEntry>\n"
      "<CatalogEntry type=\"b\" version=\"3\" zimbleVersion=\"1.5\"/>\n"
      "<CatalogEntry type=\"c\" version=\"2.x\"/>\n"
      "<CatalogEntry type=\"d\" version=\" +4.07z\"/>\n"
      "plain text\n"
      "</Other>\n";
  struct Expect {
    const char* type;
    uint32_t major, minor, programMajor, programMinor;
    const char* description;
  };
  const Expect expected[] = {{"a", 1, 0, 0, 9, "Words"},
                             {"b", 1, 0, 1, 5, ""},
                             {"c", 2, 0, 0, 9, ""},
                             {"d", 4, 7, 0, 9, ""}};
  std::vector<CatalogEntry> entries;
  CatalogSerializer serializer;
  ASSERT_TRUE(serializer.loadText(text, entries));
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Expect& e = expected[i];
    EXPECT_EQ(entries[i].type, e.type);
    EXPECT_EQ(entries[i].versionMajor, e.major) << e.type;
    EXPECT_EQ(entries[i].versionMinor, e.minor) << e.type;
    EXPECT_EQ(entries[i].programVersionMajor, e.programMajor) << e.type;
    EXPECT_EQ(entries[i].programVersionMinor, e.programMinor) << e.type;
    EXPECT_EQ(entries[i].description, e.description) << e.type;
  }
  // Loading appends; a file that does not parse, or is missing, adds nothing and throws nothing.
  testenv::TempDir dir;
  writeText(dir / "one.xml", "<Catalog><CatalogEntry type=\"z\"/></Catalog>");
  writeText(dir / "broken.xml", "<Catalog><CatalogEntry type=\"y\"");
  serializer.load(dir / "one.xml", entries, false);
  serializer.load(dir / "broken.xml", entries, false);
  serializer.load(dir / "absent.xml", entries, false);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries.back().type, "z");
  // The group cache's own reader tells a damaged file from a missing one.
  std::vector<CatalogEntry> strict;
  EXPECT_THROW(serializer.loadStrict(dir / "broken.xml", strict), CatalogException);
  EXPECT_NO_THROW(serializer.loadStrict(dir / "absent.xml", strict));
  EXPECT_TRUE(strict.empty());
}

TEST(CatalogCompare, NewGroupsAndNewerVersionsByNumber) {
  const std::vector<CatalogEntry> local = {entry("A", "a", 1, 9), entry("B", "b", 2, 0),
                                           entry("A again", "a", 5, 0)};
  const std::vector<CatalogEntry> remote = {
      entry("A", "a", 1, 10),  // 1.10 > 1.9: update, against the first local "a"
      entry("B", "b", 2, 0),   // equal: dropped
      entry("B", "b", 1, 99),  // older: dropped
      entry("B3", "b", 3, 0),  // greater major
      entry("C", "c", 0, 1),   // new
  };
  std::vector<CatalogEntry> updates = {entry("kept", "k", 0, 0)}, added;
  CatalogSerializer().compare(local, remote, updates, added);
  ASSERT_EQ(updates.size(), 3u);  // not cleared first
  EXPECT_EQ(updates[1].name, "A");
  EXPECT_EQ(updates[2].name, "B3");
  ASSERT_EQ(added.size(), 1u);
  EXPECT_EQ(added[0].name, "C");
}

TEST(CatalogBuild, GroupFilesGiveEntriesAndOthersAreSkipped) {
  testenv::TempDir dir;
  writeGroupFile(dir / "Bass Line.zgrp", "", "", "");
  writeGroupFile(dir / "lead.zgrp", "Lead", "com.x.lead", "2.3", "Synths\\tLead");
  writeText(dir / "board.zgrp", "<BoardLayout><Zimble/></BoardLayout>");
  writeText(dir / "broken.zgrp", "<BoardLayout><ZimbleGroup");
  cattest::ScriptedCatalogUI ui;
  cattest::InstalledUI installed(&ui);
  const std::set<std::string> paths = {dir / "Bass Line.zgrp", dir / "board.zgrp",
                                       dir / "broken.zgrp", dir / "lead.zgrp",
                                       dir / "missing.zgrp"};
  const std::vector<CatalogEntry> built = CatalogSerializer().buildFromFiles(paths, true, true);
  ASSERT_EQ(built.size(), 2u);
  EXPECT_EQ(built[0].type, "com.korvane.groups.Bass Line");
  EXPECT_EQ(built[0].name, "Bass Line");
  EXPECT_EQ(built[0].url, dir / "Bass Line.zgrp");
  EXPECT_EQ(built[0].versionMajor, 1u);
  EXPECT_EQ(built[0].versionMinor, 0u);
  EXPECT_EQ(built[0].programVersionMajor, 1u);
  EXPECT_EQ(built[1].name, "Lead");
  EXPECT_EQ(built[1].displayPath, "Synths\\tLead");
  EXPECT_EQ(built[1].versionMinor, 3u);
  EXPECT_EQ(ui.titles, std::vector<std::string>{"Updating groups cache"});
  EXPECT_EQ(ui.values, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(ui.infos, std::vector<std::string>{"2 groups found"});

  // An empty set still reports its count; without the summary box it goes to the log.
  ui.infos.clear();
  EXPECT_TRUE(CatalogSerializer().buildFromFiles({}, true, true).empty());
  EXPECT_EQ(ui.infos, std::vector<std::string>{"0 groups found"});
  testenv::CapturedLog log;
  CatalogSerializer().buildFromFiles({}, true, false);
  EXPECT_NE(log.text().find("0 groups found"), std::string::npos);
  EXPECT_EQ(ui.infos.size(), 1u);
}

}  // namespace
}  // namespace korvane
