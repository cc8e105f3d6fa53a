#pragma once

// Registers the gaze, face icon, pose and carried-pose component types.
void RegisterNpcGazeComponents();
