// The game's saved animation objects as their readers take them from a
// save stream: the first byte picks the value object (even) or the pair
// object (odd), the rest is the stream. Each object read is resolved
// against an owner of three states; its state must then be one of them or
// none.
#include <memory>

#include "anim/AnimClass.h"
#include "foundation/ResourceInput.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "game/support/GameAnimCallbacks.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(game_anim_objects) {
  if (size == 0) return;
  console::test::RunOnEe([&] {
    vrk::AnimClassData owner;
    if (!owner.states.Resize(3)) return;
    const uint32_t length = fuzz::CappedSize(size - 1);
    vrk::MemoryInputStream input(data + 1, length);
    input.PushLimit(length);
    std::unique_ptr<vrk::AnimCustomData> read((data[0] & 1) == 0 ? game::ReadGameAnimValueObject(input)
                                                                  : game::ReadGameAnimPairObject(input));
    if (read == nullptr) return;
    read->Resolve(owner);
    const vrk::AnimState* entry = static_cast<game::GameAnimEntryObject*>(read.get())->GetEntry();
    if (entry != nullptr && (entry < owner.states.Data() || entry >= owner.states.Data() + 3)) __builtin_trap();
  });
}
