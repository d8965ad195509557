// The machine's own plug-ins (Debian's zam-plugins), in each format, through the program's
// factories: each placed on a board from a board file, rendered offline, saved, opened again and
// rendered again. The render after the reopen equals the one before the save, a second save is
// the same bytes as the first, and the plug-ins report no call out of their processing order
// (their libraries print an "assertion failure" line on standard error when a host breaks it),
// and one plug-in's formats give the same samples. What a plug-in does of itself whatever the
// host does is listed with the reason. Where the package is not installed the suite fails under
// CI and skips elsewhere.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/plugin_factories.h"
#include "hosts/vst2/vst2_factory.h"
#include "hosts/vst3/scanner/vst3_factory.h"
#include "model/parameter.h"
#include "registry/factory.h"
#include "runtime/config_keys.h"
#include "runtime/settings.h"
#include "tests/hosts/installed_plugins.h"
#include "tests/modules/support/board_file_render.h"
#include "tests/support/expected_peer.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

constexpr size_t kRenderBlocks = 96;

// One plug-in format: where Debian installs its Zam plug-ins, how their files are named, the
// setting that names the folders the program scans, and the catalogue's menu of the format.
struct Format {
  const char* name;
  const char* systemFolder;
  const char* suffix;
  const char* settingsKey;
  const char* menu;  // the menu path's first part
};
const Format kFormats[] = {
    {"VST2", "/usr/lib/vst", "-vst.so", VST_path, "VST"},
    {"VST3", "/usr/lib/vst3", ".vst3", VST3_path, "VST3"},
    {"CLAP", "/usr/lib/clap", ".clap", CLAP_path, "CLAP"},
};

// A tone on every sample, the same at every render.
class ToneSource : public TestModule {
 public:
  ToneSource() : TestModule(Ports{0, 1}) {
    body = [this](TestModule& m) {
      for (uint32_t k = 0; k < m.getDSPInfo()->bufferSize; ++k, ++frame_)
        m.sampleOutput(0)[k] = 0.4 * std::sin(0.031 * double(frame_)) + 0.2 * std::sin(0.0077 * double(frame_));
    };
  }

 private:
  int64_t frame_ = 0;
};

// Standard error of the process, kept in a file while the object lives.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(const std::string& path) : path_(path) {
    std::fflush(stderr);
    saved_ = ::dup(2);
    FILE* file = std::fopen(path.c_str(), "w");
    ::dup2(fileno(file), 2);
    std::fclose(file);
  }
  ~StandardErrorCapture() { restore(); }
  std::string restore() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      ::dup2(saved_, 2);
      ::close(saved_);
      saved_ = -1;
    }
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
  int saved_ = -1;
};

std::string xmlAttribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else out += c;
  }
  return out;
}

class InstalledPluginBoards : public BoardFileRenderTest {
 protected:
  void SetUp() override {
    BoardFileRenderTest::SetUp();
    env_.set("HOME", home_.str());
    env_.unset("VST_PATH");
    env_.unset("CLAP_PATH");
    installPluginModuleHooks();
  }
  void TearDown() override {
    Factory::destroy();
    Factory::setEnvironment({});
    setVSTModuleHooks({});
    setVST3ModuleHooks({});
    BoardFileRenderTest::TearDown();
  }

  // Links the format's Zam plug-ins into a folder of the test's and makes the catalogue scan only
  // that folder; the names linked.
  std::vector<std::string> useInstalled(const Format& format) {
    const std::vector<std::string> names = installedplugins::linkInstalled(
        format.systemFolder, "Za", format.suffix, home_.path / format.name);
    for (const Format& other : kFormats)
      writeRegistryString(settingsRoot, other.settingsKey,
                          (home_.path / (other.name == format.name ? format.name : "none")).string());
    Factory::destroy();
    Factory::setEnvironment(programFactoryEnvironment(data_.str(), ZIMBLE_PROBE_PROGRAM));
    return names;
  }

  // The catalogue's kinds of the format's menu.
  static std::vector<ZimbleInfo> kindsOf(const Format& format) {
    std::vector<ZimbleInfo> infos, out;
    Factory::instance()->getInfos(infos);
    const std::string prefix = std::string(format.menu) + "\t";
    for (const ZimbleInfo& info : infos)
      if (info.menuPath.rfind(prefix, 0) == 0) out.push_back(info);
    return out;
  }

