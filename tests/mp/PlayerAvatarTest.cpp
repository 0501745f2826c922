// The hits an avatar gathers before it sends them to the victim's station:
// continuous damage goes as one hit once it pauses or has gathered long
// enough; a hit of another kind sends what was gathered first; amounts
// that are no positive numbers are never sent. And what an avatar owns
// goes with it.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Alloc.h"
#include "game/puppet/AnimationNames.h"
#include "mp/AvatarMarker.h"
#include "mp/AvatarState.h"
#include "mp/MPGame.h"
#include "mp/PlayerAvatar.h"
#include "platform/TuneData.h"
#include "platform/ValueGraph.h"
#include "support/EeRunner.h"
#include "tests/game/GameFixture.h"
#include "tests/ui/UIFixtures.h"
#include "tools/AvatarTuneWriter.h"
#include "world/creatures/Creature.h"

namespace {

struct Sent {
  int32_t type;
  int32_t kind;
  float amount;
};
std::vector<Sent> s_sent;

void Capture(Kit::DOHandle, int32_t type, int32_t kind, const vrk::Vector3&, float amount) {
  s_sent.push_back({type, kind, amount});
}

class HitAccumulatorTest : public ::testing::Test {
 protected:
  void SetUp() override { s_sent.clear(); }
  HitAccumulator hits_{Kit::DOHandle(), &Capture};
  const vrk::Vector3 at_{1.0f, 2.0f, 3.0f};
};

TEST_F(HitAccumulatorTest, HitsCloseTogetherGoAsOneOnceTheyPause) {
  for (int i = 0; i < 3; ++i) {
    hits_.Add(5, 2, at_, 5.0f);
    hits_.Update(0.125f);
  }
  EXPECT_TRUE(s_sent.empty());
  hits_.Update(0.125f);
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_EQ(s_sent[0].type, 5);
  EXPECT_EQ(s_sent[0].kind, 2);
  EXPECT_FLOAT_EQ(s_sent[0].amount, 15.0f);
  hits_.Update(1.0f);
  EXPECT_EQ(s_sent.size(), 1u) << "nothing left to send";
}

TEST_F(HitAccumulatorTest, UnbrokenHitsAreSentEveryHalfSecond) {
  for (int i = 0; i < 10; ++i) {
    hits_.Add(7, 0, at_, 1.0f);
    hits_.Update(0.125f);
  }
  ASSERT_EQ(s_sent.size(), 2u);
  EXPECT_FLOAT_EQ(s_sent[0].amount, 4.0f);
  EXPECT_FLOAT_EQ(s_sent[1].amount, 4.0f);
}

TEST_F(HitAccumulatorTest, AnotherKindSendsTheGatheredTotalFirst) {
  hits_.Add(9, 1, at_, 4.0f);
  hits_.Add(9, 6, at_, 3.0f);
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_EQ(s_sent[0].kind, 1);
  EXPECT_FLOAT_EQ(s_sent[0].amount, 4.0f);
  hits_.Update(0.3f);
  ASSERT_EQ(s_sent.size(), 2u);
  EXPECT_EQ(s_sent[1].kind, 6);
  EXPECT_FLOAT_EQ(s_sent[1].amount, 3.0f);
}

TEST_F(HitAccumulatorTest, AmountsThatAreNoPositiveNumbersAreDropped) {
  for (float amount : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    hits_.Add(5, 0, at_, amount);
  hits_.Add(5, 0, at_, 2.0f);
  hits_.Update(0.3f);
  ASSERT_EQ(s_sent.size(), 1u);
  EXPECT_FLOAT_EQ(s_sent[0].amount, 2.0f);
}

TEST(PlayerAvatar, TheContinuousDamageIsGatheredByTypeOrKind) {
  struct Case {
    int32_t type, kind;
    bool continuous;
  } const cases[] = {{5, 0, true}, {7, 3, true}, {9, 0, true}, {1, 6, true}, {1, 4, false}, {4, 501, false}};
  for (const Case& c : cases)
    EXPECT_EQ(PlayerAvatar::IsContinuous(c.type, c.kind), c.continuous) << c.type << " " << c.kind;
}

}  // namespace

// An avatar lets go of its hit accumulator whether the engine shut it down
// before deleting it or not, and a shut-down one frees nothing twice.
TEST(PlayerAvatar, ItsTeardownReleasesWhatItOwns) {
  console::test::RunOnEe([] {
    vrk::Alloc::EnsureInit();
    const int32_t before = HitAccumulator::GetLiveCount();
    auto* shut = new PlayerAvatar();
    auto* dropped = new PlayerAvatar();
    auto* unstarted = new PlayerAvatar();
    shut->Initialise(nullptr);
    dropped->Initialise(nullptr);
    EXPECT_EQ(HitAccumulator::GetLiveCount(), before + 2);
    shut->Shutdown();
    EXPECT_EQ(HitAccumulator::GetLiveCount(), before + 1);
    delete shut;
    delete dropped;
    delete unstarted;
    EXPECT_EQ(HitAccumulator::GetLiveCount(), before);
  });
}

// ---- the marker ----
namespace {

// The code the player's station sends names the body state (low four
// bits) and the upper-body pose (high four, signed) the avatar plays; a
// code no puppet plays, forged or garbled, reads as standing ready rather
// than reaching past the name tables.
TEST(AvatarState, TheAnimationCodeNamesTheBodyStateAndPose) {
  struct Case {
    uint8_t code;
    const char* body;
    const char* pose;
  };
  const Case cases[] = {
      {0x00, "idle", "weapon_ready_waist_up"},
      {0x02, "run", "weapon_ready_waist_up"},
      {0x14, "jumping", "weapon_shoot_waist_up"},
      {0x31, "crouch", "grenade_windup"},
      {0x43, "crouch_walk", "grenade_throw"},
      {0x75, "death", "aug_activate"},
      {0x66, "ladder", "sheath_weapon"},
      {0x07, "idle", "weapon_ready_waist_up"},   // past the last body state
      {0x2F, "idle", "weapon_reload_waist_up"},  // the state alone is refused
      {0x82, "run", "weapon_ready_waist_up"},    // a negative pose
      {0xF5, "death", "weapon_ready_waist_up"},
      {0xFF, "idle", "weapon_ready_waist_up"},
  };
  for (const Case& c : cases) {
    const AvatarAnimation a = DecodeAvatarAnimation(c.code);
    ASSERT_GE(a.state, 0);
    ASSERT_LT(a.state, game::kPuppetBodyStateCount);
    ASSERT_GE(a.pose, 0);
    ASSERT_LT(a.pose, game::kPuppetPoseCount);
    EXPECT_STREQ(game::kPuppetBodyStateNames[a.state], c.body) << "code " << int(c.code);
    EXPECT_STREQ(game::kPuppetPoseNames[a.pose], c.pose) << "code " << int(c.code);
  }
}

class AvatarMarkerTest : public gametest::GameTest {};

// The class record as the avatar reads it: settings taken whole; one cut
// short of the layout or naming text outside itself is refused (no marker).
TEST_F(AvatarMarkerTest, TheClassRecordIsTakenWholeOrNotAtAll) {
  console::test::RunOnEe([] {
    tools::AvatarTuneDef def;
    def.markerModel = "avatar_marker";
    def.markerNode = 16;
    def.markerHeight = 7.0f;
    def.markerPulse = "{pulse 2,0,(1,0.25),(0.5,0.25)}";
    const vrk::RefPtr<vrk::TuneData> whole = uitest::ReadTuneRecord(tools::AvatarTuneRecord(def));
    ASSERT_NE(whole.Get(), nullptr);
    const AvatarClassData* read = CheckAvatarClassData(whole->GetData(), vrk::RecordExtent(whole.Get()));
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read->markerModel.get(), "avatar_marker");
    EXPECT_EQ(read->markerNode, 16);
    EXPECT_FLOAT_EQ(read->markerHeight, 7.0f);
    EXPECT_STREQ(read->markerPulse.get(), def.markerPulse.c_str());
    tools::TuneRecord cut = tools::AvatarTuneRecord(def);
    cut.data.resize(12);
    cut.relocations.clear();
    const vrk::RefPtr<vrk::TuneData> shortRecord = uitest::ReadTuneRecord(cut);
    ASSERT_NE(shortRecord.Get(), nullptr);
    EXPECT_EQ(CheckAvatarClassData(shortRecord->GetData(), vrk::RecordExtent(shortRecord.Get())), nullptr);
    tools::TuneRecord open = tools::AvatarTuneRecord(def);
    open.data.back() = 'x';
    const vrk::RefPtr<vrk::TuneData> unterminated = uitest::ReadTuneRecord(open);
    ASSERT_NE(unterminated.Get(), nullptr);
    EXPECT_EQ(CheckAvatarClassData(unterminated->GetData(), vrk::RecordExtent(unterminated.Get())), nullptr);
  });
}

// The marker rides its creature, raised by its height, in the tint of the
// team's clan; with a pulse, the curve scales the alpha while the player
// talks and stops when it does not; a curve that does not parse leaves
// the marker steady.
TEST_F(AvatarMarkerTest, ItRidesTheCreatureInTheTeamsColourAndPulsesWhileThePlayerTalks) {
  console::test::RunOnEe([] {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("avatar");
    auto* creature = new vrk::Creature(setup);
    creature->SetPositionOrientation(vrk::Vector4(4.0f, 5.0f, 6.0f, 1.0f), vrk::Vector4(0.0f, 0.0f, 0.0f, 0.0f));
    const std::string pulse = "{pulse 2,0,(0.5,0.25),(0.5,0.25)}";
    AvatarClassData settings;
    settings.markerHeight = 7.0f;
    settings.markerPulse = pulse.c_str();
    const int32_t playing = vrk::ValueGraph::GetActiveCount();
    {
      AvatarMarkerModel marker(creature, settings);
      EXPECT_FALSE(marker.HasModel()) << "no model named: nothing to draw";
      EXPECT_FALSE(marker.Draw());
      ASSERT_TRUE(marker.HasPulse());
      const MPColour clan1 = MPGame::GetClanTint(1);
      marker.SetTeam(1);
      marker.Update(false, 0.1f);
      EXPECT_FLOAT_EQ(marker.GetPosition()[0], 4.0f);
      EXPECT_FLOAT_EQ(marker.GetPosition()[2], 13.0f) << "raised by its height";
      EXPECT_FLOAT_EQ(marker.GetShownColour().r, clan1.r);
      EXPECT_FLOAT_EQ(marker.GetShownColour().a, clan1.a) << "steady while silent";
      marker.Update(true, 0.1f);
      EXPECT_FLOAT_EQ(marker.GetShownColour().a, clan1.a * 0.5f) << "the curve scales the alpha";
      EXPECT_EQ(vrk::ValueGraph::GetActiveCount(), playing + 1);
      marker.Update(false, 0.1f);
      EXPECT_FLOAT_EQ(marker.GetShownColour().a, clan1.a);
      EXPECT_EQ(vrk::ValueGraph::GetActiveCount(), playing) << "the curve stops";
      marker.Update(true, 0.1f);
    }
    EXPECT_EQ(vrk::ValueGraph::GetActiveCount(), playing) << "a marker that goes takes its curve out";
    const std::string broken = "{pulse";
    settings.markerPulse = broken.c_str();
    AvatarMarkerModel steady(creature, settings);
    EXPECT_FALSE(steady.HasPulse());
    steady.SetTeam(-1);
    steady.Update(true, 0.1f);
    EXPECT_FLOAT_EQ(steady.GetShownColour().a, MPGame::GetClanTint(-1).a);
    delete creature;
  });
}

}  // namespace
