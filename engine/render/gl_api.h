// The OpenGL functions the renderer uses, loaded through SDL at run time (desktop
// GL 3.3 core or GL ES 3.0). Private to the render module.
#pragma once
#include <GL/glcorearb.h>

// Names each GL function once, as a pair of pointer type and name, and lets the macro passed as X
// decide what becomes of it. The lists are expanded to extern declarations below, to null pointers
// in gl_api.cpp, and to lookups in Load. A new entry is therefore declared, defined and loaded
// together. The name is also turned into the string given to the resolver, so it must be spelled
// exactly as in GL. Functions in this first list are required: Load fails at the first one it
// cannot find, and none may be called before a Load has succeeded.
#define BW_GL_FUNCTIONS(X)                                                   \
  X(PFNGLCLEARPROC, glClear)                                                 \
  X(PFNGLCLEARCOLORPROC, glClearColor)                                       \
  X(PFNGLVIEWPORTPROC, glViewport)                                           \
  X(PFNGLSCISSORPROC, glScissor)                                             \
  X(PFNGLENABLEPROC, glEnable)                                               \
  X(PFNGLDISABLEPROC, glDisable)                                             \
  X(PFNGLBLENDFUNCPROC, glBlendFunc)                                         \
  X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate)                         \
  X(PFNGLDEPTHMASKPROC, glDepthMask)                                         \
  X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                         \
  X(PFNGLCULLFACEPROC, glCullFace)                                           \
  X(PFNGLFRONTFACEPROC, glFrontFace)                                         \
  X(PFNGLPOLYGONOFFSETPROC, glPolygonOffset)                                 \
  X(PFNGLCOLORMASKPROC, glColorMask)                                         \
  X(PFNGLREADPIXELSPROC, glReadPixels)                                       \
  X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                     \
  X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                     \
  X(PFNGLGETSTRINGPROC, glGetString)                                         \
  X(PFNGLGETERRORPROC, glGetError)                                           \
  X(PFNGLFINISHPROC, glFinish)                                               \
  X(PFNGLFLUSHPROC, glFlush)                                                 \
  X(PFNGLGENTEXTURESPROC, glGenTextures)                                     \
  X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                               \
  X(PFNGLBINDTEXTUREPROC, glBindTexture)                                     \
  X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                       \
  X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                 \
  X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                 \
  X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap)                               \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                                       \
  X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                 \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                                       \
  X(PFNGLBUFFERDATAPROC, glBufferData)                                       \
  X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                 \
  X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                             \
  X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                       \
  X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                             \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)             \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                     \
  X(PFNGLCREATESHADERPROC, glCreateShader)                                   \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                                   \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                                 \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                     \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                           \
  X(PFNGLDELETESHADERPROC, glDeleteShader)                                   \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                 \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                                   \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                       \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                     \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                   \
  X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                         \
  X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                 \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                       \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                       \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                         \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                         \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                         \
  X(PFNGLUNIFORM3FPROC, glUniform3f)                                         \
  X(PFNGLUNIFORM4FPROC, glUniform4f)                                         \
  X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                           \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                             \
  X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                       \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                             \
  X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                   \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)             \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)               \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                           \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                     \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                           \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                     \
  X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
  X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                             \
  X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                   \
  X(PFNGLDRAWARRAYSPROC, glDrawArrays)                                       \
  X(PFNGLDRAWBUFFERSPROC, glDrawBuffers)                                     \
  X(PFNGLREADBUFFERPROC, glReadBuffer)

// Desktop GL only (null under GL ES): callers fall back to the functions above.
#define BW_GL_DESKTOP_FUNCTIONS(X) X(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements)

namespace bwgl {
// Turns the entry for glClear into an extern variable of type PFNGLCLEARPROC named glClear, so a
// call through it reads like an ordinary GL call. The namespace keeps these variables apart from
// global functions of the same names. The semicolon belongs in the macro, because the lists put
// nothing between their entries. This helper is undefined again after use, while the two lists
// stay defined for gl_api.cpp.
#define BW_GL_DECLARE(type, name) extern type name;
// The desktop list is declared in the same way, so code for either kind of context can name
// glMultiDrawElements. Whether it can be called is known only at run time: test the pointer for
// null first. Load does not treat it as required, so even on a desktop context it can return true
// and leave this pointer null.
BW_GL_FUNCTIONS(BW_GL_DECLARE)
BW_GL_DESKTOP_FUNCTIONS(BW_GL_DECLARE)
#undef BW_GL_DECLARE

// Load every function with the given resolver; false (and the missing name) when one is absent.
// The desktop-only ones are loaded when `desktop` (a desktop GL context), else left null.
bool Load(void* (*getProc)(const char*), const char** missing, bool desktop = true);
// Which context the loaded functions belong to (bumped on each load).
unsigned long long ContextSerial();
// True from a successful Load until MarkContextGone or the start of the next Load. A failed load
// leaves it false even if an earlier one had succeeded. The serial cannot answer this question,
// since it keeps its last number when the context goes. Code that may outlive the context can test
// this before it makes a GL call.
bool Loaded();
// Clears the flag and nothing else: the pointers keep their old addresses, the serial stays the
// same and no GL object is released. After this a null test on a function says nothing about
// whether it can be called, but Loaded() does. A new context needs another Load, which raises the
// serial; an object that stored serial 1 can then be told from those made under serial 2.
void MarkContextGone();
}  // namespace bwgl
