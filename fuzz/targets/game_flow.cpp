// Game flow bodies ("gameflow") under a name of the input's: a symbol list,
// then the body with its two nested chunks (the state script's package and
// its saved variables); a game flow read is then found by name and walked.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "sp/flow/GameFlowData.h"

VX_FUZZ_TARGET(game_flow) {
  CreateStreamManager();
  sp::GameFlowType::Create();
  {
    const fuzz::NamedInput named(data, size);
    const vrk::Symbol name(named.name.c_str());
    fuzz::BodyInput body(named.rest, named.restSize);
    vrk::RefPtr<vrk::RefObject> held(sp::GameFlowType::Get()->Read(body.Input(), name));
    if (auto* flow = static_cast<sp::GameFlow*>(sp::GameFlowType::Get()->Find(name))) {
      for (const vrk::Symbol& mission : flow->missions) (void)mission.GetText();
      if (flow->script.savedVariables.Get() != nullptr) (void)flow->script.savedVariables->GetValueSize();
    }
  }
  sp::GameFlowType::Destroy();
  DestroyStreamManager();
}
