// Lip sync chunks as the resource type "lipsync" reads them: a symbol list,
// then the chunk body (header, index table, frames).
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/LipSync.h"
#include "vrkSound/SoundManager.h"

VX_FUZZ_TARGET(lipsync) {
  console::test::RunOnEe([&] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(vrk::LipSyncType::Get()->Read(body.Input(), vrk::Symbol("fuzzed")));
      if (auto* lips = static_cast<vrk::LipSync*>(read.Get())) {
        // Everything the face reads must lie within the frames.
        volatile uint32_t sum = 0;
        const uint64_t bytes = static_cast<uint64_t>(lips->GetFrameCount()) * lips->GetFrameSize();
        for (uint64_t i = 0; i < bytes; ++i) sum = sum + lips->GetFrames()[i];
        volatile float duration = lips->GetDuration();
        (void)duration;
      }
    }
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}
