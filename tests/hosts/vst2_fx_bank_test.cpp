// Bank and program images over hand-made byte images: the checks of every field a file gives,
// and written images read back.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "hosts/vst2/vst2_fx_bank.h"

namespace korvane {
namespace {

// A byte image in file order.
struct Image {
  std::vector<uint8_t> bytes;
  Image& word(int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(uint8_t(u >> s));
    return *this;
  }
  Image& value(float f) {
    int32_t v = 0;
    std::memcpy(&v, &f, 4);
    return word(v);
  }
  Image& text(const char* t, size_t size) {
    std::vector<uint8_t> field(size, 0);
    std::memcpy(field.data(), t, std::strlen(t));
    bytes.insert(bytes.end(), field.begin(), field.end());
    return *this;
  }
  Image& zeros(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  Image& header(int32_t magic, int32_t count, int32_t version = 1) {
    return word(kFxChunkMagic).word(0).word(magic).word(version).word(1234).word(7).word(count);
  }
  // One program record: header, name, values.
  Image& program(const char* name, const std::vector<float>& values, int32_t count = -2) {
    header(kFxRegularProgram, count == -2 ? int32_t(values.size()) : count).text(name, 28);
    for (float v : values) value(v);
    return *this;
  }
  Image& patchWord(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(uint32_t(v) >> (24 - 8 * i));
    return *this;
  }
};

Image regularProgram() { return Image().program("Lead", {0.25f, 0.5f, 1.0f}); }
Image regularBank() {
  Image i;
  i.header(kFxRegularBank, 2).zeros(128);
  i.program("First", {0.1f, 0.2f}).program("Second", {0.3f, 0.4f});
  return i;
}
Image chunkBank() {
  Image i;
  i.header(kFxChunkBank, 1).zeros(128).word(5);
  i.bytes.insert(i.bytes.end(), {1, 2, 3, 4, 5});
  return i;
}
Image chunkProgram() {
  Image i;
  i.header(kFxChunkProgram, 1).text("Pad", 28).word(3);
  i.bytes.insert(i.bytes.end(), {9, 8, 7});
  return i;
}

bool loads(const Image& image) {
  VSTFxBank bank;
  return bank.loadMemory(image.bytes.data(), image.bytes.size());
}

TEST(VSTFxBank, ReadsTheFourKindsInHostOrder) {
  VSTFxBank bank;
  Image p = regularProgram();
  ASSERT_TRUE(bank.loadMemory(p.bytes.data(), p.bytes.size()));
  EXPECT_EQ(bank.fxMagic(), kFxRegularProgram);
  EXPECT_EQ(bank.fxID(), 1234);
  EXPECT_STREQ(bank.programName(), "Lead");
  ASSERT_NE(bank.program(0), nullptr);
  EXPECT_EQ(bank.program(0)->params()[2], 1.0f);
  EXPECT_FALSE(bank.isChunk());

  Image b = regularBank();
  ASSERT_TRUE(bank.loadMemory(b.bytes.data(), b.bytes.size()));
  EXPECT_TRUE(bank.isBank());
  EXPECT_EQ(bank.count(), 2);
  EXPECT_STREQ(bank.program(1)->prgName, "Second");
  EXPECT_EQ(bank.program(1)->params()[1], 0.4f);
  EXPECT_EQ(bank.program(2), nullptr);

  Image c = chunkBank();
  ASSERT_TRUE(bank.loadMemory(c.bytes.data(), c.bytes.size()));
  EXPECT_TRUE(bank.isChunk());
  EXPECT_EQ(bank.chunkSize(), 5);
  EXPECT_EQ(bank.chunkData()[4], 5);
  EXPECT_EQ(bank.program(0), nullptr);

  Image cp = chunkProgram();
  ASSERT_TRUE(bank.loadMemory(cp.bytes.data(), cp.bytes.size()));
  EXPECT_TRUE(bank.isChunk());
  EXPECT_STREQ(bank.programName(), "Pad");
  EXPECT_EQ(bank.chunkData()[0], 9);
}

TEST(VSTFxBank, EveryCutImageIsRefusedAndKeepsThePreviousImage) {
  for (const Image& image : {regularProgram(), regularBank(), chunkBank(), chunkProgram()}) {
    for (size_t length = 0; length < image.bytes.size(); ++length) {
      VSTFxBank bank;
      Image kept = chunkProgram();
      ASSERT_TRUE(bank.loadMemory(kept.bytes.data(), kept.bytes.size()));
      EXPECT_FALSE(bank.loadMemory(image.bytes.data(), length)) << length;
      EXPECT_STREQ(bank.programName(), "Pad") << length;
    }
    EXPECT_TRUE(loads(image));
  }
}

TEST(VSTFxBank, FieldsThatCannotBeRightAreRefused) {
  struct Case {
    const char* what;
    Image image;
    bool accepted;
  };
  const size_t firstProgram = 156;
  std::vector<Case> cases = {
      {"version 0", Image(regularProgram()).patchWord(12, 0), true},
      {"version 2", Image(regularProgram()).patchWord(12, 2), false},
      {"other chunk magic", Image(regularProgram()).patchWord(0, fxFourCC('C', 'c', 'n', 'k')), false},
      {"unknown kind", Image(regularProgram()).patchWord(8, fxFourCC('F', 'x', 'Z', 'z')), false},
      {"negative program count", Image(regularBank()).patchWord(24, -1), false},
      {"huge program count", Image(regularBank()).patchWord(24, 0x7fffffff), false},
      {"negative value count in a bank", Image(regularBank()).patchWord(firstProgram + 24, -1), false},
      {"value count that wraps in 32 bits", Image(regularBank()).patchWord(firstProgram + 24, 0x40000000), false},
      {"program record of another kind", Image(regularBank()).patchWord(firstProgram + 8, kFxChunkProgram), false},
      {"negative value count", Image(regularProgram()).patchWord(24, -1), false},
      {"value count that wraps", Image(regularProgram()).patchWord(24, 0x40000001), false},
      {"fewer values than the file holds", Image(regularProgram()).patchWord(24, 1), true},
      {"negative chunk size", Image(chunkBank()).patchWord(156, -1), false},
      {"chunk size past the end", Image(chunkBank()).patchWord(156, 0x7fffffff), false},
      {"program chunk size past the end", Image(chunkProgram()).patchWord(56, 0x7ffffff0), false},
      {"negative program chunk size", Image(chunkProgram()).patchWord(56, -4), false},
  };
  for (const Case& c : cases) EXPECT_EQ(loads(c.image), c.accepted) << c.what;
}

TEST(VSTFxBank, ProgramsOfABankMayHoldDifferentCounts) {
  Image i;
  i.header(kFxRegularBank, 2).zeros(128);
  i.program("Two", {0.1f, 0.2f}).program("One", {0.7f});
  VSTFxBank bank;
  ASSERT_TRUE(bank.loadMemory(i.bytes.data(), i.bytes.size()));
  EXPECT_EQ(bank.program(1)->numParams(), 1);
  EXPECT_EQ(bank.program(1)->params()[0], 0.7f);
}

class VSTFxBankFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("fxbank-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  static std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::filesystem::path dir;
};

TEST_F(VSTFxBankFiles, ASavedBankReadsBackWithEveryNameAndValue) {
  VSTFxBank bank;
  ASSERT_TRUE(bank.createRegular(3, 4, false));
  for (int k = 0; k < 3; ++k) {
    std::snprintf(bank.program(k)->prgName, 28, "Program %d", k);
    for (int j = 0; j < 4; ++j) bank.program(k)->params()[j] = float(k * 4 + j) / 16.0f;
  }
  bank.setFxID(fxFourCC('A', 'b', 'c', 'd'));
  bank.setFxVersion(3);
  const std::string path = (dir / "bank.fxb").string();
  ASSERT_TRUE(bank.saveBank(path));
  const std::vector<uint8_t> bytes = fileBytes(path);
  ASSERT_EQ(bytes.size(), 156u + 3u * (56u + 16u));
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "CcnK");
  EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 12), "FxBk");
  EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 20), "Abcd");
  EXPECT_EQ(bytes[7], uint8_t(bytes.size() - 8));  // byteSize, big-endian
  std::vector<uint8_t> inMemory;
  ASSERT_TRUE(bank.bankInFileOrder(inMemory));
  EXPECT_EQ(inMemory, bytes);

  VSTFxBank back(path);
  ASSERT_FALSE(back.empty());
  EXPECT_EQ(back.fxID(), fxFourCC('A', 'b', 'c', 'd'));
  EXPECT_EQ(back.fxVersion(), 3);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(back.program(k)->header.fxID, fxFourCC('A', 'b', 'c', 'd'));
    EXPECT_EQ(back.program(k)->header.fxVersion, 3);
    EXPECT_EQ(std::string(back.program(k)->prgName), "Program " + std::to_string(k));
    for (int j = 0; j < 4; ++j) EXPECT_EQ(back.program(k)->params()[j], float(k * 4 + j) / 16.0f);
  }
}

