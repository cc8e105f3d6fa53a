/*
 * Keeps one player object running by splitting its work over the engine's callbacks. Start finds
 * the sibling components and records the camera and jump values that later scaling is based on.
 * Update drives the motor and the player's record, LateUpdate gathers look input and dispatches
 * the buttons through InputHandle, and FixedUpdate frames and then turns the camera. The methods
 * share inputMode, which decides what is read at all, and the named flags held by the controller.
 * Animation events come back through OnMessage to close gestures and meals. Death leads from DEAD
 * to GAMEOVER, and from there to ReStart, which destroys this object.
 */
#include "game/player/v_third_person_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include <glm/geometric.hpp>

#include "engine/anim/animator.h"
#include "engine/core/game_object.h"
#include "engine/core/reflect.h"
#include "engine/core/random.h"
#include "engine/core/runtime.h"
#include "engine/core/time.h"
#include "engine/input/input.h"
#include "engine/locomotion/third_person_camera.h"
#include "engine/locomotion/third_person_controller.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/ui/ui.h"
#include "game/core/content_names.h"
#include "game/core/npc_data.h"
#include "game/core/setup_data.h"
#include "game/core/text_localizer.h"
#include "game/npc/behaviour_motor.h"
#include "game/player/action_handler.h"
#include "game/player/aim_handler.h"
#include "game/player/item.h"
#include "game/player/pick_up_handler.h"
#include "game/player/vehicle_handler.h"
#include "game/population/person_manager.h"
#include "game/population/player_manager.h"
#include "game/scenes/scene_change.h"
#include "game/ui/ui_manager.h"
#include "game/ui/up_move_text.h"

