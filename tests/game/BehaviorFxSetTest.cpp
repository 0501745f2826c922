// The behaviour effect set: heads that travel at their speed and stop on
// the target, impacts played once, lifetimes, slot reuse, creatures
// followed and lost, ambient chances, target nodes, face masks, and the
// checks of the variant records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "game/objects/BehaviorFxSet.h"
#include "render/effects/EffectInstance.h"
#include "tools/BehaviorFxWriter.h"
#include "world/creatures/Creature.h"

namespace {

class FakeFx : public vrk::EffectInstance {
 public:
  explicit FakeFx(std::string n) : name(std::move(n)) {}
  void Stop() override { stopped = true; }
  void SetPosition(const vrk::Vector3& p, uint32_t) override { position = p; }
  void SetEndPoint(const vrk::Vector3& p) override { end = p; }
  void GetSizes(uint32_t& a, uint32_t& b) const override { a = b = 0; }
  void Simulate() override {}
  void Draw(PS2RenderDevice*, bool) override {}
  bool AllocateParticles(bool) override { return true; }
  std::string name;
  bool stopped = false;
  vrk::Vector3 position;
  vrk::Vector3 end;
};

struct Record {
  std::vector<vrk::RefPtr<FakeFx>> effects;
  std::vector<std::string> sounds;
  std::vector<std::string> creatureEffects;
  int Count(const std::string& name) const {
    int n = 0;
    for (const auto& e : effects) n += e->name == name;
    return n;
  }
};
Record* g_record = nullptr;

vrk::EffectInstance* StartFake(const char* name) {
  if (std::string(name) == "unknown") return nullptr;
  g_record->effects.emplace_back(new FakeFx(name));
  return g_record->effects.back().Get();
}
void PlayFake(const char* name, const vrk::Vector3&) { g_record->sounds.push_back(name); }
void CreatureFxFake(const char* name, vrk::Creature*, int32_t) { g_record->creatureEffects.push_back(name); }
const game::BehaviorFxServices kFakes{&StartFake, &PlayFake, &CreatureFxFake};

float Distance(const vrk::Vector3& a, const vrk::Vector3& b) {
  return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class BehaviorFx : public gametest::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    g_record = &record_;
    game::SetBehaviorFxServices(&kFakes);
  }
  void Clear() override {
    set_.reset();
    for (vrk::Creature* c : creatures_) delete c;
    creatures_.clear();
    game::SetBehaviorFxServices(nullptr);
    g_record = nullptr;
    record_.effects.clear();
    tune_ = nullptr;
  }
  // The variants read back from the writer's list record and checked.
  const game::BehaviorFxDesc* Load(const std::vector<tools::BehaviorFxDescDef>& defs) {
    tune_ = gametest::LoadRecord(tools::BehaviorFxListRecord(defs));
    const auto* list = reinterpret_cast<const game::BehaviorFxList*>(tune_->GetData());
    return game::CheckBehaviorFxDescs(list->descs, list->count, vrk::RecordExtent(tune_.Get()), "test");
  }
  void MakeSet(const std::vector<tools::BehaviorFxDescDef>& defs, vrk::Creature* owner = nullptr) {
    const game::BehaviorFxDesc* descs = Load(defs);
    ASSERT_NE(descs, nullptr);
    set_ = std::make_unique<game::BehaviorFxSet>(owner, descs, static_cast<int32_t>(defs.size()));
  }
  vrk::Creature* Place(float x, float y = 0.0f) {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("target");
    setup.position = vrk::Vector4(x, y, 0, 1);
    creatures_.push_back(new vrk::Creature(setup));
    return creatures_.back();
  }
  static tools::BehaviorFxDescDef Zap(float speed, float lifetime) {
    tools::BehaviorFxDescDef d;
    d.beams = {"arc", "unknown", "glow"};
    d.launchEffect = "flare";
    d.impactEffect = "burst";
    d.launchSound = "crackle";
    d.impactSound = "snap";
    d.creatureEffect = "shock";
    d.speed = speed;
    d.lifetime = lifetime;
    return d;
  }

