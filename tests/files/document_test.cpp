// The document over the real board reader and writer: open, save, failures, the memory block
// and the engine-settings reset that goes through a temporary board file.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "model/dsp_info.h"
#include "runtime/files.h"
#include "tests/files/document_test_support.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_env.h"

namespace korvane::filetest {
namespace {

// The second file is written from the board that was read back from the first, so equal bytes show
// that whatever the writer puts out survives the reader unchanged.
TEST_F(DocumentTest, OpenSaveOpenIsLossless) {
  fillBoard();
  const std::string first = dir / "board.zimble";
  // The flag is raised by hand before the save and again before the open, so the 0 read afterwards
  // can only come from that step.
  instance->modifiedFlag = 1;
  ASSERT_TRUE(doc->save(first, nullptr, true, true, false, false));
  EXPECT_EQ(doc->getFilePath(), first);
  EXPECT_EQ(instance->modifiedFlag.load(), 0);

  instance->modifiedFlag = 1;
  ASSERT_TRUE(doc->open(first, nullptr));
  EXPECT_EQ(doc->getFilePath(), first);
  EXPECT_EQ(instance->modifiedFlag.load(), 0);
  EXPECT_EQ(instance->getMainGroup(), doc->getMainGroup());
  expectFilledBoard();

  const std::string second = dir / "again.zimble";
  ASSERT_TRUE(doc->save(second, nullptr, false, false, false, false));
  EXPECT_EQ(readAll(first), readAll(second));
  EXPECT_EQ(doc->getFilePath(), first);  // setPath clear keeps the path

  // A title given to open takes the place of the path: getFilePath then reports the title and no
  // longer names the file on disk.
  ASSERT_TRUE(doc->open(second, "Shown title"));
  EXPECT_EQ(doc->getFilePath(), "Shown title");
  expectFilledBoard();
}

// A second instance gets the path through init and has to end up with its own document and root.
// The root must use the DSP settings of the instance that loaded it, not those of the instance
// that saved the file.
TEST_F(DocumentTest, InstanceOpensTheGivenBoardAtStart) {
  fillBoard();
  const std::string path = dir / "start.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, false, false, false, true));
  ZimbleInstance other;
  other.init(44100, 256, path);
  ASSERT_NE(other.getDocument(), nullptr);
  EXPECT_EQ(other.getDocument()->getFilePath(), path);
  ASSERT_NE(other.getMainGroup(), nullptr);
  EXPECT_EQ(other.getMainGroup(), other.getDocument()->getMainGroup());
  EXPECT_EQ(other.getMainGroup()->getChildren().size(), 2u);
  EXPECT_EQ(other.getMainGroup()->getDSPInfo(), other.getDSPInfo());
}

TEST_F(DocumentTest, SaveKeepsThePreviousFileAndLeavesNoTemporaryFile) {
  knob(board(), "One");
  const std::string path = dir / "b.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, false));
  const std::string before = readAll(path);
  // The first save has nothing to replace, so a single name in the folder shows both that no
  // backup was made and that no working file stayed behind.
  EXPECT_EQ(namesIn(dir.str()), std::vector<std::string>{"b.zimble"});

  knob(board(), "Two");
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, false));
  // The backup must hold the bytes read before the second save, so it is the replaced file itself
  // and not a copy of the new one.
  EXPECT_EQ(readAll(path + ".previous"), before);
  EXPECT_NE(readAll(path), before);
  EXPECT_EQ(namesIn(dir.str()), (std::vector<std::string>{"b.zimble", "b.zimble.previous"}));

  // noBackup leaves the older backup alone.
  const std::string backup = readAll(path + ".previous");
  knob(board(), "Three");
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
  EXPECT_EQ(readAll(path + ".previous"), backup);

