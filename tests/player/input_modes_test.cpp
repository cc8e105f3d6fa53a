/*
 * Drives the player with simulated axes, buttons and keys, steps the frames, and checks what the
 * input component did to the controller, camera, attack handler and player data. Tests that need
 * extra components or special starting values call MakePlayer, fill them in and then activate the
 * player; the others call Spawn. Held input stays in force until it is set back, so each table
 * case releases its input and destroys its player before the next one. Settings such as size, jump
 * mode and rotate speed are set before the player is created.
 */
#include <cmath>

#include "engine/core/time.h"
#include "game/player/action_handler.h"
#include "game/player/pick_up_handler.h"
#include "game/player/vehicle_handler.h"
#include "game/scenes/scene_change.h"
#include "game/ui/up_move_text.h"
#include "player_fixture.h"

namespace {

// Heading in degrees from the forward vector: 0 along +z, 90 along +x, within -180 to 180. Pitch
// hardly matters, as the y part is ignored.
float Yaw(const bw::Transform& t) {
  const bw::Vec3 f = t.forward();
  return std::atan2(f.x, f.z) * bw::kRad2Deg;
}

// --- creation ------------------------------------------------------------------------------------

TEST_F(PlayerTest, CreationFindsTheCameraTakesTheJumpValuesAndCapturesTheCursor) {
  // The player is still inactive here. The jump and camera values must be in place before
  // SetActive, because the input component saves them when it starts.
  MakePlayer();
  cc->jumpHeight = 1.2f;
  cc->jumpForward = 2.5f;
  tpCamera->height = 1.6f;
  tpCamera->defaultDistance = 3.0f;
  tpCamera->rightOffset = 0.2f;
  player->SetActive(true);
  Frame();
  EXPECT_EQ(input->tpCamera.get(), tpCamera);
  EXPECT_EQ(tpCamera->target.get(), player);
  EXPECT_EQ(input->cc.get(), cc);
  EXPECT_EQ(input->attackHandler.get(), attack);
  EXPECT_EQ(input->audioSource.get(), audio);
  EXPECT_EQ(input->pickUpHandler.get(), nullptr);  // later components may be absent
  EXPECT_FLOAT_EQ(input->jumpHeight, 1.2f);
  EXPECT_FLOAT_EQ(input->jumpForward, 2.5f);
  // These three saved values are the base that the framing later scales from, so they must equal
  // the scene's camera settings.
  EXPECT_FLOAT_EQ(input->cameraHightTmp, 1.6f);
  EXPECT_FLOAT_EQ(input->cameraDistTmp, 3.0f);
  EXPECT_FLOAT_EQ(input->cameraOffsetTmp, 0.2f);
  EXPECT_FALSE(bw::Input::cursorVisible());
  EXPECT_TRUE(bw::Input::mouseLookNeedsCapture());
  // The player goes: the cursor is free again.
  rt->DestroyImmediate(player);
  EXPECT_TRUE(bw::Input::cursorVisible());
}

TEST_F(PlayerTest, TheFirstBackPressShowsTheCursorAndTheSecondQuits) {
  Spawn();
  // The first press is spent on showing the cursor, so the test needs it hidden at the start.
  ASSERT_FALSE(bw::Input::cursorVisible());
  Tap("Back");
  Frame();
  EXPECT_TRUE(bw::Input::cursorVisible());
  EXPECT_FALSE(bw::Input::quitRequested());
  Tap("Back");
  Frame();
  EXPECT_TRUE(bw::Input::quitRequested());
}

// --- which controls each mode reads -------------------------------------------------------------------

TEST_F(PlayerTest, EachModeReadsItsOwnControls) {
  struct Case {
    vThirdPersonInput::InputMode mode;
    bool moves, flies, zooms;
  };
  const Case cases[] = {
      {vThirdPersonInput::NORMAL, true, true, false},
      {vThirdPersonInput::CAMERA, true, false, true},
      {vThirdPersonInput::DEAD, false, false, false},
      {vThirdPersonInput::GAMEOVER, false, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(static_cast<int>(k.mode));
    Spawn();
    input->inputMode = k.mode;
    if (k.mode == vThirdPersonInput::GAMEOVER) cc->lockMovement = true;  // as DEAD left it
    // A known start for the zoom check: holding "X" in CAMERA must bring the field of view below
    // 59, while the other modes leave it near 60.
    camera->fieldOfView = 60;
    const bw::Vec3 at = player->transform().position();
    Axis("Vertical", 1);
    // Both axes are pushed, since an analogue stick counts as moving for some rules only when
    // neither axis is zero.
    Axis("Horizontal", 0.5f);
    Hold("X");
    Frames(30);
    Tap("R2");  // flight toggle (jump mode 0)
    Frames(2);
    Axis("Vertical", 0);
    Axis("Horizontal", 0);
    Hold("X", false);
    Frame();
    EXPECT_EQ(bw::Distance(at, player->transform().position()) > 0.3f, k.moves);
    EXPECT_EQ(cc->isFly, k.flies);
    EXPECT_EQ(camera->fieldOfView < 59.0f, k.zooms);
    if (k.mode == vThirdPersonInput::DEAD) {
      EXPECT_TRUE(cc->lockMovement);
    }
    // In NORMAL, "X" is the bare-hand attack; in CAMERA it is the zoom.
    EXPECT_EQ(attack->isAttack, false);
    // The next case needs a fresh player; this one may be flying or locked.
    rt->DestroyImmediate(player);
  }
}

TEST_F(PlayerTest, InDeadModeNeitherFramesNorPhysicsStepsRun) {
  Spawn();
  // Values that upkeep would visibly change: walking would drain the energy, the clamp would cut a
  // stress of 150 to 100, and framing would replace a camera height of 7.
  pm->playerData.energy = 50;
  pm->playerData.stress = 150;
  input->inputMode = vThirdPersonInput::DEAD;
  tpCamera->height = 7;
  Axis("Vertical", 1);
  Frames(20);
  EXPECT_FLOAT_EQ(pm->playerData.energy, 50.0f);   // no upkeep
  EXPECT_FLOAT_EQ(pm->playerData.stress, 150.0f);  // no clamp
  EXPECT_FLOAT_EQ(tpCamera->height, 7.0f);         // no framing
  EXPECT_TRUE(cc->lockMovement);
}

// --- energy and status upkeep ----------------------------------------------------------------------------

TEST_F(PlayerTest, EnergyFallsAndRisesByAHundredthEachFrame) {
  Spawn();
  pm->playerData.energy = 50;
  Axis("Vertical", 1);  // straight ahead: only one axis, still "moved" for the energy
  // One frame runs before the reading, so the measured stretch contains nothing but walking. Then
  // 100 frames at 0.01 each take 1.0, and 50 resting frames below give back 0.5.
  Frame();
  const float before = pm->playerData.energy;
  Frames(100);
  EXPECT_NEAR(pm->playerData.energy, before - 1.0f, 1e-3f);
  Axis("Vertical", 0);
  Frame();
  const float rest = pm->playerData.energy;
  Frames(50);
  EXPECT_NEAR(pm->playerData.energy, rest + 0.5f, 1e-3f);
  // Per frame, not per second: a slower frame rate drains just as much per frame.
  EXPECT_NEAR(bw::Time::deltaTime(), 1.0f / 60.0f, 1e-5f);
}

TEST_F(PlayerTest, StatusValuesAreKeptInTheirRanges) {
  Spawn();
  // A reference to the live data, so the checks after the frame see the clamped values. Most
  // values start beyond one end of their range; note that repute goes down to -100 and toilet up
  // to 200.
  NpcData& d = pm->playerData;
  d.mental = 120;
  d.stress = -5;
  d.energy = 100;
  d.desire = 101;
  d.jealousy = -1;
  d.repute = -150;
  d.toilet = 250;
  d.hungry = -20;
  Frame();
  EXPECT_FLOAT_EQ(d.mental, 100);
  EXPECT_FLOAT_EQ(d.stress, 0);
  EXPECT_FLOAT_EQ(d.energy, 100);  // resting adds 0.01, then the clamp
  EXPECT_FLOAT_EQ(d.desire, 100);
  EXPECT_FLOAT_EQ(d.jealousy, 0);
  EXPECT_FLOAT_EQ(d.repute, -100);
  EXPECT_FLOAT_EQ(d.toilet, 200);
  EXPECT_FLOAT_EQ(d.hungry, 0);
}

TEST_F(PlayerTest, AGiantPlayersFeetHitWhileWalking) {
  SetupData::setupData.playerHeight = 2;
  MakePlayer();
  // The toe triggers start switched off, so the test can see that walking turns them on and
  // standing still turns them off again.
  bw::GameObject* toeL = rt->CreateObject("ColliderToeL", &player->transform());
  bw::GameObject* toeR = rt->CreateObject("ColliderToeR", &player->transform());
  for (auto* t : {toeL, toeR}) {
    auto* s = t->AddComponent<bw::SphereCollider>();
    s->isTrigger = true;
    s->SetEnabled(false);
  }
  attack->colliderToeL = toeL;
  attack->colliderToeR = toeR;
  player->SetActive(true);
  Frames(5);
  EXPECT_FALSE(toeL->GetComponent<bw::SphereCollider>()->enabled());
  Axis("Vertical", 1);
  Frames(2);
  EXPECT_TRUE(toeL->GetComponent<bw::SphereCollider>()->enabled());
  EXPECT_TRUE(toeR->GetComponent<bw::SphereCollider>()->enabled());
  Axis("Vertical", 0);
  Frames(2);
  EXPECT_FALSE(toeR->GetComponent<bw::SphereCollider>()->enabled());
}

// --- camera framing -----------------------------------------------------------------------------------------

TEST_F(PlayerTest, CameraFramingFollowsSizeAndPosture) {
  // One row per size or posture. A row marked absolute gives the camera values themselves; the
  // others give factors for the saved height of 1.5 and distance of 2.
  struct Case {
    const char* what;
    float playerHeight;
    const char* flag;
    int mode;
    float height, distance;  // as multiples of the saved values unless absolute
    bool absolute;
  };
  // A size below 1 is enlarged by half before it scales the camera: 0.9 gives 1.35 and 0.8 gives
  // 1.2. Sizes from 1 upwards scale as they are.
  const Case cases[] = {
      {"size 1: scale 1", 1.0f, nullptr, vThirdPersonInput::NORMAL, 1.0f, 1.0f, false},
      {"size 0.9: scale 1.35", 0.9f, nullptr, vThirdPersonInput::NORMAL, 1.35f, 1.35f, false},
      {"size 2: scale 2", 2.0f, nullptr, vThirdPersonInput::NORMAL, 2.0f, 2.0f, false},
      {"crouching", 1.0f, "isCrouching", vThirdPersonInput::NORMAL, 0.7f, 1.5f, true},
      {"seated, size 0.8", 0.8f, "isSit", vThirdPersonInput::NORMAL, 0.7f * 1.2f, 1.5f * 1.2f, true},
      {"seated on the floor", 1.0f, "isSitB", vThirdPersonInput::NORMAL, 0.7f, 1.5f, true},
      {"sleeping", 1.5f, "isSleep", vThirdPersonInput::NORMAL, 0.75f, 2.25f, true},
      {"riding a horse", 2.0f, nullptr, vThirdPersonInput::HORSE_RIDE, 1.5f, 2.5f, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    SetupData::setupData.playerHeight = k.playerHeight;
    // Set again for every case and before Spawn. Otherwise the new player would save the framing
    // left by the previous case and scale it a second time.
    tpCamera->height = 1.5f;
    tpCamera->defaultDistance = 2.0f;
    tpCamera->rightOffset = 0.25f;
    Spawn();
    input->inputMode = static_cast<vThirdPersonInput::InputMode>(k.mode);
    if (k.flag) cc->SetFlag(k.flag, true);
    Frames(3);
    // For size 0.9 this is 1.35 x 1.5 = 2.025 for the height, and 1.35 x 2 = 2.7 for the distance.
    const float wantH = k.absolute ? k.height : k.height * 1.5f;
    const float wantD = k.absolute ? k.distance : k.distance * 2.0f;
    EXPECT_NEAR(tpCamera->height, wantH, 1e-4f);
    EXPECT_NEAR(tpCamera->defaultDistance, wantD, 1e-4f);
    // Size and posture leave the sideways offset alone; the gun stance is what changes it.
    EXPECT_FLOAT_EQ(tpCamera->rightOffset, 0.25f);
    rt->DestroyImmediate(player);
    // The next case starts from the scene's values again.
  }
}

TEST_F(PlayerTest, GunStanceFramesOverTheShoulderExceptWhileSwimming) {
  SetupData::setupData.playerHeight = 1.2f;
  MakePlayer();
  auto* pick = player->AddComponent<PickUpHandler>();
  // At size 1.2 the height becomes 1.4 x 1.2 = 1.68 and the distance 1.0 x 1.2 = 1.2, while the
  // right offset stays 0.5 whatever the size.
  pick->gunHight = 1.4f;
  pick->gunDistance = 1.0f;
  pick->gunRightOffset = 0.5f;
  pick->motionType = Item::ATTACK_D;
  player->SetActive(true);
  Frames(5);
  EXPECT_TRUE(cc->GetFlag("isAttackD"));  // the gun stance comes with the gun
  EXPECT_NEAR(tpCamera->height, 1.4f * 1.2f, 1e-4f);
  EXPECT_NEAR(tpCamera->defaultDistance, 1.2f, 1e-4f);
  EXPECT_FLOAT_EQ(tpCamera->rightOffset, 0.5f);
  // Holding "X" with a gun only strafes with the camera.
  Hold("X");
  Frames(2);
  EXPECT_TRUE(cc->isStrafing);
  EXPECT_FALSE(attack->isAttack);
  Hold("X", false);
  Frames(2);
  EXPECT_FALSE(cc->isStrafing);
  // Swimming with the gun: the framing stays as it is.
  tpCamera->height = 9;
  // The height of 9 set just above is a marker: any framing during these frames would overwrite
  // it.
  cc->SetFlag("isSwim", true);
  Frames(2);
  EXPECT_FLOAT_EQ(tpCamera->height, 9.0f);
}

TEST_F(PlayerTest, CameraTurnsWithTheRotateSpeedSetting) {
  SetupData::setupData.rotateSpeed = 2.0f;
  Spawn();
  const float yaw0 = tpCamera->mouseX;
  Axis("Mouse X", 0.1f);  // one pixel of mouse movement per frame
  Frames(60);
  Axis("Mouse X", 0);
  Frames(2);
  // 60 frames x 0.1 x 0.05 x 20 (mouse to drag units) x 2 (rotate speed) = 12 degrees.
  EXPECT_NEAR(tpCamera->mouseX - yaw0, 12.0f, 0.01f);
  EXPECT_FLOAT_EQ(tpCamera->xMouseSensitivity, 2.0f);
  // The move direction follows the camera: forward walks where the camera looks.
  Axis("Vertical", 1);
  Frames(60);
  const bw::Vec3 f = tpCamera->transform()->forward();
  const float camYaw = std::atan2(f.x, f.z) * bw::kRad2Deg;
  // The tolerance of 3 degrees is well below the 12 degrees turned, so a player walking along the
  // old direction would fail.
  EXPECT_NEAR(Yaw(player->transform()), camYaw, 3.0f);
}

// --- locomotion through the input ------------------------------------------------------------------------------

TEST_F(PlayerTest, FlyUpHoverAndSinkWithTheButtons) {
  Spawn();
  ASSERT_TRUE(cc->isGrounded);
  // With jump mode 0 "R2" toggles flight; with mode 1 the same button jumps.
  Tap("R2");
  Frame();
  ASSERT_TRUE(cc->isFly);
  EXPECT_TRUE(cc->isSprinting);
  Hold("Y");
  Frames(90);
  Hold("Y", false);
  const float up = player->transform().position().y;
  EXPECT_GT(up, 2.0f);
  EXPECT_NEAR(cc->flyHight, up, 0.2f);
  // A few frames let the climb end before the hover height is taken, because the check after it
  // allows only 0.0001 of drift.
  Frames(5);
  const float hover = player->transform().position().y;
  Frames(60);
  EXPECT_NEAR(player->transform().position().y, hover, 1e-4f);
  EXPECT_FALSE(cc->useGravity);
  // With gravity off, the frozen y position holds the height. Sinking has to lift this again, as
  // the checks after "A" show.
  EXPECT_EQ(cc->constraints, bw::ThirdPersonController::kFreezeRotation | bw::ThirdPersonController::kFreezePositionY);
  // Both held: nothing changes.
  Hold("Y");
  Hold("A");
  Frames(30);
  EXPECT_NEAR(player->transform().position().y, hover, 1e-4f);
  Hold("Y", false);
  Frames(240);  // "A" alone: sink to the ground
  Hold("A", false);
  EXPECT_TRUE(cc->useGravity);
  EXPECT_NEAR(player->transform().position().y, 0.0f, 0.05f);
  // Reaching the ground does not end the flight; that takes another "R2", which also resets the
  // flight height to 0.
  EXPECT_TRUE(cc->isFly);
  // "R2" again ends the flight.
  Tap("R2");
  Frame();
  EXPECT_FALSE(cc->isFly);
  EXPECT_TRUE(cc->useGravity);
  EXPECT_FLOAT_EQ(cc->flyHight, 0.0f);
}

TEST_F(PlayerTest, JumpModeJumpsAndDashJumpsHigherAndFarther) {
  SetupData::setupData.jumpMode = 1;
  MakePlayer();
  cc->jumpHeight = 1.0f;
  cc->jumpForward = 2.0f;
  player->SetActive(true);
  Frames(10);
  Axis("Vertical", 1);
  // A little sideways input is needed, because an analogue stick pushed straight ahead does not
  // sprint.
  Axis("Horizontal", 0.2f);
  Hold("B");
  Frames(30);
  EXPECT_TRUE(cc->isSprinting);
  // While dashing, the jump height goes from 1 to 3 and the forward speed from 2 to 4. Both must
  // return to their old values once "B" is released.
  EXPECT_FLOAT_EQ(cc->jumpHeight, 3.0f);
  EXPECT_FLOAT_EQ(cc->jumpForward, 4.0f);
  Tap("R2");
  EXPECT_TRUE(cc->isJumping);
  EXPECT_FALSE(cc->isFly);
  EXPECT_EQ(anim->GetNextAnimatorStateInfo().name, "JumpMove");
  float top = 0;
  // Follows the whole arc for 90 frames, or 1.5 seconds, and keeps the highest point, which has to
  // match the raised jump height of 3.
  for (int i = 0; i < 90; ++i) {
    Frame();
    top = std::max(top, player->transform().position().y);
  }
  EXPECT_NEAR(top, 3.0f, 0.2f);
  Hold("B", false);
  Frames(2);
  EXPECT_FLOAT_EQ(cc->jumpHeight, 1.0f);
  EXPECT_FLOAT_EQ(cc->jumpForward, 2.0f);
  EXPECT_FALSE(cc->isSprinting);
}

TEST_F(PlayerTest, CrouchTogglesOnADownOfA) {
  Spawn();
  Tap("A");
  EXPECT_TRUE(cc->isCrouching);
  Frames(3);
  EXPECT_TRUE(cc->isCrouching);  // a held button is not a new toggle
  Tap("A");
  EXPECT_FALSE(cc->isCrouching);
  // Not while riding.
  input->inputMode = vThirdPersonInput::VEHICLE;
  // The player stands at this point, so if VEHICLE mode read "A" this tap would make it crouch.
  Tap("A");
  EXPECT_FALSE(cc->isCrouching);
}

// --- keyboard and d-pad: sprint and step straight ahead -----------------------------------------------------------

TEST_F(PlayerTest, OnTheKeyboardStraightAheadSprintsAndSoundsFootsteps) {
  struct Case {
    const char* what;
    bool keyboard;
    bool sprints;
  };
  for (Case k : {Case{"keyboard W", true, true}, Case{"analogue stick straight ahead", false, false}}) {
    SCOPED_TRACE(k.what);
    // Starts each case with an empty sound log, so the steps of the keyboard case are not counted
    // for the stick.
    bw::Audio::ClearSilentLog();
    Spawn();
    if (k.keyboard) {
      Key("w", true);
    } else {
      Axis("Vertical", 1);
    }
    Hold("B");
    // 90 frames are 1.5 seconds: steps at 0.5, 0.75, 1.0 and 1.25 make the four expected below,
    // and one due right at the end may or may not fall inside.
    Frames(90);
    EXPECT_EQ(cc->isSprinting, k.sprints);
    EXPECT_EQ(Footsteps() > 0, k.sprints);
    if (k.sprints) {
      EXPECT_GE(Footsteps(), 4);  // the first after 0.5 s, then every 0.25 s while dashing
      EXPECT_NEAR(cc->speed, cc->sprintSpeed, 0.2f);
      // Each step at its own pitch, within the spread.
      std::set<float> pitches;
      for (auto& e : bw::Audio::silentLog())
        if (e.source == "Footsteps" && e.op == "PlayOneShot") {
          EXPECT_NEAR(e.pitch, 1.0f, input->pitchRange + 1e-4f);
          pitches.insert(e.pitch);
        }
      // More than one distinct pitch shows that the pitch really varies; a constant 1.0 would pass
      // the range check above.
      EXPECT_GT(pitches.size(), 1u);
    }
    Key("w", false);
    Axis("Vertical", 0);
    Hold("B", false);
    Frames(2);
    rt->DestroyImmediate(player);
  }
}

TEST_F(PlayerTest, TheDPadDancesStopAndFootstepsPlay) {
  Spawn();
  cc->SetFlag("isDanceC", true);
  pending.push_back([] { bw::Input::InjectControllerButton(3, 11 /* d-pad up */, true); });
  // 40 frames are about 0.67 seconds, long enough for the first footstep at 0.5.
  Frames(40);
  EXPECT_FALSE(cc->GetFlag("isDanceC"));
  EXPECT_GE(Footsteps(), 1);
  pending.push_back([] { bw::Input::InjectControllerButton(3, 11, false); });
  Frame();
}

TEST_F(PlayerTest, AnAnalogueStickKeepsTheBothAxesRule) {
  Spawn();
  cc->SetFlag("isDanceA", true);
  // The counterpart of the d-pad test: one stick axis alone neither stops the dance nor sounds a
  // step, however long it is held. Adding 0.3 sideways does both.
  Axis("Vertical", 1);  // straight ahead: horizontal exactly 0
  Frames(40);
  EXPECT_TRUE(cc->GetFlag("isDanceA"));
  EXPECT_EQ(Footsteps(), 0);
  Axis("Horizontal", 0.3f);
  Frames(40);
  EXPECT_FALSE(cc->GetFlag("isDanceA"));
  EXPECT_GE(Footsteps(), 1);
}

// Three states of the stick are checked in turn: both axes pushed starts the wheels, one axis
// leaves them as they were, and none stops them.
TEST_F(PlayerTest, ABicyclesWheelsTurnWhileBothAxesMoveAndKeepTheirStateOnOne) {
  MakePlayer();
  auto* vh = player->AddComponent<VehicleHandler>();
  bw::GameObject* bikeObj = rt->CreateObject("Bike");
  auto* bike = bikeObj->AddComponent<RoadBike>();
  WheelPlay* wheels[3];
  for (int i = 0; i < 3; ++i) wheels[i] = rt->CreateObject("W", &bikeObj->transform())->AddComponent<WheelPlay>();
  bike->taiyaF = wheels[0];
  bike->taiyaR = wheels[1];
  bike->crank = wheels[2];
  vh->roadBike = bike;
  player->SetActive(true);
  Frames(5);
  cc->SetFlag("isVehicle", true);
  // The flag alone is not enough for the setup: the controller's riding flag and the input mode
  // are separate states, and the test sets both.
  input->inputMode = vThirdPersonInput::VEHICLE;
  Axis("Vertical", 1);
  Axis("Horizontal", 0.5f);
  Frames(2);
  for (auto* w : wheels) EXPECT_TRUE(w->isPlay);
  Axis("Horizontal", 0);  // one axis: kept
  Frames(2);
  for (auto* w : wheels) EXPECT_TRUE(w->isPlay);
  Axis("Vertical", 0);
  Frames(2);
  for (auto* w : wheels) EXPECT_FALSE(w->isPlay);
  EXPECT_EQ(Footsteps(), 0);  // no footsteps on a bicycle
}

// --- attack table -----------------------------------------------------------------------------------------------

TEST_F(PlayerTest, TheHeldItemsMotionTypeChoosesTheAttackFlags) {
  struct Case {
    Item::MotionType type;
    const char* stance;  // set while holding, or null
    const char* attack;  // := "X" held
    bool hits;           // attackHandler.isAttack follows
  };
  // ATTACK_D has no row, because holding "X" with the gun strafes instead of attacking; the gun
  // stance test covers it.
  const Case cases[] = {
      {Item::DEFAULT, nullptr, "isDefaultAttack", true}, {Item::ATTACK_A, nullptr, "isAttackA", true},
      {Item::ATTACK_B, "isAttackB", "isAttackB_A", true}, {Item::ATTACK_C, "isAttackC", "isAttackC_A", true},
      {Item::ATTACK_E, nullptr, "isAttackE", true},       {Item::ATTACK_F, nullptr, "isAttackF", true},
      {Item::ATTACK_G, nullptr, "isAttackG", true},
  };
  MakePlayer();
  auto* pick = player->AddComponent<PickUpHandler>();
  player->SetActive(true);
  Frames(5);
  for (const Case& k : cases) {
    SCOPED_TRACE(Item::MotionTypeName(k.type));
    pick->motionType = k.type;
    Hold("X");
    Frames(2);
    EXPECT_TRUE(cc->GetFlag(k.attack));
    if (k.stance) {
      EXPECT_TRUE(cc->GetFlag(k.stance));
    }
    EXPECT_EQ(attack->isAttack, k.hits);
    // Every listed flag other than the row's own must be off. For ATTACK_B only "isAttackB" is
    // skipped, as its attack flag "isAttackB_A" is not in the list. This also catches a stance
    // left over from the row before.
    for (const char* other : {"isAttackA", "isAttackB", "isAttackC", "isAttackD", "isAttackE", "isAttackF", "isAttackG"})
      if (std::string_view(other) != k.attack && (!k.stance || std::string_view(other) != k.stance)) {
        EXPECT_FALSE(cc->GetFlag(other)) << other;
      }
    Hold("X", false);
    Frames(2);
    EXPECT_FALSE(cc->GetFlag(k.attack));
    EXPECT_FALSE(attack->isAttack);
  }
  // No attack while crouching.
  pick->motionType = Item::DEFAULT;
  cc->isCrouching = true;
  Hold("X");
  Frames(2);
  EXPECT_FALSE(cc->GetFlag("isDefaultAttack"));
  Hold("X", false);
}

TEST_F(PlayerTest, AttackingTurnsTowardsTheNearestCharacter) {
  Spawn();
  bw::GameObject* npc = rt->CreateObject("Npc");
  npc->SetTag("NPC");
  npc->SetLayer(game::kLayerNpc);
  npc->transform().SetPosition({3, 0, 0});
  npc->AddComponent<bw::Rigidbody>()->isKinematic = true;
  npc->AddComponent<bw::CapsuleCollider>()->center = {0, 1, 0};
  bw::GameObject* far = rt->CreateObject("Far");
  far->SetTag("NPC");
  far->SetLayer(game::kLayerNpc);
  far->transform().SetPosition({0, 0, -4.5f});
  far->AddComponent<bw::Rigidbody>()->isKinematic = true;
  far->AddComponent<bw::CapsuleCollider>()->center = {0, 1, 0};
  // More than ten seconds into the game, the turn is immediate.
  while (bw::Time::time() < 10.5f) Frame();
  // The facing is set after the long wait, so the angle measured next comes from the attack's
  // turn.
  player->transform().SetRotation(bw::Quat(1, 0, 0, 0));
  Hold("X");
  Frame();
  // The character at x = 3 lies at 90 degrees; the one at z = -4.5 is farther away and would give
  // 180.
  EXPECT_NEAR(Yaw(player->transform()), 90.0f, 1.0f);
  Hold("X", false);
  Frame();
}

// --- gestures and their end events ----------------------------------------------------------------------------------

TEST_F(PlayerTest, CallMenuGesturesAndTheirEndEvent) {
  MakePlayer();
  auto* ah = player->AddComponent<ActionHandler>();
  bw::GameObject* ikObj = rt->CreateObject("IK");
  bw::Component* ik = ikObj->AddComponent<bw::Camera>();  // stands for the full-body IK
  ah->fullBodyBipedIK = ik;
  player->SetActive(true);
  Frames(5);
  // The mode falls back to IDLE once the gesture starts, which the check after the frame confirms.
  ah->actionModeTmp = ActionManager::IDLE;
  ah->actionMode = ActionManager::CALL;
  cc->isCrouching = true;
  Hold("B");
  Frame();
  EXPECT_TRUE(cc->GetFlag("isCall"));
  EXPECT_FALSE(cc->isCrouching);
  EXPECT_EQ(ah->actionMode, ActionManager::IDLE);
  // The IK is off while the gesture plays, and the end event switches it on again.
  EXPECT_FALSE(ik->enabled());
  Hold("B", false);
  Frame();
  // The end event is sent by hand, so the test does not depend on the length of the animation.
  player->SendMessage("EndCall");
  EXPECT_FALSE(cc->GetFlag("isCall"));
  EXPECT_TRUE(ik->enabled());
  // Talk: "L1" in TALKIDLE waves goodbye.
  ah->actionMode = ActionManager::TALKIDLE;
  ah->actionModeTmp = ActionManager::IDLE;
  Hold("L1");
  Frame();
  EXPECT_TRUE(cc->GetFlag("isBye"));
  EXPECT_EQ(ah->actionMode, ActionManager::IDLE);
  Hold("L1", false);
  // A throw under way keeps the IK off at the end of the gesture.
  anim->SetBool("IsThrow", true);
  player->SendMessage("EndCall");
  EXPECT_FALSE(ik->enabled());
  // Sent with no matching gesture under way. Nothing is checked afterwards; the call just has to
  // return normally.
  player->SendMessage("EndMorasu");
}

TEST_F(PlayerTest, EatingColaFillsTheBladderAndDropsTheFood) {
  RegisterFloatingTextResources(*rt);
  MakePlayer();
  auto* pick = player->AddComponent<PickUpHandler>();
  bw::GameObject* food = rt->CreateObject("Cola", &hand->transform());
  auto* item = food->AddComponent<Item>();
  item->itemType = Item::FOOD;
  item->itemName = "コーラ";
  item->calorie = 12.5f;
  item->motionType = Item::EAT;
  // The food is set up as held in three places: the item, the object in the hand and the handler's
  // motion type, which makes "X" eat. All of it is in place before activation.
  pick->itemC_R = item;
  pick->pickupItemR = food;
  pick->motionType = Item::EAT;
  pm->playerData.hungry = 100;
  pm->playerData.toilet = 180;
  player->SetActive(true);
  Frames(3);
  Hold("X");
  Frame();
  EXPECT_TRUE(cc->GetFlag("isEat"));
  Hold("X", false);
  player->SendMessage("EndEat");
  EXPECT_FALSE(cc->GetFlag("isEat"));
  // 100 - 12.5 calories = 87.5. The drink adds 50 to the bladder, and 180 + 50 = 230 stays above
  // the limit of 200 until upkeep runs.
  EXPECT_FLOAT_EQ(pm->playerData.hungry, 87.5f);
  EXPECT_FLOAT_EQ(pm->playerData.toilet, 230.0f);
  // The hand is empty as soon as the event returns, while the object itself is looked for only
  // after another frame.
  EXPECT_EQ(pick->itemC_R.get(), nullptr);
  EXPECT_EQ(pick->motionType, Item::DEFAULT);
  Frame();
  EXPECT_FLOAT_EQ(pm->playerData.toilet, 200.0f);  // clamped on the next frame
  EXPECT_EQ(rt->Find("Cola"), nullptr);            // eaten
  auto* label = rt->FindObjectOfType<DamageUI>();
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->damageStr, "Hungry -12.5");
}

}  // namespace
