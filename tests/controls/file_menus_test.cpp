// The file and preset menus: entries the owner adds to the root menu and the choices made by
// entry, path text and stepping (titles, tags, the listener's gesture), the preset menu's stored
// values, popup style by mode, shown text and visibility, the file menu's attached view following
// it into and out of its parent, and the preset-menu settings record.

#include "controls/file_menus.h"

#include <gtest/gtest.h>

#include <string>

#include "gesture_recorder.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace VSTGUI {
namespace {

using controls_test::GestureRecorder;
using toolkit_test::OffscreenFrame;

// Root: "Init" (tag 0), "Bright" (tag 1), submenu "Bank" with "Pad" (tag 0) and "Lead" (tag 1).
void fillPresetEntries(COptionMenu1Wrapper& menu) {
  // The root ends up with three lines: Init at 0, Bright at 1 and the submenu Bank at 2. Tags
  // start again inside Bank, so tag 0 belongs to both Init and Pad, and a test has to check the
  // title along with the tag.
  COptionMenu1* root = menu.getRootMenu();
  root->addEntry("Init", 0);
  root->addEntry("Bright", 1);
  auto* bank = new COptionMenu1();
  bank->addEntry("Pad", 0);
  bank->addEntry("Lead", 1);
  root->addSubmenu(bank, "Bank");
  // Drops the reference from new. The root menu holds its own after addSubmenu(), which keeps Bank
  // alive for the steps that enter it.
  bank->forget();
}

// Returns a menu with one reference, which the caller gives up with forget(). The fixed numbers
// are read back through getters in the tests below: index 3, value 17, limit 64 and option 2.
CPresetMenu* newPresetMenu(GestureRecorder* listener, CView* attachedView, int32_t mode) {
  // The menu gets the address of a local that ends with this function, so it has to read the 3
  // during construction; getMenuIndex() is called after the return.
  const int32_t menuIndex = 3;
  return new CPresetMenu(CRect(0, 0, 120, 18), listener, 9, attachedView, kNoFrame, "presets",
                         ".zprs", &menuIndex, nullptr, nullptr, true, nullptr, nullptr, 17, 64,
                         2, mode);
}

TEST(PresetAndFileMenus, ChoicesByEntryPathAndStepReportTheirTitleAndTag) {
  GestureRecorder listener;
  CPresetMenu* menu = newPresetMenu(&listener, nullptr, 1);
  fillPresetEntries(*menu);
  struct Step {
    std::string how;  // "entry N", "path P", "next", "previous"
    std::string title;
    int32_t tag;
    bool found;
  };
  // The steps share one menu, and each starts where the last one ended. From Bright, next passes
  // the Bank line itself and enters it at Pad. A step past Lead or a path without a match returns
  // false and leaves Lead selected.
  const Step steps[] = {
      {"entry 1", "Bright", 1, true},   {"next", "Pad", 0, true},
      {"next", "Lead", 1, true},        {"next", "Lead", 1, false},
      {"previous", "Pad", 0, true},     {"path Init", "Init", 0, true},
      {"path Bank/Lead", "Lead", 1, true}, {"path Bank/Gone", "Lead", 1, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.how);
    listener.clear();
    bool found = true;
    if (s.how.rfind("entry ", 0) == 0)
      menu->selectEntry(std::stoi(s.how.substr(6)), menu->getRootMenu());
    else if (s.how.rfind("path ", 0) == 0)
      found = menu->selectEntryByPathText(s.how.substr(5).c_str());
    else
      found = s.how == "next" ? menu->nextEntry() : menu->previousEntry();
    EXPECT_EQ(found, s.found);
    EXPECT_EQ(menu->getCurrentTitle(), s.title);
    EXPECT_EQ(menu->getPresetValue(), s.tag);
    // A successful choice reports one value change without the begin or end of a gesture; a failed
    // one reports nothing.
    EXPECT_EQ(listener.calls, s.found ? "v" : "");
  }
  // The display text covers the title without changing the selection, so clearing it brings Lead
  // back.
  menu->setDisplayText("Lead (edited)");
  EXPECT_EQ(menu->getCurrentTitle(), "Lead (edited)");
  menu->clearDisplayText();
  EXPECT_EQ(menu->getCurrentTitle(), "Lead");
  menu->forget();
}

TEST(PresetAndFileMenus, APresetMenuKeepsItsValuesAndShowsItsAttachedViewWithItself) {
  auto* label = new CView(CRect(0, 20, 120, 38));
  for (int32_t mode : {1, 0, 2}) {
    SCOPED_TRACE(mode);
    CPresetMenu* menu = newPresetMenu(nullptr, label, mode);
    // Mode 1 gives menu style 0, while 0 and 2 both give the other popup style.
    EXPECT_EQ(menu->getRootMenu()->getMenuStyle(), mode == 1 ? 0 : CPresetMenu::kPopupStyleOther);
    EXPECT_EQ(menu->getStyle(), kNoFrame);
    EXPECT_EQ(menu->getMenuIndex(), 3);
    EXPECT_EQ(menu->getFirstText(), "presets");
    EXPECT_EQ(menu->getSecondText(), ".zprs");
    EXPECT_EQ(menu->getPresetMenuValue(), 17);
    EXPECT_EQ(menu->getLimit(), 64);
    EXPECT_EQ(menu->getOption(), 2);
    // One reference is the test's, the other the menu's. After menu->forget() the count must be
    // back at 1 for the next round to find 2 again.
    EXPECT_EQ(label->getNbReference(), 2);
    menu->setVisible(false);
    EXPECT_FALSE(label->isVisible());
    menu->setVisible(true);
    EXPECT_TRUE(label->isVisible());
    for (const char* name : {"CPresetMenu", "COptionMenu1Wrapper", "CParamDisplay", "CControl", "CView"})
      EXPECT_TRUE(menu->isTypeOf(name)) << name;
    EXPECT_FALSE(menu->isTypeOf("CFileMenu"));
    menu->forget();
    EXPECT_EQ(label->getNbReference(), 1) << "the menu releases its view";
  }
  label->forget();
  CPresetMenu noIndex(CRect(0, 0, 50, 18), nullptr, 0, nullptr, 0, "", "", nullptr, nullptr,
                      nullptr, false, nullptr, nullptr, 0, 0, 0, 1);
  // A null index pointer reads as index 0.
  EXPECT_EQ(noIndex.getMenuIndex(), 0);
}

TEST(PresetAndFileMenus, AFileMenusAttachedViewFollowsItIntoAndOutOfItsParent) {
  OffscreenFrame f(CRect(0, 0, 200, 100));
  auto* loose = new CView(CRect(0, 20, 120, 38));
  auto* placed = new CView(CRect(0, 40, 120, 58));
  // placed has the frame as its parent before a menu gets it; loose has none. That difference
  // decides what removing the menus does to them.
  f.frame->addView(placed);
  GestureRecorder listener;
  auto* followed = new CFileMenu(CRect(0, 0, 120, 18), &listener, 4, loose, 0, nullptr, nullptr);
  auto* beside = new CFileMenu(CRect(0, 60, 120, 78), nullptr, 5, placed, 0, nullptr, nullptr);
  EXPECT_FALSE(loose->isAttachedToTree());
  f.frame->addView(followed);
  f.frame->addView(beside);
  EXPECT_TRUE(loose->isAttachedToTree());
  // The view becomes a sibling of its menu: its parent is the frame, not the menu.
  EXPECT_EQ(loose->getParentView(), f.frame);
  EXPECT_EQ(loose->getFrame(), f.frame);

  followed->getRootMenu()->addEntry("Open...", 0);
  followed->getRootMenu()->addEntry("Save As...", 1);
  followed->selectEntry(1, followed->getRootMenu());
  EXPECT_EQ(followed->getEntryTitle(), "Save As...");
  EXPECT_EQ(followed->getValue(), 1.0);
  EXPECT_EQ(listener.calls, "v");

  for (const char* name : {"CFileMenu", "COptionMenu1Wrapper", "CParamDisplay", "CControl", "CView"})
    EXPECT_TRUE(followed->isTypeOf(name)) << name;
  EXPECT_FALSE(followed->isTypeOf("CPresetMenu"));

  f.frame->removeView(followed);  // releases the menu
  EXPECT_FALSE(loose->isAttachedToTree());
  // The menu has let go of loose, so the test's own reference is the last one and is dropped at
  // the end.
  EXPECT_EQ(loose->getNbReference(), 1);
  f.frame->removeView(beside);
  EXPECT_TRUE(placed->isAttachedToTree()) << "a view with a parent of its own stays there";
  EXPECT_TRUE(f.frame->isChild(placed));
  loose->forget();
}

TEST(PresetAndFileMenus, TheSettingsRecordTakesTheTextsAndDefaults) {
  const PresetMenuSettings s = makePresetMenuSettings("presets", ".zprs");
  EXPECT_EQ(s.firstText, "presets");
  EXPECT_EQ(s.secondText, ".zprs");
  EXPECT_EQ(s.value, 0);
  EXPECT_EQ(s.limit, 2048);
  EXPECT_EQ(s.option, 0);
}

}  // namespace
}  // namespace VSTGUI
