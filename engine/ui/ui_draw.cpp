// Dear ImGui drawing of the UI model and the 3D labels.
#include "engine/ui/ui_draw.h"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>
#include <stb_image.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_layout.h"

namespace bw {
namespace {

// Font settings gathered before UiImGuiInit, plus the font it builds from them. Path, size and
// characters take effect there, so changing them later leaves the atlas as it is until the UI is
// shut down and started again.
struct FontState {
  std::string path;
  float baseSize = 24.0f;
  std::u32string extra;  // registered characters
  // Kept here and not as a local, because ImGui stores only the pointer to the ranges and reads it
  // again when the atlas is built.
  ImVector<ImWchar> ranges;
  ImFont* font = nullptr;
};
FontState& F() {
  static FontState f;
  return f;
}

// State that belongs to the ImGui context. The panels are not cleared by UiImGuiShutdown, so they
// survive a restart of the UI.
struct DrawState {
  bool ready = false;
  SDL_Window* window = nullptr;
  std::map<int, std::function<void()>> panels;
  int nextPanel = 1;
};
DrawState& D() {
  static DrawState d;
  return d;
}

// One cache entry per sprite name. With owned set, the texture was created here and
// UiSprites::Clear deletes it; textures passed to Register stay with the caller. A missing entry
// remembers a failed load, so the file is not tried again and the warning is logged once.
struct Sprite {
  unsigned tex = 0;
  int w = 0, h = 0;
  bool owned = false;
  bool missing = false;
};
std::map<std::string, Sprite>& Sprites() {
  static std::map<std::string, Sprite> s;
  return s;
}

constexpr float kPi = 3.14159265358979f;

// Added to ImGui's Japanese ranges when the atlas is built, so these characters have glyphs even
// if no text registers them.
const char* const kExtraChars =
    "—–〜～…・「」『』【】（）［］〈〉《》♪♥★☆●○◎■□▲△▼▽◆◇←↑→↓※〒！？：；＃＄％＆＊＋－＝／＼＠０１２３４５６７８９"
    "、。，．ー々〆〇゛゜×÷°℃¥￥";

// Looks the name up in the cache and loads BW_CONTENT_DIR/UI/name.png on the first miss. That
// first call creates a texture, so the GL context must be current. The pointer stays valid until
// UiSprites::Clear, since map entries do not move when others are added. Null means an empty name
// or a failed load, and the caller then draws a plain shape.
const Sprite* FindSprite(const std::string& name) {
  if (name.empty()) return nullptr;
  auto& all = Sprites();
  auto it = all.find(name);
  if (it == all.end()) {
    Sprite s;
    std::filesystem::path p = std::filesystem::path(BW_CONTENT_DIR) / "UI" / (name + ".png");
    int n = 0;
    // The final 4 forces RGBA whatever the file holds, which matches the GL_RGBA upload below; n
    // only receives the file's own channel count.
    unsigned char* px = stbi_load(p.string().c_str(), &s.w, &s.h, &n, 4);
    if (px) {
      GLuint tex = 0;
      glGenTextures(1, &tex);
      glBindTexture(GL_TEXTURE_2D, tex);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
      // stb_image delivers the top row first, so v = 0 is the top of the picture. The UVs used in
      // DrawImage, (0,0) at the top-left, rely on this.
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, s.w, s.h, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
      stbi_image_free(px);
      s.tex = tex;
      s.owned = true;
    } else {
      s.missing = true;
      Log::Warning("UI sprite '" + name + "' not found (" + p.string() + "); drawn as a plain rectangle");
    }
    it = all.emplace(name, s).first;
  }
  return it->second.missing ? nullptr : &it->second;
}

// --- coordinates: the model's bottom-left pixels to ImGui's top-left display units ---

struct Mapper {
  // sx and sy are display units per model pixel and H is the model's height. With a 1920x1080
  // model on a 960x540 display both scales are 0.5, and the model point (100, 980) lands at (50,
  // (1080 - 980) * 0.5) = (50, 50).
  float sx = 1, sy = 1, H = 0;
  ImVec2 P(Vec2 p) const { return ImVec2(p.x * sx, (H - p.y) * sy); }
  // A model rectangle as ImGui min (top-left) and max (bottom-right).
  void R(const UiRect& r, ImVec2& a, ImVec2& b) const {
    // The flip swaps the vertical edges: the model's max.y is the upper edge and so gives ImGui's
    // smaller y.
    a = ImVec2(r.min.x * sx, (H - r.max.y) * sy);
    b = ImVec2(r.max.x * sx, (H - r.min.y) * sy);
  }
};

// Clamps each channel to 0..1 and rounds to the nearest byte, so 0.5 becomes 128. The extra alpha
// multiplies the colour's own alpha before clamping.
ImU32 Col(const Color& c, float alpha = 1) {
  auto f = [](float v) { return static_cast<int>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return IM_COL32(f(c.r), f(c.g), f(c.b), f(c.a * alpha));
}

Color Mul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

// --- text layout ---------------------------------------------------------------------

struct Line {
  // begin and end point into the string given to BreakLines, which must outlive any use of them.
  // The width leaves out trailing blanks.
  const char* begin;
  const char* end;
  float width;
};

// Splits text at newlines, then wraps each paragraph to wrapWidth; zero or less means no wrapping.
// There is at least one line in the result: an empty string gives one empty line, and "a\n" gives
// "a" and an empty line.
std::vector<Line> BreakLines(ImFont* font, float size, const std::string& s, float wrapWidth) {
  std::vector<Line> lines;
  const char* p = s.c_str();
  const char* end = p + s.size();
  // CalcWordWrapPositionA takes a scale relative to the baked size, while CalcTextSizeA takes the
  // size itself. Size 36 with a font baked at 24 gives 1.5.
  float scale = size / font->FontSize;
  while (p <= end) {
    const char* nl = std::find(p, end, '\n');
    // One paragraph, wrapped.
    const char* q = p;
    // A do-while, so that an empty paragraph still adds its blank line and keeps its height.
    do {
      const char* lineEnd = nl;
      if (wrapWidth > 0 && q < nl) {
        lineEnd = font->CalcWordWrapPositionA(scale, q, nl, wrapWidth);
        // When not even one character fits, the wrap position can equal q and the loop would never
        // advance. One byte is forced, and the loop below extends it to the whole character: a
        // three-byte character moves lineEnd from q + 1 to q + 3.
        if (lineEnd == q) lineEnd = q + 1;  // at least one byte per line
        // Never split a UTF-8 sequence.
        while (lineEnd < nl && (static_cast<unsigned char>(*lineEnd) & 0xC0) == 0x80) ++lineEnd;
      }
      // Trailing blanks are cut before measuring, otherwise centred and right-aligned lines would
      // sit too far left.
      const char* trimmed = lineEnd;
      while (trimmed > q && trimmed[-1] == ' ') --trimmed;
      lines.push_back({q, trimmed, font->CalcTextSizeA(size, FLT_MAX, 0, q, trimmed).x});
      q = lineEnd;
      while (q < nl && *q == ' ') ++q;  // a wrapped line does not start with blanks
    } while (q < nl);
    // Leaves before p could step past the terminator; a newline as the last character still gets
    // one more pass with p == end.
    if (nl == end) break;
    p = nl + 1;
  }
  return lines;
}

// The last line counts with its plain size, and spacing applies only between lines. Three lines of
// size 20 with spacing 1.5 take 20 + 2 * 20 * 1.5 = 80.
float LinesHeight(size_t n, float size, float spacing) {
  if (n == 0) return 0;
  return size + static_cast<float>(n - 1) * size * spacing;
}

// Draws text in a rectangle (ImGui coordinates) with alignment 0..8 (upper-left .. lower-right).
void DrawTextIn(ImDrawList* dl, const std::string& s, float size, ImU32 col, ImVec2 a, ImVec2 b, int alignment,
                bool wrap, float spacing) {
  ImFont* font = F().font;
  if (!font || s.empty() || size <= 0) return;
  auto lines = BreakLines(font, size, s, wrap ? (b.x - a.x) : 0);
  float total = LinesHeight(lines.size(), size, spacing);
  // The alignment number is row * 3 + column, so 5 splits into row 1 and column 2: vertically
  // centred, right-aligned.
  int row = alignment / 3, colA = alignment % 3;
  float y = row == 0 ? a.y : row == 1 ? (a.y + b.y - total) * 0.5f : b.y - total;
  for (const Line& l : lines) {
    float x = colA == 0 ? a.x : colA == 1 ? (a.x + b.x - l.width) * 0.5f : b.x - l.width;
    // Positions are rounded to whole units to keep glyphs sharp. Empty lines draw nothing, but y
    // still advances for them.
    if (l.end > l.begin) dl->AddText(font, size, ImVec2(std::floor(x + 0.5f), std::floor(y + 0.5f)), col, l.begin, l.end);
    y += size * spacing;
  }
}

// Finds the largest whole font size, in canvas units, whose wrapped text fits into w by h, and
// returns it multiplied by scale. If not even the minimum fits, the minimum is returned and the
// text overflows.
float BestFit(const Text& t, float scale, float w, float h) {
  ImFont* font = F().font;
  int lo = std::max(1, t.resizeTextMinSize), hi = std::max(lo, t.resizeTextMaxSize);
  bool wrap = t.horizontalOverflow == HorizontalWrapMode::Wrap;
  auto fits = [&](int units) {
    float size = static_cast<float>(units) * scale;
    auto lines = BreakLines(font, size, t.text, wrap ? w : 0);
    if (LinesHeight(lines.size(), size, t.lineSpacing) > h) return false;
    // Checked even when wrapping, because a single character wider than the box still makes a
    // line. The half unit absorbs rounding.
    for (auto& l : lines)
      if (l.width > w + 0.5f) return false;
    return true;
  };
  if (fits(hi)) return static_cast<float>(hi) * scale;
  int best = lo;
  // Binary search, which assumes that if one size fits, smaller ones do too. For 10..40 with 27 as
  // the largest fit, it tries 25 (fits), 33, 29, 27 (fits) and 28, and ends with best = 27.
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (fits(mid)) {
      best = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return static_cast<float>(best) * scale;
}

// --- images ---------------------------------------------------------------------------

void DrawImage(ImDrawList* dl, const Image& img, ImVec2 a, ImVec2 b, ImU32 col) {
  const Sprite* sp = FindSprite(img.sprite);
  ImTextureID tex = sp ? reinterpret_cast<ImTextureID>(static_cast<intptr_t>(sp->tex)) : ImTextureID{};
  if (sp && img.preserveAspect && sp->w > 0 && sp->h > 0) {
    float rw = b.x - a.x, rh = b.y - a.y, ar = static_cast<float>(sp->w) / static_cast<float>(sp->h);
    // Shrinks the rectangle to the sprite's proportions and centres it. A square sprite in a
    // 200x100 rectangle becomes 100 wide and moves right by 50. Partial fills then work on the
    // shrunken rectangle.
    if (rw / rh > ar) {
      float nw = rh * ar;
      a.x += (rw - nw) * 0.5f;
      b.x = a.x + nw;
    } else {
      float nh = rw / ar;
      a.y += (rh - nh) * 0.5f;
      b.y = a.y + nh;
    }
  }
  float fill = Clamp01(img.fillAmount);
  if (img.type != ImageType::Filled || fill >= 1.0f) {
    if (sp) dl->AddImage(tex, a, b, ImVec2(0, 0), ImVec2(1, 1), col);
    else dl->AddRectFilled(a, b, col);
    return;
  }
  if (fill <= 0) return;
  if (img.fillMethod == FillMethod::Horizontal || img.fillMethod == FillMethod::Vertical) {
    // Rectangle and UVs are cut by the same fraction, so the picture is revealed and not squeezed.
    // With width 200, fill 0.25 and origin 1, the right-hand 50 units are drawn with u from 0.75
    // to 1.
    ImVec2 qa = a, qb = b, ua(0, 0), ub(1, 1);
    if (img.fillMethod == FillMethod::Horizontal) {
      float w = (b.x - a.x) * fill;
      if (img.fillOrigin == 1) {
        qa.x = b.x - w;
        ua.x = 1 - fill;
      } else {
        qb.x = a.x + w;
        ub.x = fill;
      }
    } else {
      float h = (b.y - a.y) * fill;  // ImGui y grows downwards: origin 0 is the bottom
      if (img.fillOrigin == 1) {
        qb.y = a.y + h;
        ub.y = fill;
      } else {
        qa.y = b.y - h;
        ua.y = 1 - fill;
      }
    }
    if (sp) dl->AddImage(tex, qa, qb, ua, ub, col);
    else dl->AddRectFilled(qa, qb, col);
    return;
  }
  // Radial: a fan from the centre, clipped to the rectangle.
  ImVec2 c((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f);
  // Half the diagonal, so the fan reaches towards the corners, plus one unit of margin; the clip
  // rectangle removes what sticks out. A 60x80 rectangle gives 50 + 1 = 51.
  float r = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) * 0.5f + 1;
  // Start angle (ImGui: 0 = +x, angles grow clockwise on screen): bottom, right, top, left.
  static const float starts[4] = {kPi * 0.5f, 0.0f, -kPi * 0.5f, kPi};
  // Clamped because fillOrigin indexes the array directly.
  float a0 = starts[std::clamp(img.fillOrigin, 0, 3)];
  float sweep = fill * 2 * kPi * (img.fillClockwise ? 1.0f : -1.0f);
  // Segments follow the fill, so their angle stays near 5.6 degrees, with at least four for small
  // fills.
  int segs = std::max(4, static_cast<int>(64 * fill));
  // Without a sprite the fan is drawn with the font atlas, and its white pixel leaves just the
  // plain colour.
  ImVec2 white = ImGui::GetFontTexUvWhitePixel();
  auto uvOf = [&](ImVec2 p) {
    if (!sp) return white;
    return ImVec2((p.x - a.x) / (b.x - a.x), (p.y - a.y) / (b.y - a.y));
  };
  // Clip and texture must be set before PrimReserve, since they decide which draw command receives
  // the triangles.
  dl->PushClipRect(a, b, true);
  if (sp) dl->PushTextureID(tex);
  // One centre vertex plus segs + 1 rim vertices. A fill of 0.25 gives 16 segments, hence 48
  // indices and 18 vertices; the writes below must match these counts exactly.
  dl->PrimReserve(segs * 3, segs + 2);
  // Read after PrimReserve, which may start a new vertex offset and reset the index when 16-bit
  // indices would run out.
  ImDrawIdx base = static_cast<ImDrawIdx>(dl->_VtxCurrentIdx);
  dl->PrimWriteVtx(c, uvOf(c), col);
  for (int i = 0; i <= segs; ++i) {
    float ang = a0 + sweep * static_cast<float>(i) / static_cast<float>(segs);
    ImVec2 p(c.x + std::cos(ang) * r, c.y + std::sin(ang) * r);
    dl->PrimWriteVtx(p, uvOf(p), col);
  }
  for (int i = 0; i < segs; ++i) {
    dl->PrimWriteIdx(base);
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 1 + i));
    dl->PrimWriteIdx(static_cast<ImDrawIdx>(base + 2 + i));
  }
  if (sp) dl->PopTextureID();
  dl->PopClipRect();
}

// --- the frame -------------------------------------------------------------------------

void DrawCanvases(Runtime& rt, ImDrawList* dl, const Mapper& m) {
  Vec2 screen = uidetail::ScreenSize();
  for (const UiElement& e : UI::Collect(rt, screen)) {
    ImVec2 a, b, ca, cb;
    m.R(e.screenRect, a, b);
    m.R(e.clip, ca, cb);
    if (cb.x <= ca.x || cb.y <= ca.y) continue;
    // Takes font sizes from canvas units to display units: size 24 with a canvas factor of 1.5 and
    // sy of 0.5 is drawn at 18.
    float canvasScale = e.canvas ? e.canvas->ScaleFactor(screen) * m.sy : m.sy;
    dl->PushClipRect(ca, cb, true);
    if (auto* img = dynamic_cast<Image*>(e.graphic)) {
      Color c = Mul(img->color, e.tint);
      if (c.a * e.alpha > 0) DrawImage(dl, *img, a, b, Col(c, e.alpha));
    } else if (auto* t = dynamic_cast<Text*>(e.graphic)) {
      Color c = Mul(t->color, e.tint);
      if (c.a * e.alpha > 0 && !t->text.empty()) {
        float size = t->resizeTextForBestFit ? BestFit(*t, canvasScale, b.x - a.x, b.y - a.y)
                                             : static_cast<float>(t->fontSize) * canvasScale;
        bool truncate = t->verticalOverflow == VerticalWrapMode::Truncate;
        // Truncation is done by clipping alone; the layout still computes the lines that fall
        // outside.
        if (truncate) dl->PushClipRect(a, b, true);
        DrawTextIn(dl, t->text, size, Col(c, e.alpha), a, b, static_cast<int>(t->alignment),
                   t->horizontalOverflow == HorizontalWrapMode::Wrap, t->lineSpacing);
        if (truncate) dl->PopClipRect();
      }
    } else if (InputField* f = e.inputField) {
      float size = static_cast<float>(f->fontSize) * canvasScale;
      float pad = 8 * canvasScale;
      ImVec2 ia(a.x + pad, a.y), ib(b.x - pad, b.y);
      dl->PushClipRect(ia, ib, true);
      std::string shown = f->DisplayText();
      bool multi = f->lineType == InputLineType::MultiLineNewline;
      if (shown.empty()) {
        // Multi-line fields start at the upper left (0); single-line fields sit at the middle left
        // (3) and do not wrap.
        DrawTextIn(dl, f->placeholder, size, Col(f->placeholderColor, e.alpha), ia, ib, multi ? 0 : 3, multi, 1);
      } else {
        DrawTextIn(dl, shown, size, Col(f->textColor, e.alpha), ia, ib, multi ? 0 : 3, multi, 1);
      }
      if (f->isFocused() && !multi && F().font) {
        // Caret (and the input method's text underlined) on the single line.
        std::string before = f->contentType == InputContentType::Password
                                 ? std::string(static_cast<size_t>(f->caretPosition()), '*')
                                 : f->text.substr(0, Utf8Offset(f->text, static_cast<size_t>(f->caretPosition())));
        float x0 = ia.x + F().font->CalcTextSizeA(size, FLT_MAX, 0, before.c_str()).x;
        float yc = (ia.y + ib.y) * 0.5f;
        const std::string& comp = f->compositionString();
        float x1 = x0;
        if (!comp.empty()) {
          // During composition the caret moves behind the underlined text, and the candidate
          // rectangle below follows it.
          x1 = x0 + F().font->CalcTextSizeA(size, FLT_MAX, 0, comp.c_str()).x;
          dl->AddLine(ImVec2(x0, yc + size * 0.5f), ImVec2(x1, yc + size * 0.5f), Col(f->textColor, e.alpha), 1.5f);
        }
        // Blinks once a second: visible for 0.6 s, hidden for 0.4 s.
        if (std::fmod(ImGui::GetTime(), 1.0) < 0.6)
          dl->AddLine(ImVec2(x1, yc - size * 0.5f), ImVec2(x1, yc + size * 0.5f), Col(f->textColor, e.alpha), 2.0f);
        // Where the input method shows its candidates (window coordinates).
        SDL_Rect r{static_cast<int>(x1), static_cast<int>(yc - size * 0.5f), 1, static_cast<int>(size)};
        SDL_SetTextInputRect(&r);
      }
      dl->PopClipRect();
    }
    dl->PopClipRect();
  }
  // The controller's selection: a bright frame around the selected widget.
  if (Selectable* sel = UI::selected()) {
    if (auto* selRect = sel->gameObject()->GetComponent<RectTransform>()) {
      ImVec2 a, b;
      m.R(selRect->ScreenRect(), a, b);
      float w = std::max(2.0f, 3.0f * m.sy);
      // Grown by the line width on each side, so the frame surrounds the widget instead of
      // covering its edge.
      dl->AddRect(ImVec2(a.x - w, a.y - w), ImVec2(b.x + w, b.y + w), IM_COL32(255, 196, 40, 235), 4.0f * m.sy, 0, w);
    }
  }
}

// Centres each label's text block on its projected point. The box is exactly as large as the
// measured text, so the upper-centre alignment (1) only matters for centring shorter lines within
// it.
void DrawLabels(Runtime& rt, ImDrawList* dl, const Mapper& m) {
  ImFont* font = F().font;
  if (!font) return;
  for (const LabelPlacement& p : PlaceLabels(rt)) {
    const Label3D& l = *p.label;
    float size = p.pixelHeight * m.sy;
    auto lines = BreakLines(font, size, l.text, 0);
    float w = 0;
    for (auto& ln : lines) w = std::max(w, ln.width);
    float h = LinesHeight(lines.size(), size, 1);
    ImVec2 c = m.P(p.screen);
    ImVec2 a(c.x - w * 0.5f, c.y - h * 0.5f), b(c.x + w * 0.5f, c.y + h * 0.5f);
    if (l.plate) {
      float pad = size * 0.25f;
      dl->AddRectFilled(ImVec2(a.x - pad, a.y - pad * 0.5f), ImVec2(b.x + pad, b.y + pad * 0.5f), Col(l.plateColor),
                        pad);
    }
    DrawTextIn(dl, l.text, size, Col(l.color), a, b, 1, false, 1);
  }
}

// Runs each frame and calls SDL only when the focus and SDL's state disagree, so input is not
// restarted during typing.
void SyncTextInput() {
  bool want = UI::focusedField() != nullptr;
  bool active = SDL_IsTextInputActive() == SDL_TRUE;
  if (want && !active) SDL_StartTextInput();
  if (!want && active) SDL_StopTextInput();
}

}  // namespace

// --- fonts ------------------------------------------------------------------------------

void UiFonts::AddText(std::string_view utf8) {
  std::u32string cps = Utf8Decode(utf8);
  F().extra.append(cps);
  if (F().extra.size() > 4096) {  // keep the list short: each character once
    std::set<char32_t> seen(F().extra.begin(), F().extra.end());
    F().extra.assign(seen.begin(), seen.end());
  }
}
void UiFonts::SetFontPath(std::string path) { F().path = std::move(path); }
void UiFonts::SetBaseSize(float px) {
  // Sizes below 6 are ignored and the previous value stays.
  if (px >= 6) F().baseSize = px;
}
float UiFonts::baseSize() { return F().baseSize; }

// A path set by SetFontPath wins and is returned unchecked. Otherwise the usual places are tried
// first, because walking all of /usr/share/fonts is slower. An empty result makes UiImGuiInit use
// ImGui's built-in font.
std::string UiFonts::FindFontPath() {
  if (!F().path.empty()) return F().path;
  namespace fs = std::filesystem;
  const char* const candidates[] = {
      "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/noto-cjk/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/google-noto-cjk/NotoSansCJK-Regular.ttc",
      "/usr/share/fonts/truetype/noto/NotoSansCJK-Regular.ttc",
  };
  for (const char* c : candidates)
    if (fs::exists(c)) return c;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator("/usr/share/fonts", ec); it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (ec) break;
    if (it->path().filename() == "NotoSansCJK-Regular.ttc") return it->path().string();
  }
  return {};
}

