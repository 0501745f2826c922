// The game's per-frame pieces around the update and the draw: the hit
// table (zeroed before the creatures run, evaluated after the HUD), the
// game's end of frame, the loadout models and the player's first-person
// view.
#pragma once
#include <cstdint>

class PS2RenderDevice;

// A hit recorded during the frame.
struct FrameHit {
  uint32_t target;
  float damage;
};

// Records a hit for this frame; false when the table is full.
bool RecordHit(uint32_t target, float damage);
void ClearHitTable();
// Evaluates the frame's hits; returns how many there were.
int EvaluateHitTable();
int GetHitCount();

void GameEndOfFrame();
uint32_t GetGameFrameCount();

void CreateLoadoutModelTable();
void DestroyLoadoutModelTable();
bool HasLoadoutModelTable();
void DrawLoadoutModels(PS2RenderDevice* device);

// Runs the player's first-person pass, installed by the player module
// (nothing without one).
void DrawPlayerView(PS2RenderDevice* device);
using PlayerViewPass = void (*)(PS2RenderDevice* device);
void SetPlayerViewPass(PlayerViewPass pass);
PlayerViewPass GetPlayerViewPass();
