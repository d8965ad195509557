// Module names, attributes, body colour, placement and the editor frame's lifetime.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/gui_timer.h"
#include "model/zimble.h"
#include "model/zimble_editor.h"
#include "tests/model/zimble_test_support.h"

namespace korvane::testing {
namespace {

// What the fake frames saw, shared with the factory.
struct FrameLog {
  int built = 0;
  int destroyed = 0;
  std::vector<bool> shows;
  std::vector<std::string> titles;
  WindowRect placement;
  void* parent = nullptr;
};
// Global because makeFrame is a free function with no fixture to reach; SetUp replaces it with a
// fresh log so that counts never carry over from one test to the next.
FrameLog frameLog;

class FakeFrame : public GUIContainer, public GuiIdleListener {
 public:
  explicit FakeFrame(Zimble* module) : module_(module) {}
  ~FakeFrame() override {
    ++frameLog.destroyed;
    // Tells the module that its frame is gone; without this the module would go on holding a
    // pointer to a destroyed frame.
    module_->detachGUIContainer();
  }
  void show(bool visible) override { frameLog.shows.push_back(visible); }
  void setTitleFromModule(const std::string& name) override { frameLog.titles.push_back(name); }
  void parameterChanged(int32_t) override {}
  void refreshPresetList() override {}
  bool executeCommand(const std::string&, const std::string&) override { return false; }
  GuiIdleListener* getIdleListener() override { return this; }
  void onGuiIdle(double) override {}

 private:
  Zimble* module_;
};

// Hands out a raw pointer that no test deletes. The module ends the frame's life, through closeGUI
// or its own destructor, and the destroyed count proves it.
GUIContainer* makeFrame(Zimble* module, const WindowRect& placement, void* parent) {
  ++frameLog.built;
  frameLog.placement = placement;
  frameLog.parent = parent;
  return new FakeFrame(module);
}

class EditorModule : public TestModule {
 public:
  explicit EditorModule(int32_t kind) : TestModule(Ports{}) { setEditorKind(kind); }
};

class ZimbleAttributesTest : public ModuleFixture {
 protected:
  void SetUp() override {
    ModuleFixture::SetUp();
    frameLog = FrameLog{};
    setGUIContainerFactory(makeFrame);
  }
  void TearDown() override { setGUIContainerFactory(nullptr); }

  // Builds and initialises a module that the calling test owns. It dies at the end of the test
  // body, before the fixture's events and dsp that it was initialised with.
  std::unique_ptr<EditorModule> module(int32_t kind = 0) {
    auto m = std::make_unique<EditorModule>(kind);
    EXPECT_TRUE(m->init(&events, &dsp));
    return m;
  }
  EventContext events;
};

// Keys come back in byte order, so "B" (0x42) precedes "b" (0x62) and the two stay separate.
// getAttribute returns a reference and inserts an empty value for an unknown key, so hasAttribute
// is the call to use for a check without side effects.
TEST_F(ZimbleAttributesTest, AttributesAreOrderedAndReadingInsertsTheKey) {
  auto m = module();
  m->setAttribute("b", "2");
  m->setAttribute("B", "1");
  m->setAttribute("b", "3");
  EXPECT_FALSE(m->hasAttribute("missing"));
  EXPECT_EQ(m->getAttribute("missing"), "");
  EXPECT_TRUE(m->hasAttribute("missing"));
  m->getAttribute("B") = "changed";
  std::vector<std::string> keys;
  m->getAttributeKeys(keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "b", "missing"}));
  EXPECT_EQ(m->getAttribute("B"), "changed");
  EXPECT_EQ(m->getAttribute("b"), "3");
}

