/*
 * Generates the characters' meshes, materials and face textures in code and registers them by
 * name, then keeps attached clothing pieces in step while the game runs.
 * RegisterCharacterMaterials is the entry point: it makes the shared materials and then, for each
 * body type, a Body of measures from which RegisterBodyType builds the pieces in the space of the
 * bone they hang on. Clothes carry only texture coordinates into a four-colour palette, so one
 * mesh serves several colourings. The registered names are the contract with users; OutfitSync,
 * for one, recognises the worn outfit by looking its mesh up by name.
 */
#include "game/avatar/chara_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/anim/human_rig.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#include "game/avatar/parts_config.h"

namespace {

using bw::Color;
using bw::Mat4;
using bw::Mesh;
using bw::Vec3;
using MeshPtr = std::shared_ptr<Mesh>;

constexpr float kPi = 3.14159265358979f;
// Indexed by body type. The strings become part of the mesh names built in Body::N, so changing or
// reordering them changes what a lookup finds.
constexpr const char* kTypeNames[5] = {"TSUMUGI", "SATOMI", "TAICHI", "SURIYUN", "KEN"};
constexpr const char* kShader = "Brindlewood/Cutout";

// ---------------------------------------------------------------------------------------------
// Small geometry kit

Mat4 TRS(Vec3 p, Vec3 eulerDeg = Vec3(0), Vec3 s = Vec3(1)) {
  // A point is scaled first, then rotated, then moved. Parts can therefore be given as a size, a
  // tilt about their own centre and a position.
  Mat4 m = glm::translate(Mat4(1.0f), p);
  m = m * glm::mat4_cast(bw::QuatFromEuler(eulerDeg));
  return glm::scale(m, s);
}

Color Rgb(float r, float g, float b) { return {r, g, b, 1}; }
// Reads 0xRRGGBB and sets alpha to 1: 0xC0333D becomes 192/255, 51/255, 61/255, about (0.75, 0.20,
// 0.24).
Color Hex(uint32_t v) {
  return {static_cast<float>((v >> 16) & 255) / 255.0f, static_cast<float>((v >> 8) & 255) / 255.0f,
          static_cast<float>(v & 255) / 255.0f, 1};
}

// Palette cells of clothes materials.
enum Cell { MAIN = 0, SECOND = 1, ACCENT = 2, TRIM = 3 };
// Points at the centre of a cell in the 4 x 1 palette texture: 0.125, 0.375, 0.625 or 0.875.
// PaletteMat writes its pixels in the same order, so the enum values and the colour arrays must
// stay aligned.
bw::Vec2 CellUV(int cell) { return {(static_cast<float>(cell) + 0.5f) / 4.0f, 0.5f}; }

// A shape ring of a loft: height, half width (X), half depth (Z), forward offset.
struct Ring {
  float y, hw, hd, z = 0;
};

// Turns each triangle whose face points against the summed outward vectors of its corners, so the
// builders need not care about winding. `out` must hold one entry per vertex, in vertex order.
void Orient(Mesh& m, const std::vector<Vec3>& out) {
  for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
    const Vec3& a = m.vertices[m.indices[i]].position;
    const Vec3& b = m.vertices[m.indices[i + 1]].position;
    const Vec3& c = m.vertices[m.indices[i + 2]].position;
    Vec3 face = glm::cross(b - a, c - a);
    Vec3 n = out[m.indices[i]] + out[m.indices[i + 1]] + out[m.indices[i + 2]];
    if (glm::dot(face, n) < 0) std::swap(m.indices[i + 1], m.indices[i + 2]);
  }
}

// A closed tube through elliptical rings (bottom to top), capped at both ends.
MeshPtr Loft(const std::vector<Ring>& rings, int slices) {
  // Rings must be given from bottom to top, and there must be at least one, because front() and
  // back() are read. Six rings with 10 slices give 6 * 10 + 2 = 62 vertices and 5 * 10 * 2 + 2 *
  // 10 = 120 triangles. No texture coordinates are set here; clothes get theirs from Cells.
  auto m = std::make_shared<Mesh>();
  std::vector<Vec3> out;
  auto vert = [&](Vec3 p, Vec3 o) {
    bw::Vertex v;
    v.position = p;
    v.normal = glm::length(o) > 1e-9f ? glm::normalize(o) : Vec3(0, 1, 0);
    m->vertices.push_back(v);
    out.push_back(o);
    return static_cast<uint32_t>(m->vertices.size() - 1);
  };
  const uint32_t row = static_cast<uint32_t>(slices);
  for (const Ring& r : rings)
    for (int i = 0; i < slices; ++i) {
      // Starting a quarter turn in puts the first vertex of each ring at the front, on +Z, which
      // makes the ring symmetrical between left and right.
      float a = 2 * kPi * static_cast<float>(i) / static_cast<float>(slices) + kPi / 2;
      Vec3 p(r.hw * std::cos(a), r.y, r.hd * std::sin(a) + r.z);
      // The outward direction of an ellipse is cos/halfwidth, sin/halfdepth, not the direction
      // from its centre. The lower bound avoids a division by zero for a ring that shrinks to a
      // point.
      vert(p, Vec3(std::cos(a) / std::max(r.hw, 1e-4f), 0, std::sin(a) / std::max(r.hd, 1e-4f)));
    }
  for (uint32_t j = 0; j + 1 < rings.size(); ++j)
    for (uint32_t i = 0; i < row; ++i) {
      // a and b are neighbours on one ring, c and d lie above them. The modulo joins the last
      // slice to the first without a duplicate column of vertices.
      uint32_t a = j * row + i, b = j * row + (i + 1) % row, c = a + row, d = b + row;
      m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
    }
  for (int end = 0; end < 2; ++end) {
    const Ring& r = end == 0 ? rings.front() : rings.back();
    uint32_t first = end == 0 ? 0 : static_cast<uint32_t>(rings.size() - 1) * row;
    // Each cap is a fan around one added centre vertex that reuses the ring's own vertices. Its
    // outward vector points straight down or up, which is enough for Orient to turn the fan the
    // right way.
    uint32_t centre = vert(Vec3(0, r.y, r.z), Vec3(0, end == 0 ? -1.0f : 1.0f, 0));
    for (uint32_t i = 0; i < row; ++i) m->indices.insert(m->indices.end(), {centre, first + i, first + (i + 1) % row});
  }
  Orient(*m, out);
  // Has to follow Orient, because normals computed from the faces depend on their winding.
  m->RecalculateNormals();
  m->MarkChanged();
  return m;
}

// A patch of an ellipsoid seen from the front, with texture coordinates from the angles.
MeshPtr SpherePatch(Vec3 centre, Vec3 radii, float azMin, float azMax, float elMin, float elMax, int nu, int nv) {
  // Azimuth 0 at elevation 0 looks along +Z, and positive azimuth turns towards +X. u follows
  // azimuth and v follows elevation, the same mapping that DrawFace uses for its pixels. A grid of
  // 16 by 12 gives 17 * 13 = 221 vertices and 384 triangles. `nu` and `nv` must be above 0, since
  // both are divisors.
  auto m = std::make_shared<Mesh>();
  std::vector<Vec3> out;
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      float u = static_cast<float>(i) / static_cast<float>(nu), v = static_cast<float>(j) / static_cast<float>(nv);
      float az = (azMin + (azMax - azMin) * u) * bw::kDeg2Rad, el = (elMin + (elMax - elMin) * v) * bw::kDeg2Rad;
      Vec3 d(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az));
      bw::Vertex vx;
      vx.position = centre + d * radii;
      // On an ellipsoid the normal is the direction divided by the radii. It is exact here, so
      // there is no need to derive normals from the faces.
      vx.normal = glm::normalize(d / radii);
      vx.uv = {u, v};
      m->vertices.push_back(vx);
      out.push_back(d);
    }
  const uint32_t row = static_cast<uint32_t>(nu + 1);
  for (uint32_t j = 0; j < static_cast<uint32_t>(nv); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(nu); ++i) {
      uint32_t a = j * row + i, b = a + 1, c = a + row, d = c + 1;
      m->indices.insert(m->indices.end(), {a, c, b, b, c, d});
    }
  Orient(*m, out);
  m->MarkChanged();
  return m;
}

// Shared primitive shapes (unit sized, scaled by the transforms).
struct Prims {
  // The shapes measure one unit across, so the scale passed to TRS is a full width, not a radius.
  // The capsule is 2 units tall, which is why Limb halves its length when scaling.
  MeshPtr box = Mesh::Box(Vec3(1));
  MeshPtr sphere = Mesh::Sphere(0.5f, 10, 7);
  MeshPtr sphereLow = Mesh::Sphere(0.5f, 7, 5);
  MeshPtr sphereHi = Mesh::Sphere(0.5f, 16, 12);
  MeshPtr cyl = Mesh::Cylinder(0.5f, 1.0f, 10);
  MeshPtr cylLow = Mesh::Cylinder(0.5f, 1.0f, 6);
  MeshPtr cone = Mesh::Cone(0.5f, 1.0f, 8);
  MeshPtr capsule = Mesh::Capsule(0.5f, 2.0f, 10, 3);
};
// Built at the first call and then shared by the pieces. Build::Add copies from these meshes, so
// they must not be edited in place.
const Prims& P() {
  static Prims p;
  return p;
}

// Accumulates one mesh from parts; `cell` >= 0 points the part's texture coordinates at a
// palette cell, so one mesh serves every colour variant of an outfit.
class Build {
 public:
  Build& Add(const MeshPtr& part, const Mat4& t, Color c = {}, int cell = -1) {
    // Remembers where the new part begins, so that only its vertices are moved to the palette cell
    // and earlier parts keep theirs. With a negative cell the part keeps its own coordinates and
    // is told apart by its vertex colour.
    size_t before = m_->vertices.size();
    m_->Append(*part, t, c);
    if (cell >= 0)
      for (size_t i = before; i < m_->vertices.size(); ++i) m_->vertices[i].uv = CellUV(cell);
    return *this;
  }
  Build& Box(Vec3 p, Vec3 s, Vec3 e = Vec3(0), Color c = {}, int cell = -1) { return Add(P().box, TRS(p, e, s), c, cell); }
  Build& Ball(Vec3 p, Vec3 s, Vec3 e = Vec3(0), Color c = {}, int cell = -1, bool low = false) {
    return Add(low ? P().sphereLow : P().sphere, TRS(p, e, s), c, cell);
  }
  Build& Cyl(Vec3 p, Vec3 s, Vec3 e = Vec3(0), Color c = {}, int cell = -1) { return Add(P().cyl, TRS(p, e, s), c, cell); }
  Build& Cone(Vec3 p, Vec3 s, Vec3 e = Vec3(0), Color c = {}, int cell = -1) { return Add(P().cone, TRS(p, e, s), c, cell); }
  // A capsule of `radius` from `a` down to `a - (0, len, 0)`.
  Build& Limb(Vec3 a, float len, float radius, Color c = {}, int cell = -1) {
    // The capsule is longer than the bone by half a radius at each end: with len 0.30 and radius
    // 0.04 it spans from 0.02 above `a` to 0.32 below it. Neighbouring limbs therefore overlap at
    // the joint and leave no gap when it bends.
    float total = len + radius;
    return Add(P().capsule, TRS(a - Vec3(0, len * 0.5f, 0), Vec3(0), Vec3(radius * 2, total * 0.5f, radius * 2)), c,
               cell);
  }
  // Without `faceted` this hands out the builder's own mesh, so adding more parts afterwards would
  // change a mesh that is already registered. With it the caller gets the mesh that Faceted()
  // returns.
  MeshPtr Done(bool faceted = false) {
    m_->MarkChanged();
    if (faceted) return m_->Faceted();
    return m_;
  }

 private:
  MeshPtr m_ = std::make_shared<Mesh>();
};

// Rewrites the given mesh and returns the same pointer. Pass it freshly built meshes, not the
// shared shapes from P().
MeshPtr Cells(MeshPtr m, int cell) {
  for (auto& v : m->vertices) v.uv = CellUV(cell);
  m->MarkChanged();
  return m;
}

void Reg(const std::string& name, MeshPtr m) { bw::MeshLibrary::Register(name, std::move(m)); }

// ---------------------------------------------------------------------------------------------
// Materials

std::shared_ptr<bw::Material> NewMat(const std::string& name, Color c) {
  // The material is registered under `name` at once, so later code such as PartLink::ApplyMaterial
  // can find it by that string.
  auto m = std::make_shared<bw::Material>(bw::Shader::Find(kShader), name);
  m->SetColor(c);
  bw::MaterialLibrary::Register(name, m);
  return m;
}

// Nearest filtering and no wrapping keep neighbouring palette cells from bleeding into each other.
// The caller fills the pixels and then calls MarkChanged.
std::shared_ptr<bw::Texture> NewTexture(const std::string& name, int w, int h) {
  auto t = std::make_shared<bw::Texture>(w, h);
  t->name = name;
  t->bilinear = false;
  t->repeat = false;
  bw::TextureLibrary::Register(name, t);
  return t;
}

