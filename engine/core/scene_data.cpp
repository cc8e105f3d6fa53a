/*
 * Turns JSON text into live objects and live objects back into JSON. Loading runs in phases: the
 * text is parsed, a Builder walks the entries and creates objects, a JsonReader passed to a
 * component's Reflect copies JSON members into its fields, and references are queued as PendingRef
 * entries until ResolveRefs can look them up. A LoadFailure thrown in these phases unwinds to
 * BuildScene or BuildTemplate, which adds the file name and fills the caller's SceneLoadError. For
 * scenes, activation comes last, so the order create, apply, resolve, activate has to be kept.
 * Dumping uses the same Reflect calls with a JsonWriter in place of the reader.
 */
#include "engine/core/scene_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/layers.h"
#include "engine/core/log.h"
#include "engine/core/reflect.h"
#include "engine/core/registry.h"
#include "engine/core/runtime.h"

namespace bw {

using nlohmann::json;

// Empty parts are left out. With file "a.json", object "/Door" and field "tag" the text starts
// `a.json: object "/Door", field "tag": `; with just a file it is `a.json: ` and the message.
std::string SceneLoadError::ToString() const {
  std::string s = file;
  if (!object.empty()) s += ": object \"" + object + "\"";
  if (!field.empty()) s += ", field \"" + field + "\"";
  return s + ": " + message;
}

namespace {

// Thrown by the readers and the Builder, which do not know the file; the catch blocks in
// BuildScene and BuildTemplate add it.
struct LoadFailure {
  std::string object, field, message;
};

// Binary mode keeps the bytes as they are on disk. When the file cannot be opened, `out` is left
// untouched.
bool ReadFile(const std::string& path, std::string& out) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

// Climbs the parent chain and prepends each name, so a Child under Root gives "/Root/Child". That
// is the absolute form Resolve accepts, which lets dumped references and error messages use the
// same notation as scene files.
std::string PathOf(const GameObject* g) {
  std::string p = g->name();
  for (const Transform* t = g->transform().parent(); t; t = t->parent()) p = t->gameObject()->name() + "/" + p;
  return "/" + p;
}

// A reference to resolve once every object of the file exists.
struct PendingRef {
  // Sets the parts common to the three kinds of reference; the Field or ComponentRef call that
  // queues the entry fills in the rest.
  PendingRef(GameObject* h, std::string f, std::string p) : holder(h), field(std::move(f)), path(std::move(p)) {}
  GameObject* holder;
  std::string field, path;
  // Points straight at the field inside the component, so the component must stay where it is
  // until ResolveRefs has run. ResolveRefs tests this pointer first, then `list`, and otherwise
  // treats the entry as a component reference.
  Ref<GameObject>* objectRef = nullptr;
  Ref<Component>* componentRef = nullptr;
  std::string typeName;
  Component* component = nullptr;
  // Used together with `index` for one element of an object list; the vector must keep its size
  // until the entry is resolved.
  std::vector<Ref<GameObject>>* list = nullptr;
  size_t index = 0;
};

// Takes JSON integers and fractions alike, but a number written as a string or a boolean is an
// error.
float Num(const json& v, const std::string& obj, const std::string& field) {
  if (!v.is_number()) throw LoadFailure{obj, field, "expected a number"};
  return v.get<float>();
}

Vec3 ReadVec3(const json& v, const std::string& obj, const std::string& field) {
  if (!v.is_array() || v.size() != 3) throw LoadFailure{obj, field, "expected [x, y, z]"};
  return {Num(v[0], obj, field), Num(v[1], obj, field), Num(v[2], obj, field)};
}

// Sets component fields from a JSON object; every member must name a field.
class JsonReader final : public Reflector {
 public:
  // `j` and `refs` are held by reference, so both must outlive the reader. The reader itself is
  // short-lived: Apply makes a new one per component entry.
  JsonReader(const json& j, std::string obj, GameObject* holder, Component* comp, std::vector<PendingRef>& refs)
      : j_(j), obj_(std::move(obj)), holder_(holder), comp_(comp), refs_(refs) {}

