/*
 * Spawns, moves and ages short-lived particles on the CPU and keeps a shared list of the enabled
 * systems. Update feeds the frame's time to Simulate, which first ages and moves the living
 * particles and then adds new ones through Spawn, from a steady rate and from timed bursts. Play
 * and Stop switch flags that the next Simulate acts on, and a run ends once emission has stopped
 * and the last particle is gone. Particle positions are kept in the chosen simulation space, so
 * readers go through WorldPosition, CurrentColor and CurrentSize for the values to draw.
 */
#include "engine/render/particles.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "engine/core/display.h"
#include "engine/core/game_object.h"
#include "engine/core/random.h"
#include "engine/core/reflect.h"
#include "engine/core/time.h"

namespace bw {
namespace {
// Built on first use, so it doesn't depend on the order in which static objects are initialised.
// The pointers don't own the systems.
std::vector<ParticleSystem*>& Systems() {
  static std::vector<ParticleSystem*> v;
  return v;
}
// Does nothing when the system isn't listed, so OnDisable followed by the destructor is harmless.
void Unlist(ParticleSystem* p) {
  auto& v = Systems();
  v.erase(std::remove(v.begin(), v.end(), p), v.end());
}
constexpr float kPi = 3.14159265358979f;
}  // namespace

// The low bit of the seed is forced to 1 because a xorshift state of zero would stay zero and
// yield the same number forever.
ParticleSystem::ParticleSystem()
    : material(MaterialLibrary::Find("Material/Particle")),
      rng_((static_cast<uint64_t>(Random::NextU32()) << 1) | 1) {}

// Copies the settings but not the run: the copy starts stopped, with no particles and its own
// random stream. The material is shared with the source, not cloned. A new setting must be added
// to this list by hand, or copies silently get its default.
ParticleSystem::ParticleSystem(const ParticleSystem& o)
    : Component(o), duration(o.duration), looping(o.looping), playOnAwake(o.playOnAwake),
      startLifetimeMin(o.startLifetimeMin), startLifetimeMax(o.startLifetimeMax), startSpeedMin(o.startSpeedMin),
      startSpeedMax(o.startSpeedMax), startSizeMin(o.startSizeMin), startSizeMax(o.startSizeMax),
      startColor(o.startColor), startColor2(o.startColor2), startRotationMax(o.startRotationMax),
      rotationSpeedMax(o.rotationSpeedMax), gravityModifier(o.gravityModifier), drag(o.drag), force(o.force),
      maxParticles(o.maxParticles), simulationSpace(o.simulationSpace), rateOverTime(o.rateOverTime),
      bursts(o.bursts), shape(o.shape), shapeAngle(o.shapeAngle), shapeRadius(o.shapeRadius),
      shapeBox(o.shapeBox), boxDown(o.boxDown), colorOverLifetimeStart(o.colorOverLifetimeStart),
      colorOverLifetimeEnd(o.colorOverLifetimeEnd), sizeOverLifetimeEnd(o.sizeOverLifetimeEnd),
      stretched(o.stretched), lengthScale(o.lengthScale), material(o.material),
      rng_((static_cast<uint64_t>(Random::NextU32()) << 1) | 1) {}

// Unlisting here as well keeps a dangling pointer out of the list if the system goes without an
// OnDisable.
ParticleSystem::~ParticleSystem() { Unlist(this); }
void ParticleSystem::OnEnable() {
  // Removing first keeps a single entry when a system is enabled twice; it then moves to the end.
  Unlist(this);
  Systems().push_back(this);
}
void ParticleSystem::OnDisable() { Unlist(this); }
// This is the live list, not a copy: enabling, disabling or destroying a system while looping over
// it invalidates the iterators.
const std::vector<ParticleSystem*>& ParticleSystem::enabledSystems() { return Systems(); }

void ParticleSystem::Awake() {
  if (playOnAwake) Play();
}

float ParticleSystem::Rand01() {
  // xorshift64*: the system's own stream.
  rng_ ^= rng_ >> 12;
  rng_ ^= rng_ << 25;
  rng_ ^= rng_ >> 27;
  uint64_t r = rng_ * 2685821657736338717ull;
  // The top 24 bits are what a float can hold exactly, so the result runs from 0 up to
  // 16777215/16777216 and doesn't reach 1.
  return static_cast<float>(r >> 40) / static_cast<float>(1ull << 24);
}

void ParticleSystem::Play() {
  if (!playing_ || !emitting_) {
    // The clock is rewound only from a full stop. After Stop() without clear, playing_ stays true
    // while particles live, so Play then resumes emission at the old time_ and doesn't repeat
    // bursts already fired.
    if (!playing_) {
      time_ = 0;
      nextBurst_ = 0;
      emitAccumulator_ = 0;
    }
  }
  playing_ = true;
  emitting_ = true;
  paused_ = false;
}

// Without clear, the living particles play out and Simulate drops playing_ after the last one.
// With clear, the run ends at once.
void ParticleSystem::Stop(bool clear) {
  emitting_ = false;
  if (clear) {
    particles_.clear();
    playing_ = false;
  }
}

// Works on a system that isn't playing too, since Simulate moves particles before it checks
// playing_.
void ParticleSystem::Emit(int n) {
  for (int i = 0; i < n; ++i) Spawn();
}

void ParticleSystem::Spawn() {
  // At the cap the request is dropped, not queued, so the emission for that moment is lost.
  if (static_cast<int>(particles_.size()) >= maxParticles) return;
  Particle p;
  Vec3 pos(0.0f), dir(0, 0, 1);
  switch (shape) {
    case ParticleShape::Point:
      // The small Z offset keeps a draw of exactly zero from being normalised into NaN.
      dir = glm::normalize(Vec3(RandRange(-1, 1), RandRange(-1, 1), RandRange(-1, 1)) + Vec3(0, 0, 1e-4f));
      break;
    case ParticleShape::Sphere: {
      Vec3 d;
      // Draws from the cube until a point lands inside the unit ball, which fills the volume
      // evenly. Points almost at the centre are redrawn because they have no usable direction.
      do d = Vec3(RandRange(-1, 1), RandRange(-1, 1), RandRange(-1, 1));
      while (glm::dot(d, d) > 1 || glm::dot(d, d) < 1e-6f);
      dir = glm::normalize(d);
      pos = d * shapeRadius;
      break;
    }
    case ParticleShape::Cone: {
      float a = RandRange(0, 2 * kPi);
      // The square root spreads the points evenly over the disc; a plain random radius would crowd
      // the centre. A draw of 0.25 gives r = 0.5, the circle holding a quarter of the area.
      float r = std::sqrt(Rand01());
      // Clamped to 89 degrees because the tangent runs off towards infinity at 90.
      float spread = std::tan(std::clamp(shapeAngle, 0.0f, 89.0f) * kPi / 180.0f);
      pos = Vec3(std::cos(a) * r * shapeRadius, std::sin(a) * r * shapeRadius, 0);
      // The same a and r as for the position, so a particle in the middle flies straight along +Z
      // and one at the rim leans out by the full shapeAngle. At 35 degrees the rim direction is
      // about (0.7, 0, 1) before normalising.
      dir = glm::normalize(Vec3(std::cos(a) * r * spread, std::sin(a) * r * spread, 1));
      break;
    }
    case ParticleShape::Box:
      pos = Vec3(RandRange(-0.5f, 0.5f) * shapeBox.x, RandRange(-0.5f, 0.5f) * shapeBox.y,
                 RandRange(-0.5f, 0.5f) * shapeBox.z);
      dir = boxDown ? Vec3(0, -1, 0) : Vec3(0, 0, 1);
      break;
  }
  float speed = RandRange(startSpeedMin, startSpeedMax);
  Vec3 vel = dir * speed;
  const Transform& t = gameObject()->transform();
  if (simulationSpace == ParticleSpace::World) {
    // World particles take the object's transform once, here, and then no longer follow it. Local
    // ones are stored untransformed and move with the object.
    p.position = t.TransformPoint(pos);
    // Box rain falls straight down in the world whatever the object's turn.
    p.velocity = (shape == ParticleShape::Box && boxDown) ? vel : t.TransformDirection(vel);
  } else {
    p.position = pos;
    // Turns world down into the object's axes, so the particle sets off straight down once
    // WorldPosition transforms it back.
    p.velocity = (shape == ParticleShape::Box && boxDown) ? t.InverseTransformDirection(vel) : vel;
  }
  // The floor keeps age / lifetime from dividing by zero.
  p.lifetime = std::max(0.01f, RandRange(startLifetimeMin, startLifetimeMax));
  p.size = RandRange(startSizeMin, startSizeMax);
  p.rotation = RandRange(0, startRotationMax);
  p.rotationSpeed = RandRange(-rotationSpeedMax, rotationSpeedMax);
  // One draw blends the whole colour, so results lie on the line between the two colours.
  p.color = Color::Lerp(startColor, startColor2, Rand01());
  particles_.push_back(p);
}

void ParticleSystem::Simulate(float dt) {
  if (paused_ || dt <= 0) return;
  // Age and move.
  Vec3 accel = Vec3(0, -9.81f * gravityModifier, 0) + force;
  // Gravity and force are given in world axes, while local velocities are in the object's.
  if (simulationSpace == ParticleSpace::Local) accel = gameObject()->transform().InverseTransformDirection(accel);
  // Drag of 2.5 at dt 0.02 keeps 0.95 of the velocity. The clamp makes a long frame stop a
  // particle rather than reverse it.
  float keep = drag > 0 ? std::max(0.0f, 1.0f - drag * dt) : 1.0f;
  size_t w = 0;
  // Compacts in place: survivors are written back at w, which can't pass i, so their order holds
  // and nothing is allocated. Velocity changes before position, so the move uses the new speed.
  for (size_t i = 0; i < particles_.size(); ++i) {
    Particle p = particles_[i];
    p.age += dt;
    if (p.age >= p.lifetime) continue;
    p.velocity = (p.velocity + accel * dt) * keep;
    p.position += p.velocity * dt;
    p.rotation += p.rotationSpeed * dt;
    particles_[w++] = p;
  }
  particles_.resize(w);
  // Checked after the move so that particles emitted by hand still age on a stopped system.
  if (!playing_) return;
  // Emit.
  if (emitting_) {
    time_ += dt;
    float quality = Display::qualityLevel() == 0 ? 0.5f : 1.0f;
    // The fraction carries over between frames. At 10 a second and dt 0.016, 0.16 is added per
    // frame; the seventh reaches 1.12, spawns one and leaves 0.12.
    emitAccumulator_ += rateOverTime * quality * dt;
    int n = static_cast<int>(emitAccumulator_);
    emitAccumulator_ -= static_cast<float>(n);
    for (int i = 0; i < n; ++i) Spawn();
    // Walks the list in order, so burst times must ascend: a late entry holds back those behind
    // it. Running before the wrap below lets bursts near the end of a loop still fire.
    while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= time_) {
      // At quality 0.5 a burst of 3 becomes 1, and a burst of 1 would round down to nothing
      // without the minimum.
      Emit(std::max(1, static_cast<int>(static_cast<float>(bursts[nextBurst_].count) * quality)));
      ++nextBurst_;
    }
    if (time_ >= duration) {
      if (looping) {
        // Keeps the overshoot so loops don't drift: with a duration of 1, a time of 1.03 becomes
        // 0.03. The lower bound avoids fmod by zero, which gives NaN.
        time_ = std::fmod(time_, std::max(duration, 1e-3f));
        nextBurst_ = 0;
        // Bursts at the very start of the next loop fire on the next frame.
      } else {
        emitting_ = false;
      }
    }
  }
  if (!emitting_ && particles_.empty()) playing_ = false;
}

