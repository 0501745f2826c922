// Springs and motion keys: the spring's sub-steps and limits, and the
// motion record made from a tune table; creature shadows chosen by their
// record; feedback cues.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "game/core/CreatureShadows.h"
#include "game/core/FeedbackCue.h"
#include "game/core/Springs.h"
#include "platform/RumbleManager.h"
#include "tools/CreatureShadowWriter.h"
#include "tools/RumbleDatabaseWriter.h"
#include "tests/world/TestSounds.h"
#include "vrkSound/Sound.h"
#include "vrkSound/SoundManager.h"
#include "tools/MotionKeyWriter.h"
#include "world/creatures/Creature.h"

namespace {

using game::SpringOffsetState;
using game::SpringParams;
using vrk::Vector3;

TEST(Springs, SubStepsAreAtMostAHundredTwentiethOfASecond) {
  const struct {
    float dt;
    int32_t steps;
  } cases[] = {{1.0f / 60.0f, 2}, {0.0f, 1}, {1.0f / 121.0f, 1}, {0.1f, 12}, {-1.0f, 1}, {NAN, 1}, {INFINITY, 1}};
  for (const auto& c : cases) EXPECT_EQ(game::SpringStepCount(c.dt), c.steps) << c.dt;

  // Two steps of 1/120 s pushed by 1 from rest: v = 2h, x = 3h^2.
  const float h = (1.0f / 60.0f) / 2.0f;
  SpringOffsetState s;
  game::IntegrateSpring(s, Vector3(1, 0, 0), SpringParams{}, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(s.velocity.x, 2.0f * h);
  EXPECT_FLOAT_EQ(s.offset.x, 3.0f * h * h);
}

TEST(Springs, LimitsClampOnlyWhenSetAndAZeroStepStillClamps) {
  struct Case {
    const char* what;
    SpringParams params;
    SpringOffsetState start;
    float dt;
    Vector3 offset;
    Vector3 velocity;
  };
  const Case cases[] = {
      // No time: one step of length 0 leaves everything within the limits.
      {"no time", {5, 1, 10, 10}, {Vector3(1, 2, 0), Vector3(3, 0, 0)}, 0.0f, Vector3(1, 2, 0), Vector3(3, 0, 0)},
      // An offset past the limit lands on it, pointing the same way, at rest.
      {"past the offset limit", {0, 0, 5, 0}, {Vector3(6, 8, 0), Vector3(1, 1, 1)}, 0.0f, Vector3(3, 4, 0),
       Vector3(0, 0, 0)},
      {"negative limit is a length", {0, 0, -5, 0}, {Vector3(0, 0, 10), Vector3()}, 0.0f, Vector3(0, 0, 5),
       Vector3()},
      {"no offset limit", {0, 0, 0, 0}, {Vector3(600, 800, 0), Vector3()}, 0.0f, Vector3(600, 800, 0), Vector3()},
      // A speed past the limit is scaled down to it; 0 or below means none.
      {"past the speed limit", {0, 0, 0, 5}, {Vector3(), Vector3(0, 30, 40)}, 0.0f, Vector3(), Vector3(0, 3, 4)},
      {"no speed limit", {0, 0, 0, -1}, {Vector3(), Vector3(0, 30, 40)}, 0.0f, Vector3(), Vector3(0, 30, 40)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpringOffsetState s = c.start;
    game::IntegrateSpring(s, Vector3(0, 0, 0), c.params, c.dt);
    EXPECT_FLOAT_EQ(s.offset.x, c.offset.x);
    EXPECT_FLOAT_EQ(s.offset.y, c.offset.y);
    EXPECT_FLOAT_EQ(s.offset.z, c.offset.z);
    EXPECT_FLOAT_EQ(s.velocity.x, c.velocity.x);
    EXPECT_FLOAT_EQ(s.velocity.y, c.velocity.y);
    EXPECT_FLOAT_EQ(s.velocity.z, c.velocity.z);
  }
  // Pushed hard for a second, the offset rests on its limit.
  SpringOffsetState s;
  for (int i = 0; i < 60; ++i) game::IntegrateSpring(s, Vector3(0, 1000, 0), {1, 1, 2, 0}, 1.0f / 60.0f);
  EXPECT_FLOAT_EQ(s.offset.y, 2.0f);
  EXPECT_FLOAT_EQ(s.velocity.y, 0.0f);
  // A stiff, damped spring settles at force / stiffness.
  s = SpringOffsetState{};
  for (int i = 0; i < 600; ++i) game::IntegrateSpring(s, Vector3(0, 50, 0), {100, 20, 0, 0}, 1.0f / 60.0f);
  EXPECT_NEAR(s.offset.y, 0.5f, 1e-4f);
}

class MotionKeysTest : public gametest::GameTest {};

TEST_F(MotionKeysTest, TheTableBecomesFourKeysInOrderWithTheDefaults) {
  console::test::RunOnEe([] {
    tools::TuneBlockBuilder block;
    block.Reserve(8 + 64);
    tools::PutMotionKeyTable(block, 8, {{{3, 1, 2, 3}, {7, -1, 0, 0.5f}, {0, 0, 0, 0}, {-2, 9, 8, 7}}});
    vrk::RefPtr<vrk::TuneData> record = gametest::LoadRecord(block.Record());
    game::MotionKeyTable table;
    EXPECT_FALSE(game::ReadMotionKeyTable(*record, 12, table)) << "the table would run past the record";
    EXPECT_FALSE(game::ReadMotionKeyTable(*record, 0xFFFFFFF0u, table));
    ASSERT_TRUE(game::ReadMotionKeyTable(*record, 8, table));

    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("jeep");
    vrk::Creature* creature = new vrk::Creature(setup);
    vrk::MotionParams* old = creature->GetMotionParams();
    old->baseInterval = 9.0f;
    old->points.Add(vrk::MotionParams::SensePoint{});
    game::SetCreatureMotionKeys(creature, table);
    vrk::MotionParams* params = creature->GetMotionParams();
    ASSERT_EQ(params->points.GetCount(), 4);
    EXPECT_EQ(params->baseInterval, 0.5f);
    EXPECT_EQ(params->farFactor, 4.0f);
    const int32_t words[] = {3, 7, 0, -2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(params->points[i].node, words[i]) << i;
    EXPECT_EQ(params->points[1].offset.x, -1.0f);
    EXPECT_EQ(params->points[1].offset.z, 0.5f);
    EXPECT_EQ(params->points[3].offset.y, 8.0f);
    delete creature;
  });
}

// ---------------------------------------------------------------------------
// Creature shadows

TEST(CreatureShadows, TheSetUpDerivesRadiusSquaredFadeFactorAndCosine) {
  const struct {
    float radius, fadeStart, angle;
    float squared, factor, cosine;
  } cases[] = {
      {3.0f, 0.5f, 60.0f, 9.0f, 2.0f, 0.5f},
      {-2.0f, 0.0f, 0.0f, 4.0f, 1.0f, 1.0f},
      // A fade starting at the end divides by nothing.
      {1.0f, 1.0f, 90.0f, 1.0f, FLT_MAX, 0.0f},
  };
  for (const auto& c : cases) {
    game::ShadowRecord r{};
    r.requestedKind = 3;
    r.radius = c.radius;
    r.fadeStart = c.fadeStart;
    r.angle = c.angle;
    const game::ShadowRecord d = game::DeriveShadowRecord(r);
    EXPECT_EQ(d.currentKind, 3);
    EXPECT_FLOAT_EQ(d.radiusSquared, c.squared);
    EXPECT_FLOAT_EQ(d.fadeFactor, c.factor);
    EXPECT_NEAR(d.angleCosine, c.cosine, 1e-6f);
  }
}

class CreatureShadowsTest : public gametest::GameTest {
 protected:
  // A shadow record written at offset 8 of a record, loaded.
  static vrk::RefPtr<vrk::TuneData> Record(const tools::ShadowRecordDesc& desc) {
    tools::TuneBlockBuilder block;
    block.Reserve(8 + tools::kShadowRecordSize);
    tools::PutShadowRecord(block, 8, desc);
    return gametest::LoadRecord(block.Record());
  }
  static vrk::Creature* NewCreature() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("walker");
    return new vrk::Creature(setup);
  }
};

TEST_F(CreatureShadowsTest, TheKindChoosesBlobProjectedOrNoShadow) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = NewCreature();
    // A blob without a texture takes the default one.
    vrk::RefPtr<vrk::TuneData> blob = Record({3, "", 40.0f, 0.5f, 60.0f, 5});
    const game::ShadowRecord* r = game::CheckShadowRecord(blob->GetData() + 8, vrk::RecordExtent(blob.Get()));
    ASSERT_NE(r, nullptr);
    game::SetCreatureShadow(creature, r);
    auto* shadow = dynamic_cast<game::GameBlobShadow*>(creature->GetController());
    ASSERT_NE(shadow, nullptr);
    EXPECT_STREQ(shadow->GetTexture(), "effects/shadows/shadow1");
    EXPECT_EQ(shadow->GetRecord().centreNode, 5);
    EXPECT_FLOAT_EQ(shadow->GetRecord().fadeFactor, 2.0f);
    EXPECT_FLOAT_EQ(shadow->GetEngineRecord().maxDistanceSquared, 1600.0f);

    vrk::RefPtr<vrk::TuneData> named = Record({3, "effects/shadows/oval", 10.0f, 0.0f, 0.0f, 2});
    game::SetCreatureShadow(creature, game::CheckShadowRecord(named->GetData() + 8, vrk::RecordExtent(named.Get())));
    shadow = dynamic_cast<game::GameBlobShadow*>(creature->GetController());
    ASSERT_NE(shadow, nullptr);
    EXPECT_STREQ(shadow->GetTexture(), "effects/shadows/oval");

    vrk::RefPtr<vrk::TuneData> projected = Record({4, "", 0.0f, 0.0f, 0.0f, 2});
    game::SetCreatureShadow(creature,
                            game::CheckShadowRecord(projected->GetData() + 8, vrk::RecordExtent(projected.Get())));
    auto* texture = dynamic_cast<vrk::ShadowController*>(creature->GetController());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetKind(), vrk::ShadowController::kCreatureTexture);

    // Kind 5: the group's projected shadow, its view built at once.
    vrk::RefPtr<vrk::TuneData> group = Record({5, "", 0.0f, 0.0f, 0.0f, 2});
    game::SetCreatureShadow(creature, game::CheckShadowRecord(group->GetData() + 8, vrk::RecordExtent(group.Get())));
    texture = dynamic_cast<vrk::ShadowController*>(creature->GetController());
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetKind(), vrk::ShadowController::kGroupTexture);

