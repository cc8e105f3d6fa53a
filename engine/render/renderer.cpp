/*
 * Draws a Runtime's scene with OpenGL into an offscreen target and copies it to the window. Render
 * reads the light, fog and sky settings, merges static renderers into cached batches, draws a
 * shadow map around one camera, then draws the cameras in depth order and resolves the picture.
 * The passes share Impl: frame constants must be set before BeginPass, which marks uniforms stale
 * for UseProgram to upload on first use. Particles, sprites, lines and decals pass through one
 * stream buffer that DrawStream empties. Meshes and textures are uploaded when first drawn and
 * belong to one context serial. Init must succeed before Render draws.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <deque>
#include <unordered_map>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>
#include <stb_image_write.h>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/render/camera.h"
#include "engine/render/gl_api.h"
#include "engine/render/particles.h"
#include "engine/render/render_components.h"
#include "engine/render/shaders.h"
#include "engine/render/window.h"

using namespace bwgl;

namespace bw {
namespace {

using shaders::Program;
// Sizes the program table, so kCount has to stay the last enumerator of Program.
constexpr int kProgramCount = static_cast<int>(Program::kCount);
constexpr unsigned kVariantCount = shaders::kVariantCount;
// Static renderers are grouped by world squares of this side, and a change to one of them rebuilds
// its whole square. It is three chunks wide, so cell and chunk grid lines coincide.
constexpr float kStaticCellSize = 48.0f;
// Static batches are culled in squares of this size inside their cell.
constexpr float kStaticChunkSize = 16.0f;
// Static parts smaller than this on screen (the diameter of their bounds, in pixels,
// weighed by how much of them shows through the fog) are left out.
constexpr float kMinStaticPixels = 2.0f;
// Shadow casters smaller than this on screen are left out. Moving casters are compared with it
// directly, static ones through the ratio kMinStaticPixels / kShadowPixels in ShadowPass.
constexpr float kShadowPixels = 8.0f;
// Moving shadow casters smaller than this on screen cast the shadow of a coarse copy.
constexpr float kShadowDetailPixels = 64.0f;
// Moving things without levels of their own smaller than this on screen draw a coarse copy.
constexpr float kCoarsePixels = 24.0f;

// The renderer whose Init last succeeded, not owned. Shutdown leaves it set; the destructor clears
// it if it still points to that renderer.
Renderer* g_current = nullptr;

// --- GPU resource lifetime ----------------------------------------------------

void DeleteMeshGpu(Mesh::GpuState& g) {
  // Object names mean something only in the context that made them. After a context change the
  // same numbers may belong to other objects, so stale names are forgotten without a delete.
  if (Loaded() && g.context == ContextSerial()) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
  }
  // Zeroed names make EnsureMesh create new objects should the mesh be drawn again.
  g = {};
}

// Texture counterpart of DeleteMeshGpu, with the same rule: delete in the owning context,
// otherwise just forget the name.
void DeleteTextureGpu(Texture::GpuState& g) {
  if (Loaded() && g.context == ContextSerial() && g.id) glDeleteTextures(1, &g.id);
  g = {};
}

// Records the Vertex layout into the bound vertex array. The vertex buffer must already be bound
// to GL_ARRAY_BUFFER, because each pointer call captures that binding. Locations 0 to 3 are
// position, normal, uv and colour, and the vertex shaders have to agree with them.
void SetupVertexLayout() {
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, uv)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(Vertex), reinterpret_cast<void*>(offsetof(Vertex, color)));
}

// Makes the GPU copy match the mesh's version and returns false when there is nothing to draw. It
// leaves the vertex array bound only when it uploads, so callers bind it themselves afterwards.
bool EnsureMesh(const Mesh& m) {
  auto& g = m.gpu;
  if (m.indices.empty()) return false;
  // Names from an earlier context died with it; dropping them forces a full upload into the
  // current one.
  if (g.context != ContextSerial()) g = {};
  // The version is the sole sign of a change: edits to vertices or indices that do not raise it
  // never reach the GPU.
  if (g.vao && g.uploadedVersion == m.version()) return true;
  if (!g.vao) {
    glGenVertexArrays(1, &g.vao);
    glGenBuffers(1, &g.vbo);
    glGenBuffers(1, &g.ibo);
    g.context = ContextSerial();
  }
  // The vertex array is bound first because the index buffer binding is stored in it; otherwise
  // the binding would land in whichever array was bound before.
  glBindVertexArray(g.vao);
  glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertices.size() * sizeof(Vertex)), m.vertices.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.indices.size() * sizeof(uint32_t)),
               m.indices.data(), GL_STATIC_DRAW);
  SetupVertexLayout();
  g.uploadedVersion = m.version();
  return true;
}

// Returns the texture's GL name, uploading it if its version changed. An upload binds it on the
// active texture unit, while an up-to-date texture is not bound at all, so the caller selects the
// unit and binds the result.
GLuint EnsureTexture(const Texture& t) {
  auto& g = t.gpu;
  if (g.context != ContextSerial()) g = {};
  if (g.id && g.uploadedVersion == t.version()) return g.id;
  if (!g.id) {
    glGenTextures(1, &g.id);
    g.context = ContextSerial();
  }
  glBindTexture(GL_TEXTURE_2D, g.id);
  // Rows are tightly packed, so no padding may be assumed between them.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, t.width(), t.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels().data());
  glGenerateMipmap(GL_TEXTURE_2D);
  // Filter and wrap settings are read during an upload only, so changing bilinear or repeat takes
  // effect with the next new version. The non-bilinear case never samples the mipmaps.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, t.bilinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.bilinear ? GL_LINEAR : GL_NEAREST);
  GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  g.uploadedVersion = t.version();
  return g.id;
}

// --- programs -----------------------------------------------------------------

struct ProgramInfo {
  // Zero until BuildProgram succeeds. Variants that compile alike hold the same name in several
  // entries.
  GLuint id = 0;
  // Uniform locations; -1 where the linked program lacks the uniform, which the Uniform helpers
  // treat as nothing to do.
  GLint model, normalMatrix, viewProj, lightViewProj, texST, camPos, outline, shadowNormalBias;
  GLint color, emission, hColor, sColor, cutoff, mainTex, shadowMap, shadowStrength;
  GLint sunDir, sunColor, ambSky, ambGround, fogColor, fog, flipBackNormals;
  GLint invViewProj, skyColor, horizonColor, groundColor, tint, exposure, sunSize;
  uint64_t pass = 0;  // the camera pass whose frame uniforms it holds
};

// Compiles one shader stage and returns its name, or 0 with the driver's log in err. The failed
// shader object is deleted here, so a caller has nothing to free on 0.
GLuint CompileStage(GLenum type, const std::string& src, std::string* err) {
  GLuint s = glCreateShader(type);
  const char* p = src.c_str();
  glShaderSource(s, 1, &p, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    // Longer logs are cut to 2047 characters and a terminating zero.
    char log[2048] = {0};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    if (err) *err = log;
    glDeleteShader(s);
    return 0;
  }
  return s;
}

// Compiles, links and looks up the uniforms of one program variant. On failure it frees what it
// made, leaves out untouched and puts the program's name and the stage in err. It ends with no
// program in use, so it must not run in the middle of a pass that relies on boundProgram.
bool BuildProgram(Program p, unsigned variant, bool gles, ProgramInfo& out, std::string* err) {
  std::string e;
  GLuint vs = CompileStage(GL_VERTEX_SHADER, shaders::VertexSource(p, gles, variant), &e);
  if (!vs) {
    if (err) *err = std::string(shaders::Name(p)) + " vertex shader: " + e;
    return false;
  }
  GLuint fs = CompileStage(GL_FRAGMENT_SHADER, shaders::FragmentSource(p, gles, variant), &e);
  if (!fs) {
    glDeleteShader(vs);
    if (err) *err = std::string(shaders::Name(p)) + " fragment shader: " + e;
    return false;
  }
  GLuint prog = glCreateProgram();
  glAttachShader(prog, vs);
  glAttachShader(prog, fs);
  glLinkProgram(prog);
  // The shaders are no longer needed by name: once linked, the program keeps its own executable,
  // and attached shaders go away with it.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {0};
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    if (err) *err = std::string(shaders::Name(p)) + " program: " + log;
    glDeleteProgram(prog);
    return false;
  }
  out.id = prog;
  // Gives -1 for uniforms that are not declared or were optimised away, so one list of names
  // serves every program.
  auto U = [&](const char* n) { return glGetUniformLocation(prog, n); };
  out.model = U("u_model");
  out.normalMatrix = U("u_normalMatrix");
  out.viewProj = U("u_viewProj");
  out.lightViewProj = U("u_lightViewProj");
  out.texST = U("u_texST");
  out.camPos = U("u_camPos");
  out.outline = U("u_outline");
  out.shadowNormalBias = U("u_shadowNormalBias");
  out.color = U("u_color");
  out.emission = U("u_emission");
  out.hColor = U("u_hColor");
  out.sColor = U("u_sColor");
  out.cutoff = U("u_cutoff");
  out.mainTex = U("u_mainTex");
  out.shadowMap = U("u_shadowMap");
  out.shadowStrength = U("u_shadowStrength");
  out.sunDir = U("u_sunDir");
  out.sunColor = U("u_sunColor");
  out.ambSky = U("u_ambSky");
  out.ambGround = U("u_ambGround");
  out.fogColor = U("u_fogColor");
  out.fog = U("u_fog");
  out.flipBackNormals = U("u_flipBackNormals");
  out.invViewProj = U("u_invViewProj");
  out.skyColor = U("u_skyColor");
  out.horizonColor = U("u_horizonColor");
  out.groundColor = U("u_groundColor");
  out.tint = U("u_tint");
  out.exposure = U("u_exposure");
  out.sunSize = U("u_sunSize");
  // Sampler units never change, so they are set once here: the main texture on unit 0 and the
  // shadow map on unit 1, matching the bindings made in ApplyMaterial and DrawCamera.
  glUseProgram(prog);
  if (out.mainTex >= 0) glUniform1i(out.mainTex, 0);
  if (out.shadowMap >= 0) glUniform1i(out.shadowMap, 1);
  glUseProgram(0);
  return true;
}

// Chooses the program from the shader kind and from whether there is a texture. Both toon kinds
// share a program; their difference in culling is handled by ApplyMaterial.
Program ProgramFor(const Material& m) {
  ShaderKind k = m.shader()->kind;
  // One-colour materials skip the texture lookup.
  if (!m.mainTexture()) {
    // Only lit and toon kinds have a plain program. An untextured material of another kind keeps
    // its textured program and samples the white texture bound by ApplyMaterial.
    if (k == ShaderKind::Lit) return Program::LitPlain;
    if (k == ShaderKind::ToonBody || k == ShaderKind::ToonFace) return Program::ToonPlain;
  }
  switch (k) {
    case ShaderKind::Lit: return Program::Lit;
    case ShaderKind::Cutout: return Program::Cutout;
    case ShaderKind::ToonBody:
    case ShaderKind::ToonFace: return Program::Toon;
    case ShaderKind::Unlit: return Program::Unlit;
    case ShaderKind::Transparent: return Program::Transparent;
    case ShaderKind::Additive: return Program::Additive;
    // This is for a sky material placed on a mesh. The background itself is drawn with
    // Program::Sky at the end of the opaque part of DrawCamera.
    case ShaderKind::Sky: return Program::Unlit;
  }
  return Program::Lit;
}

// The Uniform helpers write to the program in use and skip a location of -1. Matrices go up
// without a transpose because glm stores columns first, as GL expects.
void Uniform(GLint loc, const Mat4& m) {
  if (loc >= 0) glUniformMatrix4fv(loc, 1, GL_FALSE, glm::value_ptr(m));
}
void Uniform(GLint loc, const Vec3& v) {
  if (loc >= 0) glUniform3f(loc, v.x, v.y, v.z);
}
void Uniform(GLint loc, const Color& c) {
  if (loc >= 0) glUniform4f(loc, c.r, c.g, c.b, c.a);
}
// Sends a colour without its alpha, scaled by k, for uniforms declared as three components.
void Uniform3(GLint loc, const Color& c, float k = 1.0f) {
  if (loc >= 0) glUniform3f(loc, c.r * k, c.g * k, c.b * k);
}
void Uniform(GLint loc, float f) {
  if (loc >= 0) glUniform1f(loc, f);
}

// --- culling --------------------------------------------------------------------

struct Frustum {
  // Planes face inwards: for a point inside, dot(xyz, point) + w is zero or more for all six.
  std::array<Vec4, 6> planes;
  explicit Frustum(const Mat4& m) {
    // glm indexes by column and then row, so a row has to be gathered across the four columns.
    auto row = [&](int i) { return Vec4(m[0][i], m[1][i], m[2][i], m[3][i]); };
    Vec4 r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // A point is in view when -w <= x <= w, and likewise for y and z, in clip space. With r3
    // giving w and r0 giving x, the left bound becomes (r3 + r0) * point >= 0 and the right one
    // (r3 - r0) * point >= 0.
    planes = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
    // Scaling by the normal's length turns plane values into world distances.
    for (auto& p : planes) p /= glm::length(Vec3(p));
  }
  // Tests a box against the planes one at a time and rejects it only if it lies wholly behind one.
  // A box near a corner of the view can pass while outside all the same, which costs a draw but
  // never loses a visible object.
  bool Visible(const Aabb& b) const {
    Vec3 c = b.center(), e = b.extents();
    for (const Vec4& p : planes) {
      // The box's half-size along the plane's normal. With extents (2, 1, 1) and normal (1, 0, 0)
      // it is 2: a centre 3 behind the plane is rejected, one 1.5 behind it is kept.
      float r = e.x * std::fabs(p.x) + e.y * std::fabs(p.y) + e.z * std::fabs(p.z);
      if (glm::dot(Vec3(p), c) + p.w < -r) return false;
    }
    return true;
  }
};

// --- static batches ---------------------------------------------------------------

// The parts of a static batch in one square of its cell, contiguous in the batch's
// indices, from the largest to the smallest: a view draws a prefix of them.
struct StaticChunk {
  // Encloses all the chunk's parts, which may stick out of the 16 m square since parts are sorted
  // by their centre.
  Aabb bounds;
  // Where the chunk starts in the batch's index buffer. The ends in endIndex count from the start
  // of the same buffer, so part i begins at the end of part i - 1.
  uint32_t firstIndex = 0;
  std::vector<float> radius;       // each part's bounding radius, descending
  std::vector<uint32_t> endIndex;  // where each part's indices end
};

// One merged mesh drawn with one material, for renderers of a cell that share look, shadow flags
// and layer. The flags and layer are kept here because the renderers themselves are not consulted
// when drawing.
struct StaticBatch {
  // A copy with _Color set to white, since the parts' own colours are in the vertices.
  std::shared_ptr<Material> material;
  std::shared_ptr<Mesh> mesh;
  Aabb bounds;
  bool castShadows = true;
  bool receiveShadows = true;
  int layer = 0;
  // Upright things first, then flat ones (ground, paths, floors), which most of the
  // rest stands on and hides: their hidden pixels are not shaded.
  std::vector<StaticChunk> chunks;
};

// One merged batch from parts in world space, split into chunks.
StaticBatch BuildStaticBatch(const std::vector<Mesh::Part>& parts) {
  // A part with what the sort needs: its world box, bounding radius, flatness and chunk square.
  struct Item {
    const Mesh::Part* part;
    Aabb box;
    float radius;
    bool flat;
    int64_t cx, cz;
  };
  std::vector<Item> items;
  items.reserve(parts.size());
  // Parts wider than a chunk (a ground plane) are cut into one piece per chunk, by
  // where their triangles lie, so their far pieces can be culled on their own.
  std::vector<std::shared_ptr<Mesh>> pieces;
  // A deque keeps its elements in place when it grows at the end, so the pointers stored in items
  // remain valid; a vector would move them.
  std::deque<Mesh::Part> pieceParts;  // items point into it
  // Files a part under the chunk square that holds the centre of its world box.
  auto add = [&](const Mesh::Part& p, bool flat) {
    Aabb box = p.mesh->bounds().Transformed(p.transform);
    Vec3 c = box.center();
    items.push_back({&p, box, glm::length(box.extents()), flat,
                     static_cast<int64_t>(std::floor(c.x / kStaticChunkSize)),
                     static_cast<int64_t>(std::floor(c.z / kStaticChunkSize))});
  };
  for (const Mesh::Part& p : parts) {
    if (!p.mesh || p.mesh->indices.empty()) continue;
    Aabb box = p.mesh->bounds().Transformed(p.transform);
    Vec3 size = box.max - box.min;
    // Flat means lower than a tenth of the longer horizontal side: a slab 20 m wide and 1 m high
    // is flat (1 < 2), while a post 0.5 m wide and 3 m high is not.
    bool flat = size.y < 0.1f * std::max(size.x, size.z);
    // A part no wider than a chunk stays whole, even if it lies across a grid line.
    if (std::max(size.x, size.z) <= kStaticChunkSize) {
      add(p, flat);
      continue;
    }
    // For each chunk square, the piece being built and a map from the source mesh's vertex index
    // to the piece's own.
    std::unordered_map<uint64_t, std::pair<std::shared_ptr<Mesh>, std::unordered_map<uint32_t, uint32_t>>> cut;
    // Remembers the squares as they first appear, because walking the hash map would give the
    // pieces an unspecified order.
    std::vector<uint64_t> order;
    const auto& idx = p.mesh->indices;
    // Takes whole triangles; one or two indices left over at the end are ignored.
    for (size_t i = 0; i + 2 < idx.size(); i += 3) {
      Vec3 c(0.0f);
      // A triangle goes to the square of its world-space centroid and is never split, so a mesh of
      // very large triangles yields few, large pieces.
      for (size_t k = 0; k < 3; ++k) c += Vec3(p.transform * Vec4(p.mesh->vertices[idx[i + k]].position, 1.0f));
      c /= 3.0f;
      auto cx = static_cast<int64_t>(std::floor(c.x / kStaticChunkSize));
      auto cz = static_cast<int64_t>(std::floor(c.z / kStaticChunkSize));
      // Packs the square into one key: cx in the upper half and cz in the lower. The mask keeps a
      // negative cz from spilling its sign bits upwards; cx = 1, cz = -1 gives 0x1ffffffff.
      uint64_t key = (static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cz) & 0xffffffffull);
      auto [it, fresh] = cut.try_emplace(key);
      if (fresh) {
        it->second.first = std::make_shared<Mesh>();
        order.push_back(key);
      }
      Mesh& m = *it->second.first;
      for (size_t k = 0; k < 3; ++k) {
        // A vertex shared by triangles of the same piece is copied once. One on the border between
        // squares is copied into each piece that uses it.
        auto [v, added] = it->second.second.try_emplace(idx[i + k], static_cast<uint32_t>(m.vertices.size()));
        if (added) m.vertices.push_back(p.mesh->vertices[idx[i + k]]);
        m.indices.push_back(v->second);
      }
    }
    for (uint64_t key : order) {
      auto& m = cut[key].first;
      // Vertices and indices were written directly, so the mesh is told before add() asks for its
      // bounds.
      m->MarkChanged();
      pieces.push_back(m);
      // The part refers to its piece by raw pointer; the pieces vector keeps the mesh alive until
      // Merge has read it.
      pieceParts.push_back({m.get(), p.transform, p.color});
      add(pieceParts.back(), flat);
    }
  }
  // Brings the parts of one chunk together, upright chunks before flat ones, with radii falling
  // inside a chunk. CollectStaticRanges searches the radii on that assumption, and the grouping
  // below starts a new chunk wherever neighbours differ.
  std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
    if (a.flat != b.flat) return !a.flat;
    if (a.cx != b.cx) return a.cx < b.cx;
    if (a.cz != b.cz) return a.cz < b.cz;
    return a.radius > b.radius;
  });
  StaticBatch batch;
  std::vector<Mesh::Part> ordered;
  ordered.reserve(items.size());
  uint32_t index = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& it = items[i];
    // A new chunk begins when the flatness or the square changes, so a square with both kinds
    // gives two chunks.
    bool fresh = i == 0 || it.flat != items[i - 1].flat || it.cx != items[i - 1].cx || it.cz != items[i - 1].cz;
    if (fresh) {
      batch.chunks.emplace_back();
      batch.chunks.back().bounds = it.box;
      batch.chunks.back().firstIndex = index;
    }
    StaticChunk& c = batch.chunks.back();
    c.bounds.Encapsulate(it.box.min);
    c.bounds.Encapsulate(it.box.max);
    // Counts indices in the order of ordered. The ranges are right only as long as Mesh::Merge
    // appends the parts in that order and keeps all their indices.
    index += static_cast<uint32_t>(it.part->mesh->indices.size());
    c.radius.push_back(it.radius);
    c.endIndex.push_back(index);
    ordered.push_back(*it.part);
  }
  batch.mesh = Mesh::Merge(ordered);
  batch.bounds = batch.mesh->bounds();
  return batch;
}

// One map square of static renderers with the batches built from them. members is gathered anew on
// each update and its pointers are used only during it, whereas batches last until the signature
// changes.
struct StaticCell {
  // The state the batches were built from. seenSignature is the state found this frame, and a
  // difference between the two triggers a rebuild.
  uint64_t signature = 0;
  uint64_t seenSignature = 0;
  std::vector<MeshRenderer*> members;
  std::vector<StaticBatch> batches;
  uint64_t frame = 0;
};

// Folds a value into a running hash. The result depends on the order, so the same renderers
// visited in another order count as a change.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Decides whether a renderer is drawn through the static batches. UpdateStaticBatches takes those
// that pass, and ShadowPass and DrawCamera skip the same ones in their own loops; if the tests
// differed, things would be drawn twice or not at all. One material in the transparent queues
// (3000 and up) rules out the whole renderer, as it needs sorting by depth.
bool Batchable(const MeshRenderer* r) {
  if (!r->isStatic || !r->currentMesh()) return false;
  for (auto& m : r->sharedMaterials())
    if (m && m->effectiveRenderQueue() >= 3000) return false;
  return true;
}

// What a material looks like apart from its main colour.
std::string LookKey(const Material& m) {
  // Materials with equal keys are merged into one draw, so a property that affects the picture has
  // to be part of the key.
  std::string k = m.shader()->name;
  // Textures are told apart by address: two textures with the same pixels do not share a batch.
  k += '|' + std::to_string(reinterpret_cast<uintptr_t>(m.mainTexture().get()));
  Vec2 st = m.GetTextureScale("_MainTex");
  k += '|' + std::to_string(st.x) + ',' + std::to_string(st.y);
  for (auto& [name, c] : m.colors())
    if (name != "_Color")
      k += '|' + name + '=' + std::to_string(c.r) + ',' + std::to_string(c.g) + ',' + std::to_string(c.b) + ',' +
           std::to_string(c.a);
  // to_string writes six decimals, so floats that differ by less than about a millionth can end up
  // in the same batch.
  for (auto& [name, f] : m.floats()) k += '|' + name + '=' + std::to_string(f);
  return k;
}

// The mesh of a renderer's level of detail for a camera: by how much of the view's
// height the object spans.
// How many pixels a box's diameter covers, seen from `eye`.
float PixelsAcross(const Aabb& b, const Vec3& eye, float pixelsPerRadian) {
  // Diameter over distance times the scale. A box whose half-diagonal is 1 m, 10 m away at 900
  // pixels per radian, covers 2 * 900 / 10 = 180 pixels. The distance has a floor so that an eye
  // at the box's centre does not divide by zero.
  return 2.0f * glm::length(b.extents()) * pixelsPerRadian / std::max(glm::length(b.center() - eye), 1e-3f);
}

// Picks the mesh for the share of the view's height that the object spans, and returns the current
// mesh when there are no levels.
const Mesh* LodMesh(const MeshRenderer& r, const Aabb& worldBounds, const Camera& cam) {
  if (r.lods.empty()) return r.currentMesh();
  Vec3 eye = cam.gameObject()->transform().position();
  float d = std::max(glm::length(worldBounds.center() - eye), 1e-3f);
  Vec3 e = worldBounds.extents();
  // An explicit lodSize wins; otherwise the longest side of the world box is used, so turning an
  // object can shift its level slightly.
  float size = r.lodSize > 0 ? r.lodSize : 2.0f * std::max({e.x, e.y, e.z});
  float tanHalf = std::max(std::tan(cam.fieldOfView * 0.5f * kDeg2Rad), 1e-4f);
  // The view is 2 * d * tanHalf high at distance d. A 2 m object 10 m away under a 60 degree field
  // of view spans 2 / 11.55, about 0.17 of it.
  return r.MeshAtScreenHeight(size / (2.0f * d * tanHalf));
}

// Where a shadow caster's shadow can fall: its box swept along the sunlight down to
// 10 m below it (slopes, balconies), at most a few shadow radii long. A caster whose
// swept box misses the camera's view casts no shadow anyone sees.
struct ShadowReach {
  Frustum view;
  Vec3 light;  // the direction the sunlight travels
  // Upper limit for the sweep in metres, and the length used when the light is nearly level or
  // comes from below.
  float longest;
  bool CastsInto(const Aabb& b) const {
    // The distance along the light needed to sink by the box's height plus 10 m. For a 2 m box and
    // light.y = -0.5 it is 12 / 0.5 = 24 m. The -0.05 limit keeps a low sun from giving an endless
    // or negative length.
    float drop = light.y < -0.05f ? (b.max.y - b.min.y + 10.0f) / -light.y : longest;
    Vec3 shift = light * std::min(drop, longest);
    // Encloses the box and its shifted copy in one axis-aligned box. That is larger than the true
    // sweep, so mistakes go towards drawing a caster too many.
    Aabb swept = b;
    swept.Encapsulate(b.min + shift);
    swept.Encapsulate(b.max + shift);
    return view.Visible(swept);
  }
};

// One mesh with one material in a camera's draw list. The pointers are borrowed and used only
// within the DrawCamera call that made the item.
struct DrawItem {
  const Mesh* mesh;
  Material* material;
  Mat4 model;
  Program program;
  bool receiveShadows;
  bool outline;
  // Distance of the bounds' centre along the camera's forward axis. It orders transparent items
  // and limits outlines.
  float depth;
};

}  // namespace

// --- the renderer ---------------------------------------------------------------------

struct Renderer::Impl {
  // Not owned. Render reads its size each frame, so the window must outlive the use of the
  // renderer.
  Window* window = nullptr;
  bool ready = false;
  bool gles = false;
  std::string error;
  // Each program's variants (shaders::Variant flags); a variant that compiles the
  // same as one with fewer flags shares its GL program.
  std::array<std::array<ProgramInfo, kVariantCount>, kProgramCount> programs{};
  // A vertex array with no attributes: the sky triangle has no vertex data, but core profiles
  // refuse to draw without a bound array.
  GLuint emptyVao = 0;
  // Stream geometry (particles, lines, decals).
  GLuint streamVao = 0, streamVbo = 0, streamIbo = 0;
  // Filled by one producer at a time and emptied after its draw; leftovers would appear in the
  // next producer's material.
  std::vector<Vertex> streamVerts;
  std::vector<uint32_t> streamIdx;
  // Scene target (resolved), and the multisampled one.
  GLuint sceneFbo = 0, sceneColor = 0, sceneDepth = 0;
  // msaaFbo is 0 when multisampling is off or failed, and Render then draws straight into
  // sceneFbo.
  GLuint msaaFbo = 0, msaaColor = 0, msaaDepth = 0;
  // targetSamples holds the count asked for, not the one obtained, so a failed multisample target
  // is not tried again on every frame.
  int targetW = 0, targetH = 0, targetSamples = -1;
  int maxSamples = 0;
  bool softwareGl = false;
  // Shadows.
  GLuint shadowFbo = 0, shadowTex = 0;
  int shadowSize = 0;
  // The filter last set on shadowTex, kept so that ShadowPass touches the texture only when the
  // quality level changes it.
  GLint shadowFilter = GL_LINEAR;
  Mat4 lightViewProj{1.0f};
  // True from the end of a completed ShadowPass. It selects the shadowed program variants and the
  // binding of the shadow map.
  bool shadowsActive = false;
  float shadowStrength = 0.75f;
  // Static batches.
  std::unordered_map<uint64_t, StaticCell> cells;
  uint64_t frame = 0;
  // Used only to compare addresses: rendering another runtime throws the cells away.
  Runtime* batchedRuntime = nullptr;
  RenderStats stats;
  // Set once a frame has been drawn. The read-back methods refuse to work before that.
  bool haveFrame = false;
  // Frame constants.
  Vec3 sunDir{0, -1, 0};
  Color sunColor{0, 0, 0, 1};
  Color ambSky, ambGround, fogColor;
  // Start and end distance. An end not greater than the start means no fog, which the culling code
  // and SetFrameUniforms both test for.
  Vec2 fog{0, 0};
  std::shared_ptr<Material> sky;
  // The camera pass being drawn: its frame uniforms go to each program on first use.
  uint64_t passSerial = 0;
  Mat4 passViewProj{1.0f};
  Vec3 passCamPos{0.0f};
  // Current GL state we track.
  const ProgramInfo* boundProgram = nullptr;
  // Material whose uniforms the bound program holds. UseProgram clears it on a switch, because
  // uniform values belong to a program.
  const Material* boundMaterial = nullptr;

  bool CompilePrograms();
  void DestroyGpu();
  void EnsureTargets(int w, int h, int samples);
  void EnsureShadowMap(int size);
  void UpdateStaticBatches(Runtime& rt);
  void ShadowPass(Runtime& rt, const Camera& cam);
  // Uploads streamVerts / streamIdx and binds them for a draw.
  void UploadStream();
  void DrawCamera(Runtime& rt, const Camera& cam, bool first);
  const ProgramInfo& UseProgram(Program p, unsigned variant = 0);
  // Variant flag for a mesh that can take the sun's shadow. It is 0 without a current shadow map,
  // so no program samples an unbound one.
  unsigned ShadowVariant(bool receiveShadows) const {
    return shadowsActive && receiveShadows ? shaders::kShadowed : 0u;
  }
  void BeginPass(const Mat4& viewProj, const Vec3& camPos);
  void ApplyMaterial(const Material& m, Program p, const ProgramInfo& pi);
  void SetFrameUniforms(const ProgramInfo& pi, const Mat4& viewProj, const Vec3& camPos);
  void DrawMesh(const Mesh& mesh);
  // The view the static batches are culled for: parts smaller on screen than
  // kMinStaticPixels from `eye` and chunks past `farthest` are left out.
  struct StaticView {
    const Frustum* frustum;
    Vec3 eye;
    float farthest;
    float pixelsPerRadian;  // render height over the vertical field of view (tan)
    // Shadow casters: only chunks whose shadow can fall in this view (see CastsInto).
    const ShadowReach* reach = nullptr;
  };
  StaticView MakeStaticView(const Camera& cam, const Frustum& fr, float farthest) const;
  // Render height over the vertical field of view (tan): a thing's seen size in pixels is its
  // diameter over its distance times this.
  float PixelsPerRadian(const Camera& cam) const;
  // Index ranges of a static batch to draw in one multi-draw.
  struct Ranges {
    std::vector<GLsizei> counts;
    // Byte offsets into the bound index buffer, in the pointer form that GL's draw calls take.
    std::vector<const void*> offsets;
    int64_t indices = 0;
    // End of the latest range. It counts only while counts is not empty, which is why Clear leaves
    // it alone.
    uint32_t lastEnd = 0;
    void Clear() {
      counts.clear();
      offsets.clear();
      indices = 0;
    }
    void Add(uint32_t first, uint32_t end);
  };
  // The ranges of the chunks of a batch the view sees; with a shadow box, those of the
  // chunks inside it go to `shadowed` (the rest cannot be in the sun's shadow).
  void CollectStaticRanges(const StaticBatch& b, const StaticView& v, const Frustum* shadowBox, Ranges& plain,
                           Ranges& shadowed);
  void DrawRanges(const Mesh& mesh, const Ranges& r);
  Ranges plainRanges, shadowedRanges;
  // Draws the stream geometry gathered so far (world space, the current pass) and empties it.
  void DrawStream(const Material& m);
  void DrawParticles(Runtime& rt, const Camera& cam, const Mat4& viewProj);
  void DrawSprites(Runtime& rt, const Camera& cam);
  void DrawLines(Runtime& rt, const Camera& cam, const Mat4& viewProj);
  void DrawDecals(Runtime& rt, const Camera& cam, const Mat4& viewProj, const Frustum& fr);
};

// Builds the distinct variants of all programs and stops at the first failure with the reason in
// error. Programs built up to then stay in the table for Init to free through DestroyGpu.
bool Renderer::Impl::CompilePrograms() {
  for (int i = 0; i < kProgramCount; ++i) {
    auto p = static_cast<Program>(i);
    auto& variants = programs[static_cast<size_t>(i)];
    for (unsigned v = 0; v < kVariantCount; ++v) {
      // Works in ascending order because a shared variant has a smaller number and is already
      // built. The copy shares the GL program but has its own pass mark, so it uploads the frame
      // uniforms for itself.
      if (unsigned same = shaders::CompiledVariant(p, v); same != v) {
        variants[v] = variants[same];  // built before: a subset of v's flags
        continue;
      }
      std::string e;
      if (!BuildProgram(p, v, gles, variants[v], &e)) {
        error = "shader compile failed: " + e;
        return false;
      }
    }
  }
  return true;
}

// Frees the renderer's GL objects and resets the sizes so that the Ensure methods rebuild on next
// use. The context that made them must be current.
void Renderer::Impl::DestroyGpu() {
  if (!Loaded()) return;
  // Deletes a program only through the variant that built it. The others carry the same name, and
  // a second delete would be a GL error.
  for (int i = 0; i < kProgramCount; ++i)
    for (unsigned v = 0; v < kVariantCount; ++v)
      if (shaders::CompiledVariant(static_cast<Program>(i), v) == v && programs[static_cast<size_t>(i)][v].id)
        glDeleteProgram(programs[static_cast<size_t>(i)][v].id);
  programs = {};
  if (emptyVao) glDeleteVertexArrays(1, &emptyVao);
  if (streamVao) glDeleteVertexArrays(1, &streamVao);
  if (streamVbo) glDeleteBuffers(1, &streamVbo);
  if (streamIbo) glDeleteBuffers(1, &streamIbo);
  emptyVao = streamVao = streamVbo = streamIbo = 0;
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColor) glDeleteTextures(1, &sceneColor);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
  if (msaaColor) glDeleteRenderbuffers(1, &msaaColor);
  if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
  sceneFbo = sceneColor = sceneDepth = msaaFbo = msaaColor = msaaDepth = 0;
  targetW = targetH = 0;
  targetSamples = -1;
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowTex) glDeleteTextures(1, &shadowTex);
  shadowFbo = shadowTex = 0;
  shadowSize = 0;
  // Drops the batches and their merged meshes; the next update rebuilds the cells from scratch.
  cells.clear();
}

// Recreates the offscreen targets when the size or sample count changes and otherwise returns at
// once. Drawing goes to the multisampled target if there is one, and Render resolves its colour
// into the scene texture.
void Renderer::Impl::EnsureTargets(int w, int h, int samples) {
  if (w == targetW && h == targetH && samples == targetSamples && sceneFbo) return;
  if (sceneFbo) glDeleteFramebuffers(1, &sceneFbo);
  if (sceneColor) glDeleteTextures(1, &sceneColor);
  if (sceneDepth) glDeleteRenderbuffers(1, &sceneDepth);
  if (msaaFbo) glDeleteFramebuffers(1, &msaaFbo);
  if (msaaColor) glDeleteRenderbuffers(1, &msaaColor);
  if (msaaDepth) glDeleteRenderbuffers(1, &msaaDepth);
  sceneFbo = sceneColor = sceneDepth = msaaFbo = msaaColor = msaaDepth = 0;
  targetW = w;
  targetH = h;
  targetSamples = samples;
  glGenTextures(1, &sceneColor);
  glBindTexture(GL_TEXTURE_2D, sceneColor);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glGenRenderbuffers(1, &sceneDepth);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth);
  // Serves when drawing goes straight into sceneFbo. With multisampling the depth stays in
  // msaaDepth, because the resolve copies colour only.
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
  glGenFramebuffers(1, &sceneFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("the scene target is incomplete");
  if (samples > 1) {
    glGenRenderbuffers(1, &msaaColor);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaColor);
    // Has the same format and size as sceneColor, which a multisample resolve by blit requires.
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, w, h);
    glGenRenderbuffers(1, &msaaDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, msaaDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_DEPTH24_STENCIL8, w, h);
    glGenFramebuffers(1, &msaaFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, msaaFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, msaaDepth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Warning("multisampling unavailable; drawing without it");
      // Falls back to drawing into sceneFbo. The two multisampled renderbuffers are released at
      // the next change of targets or shutdown.
      glDeleteFramebuffers(1, &msaaFbo);
      msaaFbo = 0;
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Creates a square depth texture of the given size with its framebuffer, or keeps the present one
// if the size is the same.
void Renderer::Impl::EnsureShadowMap(int size) {
  if (shadowTex && shadowSize == size) return;
  if (shadowFbo) glDeleteFramebuffers(1, &shadowFbo);
  if (shadowTex) glDeleteTextures(1, &shadowTex);
  shadowSize = size;
  // Matches the filter set on the new texture below. If it kept an older value, ShadowPass could
  // miss that the low level needs GL_NEAREST.
  shadowFilter = GL_LINEAR;
  glGenTextures(1, &shadowTex);
  glBindTexture(GL_TEXTURE_2D, shadowTex);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Makes a lookup compare a reference depth with the stored one and return how lit the point is.
  // With linear filtering the results of the comparisons are blended, not the depths.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glGenFramebuffers(1, &shadowFbo);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTex, 0);
  // A depth-only framebuffer: without naming GL_NONE for drawing and reading, some drivers report
  // it as incomplete.
  GLenum none = GL_NONE;
  glDrawBuffers(1, &none);
  glReadBuffer(GL_NONE);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Log::Error("the shadow map is incomplete");
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Sorts the runtime's batchable renderers into map cells, hashes what each cell contains and
// rebuilds only the cells whose hash changed. It runs once a frame before the shadow and camera
// passes, which both read cells.
void Renderer::Impl::UpdateStaticBatches(Runtime& rt) {
  if (batchedRuntime != &rt) {
    cells.clear();
    batchedRuntime = &rt;
  }
  ++frame;
  // Forgets the members but keeps the signature and batches, so that an unchanged cell costs only
  // the hashing.
  for (auto& [k, c] : cells) {
    c.members.clear();
    c.seenSignature = 0;
  }
  for (MeshRenderer* r : MeshRenderer::enabledRenderers()) {
    if (r->gameObject()->runtime() != &rt || !Batchable(r) || !r->gameObject()->activeInHierarchy()) continue;
    const Transform& t = r->gameObject()->transform();
    Vec3 p = t.position();
    // floor keeps the squares equal on both sides of the origin: x = -10 falls in square -1 and x
    // = 100 in square 2. A cast alone would make square 0 twice as wide.
    auto cx = static_cast<int64_t>(std::floor(p.x / kStaticCellSize));
    auto cz = static_cast<int64_t>(std::floor(p.z / kStaticCellSize));
    uint64_t key = (static_cast<uint64_t>(cx) << 32) ^ (static_cast<uint64_t>(cz) & 0xffffffffull);
    StaticCell& c = cells[key];
    c.frame = frame;
    c.members.push_back(r);
    // The signature covers what the build below reads: identity, transform, mesh, flags, layer and
    // materials. Any further input to the batches has to be mixed in here too, or changes to it
    // would not show.
    uint64_t h = c.seenSignature;
    h = Mix(h, r->serial());
    h = Mix(h, t.version());
    h = Mix(h, reinterpret_cast<uintptr_t>(r->currentMesh()));
    h = Mix(h, r->currentMesh()->version());
    h = Mix(h, (r->castShadows ? 1u : 0u) | (r->receiveShadows ? 2u : 0u));
    h = Mix(h, static_cast<uint64_t>(r->gameObject()->layer()));
    // An empty material slot is mixed in as 0, 0, so filling or clearing it also changes the
    // signature.
    for (auto& m : r->sharedMaterials()) h = Mix(Mix(h, m ? m->id() : 0), m ? m->version() : 0);
    c.seenSignature = h;
  }
  for (auto it = cells.begin(); it != cells.end();) {
    StaticCell& c = it->second;
    // A square whose last renderer was disabled, moved away or destroyed goes, together with its
    // batches.
    if (c.frame != frame || c.members.empty()) {
      it = cells.erase(it);
      continue;
    }
    if (c.seenSignature != c.signature) {
      c.signature = c.seenSignature;
      c.batches.clear();
      // Group by look (shader, texture and every property but the colour, which is
      // baked into the vertex colours) and shadow flags: plain-coloured props share a draw.
      std::vector<std::pair<std::tuple<std::string, bool, bool, int>, std::vector<Mesh::Part>>> groups;
      // Runs parallel to groups: keep[i] is the material for groups[i].
      std::vector<std::shared_ptr<Material>> keep;
      for (MeshRenderer* r : c.members) {
        auto mats = r->sharedMaterials();
        // mats is a copy, so the renderer's own list stays empty.
        if (mats.empty()) mats.push_back(MaterialLibrary::Find("Material/Default"));
        // Each material adds the whole mesh as a separate part, just as DrawCamera draws a moving
        // mesh once per material.
        for (auto& m : mats) {
          if (!m) continue;
          auto key = std::make_tuple(LookKey(*m), r->castShadows, r->receiveShadows, r->gameObject()->layer());
          auto g = std::find_if(groups.begin(), groups.end(), [&](auto& e) { return e.first == key; });
          if (g == groups.end()) {
            groups.push_back({key, {}});
            // A private copy, so that whitening the colour does not affect other users of the
            // material. Left as it was, the colour would be applied on top of the one in the
            // vertices.
            auto look = std::make_shared<Material>(*m);
            look->SetColor("_Color", {1, 1, 1, 1});
            keep.push_back(look);
            g = groups.end() - 1;
          }
          g->second.push_back({r->currentMesh(), r->gameObject()->transform().localToWorldMatrix(), m->color()});
        }
      }
      for (size_t i = 0; i < groups.size(); ++i) {
        StaticBatch b = BuildStaticBatch(groups[i].second);
        // A group made up only of empty meshes has no chunks and gives no batch. The material is
        // looked up by i, so skipping one does not shift the rest.
        if (b.chunks.empty()) continue;
        b.material = keep[i];
        b.castShadows = std::get<1>(groups[i].first);
        b.receiveShadows = std::get<2>(groups[i].first);
        b.layer = std::get<3>(groups[i].first);
        c.batches.push_back(std::move(b));
      }
    }
    ++it;
  }
}

// Makes a program variant current and returns its uniform locations. All draws should come through
// here, as it keeps boundProgram, boundMaterial and the frame uniforms in step.
const ProgramInfo& Renderer::Impl::UseProgram(Program p, unsigned variant) {
  ProgramInfo& pi = programs[static_cast<size_t>(p)][variant];
  if (boundProgram != &pi) {
    boundProgram = &pi;
    boundMaterial = nullptr;
    glUseProgram(pi.id);
  }
  // glUniform writes to the program in use, so this has to follow glUseProgram. A program already
  // used in this pass skips the upload.
  if (pi.pass != passSerial) {
    pi.pass = passSerial;
    SetFrameUniforms(pi, passViewProj, passCamPos);
  }
  return pi;
}

// Starts a pass by raising the serial, which makes the frame uniforms of all programs stale;
// nothing is uploaded here. Light, fog and lightViewProj must be final by now, since a program
// used early would keep the old values for the whole pass.
void Renderer::Impl::BeginPass(const Mat4& viewProj, const Vec3& camPos) {
  ++passSerial;
  passViewProj = viewProj;
  passCamPos = camPos;
}

void Renderer::Impl::SetFrameUniforms(const ProgramInfo& pi, const Mat4& viewProj, const Vec3& camPos) {
  Uniform(pi.viewProj, viewProj);
  Uniform(pi.lightViewProj, lightViewProj);
  Uniform(pi.camPos, camPos);
  Uniform(pi.sunDir, sunDir);
  Uniform3(pi.sunColor, sunColor);
  Uniform3(pi.ambSky, ambSky);
  Uniform3(pi.ambGround, ambGround);
  Uniform3(pi.fogColor, fogColor);
  // Sends the start and the inverse of the range: fog from 50 to 150 gives (50, 0.01). With no fog
  // the factor is 0, which also avoids dividing by zero.
  if (pi.fog >= 0) glUniform2f(pi.fog, fog.x, fog.y > fog.x ? 1.0f / (fog.y - fog.x) : 0.0f);
  Uniform(pi.shadowStrength, shadowStrength);
  // Grows with the size of a shadow texel: 0.04 for a 2048 map and 0.08 for a 1024 one.
  Uniform(pi.shadowNormalBias, shadowSize > 0 ? 0.04f * 2048.0f / static_cast<float>(shadowSize) : 0.0f);
  // The default for meshes; DrawStream switches it off around its own draw and back on afterwards.
  if (pi.flipBackNormals >= 0) glUniform1i(pi.flipBackNormals, 1);
}

// Sends a material's colours, texture and culling state unless it is already the bound one. Call
// it after UseProgram, which forgets the material on a program switch.
void Renderer::Impl::ApplyMaterial(const Material& m, Program p, const ProgramInfo& pi) {
  if (boundMaterial == &m) return;
  boundMaterial = &m;
  const Color black{0, 0, 0, 1}, white{1, 1, 1, 1};
  Uniform(pi.color, m.GetColor("_Color"));
  // Properties a material lacks get neutral values, because the program would otherwise keep those
  // of the material before it.
  Uniform3(pi.emission, m.HasProperty("_EmissionColor") ? m.GetColor("_EmissionColor") : black);
  Uniform3(pi.hColor, m.HasProperty("_HColor") ? m.GetColor("_HColor") : white);
  Uniform3(pi.sColor, m.HasProperty("_SColor") ? m.GetColor("_SColor") : white);
  Uniform(pi.cutoff, m.HasProperty("_Cutoff") ? m.GetFloat("_Cutoff") : 0.5f);
  Vec2 st = m.GetTextureScale("_MainTex");
  if (pi.texST >= 0) glUniform4f(pi.texST, st.x, st.y, 0, 0);
  auto tex = m.mainTexture();
  glActiveTexture(GL_TEXTURE0);
  // Unit 0 is selected first since EnsureTexture may bind during an upload. An untextured material
  // gets the white texture, so that texture lookups leave its colour unchanged.
  glBindTexture(GL_TEXTURE_2D, EnsureTexture(tex ? *tex : *Texture::White()));
  // Faces drawn from both sides when culling is off ("_Culloff").
  bool twoSided = m.shader()->kind == ShaderKind::ToonFace && m.GetFloat("_Culloff") >= 0.5f;
  if (twoSided || p == Program::Transparent || p == Program::Additive)
    glDisable(GL_CULL_FACE);
  else
    glEnable(GL_CULL_FACE);
}

// Draws the whole mesh with the current program; the caller has already set the model uniforms. A
// mesh without indices is skipped and not counted.
void Renderer::Impl::DrawMesh(const Mesh& mesh) {
  if (!EnsureMesh(mesh)) return;
  glBindVertexArray(mesh.gpu.vao);
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(mesh.indices.size()), GL_UNSIGNED_INT, nullptr);
  ++stats.drawCalls;
  stats.triangles += static_cast<int64_t>(mesh.indices.size() / 3);
}

// Half the target's height over the tangent of half the field of view: 1080 lines at 60 degrees
// give 540 / 0.577, about 935. It uses targetH, so EnsureTargets has to come first.
float Renderer::Impl::PixelsPerRadian(const Camera& cam) const {
  float tanHalf = std::tan(cam.fieldOfView * 0.5f * kDeg2Rad);
  return static_cast<float>(std::max(1, targetH)) * 0.5f / std::max(tanHalf, 1e-4f);
}

// Keeps a pointer to fr, so the frustum must live as long as the view is used.
Renderer::Impl::StaticView Renderer::Impl::MakeStaticView(const Camera& cam, const Frustum& fr, float farthest) const {
  return {&fr, cam.gameObject()->transform().position(), farthest, PixelsPerRadian(cam)};
}

// Appends an index range, joining it to the previous one if they touch. Adding 0-300 and 300-450
// leaves one range of 450; adding 600-700 then starts a second at byte offset 2400.
void Renderer::Impl::Ranges::Add(uint32_t first, uint32_t end) {
  if (!counts.empty() && lastEnd == first) {
    counts.back() += static_cast<GLsizei>(end - first);
  } else {
    counts.push_back(static_cast<GLsizei>(end - first));
    offsets.push_back(reinterpret_cast<const void*>(static_cast<uintptr_t>(first) * sizeof(uint32_t)));
  }
  lastEnd = end;
  indices += end - first;
}

// Lists the parts of a batch worth drawing, as one prefix per visible chunk. The output ranges are
// cleared first, so the same two objects can serve batch after batch.
void Renderer::Impl::CollectStaticRanges(const StaticBatch& b, const StaticView& v, const Frustum* shadowBox,
                                         Ranges& plain, Ranges& shadowed) {
  plain.Clear();
  shadowed.Clear();
  bool fogOn = fog.y > fog.x;
  for (const StaticChunk& c : b.chunks) {
    // The chunk's closest point to the eye; the distance is 0 when the eye is inside, and then no
    // part is too small.
    Vec3 nearest = glm::clamp(v.eye, c.bounds.min, c.bounds.max);
    float d = glm::length(nearest - v.eye);
    if (d > v.farthest || !v.frustum->Visible(c.bounds) || (v.reach && !v.reach->CastsInto(c.bounds))) continue;
    // Seen diameter 2 r / d * pixelsPerRadian, times what shows through the fog.
    float f = fogOn ? std::clamp((d - fog.x) / (fog.y - fog.x), 0.0f, 1.0f) : 0.0f;
    // This equals (1 - f) squared, so halfway through the fog a quarter shows.
    float shows = 1.0f - f * (2.0f - f);
    // Solves the pixel size for the radius. At 100 m with 935 pixels per radian and no fog, parts
    // under 100 * 2 / 1870 = 0.107 m go; with a quarter showing, the limit is 0.43 m. Where almost
    // nothing shows, the huge value drops the whole chunk.
    float minRadius = shows > 1e-4f ? d * kMinStaticPixels / (2.0f * v.pixelsPerRadian * shows) : 1e30f;
    // Counts the radii not below the limit in the descending list. For 3, 1, 0.1 and a limit of
    // 0.107, n is 2. The greater comparison has to match the sort order in BuildStaticBatch.
    auto n = static_cast<size_t>(std::upper_bound(c.radius.begin(), c.radius.end(), minRadius, std::greater<float>()) -
                                 c.radius.begin());
    if (n == 0) continue;
    // The shadow lookup's normal offset reaches a little past the chunk.
    Aabb grown{c.bounds.min - Vec3(0.25f), c.bounds.max + Vec3(0.25f)};
    (shadowBox && shadowBox->Visible(grown) ? shadowed : plain).Add(c.firstIndex, c.endIndex[n - 1]);
  }
}

// Draws the collected ranges in one call where multi-draw exists, or else one by one, in which
// case drawCalls rises by the number of ranges.
void Renderer::Impl::DrawRanges(const Mesh& mesh, const Ranges& r) {
  if (r.counts.empty() || !EnsureMesh(mesh)) return;
  glBindVertexArray(mesh.gpu.vao);
  if (glMultiDrawElements) {
    glMultiDrawElements(GL_TRIANGLES, r.counts.data(), GL_UNSIGNED_INT, r.offsets.data(),
                        static_cast<GLsizei>(r.counts.size()));
    ++stats.drawCalls;
  } else {
    for (size_t i = 0; i < r.counts.size(); ++i) {
      glDrawElements(GL_TRIANGLES, r.counts[i], GL_UNSIGNED_INT, r.offsets[i]);
      ++stats.drawCalls;
    }
  }
  stats.triangles += r.indices / 3;
}

// Renders the depth of the casters as seen from the sun into the shadow map, for an area in front
// of the given camera. It sets lightViewProj and shadowStrength for the later camera passes and
// changes framebuffer, viewport and raster state, which Render and DrawCamera set again.
void Renderer::Impl::ShadowPass(Runtime& rt, const Camera& cam) {
  // Stays false through the early returns, so a frame without a usable sun is drawn without shadow
  // lookups.
  shadowsActive = false;
  Light* sun = Light::sun();
  if (!sun || sun->shadows == LightShadows::None || Display::shadows() == ShadowQuality::Disable) return;
  if (sun->color.r + sun->color.g + sun->color.b <= 0.0f || sun->intensity <= 0) return;
  // Has to agree with shadowMapSize(), which repeats this choice for callers.
  int size = Display::qualityLevel() >= 2 ? 2048 : 1024;
  EnsureShadowMap(size);
  // Smoothed (2x2 compare) shadow edges at the high level, single taps at the low one.
  GLint filter = Display::qualityLevel() >= 2 ? GL_LINEAR : GL_NEAREST;
  if (filter != shadowFilter) {
    glBindTexture(GL_TEXTURE_2D, shadowTex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    shadowFilter = filter;
  }
  const Transform& ct = cam.gameObject()->transform();
  float distance = Display::qualityLevel() >= 2 ? 60.0f : 40.0f;
  distance = std::min(distance, cam.farClipPlane);
  // Half the width of the square the map covers. At 60 m it is 36 m, with the centre 27 m ahead of
  // the camera, as little behind the camera can be seen.
  float radius = distance * 0.6f;
  Vec3 centre = ct.position() + ct.forward() * (distance * 0.45f);
  Vec3 l = glm::normalize(sun->direction());
  // lookAt needs an up vector that is not parallel to the view, so a nearly vertical sun uses z
  // instead of y.
  Vec3 up = std::fabs(l.y) > 0.99f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  // Looks from the origin, so this matrix depends on the light's direction alone. The camera's
  // position enters only through the snapped box below.
  Mat4 view = glm::lookAt(Vec3(0.0f), l, up);
  Vec3 cs = Vec3(view * Vec4(centre, 1.0f));
  // The metres one shadow texel covers: 72 / 2048, about 0.035, at the high level.
  float texel = 2 * radius / static_cast<float>(size);
  // Moves the box in whole texels. Without this, shadow edges would crawl as the camera moves,
  // because the same edge would fall on different parts of texels.
  cs.x = std::floor(cs.x / texel) * texel;
  cs.y = std::floor(cs.y / texel) * texel;
  // Extends the depth range 8 radii towards the sun and 2 beyond the centre, so that tall or
  // distant casters between the sun and the view are not clipped.
  Mat4 proj = glm::ortho(cs.x - radius, cs.x + radius, cs.y - radius, cs.y + radius, -cs.z - radius * 8,
                         -cs.z + radius * 2);
  lightViewProj = proj * view;
  shadowStrength = sun->shadowStrength;
  Frustum fr(lightViewProj);
  // Shadows are only drawn out to the shadow distance: the view that can receive one ends there.
  Mat4 shadowedView = glm::perspective(std::clamp(cam.fieldOfView, 0.01f, 179.0f) * kDeg2Rad, cam.aspect(),
                                       std::max(cam.nearClipPlane, 1e-4f), std::max(distance, cam.nearClipPlane + 1e-3f)) *
                      cam.worldToCameraMatrix();
  // The sweep of a caster is limited to 4 radii, which is 144 m at the high level.
  ShadowReach reach{Frustum(shadowedView), l, radius * 4};

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
  glViewport(0, 0, size, size);
  glDepthMask(GL_TRUE);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  // Both sides cast, so open or single-sided meshes also leave a shadow.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes stored depths slightly away from the light, more on steep slopes, to keep lit surfaces
  // from shadowing themselves.
  glPolygonOffset(1.5f, 3.0f);
  BeginPass(lightViewProj, ct.position());
  {
    const ProgramInfo& pi = UseProgram(Program::Depth, shaders::kWorldSpace);
    Uniform(pi.lightViewProj, lightViewProj);
    // Static casters in the light's box whose shadow can reach the view, less those
    // too small to see from the camera.
    StaticView seen = MakeStaticView(cam, fr, cam.farClipPlane);
    // Chunks must pass both tests: lie in the light's box and cast into the camera's view.
    seen.reach = &reach;
    // A shadow shows less than the thing itself: parts under kShadowPixels are left out.
    seen.pixelsPerRadian *= kMinStaticPixels / kShadowPixels;
    for (auto& [k, c] : cells)
      for (auto& b : c.batches)
        if (b.castShadows && (cam.cullingMask & (1u << b.layer)) && fr.Visible(b.bounds)) {
          // Without a shadow box all ranges go to plainRanges, and shadowedRanges stays empty.
          CollectStaticRanges(b, seen, nullptr, plainRanges, shadowedRanges);
          if (plainRanges.counts.empty()) continue;
          DrawRanges(*b.mesh, plainRanges);
          ++stats.shadowCasters;
        }
  }
  const float seenPixelsPerRadian = PixelsPerRadian(cam);
  // Moving casters (the characters' body parts, items, vehicles) are moved into world space
  // here and drawn in one call: a software rasteriser pays dearly for each small draw.
  streamVerts.clear();
  streamIdx.clear();
  for (MeshRenderer* r : MeshRenderer::enabledRenderers()) {
    // Batchable renderers were drawn with the cells above.
    if (r->gameObject()->runtime() != &rt || !r->castShadows || Batchable(r)) continue;
    const Mesh* mesh = r->currentMesh();
    if (!mesh || !(cam.cullingMask & (1u << r->gameObject()->layer()))) continue;
    // One material in the transparent queues keeps the whole renderer from casting.
    bool opaque = true;
    for (auto& m : r->sharedMaterials())
      if (m && m->effectiveRenderQueue() >= 3000) opaque = false;
    Aabb wb = r->worldBounds();
    if (!opaque || !fr.Visible(wb) || !reach.CastsInto(wb)) continue;
    // Small parts far away (a hand at 20 m) cast no shadow worth the triangles.
    float across = PixelsAcross(wb, ct.position(), seenPixelsPerRadian);
    if (across < kShadowPixels) continue;
    // The level the camera sees; a coarse copy where the part is small on screen.
    const Mesh* seenLevel = LodMesh(*r, wb, cam);
    const Mesh& level = across < kShadowDetailPixels ? seenLevel->ShadowProxy() : *seenLevel;
    const Mat4& model = r->gameObject()->transform().localToWorldMatrix();
    // Indices of a mesh count from 0, so they are shifted by the number of vertices already
    // gathered.
    auto base = static_cast<uint32_t>(streamVerts.size());
    for (const Vertex& v : level.vertices) {
      Vertex w;
      w.position = Vec3(model * Vec4(v.position, 1.0f));
      streamVerts.push_back(w);
    }
    // The mesh's own triangle order is kept; together with base this joins all moving casters into
    // one index list.
    for (uint32_t i : level.indices) streamIdx.push_back(base + i);
    ++stats.shadowCasters;
  }
  if (!streamIdx.empty()) {
    const ProgramInfo& wpi = UseProgram(Program::Depth, shaders::kWorldSpace);
    Uniform(wpi.lightViewProj, lightViewProj);
    UploadStream();
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(streamIdx.size()), GL_UNSIGNED_INT, nullptr);
    ++stats.drawCalls;
    stats.triangles += static_cast<int64_t>(streamIdx.size() / 3);
    // Leaves the stream empty for the camera passes, which use the same arrays.
    streamVerts.clear();
    streamIdx.clear();
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  // Set last, when the map is complete and lightViewProj and shadowStrength belong to it.
  shadowsActive = true;
  stats.shadowsDrawn = true;
}

// Copies the gathered geometry to the GPU and leaves streamVao bound, ready for glDrawElements.
void Renderer::Impl::UploadStream() {
  if (!streamVao) {
    glGenVertexArrays(1, &streamVao);
    glGenBuffers(1, &streamVbo);
    glGenBuffers(1, &streamIbo);
    glBindVertexArray(streamVao);
    glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
    // Recorded once: the vertex array remembers buffer names, which stay the same while their
    // contents are replaced below.
    SetupVertexLayout();
  }
  glBindVertexArray(streamVao);
  glBindBuffer(GL_ARRAY_BUFFER, streamVbo);
  // Replaces the whole storage on each upload, so the driver can hand out fresh memory while
  // earlier draws still read the old.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamVerts.size() * sizeof(Vertex)), streamVerts.data(),
               GL_STREAM_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIbo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(streamIdx.size() * sizeof(uint32_t)),
               streamIdx.data(), GL_STREAM_DRAW);
}

// Draws the gathered world-space triangles with one material and empties the arrays. Blending must
// be enabled and depth writes disabled by the caller; with nothing gathered it changes no state.
void Renderer::Impl::DrawStream(const Material& m) {
  if (streamIdx.empty()) return;
  Program p = ProgramFor(m);
  // Stream geometry is in world space and takes the sun's shadow like other things.
  const ProgramInfo& pi = UseProgram(p, shaders::kWorldSpace | ShadowVariant(true));
  // Sprites, beams and decals carry the normal they are lit with, whichever side shows.
  if (pi.flipBackNormals >= 0) glUniform1i(pi.flipBackNormals, 0);
  ApplyMaterial(m, p, pi);
  // Comes after ApplyMaterial, which may enable culling. These quads are built without regard to
  // winding.
  glDisable(GL_CULL_FACE);
  if (p == Program::Additive)
    glBlendFunc(GL_ONE, GL_ONE);
  else
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  UploadStream();
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(streamIdx.size()), GL_UNSIGNED_INT, nullptr);
  ++stats.drawCalls;
  stats.triangles += static_cast<int64_t>(streamIdx.size() / 3);
  // Back to the default from SetFrameUniforms, which is not sent again to this program during the
  // pass.
  if (pi.flipBackNormals >= 0) glUniform1i(pi.flipBackNormals, 1);
  streamVerts.clear();
  streamIdx.clear();
}

namespace {
// Appends a quad around c. ax and ay are half-sides, so the quad measures twice their lengths; uv
// runs from (0, 0) at -ax -ay to (1, 1) at +ax +ay.
void PushQuad(std::vector<Vertex>& v, std::vector<uint32_t>& idx, const Vec3& c, const Vec3& ax, const Vec3& ay,
              const Vec3& n, const Color& col) {
  auto base = static_cast<uint32_t>(v.size());
  v.push_back({c - ax - ay, n, {0, 0}, col});
  v.push_back({c + ax - ay, n, {1, 0}, col});
  v.push_back({c + ax + ay, n, {1, 1}, col});
  v.push_back({c - ax + ay, n, {0, 1}, col});
  idx.insert(idx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}
}  // namespace

// Turns each particle into a quad facing the camera, or into a streak along its motion, and draws
// one system at a time. Particles are not sorted by depth.
void Renderer::Impl::DrawParticles(Runtime& rt, const Camera& cam, const Mat4& viewProj) {
  const Transform& ct = cam.gameObject()->transform();
  Vec3 camPos = ct.position(), right = ct.right(), up = ct.up();
  for (ParticleSystem* ps : ParticleSystem::enabledSystems()) {
    if (ps->gameObject()->runtime() != &rt || ps->particles().empty() || !ps->material) continue;
    if (!(cam.cullingMask & (1u << ps->gameObject()->layer()))) continue;
    for (const Particle& p : ps->particles()) {
      Vec3 wp = ps->WorldPosition(p);
      float s = ps->CurrentSize(p) * 0.5f;
      Color col = ps->CurrentColor(p);
      // Particles are lit as if facing the sky, so they match the scene's light.
      if (ps->stretched) {
        // Velocity is kept in the system's simulation space; a local one is turned into world
        // space before it is used as an axis.
        Vec3 vel = ps->simulationSpace == ParticleSpace::World
                       ? p.velocity
                       : ps->gameObject()->transform().TransformDirection(p.velocity);
        float speed = glm::length(vel);
        // A particle at rest has no direction, so it stretches along the camera's up axis.
        Vec3 axis = speed > 1e-4f ? vel / speed : up;
        Vec3 toCam = glm::normalize(camPos - wp);
        // Perpendicular to both the motion and the line to the camera, which turns the streak's
        // broad side to the viewer.
        Vec3 side = glm::cross(axis, toCam);
        float sl = glm::length(side);
        // A particle flying straight at the camera gives a zero cross product, and the camera's
        // right axis takes its place.
        side = sl > 1e-4f ? side / sl * s : right * s;
        // Half the streak's length, never below the particle's half-size. A speed of 10 with a
        // lengthScale of 0.1 gives 0.5.
        float half = std::max(s, speed * ps->lengthScale * 0.5f);
        PushQuad(streamVerts, streamIdx, wp, side, axis * half, {0, 1, 0}, col);
      } else {
        float a = p.rotation * kDeg2Rad;
        float cs = std::cos(a), sn = std::sin(a);
        // Rotates the camera's right and up axes by the particle's angle, so the quad spins within
        // the screen plane.
        Vec3 ax = (right * cs + up * sn) * s;
        Vec3 ay = (up * cs - right * sn) * s;
        PushQuad(streamVerts, streamIdx, wp, ax, ay, {0, 1, 0}, col);
      }
      ++stats.particles;
    }
    DrawStream(*ps->material);
  }
}

// Draws sprites as camera-facing quads sorted by depth, batching neighbours in that order that
// share a material.
void Renderer::Impl::DrawSprites(Runtime& rt, const Camera& cam) {
  const Transform& ct = cam.gameObject()->transform();
  const Vec3 right = ct.right(), up = ct.up(), fwd = ct.forward(), camPos = ct.position();
  // Far to near, so that nearer icons cover farther ones; one draw per run of a material.
  std::vector<std::pair<float, SpriteRenderer*>> list;
  for (SpriteRenderer* s : SpriteRenderer::enabledSprites()) {
    GameObject* go = s->gameObject();
    if (go->runtime() != &rt || !s->material || !go->activeInHierarchy()) continue;
    if (!(cam.cullingMask & (1u << go->layer()))) continue;
    const float depth = glm::dot(go->transform().position() - camPos, fwd);
    // Leaves out sprites whose centre is before the near plane, behind the camera or past the far
    // plane. There is no test against the sides of the view.
    if (depth <= cam.nearClipPlane || depth > cam.farClipPlane) continue;
    list.emplace_back(depth, s);
  }
  // A stable sort keeps sprites at equal depth in their list order, so they do not swap places
  // from frame to frame.
  std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (size_t i = 0; i < list.size(); ++i) {
    SpriteRenderer* s = list[i].second;
    const Transform& t = s->gameObject()->transform();
    const Vec3 scale = t.lossyScale();
    // Lit as if facing the sky, like particles.
    PushQuad(streamVerts, streamIdx, t.position(), right * (s->size.x * 0.5f * scale.x),
             up * (s->size.y * 0.5f * scale.y), {0, 1, 0}, s->color);
    // Draws when the material changes or the list ends. Joining equal materials across the list
    // would save draws but break the far-to-near order.
    if (i + 1 == list.size() || list[i + 1].second->material != s->material) DrawStream(*s->material);
  }
}

// Draws each line as a ribbon of one quad per segment, turned to the camera, with width and colour
// running from start to end by length along the line.
void Renderer::Impl::DrawLines(Runtime& rt, const Camera& cam, const Mat4& viewProj) {
  Vec3 camPos = cam.gameObject()->transform().position();
  for (LineRenderer* lr : LineRenderer::enabledLines()) {
    if (lr->gameObject()->runtime() != &rt || lr->positions.size() < 2 || !lr->material) continue;
    std::vector<Vec3> pts = lr->WorldPositions();
    float total = 0;
    for (size_t i = 1; i < pts.size(); ++i) total += glm::length(pts[i] - pts[i - 1]);
    // All points coincide: there is nothing to draw, and the division by total below would fail.
    if (total <= 0) continue;
    float run = 0;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
      Vec3 a = pts[i], b = pts[i + 1];
      float len = glm::length(b - a);
      if (len < 1e-5f) continue;
      // The share of the total length at both ends of the segment. For points at 0, 1 and 4 along
      // a line, the second segment runs from 0.25 to 1.
      float t0 = run / total, t1 = (run + len) / total;
      run += len;
      Vec3 dir = (b - a) / len;
      Vec3 mid = (a + b) * 0.5f;
      // Each segment is turned to the camera by its own midpoint, so neighbouring quads may meet
      // at a slight angle.
      Vec3 side = glm::cross(dir, glm::normalize(camPos - mid));
      float sl = glm::length(side);
      // A segment pointing at the camera has no sideways direction and is left out. Its length was
      // already added to run, so the later segments keep their place.
      if (sl < 1e-5f) continue;
      side /= sl;
      // Half-widths, because the corners lie this far to either side of the centre line.
      float w0 = (lr->startWidth + (lr->endWidth - lr->startWidth) * t0) * 0.5f;
      float w1 = (lr->startWidth + (lr->endWidth - lr->startWidth) * t1) * 0.5f;
      Color c0 = Color::Lerp(lr->startColor, lr->endColor, t0), c1 = Color::Lerp(lr->startColor, lr->endColor, t1);
      auto base = static_cast<uint32_t>(streamVerts.size());
      Vec3 n(0, 1, 0);
      streamVerts.push_back({a - side * w0, n, {0, 0}, c0});
      streamVerts.push_back({a + side * w0, n, {1, 0}, c0});
      streamVerts.push_back({b + side * w1, n, {1, 1}, c1});
      streamVerts.push_back({b - side * w1, n, {0, 1}, c1});
      streamIdx.insert(streamIdx.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    DrawStream(*lr->material);
  }
}

// Draws decals as flat quads on surfaces, grouped by material. It leaves polygon offset disabled
// and relies on the blend and depth state set by DrawCamera.
void Renderer::Impl::DrawDecals(Runtime& rt, const Camera& cam, const Mat4& viewProj, const Frustum& fr) {
  // Decals sharing a material go in one draw.
  std::vector<Decal*> list;
  for (Decal* d : Decal::enabledDecals())
    if (d->gameObject()->runtime() == &rt && d->material) list.push_back(d);
  // Ordering by address merely brings equal materials together; which material comes first has no
  // meaning.
  std::stable_sort(list.begin(), list.end(), [](Decal* a, Decal* b) { return a->material.get() < b->material.get(); });
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Negative values pull the quads towards the viewer, so they win the depth test against the
  // surface they lie on.
  glPolygonOffset(-1.0f, -4.0f);
  for (size_t i = 0; i < list.size(); ++i) {
    Decal* d = list[i];
    const Transform& t = d->gameObject()->transform();
    Vec3 c = t.position(), f = t.forward();
    Vec3 ax = t.right() * (d->size.x * 0.5f), ay = t.up() * (d->size.y * 0.5f);
    // A cube reaching the decal's longer side in each direction. That exceeds the half-diagonal,
    // 0.71 of the side for a square, so it encloses the quad at any rotation.
    Aabb b{c - Vec3(std::max(d->size.x, d->size.y)), c + Vec3(std::max(d->size.x, d->size.y))};
    // The decal's forward axis points into the surface: the quad sits 4 mm back from its position
    // and is lit with the opposite normal.
    if (fr.Visible(b)) PushQuad(streamVerts, streamIdx, c - f * 0.004f, ax, ay, -f, d->color);
    // Checked outside the visibility test, so a run is still drawn when its last decal is culled.
    if (i + 1 == list.size() || list[i + 1]->material != d->material) DrawStream(*d->material);
  }
  streamVerts.clear();
  streamIdx.clear();
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Draws one camera into the bound target: clear, moving opaque things, static batches, outlines,
// sky, then the blended things. The order matters, since later steps rely on the depth left by
// earlier ones and blending needs the finished background.
void Renderer::Impl::DrawCamera(Runtime& rt, const Camera& cam, bool first) {
  const Transform& ct = cam.gameObject()->transform();
  Vec3 camPos = ct.position();
  Mat4 viewProj = cam.viewProjectionMatrix();
  Frustum fr(viewProj);

  // Clear.
  glDepthMask(GL_TRUE);
  // glClear obeys the write masks, so depth and colour writes are switched on before it.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  bool drawSky = cam.clearFlags == CameraClearFlags::Skybox && sky;
  if (cam.clearFlags == CameraClearFlags::SolidColor || (cam.clearFlags == CameraClearFlags::Skybox && !sky)) {
    glClearColor(cam.backgroundColor.r, cam.backgroundColor.g, cam.backgroundColor.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  } else if (cam.clearFlags == CameraClearFlags::Depth || drawSky) {
    // The sky covers every pixel that nothing else draws: only the depth needs clearing.
    if (first && !drawSky) {
      // A first camera that clears only depth would show the previous frame's colours, as nothing
      // has been drawn beneath it yet.
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    } else {
      glClear(GL_DEPTH_BUFFER_BIT);
    }
  }
  glEnable(GL_DEPTH_TEST);
  // Equal depths pass, so the second material of a mesh can draw over the first.
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  // Front faces wind clockwise here, the opposite of GL's default.
  glFrontFace(GL_CW);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, shadowsActive ? shadowTex : 0);
  // Unit 0 becomes active again because texture uploads bind to the active unit and would
  // otherwise replace the shadow map.
  glActiveTexture(GL_TEXTURE0);

  // Frame uniforms reach each program when it is first used in this pass.
  BeginPass(viewProj, camPos);

  // Dynamic renderers.
  std::vector<DrawItem> opaque, transparent;
  auto fallback = MaterialLibrary::Find("Material/Default");
  Vec3 camFwd = ct.forward();
  float outlineDistance = Display::qualityLevel() >= 2 ? 45.0f : 30.0f;
  const float coarsePixelsPerRadian = PixelsPerRadian(cam);
  for (MeshRenderer* r : MeshRenderer::enabledRenderers()) {
    if (r->gameObject()->runtime() != &rt || Batchable(r)) continue;
    const Mesh* mesh = r->currentMesh();
    if (!mesh || !(cam.cullingMask & (1u << r->gameObject()->layer()))) continue;
    Aabb wb = r->worldBounds();
    if (!fr.Visible(wb)) {
      ++stats.objectsCulled;
      continue;
    }
    ++stats.objectsDrawn;
    if (const Mesh* level = LodMesh(*r, wb, cam); level != mesh) {
      mesh = level;
      ++stats.simplerLevels;
    } else if (r->lods.empty()) {
      // A part without levels of its own that is only a few pixels big draws a coarse copy.
      float across = PixelsAcross(wb, camPos, coarsePixelsPerRadian);
      // An object that has levels of its own is left to LodMesh, even when tiny.
      if (across < kCoarsePixels) {
        mesh = &mesh->CoarseCopy();
        ++stats.simplerLevels;
      }
    }
    const Mat4& model = r->gameObject()->transform().localToWorldMatrix();
    float depth = glm::dot(wb.center() - camPos, camFwd);
    const auto& mats = r->sharedMaterials();
    // At least one round, so that a renderer without materials still appears in the fallback
    // material.
    size_t n = std::max<size_t>(1, mats.size());
    for (size_t i = 0; i < n; ++i) {
      Material* m = i < mats.size() && mats[i] ? mats[i].get() : fallback.get();
      // Outlines thinner than a pixel are left out far away.
      bool outline = m->shader()->kind == ShaderKind::ToonBody && m->GetFloat("_Outline") > 0 &&
                     depth < outlineDistance;
      DrawItem it{mesh, m, model, ProgramFor(*m), r->receiveShadows, outline, depth};
      (m->effectiveRenderQueue() >= 3000 ? transparent : opaque).push_back(it);
    }
  }
  // Groups by program, then material, then mesh to save state changes, as UseProgram and
  // ApplyMaterial skip what is already set.
  std::sort(opaque.begin(), opaque.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.program != b.program) return a.program < b.program;
    if (a.material->id() != b.material->id()) return a.material->id() < b.material->id();
    return a.mesh < b.mesh;
  });
  for (const DrawItem& it : opaque) {
    const ProgramInfo& pi = UseProgram(it.program, ShadowVariant(it.receiveShadows));
    ApplyMaterial(*it.material, it.program, pi);
    Uniform(pi.model, it.model);
    // The inverse transpose keeps normals perpendicular under uneven scaling: stretching x by 2
    // halves the normal's x part.
    Uniform(pi.normalMatrix, glm::transpose(glm::inverse(it.model)));
    DrawMesh(*it.mesh);
  }
  // Static batches, by program then material, after the dynamic things in front of
  // them: hidden pixels of the large static surfaces are not shaded.
  std::vector<const StaticBatch*> batches;
  // Beyond the end of the fog nothing shows: static batches there are skipped.
  float farthest = cam.farClipPlane;
  // Applies to static batches only; moving things are culled by the frustum alone.
  if (fog.y > fog.x) farthest = std::min(farthest, fog.y);
  for (auto& [k, c] : cells)
    for (auto& b : c.batches) {
      // Measured to the closest point of the bounds, so a large batch stays as long as any of it
      // may be within reach.
      Vec3 nearest = glm::clamp(camPos, b.bounds.min, b.bounds.max);
      if ((cam.cullingMask & (1u << b.layer)) && glm::length(nearest - camPos) <= farthest && fr.Visible(b.bounds))
        batches.push_back(&b);
      else
        ++stats.staticBatchesCulled;
    }
  StaticView view = MakeStaticView(cam, fr, farthest);
  std::sort(batches.begin(), batches.end(), [](const StaticBatch* a, const StaticBatch* b) {
    auto pa = ProgramFor(*a->material), pb = ProgramFor(*b->material);
    if (pa != pb) return pa < pb;
    return a->material->id() < b->material->id();
  });
  // Chunks outside the sun's shadow box skip the shadow lookup.
  Frustum shadowBox(lightViewProj);
  for (const StaticBatch* b : batches) {
    Program p = ProgramFor(*b->material);
    // A batch that takes no shadow passes no shadow box, and all its ranges are drawn with the
    // cheaper variant.
    CollectStaticRanges(*b, view, ShadowVariant(b->receiveShadows) ? &shadowBox : nullptr, plainRanges,
                        shadowedRanges);
    // The bounds were in view but no part was worth drawing. Such a batch counts as culled, so
    // each batch adds to exactly one of the two counters per camera.
    if (plainRanges.counts.empty() && shadowedRanges.counts.empty()) {
      ++stats.staticBatchesCulled;
      continue;
    }
    // At most two draws per batch: chunks outside the shadow box first, then those inside, each
    // with its own program variant.
    for (bool shadowed : {false, true}) {
      const Ranges& r = shadowed ? shadowedRanges : plainRanges;
      if (r.counts.empty()) continue;
      const ProgramInfo& pi = UseProgram(p, shaders::kWorldSpace | (shadowed ? shaders::kShadowed : 0u));
      ApplyMaterial(*b->material, p, pi);
      DrawRanges(*b->mesh, r);
    }
    ++stats.staticBatches;
  }

  // A software rasteriser starts on the opaque scene while the rest is prepared.
  if (softwareGl) glFlush();
  // Toon outlines: the back faces pushed out along the normals.
  bool anyOutline = std::any_of(opaque.begin(), opaque.end(), [](const DrawItem& d) { return d.outline; });
  if (anyOutline) {
    const ProgramInfo& pi = UseProgram(Program::Outline);
    glEnable(GL_CULL_FACE);
    // With front faces culled, only the far side of the swollen mesh is drawn. The depth of the
    // original hides its middle, which leaves a rim.
    glCullFace(GL_FRONT);
    for (const DrawItem& it : opaque) {
      if (!it.outline) continue;
      Uniform(pi.color, it.material->GetColor("_OutlineColor"));
      // Scales the property down: an _Outline of 1 sends 0.025.
      Uniform(pi.outline, it.material->GetFloat("_Outline") * 0.025f);
      Uniform(pi.model, it.model);
      Uniform(pi.normalMatrix, glm::transpose(glm::inverse(it.model)));
      DrawMesh(*it.mesh);
    }
    // ApplyMaterial switches culling on and off but never chooses the face, so the back face has
    // to be restored here.
    glCullFace(GL_BACK);
    boundMaterial = nullptr;
  }

  // Sky where nothing was drawn.
  if (drawSky) {
    const ProgramInfo& pi = UseProgram(Program::Sky);
    Uniform(pi.invViewProj, glm::inverse(viewProj));
    Uniform(pi.camPos, camPos);
    Uniform3(pi.skyColor, sky->GetColor("_SkyColor"));
    Uniform3(pi.horizonColor, sky->GetColor("_HorizonColor"));
    Uniform3(pi.groundColor, sky->GetColor("_GroundColor"));
    Uniform(pi.tint, sky->GetColor("_Tint"));
    Uniform(pi.exposure, sky->GetFloat("_Exposure"));
    Uniform(pi.sunDir, sunDir);
    Uniform3(pi.sunColor, sunColor);
    Uniform(pi.sunSize, sky->GetFloat("_SunSize"));
    glDisable(GL_CULL_FACE);
    // The sky leaves the depth buffer as it is, so blended things drawn next are still tested
    // against the scene alone.
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVao);
    // One triangle without vertex data; the vertex shader has to place the three corners by their
    // number.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++stats.drawCalls;
    glDepthMask(GL_TRUE);
  }

  // Transparent things, far to near, after decals.
  glEnable(GL_BLEND);
  // Blended things are hidden by opaque ones but not by each other, so their order of drawing
  // decides what lies on top.
  glDepthMask(GL_FALSE);
  DrawDecals(rt, cam, viewProj, fr);
  // The render queue comes first and depth only within a queue, so a material can be forced over
  // others regardless of distance.
  std::sort(transparent.begin(), transparent.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.material->effectiveRenderQueue() != b.material->effectiveRenderQueue())
      return a.material->effectiveRenderQueue() < b.material->effectiveRenderQueue();
    return a.depth > b.depth;
  });
  for (const DrawItem& it : transparent) {
    const ProgramInfo& pi = UseProgram(it.program, ShadowVariant(it.receiveShadows));
    ApplyMaterial(*it.material, it.program, pi);
    if (it.program == Program::Additive)
      glBlendFunc(GL_ONE, GL_ONE);
    else
      glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    Uniform(pi.model, it.model);
    Uniform(pi.normalMatrix, glm::transpose(glm::inverse(it.model)));
    DrawMesh(*it.mesh);
  }
  DrawParticles(rt, cam, viewProj);
  DrawSprites(rt, cam);
  DrawLines(rt, cam, viewProj);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// --- public ------------------------------------------------------------------------------

Renderer::Renderer() : impl_(std::make_unique<Impl>()) {}

// Frees the GL objects, so the renderer should be destroyed while its context still exists.
Renderer::~Renderer() {
  Shutdown();
  if (g_current == this) g_current = nullptr;
}

// Prepares the renderer for an open window; a second call starts over. On failure it returns false
// with the reason in lastError(), and Render then does nothing.
bool Renderer::Init(Window& window) {
  Shutdown();
  Impl& I = *impl_;
  I.window = &window;
  I.error.clear();
  if (!window.isOpen() || !Loaded()) {
    I.error = "no OpenGL context: open the window first";
    Log::Error(I.error);
    return false;
  }
  I.gles = window.gles();
  // Registered before anything is uploaded, so that meshes and textures destroyed later can
  // release their GPU copies.
  Mesh::SetGpuDeleter(DeleteMeshGpu);
  Texture::SetGpuDeleter(DeleteTextureGpu);
  if (!I.CompilePrograms()) {
    Log::Error(I.error);
    // Called directly because Shutdown frees GL objects only once ready is set, and some programs
    // may already exist.
    I.DestroyGpu();
    return false;
  }
  glGenVertexArrays(1, &I.emptyVao);
  glGetIntegerv(GL_MAX_SAMPLES, &I.maxSamples);
  // Software rasterisers pay for every sample: they draw without multisampling.
  std::string gpu = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  I.softwareGl = gpu.find("llvmpipe") != std::string::npos || gpu.find("softpipe") != std::string::npos ||
                 gpu.find("SwiftShader") != std::string::npos || gpu.find("swrast") != std::string::npos;
  // Render takes the smaller of the wanted and the maximum count, so 0 turns multisampling off at
  // all quality levels.
  if (I.softwareGl) I.maxSamples = 0;
  I.ready = true;
  g_current = this;
  return true;
}

// Releases the GL objects if Init had succeeded and forgets the last frame. Repeated calls do
// nothing more, and Init can follow.
void Renderer::Shutdown() {
  Impl& I = *impl_;
  if (I.ready) I.DestroyGpu();
  I.ready = false;
  I.haveFrame = false;
  I.boundProgram = nullptr;
  I.boundMaterial = nullptr;
}

bool Renderer::ready() const { return impl_->ready; }
const std::string& Renderer::lastError() const { return impl_->error; }
const RenderStats& Renderer::stats() const { return impl_->stats; }
Renderer* Renderer::Current() { return g_current; }
int Renderer::shadowMapSize() const { return Display::qualityLevel() >= 2 ? 2048 : 1024; }

// Draws one frame of rt into the window's framebuffer without presenting it. It sets the frame
// constants, updates the batches, draws the shadow map and cameras, and then copies the result
// across, in an order where each step reads what the one before prepared.
void Renderer::Render(Runtime& rt, float alpha) {
  (void)alpha;
  Impl& I = *impl_;
  if (!I.ready || !Loaded()) return;
  I.stats = {};
  // Other code may have changed GL state between frames, so nothing is assumed to be bound.
  I.boundProgram = nullptr;
  I.boundMaterial = nullptr;
  int winW = std::max(1, I.window->width()), winH = std::max(1, I.window->height());
  // A disabled renderer shows black. haveFrame and the scene target are untouched, so read-back
  // still gives the last picture drawn.
  if (!enabled) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, winW, winH);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return;
  }
  float scale = Display::renderScale();
  // The offscreen size: a window 1920 wide at a scale of 0.75 is drawn 1440 wide. It never falls
  // below one pixel.
  int rw = std::max(1, static_cast<int>(std::lround(static_cast<float>(winW) * scale)));
  int rh = std::max(1, static_cast<int>(std::lround(static_cast<float>(winH) * scale)));
  // 4 samples from level 2 up, 2 at level 1 and none below, limited by what the device offers.
  int samples = Display::qualityLevel() >= 2 ? 4 : (Display::qualityLevel() == 1 ? 2 : 0);
  samples = std::min(samples, I.maxSamples);
  I.EnsureTargets(rw, rh, samples);
  I.stats.renderWidth = rw;
  I.stats.renderHeight = rh;

  // Scene-wide light.
  Light* sun = Light::sun();
  if (sun) {
    I.sunDir = glm::normalize(sun->direction());
    I.sunColor = {sun->color.r * sun->intensity * 0.85f, sun->color.g * sun->intensity * 0.85f,
                  sun->color.b * sun->intensity * 0.85f, 1};
  } else {
    // Without a sun the light is black, but the shaders still get a valid unit direction.
    I.sunDir = glm::normalize(Vec3(0.3f, -1, 0.4f));
    I.sunColor = {0, 0, 0, 1};
  }
  float amb = RenderSettings::ambientIntensity * 0.6f;
  const Color& as = RenderSettings::ambientSkyColor;
  const Color& ag = RenderSettings::ambientGroundColor;
  I.ambSky = {as.r * amb, as.g * amb, as.b * amb, 1};
  I.ambGround = {ag.r * amb, ag.g * amb, ag.b * amb, 1};
  I.sky = RenderSettings::skybox ? RenderSettings::skybox : MaterialLibrary::Find("Material/Sky");
  // A skybox whose shader is not a sky shader lacks the gradient settings, so the library's sky
  // replaces it.
  if (I.sky && I.sky->shader()->kind != ShaderKind::Sky) I.sky = MaterialLibrary::Find("Material/Sky");
  // A fog colour with zero alpha means that none was chosen. It is then the sky's horizon colour
  // times tint and exposure, so distant things fade into the sky: a horizon of 0.8, tint 0.5 and
  // exposure 1 give 0.4.
  if (RenderSettings::fogColor.a > 0) {
    I.fogColor = RenderSettings::fogColor;
  } else if (I.sky) {
    Color h = I.sky->GetColor("_HorizonColor"), t = I.sky->GetColor("_Tint");
    float e = I.sky->GetFloat("_Exposure");
    I.fogColor = {h.r * t.r * e, h.g * t.g * e, h.b * t.b * e, 1};
  }
  I.fog = RenderSettings::fog ? Vec2(RenderSettings::fogStart, RenderSettings::fogEnd) : Vec2(0, 0);

  I.UpdateStaticBatches(rt);

  std::vector<Camera*> cams;
  for (Camera* c : Camera::allCameras())
    if (c->gameObject()->runtime() == &rt) cams.push_back(c);
  // Cameras with a lower depth draw first and later ones go over them; equal depths keep their
  // order.
  std::stable_sort(cams.begin(), cams.end(), [](Camera* a, Camera* b) { return a->depth < b->depth; });

  // There is one shadow map per frame. It is placed around this camera, and the other cameras use
  // it too.
  Camera* main = Camera::main();
  if (!main && !cams.empty()) main = cams.front();
  if (main) I.ShadowPass(rt, *main);
  else I.shadowsActive = false;

  // Bound here because ShadowPass leaves its own framebuffer and viewport set.
  GLuint target = I.msaaFbo ? I.msaaFbo : I.sceneFbo;
  glBindFramebuffer(GL_FRAMEBUFFER, target);
  glViewport(0, 0, rw, rh);
  if (cams.empty()) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  bool first = true;
  for (Camera* c : cams) {
    I.DrawCamera(rt, *c, first);
    first = false;
  }
  glBindVertexArray(0);
  // The samples are resolved at equal size first, since a multisampled blit cannot scale; the
  // scaling follows in the second copy.
  if (I.msaaFbo) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, I.msaaFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, I.sceneFbo);
    glBlitFramebuffer(0, 0, rw, rh, 0, 0, rw, rh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  }
  // Onto the window, scaled up when drawn at a reduced size.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, I.sceneFbo);
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  glBlitFramebuffer(0, 0, rw, rh, 0, 0, winW, winH, GL_COLOR_BUFFER_BIT,
                    (rw == winW && rh == winH) ? GL_NEAREST : GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, winW, winH);
  glUseProgram(0);
  // Matches the program unbound just above, so the tracked state does not claim one that is no
  // longer in use.
  I.boundProgram = nullptr;
  I.haveFrame = true;
}

// Copies the last frame at render size, which can differ from the window's, as RGBA with the top
// row first. It returns false and leaves the outputs alone when no frame has been drawn.
bool Renderer::ReadPixels(std::vector<uint8_t>& rgba, int& width, int& height) {
  Impl& I = *impl_;
  if (!I.ready || !I.haveFrame || !Loaded()) return false;
  width = I.targetW;
  height = I.targetH;
  std::vector<uint8_t> raw(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, I.sceneFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  rgba.resize(raw.size());
  size_t row = static_cast<size_t>(width) * 4;
  // GL returns the bottom row first, so row y comes from row height - 1 - y.
  for (int y = 0; y < height; ++y)
    std::copy_n(&raw[static_cast<size_t>(height - 1 - y) * row], row, &rgba[static_cast<size_t>(y) * row]);
  return true;
}

// Reads one pixel of the last frame. Here y counts from the bottom, as in GL, unlike the rows of
// ReadPixels. Outside the picture or without a frame it returns transparent black.
Color Renderer::ReadPixel(int x, int y) {
  Impl& I = *impl_;
  if (!I.ready || !I.haveFrame || !Loaded() || x < 0 || y < 0 || x >= I.targetW || y >= I.targetH) return {0, 0, 0, 0};
  uint8_t p[4] = {0, 0, 0, 0};
  glBindFramebuffer(GL_READ_FRAMEBUFFER, I.sceneFbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}

bool Renderer::Screenshot(const std::string& pngPath) {
  std::vector<uint8_t> px;
  int w = 0, h = 0;
  if (!ReadPixels(px, w, h)) {
    Log::Warning("no frame to save as " + pngPath);
    return false;
  }
  // Blending leaves varying alpha in the target, so it is made opaque to keep the image from
  // looking see-through.
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (!stbi_write_png(pngPath.c_str(), w, h, 4, px.data(), w * 4)) {
    Log::Warning("cannot write the screenshot " + pngPath);
    return false;
  }
  return true;
}

// Saves what the window's framebuffer holds at this moment, including anything drawn over the
// scene after Render. The caller gives the size, and the call belongs before the buffers are
// swapped, as their contents are undefined afterwards.
bool Renderer::ScreenshotWindow(const std::string& pngPath, int w, int h) {
  if (!impl_->ready || !Loaded() || w <= 0 || h <= 0) return false;
  std::vector<uint8_t> raw(static_cast<size_t>(w) * static_cast<size_t>(h) * 4), px(raw.size());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  size_t row = static_cast<size_t>(w) * 4;
  // Turns the rows top first, as in ReadPixels, because PNG images start at the top.
  for (int y = 0; y < h; ++y) std::copy_n(&raw[static_cast<size_t>(h - 1 - y) * row], row, &px[static_cast<size_t>(y) * row]);
  for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
  if (!stbi_write_png(pngPath.c_str(), w, h, 4, px.data(), w * 4)) {
    Log::Warning("cannot write the screenshot " + pngPath);
    return false;
  }
  return true;
}

// Builds the distinct program variants and throws them away, to check that they compile for
// desktop GL or GLES. It needs a context but no Init, and stops at the first failure with the
// reason in error.
bool Renderer::CompileAllShaders(bool gles, std::string* error) {
  if (!Loaded()) {
    if (error) *error = "no OpenGL context";
    return false;
  }
  for (int i = 0; i < kProgramCount; ++i) {
    for (unsigned v = 0; v < kVariantCount; ++v) {
      // Variants that compile to the same program as a smaller one would only repeat a check
      // already done.
      if (shaders::CompiledVariant(static_cast<Program>(i), v) != v) continue;
      ProgramInfo pi;
      if (!BuildProgram(static_cast<Program>(i), v, gles, pi, error)) return false;
      glDeleteProgram(pi.id);
    }
  }
  return true;
}

}  // namespace bw
