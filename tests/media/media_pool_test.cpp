// The media pool: load results, short names, use counts, listeners and the
// file-type lists.

#include "media/media_pool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "media/audio_backend.h"
#include "media/kx_audio_file.h"
#include "media/midi_file.h"
#include "media/pvoc_file.h"
#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

struct Recorder : MediaPoolUser {
  void mediaAdded(const std::string& path, const std::string& name, int kind) override {
    events.push_back("+" + name + "|" + path + "|" + std::to_string(kind));
  }
  void mediaRemoved(const std::string& path, const std::string& name, int kind) override {
    // The file is gone before listeners hear of it.
    EXPECT_EQ(MediaPool::instance()->findFile(path), nullptr);
    events.push_back("-" + name + "|" + path + "|" + std::to_string(kind));
  }
  std::vector<std::string> events;
};

// A fresh pool per test (with the file-type lists of the loaded libsndfile).
class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MediaPool::destroy();
    pool = MediaPool::instance();
    pool->buildFileTypeLists();
  }
  void TearDown() override { MediaPool::destroy(); }

  std::string wav(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(dir.file(folder));
    const std::string path = dir.file(folder + "/" + name);
    KxAudioFile f(path);
    EXPECT_TRUE(f.openForWrite(8000, 16, 1, 0));
    const float frames[16] = {0.5f};
    f.writeFloatFrames(frames, 16);
    return path;
  }
  std::string midi(const std::string& name) {
    const std::string path = dir.file(name);
    media_test::writeBytes(path, {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0,    0,    1,    0,
                                  96,  'M', 'T', 'r', 'k', 0, 0, 0, 4, 0x00, 0xFF, 0x2F, 0x00});
    return path;
  }

  TempDir dir;
  MediaPool* pool = nullptr;
};

}  // namespace

TEST_F(PoolTest, LoadResults) {
  const std::string a = wav("x", "a.wav");
  const std::string m = midi("song.MID");
  const std::string junk = dir.file("noise.foo");
  media_test::writeBytes(junk, {1, 2, 3});
  const std::string noext = dir.file("noext");
  media_test::writeBytes(noext, {1, 2, 3});
  const std::string badMidi = dir.file("bad.mid");
  media_test::writeBytes(badMidi, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 0});
  const std::string badPv = dir.file("bad.pv");
  media_test::writeBytes(badPv, std::vector<uint8_t>(80, 0));

  Recorder rec;
  pool->addListener(&rec, kMediaAudio);
  pool->addListener(&rec, kMediaAudio);  // no duplicates
  pool->addListener(&rec, 7);            // ignored kind
  LogCapture log;
  EXPECT_EQ(pool->load(a), MediaPool::kLoaded);
  EXPECT_EQ(pool->load(a), MediaPool::kAlreadyLoaded);
  EXPECT_EQ(pool->load(dir.file("missing.wav")), MediaPool::kNoSuchFile);
  EXPECT_EQ(pool->load(m), MediaPool::kLoaded);
  EXPECT_EQ(pool->kindOfFile(m), kMediaMIDI);
  EXPECT_EQ(pool->load(junk), MediaPool::kCannotOpenAudio);
  EXPECT_EQ(pool->load(noext), MediaPool::kCannotOpenAudio);
  EXPECT_EQ(pool->load(badMidi), MediaPool::kCannotReadFile);
  EXPECT_EQ(pool->load(badPv), MediaPool::kCannotReadFile);
  EXPECT_TRUE(log.contains("Mediapool load " + a));
  EXPECT_EQ(rec.events, std::vector<std::string>{"+a.wav|" + a + "|0"});

  EXPECT_NE(pool->getAudioFile(a), nullptr);
  EXPECT_EQ(pool->getMIDIFile(a), nullptr);
  EXPECT_NE(pool->getMIDIFile(m), nullptr);
  EXPECT_EQ(pool->getPVOCFile(m), nullptr);
  EXPECT_EQ(pool->getAudioFileAt(0), pool->getAudioFile(a));
  EXPECT_EQ(pool->getAudioFileAt(1), nullptr);
  std::vector<std::string> names = {"kept"};
  pool->getFileNames(kMediaAudio, names);
  pool->getFileNames(kMediaMIDI, names);
  pool->getFileNames(9, names);
  EXPECT_EQ(names, (std::vector<std::string>{"kept", a, m}));
  names.clear();
  pool->getAllFileNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{a, m}));
  pool->removeListener(&rec, kMediaAudio);
}

