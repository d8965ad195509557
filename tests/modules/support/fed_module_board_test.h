#pragma once
// A module under test on a running board: made by the catalogue on the instance, placed under
// the root and fed by a signal source; its first two outputs (a signal and a figure such as a
// latency) pulled block by block. Also the one-value step as a one-sample group runs it.

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "registry/factory.h"
#include "tests/files/board_files_test_support.h"
#include "tests/modules/audio/generators_support.h"

namespace korvane::filetest {

class FedModuleBoardTest : public BoardFilesTest {
 protected:
  // A `Module` of kind `typeId` from the catalogue under the root, its input fed by
  // signal(sample index) from `source`.
  template <class Module>
  Module& makeFedModule(const std::string& typeId, std::function<double(int64_t)> signal) {
    auto* module = dynamic_cast<Module*>(Factory::instance()->newInstance(instance.get(), typeId, ""));
    EXPECT_NE(module, nullptr) << typeId;
    EXPECT_TRUE(module->init(instance.get(), dsp()));
    root->addZimble(module);
    source = new korvane::testing::SignalSource(std::move(signal));
    EXPECT_TRUE(source->init(instance.get(), dsp()));
    root->addZimble(source);
    connectModules(*source, 0, *module, 0);
    return *module;
  }

  // A value set and announced as the editor does.
  static void setAndAnnounce(Zimble& m, int32_t id, double v) {
    Parameter* p = m.getParameter(id);
    m.setParameterDouble(p, v);
    m.fireParameterUpdate(p, true);
  }

  // The next `count` samples of output 0, and of output 1 into `second` (both outputs of a
  // block come from one pull).
  std::vector<double> render(Zimble& m, size_t count, std::vector<double>* second = nullptr) {
    std::vector<double> out;
    while (out.size() < count) {
      const double* first = pullOut(m, stamp, 0);
      const double* other = pullOut(m, stamp, 1);
      out.insert(out.end(), first, first + kGroupBlockSize);
      if (second) second->insert(second->end(), other, other + kGroupBlockSize);
      stamp += kGroupBlockSize;
    }
    out.resize(count);
    if (second) second->resize(count);
    return out;
  }

  // Outputs 0 and 1 of `module` (made off the board) for `count` samples of signal(sample
  // index), evaluated as a one-sample group does: lock, one value, unlock.
  std::vector<std::array<double, 2>> oneValueOutputs(Zimble& module,
                                                     std::function<double(int64_t)> signal,
                                                     size_t count) {
    korvane::testing::SignalSource feed(std::move(signal));
    EXPECT_TRUE(feed.init(instance.get(), dsp()));
    connectModules(feed, 0, module, 0);
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < count; ++i) {
      double values[2] = {0.0, 0.0};
      module.lockForCycle();
      module.pullEvents(&module.getPorts(kSideOutput)[0], int64_t(i), values, nullptr, nullptr);
      module.unlockAfterCycle();
      out.push_back({module.outputValue(0), module.outputValue(1)});
    }
    return out;
  }

  static constexpr uint32_t kGroupBlockSize = korvane::testing::kGroupBlock;
  korvane::testing::SignalSource* source = nullptr;
  int64_t stamp = 0;
};

// 1 at sample `at`, else 0.
inline std::function<double(int64_t)> impulseAt(int64_t at) {
  return [at](int64_t i) { return i == at ? 1.0 : 0.0; };
}

}  // namespace korvane::filetest
