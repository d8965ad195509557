// Phase-vocoder analysis files: both variants in both byte orders, the
// format checks, and headers that do not fit their file.

#include "media/pvoc_file.h"

#include <cstring>

#include "support/media_test_support.h"

using namespace korvane;
using media_test::LogCapture;
using media_test::TempDir;

namespace {

// The defaults describe a valid file: frame size 8 gives 5 bins of 8 bytes, so 40 bytes a frame
// and 120 bytes for the three frames. A test changes just the field it is about. The marker for a
// computed data size is -2 because -1 is itself a header value under test.
struct PvocLayout {
  int32_t magic = PVOCHeader::kCsoundMagic;
  int32_t dataBytes = -2;  // -2: exactly the frames written
  int32_t dataFormat = 36;
  float rate = 44100.0f;
  int32_t frameSize = 8;
  int32_t frameBytes = -1;  // -1: (N / 2 + 1) pairs
  int32_t frameFormat = 7;
  int32_t freqFormat = 1;
  int frames = 3;
  bool bigEndian = false;
  size_t cutTo = 0;  // 0: whole file
};

// Writes the four bytes by shifting, so the result does not depend on the machine's own byte
// order. Big-endian output starts with shift 24, little-endian with shift 0.
void put32(std::vector<uint8_t>& b, uint32_t v, bool big) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (big ? 24 - 8 * i : 8 * i)));
}
// Copies the float's bit pattern; a cast to an integer would store the rounded number instead.
void putF(std::vector<uint8_t>& b, float f, bool big) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put32(b, v, big);
}

// Frame k, bin b: magnitude 10 k + b, frequency 100 b + k.
std::vector<uint8_t> makePvoc(const PvocLayout& s) {
  // A negative frame size such as -8 gives -3 pairs here, so the bin loop below writes nothing and
  // just the header carries the bad value.
  const int pairs = s.frameSize / 2 + 1;
  const int32_t frameBytes = s.frameBytes >= 0 ? s.frameBytes : pairs * 8;
  const int32_t dataBytes = s.dataBytes == -2 ? s.frames * pairs * 8 : s.dataBytes;
  std::vector<uint8_t> b;
  const bool big = s.bigEndian;
  put32(b, static_cast<uint32_t>(s.magic), big);
  // The header size: 13 fields of 4 bytes and the 4 filler bytes inserted after them make 56.
  put32(b, 56, big);
  put32(b, static_cast<uint32_t>(dataBytes), big);
  put32(b, static_cast<uint32_t>(s.dataFormat), big);
  putF(b, s.rate, big);
  put32(b, 1, big);
  put32(b, static_cast<uint32_t>(s.frameSize), big);
  put32(b, static_cast<uint32_t>(s.frameSize / 4), big);
  put32(b, static_cast<uint32_t>(frameBytes), big);
  put32(b, static_cast<uint32_t>(s.frameFormat), big);
  putF(b, 0.0f, big);
  putF(b, 22050.0f, big);
  put32(b, static_cast<uint32_t>(s.freqFormat), big);
  b.insert(b.end(), {1, 2, 3, 4});
  for (int k = 0; k < s.frames; ++k)
    for (int bin = 0; bin < pairs; ++bin) {
      putF(b, 10.0f * k + bin, big);
      putF(b, 100.0f * bin + k, big);
    }
  // Cutting comes last, so the header still claims the full data size while the file is shorter.
  if (s.cutTo) b.resize(s.cutTo);
  return b;
}

}  // namespace

TEST(PVOCFile, BothVariantsInBothByteOrdersGiveTheSameTables) {
  TempDir dir;
  for (int32_t magic : {PVOCHeader::kCsoundMagic, PVOCHeader::kSoundHackMagic}) {
    for (bool big : {false, true}) {
      PvocLayout s;
      s.magic = magic;
      s.bigEndian = big;
      s.frameSize = 512;
      const std::string path = dir.file("a.pv");
      media_test::writeBytes(path, makePvoc(s));
      PVOCFile f(path);
      LogCapture log;
      ASSERT_TRUE(f.read());
      const char* name = magic == PVOCHeader::kCsoundMagic ? "CSound file!" : "SoundHack file!";
      // The variant's name is expected in the log for little-endian files and must be absent for
      // big-endian ones.
      EXPECT_EQ(log.contains(name), !big);
      EXPECT_EQ(f.frameCount(), 3);
      EXPECT_EQ(f.fftSize(), 512);
      EXPECT_FLOAT_EQ(f.sampleRate(), 44100.0f);
      for (int k = 0; k < 3; ++k)
        for (int b = 0; b < 256; b += 51) {
          // Magnitudes are scaled by one over the frame size, while frequencies stay as stored.
          // Frame 2, bin 51 gives (20 + 51) / 512 = 0.13867 and 5100 + 2 = 5102.
          EXPECT_FLOAT_EQ(f.magnitudeFrames()[k][b], (10.0f * k + b) * (1.0f / 512));
          EXPECT_FLOAT_EQ(f.frequencyFrames()[k][b], 100.0f * b + k);
        }
    }
  }
}