TEST_F(PoolTest, ShortNamesStayUniqueAcrossLoadAndUnload) {
  const std::string k1 = wav("one", "kick.wav");
  const std::string k2 = wav("two", "kick.wav");
  const std::string k3 = wav("three", "kick.wav");
  const std::string k4 = wav("four", "kick.wav");
  for (const auto& p : {k1, k2, k3, k4}) ASSERT_EQ(pool->load(p), MediaPool::kLoaded);
  EXPECT_EQ(pool->nameForPath(k1), "kick.wav");
  EXPECT_EQ(pool->nameForPath(k2), "kick.wav_1");
  EXPECT_EQ(pool->nameForPath(k3), "kick.wav_2");
  EXPECT_EQ(pool->nameForPath(k4), "kick.wav_3");
  EXPECT_EQ(pool->pathForName("kick.wav_1"), k2);
  EXPECT_EQ(pool->pathForName("kick.wav_2"), k3);

  // An unloaded file's name becomes free again; the others keep theirs.
  EXPECT_TRUE(pool->unload(k2));
  EXPECT_EQ(pool->nameForPath(k3), "kick.wav_2");
  EXPECT_EQ(pool->load(k2), MediaPool::kLoaded);
  EXPECT_EQ(pool->nameForPath(k2), "kick.wav_1");

  // Asking for an unknown name registers it with an empty path.
  EXPECT_EQ(pool->pathForName("snare.wav"), "");
  const std::string s = wav("x", "snare.wav");
  ASSERT_EQ(pool->load(s), MediaPool::kLoaded);
  EXPECT_EQ(pool->nameForPath(s), "snare.wav_1");
}

// Clearing the pool keeps the files in use; the others go in path order, each listener told of
// each with its name, and their names are free again.
TEST_F(PoolTest, ClearingThePoolKeepsFilesInUseAndFreesTheOthersNames) {
  const std::string k1 = wav("one", "kick.wav");
  const std::string k2 = wav("two", "kick.wav");
  const std::string k3 = wav("three", "kick.wav");
  const std::string s = wav("x", "snare.wav");
  for (const auto& p : {k1, k2, k3, s}) ASSERT_EQ(pool->load(p), MediaPool::kLoaded);
  pool->addRef(k2);
  Recorder rec;
  pool->addListener(&rec, kMediaAudio);
  pool->unloadAll();
  const std::vector<std::string> told = {"-kick.wav|" + k1 + "|0", "-kick.wav_2|" + k3 + "|0",
                                         "-snare.wav|" + s + "|0"};
  EXPECT_EQ(rec.events, told);
  std::vector<std::string> left;
  pool->getFileNames(kMediaAudio, left);
  EXPECT_EQ(left, std::vector<std::string>{k2});
  EXPECT_EQ(pool->nameForPath(k2), "kick.wav_1");
  ASSERT_EQ(pool->load(k3), MediaPool::kLoaded);
  EXPECT_EQ(pool->nameForPath(k3), "kick.wav");
  EXPECT_EQ(pool->useCount(k3), 0);

  // A pool of more files than one pass of the lock takes: the files in use stay wherever they
  // fall, every other file goes, its listener told once, in path order.
  pool->unloadAll();
  std::vector<std::string> many, inUse;
  for (int i = 0; i < 600; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "f%03d.wav", i);
    many.push_back(wav("many", name));
    ASSERT_EQ(pool->load(many.back()), MediaPool::kLoaded);
  }
  for (int i : {0, 255, 256, 257, 599}) {
    pool->addRef(many[size_t(i)]);
    inUse.push_back(many[size_t(i)]);
  }
  inUse.insert(inUse.begin(), k2);
  rec.events.clear();
  pool->unloadAll();
  left.clear();
  pool->getFileNames(kMediaAudio, left);
  std::sort(left.begin(), left.end());
  std::sort(inUse.begin(), inUse.end());
  EXPECT_EQ(left, inUse);
  std::vector<std::string> gone;
  for (const std::string& p : many)
    if (std::find(inUse.begin(), inUse.end(), p) == inUse.end())
      gone.push_back("-" + std::filesystem::path(p).filename().string() + "|" + p + "|0");
  EXPECT_EQ(rec.events, gone);
  pool->removeListener(&rec, kMediaAudio);
}

