/*
 * Implements the mesh, light, line, decal and sprite components and the lists through which
 * callers find the enabled ones. OnEnable puts a component in the list of its type, OnDisable and
 * the destructor take it out, and the static getters hand the list out by reference. The lists are
 * shared by all runtimes, which is why Light::sun() filters by runtime. Meshes and materials go
 * through Reflect as library names, and a pointer is looked up again only when its name comes back
 * changed.
 */
#include "engine/render/render_components.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"

namespace bw {

// Enabled-component lists, kept in enable order. A component keeps its place in its list, so
// taking it out leaves a hole instead of a search and a shift of everything after it: enabling
// and disabling stay cheap with thousands of renderers, and a scene of them comes and goes in
// time that grows with its size, not with its square. The holes are closed when the list is
// read, or once they are half of it.
struct render_detail::EnabledList {
  template <class T>
  struct Of {
    // A null entry is a hole; a listed component's enabledSlot_ is its index here.
    std::vector<T*> items;
    // Must equal the number of nulls in items, since Read skips Close when it is 0.
    size_t holes = 0;
    // Moves the live entries down in place, keeping their order, and renumbers them: {A, null, C}
    // becomes {A, C} and C's slot goes from 2 to 1. Writing while walking works because n never
    // passes the entry being read.
    void Close() {
      size_t n = 0;
      for (T* c : items)
        if (c) {
          c->enabledSlot_ = static_cast<int>(n);
          items[n++] = c;
        }
      items.resize(n);
      holes = 0;
    }
  };
  template <class T>
  static Of<T>& For() {
    static Of<T> list;
    return list;
  }
  // The result is the live list, not a copy. During a walk over it, an Add may reallocate it and a
  // Remove may leave a null or shift the entries, so copy it first if the loop body can enable or
  // disable components.
  template <class T>
  static const std::vector<T*>& Read() {
    Of<T>& l = For<T>();
    if (l.holes) l.Close();
    return l.items;
  }
  template <class T>
  static void Remove(T* c) {
    Of<T>& l = For<T>();
    const int slot = c->enabledSlot_;
    c->enabledSlot_ = -1;
    // A copy of a listed component carries the original's place: only the holder counts.
    if (slot < 0 || static_cast<size_t>(slot) >= l.items.size() || l.items[static_cast<size_t>(slot)] != c) return;
    l.items[static_cast<size_t>(slot)] = nullptr;
    // With {A, B, C}, removing B leaves one hole (2 > 3 is false); removing A as well makes two (4
    // > 3), so the list closes and C moves to slot 0.
    if (++l.holes * 2 > l.items.size()) l.Close();
  }
  template <class T>
  static void Add(T* c) {
    // Enabling a component that is already listed moves it to the end instead of listing it twice.
    Remove(c);
    Of<T>& l = For<T>();
    c->enabledSlot_ = static_cast<int>(l.items.size());
    l.items.push_back(c);
  }
};

namespace {
template <class T>
const std::vector<T*>& List() {
  return render_detail::EnabledList::Read<T>();
}
template <class T>
void Unlist(T* c) {
  render_detail::EnabledList::Remove(c);
}
template <class T>
void Enlist(T* c) {
  render_detail::EnabledList::Add(c);
}

std::string MaterialPath(const std::shared_ptr<Material>& m) { return MaterialLibrary::PathOf(m.get()); }

// The library name wins over the mesh's own name, as ReflectMesh looks meshes up by it.
std::string MeshName(const std::shared_ptr<Mesh>& m) {
  if (!m) return "";
  std::string name = MeshLibrary::NameOf(m.get());
  return name.empty() ? m->name : name;
}

void ReflectMesh(Reflector& r, const char* field, std::shared_ptr<Mesh>& mesh) {
  std::string name = MeshName(mesh);
  std::string before = name;
  r.Field(field, name);
  // An unchanged name keeps the pointer, so a mesh the library does not know survives being
  // written out. An empty name clears the mesh.
  if (name != before) mesh = name.empty() ? nullptr : MeshLibrary::Find(name);
}

}  // namespace

// --- MeshFilter ----------------------------------------------------------------

void MeshFilter::Reflect(Reflector& r) { ReflectMesh(r, "mesh", sharedMesh); }

// --- MeshRenderer ----------------------------------------------------------------

MeshRenderer::MeshRenderer(const MeshRenderer& o)
    : Component(o), mesh(o.mesh), castShadows(o.castShadows), receiveShadows(o.receiveShadows),
      isStatic(o.isStatic), lods(o.lods), lodSize(o.lodSize), materials_(o.materials_), instanced_(o.instanced_) {
  // A copy's own materials are its own, not the original's.
  for (size_t i = 0; i < materials_.size(); ++i)
    if (instanced_[i] && materials_[i]) materials_[i] = std::make_shared<Material>(*materials_[i]);
}

// Keeps a dead pointer out of the list if OnDisable has not run; after OnDisable the slot is -1
// and this does nothing.
MeshRenderer::~MeshRenderer() { Unlist(this); }
void MeshRenderer::OnEnable() { Enlist(this); }
void MeshRenderer::OnDisable() { Unlist(this); }
const std::vector<MeshRenderer*>& MeshRenderer::enabledRenderers() { return List<MeshRenderer>(); }

const Mesh* MeshRenderer::currentMesh() const {
  if (mesh) return mesh.get();
  if (auto* f = GetComponent<MeshFilter>()) return f->sharedMesh.get();
  return nullptr;
}

// The last matching level wins, so lods must run from large screenHeight to small. With levels at
// 0.12 and 0.06, a height of 0.09 picks the first, 0.05 the second, and 0.12 still the full mesh.
// A level without a mesh is skipped.
const Mesh* MeshRenderer::MeshAtScreenHeight(float screenHeight) const {
  const Mesh* m = currentMesh();
  for (const Lod& l : lods)
    if (l.mesh && screenHeight < l.screenHeight) m = l.mesh.get();
  return m;
}

void MeshRenderer::SetSharedMaterials(std::vector<std::shared_ptr<Material>> m) {
  materials_ = std::move(m);
  // instanced_ runs parallel to materials_ and marks the slots holding this renderer's own copy.
  // Clearing it makes material() copy again rather than edit a shared material.
  instanced_.assign(materials_.size(), false);
}

// Changes slot 0 only; later slots keep their materials.
void MeshRenderer::SetSharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
    instanced_.push_back(false);
    return;
  }
  materials_[0] = std::move(m);
  instanced_[0] = false;
}