  Record record_;
  std::unique_ptr<game::BehaviorFxSet> set_;
  std::vector<vrk::Creature*> creatures_;
  vrk::RefPtr<vrk::TuneData> tune_;
};

TEST_F(BehaviorFx, HeadAdvancesAtItsSpeedStopsOnTheTargetAndImpactsOnce) {
  console::test::RunOnEe([this] {
    MakeSet({Zap(30.0f, -1.0f)});
    const vrk::Vector3 from(0, 0, 0), to(10, 0, 0);
    set_->FireBetweenPoints(from, to);
    const game::BehaviorFxSet::Shot& shot = set_->GetShots()[0];
    EXPECT_NEAR(shot.head.x, 30.0f * game::BehaviorFxSet::kFiringStep, 1e-4f);
    EXPECT_EQ(record_.Count("flare"), 1);
    ASSERT_EQ(shot.beams.size(), 2u);  // the unknown beam is left out
    float last = shot.head.x;
    int impactUpdate = -1;
    for (int i = 0; i < 20; ++i) {
      set_->Update(1.0f / 30.0f);
      const float x = shot.head.x;
      EXPECT_LE(x, 10.0f);
      if (last < 10.0f) {
        EXPECT_NEAR(x - last, std::min(1.0f, 10.0f - last), 1e-4f);
      }
      if (impactUpdate < 0 && record_.Count("burst") == 1) impactUpdate = i;
      // The impact comes in the update after the head lands.
      if (record_.Count("burst") == 1 && impactUpdate == i) {
        EXPECT_EQ(last, 10.0f);
      }
      last = x;
    }
    EXPECT_EQ(last, 10.0f);
    EXPECT_EQ(record_.Count("burst"), 1);
    EXPECT_FALSE(shot.travelling);
    for (vrk::EffectInstance* beam : shot.beams) {
      EXPECT_EQ(Distance(static_cast<FakeFx*>(beam)->end, to), 0.0f);
      EXPECT_EQ(Distance(static_cast<FakeFx*>(beam)->position, from), 0.0f);
    }
    // No creature was aimed at: no impact sound, no creature effect.
    EXPECT_EQ(record_.sounds, std::vector<std::string>{"crackle"});
    EXPECT_TRUE(record_.creatureEffects.empty());
  });
}

TEST_F(BehaviorFx, LongStepLandsOnTheTargetWithoutPassingIt) {
  console::test::RunOnEe([this] {
    MakeSet({Zap(1000.0f, -1.0f)});
    set_->FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(3, 4, 0));
    const game::BehaviorFxSet::Shot& shot = set_->GetShots()[0];
    EXPECT_EQ(shot.head.x, 3.0f);
    EXPECT_EQ(shot.head.y, 4.0f);
    EXPECT_EQ(record_.Count("burst"), 0);
    set_->Update(0.5f);
    set_->Update(0.5f);
    EXPECT_EQ(record_.Count("burst"), 1);
  });
}

TEST_F(BehaviorFx, LifetimesEndShotsAndFreedSlotsAreReused) {
  console::test::RunOnEe([this] {
    MakeSet({Zap(30.0f, 0.0f)});
    set_->FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    // Lifetime 0: started and stopped within the firing; the sound still plays.
    ASSERT_EQ(set_->GetShots().size(), 1u);
    EXPECT_FALSE(set_->GetShots()[0].active);
    EXPECT_TRUE(set_->GetShots()[0].beams.empty());
    EXPECT_EQ(set_->GetShots()[0].launchFx, nullptr);
    for (const auto& fx : record_.effects) EXPECT_TRUE(fx->stopped) << fx->name;
    EXPECT_EQ(record_.sounds.size(), 1u);

    MakeSet({Zap(30.0f, 0.1f)});
    set_->FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    set_->FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    EXPECT_EQ(set_->GetShots().size(), 2u);
    set_->Update(0.1f);  // both expire
    EXPECT_FALSE(set_->GetShots()[0].active);
    EXPECT_FALSE(set_->GetShots()[1].active);
    set_->FireBetweenPoints(vrk::Vector3(0, 0, 0), vrk::Vector3(10, 0, 0));
    EXPECT_EQ(set_->GetShots().size(), 2u);
    EXPECT_TRUE(set_->GetShots()[1].active);  // the last free slot
  });
}

