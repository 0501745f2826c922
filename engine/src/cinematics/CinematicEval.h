// Evaluating a cinematic at a time: running every track's commands over the
// window from the cinematic's present time, stepping its actors piecewise
// between event times, placing the actors on their paths, moving the
// cinematic camera (with the player's interactive look input) and setting
// the camera's field of view.
#pragma once
#include <cstdint>

#include "cinematics/CinematicTrack.h"
#include "foundation/Matrix.h"

namespace vrk {

class Cinematic;
class CinematicPlayer;

// One parameter set of the interactive camera.
struct InteractiveParams {
  float yawSpeed = 0.0f;    // radians per second at full input
  float pitchSpeed = 0.0f;  // radians per second at full input
  float yawLimit = 0.0f;    // largest absolute yaw rate
  float pitchLimit = 0.0f;  // largest absolute pitch rate
  float x1 = 0.0f, y1 = 0.0f;
  float x2 = 0.0f, y2 = 0.0f;
};

static_assert(sizeof(InteractiveParams) == 32, "eight f32, as the tune record stores them");

// The field of view without a FOV track or keys, in degrees.
inline constexpr float kCinematicDefaultFov = 75.0f;

// Evaluates at t, clamped to [0, duration]: a later t plays the window in
// mode 2; an earlier one rewinds and re-evaluates [0, t] in mode 0; the same
// time re-runs an empty window in mode 2 (replay) or 0. Then places the
// actors and sets the field of view.
void EvaluateCinematic(CinematicPlayer& player, Cinematic& cinematic, float t, bool replay);
// Every track, in order, over the window (present time, t] in mode.
void UpdateCinematicTracks(CinematicPlayer& player, Cinematic& cinematic, int32_t mode, float t);
// Present time = 0; every track is reset and re-evaluated over [0, t] in mode 0.
void RewindCinematic(CinematicPlayer& player, Cinematic& cinematic, float t);
// Runs the pairs of one track over the window and steps its actor (if it is
// an actor track) piecewise up to each event, so each event's commands see
// the actor as it is at the event's time. The first pair runs when the
// window begins at or before it, except that a forward window does not run
// it again when it lies at the window's start and the cinematic has already
// played its present time (a one-shot command runs once per play); others
// run when from < time <= to.
void RunCinematicWindow(const CinematicTimedList* pairs, int32_t count, CinematicTrack& track, int32_t mode,
                        CinematicPlayer& player, Cinematic& cinematic, float from, float to);
// Advances the actor's animation and its sound ramps across [from, to].
void StepCinematicActor(CinematicActorTrack& actor, Cinematic& cinematic, float from, float to);

// Key evaluation without placement. False (nothing written) without keys.
// Outside the keys' times the value is clamped and the slope is zero.
bool EvaluateScalarKeys(const CinematicScalarKey* keys, int32_t count, float t, float& value, float& slope);
bool EvaluateVectorKeys(const CinematicPathKey* keys, int32_t count, float t, Vector3& value, Vector3& derivative);
// The path position at t placed by placement, and the path's unplaced
// derivative (zero outside the keys). False without path keys.
bool GetActorPathPosition(const CinematicActorTrack& actor, float t, Vector3& position, Vector3& velocity,
                          const Matrix& placement);

// Places every actor with path keys, moves the cinematic camera and places
// the actors' sounds.
void PlaceCinematicActors(CinematicPlayer& player, Cinematic& cinematic, float t);
// Sets the cinematic camera's field of view from the second track when it
// is the FOV track (only for the player's current cinematic).
void ApplyCinematicFov(CinematicPlayer& player, Cinematic& cinematic);
// The input response curve: 0 at or below 0, through (x1, y1) and (x2, y2)
// to 1 at 1 and above.
float InteractiveResponse(float x, const InteractiveParams& params);
// Integrates the interactive camera's angular velocity and angle offsets by
// the cinematic's last step from the look input (a yaw, b pitch, each -1 to 1).
// params null: only the angle offset moves. invertPitch negates the pitch rate.
void StepInteractiveCamera(Cinematic& cinematic, float a, float b, const InteractiveParams* params,
                           bool invertPitch);
// The origin that places a cinematic at placement: the inverse of its
// "origin" actor's authored frame, then placement; the identity without one.
void ComputeCinematicOrigin(const Cinematic& cinematic, const Matrix& placement, Matrix& origin);

}  // namespace vrk