// An empty list first gets the library default, which is then copied like any other, so the
// library's material stays unchanged. A null first slot stays null and null is returned. The
// renderer keeps ownership: the pointer may die once the slot is replaced.
Material* MeshRenderer::material() {
  if (materials_.empty()) SetSharedMaterial(MaterialLibrary::Find("Material/Default"));
  if (!instanced_[0] && materials_[0]) {
    materials_[0] = std::make_shared<Material>(*materials_[0]);
    materials_[0]->name += " (Instance)";
    instanced_[0] = true;
  }
  return materials_[0].get();
}

std::vector<Material*> MeshRenderer::materials() {
  std::vector<Material*> out;
  for (size_t i = 0; i < materials_.size(); ++i) {
    if (!instanced_[i] && materials_[i]) {
      materials_[i] = std::make_shared<Material>(*materials_[i]);
      materials_[i]->name += " (Instance)";
      instanced_[i] = true;
    }
    // Null slots are passed on as null, so indices match sharedMaterials(). An empty list stays
    // empty here.
    out.push_back(materials_[i].get());
  }
  return out;
}

Aabb MeshRenderer::worldBounds() const {
  const Mesh* m = currentMesh();
  const Transform& t = gameObject()->transform();
  if (!m) return {t.position(), t.position()};
  return m->bounds().Transformed(t.localToWorldMatrix());
}

void MeshRenderer::Reflect(Reflector& r) {
  ReflectMesh(r, "mesh", mesh);
  std::vector<std::string> names;
  for (auto& m : materials_) names.push_back(MaterialPath(m));
  std::vector<std::string> before = names;
  r.Field("materials", names);
  // Setting the list drops this renderer's own copies, so it happens only when a name really
  // changed.
  if (names != before) {
    std::vector<std::shared_ptr<Material>> mats;
    for (auto& n : names) mats.push_back(MaterialLibrary::Find(n));
    SetSharedMaterials(std::move(mats));
  }
  r.Field("castShadows", castShadows);
  r.Field("receiveShadows", receiveShadows);
  r.Field("isStatic", isStatic);
}

// --- Light ----------------------------------------------------------------------

Light::~Light() { Unlist(this); }
void Light::OnEnable() { Enlist(this); }
void Light::OnDisable() { Unlist(this); }
const std::vector<Light*>& Light::enabledLights() { return List<Light>(); }

Vec3 Light::direction() const { return gameObject()->transform().forward(); }

Light* Light::sun() {
  Runtime* rt = Runtime::Current();
  // A chosen sun is taken whatever its type, but not from another runtime.
  if (Light* s = RenderSettings::sun.get())
    if (s->isActiveAndEnabled() && s->gameObject()->runtime() == rt) return s;
  Light* best = nullptr;
  for (Light* l : List<Light>())
    if (l->type == LightType::Directional && l->gameObject()->runtime() == rt && l->isActiveAndEnabled() &&
        (!best || l->intensity > best->intensity))
      best = l;
  return best;
}

void Light::Reflect(Reflector& r) {
  r.Enum("lightType", type);  // "type" names the component in scene data
  r.Field("color", color);
  r.Field("intensity", intensity);
  r.Field("range", range);
  r.Enum("shadows", shadows);
  r.Field("shadowStrength", shadowStrength);
}

