// campaign's slot files from the memory card: the input is both "game1.dat"
// (read with its game state into the save manager) and "game2.dat" (its
// header only) of a profile; the slots' validity and the latest-slot rule
// are then asked, and a valid slot read with its game holds a whole block.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/MemorySaveFolder.h"
#include "sp/save/SaveManager.h"
#include "support/EeRunner.h"
#include "tools/SaveGameWriter.h"

VX_FUZZ_TARGET(sp_slot) {
  console::test::RunOnEe([&] {
    fuzz::MemorySaveFolder folder;
    const std::vector<uint8_t> slot(data, data + size);
    folder.files["game1.dat"] = slot;
    folder.files["game2.dat"] = slot;
    const std::vector<uint8_t> profileBytes = tools::WriteSPProfile({});
    fuzz::MemoryFile file(profileBytes);
    sp::SaveManager::Create();
    sp::SPProfile* profile = new sp::SPProfile();
    if (profile->Read(file, folder, 1)) {
      sp::SaveManager* saves = sp::SaveManager::Get();
      volatile uint32_t length = saves->GetStateLength();
      volatile uint32_t sum = saves->StateChecksum();
      (void)length;
      (void)sum;
      for (int32_t i = 1; i <= sp::SPProfile::kSlots; ++i) {
        volatile bool invalid = profile->GetSlot(i)->IsInvalid();
        (void)invalid;
      }
      // A slot read with its game passes only with a whole game block: its
      // stamp leaves the length word out.
      if (!profile->GetSlot(1)->IsInvalid() && !saves->IsStateWhole()) __builtin_trap();
      volatile int32_t latest = profile->FindLatestSlot() + profile->FindFirstEmptySlot();
      (void)latest;
    }
    delete profile;
    sp::SaveManager::Destroy();
  });
}
