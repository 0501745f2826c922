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
#include "mp/PlayerAvatar.h"
#include "support/EeRunner.h"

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
