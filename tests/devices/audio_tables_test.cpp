// The audio device table (unique names, automatic and configured duplexes),
// the device blocklist, and the audio device factory built on the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "devices/audio_device.h"
#include "devices/audio_device_watch.h"
#include "devices/audio_enumeration.h"
#include "devices/audio_library.h"
#include "devices/device_factories.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/engine/engine_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

AudioDeviceSource device(int id, const std::string& name, const std::string& api, int ins,
                         int outs) {
  AudioDeviceSource s;
  s.id = id;
  s.name = name;
  s.hostApiName = api;
  s.maxInputChannels = ins;
  s.maxOutputChannels = outs;
  s.sampleRate = 48000;
  return s;
}

struct Table {
  std::vector<AudioDeviceEntry*> entries;
  ~Table() {
    for (AudioDeviceEntry* e : entries) delete e;
  }
  std::vector<std::string> labels() const {
    std::vector<std::string> out;
    for (const AudioDeviceEntry* e : entries) out.push_back(e->name);
    return out;
  }
};

TEST(AudioDeviceTable, NamesArePerKindAndPairsBecomeDuplexes) {
  useTemporarySettings();
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  AudioDeviceEnumerator e;
  Table t;
  AudioDeviceSource missing;
  missing.id = 9;
  missing.missing = true;
  e.enumerateFrom({device(0, "Out", "JACK", 0, 2), device(1, "Out", "ALSA", 0, 2),
                   device(2, "Card", "ALSA", 2, 0), device(3, "Card", "ALSA", 0, 4),
                   device(4, "Card", "JACK", 1, 0), device(5, "Dead", "ALSA", 0, 0), missing},
                  t.entries);
  EXPECT_EQ(t.labels(), (std::vector<std::string>{"Out(out)", "Out_1(out)", "Card(in)", "Card(out)",
                                                  "Card_1(in)", "Dead(BAD)", "", "Card(duplex)"}));
  const AudioDeviceDetails* duplex = e.details(7);
  ASSERT_NE(duplex, nullptr);
  EXPECT_EQ(duplex->kind, 2);
  EXPECT_EQ(duplex->inputDeviceId, 2);
  EXPECT_EQ(duplex->outputDeviceId, 3);
  EXPECT_EQ(duplex->inputChannels, 2);
  EXPECT_EQ(duplex->outputChannels, 4);
  EXPECT_FALSE(e.details(2)->offered);  // an input alone is never offered
  EXPECT_FALSE(e.details(5)->valid);
  EXPECT_FALSE(e.details(6)->valid);
}

TEST(AudioDeviceTable, ConfiguredDuplexesTakeGroupsOfFour) {
  useTemporarySettings();
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes,
                      "ALSA;Mic;Speakers;Desk;ALSA;Nothing;Speakers;Bad;ALSA");
  AudioDeviceEnumerator e;
  Table t;
  e.enumerateFrom({device(0, "Mic", "ALSA", 1, 0), device(1, "Speakers", "ALSA", 0, 2)}, t.entries);
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  EXPECT_EQ(t.labels(), (std::vector<std::string>{"Mic(in)", "Speakers(out)", "Desk(duplex)"}));
  EXPECT_EQ(e.details(2)->inputDeviceId, 0);
  EXPECT_EQ(e.details(2)->outputDeviceId, 1);
}

TEST(DeviceBlocklist, BuiltInNamesPrefixesAndFileLines) {
  testenv::TempDir dir;
  const std::string path = (dir.path / "asioblacklist.txt").string();
  {
    std::ofstream f(path);
    f << "Studio Ca\n\n\nloop";  // empty lines block nothing; a last line without LF counts
  }
  DeviceBlocklist::loadFrom(path);
  struct Case {
    const char* name;
    bool blocked;
  } cases[] = {
      {"ASIO Multimedia Driver", true},
      {"ASIO Multimedia Driver 2", false},
      {"Adobe Audio", true},
      {"Premiere Pro", true},
      {"Studio Capture", true},
      {"studio Capture", false},
      {"loopback", true},
      {"USB Interface", false},
  };
  for (const Case& c : cases) EXPECT_EQ(DeviceBlocklist::isBlocked(c.name), c.blocked) << c.name;
  DeviceBlocklist::loadFrom((dir.path / "missing.txt").string());
  EXPECT_FALSE(DeviceBlocklist::isBlocked("Studio Capture"));
}

