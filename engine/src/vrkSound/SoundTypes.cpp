#include "vrkSound/SoundTypes.h"

#include "vrkSound/MusicTables.h"
#include "vrkSound/Sample.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEffect.h"
#include "vrkSound/SoundManager.h"

namespace vrk {

void RegisterSoundTypes(SoundManager& manager) {
  InitMusicTables();
  manager.RegisterType(new DummySoundType());
  manager.RegisterType(new EffectSoundType());
  if (SampleType::Get() == nullptr) new SampleType();
}

void DestroySoundResourceTypes() { delete SampleType::Get(); }

}  // namespace vrk
