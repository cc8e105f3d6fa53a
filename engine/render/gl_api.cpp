/*
 * Holds the GL function pointers, all null at first, and fills them from a resolver in Load, which
 * also keeps the flag and the counter that tell callers whether and for which context they are
 * valid.
 */
#include "engine/render/gl_api.h"

namespace bwgl {
#define BW_GL_DEFINE(type, name) type name = nullptr;
BW_GL_FUNCTIONS(BW_GL_DEFINE)
BW_GL_DESKTOP_FUNCTIONS(BW_GL_DEFINE)
#undef BW_GL_DEFINE

namespace {
unsigned long long g_serial = 0;
bool g_loaded = false;
}  // namespace

bool Load(void* (*getProc)(const char*), const char** missing, bool desktop) {
  // Cleared first, so a load that stops at a missing function leaves Loaded() false although some
  // pointers were already replaced.
  g_loaded = false;
#define BW_GL_LOAD(type, name)                                 \
  name = reinterpret_cast<type>(getProc(#name));               \
  if (!name) {                                                 \
    if (missing) *missing = #name;                             \
    return false;                                              \
  }
  BW_GL_FUNCTIONS(BW_GL_LOAD)
#undef BW_GL_LOAD
#define BW_GL_LOAD_DESKTOP(type, name) name = desktop ? reinterpret_cast<type>(getProc(#name)) : nullptr;
  BW_GL_DESKTOP_FUNCTIONS(BW_GL_LOAD_DESKTOP)
#undef BW_GL_LOAD_DESKTOP
  ++g_serial;
  g_loaded = true;
  return true;
}

unsigned long long ContextSerial() { return g_serial; }
bool Loaded() { return g_loaded; }
void MarkContextGone() { g_loaded = false; }
}  // namespace bwgl
