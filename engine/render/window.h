// The game window with its OpenGL context (desktop GL 3.3 core, or GL ES 3.0).
// SDL stays out of this header: events reach the caller as SDL_Event references.
#pragma once
#include <functional>
#include <string>

union SDL_Event;

namespace bw {

struct WindowConfig {
  std::string title = "Brindlewood 2";
  int width = 1280;
  int height = 720;
  bool resizable = true;
  bool vsync = true;
  bool fullscreen = false;
  // Ask for an OpenGL ES 3.0 context instead of desktop GL 3.3 core.
  bool gles = false;
  // Keep the window hidden (tests, benchmarks).
  bool hidden = false;
};

class Window {
 public:
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();

  // Opens the window and makes its GL context current; false (logged, see lastError) on failure.
  bool Open(const WindowConfig& config);
  void Close();
  bool isOpen() const { return window_ != nullptr; }
  const std::string& lastError() const { return error_; }

  // Handles every pending event: F11 toggles full screen, size changes update
  // bw::Display; each event is then handed to `fn`. Returns false once quit was asked.
  bool PollEvents(const std::function<void(const SDL_Event&)>& fn = {});
  bool quitRequested() const { return quit_; }
  void Swap();

  void SetFullscreen(bool on);
  bool fullscreen() const { return fullscreen_; }
  void SetTitle(const std::string& title);
  void SetVsync(bool on);
  // Drawable size in pixels.
  int width() const;
  int height() const;

  bool gles() const { return gles_; }
  // "#version 330 core" or "#version 300 es" (for the UI's GL backend).
  const char* glslVersion() const { return gles_ ? "#version 300 es" : "#version 330 core"; }
  // SDL_Window* and SDL_GLContext, for the UI backend.
  void* sdlWindow() const { return window_; }
  void* glContext() const { return context_; }

 private:
  void* window_ = nullptr;
  void* context_ = nullptr;
  bool fullscreen_ = false;
  bool gles_ = false;
  bool quit_ = false;
  bool sdlInit_ = false;
  std::string error_;
};

}  // namespace bw
