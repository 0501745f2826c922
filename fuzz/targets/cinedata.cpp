// Stored cinematics as the cinematic reader reads them: a symbol list (the
// file symbols of the commands), then the cinematic. A cinematic that reads
// is prepared and played through once, every track over its whole length.
#include "cinematics/Cinematic.h"
#include "cinematics/CommandTrack.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "world/TimeGroups.h"

VX_FUZZ_TARGET(cinedata) {
  fuzz::BodyInput body(data, size);
  vrk::Cinematic cinematic(vrk::Symbol("fuzzed"));
  if (!vrk::ReadCinematic(body.Input(), cinematic)) return;
  cinematic.Prepare();
  vrk::Symbol camera;
  uint8_t end = 0;
  vrk::CinematicCommandArgs args;
  args.cinematic = &cinematic;
  args.selectedCamera = &camera;
  args.endRequest = &end;
  for (int32_t i = 0; i < cinematic.GetTrackCount(); ++i) {
    vrk::CinematicTrack* track = cinematic.GetTrack(i);
    track->Begin();
    track->Update(args, 0.0f, cinematic.duration);
    track->End();
  }
  vrk::ResetTimeGroupScales();
}
