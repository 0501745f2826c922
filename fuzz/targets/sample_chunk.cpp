// Sample chunks as the resource type "sample" reads them: a symbol list,
// then the chunk body. Without the sound driver running no data reaches
// sound memory, so what is fuzzed is the reading and checking of the chunk.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "platform/StreamManager.h"
#include "support/EeRunner.h"
#include "vrkSound/Sample.h"
#include "vrkSound/SoundManager.h"

VX_FUZZ_TARGET(sample_chunk) {
  console::test::RunOnEe([&] {
    const bool ownStreams = GetStreamManager() == nullptr;
    if (ownStreams) CreateStreamManager();
    vrk::CreateSoundManager();
    {
      fuzz::BodyInput body(data, size);
      vrk::RefPtr<vrk::RefObject> read(vrk::SampleType::Get()->Read(body.Input(), vrk::Symbol("fuzzed")));
    }
    vrk::DestroySoundManager();
    if (ownStreams) DestroyStreamManager();
  });
}
