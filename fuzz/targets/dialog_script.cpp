// Dialog script bodies ("dlgscrpt") under a name of the input's (the empty
// one too): a symbol list, then the body (flags, the step count and the
// steps); a refused body leaves nothing filed, and a script read is walked,
// then let go, which takes it out of the map.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "sp/app/DialogScript.h"

VX_FUZZ_TARGET(dialog_script) {
  CreateStreamManager();
  sp::DialogScriptType::Create();
  {
    const fuzz::NamedInput named(data, size);
    const vrk::Symbol name(named.name.c_str());
    fuzz::BodyInput body(named.rest, named.restSize);
    vrk::RefPtr<sp::DialogScript> held(
        static_cast<sp::DialogScript*>(sp::DialogScriptType::Get()->Read(body.Input(), name)));
    if (held.Get() == nullptr && sp::DialogScriptType::Get()->Find(name) != nullptr) __builtin_trap();
    if (sp::DialogScript* script = held.Get())
      for (int i = 0; i < script->GetStepCount(); ++i) (void)script->GetStep(i)->GetKind();
  }
  if (sp::DialogScriptType::Get()->GetCount() != 0) __builtin_trap();
  sp::DialogScriptType::Destroy();
  DestroyStreamManager();
}
