#pragma once
// Boards written as board files and opened through the instance's document, as the program opens
// one, then rendered by the offline driver (GroupFixture::renderOffline): the fixture installs
// the board file serializer for the test, and the text helpers write a board file's frame.

#include <fstream>
#include <string>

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

  testenv::TempDir dir;

 private:
  BoardSerializer* previousSerializer_ = nullptr;
};

}  // namespace korvane::testing
