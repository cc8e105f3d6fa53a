/*
 * Assembles the GLSL text of each program from a generated prelude and a fixed body: one pair of
 * bodies serves the mesh programs and another the sky. The prelude's defines switch parts of the
 * mesh bodies on or off, so programs differ by their defines and not by separate sources.
 * VertexSource and FragmentSource take the same program and variant, and must be given matching
 * values so that one stage's outputs meet the other's inputs. CompiledVariant applies the same
 * tests as the prelude, so requests that reduce to one variant also give the same text.
 */
#include "engine/render/shaders.h"

namespace bw::shaders {
namespace {

// These are the programs that get MODE 1 or 2 in Prelude. A new lit program left out here would
// get no SHADOWS define, and its ShadowTerm would return 1 everywhere.
bool IsLit(Program p) {
  switch (p) {
    case Program::Lit:
    case Program::LitPlain:
    case Program::ToonPlain:
    case Program::Cutout:
    case Program::Toon:
    case Program::Transparent: return true;
    default: return false;
  }
}

// The sky takes no vertex attributes and no model matrix, so a world-space flag means nothing to
// it.
bool IsMesh(Program p) { return p != Program::Sky && p != Program::kCount; }

std::string Prelude(bool gles, Program p, bool fragment, unsigned variant) {
  // GLSL ES accepts the version directive only at the very start of the source, so nothing may be
  // added ahead of it.
  std::string s = gles ? "#version 300 es\n" : "#version 330 core\n";
  if (gles) {
    // ES fragment shaders have no default float precision. Using highp in both stages also keeps
    // uniforms declared in both, such as u_sunDir when lighting per vertex, at one precision,
    // which ES requires to link.
    s += "precision highp float;\nprecision highp int;\n";
    // ES gives sampler2DShadow no default precision, so the shadow sampler would not compile
    // without this.
    if (fragment) s += "precision highp sampler2D;\nprecision highp sampler2DShadow;\n";
  }
  switch (p) {
    case Program::Lit: s += "#define MODE 1\n"; break;
    case Program::LitPlain: s += "#define MODE 1\n#define NO_TEXTURE 1\n"; break;
    case Program::ToonPlain: s += "#define MODE 2\n#define NO_TEXTURE 1\n"; break;
    case Program::Cutout: s += "#define MODE 1\n#define ALPHATEST 1\n"; break;
    case Program::Toon: s += "#define MODE 2\n#define ALPHATEST 1\n"; break;
    case Program::Unlit: s += "#define MODE 0\n"; break;
    case Program::Transparent: s += "#define MODE 1\n#define BLENDED 1\n"; break;
    // The fragment body tests ADDITIVE before BLENDED, so this program writes its colour already
    // multiplied by alpha, while Transparent leaves the two separate.
    case Program::Additive: s += "#define MODE 0\n#define BLENDED 1\n#define ADDITIVE 1\n"; break;
    case Program::Outline: s += "#define MODE 3\n#define OUTLINE 1\n"; break;
    case Program::Depth: s += "#define MODE 4\n"; break;
    case Program::Sky: break;
    case Program::kCount: break;
  }
  // Flags that change nothing for a program are dropped here by the same tests as in
  // CompiledVariant; keep the two in step.
  if ((variant & kShadowed) && IsLit(p)) s += "#define SHADOWS 1\n";
  if ((variant & kWorldSpace) && IsMesh(p)) s += "#define WORLD_SPACE 1\n";
  return s;
}

// The defines at the top are repeated in kMeshFragment and must stay the same, or the stages'
// varyings no longer match. Normals of zero length become straight up, which avoids a division by
// zero. The wrapped diffuse lets light reach past the edge: ndl 0 gives d = 0.2 / 1.2 = 0.167,
// smoothed to about 0.074, and it ends at ndl -0.2. Sunlight travels apart from ambient when
// SHADOWS is set, so the shadow dims only the sun. An outline width of 0.02 at distance 10 becomes
// 0.02 * 2.5 = 0.05.
const char* kMeshVertex = R"(
// MODE 0 unlit, 1 lit, 2 toon, 3 outline, 4 shadow depth.
#if MODE == 1 || MODE == 2
#define LIT 1
#endif
#if MODE <= 2 && !defined(NO_TEXTURE)
#define TEXTURED 1
#endif
#if MODE == 1 && defined(NO_TEXTURE) && defined(WORLD_SPACE)
// Plain-coloured static batches: lit per vertex. Their faces are mostly flat (one normal
// each), where this is exact, and it saves the rasteriser the per-pixel lighting.
#define VERTEX_LIT 1
#undef LIT
#endif
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_color;

uniform mat4 u_model;
uniform mat4 u_normalMatrix;
uniform mat4 u_viewProj;
uniform mat4 u_lightViewProj;
uniform vec4 u_texST;
uniform vec3 u_camPos;
uniform float u_outline;
uniform float u_shadowNormalBias;
#ifdef VERTEX_LIT
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_ambSky;
uniform vec3 u_ambGround;
out vec3 v_ambient;  // vertex colour times the ambient light
#ifdef SHADOWS
out vec3 v_sunlit;   // vertex colour times the sun's light, before the shadow
#endif
#endif

#ifdef LIT
out vec3 v_normal;
#endif
#ifdef TEXTURED
out vec2 v_uv;
#endif
#if MODE <= 2
#ifndef VERTEX_LIT
out vec4 v_color;
#endif
out vec3 v_fogVec;
#endif
#ifdef SHADOWS
out vec3 v_shadowPos;
#endif

void main() {
#ifdef WORLD_SPACE
  // Static batches: positions and unit normals already in world space.
  vec3 world = a_position;
  vec3 n = a_normal;
#else
  vec3 world = (u_model * vec4(a_position, 1.0)).xyz;
  vec3 n = mat3(u_normalMatrix) * a_normal;
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
#endif
#ifdef OUTLINE
  // Constant-ish screen width: grows slowly with distance.
  float dist = length(u_camPos - world);
  world += n * u_outline * (1.0 + dist * 0.15);
#endif
#ifdef LIT
  v_normal = n;
#endif
#ifdef VERTEX_LIT
  // The same soft wrapped diffuse and sky/ground ambient as per pixel.
  float ndl = dot(n, -u_sunDir);
  float d = clamp((ndl + 0.2) / 1.2, 0.0, 1.0);
  d = d * d * (3.0 - 2.0 * d);
  vec3 amb = mix(u_ambGround, u_ambSky, n.y * 0.5 + 0.5);
#ifdef SHADOWS
  v_ambient = a_color.rgb * amb;
  v_sunlit = a_color.rgb * u_sunColor * d;
#else
  v_ambient = a_color.rgb * (amb + u_sunColor * d);
#endif
#endif
#ifdef TEXTURED
  v_uv = a_uv * u_texST.xy + u_texST.zw;
#endif
#if MODE <= 2
#ifndef VERTEX_LIT
  v_color = a_color;
#endif
  // The way from the eye for the fog; its length is taken per pixel, since the distance itself
  // does not interpolate across a triangle (a wide ground face would fog over in its middle).
  v_fogVec = world - u_camPos;
#endif
#ifdef SHADOWS
  // The sun's projection is orthographic: shadow-map coordinates interpolate linearly.
  vec4 s = u_lightViewProj * vec4(world + n * u_shadowNormalBias, 1.0);
  v_shadowPos = s.xyz / s.w * 0.5 + 0.5;
#endif
#if MODE == 4
  gl_Position = u_lightViewProj * vec4(world, 1.0);
#else
  gl_Position = u_viewProj * vec4(world, 1.0);
#endif
}
)";

// Points outside the shadow map count as lit; inside, a strength of 0.6 leaves 0.4 of the sun in
// full shadow. Vertex-lit batches take albedo from u_color alone, since the vertex colour is
// already in their varyings and would count twice. Toon keeps 0.55 of the sun even in shadow, and
// the band adds up to 0.25. Emission is added before the fog, so distance hides it too. With fog
// from 20 to 100, a point at 60 has f = 0.5 and is 0.5 * 1.5 = 0.75 fogged.
const char* kMeshFragment = R"(
#if MODE == 1 || MODE == 2
#define LIT 1
#endif
#if MODE <= 2 && !defined(NO_TEXTURE)
#define TEXTURED 1
#endif
#if MODE == 1 && defined(NO_TEXTURE) && defined(WORLD_SPACE)
#define VERTEX_LIT 1
#undef LIT
in vec3 v_ambient;
#ifdef SHADOWS
in vec3 v_sunlit;
#endif
#endif
#ifdef LIT
in vec3 v_normal;
#endif
#ifdef TEXTURED
in vec2 v_uv;
#endif
#if MODE <= 2
#ifndef VERTEX_LIT
in vec4 v_color;
#endif
in vec3 v_fogVec;
#endif
#ifdef SHADOWS
in vec3 v_shadowPos;
#endif

uniform vec4 u_color;
uniform vec3 u_emission;
uniform vec3 u_hColor;
uniform vec3 u_sColor;
uniform float u_cutoff;
uniform sampler2D u_mainTex;
uniform sampler2DShadow u_shadowMap;
uniform float u_shadowStrength;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_ambSky;
uniform vec3 u_ambGround;
uniform vec3 u_fogColor;
uniform vec2 u_fog;  // start, 1 / (end - start); 0 for no fog
uniform int u_flipBackNormals;

out vec4 fragColor;

float ShadowTerm() {
#ifdef SHADOWS
  vec3 p = v_shadowPos;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float lit = texture(u_shadowMap, p);
  return mix(1.0, lit, u_shadowStrength);
#else
  return 1.0;
#endif
}

#if MODE <= 2
vec3 Fog(vec3 c) {
  float f = clamp((length(v_fogVec) - u_fog.x) * u_fog.y, 0.0, 1.0);
  return mix(c, u_fogColor, f * (2.0 - f));
}
#endif

void main() {
#if MODE == 4
  fragColor = vec4(1.0);
#elif MODE == 3
  fragColor = vec4(u_color.rgb, 1.0);
#else
#ifdef TEXTURED
  vec4 albedo = texture(u_mainTex, v_uv) * u_color * v_color;
#elif defined(VERTEX_LIT)
  vec4 albedo = u_color;
#else
  vec4 albedo = u_color * v_color;
#endif
#ifdef ALPHATEST
  if (albedo.a < u_cutoff) discard;
#endif
#if MODE == 0
  vec3 c = albedo.rgb;
#elif defined(VERTEX_LIT)
#ifdef SHADOWS
  vec3 c = u_color.rgb * (v_ambient + v_sunlit * ShadowTerm());
#else
  vec3 c = u_color.rgb * v_ambient;
#endif
#else
  vec3 n = normalize(v_normal);
  if (!gl_FrontFacing && u_flipBackNormals != 0) n = -n;
  vec3 l = -u_sunDir;
  float ndl = dot(n, l);
  float sh = ShadowTerm();
  vec3 amb = mix(u_ambGround, u_ambSky, n.y * 0.5 + 0.5);
#if MODE == 1
  // Soft wrapped diffuse: gentle on low-poly faces.
  float d = clamp((ndl + 0.2) / 1.2, 0.0, 1.0);
  d = d * d * (3.0 - 2.0 * d);
  vec3 c = albedo.rgb * (amb + u_sunColor * d * sh);
#else
  // Toon: two tones from the highlight and shadow colours, one soft step.
  float band = smoothstep(0.0, 0.12, ndl) * sh;
  vec3 tone = mix(u_sColor, u_hColor, band);
  vec3 light = amb * 0.55 + u_sunColor * (0.55 + 0.25 * band);
  vec3 c = albedo.rgb * tone * light * 1.25;
#endif
#endif
  c += u_emission;
  c = Fog(c);
#ifdef ADDITIVE
  fragColor = vec4(c * albedo.a, albedo.a);
#elif defined(BLENDED)
  fragColor = vec4(c, albedo.a);
#else
  fragColor = vec4(c, 1.0);
#endif
#endif
}
)";

