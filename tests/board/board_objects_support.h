#pragma once
// Skin trees in temporary folders, the shipped default skin read from the source tree, test
// modules with named ports, and an image surface to draw board objects on with colour probes.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "board/render_context.h"
#include "board/scene.h"
#include "board/skin.h"
#include "board/text_formats.h"
#include "tests/model/zimble_test_support.h"
#include "tests/support/test_env.h"
#include "tests/support/source_path.h"

namespace korvane::testing {

// The default skin shipped with the program, in the source tree.
inline std::string shippedSkinPath() {
  namespace fs = std::filesystem;
  return (fs::path(testenv::sourceFile(__FILE__)).parent_path().parent_path().parent_path() / "share" / "Skins" /
          "default" / "skin")
      .string();
}

inline void writeText(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

// A program folder and three folder list entries in a temporary folder; the skin singleton is
// made afresh over them (after the files are written: the scan runs once, at construction).
class SkinTree {
 public:
  SkinTree() {
    Skin::destroy();
    for (int n = 0; n < 3; ++n) entries[n] = dir / ("entry" + std::to_string(n));
    base = dir / "program";
    fonts = dir / "systemfonts";
    std::filesystem::create_directories(base);
    std::filesystem::create_directories(fonts);
  }
  ~SkinTree() {
    Skin::destroy();
    Skin::setFolders(SkinFolders{});
  }
  // Writes folder/Skins/name/skin; folder -1 is the program folder.
  void addSkin(int folder, const std::string& name, const std::string& text) {
    std::string root = folder < 0 ? base : entries[folder];
    writeText(root + "/Skins/" + name + "/skin", text);
  }
  // The singleton over this tree (font folders: the tree's "systemfonts" only).
  Skin* make() {
    Skin::destroy();
    SkinFolders folders;
    std::string e[3] = {entries[0], entries[1], entries[2]};
    folders.folder = [e](int n) { return n >= 0 && n < 3 ? e[n] : std::string(); };
    folders.baseDirectory = base;
    std::string f = fonts;
    folders.fontFolders = [f] { return std::vector<std::string>{f}; };
    Skin::setFolders(std::move(folders));
    return Skin::instance();
  }

  testenv::TempDir dir;
  std::string entries[3];
  std::string base;
  std::string fonts;
};

// The shipped default skin as the program folder's default, loaded; system font folders.
class ShippedSkin {
 public:
  ShippedSkin() {
    Skin::destroy();
    std::ifstream in(shippedSkinPath());
    std::stringstream text;
    text << in.rdbuf();
    writeText(dir / "Skins/default/skin", text.str());
    SkinFolders folders;
    folders.baseDirectory = dir.str();
    Skin::setFolders(std::move(folders));
    loaded = Skin::instance()->load("default");
  }
  ~ShippedSkin() {
    Skin::destroy();
    Skin::setFolders(SkinFolders{});
  }
  testenv::TempDir dir;
  bool loaded = false;
};

// A cairo image surface with a render context over it (zoom 1, zero scroll by default).
class Canvas {
 public:
  Canvas(int width, int height) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cr = cairo_create(surface);
    context.viewWidth = width;
    context.viewHeight = height;
    context.target = cr;
    context.textFormats = &formats;
    formats.init();
    context.updateDerived();
  }
  ~Canvas() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  void setZoom(double zoom) {
    context.zoom = zoom;
    context.updateDerived();
  }
  void clear(const Colour& colour) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    setSourceColour(cr, colour);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  // The colour of a pixel as 0-255 red, green, blue, alpha (un-premultiplied).
  struct Pixel {
    int r, g, b, a;
  };
  Pixel at(int x, int y) {
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    uint32_t v = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    int a = (v >> 24) & 0xff;
    auto un = [a](int c) { return a == 0 ? 0 : (c * 255 + a / 2) / a; };
    return Pixel{un((v >> 16) & 0xff), un((v >> 8) & 0xff), un(v & 0xff), a};
  }
  static bool near(Pixel p, const Colour& c, int tolerance = 3) {
    auto close = [tolerance](int v, float f) {
      return std::abs(v - static_cast<int>(f * 255.0f + 0.5f)) <= tolerance;
    };
    return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
  }

  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  TextFormats formats;
  RenderContext context;
};

// A test module whose capability flags the test sets.
class BoardTestModule : public TestModule {
 public:
  using TestModule::TestModule;
  using Zimble::setFlags;
  using Zimble::setTypeId;
};

// Initialised test modules with a kind name (ports are named by the module base).
class ModuleMaker {
 public:
  ModuleMaker() { useTemporarySettings(); }
  BoardTestModule& make(TestModule::Ports ports, const std::string& name,
                        const std::string& typeName = "Test") {
    modules.push_back(std::make_unique<BoardTestModule>(ports));
    BoardTestModule& m = *modules.back();
    m.setTypeName(typeName);
    m.setTypeId("com.korvane." + typeName);
    EXPECT_TRUE(m.init(&context, &dsp));
    m.setName(name);
    return m;
  }
  DSPInfo dsp{44100, 256, 1024, 4, 0, false};
  RecordingContext context;
  std::vector<std::unique_ptr<BoardTestModule>> modules;
};

}  // namespace korvane::testing