  // As in the other Field overloads, an absent member leaves `v` at the value the component
  // already has, whether its default or one from a template.
  void Field(const char* n, int& v) override {
    if (auto* m = Get(n)) {
      if (m->is_boolean()) {
        // Lets a field stored as an int be written as true or false in the data.
        v = m->get<bool>() ? 1 : 0;
      } else if (m->is_number_integer()) {
        v = m->get<int>();
      } else if (m->is_number()) {
        double d = m->get<double>();
        // The cast drops the fraction, so 2.0 compares equal and is accepted as 2, while 2.5
        // becomes 2, differs and is refused.
        if (d != static_cast<int>(d)) Fail(n, "expected a whole number");
        v = static_cast<int>(d);
      } else {
        Fail(n, "expected a whole number");
      }
    }
  }
  void Field(const char* n, float& v) override {
    if (auto* m = Get(n)) v = Num(*m, obj_, n);
  }
  void Field(const char* n, bool& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_boolean()) Fail(n, "expected true or false");
      v = m->get<bool>();
    }
  }
  void Field(const char* n, std::string& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_string()) Fail(n, "expected a string");
      v = m->get<std::string>();
    }
  }
  void Field(const char* n, Vec2& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_array() || m->size() != 2) Fail(n, "expected [x, y]");
      v = {Num((*m)[0], obj_, n), Num((*m)[1], obj_, n)};
    }
  }
  void Field(const char* n, Vec3& v) override {
    if (auto* m = Get(n)) v = ReadVec3(*m, obj_, n);
  }
  // Rotations are written in data as Euler angles and converted here; JsonWriter converts back the
  // other way.
  void Field(const char* n, Quat& v) override {
    if (auto* m = Get(n)) v = QuatFromEuler(ReadVec3(*m, obj_, n));
  }
  void Field(const char* n, Color& v) override {
    if (auto* m = Get(n)) {
      if (m->is_string()) {
        v = ParseHex(m->get<std::string>(), n);
      } else if (m->is_array() && (m->size() == 3 || m->size() == 4)) {
        v = {Num((*m)[0], obj_, n), Num((*m)[1], obj_, n), Num((*m)[2], obj_, n),
             m->size() == 4 ? Num((*m)[3], obj_, n) : 1.0f};
      } else if (m->is_object()) {
        // A missing channel counts as 1, so {"r": 0} gives (0, 1, 1, 1).
        v = {Num(m->value("r", json(1.0)), obj_, n), Num(m->value("g", json(1.0)), obj_, n),
             Num(m->value("b", json(1.0)), obj_, n), Num(m->value("a", json(1.0)), obj_, n)};
      } else {
        Fail(n, "expected a colour: \"#rrggbb\", [r, g, b(, a)] or {\"r\",\"g\",\"b\",\"a\"}");
      }
    }
  }
  void Field(const char* n, std::vector<int>& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_array()) Fail(n, "expected an array of whole numbers");
      // The list in the data replaces the component's default content instead of being appended to
      // it.
      v.clear();
      for (auto& e : *m) {
        if (!e.is_number_integer()) Fail(n, "expected an array of whole numbers");
        v.push_back(e.get<int>());
      }
    }
  }
  void Field(const char* n, std::vector<float>& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_array()) Fail(n, "expected an array of numbers");
      v.clear();
      for (auto& e : *m) v.push_back(Num(e, obj_, n));
    }
  }
  void Field(const char* n, std::vector<std::string>& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_array()) Fail(n, "expected an array of strings");
      v.clear();
      for (auto& e : *m) {
        if (!e.is_string()) Fail(n, "expected an array of strings");
        v.push_back(e.get<std::string>());
      }
    }
  }
  // The array has a fixed length owned by the component, so the data must supply exactly `count`
  // points; a partial list is an error.
  void Field(const char* n, Vec3* v, size_t count) override {
    if (auto* m = Get(n)) {
      if (!m->is_array() || m->size() != count) Fail(n, "expected " + std::to_string(count) + " points");
      for (size_t i = 0; i < count; ++i) v[i] = ReadVec3((*m)[i], obj_, n);
    }
  }
  void Field(const char* n, Ref<GameObject>& v) override {
    if (auto* m = Get(n)) {
      if (m->is_null()) {
        // An explicit null clears the reference at once, which can undo one set by a template.
        // Nothing is queued for it.
        v = nullptr;
        return;
      }
      if (!m->is_string()) Fail(n, "expected an object path");
      // The target may come later in the file, so the path is only recorded here and looked up by
      // ResolveRefs.
      PendingRef p{holder_, n, m->get<std::string>()};
      p.objectRef = &v;
      p.component = comp_;
      refs_.push_back(p);
    }
  }
  void Field(const char* n, std::vector<Ref<GameObject>>& v) override {
    if (auto* m = Get(n)) {
      if (!m->is_array()) Fail(n, "expected an array of object paths");
      // The list gets its final size before any entry is queued, because the entries address
      // elements by index. A null element is refused by the string check below, unlike null for a
      // single reference.
      v.assign(m->size(), Ref<GameObject>());
      for (size_t i = 0; i < m->size(); ++i) {
        if (!(*m)[i].is_string()) Fail(n, "expected an array of object paths");
        PendingRef p{holder_, n, (*m)[i].get<std::string>()};
        p.list = &v;
        p.index = i;
        p.component = comp_;
        refs_.push_back(p);
      }
    }
  }
  void ComponentRef(const char* n, Ref<Component>& v, const char* typeName) override {
    // Component references are resolved later; the Ref<T> wrapper copies through a temporary, so the
    // holder re-reads the resolved value in a second Reflect pass (see ResolveComponentRefs).
    if (auto* m = Get(n)) {
      if (m->is_null()) return;
      if (!m->is_string()) Fail(n, "expected an object path");
      PendingRef p{holder_, n, m->get<std::string>()};
      // ResolveRefs asks the target object for a component of this type, since the path in the
      // data names just the object.
      p.typeName = typeName;
      p.component = comp_;
      refs_.push_back(p);
    }
  }

  // Must run after Reflect, because `used_` is filled by the lookups Reflect causes. It turns a
  // misspelt member into an error instead of a silently kept default. "type" and "enabled" are
  // skipped since Apply handles them itself.
  void CheckAllUsed() const {
    for (auto it = j_.begin(); it != j_.end(); ++it) {
      if (it.key() == "type" || it.key() == "enabled") continue;
      if (!used_.count(it.key())) throw LoadFailure{obj_, it.key(), "no such field on this component"};
    }
  }

 private:
  // Finds the member for a reflected field and marks it as used; null means the data does not
  // mention it. The reserved names are refused because Apply reads them from the same JSON object,
  // and DumpObject writes them into the same object as the fields.
  const json* Get(const char* n) {
    if (std::string_view(n) == "type" || std::string_view(n) == "enabled")
      Fail(n, "this name is reserved in scene data; the component must reflect the field under another name");
    auto it = j_.find(n);
    if (it == j_.end()) return nullptr;
    used_.insert(n);
    return &*it;
  }
  [[noreturn]] void Fail(const std::string& field, const std::string& msg) { throw LoadFailure{obj_, field, msg}; }
  Color ParseHex(const std::string& s, const char* n) {
    // Reads the two digits at `i` and `i + 1` as one byte and scales it to 0..1: "80" gives 8 * 16
    // + 0 = 128, and 128 / 255 is about 0.502.
    auto hex = [&](size_t i) {
      unsigned v = 0;
      for (size_t k = i; k < i + 2; ++k) {
        char c = s[k];
        v = v * 16 + (c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                    : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99);
      }
      if (v > 255) Fail(n, "bad colour \"" + s + "\"");
      return v / 255.0f;
    };
    // The length test has to come before the calls to `hex`, which index up to s[6], or s[8] when
    // alpha is given. "#ff8000" becomes about (1, 0.502, 0, 1), with alpha 1 because it is absent.
    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') Fail(n, "bad colour \"" + s + "\"");
    return {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
  }

  const json& j_;
  std::string obj_;
  GameObject* holder_;
  Component* comp_;
  std::vector<PendingRef>& refs_;
  std::set<std::string> used_;
};

