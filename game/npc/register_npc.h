#pragma once

// Registers the characters' behaviour component types with the component registry.
void RegisterNpcComponents();
