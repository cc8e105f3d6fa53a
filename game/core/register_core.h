#pragma once
// The component types of game/core (dispatcher broadcasters, sound service, text localiser).
void RegisterCoreComponents();