// The output a board's "Default Output" plays on: a JACK output, else the audio library's
// default output device, else the first output; none without outputs.
TEST(AudioDeviceTable, DefaultOutputIsJackThenTheLibrarysDefaultThenTheFirstOutput) {
  useTemporarySettings();
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  auto libraryDefault = [](AudioDeviceSource s) {
    s.hostDefaultOutput = true;
    return s;
  };
  struct Case {
    const char* name;
    std::vector<AudioDeviceSource> devices;
    std::string wanted;  // the label, empty for none
  };
  const Case cases[] = {
      {"JACK before the library's default",
       {libraryDefault(device(0, "default", "ALSA", 2, 2)),
        device(1, "system", "JACK Audio Connection Kit", 2, 2)},
       "system(duplex)"},
      {"the library's default before the first card",
       {device(0, "HDA Intel PCH: ALC892 Analog (hw:0,0)", "ALSA", 2, 2),
        libraryDefault(device(1, "default", "ALSA", 32, 32))},
       "default(duplex)"},
      {"the first output when none is the default",
       {device(0, "Mic", "ALSA", 1, 0), device(1, "HDMI 0", "ALSA", 0, 8)},
       "HDMI 0(out)"},
      {"no output", {device(0, "Mic", "ALSA", 1, 0)}, ""},
      {"no device", {}, ""},
  };
  for (const Case& c : cases) {
    AudioDeviceEnumerator e;
    Table t;
    e.enumerateFrom(c.devices, t.entries);
    const int chosen = e.defaultOutput();
    EXPECT_EQ(chosen < 0 ? std::string() : e.details(chosen)->label, c.wanted) << c.name;
  }
}

class AudioDeviceFactoryTest : public EngineFixture {
 protected:
  void TearDown() override {
    EngineFixture::TearDown();
    DeviceManager::instance()->close();
  }
};

TEST_F(AudioDeviceFactoryTest, OffersDevicesAndRefusesASecondOnOneBoard) {
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  std::vector<AudioDeviceEntry*> entries;
  AudioDeviceEnumerator::instance()->enumerateFrom(
      {device(0, "Box", "JACK", 2, 2), device(1, "Card", "ALSA", 0, 2),
       device(2, "Mic", "ALSA", 1, 0)},
      entries);
  for (AudioDeviceEntry* entry : entries) dm().addAudioDeviceEntry(entry);
  start(256);
  AudioDeviceFactory factory;
  std::vector<ZimbleInfo> infos;
  factory.getInfos(infos);
  ASSERT_EQ(infos.size(), 2u);
  EXPECT_EQ(infos[0].typeId, "AudioDuplex_0");
  EXPECT_EQ(infos[0].menuPath, "Audio Devices\tDuplex\tJACK\tBox(duplex)");
  EXPECT_EQ(infos[1].typeId, "AudioOutput_0");
  EXPECT_EQ(infos[1].displayName, "Card(out)");

  std::unique_ptr<Zimble> first(factory.newInstanceForLoad(instance.get(), "Box(duplex)", ""));
  ASSERT_NE(first, nullptr);
  auto* dev = dynamic_cast<AudioDevice*>(first.get());
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->getInputChannelCount(), 2u);
  EXPECT_EQ(dev->getAttribute("DeviceName"), "Box(duplex)");
  try {
    std::unique_ptr<Zimble> second(factory.newInstance(instance.get(), "AudioOutput_0"));
    FAIL() << "a second audio device was made";
  } catch (const InstantiationException& e) {
    EXPECT_EQ(e.message(), "Only one audio device on the patchbay at the same time");
  }
  // Once the first is gone the board may hold another.
  first.reset();
  std::unique_ptr<Zimble> other(factory.newInstance(instance.get(), "AudioOutput_0"));
  EXPECT_NE(other, nullptr);
}

// A board saved with the name "Default Output" gets the default output's module.
TEST_F(AudioDeviceFactoryTest, DefaultOutputNameLoadsTheDefaultOutputsDevice) {
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  std::vector<AudioDeviceEntry*> entries;
  AudioDeviceEnumerator::instance()->enumerateFrom(
      {device(0, "Card", "ALSA", 0, 2), device(1, "system", "JACK Audio Connection Kit", 2, 2)},
      entries);
  for (AudioDeviceEntry* entry : entries) dm().addAudioDeviceEntry(entry);
  start(256);
  AudioDeviceFactory factory;
  std::unique_ptr<Zimble> module(
      factory.newInstanceForLoad(instance.get(), kDefaultOutputName, "AudioDuplex_0"));
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->getAttribute("DeviceName"), "system(duplex)");
  EXPECT_EQ(module->getTypeId(), "AudioDuplex_0");
}