// `name` must begin with "Material/"; that prefix is cut off by its length and replaced, so
// "Material/Chara/Outfit/Gym_0" gets the texture "Texture/Chara/Outfit/Gym_0". The material's own
// colour is white, which leaves the palette colours as they are.
void PaletteMat(const std::string& name, std::array<Color, 4> cells) {
  auto t = NewTexture("Texture/" + name.substr(std::string("Material/").size()), 4, 1);
  for (int i = 0; i < 4; ++i) t->SetPixel(i, 0, cells[static_cast<size_t>(i)]);
  t->MarkChanged();
  auto m = NewMat(name, Rgb(1, 1, 1));
  m->SetMainTexture(t);
}

// ---------------------------------------------------------------------------------------------
// Faces: a face texture with brows, lashes, mouth and cheeks drawn on a transparent ground,
// laid over the front of the head. Coordinates are the patch's angles in degrees.

constexpr float kAzMin = -70, kAzMax = 70, kElMin = -60, kElMax = 40;
// The eye centre in degrees. The painted lashes, the modelled eyeballs and the glasses all use it,
// so they move together when it changes.
constexpr float kEyeAz = 25, kEyeEl = -6;

// With `zombie` set, DrawFace takes its own branch for the eyes and the mouth and reads none of
// the other fields.
struct FaceStyle {
  int brows;   // 0 soft arc, 1 straight, 2 raised, 3 worried
  int mouth;   // 0 smile, 1 line, 2 open, 3 cat
  bool blush;
  Color lash;
  bool zombie = false;
};

// Decides every pixel on its own by testing it against simple shapes in degrees. Later tests
// overwrite earlier ones, so the order of the ifs is the paint order: eyes, brows, blush, nose,
// mouth.
void DrawFace(const std::string& name, const FaceStyle& s) {
  const int W = 128, H = 128;
  auto t = NewTexture("Texture/" + name.substr(std::string("Material/").size()), W, H);
  const Color clear{1, 1, 1, 0};
  const Color mouthC = s.zombie ? Rgb(0.25f, 0.2f, 0.22f) : Rgb(0.55f, 0.22f, 0.22f);
  const Color inner = Rgb(0.72f, 0.3f, 0.32f);
  const Color blushC = Rgb(0.93f, 0.45f, 0.5f);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      // Takes the centre of the pixel and maps it to the patch's angles. One pixel covers 140 /
      // 128, about 1.1 degrees across, and 100 / 128, about 0.8 degrees in height, so features
      // thinner than that would drop out.
      float az = kAzMin + (kAzMax - kAzMin) * (static_cast<float>(x) + 0.5f) / W;
      float el = kElMin + (kElMax - kElMin) * (static_cast<float>(y) + 0.5f) / H;
      Color c = clear;
      // Both eyes share one set of formulas. ex and ey are offsets from the eye's centre, and
      // `outer` mirrors ex so that it is positive on the ear side of either eye.
      for (int side = -1; side <= 1; side += 2) {
        float ex = az - side * kEyeAz, ey = el - kEyeEl;
        float outer = ex * static_cast<float>(side);  // > 0 towards the ear
        if (s.zombie) {
          float e = (ex / 8.5f) * (ex / 8.5f) + (ey / 8.5f) * (ey / 8.5f);
          // Three tests paint over each other: the eye white inside the ellipse, the small pupil
          // on top, and the ring just outside it. The continue then skips lashes, brows and blush
          // for this eye.
          if (e < 1) c = Rgb(0.95f, 0.95f, 0.9f);
          if ((ex / 2.2f) * (ex / 2.2f) + (ey / 2.2f) * (ey / 2.2f) < 1) c = Rgb(0.35f, 0.1f, 0.1f);
          if (e >= 1 && e < 1.7f && ey < 2) c = Rgb(0.36f, 0.28f, 0.42f);  // dark rings
          continue;
        }
        // Upper lash: a thick arc over the eye, with a flick at the outer corner.
        float e = (ex / 10.5f) * (ex / 10.5f) + (ey / 12.0f) * (ey / 12.0f);
        // e is 1 on the ellipse around the eye, so a range around 1 selects a band, and the limit
        // on ey keeps only its upper part.
        if (e > 0.78f && e < 1.12f && ey > 4.0f) c = s.lash;
        if (outer > 7.5f && outer < 12.0f && ey > 3.0f && ey < 7.5f - (outer - 7.5f) * 0.3f) c = s.lash;
        // Lower lash, thin.
        if (e > 0.92f && e < 1.08f && ey < -7.5f && std::fabs(ex) < 5.0f) c = s.lash;
        // Brows.
        float bx = ex, by = ey - 17.0f;
        // The brow's centre line as an offset in degrees. The soft arc drops by 0.012 * 64, about
        // 0.8, at its ends. The last form slopes with `outer`: 0.7 lower at the ear end and 0.7
        // higher at the nose end, which gives the worried look.
        float arc = s.brows == 0   ? -0.012f * bx * bx
                    : s.brows == 1 ? 0
                    : s.brows == 2 ? -0.012f * bx * bx + 2.5f
                                   : 0.09f * outer * -1.0f;
        if (std::fabs(bx) < 8.0f && std::fabs(by - arc) < 1.3f) c = s.lash;
        if (s.blush) {
          float cx = az - side * 33.0f, cy = el + 20.0f;
          // Three short strokes on each cheek, 3.2 degrees apart. Adding half of cy to u makes
          // them slant.
          for (int k = -1; k <= 1; ++k) {
            float u = cx - k * 3.2f;
            if (std::fabs(cy) < 3.0f && std::fabs(u + cy * 0.5f) < 0.7f) c = blushC;
          }
        }
      }
      // Nose: a small dot.
      if (!s.zombie && (az / 1.4f) * (az / 1.4f) + ((el + 19.0f) / 1.2f) * ((el + 19.0f) / 1.2f) < 1)
        c = Rgb(0.86f, 0.62f, 0.55f);
      // Mouth.
      float mx = az, my = el + 31.0f;
      if (s.zombie) {
        // A closed line with seven short vertical stitches across it, 2.6 degrees apart.
        if (std::fabs(mx) < 9 && std::fabs(my) < 0.8f) c = mouthC;
        for (int k = -3; k <= 3; ++k)
          if (std::fabs(mx - k * 2.6f) < 0.5f && std::fabs(my) < 2.2f) c = mouthC;
        // A scar over the brow.
        if (az > 6 && az < 20 && std::fabs(el - 22 - (az - 6) * 0.35f) < 0.8f) c = mouthC;
      } else if (s.mouth == 0) {
        float e = (mx / 6.0f) * (mx / 6.0f) + (my / 3.5f) * (my / 3.5f);
        // Only the lower half of the elliptical band is drawn, so its ends point up and it reads
        // as a smile.
        if (e > 0.7f && e < 1.15f && my < 0) c = mouthC;
      } else if (s.mouth == 1) {
        if (std::fabs(mx) < 4.5f && std::fabs(my) < 0.7f) c = mouthC;
      } else if (s.mouth == 2) {
        float e = (mx / 5.5f) * (mx / 5.5f) + (my / 4.5f) * (my / 4.5f);
        // The middle of the ellipse takes the lighter inner colour and its outer part stays as a
        // dark rim. The limit on my flattens the top.
        if (e < 1 && my < 0.8f) c = e < 0.6f ? inner : mouthC;
      } else {
        // Two small lower arcs side by side, centred 2.5 degrees to the left and right, meet in
        // the middle as a cat's mouth.
        for (int side = -1; side <= 1; side += 2) {
          float u = mx - side * 2.5f;
          float e = (u / 2.8f) * (u / 2.8f) + (my / 2.4f) * (my / 2.4f);
          if (e > 0.55f && e < 1.2f && my < 0.3f) c = mouthC;
        }
      }
      t->SetPixel(x, y, c);
    }
  t->MarkChanged();
  auto m = NewMat(name, Rgb(1, 1, 1));
  m->SetMainTexture(t);
}

// ---------------------------------------------------------------------------------------------
// One body type: bone lengths as the rig builds them, and every piece that hangs on its bones.

struct Body {
  // Most lengths are fractions of the height h, so a change of proportions carries through to
  // every piece. The initialisers run in the order of declaration, so `b` has to stay before `h`,
  // which reads b.height.
  int type;
  bw::BodyProportions b;
  float h;
  float R;                // head radius
  Vec3 C;                 // head centre in the Head bone's space
  float spineLen, chestLen, neckY, shoulderY, shoulderX, hipX;
  float armR, foreR, thighR, shinR;
  bool girl, adult;

  explicit Body(int t) : type(t), b(bw::BodyProportions::ForBodyType(t)), h(b.height) {
    // Types 0 and 1 are the girls, 4 is the adult and 2 and 3 are the boys. The same split picks
    // outfits and hair styles further down.
    girl = t <= 1;
    adult = t == 4;
    // The non-adult types get a head 10 percent larger than their proportions say. Hair, hats,
    // eyes and glasses are sized in multiples of R and follow along.
    R = b.head * h * 0.5f * (adult ? 1.0f : 1.1f);
    C = Vec3(0, b.head * h * 0.46f, 0.006f * h);
    spineLen = b.torso * 0.32f * h;
    chestLen = b.torso * 0.32f * h;
    // Spine and chest take 0.32 of the torso each, so 0.36 of it is left for this part. neckY and
    // shoulderY are measured from the Chest bone, like everything that TrunkMesh places.
    float neckBase = b.torso * h - spineLen - chestLen;
    neckY = chestLen + neckBase - 0.02f * h;
    shoulderY = chestLen + neckBase - 0.04f * h;
    shoulderX = b.shoulderWidth * 0.5f * h;
    hipX = b.hipWidth * 0.5f * h;
    float th = b.limbThickness * h;
    armR = th * (girl ? 0.52f : 0.6f);
    foreR = th * (girl ? 0.46f : 0.52f);
    thighR = th * (girl ? 0.95f : 0.9f);
    shinR = th * (girl ? 0.68f : 0.7f);
  }
  // For example, type 0 and "Head" give "Mesh/Chara/TSUMUGI/Head".
  std::string N(const std::string& piece) const { return std::string("Mesh/Chara/") + kTypeNames[type] + "/" + piece; }
  float waistY() const { return -(spineLen + 0.02f * h); }  // the hip joints, in the Chest bone's space
  float torsoHW() const { return shoulderX * (girl ? 0.74f : 0.82f); }
  float torsoHD() const { return 0.058f * h * (girl ? 0.95f : 1.0f); }
  float pelvisHW() const { return hipX + thighR * 0.95f; }
};

// The trunk shape of a body, in the Chest bone's space, grown by `grow` (clothes over skin).
std::vector<Ring> TrunkRings(const Body& B, float grow, float hemBelow = 0.0f, float topY = -1) {
  // Returns six rings from hem to neck, as Loft needs them: hem, waist, chest, shoulder, shoulder
  // slope and neck opening. `grow` is added to every half size and is negative for the skin core,
  // which so lies inside the clothes. A negative topY stands for the normal neck height.
  const float h = B.h, w = B.torsoHW(), d = B.torsoHD();
  const float wy = B.waistY();
  float top = topY < 0 ? B.neckY + 0.004f * h : topY;
  float waistW = B.girl ? w * 0.78f : w * 0.88f;
  std::vector<Ring> r;
  // A longer hem also flares: hemBelow = 0.05 h lowers the first ring by 0.05 h and widens it by
  // 0.0125 h on each side.
  r.push_back({wy + 0.035f * h - hemBelow, B.pelvisHW() * 0.98f + grow + hemBelow * 0.25f, d * 0.9f + grow});
  r.push_back({wy + 0.09f * h, waistW + grow, d * 0.86f + grow});
  r.push_back({B.shoulderY * 0.5f, w * 0.98f + grow, d * 1.0f + grow, B.girl ? 0.006f * h : 0});
  r.push_back({B.shoulderY - 0.012f * h, w + grow, d * 0.92f + grow});
  r.push_back({B.shoulderY + 0.012f * h, w * 0.82f + grow, d * 0.72f + grow});
  r.push_back({top, 0.034f * h + grow, 0.03f * h + grow, 0.002f * h});
  return r;
}

// --- outfits -----------------------------------------------------------------------------------

enum class Style {
  Blazer, Cardigan, Suit, SummerShirt, Shirt, SailorShort, SailorLong, Tee, Swim, Trunks, Gakuran, Sweater,
  Jersey, Hoodie, LabCoat, Police, Maid, Cheer, Yukata, Tailcoat, Tank
};

struct OutfitDef {
  std::string name;  // material family
  Style style;
  int sleeves;       // 0 none, 1 short, 2 long
  int pelvis;        // 0 none, 1 main, 2 accent
  bool swim;
  bool ribbon;       // ribbon (girls) rather than a tie
};

