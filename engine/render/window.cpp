/*
 * Owns the SDL window, its GL context and a hold on SDL's video subsystem. Open acquires them in
 * that dependency order and Close releases whatever exists in reverse, so Open can also use it to
 * clean up after a failure halfway. Once open, the caller pumps PollEvents, draws and calls Swap.
 * Whenever the size may have changed, the drawable size is passed on to Display.
 */
#include "engine/render/window.h"

#include <SDL.h>

#include "engine/core/display.h"
#include "engine/core/log.h"
#include "engine/render/gl_api.h"

namespace bw {
namespace {
SDL_Window* W(void* p) { return static_cast<SDL_Window*>(p); }
}  // namespace

Window::~Window() { Close(); }

bool Window::Open(const WindowConfig& cfg) {
  Close();
  quit_ = false;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // Each failure copies SDL's error text before calling Close, whose own SDL calls could replace
    // it.
    error_ = std::string("cannot start SDL video: ") + SDL_GetError();
    Log::Error(error_);
    return false;
  }
  // SDL counts subsystem starts, so this flag makes Close give back exactly the one taken here.
  sdlInit_ = true;
  gles_ = cfg.gles;
  // GL attributes are global to SDL and outlast a window, so a second Open would otherwise inherit
  // old ones. They must be set before the window is created.
  SDL_GL_ResetAttributes();
  if (gles_) {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  } else {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  }
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (cfg.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (cfg.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  flags |= cfg.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
  SDL_Window* w = SDL_CreateWindow(cfg.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, cfg.width,
                                   cfg.height, flags);
  if (!w) {
    error_ = std::string("cannot open the window: ") + SDL_GetError();
    Log::Error(error_);
    Close();
    return false;
  }
  // Stored before the context is created, so that Close can destroy the window if that fails.
  window_ = w;
  SDL_GLContext ctx = SDL_GL_CreateContext(w);
  if (!ctx) {
    error_ = std::string("cannot create an OpenGL ") + (gles_ ? "ES 3.0" : "3.3 core") + " context: " + SDL_GetError();
    Log::Error(error_);
    Close();
    return false;
  }
  context_ = ctx;
  SDL_GL_MakeCurrent(w, ctx);
  const char* missing = nullptr;
  // Needs the context to be current: on some platforms the function addresses depend on it.
  if (!bwgl::Load(SDL_GL_GetProcAddress, &missing, !gles_)) {
    error_ = std::string("the OpenGL driver lacks ") + (missing ? missing : "?");
    Log::Error(error_);
    Close();
    return false;
  }
  SetVsync(cfg.vsync);
  fullscreen_ = cfg.fullscreen;
  // Uses drawable pixels, not the configured size: on a high-DPI screen a 1280-wide window may
  // have 2560 pixels.
  Display::SetScreenSize(width(), height());
  Log::Info(std::string("OpenGL ") + reinterpret_cast<const char*>(bwgl::glGetString(GL_VERSION)) + " on " +
            reinterpret_cast<const char*>(bwgl::glGetString(GL_RENDERER)));
  return true;
}

void Window::Close() {
  if (context_) {
    bwgl::MarkContextGone();
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    context_ = nullptr;
  }
  if (window_) {
    SDL_DestroyWindow(W(window_));
    window_ = nullptr;
  }
  if (sdlInit_) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    sdlInit_ = false;
  }
}

// Drains the whole queue even after a quit request, and `fn` sees each event after the window has
// handled it, F11 included. The quit flag stays set until the next Open.
bool Window::PollEvents(const std::function<void(const SDL_Event&)>& fn) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED)
          Display::SetScreenSize(width(), height());
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
        break;
      case SDL_KEYDOWN:
        // Key repeats are ignored, or holding F11 would flip the mode over and over.
        if (e.key.keysym.sym == SDLK_F11 && !e.key.repeat) SetFullscreen(!fullscreen_);
        break;
      default:
        break;
    }
    if (fn) fn(e);
  }
  return !quit_;
}

void Window::Swap() {
  if (window_) SDL_GL_SwapWindow(W(window_));
}

void Window::SetFullscreen(bool on) {
  if (!window_) return;
  // The flag changes only if SDL accepts the switch, so a refused request leaves the next F11
  // toggling from the real state.
  if (SDL_SetWindowFullscreen(W(window_), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0) fullscreen_ = on;
  Display::SetScreenSize(width(), height());
}

void Window::SetTitle(const std::string& title) {
  if (window_) SDL_SetWindowTitle(W(window_), title.c_str());
}

void Window::SetVsync(bool on) {
  if (!context_) return;
  // Adaptive vsync first, then plain; either may be refused (offscreen).
  if (on) {
    // -1 asks for adaptive vsync, where a late frame swaps at once instead of waiting for the next
    // refresh.
    if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
  } else {
    SDL_GL_SetSwapInterval(0);
  }
}

// Gives 0 when no window is open.
int Window::width() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(W(window_), &w, &h);
  return w;
}

int Window::height() const {
  int w = 0, h = 0;
  if (window_) SDL_GL_GetDrawableSize(W(window_), &w, &h);
  return h;
}

}  // namespace bw
