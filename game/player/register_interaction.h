#pragma once

// Registers the component types of the world's interaction points (seats, lockers,
// desks, shops).
void RegisterInteractionComponents();
