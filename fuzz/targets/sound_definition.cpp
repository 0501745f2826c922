// Sound definitions (the keyword record of a "sound" chunk) as the sound
// manager reads them: a symbol list, then the chunk. A sound that comes of
// it is played and stopped.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"

VX_FUZZ_TARGET(sound_definition) {
  console::test::RunOnEe([&] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(vrk::GetSoundManager()->Read(body.Input(), vrk::Symbol("fuzzed")));
      if (vrk::Sound* sound = vrk::Sound::FromDefinition(read.Get())) {
        sound->Play(nullptr, false, 1.0f);
        vrk::GetSoundManager()->StopAll(false);
      }
    }
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}