bool UiFonts::HasGlyph(char32_t c) {
  // The NoFallback lookup matters: FindGlyph would return the replacement glyph for a character
  // the font lacks. The limit keeps the cast to a 16-bit ImWchar from turning one character into
  // another.
  return F().font && c <= 0xFFFF && F().font->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr;
}
// Guarded by ready, since GetIO needs a live context.
int UiFonts::atlasWidth() { return D().ready ? ImGui::GetIO().Fonts->TexWidth : 0; }
int UiFonts::atlasHeight() { return D().ready ? ImGui::GetIO().Fonts->TexHeight : 0; }

// --- sprites ----------------------------------------------------------------------------

void UiSprites::Register(const std::string& name, unsigned glTexture, int width, int height) {
  // Replaces any entry of that name, including one remembered as missing.
  Sprites()[name] = Sprite{glTexture, width, height, false, false};
}
// Needs the GL context for the deletions. It also forgets registered sprites, which must be
// registered again, and failed loads, which are then retried.
void UiSprites::Clear() {
  for (auto& [n, s] : Sprites())
    if (s.owned && s.tex) {
      GLuint t = s.tex;
      glDeleteTextures(1, &t);
    }
  Sprites().clear();
}

// --- context ----------------------------------------------------------------------------

bool UiImGuiInit(SDL_Window* window, void* glContext) {
  // A repeated call succeeds without doing anything, so new font settings need a shutdown first.
  if (D().ready) return true;
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // the game shows and hides the cursor

  FontState& fs = F();
  std::string path = UiFonts::FindFontPath();
  ImFontGlyphRangesBuilder builder;
  builder.AddRanges(io.Fonts->GetGlyphRangesJapanese());
  builder.AddText(kExtraChars);
  for (char32_t c : fs.extra)
    if (c <= 0xFFFF) builder.AddChar(static_cast<ImWchar>(c));
  // BuildRanges appends and ends with a zero, so leftovers from an earlier start would end the
  // list too soon.
  fs.ranges.clear();
  builder.BuildRanges(&fs.ranges);
  fs.font = nullptr;
  if (!path.empty()) {
    ImFontConfig cfg;
    cfg.FontNo = 0;  // the Japanese face of the collection
    // No oversampling, which keeps the atlas small despite the many Japanese glyphs.
    cfg.OversampleH = 1;
    cfg.OversampleV = 1;
    cfg.PixelSnapH = true;
    fs.font = io.Fonts->AddFontFromFileTTF(path.c_str(), fs.baseSize, &cfg, fs.ranges.Data);
  }
  if (!fs.font) {
    Log::Error("the Japanese UI font (NotoSansCJK-Regular.ttc, package fonts-noto-cjk) was not found; "
               "only Latin text will show");
    ImFontConfig cfg;
    cfg.SizePixels = fs.baseSize;
    fs.font = io.Fonts->AddFontDefault(&cfg);
  }
  io.FontDefault = fs.font;
  io.Fonts->Build();  // now, so that glyph queries work before the first frame
  SDL_SetHint(SDL_HINT_IME_SHOW_UI, "1");
#ifdef SDL_HINT_IME_SUPPORT_EXTENDED_TEXT
  SDL_SetHint(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, "1");
#endif
  if (!ImGui_ImplSDL2_InitForOpenGL(window, glContext) || !ImGui_ImplOpenGL3_Init("#version 330 core")) {
    Log::Error("the UI could not start its ImGui backends");
    ImGui::DestroyContext();
    // The font belonged to the context just destroyed. Null makes the drawing and measuring
    // functions return early.
    fs.font = nullptr;
    return false;
  }
  D().window = window;
  D().ready = true;
  SDL_StopTextInput();  // on only while a text field has the focus
  return true;
}

