// The option record of a player profile, as read from the memory card:
// read into the UI data store's options, saved back and written out.
#include "fuzz/FuzzTarget.h"
#include "game/core/GameOptions.h"
#include "support/EeRunner.h"
#include "ui/UIDataStore.h"

VX_FUZZ_TARGET(profile_options) {
  console::test::RunOnEe([&] {
    ProfileOptionRecord record;
    if (!record.Read(data, static_cast<uint32_t>(size))) return;
    UIDataStore::Create();
    GameOptions::SetDefaults();
    GameOptions::LoadFromProfile(record);
    ProfileOptionRecord saved;
    GameOptions::SaveToProfile(saved);
    uint8_t out[ProfileOptionRecord::kSize];
    saved.Write(out);
    UIDataStore::Destroy();
  });
}
