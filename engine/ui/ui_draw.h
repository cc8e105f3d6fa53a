// Drawing the UI and the 3D labels with Dear ImGui's draw lists, on the window's
// OpenGL context. The app calls DrawUI after the 3D scene each frame.
//
//   UiFonts::AddText(...)           all texts the game shows (before init)
//   UiImGuiInit(window, glContext)  once the GL context exists
//   UiImGuiHandleEvent(&event)      for each SDL event (besides Input::HandleEvent)
//   DrawUI(runtime, fbW, fbH)       each frame, after the scene
//   UiImGuiShutdown()               before the context goes
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/math.h"

struct SDL_Window;

namespace bw {

class Runtime;

// The UI font: Noto Sans CJK JP with the Japanese glyph ranges plus every
// character the game registers.
class UiFonts {
 public:
  // Adds the characters of a text to the font atlas (call before UiImGuiInit;
  // later calls take effect at the next UiImGuiInit).
  static void AddText(std::string_view utf8);
  // The font file; empty = look for NotoSansCJK-Regular.ttc in the system fonts.
  static void SetFontPath(std::string path);
  static std::string FindFontPath();
  // Pixel size the atlas is rasterised at (texts are scaled from it); 24 keeps the atlas at 1024x1024.
  static void SetBaseSize(float px);
  static float baseSize();
  // After init: whether the font has a glyph of its own for a character.
  static bool HasGlyph(char32_t c);
  // After init: the atlas size in pixels.
  static int atlasWidth();
  static int atlasHeight();
};

// Sprites for Image.sprite: registered GL textures, else content/UI/<name>.png loaded on first use.
class UiSprites {
 public:
  static void Register(const std::string& name, unsigned glTexture, int width, int height);
  static void Clear();  // forgets (and frees the loaded) textures; call while the context is current
};

bool UiImGuiInit(SDL_Window* window, void* glContext);
void UiImGuiShutdown();
bool UiImGuiReady();
// Forwards an SDL_Event to ImGui; true when ImGui wants it (a debug window has the pointer or keyboard).
bool UiImGuiHandleEvent(const void* sdlEvent);
// Draws the 3D labels and the canvases (the UI layout uses bw::Display's screen size),
// then any debug windows, and renders into the current framebuffer.
void DrawUI(Runtime& rt, int fbWidth, int fbHeight);
// Extra ImGui windows drawn each DrawUI (the debug log window). Returns an id for removal.
int UiAddImGuiPanel(std::function<void()> draw);
void UiRemoveImGuiPanel(int id);
// Measures a text as the UI draws it (pixels, after init): wrapped at wrapWidth when > 0.
Vec2 UiMeasureText(std::string_view utf8, float pixelSize, float wrapWidth = 0);

}  // namespace bw