void ParticleSystem::Update() { Simulate(Time::deltaTime()); }

Vec3 ParticleSystem::WorldPosition(const Particle& p) const {
  return simulationSpace == ParticleSpace::World ? p.position : gameObject()->transform().TransformPoint(p.position);
}

Color ParticleSystem::CurrentColor(const Particle& p) const {
  Color m = Color::Lerp(colorOverLifetimeStart, colorOverLifetimeEnd, p.age / p.lifetime);
  return {p.color.r * m.r, p.color.g * m.g, p.color.b * m.b, p.color.a * m.a};
}

float ParticleSystem::CurrentSize(const Particle& p) const {
  float t = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
  // Linear from 1 to the end factor: with 2.2, a particle halfway through its life is drawn at 1.6
  // times its size.
  return p.size * (1 + (sizeOverLifetimeEnd - 1) * t);
}

// Changes settings only; living particles and the play state stay as they are. Bursts, drag,
// force, rotation and the over-lifetime looks return to neutral first, so a preset sets just those
// it needs.
void ParticleSystem::ApplyPreset(ParticlePreset preset) {
  bursts.clear();
  stretched = false;
  lengthScale = 1;
  drag = 0;
  force = Vec3(0.0f);
  rotationSpeedMax = startRotationMax = 0;
  colorOverLifetimeStart = colorOverLifetimeEnd = {1, 1, 1, 1};
  sizeOverLifetimeEnd = 1;
  boxDown = false;
  auto transparent = MaterialLibrary::Find("Material/Particle");
  switch (preset) {
    case ParticlePreset::Rain: {
      // A wide box above the player; streaks fall fast.
      shape = ParticleShape::Box;
      shapeBox = {40, 1, 40};
      boxDown = true;
      simulationSpace = ParticleSpace::World;
      startSpeedMin = 16, startSpeedMax = 20;
      startLifetimeMin = startLifetimeMax = 2.2f;
      startSizeMin = 0.025f, startSizeMax = 0.035f;
      startColor = {0.75f, 0.82f, 0.95f, 0.55f};
      startColor2 = {0.85f, 0.90f, 1.0f, 0.35f};
      rateOverTime = 1500;
      // Above the steady count of 1500 * 2.2 = 3300, so the cap doesn't thin the rain.
      maxParticles = 4000;
      stretched = true;
      lengthScale = 0.04f;
      looping = true;
      duration = 1;
      auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"), "Rain");
      m->SetMainTexture(TextureLibrary::Find("Texture/Streak"));
      material = m;
      break;
    }
    case ParticlePreset::Snow:
      shape = ParticleShape::Box;
      shapeBox = {40, 1, 40};
      boxDown = true;
      simulationSpace = ParticleSpace::World;
      startSpeedMin = 0.8f, startSpeedMax = 1.5f;
      startLifetimeMin = startLifetimeMax = 20;
      startSizeMin = 0.05f, startSizeMax = 0.1f;
      startColor = startColor2 = {1, 1, 1, 0.9f};
      // Against the drag below, this wind settles near force / drag: about 1.5 along X and 0.75
      // along Z.
      force = {0.3f, 0, 0.15f};
      drag = 0.2f;
      rateOverTime = 300;
      // Exactly the steady count, 300 a second for 20 seconds; a higher rate or longer life needs
      // a higher cap.
      maxParticles = 6000;
      looping = true;
      duration = 1;
      colorOverLifetimeEnd = {1, 1, 1, 0.4f};
      {
        auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"), "Snow");
        m->SetMainTexture(TextureLibrary::Find("Texture/Flake"));
        material = m;
      }
      break;
    case ParticlePreset::Blossoms: {
      shape = ParticleShape::Box;
      shapeBox = {30, 1, 30};
      boxDown = true;
      simulationSpace = ParticleSpace::World;
      startSpeedMin = 0.5f, startSpeedMax = 1.0f;
      startLifetimeMin = 10, startLifetimeMax = 14;
      startSizeMin = 0.08f, startSizeMax = 0.13f;
      startColor = {1.0f, 0.78f, 0.86f, 1};
      startColor2 = {1.0f, 0.90f, 0.94f, 1};
      startRotationMax = 360;
      rotationSpeedMax = 120;
      force = {0.4f, 0, 0.2f};
      drag = 0.3f;
      rateOverTime = 60;
      maxParticles = 1500;
      looping = true;
      duration = 1;
      colorOverLifetimeEnd = {1, 1, 1, 0.6f};
      auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"), "Blossom");
      m->SetMainTexture(TextureLibrary::Find("Texture/Petal"));
      material = m;
      break;
    }
    case ParticlePreset::Blood:
      shape = ParticleShape::Cone;
      shapeAngle = 35;
      shapeRadius = 0.05f;
      simulationSpace = ParticleSpace::World;
      startSpeedMin = 1.5f, startSpeedMax = 4;
      startLifetimeMin = 0.5f, startLifetimeMax = 0.9f;
      startSizeMin = 0.04f, startSizeMax = 0.09f;
      startColor = {0.55f, 0.02f, 0.03f, 1};
      startColor2 = {0.35f, 0.0f, 0.02f, 1};
      gravityModifier = 1;
      rateOverTime = 0;
      // With no steady rate, this burst at time 0 is the whole effect, and it fires in the first
      // Simulate that advances time after Play.
      bursts = {{0, 30}};
      looping = false;
      duration = 1;
      maxParticles = 200;
      material = transparent;
      break;
    case ParticlePreset::MuzzleFlash: {
      shape = ParticleShape::Cone;
      shapeAngle = 12;
      shapeRadius = 0.01f;
      // Local, so the flash stays attached to an object that moves during its short life.
      simulationSpace = ParticleSpace::Local;
      startSpeedMin = 0.5f, startSpeedMax = 1.5f;
      startLifetimeMin = 0.05f, startLifetimeMax = 0.08f;
      startSizeMin = 0.18f, startSizeMax = 0.3f;
      startColor = {1, 0.85f, 0.45f, 1};
      startColor2 = {1, 0.95f, 0.7f, 1};
      startRotationMax = 360;
      rateOverTime = 0;
      bursts = {{0, 3}};
      looping = false;
      duration = 0.1f;
      maxParticles = 16;
      sizeOverLifetimeEnd = 0.5f;
      auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Additive"), "MuzzleFlash");
      m->SetMainTexture(TextureLibrary::Find("Texture/Flash"));
      material = m;
      break;
    }
    case ParticlePreset::Explosion: {
      shape = ParticleShape::Sphere;
      shapeRadius = 0.3f;
      simulationSpace = ParticleSpace::World;
      startSpeedMin = 2, startSpeedMax = 7;
      startLifetimeMin = 0.6f, startLifetimeMax = 1.4f;
      startSizeMin = 0.6f, startSizeMax = 1.2f;
      startColor = {1, 0.75f, 0.3f, 1};
      startColor2 = {1, 0.45f, 0.15f, 1};
      startRotationMax = 360;
      rotationSpeedMax = 60;
      drag = 2.5f;
      // Negative gravity: the cloud is pushed up at about 0.98 while the strong drag brakes the
      // blast.
      gravityModifier = -0.1f;
      rateOverTime = 0;
      bursts = {{0, 60}};
      looping = false;
      duration = 1.5f;
      maxParticles = 200;
      sizeOverLifetimeEnd = 2.2f;
      colorOverLifetimeStart = {1, 1, 1, 1};
      colorOverLifetimeEnd = {0.25f, 0.22f, 0.2f, 0};
      auto m = std::make_shared<Material>(Shader::Find("Brindlewood/Transparent"), "Explosion");
      m->SetMainTexture(TextureLibrary::Find("Texture/SoftDot"));
      material = m;
      break;
    }
  }
}

