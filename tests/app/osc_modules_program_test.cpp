// The OSC modules in the program: with "OSC.server" on, a board file holding an OSC Extractor and
// an OSC MIDI module; oscsend on 127.0.0.1 reaches the extractor at its own address and OSC MIDI
// at "<module address>/MIDI", and the board's cycles carry the values and events.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/device_manager.h"
#include "engine/zimble_document.h"
#include "engine/zimble_group.h"
#include "engine/zimble_instance.h"
#include "model/zimble.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/app/child_run.h"
#include "tests/app/startup_support.h"
#include "tests/support/expected_peer.h"
#include "tests/support/free_port.h"

using namespace korvane;
using namespace startup_test;

namespace {

const char kModulesElements[] =
    "\t\t<Zimble id=\"faders\" type=\"com.korvane.OSCExtractor_2\" displayName=\"Faders\" "
    "processingMode=\"process\">\n"
    "\t\t\t<Geometry x=\"100\" y=\"300\" w=\"0\" h=\"0\"/>\n"
    "\t\t\t<Parameter id=\"0\">/desk/fader</Parameter>\n"
    "\t\t</Zimble>\n"
    "\t\t<Zimble id=\"bridge\" type=\"com.korvane.OSCMIDI\" displayName=\"Bridge\" "
    "processingMode=\"process\">\n"
    "\t\t\t<Geometry x=\"300\" y=\"300\" w=\"0\" h=\"0\"/>\n"
    "\t\t</Zimble>\n";

Zimble* programModule(ZimbleApp& app, const std::string& name) {
  ZimbleInstance* instance = app.getZimbleInstance();
  if (instance == nullptr || instance->getDocument() == nullptr) return nullptr;
  ZimbleGroup* root = instance->getDocument()->getMainGroup();
  if (root == nullptr) return nullptr;
  for (const auto& [uid, module] : root->getChildren())
    if (module->getName() == name) return module;
  return nullptr;
}

// Cycles of the board as its driver runs them, pulling one output of the module each time,
// until `done` says so (five seconds at most).
template <class Done>
bool cyclesUntil(ZimbleInstance& instance, Zimble& m, Done done) {
  DeviceManager& dm = *DeviceManager::instance();
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (!instance.tryLockGraph()) continue;
    dm.beginCycle(&instance);
    const int64_t stamp = int64_t(dm.getCycleStamp(&instance));
    const bool finished = done(stamp);
    dm.endCycle(&instance);
    instance.unlockGraph();
    if (finished) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  (void)m;
  return false;
}

class OSCModulesProgram : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  ScenarioHome home;
};

TEST_F(OSCModulesProgram, OscsendFeedsTheExtractorAndOSCMIDIOfALoadedBoard) {
  if (!ensureDisplay()) SKIP_OR_FAIL_WITHOUT_PEER("Xvfb") << "no X server for the scenario";
  if (std::system("command -v oscsend >/dev/null 2>&1") != 0)
    SKIP_OR_FAIL_WITHOUT_PEER("oscsend") << "liblo-tools";
  const std::string board = home.path() + "/osc_modules.zimble";
  if (!inChild()) {
    std::string text = readFile(repoRoot() + "/share/layouts/example.zimble");
    const size_t end = text.rfind("\t</ZimbleGroup>");
    ASSERT_NE(end, std::string::npos);
    text.insert(end, kModulesElements);
    std::ofstream(board) << text;
    quietLibraryLeaks(home);
    home.setEnv("ZIMBLE_TEST_OSC_PORT", std::to_string(testenv::freeUdpPort()));
  }
  EXPECT_EXIT(
      std::exit(runChild(
          {{board},
           [](ZimbleApp& app) {
             app.options().messageAutoCloseMs = 150;
             writeRegistryInt(settingsRoot, OSC_server, 1);
             writeRegistryInt(settingsRoot, OSC_serverPort,
                              std::atoi(std::getenv("ZIMBLE_TEST_OSC_PORT")));
             writeRegistryInt(settingsRoot, Application_autoProcess, 0);
           },
           [](ZimbleApp& app) -> std::string {
             ZimbleInstance* instance = app.getZimbleInstance();
             Zimble* faders = programModule(app, "Faders");
             Zimble* bridge = programModule(app, "Bridge");
             if (instance == nullptr || faders == nullptr || bridge == nullptr)
               return "modules missing";
             // The extractor's address is applied on the GUI thread's idle.
             instance->OnIdle(0);
             instance->onNonGuiIdle();
             instance->start();
             const std::string send = std::string("oscsend 127.0.0.1 ") +
                                      std::getenv("ZIMBLE_TEST_OSC_PORT") + " ";
             if (std::system((send + "/desk/fader fi 0.75 3").c_str()) != 0) return "oscsend";
             std::vector<double> first, second, trigger;
             const bool fed = cyclesUntil(*instance, *faders, [&](int64_t stamp) {
               std::vector<double>* outs[] = {&first, &second, &trigger};
               for (size_t o = 0; o < 3; ++o) {
                 double* data = nullptr;
                 faders->getSampleOutput(&faders->getPorts(kSideOutput)[o], stamp, &data);
                 outs[o]->assign(data, data + instance->getDSPInfo()->bufferSize);
               }
               return trigger[0] == 1.0;
             });
             if (!fed) return "the extractor received nothing";
             if (first[0] != 0.75 || second.back() != 3.0 || trigger[1] != 0.0)
               return "extractor outputs " + std::to_string(first[0]) + " " +
                      std::to_string(second.back());
             // Queued before the next cycle, whose pull takes it (without a cable on the output
             // the post-clock tick would hand it to nobody).
             if (std::system((send + "/Bridge/MIDI iii 176 7 99").c_str()) != 0) return "oscsend";
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             std::vector<MIDIEvent> events;
             cyclesUntil(*instance, *bridge, [&](int64_t stamp) {
               bridge->getMIDIOutput(&bridge->getPorts(kSideOutput)[0], stamp, events);
               return !events.empty();
             });
             if (events.size() != 1 || events[0].status != 176 || events[0].data1 != 7 ||
                 events[0].data2 != 99 || events[0].offset != 0)
               return "OSC MIDI gave " + std::to_string(events.size()) + " events";
             instance->stop();
             instance->modifiedFlag.store(0);
             return {};
           }})),
      ::testing::ExitedWithCode(0), "");
  const std::string log = home.log();
  EXPECT_NE(log.find("com.korvane.OSCExtractor_2"), std::string::npos) << log;
}

}  // namespace
