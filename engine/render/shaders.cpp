#include "engine/render/shaders.h"

namespace bw::shaders {
namespace {

std::string Prelude(bool gles, Program p, bool fragment) {
  std::string s = gles ? "#version 300 es\n" : "#version 330 core\n";
  if (gles) {
    s += "precision highp float;\nprecision highp int;\n";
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
    case Program::Additive: s += "#define MODE 0\n#define BLENDED 1\n#define ADDITIVE 1\n"; break;
    case Program::Outline: s += "#define MODE 3\n#define OUTLINE 1\n"; break;
    case Program::Depth: s += "#define MODE 4\n"; break;
    case Program::Sky: break;
    case Program::kCount: break;
  }
  return s;
}

const char* kMeshVertex = R"(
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

out vec3 v_world;
out vec3 v_normal;
out vec2 v_uv;
out vec4 v_color;
out vec4 v_shadowPos;

void main() {
  vec4 world = u_model * vec4(a_position, 1.0);
  vec3 n = mat3(u_normalMatrix) * a_normal;
  float len = length(n);
  n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
#ifdef OUTLINE
  // Constant-ish screen width: grows slowly with distance.
  float dist = length(u_camPos - world.xyz);
  world.xyz += n * u_outline * (1.0 + dist * 0.15);
#endif
  v_world = world.xyz;
  v_normal = n;
  v_uv = a_uv * u_texST.xy + u_texST.zw;
  v_color = a_color;
  v_shadowPos = u_lightViewProj * vec4(world.xyz + n * u_shadowNormalBias, 1.0);
#if MODE == 4
  gl_Position = u_lightViewProj * world;
#else
  gl_Position = u_viewProj * world;
#endif
}
)";

const char* kMeshFragment = R"(
in vec3 v_world;
in vec3 v_normal;
in vec2 v_uv;
in vec4 v_color;
in vec4 v_shadowPos;

uniform vec4 u_color;
uniform vec3 u_emission;
uniform vec3 u_hColor;
uniform vec3 u_sColor;
uniform float u_cutoff;
uniform sampler2D u_mainTex;
uniform sampler2DShadow u_shadowMap;
uniform int u_shadowOn;
uniform float u_shadowStrength;
uniform vec3 u_sunDir;
uniform vec3 u_sunColor;
uniform vec3 u_ambSky;
uniform vec3 u_ambGround;
uniform vec3 u_fogColor;
uniform vec2 u_fog;
uniform vec3 u_camPos;
uniform int u_flipBackNormals;

out vec4 fragColor;

float ShadowTerm() {
  if (u_shadowOn == 0) return 1.0;
  vec3 p = v_shadowPos.xyz / v_shadowPos.w * 0.5 + 0.5;
  if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
  float lit = texture(u_shadowMap, p);
  return mix(1.0, lit, u_shadowStrength);
}

vec3 Fog(vec3 c) {
  if (u_fog.y <= u_fog.x) return c;
  float d = length(v_world - u_camPos);
  float f = clamp((d - u_fog.x) / (u_fog.y - u_fog.x), 0.0, 1.0);
  return mix(c, u_fogColor, f * (2.0 - f));
}

void main() {
#if MODE == 4
  fragColor = vec4(1.0);
#elif MODE == 3
  fragColor = vec4(u_color.rgb, 1.0);
#else
#ifdef NO_TEXTURE
  vec4 albedo = u_color * v_color;
#else
  vec4 albedo = texture(u_mainTex, v_uv) * u_color * v_color;
#endif
#ifdef ALPHATEST
  if (albedo.a < u_cutoff) discard;
#endif
#if MODE == 0
  vec3 c = albedo.rgb;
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

const char* kSkyVertex = R"(
out vec2 v_ndc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  v_ndc = p;
  gl_Position = vec4(p, 1.0, 1.0);
}
)";

const char* kSkyFragment = R"(
in vec2 v_ndc;
uniform mat4 u_invViewProj;
uniform vec3 u_camPos;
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
  vec4 far = u_invViewProj * vec4(v_ndc, 1.0, 1.0);
  vec3 dir = normalize(far.xyz / far.w - u_camPos);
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
  float glow = pow(s, 24.0) * 0.35 + pow(s, 4.0) * 0.08;
  c += u_sunColor * (disc * 0.9 + glow);
  c *= u_tint.rgb * u_exposure;
  fragColor = vec4(c, 1.0);
}
)";

}  // namespace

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

std::string VertexSource(Program p, bool gles) {
  return Prelude(gles, p, false) + (p == Program::Sky ? kSkyVertex : kMeshVertex);
}

std::string FragmentSource(Program p, bool gles) {
  return Prelude(gles, p, true) + (p == Program::Sky ? kSkyFragment : kMeshFragment);
}

}  // namespace bw::shaders
