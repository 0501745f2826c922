// Loadout chunks as the resource type "loadout" reads them: a symbol list,
// then the 88-byte body.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/core/PlayerLoadout.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(loadout) {
  console::test::RunOnEe([&] {
    LoadoutType::Create();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(LoadoutType::Get()->Read(body.Input(), vrk::Symbol("fuzzed")));
      if (auto* loadout = static_cast<PlayerLoadout*>(read.Get())) {
        // Flags read as 0 or 1 only.
        for (const PlayerLoadout::Slot& slot : loadout->weapons) {
          if (slot.enabled > 1 || slot.level > 1) __builtin_trap();
        }
      }
    }
    LoadoutType::Destroy();
  });
}
