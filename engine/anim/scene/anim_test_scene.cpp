/*
 * Builds a scene of animated characters, each showing a different part of the animation system.
 * BuildAnimTest installs the animation system, sets up ground and optional camera and light, then
 * makes the figures through AddCharacter and gives them an AnimTestActor. From then on the actors
 * run the show: they set animator parameters over time, aim the gaze and trigger falls. Rendering
 * and physics are compiled in separately, so the scene can also be built with bare skeletons or
 * without bodies.
 */
#include "engine/anim/scene/anim_test_scene.h"

#include <string>
#include <vector>

#include "engine/anim/anim_system.h"
#include "engine/anim/animator.h"
#include "engine/anim/human_rig.h"
#include "engine/anim/ragdoll.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"

#ifdef BW_ANIM_HAS_PHYSICS
#include "engine/physics/physics.h"
#endif
#ifdef BW_ANIM_SCENE_HAS_RENDER
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/render_components.h"
#endif

namespace bw {

namespace {

// Runs one character's programme: which bools it switches, and when it falls.
class AnimTestActor : public Component {
  // The fields are filled in by the scene builder after the component is added. An empty cycle,
  // zero speed, zero fallEvery or unset lookAt switches off that part of the programme.
  BW_COMPONENT(AnimTestActor)
 public:
  std::vector<std::string> cycle;  // bools switched on in turn
  float period = 4;                // seconds per entry
  float walkSpeed = 0;             // InputVertical
  float turnRate = 0;              // degrees per second while walking (a circle)
  float fallEvery = 0;             // seconds between falls (0: never)
  Ref<GameObject> lookAt;

  // Looks up the Animator and Ragdoll once, so both must be on the object by now. walkSpeed is
  // also passed on only here; a later change would not reach the animator.
  void Start() override {
    anim_ = GetComponent<Animator>();
    doll_ = GetComponent<Ragdoll>();
    if (anim_) {
      anim_->SetFloat("InputVertical", walkSpeed);
      anim_->applyRootMotion = walkSpeed > 0;
    }
  }
  void Update() override {
    if (!anim_) return;
    t_ += Time::deltaTime();
    if (!cycle.empty()) {
      // Wraps round the list: with a period of 4 and five entries, t = 22 gives 5 % 5 = 0, the
      // first entry again. The period must not be zero.
      int k = static_cast<int>(t_ / period) % static_cast<int>(cycle.size());
      if (k != current_) {
        // The old bool goes off before the new one comes on, so the cycle holds one at a time.
        // current_ is -1 until the first switch, when there is nothing to turn off.
        if (current_ >= 0) anim_->SetBool(cycle[current_], false);
        anim_->SetBool(cycle[k], true);
        current_ = k;
      }
    }
    // A character with a ragdoll stops turning unless it is Animated, so a fallen root is not spun
    // round.
    if (walkSpeed > 0 && (!doll_ || doll_->state() == RagdollState::Animated))
      transform()->Rotate({0, turnRate * Time::deltaTime(), 0});
    if (GameObject* l = lookAt.get()) {
      // The point is taken from the other character's head bone every frame, 8 cm above its
      // origin, so the gaze follows a moving head.
      if (auto* r = l->GetComponent<HumanRig>())
        if (Transform* h = r->GetBone(HumanBone::Head)) anim_->SetLookAtPosition(h->position() + Vec3(0, 0.08f, 0));
      anim_->SetLookAtWeight(1, 0.3f, 1, 1, 0.5f);
    }
    if (doll_ && fallEvery > 0) {
      // The phase runs from 0 up to fallEvery and drops back, and that drop marks a fall. With 7
      // seconds the character falls at 7 and 14 and gets up at 10.5 and 17.5. At 3.5 it is already
      // Animated, and SetState returns without doing anything.
      float phase = std::fmod(t_, fallEvery);
      if (phase < lastPhase_) {  // a new cycle: fall
        doll_->SetState(RagdollState::Ragdoll);
        // The push comes after the switch, because Hit ignores an Animated character. It points
        // backwards and a little up, so the figure topples onto its back.
        if (Transform* chest = GetComponent<HumanRig>()->GetBone(HumanBone::Chest))
          doll_->Hit(chest->position(), transform()->forward() * -60.0f + Vec3(0, 20, 0));
      } else if (lastPhase_ < fallEvery * 0.5f && phase >= fallEvery * 0.5f) {
        doll_->SetState(RagdollState::Animated);
      }
      lastPhase_ = phase;
    }
  }