    // Kind 0 removes the shadow there is.
    vrk::RefPtr<vrk::TuneData> none = Record({0, "", 0.0f, 0.0f, 0.0f, 2});
    game::SetCreatureShadow(creature, game::CheckShadowRecord(none->GetData() + 8, vrk::RecordExtent(none.Get())));
    EXPECT_EQ(creature->GetController(), nullptr);
    delete creature;
  });
}

TEST_F(CreatureShadowsTest, ARecordPastItsDataOrATextureOutsideIsRefused) {
  console::test::RunOnEe([] {
    vrk::RefPtr<vrk::TuneData> record = Record({3, "effects/shadows/oval", 1.0f, 0.0f, 0.0f, 2});
    const vrk::RecordExtent extent(record.Get());
    EXPECT_EQ(game::CheckShadowRecord(record->GetData() + 12, extent), nullptr) << "runs past the end";
    // The texture pointer aimed outside the data.
    std::vector<uint8_t> copy(record->GetData(), record->GetData() + record->GetSize());
    uint8_t* bytes = record->GetData();
    const uint32_t outside = console::ToAddr(bytes) + record->GetSize() + 64;
    std::memcpy(bytes + 8 + 16, &outside, 4);
    EXPECT_EQ(game::CheckShadowRecord(bytes + 8, extent), nullptr);
    std::memcpy(bytes, copy.data(), copy.size());
  });
}

