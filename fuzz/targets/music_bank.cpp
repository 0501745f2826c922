// Music bank chunks as the resource type "musicbnk" reads them: a symbol
// list, then the chunk body. A bank that loads is then played for a few
// seconds, so its sequences, script commands, jumps and loops run as well.
// Without the sound driver running no sample reaches sound memory.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/MusicBank.h"
#include "vrkSound/MusicSequencer.h"
#include "vrkSound/SoundManager.h"

VX_FUZZ_TARGET(music_bank) {
  console::test::RunOnEe([&] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(vrk::MusicManager::Get()->Read(body.Input(), vrk::Symbol("fuzzed")));
      if (auto* bank = static_cast<vrk::MusicBank*>(read.Get())) {
        vrk::StartMusicSlot(vrk::GetMusicSlot(bank->GetSlot()));
        for (int frame = 0; frame < 60; ++frame) vrk::MusicUpdate(0.05f);
      }
    }
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}