// Body mesh index -> outfit, per body type family.
const std::vector<OutfitDef>& GirlOutfits() {
  // The position in this list is the number in the mesh name, "Body0" onwards, and the index of
  // the name in OutfitNames. Inserting an entry in the middle renumbers those after it. A family
  // name may appear in several lists, as "Gym" does, and the bodies then share its materials.
  static const std::vector<OutfitDef> v = {
      {"GirlBlazer", Style::Blazer, 2, 0, false, true},      {"GirlSummer", Style::SummerShirt, 1, 0, false, true},
      {"Gym", Style::Tee, 1, 2, false, false},               {"WomanSuit", Style::Suit, 2, 0, false, false},
      {"Cardigan", Style::Cardigan, 2, 0, false, true},      {"SailorSummer", Style::SailorShort, 1, 0, false, true},
      {"SailorSummerB", Style::SailorShort, 1, 0, false, true}, {"SailorWinter", Style::SailorLong, 2, 0, false, true},
      {"SwimSchool", Style::Swim, 0, 1, true, false},        {"SailorWinterB", Style::SailorLong, 2, 0, false, true}};
  return v;
}
const std::vector<OutfitDef>& BoyOutfits() {
  static const std::vector<OutfitDef> v = {
      {"BoySweater", Style::Sweater, 2, 0, false, false}, {"BoySummer", Style::SummerShirt, 1, 0, false, false},
      {"BoyBlazer", Style::Blazer, 2, 0, false, false},   {"Gym", Style::Tee, 1, 2, false, false},
      {"ManSuit", Style::Suit, 2, 0, false, false},       {"Gakuran", Style::Gakuran, 2, 0, false, false},
      {"WhiteShirt", Style::Shirt, 1, 0, false, false},   {"Jersey", Style::Jersey, 2, 0, false, false},
      {"SwimTrunks", Style::Trunks, 0, 2, true, false},   {"Hoodie", Style::Hoodie, 2, 0, false, false}};
  return v;
}
const std::vector<OutfitDef>& ManOutfits() {
  static const std::vector<OutfitDef> v = {
      {"ManSuit", Style::Suit, 2, 0, false, false},       {"TeacherShirt", Style::SummerShirt, 1, 0, false, false},
      {"Jersey", Style::Jersey, 2, 0, false, false},      {"LabCoat", Style::LabCoat, 2, 0, false, false},
      {"ManSuitGrey", Style::Suit, 2, 0, false, false},   {"ManSuitDark", Style::Suit, 2, 0, false, false},
      {"TeacherShirtB", Style::SummerShirt, 1, 0, false, false}, {"JerseyB", Style::Jersey, 2, 0, false, false},
      {"SwimTrunks", Style::Trunks, 0, 2, true, false},  {"Police", Style::Police, 1, 0, false, false}};
  return v;
}
const std::vector<OutfitDef>& Outfits(int t) { return t <= 1 ? GirlOutfits() : t == 4 ? ManOutfits() : BoyOutfits(); }

// Registered as "BodyOP" plus the index, apart from the normal outfits. The adult type uses the
// boys' list.
const std::vector<OutfitDef>& OptionOutfits(int t) {
  static const std::vector<OutfitDef> girls = {{"Maid", Style::Maid, 1, 0, false, true},
                                               {"Cheer", Style::Cheer, 0, 2, false, false},
                                               {"Yukata", Style::Yukata, 2, 0, false, false}};
  static const std::vector<OutfitDef> boys = {{"Tailcoat", Style::Tailcoat, 2, 0, false, false},
                                              {"Tank", Style::Tank, 0, 2, false, false},
                                              {"Yukata", Style::Yukata, 2, 0, false, false}};
  return t <= 1 ? girls : boys;
}

// Colour variants (main, second, accent, trim) of each material family.
struct Family {
  // The name has to equal OutfitDef::name, because both ends build the material name from it. Each
  // variant lists its colours in the order of the Cell enum.
  std::string name;
  std::vector<std::array<Color, 4>> variants;
};

const std::vector<Family>& Families() {
  // The named colours only shorten the table below, which is built once at the first call. The
  // five option outfits have a single variant, the others have four.
  const Color white = Hex(0xF4F4F0), navy = Hex(0x27304F), red = Hex(0xC0333D), gold = Hex(0xD9B44A);
  const Color grey = Hex(0x6E717A), black = Hex(0x24242A), brown = Hex(0x6B4A36), green = Hex(0x2F5A46);
  const Color beige = Hex(0xD8C7A2), blue = Hex(0x3D63A8), wine = Hex(0x7A2E3E), sky = Hex(0x9FC3E6);
  const Color pink = Hex(0xE89AAE), cream = Hex(0xF3E9D2);
  static const std::vector<Family> f = {
      {"GirlBlazer", {{navy, white, red, gold}, {grey, white, navy, Hex(0xC8C8C8)}, {brown, white, green, gold},
                      {black, white, wine, gold}}},
      {"GirlSummer", {{white, navy, red, white}, {white, grey, navy, white}, {sky, white, red, white},
                      {white, beige, green, white}}},
      {"Gym", {{white, white, navy, red}, {white, white, wine, blue}, {white, white, green, gold},
               {Hex(0xE8E0F0), white, Hex(0x4B3A78), white}}},
      {"WomanSuit", {{Hex(0x3A3D46), white, black, grey}, {beige, white, brown, gold}, {navy, white, sky, grey},
                     {black, Hex(0xF0E6EA), wine, gold}}},
      {"Cardigan", {{beige, white, red, brown}, {navy, white, red, white}, {pink, white, wine, white},
                    {Hex(0x8A9A7A), white, navy, white}}},
      {"SailorSummer", {{white, navy, red, white}, {white, navy, navy, white}, {white, sky, red, white},
                        {white, green, wine, white}}},
      {"SailorSummerB", {{white, blue, red, white}, {white, black, red, white}, {white, wine, navy, white},
                         {Hex(0xF6F0E0), navy, gold, white}}},
      {"SailorWinter", {{navy, navy, red, white}, {black, black, red, white}, {navy, navy, white, white},
                        {Hex(0x2B2B38), Hex(0x2B2B38), wine, white}}},
      {"SailorWinterB", {{navy, navy, white, white}, {black, black, wine, white}, {Hex(0x334466), navy, red, white},
                         {Hex(0x3A2E3E), Hex(0x3A2E3E), red, white}}},
      {"SwimSchool", {{navy, navy, white, white}, {black, black, white, white}, {Hex(0x1F3F7A), navy, white, white},
                      {Hex(0x2E2E3E), black, white, white}}},
      {"BoySweater", {{beige, white, navy, brown}, {navy, white, red, white}, {grey, white, green, white},
                      {Hex(0x5A6E5A), white, navy, white}}},
      {"BoySummer", {{white, white, navy, white}, {sky, white, navy, white}, {white, white, red, white},
                     {Hex(0xEDE7D8), white, green, white}}},
      {"BoyBlazer", {{navy, white, red, gold}, {grey, white, navy, Hex(0xC8C8C8)}, {black, white, wine, gold},
                     {brown, white, green, gold}}},
      {"ManSuit", {{Hex(0x2C3140), white, wine, grey}, {Hex(0x3A3A3A), white, navy, grey},
                   {Hex(0x2A3A5A), sky, Hex(0x8A2A2A), grey}, {brown, cream, green, gold}}},
      {"ManSuitGrey", {{Hex(0x6A6C72), white, navy, grey}, {Hex(0x7A756C), white, wine, grey},
                       {Hex(0x5E6770), sky, red, grey}, {Hex(0x85878C), white, black, grey}}},
      {"ManSuitDark", {{Hex(0x1E1F26), white, Hex(0x6A6A6A), grey}, {black, white, wine, gold},
                       {Hex(0x22283A), white, blue, grey}, {Hex(0x2E2620), cream, brown, gold}}},
      {"Gakuran", {{black, black, black, gold}, {Hex(0x1C2233), Hex(0x1C2233), black, gold},
                   {Hex(0x2A2A2A), Hex(0x2A2A2A), black, Hex(0xC8C8C8)}, {Hex(0x20202A), black, black, gold}}},
      {"WhiteShirt", {{white, white, white, white}, {sky, white, sky, white}, {Hex(0xEEEEE4), white, white, white},
                      {Hex(0xE6EEF6), white, white, white}}},
      {"Jersey", {{navy, white, white, white}, {wine, white, white, white}, {green, white, white, gold},
                  {Hex(0x3B3B48), Hex(0xE2B23A), white, Hex(0xE2B23A)}}},
      {"JerseyB", {{blue, white, white, white}, {red, white, white, white}, {black, red, white, red},
                   {Hex(0x4B3A78), white, white, white}}},
      {"SwimTrunks", {{white, white, navy, white}, {white, white, black, white}, {white, white, blue, white},
                      {white, white, red, white}}},
      {"Hoodie", {{grey, navy, white, white}, {Hex(0x6E8A6E), beige, white, white}, {wine, black, white, white},
                  {Hex(0x3A4A6A), grey, white, white}}},
      {"TeacherShirt", {{white, white, navy, white}, {sky, white, wine, white}, {Hex(0xE9E2CF), white, green, white},
                        {white, white, red, white}}},
      {"TeacherShirtB", {{sky, white, navy, white}, {white, white, black, white}, {Hex(0xD9E6D2), white, brown, white},
                         {Hex(0xEDE0E6), white, wine, white}}},
      {"LabCoat", {{white, sky, navy, Hex(0xC8C8C8)}, {white, white, wine, Hex(0xC8C8C8)},
                   {white, Hex(0xE9E2CF), green, Hex(0xC8C8C8)}, {Hex(0xEEF2F2), grey, black, Hex(0xC8C8C8)}}},
      {"Police", {{Hex(0x8FAFD8), Hex(0x1E2A48), Hex(0x1E2A48), gold}, {Hex(0x9AB6DA), black, navy, gold},
                  {Hex(0x88A6CC), Hex(0x1E2A48), black, gold}, {Hex(0x7F9CC4), Hex(0x1E2A48), Hex(0x1E2A48), white}}},
      {"Maid", {{black, white, wine, white}}},
      {"Cheer", {{white, red, red, gold}}},
      {"Yukata", {{Hex(0x3A4E8C), Hex(0xE9C46A), Hex(0xC94C5A), white}}},
      {"Tailcoat", {{black, white, black, white}}},
      {"Tank", {{white, navy, navy, white}}},
  };
  return f;
}

// Family "Gym" with variant 2 gives "Material/Chara/Outfit/Gym_2".
std::string OutfitMaterial(const std::string& family, int v) {
  return "Material/Chara/Outfit/" + family + "_" + std::to_string(v);
}

