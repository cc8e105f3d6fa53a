/*
 * Finds the cameras in use and converts points between world, viewport and screen. One static list
 * holds the enabled cameras: OnEnable adds, OnDisable and the destructor remove, and the static
 * lookups filter it by the current runtime. Conversions run from world to camera space, clip
 * space, viewport and pixels, and the reverse functions undo these steps with the same field of
 * view and aspect. Matrices are built anew on each call, so changed settings take effect at once.
 */
#include "engine/render/camera.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/runtime.h"

namespace bw {
namespace {

std::vector<Camera*>& Enabled() {
  static std::vector<Camera*> v;
  return v;
}

void Unlist(Camera* c) {
  auto& v = Enabled();
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}

}  // namespace

Camera::~Camera() { Unlist(this); }

void Camera::OnEnable() {
  // Drops an earlier entry first, so a camera is listed once and enabling it again moves it to the
  // end.
  Unlist(this);
  Enabled().push_back(this);
}

void Camera::OnDisable() { Unlist(this); }

namespace {
// The list is shared by all runtimes, so cameras of another one are passed over, as are those
// already due for destruction.
bool InUse(const Camera* c, const Runtime* rt) {
  return c->gameObject() && c->gameObject()->runtime() == rt && c->isActiveAndEnabled() && !c->destroyPending();
}
}  // namespace

std::vector<Camera*> Camera::allCameras() {
  std::vector<Camera*> out;
  Runtime* rt = Runtime::Current();
  for (Camera* c : Enabled())
    if (InUse(c, rt)) out.push_back(c);
  return out;
}

// Asked every frame by every speech plate and face icon: no list is made.
Camera* Camera::main() {
  Runtime* rt = Runtime::Current();
  Camera* first = nullptr;
  for (Camera* c : Enabled()) {
    if (!InUse(c, rt)) continue;
    if (c->gameObject()->CompareTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

int Camera::pixelWidth() const { return Display::screenWidth(); }
int Camera::pixelHeight() const { return Display::screenHeight(); }

float Camera::aspect() const {
  if (aspectOverride_ > 0) return aspectOverride_;
  int h = pixelHeight();
  return h > 0 ? static_cast<float>(pixelWidth()) / static_cast<float>(h) : 1.0f;
}

Mat4 Camera::projectionMatrix() const {
  // Keeps the angle where its half has a finite, nonzero tangent, and the far plane beyond the
  // near one; equal planes would make the matrix divide by zero.
  float fov = std::clamp(fieldOfView, 0.01f, 179.0f);
  float n = std::max(nearClipPlane, 1e-4f);
  float f = std::max(farClipPlane, n + 1e-3f);
  return glm::perspective(fov * kDeg2Rad, aspect(), n, f);
}

Mat4 Camera::cameraToWorldMatrix() const {
  const Transform& t = gameObject()->transform();
  Mat4 m = glm::translate(Mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation());
  // Camera space looks down -Z: flip Z so the transform's +Z is the view direction.
  return glm::scale(m, Vec3(1, 1, -1));
}

Mat4 Camera::worldToCameraMatrix() const { return glm::inverse(cameraToWorldMatrix()); }

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
  Vec4 view = worldToCameraMatrix() * Vec4(world, 1.0f);
  Vec4 clip = projectionMatrix() * view;
  float w = clip.w;
  // w is the distance along the view direction. It is 0 in the camera's own plane, so a tiny value
  // replaces it as the divisor.
  if (std::fabs(w) < 1e-12f) w = w < 0 ? -1e-12f : 1e-12f;
  Vec3 ndc = Vec3(clip) / w;
  return {ndc.x * 0.5f + 0.5f, ndc.y * 0.5f + 0.5f, -view.z};
}

Vec3 Camera::ViewportToScreenPoint(const Vec3& v) const {
  return {v.x * static_cast<float>(pixelWidth()), v.y * static_cast<float>(pixelHeight()), v.z};
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& s) const {
  float w = static_cast<float>(std::max(1, pixelWidth()));
  float h = static_cast<float>(std::max(1, pixelHeight()));
  return {s.x / w, s.y / h, s.z};
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }

Vec3 Camera::ViewportToWorldPoint(const Vec3& v) const {
  // A point at view depth z on the line through the viewport point.
  float tanHalf = std::tan(std::clamp(fieldOfView, 0.01f, 179.0f) * 0.5f * kDeg2Rad);
  // With a 90 degree field of view and aspect 2, viewport (1, 0.5) gives x = 2 and y = 0; at depth
  // 10 the local point is (20, 0, -10).
  float x = (v.x * 2.0f - 1.0f) * tanHalf * aspect();
  float y = (v.y * 2.0f - 1.0f) * tanHalf;
  Vec4 local(x * v.z, y * v.z, -v.z, 1.0f);
  return Vec3(cameraToWorldMatrix() * local);
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const { return ViewportToWorldPoint(ScreenToViewportPoint(s)); }

Ray Camera::ViewportPointToRay(const Vec2& v) const {
  float n = std::max(nearClipPlane, 1e-4f);
  Vec3 nearPoint = ViewportToWorldPoint(Vec3(v, n));
  // A second point one unit past the near plane gives the direction without depending on
  // farClipPlane.
  Vec3 farPoint = ViewportToWorldPoint(Vec3(v, n + 1.0f));
  return {nearPoint, glm::normalize(farPoint - nearPoint)};
}

Ray Camera::ScreenPointToRay(const Vec2& s) const {
  Vec3 v = ScreenToViewportPoint(Vec3(s, 0));
  return ViewportPointToRay(Vec2(v.x, v.y));
}

void Camera::Reflect(Reflector& r) {
  r.Field("fieldOfView", fieldOfView);
  r.Field("nearClipPlane", nearClipPlane);
  r.Field("farClipPlane", farClipPlane);
  r.Field("backgroundColor", backgroundColor);
  r.Enum("clearFlags", clearFlags);
  int mask = static_cast<int>(cullingMask);
  r.Field("cullingMask", mask);
  // Copied back so that a mask changed by the reflector reaches the field.
  cullingMask = static_cast<uint32_t>(mask);
  r.Field("depth", depth);
}

}  // namespace bw
