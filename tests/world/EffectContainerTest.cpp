// The small containers next to the effect code: the frame's list of
// full-screen effect requests (bounded, counted references released when
// it is cleared), the effect cache lookup, and what the effect instances'
// default operations do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Alloc.h"
#include "foundation/ResourceInput.h"
#include "foundation/WeakRef.h"
#include "platform/StreamManager.h"
#include "render/effects/EffectInstance.h"
#include "render/effects/EffectManager.h"
#include "render/screen/FullScreenEffect.h"
#include "render/textures/PixmapManager.h"
#include "support/EeRunner.h"
#include "tools/EffectWriter.h"
#include "tools/TextureImageWriter.h"

namespace {

using console::test::RunOnEe;
using vrk::FullScreenEffect;
using vrk::FullScreenEffectManager;
using vrk::Symbol;
using vrk::Vector3;

// A neutral effect of that name that no cache holds.
vrk::RefPtr<FullScreenEffect> Uncached(const char* name) {
  std::vector<uint8_t> block(vrk::fsfxblock::kBytes);
  vrk::fsfxblock::BuildNeutral(block.data());
  uint32_t size = 0;
  uint8_t* data = FullScreenEffectManager::Compress(block.data(), &size);
  EXPECT_NE(data, nullptr);
  return vrk::RefPtr<FullScreenEffect>(new FullScreenEffect(Symbol(name), data, size));
}

TEST(EffectContainer, TheRequestListHoldsSixteenEffectsAndReleasesThemWhenCleared) {
  RunOnEe([] {
    CreateStreamManager();
    FullScreenEffectManager::Create();
    FullScreenEffectManager& m = *FullScreenEffectManager::Get();
    EXPECT_EQ(m.GetActiveCount(), 0);

    std::vector<FullScreenEffect*> cached;
    for (int i = 0; i < FullScreenEffectManager::kMaxActive + 1; ++i)
      cached.push_back(FullScreenEffectManager::GetEffect(Symbol(("fx/screen" + std::to_string(i)).c_str())));
    for (FullScreenEffect* e : cached) FullScreenEffectManager::AddActive(e, 0.5f);
    EXPECT_EQ(m.GetActiveCount(), FullScreenEffectManager::kMaxActive);
    EXPECT_EQ(m.GetActiveWeight(cached.back()), 0.0f) << "the seventeenth is dropped";
    FullScreenEffectManager::AddActive(cached.front(), 0.25f);
    EXPECT_FLOAT_EQ(m.GetActiveWeight(cached.front()), 0.75f) << "a full list still adds to a held effect";
    FullScreenEffectManager::ClearActive();

    // A requested effect lives on the list's reference until the clear.
    vrk::RefPtr<FullScreenEffect> own = Uncached("fx/flash");
    vrk::WeakRef watch(own.Get());
    FullScreenEffectManager::AddActive(own.Get(), 1.0f);
    own.Reset();
    ASSERT_NE(watch.Get<FullScreenEffect>(), nullptr);
    EXPECT_EQ(m.GetActive(0).effect.Get(), watch.Get<FullScreenEffect>());
    FullScreenEffectManager::ClearActive();
    EXPECT_EQ(watch.Get<FullScreenEffect>(), nullptr);
    EXPECT_EQ(m.GetActiveCount(), 0);

    // The cache lookup: the entry's effect, or none for an absent key.
    EXPECT_EQ(m.FindEffect(Symbol("fx/screen3")), cached[3]);
    EXPECT_EQ(m.FindEffect(Symbol("fx/absent")), nullptr);
    FullScreenEffectManager::Destroy();
    DestroyStreamManager();
  });
}

TEST(EffectContainer, AnEmittersDefaultOperationsLeaveItsPlacementOrStoreTheirArgument) {
  RunOnEe([] {
    CreateStreamManager();
    vrk::CreateTextureType();
    vrk::EffectManager::Create();
    const std::vector<uint8_t> image = tools::SampleTextureImage(16);
    vrk::RefPtr<vrk::Pixmap> spark = vrk::CreatePixmap(image.data(), static_cast<uint32_t>(image.size()), 16, 16,
                                                       "fx/spark", vrk::PixmapManager::Get());
    tools::EffectDesc d;
    d.flags = 1 | (1u << 4);
    d.textures = {"fx/spark"};
    const std::vector<uint8_t> body = tools::WriteEffectBody(d);
    vrk::MemoryInputStream input(body.data(), static_cast<uint32_t>(body.size()));
    input.PushLimit(static_cast<uint32_t>(body.size()));
    vrk::RefPtr<vrk::EffectFactory> factory = vrk::EffectManager::Get()->ReadFactory(input, Symbol("fx/sprite"));
    ASSERT_TRUE(factory);

    vrk::EffectInstance* e = vrk::EffectManager::StartEffect(Symbol("fx/sprite"), Vector3(1, 2, 3), Vector3(0, 0, 1));
    ASSERT_NE(e, nullptr);
    e->SetEndPoint(Vector3(9, 9, 9));
    e->SetTarget(Vector3(8, 8, 8));
    e->SetTargetStrength(7.0f);
    e->ReleaseChildren();
    EXPECT_EQ(e->GetPosition().x, 1.0f);
    EXPECT_EQ(e->GetPosition().z, 3.0f);
    EXPECT_EQ(e->GetAngles().z, 1.0f);
    e->SetHeld(true);
    EXPECT_TRUE(e->IsHeld());
    e->SetAngles(0.5f, -0.25f, 2.0f);
    EXPECT_EQ(e->GetAngles().x, 0.5f);
    EXPECT_EQ(e->GetAngles().y, -0.25f);
    EXPECT_EQ(e->GetAngles().z, 2.0f);
    e->SetHeld(false);

    vrk::EffectManager::KillAll();
    factory.Reset();
    spark.Reset();
    vrk::EffectManager::Destroy();
    vrk::DestroyTextureType();
    DestroyStreamManager();
  });
}

}  // namespace