// Second pass for component references: feeds the resolved component back through Reflect.
class ComponentRefWriter final : public Reflector {
 public:
  // The Field overloads below do nothing, so a Reflect pass with this writer leaves plain fields
  // and object references alone and changes just the component reference called `field`.
  ComponentRefWriter(std::string field, Component* value) : field_(std::move(field)), value_(value) {}
  void Field(const char*, int&) override {}
  void Field(const char*, float&) override {}
  void Field(const char*, bool&) override {}
  void Field(const char*, std::string&) override {}
  void Field(const char*, Vec2&) override {}
  void Field(const char*, Vec3&) override {}
  void Field(const char*, Quat&) override {}
  void Field(const char*, Color&) override {}
  void Field(const char*, std::vector<int>&) override {}
  void Field(const char*, std::vector<float>&) override {}
  void Field(const char*, std::vector<std::string>&) override {}
  void Field(const char*, Ref<GameObject>&) override {}
  void Field(const char*, std::vector<Ref<GameObject>>&) override {}
  void ComponentRef(const char* n, Ref<Component>& v, const char*) override {
    // Compares the text of the names. A component's other component references pass through here
    // too and keep their value.
    if (field_ == n) v = value_;
  }

 private:
  std::string field_;
  Component* value_;
};

// Holds the state of building one file. Build and Apply call each other down the tree while
// filling `refs` and `created`; ResolveRefs must follow once the whole tree exists.
struct Builder {
  Builder(Runtime& r, bool t) : rt(r), asTemplate(t) {}
  Runtime& rt;
  bool asTemplate;
  std::vector<PendingRef> refs;
  std::vector<GameObject*> created;  // every object of the file, in file order
  std::vector<std::pair<GameObject*, bool>> roots;  // and the active flag to give each root