 private:
  Animator* anim_ = nullptr;
  Ragdoll* doll_ = nullptr;
  float t_ = 0;
  int current_ = -1;
  float lastPhase_ = 0;
};

#ifdef BW_ANIM_SCENE_HAS_RENDER
// Makes the mesh a child object of the bone, so it follows the bone without any code per frame.
// The local offset moves the mesh away from the joint at the bone's origin.
void AddPart(Runtime& rt, Transform* bone, std::shared_ptr<Mesh> mesh, std::shared_ptr<Material> mat, Vec3 local) {
  GameObject* go = rt.CreateObject("Limb", bone);
  go->transform().SetLocalPosition(local);
  auto* mr = go->AddComponent<MeshRenderer>();
  mr->mesh = std::move(mesh);
  mr->SetSharedMaterial(std::move(mat));
}

// Simple limbs on the bones: capsules for arms and legs, boxes for the trunk, a sphere for the head.
void AddLimbs(Runtime& rt, HumanRig& rig, const Color& clothes) {
  // Sizes come from the same proportions that EnsureBuilt in the ragdoll uses for its colliders,
  // and several factors are equal, such as 0.8 and 0.7 of the thickness for the arms. Change them
  // together to keep meshes and bodies aligned.
  const BodyProportions& b = rig.proportions;
  const float h = b.height, th = b.limbThickness * h;
  auto skin = MaterialLibrary::Create({0.98f, 0.84f, 0.74f, 1});
  auto cloth = MaterialLibrary::Create(clothes);
  auto dark = MaterialLibrary::Create({0.18f, 0.16f, 0.2f, 1});
  auto limb = [&](HumanBone bone, float len, float radius, const std::shared_ptr<Material>& m) {
    // Arms and legs run down -Y from their joint, so the mesh is centred half a length below it.
    AddPart(rt, rig.GetBone(bone), Mesh::Capsule(radius, len + radius, 10, 3), m, {0, -len * 0.5f, 0});
  };
  AddPart(rt, rig.GetBone(HumanBone::Hips), Mesh::Box({b.hipWidth * h * 2.2f, 0.10f * h, 0.12f * h}), dark,
          {0, 0.0f, 0});
  float chestLen = b.torso * h * 0.62f;
  AddPart(rt, rig.GetBone(HumanBone::Spine), Mesh::Box({b.hipWidth * h * 1.9f, b.torso * h * 0.34f, 0.11f * h}),
          cloth, {0, b.torso * h * 0.16f, 0});
  AddPart(rt, rig.GetBone(HumanBone::Chest), Mesh::Box({b.shoulderWidth * h * 0.95f, chestLen, 0.13f * h}), cloth,
          {0, chestLen * 0.4f, 0});
  AddPart(rt, rig.GetBone(HumanBone::Head), Mesh::Sphere(b.head * h * 0.5f, 14, 10), skin, {0, b.head * h * 0.45f, 0});
  for (HumanBone e : {HumanBone::LeftEye, HumanBone::RightEye})
    AddPart(rt, rig.GetBone(e), Mesh::Sphere(0.012f * h, 6, 4), dark, {0, 0, 0.01f * h});
  for (int s = 0; s < 2; ++s) {
    bool l = s == 0;
    limb(l ? HumanBone::LeftUpperArm : HumanBone::RightUpperArm, b.upperArm * h, th * 0.8f, cloth);
    limb(l ? HumanBone::LeftLowerArm : HumanBone::RightLowerArm, b.forearm * h, th * 0.7f, skin);
    AddPart(rt, rig.GetBone(l ? HumanBone::LeftHand : HumanBone::RightHand), Mesh::Box({th * 1.3f, b.hand * h, th * 0.6f}),
            skin, {0, -b.hand * h * 0.45f, 0});
    limb(l ? HumanBone::LeftUpperLeg : HumanBone::RightUpperLeg, b.upperLeg * h, th * 1.2f, dark);
    limb(l ? HumanBone::LeftLowerLeg : HumanBone::RightLowerLeg, b.lowerLeg * h, th, skin);
    AddPart(rt, rig.GetBone(l ? HumanBone::LeftFoot : HumanBone::RightFoot),
            Mesh::Box({th * 1.6f, b.footHeight * h, b.footLength * h}), dark,
            {0, -b.footHeight * h * 0.5f, b.footLength * h * 0.3f});
  }
}
#endif

// Creates a posed root with rig, animator and controller, plus meshes in a render build, and
// returns it so that the caller can add behaviour. The yaw is in degrees; 180 faces the camera.
GameObject* AddCharacter(Runtime& rt, const char* name, int bodyType, const Vec3& pos, float yaw, const Color& clothes) {
  GameObject* go = rt.CreateObject(name);
  go->transform().SetPosition(pos);
  go->transform().SetEulerAngles({0, yaw, 0});
  HumanRig* rig = BuildHumanRig(*go, BodyProportions::ForBodyType(bodyType));
  auto* a = go->AddComponent<Animator>();
  a->cullingMode = AnimatorCullingMode::AlwaysAnimate;  // the scene is for looking at
  a->LoadController("graphs/character.json");
#ifdef BW_ANIM_SCENE_HAS_RENDER
  AddLimbs(rt, *rig, clothes);
#else
  (void)rig;
  (void)clothes;
#endif
  return go;
}

void BuildAnimTest(Runtime& rt) {
  InstallAnim(rt);
#ifdef BW_ANIM_SCENE_HAS_RENDER
  RenderSettings::Reset();
  GameObject* camObj = rt.CreateObject("Main Camera");
  camObj->SetTag("MainCamera");
  camObj->AddComponent<Camera>()->fieldOfView = 50;
  camObj->transform().SetPosition({0, 3.2f, -8.5f});
  camObj->transform().LookAt(Vec3(0, 0.9f, 1.5f));
  GameObject* sunObj = rt.CreateObject("Directional Light");
  sunObj->transform().SetEulerAngles({45, -30, 0});
  sunObj->AddComponent<Light>();
  GameObject* ground = rt.CreateObject("Ground");
  auto* gmr = ground->AddComponent<MeshRenderer>();
  gmr->mesh = Mesh::Plane(Vec2(40.0f), 4);
  gmr->SetSharedMaterial(MaterialLibrary::Create({0.56f, 0.76f, 0.42f, 1}));
#else
  // The ground object exists in this build too, because the collider below is parented to it.
  GameObject* ground = rt.CreateObject("Ground");
#endif
#ifdef BW_ANIM_HAS_PHYSICS
  {
    GameObject* g = rt.CreateObject("GroundCollider", &ground->transform());
    // The box is 1 thick and centred at -0.5, so its top lies at y = 0, the height at which the
    // characters are placed.
    g->transform().SetLocalPosition({0, -0.5f, 0});
    g->AddComponent<BoxCollider>()->size = {40, 1, 40};
  }
#endif
  const Color clothes[] = {{0.25f, 0.30f, 0.52f, 1}, {0.85f, 0.45f, 0.55f, 1}, {0.30f, 0.50f, 0.35f, 1},
                           {0.45f, 0.36f, 0.30f, 1}, {0.20f, 0.22f, 0.30f, 1}};

  // A walker on a circle.
  GameObject* walker = AddCharacter(rt, "Walker", 2, {-3.5f, 0, 3}, 90, clothes[2]);
  auto* w = walker->AddComponent<AnimTestActor>();
  w->walkSpeed = 1.5f;
  // At 40 degrees per second a full circle takes 9 seconds.
  w->turnRate = 40;

  // A sitter on a bench, typing now and then.
  GameObject* sitter = AddCharacter(rt, "Sitter", 1, {-2.5f, 0, 0}, 180, clothes[1]);
  // Keeps the default period of 4 seconds, so the five entries repeat every 20.
  sitter->AddComponent<AnimTestActor>()->cycle = {"IsSit", "IsTyping", "IsSitB", "IsPhone", "IsEat"};
#ifdef BW_ANIM_SCENE_HAS_RENDER
  {
    GameObject* bench = rt.CreateObject("Bench");
    // Half the box's height of 0.4 above the ground: the bench stands on y = 0 and its seat is at
    // 0.4.
    bench->transform().SetPosition({-2.5f, 0.2f, 0.1f});
    auto* mr = bench->AddComponent<MeshRenderer>();
    mr->mesh = Mesh::Box({0.6f, 0.4f, 0.5f});
    mr->SetSharedMaterial(MaterialLibrary::Create({0.55f, 0.42f, 0.30f, 1}));
  }
#endif

  // Two talking to each other, looking at each other.
  GameObject* t1 = AddCharacter(rt, "TalkerA", 0, {-0.5f, 0, 1}, 90, clothes[0]);
  // The yaws of 90 and -90 turn the pair face to face, 1.2 apart. Both must exist before either
  // lookAt can be set.
  GameObject* t2 = AddCharacter(rt, "TalkerB", 3, {0.7f, 0, 1}, -90, clothes[3]);
  auto* a1 = t1->AddComponent<AnimTestActor>();
  a1->cycle = {"IsTalkA", "IsTalkB", "IsTalkC", "IsCry", "IsTell"};
  a1->lookAt = t2;
  auto* a2 = t2->AddComponent<AnimTestActor>();
  a2->cycle = {"IsTalkD", "IsTalkE", "IsTalkF", "IsKiss", "IsTeach"};
  // Differs from TalkerA's 4 seconds, so the two do not change gesture in step.
  a2->period = 3.5f;
  a2->lookAt = t1;

  // A dancer going through the dances and poses.
  GameObject* dancer = AddCharacter(rt, "Dancer", 1, {2.5f, 0, 0}, 180, clothes[1]);
  auto* d = dancer->AddComponent<AnimTestActor>();
  d->cycle = {"IsDanceA", "IsDanceB", "IsDanceC", "IsDanceD", "IsDanceE", "IsPoseA", "IsPoseB", "IsPoseC"};
  // Eight entries of 5 seconds make a round of 40.
  d->period = 5;

  // The adult falls as a ragdoll every few seconds and gets up again.
  GameObject* faller = AddCharacter(rt, "Faller", 4, {4.5f, 0, 2}, 200, clothes[4]);
  faller->AddComponent<Ragdoll>();
  auto* f = faller->AddComponent<AnimTestActor>();
  f->cycle = {"IsAttack", "IsDucking"};
  // The cycle's clock keeps running during a fall, so the bools go on switching while the figure
  // lies on the ground.
  f->fallEvery = 7;
  Log::Info("AnimTest: walker, sitter, talkers, dancer and a falling adult");
}

}  // namespace

void RegisterAnimTestScene(Runtime& rt) { rt.RegisterScene("AnimTest", BuildAnimTest); }

}  // namespace bw
