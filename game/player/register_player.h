#pragma once
// Registers the component types of the player: its input, items, commands and vehicles.
void RegisterPlayerComponents();