// A board of a JACK device loaded while the library offers no JACK device: the module is made
// on an entry that awaits the device (one entry however often the board loads), waits for it, and
// the listing that has the device brings that entry back. Names that are no device's label of
// the saved kind wait for nothing.
TEST_F(AudioDeviceFactoryTest, ASavedJackDeviceTheTableNeverListedIsAwaited) {
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  AudioDeviceEnumerator* table = AudioDeviceEnumerator::instance();
  std::vector<AudioDeviceEntry*> entries;
  table->enumerateFrom({device(0, "Card", "ALSA", 0, 2)}, entries);
  for (AudioDeviceEntry* entry : entries) dm().addAudioDeviceEntry(entry);
  start(256);
  AudioDeviceFactory factory;
  struct Load {
    const char* name;
    const char* typeId;
    bool made;
  };
  for (const Load& load : {Load{"system(duplex)", "AudioDuplex_0", true},
                           Load{"system(duplex)", "AudioDuplex_0", true},
                           Load{"playback(out)", "AudioOutput_3", true},
                           Load{"system", "AudioDuplex_0", false},
                           Load{"system(out)", "AudioDuplex_0", false}}) {
    SCOPED_TRACE(std::string(load.name) + " " + load.typeId);
    // As the catalogue asks once no device offered now has the name.
    EXPECT_EQ(factory.newInstanceForLoad(instance.get(), load.name, load.typeId), nullptr);
    std::unique_ptr<Zimble> module(
        factory.newInstanceAwaiting(instance.get(), load.name, load.typeId));
    EXPECT_EQ(module != nullptr, load.made);
    auto* awaiting = dynamic_cast<AudioDevice*>(module.get());
    if (!load.made || awaiting == nullptr) continue;
    EXPECT_EQ(awaiting->getTypeId(), load.typeId);
    EXPECT_EQ(awaiting->getName(), load.name);
    EXPECT_TRUE(awaiting->isDeviceLost());
    EXPECT_EQ(awaiting->hostApiName(), "JACK Audio Connection Kit");
  }
  std::vector<std::string> labels;
  for (int i = 0; i < dm().getAudioDeviceCount(); ++i) labels.push_back(dm().getAudioDevice(i)->name);
  EXPECT_EQ(labels, (std::vector<std::string>{"Card(out)", "system(duplex)", "playback(out)"}));
  // The server's device listed: the awaited entry is back at its index, no entry added.
  std::vector<AudioDeviceEntry*> tableEntries;
  for (int i = 0; i < dm().getAudioDeviceCount(); ++i) tableEntries.push_back(dm().getAudioDevice(i));
  EXPECT_TRUE(table->updateFrom(
      {device(0, "Card", "ALSA", 0, 2), device(1, "system", "JACK Audio Connection Kit", 2, 2)},
      tableEntries));
  ASSERT_EQ(tableEntries.size(), 3u);
  EXPECT_TRUE(table->details(1)->present);
  EXPECT_EQ(table->details(1)->outputDeviceId, 1);
  EXPECT_FALSE(table->details(2)->present);
}

