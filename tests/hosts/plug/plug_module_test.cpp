// Plug-in host modules of the test libraries created through the catalogue: parameters from the
// description records, failed set-ups and library references, the host callback, media-pool
// files, idle and DSP changes.
#include <gtest/gtest.h>

#include <cstring>

#include "media/kx_audio_file.h"
#include "media/media_pool.h"
#include "tests/hosts/plug/plug_test_support.h"
#include "tests/media/support/media_test_support.h"

namespace {

using korvane::Parameter;
using korvane::VSTDLLCache;
using korvane::ZimblePlug;

using PlugModuleTest = plugtest::PlugBoardTest;

void callHost(const std::string& library, int32_t opcode, int32_t id, void* data) {
  auto call = plugtest::hook<void (*)(int32_t, int32_t, void*)>(library, "fixtureCallHost");
  ASSERT_NE(call, nullptr);
  call(opcode, id, data);
}

TEST_F(PlugModuleTest, ParametersFollowTheirDescriptionRecords) {
  testenv::CapturedLog log;
  ZimblePlug* m = create("test.gain");
  ASSERT_NE(m, nullptr);
  EXPECT_NE(log.text().find("Zimble SDK: unknown parameter type!!"), std::string::npos);
  EXPECT_EQ(m->getParameter(5), nullptr);

  struct Row {
    int32_t id;
    int32_t kind, control;
    bool exposed, second, saveable;
    int32_t scaling;
  };
  const Row rows[] = {
      {0, korvane::kParameterReal, 1, true, true, true, 2},
      {1, korvane::kParameterText, 4, false, true, true, -1},
      {2, korvane::kParameterBool, 2, true, true, false, -1},
      {3, korvane::kParameterInt, 3, true, true, true, 6},
      {4, korvane::kParameterText, 3, true, true, true, -1},
      {6, korvane::kParameterReal, 0, false, true, true, 0},
      // Control codes 1..9, scaling codes 1, 2, 3, 0 in turn.
      {11, korvane::kParameterReal, 1, true, true, true, 1},
      {12, korvane::kParameterReal, 2, true, true, true, 2},
      {13, korvane::kParameterReal, 3, true, true, true, 4},
      {14, korvane::kParameterReal, 4, true, true, true, 0},
      {15, korvane::kParameterReal, 5, true, true, true, 1},
      {16, korvane::kParameterReal, 6, true, true, true, 2},
      {17, korvane::kParameterReal, 8, true, true, true, 4},
      {18, korvane::kParameterReal, 10, true, true, true, 0},
      {19, korvane::kParameterReal, 11, true, true, true, 1},
  };
  for (const Row& r : rows) {
    Parameter* p = m->getParameter(r.id);
    ASSERT_NE(p, nullptr) << r.id;
    EXPECT_EQ(p->getValueKind(), r.kind) << r.id;
    EXPECT_EQ(p->getControlType(), r.control) << r.id;
    EXPECT_EQ(p->isExposed(), r.exposed) << r.id;
    EXPECT_EQ(p->isSecondExposed(), r.second) << r.id;
    EXPECT_EQ(p->isSaveable(), r.saveable) << r.id;
    if (r.scaling >= 0) {
      EXPECT_EQ(p->getScaling(), r.scaling) << r.id;
    }
  }

  Parameter* level = m->getParameter(0);
  EXPECT_EQ(level->getName(), "Gain");
  EXPECT_EQ(level->getUnit(), "x");
  EXPECT_EQ(level->getPrecision(), 3);
  EXPECT_DOUBLE_EQ(level->getMin(), 0.0);
  EXPECT_DOUBLE_EQ(level->getMax(), 4.0);
  EXPECT_DOUBLE_EQ(level->getStep(), double(0.01f));
  EXPECT_EQ(m->getParameter(1)->getText(), "hello");
  EXPECT_TRUE(m->getParameter(2)->hasStrictThreshold());
  int32_t shape = -1;
  m->getParameter(3)->getValue(shape);
  EXPECT_EQ(shape, 2);
  EXPECT_DOUBLE_EQ(m->getParameter(3)->getMax(), 3.0);
  EXPECT_EQ(m->getParameter(3)->getChoices(),
            (std::vector<std::string>{"Sine", "Saw", "Square", "Noise"}));
  Parameter* file = m->getParameter(4);
  EXPECT_EQ(file->getText(), ZimblePlug::kNoFile);
  std::string attribute;
  EXPECT_TRUE(file->getAttribute("isFilename", attribute) && attribute == "1");
  EXPECT_TRUE(file->getAttribute("isMediaPoolAudio", attribute) && attribute == "1");
  EXPECT_EQ(file->getChoices().front(), ZimblePlug::kNoFile);
  // Texts that fill their fields are read within them.
  EXPECT_EQ(m->getParameter(6)->getName(), std::string(128, 'W'));
  EXPECT_EQ(m->getParameter(6)->getUnit(), std::string(128, 'u'));

  int32_t columns = 0;
  m->getParameter(korvane::kParamNumColumns)->getValue(columns);
  EXPECT_EQ(columns, 3);
  // Port names from the library; an empty name keeps the default.
  const auto& inputs = m->getPorts(korvane::kSideInput);
  ASSERT_EQ(inputs.size(), 8u);
  EXPECT_EQ(inputs[0].name, "Left");
  EXPECT_EQ(inputs[1].name, "Sample Input Channel 2");
  EXPECT_EQ(inputs[2].name, "Notes");
  EXPECT_EQ(inputs[7].name, "Mag B");
  EXPECT_EQ(m->getPorts(korvane::kSideOutput)[0].name, "oeft");
  EXPECT_TRUE(m->hasFlags(korvane::kFlagSyncFollower));
  EXPECT_FALSE(m->hasFlags(korvane::kFlagSyncSource));
  EXPECT_EQ(plugtest::counter(gain, 1), 1);  // started once
}

TEST_F(PlugModuleTest, LateParametersAreAppliedOnceTheParametersExist) {
  auto* m = dynamic_cast<ZimblePlug*>(
      korvane::Factory::instance()->newInstance(instance.get(), "test.gain", ""));
  ASSERT_NE(m, nullptr);
  m->setUserMin(0, 1.0);
  m->setUserMax(0, 2.0);
  m->setText(1, "late");
  m->setLockedForRandom(0, true);
  m->setMutationFactor(0, 0.25);
  ASSERT_TRUE(m->init(instance.get(), root->getDSPInfo()));
  root->addZimble(m);
  Parameter* level = m->getParameter(0);
  EXPECT_DOUBLE_EQ(level->getRangeMin(), 1.0);
  EXPECT_DOUBLE_EQ(level->getRangeMax(), 2.0);
  EXPECT_TRUE(level->isLocked());
  EXPECT_DOUBLE_EQ(level->getMutateAmount(), 0.25);
  EXPECT_EQ(m->getParameter(1)->getText(), "late");
  EXPECT_TRUE(m->getUserMins().empty());
  EXPECT_TRUE(m->getTexts().empty());
}

TEST_F(PlugModuleTest, FailedSetUpsGiveBackExactlyTheirOwnLibraryReference) {
  VSTDLLCache& cache = *VSTDLLCache::instance();
  ZimblePlug* a = create("test.gain");
  ZimblePlug* b = create("test.gain");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(cache.referenceCount(gain), 2);
  EXPECT_EQ(plugtest::counter(gain, 5), 2);  // two instances

  // Another holder keeps the library without deleteInstance loaded; the module that fails on
  // the missing export gives back only its own reference, and its destructor none.
  ASSERT_NE(cache.load(noDelete), nullptr);
  testenv::CapturedLog log;
  EXPECT_EQ(create("test.nodelete"), nullptr);
  EXPECT_EQ(cache.referenceCount(noDelete), 1);
  EXPECT_NE(cache.handle(noDelete), nullptr);
  cache.release(noDelete);
  EXPECT_EQ(cache.referenceCount(noDelete), 0);

  // A library that does not load fails at once and holds nothing.
  ZimblePlug missing("test.none", "None", plugins.folder() + "/missing.so");
  EXPECT_FALSE(missing.init(instance.get(), root->getDSPInfo()));
  EXPECT_FALSE(missing.holdsLibrary());
  EXPECT_EQ(cache.referenceCount(plugins.folder() + "/missing.so"), 0);

  root->removeZimble(b->getUID(), true, true, false);
  delete b;
  EXPECT_EQ(cache.referenceCount(gain), 1);
  EXPECT_EQ(plugtest::counter(gain, 5), 1);
}

TEST_F(PlugModuleTest, HostCallbackReadsAndSetsParameters) {
  ZimblePlug* m = create("test.gain");
  ASSERT_NE(m, nullptr);
  double real = 0.0;
  callHost(gain, ZIMBLE_HOST_GET_DOUBLE, 0, &real);
  EXPECT_DOUBLE_EQ(real, 1.0);
  int32_t integer = -1;
  callHost(gain, ZIMBLE_HOST_GET_INT, 3, &integer);
  EXPECT_EQ(integer, 2);

  // Setting from the library does not tell the library back.
  const int before = plugtest::counter(gain, 8);
  real = 2.5;
  callHost(gain, ZIMBLE_HOST_SET_DOUBLE, 0, &real);
  integer = 1;
  callHost(gain, ZIMBLE_HOST_SET_INT, 3, &integer);
  char text[ZIMBLE_TEXT_ROOM] = "abc";
  callHost(gain, ZIMBLE_HOST_SET_TEXT, 1, text);
  EXPECT_EQ(plugtest::counter(gain, 8), before);
  m->getParameter(0)->getValue(real);
  EXPECT_DOUBLE_EQ(real, 2.5);
  m->getParameter(3)->getValue(integer);
  EXPECT_EQ(integer, 1);
  EXPECT_EQ(m->getParameter(1)->getText(), "abc");

  // A text longer than the room: 1023 characters and a zero, nothing past the room.
  m->setParameterText(m->getParameter(1), std::string(1500, 't'));
  std::vector<char> room(ZIMBLE_TEXT_ROOM + 16, 'x');
  callHost(gain, ZIMBLE_HOST_GET_TEXT, 1, room.data());
  EXPECT_EQ(std::strlen(room.data()), 1023u);
  EXPECT_EQ(room[ZIMBLE_TEXT_ROOM], 'x');
  // A text given without a zero is read within the room.
  std::vector<char> unterminated(ZIMBLE_TEXT_ROOM, 'q');
  callHost(gain, ZIMBLE_HOST_SET_TEXT, 1, unterminated.data());
  EXPECT_EQ(m->getParameter(1)->getText(), std::string(ZIMBLE_TEXT_ROOM, 'q'));

  integer = 0;
  callHost(gain, ZIMBLE_HOST_ENABLE, 2, &integer);
  EXPECT_FALSE(m->getParameter(2)->isEnabled());
  integer = 1;
  callHost(gain, ZIMBLE_HOST_ENABLE, 2, &integer);
  EXPECT_TRUE(m->getParameter(2)->isEnabled());

  // The range: a minimum above the old maximum is taken once the maximum moved.
  double range[2] = {0.5, 1.0};
  callHost(gain, ZIMBLE_HOST_SET_RANGE, 0, range);
  EXPECT_DOUBLE_EQ(m->getParameter(0)->getRangeMin(), 0.5);
  EXPECT_DOUBLE_EQ(m->getParameter(0)->getRangeMax(), 1.0);
  range[0] = 2.0;
  range[1] = 3.0;
  callHost(gain, ZIMBLE_HOST_SET_RANGE, 0, range);
  EXPECT_DOUBLE_EQ(m->getParameter(0)->getRangeMin(), 2.0);
  EXPECT_DOUBLE_EQ(m->getParameter(0)->getRangeMax(), 3.0);

  // Port names asked for again; the module's rename goes through the GUI thread.
  m->setPortName(korvane::kSideInput, 0, "Changed");
  callHost(gain, ZIMBLE_HOST_RENAME_PORTS, 0, nullptr);
  EXPECT_EQ(m->getPorts(korvane::kSideInput)[0].name, "Left");
  char name[ZIMBLE_TEXT_ROOM] = "Renamed Gain";
  callHost(gain, ZIMBLE_HOST_RENAME_MODULE, 0, name);
  instance->OnIdle(0.0);
  EXPECT_EQ(m->getName(), "Renamed Gain");
  // Unknown ids change nothing.
  callHost(gain, ZIMBLE_HOST_SET_DOUBLE, 99, &real);
}

TEST_F(PlugModuleTest, AudioFileRecordComesFromTheMediaPool) {
  media_test::restoreAudioLibraries();
  media_test::TempDir dir;
  const std::string wav = dir.file("tone.wav");
  ASSERT_TRUE(media_test::sox("-n -r 22050 -c 2 -b 16 " + wav + " synth 0.1 sine 440"));
  ZimblePlug* m = create("test.gain");
  ASSERT_NE(m, nullptr);
  korvane::MediaPool& pool = *korvane::MediaPool::instance();
  ASSERT_EQ(pool.load(wav), korvane::MediaPool::kLoaded);
  const std::string name = pool.nameForPath(wav);
  // The new pool file became a choice of the audio-file parameter.
  std::vector<std::string> choices = m->getParameter(4)->getChoices();
  EXPECT_NE(std::find(choices.begin(), choices.end(), name), choices.end());
  const int uses = pool.useCount(wav);

  ZimbleAudioFile record;
  std::memset(&record, 0x5a, sizeof record);
  std::snprintf(record.name, sizeof record.name, "%s", name.c_str());
  callHost(gain, ZIMBLE_HOST_AUDIO_FILE, 4, &record);
  EXPECT_EQ(std::string(record.path), wav);
  EXPECT_EQ(record.channels, 2);
  EXPECT_EQ(record.frames, 2205);
  EXPECT_EQ(record.sampleRate, 22050);
  ASSERT_NE(record.data[0], nullptr);
  ASSERT_NE(record.data[1], nullptr);
  EXPECT_EQ(record.data[2], nullptr);
  korvane::KxAudioFile* file = pool.getAudioFile(wav);
  ASSERT_NE(file, nullptr);
  EXPECT_FLOAT_EQ(record.data[1][100], float(file->channelData(1)[100]));
  EXPECT_EQ(pool.useCount(wav), uses + 1);
  EXPECT_EQ(m->filePaths().at(4), wav);

  // A name that is not in the pool clears the record and gives the old reference back.
  std::snprintf(record.name, sizeof record.name, "%s", "not-in-pool.wav");
  callHost(gain, ZIMBLE_HOST_AUDIO_FILE, 4, &record);
  EXPECT_EQ(record.path[0], 0);
  EXPECT_EQ(record.channels, 0);
  EXPECT_EQ(record.frames, 0);
  EXPECT_EQ(record.sampleRate, 0);
  EXPECT_EQ(record.data[0], nullptr);
  EXPECT_EQ(pool.useCount(wav), uses);
  EXPECT_TRUE(m->filePaths().empty());

  ASSERT_TRUE(pool.unload(wav));
  choices = m->getParameter(4)->getChoices();
  EXPECT_EQ(std::find(choices.begin(), choices.end(), name), choices.end());
}

TEST_F(PlugModuleTest, IdleReachesTheLibraryAndDSPChangesRestartIt) {
  ZimblePlug* m = create("test.gain");
  ASSERT_NE(m, nullptr);
  auto reset = plugtest::hook<void (*)()>(gain, "fixtureReset");
  reset();
  for (int i = 0; i < 3; ++i) instance->dispatchNonGuiIdle();
  EXPECT_EQ(plugtest::counter(gain, 0), 3);
  m->setEnabled(false);
  instance->dispatchNonGuiIdle();
  EXPECT_EQ(plugtest::counter(gain, 0), 3);  // a disabled module is not called
  m->setEnabled(true);

  ASSERT_TRUE(m->resetDSPInfo(root->getDSPInfo()));
  EXPECT_EQ(plugtest::counter(gain, 2), 1);  // DSP record
  EXPECT_EQ(plugtest::counter(gain, 1), 1);  // then started again
  m->start();
  m->stop();
  EXPECT_EQ(plugtest::counter(gain, 3), 1);
  EXPECT_EQ(plugtest::counter(gain, 4), 1);
}

}  // namespace
