// The loading screen of the game scene: the population's progress shown on its bar and text.
#pragma once

// Connects the population's loading progress to the loading screen's slider and text, and
// hides the screen at the end; headless runs also print each new progress text and the end.
void InstallLoadingScreen(bool printProgress);