namespace {

// The order matters: AttackInput uses the position as the letter's index, 0 for A up to 6 for G,
// and treats 1 and 2 specially because they have a separate swing flag.
constexpr const char* kAttackFlags[] = {"isAttackA", "isAttackB", "isAttackC", "isAttackD",
                                        "isAttackE", "isAttackF", "isAttackG"};
constexpr const char* kDanceFlags[] = {"isDanceA", "isDanceB", "isDanceC", "isDanceD", "isDanceE"};

// In this mode the player's own movement and buttons are not read and the handlers are not
// fetched, but the camera is still framed and turned.
bool AutoMode() { return SetupData::setupData.gameMode == 1; }

// to_chars without a precision writes the fewest digits that read back to the same float, so 30
// gives "30" and 12.5 gives "12.5", where std::to_string would pad with zeros. It adds no
// terminator, so the string is built from the end pointer.
std::string ShortestDecimal(float v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

// Accepts null, so callers can pass an optional component such as the IK or the aim handler
// straight in.
void Enable(bw::Component* c, bool on) {
  if (c) c->SetEnabled(on);
}

}  // namespace

// --- lookups ------------------------------------------------------------------------------------

bool vThirdPersonInput::Flag(const char* name) const { return cc && cc->GetFlag(name); }
void vThirdPersonInput::SetFlag(const char* name, bool v) {
  if (cc) cc->SetFlag(name, v);
}

bw::Component* vThirdPersonInput::FullBodyIK() const {
  return actionHandler ? actionHandler->fullBodyBipedIK.get() : nullptr;
}

bool vThirdPersonInput::ActionModeIs(std::initializer_list<int> modes) const {
  // Without a command component the player is always idle.
  const int m = actionHandler ? static_cast<int>(actionHandler->actionMode) : ActionManager::IDLE;
  return std::find(modes.begin(), modes.end(), m) != modes.end();
}

// Puts back the mode stored in actionModeTmp. CallInput relies on this to leave CALL or TALK, so
// the stored mode must be the one to return to.
void vThirdPersonInput::ReturnActionMode() {
  if (actionHandler) actionHandler->actionMode = actionHandler->actionModeTmp;
}

// Prefers the reference kept by PersonManager and searches by name only when that is empty. The
// result can still be null, and callers test for it.
bw::GameObject* vThirdPersonInput::GameManager() const {
  if (bw::GameObject* gm = PersonManager::gameManager.get()) return gm;
  return gameObject()->runtime()->Find(SceneChange::GAME_MANAGER_NAME);
}

bw::GameObject* vThirdPersonInput::BodyRoot() const {
  if (bw::Transform* t = gameObject()->transform().Find("RagdollRig")) return t->gameObject();
  return nullptr;
}

// The pointer leads into the PlayerManager component itself, so writes change the live record.
// Fetch it again for each use instead of storing it.
NpcData* vThirdPersonInput::PlayerRecord() const {
  if (auto* pm = GetComponent<PlayerManager>()) return &pm->playerData;
  return nullptr;
}

// --- creation -------------------------------------------------------------------------------------

void vThirdPersonInput::CharacterInit() {
  cc = GetComponent<bw::ThirdPersonController>();
  if (cc) cc->Init();
  // A camera that is already assigned is kept; the search runs only when there is none.
  if (!tpCamera) tpCamera = gameObject()->runtime()->FindObjectOfType<bw::ThirdPersonCamera>();
  if (tpCamera) tpCamera->SetTarget(gameObject());
  // The cursor is captured while playing; the back key frees it.
  bw::Input::SetMouseLookNeedsCapture(true);
  bw::Input::SetCursorVisible(false);
  // The handlers below stay unfetched in auto mode, which is why code reached in both modes has to
  // test them for null.
  if (AutoMode()) return;
  attackHandler = GetComponent<AttackHandler>();
  pickUpHandler = GetComponent<PickUpHandler>();
  aimHandler = GetComponent<AimHandler>();
  actionHandler = GetComponent<ActionHandler>();
  vehicleHandler = GetComponent<VehicleHandler>();
  audioSource = GetComponent<bw::AudioSource>();
  if (cc) {
    // The unboosted jump values. SprintInput multiplies from these, never from the controller's
    // current ones, so a boost cannot build on itself.
    jumpHeight = cc->jumpHeight;
    jumpForward = cc->jumpForward;
  }
}

void vThirdPersonInput::Start() {
  CharacterInit();
  if (tpCamera) {
    // These must be read before the first CameraZoomOut, which overwrites the camera's fields with
    // values scaled from them.
    cameraHightTmp = tpCamera->height;
    cameraDistTmp = tpCamera->defaultDistance;
    cameraOffsetTmp = tpCamera->rightOffset;
  }
  // monetizationVideo stays empty: the game shows no video adverts, a restart runs at once.
  clips_.clear();
  // A clip that fails to load is left out, so clips_ may be shorter than walkSE or empty.
  for (const std::string& path : walkSE)
    if (auto clip = bw::AudioClip::Load(path)) clips_.push_back(std::move(clip));
  // What the player is made of now; anything parented to it later (held items, a carried
  // character) is let go before the player object is destroyed.
  ownBody_.clear();
  // Walks the whole hierarchy with an explicit stack, starting from the player object itself,
  // which is therefore in the list too.
  std::vector<bw::Transform*> stack{&gameObject()->transform()};
  while (!stack.empty()) {
    bw::Transform* t = stack.back();
    stack.pop_back();
    ownBody_.emplace_back(t->gameObject());
    for (bw::Transform* c : t->children()) stack.push_back(c);
  }
}

void vThirdPersonInput::OnDestroy() {
  // Leaving the game (the title): the cursor is free again. A restart's fresh player keeps it.
  for (vThirdPersonInput* other : gameObject()->runtime()->FindObjectsOfType<vThirdPersonInput>(true))
    if (other != this && !other->gameObject()->destroyPending()) return;
  bw::Input::SetCursorVisible(true);
  bw::Input::SetMouseLookNeedsCapture(false);
}

// --- each frame -------------------------------------------------------------------------------------

void vThirdPersonInput::Update() {
  // A dead player's motor and animator are not driven from here, and the status values stand still
  // as well.
  if (inputMode == DEAD || AutoMode()) return;
  if (cc) {
    cc->UpdateMotor();
    cc->UpdateAnimator();
  }
  const float h = bw::Input::GetAxis(horizontalInput), v = bw::Input::GetAxis(verticallInput);
  const bool anyAxis = h != 0 || v != 0;
  if (NpcData* d = PlayerRecord()) {
    // Walking costs 0.01 a frame and standing gives the same back, so a full 100 lasts 10,000
    // frames of walking. A single non-zero axis counts here, unlike in StickMoved.
    d->energy += anyAxis ? -0.01f : 0.01f;
    // From a player height of 2 upwards the toe colliders are on only while a direction is held.
    // Below that height their state is not touched.
    if (SetupData::setupData.playerHeight >= 2 && attackHandler) {
      for (auto* toe : {attackHandler->colliderToeL.get(), attackHandler->colliderToeR.get()})
        if (toe)
          if (auto* col = toe->GetComponent<bw::Collider>()) col->SetEnabled(anyAxis);
    }
    // The limits are applied after the energy step and on each living frame, so other code may add
    // or subtract freely. Hunger of 20 less a meal of 30 is -10 for a moment and 0 after this.
    d->mental = std::clamp(d->mental, 0.0f, 100.0f);
    d->stress = std::clamp(d->stress, 0.0f, 100.0f);
    d->energy = std::clamp(d->energy, 0.0f, 100.0f);
    d->desire = std::clamp(d->desire, 0.0f, 100.0f);
    d->jealousy = std::clamp(d->jealousy, 0.0f, 100.0f);
    d->repute = std::clamp(d->repute, -100.0f, 100.0f);
    d->toilet = std::clamp(d->toilet, 0.0f, 200.0f);
    d->hungry = std::clamp(d->hungry, 0.0f, 200.0f);
  }
}

void vThirdPersonInput::FixedUpdate() {
  if (inputMode == DEAD) return;
  if (!AutoMode()) {
    if (cc) cc->ControlAirborne();
    FlyInputUp();
  }
  // The framing is set before the turn, so that RotateCamera works with this step's height and
  // distance.
  CameraZoomOut();
  CameraInput();
}

void vThirdPersonInput::LateUpdate() {
  // InputHandle and most of the methods it calls use cc without testing it, so this check guards
  // them. Calling one of them from elsewhere needs the same check first.
  if (!cc) return;
  // The look axes are per-frame amounts: gathered here, turned at the next physics step, so
  // that frames without a physics step lose nothing and frames with two do not turn twice.
  lookX_ += bw::Input::GetAxis(rotateCameraXInput);
  lookY_ += bw::Input::GetAxis(rotateCameraYInput);
  InputHandle();
  UpdateCameraStates();
}

void vThirdPersonInput::UpdateCameraStates() {
  // While there is no camera this searches again every frame, so a camera that appears late is
  // still picked up and given its target.
  if (tpCamera) return;
  tpCamera = gameObject()->runtime()->FindObjectOfType<bw::ThirdPersonCamera>();
  if (tpCamera) tpCamera->SetTarget(gameObject());
}

void vThirdPersonInput::InputHandle() {
  // Comes before the mode and lock checks so that the back key also works when dead or when
  // movement is locked.
  ExitGameInput();
  if (inputMode == DEAD) {
    // The lock stays on after the mode changes to GAMEOVER, where the lockMovement test further
    // down then stops the remaining input.
    cc->lockMovement = true;
    GameOverInput();
    return;
  }
  if (inputMode == GAMEOVER) {
    // Back to the choices when the question to leave for the title was answered "NO" (the game
    // manager's scene change switched itself off) or could not be asked: movement stays
    // locked, and without the choices nothing could be pressed any more.
    if (askedTitle_ && bw::Time::frameCount() > askedFrame_) {
      bw::GameObject* gm = GameManager();
      auto* sc = gm ? dynamic_cast<SceneChange*>(gm->GetComponentByTypeName("SceneChange")) : nullptr;
      if (!sc || !sc->busy()) {
        // Back in DEAD, the next frame reads the "A" and "B" choices again.
        askedTitle_ = false;
        inputMode = DEAD;
      }
    }
  }
  if (cc->lockMovement) return;
  // Runs before the photo branch, so the player can still walk while the photo camera is active.
  // The photo branch then returns, which frees X, Y, A and B for zoom and height.
  if (!AutoMode()) MoveCharacter();
  if (inputMode == CAMERA) {
    CameraControl();
    return;
  }
  if (AutoMode()) return;
  // Both choices listen to "R2", so exactly one of them may run in a frame.
  if (SetupData::setupData.jumpMode == 0) {
    FlyInput();
  } else {
    JumpInput();
  }
  SprintInput();
  CrouchInput();
  AttackInput();
  CallInput();
  VehicleInput();
}

bool vThirdPersonInput::StickMoved(float h, float v) const {
  // One digital axis is enough to apply the looser rule to both. With h = 0 and v = 1, a keyboard
  // counts as moved and an analogue stick does not.
  const bool digital = bw::Input::AxisIsDigital(horizontalInput) || bw::Input::AxisIsDigital(verticallInput);
  if (digital) return h != 0 || v != 0;
  return h != 0 && v != 0;
}

void vThirdPersonInput::MoveCharacter() {
  const float h = bw::Input::GetAxis(horizontalInput), v = bw::Input::GetAxis(verticallInput);
  // The controller gets the raw axes even when StickMoved says no, so a stick pushed along one
  // axis still passes its input on.
  cc->SetInput(h, v);
  const bool moved = StickMoved(h, v);
  if (moved)
    for (const char* f : kDanceFlags) SetFlag(f, false);
  // Footsteps.
  if (cc->isGrounded && moved && !cc->isFly && !cc->isCrouching && !Flag("isSwim") && !Flag("isVehicle")) {
    // The countdown runs only while the conditions above hold. Stopping pauses it and the next
    // walk continues from the remainder.
    stepSpan -= bw::Time::deltaTime();
    if (stepSpan <= 0) {
      // With a pitchRange of 0.1 the pitch falls between 0.9 and 1.1, which keeps repeated clips
      // from sounding identical.
      footstepPitch = 1.0f + bw::Random::Range(-pitchRange, pitchRange);
      if (!clips_.empty()) {
        const int i = bw::Random::Range(0, static_cast<int>(clips_.size()));
        if (audioSource) {
          audioSource->pitch = footstepPitch;
          audioSource->PlayOneShot(clips_[static_cast<size_t>(i)]);
        }
      }
      // Steps come twice as fast when sprinting. The walking setting counts as well, because
      // SprintInput sprints without the button when it is set.
      stepSpan = (bw::Input::GetButton("B") || SetupData::setupData.walking) ? 0.25f : 0.5f;
    }
  }
  // A ridden bicycle's tyres and crank.
  if (Flag("isVehicle") && vehicleHandler)
    if (RoadBike* bike = vehicleHandler->roadBike.get()) {
      // There is a third case: an analogue stick on one axis only is neither moved nor still, and
      // the wheels then keep their last state.
      const bool still = h == 0 && v == 0;
      if (moved || still)
        for (WheelPlay* w : {bike->taiyaF.get(), bike->taiyaR.get(), bike->crank.get()})
          if (w) w->isPlay = moved;
    }
}

void vThirdPersonInput::SprintInput() {
  const float h = bw::Input::GetAxis(horizontalInput), v = bw::Input::GetAxis(verticallInput);
  if (StickMoved(h, v) && !cc->isCrouching && !cc->isFly) {
    const bool dash = bw::Input::GetButton("B");
    // With the walking setting on, moving always sprints, but the jump boost below still needs "B"
    // to be held.
    cc->Sprint(SetupData::setupData.walking ? true : dash);
    cc->jumpHeight = dash ? 3 * jumpHeight : jumpHeight;
    cc->jumpForward = dash ? 2 * jumpForward : jumpForward;
  } else if (!cc->isFly) {
    // Skipped in flight, so the sprint state from before take-off is kept.
    cc->Sprint(false);
  }
}

void vThirdPersonInput::JumpInput() {
  if (bw::Input::GetButtonDown("R2")) cc->Jump();
}

void vThirdPersonInput::FlyInput() {
  if (!bw::Input::GetButtonDown("R2")) return;
  if (!ActionModeIs({ActionManager::IDLE, ActionManager::TALKIDLE, ActionManager::PICKUP})) return;
  cc->Fly(FullBodyIK(), Flag("isVehicle") || Flag("isAttackD"));
}

// Works on held buttons, not on presses, because a physics step may miss the single frame in which
// a press is reported.
void vThirdPersonInput::FlyInputUp() {
  if (!cc || !cc->isFly) return;
  const bool up = bw::Input::GetButton("Y"), down = bw::Input::GetButton("A");
  const float y = transform()->position().y;
  if (up && !down) {
    cc->FlyUp();
    cc->flyHight = y;
    // The constraints are assigned whole, so rotation has to be named each time, and leaving out
    // the Y freeze is what lets the body rise again after hovering.
    cc->constraints = bw::ThirdPersonController::kFreezeRotation;
  } else if (!up && !down) {
    // With neither button held the player hovers: gravity is off and the height is frozen. With
    // both held no branch runs, and the previous state goes on.
    cc->useGravity = false;
    cc->constraints = bw::ThirdPersonController::kFreezeRotation | bw::ThirdPersonController::kFreezePositionY;
  } else if (down && !up) {
    // Descent is left to gravity, which has no effect until the Y freeze is lifted as well.
    cc->useGravity = true;
    cc->flyHight = y;
    cc->constraints = bw::ThirdPersonController::kFreezeRotation;
  }
}

void vThirdPersonInput::CrouchInput() {
  if (!bw::Input::GetButtonDown("A") || inputMode == VEHICLE) return;
  // "A" also means descend in flight, so flying must be excluded here or sinking would toggle the
  // crouch.
  if (Flag("isCall") || Flag("isBye") || Flag("isTalk") || cc->isFly || Flag("isSwim")) return;
  if (!ActionModeIs({ActionManager::IDLE, ActionManager::TALKIDLE, ActionManager::PICKUP})) return;
  cc->Crouch(FullBodyIK(), aimHandler.get());
}

bool vThirdPersonInput::AttackCheck() const {
  return !Flag("isTalk") && !Flag("isCall") && !Flag("isBye") && !Flag("isSwim") && !Flag("isDakko") &&
         !(cc && cc->isCrouching) && inputMode != DEAD;
}

void vThirdPersonInput::AttackInput() {
  // Returning here or below leaves the flags as they were. A swing begun on the ground is not
  // cleared until the method gets past these checks again.
  if (!cc->isGrounded) return;
  if (inputMode == VEHICLE || inputMode == HORSE_MOUNT || inputMode == HORSE_RIDE) return;
  if (!ActionModeIs({ActionManager::IDLE, ActionManager::TALKIDLE, ActionManager::PICKUP, ActionManager::STAY}))
    return;
  const bool held = bw::Input::GetButton("X");
  if (held)
    if (bw::GameObject* gm = GameManager())
      if (auto* ui = gm->GetComponent<UIManager>(); ui && ui->navigation) ui->navigation->SetEnabled(false);
  // Without a pick-up handler the player counts as empty-handed.
  const Item::MotionType mt = pickUpHandler ? pickUpHandler->motionType : Item::DEFAULT;
  // Computed on every pass, not just on a press, so letting go of "X" writes false to the attack
  // flag through the same path.
  const bool attack = held && AttackCheck();
  // Which of A..G stays (the held item's own letter), the stance flag and the attack flag.
  int keep = -1;
  const char* stance = nullptr;
  const char* flag = nullptr;
  bool turns = true, setsHit = true;
  switch (mt) {
    case Item::DEFAULT: flag = "isDefaultAttack"; break;
    case Item::ATTACK_A: keep = 0; flag = "isAttackA"; break;
    case Item::ATTACK_B: keep = 1; stance = "isAttackB"; flag = "isAttackB_A"; break;
    case Item::ATTACK_C: keep = 2; stance = "isAttackC"; flag = "isAttackC_A"; break;
    // For this item "X" drives the isStrafing flag. The body is not turned to a target, and
    // attackHandler->isAttack is left alone.
    case Item::ATTACK_D: keep = 3; stance = "isAttackD"; flag = "isStrafing"; turns = false; setsHit = false; break;
    case Item::ATTACK_E: keep = 4; flag = "isAttackE"; break;
    case Item::ATTACK_F: keep = 5; flag = "isAttackF"; break;
    case Item::ATTACK_G: keep = 6; flag = "isAttackG"; turns = false; break;
    case Item::EAT: keep = 6; flag = nullptr; turns = false; setsHit = false; break;
  }
  // Example: ATTACK_B with "X" held clears every letter but B, sets the stance isAttackB and also
  // isAttackB_A. Releasing "X" clears only isAttackB_A, so the stance remains while the item is
  // held.
  for (int i = 0; i < 7; ++i) {
    if (i == keep) continue;
    SetFlag(kAttackFlags[i], false);
    // A stance that goes takes its attack along, so that no swing is left running.
    if (i == 1) SetFlag("isAttackB_A", false);
    if (i == 2) SetFlag("isAttackC_A", false);
  }
  if (mt != Item::DEFAULT) SetFlag("isDefaultAttack", false);
  // Without a gun the body does not strafe with the camera.
  if (mt != Item::ATTACK_D) cc->isStrafing = false;
  if (stance) SetFlag(stance, true);
  if (flag) SetFlag(flag, attack);
  if (mt == Item::EAT && held) {
    // Only ever set here; letting go does not cancel the meal. EndEat clears it when the animation
    // event arrives.
    SetFlag("isEat", true);
    if (actionHandler) actionHandler->Say(TextLocalizer::textSet("もぐもぐ", "mogmog"));
  }
  if (turns && attack) SearchTarget(gameObject());
  if (setsHit && attackHandler) attackHandler->isAttack = attack;
}

// Turns nowObj towards the nearest tagged object on the NPC or police layer within 5 units, and
// does nothing when there is none.
void vThirdPersonInput::SearchTarget(bw::GameObject* nowObj) {
  if (!nowObj) return;
  const bw::Vec3 me = nowObj->transform().position();
  const uint32_t mask = (1u << game::kLayerNpc) | (1u << game::kLayerPolice);
  bw::GameObject* best = nullptr;
  float bestD = 0;
  for (bw::Collider* c : bw::Physics::OverlapSphere(me, 5.0f, mask)) {
    bw::GameObject* go = c->gameObject();
    if (go == nowObj || !(go->CompareTag("NPC") || go->CompareTag("HitBox"))) continue;
    const bw::Vec3 d = go->transform().position() - me;
    // Squared distances give the same nearest object without a square root. Height counts in this
    // choice, though not in the turn below.
    const float d2 = glm::dot(d, d);
    if (!best || d2 < bestD) {
      best = go;
      bestD = d2;
    }
  }
  if (!best) return;
  bw::Vec3 dir = best->transform().position() - me;
  dir.y = 0;  // the body turns, it does not tip over
  // A target straight above or below leaves no horizontal direction, and normalizing a zero vector
  // would give an invalid rotation.
  if (glm::length(dir) < 1e-4f) return;
  const float k = std::min(1.0f, 0.1f * bw::Time::time());
  bw::Transform& t = nowObj->transform();
  t.SetRotation(glm::slerp(t.rotation(), bw::LookRotation(glm::normalize(dir)), k));
}

// Called last in InputHandle, so it overrides flags that AttackInput may have set earlier in the
// same frame.
void vThirdPersonInput::VehicleInput() {
  if (!Flag("isVehicle")) return;
  for (const char* f : kAttackFlags) SetFlag(f, false);
  SetFlag("isAttackB_A", false);
  SetFlag("isAttackC_A", false);
  SetFlag("isDakko", false);
  cc->isCrouching = false;
  for (const char* f : kDanceFlags) SetFlag(f, false);
}

void vThirdPersonInput::CallInput() {
  if (!actionHandler || Flag("isVehicle")) return;
  ActionHandler& ah = *actionHandler;
  bw::Component* ik = FullBodyIK();
  using bw::Input;
  if (ah.actionMode == ActionManager::CALL) {
    if (Input::GetButton("X") || Input::GetButton("B")) {
      SetFlag("isCall", true);
      cc->isCrouching = false;
      // Leaving CALL ends this branch, so a button that stays down does not start the gesture
      // again every frame.
      ReturnActionMode();
      // The IK is switched off during the gesture; EndCall switches it back on when the animation
      // reports its end.
      Enable(ik, false);
      Enable(aimHandler.get(), false);
    } else if (Input::GetButton("A")) {
      SetFlag("isBye", true);
      cc->isCrouching = false;
      ReturnActionMode();
      Enable(ik, false);
    } else if (Input::GetButton("L1")) {
      cc->isCrouching = false;
      ReturnActionMode();
      Enable(ik, false);
    }
  } else if (ah.actionMode == ActionManager::TALK) {
    // These buttons leave the talk, while "X" below starts the talk gesture without changing the
    // mode.
    if (Input::GetButton("B") || Input::GetButton("A") || Input::GetButton("L2")) ReturnActionMode();
    if (Input::GetButton("X")) {
      SetFlag("isTalk", true);
      cc->isCrouching = false;
      Enable(ik, false);
      Enable(aimHandler.get(), false);
    }
  }
  if (ah.actionMode == ActionManager::TALKIDLE && Input::GetButton("L1")) {
    SetFlag("isBye", true);
    cc->isCrouching = false;
    ReturnActionMode();
    Enable(ik, false);
  }
}

// --- each physics step: the camera -------------------------------------------------------------------

void vThirdPersonInput::CameraInput() {
  const float x = lookX_, y = lookY_;
  // Cleared before the camera test, so look input gathered without a camera is dropped and does
  // not swing a new camera round in one jump.
  lookX_ = lookY_ = 0;
  if (!tpCamera) return;
  tpCamera->xMouseSensitivity = SetupData::setupData.rotateSpeed;
  // At the default cameraAxisScale of 20 the factor is 0.05 x 20 = 1, so the gathered amount
  // passes through unchanged.
  tpCamera->RotateCamera(0.05f * x * cameraAxisScale, 0.05f * y * cameraAxisScale);
  if (!cc) return;
  // Follows the rotation, so that "forward" matches the view as it is now and not as it was a step
  // ago.
  if (!keepDirection) cc->UpdateMoveDirection(tpCamera->transform());
  if (cc->isStrafing && !cc->lockMovement) RotateWithCamera(tpCamera->transform());
}

void vThirdPersonInput::RotateWithCamera(const bw::Transform* cameraTransform) {
  if (cc && cameraTransform) cc->RotateWithAnotherTransform(cameraTransform);
}

// The tests are in order of priority and the first match wins. The offset is written before any of
// them, so the caller must ignore the outputs when the result is false.
bool vThirdPersonInput::CameraFraming(float& height, float& distance, float& offset) const {
  const float ph = SetupData::setupData.playerHeight;
  // Players shorter than 1 get a camera that shrinks less than they do: height 0.5 gives 0.75,
  // while height 2 gives 2.
  const float s = ph >= 1 ? ph : 1.5f * ph;
  offset = cameraOffsetTmp;
  if (AutoMode()) {
    height = cameraHightTmp;
    distance = cameraDistTmp;
    return true;
  }
  if (inputMode == HORSE_RIDE) {
    height = 1.5f;
    distance = 2.5f;
    return true;
  }
  if (Flag("isAttackD")) {
    // Swimming in this stance keeps whatever framing the camera already has.
    if (Flag("isSwim")) return false;
    const float gh = pickUpHandler ? pickUpHandler->gunHight : cameraHightTmp;
    const float gd = pickUpHandler ? pickUpHandler->gunDistance : cameraDistTmp;
    // Scales with the plain height, not with s: at height 0.5 a gunHight of 2 becomes 1, where s
    // would make it 1.5.
    height = gh * ph;
    distance = gd * ph;
    offset = pickUpHandler ? pickUpHandler->gunRightOffset : cameraOffsetTmp;
    return true;
  }
  if (Flag("isSit") || Flag("isSitB") || (cc && cc->isCrouching)) {
    height = 0.7f * s;
    distance = 1.5f * s;
    return true;
  }
  if (Flag("isSleep")) {
    height = 0.5f * s;
    distance = 1.5f * s;
    return true;
  }
  height = s * cameraHightTmp;
  distance = s * cameraDistTmp;
  return true;
}

void vThirdPersonInput::CameraZoomOut() {
  // In photo mode the height and distance belong to CameraControl and SetPhotoCamera. Writing here
  // would undo their changes at the next physics step.
  if (inputMode == CAMERA || !tpCamera) return;
  float h = 0, d = 0, o = 0;
  if (!CameraFraming(h, d, o)) return;
  tpCamera->height = h;
  tpCamera->defaultDistance = d;
  tpCamera->rightOffset = o;
}

// --- the photo camera ----------------------------------------------------------------------------------

void vThirdPersonInput::CameraControl() {
  using bw::Input;
  if (bw::Camera* cam = bw::Camera::main()) {
    // Held buttons change the view by one degree a frame, "X" narrowing it to 10 and "B" widening
    // it to 80. Height, below, moves 0.05 per press instead.
    if (Input::GetButton("X") && cam->fieldOfView > 10) cam->fieldOfView -= 1;
    if (Input::GetButton("B") && cam->fieldOfView < 80) cam->fieldOfView += 1;
  }
  if (tpCamera) {
    if (Input::GetButtonDown("Y") && tpCamera->height < 5) tpCamera->height += 0.05f;
    if (Input::GetButtonDown("A") && tpCamera->height > 0) tpCamera->height -= 0.05f;
  }
  if (Input::GetButtonDown("R1")) {
    bw::GameObject* body = BodyRoot();
    if (body && tpCamera) {
      if (!body->activeSelf()) {
        body->SetActive(true);
        tpCamera->defaultDistance = 2;
      } else {
        // Hiding the body goes with a distance of 0, which puts the view at the player's own
        // position without the model in the way.
        body->SetActive(false);
        tpCamera->defaultDistance = 0;
      }
    }
  }
  bw::GameObject* gm = gameObject()->runtime()->Find(SceneChange::GAME_MANAGER_NAME);
  if (gm && Input::GetButtonDown("L1")) gm->SendMessage("Share");
  if (gm && Input::GetButtonDown("L2")) gm->SendMessage("Capture");
}

// --- game over -------------------------------------------------------------------------------------------

void vThirdPersonInput::GameOverInput() {
  if (bw::Input::GetButtonDown("A")) {
    // Leaving DEAD first keeps the choices from being read again while the restart or the question
    // is under way.
    inputMode = GAMEOVER;
    AdCheck();
  } else if (bw::Input::GetButtonDown("B")) {
    inputMode = GAMEOVER;
    // Set even if no game manager is found, since InputHandle uses it to return to the choices in
    // that case.
    askedTitle_ = true;
    askedFrame_ = bw::Time::frameCount();
    if (bw::GameObject* gm = GameManager()) {
      if (bw::Component* sc = gm->GetComponentByTypeName("SceneChange")) sc->SetEnabled(true);
      gm->SendMessageUpwards("OnConfirm");
    }
  }
}

void vThirdPersonInput::AdCheck() {
  // No video adverts in this game: the restart runs at once.
  ReStart();
}

void vThirdPersonInput::ReStart() {
  // Stays set for good, because this object is destroyed below; a second call must not send the
  // messages twice.
  if (restarting_) return;
  restarting_ = true;
  if (tpCamera) {
    // The next player's Start takes the camera's values as its base. If a base height of 1.4 were
    // left scaled to 2.8 for a player of height 2, the next one would scale it again to 5.6.
    tpCamera->height = cameraHightTmp;
    tpCamera->defaultDistance = cameraDistTmp;
    tpCamera->rightOffset = cameraOffsetTmp;
  }
  if (bw::GameObject* gm = gameObject()->runtime()->Find(SceneChange::GAME_MANAGER_NAME)) {
    gm->SendMessageUpwards("ReStart");
    gm->SendMessageUpwards("PlayerStart");
  }
  // Must come before Destroy, which takes everything still parented to the player with it.
  ReleaseForeignChildren();
  gameObject()->runtime()->Destroy(gameObject());
}

void vThirdPersonInput::ReleaseForeignChildren() {
  std::unordered_set<const bw::GameObject*> own;
  // Objects destroyed since the start have empty references and are skipped.
  for (auto& r : ownBody_)
    if (r) own.insert(r.get());
  std::vector<bw::Transform*> stack{&gameObject()->transform()};
  std::vector<bw::Transform*> release;
  while (!stack.empty()) {
    bw::Transform* t = stack.back();
    stack.pop_back();
    for (bw::Transform* c : t->children()) {
      if (own.count(c->gameObject())) {
        // Only the player's own branches are followed. A foreign object is released as a whole, so
        // whatever hangs below it stays attached to it.
        stack.push_back(c);
      } else {
        release.push_back(c);  // held items, a carried character, a camera: not the player's own
      }
    }
  }
  // Done after the walk because SetParent changes the child lists that the loop above is reading.
  for (bw::Transform* t : release) t->SetParent(nullptr, true);
}

void vThirdPersonInput::ExitGameInput() {
  if (bw::Input::GetBackKeyDown()) {
    // The first press frees the cursor, and a press with the cursor already free asks to quit.
    if (bw::Input::cursorVisible()) {
      bw::Input::RequestQuit();
    } else {
      bw::Input::SetCursorVisible(true);
    }
    return;
  }
  // Desktop: a click in the world (not on the HUD) takes the cursor back while playing.
  if (bw::Input::cursorVisible() && (inputMode == NORMAL || inputMode == CAMERA || inputMode == VEHICLE) &&
      bw::Input::GetMouseButtonDownOutsideUi(bw::Input::kLeft))
    bw::Input::SetCursorVisible(false);
}

// --- animation events ------------------------------------------------------------------------------------

void vThirdPersonInput::EndCall() {
  // One event ends any of the three gestures, so all three flags are cleared whichever was
  // running.
  SetFlag("isCall", false);
  SetFlag("isBye", false);
  SetFlag("isTalk", false);
  bool throwing = false;
  if (cc && cc->animator) throwing = cc->animator->GetBool("IsThrow");
  // A throw in progress keeps the IK off.
  if (!throwing) Enable(FullBodyIK(), true);
}

void vThirdPersonInput::EndEat() {
  if (AutoMode()) return;
  // Cleared before the item checks, so the eating state ends even if the food is no longer in
  // hand.
  SetFlag("isEat", false);
  if (!pickUpHandler) return;
  Item* item = pickUpHandler->itemC_R.get();
  if (!item || item->itemType != Item::FOOD) return;
  // Copied now because the item is destroyed before the label at the end needs the number.
  const float calorie = item->calorie;
  if (NpcData* d = PlayerRecord()) {
    d->hungry -= calorie;
    // Matches the item's name as text, so renaming that item in the data would lose this effect.
    if (item->itemName == "コーラ") d->toilet += 50;
  }
  bw::Runtime* rt = gameObject()->runtime();
  if (bw::GameObject* go = pickUpHandler->DropItem()) rt->Destroy(go);
  if (actionHandler) actionHandler->Say(TextLocalizer::textSet("うまい", "Delicious"));
  bw::Vec3 at = transform()->position();
  // Moves the label 0.2 units back along the view direction, towards the camera, so that it is
  // less likely to sit inside the body.
  if (bw::Camera* cam = bw::Camera::main()) at -= 0.2f * cam->transform()->forward();
  if (bw::GameObject* label = rt->Instantiate(DamageUI::RESOURCE, at, bw::Quat(1, 0, 0, 0)))
    if (auto* ui = label->GetComponent<DamageUI>()) ui->damageStr = "Hungry -" + ShortestDecimal(calorie);
}

void vThirdPersonInput::EndMorasu() { SetFlag("isMorasu", false); }

// The strings must match the event names exactly. False tells the caller that the message was not
// handled here.
bool vThirdPersonInput::OnMessage(std::string_view op, const bw::MessageArg&) {
  if (op == "EndCall") EndCall();
  else if (op == "EndEat") EndEat();
  else if (op == "EndMorasu") EndMorasu();
  else return false;
  return true;
}

// --- photo mode (the HUD's photo button) -------------------------------------------------------------------

void vThirdPersonInput::SetInputMode(int mode) {
  // The photo camera is not for the dead: the game-over choices stay in charge, and the
  // photo button's way out (back to NORMAL) must not bring a dead player back either.
  if ((inputMode == DEAD || inputMode == GAMEOVER) && mode != DEAD && mode != GAMEOVER) return;
  // Worked out before inputMode is overwritten, because the old mode is needed to tell that photo
  // mode is ending.
  const bool leavingPhoto = inputMode == CAMERA && mode != CAMERA;
  inputMode = static_cast<InputMode>(mode);
  // The photo camera lowers the pitch limit; leaving it puts the limit back as it was.
  if (leavingPhoto && tpCamera && photoPitchSaved_) {
    tpCamera->yMinLimit = photoMinPitch_;
    // The pitch may lie below the restored limit. With a limit of -20 put back and a pitch of -50,
    // it is raised to -20.
    tpCamera->mouseY = std::max(tpCamera->mouseY, photoMinPitch_);
  }
  if (leavingPhoto) photoPitchSaved_ = false;
}

void vThirdPersonInput::SetPhotoCamera(float minPitchDegrees, float defaultDistance) {
  if (inputMode != CAMERA || !tpCamera) return;
  // Saves the limit only once per photo session. A second call would otherwise store the photo
  // limit as the original and leave it in force afterwards.
  if (!photoPitchSaved_) {
    photoMinPitch_ = tpCamera->yMinLimit;
    photoPitchSaved_ = true;
  }
  tpCamera->yMinLimit = minPitchDegrees;
  tpCamera->defaultDistance = defaultDistance;
}

void vThirdPersonInput::SetBodyRootShown(bool shown) {
  // Outside photo mode only showing is allowed, so the body can be brought back after the mode has
  // changed but not hidden by a late call.
  if (inputMode != CAMERA && !shown) return;
  if (bw::GameObject* body = BodyRoot()) body->SetActive(shown);
}

void vThirdPersonInput::SetCameraRayEnabled(bool enabled) {
  // The reverse of SetBodyRootShown: outside photo mode the ray can be switched off but not on.
  if (inputMode != CAMERA && enabled) return;
  Enable(gameObject()->GetComponentByTypeName("CameraRay"), enabled);
}

void vThirdPersonInput::EndTalkAndStayPose() {
  if (inputMode != CAMERA) return;
  gameObject()->SendMessage("TalkEnd");
}

void vThirdPersonInput::SetCharacterRootShown(bool shown) { SetBodyRootShown(shown); }

// --- fields --------------------------------------------------------------------------------------------------

void vThirdPersonInput::Reflect(bw::Reflector& r) {
  // Working state such as the loaded clips, the gathered look input, the saved pitch limit and
  // ownBody_ is not listed, so the reflector does not see it; Start rebuilds the clips and
  // ownBody_.
  r.Field("horizontalInput", horizontalInput);
  r.Field("verticallInput", verticallInput);
  r.Field("rotateCameraXInput", rotateCameraXInput);
  r.Field("rotateCameraYInput", rotateCameraYInput);
  r.Field("tpCamera", tpCamera);
  r.Field("customCameraState", customCameraState);
  r.Field("customlookAtPoint", customlookAtPoint);
  r.Field("changeCameraState", changeCameraState);
  r.Field("smoothCameraState", smoothCameraState);
  r.Field("keepDirection", keepDirection);
  r.Field("cc", cc);
  r.Field("attackHandler", attackHandler);
  r.Field("pickUpHandler", pickUpHandler);
  r.Field("aimHandler", aimHandler);
  r.Field("actionHandler", actionHandler);
  r.Field("vehicleHandler", vehicleHandler);
  r.Field("audioSource", audioSource);
  r.Field("cameraHightTmp", cameraHightTmp);
  r.Field("cameraDistTmp", cameraDistTmp);
  r.Field("cameraOffsetTmp", cameraOffsetTmp);
  r.Field("jumpHeight", jumpHeight);
  r.Field("jumpForward", jumpForward);
  r.Field("walkSE", walkSE);
  r.Field("pitchRange", pitchRange);
  r.Field("stepSpan", stepSpan);
  r.Enum("inputMode", inputMode);
  r.Field("cameraAxisScale", cameraAxisScale);
}
