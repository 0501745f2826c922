#include "vrkSound/SoundTypes.h"

#include "vrkSound/MusicBank.h"
#include "vrkSound/MusicFile.h"
#include "vrkSound/MusicTables.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/LipSync.h"
#include "vrkSound/Sample.h"
#include "vrkSound/ScriptedSound.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundEffect.h"
#include "vrkSound/SoundManager.h"
#include "vrkSound/StrStream.h"

namespace vrk {

void RegisterSoundTypes(SoundManager& manager) {
  InitMusicTables();
  manager.RegisterType(new DummySoundType());
  manager.RegisterType(new EffectSoundType());
  if (SampleType::Get() == nullptr) new SampleType();
  // The music system starts with the manager: its slots, pools, voices and
  // variables, the "music" sound type and the "musicbnk" resource type.
  MusicInit();
  manager.RegisterType(new MusicSoundType());
  if (MusicManager::Get() == nullptr) new MusicManager();
  // Streamed sounds and lip streams, and the lip syncs the latter find.
  manager.RegisterType(new StrStreamType());
  manager.RegisterType(new LipStreamType());
  if (LipSyncType::Get() == nullptr) new LipSyncType();
  // --- scripted sounds: records of type "scripted" become SoundScripts
  manager.RegisterType(new ScriptedSoundType());
  // --- end of scripted sounds
}

void DestroySoundResourceTypes() {
  delete SampleType::Get();
  delete MusicManager::Get();
  MusicShutdown();
  delete LipSyncType::Get();
}

}  // namespace vrk
