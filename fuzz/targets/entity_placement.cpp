// Entity-placement chunks: a symbol list, then the chunk.
#include "fuzz/FuzzTarget.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "fuzz/support/BodyInput.h"

VX_FUZZ_TARGET(entity_placement) {
  CreateStreamManager();
  vrk::CreateTuneDataType();
  {
    vrk::EntityPlacement placement;
    vrk::EntityPlacementHolder holder{&placement, vrk::Symbol(), vrk::Symbol()};
    fuzz::BodyInput body(data, size);
    vrk::ReadEntityPlacement(holder, body.Input());
  }
  vrk::DestroyTuneDataType();
  DestroyStreamManager();
}