// The body (trunk) mesh of an outfit, in the Chest bone's space.
MeshPtr TrunkMesh(const Body& B, const OutfitDef& o) {
  // `g` is the basic thickness of cloth over the body. Styles scale it: shirts use 0.6 g and coats
  // up to 1.6 g, so heavier clothes stand farther off the skin.
  const float h = B.h, g = 0.006f * h;
  // Decorations are placed relative to this depth and brought forward by a few thousandths of h.
  // Without that offset they would sink into the trunk or flicker against its surface.
  const float fz = B.torsoHD() * 0.98f + g;  // the front surface
  const float ny = B.neckY;
  Build b;
  auto trunk = [&](float grow, float hem, int cell, float top = -1) { b.Add(Cells(Loft(TrunkRings(B, grow, hem, top), 10), cell), Mat4(1)); };
  auto ribbonOrTie = [&](int cell) {
    if (o.ribbon) {
      b.Box({-0.022f * h, ny - 0.045f * h, fz + 0.008f * h}, {0.032f * h, 0.02f * h, 0.01f * h}, {0, 0, 20}, {}, cell);
      b.Box({0.022f * h, ny - 0.045f * h, fz + 0.008f * h}, {0.032f * h, 0.02f * h, 0.01f * h}, {0, 0, -20}, {}, cell);
      b.Box({0, ny - 0.045f * h, fz + 0.011f * h}, {0.012f * h, 0.014f * h, 0.01f * h}, {}, {}, cell);
    } else {
      b.Box({0, ny - 0.035f * h, fz + 0.006f * h}, {0.014f * h, 0.014f * h, 0.01f * h}, {}, {}, cell);
      b.Box({0, ny - 0.11f * h, fz + 0.004f * h}, {0.02f * h, 0.13f * h, 0.006f * h}, {}, {}, cell);
    }
  };
  auto shirtV = [&](int cell, float depth) {  // the shirt seen in the jacket's opening
    // The layers at the neck are stacked by depth. The front face of the shirt lies at fz + 0.003
    // h, that of the tie at fz + 0.007 h and that of the lapels at fz + 0.008 h, so each shows
    // over the one before.
    b.Box({0, ny - depth * 0.5f, fz - 0.002f * h}, {0.05f * h, depth, 0.01f * h}, {}, {}, cell);
  };
  auto lapels = [&](int cell, float depth) {
    // s is -1 and then 1. It flips the position and the tilt together, which gives mirrored halves
    // from one line; the same loop recurs through the pieces below.
    for (int s = -1; s <= 1; s += 2)
      b.Box({s * 0.034f * h, ny - depth * 0.5f, fz + 0.002f * h}, {0.022f * h, depth * 1.05f, 0.012f * h},
            {0, 0, s * 14.0f}, {}, cell);
  };
  auto buttons = [&](int cell, int n, float x, float y0, float step) {
    // The buttons run downwards from y0. Their centres lie 0.004 h in front of the cloth with a
    // radius of 0.006 h, so they are partly sunk in.
    for (int i = 0; i < n; ++i) b.Ball({x, y0 - i * step, fz + 0.004f * h}, Vec3(0.012f * h), {}, {}, cell, true);
  };
  auto shirtCollar = [&](int cell) {
    for (int s = -1; s <= 1; s += 2)
      b.Box({s * 0.02f * h, ny - 0.008f * h, fz * 0.55f + 0.01f * h}, {0.03f * h, 0.012f * h, 0.025f * h},
            {10, s * -30.0f, s * 25.0f}, {}, cell);
  };
  // Each Style value has a case here, and each case builds on an empty mesh. A new style without a
  // case would come out as a mesh with no vertices.
  switch (o.style) {
    case Style::Blazer:
    case Style::Suit:
    case Style::Tailcoat: {
      // The tailcoat gets no lowered hem because its length comes from the two tails added at the
      // back below.
      trunk(g, o.style == Style::Tailcoat ? 0.0f : 0.05f * h, MAIN);
      shirtV(SECOND, 0.12f * h);
      lapels(MAIN, 0.13f * h);
      ribbonOrTie(ACCENT);
      buttons(TRIM, 2, 0.012f * h, ny - 0.16f * h, 0.045f * h);
      if (o.style == Style::Blazer)  // a breast pocket emblem
        b.Box({-0.06f * h, B.shoulderY - 0.05f * h, fz + 0.003f * h}, {0.025f * h, 0.025f * h, 0.004f * h}, {}, {}, TRIM);
      if (o.style == Style::Tailcoat)
        for (int s = -1; s <= 1; s += 2)
          b.Box({s * 0.05f * h, B.waistY() - 0.08f * h, -B.torsoHD() * 0.7f}, {0.07f * h, 0.22f * h, 0.015f * h},
                {8, 0, s * 4.0f}, {}, MAIN);
      break;
    }
    case Style::Cardigan:
    case Style::Sweater: {
      trunk(g, 0.03f * h, MAIN);
      shirtV(SECOND, 0.09f * h);
      shirtCollar(SECOND);
      ribbonOrTie(ACCENT);
      if (o.style == Style::Cardigan) buttons(TRIM, 4, 0, ny - 0.11f * h, 0.05f * h);
      break;
    }
    case Style::SummerShirt:
    case Style::Shirt:
    case Style::Police: {
      trunk(g * 0.6f, 0.0f, MAIN);
      shirtCollar(MAIN);
      if (o.style != Style::Shirt) ribbonOrTie(o.style == Style::Police ? SECOND : ACCENT);
      // Grown by 1.3 g over a shirt at 0.6 g, so the vest encloses it, and it ends below the
      // shoulder so that the collar stays visible.
      if (o.style == Style::SummerShirt && B.girl)  // a knitted vest over the shirt
        b.Add(Cells(Loft(TrunkRings(B, g * 1.3f, 0.0f, B.shoulderY - 0.03f * h), 10), SECOND), Mat4(1));
      buttons(TRIM, 3, 0.004f * h, ny - 0.08f * h, 0.055f * h);
      if (o.style == Style::Police) {
        b.Box({-0.065f * h, B.shoulderY - 0.06f * h, fz + 0.004f * h}, {0.022f * h, 0.028f * h, 0.006f * h}, {}, {},
              TRIM);  // badge
        // The belt is a band of two rings, 0.025 h high and 2 g wider than the pelvis, closed by
        // the loft's own caps.
        b.Add(Cells(Loft({{B.waistY() + 0.03f * h, B.pelvisHW() + g * 2, B.torsoHD() * 0.92f + g * 2},
                          {B.waistY() + 0.055f * h, B.pelvisHW() + g * 2, B.torsoHD() * 0.92f + g * 2}},
                         10),
                    SECOND),
              Mat4(1));  // belt
        for (int s = -1; s <= 1; s += 2)
          b.Box({s * B.shoulderX * 0.8f, B.shoulderY + 0.008f * h, 0}, {0.05f * h, 0.01f * h, 0.04f * h}, {}, {}, SECOND);
      }
      break;
    }
    case Style::SailorShort:
    case Style::SailorLong:
    case Style::Maid: {
      trunk(g * 0.6f, o.style == Style::Maid ? 0.06f * h : 0.02f * h, MAIN);
      // The sailor collar: a square flap on the back and a V at the front, with stripes.
      const float by = B.shoulderY - 0.02f * h, bz = -B.torsoHD() * 0.95f - g * 2;
      // The maid's dress shares only the trunk with the sailor styles. It adds its apron and
      // collar and leaves before the sailor collar is built.
      if (o.style == Style::Maid) {
        b.Box({0, B.waistY() + 0.06f * h, fz + 0.008f * h}, {0.16f * h, 0.2f * h, 0.01f * h}, {}, {}, SECOND);  // apron
        b.Box({0, ny - 0.01f * h, fz * 0.6f}, {0.12f * h, 0.02f * h, 0.06f * h}, {}, {}, SECOND);            // collar
        ribbonOrTie(ACCENT);
        break;
      }
      b.Box({0, by - 0.02f * h, bz}, {B.torsoHW() * 1.3f, 0.09f * h, 0.008f * h}, {-6, 0, 0}, {}, SECOND);
      // The stripe lies 0.002 h farther back than the flap and has the same tilt, so it stays on
      // the outer side along its whole length.
      b.Box({0, by - 0.06f * h, bz - 0.002f * h}, {B.torsoHW() * 1.26f, 0.006f * h, 0.006f * h}, {-6, 0, 0}, {}, TRIM);
      for (int s = -1; s <= 1; s += 2) {
        b.Box({s * 0.045f * h, ny - 0.055f * h, fz + 0.002f * h}, {0.035f * h, 0.13f * h, 0.008f * h}, {0, 0, s * 28.0f},
              {}, SECOND);
        b.Box({s * 0.062f * h, ny - 0.058f * h, fz + 0.006f * h}, {0.005f * h, 0.12f * h, 0.004f * h},
              {0, 0, s * 28.0f}, {}, TRIM);
        b.Box({s * B.torsoHW() * 0.9f, by + 0.01f * h, 0}, {0.05f * h, 0.012f * h, B.torsoHD() * 1.5f},
              {0, 0, s * -18.0f}, {}, SECOND);  // over the shoulders
      }
      // The scarf: a knot and two tails.
      b.Box({0, ny - 0.1f * h, fz + 0.012f * h}, {0.03f * h, 0.02f * h, 0.014f * h}, {}, {}, ACCENT);
      for (int s = -1; s <= 1; s += 2)
        b.Box({s * 0.012f * h, ny - 0.13f * h, fz + 0.012f * h}, {0.018f * h, 0.05f * h, 0.008f * h}, {0, 0, s * 12.0f},
              {}, ACCENT);
      break;
    }
    case Style::Gakuran: {
      trunk(g, 0.05f * h, MAIN);
      b.Add(Cells(Loft({{ny - 0.01f * h, 0.045f * h, 0.042f * h}, {ny + 0.02f * h, 0.044f * h, 0.041f * h}}, 10), MAIN),
            Mat4(1));  // stand collar
      buttons(TRIM, 5, 0, ny - 0.04f * h, 0.05f * h);
      break;
    }
    case Style::Tee:
    case Style::Tank:
    case Style::Cheer: {
      // The sleeveless styles stop just above the shoulder line, while the T-shirt passes -1 and
      // goes up to the neck.
      trunk(g * 0.5f, 0.0f, MAIN, o.style == Style::Tee ? -1.0f : B.shoulderY + 0.004f * h);
      b.Add(Cells(Loft({{ny - 0.012f * h, 0.04f * h, 0.036f * h}, {ny + 0.004f * h, 0.036f * h, 0.032f * h}}, 10),
                  o.style == Style::Tee ? TRIM : SECOND),
            Mat4(1));  // neckline
      if (o.style == Style::Tee)  // a name patch
        b.Box({0.05f * h, B.shoulderY - 0.06f * h, fz + 0.003f * h}, {0.05f * h, 0.025f * h, 0.004f * h}, {}, {}, ACCENT);
      else
        b.Box({0, B.shoulderY * 0.45f, fz + 0.005f * h}, {0.12f * h, 0.03f * h, 0.006f * h}, {}, {}, SECOND);
      break;
    }
    case Style::Swim: {
      b.Add(Cells(Loft(TrunkRings(B, g * 0.4f, 0.0f, B.shoulderY - 0.035f * h), 10), MAIN), Mat4(1));
      for (int s = -1; s <= 1; s += 2)
        b.Box({s * B.torsoHW() * 0.55f, B.shoulderY - 0.01f * h, 0}, {0.022f * h, 0.012f * h, B.torsoHD() * 2.0f}, {},
              {}, MAIN);
      b.Box({0, B.shoulderY * 0.45f, fz + 0.002f * h}, {0.08f * h, 0.03f * h, 0.004f * h}, {}, {}, ACCENT);  // name tag
      break;
    }
    case Style::Trunks: {
      // Only the waistband belongs to this mesh, so the chest stays bare. The legs of the trunks
      // are the separate pelvis piece that the outfit's pelvis mode 2 asks for.
      b.Add(Cells(Loft({{B.waistY() + 0.025f * h, B.pelvisHW() + g, B.torsoHD() * 0.9f + g},
                        {B.waistY() + 0.04f * h, B.pelvisHW() * 0.98f + g, B.torsoHD() * 0.9f + g}},
                       10),
                  ACCENT),
            Mat4(1));  // waistband
      break;
    }
    case Style::Jersey: {
      trunk(g, 0.02f * h, MAIN);
      b.Add(Cells(Loft({{ny - 0.015f * h, 0.046f * h, 0.043f * h}, {ny + 0.02f * h, 0.044f * h, 0.04f * h}}, 10), MAIN),
            Mat4(1));
      b.Box({0, B.shoulderY * 0.2f, fz + 0.004f * h}, {0.008f * h, B.shoulderY * 1.6f, 0.004f * h}, {}, {}, TRIM);  // zip
      for (int s = -1; s <= 1; s += 2)
        b.Box({s * B.torsoHW() * 0.9f, B.shoulderY * 0.4f, 0}, {0.008f * h, B.shoulderY * 1.2f, B.torsoHD() * 1.9f},
              {}, {}, SECOND);  // side stripes
      break;
    }
    case Style::Hoodie: {
      trunk(g * 1.4f, 0.04f * h, MAIN);
      b.Ball({0, ny - 0.005f * h, -B.torsoHD() * 1.05f}, {0.16f * h, 0.08f * h, 0.07f * h}, {-10, 0, 0}, {}, MAIN);  // hood
      b.Box({0, B.waistY() + 0.1f * h, fz + 0.006f * h}, {0.14f * h, 0.06f * h, 0.01f * h}, {}, {}, SECOND);  // pocket
      for (int s = -1; s <= 1; s += 2)
        b.Box({s * 0.02f * h, ny - 0.06f * h, fz + 0.008f * h}, {0.004f * h, 0.07f * h, 0.004f * h}, {}, {}, TRIM);
      break;
    }
    case Style::LabCoat: {
      // A deep hem of 0.2 h makes this the longest of the outfit trunks, and its lower ring flares
      // by 0.05 h on each side.
      trunk(g * 1.6f, 0.2f * h, MAIN);
      shirtV(SECOND, 0.14f * h);
      lapels(MAIN, 0.15f * h);
      ribbonOrTie(ACCENT);
      b.Box({-0.07f * h, B.shoulderY - 0.06f * h, fz + 0.006f * h}, {0.04f * h, 0.04f * h, 0.006f * h}, {}, {}, TRIM);
      break;
    }
    case Style::Yukata: {
      trunk(g * 1.2f, 0.06f * h, MAIN);
      for (int s = -1; s <= 1; s += 2)
        b.Box({s * 0.03f * h, ny - 0.06f * h, fz + 0.004f * h}, {0.025f * h, 0.16f * h, 0.008f * h}, {0, 0, s * 22.0f},
              {}, SECOND);  // crossed collar
      // The sash grows by 3 g against the robe's 1.2 g, so it wraps around the outside of it.
      b.Add(Cells(Loft({{B.waistY() + 0.06f * h, B.torsoHW() * 0.86f + g * 3, B.torsoHD() * 0.9f + g * 3},
                        {B.waistY() + 0.14f * h, B.torsoHW() * 0.9f + g * 3, B.torsoHD() * 0.95f + g * 3}},
                       10),
                  ACCENT),
            Mat4(1));  // obi
      for (int i = 0; i < 5; ++i)  // a scatter of flowers
        b.Ball({(i % 3 - 1) * 0.07f * h, B.shoulderY * 0.6f - (i % 2) * 0.08f * h, fz + 0.004f * h}, Vec3(0.02f * h), {},
               {}, TRIM, true);
      break;
    }
  }
  return b.Done();
}

