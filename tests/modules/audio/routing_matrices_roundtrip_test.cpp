// Every routing matrix kind survives a save and reload of its board unchanged, its input and
// output names included.

#include <gtest/gtest.h>

#include "modules/audio/bind_matrices.h"
#include "modules/audio/routing_matrix.h"
#include "tests/modules/module_roundtrip_support.h"

namespace korvane::filetest {
namespace {

// Checks that saving a board and loading the text again gives back the same matrices. The first
// test hands the ids found by running bindMatrixKinds to the shared round trip. The second builds
// a board by hand for each of the same ids, renames two ports, switches on one cell, and compares
// the reloaded module with what was read before the save.
TEST_F(ModuleRoundTrip, EveryMatrixKindReloadsAsSaved) {
  roundTripAll(kindsBoundBy([] { return bindMatrixKinds(); }));
}

TEST_F(ModuleRoundTrip, MatrixNamesReloadAsSaved) {
  for (const std::string& typeId : kindsBoundBy([] { return bindMatrixKinds(); })) {
    SCOPED_TRACE(typeId);
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module = Factory::instance()->newInstance(instance.get(), typeId, "");
    ASSERT_NE(module, nullptr);
    ASSERT_TRUE(module->init(instance.get(), board->getDSPInfo()));
    board->addZimble(module);
    auto* matrix = dynamic_cast<Matrix2*>(module);
    ASSERT_NE(matrix, nullptr);
    // Indexes run from 0, so the last input and output of an 8 by 8 matrix have index 7.
    const uint32_t last = matrix->matrixSize() - 1;
    // Angle brackets, ampersand and quotes must come back unaltered, however the saved text writes
    // them.
    matrix->setIOName(0, true, "First <in> & \"out\"");
    matrix->setIOName(last, false, "Last out");
    module->setParameterBool(module->getParameter(matrix->cellId(0, last)), true);
    const std::vector<std::string> inputs = [&] {
      std::vector<std::string> names;
      for (const PortDescriptor& p : module->getPorts(kSideInput)) names.push_back(p.name);
      return names;
    }();
    const std::string outputName = module->getPorts(kSideOutput).back().name;
    const std::string text = saveText(board.get());
    // The saved board is destroyed before loading, so the checks below can only see what the text
    // carried.
    board.reset();
    ZimbleGroup* loaded = loadText(text);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->getChildren().size(), 1u);
    auto* again = dynamic_cast<Matrix2*>(loaded->getChildren().begin()->second);
    ASSERT_NE(again, nullptr);
    std::string name;
    ASSERT_TRUE(again->getIOName(0, true, name));
    EXPECT_EQ(name, "First <in> & \"out\"");
    ASSERT_TRUE(again->getIOName(last, false, name));
    EXPECT_EQ(name, "Last out");
    // Input 1 was not renamed: its default port name must not come back as a name someone set.
    EXPECT_FALSE(again->getIOName(1, true, name));
    EXPECT_TRUE(again->cellOn(0, last));
    std::vector<std::string> names;
    for (const PortDescriptor& p : again->getPorts(kSideInput)) names.push_back(p.name);
    EXPECT_EQ(names, inputs);
    EXPECT_EQ(again->getPorts(kSideOutput).back().name, outputName);
  }
}

}  // namespace
}  // namespace korvane::filetest
