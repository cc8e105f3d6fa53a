#pragma once
// Registers the component types of the world clock.
void RegisterWorldComponents();
