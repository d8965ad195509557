// The static image: named images switched through the "image" attribute
// with each reference released once, and a link opened on click through the
// desktop opener (a stand-in xdg-open first in PATH records what it gets).

#include "toolkit/static_image.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/support/test_env.h"
#include "toolkit/bitmap.h"
#include "toolkit_test_support.h"

namespace {

using namespace VSTGUI;
using namespace toolkit_test;

TEST(ToolkitStaticImage, TheImageAttributeSwitchesBetweenNamedImages) {
  auto* a = new CBitmap("");
  auto* b = new CBitmap("");
  auto* c = new CBitmap("");
  a->remember();
  b->remember();
  c->remember();  // the test's own references, checked at the end
  {
    CStaticImage image(CRect(0, 0, 40, 40), a);
    a->forget();  // the creator's reference goes to the view
    EXPECT_EQ(image.getBackground(), a);
    EXPECT_EQ(image.getImages().size(), 1u);
    EXPECT_EQ(image.getImages().at("default"), a);
    EXPECT_EQ(a->getNbReference(), 2);

    image.addImages({{"default", b}, {"hover", c}});
    EXPECT_EQ(image.getImages().at("default"), a);
    EXPECT_EQ(image.getImages().at("hover"), c);
    EXPECT_EQ(b->getNbReference(), 2);  // skipped: no reference taken
    EXPECT_EQ(c->getNbReference(), 3);

    const struct {
      const char* name;
      CBitmap* shown;
    } steps[] = {{"hover", c}, {"default", a}, {"missing", nullptr}, {"hover", c}};
    for (const auto& step : steps) {
      image.setDirty(false);
      image.attributesChanged({{"image", step.name}});
      EXPECT_EQ(image.getBackground(), step.shown) << step.name;
      EXPECT_TRUE(image.isDirty()) << step.name;
      EXPECT_EQ(a->getNbReference(), 2) << step.name;  // switching moves no reference
      EXPECT_EQ(c->getNbReference(), 3) << step.name;
    }
    image.attributesChanged({{"fontColor", "red"}});
    EXPECT_EQ(image.getBackground(), c);
    EXPECT_TRUE(image.isTypeOf("CView"));
    EXPECT_FALSE(image.isTypeOf("CStaticImage"));
    EXPECT_FALSE(image.isTypeOf("CControl"));
  }
  // The view released every image of its table exactly once.
  EXPECT_EQ(a->getNbReference(), 1);
  EXPECT_EQ(b->getNbReference(), 2);
  EXPECT_EQ(c->getNbReference(), 2);
  a->forget();
  b->forget();
  b->forget();
  c->forget();
  c->forget();
}

TEST(ToolkitStaticImage, ShowingNoImageStillReleasesEveryImage) {
  auto* a = new CBitmap("");
  a->remember();
  {
    CStaticImage image(CRect(0, 0, 40, 40), a);
    a->forget();
    image.attributesChanged({{"image", "none"}});
  }
  EXPECT_EQ(a->getNbReference(), 1);
  a->forget();
}

TEST(ToolkitStaticImage, AClickOpensTheLinkWithTheDesktopOpenerOnly) {
  TempFolder dir;
  const std::string record = dir.path + "/args";
  const std::string opener = dir.write(
      "xdg-open", "#!/bin/sh\necho \"$1\" > " + record + ".tmp\nmv " + record + ".tmp " + record +
                      "\n");
  ::chmod(opener.c_str(), 0755);
  const std::string document = dir.write("notes.txt", "notes");
  const std::string program = dir.write("tool.sh", "#!/bin/sh\ntouch " + dir.path + "/ran\n");
  ::chmod(program.c_str(), 0755);
  testenv::ScopedEnv env;
  env.set("PATH", dir.path + ":/usr/bin:/bin");

  OffscreenFrame f(CRect(0, 0, 100, 100));
  auto* image = new CStaticImage(CRect(10, 10, 60, 60), nullptr);
  f.frame->addView(image);
  CPoint p(20, 20);
  // Without a link the click passes on.
  EXPECT_EQ(image->onMouseDown(p, kLButton), kMouseEventNotImplemented);
  EXPECT_EQ(image->onMouseUp(p, kLButton), kMouseEventNotImplemented);

  const auto waitForRecord = [&] {
    for (int i = 0; i < 300 && !std::filesystem::exists(record); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record);
    std::string line;
    std::getline(in, line);
    return line;
  };
  image->setLink(document);
  f.frame->onMouseDown(p, kLButton);
  f.frame->onMouseUp(p, kLButton);
  EXPECT_EQ(waitForRecord(), document);

  // A program is never handed to the opener.
  std::filesystem::remove(record);
  image->setLink(program);
  testenv::CapturedLog log;
  EXPECT_EQ(image->onMouseDown(p, kLButton), kMouseEventHandled);
  EXPECT_EQ(image->onMouseUp(p, kLButton), kMouseEventHandled);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(record));
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/ran"));
  EXPECT_NE(log.text().find("refused to open"), std::string::npos);
}

}  // namespace
