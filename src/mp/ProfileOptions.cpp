#include "mp/ProfileOptions.h"

#include "game/core/GameOptions.h"
#include "online/MPProfiles.h"
#include "platform/FileSystem.h"
#include "platform/MemoryCardDevice.h"

void StoreOptionsInCurrentProfile() {
  MPProfiles* store = MPProfiles::Get();
  MPProfile* profile = store ? store->GetCurrent() : nullptr;
  if (!profile) return;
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
