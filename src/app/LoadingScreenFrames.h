// The frames shown while a map loads behind the HUD's loading screen. The
// region loader calls LoadingScreenFrame about every 33 ms of a long load,
// so the screen keeps animating; once the regions are in, the screen's
// closing runs in frames paced 33,000 microseconds apart.
#pragma once
#include "foundation/Symbol.h"

// One loading-screen frame: controllers, the HUD with the step capped at
// 0.1 s, a frame with the HUD alone, the network's service pass, the sound
// manager and the power-off check.
void LoadingScreenFrame(float dt);
// The network's service pass in each loading-screen frame, so that peers
// keep hearing from this station while a map loads. The program with a
// network installs it while the network exists (null: none).
using LoadingNetworkService = void (*)();
void SetLoadingNetworkService(LoadingNetworkService service);
// Shows the loading screen, runs one frame at step 0 and makes
// LoadingScreenFrame the region loader's progress callback.
void BeginLoadingScreen();
// Starts the screen's closing and runs frame (paced 33,000 microseconds
// apart) until it is closed; returns how many ran. A screen that never
// closes holds the load for at most 300 frames.
using LoadingFrame = void (*)(float dt);
int RunLoadingScreenClosing(LoadingFrame frame);
// Starts the screen's closing and runs paced frames until it is closed;
// removes the callback, switches the loading screen off, runs one frame at
// step 0 and starts the map's 1-second fade-in from opaque black.
void EndLoadingScreen(const vrk::Symbol& map);