// ---------------------------------------------------------------------------
// Feedback cues

std::vector<std::string>& Started() { return testsupport::NotedSounds(); }
using NoteSound = testsupport::NotedSound;

class FeedbackCueTest : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    console::test::RunOnEe([this] {
      vrk::CreateSoundManager();
      for (const char* name : {"hit_metal", "hit_glass"}) sounds_.emplace_back(new NoteSound(name));
      rumbles_ = gametest::ReadNamed("rumbledatabase", tools::RumbleDatabaseRecord({{"cm_hit", 1.0f, 1, 0.5f}}));
      CreateRumbleManager();
    });
    Started().clear();
  }
  void Clear() override {
    DestroyRumbleManager();
    rumbles_ = nullptr;
    sounds_.clear();
    vrk::DestroySoundManager();
  }
  static bool Rumbling() { return !GetRumbleManager()->GetInstances(0).empty(); }
  // A cue written at offset 4 of a record, loaded, and checked.
  const game::FeedbackCue* Cue(const tools::FeedbackCueDesc& desc) {
    tools::TuneBlockBuilder block;
    block.Reserve(4 + tools::kFeedbackCueSize);
    tools::PutFeedbackCue(block, 4, desc);
    record_ = gametest::LoadRecord(block.Record());
    return game::CheckFeedbackCue(record_->GetData() + 4, vrk::RecordExtent(record_.Get()));
  }

  std::vector<vrk::RefPtr<NoteSound>> sounds_;
  vrk::RefPtr<vrk::RefObject> rumbles_;
  vrk::RefPtr<vrk::TuneData> record_;
};

