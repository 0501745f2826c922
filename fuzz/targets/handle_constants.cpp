// The stream form of the constants of the "sound", "soundgroup" and "fsfx"
// native types (a symbol of the chunk's local list naming a sound, a sound
// group or a full-screen effect): the first byte picks the type, the rest is
// a local symbol list and the body. Each constant read is built into a
// value, copied and released.
#include "foundation/RefObject.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "render/screen/FullScreenEffect.h"
#include "support/EeRunner.h"
#include "support/EngineBlock.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "world/scripts/ScriptHandles.h"

VX_FUZZ_TARGET(handle_constants) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::CreateSoundManager();
    vrk::FullScreenEffectManager::Create();
    vrk::RefPtr<vrk::DummySound> tone(new vrk::DummySound(vrk::Symbol("tone")));
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("tone"), tone.Get());
    vrk::NativeType* (*const make[])() = {vrk::NewSoundType, vrk::NewSoundGroupType, vrk::NewFsfxType};
    vrk::RefPtr<vrk::NativeType> type(make[data[0] % 3]());
    {
      fuzz::BodyInput body(data + 1, size - 1);
      console::test::EngineBlock a(16);
      console::test::EngineBlock b(16);
      type->ConstructValue(b.p, nullptr);
      for (int i = 0; i < 64 && body.Input().GetLimitRemaining() > 0; ++i) {
        void* constant = type->NewConstantFromStream(body.Input());
        type->ConstructValue(a.p, constant);
        type->CopyValue(b.p, a.p);
        type->DestroyValue(a.p);
        type->DeleteConstant(constant);
      }
      type->DestroyValue(b.p);
    }
    type = vrk::RefPtr<vrk::NativeType>();
    vrk::GetSoundManager()->SetDefinition(vrk::Symbol("tone"), nullptr);
    tone = vrk::RefPtr<vrk::DummySound>();
    vrk::FullScreenEffectManager::Destroy();
    vrk::DestroySoundManager();
  });
}