TEST_F(BehaviorFx, EndlessShotFollowsCreaturesUntilStoppedAndLosesADeadTarget) {
  console::test::RunOnEe([this] {
    vrk::Creature* source = Place(0.0f);
    vrk::Creature* target = Place(5.0f);
    MakeSet({Zap(1000.0f, -1.0f)}, source);
    set_->FireFromNode(source, 0, target, false);
    set_->Update(0.1f);  // arrives: the impact sound and the creature effect
    EXPECT_EQ(record_.creatureEffects, std::vector<std::string>{"shock"});
    EXPECT_EQ(record_.sounds.back(), "snap");
    target->SetPosition(vrk::Vector4(8, 2, 0, 1));
    source->SetPosition(vrk::Vector4(1, 0, 0, 1));
    for (int i = 0; i < 100; ++i) set_->Update(0.1f);
    const game::BehaviorFxSet::Shot& shot = set_->GetShots()[0];
    ASSERT_TRUE(shot.active);
    auto* beam = static_cast<FakeFx*>(shot.beams[0]);
    EXPECT_EQ(Distance(beam->end, vrk::Vector3(8, 2, 0)), 0.0f);
    EXPECT_EQ(Distance(beam->position, vrk::Vector3(1, 0, 0)), 0.0f);

    // A dead target: its end stays where it was last seen.
    delete target;
    creatures_.erase(creatures_.begin() + 1);
    set_->Update(0.1f);
    EXPECT_EQ(Distance(beam->end, vrk::Vector3(8, 2, 0)), 0.0f);
    set_->StopAll();
    EXPECT_FALSE(set_->GetShots()[0].active);
    EXPECT_TRUE(beam->stopped);
  });
}

TEST_F(BehaviorFx, AmbientDischargesFollowTheirChance) {
  console::test::RunOnEe([this] {
    tools::BehaviorFxDescDef d = Zap(30.0f, 0.01f);
    d.ambientChance = 0.25f;
    const float centre[4] = {0, 0, 0, 0};
    const float sizes[3] = {10, 10, 10};
    const game::BehaviorFxDesc* descs = Load({d});
    ASSERT_NE(descs, nullptr);
    set_ = std::make_unique<game::BehaviorFxSet>(nullptr, descs, 1, nullptr, centre, 0, sizes);
    int fired = 0;
    for (int i = 0; i < 4000; ++i) {
      const size_t before = record_.sounds.size();
      set_->EmitAmbient(1.0f / 30.0f);
      fired += record_.sounds.size() != before;
    }
    EXPECT_NEAR(fired / 4000.0, 0.25, 0.03);
    // Every discharge aims at a face of the box.
    for (const auto& shot : set_->GetShots()) {
      const float m = std::max({std::fabs(shot.target.x), std::fabs(shot.target.y), std::fabs(shot.target.z)});
      EXPECT_FLOAT_EQ(m, 5.0f);
    }
    d.ambientChance = 0.0f;
    const size_t before = record_.sounds.size();
    const game::BehaviorFxDesc* none = Load({d});
    set_ = std::make_unique<game::BehaviorFxSet>(nullptr, none, 1, nullptr, centre, 0, sizes);
    for (int i = 0; i < 200; ++i) set_->EmitAmbient(1.0f / 30.0f);
    EXPECT_EQ(record_.sounds.size(), before);
  });
}

