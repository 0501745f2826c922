// campaign's "profile.dat" from the memory card (the slot files absent): the
// record read, its needs-save rule and name asked, and its option record
// taken into the options.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/MemorySaveFolder.h"
#include "game/core/GameOptions.h"
#include "support/EeRunner.h"
#include "ui/UIDataStore.h"

VX_FUZZ_TARGET(sp_profile) {
  console::test::RunOnEe([&] {
    fuzz::MemorySaveFolder folder;
    const std::vector<uint8_t> bytes(data, data + size);
    fuzz::MemoryFile file(bytes);
    sp::SPProfile* profile = new sp::SPProfile();
    if (profile->Read(file, folder, -1) && !profile->NeedsSave()) {
      volatile size_t nameLength = profile->GetName().Length();
      (void)nameLength;
      volatile uint32_t reserved = profile->GetReserved();
      (void)reserved;
      ProfileOptionRecord record;
      if (record.Read(profile->GetBlock() + sp::SPProfile::kOptionsOffset, ProfileOptionRecord::kSize)) {
        UIDataStore::Create();
        GameOptions::SetDefaults();
        GameOptions::LoadFromProfile(record);
        UIDataStore::Destroy();
      }
    }
    delete profile;
  });
}
