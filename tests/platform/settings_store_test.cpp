/*
 * Writes settings through SettingsFile, then looks at the result both through its reads and as raw
 * bytes, inodes and folder entries on disk. Writes go through update(), which hands a SettingsTree
 * to a callback and stores what the callback leaves in it; load() and get() read it back. The
 * fixture gives each test its own folder and gathers reported errors, so tests can check what was
 * reported as well as what was returned. The last two tests cover values read from system files
 * and the choice of the settings folder, the latter by changing the process environment and
 * restoring it.
 */
#include "platform/settings_store.h"

#include <gtest/gtest.h>

#include "tests/support/test_env.h"
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using platform::SettingsFile;
using platform::SettingsTree;
using platform::SettingValue;

namespace {

using testenv::TempDir;

// Reads in binary so that comparisons see the exact bytes. A file that cannot be opened gives the
// same result as one with no content.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  // The temporary stream is closed at the end of this statement, so the text is flushed before the
  // function returns. Existing content is truncated first.
  std::ofstream(p, std::ios::binary) << text;
}

std::vector<std::string> folderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  // directory_iterator gives entries in no fixed order, so they are sorted before being compared
  // with a literal list.
  std::sort(names.begin(), names.end());
  return names;
}

// A settings file in a fresh folder that collects its error lines.
struct SettingsFileTest : ::testing::Test {
  // Members are built in this order: file needs dir.path in its initializer, and its callback
  // appends to errors. Destruction runs backwards, so file goes before both of them.
  TempDir dir;
  std::vector<std::string> errors;
  SettingsFile file{dir.path.string(), [this](const std::string& e) { errors.push_back(e); }};

  bool set(std::string_view key, std::string_view name, SettingValue v) {
    return file.update([&](SettingsTree& t) { t.set(key, name, v); });
  }
};

const char* kRoot = "Software\\KorvaneZimble";

}  // namespace

TEST_F(SettingsFileTest, AnyTextNameAndKeyPathSurviveTheFile) {
  // These texts hold the characters a line-based format gives meaning to: '=', '%', '[', line
  // ends, outer blanks, and bytes that are not valid UTF-8. The text with a NUL passes its length
  // of 10, because a plain literal would stop at the NUL.
  const std::string texts[] = {
      "",
      "plain",
      "a=b=c",
      "%41 is not A",
      "two\nlines",
      "\r\n\t",
      "[looks like a key]",
      "  blanks around  ",
      std::string("nul\0inside", 10),
      "\x7f\x01",
      "Gr\xc3\xbc\xc3\x9f"
      "e",
      "\xff\xfe raw bytes",
      std::string(100000, 'x'),
  };
  SettingsTree want;
  int n = 0;
  for (const std::string& t : texts) {
    want.set(kRoot, "name" + std::to_string(n++), SettingValue::ofText(t));
    // The text serves as part of the key path, as the value name and as the value, so all three
    // places must escape it. The path also carries ']', '[' and a line end of its own.
    want.set(std::string(kRoot) + "\\sub]key[\n" + t, t, SettingValue::ofText(t));
  }
  want.set(kRoot, "min", SettingValue::ofInt(INT32_MIN));
  want.set(kRoot, "max", SettingValue::ofInt(INT32_MAX));
  want.set(kRoot, "", SettingValue::ofText("default value"));
  // Replaces the whole tree inside the callback, so one write stores every value at once.
  ASSERT_TRUE(file.update([&](SettingsTree& t) { t = want; }));

  SettingsTree got;
  ASSERT_TRUE(file.load(got));
  EXPECT_EQ(got, want);
  EXPECT_TRUE(errors.empty());

  // One line per key and value, plus the heading comment.
  const size_t keys = std::size(texts) + 1;
  // With 13 texts there are 14 keys, kRoot and one subkey per text, and 2 * 13 + 3 = 29 values.
  // The parent key Software gets no line of its own. The file must then hold 1 + 14 + 29 = 44 line
  // ends; one left unescaped in a name or text would raise the count.
  const size_t values = 2 * std::size(texts) + 3;
  const std::string text = readFile(file.path());
  EXPECT_EQ(size_t(std::count(text.begin(), text.end(), '\n')), 1 + keys + values);
}

