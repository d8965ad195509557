#include "app/splash_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "widgets/window_geometry.h"
#include "app/zimble_app.h"
#include "board/skin.h"
#include "controls/cz01_text_button.h"
#include "toolkit/bitmap.h"
#include "toolkit/draw_context.h"
#include "toolkit/text_label.h"
#include "toolkit/view_container.h"
#include "widgets/ui_styles.h"

namespace korvane {

using namespace VSTGUI;

namespace {

// Background (19) and text (0) colours and fonts of the current style, variant 1.
struct Look {
  explicit Look(double s) {
    UIStyles* styles = UIStyles::instance();
    const std::string_view name = styles->currentStyleName();
    background = styles->getColour(name, kStyleContainerBackground, 1);
    text = styles->getColour(name, kStyleLabelFont, 1);
    body = styles->getFont(name, 0, s);
    title = styles->getFont(name, 2, s);
  }
  CColor background, text;
  CFontDesc* body;
  CFontDesc* title;
};

// A frame and a container of one colour over (0, 0, w, h); the container is added later.
CViewContainer* makeContainer(CFrame* frame, double w, double h, const CColor& colour) {
  frame->setBackgroundColor(colour);
  auto* container = new CViewContainer(CRect(0, 0, w, h), frame);
  container->setBackgroundColor(colour);
  return container;
}

// An SVG image from the images folder at scale s (0 by 0 when it does not load).
CBitmap* loadImage(const std::string& file, double s) {
  auto* bitmap = new CBitmap(imagePath(file).c_str());
  bitmap->setScale(s);
  return bitmap;
}

// The image at its own size with its top-left corner at (x, y); takes over the reference.
void addImage(CViewContainer* container, CBitmap* bitmap, double x, double y) {
  auto* view = new CView(CRect(x, y, x + bitmap->width, y + bitmap->height));
  view->setBackground(bitmap);
  bitmap->forget();
  container->addView(view);
}

CTextLabel* addLabel(CViewContainer* container, const std::string& text, const CRect& rect,
                     CFontDesc* font, const CColor& colour, int32_t align) {
  auto* label = new CTextLabel(rect, text.c_str(), nullptr, kNoFrame);
  label->setFont(font);
  label->setFontColor(colour);
  label->setBackColor(colorTransparent);
  label->setFrameColor(colorTransparent);
  label->setHoriAlign(align);
  label->setTransparency(true);
  container->addView(label);
  return label;
}

// The test hook of the about box (ZIMBLE_TEST_ABOUT_LAYOUT, see splash_screen.h): the client
// size and the zoom, then each view of the content with a label's text.
void writeAboutLayout(const char* path, const wxSize& client, CFrame* frame) {
  std::ofstream out(path, std::ios::trunc);
  out << "client\t" << client.x << '\t' << client.y << '\t' << frame->getZoom() << '\n';
  if (auto* container = dynamic_cast<CViewContainer*>(frame->getView(0)))
    for (CView* view : container->getChildren()) {
      const CRect& r = view->getViewSize();
      const auto* label = dynamic_cast<CTextLabel*>(view);
      out << "view\t" << r.left << '\t' << r.top << '\t' << r.right << '\t' << r.bottom << '\t'
          << (label != nullptr && label->getText() != nullptr ? label->getText() : "") << '\n';
    }
  out << "end\n";
}

// The vertical place below the banner: its height over the scale, or half of it at scale 1.
double belowBanner(double bannerHeight, double s) {
  return s != 1.0 ? bannerHeight / s : bannerHeight / 2;
}

}  // namespace

SplashScreen::SplashScreen(const std::string& upperText, const std::string& lowerText, double s)
    : wxFrame(nullptr, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, "frame"),
      parent_(this) {
  applySkinWindowBackground(this);
  const Look look(s);
  CBitmap* banner = loadImage("banner_zimble.svg", s);
  CBitmap* logo = loadImage("korvane-logo.svg", s);
  const double bw = banner->width, bh = banner->height;
  const double logoTop = 24 * s + belowBanner(bh, s);
  double w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  look.body->getTextExtent(upperText.c_str(), w1, h1);
  look.body->getTextExtent(lowerText.c_str(), w2, h2);
  // 465 by 210 at least, grown to its content: the banner and the logo side by side (the logo
  // on the right edge reaches down beside the banner), the texts below both.
  const double imagesBottom = std::max(18 * s + bh, logoTop + logo->height);
  const double W = std::max({465 * s, 20 * s + bw + logo->width, std::max(w1, w2) + 4 + 20 * s});
  const double H = std::max(210 * s, imagesBottom + 3 * s + 6 * s + 2 * h1);
  SetClientSize(int(std::ceil(W)), int(std::ceil(H)));
  frame_ = new CFrame(CRect(0, 0, W, H), &parent_, nullptr, 0, kFrameStyleDirect2D, 1.0);
  CViewContainer* container = makeContainer(frame_, W, H, look.background);
  addImage(container, banner, 20 * s, 18 * s);
  addImage(container, logo, W - logo->width, logoTop);
  const double right = W - 10 * s;
  addLabel(container, lowerText, CRect(right - w2 - 4, H - 3 * s - h2, right, H - 3 * s), look.body,
           look.text, kRightText);
  addLabel(container, upperText, CRect(right - w1 - 4, H - 6 * s - 2 * h1, right, H - 6 * s - h1),
           look.body, look.text, kRightText);
  frame_->addView(container);
  SetExtraStyle(GetExtraStyle() | wxWS_EX_TRANSIENT);
  Centre(wxBOTH | wxCENTRE_ON_SCREEN);
  Show();
  Update();
}

SplashScreen::~SplashScreen() {
  if (frame_ != nullptr) frame_->forget();
}

void SplashScreen::OnClose(wxCloseEvent&) { Destroy(); }

AboutDialog::AboutDialog(wxWindow* mainWindow, double s)
    : ModalDialog(mainWindow, wxID_ANY, "About Zimble", wxDefaultPosition, wxSize(445, 430),
                  wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU | wxRESIZE_BORDER) {
  applySkinWindowBackground(this);
  panel_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                       "panel");
  applySkinWindowBackground(panel_);
  const Look look(s);
  const double m = 10 * s, t = 6 * s;
  CBitmap* banner = loadImage("banner_zimble.svg", s);
  const double bh = banner->height;

