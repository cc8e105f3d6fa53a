// Particle systems: simulated on the CPU each frame of game time (headless too),
// drawn by the renderer as camera-facing quads.
//
// Each system draws from its own small generator, seeded once from bw::Random when
// it is created, so the number of particles (which the quality level lowers) never
// changes the game's own random sequence.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/render/material.h"

namespace bw {

enum class ParticleSpace { Local = 0, World = 1 };
enum class ParticleShape { Point = 0, Sphere = 1, Cone = 2, Box = 3 };
enum class ParticlePreset { Rain, Snow, Blossoms, Blood, MuzzleFlash, Explosion };

struct Particle {
  Vec3 position{0.0f};  // in the system's simulation space
  Vec3 velocity{0.0f};
  float age = 0, lifetime = 1;
  float size = 0.1f;
  float rotation = 0, rotationSpeed = 0;  // degrees, degrees a second
  Color color{};
};

class ParticleSystem : public Component {
 public:
  BW_COMPONENT(ParticleSystem)
  ParticleSystem();
  ParticleSystem(const ParticleSystem& o);
  ~ParticleSystem() override;

  struct Burst {
    float time = 0;
    int count = 10;
  };

  // Main.
  float duration = 5.0f;
  bool looping = true;
  bool playOnAwake = true;
  float startLifetimeMin = 5, startLifetimeMax = 5;
  float startSpeedMin = 5, startSpeedMax = 5;
  float startSizeMin = 0.1f, startSizeMax = 0.1f;
  Color startColor{1, 1, 1, 1}, startColor2{1, 1, 1, 1};  // random between the two
  float startRotationMax = 0;                               // degrees, random 0..max
  float rotationSpeedMax = 0;                               // degrees a second, random -max..max
  float gravityModifier = 0;                                // times 9.81 down
  float drag = 0;                                           // speed lost per second (fraction)
  Vec3 force{0.0f};                                         // constant acceleration (wind), world
  int maxParticles = 1000;
  ParticleSpace simulationSpace = ParticleSpace::Local;
  // Emission.
  float rateOverTime = 10;
  std::vector<Burst> bursts;
  // Shape: where particles start and which way they go (along the object's +Z for a cone,
  // along -Y of the box for rain-like boxes when boxDown is set).
  ParticleShape shape = ParticleShape::Cone;
  float shapeAngle = 25;   // cone half angle, degrees
  float shapeRadius = 0.5f;
  Vec3 shapeBox{1.0f};
  bool boxDown = false;    // box shape: start moving straight down
  // Over the lifetime: colour multiplied from start to end, size scaled from 1 to sizeEnd.
  Color colorOverLifetimeStart{1, 1, 1, 1}, colorOverLifetimeEnd{1, 1, 1, 1};
  float sizeOverLifetimeEnd = 1;
  // Draw as streaks stretched along the velocity (rain).
  bool stretched = false;
  float lengthScale = 1;
  std::shared_ptr<Material> material;  // "Material/Particle" by default

  void Play();
  // Stop emitting; clear also removes the living particles.
  void Stop(bool clear = false);
  void Pause() { paused_ = true; }
  void Clear() { particles_.clear(); }
  // Emit n particles now.
  void Emit(int n);
  bool isPlaying() const { return playing_ && !paused_; }
  bool isEmitting() const { return playing_ && !paused_ && emitting_; }
  bool isStopped() const { return !playing_ && particles_.empty(); }
  bool isPaused() const { return paused_; }
  int particleCount() const { return static_cast<int>(particles_.size()); }
  float time() const { return time_; }
  const std::vector<Particle>& particles() const { return particles_; }
  // Advance by dt seconds (Update calls this with the frame's game time).
  void Simulate(float dt);
  // Position of a particle in world space.
  Vec3 WorldPosition(const Particle& p) const;
  // Colour and size of a particle now (after the over-lifetime modules).
  Color CurrentColor(const Particle& p) const;
  float CurrentSize(const Particle& p) const;

  // Ready-made looks (tuned for metres and seconds).
  void ApplyPreset(ParticlePreset preset);

  static const std::vector<ParticleSystem*>& enabledSystems();
  void Reflect(Reflector& r) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  float Rand01();
  float RandRange(float a, float b) { return a + (b - a) * Rand01(); }
  void Spawn();

  std::vector<Particle> particles_;
  bool playing_ = false, paused_ = false, emitting_ = false;
  float time_ = 0;
  float emitAccumulator_ = 0;
  size_t nextBurst_ = 0;
  uint64_t rng_ = 0;
};

}  // namespace bw