TEST_F(PoolTest, UseCountsKeepFilesAlive) {
  const std::string a = wav("x", "a.wav");
  Recorder rec;
  pool->addListener(&rec, kMediaAudio);
  ASSERT_EQ(pool->load(a), MediaPool::kLoaded);
  pool->addRef(a);
  pool->addRef(a);
  pool->removeRef(a);
  EXPECT_FALSE(pool->unload(a));
  pool->unloadAll();
  EXPECT_NE(pool->findFile(a), nullptr);
  pool->removeRef(a);
  EXPECT_TRUE(pool->unload(a));
  EXPECT_FALSE(pool->unload(a));
  EXPECT_EQ(rec.events.back(), "-a.wav|" + a + "|0");
  std::vector<std::string> names;
  pool->getFileNames(kMediaAudio, names);
  EXPECT_TRUE(names.empty());

  // Counts never go below zero: an unmatched removeRef is logged and the
  // file can still be unloaded.
  ASSERT_EQ(pool->load(a), MediaPool::kLoaded);
  {
    LogCapture log;
    pool->removeRef(a);
    pool->removeRef(dir.file("never.wav"));
    EXPECT_TRUE(log.contains("MediaPool::removeRef - count already 0 for: " + a));
    EXPECT_TRUE(log.contains("MediaPool::removeRef - can't find ref for: "));
  }
  EXPECT_EQ(pool->useCount(a), 0);
  EXPECT_TRUE(pool->unload(a));

  // A count taken before the file was loaded survives the load.
  pool->addRef(a);
  ASSERT_EQ(pool->load(a), MediaPool::kLoaded);
  EXPECT_EQ(pool->useCount(a), 1);
  EXPECT_FALSE(pool->unload(a));
  pool->removeRef(a);

  // Looking up and counting in one step.
  EXPECT_EQ(pool->acquire(dir.file("none.wav")), nullptr);
  MediaFile* f = pool->acquire(a);
  EXPECT_EQ(f, pool->findFile(a));
  EXPECT_EQ(pool->useCount(a), 1);
  EXPECT_FALSE(pool->unload(a));
  pool->removeRef(a);
  std::string held;
  EXPECT_EQ(pool->acquireAudioFileAt(1, held), nullptr);
  EXPECT_EQ(pool->acquireAudioFileAt(0, held), pool->getAudioFile(a));
  EXPECT_EQ(held, a);
  EXPECT_FALSE(pool->unload(a));
  pool->removeRef(held);
  pool->unloadAll();
  EXPECT_EQ(pool->findFile(a), nullptr);
  pool->removeListener(&rec, kMediaAudio);
}

