// The announcer's voice record "mpvo": a symbol list and a tune-record
// body, read as tune data, then taken as its 50 pairs of sound names; a
// record that is taken has every name read.
#include <cstring>

#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "mp/Announcer.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"

VX_FUZZ_TARGET(mp_vo) {
  CreateStreamManager();
  vrk::CreateTuneDataType();
  {
    fuzz::BodyInput body(data, size);
    vrk::RefPtr<vrk::RefObject> held(vrk::GetTuneDataType()->Read(body.Input(), vrk::Symbol("mpvo")));
    MPVOManager::Create();
    if (const MPVORecord* record = MPVOManager::Get()->GetRecord()) {
      for (const auto& pair : record->names)
        for (const MPName& name : pair)
          if (name.get() != nullptr) (void)std::strlen(name.get());
    }
    for (int32_t pair = 0; pair < kVOPairCount; ++pair) (void)MPVOManager::Get()->SelectName(pair);
    MPVOManager::Destroy();
  }
  vrk::DestroyTuneDataType();
  DestroyStreamManager();
}