TEST(PVOCFile, RefusedHeadersGiveTheirErrorLine) {
  TempDir dir;
  struct Case {
    const char* what;
    PvocLayout layout;
    const char* line;
  };
  std::vector<Case> cases;
  // Starts from the valid layout each time, so the refusal can be put down to the change alone.
  // The parameter is auto because each lambda has its own type.
  auto add = [&](const char* what, auto change, const char* line) {
    PvocLayout s;
    change(s);
    cases.push_back({what, s, line});
  };
  add(
      "magic", [](PvocLayout& s) { s.magic = 1234; },
      "This is neither a CSound PVOC or SoundHack file!");
  // Both formats are wrong here, and the frame format's line is the one expected, so that check
  // has to come before the data format's.
  add(
      "frame format first",
      [](PvocLayout& s) {
        s.frameFormat = 3;
        s.dataFormat = 1;
      },
      "Zimble currently only Supports PVA_PVOC frame format");
  add(
      "data format", [](PvocLayout& s) { s.dataFormat = 1; },
      "Zimble currently only Supports PVA_FLOAT data format");
  add(
      "frequency format", [](PvocLayout& s) { s.freqFormat = 2; },
      "Zimble currently only Supports PVA_LIN freq format");
  add(
      "frame bytes 0", [](PvocLayout& s) { s.frameBytes = 0; }, "PVOC frame size in bytes 0");
  add(
      "frame size 0", [](PvocLayout& s) { s.frameSize = 0; }, "PVOC frame size 0 is not positive");
  add(
      "frame size negative", [](PvocLayout& s) { s.frameSize = -8; }, "is not positive");
  add(
      "frame bytes mismatch", [](PvocLayout& s) { s.frameBytes = 12; }, "do not hold 5 bins");
  // Adding the 56 header bytes to this size exceeds the range of a signed 32-bit integer, so the
  // bounds check must not be done in that type.
  add(
      "data beyond the file", [](PvocLayout& s) { s.dataBytes = 0x7FFFFFF0; },
      "beyond the end of the file");
  // 70 bytes hold the whole header and 14 bytes of data, where the header claims 120.
  add(
      "cut after header", [](PvocLayout& s) { s.cutTo = 70; }, "beyond the end of the file");
  add(
      "no header", [](PvocLayout& s) { s.cutTo = 20; }, "PVOC file too short for its header");
  add(
      "huge frame size",
      [](PvocLayout& s) {
        // Half of this plus one is 0x40000000 pairs, and multiplying that by 8 would overflow an
        // int. Explicit frameBytes and dataBytes keep makePvoc from doing that product, and 0
        // frames keep it from writing the bins.
        s.frameSize = 0x7FFFFFFE;
        s.frameBytes = 16;
        s.frames = 0;
        s.dataBytes = 0;
      },
      "do not hold");
  for (const Case& c : cases) {
    const std::string path = dir.file("bad.pv");
    media_test::writeBytes(path, makePvoc(c.layout));
    PVOCFile f(path);
    LogCapture log;
    EXPECT_FALSE(f.read()) << c.what;
    EXPECT_TRUE(log.contains("E:")) << c.what;
    EXPECT_TRUE(log.contains(c.line)) << c.what << "\n" << log.text();
    // A refused file must leave no half-built tables behind.
    EXPECT_EQ(f.magnitudeFrames(), nullptr) << c.what;
    EXPECT_EQ(f.frameCount(), 0) << c.what;
  }
  PVOCFile missing(dir.file("missing.pv"));
  LogCapture log;
  EXPECT_FALSE(missing.read());
  EXPECT_TRUE(log.contains("Unable to load " + dir.file("missing.pv")));
}

TEST(PVOCFile, DataSizeRulesAndRows) {
  TempDir dir;
  PvocLayout rest;
  rest.dataBytes = -1;  // the rest of the file
  rest.frames = 5;
  const std::string path = dir.file("rest.pv");
  media_test::writeBytes(path, makePvoc(rest));
  PVOCFile f(path);
  ASSERT_TRUE(f.read());
  EXPECT_EQ(f.frameCount(), 5);
  // Frame 4, bin 3 holds 100 * 3 + 4, which shows that the last of the five frames was read.
  EXPECT_FLOAT_EQ(f.frequencyFrames()[4][3], 304.0f);

  PvocLayout tiny;
  tiny.dataBytes = 30;  // less than one frame of 40 bytes
  tiny.frames = 1;
  media_test::writeBytes(path, makePvoc(tiny));
  PVOCFile t(path);
  ASSERT_TRUE(t.read());
  // A partial frame is not counted, yet the read itself still succeeds.
  EXPECT_EQ(t.frameCount(), 0);

  // The path was overwritten by the tiny file meanwhile, so the expected 5 frames must come from
  // what f kept of its own read.
  std::vector<MediaInfoRow> rows;
  EXPECT_TRUE(f.getInfo(rows));
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[1].displayText, "rest.pv");
  EXPECT_EQ(rows[2].displayText, "44100");
  EXPECT_EQ(rows[2].valueKind, MediaInfoRow::kReal);
  EXPECT_EQ(rows[3].intValue, 8);
  EXPECT_EQ(rows[4].label, "Number of frames");
  EXPECT_EQ(rows[4].intValue, 5);
  EXPECT_EQ(f.kind(), kMediaPVOC);
}