  // Creates the object for one entry, then lets Apply fill it in and build its children.
  // `parentPath` is there for error messages and is empty for a root.
  GameObject* Build(const json& o, Transform* parent, const std::string& parentPath) {
    if (!o.is_object()) throw LoadFailure{parentPath, "", "an object must be a JSON object"};
    // An entry without a name is called "GameObject", also when it instantiates a template, since
    // SetName below replaces the instance's name.
    std::string name = o.value("name", std::string("GameObject"));
    std::string path = parentPath + "/" + name;
    GameObject* go = nullptr;
    if (auto t = o.find("template"); t != o.end()) {
      if (!t->is_string()) throw LoadFailure{path, "template", "expected a resource path"};
      GameObject* tpl = rt.LoadResource(t->get<std::string>());
      if (!tpl) throw LoadFailure{path, "template", "no resource at \"" + t->get<std::string>() + "\""};
      Transform* holdParent = parent;
      if (!parent && !asTemplate) {
        // Instantiate under an inactive holder so nothing awakes before the scene is complete.
        holdParent = &Holder()->transform();
      }
      go = rt.Instantiate(*tpl, holdParent);
      go->SetName(name);
      if (!parent && !asTemplate) {
        // Deactivation must come before leaving the holder: the holder's inactivity is what keeps
        // the instance asleep, and an active object without a parent would wake right here.
        go->SetActive(false);  // woken with the rest of the scene
        go->transform().SetParent(nullptr, false);
      }
    } else if (asTemplate) {
      go = rt.CreateTemplate(name, parent);
    } else {
      // Children can be created active, because the inactive root above them holds them back.
      go = rt.CreateObject(name, parent, parent != nullptr);  // roots wait until the scene is complete
    }
    // Added before Apply, so parents precede their children in the list. Objects that arrive
    // inside a template instance are not listed, except for the instance itself.
    created.push_back(go);
    bool active = Apply(o, go, path);
    if (!parent) {
      // A root's flag is only noted, since setting it now would wake the root before references
      // are resolved. A child's flag can be applied at once below.
      roots.emplace_back(go, active);
    } else if (!active) {
      go->SetActive(false);
    }
    return go;
  }

