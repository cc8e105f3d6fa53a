#pragma once

// The component types of the scene set-up (game scene set-up, HUD links, follow camera).
void RegisterScenesComponents();