  // A fresh file gets ordinary permissions, a replaced one keeps its own.
  const mode_t mask = ::umask(022);
  // The file mode mask belongs to the whole process. It is fixed at 022 just for this save and put
  // back right after it, so the result does not depend on the shell that started the tests.
  const std::string fresh = dir / "fresh.zimble";
  ASSERT_TRUE(doc->save(fresh, nullptr, false, false, false, true));
  ::umask(mask);
  // An ordinary new file asks for 0666, and the mask 022 takes away the write bits of group and
  // others: 0666 & ~022 = 0644. A file left private at 0600 would fail here.
  EXPECT_EQ(fs::status(fresh).permissions() & fs::perms::all, fs::perms(0644));
  // 0640 differs from the 0644 a fresh file was just given, so the check can tell kept permissions
  // from newly assigned ones.
  fs::permissions(path, fs::perms(0640));
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms(0640));

  // Saving through a link replaces the file it names and keeps the link.
  const std::string link = dir / "link.zimble";
  fs::create_symlink(path, link);
  knob(board(), "Four");
  ASSERT_TRUE(doc->save(link, nullptr, true, true, false, false));
  EXPECT_TRUE(fs::is_symlink(link));
  // Reading through the link follows it. Had the save put a regular file in place of the link, the
  // new board would be there and the target would still hold the old one.
  EXPECT_EQ(readAll(path), readAll(link));
  EXPECT_TRUE(fileExists(path + ".previous"));
}

// The failing writer puts part of a document on disk before it returns false. The old file can
// therefore stay intact only if the writer is given some other path and the result replaces the
// old file after success.
TEST_F(DocumentTest, FailedWriteLeavesTheOldFileAndTheModifiedFlag) {
  knob(board(), "One");
  const std::string path = dir / "keep.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, false));
  const std::string before = readAll(path);
  knob(board(), "Two");

  FailingWriter failing;
  // The serializer is installed as a plain pointer to a local object, so nothing may save after
  // this body ends until TearDown has put the earlier serializer back.
  setBoardSerializer(&failing);
  instance->modifiedFlag = 1;
  testenv::CapturedLog log;
  EXPECT_FALSE(doc->save(path, nullptr, false, true, false, false));
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_EQ(doc->getFilePath(), path);
  EXPECT_EQ(readAll(path), before);
  // The first save had no older file to back up, so a .previous file here could only come from the
  // failed save. The backup must not be made before the new contents are written.
  EXPECT_FALSE(fileExists(path + ".previous"));
  EXPECT_EQ(namesIn(dir.str()), std::vector<std::string>{"keep.zimble"});
  EXPECT_NE(log.text().find("saveDocument FAILED!"), std::string::npos);

  // Asked to set the path, a failed save keeps the one the board had, and says why.
  EXPECT_FALSE(doc->save(dir / "other.zimble", nullptr, true, true, false, false));
  EXPECT_EQ(doc->getFilePath(), path);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);
  EXPECT_FALSE(doc->lastSaveError().empty());
}

TEST_F(DocumentTest, WriterReportsAWriteThatFails) {
  knob(board(), "One");
  XMLBoardSerializer writer;
  std::string error;
  // On Linux /dev/full can be opened, but writes to it fail with "no space left". The error must
  // therefore come from checking the writes, as a check of the open alone would pass. The writer
  // is called directly, without the document's save around it.
  EXPECT_FALSE(writer.saveBoard(&board(), "/dev/full", instance.get(), false, error));
  EXPECT_FALSE(error.empty());
}

