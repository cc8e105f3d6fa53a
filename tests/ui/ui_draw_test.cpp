// Pixel tests of the ImGui drawing on an offscreen GL 3.3 window.
#include <GL/gl.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/runtime.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_draw.h"

namespace bw {
namespace {

// Draws small UI scenes into a hidden 640 x 360 OpenGL window, reads the pixels back and judges
// the picture by counting lit pixels inside or outside expected rectangles. The window, the GL
// context and the ImGui state are made once and shared by the suite, while the Runtime and its
// canvas are built anew for each test. A test adds widgets under the canvas, calls Render() for
// one frame and passes the pixels to CountInk(). Without a GL 3.3 context the tests skip instead
// of failing.
constexpr int kW = 640, kH = 360;

class UiDrawTest : public ::testing::Test {
 protected:
  // Each early return leaves ready_ false, which makes SetUp() skip the tests. The GL attributes
  // must be set before SDL_CreateWindow, since SDL reads them when it makes the window and the
  // context.
  static void SetUpTestSuite() {
    // The final 0 keeps a driver that the environment already names.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    window_ = SDL_CreateWindow("ui test", 0, 0, kW, kH, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window_) return;
    gl_ = SDL_GL_CreateContext(window_);
    if (!gl_) return;
    SDL_GL_MakeCurrent(window_, gl_);
    UiFonts::AddText("한글");  // beyond the Japanese set: only there because the game registered it
    ready_ = UiImGuiInit(window_, gl_);
  }
  // Also runs after a setup that stopped halfway, hence the null checks. ImGui is shut down while
  // the context still exists, and the context goes before its window.
  static void TearDownTestSuite() {
    UiImGuiShutdown();
    if (gl_) SDL_GL_DeleteContext(gl_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // GTEST_SKIP returns from here, so rt stays null. gtest still calls TearDown(), where resetting
  // an empty pointer does nothing.
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no offscreen GL 3.3 context: " << SDL_GetError();
    Input::Reset();
    Display::SetScreenSize(kW, kH);
    rt = std::make_unique<Runtime>();
    canvasGo = rt->CreateObject("Canvas");
    auto* c = canvasGo->AddComponent<Canvas>();
    // The reference size equals the window size, so one canvas unit is one pixel and the tests can
    // give their rectangles in pixels.
    c->referenceResolution = Vec2(kW, kH);
    canvasGo->AddComponent<RectTransform>();
  }
  void TearDown() override {
    rt.reset();
    // The screen size is static state that outlives the test, so the usual 1280 x 720 is put back.
    Display::SetScreenSize(1280, 720);
  }

  // Draws one frame on black and reads it back (row 0 = bottom, like the UI's coordinates).
  std::vector<unsigned char> Render() {
    glViewport(0, 0, kW, kH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    DrawUI(*rt, kW, kH);
    glFinish();
    std::vector<unsigned char> px(kW * kH * 4);
    // Rows are read without padding, which the index (y * kW + x) * 4 in Ink() relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
  }
  // With no channel given, a pixel counts when red, green or blue is above 100. Alpha is left out
  // because the clear colour already sets it to full. A named channel must be above 128.
  static bool Ink(const std::vector<unsigned char>& px, int x, int y, int channel = -1) {
    const unsigned char* p = &px[(y * kW + x) * 4];
    if (channel >= 0) return p[channel] > 128;
    return p[0] > 100 || p[1] > 100 || p[2] > 100;
  }
  // Scans the whole screen and tests pixel centres, so a rectangle from x 220 to 270 takes exactly
  // the columns 220 to 269. With inside false it counts the lit pixels that lie elsewhere.
  static int CountInk(const std::vector<unsigned char>& px, const UiRect& r, bool inside, int channel = -1) {
    int n = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        bool in = r.Contains(Vec2(x + 0.5f, y + 0.5f));
        if (in == inside && Ink(px, x, y, channel)) ++n;
      }
    return n;
  }
  // The position is an offset from the screen's middle. Position (0, 60) with size (420, 80) gives
  // x 110..530 and y 200..280.
  Text* Label(const char* s, Vec2 pos, Vec2 size, int fontSize) {
    GameObject* go = rt->CreateObject(s, &canvasGo->transform());
    go->AddComponent<RectTransform>()->Place(Vec2(0.5f), pos, size);
    auto* t = go->AddComponent<Text>();
    t->text = s;
    t->fontSize = fontSize;
    t->color = {1, 1, 1, 1};
    t->alignment = TextAnchor::MiddleCenter;
    return t;
  }

  static inline SDL_Window* window_ = nullptr;
  static inline SDL_GLContext gl_ = nullptr;
  static inline bool ready_ = false;
  std::unique_ptr<Runtime> rt;
  GameObject* canvasGo = nullptr;
};

TEST_F(UiDrawTest, FontHasTheJapaneseAndTheGamesOwnCharacters) {
  for (char32_t c : std::u32string(U"日本語あいうアイウーＡ〜…！？Aa1"))
    EXPECT_TRUE(UiFonts::HasGlyph(c)) << static_cast<uint32_t>(c);
  EXPECT_TRUE(UiFonts::HasGlyph(U'한'));
  EXPECT_TRUE(UiFonts::HasGlyph(U'글'));
  EXPECT_FALSE(UiFonts::HasGlyph(U'곰'));  // not registered
  EXPECT_EQ(UiFonts::atlasWidth(), 1024);
  EXPECT_LE(UiFonts::atlasHeight(), 2048);
}

TEST_F(UiDrawTest, JapaneseTextDrawsRealGlyphsInsideItsRectangle) {
  Text* jp = Label("日本語のテスト", Vec2(0, 60), Vec2(420, 80), 48);
  auto px = Render();
  UiRect rect = jp->GetComponent<RectTransform>()->ScreenRect();
  int inside = CountInk(px, rect, true);
  EXPECT_GT(inside, 1500) << "the label drew almost nothing";
  EXPECT_EQ(CountInk(px, rect, false), 0) << "ink outside the label's rectangle";

  // Each character must look like itself, not like the fallback "?" or a box:
  // draw them one by one and compare their pictures.
  jp->gameObject()->SetActive(false);
  // Draws one character alone and returns its lit pixels as a mask. The label is hidden
  // afterwards, or it would show up in the next character's picture.
  auto glyph = [&](const char* s) {
    Text* t = Label(s, Vec2(0, 0), Vec2(100, 100), 64);
    auto img = Render();
    t->gameObject()->SetActive(false);
    std::vector<bool> mask(kW * kH);
    for (int i = 0; i < kW * kH; ++i) mask[i] = img[i * 4] > 100;
    return mask;
  };
  // Compares the differing pixels with the union of both masks. Two masks of 300 pixels sharing
  // 200 have d = 200 and n = 400, and 800 > 400 means different. Two blank pictures count as
  // equal.
  auto differs = [](const std::vector<bool>& a, const std::vector<bool>& b) {
    int d = 0, n = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      d += a[i] != b[i];
      n += a[i] || b[i];
    }
    return n > 0 && d * 4 > n;  // over a quarter of the inked pixels differ
  };
  auto q = glyph("?");
  auto box = glyph("□");
  std::vector<std::vector<bool>> seen;
  for (const char* s : {"日", "本", "語", "の", "テ", "鬱"}) {
    auto g = glyph(s);
    int ink = 0;
    for (bool b : g) ink += b;
    EXPECT_GT(ink, 200) << s;
    EXPECT_TRUE(differs(g, q)) << s << " looks like '?'";
    EXPECT_TRUE(differs(g, box)) << s << " looks like a box";
    // Comparing with the earlier characters also catches a shared fallback picture that is neither
    // "?" nor the box.
    for (auto& other : seen) EXPECT_TRUE(differs(g, other)) << s << " looks like an earlier character";
    seen.push_back(g);
  }
}

TEST_F(UiDrawTest, HiddenWidgetsDrawNothing) {
  Text* t = Label("見えない", Vec2(0, 0), Vec2(300, 80), 40);
  t->gameObject()->SetActive(false);
  GameObject* img = rt->CreateObject("img", &canvasGo->transform());
  img->AddComponent<RectTransform>()->Place(Vec2(0.5f), Vec2(0, 0), Vec2(100, 100));
  // The second way to hide a widget: its object stays active and just the component is off.
  img->AddComponent<Image>()->SetEnabled(false);
  auto px = Render();
  EXPECT_EQ(CountInk(px, UiRect{Vec2(0.0f), Vec2(kW, kH)}, true), 0);
}

TEST_F(UiDrawTest, FilledImagesShowTheirFillAmount) {
  struct Case {
    FillMethod method;
    int origin;
    float amount;
    UiRect expectFilled;  // inside the 200x100 image at x 220..420, y 130..230
  };
  // Origin 0 fills from the left or the bottom, origin 1 from the right or the top. A vertical
  // fill of 0.3 from the top is 30 of 100 pixels, so y 200..230.
  const Case cases[] = {
      {FillMethod::Horizontal, 0, 0.25f, {{220, 130}, {270, 230}}},
      {FillMethod::Horizontal, 1, 0.5f, {{320, 130}, {420, 230}}},
      {FillMethod::Vertical, 0, 0.5f, {{220, 130}, {420, 180}}},
      {FillMethod::Vertical, 1, 0.3f, {{220, 200}, {420, 230}}},
  };
  GameObject* go = rt->CreateObject("bar", &canvasGo->transform());
  go->AddComponent<RectTransform>()->Place(Vec2(0.5f), Vec2(0, 0), Vec2(200, 100));
  auto* img = go->AddComponent<Image>();
  img->color = {1, 0, 0, 1};
  img->type = ImageType::Filled;
  for (const Case& c : cases) {
    img->fillMethod = c.method;
    img->fillOrigin = c.origin;
    img->fillAmount = c.amount;
    auto px = Render();
    int area = static_cast<int>(c.expectFilled.width() * c.expectFilled.height());
    // The 3 percent leaves room for edge pixels: a quarter fill has an area of 5000, so 150 pixels
    // may differ.
    EXPECT_NEAR(CountInk(px, c.expectFilled, true, 0), area, area * 0.03) << int(c.method) << "/" << c.origin;
    EXPECT_LE(CountInk(px, c.expectFilled, false, 0), area * 0.03) << int(c.method) << "/" << c.origin;
  }
  // A radial fill of a quarter covers about a quarter of the picture.
  img->fillMethod = FillMethod::Radial360;
  img->fillOrigin = 0;
  img->fillAmount = 0.25f;
  auto px = Render();
  int red = CountInk(px, UiRect{Vec2(0.0f), Vec2(kW, kH)}, true, 0);
  // A quarter of 20000 pixels is 5000, give or take 1200, because the slanted edge of a radial
  // fill is less exact.
  EXPECT_NEAR(red, 200 * 100 / 4, 200 * 100 * 0.06);
}

TEST_F(UiDrawTest, LabelsDrawAtTheirProjectedPointAndNotBehindTheCamera) {
  GameObject* camGo = rt->CreateObject("Main Camera");
  camGo->AddComponent<Camera>();
  GameObject* who = rt->CreateObject("npc");
  who->transform().SetPosition(Vec3(0, 0, 5));
  auto* l = who->AddComponent<Label3D>();
  l->text = "#12 花子";
  l->offset = Vec3(0.0f);
  l->size = 0.6f;
  // Without the plate the lit pixels are the text alone, which makes inkTotal the baseline for the
  // plate check.
  l->plate = false;
  auto px = Render();
  // The text is centred on the screen's middle (320, 180) and about 40 pixels high.
  int inkTotal = CountInk(px, UiRect{Vec2(0.0f), Vec2(kW, kH)}, true);
  EXPECT_GT(inkTotal, 300);
  EXPECT_EQ(CountInk(px, UiRect{Vec2(200, 150), Vec2(440, 210)}, false), 0);
  // With the plate, the dark plate shows around the text.
  l->plate = true;
  l->plateColor = {0, 0, 1, 1};
  px = Render();
  // White text is lit in the blue channel too, so this counts text and plate together and must
  // exceed the text alone.
  EXPECT_GT(CountInk(px, UiRect{Vec2(200, 150), Vec2(440, 210)}, true, 2), inkTotal);
  // Behind the camera: nothing.
  who->transform().SetPosition(Vec3(0, 0, -5));
  px = Render();
  EXPECT_EQ(CountInk(px, UiRect{Vec2(0.0f), Vec2(kW, kH)}, true), 0);
}

}  // namespace
}  // namespace bw