  const std::string product = std::string(kProductVersionText) + " (standalone)" + " [K64]";
  double pw = 0, ph = 0;
  look.title->getTextExtent(product.c_str(), pw, ph);
  // Below the banner, never over it.
  const double productTop = std::max(2 * t + belowBanner(bh, s), t + bh + t);

  Skin* skin = Skin::instance();
  skinLine_ = "Patchbay Skin: " + skin->getName() + " by " + skin->getAuthor();
  if (!skin->getAuthorUrl().empty()) skinLine_ += " " + skin->getAuthorUrl();
  double sw = 0, sh = 0;
  look.body->getTextExtent(skinLine_.c_str(), sw, sh);
  const double skinTop = productTop + ph + t;
  // The measured line leaves out the descenders' full depth as the label draws them.
  const double skinHeight = sh + t;
  const double buttonWidth = 50 * s, buttonHeight = 20 * s, buttonTop = skinTop + skinHeight;

  // 445 wide at least, grown to its content, and as high as its content: the banner, the
  // product line (centred between m and W - 2m), the skin line and the button, each with its
  // margins; no empty space below the button.
  // Whole pixels, as the window has them.
  baseWidth_ =
      std::ceil(std::max({445 * s, m + banner->width + m, pw + 4 + 3 * m, m + sw + 4 + m}));
  baseHeight_ = std::ceil(buttonTop + buttonHeight + m);
  const double W = baseWidth_, H = baseHeight_;
  SetClientSize(int(std::ceil(W)), int(std::ceil(H)));
  panel_->SetSize(int(std::ceil(W)), int(std::ceil(H)));
  parent_ = std::make_unique<WxParent>(panel_);
  frame_ = new CFrame(CRect(0, 0, W, H), parent_.get(), this, 0, kFrameStyleDirect2D, 1.0);
  frame_->setKeyDownListener(this);
  CViewContainer* container = makeContainer(frame_, W, H, look.background);
  addImage(container, banner, m, t);
  addLabel(container, product, CRect(m, productTop, W - 2 * m, productTop + ph), look.title,
           look.text, kCenterText);
  addLabel(container, skinLine_, CRect(m, skinTop, m + sw + 4, skinTop + skinHeight), look.body,
           look.text, kLeftText);

  ButtonStyle style;
  UIStyles::instance()->fillTextButtonStyle(style, UIStyles::instance()->currentStyleName(), 1, s);
  const double left = (W - (2 * buttonWidth + m)) / 2;
  style.viewRect = CRect(left, buttonTop, left + buttonWidth, buttonTop + buttonHeight);
  style.title = "OK";
  container->addView(new CZ01TextButton(style, this, kOkTag));

  frame_->addView(container);
  HostGUITimer::instance()->addListener(this);
  centreWindow(this);
}

AboutDialog::~AboutDialog() {
  if (HostGUITimer::exists()) HostGUITimer::instance()->removeListener(this);
  if (frame_ != nullptr) frame_->forget();
}

void AboutDialog::finish() {
  if (IsModal()) {
    EndModal(wxID_OK);
  } else {
    SetReturnCode(wxID_OK);
    Hide();
  }
}

void AboutDialog::valueChanged(CControl* control) {
  if (control != nullptr && control->getTag() == kOkTag && control->getValue() != 0) finish();
}

void AboutDialog::onGuiIdle(double) {
  if (frame_ == nullptr) return;
  frame_->idle();
  if (!reported_ && IsShown()) {
    reported_ = true;
    if (const char* path = std::getenv("ZIMBLE_TEST_ABOUT_LAYOUT"); path != nullptr && *path)
      writeAboutLayout(path, GetClientSize(), frame_);
  }
}

int32_t AboutDialog::onKeyDown(KeyCode& key) {
  if (key.virt == VKEY_RETURN || key.virt == VKEY_ESCAPE || key.virt == VKEY_ENTER) {
    finish();
    return 1;
  }
  return -1;
}

void AboutDialog::OnOK(wxCommandEvent&) { finish(); }

void AboutDialog::OnSize(wxSizeEvent& event) {
  event.Skip();
  if (frame_ == nullptr) return;
  const wxSize size = event.GetSize();
  const double zoom = std::min(size.y / baseHeight_, size.x / baseWidth_);
  if (zoom <= 0 || zoom == frame_->getZoom()) return;
  panel_->SetSize(int(zoom * baseWidth_), int(zoom * baseHeight_));
  frame_->setSize(zoom * baseWidth_, zoom * baseHeight_);
  frame_->setZoom(zoom);
  frame_->invalid();
}

// clang-format off
wxBEGIN_EVENT_TABLE(SplashScreen, wxFrame)
  EVT_CLOSE(SplashScreen::OnClose)
wxEND_EVENT_TABLE()

wxBEGIN_EVENT_TABLE(AboutDialog, ModalDialog)
  EVT_MENU(wxID_OK, AboutDialog::OnOK)
  EVT_SIZE(AboutDialog::OnSize)
wxEND_EVENT_TABLE()
// clang-format on

}  // namespace korvane
