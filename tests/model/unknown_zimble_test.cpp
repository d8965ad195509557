// The placeholder for a module kind nobody can create: it keeps what the file said (type id,
// ports, parameter texts of any id, kept values) so saving gives back what was loaded, processes
// nothing and registers a missing MIDI device's UID.

#include "model/unknown_zimble.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "model/zimble_editor.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"

namespace korvane::testing {
namespace {

// Keeps inputs, outputs, registrations and removals in one list, so their order relative to each
// other can be checked as well.
class RecordingDeviceMap : public MIDIDeviceNameMap {
 public:
  void mapMIDIInputName(const std::string& uid, const std::string& type) override {
    calls.push_back("map in " + uid + " " + type);
  }
  void mapMIDIOutputName(const std::string& uid, const std::string& type) override {
    calls.push_back("map out " + uid + " " + type);
  }
  void unmapMIDIInputName(const std::string& uid) override { calls.push_back("unmap in " + uid); }
  void unmapMIDIOutputName(const std::string& uid) override { calls.push_back("unmap out " + uid); }
  std::vector<std::string> calls;
};

// The factory is a plain function without captured state, so the count has to live outside it.
int framesMade = 0;
GUIContainer* countingFactory(Zimble*, const WindowRect&, void*) {
  ++framesMade;
  return nullptr;
}

// Null gives an empty string, so a missing parameter fails a text comparison instead of crashing
// the test.
std::string textOf(Parameter* p) {
  std::string out;
  if (p != nullptr) p->getValue(out);
  return out;
}

class UnknownZimbleTest : public ModuleFixture {
 protected:
  // Both settings outlive a test, and the device map is a local variable of the test that installs
  // it. Clearing them keeps the next test from calling into an object that is gone.
  void TearDown() override {
    setMIDIDeviceNameMap(nullptr);
    setGUIContainerFactory(nullptr);
  }
};

TEST_F(UnknownZimbleTest, StandsInForTheSavedKind) {
  UnknownZimble z("com.maker.Missing");
  EXPECT_EQ(z.getTypeId(), "com.korvane.UnknownZimble");
  EXPECT_EQ(z.getOriginalTypeId(), "com.maker.Missing");
  EXPECT_EQ(z.getTypeName(), "com.maker.Missing");
  EXPECT_EQ(z.getName(), "com.maker.Missing");
  EXPECT_FALSE(z.isEnabled());
  EXPECT_EQ(z.getEditorKind(), 2);
  EXPECT_EQ(z.getFlags(), 120u);
  EXPECT_FALSE(z.hasFlags(kFlagMIDILearn));
  EXPECT_TRUE(z.hasFlags(kFlagPresets | kFlagRandomize | kFlagModes));
  EXPECT_TRUE(z.init(&context, &dsp));
  EXPECT_TRUE(z.getPorts(kSideInput).empty());
  EXPECT_TRUE(z.getPorts(kSideOutput).empty());

  // No editor window, but "Open UI" stays exposed.
  setGUIContainerFactory(countingFactory);
  // The counter is shared between tests, so it is set to zero just before the call that must not
  // reach the factory.
  framesMade = 0;
  z.openGUI(nullptr);
  EXPECT_EQ(framesMade, 0);
  EXPECT_EQ(z.getGUI(), nullptr);
  std::vector<Parameter*> exposed;
  z.collectExposedParameters(exposed, false);
  bool openUI = false;
  for (Parameter* p : exposed) openUI |= p->getId() == kParamOpenUI;
  EXPECT_TRUE(openUI);
}

TEST_F(UnknownZimbleTest, ParametersOfAnyIdAreCreatedAsText) {
  UnknownZimble z("com.maker.Missing");
  ASSERT_TRUE(z.init(&context, &dsp));
  // A plain lookup does not create anything; only setting a text or getOrCreateParameter does.
  EXPECT_EQ(z.getParameter(7), nullptr);
  EXPECT_TRUE(z.setParameterTextById(7, "0.25"));
  Parameter* seven = z.getParameter(7);
  ASSERT_NE(seven, nullptr);
  EXPECT_EQ(seven->getName(), "Parameter 7");
  EXPECT_EQ(seven->getValueKind(), kParameterText);
  EXPECT_EQ(textOf(seven), "0.25");
  EXPECT_EQ(seven->getSource(), &z);
  EXPECT_TRUE(z.setParameterTextById(7, "x y"));
  // Setting a text again changes the existing object, so pointers handed out earlier stay usable.
  EXPECT_EQ(z.getParameter(7), seven);
  EXPECT_EQ(textOf(seven), "x y");

  Parameter* three = z.getOrCreateParameter(3);
  ASSERT_NE(three, nullptr);
  EXPECT_EQ(three->getName(), "Parameter 3");
  // A parameter created without a text starts as "0.0", whereas one created by setting a text
  // holds that text from the start.
  EXPECT_EQ(textOf(three), "0.0");
  EXPECT_EQ(z.getOrCreateParameter(3), three);
  EXPECT_EQ(z.getOrCreateParameter(7), seven);

  // A built-in keeps its kind: the text goes through the base setter.
  Parameter* mode = z.getParameter(kParamMode);
  EXPECT_TRUE(z.setParameterTextById(kParamMode, "2"));
  EXPECT_EQ(z.getParameter(kParamMode), mode);
  EXPECT_NE(mode->getValueKind(), kParameterText);
}

// What the board reader hands a placeholder comes back unchanged for the writer.
TEST_F(UnknownZimbleTest, KeepsWhatWasLoaded) {
  UnknownZimble z("com.maker.Synth");
  z.setUID("UID_4242");
  // Counts may arrive before the DSP configuration: the channels are built at init.
  z.setChannels(2, 1, 1, 0, 0, 3, 0, 0, 1, 1);
  ASSERT_TRUE(z.init(&context, &dsp));
  // Covers gaps between ids, a text with separators in it and an empty text, each of which has to
  // come back exactly as given.
  const std::map<int32_t, std::string> values = {
      {0, "0.5"}, {12, "-3.25"}, {1000, "some text; with ; separators"}, {5, ""}};
  for (const auto& [id, text] : values) ASSERT_TRUE(z.setParameterTextById(id, text));
  z.setKeptValue("MIDIFeedback.port", "2");
  // The second value under the same key replaces the first, so "3" is what remains.
  z.setKeptValue("MIDIFeedback.port", "3");
  z.setAttribute("Custom", "kept");

  EXPECT_EQ(z.getOriginalTypeId(), "com.maker.Synth");
  EXPECT_EQ(z.getUID(), "UID_4242");
  EXPECT_EQ(z.portCount(kSideInput, PortKind::Sample), 2u);
  EXPECT_EQ(z.portCount(kSideOutput, PortKind::Sample), 1u);
  EXPECT_EQ(z.portCount(kSideInput, PortKind::MIDI), 1u);
  EXPECT_EQ(z.portCount(kSideOutput, PortKind::Discrete), 3u);
  EXPECT_EQ(z.portCount(kSideInput, PortKind::Magnitude), 1u);
  EXPECT_EQ(z.portCount(kSideOutput, PortKind::Magnitude), 1u);
  // The counts come in pairs of input and output for each kind of port. Inputs add up to 2 sample,
  // 1 MIDI and 1 magnitude, outputs to 1 sample, 3 discrete and 1 magnitude.
  EXPECT_EQ(z.getPorts(kSideInput).size(), 4u);
  EXPECT_EQ(z.getPorts(kSideOutput).size(), 5u);
  for (const auto& [id, text] : values) EXPECT_EQ(textOf(z.getParameter(id)), text) << id;
  std::string kept;
  EXPECT_TRUE(z.getKeptValue("MIDIFeedback.port", kept));
  EXPECT_EQ(kept, "3");
  // An unknown key returns false and leaves the caller's string alone, which is why it still reads
  // "3" below.
  EXPECT_FALSE(z.getKeptValue("MIDIFeedback.other", kept));
  EXPECT_EQ(kept, "3");
  EXPECT_EQ(z.getAttribute("Custom"), "kept");

  // Disabled: pulling hands out outputs without processing.
  const double* block = pullSample(z, 0);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[0], 0.0);
}

TEST_F(UnknownZimbleTest, ChannelsGivenAfterInitAreBuiltAtOnce) {
  UnknownZimble z("com.maker.Fx");
  ASSERT_TRUE(z.init(&context, &dsp));
  // The reverse order of the previous test: after init there is no later step that could build the
  // channels, so this call has to do it.
  z.setChannels(0, 2, 0, 0, 0, 0, 0, 0, 0, 0);
  ASSERT_EQ(z.getPorts(kSideOutput).size(), 2u);
  EXPECT_NE(z.sampleOutput(1), nullptr);
}

TEST_F(UnknownZimbleTest, FailedChannelCreationIsLoggedAndLoadingGoesOn) {
  UnknownZimble z("com.maker.Fx");
  ASSERT_TRUE(z.init(&context, &dsp));
  testenv::CapturedLog log;
  Zimble::limitChannelAllocations(0);
  z.setChannels(4, 4, 0, 0, 0, 0, 0, 0, 0, 0);
  // The limit is static and applies to every module, so it is lifted again before anything else
  // creates channels.
  Zimble::limitChannelAllocations(-1);
  EXPECT_NE(log.text().find("UnknownZimble::setChannels() create Channels failure"),
            std::string::npos);
  EXPECT_EQ(z.portCount(kSideInput, PortKind::Sample), 4u);  // still saved as read
  EXPECT_TRUE(z.setParameterTextById(1, "on"));
}

TEST_F(UnknownZimbleTest, MissingMIDIDeviceRegistersItsUID) {
  RecordingDeviceMap map;
  setMIDIDeviceNameMap(&map);
  std::string inputUID;
  {
    UnknownZimble in("MidiInput_Keys 1");
    in.setUID("UID_in");
    // Building the placeholder and giving it a UID registers nothing. That waits for init.
    EXPECT_TRUE(map.calls.empty());
    ASSERT_TRUE(in.init(&context, &dsp));
    // Renaming after init shows that the removal uses the UID that was registered: the expected
    // list has "unmap in UID_in" and no trace of the new name.
    in.setUID("UID_in_renamed");
  }
  {
    // The device marker sits behind a prefix here, so recognition cannot depend on the type id
    // starting with it.
    UnknownZimble out("dev.MidiOutput_Synth");
    out.setUID("UID_out");
    ASSERT_TRUE(out.init(&context, &dsp));
  }
  {
    UnknownZimble other("com.maker.Midi");
    ASSERT_TRUE(other.init(&context, &dsp));
  }
  // Each unmap entry comes from the end of a block, where the placeholder is destroyed. The third
  // placeholder names no MIDI input or output device and so adds no entry.
  EXPECT_EQ(map.calls, (std::vector<std::string>{
                           "map in UID_in MidiInput_Keys 1", "unmap in UID_in",
                           "map out UID_out dev.MidiOutput_Synth", "unmap out UID_out"}));
}

}  // namespace
}  // namespace korvane::testing
