#pragma once
// Boards for the board file tests: a catalogue that knows one module kind with a parameter of
// every value kind, an initialised instance, and helpers that build, save and reload boards.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zimble_group.h"
#include "files/board_file_services.h"
#include "files/preset_cache.h"
#include "files/xml_serializer.h"
#include "model/parameter_pool.h"
#include "model/unknown_zimble.h"
#include "registry/builtin/binding.h"
#include "registry/factory.h"
#include "tests/engine/group_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::filetest {

inline constexpr char kKnobType[] = "com.korvane.test.Knob";

// One audio and one MIDI port each way; parameters 0 real, 1 int, 2 bool, 3 text.
class Knob : public Zimble {
 public:
  Knob() {
    setTypeId(kKnobType);
    setTypeName("Knob");
    setPortCounts(PortKind::Sample, 1, 1);
    setPortCounts(PortKind::MIDI, 1, 1);
    setFlags(getFlags() | kFlagSyncFollower);
    level = insertParameter(
        new Parameter(this, 0, "Level", 0.5, 1, true, "", 2, 0.0, 10.0, 0.1, 0, ""));
    steps = insertParameter(new Parameter(this, 1, "Steps", int32_t(3), 1, true, "", 0, 16, 6));
    on = insertParameter(new Parameter(this, 2, "On", true, 2, true, 0));
    label = insertParameter(new Parameter(this, 3, "Label", std::string("a&b"), 4, true, "", 0));
  }
  void process() override {}
  // The UIDs of the knobs started, in the order of the starts, while a test points it at a list.
  static inline std::vector<std::string>* startLog = nullptr;
  void start() override {
    if (startLog != nullptr) startLog->push_back(getUID());
    Zimble::start();
  }
  Parameter* level;
  Parameter* steps;
  Parameter* on;
  Parameter* label;
};

inline constexpr char kDeviceType[] = "com.korvane.test.MidiPort";

// A MIDI device module as the board files see one: feedback lists only.
class FakeMIDIDevice : public Knob, public MIDIDeviceModule {
 public:
  FakeMIDIDevice() { setTypeId(kDeviceType); }
  bool isOutput() const override { return output; }
  void getFeedbackDestinations(std::vector<std::string>& out) override {
    out.insert(out.end(), destinations.begin(), destinations.end());
  }
  void getFeedbackSources(std::vector<std::string>& out) override {
    out.insert(out.end(), sources.begin(), sources.end());
  }
  void addFeedbackDestination(Zimble* d) override { destinations.push_back(d->getUID()); }
  void addFeedbackSource(Zimble* s) override { sources.push_back(s->getUID()); }
  bool output = false;
  std::vector<std::string> destinations, sources;
};

class KnobFactory : public ZimbleFactory {
 public:
  void getInfos(std::vector<ZimbleInfo>& out) override {
    out = {ZimbleInfo(kKnobType, "Knob", "Test\t", "", 0),
           ZimbleInfo(kDeviceType, "MIDI Port", "Test\t", "", 0)};
  }
  Zimble* newInstance(ZimbleContext* context, const std::string& typeId) override {
    Knob* knob = nullptr;
    if (typeId == kKnobType) knob = new Knob;
    if (typeId == kDeviceType) knob = new FakeMIDIDevice;
    if (knob == nullptr) return nullptr;
    knob->setContext(context);
    return knob;
  }
  void clear() override {}
};

// Answers and records the application's questions.
class RecordingUI : public BoardFileUI {
 public:
  void showError(const std::string& text) override { errors.push_back(text); }
  bool askYesNo(const std::string&, const std::string& text) override {
    questions.push_back(text);
    return answerYes;
  }
  std::string selectFile(const std::string& title, const std::string&, const std::string&,
                         const std::string&, bool) override {
    dialogs.push_back(title);
    return chosen;
  }
  std::vector<std::string> errors, questions, dialogs;
  bool answerYes = false;
  std::string chosen;
};

class BoardFilesTest : public korvane::testing::GroupFixture {
 protected:
  void SetUp() override {
    GroupFixture::SetUp();
    Factory::destroy();
    FactoryEnvironment env;
    env.provideFactory = [](FactorySlot slot) {
      return ProvidedFactory{slot == FactorySlot::Plugin ? new KnobFactory : nullptr, nullptr};
    };
    Factory::setEnvironment(env);
    KeptOSCServers::instance().clear();
    setBoardFileUI(&ui);
  }
  void TearDown() override {
    setBoardFileUI(nullptr);
    loaded.clear();
    KeptOSCServers::instance().clear();
    PresetCache::instance().clear();
    GroupFixture::TearDown();
    Factory::destroy();
    Factory::setEnvironment({});
  }

  Knob& knob(ZimbleGroup& parent, const std::string& name, const std::string& uid = "") {
    auto* k = static_cast<Knob*>(Factory::instance()->newInstance(instance.get(), kKnobType, uid));
    EXPECT_NE(k, nullptr);
    k->setName(name);
    EXPECT_TRUE(k->init(instance.get(), parent.getDSPInfo()));
    parent.addZimble(k);
    return *k;
  }

  std::string saveText(ZimbleGroup* group, bool wholeBoard = true) {
    XMLSerializer writer;
    writer.setWholeBoard(wholeBoard);
    std::string text;
    EXPECT_TRUE(writer.saveToText(group, text, instance.get(), false));
    return text;
  }

  // Loads a board document; the board is kept until the end of the test.
  ZimbleGroup* loadText(const std::string& text, bool* incomplete = nullptr) {
    XMLSerializer reader;
    ZimbleGroupPtr board = reader.loadText(text, instance.get(), nullptr, "test");
    if (incomplete != nullptr) *incomplete = reader.isIncomplete();
    ZimbleGroup* group = board.get();
    if (board) loaded.push_back(std::move(board));
    return group;
  }

  RecordingUI ui;
  std::vector<ZimbleGroupPtr> loaded;
};

// The lines of a CR LF document; fails the test on a bare LF.
inline std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << "bare line feed in: " << line;
  }
  return lines;
}

}  // namespace korvane::filetest