// --- the pieces of one body type ---------------------------------------------------------------

const Color kHairBase = Rgb(0.62f, 0.45f, 0.33f);
// Fringe alternates this with the base colour so that neighbouring tufts stay distinct. Both are
// vertex colours, and the registered hair material is white and leaves them unchanged.
const Color kHairShade = Rgb(0.5f, 0.36f, 0.27f);

// Hair: a cap over the head's top and back, a fringe, and the style's own locks.
struct HairKit {
  // Holds a reference, so the Body must outlive the kit. The lengths passed to the methods are
  // multiples of the head radius R, which lets one set of numbers fit all body types.
  const Body& B;
  Build b;
  float R;
  Vec3 C;
  explicit HairKit(const Body& body) : B(body), R(body.R), C(body.C) {}
  // Gives a point around the head in Head space: azimuth 0 is the face, 90 is +X, elevation goes
  // up, and r is the distance in head radii.
  Vec3 Dir(float az, float el, float r) const {
    az *= bw::kDeg2Rad;
    el *= bw::kDeg2Rad;
    return C + Vec3(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)) * (R * r);
  }
  void Cap(float grow = 1.07f, bool low = false) {
    // Shifted up and back so that the cap covers the crown and the nape but not the face. With
    // grow at 1.07 it reaches 1.07 * 1.02 - 0.1 = 0.99 R to the front and 1.19 R to the back.
    b.Ball(C + Vec3(0, 0.09f * R, -0.1f * R), Vec3(2 * grow * R, 2 * grow * R * 0.98f, 2 * grow * R * 1.02f), {},
           kHairBase, -1, low);
  }
  void Fringe(int n, float len, float spread = 44, float tilt = 0, bool low = false) {
    for (int i = 0; i < n; ++i) {
      // Spreads the tufts evenly from -1 to 1; a single tuft goes to the middle, which also avoids
      // dividing by zero. Five tufts with a spread of 44 stand at -44, -22, 0, 22 and 44 degrees,
      // and the outer ones begin 6 degrees lower.
      float u = n == 1 ? 0 : static_cast<float>(i) / static_cast<float>(n - 1) * 2 - 1;
      float az = u * spread + tilt;
      Vec3 p = Dir(az, 30 - std::fabs(u) * 6, 1.0f);
      b.Ball(p + Vec3(0, -len * 0.22f * R, 0.02f * R), Vec3(0.62f * R, len * R, 0.22f * R), {14, az, -u * 10 - tilt * 0.3f},
             i % 2 ? kHairShade : kHairBase, -1, low);
    }
  }
  void SideLocks(float len, float az = 78) {
    for (int s = -1; s <= 1; s += 2)
      b.Ball(Dir(s * az, -10, 0.98f) + Vec3(0, -len * 0.3f * R, 0), Vec3(0.26f * R, len * R, 0.36f * R), {0, s * az, 0},
             kHairBase);
  }
  void Back(float len, float width = 1.9f, float depth = 0.9f) {
    b.Ball(C + Vec3(0, -len * 0.42f * R, -0.42f * R), Vec3(width * R, len * R, depth * R), {-6, 0, 0}, kHairBase);
  }
  MeshPtr Done() { return b.Done(true); }
};

// A chain has two segments. The second is made at 0.75 of the given width, so the lock tapers.
struct ChainSpec {
  Vec3 pos;        // where the chain starts (Head space)
  float len0, len1, width;
};

// The pieces of hair styles: 8 base styles and 2 option styles per family, and the chains
// (spring-bone locks) some of them carry.
struct HairStyle {
  std::string name;
  std::vector<ChainSpec> chains;
};

// The position in the list becomes the number in the mesh name, and the name selects the shape in
// HairMesh, so both have to be kept in step. Chain positions depend on the head's size and are
// therefore computed per body.
std::vector<HairStyle> HairStyles(const Body& B, bool option) {
  const float R = B.R;
  const Vec3 C = B.C;
  std::vector<HairStyle> v;
  if (B.girl && !option) {
    v = {{"Long", {{C + Vec3(0, -0.35f * R, -0.62f * R), 1.1f * R, 0.9f * R, 1.5f * R}}},
         {"Bob", {}},
         {"TwinTails", {{C + Vec3(-0.92f * R, 0.38f * R, -0.3f * R), 0.9f * R, 0.8f * R, 0.55f * R},
                        {C + Vec3(0.92f * R, 0.38f * R, -0.3f * R), 0.9f * R, 0.8f * R, 0.55f * R}}},
         {"Ponytail", {{C + Vec3(0, 0.3f * R, -1.05f * R), 0.9f * R, 0.8f * R, 0.6f * R}}},
         {"Short", {}},
         {"SidePony", {{C + Vec3(0.88f * R, 0.15f * R, -0.45f * R), 0.85f * R, 0.7f * R, 0.55f * R}}},
         {"LowPolyLong", {}},
         {"LowPolyBob", {}}};
  } else if (!option) {
    v = {{"Short", {}},  {"Spiky", {}},  {"SidePart", {}}, {"Buzz", {}},
         {"Medium", {}}, {"Pompadour", {}}, {"TiedBack", {{C + Vec3(0, -0.2f * R, -1.0f * R), 0.6f * R, 0.5f * R, 0.35f * R}}},
         {"Bowl", {}}};
  } else if (B.girl) {
    v = {{"Buns", {}}, {"Drills", {{C + Vec3(-0.95f * R, 0.1f * R, -0.2f * R), 0.8f * R, 0.7f * R, 0.5f * R},
                                   {C + Vec3(0.95f * R, 0.1f * R, -0.2f * R), 0.8f * R, 0.7f * R, 0.5f * R}}}};
  } else {
    v = {{"Mohawk", {}}, {"Afro", {}}};
  }
  return v;
}

// A name that matches no branch yields an empty mesh. Styles with chains leave out the hanging
// part here: "Long", for one, has no Back because its chain provides it. The red bobbles of
// "TwinTails" sit exactly at the chain starts given in HairStyles, so the two must be moved
// together.
MeshPtr HairMesh(const Body& B, const std::string& style) {
  HairKit k(B);
  const float R = B.R;
  if (style == "Long") { k.Cap(); k.Fringe(5, 0.55f); k.SideLocks(1.1f); }
  else if (style == "Bob") { k.Cap(1.1f); k.Fringe(5, 0.5f); k.SideLocks(0.9f, 72); k.Back(1.1f, 2.15f, 1.5f); }
  else if (style == "TwinTails") { k.Cap(); k.Fringe(5, 0.55f); k.SideLocks(0.7f); for (int s = -1; s <= 1; s += 2) k.b.Ball(k.C + Vec3(s * 0.92f * R, 0.38f * R, -0.3f * R), Vec3(0.18f * R), {}, Rgb(0.85f, 0.25f, 0.3f)); }
  else if (style == "Ponytail") { k.Cap(); k.Fringe(4, 0.55f, 38, 8); k.SideLocks(0.6f); }
  else if (style == "Short") {
    k.Cap(1.06f);
    k.Fringe(B.girl ? 5 : 4, B.girl ? 0.45f : 0.35f, B.girl ? 44 : 36);
    k.Back(B.girl ? 0.7f : 0.5f, 1.95f, 1.3f);
    if (B.girl) k.SideLocks(0.55f);
  } else if (style == "SidePony") { k.Cap(); k.Fringe(5, 0.5f, 44, -10); k.SideLocks(0.6f); }
  else if (style == "LowPolyLong") { k.Cap(1.08f, true); k.Fringe(3, 0.55f, 38, 0, true); k.Back(1.9f, 1.9f, 0.8f); }
  else if (style == "LowPolyBob") { k.Cap(1.1f, true); k.Fringe(3, 0.5f, 38, 0, true); k.Back(1.0f, 2.1f, 1.4f); }
  else if (style == "Spiky") {
    k.Cap(1.05f);
    for (int i = 0; i < 9; ++i) {
      // Nine spikes go from -120 to 120 degrees in steps of 30 and leave the back to the mass
      // below. Their elevation alternates between 35 and 53 degrees.
      float az = -120 + i * 30.0f, el = 35 + (i % 2) * 18.0f;
      Vec3 p = k.Dir(az, el, 1.0f);
      Vec3 out = glm::normalize(p - k.C);
      // Turns the outward direction into angles for the cone, whose axis is upright by default. A
      // spike pointing straight up has pitch 90 and needs no tilt, a horizontal one is tilted by
      // 90, and the yaw then turns it to its side of the head.
      float yaw = std::atan2(out.x, out.z) * bw::kRad2Deg, pitch = std::asin(out.y) * bw::kRad2Deg;
      k.b.Cone(p + out * 0.18f * R, Vec3(0.42f * R, 0.6f * R, 0.42f * R), {90 - pitch, yaw, 0}, kHairBase);
    }
    k.Fringe(3, 0.4f, 30);
  } else if (style == "SidePart") { k.Cap(1.06f); k.Fringe(4, 0.42f, 34, 18); k.b.Ball(k.Dir(-35, 45, 1.0f), Vec3(0.9f * R, 0.4f * R, 0.8f * R), {0, 0, 12}, kHairBase); k.Back(0.55f, 1.95f, 1.2f); }
  else if (style == "Buzz") { k.b.Ball(k.C + Vec3(0, 0.12f * R, -0.08f * R), Vec3(2.04f * R, 1.96f * R, 2.04f * R), {}, Rgb(0.45f, 0.33f, 0.26f)); }
  else if (style == "Medium") { k.Cap(1.08f); k.Fringe(5, 0.5f, 44); k.SideLocks(0.6f, 80); k.Back(0.9f, 2.05f, 1.4f); }
  else if (style == "Pompadour") { k.Cap(1.05f); k.b.Ball(k.Dir(0, 48, 1.02f), Vec3(1.2f * R, 0.7f * R, 1.0f * R), {-20, 0, 0}, kHairBase); k.Back(0.5f, 1.9f, 1.2f); }
  else if (style == "TiedBack") { k.Cap(1.06f); k.Fringe(3, 0.35f, 30); k.Back(0.5f, 1.9f, 1.1f); }
  else if (style == "Bowl") { k.b.Ball(k.C + Vec3(0, 0.2f * R, -0.02f * R), Vec3(2.28f * R, 1.7f * R, 2.3f * R), {}, kHairBase); k.Back(0.7f, 2.1f, 1.5f); }
  else if (style == "Buns") { k.Cap(); k.Fringe(5, 0.5f); k.SideLocks(0.6f); for (int s = -1; s <= 1; s += 2) k.b.Ball(k.C + Vec3(s * 0.6f * R, 0.95f * R, -0.3f * R), Vec3(0.75f * R), {}, kHairBase); }
  else if (style == "Drills") { k.Cap(); k.Fringe(5, 0.55f); k.Back(1.0f, 1.9f, 0.9f); }
  else if (style == "Mohawk") { k.b.Ball(k.C + Vec3(0, 0.1f * R, -0.08f * R), Vec3(2.02f * R, 1.94f * R, 2.02f * R), {}, Rgb(0.4f, 0.3f, 0.25f)); for (int i = 0; i < 5; ++i) k.b.Cone(k.Dir(0, 70 - i * 28.0f, 1.0f) + Vec3(0, 0.2f * R, 0), Vec3(0.25f * R, 0.8f * R, 0.6f * R), {-(70 - i * 28.0f) + 20, 0, 0}, kHairBase); }
  else if (style == "Afro") { k.b.Ball(k.C + Vec3(0, 0.35f * R, -0.15f * R), Vec3(2.9f * R, 2.5f * R, 2.8f * R), {}, kHairBase, -1, true); }
  return k.Done();
}

MeshPtr HairChainMesh(float len, float width) {
  Build b;
  // The lock hangs down from its origin, so its bone swings it from the top. It is 10 percent
  // longer than the segment, and the surplus at either end covers the joint with its neighbour.
  b.Ball({0, -len * 0.5f, 0}, {width, len * 1.1f, width * 0.8f}, {}, kHairBase);
  return b.Done(true);
}

