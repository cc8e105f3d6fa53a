#pragma once

// Registers the population's component types with the component registry.
void RegisterPopulationComponents();
