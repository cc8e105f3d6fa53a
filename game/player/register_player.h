#pragma once
// Registers the component types of the player's actions (items, and more as they come).
void RegisterPlayerComponents();
