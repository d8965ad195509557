#pragma once
// Save-and-reload of every kind a catalogue binding makes: each kind is built through the
// factory on a board of its own, every saveable parameter is moved off its default (once well
// inside its range, once to its range end) with its random lock and mutation amount changed, and
// where the kind keeps presets a static one holds the defaults and the current, dynamic one the
// moved values. The board is saved to text, read back and saved again: the rebuilt module must
// show the same parameter texts and presets, the second document must equal the first byte for
// byte, and the document without its presets must still give the same values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/board_format.h"
#include "files/preset_serializer.h"
#include "registry/builtin/binding.h"
#include "registry/builtin/kind_builders.h"
#include "registry/factory.h"
#include "tests/files/board_files_test_support.h"

namespace korvane::filetest {

// What a module shows of its saved state: parameter texts by id and its presets.
struct SavedState {
  std::map<int32_t, std::string> texts;
  struct PresetView {
    std::string name;
    bool isStatic = false;
    std::map<int32_t, std::string> entries;
    std::map<std::string, std::string> attributes;
  };
  std::vector<PresetView> presets;
};

// The first differences of two id -> text maps, for a short failure message.
inline std::string textDifferences(const std::map<int32_t, std::string>& was,
                                   const std::map<int32_t, std::string>& now) {
  std::ostringstream out;
  int shown = 0;
  std::map<int32_t, std::pair<std::string, std::string>> all;
  for (const auto& [id, text] : was) all[id].first = text;
  for (const auto& [id, text] : now) all[id].second = text;
  for (const auto& [id, texts] : all) {
    const bool inWas = was.count(id) != 0, inNow = now.count(id) != 0;
    if (inWas && inNow && texts.first == texts.second) continue;
    if (shown++ == 6) {
      out << " ...";
      break;
    }
    out << " [" << id << "] " << (inWas ? "'" + texts.first + "'" : "(none)") << " -> "
        << (inNow ? "'" + texts.second + "'" : "(none)") << ";";
  }
  return out.str();
}

// Fails with the first differences when the rebuilt state is not the saved one.
inline void expectSameState(const SavedState& was, const SavedState& now, const char* what) {
  EXPECT_TRUE(was.texts == now.texts)
      << what << ", parameters:" << textDifferences(was.texts, now.texts);
  ASSERT_EQ(was.presets.size(), now.presets.size()) << what << ", preset count";
  for (size_t i = 0; i < was.presets.size(); ++i) {
    const SavedState::PresetView& a = was.presets[i];
    const SavedState::PresetView& b = now.presets[i];
    EXPECT_EQ(a.name, b.name) << what << ", preset " << i;
    EXPECT_EQ(a.isStatic, b.isStatic) << what << ", preset " << i;
    EXPECT_TRUE(a.attributes == b.attributes) << what << ", preset " << i << " attributes";
    EXPECT_TRUE(a.entries == b.entries)
        << what << ", preset " << i << " entries:" << textDifferences(a.entries, b.entries);
  }
}

inline SavedState savedStateOf(Zimble& module) {
  SavedState state;
  std::vector<Parameter*> parameters;
  module.collectAllParameters(parameters);
  for (Parameter* p : parameters) {
    if (p == nullptr || !p->isSaveable()) continue;
    // The value text with what the parameter element carries besides it.
    std::string text;
    p->formatValue(text);
    text += " [" + formatGeneral(p->getRangeMin()) + ", " + formatGeneral(p->getRangeMax()) +
            "] locked " + std::to_string(p->isLocked()) + " mutate " +
            formatGeneral(p->getMutateAmount());
    state.texts[p->getId()] = text;
  }
  for (const auto& preset : module.getPresets()) {
    SavedState::PresetView view;
    view.name = preset->name;
    view.isStatic = preset->isStatic;
    view.attributes = preset->attributes;
    for (const auto& [id, entry] : preset->entries) {
      // Entries as the preset block stores them; those it leaves out are not the file's.
      Parameter* p = module.getParameter(id);
      if (p != nullptr && !presetStoresEntry(p, entry)) continue;
      std::string text;
      if (p != nullptr) p->formatPresetValue(entry, text);
      view.entries[id] = text;
    }
    state.presets.push_back(std::move(view));
  }
  return state;
}

// Where moved values go: well inside the range, or to its top end (the bottom end where the
// value already stands at the top; the last other choice).
enum class Placement { kInside, kTop };

// Sets a value inside the parameter's range that differs from its present one, through the
// module. Parameters without a second valid value keep theirs.
inline void setOffDefault(Zimble& module, Parameter& p, Placement placement) {
  const bool top = placement == Placement::kTop;
  switch (p.getValueKind()) {
    case kParameterBool: {
      bool on = false;
      p.getValue(on);
      module.setParameterBool(&p, !on);
      break;
    }
    case kParameterInt: {
      int32_t now = 0;
      p.getValue(now);
      const double lo = std::max(p.getMin(), p.getRangeMin());
      const double hi = std::min(p.getMax(), p.getRangeMax());
      if (hi <= lo) break;
      int32_t next = 0;
      if (top) {
        next = now < int32_t(std::floor(hi)) ? int32_t(std::floor(hi)) : int32_t(std::ceil(lo));
      } else {
        next = now + 1 <= hi ? now + 1 : now - 1;
        if (next < lo) next = int32_t(std::ceil(lo));
      }
      module.setParameterInt(&p, next);
      break;
    }
    case kParameterReal: {
      double now = 0.0;
      p.getValue(now);
      const double lo = p.getRangeMin();
      const double hi = p.getRangeMax();
      if (!std::isfinite(lo) || !std::isfinite(hi) || hi <= lo) break;
      const double step = p.getStep();
      const std::vector<double> places =
          top ? std::vector<double>{1.0, 0.0} : std::vector<double>{0.3, 0.7};
      for (double f : places) {
        double v = lo + (hi - lo) * f;
        if (!top && step > 0.0 && std::isfinite(step)) {
          v = lo + std::round((v - lo) / step) * step;
        }
        if (v > hi) v = hi;
        if (std::fabs(v - now) > 1e-9 * std::max(1.0, std::fabs(now))) {
          module.setParameterDouble(&p, v);
          break;
        }
      }
      break;
    }
    case kParameterText: {
      std::string now;
      p.getValue(now);
      std::vector<std::string> choices = p.getChoices();
      if (top) std::reverse(choices.begin(), choices.end());
      if (!choices.empty()) {
        for (const std::string& choice : choices) {
          if (choice != now) {
            module.setParameterText(&p, choice);
            break;
          }
        }
      } else {
        // An expression stays valid with a term added; an empty list gets one entry.
        module.setParameterText(&p, now.empty() ? std::string("1") : now + "+1");
      }
      break;
    }
    default:
      break;
  }
}

// The value moved as an editor moves it (stored, then announced), with the random lock and the
// mutation amount changed too.
inline void moveOffDefault(Zimble& module, Parameter& p, Placement placement) {
  setOffDefault(module, p, placement);
  module.fireParameterUpdate(&p, true);
  p.setLocked(!p.isLocked());
  p.setMutateAmount(p.getMutateAmount() == 0.25 ? 0.5 : 0.25);
}

class ModuleRoundTrip : public BoardFilesTest {
 protected:
  void TearDown() override {
    BoardFilesTest::TearDown();  // the catalogue is gone before the bindings change back
    restoreBindings();
  }