// Each piece is modelled with the origin at the joint of the bone it hangs on, so limbs and legs
// run towards negative Y. Pieces without a colour of their own are left for their material to
// colour.
void RegisterBodyType(const Body& B) {
  const float h = B.h, R = B.R;
  const Vec3 C = B.C;
  // Skin: the head (with ears and a softer jaw), neck, trunk and pelvis cores, arms and legs.
  {
    Build b;
    b.Add(P().sphereHi, TRS(C, {}, Vec3(2 * R, 2 * R * 1.02f, 2 * R * 0.98f)));
    b.Add(P().sphereHi, TRS(C + Vec3(0, -0.42f * R, 0.22f * R), {}, Vec3(1.15f * R, 1.0f * R, 1.1f * R)));
    for (int s = -1; s <= 1; s += 2) b.Ball(C + Vec3(s * 0.97f * R, -0.08f * R, -0.02f * R), {0.22f * R, 0.36f * R, 0.18f * R});
    Reg(B.N("Head"), b.Done());
  }
  // The neck is 0.05 h longer than its bone and centred on it, so both ends sink into the head and
  // the trunk and hide the seam.
  Reg(B.N("Neck"), Build().Add(P().cyl, TRS({0, B.b.neck * h * 0.5f, 0}, {}, {0.052f * h, B.b.neck * h + 0.05f * h, 0.05f * h})).Done());
  // The skin trunk is drawn in by 0.006 h, while the outfits grow outwards, so skin does not show
  // through the cloth when outfits are exchanged.
  Reg(B.N("ChestCore"), Loft(TrunkRings(B, -0.006f * h, 0.0f), 10));
  Reg(B.N("PelvisCore"), Loft({{-0.07f * h, B.pelvisHW() * 0.92f, B.torsoHD() * 0.9f},
                               {0.0f, B.pelvisHW() * 0.98f, B.torsoHD() * 0.92f},
                               {0.03f * h, B.pelvisHW() * 0.8f, B.torsoHD() * 0.8f}},
                              10));
  Reg(B.N("UpperArm"), Build().Limb({0, 0, 0}, B.b.upperArm * h, B.armR).Done());
  Reg(B.N("LowerArm"), Build().Limb({0, 0, 0}, B.b.forearm * h, B.foreR).Done());
  {
    Build b;
    // The palm reaches from just above the wrist to most of the hand's length, and the thumb is a
    // second, tilted ball at the front.
    const float hl = B.b.hand * h;
    b.Ball({0, -hl * 0.4f, 0.004f * h}, {B.foreR * 1.75f, hl * 0.85f, B.foreR * 1.0f});
    b.Ball({0, -hl * 0.18f, B.foreR * 0.8f}, {B.foreR * 0.7f, hl * 0.5f, B.foreR * 0.7f}, {-25, 0, 0});  // thumb
    Reg(B.N("Hand"), b.Done());
  }
  Reg(B.N("Thigh"), Build().Limb({0, 0.01f * h, 0}, B.b.upperLeg * h, B.thighR).Done());
  Reg(B.N("Shin"), Build().Limb({0, 0, 0}, B.b.lowerLeg * h, B.shinR).Done());
  // The face patch in front of the head.
  Reg(B.N("Face"), SpherePatch(C, Vec3(R * 1.012f, R * 1.032f, R * 0.992f), kAzMin, kAzMax, kElMin, kElMax, 16, 12));
  // Eyes: iris, pupil and a highlight, in four colours.
  const Color iris[4] = {Hex(0x5A3A2A), Hex(0x2A2230), Hex(0x7A5A30), Hex(0x3A5A7A)};
  // Eye colour is baked into the vertices, so each of the four colours is a mesh of its own,
  // "Eyes0" to "Eyes3", holding both eyes.
  for (int e = 0; e < 4; ++e) {
    Build b;
    for (int s = -1; s <= 1; s += 2) {
      float az = s * kEyeAz * bw::kDeg2Rad, el = kEyeEl * bw::kDeg2Rad;
      Vec3 d(std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az));
      // Starts on the head's surface at the eye's angles. The iris, the pupil and the highlight
      // are then pushed out along the same direction by 0.02, 0.04 and 0.07 R, so that each shows
      // in front of the last.
      Vec3 p = C + d * Vec3(R * 1.0f, R * 1.02f, R * 0.985f);
      Vec3 ang(0, s * kEyeAz, 0);
      b.Ball(p, {0.34f * R, 0.44f * R, 0.1f * R}, ang, Rgb(0.98f, 0.98f, 0.97f));
      b.Ball(p + d * (0.02f * R) + Vec3(0, -0.02f * R, 0), {0.26f * R, 0.38f * R, 0.1f * R}, ang, iris[e]);
      b.Ball(p + d * (0.04f * R) + Vec3(0, -0.04f * R, 0), {0.13f * R, 0.2f * R, 0.06f * R}, ang,
             Color::Lerp(iris[e], Rgb(0, 0, 0), 0.6f));
      b.Ball(p + d * (0.07f * R) + Vec3(-s * 0.06f * R, 0.09f * R, 0), Vec3(0.09f * R), {}, Rgb(1, 1, 1), -1, true);
    }
    Reg(B.N("Eyes" + std::to_string(e)), b.Done());
  }
  // Hair pieces and their chains.
  for (bool option : {false, true}) {
    auto styles = HairStyles(B, option);
    for (size_t i = 0; i < styles.size(); ++i) {
      // Names look like "Hair3" for the fixed part and "Hair3_Chain0_0" and "Hair3_Chain0_1" for
      // the two segments of its first chain; option styles begin with "HairOP". Code that attaches
      // hair has to build the same strings.
      std::string base = (option ? "HairOP" : "Hair") + std::to_string(i);
      Reg(B.N(base), HairMesh(B, styles[i].name));
      for (size_t c = 0; c < styles[i].chains.size(); ++c) {
        const ChainSpec& cs = styles[i].chains[c];
        Reg(B.N(base + "_Chain" + std::to_string(c) + "_0"), HairChainMesh(cs.len0, cs.width));
        Reg(B.N(base + "_Chain" + std::to_string(c) + "_1"), HairChainMesh(cs.len1, cs.width * 0.75f));
      }
    }
  }
  // Glasses: frames around both eyes, a bridge and the temples.
  for (int gl = 0; gl < 3; ++gl) {
    Build b;
    const Color frame = gl == 0 ? Hex(0x202024) : gl == 1 ? Hex(0xA8323A) : Hex(0xC9A64A);
    const float z = C.z + R * 1.08f, y = C.y + std::sin(kEyeEl * bw::kDeg2Rad) * R;
    // Frame 0 is a rectangle of four bars, the other two are rings of eight.
    const int sides = gl == 0 ? 4 : 8;
    const float rw = gl == 0 ? 0.3f * R : 0.26f * R, rh = gl == 0 ? 0.21f * R : 0.26f * R;
    for (int s = -1; s <= 1; s += 2) {
      const float x = s * std::sin(kEyeAz * bw::kDeg2Rad) * R;
      for (int k = 0; k < sides; ++k) {
        // Each bar sits at angle a and is turned by a, which lays its long side along the rim. In
        // the rectangle, even k are the upright sides of length 2 rh and odd k the level ones of
        // length 2 rw. An octagon around a radius of 0.26 R has sides of about 0.215 R, so bars of
        // 0.24 R close the ring.
        float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(sides) + (sides == 4 ? 0 : kPi / 8);
        // The half of each rim towards the ear is set back by 0.06 R, which makes the glasses
        // follow the curve of the face.
        Vec3 p(x + std::cos(a) * rw, y + std::sin(a) * rh, z - (s * std::cos(a) > 0 ? 0.06f * R : 0));
        float len = sides == 4 ? (k % 2 ? rw * 2 : rh * 2) : 0.24f * R;
        b.Box(p, {0.035f * R, len + 0.03f * R, 0.035f * R}, {0, 0, a * bw::kRad2Deg}, frame);
      }
      b.Box({s * 0.96f * R, y + 0.05f * R, C.z + 0.5f * R}, {0.03f * R, 0.03f * R, 1.0f * R}, {0, s * -8.0f, 0}, frame);
    }
    b.Box({0, y + 0.08f * R, z}, {0.2f * R, 0.035f * R, 0.035f * R}, {}, frame);
    Reg(B.N("Glasses" + std::to_string(gl)), b.Done());
  }
  // Hats.
  {
    // The hats are built around this point above the head's centre. Their crowns are wider than
    // the default hair cap of 2.14 R in the styles that pull over the head, and each hat carries
    // its colours in the vertices.
    const Vec3 top = C + Vec3(0, 0.62f * R, -0.06f * R);
    Build cap;
    cap.Ball(top + Vec3(0, -0.15f * R, 0), {2.24f * R, 1.5f * R, 2.3f * R}, {}, Hex(0x2F4A8A));
    cap.Box(top + Vec3(0, -0.42f * R, 1.2f * R), {1.5f * R, 0.06f * R, 0.8f * R}, {-8, 0, 0}, Hex(0x2F4A8A));
    cap.Ball(top + Vec3(0, 0.58f * R, 0), Vec3(0.16f * R), {}, Hex(0xF0F0F0));
    Reg(B.N("Hat0"), cap.Done(true));
    Build straw;
    straw.Cyl(top + Vec3(0, -0.32f * R, 0), {3.6f * R, 0.06f * R, 3.6f * R}, {-6, 0, 0}, Hex(0xE6CF8A));
    straw.Cyl(top + Vec3(0, 0.0f, 0), {2.05f * R, 0.7f * R, 2.05f * R}, {-6, 0, 0}, Hex(0xE6CF8A));
    straw.Cyl(top + Vec3(0, -0.22f * R, 0), {2.1f * R, 0.18f * R, 2.1f * R}, {-6, 0, 0}, Hex(0xC0333D));
    Reg(B.N("Hat1"), straw.Done(true));
    Build beanie;
    beanie.Ball(top + Vec3(0, -0.12f * R, 0), {2.24f * R, 1.7f * R, 2.3f * R}, {-6, 0, 0}, Hex(0x3F7A5A));
    beanie.Cyl(top + Vec3(0, -0.48f * R, 0), {2.3f * R, 0.3f * R, 2.34f * R}, {-6, 0, 0}, Hex(0x356A4E));
    beanie.Ball(top + Vec3(0, 0.72f * R, -0.1f * R), Vec3(0.4f * R), {}, Hex(0xF0E6D8));
    Reg(B.N("Hat2"), beanie.Done(true));
    Build police;
    police.Cyl(top + Vec3(0, -0.12f * R, 0), {2.05f * R, 0.7f * R, 2.1f * R}, {-4, 0, 0}, Hex(0x1E2A48));
    police.Cyl(top + Vec3(0, 0.25f * R, -0.02f * R), {2.4f * R, 0.14f * R, 2.45f * R}, {-4, 0, 0}, Hex(0x1E2A48));
    police.Box(top + Vec3(0, -0.42f * R, 1.05f * R), {1.4f * R, 0.06f * R, 0.6f * R}, {-16, 0, 0}, Hex(0x111111));
    police.Box(top + Vec3(0, 0.0f, 1.06f * R), {0.3f * R, 0.3f * R, 0.06f * R}, {}, Hex(0xD9B44A));
    Reg(B.N("Hat3"), police.Done(true));
  }
  // Accessories: hair ribbon, face mask, headphones, muffler, wrist watch, hair clip.
  {
    Build ribbon;
    // The number in "Option0" to "Option5" also decides the bone. The ribbon, mask, headphones and
    // clip are placed from the head centre C, the muffler is relative to the neck bone and the
    // watch to the forearm.
    Vec3 p = C + Vec3(0, 0.55f * R, -0.85f * R);
    for (int s = -1; s <= 1; s += 2) ribbon.Cone(p + Vec3(s * 0.35f * R, 0, 0), {0.5f * R, 0.7f * R, 0.25f * R}, {0, 0, s * 90.0f}, Hex(0xD8334A));
    ribbon.Ball(p, Vec3(0.22f * R), {}, Hex(0xB82840));
    Reg(B.N("Option0"), ribbon.Done(true));
    Build mask;
    // A second patch over the lower face. Its radius of 1.05 R clears the face patch at about 1.01
    // R, and its upper edge at -14 degrees stays below the eyes, which are centred at -6.
    mask.Add(SpherePatch(C, Vec3(R * 1.05f, R * 1.07f, R * 1.03f), -48, 48, -52, -14, 8, 4), Mat4(1), Hex(0xF2F2F2));
    for (int s = -1; s <= 1; s += 2) mask.Box({s * 0.95f * R, C.y - 0.2f * R, C.z + 0.35f * R}, {0.03f * R, 0.04f * R, 0.8f * R}, {0, s * -20.0f, 0}, Hex(0xEEEEEE));
    Reg(B.N("Option1"), mask.Done());
    Build phones;
    for (int k = 0; k <= 6; ++k) {
      // Runs from 0 to 180 degrees in seven steps, so the band goes from the -X side over the top
      // to the +X side, where the loop below adds the cups.
      float a = kPi * static_cast<float>(k) / 6.0f;
      phones.Box(C + Vec3(-std::cos(a) * 1.12f * R, std::sin(a) * 1.12f * R + 0.05f * R, -0.05f * R), {0.14f * R, 0.45f * R, 0.18f * R}, {0, 0, 90 - a * bw::kRad2Deg}, Hex(0x303038));
    }
    for (int s = -1; s <= 1; s += 2) phones.Cyl(C + Vec3(s * 1.1f * R, 0.0f, -0.05f * R), {0.6f * R, 0.24f * R, 0.6f * R}, {0, 0, 90}, Hex(0xE05A7A));
    Reg(B.N("Option2"), phones.Done(true));
    Build muffler;  // on the neck bone
    muffler.Cyl({0, B.b.neck * h * 0.35f, 0}, {0.13f * h, 0.045f * h, 0.12f * h}, {}, Hex(0xC0333D));
    muffler.Box({0.035f * h, -0.03f * h, 0.05f * h}, {0.05f * h, 0.12f * h, 0.016f * h}, {8, 0, 6}, Hex(0xC0333D));
    muffler.Box({0.035f * h, -0.08f * h, 0.056f * h}, {0.05f * h, 0.012f * h, 0.018f * h}, {8, 0, 6}, Hex(0xF0F0F0));
    Reg(B.N("Option3"), muffler.Done(true));
    Build watch;  // on the left forearm, at the wrist
    watch.Cyl({0, -B.b.forearm * h * 0.86f, 0}, {B.foreR * 2.3f, 0.016f * h, B.foreR * 2.3f}, {}, Hex(0x303038));
    watch.Cyl({0, -B.b.forearm * h * 0.86f, B.foreR * 1.05f}, {0.022f * h, 0.006f * h, 0.022f * h}, {90, 0, 0}, Hex(0xD9D9D9));
    Reg(B.N("Option4"), watch.Done());
    Build clip;
    Vec3 cp = C + Vec3(-0.55f * R, 0.62f * R, 0.75f * R);
    clip.Box(cp, {0.32f * R, 0.08f * R, 0.06f * R}, {0, -30, 20}, Hex(0xF2C94C));
    clip.Ball(cp + Vec3(-0.1f * R, 0.04f * R, 0.04f * R), Vec3(0.14f * R), {}, Hex(0xF28C4C), -1, true);
    Reg(B.N("Option5"), clip.Done(true));
  }
  // Outfits: the body meshes, the option body meshes, and the pieces that follow them.
  const auto& outfits = Outfits(B.type);
  // The index must stay equal to the outfit's place in the list, since users pair "Body3" with the
  // entry at index 3.
  for (size_t i = 0; i < outfits.size(); ++i) Reg(B.N("Body" + std::to_string(i)), TrunkMesh(B, outfits[i]));
  const auto& options = OptionOutfits(B.type);
  for (size_t i = 0; i < options.size(); ++i) Reg(B.N("BodyOP" + std::to_string(i)), TrunkMesh(B, options[i]));
  const float ua = B.b.upperArm * h, fa = B.b.forearm * h;
  {
    Build s;
    // Covers the upper 45 percent of the upper arm, with a ball that closes the shoulder. Sleeves
    // point at the MAIN cell, so giving them the body's material is enough to match their colour.
    s.Add(Cells(Loft({{-ua * 0.45f, B.armR * 1.28f, B.armR * 1.28f}, {-0.01f * h, B.armR * 1.25f, B.armR * 1.2f}}, 8), MAIN), Mat4(1));
    s.Ball({0, -0.01f * h, 0}, Vec3(B.armR * 2.4f), {}, {}, MAIN);
    Reg(B.N("SleeveShort"), s.Done());
    Build l;
    // Runs half a forearm radius past the elbow, while the lower sleeve starts 0.01 h above it.
    // The overlap keeps the sleeve closed when the arm bends.
    l.Add(Cells(Loft({{-ua - B.foreR * 0.5f, B.armR * 1.12f, B.armR * 1.12f}, {-0.01f * h, B.armR * 1.18f, B.armR * 1.15f}}, 8), MAIN), Mat4(1));
    l.Ball({0, -0.01f * h, 0}, Vec3(B.armR * 2.3f), {}, {}, MAIN);
    Reg(B.N("SleeveUpper"), l.Done());
    Build f;
    // Ends at 92 percent of the forearm to leave the wrist free. The two lowest rings form the
    // cuff.
    f.Add(Cells(Loft({{-fa * 0.92f, B.foreR * 1.25f, B.foreR * 1.25f}, {-fa * 0.8f, B.foreR * 1.28f, B.foreR * 1.28f}, {0.01f * h, B.armR * 1.05f, B.armR * 1.05f}}, 8), MAIN), Mat4(1));
    Reg(B.N("SleeveLower"), f.Done());
  }
  // One shape is registered twice with different palette cells, because some outfits want the main
  // colour there and others the accent. OutfitSync shows one of the two or neither.
  auto shorts = [&](int cell, float grow) {
    std::vector<Ring> r = {{-0.11f * h, B.pelvisHW() + grow * 1.4f, B.torsoHD() * 0.96f + grow},
                           {-0.02f * h, B.pelvisHW() + grow, B.torsoHD() * 0.94f + grow},
                           {0.045f * h, B.pelvisHW() * 0.97f + grow, B.torsoHD() * 0.9f + grow}};
    return Cells(Loft(r, 10), cell);
  };
  Reg(B.N("PelvisMain"), shorts(MAIN, 0.006f * h));
  Reg(B.N("PelvisAccent"), shorts(ACCENT, 0.006f * h));
  Reg(B.N("Panty"), Loft({{-0.075f * h, B.pelvisHW() * 0.95f + 0.002f * h, B.torsoHD() * 0.93f},
                          {0.02f * h, B.pelvisHW() + 0.002f * h, B.torsoHD() * 0.94f}},
                         10));
  // Apron and winter coat (uniform options), in the Chest bone's space.
  {
    Build apron;
    // Lies beyond the usual cloth front of 0.98 torsoHD + 0.006 h, so the apron can be worn over
    // an outfit.
    float fz = B.torsoHD() + 0.012f * h;
    apron.Box({0, B.waistY() + 0.02f * h, fz}, {B.torsoHW() * 1.5f, 0.26f * h, 0.01f * h}, {4, 0, 0}, Hex(0xF4B8C8));
    apron.Box({0, B.shoulderY - 0.08f * h, fz - 0.004f * h}, {B.torsoHW() * 1.0f, 0.13f * h, 0.01f * h}, {}, Hex(0xF4B8C8));
    apron.Box({0, B.waistY() + 0.1f * h, fz + 0.006f * h}, {B.torsoHW() * 1.5f, 0.014f * h, 0.012f * h}, {}, Hex(0xFFFFFF));
    Reg(B.N("ApronOP"), apron.Done());
    Build coat;
    // Grows by 0.02 h, more than the lab coat's 1.6 * 0.006 h = 0.0096 h and the sash's 0.018 h,
    // and so fits over the outfits' trunks.
    coat.Add(Loft(TrunkRings(B, 0.02f * h, 0.22f * h), 10), Mat4(1), Hex(0xB08A5A));
    for (int i = 0; i < 3; ++i) coat.Ball({0.02f * h, B.neckY - 0.1f * h - i * 0.07f * h, B.torsoHD() + 0.026f * h}, Vec3(0.014f * h), {}, Hex(0x3A2A1A));
    coat.Cyl({0, B.neckY - 0.005f * h, 0}, {0.11f * h, 0.03f * h, 0.1f * h}, {}, Hex(0x9A7448));
    Reg(B.N("CoatOP"), coat.Done());
  }
  // Skirt: a pleated flare hanging from the waist (its bone scales it longer).
  {
    // The skirt covers half of the thigh, or 0.7 of it on the adult. Its top ring is at y = 0, so
    // scaling the bone lengthens it downwards from the waist.
    const float len = B.b.upperLeg * h * (B.adult ? 0.7f : 0.5f);
    auto sk = Loft({{-len, B.pelvisHW() * 1.45f, B.torsoHD() * 1.45f}, {-len * 0.5f, B.pelvisHW() * 1.25f, B.torsoHD() * 1.22f},
                    {0, B.pelvisHW() * 1.04f, B.torsoHD() * 1.0f}},
                   12);
    Reg(B.N("Skirt"), sk->Faceted());
  }
  // Leg wear: knee socks, trousers, tights.
  const float ul = B.b.upperLeg * h, ll = B.b.lowerLeg * h;
  Reg(B.N("Socks"), Loft({{-ll - 0.01f * h, B.shinR * 1.12f, B.shinR * 1.12f}, {-ll * 0.3f, B.shinR * 1.14f, B.shinR * 1.14f}, {-ll * 0.12f, B.shinR * 1.1f, B.shinR * 1.1f}}, 8));
  Reg(B.N("TrouserPelvis"), Loft({{-0.08f * h, B.pelvisHW() * 1.02f + 0.008f * h, B.torsoHD() * 0.98f}, {0.05f * h, B.pelvisHW() * 0.98f + 0.008f * h, B.torsoHD() * 0.94f}}, 10));
  // The lowest ring has the same radius, 1.35 shinR, as the top ring of the shin piece, and the
  // two overlap by 0.02 h, so the trouser leg looks continuous at the knee.
  Reg(B.N("TrouserThigh"), Loft({{-ul - 0.01f * h, B.shinR * 1.35f, B.shinR * 1.35f}, {-ul * 0.5f, B.thighR * 1.1f, B.thighR * 1.1f}, {0.02f * h, B.thighR * 1.16f, B.thighR * 1.16f}}, 8));
  Reg(B.N("TrouserShin"), Loft({{-ll - 0.006f * h, B.shinR * 1.4f, B.shinR * 1.45f}, {0.01f * h, B.shinR * 1.35f, B.shinR * 1.35f}}, 8));
  Reg(B.N("TightsPelvis"), Loft({{-0.075f * h, B.pelvisHW() * 0.95f + 0.003f * h, B.torsoHD() * 0.93f}, {0.03f * h, B.pelvisHW() * 0.97f + 0.003f * h, B.torsoHD() * 0.9f}}, 10));
  // The tights follow the same plan as the trousers with much smaller margins, 3 to 6 percent over
  // the leg.
  Reg(B.N("TightsThigh"), Loft({{-ul, B.shinR * 1.05f, B.shinR * 1.05f}, {0.012f * h, B.thighR * 1.03f, B.thighR * 1.03f}}, 8));
  Reg(B.N("TightsShin"), Loft({{-ll - 0.012f * h, B.shinR * 1.06f, B.shinR * 1.06f}, {0.005f * h, B.shinR * 1.06f, B.shinR * 1.06f}}, 8));
  // Shoes: loafers, indoor shoes, trainers; the options: boots and red high-tops.
  const float fh = B.b.footHeight * h, fl = B.b.footLength * h, fw = B.shinR * 1.9f;
  // Builds sole, upper and toe cap relative to the foot bone at the ankle, hence the negative
  // heights. `height` raises the upper: 0.02 h lifts its top edge by 0.018 h and lowers its bottom
  // edge by 0.002 h into the sole.
  auto shoe = [&](Color body, Color sole, Color toe, float height) {
    Build b;
    b.Box({0, -fh * 0.9f, fl * 0.28f}, {fw * 1.05f, fh * 0.35f, fl * 1.12f}, {}, sole);
    b.Box({0, -fh * 0.35f + height * 0.4f, fl * 0.2f}, {fw, fh * 1.1f + height, fl * 0.85f}, {}, body);
    b.Ball({0, -fh * 0.45f, fl * 0.62f}, {fw * 1.02f, fh * 1.3f, fl * 0.5f}, {}, toe);
    return b.Done();
  };
  Reg(B.N("Shoe0"), shoe(Hex(0x4A2E22), Hex(0x2A1A14), Hex(0x4A2E22), 0));
  Reg(B.N("Shoe1"), shoe(Hex(0xF4F4F0), Hex(0xE0E0DA), B.girl ? Hex(0xD04A5A) : Hex(0x3A6AC0), 0));
  Reg(B.N("Shoe2"), shoe(Hex(0xF0F0F0), Hex(0x303030), Hex(0x2F4A8A), 0.01f * h));
  Reg(B.N("ShoeOP0"), shoe(Hex(0x5A3A26), Hex(0x2A1A14), Hex(0x5A3A26), 0.02f * h));
  // The boot's shaft is a piece of its own because it is measured along the lower leg and has to
  // move with the shin, not with the foot.
  Reg(B.N("BootShaft"), Loft({{-ll - 0.005f * h, B.shinR * 1.3f, B.shinR * 1.3f}, {-ll * 0.45f, B.shinR * 1.32f, B.shinR * 1.32f}}, 8));
  Reg(B.N("ShoeOP1"), shoe(Hex(0xC0333D), Hex(0xF0F0F0), Hex(0xF0F0F0), 0.03f * h));
}

