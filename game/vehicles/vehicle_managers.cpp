/*
 * Waking a holder resets the static reference shared by its whole type.
 */
#include "game/vehicles/vehicle_managers.h"

void HorseManager::Awake() { vehicle = nullptr; }
void RiderManager::Awake() { vehicle = nullptr; }
void CarRigManager::Awake() { vehicle = nullptr; }
