#include "mp/ProfileOptions.h"

#include "foundation/DebugOutput.h"
#include "game/core/GameOptions.h"
#include "online/MPProfiles.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"

void StoreOptionsInCurrentProfile() {
  MPProfiles* store = MPProfiles::Get();
  MPProfile* profile = store ? store->GetCurrent() : nullptr;
  if (!profile) return;
  if (profile->IsDamaged()) {
    // Storing into it would sign the damaged name and password as good.
    vrk::ReportError("Profile %d is damaged (%s): the options are not stored in it\n",
                     static_cast<int>(store->current + 1), profile->GetDamage());
    return;
  }
  // The layout words keep what the profile held when their options are
  // absent.
  ProfileOptionRecord record;
  record.Read(profile->GetOptions(), ProfileOptionRecord::kSize);
  GameOptions::SaveToProfile(record);
  uint8_t bytes[ProfileOptionRecord::kSize];
  record.Write(bytes);
  profile->SetOptions(bytes);
  if (profile->IsClean()) return;
  FileSystem* fs = GetFileSystem();
  store->SaveProfile(fs ? fs->GetCardDevice(kProfileCardPort) : nullptr, store->current + 1);
}