TEST_F(SettingsFileTest, MissingFileReadsEmptyWithoutCreatingAnything) {
  SettingsFile elsewhere((dir.path / "not" / "there").string(),
                         [this](const std::string& e) { errors.push_back(e); });
  SettingsTree tree;
  // A file that is not there counts as a successful read of nothing, unlike one that exists but
  // cannot be read, for which load() returns false.
  EXPECT_TRUE(elsewhere.load(tree));
  EXPECT_EQ(tree, SettingsTree());
  EXPECT_FALSE(elsewhere.get(kRoot, "DSP.bufferSize"));
  EXPECT_FALSE(fs::exists(dir.path / "not"));
  EXPECT_TRUE(errors.empty());

  // The first write makes the folders, private to the user.
  EXPECT_TRUE(elsewhere.update([](SettingsTree& t) { t.set(kRoot, "a", SettingValue::ofInt(1)); }));
  // owner_all is mode 0700: group and others get no access to the folder.
  EXPECT_EQ(fs::status(dir.path / "not" / "there").permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(elsewhere.get(kRoot, "a"), SettingValue::ofInt(1));
}

TEST_F(SettingsFileTest, NamesAndKeyPathsIgnoreLetterCaseAndKeepTheirFirstSpelling) {
  ASSERT_TRUE(set(kRoot, "DSP.bufferSize", SettingValue::ofInt(128)));
  // Both the key path and the name differ in case from the first write, so this must overwrite the
  // value 128 and not add a second entry.
  ASSERT_TRUE(set("software\\korvanezimble", "dsp.BUFFERSIZE", SettingValue::ofInt(512)));
  SettingsTree tree;
  ASSERT_TRUE(file.load(tree));
  const SettingsTree::Values* values = tree.values(kRoot);
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->size(), 1u);
  EXPECT_EQ(values->begin()->first, "DSP.bufferSize");
  EXPECT_EQ(values->begin()->second, SettingValue::ofInt(512));
}

TEST(SettingsTree, KeysAreCreatedWithTheirParents) {
  SettingsTree tree;
  // Leading, doubled and trailing backslashes are dropped, so this names the same key as
  // Software\Classes\.zimble.
  tree.set("\\Software\\\\Classes\\.zimble\\", "", SettingValue::ofText("Zimble.layout"));
  EXPECT_TRUE(tree.hasKey("Software\\Classes\\.zimble"));
  EXPECT_TRUE(tree.hasKey("software\\classes"));
  EXPECT_TRUE(tree.hasKey("Software"));
  // Paths match by whole components, so a mere prefix of Classes is not a key.
  EXPECT_FALSE(tree.hasKey("Software\\Class"));
  EXPECT_FALSE(tree.hasKey("Software\\Classes\\.zimble\\shell"));
  EXPECT_EQ(tree.find("Software\\Classes\\.zimble", "")->text, "Zimble.layout");
  tree.createKey("Software\\Empty");
  EXPECT_TRUE(tree.hasKey("Software\\Empty"));
  // A key without values still yields a value map, which is what tells it apart from a key that
  // does not exist.
  EXPECT_EQ(tree.values("Software\\Empty")->size(), 0u);
}

TEST_F(SettingsFileTest, WritesReplaceTheFileAndLeaveNoTemporaries) {
  ASSERT_TRUE(set(kRoot, "a", SettingValue::ofInt(1)));
  // A temporary left by a writer that died is cleared by the next writer.
  writeFile(dir.path / "settings.conf.tmp.AbC123", "partial");
  struct stat before {
  }, st{};
  ASSERT_EQ(stat(file.path().c_str(), &before), 0);
  ASSERT_TRUE(set(kRoot, "b", SettingValue::ofText("two")));
  ASSERT_EQ(stat(file.path().c_str(), &st), 0);
  EXPECT_NE(st.st_ino, before.st_ino);  // renamed into place, never rewritten in place
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The listing is exact: the stale temporary is gone and the write left none of its own, while
  // the lock file stays beside the settings.
  EXPECT_EQ(folderEntries(dir.path), (std::vector<std::string>{"settings.conf", "settings.lock"}));
  EXPECT_EQ(file.get(kRoot, "a"), SettingValue::ofInt(1));
  EXPECT_EQ(file.get(kRoot, "b"), SettingValue::ofText("two"));
}

TEST_F(SettingsFileTest, UnchangedContentIsNotRewritten) {
  ASSERT_TRUE(set(kRoot, "a", SettingValue::ofInt(1)));
  struct stat before {
  }, after{};
  ASSERT_EQ(stat(file.path().c_str(), &before), 0);
  ASSERT_TRUE(set(kRoot, "a", SettingValue::ofInt(1)));
  ASSERT_EQ(stat(file.path().c_str(), &after), 0);
  // A write puts a new file in place of the old one, so an unchanged inode shows that this update
  // wrote nothing.
  EXPECT_EQ(before.st_ino, after.st_ino);
}