// ---------------------------------------------------------------------------------------------
// Items and vehicles: colours the templates give their primitive shapes.

void RegisterPropMaterials() {
  // The names are used as "Material/Prop/" plus the entry, so renaming one here breaks templates
  // that ask for it.
  const std::vector<std::pair<const char*, uint32_t>> cols = {
      {"Red", 0xC8323C},      {"Cola", 0x5A1E14},      {"Blue", 0x3A62B0},     {"Navy", 0x27304F},
      {"White", 0xF2F2EE},    {"Black", 0x202024},     {"Grey", 0x7A7D84},     {"DarkGrey", 0x404248},
      {"Steel", 0xA8ADB4},    {"Wood", 0x8A5A36},      {"LightWood", 0xC89A62}, {"Green", 0x3E8A4E},
      {"Yellow", 0xF0C23A},   {"Orange", 0xE8822E},    {"Brown", 0x6B4A36},    {"Bread", 0xD9A35A},
      {"Rice", 0xF6F4EC},     {"Nori", 0x1E2A22},      {"Pink", 0xEE9AB0},     {"Cream", 0xF3E9D2},
      {"Glass", 0x9FC7D8},    {"Rubber", 0x18181A},    {"Chrome", 0xD6DADE},   {"Gold", 0xD9B44A},
      {"Leather", 0x5A3A26},  {"Khaki", 0x7A7A4A},     {"Olive", 0x4A5A32},    {"Horse", 0x7A4A2A},
      {"HorseDark", 0x3A2418}, {"Mane", 0x2A1A12},     {"TaxiYellow", 0xF2C230}, {"PoliceWhite", 0xF4F4F4},
      {"Light", 0xFFF6C8},    {"RedLight", 0xE02020},  {"BlueLight", 0x2050E0}, {"Sky", 0x9FC3E6},
      {"Lime", 0x9ACD32},     {"Purple", 0x6A4A9A},    {"Tan", 0xC8A878},      {"Beam", 0x60E0FF},
  };
  for (auto& [n, v] : cols) NewMat(std::string("Material/Prop/") + n, Hex(v));
}

