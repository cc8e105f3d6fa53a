// GLSL sources of the renderer's programs. One source per program; a prelude picks
// the dialect ("#version 330 core" or "#version 300 es" with precisions) and the
// variant's defines. Private to the render module.
#pragma once
#include <string>

namespace bw::shaders {

enum class Program {
  Lit,          // standard diffuse
  LitPlain,     // standard diffuse without a texture (one colour)
  ToonPlain,    // toon without a texture
  Cutout,       // diffuse with alpha test
  Toon,         // banded toon shading (bodies and faces), alpha test
  Unlit,        // colour x texture
  Transparent,  // diffuse, blended
  Additive,     // colour x texture, added
  Outline,      // toon outline: pushed-out back faces in one colour
  Depth,        // shadow map
  Sky,          // full-screen gradient sky
  kCount
};

const char* Name(Program p);
std::string VertexSource(Program p, bool gles);
std::string FragmentSource(Program p, bool gles);

}  // namespace bw::shaders
