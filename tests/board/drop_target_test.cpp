// The board window's drop target, fed through its own data object as GTK
// fills it (a URI list for files, UTF-8 for text).

#include <gtest/gtest.h>
#include <wx/dataobj.h>

#include <filesystem>

#include "board/patchbay_drop_target.h"
#include "files/xml_serializer.h"
#include "support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

class DropTargetTest : public BoardCommandTest {
 protected:
  // A board file with two linked knobs, at path.
  void writeBoard(const std::string& path) {
    auto holder = ZimbleGroup::create();
    holder->init(instance.get(), instance->getDSPInfo());
    Knob& a = knob(*holder.get(), "FromBoardA");
    Knob& b = knob(*holder.get(), "FromBoardB");
    ASSERT_TRUE(holder->linkZimbles(ZimbleLink(a.getUID(), 0, b.getUID(), 0), true));
    XMLSerializer writer;
    ASSERT_TRUE(writer.save(holder.get(), path, instance.get(), false));
  }
  // Fills the target's data object as a drop of these paths.
  wxDragResult dropPaths(PatchbayDropTarget& target, const std::vector<std::string>& paths) {
    std::string uris;
    for (const std::string& p : paths) uris += "file://" + p + "\r\n";
    EXPECT_TRUE(target.GetDataObject()->SetData(wxDF_FILENAME, uris.size(), uris.data()));
    return target.takeData(10, 10, wxDragCopy);
  }
  wxDragResult dropText(PatchbayDropTarget& target, const std::string& text, int x, int y) {
    EXPECT_TRUE(target.GetDataObject()->SetData(wxDF_UNICODETEXT, text.size(), text.data()));
    return target.takeData(x, y, wxDragCopy);
  }
  size_t knobsNamed(const std::string& prefix) {
    size_t n = 0;
    for (auto& [uid, m] : root->getChildren()) n += m->getName().rfind(prefix, 0) == 0;
    return n;
  }
  testenv::TempDir files;
};

TEST_F(DropTargetTest, BoardGroupAndMediaFilesInOrderMakeTwoUndoSteps) {
  const std::string board = files / "Board.ZIMBLE";  // capitals: still a board file
  const std::string groupFile = files / "one.zgrp";
  writeBoard(board);
  writeBoard(groupFile);
  PatchbayDropTarget target(instance.get(), 1.0);
  EXPECT_EQ(dropPaths(target, {board, groupFile, files / "missing.wav"}), wxDragCopy);

  EXPECT_EQ(entries(), 2u);
  // The board's knobs were merged; the group file came as one group.
  EXPECT_EQ(knobsNamed("FromBoard"), 2u);
  EXPECT_EQ(root->getChildren().size(), 3u);
  EXPECT_EQ(root->getLinks().size(), 1u);
  ASSERT_TRUE(history().Undo());  // the group
  EXPECT_EQ(root->getChildren().size(), 2u);
  ASSERT_TRUE(history().Undo());  // the board
  EXPECT_TRUE(root->getChildren().empty());
}

TEST_F(DropTargetTest, MissingBoardFileChangesNothing) {
  PatchbayDropTarget target(instance.get(), 1.0);
  dropPaths(target, {files / "gone.zimble", files / "gone.zgrp"});
  EXPECT_EQ(entries(), 0u);
  EXPECT_TRUE(root->getChildren().empty());
}

TEST_F(DropTargetTest, ModuleKindLandsUnderTheDropPointAndUnselectsFirst) {
  Knob& old = shownKnob("Old");
  std::vector<Body*> bodies;
  scene().bodiesOf(&old, bodies);
  bodies[0]->setSelected(true);
  PatchbayDropTarget target(instance.get(), 1.0);
  // The view is 800 by 600: its centre is board (0, 0) at zoom 1 without scroll.
  ASSERT_EQ(dropText(target, kKnobType, 400, 300), wxDragCopy);
  ASSERT_EQ(entries(), 1u);
  EXPECT_FALSE(bodies[0]->isSelected());
  Zimble* added = nullptr;
  for (auto& [uid, m] : root->getChildren()) {
    if (m != &old) added = m;
  }
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(added->getViewRect(0), WindowRect(0.0f, 0.0f, 0.0f, 0.0f));

  // Zoom 2: 100 pixels right and 50 down of the centre are (50, -25) on the board.
  root->setZoom(2.0);
  ASSERT_EQ(dropText(target, kKnobType, 500, 350), wxDragCopy);
  bool found = false;
  for (auto& [uid, m] : root->getChildren()) {
    found = found || m->getViewRect(0) == WindowRect(50.0f, -25.0f, 0.0f, 0.0f);
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace korvane::boardtest