  // Properties, components and children of `o` onto an existing object; returns its active flag.
  bool Apply(const json& o, GameObject* go, const std::string& path) {
    bool active = true;
    if (auto a = o.find("active"); a != o.end()) {
      if (!a->is_boolean()) throw LoadFailure{path, "active", "expected true or false"};
      active = a->get<bool>();
    }
    // An unknown tag stops the load rather than leaving the object with its old tag.
    if (auto t = o.find("tag"); t != o.end()) {
      if (!t->is_string() || !Tags::Exists(t->get<std::string>()))
        throw LoadFailure{path, "tag", "unknown tag " + t->dump()};
      go->SetTag(t->get<std::string>());
    }
    if (auto l = o.find("layer"); l != o.end()) {
      // A layer may be given by name or by number. Other JSON types become -1 and fail the range
      // check below, which accepts 0 to kCount - 1.
      int layer = l->is_string() ? LayerMask::NameToLayer(l->get<std::string>())
                  : l->is_number_integer() ? l->get<int>() : -1;
      if (layer < 0 || layer >= LayerMask::kCount) throw LoadFailure{path, "layer", "unknown layer " + l->dump()};
      go->SetLayer(layer);
    }
    // Pose properties that are absent are not reset, so an instance keeps the pose its template
    // gave it.
    if (auto p = o.find("position"); p != o.end()) go->transform().SetLocalPosition(ReadVec3(*p, path, "position"));
    if (auto r = o.find("rotation"); r != o.end())
      go->transform().SetLocalRotation(QuatFromEuler(ReadVec3(*r, path, "rotation")));
    if (auto s = o.find("scale"); s != o.end()) go->transform().SetLocalScale(ReadVec3(*s, path, "scale"));
    static const std::set<std::string> known = {"name", "tag", "layer", "active", "position", "rotation",
                                                "scale", "components", "children", "template"};
    // Catches misspelt properties. A new property has to be added to `known` as well as read in
    // this method, or files using it will fail here.
    for (auto it = o.begin(); it != o.end(); ++it)
      if (!known.count(it.key())) throw LoadFailure{path, it.key(), "not a property of an object"};

    if (auto cs = o.find("components"); cs != o.end()) {
      if (!cs->is_array()) throw LoadFailure{path, "components", "expected an array"};
      for (auto& c : *cs) {
        // `contains` must be tested before `c["type"]`: `c` is const, and indexing a const JSON
        // object with a missing key is undefined behaviour.
        if (!c.is_object() || !c.contains("type") || !c["type"].is_string())
          throw LoadFailure{path, "components", "each component needs a \"type\""};
        std::string type = c["type"].get<std::string>();
        Component* comp = go->GetComponentByTypeName(type);  // templates may already carry it
        // Without "template", two entries of one type make two components. With it, an entry
        // adjusts the component of that type if the object has one and creates it otherwise, so a
        // second entry of the same type finds an existing component.
        if (!comp || !o.contains("template")) comp = ComponentRegistry::Create(type, *go);
        if (!comp) throw LoadFailure{path, "type", "unknown component type \"" + type + "\""};
        if (auto e = c.find("enabled"); e != c.end()) {
          if (!e->is_boolean()) throw LoadFailure{path + " (" + type + ")", "enabled", "expected true or false"};
          comp->SetEnabled(e->get<bool>());
        }
        // The label "path (Type)" tells the components of one object apart in error messages;
        // ResolveRefs builds its label in the same form.
        JsonReader reader(c, path + " (" + type + ")", go, comp, refs);
        comp->Reflect(reader);
        reader.CheckAllUsed();
      }
    }
    if (auto ch = o.find("children"); ch != o.end()) {
      if (!ch->is_array()) throw LoadFailure{path, "children", "expected an array"};
      // Children are built after the object's own components, depth first, and their return value
      // is not needed because `created` already holds them.
      for (auto& c : *ch) Build(c, &go->transform(), path);
    }
    return active;
  }

