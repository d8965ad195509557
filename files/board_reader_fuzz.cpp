/*
 * Feeds one input to the board reader and then to the selection reader, and writes back what each
 * of them built. Each half has its own scope, so its modules and serializers are gone before the
 * next half starts or the count is returned.
 */
#include "files/board_reader_fuzz.h"

#include <sstream>
#include <string>

#include "engine/zimble_group.h"
#include "files/xml_serializer.h"
#include "model/zimble_context.h"

namespace korvane {

namespace {
// A group counts as itself plus its contents: a group holding two plain modules adds 3.
size_t countModules(ZimbleGroup* group) {
  size_t n = 0;
  for (const auto& [uid, child] : group->getChildren()) {
    ++n;
    if (auto* inner = dynamic_cast<ZimbleGroup*>(child)) n += countModules(inner);
  }
  return n;
}
}  // namespace

size_t fuzzBoardReader(ZimbleContext* context, const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  size_t built = 0;
  {
    XMLSerializer reader;
    ZimbleGroupPtr board = reader.loadText(text, context, nullptr, "fuzz input");
    if (board) {
      built = countModules(board.get());
      XMLSerializer writer;
      std::string saved;
      writer.saveToText(board.get(), saved, context, false);
    }
  }
  {
    ZimbleGroupPtr scratch(new ZimbleGroup(nullptr));
    scratch->init(context, context != nullptr ? context->getDSPInfo() : nullptr);
    XMLSerializer reader;
    Zimble* last = nullptr;
    reader.loadSelection(text, scratch.get(), context, nullptr, false, &last, false);
    // The result of loadSelection is not looked at, so the writer also runs over a group that was
    // filled only in part or not at all.
    std::ostringstream stream;
    XMLSerializer writer;
    writer.saveSelectionGroup(scratch.get(), stream, false);
  }
  return built;
}

}  // namespace korvane