// A small file system of its own, read-only or full; needs the right to mount (else skipped).
class MountedFolder {
 public:
  // Mounting needs privileges the test run may lack, so a failure is only recorded here and the
  // caller has to ask mounted() before relying on the folder.
  explicit MountedFolder(const std::string& path) : path_(path) {
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=256k") == 0;
  }
  ~MountedFolder() {
    // A lazy unmount detaches the folder even while something in it is still open, so the
    // temporary directory can be removed afterwards.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool makeReadOnly() {
    // Remounting changes only the mode and keeps the contents, so the board saved earlier stays
    // readable for the comparison. A read-only mount also refuses root, which folder permission
    // bits would not.
    return ::mount("tmpfs", path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
  }
  // Fills the file system to the last byte.
  void fill() {
    std::ofstream out(path_ + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (out.write(block.data(), block.size())) {
    }
    // Whole blocks stop fitting before the last bytes are used, so a second file takes single
    // bytes. Each one is flushed, because a byte waiting in the stream buffer would not yet have
    // met the full file system.
    std::ofstream tail(path_ + "/filler2", std::ios::binary);
    while (tail.put('x')) tail.flush();
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST_F(DocumentTest, SaveIntoAReadOnlyOrFullFolderKeepsTheOldFile) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full" : "read-only");
    const std::string folder = dir / (full ? "full" : "ro");
    fs::create_directory(folder);
    // Declared inside the loop, so each round unmounts its folder before the next one starts and
    // before the fixture removes the temporary directory.
    MountedFolder mount(folder);
    // The skip leaves the whole test, so without the right to mount neither the read-only nor the
    // full case runs.
    if (!mount.mounted()) GTEST_SKIP() << "cannot mount a small file system here";
    const std::string path = folder + "/board.zimble";
    ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
    const std::string before = readAll(path);
    // The extra knobs make the board differ from the file on disk, so a save that reached the file
    // would show in the comparison with its old bytes.
    for (int i = 0; i < 40; ++i) knob(board(), "More" + std::to_string(i));
    if (full) {
      mount.fill();
    } else {
      ASSERT_TRUE(mount.makeReadOnly());
    }
    instance->modifiedFlag = 1;
    EXPECT_FALSE(doc->save(path, nullptr, false, true, false, false));
    EXPECT_EQ(instance->modifiedFlag.load(), 1);
    EXPECT_EQ(readAll(path), before);
    std::vector<std::string> names = namesIn(folder);
    // The files made by fill() are taken out first; rfind with position 0 is a "starts with" test.
    // What remains must be the board alone, with no working file and no backup.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n.rfind("filler", 0) == 0; }),
                names.end());
    EXPECT_EQ(names, std::vector<std::string>{"board.zimble"});
  }
}

TEST_F(DocumentTest, FailedOpenLeavesAnUntitledEmptyBoard) {
  // A board whose root group has connectors.
  const std::string withPorts = dir / "group.zimble";
  {
    // This board is written with the plain serializer and not through the document, as its root
    // group has one audio input and one audio output, which the document refuses to open as a main
    // board.
    ZimbleGroupPtr group = ZimbleGroup::create();
    group->init(instance.get(), instance->getDSPInfo());
    testing::applyPorts(*group.get(), {.audioIn = 1, .audioOut = 1});
    XMLSerializer writer;
    ASSERT_TRUE(writer.save(group.get(), withPorts, instance.get(), false));
  }
  const std::string damaged = dir / "damaged.zimble";
  // The text breaks off inside the opening Group tag, so there is no module to recover. The test
  // of a partly readable file covers a cut that comes later.
  writeAll(damaged, "<?xml version=\"1.0\"?>\r\n<Zimble><Group");
  struct Case {
    std::string path;
    const char* title;
    bool messageBox;
  };
  // Only the board with connectors reports an error through the shell. A missing or damaged file
  // fails without one, and a title given with a missing file is dropped in favour of "Untitled".
  const Case cases[] = {
      {dir / "missing.zimble", nullptr, false},
      {dir / "missing.zimble", "Given title", false},
      {damaged, nullptr, false},
      {withPorts, nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A knob is added in every round so that the empty board afterwards is the work of this failed
    // open and not left over from the round before.
    knob(board(), "Old");
    shell.errors.clear();
    instance->modifiedFlag = 1;
    EXPECT_FALSE(doc->open(c.path, c.title));
    ASSERT_NE(doc->getMainGroup(), nullptr);
    EXPECT_TRUE(board().getChildren().empty());
    EXPECT_EQ(doc->getFilePath(), "Untitled");
    EXPECT_EQ(instance->getMainGroup(), doc->getMainGroup());
    EXPECT_FALSE(instance->isLoading());
    EXPECT_EQ(shell.errors.size(), c.messageBox ? 1u : 0u);
  }
  // A failed open must not remove the file it could not read.
  EXPECT_TRUE(fileExists(damaged));
}

TEST_F(DocumentTest, PartlyReadableFileIsKeptUntitled) {
  fillBoard();
  const std::string path = dir / "cut.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
  const std::string whole = readAll(path);
  // Two thirds of the text, so a file of 3000 bytes is cut to 2000: far enough in for some modules
  // to be complete, but without the closing tags.
  const std::string cut = whole.substr(0, whole.size() * 2 / 3);
  writeAll(path, cut);
  // Open returns false although part of the board was built. The result is reported as "Untitled",
  // which keeps the partial board from passing for the file, and the file itself stays as it was.
  EXPECT_FALSE(doc->open(path, nullptr));
  EXPECT_EQ(doc->getFilePath(), "Untitled");
  EXPECT_FALSE(board().getChildren().empty());
  EXPECT_EQ(readAll(path), cut);
}

// The texts of the log lines written while `step` runs, in order.
std::vector<std::string> linesOf(const std::function<void()>& step) {
  testenv::CapturedLog log;
  step();
  std::vector<std::string> texts;
  // Only the text of each line is kept, so two runs can be compared even where other fields of
  // their log lines differ.
  for (const testenv::LogLineFields& line : testenv::parseLogLines(log.text()))
    texts.push_back(line.text);
  return texts;
}

TEST_F(DocumentTest, AFileReadBeforeItsOpenIsBuiltAsReadWithTheLinesOfAnOpen) {
  fillBoard();
  const std::string path = dir / "read.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
  const std::string whole = readAll(path);
  struct Case {
    const char* name;
    std::string text;
    bool complete;
  };
  const Case cases[] = {{"whole", whole, true},
                        {"damaged after its start", whole.substr(0, whole.size() * 2 / 3), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeAll(path, c.text);
    // A plain open of the same file sets the yardstick: its log lines and its number of modules
    // are what the two-step way, readBoard followed by openRead, has to match.
    const std::vector<std::string> opened =
        linesOf([&] { EXPECT_EQ(doc->open(path, nullptr), c.complete); });
    const size_t modules = board().getChildren().size();
    std::string reason;
    std::unique_ptr<ReadBoardFile> read = doc->readBoard(path, reason);
    // The damaged file also gives a result here. Reading fails only when there is no document at
    // all, while damage further in is reported later by openRead and lastOpenDamaged.
    ASSERT_NE(read, nullptr) << reason;
    // The board is built from what was read: the file is not read again.
    writeAll(path, "no board");
    const std::vector<std::string> built = linesOf(
        [&] { EXPECT_EQ(doc->openRead(path, nullptr, std::move(read)), c.complete); });
    EXPECT_EQ(built, opened);
    EXPECT_EQ(board().getChildren().size(), modules);
    EXPECT_EQ(doc->lastOpenDamaged(), !c.complete);
    EXPECT_EQ(doc->getFilePath(), c.complete ? path : std::string("Untitled"));
    if (c.complete) expectFilledBoard();
  }
  // The last round left "no board" in the file. That is not XML, so readBoard returns null and
  // gives its reason.
  std::string reason;
  EXPECT_EQ(doc->readBoard(path, reason), nullptr);
  EXPECT_EQ(reason, "it is not a board file (no XML document)");
}

TEST_F(DocumentTest, DefaultLayoutPath) {
  const std::string base = dir / "base";
  writeRegistryString(settingsRoot, Application_baseDir_x64, base);
  const std::string appFolder = dir / "app";
  fs::create_directory(appFolder);
  std::string out;

  // No override is set yet, and this base folder was never created. The path below it is returned
  // all the same, so it serves as the last resort without a check that the file exists.
  env.folder = base;  // folder 0 equal to the base directory is never tried
  doc->getDefaultLayoutPath(out, true);
  EXPECT_EQ(out, base + "/layouts/default.zimble");
  env.rewire = true;
  doc->getDefaultLayoutPath(out, true);
  EXPECT_EQ(out, base + "/layouts/defaultReWire.zimble");
  env.rewire = false;

  // With the flag true, a candidate counts only if its file exists, so the empty application
  // folder is passed over for the base directory. With false, the first candidate is returned
  // unchecked.
  env.folder = appFolder;
  doc->getDefaultLayoutPath(out, true);
  EXPECT_EQ(out, base + "/layouts/default.zimble");
  doc->getDefaultLayoutPath(out, false);
  EXPECT_EQ(out, appFolder + "/default.zimble");
  writeAll(appFolder + "/default.zimble", "");
  doc->getDefaultLayoutPath(out, true);
  EXPECT_EQ(out, appFolder + "/default.zimble");

  // The override comes before the application folder, but its file is never created. With the flag
  // true the existing application file wins; with false the override does.
  env.override = dir / "override.zimble";
  doc->getDefaultLayoutPath(out, true);
  EXPECT_EQ(out, appFolder + "/default.zimble");
  doc->getDefaultLayoutPath(out, false);
  EXPECT_EQ(out, env.override);
  // TearDown does not reset this key, so the test has to clear it or later tests would see its
  // base directory.
  writeRegistryString(settingsRoot, Application_baseDir_x64, "");
}

TEST_F(DocumentTest, OpenDefaultLoadsTheDefaultBoardUntitled) {
  fillBoard();
  env.folder = dir / "app";
  fs::create_directory(env.folder);
  ASSERT_TRUE(doc->save(env.folder + "/default.zimble", nullptr, false, false, false, true));
  doc->openDefault();
  // The contents come from the default file but its path is not taken over, so the new board is
  // not tied to the default layout.
  EXPECT_EQ(doc->getFilePath(), "Untitled");
  expectFilledBoard();
}

TEST_F(DocumentTest, CloseEmptiesTheMediaPoolOnlyWhenAsked) {
  doc->close();
  EXPECT_EQ(env.unloads, 0);
  writeRegistryInt(settingsRoot, Application_clearMediapoolOnFileLoading, 1);
  // The document is already closed here. A second close is allowed and still empties the media
  // pool once the setting is on.
  doc->close();
  EXPECT_EQ(env.unloads, 1);
  // A closed document has no root group and an empty path, unlike a failed open, which leaves an
  // empty board called "Untitled". board() must not be used in this state.
  EXPECT_EQ(doc->getMainGroup(), nullptr);
  EXPECT_EQ(doc->getFilePath(), "");
}

// ---- memory block -------------------------------------------------------------------------

class DocumentChunkTest : public DocumentTest {
 protected:
  std::vector<uint8_t> saveChunk() {
    const uint8_t* block = nullptr;
    size_t length = 0;
    EXPECT_TRUE(doc->saveDocumentChunk(&block, &length));
    // A missing block gives an empty vector, so callers check the size before they index into it.
    // The copy lets the tests damage the bytes freely.
    if (block == nullptr) return {};
    return std::vector<uint8_t>(block, block + length);
  }
  static void putLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    // The low byte goes first: 0x01020304 is stored as 04 03 02 01. The caller must make sure that
    // four bytes exist from `at` on.
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
  }
};

TEST_F(DocumentChunkTest, RoundTripRestoresTheBoardUntitled) {
  fillBoard();
  std::string text;
  XMLBoardSerializer writer;
  std::string error;
  // The same board is written as plain text to learn the length that the block's header has to
  // state.
  ASSERT_TRUE(writer.saveBoardToText(&board(), text, instance.get(), true, error));
  instance->modifiedFlag = 1;
  const std::vector<uint8_t> block = saveChunk();
  ASSERT_GT(block.size(), ZimbleDocument::kChunkHeaderSize);
  EXPECT_EQ(instance->modifiedFlag.load(), 0);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4),
            (std::vector<uint8_t>{0x43, 0x6D, 0x69, 0x5A}));
  // Bytes 4 to 7 hold the length of the board text, low byte first: 10 02 00 00 in hex is 16 + 2 *
  // 256 = 528. The top byte is widened to unsigned before the shift, since a value of 0x80 or more
  // would not fit a signed int.
  const uint32_t stored = block[4] | block[5] << 8 | block[6] << 16 | uint32_t(block[7]) << 24;
  EXPECT_EQ(stored, text.size());

