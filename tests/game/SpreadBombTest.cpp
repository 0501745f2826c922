// Spread bombs: the fuse (default and given), going off with a lost host in
// attachment kinds 3 and 4 and not in others, going off once when the fuse
// and the host run out in one tick, the notices to the host, save and
// restore, the class record check, and lying on the nearest surface.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "GameFixture.h"
#include "collision/CollisionModelBuild.h"
#include "collision/CollisionSystem.h"
#include "foundation/Matrix.h"
#include "game/objects/GameMessages.h"
#include "game/objects/LocalPlayerWarnings.h"
#include "game/objects/ObjectBehaviors.h"
#include "game/objects/SpreadBomb.h"
#include "game/objects/Squib.h"
#include "tools/ObjectTuneWriter.h"
#include "tools/SquibWriter.h"
#include "world/creatures/Behavior.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/BehaviorRegistry.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureProcess.h"
#include "world/creatures/StateStream.h"

namespace {

struct HostLog {
  std::vector<float> attachedSeconds;
  int gone = 0;
};

class Host : public vrk::Behavior {
 public:
  void Initialise(const void* parameters) override { log_ = static_cast<HostLog*>(const_cast<void*>(parameters)); }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() == game::AttachedNotice::kId) log_->attachedSeconds.push_back(m.Payload<game::AttachedNotice>()->seconds);
    else if (m.GetId() == game::kBombGoneNoticeId) ++log_->gone;
    else return false;
    return true;
  }

 private:
  HostLog* log_ = nullptr;
};

vrk::Behavior* MakeHost(vrk::Creature*) { return new Host; }

class SpreadBombs : public gametest::GameTest {
 protected:
  void Clear() override {
    for (vrk::Creature* c : Squibs()) delete c;
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    records_.clear();
  }
  void RegisterSquibClass() {
    vrk::RegisterBehaviorFactory(vrk::BehaviorRegistry::Get(), vrk::Symbol("squib"), &game::SquibFactory);
    tools::SquibRecordDef def;
    def.radius = 50.0f;
    loader_.held.emplace_back(gametest::ReadNamed("spreadblast", tools::SquibRecord(def)));
    tools::ClassTemplate squibClass;
    squibClass.behaviorType = "squib";
    ASSERT_NE(loader_.Class("spreadblast", squibClass), nullptr);
  }
  // The squibs the bombs detonated: they wait on the process list.
  static std::vector<vrk::Creature*> Squibs() {
    std::vector<vrk::Creature*> found;
    for (vrk::CreatureList::Node* n = vrk::GetProcessList().GetFirst(); n != nullptr; n = n->next.get()) {
      vrk::Creature* c = n->creature.get();
      const vrk::Behavior* main = c != nullptr ? c->GetMainBehavior() : nullptr;
      if (main != nullptr && main->GetFactory() == &game::SquibFactory) found.push_back(c);
    }
    return found;
  }
  vrk::Creature* MakeHostCreature() {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("host");
    setup.position = vrk::Vector4(10, 0, 0, 1);
    setup.mainBehavior = &MakeHost;
    setup.parameters = &log_;
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    return c;
  }
  vrk::Creature* Place(const game::SpreadBombSpawnParams& params, const uint8_t* saved = nullptr, uint32_t size = 0) {
    records_.push_back(gametest::LoadRecord(tools::SpreadBombRecord("fuse_hiss")));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("bomb");
    setup.mainBehavior = game::FindObjectBehaviorFactory("spreadbomb");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = &params;
    vrk::Creature* c = new vrk::Creature(setup);
    creatures_.push_back(c);
    if (saved != nullptr) {
      vrk::StateReader reader(saved, size);
      Of(c)->RestoreState(nullptr, reader);
    }
    return c;
  }
  static game::SpreadBomb* Of(vrk::Creature* c) { return static_cast<game::SpreadBomb*>(c->GetMainBehavior()); }
  // A creature takes one process message a frame.
  void Tick(vrk::Creature* c, float dt) {
    ++frame_;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgProcess, 0, &dt));
  }
  static void EndTick(vrk::Creature* c) {
    float dt = 0.0f;
    c->SendMessage(vrk::CreatureMessage(vrk::kMsgEndOfTick, 0, &dt));
  }
  void LoseHost(vrk::Creature* host) {
    std::erase(creatures_, host);
    delete host;
  }
  vrk::Creature* PlaceOn(vrk::Creature* host, int32_t kind) {
    game::SpreadBombSpawnParams p;
    p.squibClass = "spreadblast";
    p.attachment.parent = host;
    p.attachment.kind = kind;
    return Place(p);
  }

  std::vector<vrk::Creature*> creatures_;
  std::vector<vrk::RefPtr<vrk::TuneData>> records_;
  HostLog log_;
};

