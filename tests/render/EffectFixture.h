// Shared set-up of the effect tests: the stream manager, the texture type
// with one loaded texture "fx/spark", the effect manager and the height-map
// type; definitions are read from bodies the effect writer builds and kept
// referenced as a chunk file would keep them.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/ResourceInput.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectFactory.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/effects/HeightMap.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"
#include "tools/EffectWriter.h"
#include "tools/HeightMapWriter.h"
#include "tools/TextureImageWriter.h"

namespace fx_test {

inline constexpr uint32_t kFinite = 0;                 // flags bit 4 clear: forced finite
inline constexpr uint32_t kForever = 1u << 4;          // may run forever
inline uint32_t Shape(uint32_t s) { return s << 9; }
inline uint32_t KeyCount(uint32_t n) { return n << 12; }
inline uint32_t Tier(uint32_t t) { return t << 16; }

// A sprite definition (kind 1) with texture "fx/spark".
inline tools::EffectDesc Sprite(uint32_t flags = kForever) {
  tools::EffectDesc d;
  d.flags = 1 | flags;
  d.textures = {"fx/spark"};
  return d;
}

class EffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([this] {
      CreateStreamManager();
      vrk::CreateTextureType();
      vrk::EffectManager::Create();
      vrk::CreateHeightMapType();
      const std::vector<uint8_t> image = tools::SampleTextureImage(16);
      spark_ = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16, "fx/spark",
                                 vrk::PixmapManager::Get());
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      vrk::EffectManager::KillAll();
      factories_.clear();
      maps_.clear();
      spark_.Reset();
      vrk::DestroyHeightMapType();
      vrk::EffectManager::Destroy();
      vrk::DestroyTextureType();
      DestroyStreamManager();
    });
  }

  static vrk::EffectManager& M() { return *vrk::EffectManager::Get(); }

  // Reads a body as the loader hands it over; the result stays referenced.
  vrk::EffectFactory* ReadBody(const std::string& name, const std::vector<uint8_t>& body) {
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::EffectFactory* f = M().ReadFactory(input, vrk::Symbol(name.c_str()));
    if (f) factories_.emplace_back(f);
    return f;
  }
  vrk::EffectFactory* Read(const std::string& name, const tools::EffectDesc& desc) {
    return ReadBody(name, tools::WriteEffectBody(desc));
  }
  vrk::HeightMap* ReadMap(const std::string& name, const tools::HeightMapDesc& desc) {
    const std::vector<uint8_t> body = tools::WriteHeightMapBody(desc);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::HeightMap* map = vrk::HeightMapType::Get()->ReadMap(input, vrk::Symbol(name.c_str()));
    if (map) maps_.emplace_back(map);
    return map;
  }

  std::vector<vrk::RefPtr<vrk::EffectFactory>> factories_;
  std::vector<vrk::RefPtr<vrk::HeightMap>> maps_;
  vrk::RefPtr<vrk::Pixmap> spark_;
};

}  // namespace fx_test