  // Looks up a reference path and returns null when nothing matches. An empty path also gives
  // null, which ResolveRefs reports as an error; the way to clear an object reference in data is
  // JSON null.
  GameObject* Resolve(const std::string& path) const {
    if (path.empty()) return nullptr;
    if (path[0] == '/') {
      std::string_view rest(path);
      rest.remove_prefix(1);
      size_t slash = rest.find('/');
      std::string_view first = rest.substr(0, slash);
      // For "/A/B/C" `first` is "A" and the remainder "B/C" is searched below that root. Several
      // roots may share a name, so when one of them lacks the remainder the search goes on with
      // the next.
      for (GameObject* g : created) {
        if (g->transform().parent() || g->name() != first) continue;
        if (slash == std::string_view::npos) return g;
        if (Transform* t = g->transform().Find(rest.substr(slash + 1))) return t->gameObject();
      }
      return nullptr;
    }
    // A name without a leading slash is compared whole, in file order, so with duplicates the one
    // listed first wins and a parent comes before its descendants.
    for (GameObject* g : created)
      if (g->name() == path) return g;
    // Outside this file: an object already in the world.
    return rt.Find(path);
  }

  // Runs after the whole tree is built and before a scene's roots are activated. The first
  // reference that cannot be found ends the load.
  void ResolveRefs() {
    for (auto& p : refs) {
      GameObject* target = Resolve(p.path);
      std::string who = PathOf(p.holder) + (p.component ? std::string(" (") + p.component->TypeName() + ")" : "");
      if (!target) throw LoadFailure{who, p.field, "no object \"" + p.path + "\""};
      if (p.objectRef) {
        *p.objectRef = target;
      } else if (p.list) {
        (*p.list)[p.index] = target;
      } else {
        // The object exists but may lack the wanted component, which is reported separately from a
        // missing object.
        Component* c = target->GetComponentByTypeName(p.typeName);
        if (!c) throw LoadFailure{who, p.field, "\"" + p.path + "\" has no " + p.typeName};
        ComponentRefWriter w(p.field, c);
        p.component->Reflect(w);
      }
    }
  }

  // Made on first use, so a scene whose roots use no template has no holder. It is not in
  // `created`, which keeps it out of path lookups there; BuildScene destroys it on success and on
  // failure.
  GameObject* Holder() {
    if (!holder_) holder_ = rt.CreateObject("(loading)", nullptr, false);
    return holder_;
  }
  GameObject* holder_ = nullptr;
};

// Converts the library's parse exception into an error record and returns a null JSON value, which
// callers test with is_null. `err` may be null when the caller wants no details.
json ParseOrFail(std::string_view text, const std::string& file, SceneLoadError* err) {
  try {
    return json::parse(text);
  } catch (const json::parse_error& e) {
    if (err) *err = {file, "", "", std::string("not valid JSON: ") + e.what()};
    return json();
  }
}

}  // namespace

// Defined here so that the header needs just a forward declaration and its users do not pull in
// the JSON library. `file` is kept for error messages when the scene is built later.
class ParsedScene {
 public:
  std::string file;
  json doc;
};

namespace {

// Shared by both LoadScene overloads. `doc` is only read, so a ParsedScene is unchanged by being
// built.
bool BuildScene(Runtime& rt, const json& doc, const std::string& file, SceneLoadError* err) {
  Builder b(rt, false);
  try {
    if (!doc.is_object() || !doc.contains("objects") || !doc["objects"].is_array())
      throw LoadFailure{"", "objects", "a scene needs an \"objects\" array"};
    for (auto& o : doc["objects"]) b.Build(o, nullptr, "");
    b.ResolveRefs();
  } catch (const LoadFailure& f) {
    if (err) *err = {file, f.object, f.field, f.message};
    // Collected as Ref handles rather than raw pointers so that each can be tested before use
    // while objects are being destroyed. Just the roots are destroyed directly; objects with a
    // parent are skipped.
    std::vector<Ref<GameObject>> made(b.created.begin(), b.created.end());
    for (auto& g : made)
      if (g && !g->transform().parent()) rt.DestroyImmediate(g.get());
    if (b.holder_) rt.DestroyImmediate(b.holder_);
    return false;
  }
  // The holder goes before the first root wakes, so code run on activation does not meet the
  // "(loading)" object. The roots then wake in file order, and those marked inactive stay
  // inactive.
  if (b.holder_) rt.DestroyImmediate(b.holder_);
  // Everything exists and is wired: now wake the scene, root by root.
  for (auto& [g, active] : b.roots) g->SetActive(active);
  return true;
}

}  // namespace