TEST_F(SpreadBombs, TheFuseRunsOutStrictlyAfterItsTime) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    game::SpreadBombSpawnParams p;
    p.squibClass = "spreadblast";
    vrk::Creature* bomb = Place(p);
    EXPECT_FLOAT_EQ(Of(bomb)->GetFuseTime(), game::SpreadBomb::kDefaultFuse);
    for (int i = 0; i < 4; ++i) Tick(bomb, 0.5f);
    EXPECT_FALSE(Of(bomb)->HasExploded()) << "2.0 s is not past the fuse";
    Tick(bomb, 0.5f);
    EXPECT_TRUE(Of(bomb)->HasExploded());
    EXPECT_TRUE((bomb->GetStateWord() & vrk::Creature::kQueuedForDeletion) != 0);
    EXPECT_EQ(Squibs().size(), 1u);

    const float shortFuse = 0.25f;
    p.fuseTime = &shortFuse;
    vrk::Creature* quick = Place(p);
    Tick(quick, 0.3f);
    EXPECT_TRUE(Of(quick)->HasExploded());
  });
}

TEST_F(SpreadBombs, ALostHostSetsOffOnlyBombsOfTheFollowingKinds) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    for (int32_t kind : {2, 3, 4}) {
      SCOPED_TRACE(kind);
      log_ = HostLog();
      vrk::Creature* host = MakeHostCreature();
      vrk::Creature* bomb = PlaceOn(host, kind);
      EXPECT_EQ(log_.attachedSeconds, std::vector<float>{2.0f}) << "the host hears of the bomb and its fuse";
      EndTick(bomb);
      EXPECT_FALSE(Of(bomb)->HasExploded());
      LoseHost(host);
      EndTick(bomb);
      EXPECT_EQ(Of(bomb)->HasExploded(), kind != 2);
    }
  });
}

TEST_F(SpreadBombs, FuseAndLostHostInOneTickGoOffOnce) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    vrk::Creature* host = MakeHostCreature();
    vrk::Creature* bomb = PlaceOn(host, 3);
    Tick(bomb, 1.0f);
    LoseHost(host);
    Tick(bomb, 1.5f);  // the fuse runs out
    EndTick(bomb);     // and the host is gone in the same tick
    EXPECT_EQ(Squibs().size(), 1u) << "one blast";

    vrk::Creature* kept = MakeHostCreature();
    log_ = HostLog();
    vrk::Creature* second = PlaceOn(kept, 3);
    Tick(second, 2.5f);
    EndTick(second);
    EXPECT_EQ(log_.gone, 1) << "a live host hears the bomb go once";
  });
}

// A bomb stuck on the local player points the HUD's warning at itself, in
// the player's frame, and takes the warning down when it goes; a bomb on
// another creature warns no one.
struct Warnings {
  std::vector<bool> on;
  std::vector<vrk::Vector3> directions;
};
Warnings g_warnings;
void NoteWarning(bool on, const vrk::Vector3& direction) {
  g_warnings.on.push_back(on);
  g_warnings.directions.push_back(direction);
}
const game::LocalPlayerWarnings kBombWarnings{&NoteWarning, nullptr};

TEST_F(SpreadBombs, ABombOnThePlayerWarnsItsHUDUntilItGoesOff) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    game::SetLocalPlayerWarnings(&kBombWarnings);
    g_warnings = Warnings();
    vrk::Creature* other = MakeHostCreature();
    Tick(PlaceOn(other, 2), 2.5f);
    EXPECT_TRUE(g_warnings.on.empty()) << "not the player";

    // The player at (10, 0) turned a quarter left: the bomb at the origin
    // (world -x) lies ahead of it.
    vrk::Creature* player = MakeHostCreature();
    player->SetOrientation(vrk::Vector4(0.0f, 0.0f, 1.5707963f, 0.0f));
    vrk::AddPlayerCreature(player);
    vrk::Creature* bomb = PlaceOn(player, 2);
    ASSERT_EQ(g_warnings.on, std::vector<bool>{true});
    EXPECT_NEAR(g_warnings.directions[0].x, 0.0f, 1e-4f);
    EXPECT_NEAR(g_warnings.directions[0].y, 10.0f, 1e-4f);
    Tick(bomb, 2.5f);
    EXPECT_EQ(g_warnings.on, (std::vector<bool>{true, false}));
    // A bomb taken away before it goes off takes its warning too.
    vrk::Creature* defused = PlaceOn(player, 2);
    std::erase(creatures_, defused);
    delete defused;
    EXPECT_EQ(g_warnings.on, (std::vector<bool>{true, false, true, false}));
    vrk::RemovePlayerCreature(player);
    game::SetLocalPlayerWarnings(nullptr);
  });
}

