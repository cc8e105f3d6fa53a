// Field tables of components: one visitor serves the scene loader, templates,
// reference remapping on Instantiate and the state dump.
//
//   void Reflect(Reflector& r) override {
//     r.Field("speed", speed);
//     r.Field("target", target);      // Ref<GameObject>
//     r.Enum("actionMode", actionMode);
//   }
#pragma once
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/ref.h"

namespace bw {

class GameObject;
class Component;

class Reflector {
 public:
  virtual ~Reflector() = default;
  virtual void Field(const char* name, int& v) = 0;
  virtual void Field(const char* name, float& v) = 0;
  virtual void Field(const char* name, bool& v) = 0;
  virtual void Field(const char* name, std::string& v) = 0;
  virtual void Field(const char* name, Vec2& v) = 0;
  virtual void Field(const char* name, Vec3& v) = 0;
  virtual void Field(const char* name, Quat& v) = 0;
  virtual void Field(const char* name, Color& v) = 0;
  virtual void Field(const char* name, std::vector<int>& v) = 0;
  virtual void Field(const char* name, std::vector<float>& v) = 0;
  virtual void Field(const char* name, std::vector<std::string>& v) = 0;
  virtual void Field(const char* name, Vec3* v, size_t count) {}  // fixed arrays of points
  virtual void Field(const char* name, Ref<GameObject>& v) = 0;
  virtual void Field(const char* name, std::vector<Ref<GameObject>>& v) = 0;
  // A reference to a component of some type, resolved by object and type name.
  virtual void ComponentRef(const char* name, Ref<Component>& v, const char* typeName) = 0;

  template <class E>
  void Enum(const char* name, E& v) {
    static_assert(std::is_enum_v<E>);
    int i = static_cast<int>(v);
    Field(name, i);
    v = static_cast<E>(i);
  }
  template <class T>
  void Field(const char* name, Ref<T>& v) requires(!std::is_same_v<T, GameObject>) {
    Ref<Component> c(static_cast<Component*>(v.get()));
    ComponentRef(name, c, T::kTypeName);
    v = static_cast<T*>(c.get());
  }
};

}  // namespace bw