bool SceneData::LoadScene(Runtime& rt, std::string_view text, const std::string& file, SceneLoadError* err) {
  json doc = ParseOrFail(text, file, err);
  if (doc.is_null()) return false;
  return BuildScene(rt, doc, file, err);
}

bool SceneData::LoadSceneFile(Runtime& rt, const std::string& path, SceneLoadError* err) {
  std::string text;
  if (!ReadFile(path, text)) {
    if (err) *err = {path, "", "", "cannot read the file"};
    return false;
  }
  return LoadScene(rt, text, path, err);
}

// Needs no Runtime and makes no object. The result is handed out as const, and LoadScene can build
// from it later.
std::shared_ptr<const ParsedScene> SceneData::ParseSceneFile(const std::string& path, SceneLoadError* err) {
  std::string text;
  if (!ReadFile(path, text)) {
    if (err) *err = {path, "", "", "cannot read the file"};
    return nullptr;
  }
  auto scene = std::make_shared<ParsedScene>();
  scene->file = path;
  scene->doc = ParseOrFail(text, path, err);
  if (scene->doc.is_null()) return nullptr;
  return scene;
}

bool SceneData::LoadScene(Runtime& rt, const ParsedScene& scene, SceneLoadError* err) {
  return BuildScene(rt, scene.doc, scene.file, err);
}

// The caller supplies the root object, so Apply is called on it directly instead of Build; Build
// is used for the children and creates them through CreateTemplate.
bool SceneData::BuildTemplate(Runtime& rt, GameObject& root, std::string_view text, const std::string& file,
                              SceneLoadError* err) {
  json doc = ParseOrFail(text, file, err);
  if (doc.is_null()) return false;
  Builder b(rt, true);
  try {
    if (!doc.is_object() || !doc.contains("root") || !doc["root"].is_object())
      throw LoadFailure{"", "root", "a template needs a \"root\" object"};
    // Works on a copy, from which the name can be removed while the parsed document stays as it
    // was.
    json r = doc["root"];
    r.erase("name");  // the template is named by its resource path
    // The root did not go through Build, so it is listed by hand; without this, references from
    // inside the template to its own root, or to paths below it, would not be found in `created`.
    b.created.push_back(&root);
    if (!b.Apply(r, &root, "/" + root.name())) root.SetActive(false);
    b.ResolveRefs();
  } catch (const LoadFailure& f) {
    // The objects are left to the caller here: whatever was applied to `root` before the failure
    // remains on it.
    if (err) *err = {file, f.object, f.field, f.message};
    return false;
  }
  return true;
}

// Returns the number of files registered, or 0 if `folder` is not a directory. Registering reads
// no file content, so mistakes in a template show up when its builder runs.
int SceneData::RegisterTemplateFolder(Runtime& rt, const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return 0;
  int n = 0;
  for (auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    // Drops the last extension and uses forward slashes on every platform, so resource names in
    // scene files do not depend on the system's path separator.
    std::string rel = fs::relative(e.path(), folder, ec).replace_extension().generic_string();
    std::string file = e.path().string();
    // `file` is copied because the builder runs after this loop has moved on. `rt` is captured by
    // reference and must outlive the registration. The builder returns nothing, so errors go to
    // the log.
    rt.RegisterResource(rel, [&rt, file](GameObject& root) {
      std::string text;
      SceneLoadError err;
      if (!ReadFile(file, text)) {
        Log::Error(file + ": cannot read the template");
      } else if (!BuildTemplate(rt, root, text, file, &err)) {
        Log::Error(err.ToString());
      }
    });
    ++n;
  }
  return n;
}

