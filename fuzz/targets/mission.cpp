// Mission bodies ("mission") under a name of the input's: a symbol list,
// then the body (maps, key lists, the state script's package and its saved
// variables); a mission read is then found by name and walked.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "sp/flow/GameFlowData.h"

VX_FUZZ_TARGET(mission) {
  CreateStreamManager();
  sp::MissionDataType::Create();
  {
    const fuzz::NamedInput named(data, size);
    const vrk::Symbol name(named.name.c_str());
    fuzz::BodyInput body(named.rest, named.restSize);
    vrk::RefPtr<vrk::RefObject> held(sp::MissionDataType::Get()->Read(body.Input(), name));
    if (auto* mission = static_cast<sp::MissionData*>(sp::MissionDataType::Get()->Find(name))) {
      for (int32_t i = 0; i < mission->maps.GetCount(); ++i) (void)mission->FindMap(mission->maps[i]);
      for (const vrk::Array<vrk::Symbol>& list : mission->keys)
        for (const vrk::Symbol& key : list) (void)key.GetText();
    }
  }
  sp::MissionDataType::Destroy();
  DestroyStreamManager();
}