// The order matters: textures go while GL is still usable, and both backends stop before the
// context they refer to is destroyed.
void UiImGuiShutdown() {
  if (!D().ready) return;
  UiSprites::Clear();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL2_Shutdown();
  ImGui::DestroyContext();
  F().font = nullptr;
  D().ready = false;
  D().window = nullptr;
}

bool UiImGuiReady() { return D().ready; }

// Feeds the event to ImGui and returns true when the game should leave it alone. The capture flags
// are updated in NewFrame, so the answer reflects the latest frame, not this very event.
bool UiImGuiHandleEvent(const void* sdlEvent) {
  if (!D().ready) return false;
  const SDL_Event* e = static_cast<const SDL_Event*>(sdlEvent);
  ImGui_ImplSDL2_ProcessEvent(e);
  ImGuiIO& io = ImGui::GetIO();
  switch (e->type) {
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL: return io.WantCaptureMouse;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_TEXTINPUT: return io.WantCaptureKeyboard;
    default: return false;
  }
}

int UiAddImGuiPanel(std::function<void()> draw) {
  // Ids count up from 1 and are not reused, so an old id cannot remove a newer panel.
  int id = D().nextPanel++;
  D().panels[id] = std::move(draw);
  return id;
}
void UiRemoveImGuiPanel(int id) { D().panels.erase(id); }