TEST_F(VSTFxBankFiles, ChunkImagesAndProgramsReadBack) {
  for (bool isProgram : {true, false}) {
    VSTFxBank image;
    ASSERT_TRUE(image.createChunk(6, isProgram));
    std::memcpy(image.chunkData(), "state!", 6);
    if (isProgram) std::strcpy(image.programName(), "Chunky");
    image.setFxID(99);
    const std::string path = (dir / (isProgram ? "p.fxp" : "b.fxb")).string();
    ASSERT_TRUE(isProgram ? image.saveProgram(path) : image.saveBank(path));
    VSTFxBank back(path);
    ASSERT_TRUE(back.isChunk());
    EXPECT_EQ(back.isBank(), !isProgram);
    EXPECT_EQ(back.fxID(), 99);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(back.chunkData()), 6), "state!");
    if (isProgram) { EXPECT_STREQ(back.programName(), "Chunky"); }
  }
  VSTFxBank program;
  ASSERT_TRUE(program.createRegular(0, 2, true));
  program.program(0)->params()[1] = 0.75f;
  const std::string path = (dir / "r.fxp").string();
  ASSERT_TRUE(program.saveProgram(path));
  VSTFxBank back(path);
  ASSERT_NE(back.program(0), nullptr);
  EXPECT_EQ(back.program(0)->params()[1], 0.75f);
}

