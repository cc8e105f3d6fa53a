// The perspective camera. Pure maths and settings: usable headless (no window,
// no GL); the renderer reads it when it draws.
//
// Camera space follows the GL convention (the camera looks down -Z in camera
// space, worldToCameraMatrix flips the transform's +Z forward), so
// projectionMatrix() * worldToCameraMatrix() gives GL clip coordinates.
// Screen points are in pixels from the bottom-left corner of the screen;
// viewport points are 0..1 from the bottom-left. The z of a screen or viewport
// point is the distance in front of the camera (negative behind it).
#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/layers.h"
#include "engine/core/math.h"

namespace bw {

enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Component {
 public:
  BW_COMPONENT(Camera)

  // Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  CameraClearFlags clearFlags = CameraClearFlags::Skybox;
  // Layers drawn by this camera.
  uint32_t cullingMask = LayerMask::kEverything;
  // Cameras draw in increasing depth order.
  float depth = 0.0f;

  // The enabled camera on an object tagged "MainCamera" (the first one made), else
  // the first enabled camera; null when there is none.
  static Camera* main();
  // Enabled cameras of the current runtime, in the order they were enabled.
  static std::vector<Camera*> allCameras();

  // Render target size: the window's screen size (bw::Display).
  int pixelWidth() const;
  int pixelHeight() const;
  // Width / height; follows the screen unless set with SetAspect.
  float aspect() const;
  void SetAspect(float a) { aspectOverride_ = a; }
  void ResetAspect() { aspectOverride_ = 0; }

  Mat4 projectionMatrix() const;
  Mat4 worldToCameraMatrix() const;
  Mat4 cameraToWorldMatrix() const;
  // projection * view.
  Mat4 viewProjectionMatrix() const { return projectionMatrix() * worldToCameraMatrix(); }

  Vec3 WorldToScreenPoint(const Vec3& world) const;
  Vec3 WorldToViewportPoint(const Vec3& world) const;
  // Inverse of WorldToScreenPoint: z is the distance in front of the camera.
  Vec3 ScreenToWorldPoint(const Vec3& screen) const;
  Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
  Vec3 ScreenToViewportPoint(const Vec3& screen) const;
  Vec3 ViewportToScreenPoint(const Vec3& viewport) const;
  // A ray from the near plane through a screen point (pixels) or viewport point (0..1).
  Ray ScreenPointToRay(const Vec2& screen) const;
  Ray ViewportPointToRay(const Vec2& viewport) const;

  void Reflect(Reflector& r) override;
  void OnEnable() override;
  void OnDisable() override;

  Camera() = default;
  Camera(const Camera&) = default;
  ~Camera() override;

 private:
  float aspectOverride_ = 0;
};

}  // namespace bw