  // Opening a missing file empties the board, so the knobs found afterwards can only come from the
  // block.
  doc->open(dir / "missing.zimble", nullptr);
  ASSERT_TRUE(board().getChildren().empty());
  ASSERT_TRUE(doc->openDocumentChunk(block.data(), block.size()));
  EXPECT_EQ(doc->getFilePath(), "Untitled");
  expectFilledBoard();
}

TEST_F(DocumentChunkTest, HeaderWrittenInTheOtherByteOrderIsAccepted) {
  fillBoard();
  std::vector<uint8_t> block = saveChunk();
  ASSERT_FALSE(block.empty());
  // Both four-byte header fields are turned round, as a machine of the other byte order would have
  // written them. The data after byte 8 stays as it is.
  std::reverse(block.begin(), block.begin() + 4);
  std::reverse(block.begin() + 4, block.begin() + 8);
  doc->open(dir / "missing.zimble", nullptr);
  ASSERT_TRUE(doc->openDocumentChunk(block.data(), block.size()));
  expectFilledBoard();
}

TEST_F(DocumentChunkTest, DamagedBlocksAreRefusedAndKeepTheBoard) {
  fillBoard();
  const std::vector<uint8_t> good = saveChunk();
  ASSERT_GT(good.size(), 16u);
  const uint32_t stored = good[4] | good[5] << 8 | good[6] << 16 | uint32_t(good[7]) << 24;
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The stated length must match the text exactly: 100 too many and 1 too few are both refused, as
  // are 0 and a value just over the cap. The other cases damage the mark at the start or the data
  // behind the header.
  const Case cases[] = {
      {"empty", [](std::vector<uint8_t>& b) { b.clear(); }},
      {"header only", [](std::vector<uint8_t>& b) { b.resize(8); }},
      {"other magic", [](std::vector<uint8_t>& b) { b[0] ^= 0xFF; }},
      {"truncated stream", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
      {"corrupt stream", [](std::vector<uint8_t>& b) { b[b.size() / 2] ^= 0x55; }},
      {"length too large", [&](std::vector<uint8_t>& b) { putLE32(b, 4, stored + 100); }},
      {"length too small", [&](std::vector<uint8_t>& b) { putLE32(b, 4, stored - 1); }},
      {"length over the cap",
       [](std::vector<uint8_t>& b) { putLE32(b, 4, ZimbleDocument::kMaxChunkBoardBytes + 1); }},
      {"length 0", [](std::vector<uint8_t>& b) { putLE32(b, 4, 0); }},
  };
  ZimbleGroup* before = doc->getMainGroup();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> block = good;
    c.damage(block);
    // The empty case passes a null pointer with size 0, which must be refused like the rest.
    EXPECT_FALSE(doc->openDocumentChunk(block.empty() ? nullptr : block.data(), block.size()));
    // The same root pointer shows that a block is refused before the current board is given up,
    // whereas a failed open of a file replaces the board with an empty one.
    EXPECT_EQ(doc->getMainGroup(), before);
  }
  expectFilledBoard();
}