TEST_F(VSTFxBankFiles, MissingFilesAndEmptyImagesFail) {
  VSTFxBank none((dir / "absent.fxb").string());
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.saveBank((dir / "x.fxb").string()));
  VSTFxBank bank;
  ASSERT_TRUE(bank.createRegular(1, 1, false));
  EXPECT_FALSE(bank.saveBank((dir / "no-such-folder" / "x.fxb").string()));
  EXPECT_FALSE(bank.createRegular(-1, 1, false));
  EXPECT_FALSE(bank.createChunk(-1, false));
  EXPECT_EQ(bank.count(), 1);  // a refused build keeps the image
}

TEST(VSTFxBank, TheWrappedChunkBankHasItsHeaderInFileOrder) {
  VSTFxBank wrapped;
  ASSERT_TRUE(wrapped.createWrappedChunkBank(4));
  EXPECT_TRUE(wrapped.isWrapped());
  EXPECT_FALSE(wrapped.isChunk());
  std::memcpy(wrapped.chunkData(), "abcd", 4);
  wrapped.setFxID(0x01020304);
  wrapped.wrappedHeaderToFileOrder();
  const uint8_t* b = wrapped.data();
  ASSERT_EQ(wrapped.size(), 16 + 160 + 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b), 4), "VstW");
  EXPECT_EQ(b[7], 1);
  EXPECT_EQ(b[11], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 16, 4), "CcnK");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 24, 4), "FBCh");
  EXPECT_EQ(b[32], 1);
  EXPECT_EQ(b[35], 4);
  EXPECT_EQ(b[39], 1);  // fxVersion forced to 1
  EXPECT_EQ(b[43], 1);  // one program
  EXPECT_EQ(b[175], 4);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 176, 4), "abcd");
}

}  // namespace
}  // namespace korvane
