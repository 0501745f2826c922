// "heightmp" chunks: the input is a height-map body as the chunk-file loader
// hands it to the height-map type. A map that reads is tested at points
// across and around its rectangle and chosen for boxes.
#include "fuzz/FuzzTarget.h"
#include "fuzz/support/BodyInput.h"
#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/effects/HeightMap.h"
#include "support/EeRunner.h"

VX_FUZZ_TARGET(heightmp) {
  const uint32_t n = static_cast<uint32_t>(size < fuzz::kMaxInput ? size : fuzz::kMaxInput);
  console::test::RunOnEe([&] {
    CreateStreamManager();
    vrk::CreateHeightMapType();
    {
      const vrk::Symbol name("fuzzed");
      vrk::MemoryInputStream input(data, n);
      input.PushLimit(n);
      vrk::RefPtr<vrk::HeightMap> map(vrk::HeightMapType::Get()->ReadMap(input, name));
      if (map) {
        const float w = map->maxX - map->minX, h = map->maxY - map->minY;
        for (int i = -1; i <= 9; ++i) {
          for (int j = -1; j <= 9; ++j) {
            const vrk::Vector3 p(map->minX + w * static_cast<float>(i) / 8.0f, map->minY + h * static_cast<float>(j) / 8.0f,
                                 static_cast<float>(i * 100));
            float height = 0.0f;
            uint8_t flag = 1;
            vrk::HeightMap::Test(*map, p, height, flag);
          }
        }
        vrk::HeightMapType::Get()->FindBest(vrk::Vector3(map->minX, map->minY, 0), vrk::Vector3(map->maxX, map->maxY, 0));
      }
    }
    vrk::DestroyHeightMapType();
    DestroyStreamManager();
  });
}