TEST_F(SettingsFileTest, DamagedFileKeepsWhatItCanAndIsCopiedBeforeTheNextWrite) {
  // One damaged file: text is its whole content, kept and lost are the names that get() must and
  // must not find under kRoot, and what labels failures.
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> kept;  // names under kRoot that still read
    std::vector<std::string> lost;
  };
  // Most cases put the bad line between head and tail. good2 can then be found only if reading
  // goes on past the damage and still files values under the key that head opened.
  const std::string head = "[Software\\KorvaneZimble]\nint good1=1\n";
  const std::string tail = "int good2=2\n";
  // 4294967296 is 2^32, which would wrap to 0 in 32 bits; the value must be dropped instead. The
  // last case has no tail, and its stray value must not turn up under kRoot although that was the
  // last key read properly.
  const Case cases[] = {
      {"garbage line", head + "\x01\x02 binary junk\n" + tail, {"good1", "good2"}, {}},
      {"unknown type", head + "float f=1.5\n" + tail, {"good1", "good2"}, {"f"}},
      {"integer with junk", head + "int n=12a\n" + tail, {"good1", "good2"}, {"n"}},
      {"integer too big", head + "int n=4294967296\n" + tail, {"good1", "good2"}, {"n"}},
      {"bad escape", head + "text t=50%\n" + tail, {"good1", "good2"}, {"t"}},
      {"missing '='", head + "text t\n" + tail, {"good1", "good2"}, {"t"}},
      {"value before any key", "int early=1\n" + head + tail, {"good1", "good2"}, {"early"}},
      // Values under a key path that cannot be read are not filed under the key before.
      {"broken key path", head + "[Software\\Other\nint stray=1\n", {"good1"}, {"stray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The copy from the previous case has to go first. Otherwise this case's copy would get a
    // numbered name, and the comparison below would read the older text.
    fs::remove(dir.path / "settings.conf.damaged");
    writeFile(file.path(), c.text);
    errors.clear();
    // Repeats the reads to show that damage is reported once. The unknown type case, for example,
    // makes 3 * 3 = 9 reads and expects a single error.
    for (int i = 0; i < 3; ++i) {
      for (const std::string& name : c.kept) EXPECT_TRUE(file.get(kRoot, name)) << name;
      for (const std::string& name : c.lost) EXPECT_FALSE(file.get(kRoot, name)) << name;
    }
    ASSERT_EQ(errors.size(), 1u) << "reported once per damaged file, not per read";
    EXPECT_NE(errors[0].find("damaged"), std::string::npos) << errors[0];

    ASSERT_TRUE(set(kRoot, "new", SettingValue::ofInt(7)));
    // The copy must match the damaged file byte for byte, including the lines that could not be
    // read, because the rewrite keeps only what was understood.
    EXPECT_EQ(readFile(dir.path / "settings.conf.damaged"), c.text);
    for (const std::string& name : c.kept) EXPECT_TRUE(file.get(kRoot, name)) << name;
    EXPECT_EQ(file.get(kRoot, "new"), SettingValue::ofInt(7));
    EXPECT_EQ(errors.size(), 2u) << "the kept copy is named";
    // The rewritten file is whole again.
    SettingsTree::Damage damage;
    SettingsTree::decode(readFile(file.path()), &damage);
    // Decoding the new file directly, without SettingsFile, shows that the bad lines were not
    // carried over into it.
    EXPECT_EQ(damage.lines, 0u);
  }
}

TEST_F(SettingsFileTest, EarlierCopiesOfDamagedFilesAreKept) {
  writeFile(file.path(), "junk one\n");
  ASSERT_TRUE(set(kRoot, "a", SettingValue::ofInt(1)));
  // Damages the file again after the first update repaired it. The second copy must take the
  // suffix .2 and leave the first copy as it was.
  writeFile(file.path(), "junk two\n");
  ASSERT_TRUE(set(kRoot, "a", SettingValue::ofInt(2)));
  EXPECT_EQ(readFile(dir.path / "settings.conf.damaged"), "junk one\n");
  EXPECT_EQ(readFile(dir.path / "settings.conf.damaged.2"), "junk two\n");
}

TEST_F(SettingsFileTest, UnreadableFileIsNeverReplaced) {
  // A directory fails to read as a file for every user, whereas removing read permission would not
  // stop a test run as root.
  fs::create_directory(file.path());  // exists, but cannot be read as a file
  SettingsTree tree;
  EXPECT_FALSE(file.load(tree));
  EXPECT_FALSE(file.get(kRoot, "a"));
  // An update starts from the current content. When that cannot be read, writing would discard
  // settings that may still be there, so the update fails and leaves the path alone.
  EXPECT_FALSE(set(kRoot, "a", SettingValue::ofInt(1)));
  EXPECT_TRUE(fs::is_directory(file.path()));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].find("cannot be read"), std::string::npos) << errors[0];
}

