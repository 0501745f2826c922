// "fsfx" chunks: the input is a full-screen effect chunk body as the chunk
// loader hands it to the effect manager. An effect that reads is requested
// and expanded the way the draw pass expands it.
#include <cstdlib>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/screen/FullScreenEffect.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(fsfx) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::FullScreenEffectManager::Create();
    {
      vrk::MemoryInputStream input(data, n);
      input.PushLimit(n);
      vrk::FullScreenEffect* effect = vrk::FullScreenEffectManager::Get()->ReadEffect(input, vrk::Symbol("fuzzed"));
      if (effect) {
        vrk::FullScreenEffectManager::AddActive(effect, 0.5f);
        std::vector<uint8_t> block(vrk::fsfxblock::kBytes);
        if (!vrk::FullScreenEffectManager::Decompress(block.data(), effect->GetData(), effect->GetDataSize())) std::abort();
        vrk::fsfxblock::IsActive(block.data());
      }
      vrk::FullScreenEffectManager::ClearActive();
    }
    vrk::FullScreenEffectManager::Destroy();
    DestroyStreamManager();
  });
}
