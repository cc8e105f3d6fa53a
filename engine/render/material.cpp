/*
 * Provides the textures, shaders and materials that drawing refers to by name, both built in and
 * loaded from files. The built-in textures are computed from formulas, the shaders are fixed
 * tables of default values, and the materials combine the two; each set is made on first use. A
 * material stores its own values and falls back to its shader's defaults for colours and floats.
 * Its setters raise a version number, so a reader can notice a change. LoadFile builds materials
 * from JSON and registers them once the whole file has been accepted.
 */
#include "engine/render/material.h"

#include <fstream>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

#include <stb_image.h>

#include "engine/core/log.h"
#include "engine/render/named_library.h"

namespace bw {
namespace {

// Stays null until SetGpuDeleter is called, so textures can be made and destroyed without any
// renderer.
void (*g_texDeleter)(Texture::GpuState&) = nullptr;
uint64_t g_nextMaterialId = 1;

// The added 0.5 rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128. Values outside 0..1 are
// clamped first, so colour formulas may overshoot.
uint8_t ToByte(float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Eases from 0 at e0 to 1 at e1, with no slope at either end; e0 must be below e1. Smooth(0.3,
// 1.0, 0.65) has t = 0.5 and gives 0.5. The patterns below use 1 - Smooth to fade out.
float Smooth(float e0, float e1, float x) {
  float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A texture filled by a function of (u, v) in 0..1 giving a colour.
template <class F>
std::shared_ptr<Texture> Procedural(const char* name, int size, F f) {
  auto t = std::make_shared<Texture>(size, size);
  t->name = name;
  // Samples at pixel centres, so for size 64 u runs from 0.0078 to 0.9922 and the pattern stays
  // symmetrical about the middle.
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      t->SetPixel(x, y, f((static_cast<float>(x) + 0.5f) / static_cast<float>(size),
                          (static_cast<float>(y) + 0.5f) / static_cast<float>(size)));
  return t;
}

// Cheap deterministic hash noise for procedural art.
float Hash(float x, float y) {
  // The large factor makes nearby inputs give unrelated fractions, while the same input gives the
  // same result.
  float h = std::sin(x * 127.1f + y * 311.7f) * 43758.5453f;
  return h - std::floor(h);
}

// Fills the library when it is first asked for. Registration comes through here too, so the
// built-ins exist before an added texture, which then replaces a built-in of the same name. The
// transparent comparator lets a string_view be looked up without making a string.
std::map<std::string, std::shared_ptr<Texture>, std::less<>>& Textures() {
  static std::map<std::string, std::shared_ptr<Texture>, std::less<>> lib;
  if (lib.empty()) {
    lib["Texture/White"] = Texture::White();
    lib["Texture/Checker"] = Procedural("Checker", 64, [](float u, float v) {
      // Eight cells each way. At u = 0.13, v = 0.02 the cell numbers are 1 and 0, their sum is odd
      // and the cell is the darker one.
      bool odd = (static_cast<int>(u * 8) + static_cast<int>(v * 8)) & 1;
      float g = odd ? 0.85f : 1.0f;
      return Color{g, g, g, 1};
    });
    lib["Texture/SoftDot"] = Procedural("SoftDot", 32, [](float u, float v) {
      // Distance from the centre, scaled to 1 at the middle of each edge and about 1.41 in the
      // corners. The fade ends at 1, so the corners are fully clear.
      float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
      return Color{1, 1, 1, 1 - Smooth(0.3f, 1.0f, d)};
    });
    lib["Texture/Streak"] = Procedural("Streak", 32, [](float u, float v) {
      // The product of two fades: narrow along u, gone 0.35 from the centre, and long along v,
      // full up to 0.3 and gone at the edge.
      float a = (1 - Smooth(0.05f, 0.35f, std::fabs(u - 0.5f))) * (1 - Smooth(0.3f, 0.5f, std::fabs(v - 0.5f)));
      return Color{1, 1, 1, a};
    });
    lib["Texture/Flake"] = Procedural("Flake", 32, [](float u, float v) {
      // Solid out to 0.55 and clear from 0.9, which gives a firmer edge than the soft dot.
      float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
      return Color{1, 1, 1, 1 - Smooth(0.55f, 0.9f, d)};
    });
    lib["Texture/Petal"] = Procedural("Petal", 32, [](float u, float v) {
      // A rounded petal with a notch at the top and a pink centre line.
      float x = (u - 0.5f) * 2, y = (v - 0.5f) * 2;
      // An ellipse centred at y = -0.1 whose outline is where shape equals 1. Its half axes are
      // about 0.67 and 0.89, so it fits inside the picture.
      float shape = x * x / 0.45f + (y + 0.1f) * (y + 0.1f) / 0.8f;
      float notch = (y > 0.6f && std::fabs(x) < 0.12f) ? 1.0f : 0.0f;
      float a = (1 - Smooth(0.8f, 1.0f, shape)) * (1 - notch);
      // Green and blue dip to about 0.92 and 0.94 on the centre line while red stays 1, which
      // makes the pink. Blue can reach 1.02 and is clamped when stored.
      float c = 0.92f + 0.08f * std::fabs(x);
      return Color{1, c, c + 0.02f, a};
    });
    lib["Texture/BulletHole"] = Procedural("BulletHole", 64, [](float u, float v) {
      float d = std::hypot(u - 0.5f, v - 0.5f) * 2;
      float ang = std::atan2(v - 0.5f, u - 0.5f);
      // The sine of five times the angle peaks ten times a turn in absolute value, and the 24th
      // power thins those peaks to narrow spokes that fade outwards.
      float cracks = std::pow(std::fabs(std::sin(ang * 5.0f + 1.3f)), 24.0f) * (1 - Smooth(0.3f, 0.9f, d));
      float core = 1 - Smooth(0.18f, 0.26f, d);
      float ring = (1 - Smooth(0.25f, 0.55f, d)) * 0.55f;
      // The strongest layer wins; adding them would thicken the parts where they overlap.
      float a = std::max({core, ring, cracks * 0.8f});
      float g = 0.08f + 0.25f * (1 - core);
      return Color{g, g, g, a};
    });
    lib["Texture/BloodSplat"] = Procedural("BloodSplat", 64, [](float u, float v) {
      float x = u - 0.5f, y = v - 0.5f;
      float d = std::hypot(x, y) * 2;
      float ang = std::atan2(y, x);
      // The blob's radius varies with the angle between 0.27 and 0.83. The factors 7 and 13 are
      // whole numbers, so the outline meets itself where atan2 jumps from pi to -pi.
      float lobes = 0.55f + 0.18f * std::sin(ang * 7 + 0.5f) + 0.1f * std::sin(ang * 13 + 2.0f);
      float drops = 0;
      for (int i = 0; i < 6; ++i) {
        float a = static_cast<float>(i) * 1.13f + 0.4f;
        // Drops sit 0.33 to 0.43 from the centre and reach 0.05 further, which stays within the
        // 0.5 to the edge, so none is cut off.
        float r = 0.33f + 0.1f * Hash(static_cast<float>(i), 3.0f);
        float dd = std::hypot(x - std::cos(a) * r, y - std::sin(a) * r);
        drops = std::max(drops, 1 - Smooth(0.02f, 0.05f, dd));
      }
      float a = std::max(1 - Smooth(lobes - 0.08f, lobes, d), drops);
      float shade = 0.75f + 0.25f * (1 - d);
      return Color{0.45f * shade, 0.02f, 0.03f, a * 0.95f};
    });
    lib["Texture/Flash"] = Procedural("Flash", 32, [](float u, float v) {
      float x = u - 0.5f, y = v - 0.5f;
      float d = std::hypot(x, y) * 2;
      float ang = std::atan2(y, x);
      // Six points a turn: the radius is 0.35 between them and 0.8 at their tips. The fade starts
      // at half that radius.
      float star = 0.35f + 0.45f * std::pow(std::fabs(std::cos(ang * 3)), 6.0f);
      float a = 1 - Smooth(star * 0.5f, star, d);
      return Color{1, 0.9f + 0.1f * (1 - d), 0.6f + 0.4f * (1 - d), a};
    });
    // Replaces the short names given above with the library keys, so "Checker" becomes
    // "Texture/Checker".
    for (auto& [k, v] : lib) v->name = k;
  }
  return lib;
}

// A default is also a declaration: Declares looks for these keys, and the getters fall back to
// them. A property left out here reads as white or 0 unless the material sets it.
Shader MakeShader(const char* name, ShaderKind kind) {
  Shader s;
  s.name = name;
  s.kind = kind;
  s.colorDefaults["_Color"] = {1, 1, 1, 1};
  s.textureSlots.push_back("_MainTex");
  switch (kind) {
    case ShaderKind::Lit:
    case ShaderKind::Cutout:
    case ShaderKind::Transparent:
      // Black has to be stated, because GetColor answers white for a colour that has no default.
      s.colorDefaults["_EmissionColor"] = {0, 0, 0, 1};
      if (kind == ShaderKind::Cutout) s.floatDefaults["_Cutoff"] = 0.5f;
      break;
    case ShaderKind::ToonBody:
      s.colorDefaults["_HColor"] = {0.92f, 0.92f, 0.92f, 1};
      s.colorDefaults["_SColor"] = {0.62f, 0.58f, 0.66f, 1};
      s.colorDefaults["_OutlineColor"] = {0, 0, 0, 1};
      s.colorDefaults["_EmissionColor"] = {0, 0, 0, 1};
      s.floatDefaults["_Outline"] = 0.3f;
      s.floatDefaults["_Cutoff"] = 0.5f;
      break;
    case ShaderKind::ToonFace:
      s.colorDefaults["_HColor"] = {0.92f, 0.92f, 0.92f, 1};
      s.colorDefaults["_SColor"] = {0.70f, 0.66f, 0.72f, 1};
      s.colorDefaults["_EmissionColor"] = {0, 0, 0, 1};
      s.floatDefaults["_Culloff"] = 0.0f;
      s.floatDefaults["_Cutoff"] = 0.5f;
      break;
    case ShaderKind::Unlit:
    case ShaderKind::Additive:
      break;
    case ShaderKind::Sky:
      s.colorDefaults["_SkyColor"] = {0.36f, 0.62f, 0.93f, 1};
      s.colorDefaults["_HorizonColor"] = {0.86f, 0.91f, 0.96f, 1};
      s.colorDefaults["_GroundColor"] = {0.62f, 0.64f, 0.60f, 1};
      s.colorDefaults["_Tint"] = {1, 1, 1, 1};
      s.floatDefaults["_Exposure"] = 1.0f;
      s.floatDefaults["_SunSize"] = 0.04f;
      // The sky declares no texture slot, so the one added for every kind is taken out again.
      s.textureSlots.clear();
      break;
  }
  return s;
}

// Lit must stay first, since Shader::Lit() takes element 0. The vector is constant after it is
// made, so pointers to its elements stay valid for the materials that hold them.
const std::vector<Shader>& Shaders() {
  static const std::vector<Shader> v = {
      MakeShader("Brindlewood/Lit", ShaderKind::Lit),
      MakeShader("Brindlewood/Cutout", ShaderKind::Cutout),
      MakeShader("Brindlewood/Toon Outline", ShaderKind::ToonBody),
      MakeShader("Brindlewood/Toon Face", ShaderKind::ToonFace),
      MakeShader("Brindlewood/Unlit", ShaderKind::Unlit),
      MakeShader("Brindlewood/Transparent", ShaderKind::Transparent),
      MakeShader("Brindlewood/Additive", ShaderKind::Additive),
      MakeShader("Brindlewood/Sky", ShaderKind::Sky),
  };
  return v;
}

NamedLibrary<Material>& Materials() {
  // Nothing in this initialiser may call back into Materials(), because the static is still being
  // made. MaterialLibrary::Create is usable here as it does not touch the library, unlike Register
  // or Find.
  static NamedLibrary<Material> lib = [] {
    NamedLibrary<Material> l;
    l.Register("Material/Default", MaterialLibrary::Create({0.8f, 0.8f, 0.8f, 1}));
    auto sky = std::make_shared<Material>(Shader::Find("Brindlewood/Sky"));
    l.Register("Material/Sky", sky);
    auto rain = std::make_shared<Material>(Shader::Find("Brindlewood/Sky"));
    rain->SetColor("_SkyColor", {0.42f, 0.46f, 0.52f, 1});
    rain->SetColor("_HorizonColor", {0.66f, 0.68f, 0.71f, 1});
    l.Register("Material/RainSky", rain);
    auto snow = std::make_shared<Material>(Shader::Find("Brindlewood/Sky"));
    snow->SetColor("_SkyColor", {0.62f, 0.67f, 0.74f, 1});
    snow->SetColor("_HorizonColor", {0.88f, 0.89f, 0.92f, 1});
    l.Register("Material/SnowSky", snow);
    auto particle = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"));
    particle->SetMainTexture(TextureLibrary::Find("Texture/SoftDot"));
    l.Register("Material/Particle", particle);
    auto beam = std::make_shared<Material>(Shader::Find("Brindlewood/Additive"));
    beam->SetColor({1.0f, 0.25f, 0.2f, 1});
    beam->SetMainTexture(TextureLibrary::Find("Texture/Streak"));
    l.Register("Material/Beam", beam);
    auto hole = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"));
    hole->SetMainTexture(TextureLibrary::Find("Texture/BulletHole"));
    l.Register("Material/BulletHole", hole);
    auto blood = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"));
    blood->SetMainTexture(TextureLibrary::Find("Texture/BloodSplat"));
    l.Register("Material/BloodDecal", blood);
    // The name is the key after its first slash: "Material/RainSky" gives "RainSky".
    for (auto& [k, v] : l.items()) v->name = k.substr(k.find('/') + 1);
    return l;
  }();
  return lib;
}

}  // namespace

// --- Texture -----------------------------------------------------------------

Texture::Texture(int width, int height)
    : width_(std::max(1, width)), height_(std::max(1, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 255) {}

Texture::~Texture() {
  // An id of 0 means that nothing was uploaded, so there is nothing to free.
  if (g_texDeleter && gpu.id) g_texDeleter(gpu);
}

void Texture::SetGpuDeleter(void (*fn)(GpuState&)) { g_texDeleter = fn; }

void Texture::SetPixel(int x, int y, const Color& c) {
  // Writes outside the picture are ignored, whereas GetPixel reads the nearest edge pixel.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  // Four bytes a pixel, row after row: in a picture 64 wide, (3, 2) starts at byte (2 * 64 + 3) *
  // 4 = 524.
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  p[0] = ToByte(c.r);
  p[1] = ToByte(c.g);
  p[2] = ToByte(c.b);
  p[3] = ToByte(c.a);
}

Color Texture::GetPixel(int x, int y) const {
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

std::shared_ptr<Texture> Texture::Load(const std::string& path) {
  int w = 0, h = 0, n = 0;
  // Puts the bottom row first, as GL expects. The setting belongs to stb_image as a whole and
  // stays on after this call.
  stbi_set_flip_vertically_on_load(1);
  // The 4 asks for RGBA whatever the file holds, which matches the size of the texture's buffer; n
  // receives the file's own channel count.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (!data) {
    Log::Warning("cannot read the picture " + path);
    return nullptr;
  }
  auto t = std::make_shared<Texture>(w, h);
  std::copy(data, data + static_cast<size_t>(w) * static_cast<size_t>(h) * 4, t->pixels().begin());
  stbi_image_free(data);
  t->name = path;
  return t;
}

std::shared_ptr<Texture> Texture::White() {
  // One shared picture for all callers, so changing its pixels would change it for each of them.
  // The constructor already fills the buffer with 255.
  static std::shared_ptr<Texture> white = [] {
    auto t = std::make_shared<Texture>(2, 2);
    t->name = "Texture/White";
    return t;
  }();
  return white;
}

void TextureLibrary::Register(std::string name, std::shared_ptr<Texture> tex) {
  // The name is copied before the next line moves it away. A null texture is stored as well, and
  // Find then answers as for an unknown name.
  if (tex && tex->name.empty()) tex->name = name;
  Textures()[std::move(name)] = std::move(tex);
}

std::shared_ptr<Texture> TextureLibrary::Find(std::string_view name) {
  auto& lib = Textures();
  auto it = lib.find(name);
  return it == lib.end() ? nullptr : it->second;
}

// --- Shader ------------------------------------------------------------------

const Shader* Shader::Find(std::string_view fullName) {
  for (const Shader& s : Shaders())
    if (s.name == fullName) return &s;
  return nullptr;
}

const Shader* Shader::Lit() { return &Shaders()[0]; }

bool Shader::Declares(std::string_view p) const {
  return colorDefaults.count(p) || floatDefaults.count(p) ||
         std::find(textureSlots.begin(), textureSlots.end(), p) != textureSlots.end();
}

// --- Material ----------------------------------------------------------------

Material::Material(const Shader* shader, std::string n)
    : name(std::move(n)), shader_(shader ? shader : Shader::Lit()), id_(g_nextMaterialId++) {}

// The copy shares its textures with the source but gets an id of its own, so the two can be told
// apart. The version is not copied.
Material::Material(const Material& o)
    : name(o.name), renderQueue(o.renderQueue), shader_(o.shader_), colors_(o.colors_), floats_(o.floats_),
      textures_(o.textures_), textureScales_(o.textureScales_), id_(g_nextMaterialId++) {}

void Material::SetShader(const Shader* s) {
  // Null and the current shader are ignored. Values already set stay when the shader changes, even
  // those the new one does not declare.
  if (!s || s == shader_) return;
  shader_ = s;
  ++version_;
}

void Material::SetColor(std::string_view prop, const Color& c) {
  // Looks up first, so a string is made only for a new property. The version rises even when the
  // same value is set again.
  auto it = colors_.find(prop);
  if (it == colors_.end())
    colors_.emplace(std::string(prop), c);
  else
    it->second = c;
  ++version_;
}

Color Material::GetColor(std::string_view prop) const {
  // The material's own value wins, then the shader's default, then white.
  if (auto it = colors_.find(prop); it != colors_.end()) return it->second;
  if (auto it = shader_->colorDefaults.find(prop); it != shader_->colorDefaults.end()) return it->second;
  return {1, 1, 1, 1};
}

void Material::SetFloat(std::string_view prop, float v) {
  auto it = floats_.find(prop);
  if (it == floats_.end())
    floats_.emplace(std::string(prop), v);
  else
    it->second = v;
  ++version_;
}

float Material::GetFloat(std::string_view prop) const {
  if (auto it = floats_.find(prop); it != floats_.end()) return it->second;
  if (auto it = shader_->floatDefaults.find(prop); it != shader_->floatDefaults.end()) return it->second;
  return 0.0f;
}

void Material::SetTexture(std::string_view prop, std::shared_ptr<Texture> t) {
  auto it = textures_.find(prop);
  if (it == textures_.end())
    textures_.emplace(std::string(prop), std::move(t));
  else
    it->second = std::move(t);
  ++version_;
}

std::shared_ptr<Texture> Material::GetTexture(std::string_view prop) const {
  auto it = textures_.find(prop);
  return it == textures_.end() ? nullptr : it->second;
}

void Material::SetTextureScale(std::string_view prop, const Vec2& s) {
  auto it = textureScales_.find(prop);
  if (it == textureScales_.end())
    textureScales_.emplace(std::string(prop), s);
  else
    it->second = s;
  ++version_;
}

Vec2 Material::GetTextureScale(std::string_view prop) const {
  auto it = textureScales_.find(prop);
  return it == textureScales_.end() ? Vec2(1.0f) : it->second;
}

bool Material::HasProperty(std::string_view p) const {
  return shader_->Declares(p) || colors_.count(p) || floats_.count(p) || textures_.count(p);
}

int Material::effectiveRenderQueue() const {
  // A queue of 0 or more set on the material wins; a negative one leaves the choice to the shader
  // kind, from sky through opaque and cutout to blended.
  if (renderQueue >= 0) return renderQueue;
  switch (shader_->kind) {
    case ShaderKind::Cutout:
    case ShaderKind::ToonFace:
      return 2450;
    case ShaderKind::Transparent:
    case ShaderKind::Additive:
      return 3000;
    case ShaderKind::Sky:
      return 1000;
    default:
      return 2000;
  }
}

void MaterialLibrary::Register(std::string path, std::shared_ptr<Material> m) {
  // Without a slash, find gives npos, and npos + 1 wraps to 0, so the whole path becomes the name.
  if (m && m->name.empty()) m->name = path.substr(path.find('/') + 1);
  Materials().Register(std::move(path), std::move(m));
}

std::string MaterialLibrary::PathOf(const Material* m) { return Materials().NameOf(m); }
std::shared_ptr<Material> MaterialLibrary::Find(std::string_view path) { return Materials().Find(path); }
std::vector<std::string> MaterialLibrary::Names() { return Materials().Names(); }

std::shared_ptr<Material> MaterialLibrary::Create(const Color& c, std::string_view shaderName) {
  // An unknown shader name gives a Lit material instead of null. The result is not registered.
  const Shader* s = Shader::Find(shaderName);
  auto m = std::make_shared<Material>(s ? s : Shader::Lit());
  m->SetColor(c);
  return m;
}

namespace {
bool ReadColor(const nlohmann::json& j, Color& c) {
  if (!j.is_object()) return false;
  // A channel that is present must be a number, or value() below would throw. Missing ones become
  // 1, so {"r": 0.5} reads as (0.5, 1, 1, 1).
  for (const char* k : {"r", "g", "b", "a"})
    if (j.contains(k) && !j[k].is_number()) return false;
  c = {j.value("r", 1.0f), j.value("g", 1.0f), j.value("b", 1.0f), j.value("a", 1.0f)};
  return true;
}
}  // namespace

int MaterialLibrary::LoadFile(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& msg) {
    if (error) *error = path + ": " + msg;
    return 0;
  };
  std::ifstream f(path, std::ios::binary);
  if (!f) return fail("cannot read the file");
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(f);
  } catch (const nlohmann::json::exception& e) {
    return fail(std::string("not valid JSON: ") + e.what());
  }
  if (!doc.is_object() || !doc.contains("materials") || !doc["materials"].is_array())
    return fail("needs a \"materials\" array");
  // Finished materials wait here, so an error reported in a later entry leaves the library
  // unchanged.
  std::vector<std::pair<std::string, std::shared_ptr<Material>>> made;
  for (size_t i = 0; i < doc["materials"].size(); ++i) {
    // This reference is const, and reading a missing key through it is not allowed, so each read
    // with brackets below follows a contains() test.
    const auto& m = doc["materials"][i];
    std::string where = "material " + std::to_string(i);
    if (!m.is_object() || !m.contains("name") || !m["name"].is_string()) return fail(where + ": needs a \"name\"");
    std::string name = m["name"].get<std::string>();
    where = "material \"" + name + "\"";
    std::string shaderName = m.value("shader", std::string("Brindlewood/Lit"));
    const Shader* shader = Shader::Find(shaderName);
    if (!shader) return fail(where + ", field \"shader\": unknown shader \"" + shaderName + "\"");
    auto mat = std::make_shared<Material>(shader, name);
    if (m.contains("color")) {
      Color c;
      if (!ReadColor(m["color"], c)) return fail(where + ", field \"color\": expected {\"r\",\"g\",\"b\",\"a\"}");
      mat->SetColor(c);
    }
    if (m.contains("colors")) {
      if (!m["colors"].is_object()) return fail(where + ", field \"colors\": expected an object");
      // Property names are not checked against the shader; an undeclared one is stored, and
      // HasProperty then reports it.
      for (auto it = m["colors"].begin(); it != m["colors"].end(); ++it) {
        Color c;
        if (!ReadColor(it.value(), c)) return fail(where + ", colour \"" + it.key() + "\": expected {\"r\",\"g\",\"b\",\"a\"}");
        mat->SetColor(it.key(), c);
      }
    }
    if (m.contains("floats")) {
      if (!m["floats"].is_object()) return fail(where + ", field \"floats\": expected an object");
      for (auto it = m["floats"].begin(); it != m["floats"].end(); ++it) {
        if (!it.value().is_number()) return fail(where + ", float \"" + it.key() + "\": expected a number");
        mat->SetFloat(it.key(), it.value().get<float>());
      }
    }
    if (m.contains("textures")) {
      // A built-in ("Texture/SoftDot") or a picture file, relative to this file's folder.
      if (!m["textures"].is_object()) return fail(where + ", field \"textures\": expected an object");
      for (auto it = m["textures"].begin(); it != m["textures"].end(); ++it) {
        if (!it.value().is_string()) return fail(where + ", texture \"" + it.key() + "\": expected a name or a file");
        const std::string ref = it.value().get<std::string>();
        std::shared_ptr<Texture> tex = TextureLibrary::Find(ref);
        // A name beginning with "Texture/" is not tried as a file, so a misspelt built-in is
        // reported as not found.
        if (!tex && ref.rfind("Texture/", 0) != 0) {
          const size_t slash = path.find_last_of('/');
          // For "data/mats/a.json" the reference "wood.png" becomes "data/mats/wood.png". The
          // picture is not added to the texture library, so each mention of it loads it again.
          tex = Texture::Load((slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + ref);
        }
        if (!tex) return fail(where + ", texture \"" + it.key() + "\": cannot find \"" + ref + "\"");
        mat->SetTexture(it.key(), tex);
      }
    }
    if (m.contains("renderQueue")) {
      if (!m["renderQueue"].is_number_integer()) return fail(where + ", field \"renderQueue\": expected an integer");
      mat->renderQueue = m["renderQueue"].get<int>();
    }
    made.emplace_back(std::move(name), std::move(mat));
  }
  // Reached once every entry has passed. An empty array also returns 0, but leaves the error text
  // untouched.
  for (auto& [n, m] : made) Register(n, m);
  return static_cast<int>(made.size());
}

}  // namespace bw