// saveAttributes writes the colour as four numbers with six decimals, joined by semicolons.
// restoreAttributes turns the text back into the colour and removes the key, so the loaded module
// holds the colour in one place only. Clearing the colour also removes the key left behind by a
// save.
TEST_F(ZimbleAttributesTest, BodyColourTravelsAsAnAttributeOnlyWhileSaved) {
  auto m = module();
  m->setCustomBodyColour(1.0f, 0.5f, 0.0f, 1.0f);
  m->saveAttributes();
  EXPECT_EQ(m->getAttribute("CustomBodyColour"), "1.000000;0.500000;0.000000;1.000000");

  auto loaded = module();
  loaded->setAttribute("CustomBodyColour", m->getAttribute("CustomBodyColour"));
  loaded->restoreAttributes();
  EXPECT_TRUE(loaded->hasCustomBodyColour());
  EXPECT_FALSE(loaded->hasAttribute("CustomBodyColour"));
  const float* c = loaded->getCustomBodyColour();
  EXPECT_EQ((std::vector<float>{c[0], c[1], c[2], c[3]}), (std::vector<float>{1, 0.5f, 0, 1}));

  m->clearCustomBodyColour();
  EXPECT_FALSE(m->hasCustomBodyColour());
  EXPECT_FALSE(m->hasAttribute("CustomBodyColour"));
}

// The field count decides whether a colour is set: exactly four are needed, so three or five leave
// it unset. Within four fields an empty or non-numeric one reads as 0, as in "0.25;;1;1", which
// gives red 0.25 and green 0. The key is consumed even when the text is rejected.
TEST_F(ZimbleAttributesTest, ColourAttributeIsReadLeniently) {
  struct Case {
    const char* text;
    bool set;
    float red, green;
  };
  for (const Case& c : {Case{"0.25;;1;1", true, 0.25f, 0.0f}, Case{"0.5;x;1;1", true, 0.5f, 0.0f},
                        Case{"1;0;1", false, 0, 0}, Case{"1;0;1;1;1", false, 0, 0}}) {
    SCOPED_TRACE(c.text);
    auto m = module();
    m->setAttribute("CustomBodyColour", c.text);
    m->restoreAttributes();
    EXPECT_FALSE(m->hasAttribute("CustomBodyColour"));
    EXPECT_EQ(m->hasCustomBodyColour(), c.set);
    if (c.set) {
      EXPECT_FLOAT_EQ(m->getCustomBodyColour()[0], c.red);
      EXPECT_FLOAT_EQ(m->getCustomBodyColour()[1], c.green);
    }
  }
}

TEST_F(ZimbleAttributesTest, SavingWritesTheCurrentDynamicPresetBack) {
  auto m = module();
  Parameter* fades = m->getParameter(kParamUseFades);
  m->addPreset(false, false);
  // Makes preset 0 the current one; the parameter and attribute changes that follow reach it
  // through saveAttributes.
  m->recallPreset(0);
  m->setParameterBool(fades, false);
  m->setAttribute("k", "v");
  m->saveAttributes();
  EXPECT_FALSE(m->getPresets()[0]->entries.at(kParamUseFades).boolValue);
  EXPECT_EQ(m->getPresets()[0]->attributes.at("k"), "v");
}