// ---- engine-settings reset through a temporary board -----------------------------------------

// The path a log line gives after `lead`, up to the end of its line or the next ", ".
std::string pathAfter(const std::string& text, const std::string& lead) {
  const size_t at = text.find(lead);
  if (at == std::string::npos) return std::string();
  const size_t from = at + lead.size();
  // npos is the largest size_t, so min picks whichever end was found, or the nearer of the two.
  // After the lead "saved to ", the text "saved to /tmp/a.zimble, kept" gives "/tmp/a.zimble". If
  // neither end is found, the rest of the text is returned.
  const size_t end = std::min(text.find('\n', from), text.find(", ", from));
  return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

TEST_F(DocumentTest, OldResetReloadsTheBoardUnderTheNewSettings) {
  fillBoard();
  const std::string path = dir / "live.zimble";
  ASSERT_TRUE(doc->save(path, nullptr, true, true, false, true));
  ASSERT_TRUE(doc->open(path, nullptr));
  Knob& kept = knob(board(), "Kept");
  board().removeZimble(kept.getUID(), true, true, false);
  // This knob is off the board, so the save and reload cannot carry it. The instance holds it, and
  // the reset must move it to the new settings too, or it would keep pointing at the old ones.
  instance->holdDetachedModule(&kept);
  instance->modifiedFlag = 1;
  env.rect = WindowRect(10, 20, 300, 200);
  env.hasRect = true;

  // Another instance of the same user, resetting at the same moment, has its board in the shared
  // temporary folder under the name such a reset once took for every instance.
  const std::string othersFile = getTempDirectory() + "resetDSP.zimble";
  writeAll(othersFile, "another instance's board");

  writeRegistryInt(settingsRoot, DSP_useOldResetDSP, 1);
  testenv::CapturedLog log;
  instance->resetStaticDSP(48000, 128, 0, 0, -1, true);
  EXPECT_NE(log.text().find("config set to use old reset DSP method"), std::string::npos);
  // (The new root may sit at the old one's address, so the reload is told by the log.)
  const std::string layout = pathAfter(log.text(), "copying saved file to: ");
  // The file name only has to start with this prefix in the temporary folder. The rest may differ
  // from one reset to the next, so the test takes the full path from the log.
  EXPECT_EQ(layout.rfind(getTempDirectory() + "zimresetDSP", 0), 0u) << layout;
  EXPECT_NE(log.text().find("--Loading " + layout + " done!"), std::string::npos) << log.text();
  EXPECT_EQ(readAll(othersFile), "another instance's board");
  fs::remove(othersFile);
  EXPECT_EQ(instance->getMainGroup(), doc->getMainGroup());
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 48000u);
  EXPECT_EQ(instance->getDSPInfo()->bufferSize, 128u);
  EXPECT_EQ(board().getDSPInfo(), instance->getDSPInfo());
  EXPECT_EQ(kept.getDSPInfo(), instance->getDSPInfo());
  for (auto& [uid, module] : board().getChildren())
    EXPECT_EQ(module->getDSPInfo(), instance->getDSPInfo());
  expectFilledBoard();
  // The reloaded root must show the rectangle that the environment reported for the main window,
  // so the reset carries the window's place across the reload.
  const WindowRect shown = board().getViewRect(0);
  EXPECT_EQ(shown.x, 10.0f);
  EXPECT_EQ(shown.width, 300.0f);
  // The reload went through a temporary file, yet the document must go on naming the user's own
  // file, or the next save would go to the wrong place.
  EXPECT_EQ(doc->getFilePath(), path);
  EXPECT_EQ(instance->modifiedFlag.load(), 1);  // unsaved edits stay marked
  EXPECT_FALSE(fileExists(layout));
  // The instance lets go of the knob before it is deleted, so it is not left holding a dangling
  // pointer. The test owns the knob, since it was taken off the board.
  instance->releaseDetachedModule(&kept);
  delete &kept;
}