  // The type ids bindFamily binds, in the order it binds them. Every binding is forgotten first
  // so that the family binds all of its rows afresh (no catalogue may exist yet); the bindings
  // as they were come back at the end of the test.
  std::vector<std::string> kindsBoundBy(const std::function<int()>& bindFamily) {
    BuiltinBindings& bindings = BuiltinBindings::instance();
    if (!snapshotTaken_) {
      for (const BuiltinKindRow& row : builtinKindRows()) {
        if (!bindings.isBound(row.info.typeId)) continue;
        saved_.push_back({{row.info.typeId, row.generator.className, row.generator.args},
                          std::shared_ptr<Generator>(bindings.makeGenerator(row.info.typeId))});
      }
      snapshotTaken_ = true;
    }
    bindings.clear();
    std::vector<std::string> ids;
    bindings.setBindListener([&ids](const std::string& typeId) { ids.push_back(typeId); });
    const int bound = bindFamily();
    bindings.setBindListener(nullptr);
    EXPECT_EQ(size_t(bound), ids.size());
    return ids;
  }

  // Builds typeId on a board of its own, moves its parameters, saves, reloads and saves again.
  void roundTrip(const std::string& typeId, Placement placement) {
    SCOPED_TRACE(typeId + (placement == Placement::kTop ? " (range ends)" : ""));
    std::unique_ptr<ZimbleGroup> board(new ZimbleGroup(nullptr));
    board->init(instance.get(), dsp());
    board->setName("Board");
    board->setChannels(0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    Zimble* module = Factory::instance()->newInstance(instance.get(), typeId, "");
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->getTypeId(), typeId);
    module->setName("Under test");
    if (!module->init(instance.get(), board->getDSPInfo())) {
      delete module;
      FAIL() << "init failed";
    }
    board->addZimble(module);

    // By id: a change may add or rebuild parameters.
    std::vector<Parameter*> parameters;
    module->collectAllParameters(parameters);
    std::vector<int32_t> ids;
    for (Parameter* p : parameters) {
      if (p != nullptr && p->isSaveable() && p->getId() != kParamPresetNumber)
        ids.push_back(p->getId());
    }
    // Where the kind keeps presets: one holding the defaults and the current one holding the
    // moved values.
    const bool presets = module->hasFlags(kFlagPresets);
    // addPreset answers the new number of presets.
    if (presets) module->renamePreset(module->addPreset(true, false) - 1, "Defaults");
    for (int32_t id : ids) {
      if (Parameter* p = module->getParameter(id)) moveOffDefault(*module, *p, placement);
    }
    if (presets) {
      const int32_t index = module->addPreset(false, false) - 1;
      module->renamePreset(index, "Round & <trip>");
      module->setParameterDouble(module->getParameter(kParamPresetNumber), double(index));
      module->recallPreset(index);
    }
    const SavedState before = savedStateOf(*module);
    const std::string first = saveText(board.get());
    board.reset();

    bool incomplete = true;
    ZimbleGroup* loaded = loadText(first, &incomplete);
    ASSERT_NE(loaded, nullptr);
    EXPECT_FALSE(incomplete);
    ASSERT_EQ(loaded->getChildren().size(), 1u);
    Zimble* again = loaded->getChildren().begin()->second;
    ASSERT_EQ(again->getTypeId(), typeId);
    const SavedState after = savedStateOf(*again);
    expectSameState(before, after, "reloaded");
    const std::vector<std::string> second = crlfLines(saveText(loaded));
    const std::vector<std::string> lines = crlfLines(first);
    for (size_t i = 0; i < std::max(lines.size(), second.size()); ++i) {
      const std::string was = i < lines.size() ? lines[i] : "(end)";
      const std::string now = i < second.size() ? second[i] : "(end)";
      if (was != now) {
        ADD_FAILURE() << "second save differs at line " << i + 1 << ":\n  first:  " << was
                      << "\n  second: " << now;
        break;
      }
    }

    // Without its presets the module must get the same values from its parameter elements.
    if (presets) {
      std::string bare;
      for (const std::string& line : crlfLines(first)) {
        if (line.find("<Presets") == std::string::npos) bare += line + "\r\n";
      }
      ZimbleGroup* plain = loadText(bare);
      ASSERT_NE(plain, nullptr);
      ASSERT_EQ(plain->getChildren().size(), 1u);
      // The module's own parameters: built-in ones the kind does not use are dropped lazily.
      auto own = [](std::map<int32_t, std::string> texts) {
        texts.erase(texts.begin(), texts.lower_bound(0));
        return texts;
      };
      const auto fromParameters = own(savedStateOf(*plain->getChildren().begin()->second).texts);
      const auto expected = own(before.texts);
      EXPECT_TRUE(expected == fromParameters)
          << "read without presets:" << textDifferences(expected, fromParameters);
    }
  }

