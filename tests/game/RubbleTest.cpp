// Rubble: the cap on live pieces, the disabled switch, leaving after six
// seconds untouched or three after the first contact, deletion a second
// later.
#include <gtest/gtest.h>

#include <vector>

#include "GameFixture.h"
#include "game/objects/ContactReport.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/Rubble.h"
#include "tools/ObjectTuneWriter.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureComponents.h"

namespace {

class RubbleTest : public gametest::GameTest {
 protected:
  vrk::Creature* Piece() {
    if (!record_) record_ = gametest::LoadRecord(tools::RubbleRecord({0.5f, 0.3f, 0.0f, {{"clack", 10.0f, 1}}, ""}));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("chunk");
    setup.mainBehavior = game::FindObjectBehaviorFactory("rubble");
    setup.classData = record_->GetData();
    setup.classDataExtent = vrk::RecordExtent(record_.Get());
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    return c;
  }
  static game::Rubble* Of(vrk::Creature* c) { return static_cast<game::Rubble*>(c->GetMainBehavior()); }
  static bool Queued(vrk::Creature* c) { return (c->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0; }
  // Seconds of updates; the first at which the piece started leaving.
  static float SecondsUntilLeaving(vrk::Creature* c, float limit) {
    float t = 0.0f;
    while (Of(c)->GetState() == game::Rubble::kTumbling && t < limit) {
      Of(c)->Update(0.1f);
      t += 0.1f;
    }
    return t;
  }
  void Clear() override {
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    record_ = nullptr;
    game::Rubble::SetDisabled(false);
  }
  std::vector<vrk::Creature*> creatures_;
  vrk::RefPtr<vrk::TuneData> record_;
};

TEST_F(RubbleTest, TheSixteenthPieceDeletesItselfAtOnce) {
  console::test::RunOnEe([this] {
    for (int i = 0; i < 15; ++i) EXPECT_FALSE(Queued(Piece())) << i;
    EXPECT_EQ(game::Rubble::GetLiveCount(), 15);
    vrk::Creature* extra = Piece();
    EXPECT_TRUE(Queued(extra));
    EXPECT_EQ(Of(extra)->GetMover(), nullptr);
    EXPECT_TRUE(Of(extra)->IsInactive());
    delete extra;
    creatures_.pop_back();
    EXPECT_EQ(game::Rubble::GetLiveCount(), 15) << "its shutdown gives its count back";
    game::Rubble::SetDisabled(true);
    EXPECT_TRUE(Queued(Piece())) << "disabled";
  });
  console::test::RunOnEe([this] { Clear(); });
  EXPECT_EQ(game::Rubble::GetLiveCount(), 0);
}

TEST_F(RubbleTest, PiecesLeaveAfterSixSecondsOrThreeAfterTouching) {
  console::test::RunOnEe([this] {
    vrk::Creature* loose = Piece();
    ASSERT_NE(Of(loose)->GetMover(), nullptr);
    EXPECT_NEAR(SecondsUntilLeaving(loose, 20.0f), 6.1f, 0.051f);
    EXPECT_EQ(Of(loose)->GetMover(), nullptr);
    // Leaving starts a one-second fade to transparent.
    const auto* fade = static_cast<const vrk::TimedPathTrack*>(loose->FindTimedTrack(vrk::kPathTrackId));
    ASSERT_NE(fade, nullptr);
    EXPECT_NEAR(fade->GetValue().w, 0.99f, 1e-5f);

    vrk::Creature* landed = Piece();
    Of(landed)->Update(0.5f);
    landed->SendMessage(vrk::CreatureMessage(game::kContactMessageId, 0, nullptr));
    EXPECT_NEAR(SecondsUntilLeaving(landed, 20.0f), 3.1f, 0.051f) << "counted from the first contact";
    Of(landed)->Update(0.9f);
    EXPECT_FALSE(Queued(landed));
    Of(landed)->Update(0.2f);
    EXPECT_TRUE(Queued(landed)) << "deleted once a second has passed";
  });
}

}  // namespace
