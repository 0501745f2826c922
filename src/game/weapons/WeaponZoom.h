// The field-of-view zoom shared by every zooming weapon: a timed, linear
// transition of the player camera's field of view (degrees), driven once a
// frame, and the reset that drops any zoom level at once.
#pragma once

namespace game {

struct PlayerData;

// Starts a transition to fov (degrees) over seconds; a negative fov goes
// back to the camera's own view. seconds 0 or less changes it at once.
// Without a camera the messages are skipped.
void SetZoom(PlayerData& pd, float fov, float seconds);
// Advances the running transition by the frame time and sends the field of
// view it reaches.
void UpdateZoom(PlayerData& pd);
// Drops the zoom level, returning the camera to its own view at once.
void ResetZoom(PlayerData& pd);

}  // namespace game