TEST_F(ZimbleAttributesTest, ViewRectsGrowWithUnsetRectanglesAndGUIRectStartsUnset) {
  auto m = module();
  EXPECT_EQ(m->getGUIRect(), WindowRect(-1, -1, 0, 0));
  // Setting index 3 on an empty list grows it to four entries, with 0 to 2 filled by the unset
  // rectangle (-1, -1, 0, 0).
  m->setViewRect(3, WindowRect(10, 20, 30, 40));
  ASSERT_EQ(m->getViewRects().size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(m->getViewRect(i), WindowRect(-1, -1, 0, 0));
  EXPECT_EQ(m->getViewRect(3), WindowRect(10, 20, 30, 40));
  m->addViewRect(WindowRect(1, 2, 3, 4));
  EXPECT_EQ(m->getViewRect(4), WindowRect(1, 2, 3, 4));
  m->setViewRects({WindowRect(5, 5, 5, 5)});
  EXPECT_EQ(m->getViewRects().size(), 1u);
  m->setGUIRect(WindowRect(100, 50, 400, 300));
  EXPECT_EQ(m->getGUIRect(), WindowRect(100, 50, 400, 300));
}

TEST_F(ZimbleAttributesTest, RenameOnTheGUIThreadTellsListenersAndTheFrame) {
  struct Listener : NameChangeListener {
    void nameChanged(NamedObject*, const std::string& o, const std::string& n) override {
      seen.push_back(o + ">" + n);
    }
    std::vector<std::string> seen;
  } listener;
  // The listener lives on this test's stack, so it has to be removed again before the function
  // returns.
  NameChangeBroadcaster::instance()->addListener(&listener);
  auto m = module();
  m->setName("First");
  // Opened between the two renames: the frame gets only "Second", while the listener hears both,
  // the first with an empty old name.
  m->openGUI(nullptr);
  m->setName("Second");
  NameChangeBroadcaster::instance()->removeListener(&listener);
  EXPECT_EQ(listener.seen, (std::vector<std::string>{">First", "First>Second"}));
  EXPECT_EQ(frameLog.titles, (std::vector<std::string>{"Second"}));
}

// postRename leaves the name as it is and only queues an event of kind 9 carrying the module's
// UID. The event's text is bounded: 600 characters are cut to 511 plus the terminator.
TEST_F(ZimbleAttributesTest, PostedRenameCarriesUIDAndBoundedName) {
  auto m = module();
  m->setName("Old");
  m->postRename("New");
  m->postRename(std::string(600, 'n'));
  EXPECT_EQ(m->getName(), "Old");
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_EQ(events.events[0].kind, 9);
  EXPECT_EQ(std::string(events.events[0].uid), m->getUID());
  EXPECT_EQ(std::string(events.events[0].text), "New");
  EXPECT_EQ(std::strlen(events.events[1].text), 511u);
}

TEST_F(ZimbleAttributesTest, OpenShowsOneFrameAndCloseDestroysIt) {
  auto m = module();
  int parent = 0;
  m->setGUIRect(WindowRect(1, 2, 300, 200));
  // Set to true first, so that the false read after closeGUI shows that closing resets the
  // parameter.
  m->setParameterBool(m->getParameter(kParamOpenUI), true);
  m->openGUI(&parent);
  // A second open reuses the frame and shows it again, hence one build but two true entries before
  // the false from hideGUI.
  m->openGUI(&parent);
  EXPECT_EQ(frameLog.built, 1);
  EXPECT_EQ(frameLog.placement, WindowRect(1, 2, 300, 200));
  EXPECT_EQ(frameLog.parent, &parent);
  EXPECT_EQ(events.idle.size(), 1u);
  ASSERT_NE(m->getGUI(), nullptr);
  m->hideGUI();
  EXPECT_EQ(frameLog.shows, (std::vector<bool>{true, true, false}));
  EXPECT_NE(m->getGUI(), nullptr);

  m->closeGUI();
  EXPECT_EQ(frameLog.destroyed, 1);
  EXPECT_EQ(m->getGUI(), nullptr);
  EXPECT_TRUE(events.idle.empty());
  bool open = true;
  m->getParameter(kParamOpenUI)->getValue(open);
  EXPECT_FALSE(open);
  EXPECT_TRUE(events.kinds.empty());  // closing posts no hide event

  m->openGUI(nullptr);
  EXPECT_EQ(frameLog.built, 2);
  m.reset();  // the module's end takes its frame along
  EXPECT_EQ(frameLog.destroyed, 2);
}

// Editor kinds 1 and 2 never reach the frame factory, and hiding or closing without a frame has to
// be harmless.
TEST_F(ZimbleAttributesTest, ModulesWithoutABaseEditorOpenNoWindow) {
  for (int32_t kind : {1, 2}) {
    auto m = module(kind);
    EXPECT_EQ(m->getEditorKind(), kind);
    m->openGUI(nullptr);
    m->hideGUI();
    m->closeGUI();
    EXPECT_EQ(m->getGUI(), nullptr);
  }
  EXPECT_EQ(frameLog.built, 0);
  EXPECT_TRUE(frameLog.shows.empty());
}

}  // namespace
}  // namespace korvane::testing