// The save has to come before anything is given up: when it fails, the old root and the old
// settings object must both still be in place, shown here by comparing pointers.
TEST_F(DocumentTest, OldResetKeepsTheBoardWhenItsSaveFails) {
  fillBoard();
  ZimbleGroup* old = doc->getMainGroup();
  DSPInfo* settings = instance->getDSPInfo();
  FailingWriter failing;
  setBoardSerializer(&failing);
  writeRegistryInt(settingsRoot, DSP_useOldResetDSP, 1);
  testenv::CapturedLog log;
  instance->resetStaticDSP(48000, 128, 0, 0, -1, true);
  // One attempt is made, with no second try after the failure.
  EXPECT_EQ(failing.saves, 1);
  EXPECT_EQ(doc->getMainGroup(), old);
  EXPECT_EQ(instance->getDSPInfo(), settings);
  EXPECT_EQ(instance->getDSPInfo()->sampleRateInt, 44100u);
  expectFilledBoard();
  EXPECT_NE(log.text().find("could not be saved"), std::string::npos);
  const std::string layout = pathAfter(log.text(), "could not be saved to ");
  EXPECT_EQ(layout.rfind(getTempDirectory() + "zimresetDSP", 0), 0u) << log.text();
  // The failing writer does put some bytes on disk, so this checks that no part of a board is left
  // under the temporary name.
  EXPECT_FALSE(fileExists(layout));
}

}  // namespace
}  // namespace korvane::filetest