  // The plug-in module "p" of the open board fed with the tone on every input and rendered; the
  // samples of each output, one block after another. The test's modules leave the board after.
  std::vector<std::vector<double>> render(ZimbleGroup& board) {
    Zimble* plugin = Zimble::findByUID("p");
    EXPECT_NE(plugin, nullptr);
    if (plugin == nullptr) return {};
    const uint32_t ins = plugin->portCount(kSideInput, PortKind::Sample);
    const uint32_t outs = plugin->portCount(kSideOutput, PortKind::Sample);
    auto& tone = member<ToneSource>(board);
    auto& rec = member<Recorder>(board, std::max<uint32_t>(outs, 1));
    for (uint32_t i = 0; i < ins; ++i) EXPECT_TRUE(board.linkZimbles(cable(tone, 0, *plugin, i), true));
    for (uint32_t o = 0; o < outs; ++o) EXPECT_TRUE(board.linkZimbles(cable(*plugin, o, rec, o), true));
    const auto blocks = renderOffline(rec, kRenderBlocks);
    std::vector<std::vector<double>> samples(outs);
    for (size_t b = 0; b < std::min(blocks.size(), kRenderBlocks); ++b)
      for (uint32_t o = 0; o < outs; ++o) samples[o].insert(samples[o].end(), blocks[b][o].begin(), blocks[b][o].end());
    delete board.removeZimble(rec.getUID(), true, true, false);
    delete board.removeZimble(tone.getUID(), true, true, false);
    return samples;
  }

  // The plug-in's own parameters that the board keeps, as module "p" shows them.
  static std::map<int32_t, double> pluginValues() {
    std::map<int32_t, double> values;
    Zimble* plugin = Zimble::findByUID("p");
    if (plugin == nullptr) return values;
    std::vector<Parameter*> all;
    plugin->collectAllParameters(all);
    for (Parameter* p : all) {
      double v = 0;
      // What the board keeps: read-only values (meters) are the plug-in's to give at each block.
      if (p != nullptr && p->getId() >= 0 && p->isSaveable() && p->getValue(v)) values[p->getId()] = v;
    }
    return values;
  }



  static double largestDifference(const std::vector<std::vector<double>>& a,
                                  const std::vector<std::vector<double>>& b) {
    if (a.size() != b.size()) return INFINITY;
    double most = 0;
    for (size_t o = 0; o < a.size(); ++o) {
      if (a[o].size() != b[o].size()) return INFINITY;
      for (size_t k = 0; k < a[o].size(); ++k) most = std::max(most, std::fabs(a[o][k] - b[o][k]));
    }
    return most;
  }

  testenv::TempDir home_, data_;
  testenv::ScopedEnv env_;
};

// Where one plug-in's formats do not give the same samples by the plug-in's own doing.
struct FormatDifference {
  const char* plugin;
  const char* format;
  const char* why;
};
const FormatDifference kPluginDifferences[] = {
    {"ZamHeadX2", "VST2",
     "loads its filter only when a parameter moves: at its defaults the VST3 and CLAP builds pass "
     "the input through, while a VST 2.x host sets every parameter at load"},
};

// An assertion a plug-in prints of its own state, whatever the host does.
struct PluginAssertion {
  const char* plugin;
  const char* format;
  const char* text;
  const char* why;
};
const PluginAssertion kPluginAssertions[] = {
    {"ZamAutoSat", "VST3", "\"read > 0\"",
     "it has no parameters and writes a state of one zero byte, whose reading by its own "
     "component and controller reports this at the end of the stream"},
};

// The "assertion failure" lines a plug-in printed, but those it prints of itself.
std::string assertionsOf(const std::string& printed, const std::string& plugin, const std::string& format) {
  std::string out;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);) {
    if (line.find("assertion failure") == std::string::npos) continue;
    bool own = false;
    for (const PluginAssertion& a : kPluginAssertions)
      own = own || (plugin == a.plugin && format == a.format && line.find(a.text) != std::string::npos);
    if (!own) out += line + "\n";
  }
  return out;
}

