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

// Variants of a program, chosen per draw and built in as defines (a software
// rasteriser runs both sides of a branch on a uniform, so switches cost there).
enum Variant : unsigned {
  kShadowed = 1,    // samples the sun's shadow map (only the lit programs differ)
  kWorldSpace = 2,  // vertices already in world space (static batches): no model transform
};
constexpr unsigned kVariantCount = 4;

const char* Name(Program p);
// The variant a program compiles as: flags that make no difference to it dropped.
unsigned CompiledVariant(Program p, unsigned variant);
std::string VertexSource(Program p, bool gles, unsigned variant = 0);
std::string FragmentSource(Program p, bool gles, unsigned variant = 0);

}  // namespace bw::shaders