// Captures the path by value and reads the file when the scene is loaded, using the Runtime passed
// to the builder.
void SceneData::RegisterSceneFile(Runtime& rt, const std::string& sceneName, const std::string& path) {
  rt.RegisterScene(sceneName, [path](Runtime& r) {
    SceneLoadError err;
    if (!LoadSceneFile(r, path, &err)) Log::Error(err.ToString());
  });
}

namespace {
// Writes component fields as JSON for the state dump.
class JsonWriter final : public Reflector {
 public:
  // Starts as an empty object rather than null, so a component that reflects no fields still has
  // an object to receive its type and enabled flag.
  json out = json::object();
  void Field(const char* n, int& v) override { out[n] = v; }
  void Field(const char* n, float& v) override { out[n] = v; }
  void Field(const char* n, bool& v) override { out[n] = v; }
  void Field(const char* n, std::string& v) override { out[n] = v; }
  void Field(const char* n, Vec2& v) override { out[n] = {v.x, v.y}; }
  void Field(const char* n, Vec3& v) override { out[n] = {v.x, v.y, v.z}; }
  void Field(const char* n, Quat& v) override {
    Vec3 e = EulerFromQuat(v);
    out[n] = {e.x, e.y, e.z};
  }
  void Field(const char* n, Color& v) override { out[n] = {v.r, v.g, v.b, v.a}; }
  void Field(const char* n, std::vector<int>& v) override { out[n] = v; }
  void Field(const char* n, std::vector<float>& v) override { out[n] = v; }
  void Field(const char* n, std::vector<std::string>& v) override { out[n] = v; }
  void Field(const char* n, Vec3* v, size_t count) override {
    json a = json::array();
    for (size_t i = 0; i < count; ++i) a.push_back({v[i].x, v[i].y, v[i].z});
    out[n] = a;
  }
  // Writes the same path form the reader takes, and null for an empty reference.
  void Field(const char* n, Ref<GameObject>& v) override { out[n] = v ? json(PathOf(v.get())) : json(); }
  void Field(const char* n, std::vector<Ref<GameObject>>& v) override {
    json a = json::array();
    for (auto& r : v) a.push_back(r ? json(PathOf(r.get())) : json());
    out[n] = a;
  }
  // Writes the path of the object that owns the component. The type is not repeated, as the reader
  // gets it from the field.
  void ComponentRef(const char* n, Ref<Component>& v, const char*) override {
    out[n] = v ? json(PathOf(v->gameObject())) : json();
  }
};

// Recurses through the children, so one call gives a whole subtree. "components" and "children"
// are left out when empty.
json DumpObject(GameObject* g) {
  json o;
  o["name"] = g->name();
  o["tag"] = g->tag();
  o["layer"] = g->layer();
  o["active"] = g->activeSelf();
  Vec3 p = g->transform().localPosition();
  Vec3 e = g->transform().localEulerAngles();
  o["position"] = {p.x, p.y, p.z};
  o["rotation"] = {e.x, e.y, e.z};
  json comps = json::array();
  for (auto& c : g->components()) {
    JsonWriter w;
    c->Reflect(w);
    // Set after Reflect, so these two keys hold the component's own type and state even if a field
    // of the same name was written.
    w.out["type"] = c->TypeName();
    w.out["enabled"] = c->enabled();
    comps.push_back(std::move(w.out));
  }
  if (!comps.empty()) o["components"] = std::move(comps);
  json kids = json::array();
  for (Transform* t : g->transform().children()) kids.push_back(DumpObject(t->gameObject()));
  if (!kids.empty()) o["children"] = std::move(kids);
  return o;
}
}  // namespace

std::string SceneData::DumpWorld(Runtime& rt) {
  json objs = json::array();
  for (GameObject* g : rt.AllObjects(true)) objs.push_back(DumpObject(g));
  json doc;
  doc["scene"] = rt.activeScene();
  doc["frame"] = rt.clock().frameCount;
  doc["objects"] = std::move(objs);
  // Without an indent argument the result is compact JSON on a single line.
  return doc.dump();
}

}  // namespace bw