// Draws from gl_VertexID without a vertex buffer: ids 0, 1 and 2 give (-1,-1), (3,-1) and (-1,3),
// one triangle that covers the whole screen. Depth lands exactly on the far plane at 1.0, so a
// strict less-than test against a buffer cleared to 1.0 would reject it. v_dir stays unnormalised
// because only the raw vector interpolates linearly.
const char* kSkyVertex = R"(
uniform mat4 u_invViewProj;
uniform vec3 u_camPos;
out vec3 v_dir;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  // The view ray through this corner of the far plane; it varies linearly across the screen.
  vec4 far = u_invViewProj * vec4(p, 1.0, 1.0);
  v_dir = far.xyz / far.w - u_camPos;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

// Both branches give the horizon colour at h = 0, so no seam shows. The power makes the sky colour
// come in quickly: h = 0.1 is already about 0.28 of the way. Below the horizon the ground colour
// is full from h = -0.2. With u_sunSize 1 the disc fades in between cosines 0.95 and 0.97. Tint
// and exposure are applied last and so scale the sun as well.
const char* kSkyFragment = R"(
in vec3 v_dir;
uniform vec3 u_skyColor;
uniform vec3 u_horizonColor;
uniform vec3 u_groundColor;
uniform vec4 u_tint;
uniform float u_exposure;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform float u_sunSize;
out vec4 fragColor;
void main() {
  vec3 dir = normalize(v_dir);
  float h = dir.y;
  vec3 c;
  if (h >= 0.0) {
    float t = pow(clamp(h, 0.0, 1.0), 0.55);
    c = mix(u_horizonColor, u_skyColor, t);
  } else {
    c = mix(u_horizonColor, u_groundColor, smoothstep(0.0, 0.2, -h));
  }
  // A soft sun and its glow.
  float s = max(dot(dir, -u_sunDir), 0.0);
  float disc = smoothstep(1.0 - u_sunSize * 0.05, 1.0 - u_sunSize * 0.03, s);
  float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
  float glow = s8 * s8 * s8 * 0.35 + s4 * 0.08;  // s^24 and s^4
  c += u_sunColor * (disc * 0.9 + glow);
  c *= u_tint.rgb * u_exposure;
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace

// Returns string literals, so the caller never frees them. Without a default case, compilers that
// check switches over enums can point out a program added without a name.
const char* Name(Program p) {
  switch (p) {
    case Program::Lit: return "lit";
    case Program::LitPlain: return "lit plain";
    case Program::ToonPlain: return "toon plain";
    case Program::Cutout: return "cutout";
    case Program::Toon: return "toon";
    case Program::Unlit: return "unlit";
    case Program::Transparent: return "transparent";
    case Program::Additive: return "additive";
    case Program::Outline: return "outline";
    case Program::Depth: return "depth";
    case Program::Sky: return "sky";
    case Program::kCount: break;
  }
  return "?";
}

unsigned CompiledVariant(Program p, unsigned variant) {
  // The mask works because kVariantCount is a power of two: 4 - 1 = 3 keeps exactly the two flag
  // bits. A third flag needs the count raised to 8.
  variant &= kVariantCount - 1;
  // Depth asked for with both flags (3) comes out as 2, world space only; Sky comes out as 0
  // whatever was asked.
  if (!IsLit(p)) variant &= ~static_cast<unsigned>(kShadowed);
  if (!IsMesh(p)) variant &= ~static_cast<unsigned>(kWorldSpace);
  return variant;
}

std::string VertexSource(Program p, bool gles, unsigned variant) {
  return Prelude(gles, p, false, variant) + (p == Program::Sky ? kSkyVertex : kMeshVertex);
}

std::string FragmentSource(Program p, bool gles, unsigned variant) {
  return Prelude(gles, p, true, variant) + (p == Program::Sky ? kSkyFragment : kMeshFragment);
}

}  // namespace bw::shaders