TEST_F(SpreadBombs, SaveAndRestoreKeepTheFuseAndABombThatWentOff) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    game::SpreadBombSpawnParams p;
    p.squibClass = "spreadblast";
    vrk::Creature* bomb = Place(p);
    Tick(bomb, 1.5f);
    uint8_t bytes[64];
    vrk::StateWriter writer(bytes, sizeof(bytes));
    Of(bomb)->SaveState(writer);
    vrk::Creature* back = Place(p, bytes, writer.GetOffset());
    EXPECT_FLOAT_EQ(Of(back)->GetFuseTimer(), 1.5f);
    Tick(back, 0.6f);
    EXPECT_TRUE(Of(back)->HasExploded());
    vrk::StateWriter gone(bytes, sizeof(bytes));
    Of(back)->SaveState(gone);
    vrk::Creature* wreck = Place(p, bytes, gone.GetOffset());
    Tick(wreck, 5.0f);
    EXPECT_EQ(Squibs().size(), 1u) << "a bomb saved after going off does not go off again";

    const float nan = std::numeric_limits<float>::quiet_NaN();
    vrk::StateWriter damaged(bytes, sizeof(bytes));
    damaged.WriteFloat(nan);
    damaged.WriteBool(false);
    vrk::Creature* odd = Place(p, bytes, damaged.GetOffset());
    Tick(odd, 2.5f);
    EXPECT_TRUE(Of(odd)->HasExploded()) << "a timer that is not a number starts over";
  });
}

TEST_F(SpreadBombs, AClassRecordThatDoesNotFitIsRefusedAndPlacedParametersAreNotSpawnParameters) {
  console::test::RunOnEe([this] {
    // A bomb placed in a level with properties of its own: they are not
    // what a placer hands over, and the bomb burns its default fuse.
    records_.push_back(gametest::LoadRecord(tools::SpreadBombRecord("fuse_hiss")));
    vrk::RefPtr<vrk::TuneData> properties = gametest::LoadRecord(tools::StickyPayloadRecord({}));
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("placed");
    setup.mainBehavior = game::FindObjectBehaviorFactory("spreadbomb");
    setup.classData = records_.back()->GetData();
    setup.classDataExtent = vrk::RecordExtent(records_.back().Get());
    setup.parameters = properties->GetData();
    setup.parametersExtent = vrk::RecordExtent(properties.Get());
    vrk::Creature* placed = new vrk::Creature(setup);
    creatures_.push_back(placed);
    EXPECT_FLOAT_EQ(Of(placed)->GetFuseTime(), game::SpreadBomb::kDefaultFuse);
    EXPECT_FALSE(Of(placed)->GoesOffWithHost());

    tools::TuneRecord cut = tools::SpreadBombRecord("");
    cut.data.resize(2);
    records_.push_back(gametest::LoadRecord(cut));
    EXPECT_EQ(game::CheckSpreadBombTune(records_.back()->GetData(), vrk::RecordExtent(records_.back().Get()), "test"),
              nullptr);
  });
}

// A bomb lies on the nearest surface within reach: under it a slope turned
// 0.4 rad about x, 3 units down. Without a surface in reach it keeps its turn.
TEST_F(SpreadBombs, ABombLiesFlatOnTheNearestSurface) {
  console::test::RunOnEe([this] {
    RegisterSquibClass();
    vrk::InitCollision();
    vrk::CollisionMeshDesc desc;
    const vrk::Vector3 a(-20, -20, 0), b(20, -20, 0), c(-20, 20, 0), d(20, 20, 0);
    const vrk::Vector3 tris[2][3] = {{a, b, c}, {d, c, b}};
    for (const auto& tri : tris) {
      vrk::CollisionTriangle t;
      for (int k = 0; k < 3; ++k) t.corner[k] = tri[k];
      desc.triangles.Add(t);
    }
    vrk::CollisionModel* model = vrk::BuildCollisionModel(desc);
    vrk::Matrix slope;
    vrk::Matrix::FromEuler(slope, vrk::Vector3(0.4f, 0, 0));
    slope.m[3][2] = -3.0f;
    auto* owner = new vrk::Collideable;
    auto* instance = new vrk::CollisionInstance(owner, model, slope, 0x41u, 0, "slope");
    vrk::CollisionInstance* list[1] = {instance};
    owner->SetInstances(list, 1);
    vrk::CollisionSystem* system = vrk::CollisionSystem::Get();
    system->BeginStaticBatch();
    system->AddInstance(instance);
    vrk::StaticTreeHandle tree = system->EndStaticBatch();

    game::SpreadBombSpawnParams p;
    p.squibClass = "spreadblast";
    vrk::Creature* bomb = Place(p);
    const vrk::Vector4& turn = bomb->GetOrientation();
    vrk::Matrix frame;
    vrk::Matrix::FromEuler(frame, vrk::Vector3(turn.x, turn.y, turn.z));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(frame.m[2][i], slope.m[2][i], 1e-4f) << "its third axis is the slope's normal";

    system->RemoveStaticTree(tree);
    vrk::DeleteCollideable(owner);
    vrk::DeleteCollisionModel(model);
    vrk::Creature* loose = Place(p);
    EXPECT_EQ(loose->GetOrientation().x, 0.0f) << "nothing in reach";
    EXPECT_EQ(loose->GetOrientation().y, 0.0f);
    vrk::ShutdownCollision();
  });
}

}  // namespace