// A use given back through the hand-off list (as the processing thread does, without the lock)
// is off the count at the next operation that reads or changes counts; a reserved slot that is
// cancelled gives nothing back; a full list answers -1 until a slot is free again.
TEST_F(PoolTest, UsesHandedOffWithoutTheLockAreGivenBackBeforeTheNextCount) {
  const std::string a = wav("x", "a.wav");
  ASSERT_EQ(pool->load(a), MediaPool::kLoaded);
  MediaFile* file = pool->acquire(a);
  ASSERT_NE(file, nullptr);
  pool->acquire(a);
  const int cancelled = pool->reserveRelease();
  ASSERT_GE(cancelled, 0);
  pool->cancelRelease(cancelled);
  EXPECT_EQ(pool->useCount(a), 2);
  const int slot = pool->reserveRelease();
  ASSERT_GE(slot, 0);
  pool->completeRelease(slot, file);
  EXPECT_EQ(pool->useCount(a), 1);
  EXPECT_FALSE(pool->unload(a));
  pool->completeRelease(pool->reserveRelease(), file);
  EXPECT_TRUE(pool->unload(a));  // the unload itself gave the last use back first

  std::vector<int> slots;
  for (int s = pool->reserveRelease(); s >= 0; s = pool->reserveRelease()) slots.push_back(s);
  EXPECT_FALSE(slots.empty());
  EXPECT_EQ(pool->reserveRelease(), -1);
  pool->cancelRelease(slots.back());
  EXPECT_EQ(pool->reserveRelease(), slots.back());
  for (int s : slots) pool->cancelRelease(s);
}

TEST_F(PoolTest, FileTypesAndFilters) {
  std::vector<std::string> names, exts;
  pool->getAudioFileTypes(names, exts, true);
  const size_t first = names.size();
  pool->getAudioFileTypes(names, exts, true);
  EXPECT_EQ(names.size(), first + 1);  // only "All Files" again
  EXPECT_EQ(names[0], "All Files");
  EXPECT_EQ(exts[0], "*");
  for (const char* e : {"wav", "aiff", "flac", "w64", "aif"})
    EXPECT_NE(std::find(exts.begin(), exts.end(), e), exts.end()) << e;

  names.clear();
  exts.clear();
  pool->getMIDIFileTypes(names, exts, false);
  pool->getMIDIFileTypes(names, exts, false);
  EXPECT_EQ(exts, (std::vector<std::string>{"mid", "midi", "mid", "midi"}));
  names.clear();
  exts.clear();
  pool->getPVOCFileTypes(names, exts, true);
  EXPECT_EQ(names, (std::vector<std::string>{"All Files", "PVOC files"}));

  std::string filter;
  pool->getMIDIFileFilter(filter, true);
  EXPECT_EQ(filter, "All Files|*.*|MIDI files (*.mid)|*.mid|MIDI files (*.midi)|*.midi");
  pool->getPVOCFileFilter(filter, false);
  EXPECT_EQ(filter, "PVOC files (*.pv)|*.pv");
  pool->getAudioFileFilter(filter, false);
  EXPECT_NE(filter.find("|*.wav"), std::string::npos);
  EXPECT_NE(filter.find("AIFF (*.aif)|*.aif"), std::string::npos);
  pool->getAllFileFilter(filter);
  EXPECT_EQ(filter.rfind("All Files|*.*|", 0), 0u);
  EXPECT_NE(filter.find("|PVOC files (*.pv)|*.pv"), std::string::npos);

  // Without libsndfile the audio types are the AIFF fallback alone.
  KVAF::Factory::destroy();
  KVAF::Factory::instance()->load("libzimble-no-kvaf.so", "libzimble-no-sndfile.so");
  MediaPool::destroy();
  pool = MediaPool::instance();
  pool->buildFileTypeLists();
  pool->getAudioFileFilter(filter, true);
  EXPECT_EQ(filter, "All Files|*.*|AIFF (*.aif)|*.aif");
  names.clear();
  exts.clear();
  pool->getAudioFileTypes(names, exts, false);
  EXPECT_EQ(names, std::vector<std::string>{"AIFF (Apple/SGI)"});
  EXPECT_EQ(pool->kindOfFile("a/b.PV"), kMediaPVOC);
  EXPECT_EQ(pool->kindOfFile("a/b.midi"), kMediaMIDI);
  EXPECT_EQ(pool->kindOfFile("a/b"), kMediaAudio);
  media_test::restoreAudioLibraries();
}