TEST_F(FeedbackCueTest, SoundsPlayInOrderSkippingMissingOnesAndTheRumbleFollows) {
  console::test::RunOnEe([this] {
    const struct {
      const char* what;
      tools::FeedbackCueDesc cue;
      std::vector<std::string> started;
      bool rumble;
    } cases[] = {
        {"sounds and rumble", {{"hit_glass", "", "nothing", "hit_metal"}, "cm_hit"}, {"hit_glass", "hit_metal"}, true},
        {"no sound resolves", {{"nothing"}, "cm_hit"}, {}, true},
        {"nothing at all", {{}, ""}, {}, false},
        {"sounds only", {{"hit_metal"}, ""}, {"hit_metal"}, false},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Started().clear();
      GetRumbleManager()->StopAll();
      const game::FeedbackCue* cue = Cue(c.cue);
      ASSERT_NE(cue, nullptr);
      EXPECT_EQ(game::PlayFeedbackCue(*cue), static_cast<int32_t>(c.started.size()));
      EXPECT_EQ(Started(), c.started);
      EXPECT_EQ(Rumbling(), c.rumble);
    }
  });
}

TEST_F(FeedbackCueTest, ACountBeyondTheDataIsRefused) {
  console::test::RunOnEe([this] {
    ASSERT_NE(Cue({{"hit_metal"}, ""}), nullptr);
    uint8_t* cue = record_->GetData() + 4;
    for (int32_t count : {1000, -1}) {
      std::memcpy(cue + 4, &count, 4);
      EXPECT_EQ(game::CheckFeedbackCue(cue, vrk::RecordExtent(record_.Get())), nullptr) << count;
    }
  });
}

// A blob takes its look from the record. Under a creature whose model has
// no nodes the stance gives no extent, so the record's base sizes are what
// the blob has: without them it was drawn with no size at all.
TEST_F(CreatureShadowsTest, TheBlobsLookComesFromTheRecordAndANodelessCreatureGetsTheBaseSize) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = NewCreature();
    tools::ShadowRecordDesc desc{3, "", 60.0f, 0.5f, 60.0f, 2};
    desc.opacity = 0.75f;
    desc.sizeHeightScale = 80.0f;
    desc.opacityHeightScale = 90.0f;
    desc.widthBase = 250.0f;
    desc.lengthBase = 300.0f;
    desc.widthFactor = 50.0f;
    desc.lengthFactor = 40.0f;
    desc.opacityTolerance = 0.02f;
    desc.sizeTolerance = 0.03f;
    desc.headingTolerance = 4.0f;
    vrk::RefPtr<vrk::TuneData> blob = Record(desc);
    game::SetCreatureShadow(creature, game::CheckShadowRecord(blob->GetData() + 8, vrk::RecordExtent(blob.Get())));
    auto* shadow = dynamic_cast<game::GameBlobShadow*>(creature->GetController());
    ASSERT_NE(shadow, nullptr);
    const vrk::BlobShadowRecord& e = shadow->GetEngineRecord();
    EXPECT_FLOAT_EQ(e.maxDistanceSquared, 3600.0f);
    const float got[] = {e.opacity, e.sizeHeightScale, e.opacityHeightScale, e.widthBase, e.widthFactor,
                         e.lengthBase, e.lengthFactor, e.opacityTolerance, e.sizeTolerance, e.headingTolerance};
    const float want[] = {0.75f, 80.0f, 90.0f, 250.0f, 50.0f, 300.0f, 40.0f, 0.02f, 0.03f, 4.0f};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "field " << i;
    // Every node of a node-less model is the creature itself.
    EXPECT_EQ(game::BlobShadowWidth(creature), 0.0f);
    EXPECT_EQ(game::BlobShadowLength(creature), 0.0f);
    delete creature;
  });
}

// A creature without a shadow record (the cinematic actor) gets the
// default shadow model with the standard settings.
TEST_F(CreatureShadowsTest, ACreatureWithoutARecordGetsTheStandardBlob) {
  console::test::RunOnEe([] {
    vrk::Creature* creature = NewCreature();
    vrk::BlobShadowController* blob = game::CreateBlobShadow(creature);
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(creature->GetController(), blob);
    EXPECT_EQ(blob->GetKind(), vrk::ShadowController::kBlob);
    EXPECT_EQ(game::StandardBlobSettings().opacity, 1.0f);
    EXPECT_GT(game::StandardBlobSettings().maxDistanceSquared, 1.0e30f);
    EXPECT_EQ(game::CreateBlobShadow(nullptr), nullptr);
    delete creature;
  });
}

}  // namespace