Vec2 UiMeasureText(std::string_view utf8, float pixelSize, float wrapWidth) {
  ImFont* font = F().font;
  if (!font) return Vec2(0.0f);
  // The lines point into a temporary string that ends with this statement, so only their widths
  // may be used below. Empty text measures as zero wide and one line high.
  auto lines = BreakLines(font, pixelSize, std::string(utf8), wrapWidth);
  float w = 0;
  for (auto& l : lines) w = std::max(w, l.width);
  return Vec2(w, LinesHeight(lines.size(), pixelSize, 1));
}

// Draws one frame into the current framebuffer. All drawing must happen between NewFrame and
// Render. Labels come first, so the canvases cover them, and the background list keeps both
// beneath the panels' ImGui windows.
void DrawUI(Runtime& rt, int fbWidth, int fbHeight) {
  if (!D().ready) return;
  SyncTextInput();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplSDL2_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  // The SDL backend reports a zero size for a minimised window; the framebuffer size stands in for
  // it.
  if (io.DisplaySize.x <= 0 || io.DisplaySize.y <= 0)
    io.DisplaySize = ImVec2(static_cast<float>(fbWidth), static_cast<float>(fbHeight));
  ImGui::NewFrame();
  Vec2 screen = uidetail::ScreenSize();
  Mapper m;
  m.H = screen.y;
  m.sx = screen.x > 0 ? io.DisplaySize.x / screen.x : 1;
  m.sy = screen.y > 0 ? io.DisplaySize.y / screen.y : 1;
  ImDrawList* dl = ImGui::GetBackgroundDrawList();
  DrawLabels(rt, dl, m);
  DrawCanvases(rt, dl, m);
  // Iterates over a copy, so a panel may add or remove panels while it runs. Such changes show
  // from the next frame on.
  for (auto& [id, fn] : std::map<int, std::function<void()>>(D().panels)) fn();
  ImGui::Render();
  glViewport(0, 0, fbWidth, fbHeight);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace bw
