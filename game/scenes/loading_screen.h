// The loading screen of the game scene: the population's progress shown on its bar and text.
#pragma once

// Connects the population's loading progress to the loading screen's slider and text;
// headless runs print each new progress text instead.
void InstallLoadingScreen(bool printProgress);
