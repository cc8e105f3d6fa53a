/*
 * Hands the behaviour component types to the registry one by one, then calls the gaze registration
 * for the rest, so one call to RegisterNpcComponents covers both groups.
 */
#include "game/npc/register_npc.h"

#include "engine/core/registry.h"
#include "game/npc/behaviour_motor.h"
#include "game/npc/npc_idle.h"
#include "game/npc/npc_move.h"
#include "game/npc/register_npc_gaze.h"
#include "game/npc/npc_talk.h"
#include "game/npc/npc_tell.h"
#include "game/npc/npc_vital.h"
#include "game/npc/npc_witness.h"
#include "game/npc/use_object.h"

void RegisterNpcComponents() {
  using bw::ComponentRegistry;
  ComponentRegistry::Register<NpcBehaviour>();
  ComponentRegistry::Register<AttackHandler>();
  // Its base VitalMotor is not registered, as only NpcVital carries BW_COMPONENT.
  ComponentRegistry::Register<NpcVital>();
  // The four needs are components of their own, which VitalMotor::Init looks up with GetComponent
  // on the same object.
  ComponentRegistry::Register<VitalHungry>();
  ComponentRegistry::Register<VitalToilet>();
  ComponentRegistry::Register<VitalDesire>();
  ComponentRegistry::Register<VitalJealousy>();
  ComponentRegistry::Register<NpcIdle>();
  ComponentRegistry::Register<NpcMove>();
  ComponentRegistry::Register<NpcPatrol>();
  ComponentRegistry::Register<NpcSubPatrol>();
  ComponentRegistry::Register<NpcTalk>();
  ComponentRegistry::Register<NpcTell>();
  ComponentRegistry::Register<NpcAction>();
  ComponentRegistry::Register<NpcAttack>();
  ComponentRegistry::Register<CrisisHandler>();
  ComponentRegistry::Register<UseObject>();
  RegisterNpcGazeComponents();
}
