// Stored cinematics as the "cinedata" resource type reads them: a symbol
// list (the file symbols of the commands), then the cinematic. A cinematic
// that reads is prepared by the type and played through once, every track
// over its whole length; a second read of the name finds the loaded one.
#include <cstdlib>

#include "cinematics/CineDataType.h"
#include "cinematics/Cinematic.h"
#include "cinematics/CommandTrack.h"
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "world/environment/TimeGroups.h"

namespace {

void PlayThrough(vrk::Cinematic& cinematic) {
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
}

}  // namespace

VX_FUZZ_TARGET(cinedata) {
  const bool ownManager = GetStreamManager() == nullptr;
  if (ownManager) CreateStreamManager();
  vrk::CreateCineDataType();
  {
    vrk::CineDataType& type = *vrk::CineDataType::Get();
    const vrk::Symbol name("fuzzed");
    fuzz::BodyInput body(data, size);
    vrk::RefPtr<vrk::RefObject> held = type.Read(body.Input(), name);
    if (auto* loaded = static_cast<vrk::CinematicData*>(held.Get())) {
      fuzz::BodyInput again(data, size);
      if (type.Read(again.Input(), name) != loaded) std::abort();  // the loaded one is found again
      PlayThrough(*loaded->GetCinematic());
    }
  }
  vrk::DestroyCineDataType();
  if (ownManager) DestroyStreamManager();
  vrk::ResetTimeGroupScales();
}
