// The multiplayer profile file "mpprofile.dat" from the memory card: read,
// its needs-save rule asked, its option record taken into the options.
#include <cstring>

#include "fuzz/FuzzTarget.h"
#include "game/core/GameOptions.h"
#include "online/MPProfiles.h"
#include "support/EeRunner.h"
#include "ui/UIDataStore.h"

VX_FUZZ_TARGET(mp_profile) {
  console::test::RunOnEe([&] {
    MPProfile profile;
    if (!profile.Read(data, static_cast<uint32_t>(size))) return;
    volatile bool needsSave = profile.NeedsSave();
    (void)needsSave;
    volatile size_t nameLength = std::strlen(profile.GetAccountName());
    (void)nameLength;
    ProfileOptionRecord record;
    if (!record.Read(profile.GetOptions(), MPProfile::kOptionsSize)) return;
    UIDataStore::Create();
    GameOptions::SetDefaults();
    GameOptions::LoadFromProfile(record);
    UIDataStore::Destroy();
  });
}
