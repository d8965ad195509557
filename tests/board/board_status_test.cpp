// Hover texts in the main window's status bar and the badges of bodies, on a running instance.

#include <gtest/gtest.h>

#include "board/body.h"
#include "board/cable.h"
#include "board/connector.h"
#include "engine/dsp_adapter.h"
#include "tests/board/support/board_test_instance.h"

namespace korvane::boardtest {
namespace {

class BoardStatus : public BoardCommandTest {
 protected:
  Body* bodyOf(Zimble& module) {
    std::vector<Body*> bodies;
    scene().bodiesOf(&module, bodies);
    return bodies.empty() ? nullptr : bodies[0];
  }
  Connector* connector(Body* body, uint32_t side, int32_t port) {
    for (GLObject* child : body->getChildren()) {
      auto* c = dynamic_cast<Connector*>(child);
      if (c != nullptr && c->getSide() == side && c->getPortNumber() == port) return c;
    }
    return nullptr;
  }
  std::string lastStatus() {
    if (shell.statusTexts.empty()) return "<none>";
    EXPECT_EQ(shell.statusTexts.back().field, 0);
    return shell.statusTexts.back().text;
  }
};

TEST_F(BoardStatus, HoverTextsOfBodiesConnectorsAndCables) {
  Knob& a = shownKnob("Lead Knob", 0, 100);
  Knob& b = shownKnob("Bass", 0, -100);
  Body* body = bodyOf(b);
  ASSERT_NE(body, nullptr);
  body->setHovered(true);
  EXPECT_EQ(lastStatus(), "Bass ( Knob )");
  body->setHovered(false);
  EXPECT_EQ(lastStatus(), "");
  bodyOf(a)->setHovered(true);
  EXPECT_EQ(lastStatus(), "Lead Knob");  // the name holds the kind's name

  Connector* in = connector(body, kConnectorInput, 1);
  ASSERT_NE(in, nullptr);
  in->setHovered(true);
  EXPECT_EQ(lastStatus(), b.getPorts(kSideInput)[1].name);
  b.setPortName(kSideInput, 1, "");
  in->setHovered(true);
  EXPECT_EQ(lastStatus(), "MIDI input");

  auto* cable = new Cable(&scene(), ConnectionInfo(a.getUID(), 0, b.getUID(), 0));
  ASSERT_TRUE(cable->isValid());
  cable->setHovered(true);
  EXPECT_EQ(lastStatus(), "Lead Knob - " + a.getPorts(kSideOutput)[0].name + " to Bass - " +
                              b.getPorts(kSideInput)[0].name);
  // Lighting a Connector for a selected cable leaves the status bar alone.
  shell.statusTexts.clear();
  cable->setSelected(true);
  for (const auto& status : shell.statusTexts) EXPECT_EQ(status.text, "");
}

TEST_F(BoardStatus, SyncBadges) {
  Knob& k = shownKnob("k");
  Knob& source = shownKnob("clock");
  Body* body = bodyOf(k);
  std::vector<Body::Badge> badges;
  body->collectBadges(badges);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].text, "sync");

  k.setSyncSource(root);  // the sync source of the group containing it
  badges.clear();
  body->collectBadges(badges);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].text, "sync grp");
  EXPECT_EQ(badges[0].colour, Skin::instance()->getColour(kBodyStatusActiveFontColour));

  ZimbleGroup other(nullptr);
  k.setSyncSource(&other);
  badges.clear();
  body->collectBadges(badges);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].text, "sync" + std::to_string(other.getNumber()));
  k.setSyncSource(nullptr);
  (void)source;
}

TEST_F(BoardStatus, AdapterBadges) {
  struct Case {
    bool multiplier;
    double value;
    const char* text;
  } cases[] = {{true, 0.5, "dsp(0.5000x)"},
               {true, 2.0, "dsp(2x)"},
               {true, 1.0, "dsp(1.0000x)"},
               {false, 1.0, "dsp(64)"}};
  for (const Case& c : cases) {
    DSPInfo inner(44100, 64, 1024, 4, 0, false);
    DSPAdapter adapter(instance.get(), new ZimbleGroup(nullptr), inner, c.multiplier, c.value);
    Body body(&scene(), &adapter, 100, 20, BoardPoint{0, 0}, 0);
    std::vector<Body::Badge> badges;
    body.collectBadges(badges);
    bool found = false;
    for (const auto& badge : badges) found = found || badge.text == c.text;
    EXPECT_TRUE(found) << c.text << " first: " << (badges.empty() ? "" : badges[0].text);
    scene().GLObject::removeChild(&body);
  }
}

}  // namespace
}  // namespace korvane::boardtest