TEST(MachineValues, ComeFromOsReleaseAndProc) {
  TempDir dir;
  // Mixes a comment line with double-quoted, single-quoted and bare values, since all of these
  // occur in os-release files.
  writeFile(dir.path / "os-release",
            "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\n"
            "VERSION='12 (bookworm)'\nID=debian\n");
  fs::create_directories(dir.path / "proc/sys/kernel");
  writeFile(dir.path / "proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  writeFile(dir.path / "proc/sys/kernel/version", "#1 SMP Debian 6.1.76-1\n");
  writeFile(dir.path / "proc/cpuinfo", "processor\t: 0\ncpu MHz\t\t: 2995.6\nprocessor\t: 1\n");
  platform::MachineValueSources sources;
  // The first path does not exist, so the reader has to move on to the second.
  sources.osReleasePaths = {(dir.path / "missing").string(), (dir.path / "os-release").string()};
  sources.procRoot = (dir.path / "proc").string();

  const char* os = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
  // A want of nullopt means the value must be reported as missing. DisplayVersion takes VERSION_ID
  // (12) ahead of VERSION (12 (bookworm)), BuildLabEx joins the two kernel files with a space and
  // without their line ends, and 2995.6 MHz is rounded to 2996.
  struct Case {
    const char* key;
    const char* name;
    std::optional<SettingValue> want;
  } cases[] = {
      {os, "ProductName", SettingValue::ofText("Debian GNU/Linux")},
      {"software\\microsoft\\windows nt\\currentversion", "productname",
       SettingValue::ofText("Debian GNU/Linux")},
      {os, "DisplayVersion", SettingValue::ofText("12")},
      {os, "CurrentBuild", SettingValue::ofText("6.1.0-18-amd64")},
      {os, "BuildLabEx", SettingValue::ofText("6.1.0-18-amd64 #1 SMP Debian 6.1.76-1")},
      {os, "EditionID", std::nullopt},
      {"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "~MHz", SettingValue::ofInt(2996)},
      {"software\\VST", "VSTPluginsPath", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::readMachineValue(c.key, c.name, sources), c.want) << c.name;
  }

  // Without VERSION_ID the version falls back to VERSION; without the files
  // the values are missing.
  writeFile(dir.path / "os-release", "NAME=Arch\nVERSION=\"rolling \\\"edge\\\"\"\n");
  // Inside double quotes the file writes \" for a quote, and the backslashes must be gone from the
  // value.
  EXPECT_EQ(platform::readMachineValue(os, "DisplayVersion", sources),
            SettingValue::ofText("rolling \"edge\""));
  sources.osReleasePaths = {(dir.path / "missing").string()};
  sources.procRoot = (dir.path / "missing").string();
  for (const char* name : {"ProductName", "DisplayVersion", "CurrentBuild", "BuildLabEx"}) {
    EXPECT_FALSE(platform::readMachineValue(os, name, sources)) << name;
  }
}

TEST(SettingsFolder, OverrideThenEnvironmentThenXdgThenHome) {
  // The optional keeps a variable that was not set apart from one set to no text, so that each can
  // be put back as it was.
  struct Saved {
    std::string name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved;
  for (const char* name : {"ZIMBLE_CONFIG_DIR", "XDG_CONFIG_HOME", "HOME"}) {
    const char* v = getenv(name);
    // The text is copied at once, because the setenv and unsetenv calls below may invalidate the
    // pointer from getenv.
    saved.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
  }
  // The sources are tried from the weakest to the strongest. Each step leaves the weaker ones set,
  // so a changed result proves precedence and not mere absence.
  setenv("HOME", "/home/someone", 1);
  unsetenv("ZIMBLE_CONFIG_DIR");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::settingsFolder(), "/home/someone/.config/KorvaneZimble");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  // A relative XDG_CONFIG_HOME is skipped and the folder under HOME is used, as if the variable
  // were not set.
  EXPECT_EQ(platform::settingsFolder(), "/home/someone/.config/KorvaneZimble");
  setenv("XDG_CONFIG_HOME", "/xdg", 1);
  EXPECT_EQ(platform::settingsFolder(), "/xdg/KorvaneZimble");
  setenv("ZIMBLE_CONFIG_DIR", "/tmp/zimble-config", 1);
  // ZIMBLE_CONFIG_DIR names the folder itself; KorvaneZimble is not appended as it is for the XDG
  // and HOME folders.
  EXPECT_EQ(platform::settingsFolder(), "/tmp/zimble-config");
  platform::setSettingsFolder("/tmp/explicit");
  EXPECT_EQ(platform::settingsFolder(), "/tmp/explicit");
  platform::setSettingsFolder("");
  // The explicit folder has been withdrawn, so the environment decides again. This also keeps the
  // process-wide override from reaching later tests.
  EXPECT_EQ(platform::settingsFolder(), "/tmp/zimble-config");
  // The environment belongs to the whole process. The checks above use EXPECT, which carries on
  // after a failure, so this loop still runs when one of them fails.
  for (const Saved& s : saved) {
    if (s.value) {
      setenv(s.name.c_str(), s.value->c_str(), 1);
    } else {
      unsetenv(s.name.c_str());
    }
  }
}