TEST_F(BehaviorFx, TargetNodesAndNoVariants) {
  console::test::RunOnEe([this] {
    vrk::Creature* target = Place(5.0f);
    MakeSet({Zap(30.0f, -1.0f)});
    set_->FireFromOwner(target, true);
    EXPECT_EQ(set_->GetShots()[0].targetNode, 4);  // empty alternate list
    set_->FireFromOwner(target, false);
    EXPECT_EQ(set_->GetShots()[1].targetNode, 0);  // no aim points
    tools::BehaviorFxDescDef listed = Zap(30.0f, -1.0f);
    listed.nodes = {7};
    listed.alternateNodes = {9};
    MakeSet({listed});
    set_->FireFromOwner(target, false);
    set_->FireFromOwner(target, true);
    EXPECT_EQ(set_->GetShots()[0].targetNode, 7);
    EXPECT_EQ(set_->GetShots()[1].targetNode, 9);

    game::BehaviorFxSet empty(nullptr, nullptr, 0);
    empty.FireBetweenPoints(vrk::Vector3(), vrk::Vector3(1, 0, 0));
    empty.FireFromOwner(target, false);
    empty.EmitAmbient(1.0f);
    EXPECT_TRUE(empty.GetShots().empty());
  });
}

TEST_F(BehaviorFx, NearFaceMask) {
  const float centre[4] = {0, 0, 0, 0};
  const float box[3] = {10, 6, 4};
  game::BehaviorFxSet set(nullptr, nullptr, 0, nullptr, centre, 0, box);
  struct Case {
    vrk::Vector3 p;
    uint32_t mask;
  };
  const Case cases[] = {
      {vrk::Vector3(0, 0, 0), 0u},
      {vrk::Vector3(5, 3, 2), (1u << 1) | (1u << 3) | (1u << 5)},
      {vrk::Vector3(-5.5f, 0, 0), 1u << 0},
      {vrk::Vector3(-6.0f, 0, 0), 0u},  // exactly 1 unit out: outside the slab
      {vrk::Vector3(0, 0, -2.2f), 1u << 4},
  };
  for (const Case& c : cases) EXPECT_EQ(set.NearFaceMask(c.p), c.mask) << c.p.x << " " << c.p.y << " " << c.p.z;
  const float cylinder[3] = {5, 0, 4};
  game::BehaviorFxSet round(nullptr, nullptr, 0, nullptr, centre, 1, cylinder);
  EXPECT_EQ(round.NearFaceMask(vrk::Vector3(5, 3, 2)), 0u);
}

TEST_F(BehaviorFx, VariantRecordsAreCheckedBeforeUse) {
  console::test::RunOnEe([this] {
    tools::BehaviorFxDescDef good = Zap(30.0f, 1.0f);
    good.nodes = {1, 2};
    EXPECT_NE(Load({good, good}), nullptr);
    // The list record claims more variants than its data holds.
    tools::TuneRecord record = tools::BehaviorFxListRecord({good});
    record.data[4] = 50;
    tune_ = gametest::LoadRecord(record);
    const auto* list = reinterpret_cast<const game::BehaviorFxList*>(tune_->GetData());
    EXPECT_EQ(game::CheckBehaviorFxDescs(list->descs, list->count, vrk::RecordExtent(tune_.Get()), "test"), nullptr);
    EXPECT_EQ(game::CheckBehaviorFxDescs(list->descs, -1, vrk::RecordExtent(tune_.Get()), "test"), nullptr);
    // A node count past the data, and a negative one.
    for (int32_t bad : {1000, -2}) {
      tools::TuneRecord r = tools::BehaviorFxListRecord({good});
      const uint32_t desc = 8;
      std::memcpy(&r.data[desc + 60], &bad, 4);
      tune_ = gametest::LoadRecord(r);
      list = reinterpret_cast<const game::BehaviorFxList*>(tune_->GetData());
      EXPECT_EQ(game::CheckBehaviorFxDescs(list->descs, list->count, vrk::RecordExtent(tune_.Get()), "test"), nullptr)
          << bad;
    }
  });
}

}  // namespace
