// Textures, shaders (by identity) and materials with named properties. Plain data,
// usable headless; the renderer makes GPU objects when it first draws them.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace bw {

class Texture {
 public:
  Texture(int width, int height);  // RGBA8, all white
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;
  ~Texture();

  std::string name;
  int width() const { return width_; }
  int height() const { return height_; }
  std::vector<uint8_t>& pixels() { return pixels_; }  // rows from the bottom, 4 bytes a pixel
  const std::vector<uint8_t>& pixels() const { return pixels_; }
  void SetPixel(int x, int y, const Color& c);
  Color GetPixel(int x, int y) const;
  bool bilinear = true;
  bool repeat = true;
  void MarkChanged() { ++version_; }
  uint32_t version() const { return version_; }

  // From a PNG/JPEG/TGA file; null (and logged) when it cannot be read.
  static std::shared_ptr<Texture> Load(const std::string& path);
  static std::shared_ptr<Texture> White();

  struct GpuState {
    uint32_t id = 0;
    uint32_t uploadedVersion = 0;
    uint64_t context = 0;
  };
  mutable GpuState gpu;
  static void SetGpuDeleter(void (*fn)(GpuState&));

 private:
  int width_, height_;
  std::vector<uint8_t> pixels_;
  uint32_t version_ = 1;
};

// Named textures ("Texture/BulletHole"). Built-ins: "Texture/White", "Texture/Checker",
// "Texture/SoftDot", "Texture/Streak", "Texture/Petal", "Texture/Flake", "Texture/BulletHole",
// "Texture/BloodSplat", "Texture/Flash".
class TextureLibrary {
 public:
  static void Register(std::string name, std::shared_ptr<Texture> tex);
  static std::shared_ptr<Texture> Find(std::string_view name);
};

// How a shader draws. The renderer has one GPU program per kind.
enum class ShaderKind {
  Lit,          // standard diffuse with sun, ambient and shadows
  Cutout,       // lit, with alpha test against "_Cutoff"
  ToonBody,     // banded toon shading with an outline pass ("_Outline", "_OutlineColor")
  ToonFace,     // banded toon shading, no outline
  Unlit,        // colour times texture, no light
  Transparent,  // lit, alpha blended, drawn after opaque things back to front
  Additive,     // unlit, added to the colour behind (particles, beams, flashes)
  Sky,          // vertical gradient behind everything
};

// A shader identity: a full name the game compares, the kind of program and the
// properties it declares with their defaults.
struct Shader {
  std::string name;
  ShaderKind kind = ShaderKind::Lit;
  std::map<std::string, Color, std::less<>> colorDefaults;
  std::map<std::string, float, std::less<>> floatDefaults;
  std::vector<std::string> textureSlots;

  // Built-ins: "Brindlewood/Lit", "Brindlewood/Cutout", "Brindlewood/Toon Outline",
  // "Brindlewood/Toon Face", "Brindlewood/Unlit", "Brindlewood/Transparent",
  // "Brindlewood/Additive", "Brindlewood/Sky". Null when unknown.
  static const Shader* Find(std::string_view fullName);
  static const Shader* Lit();
  bool Declares(std::string_view property) const;
};

class Material {
 public:
  explicit Material(const Shader* shader = nullptr, std::string name = "");
  // A copy with the same shader and properties (an instance material).
  Material(const Material& o);
  Material& operator=(const Material&) = delete;

  std::string name;
  const Shader* shader() const { return shader_; }
  // Changing the shader keeps every property that was set.
  void SetShader(const Shader* s);

  // Properties by name. Unset ones read the shader's default (colours white, floats 0).
  void SetColor(std::string_view prop, const Color& c);
  Color GetColor(std::string_view prop) const;
  void SetFloat(std::string_view prop, float v);
  float GetFloat(std::string_view prop) const;
  void SetTexture(std::string_view prop, std::shared_ptr<Texture> t);
  std::shared_ptr<Texture> GetTexture(std::string_view prop) const;
  void SetTextureScale(std::string_view prop, const Vec2& s);
  Vec2 GetTextureScale(std::string_view prop) const;
  // The shader declares the property or it was set on this material.
  bool HasProperty(std::string_view prop) const;
  // "_Color" and "_MainTex".
  Color color() const { return GetColor("_Color"); }
  void SetColor(const Color& c) { SetColor("_Color", c); }
  std::shared_ptr<Texture> mainTexture() const { return GetTexture("_MainTex"); }
  void SetMainTexture(std::shared_ptr<Texture> t) { SetTexture("_MainTex", std::move(t)); }
  // Draw order among transparent things; opaque ones are sorted to batch.
  int renderQueue = -1;  // -1: from the shader (2000 opaque, 2450 cutout, 3000 transparent)
  int effectiveRenderQueue() const;

  // Bumped on every change (the renderer's batches key on it).
  uint32_t version() const { return version_; }
  // Unique number for sorting and batching.
  uint64_t id() const { return id_; }

  const std::map<std::string, Color, std::less<>>& colors() const { return colors_; }
  const std::map<std::string, float, std::less<>>& floats() const { return floats_; }

 private:
  const Shader* shader_;
  std::map<std::string, Color, std::less<>> colors_;
  std::map<std::string, float, std::less<>> floats_;
  std::map<std::string, std::shared_ptr<Texture>, std::less<>> textures_;
  std::map<std::string, Vec2, std::less<>> textureScales_;
  uint32_t version_ = 1;
  uint64_t id_;
};

// Materials the game names by resource path ("Material/ReturnBloodUniform").
class MaterialLibrary {
 public:
  static void Register(std::string path, std::shared_ptr<Material> m);
  // Null when unknown. Built-ins: "Material/Default", "Material/Sky", "Material/RainSky",
  // "Material/SnowSky", "Material/Particle", "Material/Beam", "Material/BulletHole",
  // "Material/BloodDecal".
  static std::shared_ptr<Material> Find(std::string_view path);
  static std::vector<std::string> Names();
  // The first path (in the order of Names) under which this material is registered; "" when none.
  static std::string PathOf(const Material* m);
  // A new lit material of one colour (not registered).
  static std::shared_ptr<Material> Create(const Color& c, std::string_view shaderName = "Brindlewood/Lit");
  // Registers the materials of a JSON file:
  //   {"materials": [{"name": "Material/Campus/Grass", "shader": "Brindlewood/Lit",
  //                   "color": {"r":..,"g":..,"b":..,"a":..}, "colors": {"_SkyColor": {...}},
  //                   "floats": {"_Outline": 0.02},
  //                   "textures": {"_MainTex": "Texture/SoftDot" or "../UI/Heart.png" (beside this file)},
  //                   "renderQueue": 3100}]}
  // Returns the number registered; a fault is described in `error` (file, entry, field) and loads nothing.
  static int LoadFile(const std::string& path, std::string* error = nullptr);
};

}  // namespace bw