// Set once and never cleared, so the libraries are filled a single time per process however many
// runtimes are started.
bool g_registered = false;

}  // namespace

// ---------------------------------------------------------------------------------------------

void RegisterCharacterMaterials() {
  if (g_registered) return;
  // Set before the work begins, so a nested call would return at once instead of registering
  // everything twice.
  g_registered = true;
  // Skins, the zombie skin, the plain white ground of vertex-coloured pieces.
  NewMat("Material/Chara/Skin0", Hex(0xFBE0CF));
  NewMat("Material/Chara/Skin1", Hex(0xF1C9A8));
  NewMat("Material/Chara/Skin2", Hex(0xC99A72));
  NewMat("Material/Chara/SkinZombie", Hex(0x9AAE8E));
  // White materials leave vertex colours unchanged. This is what lets hair, eyes and accessories
  // bring their colours in the mesh.
  NewMat("Material/Chara/Vertex", Rgb(1, 1, 1));
  NewMat("Material/Chara/Hair", Rgb(1, 1, 1));
  NewMat("Material/Chara/Eye", Rgb(1, 1, 1));
  // Face looks (the eye materials) and the zombie face.
  const Color lash = Hex(0x2A1E1E);
  // The values are brows, mouth, blush and lash colour, in the order of FaceStyle.
  DrawFace("Material/Chara/Face0", {0, 0, false, lash});
  DrawFace("Material/Chara/Face1", {1, 1, false, lash});
  DrawFace("Material/Chara/Face2", {2, 2, true, lash});
  DrawFace("Material/Chara/Face3", {3, 3, false, Hex(0x3A2424)});
  DrawFace("Material/Chara/FaceZombie", {0, 1, false, lash, true});
  // Underwear, skirts, leg wear.
  NewMat("Material/Chara/Panty0", Hex(0xF6F6F6));
  NewMat("Material/Chara/Panty1", Hex(0xF6C8D6));
  NewMat("Material/Chara/Panty2", Hex(0xBFD8F0));
  const std::array<std::array<Color, 4>, 4> skirts = {{{Hex(0x27304F), Hex(0x27304F), Hex(0x27304F), Hex(0x27304F)},
                                                       {Hex(0x5E6068), Hex(0x5E6068), Hex(0x5E6068), Hex(0x5E6068)},
                                                       {Hex(0x9A2A34), Hex(0x9A2A34), Hex(0x9A2A34), Hex(0x9A2A34)},
                                                       {Hex(0x222226), Hex(0x222226), Hex(0x222226), Hex(0x222226)}}};
  for (size_t i = 0; i < skirts.size(); ++i) {
    // Tartan: crossing bands over the base colour.
    auto t = NewTexture("Texture/Chara/Skirt" + std::to_string(i), 16, 16);
    Color base = skirts[i][0];
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        // The pattern repeats every 8 pixels: dark bands two pixels wide at 0 and 1, and a light
        // line at 5.
        bool bx = (x % 8) < 2, by = (y % 8) < 2, thin = x % 8 == 5 || y % 8 == 5;
        Color c = base;
        // The base is darkened by 0.3 under one band and by 0.5 where two cross, like woven cloth.
        // The light line is applied afterwards and replaces the band it crosses; the last skirt
        // goes without it.
        if (bx || by) c = Color::Lerp(base, Rgb(0.05f, 0.05f, 0.08f), bx && by ? 0.5f : 0.3f);
        if (thin && i != 3) c = Color::Lerp(base, Rgb(0.95f, 0.9f, 0.8f), 0.45f);
        t->SetPixel(x, y, c);
      }
    // NewTexture turns wrapping off, but the texture scale set below runs the coordinates past 1,
    // which needs it on.
    t->repeat = true;
    t->MarkChanged();
    auto m = NewMat("Material/Chara/Skirt" + std::to_string(i), Rgb(1, 1, 1));
    m->SetMainTexture(t);
    m->SetTextureScale("_MainTex", {3, 2});
  }
  NewMat("Material/Chara/Legwear0", Hex(0x24283A));
  NewMat("Material/Chara/Legwear1", Hex(0x45474E));
  NewMat("Material/Chara/Legwear2", Hex(0x1A1A1E));
  NewMat("Material/Chara/Legwear3", Hex(0x2A3A6A));
  // Outfit palettes.
  for (const Family& f : Families())
    for (size_t v = 0; v < f.variants.size(); ++v) PaletteMat(OutfitMaterial(f.name, static_cast<int>(v)), f.variants[v]);
  // One pass per entry of kTypeNames. The temporary Body lives until its call returns, which is
  // long enough because only finished meshes are kept.
  for (int t = 0; t < 5; ++t) RegisterBodyType(Body(t));
  RegisterPropMaterials();
}

const std::vector<std::string>& OutfitNames(int charaType) {
  static std::array<std::vector<std::string>, 3> names;
  // The types share three lists: 0 and 1 the first, 4 the last, 2 and 3 the one between. A list is
  // filled at the first request, and the reference stays valid because the array is static.
  int k = charaType <= 1 ? 0 : charaType == 4 ? 2 : 1;
  if (names[static_cast<size_t>(k)].empty())
    for (auto& o : Outfits(charaType)) names[static_cast<size_t>(k)].push_back(o.name);
  return names[static_cast<size_t>(k)];
}

const std::vector<std::string>& HairNames(int charaType) {
  static std::array<std::vector<std::string>, 2> names;
  // There are only two hair families, and the adult shares the boys' one. The Body is built just
  // to call HairStyles; the names do not depend on its measures.
  int k = charaType <= 1 ? 0 : 1;
  if (names[static_cast<size_t>(k)].empty())
    for (auto& s : HairStyles(Body(charaType), false)) names[static_cast<size_t>(k)].push_back(s.name);
  return names[static_cast<size_t>(k)];
}

void RegisterCharacterPartComponents() {
  bw::ComponentRegistry::Register<PartLink>();
  bw::ComponentRegistry::Register<OutfitSync>();
}

// --- PartLink ----------------------------------------------------------------------------------

void PartLink::OnEnable() {
  // Enabling this one component shows all of its pieces, wherever they hang on the skeleton, and
  // applies its material again in case another part changed it meanwhile.
  for (auto& p : pieces)
    if (auto* go = p.get()) go->SetActive(true);
  ApplyMaterial();
}

// The pieces are switched one by one because they need not be children of this object and would
// not follow its own state.
void PartLink::OnDisable() {
  for (auto& p : pieces)
    if (auto* go = p.get()) go->SetActive(false);
}

// The link owns its pieces, so they go with it. Pieces already gone, or no longer in a runtime,
// are passed over. The targets are only recoloured by the link and are left alone.
void PartLink::OnDestroy() {
  for (auto& p : pieces)
    if (auto* go = p.get(); go && go->runtime()) go->runtime()->Destroy(go);
}

// An empty or unknown material name leaves the targets as they are, so a part without a colour of
// its own does not strip the one in place.
void PartLink::ApplyMaterial() {
  if (material.empty()) return;
  auto m = bw::MaterialLibrary::Find(material);
  if (!m) return;
  for (auto& t : targets)
    if (auto* go = t.get())
      if (auto* mr = go->GetComponent<bw::MeshRenderer>()) mr->SetSharedMaterial(m);
}

void PartLink::Reflect(bw::Reflector& r) {
  r.Field("pieces", pieces);
  r.Field("material", material);
  r.Field("targets", targets);
}

// --- OutfitSync --------------------------------------------------------------------------------

void OutfitSync::Start() { Sync(); }
// Runs after the frame's updates, so an outfit changed by game code gets matching sleeves before
// it is drawn.
void OutfitSync::LateUpdate() { Sync(); }

// Derives everything from what the body currently shows, so code that swaps the body's mesh or
// material need not know about sleeves, pelvis pieces or leg wear.
void OutfitSync::Sync() {
  bw::GameObject* go = body.get();
  // The body's renderer, looked up again only when the body or its renderer changed.
  auto* mr = static_cast<bw::MeshRenderer*>(renderer_.get());
  // The second test catches a `body` that was pointed at another object while the old renderer is
  // still alive.
  if (!mr || mr->gameObject() != go) {
    mr = go ? go->GetComponent<bw::MeshRenderer>() : nullptr;
    renderer_ = mr;
  }
  if (!mr) return;
  const Mesh* mesh = mr->currentMesh();
  const auto& mats = mr->sharedMaterials();
  // The usual frame ends here: the same mesh and the same first material mean nothing to do. The
  // stored pointers are only compared, never followed.
  if (mesh == lastMesh_ && (mats.empty() ? nullptr : mats[0].get()) == lastMaterial_) return;
  auto mat = mr->sharedMaterial();
  lastMesh_ = mesh;
  lastMaterial_ = mat.get();
  current_ = -1;
  for (size_t i = 0; i < outfitMeshes.size(); ++i)
    if (mesh && bw::MeshLibrary::Find(outfitMeshes[i]).get() == mesh) {
      current_ = static_cast<int>(i);
      break;
    }
  // Yields 0, meaning none, when no outfit was recognised or the list is too short. With modes {2,
  // 1}, outfit 1 reads 1 and outfit 5 reads 0, so short lists are allowed.
  auto at = [&](const std::vector<int>& v) {
    return current_ >= 0 && static_cast<size_t>(current_) < v.size() ? v[static_cast<size_t>(current_)] : 0;
  };
  const int sleeves = at(sleeveModes), pelvis = at(pelvisModes);
  const bool swim = at(swimOutfits) != 0;
  // The material goes to hidden pieces too. Their coordinates point into the same palette layout
  // as the body's, so they take its colours by sharing its material. Without a material they keep
  // the one they have.
  auto dress = [&](std::vector<bw::Ref<bw::GameObject>>& list, bool on) {
    for (auto& r : list)
      if (auto* p = r.get()) {
        p->SetActive(on);
        if (auto* pr = p->GetComponent<bw::MeshRenderer>(); pr && mat) pr->SetSharedMaterial(mat);
      }
  };
  dress(sleeveShort, sleeves == 1);
  dress(sleeveLong, sleeves == 2);
  dress(pelvisMain, pelvis == 1);
  dress(pelvisAccent, pelvis == 2);
  // Acts only on the change into swimwear. Going from one swim outfit to another must not record
  // the states again, or the hidden state would overwrite what is to be restored.
  if (swim && !swimming_) {
    legwearWas_.clear();
    for (auto& r : legwear) {
      bw::GameObject* p = r.get();
      // Pushed for a missing piece as well, so that the entries keep the same index as `legwear`.
      legwearWas_.push_back(p && p->activeSelf());
      if (p) p->SetActive(false);
    }
  } else if (!swim && swimming_) {
    // Gives each piece the state it had before, so leg wear that was already off stays off. The
    // double bound covers a list that changed its length in between.
    for (size_t i = 0; i < legwear.size() && i < legwearWas_.size(); ++i)
      if (auto* p = legwear[i].get()) p->SetActive(legwearWas_[i]);
  }
  swimming_ = swim;
}

void OutfitSync::Reflect(bw::Reflector& r) {
  // Only the setup is listed. The cached renderer, the last mesh and material and the saved leg
  // wear states are left out and are built up again by Sync.
  r.Field("body", body);
  r.Field("outfitMeshes", outfitMeshes);
  r.Field("sleeveModes", sleeveModes);
  r.Field("pelvisModes", pelvisModes);
  r.Field("swimOutfits", swimOutfits);
  r.Field("sleeveShort", sleeveShort);
  r.Field("sleeveLong", sleeveLong);
  r.Field("pelvisMain", pelvisMain);
  r.Field("pelvisAccent", pelvisAccent);
  r.Field("legwear", legwear);
}