TEST_F(InstalledPluginBoards, EachRendersTheSameAfterASaveAndAReopenAndSavesTheSameBytes) {
  // [plug-in name][format]: the render of the board as first opened.
  std::map<std::string, std::map<std::string, std::vector<std::vector<double>>>> renders;
  for (const Format& format : kFormats) {
    SCOPED_TRACE(format.name);
    const std::vector<std::string> linked = useInstalled(format);
    if (linked.empty()) {
      SKIP_OR_FAIL_WITHOUT_PEER(std::string("zam-plugins (no ") + format.systemFolder + "/Za*" + format.suffix + ")");
    }
    const std::vector<ZimbleInfo> kinds = kindsOf(format);
    EXPECT_EQ(kinds.size(), linked.size());
    size_t loaded = 0, sameState = 0, sameRender = 0;
    for (const ZimbleInfo& kind : kinds) {
      const std::string label = std::string(format.name) + " " + kind.displayName;
      SCOPED_TRACE(label);
      StandardErrorCapture output(dir / "stderr.txt");
      const std::string file = boardFileText("\t\t<Zimble id=\"p\" type=\"" + xmlAttribute(kind.typeId) +
                                                 "\" displayName=\"" + xmlAttribute(kind.displayName) +
                                                 "\" processingMode=\"process\">\r\n\t\t</Zimble>\r\n",
                                             "");
      ZimbleGroup* board = openBoardFile("placed.zimble", file);
      ASSERT_NE(board, nullptr);
      Zimble* plugin = Zimble::findByUID("p");
      ASSERT_NE(plugin, nullptr);
      if (!plugin->isEnabled()) {
        ADD_FAILURE() << "not loaded";
        continue;
      }
      ++loaded;
      const auto first = render(*board);
      ASSERT_FALSE(first.empty()) << "no sample output";
      const std::map<int32_t, double> values = pluginValues();
      const std::string saved = saveBoardAs("saved.zimble");

      ASSERT_TRUE(instance->getDocument()->open(dir / "saved.zimble", nullptr));
      board = instance->getDocument()->getMainGroup();
      ASSERT_NE(board, nullptr);
      // Where the board holds the plug-in's own state, the module shows the plug-in's values
      // exactly as they were saved; else the board's text of each value gave them (the second
      // save below shows that the text came back).
      const bool heldState = saved.find("<CustomData name=\"VST3ComponentState\">") != std::string::npos ||
                             saved.find("<CustomData name=\"CLAPState\">") != std::string::npos ||
                             saved.find("<CustomData name=\"VSTChunk\">") != std::string::npos;
      if (heldState) { EXPECT_EQ(pluginValues(), values); }
      const auto again = render(*board);
      const double moved = largestDifference(first, again);
      EXPECT_EQ(moved, 0.0) << "the render after the reopen differs";
      const bool same = saveBoardAs("again.zimble") == saved;
      EXPECT_TRUE(same) << "a second save differs from the first";
      instance->getDocument()->close();
      EXPECT_EQ(assertionsOf(output.restore(), kind.displayName, format.name), "");
      sameState += same ? 1 : 0;
      sameRender += moved == 0.0 ? 1 : 0;
      renders[kind.displayName][format.name] = first;
    }
    std::printf("%s: %zu installed, %zu scanned, %zu loaded, %zu saved the same after a reopen, %zu rendered the same\n",
                format.name, linked.size(), kinds.size(), loaded, sameState, sameRender);
  }
  // One plug-in's formats give the same samples on the outputs they share (a host adds a
  // latency output where the plug-in reports a latency).
  for (const auto& [name, byFormat] : renders) {
    std::map<std::string, std::vector<std::vector<double>>> compared;
    for (const auto& [formatName, samples] : byFormat) {
      bool excepted = false;
      for (const FormatDifference& d : kPluginDifferences)
        excepted = excepted || (name == d.plugin && formatName == d.format);
      if (!excepted) compared[formatName] = samples;
    }
    if (compared.size() < 2) continue;
    size_t shared = SIZE_MAX;
    for (const auto& [formatName, samples] : compared) shared = std::min(shared, samples.size());
    const auto& [firstFormat, reference] = *compared.begin();
    for (const auto& [formatName, samples] : compared) {
      const std::vector<std::vector<double>> a(reference.begin(), reference.begin() + long(shared));
      const std::vector<std::vector<double>> b(samples.begin(), samples.begin() + long(shared));
      EXPECT_LE(largestDifference(a, b), 1e-6) << name << ": " << formatName << " against " << firstFormat;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
