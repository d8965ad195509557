#pragma once
// Boards written as board files and opened through the instance's document, as the program opens
// one, then rendered by the offline driver (GroupFixture::renderOffline): the fixture installs
// the board file serializer for the test, and the text helpers write a board file's frame.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/board_io.h"
#include "engine/zimble_document.h"
#include "files/board_file_services.h"
#include "files/board_io_binding.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {

// A board file: `modules` and `cables` inside the main group, then `afterGroup` (parameter
// links and other board-level elements).
inline std::string boardFileText(const std::string& modules, const std::string& cables,
                                 const std::string& afterGroup = "") {
  return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
         "<BoardLayout xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
         "xsi:noNamespaceSchemaLocation='Zimble.xsd' offline=\"true\" scaleFactor=\"1\">\r\n"
         "\t<ZimbleGroup id=\"main\" displayName=\"Main\" zoom=\"1\" processingMode=\"process\" "
         "version=\"1.0\">\r\n" +
         modules + cables + "\t</ZimbleGroup>\r\n" + afterGroup + "</BoardLayout>\r\n";
}

// A cable of a board file, from output `out` of `from` to input `in` of `to`.
inline std::string boardCableText(const std::string& from, uint32_t out, const std::string& to,
                                  uint32_t in) {
  return "\t\t<Link producerId=\"" + from + "\" producerChannel=\"" + std::to_string(out) +
         "\" listenerId=\"" + to + "\" listenerChannel=\"" + std::to_string(in) + "\"/>\r\n";
}

class BoardFileRenderTest : public GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    previousSerializer_ = setBoardSerializer(installBoardFileSerializer());
  }
  void TearDown() override {
    setBoardSerializer(previousSerializer_);
    setAdapterFactory(nullptr);  // installed with the board file serializer
    GroupFixture::TearDown();
  }

  // Writes `text` as board file `name` in the test's folder and opens it through the document;
  // the board's main group, or null when it did not open.
  ZimbleGroup* openBoardFile(const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    ZimbleDocument* document = instance->getDocument();
    if (document == nullptr || !document->open(path, nullptr)) return nullptr;
    return document->getMainGroup();
  }

  // Saves the open board as `name` in the test's folder and gives the file's text.
  std::string saveBoardAs(const std::string& name) {
    const std::string path = dir / name;
    EXPECT_TRUE(instance->getDocument()->save(path, nullptr, false, false, false, true));
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Renders `blocks` blocks offline of the open board with a level that changes from block to
  // block in input 0 of the module `uid`, and gives what came out of its output 0; the source
  // and the recorder leave the board again, so that it saves as before.
  std::vector<double> renderModule(const std::string& uid, size_t blocks) {
    std::vector<double> out;
    ZimbleGroup* board = instance->getDocument()->getMainGroup();
    if (board == nullptr || board->findZimble(uid) == nullptr) return out;
    // The level counts from the render's first block: the board's clock goes on between renders.
    auto& src = member<ConstantSource>(*board, [first = int64_t(-1)](int64_t s) mutable {
      if (first < 0) first = s;
      return 0.001 * double((s - first) % 997 + 1);
    });
    auto& rec = member<Recorder>(*board, 1u);
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(src.getUID(), 0, uid, 0), true));
    EXPECT_TRUE(board->linkZimbles(ZimbleLink(uid, 0, rec.getUID(), 0), true));
    for (const auto& block : renderOffline(rec, blocks))
      out.insert(out.end(), block[0].begin(), block[0].end());
    delete board->removeZimble(rec.getUID(), true, true, false);
    delete board->removeZimble(src.getUID(), true, true, false);
    return out;
  }

  testenv::TempDir dir;

 private:
  BoardSerializer* previousSerializer_ = nullptr;
};

}  // namespace korvane::testing
