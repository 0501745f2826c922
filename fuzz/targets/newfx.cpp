// "newfx" chunks: the input is an effect definition body as the chunk-file
// loader hands it to the effect manager. A definition that reads is started
// (every texture path finds the "default" texture) and run for a few frames
// with a height map under it, so that fuzzed settings drive emission and
// particle motion too.
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/effects/HeightMap.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"
#include "tools/HeightMapWriter.h"
#include "tools/TextureImageWriter.h"

VX_FUZZ_TARGET(newfx) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::CreateTextureType();
    vrk::EffectManager::Create();
    vrk::CreateHeightMapType();
    {
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      vrk::RefPtr<vrk::Pixmap> fallback(vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16,
                                                          "default", vrk::PixmapManager::Get()));
      tools::HeightMapDesc ground;
      ground.minX = ground.minY = -64;
      ground.maxX = ground.maxY = 64;
      ground.width = 5;
      ground.samples.assign(25, tools::HeightSample(10));
      const std::vector<uint8_t> groundBody = tools::WriteHeightMapBody(ground);
      vrk::MemoryInputStream groundInput(groundBody.data(), static_cast<uint32_t>(groundBody.size()));
      groundInput.PushLimit(static_cast<uint32_t>(groundBody.size()));
      vrk::RefPtr<vrk::HeightMap> map(vrk::HeightMapType::Get()->ReadMap(groundInput, vrk::Symbol("ground")));
      vrk::EffectManager::Get()->SetCurrentHeightMap(map.Get());

      const vrk::Symbol name("fuzzed");
      vrk::MemoryInputStream input(data, n);
      input.PushLimit(n);
      vrk::RefPtr<vrk::EffectFactory> factory(vrk::EffectManager::Get()->ReadFactory(input, name));
      if (factory) {
        vrk::EffectManager::SetWind(2.0f, vrk::Vector3(1, 0, 0));
        vrk::EffectManager::Get()->GetWindField().enabled = 1;
        vrk::EffectManager::StartEffect(name, vrk::Vector3(0, 0, 20), vrk::Vector3(0.1f, 0.2f, 0.3f));
        vrk::EffectManager::StartEffect(name, vrk::Vector3(0, 0, 20), vrk::Vector3(), 1);
        for (int frame = 0; frame < 8; ++frame) {
          vrk::EffectManager::Update(0.25f);
          vrk::EffectManager::Draw(nullptr);
        }
      }
      vrk::EffectManager::KillAll();
    }
    vrk::DestroyHeightMapType();
    vrk::EffectManager::Destroy();
    vrk::DestroyTextureType();
    DestroyStreamManager();
  });
}