void ParticleSystem::Reflect(Reflector& r) {
  r.Field("duration", duration);
  r.Field("looping", looping);
  r.Field("playOnAwake", playOnAwake);
  r.Field("startLifetimeMin", startLifetimeMin);
  r.Field("startLifetimeMax", startLifetimeMax);
  r.Field("startSpeedMin", startSpeedMin);
  r.Field("startSpeedMax", startSpeedMax);
  r.Field("startSizeMin", startSizeMin);
  r.Field("startSizeMax", startSizeMax);
  r.Field("startColor", startColor);
  r.Field("startColor2", startColor2);
  r.Field("gravityModifier", gravityModifier);
  r.Field("rateOverTime", rateOverTime);
  r.Field("maxParticles", maxParticles);
  r.Enum("simulationSpace", simulationSpace);
  r.Enum("shape", shape);
  r.Field("shapeAngle", shapeAngle);
  r.Field("shapeRadius", shapeRadius);
  r.Field("shapeBox", shapeBox);
  // The rest of what an effect template sets.
  r.Field("boxDown", boxDown);
  r.Field("startRotationMax", startRotationMax);
  r.Field("rotationSpeedMax", rotationSpeedMax);
  r.Field("drag", drag);
  r.Field("force", force);
  r.Field("colorOverLifetimeStart", colorOverLifetimeStart);
  r.Field("colorOverLifetimeEnd", colorOverLifetimeEnd);
  r.Field("sizeOverLifetimeEnd", sizeOverLifetimeEnd);
  r.Field("stretched", stretched);
  r.Field("lengthScale", lengthScale);
  // Bursts as two parallel lists: when (seconds) and how many.
  std::vector<float> burstTimes;
  std::vector<int> burstCounts;
  for (const Burst& b : bursts) {
    burstTimes.push_back(b.time);
    burstCounts.push_back(b.count);
  }
  r.Field("burstTimes", burstTimes);
  r.Field("burstCounts", burstCounts);
  // The reflector may have replaced the lists, so the bursts are rebuilt from them. If the lengths
  // differ, the old bursts are kept.
  if (burstTimes.size() == burstCounts.size()) {
    bursts.clear();
    for (size_t i = 0; i < burstTimes.size(); ++i) bursts.push_back({burstTimes[i], burstCounts[i]});
  }
  // The material by its library name ("Material/Particle").
  std::string mat;
  // A material registered under several names gets the last match; one without a library name
  // leaves mat empty.
  for (const std::string& n : MaterialLibrary::Names())
    if (material && MaterialLibrary::Find(n) == material) mat = n;
  const std::string before = mat;
  r.Field("material", mat);
  // The material is replaced only when the name changed and the library knows it, so a material
  // without a name survives a pass that leaves the field alone.
  if (mat != before && !mat.empty())
    if (auto m = MaterialLibrary::Find(mat)) material = std::move(m);
}

}  // namespace bw
