// What the game tests share: the class types and creature lists of a test
// (on an EE thread), the broadcast groups emptied and the weapon family's
// hooks taken away afterwards, and records read from the writers' bytes.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "foundation/Random.h"
#include "foundation/RefObject.h"
#include "foundation/ResourceInput.h"
#include "game/objects/BroadcastGroups.h"
#include "game/player/PlayerAim.h"
#include "game/player/PlayerInventory.h"
#include "platform/StreamManager.h"
#include "platform/TuneData.h"
#include "support/EeRunner.h"
#include "tests/world/ClassFixtures.h"
#include "tests/world/CreatureWorld.h"
#include "tools/TuneDataWriter.h"

namespace gametest {

// A tune record read from a writer's record as an anonymous record.
inline vrk::RefPtr<vrk::TuneData> LoadRecord(const tools::TuneRecord& record) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, record, locals);
  vrk::MemoryInputStream input(body.Data().data(), static_cast<uint32_t>(body.Data().size()));
  input.PushLimit(static_cast<uint32_t>(body.Data().size()));
  vrk::RefPtr<vrk::TuneData> tune(new (vrk::TuneData::kAnonymousCategory) vrk::TuneData());
  EXPECT_TRUE(tune->Read(input));
  return tune;
}

// A named "tunedata" record read from a writer's record.
inline vrk::RefObject* ReadNamed(const char* name, const tools::TuneRecord& record) {
  std::vector<std::string> locals;
  tools::ResourceWriter body;
  tools::AppendTuneRecord(body, record, locals);
  worldtest::Body in(body.Data(), locals);
  in.input.PushLimit(static_cast<uint32_t>(body.Data().size()));
  return vrk::GetTuneDataType()->Read(in.input, vrk::Symbol(name));
}

class GameTest : public testing::Test {
 protected:
  void SetUp() override {
    console::test::RunOnEe([this] {
      if (!GetStreamManager()) {
        CreateStreamManager();
        ownManager_ = true;
      }
      worldtest::CreateClassTypes();
      worldtest::EnterCreatureWorld(&frame_);
      // Every test draws the engine's random numbers from the same start,
      // whatever ran before it.
      vrk::GetRandom().Seed(vrk::Random::kDefaultSeed);
    });
  }
  void TearDown() override {
    console::test::RunOnEe([this] {
      Clear();
      worldtest::LeaveCreatureWorld();
      game::BroadcastGroups::ClearAll();
      // The weapon family a test installed: the next test starts without it.
      game::SetWeaponFamilyHooks(game::WeaponFamilyHooks());
      game::SetCrosshairClassifier(nullptr);
      loader_.held.clear();
      worldtest::DestroyClassTypes();
      if (ownManager_) DestroyStreamManager();
    });
  }
  // What a test holds that must go before the world.
  virtual void Clear() {}

  worldtest::ClassLoader loader_;
  bool ownManager_ = false;
  uint32_t frame_ = 1;
};

}  // namespace gametest