// Repeats the initial values in the header; change both together. With sun cleared, Light::sun()
// falls back to the brightest directional light.
void RenderSettings::Reset() {
  ambientIntensity = 1.0f;
  ambientSkyColor = {0.62f, 0.68f, 0.80f, 1};
  ambientGroundColor = {0.54f, 0.49f, 0.46f, 1};
  skybox = nullptr;
  sun = nullptr;
  fog = true;
  fogStart = 50.0f;
  fogEnd = 220.0f;
  fogColor = {0, 0, 0, 0};
}

// --- LineRenderer ------------------------------------------------------------------

LineRenderer::LineRenderer() : material(MaterialLibrary::Find("Material/Beam")) {}
LineRenderer::~LineRenderer() { Unlist(this); }
void LineRenderer::OnEnable() { Enlist(this); }
void LineRenderer::OnDisable() { Unlist(this); }
const std::vector<LineRenderer*>& LineRenderer::enabledLines() { return List<LineRenderer>(); }

// An index out of range is ignored and does not grow the line; call SetPositionCount first.
void LineRenderer::SetPosition(int i, const Vec3& p) {
  if (i >= 0 && i < positionCount()) positions[static_cast<size_t>(i)] = p;
}

Vec3 LineRenderer::GetPosition(int i) const {
  return (i >= 0 && i < positionCount()) ? positions[static_cast<size_t>(i)] : Vec3(0.0f);
}

std::vector<Vec3> LineRenderer::WorldPositions() const {
  if (useWorldSpace) return positions;
  std::vector<Vec3> out;
  out.reserve(positions.size());
  for (const Vec3& p : positions) out.push_back(gameObject()->transform().TransformPoint(p));
  return out;
}

void LineRenderer::Reflect(Reflector& r) {
  r.Field("useWorldSpace", useWorldSpace);
  r.Field("startWidth", startWidth);
  r.Field("endWidth", endWidth);
  r.Field("startColor", startColor);
  r.Field("endColor", endColor);
}

// --- Decal ------------------------------------------------------------------------

Decal::Decal() : material(MaterialLibrary::Find("Material/BulletHole")) {}
Decal::~Decal() { Unlist(this); }
void Decal::OnEnable() { Enlist(this); }
void Decal::OnDisable() { Unlist(this); }
const std::vector<Decal*>& Decal::enabledDecals() { return List<Decal>(); }

Decal* Decal::Spawn(Runtime& rt, const Vec3& point, const Vec3& normal, std::shared_ptr<Material> mat,
                    const Vec2& size, float lifetime, float spinDegrees) {
  GameObject* go = rt.CreateObject("Decal", nullptr, false);
  // A normal of almost no length cannot be normalized, so it counts as straight up.
  Vec3 n = glm::length(normal) > 1e-6f ? glm::normalize(normal) : Vec3(0, 1, 0);
  // The up vector must not be parallel to the normal. Within about 18 degrees of vertical (a floor
  // or ceiling) Z replaces Y.
  Vec3 up = std::abs(n.y) > 0.95f ? Vec3(0, 0, 1) : Vec3(0, 1, 0);
  // The spin is multiplied on the right, so it turns the picture about its own forward axis,
  // within the surface.
  Quat q = LookRotation(-n, up) * AngleAxis(spinDegrees, {0, 0, 1});
  go->transform().SetPositionAndRotation(point, q);
  auto* d = go->AddComponent<Decal>();
  // Without a material the constructor's default stays.
  if (mat) d->material = std::move(mat);
  d->size = size;
  // Comes last, so that enabling finds the decal placed and filled in.
  go->SetActive(true);
  if (lifetime > 0) rt.Destroy(go, lifetime);
  return d;
}

namespace {
// A material field by its library name; an unknown name leaves the material as it was.
void ReflectMaterial(Reflector& r, const char* field, std::shared_ptr<Material>& m) {
  std::string name = MaterialPath(m);
  const std::string before = name;
  r.Field(field, name);
  // An empty name is ignored too, so unlike ReflectMesh this cannot clear the field.
  if (name != before && !name.empty())
    if (auto found = MaterialLibrary::Find(name)) m = std::move(found);
}
}  // namespace

void Decal::Reflect(Reflector& r) {
  r.Field("size", size);
  r.Field("color", color);
  ReflectMaterial(r, "material", material);
}

// --- SpriteRenderer ---------------------------------------------------------------

SpriteRenderer::~SpriteRenderer() { Unlist(this); }
void SpriteRenderer::OnEnable() { Enlist(this); }
void SpriteRenderer::OnDisable() { Unlist(this); }
const std::vector<SpriteRenderer*>& SpriteRenderer::enabledSprites() { return List<SpriteRenderer>(); }

void SpriteRenderer::Reflect(Reflector& r) {
  ReflectMaterial(r, "material", material);
  r.Field("size", size);
  r.Field("color", color);
}

}  // namespace bw