// Devices that come and go after the start: the table keeps every index (a gone device's
// entry stays, a new one is appended), and the factory's records follow it with their type
// ids kept, "Default Output" moving to the output that is the default now.
TEST_F(AudioDeviceFactoryTest, RecordsFollowDevicesThatComeAndGoAndKeepTheirIds) {
  writeRegistryString(settingsRoot, AudioDevices_userDuplexes, "");
  AudioDeviceEnumerator* table = AudioDeviceEnumerator::instance();
  std::vector<AudioDeviceEntry*> entries;
  table->enumerateFrom({device(0, "Card", "ALSA", 0, 2), device(1, "USB", "ALSA", 2, 2)}, entries);
  for (AudioDeviceEntry* entry : entries) dm().addAudioDeviceEntry(entry);
  start(256);
  AudioDeviceFactory factory;
  auto records = [&] {
    factory.rescan();
    std::vector<ZimbleInfo> infos;
    factory.getInfos(infos);
    std::vector<std::string> out;
    for (const ZimbleInfo& i : infos)
      out.push_back(i.typeId + " " + i.displayName + (i.info.empty() ? "" : " " + i.info));
    return out;
  };
  std::vector<AudioDeviceEntry*> tableEntries;
  for (int i = 0; i < dm().getAudioDeviceCount(); ++i) tableEntries.push_back(dm().getAudioDevice(i));
  struct Step {
    const char* what;
    std::vector<AudioDeviceSource> devices;
    bool changed;
    std::vector<std::string> labels;  // the table, in index order
    std::vector<std::string> records;
  };
  const Step steps[] = {
      {"the same devices again",
       {device(0, "Card", "ALSA", 0, 2), device(1, "USB", "ALSA", 2, 2)},
       false,
       {"Card(out)", "USB(duplex)"},
       {"AudioDuplex_0 USB(duplex)", "AudioOutput_0 Card(out) Default Output"}},
      {"a JACK server comes, the USB device goes",
       {device(0, "Card", "ALSA", 0, 2), device(2, "system", "JACK Audio Connection Kit", 2, 2)},
       true,
       {"Card(out)", "USB(duplex)", "system(duplex)"},
       {"AudioDuplex_1 system(duplex) Default Output", "AudioOutput_0 Card(out)"}},
      {"the USB device comes back with fewer channels",
       {device(0, "Card", "ALSA", 0, 2), device(1, "USB", "ALSA", 1, 1),
        device(2, "system", "JACK Audio Connection Kit", 2, 2)},
       true,
       {"Card(out)", "USB(duplex)", "system(duplex)"},
       {"AudioDuplex_0 USB(duplex)", "AudioDuplex_1 system(duplex) Default Output",
        "AudioOutput_0 Card(out)"}},
      {"every device goes", {}, true, {"Card(out)", "USB(duplex)", "system(duplex)"}, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    EXPECT_EQ(table->updateFrom(step.devices, tableEntries), step.changed);
    for (size_t i = size_t(dm().getAudioDeviceCount()); i < tableEntries.size(); ++i)
      dm().addAudioDeviceEntry(tableEntries[i]);
    std::vector<std::string> labels;
    for (int i = 0; i < dm().getAudioDeviceCount(); ++i) labels.push_back(dm().getAudioDevice(i)->name);
    EXPECT_EQ(labels, step.labels);
    std::vector<std::string> wanted = step.records;
    std::vector<std::string> got = records();
    std::sort(wanted.begin(), wanted.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, wanted);
  }
  EXPECT_EQ(dm().getAudioDevice(1)->inputChannels, 1);
  // A device that went is made no more; one that came is.
  EXPECT_EQ(factory.newInstance(instance.get(), "AudioDuplex_1"), nullptr);
  table->updateFrom({device(2, "system", "JACK Audio Connection Kit", 2, 2)}, tableEntries);
  records();
  std::unique_ptr<Zimble> system(factory.newInstance(instance.get(), "AudioDuplex_1"));
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->getAttribute("DeviceName"), "system(duplex)");
}

// The watcher starts the audio library again when the system's listing changed at two checks
// in a row and no stream is open; a change that is gone by the next check starts nothing.
TEST(AudioDeviceWatcherListing, LibraryStartsAgainOnceAChangeHoldsAndNoStreamIsOpen) {
  useTemporarySettings();
  DeviceManager::setEnumerator(AudioDeviceEnumerator::instance());
  DeviceManager* dm = DeviceManager::instance();
  dm->init();
  ASSERT_TRUE(dm->isAudioLayerStarted());
  std::string listing = "card 0,0;";
  AudioDeviceWatcher* watcher = AudioDeviceWatcher::instance();
  watcher->setSystemListing([&] { return listing; });
  watcher->check();  // the first check takes what the system lists as what the library saw
  const int before = AudioLibrary::generation();
  struct Step {
    const char* what;
    const char* listing;
    bool streamOpen;
    int restarts;  // since the start
  };
  const Step steps[] = {
      {"unchanged", "card 0,0;", false, 0},
      {"a card comes, seen once", "card 0,0;card 1,0;", false, 0},
      {"seen twice, but a stream is open", "card 0,0;card 1,0;", true, 0},
      {"still open", "card 0,0;card 1,0;", true, 0},
      {"the stream closed", "card 0,0;card 1,0;", false, 1},
      {"nothing new", "card 0,0;card 1,0;", false, 1},
      {"a change seen once", "card 0,0;", false, 1},
      {"gone again by the next check", "card 0,0;card 1,0;", false, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    listing = step.listing;
    if (step.streamOpen) AudioLibrary::noteStreamOpened();
    watcher->check();
    if (step.streamOpen) AudioLibrary::noteStreamClosed();
    EXPECT_EQ(AudioLibrary::generation() - before, step.restarts);
  }
  watcher->setSystemListing({});
  dm->close();
  DeviceManager::setEnumerator(nullptr);
}

}  // namespace
}  // namespace korvane::testing
