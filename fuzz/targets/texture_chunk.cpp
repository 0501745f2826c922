// "texture" chunks: the input is a chunk body as the chunk-file loader hands
// it to the "texture" type, read into a pixmap (its image checked on the
// way) and found again by name.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(texture_chunk) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::CreateTextureType();
    {
      const vrk::Symbol name("fuzzed");
      vrk::MemoryInputStream input(data, n);
      input.PushLimit(n);
      vrk::RefPtr<vrk::RefObject> pixmap(vrk::PixmapManager::Get()->Read(input, name));
      vrk::PixmapManager::Get()->GetTexture("fuzzed");
    }
    vrk::DestroyTextureType();
    DestroyStreamManager();
  });
}
