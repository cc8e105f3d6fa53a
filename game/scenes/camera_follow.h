// The game scene's follow camera is the locomotion module's third-person camera; the avatar
// spawners hand it its target with "SetTarget". CameraFollow stays as the game's name for it.
#pragma once
#include "engine/locomotion/third_person_camera.h"

using CameraFollow = bw::ThirdPersonCamera;
