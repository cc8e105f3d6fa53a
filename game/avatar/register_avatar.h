#pragma once

// Registers the avatar's component types with the component registry.
void RegisterAvatarComponents();
