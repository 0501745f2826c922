#include "world/cells/SoundGroupHelper.h"

#include "foundation/Symbol.h"
#include "vrkSound/SoundEmitter.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/SoundNode.h"
#include "world/creatures/CreatureMessage.h"
#include "world/regions/LevelRecordChecks.h"

namespace vrk {

void SoundGroupHelper::Initialise(const void* parameters) {
  params_ = static_cast<const SoundGroupHelperParams*>(parameters);
  const SoundGroupHelperParams* block = params_.get();
  SoundManager* manager = GetSoundManager();
  if (block == nullptr || manager == nullptr) return;
  const SoundGroupVolume* entries = CheckedRecords(block->entries, block->count, GetParametersExtent(), "soundgrouphelper", "group volumes");
  if (entries == nullptr) return;
  for (int32_t i = 0; i < block->count; ++i) {
    const SoundGroupVolume& entry = entries[i];
    const char* name = CheckedText(entry.name, GetParametersExtent(), "soundgrouphelper");
    if (name == nullptr || entry.volume == 1.0f) continue;
    if (SoundGroup* group = manager->GetSound(Symbol(name)))
      SoundEmitter::SetVectorParam(GetSoundEmitter(), group, kVolumeParam, entry.volume);
  }
}

bool SoundGroupHelper::HandleMessage(const CreatureMessage& message) { return message.GetId() == kMsgProcess; }

Behavior* CreateSoundGroupHelper(Creature*) { return new SoundGroupHelper; }

}  // namespace vrk