  // Binds again what was bound before kindsBoundBy, each row to a generator that forwards to
  // one made by its old binding.
  void restoreBindings() {
    if (!snapshotTaken_) return;
    class Forwarding : public Generator {
     public:
      explicit Forwarding(std::shared_ptr<Generator> inner) : inner_(std::move(inner)) {}
      Zimble* create() const override { return inner_->create(); }
      std::string className() const override { return inner_->className(); }
      GeneratorArgs arguments() const override { return inner_->arguments(); }

     private:
      std::shared_ptr<Generator> inner_;
    };
    BuiltinBindings& bindings = BuiltinBindings::instance();
    bindings.clear();
    for (const SavedBinding& b : saved_) {
      std::shared_ptr<Generator> inner = b.generator;
      bindings.bind(b.row.typeId, b.row.className, b.row.args,
                    [inner] { return std::unique_ptr<Generator>(new Forwarding(inner)); });
    }
    saved_.clear();
    snapshotTaken_ = false;
  }

  void roundTripAll(const std::vector<std::string>& typeIds) {
    ASSERT_FALSE(typeIds.empty());
    for (const std::string& typeId : typeIds) {
      roundTrip(typeId, Placement::kInside);
      roundTrip(typeId, Placement::kTop);
    }
  }

 private:
  struct SavedBinding {
    BuiltinRowBinding row;
    std::shared_ptr<Generator> generator;
  };
  std::vector<SavedBinding> saved_;
  bool snapshotTaken_ = false;
};

}  // namespace korvane::filetest
