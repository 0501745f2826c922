// "gamenet" region chunk bodies: a symbol list, then the body, read into a
// region's networks and resolved against a region without creatures.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/support/GameNet.h"
#include "world/regions/Region.h"

VX_FUZZ_TARGET(game_nets) {
  game::GameNetChunkHandler handler;
  {
    vrk::RefPtr<vrk::Region> region(new vrk::Region(vrk::Symbol("fuzz")));
    fuzz::BodyInput body(data, size);
    handler.ReadChunk(body.Input(), *region);
    if (const game::GameNetChunkHandler::NetMap* nets = handler.FindRegionNets(region.Get())) {
      for (const auto& entry : *nets) entry.second->Resolve(region.Get());
    }
    handler.ReleaseRegion(region.Get());
  }
}
