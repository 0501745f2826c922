// The damage model: the per-damage-type table's slots and the choice of a
// row, impact effects and their frame, SendDamage's record and clean-up,
// the armour table, and broadcast groups.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "GameFixture.h"
#include "game/core/GameDatabases.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/DamageTypes.h"
#include "game/objects/ImpactEffects.h"
#include "game/objects/SendDamage.h"
#include "tools/GameTuneWriter.h"
#include "world/creatures/Creature.h"

namespace {

using game::DamageTypeTable;
using game::ImpactEffectEntry;

class DamageModel : public gametest::GameTest {
 protected:
  // The table of a record written with rows, read back as tune data.
  const DamageTypeTable* Table(const tools::DamageTypeRows& rows) {
    record_ = gametest::LoadRecord(tools::DamageTypeTableRecord(rows));
    return reinterpret_cast<const DamageTypeTable*>(record_->GetData());
  }
  void Clear() override { record_ = nullptr; }
  vrk::RefPtr<vrk::TuneData> record_;
};

tools::ImpactEffectRow Row(float threshold, uint32_t effect) {
  tools::ImpactEffectRow r;
  r.threshold = threshold;
  r.effectsAtPosition = {effect};
  r.effectsWithFrame = {effect + 100};
  return r;
}

uint32_t EffectOf(const ImpactEffectEntry* e) { return e ? e->effectsAtPosition.get()[0] : 0; }

TEST_F(DamageModel, SlotsKeepTheirStoredOrderAndRowsAreChosenByThreshold) {
  console::test::RunOnEe([this] {
    const DamageTypeTable* table = Table({{1, {Row(0.0f, 1), Row(0.5f, 2), Row(0.9f, 3)}}, {9, {Row(0.0f, 9)}}});
    ASSERT_TRUE(game::CheckDamageTypeTable(*table, vrk::RecordExtent(record_.Get()), "test"));
    EXPECT_EQ(table->slots[0].count, 3);
    EXPECT_EQ(table->slots[5].count, 1) << "type 9 sits in the sixth slot";
    EXPECT_EQ(table->slots[8].count, 0);
    struct Case {
      float a, b;
      uint32_t effect;
    };
    for (const Case& c : {Case{0.5f, 1, 1}, Case{3, 1, 2}, Case{20, 1, 3}, Case{0, 0, 3}}) {
      SCOPED_TRACE(c.a);
      EXPECT_EQ(EffectOf(game::SelectDamageTypeEntry(game::kDamageBash, table, c.a, c.b)), c.effect);
    }
    // An empty Hazard slot plays nothing; GasHazard has its own row.
    EXPECT_EQ(game::SelectDamageTypeEntry(game::kDamageHazard, table, 0, 0), nullptr);
    EXPECT_EQ(EffectOf(game::SelectDamageTypeEntry(game::kDamageGasHazard, table, 0, 0)), 9u);
    for (int32_t type : {0, 11, -1}) EXPECT_EQ(game::SelectDamageTypeEntry(type, table, 5, 1), nullptr) << type;
    // No row whose threshold the fraction reaches: none.
    const DamageTypeTable* high = Table({{2, {Row(0.9f, 4)}}});
    EXPECT_EQ(game::SelectDamageTypeEntry(game::kDamagePierce, high, 1, 1), nullptr);
    EXPECT_STREQ(game::DamageTypeName(9), "GasHazard");
    EXPECT_STREQ(game::DamageTypeName(10), "kicker");
    EXPECT_STREQ(game::DamageTypeName(11), "Unknown");
  });
}

TEST_F(DamageModel, ATableReachingOutsideItsRecordIsRefused) {
  console::test::RunOnEe([this] {
    const DamageTypeTable* table = Table({{3, {Row(0.0f, 1)}}});
    auto* slots = const_cast<DamageTypeTable*>(table);
    slots->slots[2].count = 1000;  // rows past the record
    EXPECT_FALSE(game::CheckDamageTypeTable(*table, vrk::RecordExtent(record_.Get()), "test"));
    slots->slots[2].count = 1;
    auto* row = const_cast<ImpactEffectEntry*>(table->slots[2].entries.get());
    row->effectsWithFrameCount = -2;
    EXPECT_FALSE(game::CheckDamageTypeTable(*table, vrk::RecordExtent(record_.Get()), "test"));
  });
}

// Records what the impact effects start.
struct Recorder : game::ImpactEffectPlayer {
  void PlayAtPosition(const uint32_t* effects, int32_t count, const vrk::Vector3& p) override {
    positions.push_back(p);
    first = count > 0 ? effects[0] : 0;
  }
  void PlayWithFrame(const uint32_t* effects, int32_t count, const vrk::Matrix& m, vrk::Creature*) override {
    frames.push_back(m);
    first = count > 0 ? effects[0] : 0;
  }
  std::vector<vrk::Vector3> positions;
  std::vector<vrk::Matrix> frames;
  uint32_t first = 0;
};

vrk::Creature* Spawn(float x, float y, float z, vrk::BehaviorFactory main = nullptr) {
  vrk::CreatureSetup setup;
  setup.name = vrk::Symbol("target");
  setup.position = vrk::Vector4(x, y, z, 1);
  setup.mainBehavior = main;
  return new vrk::Creature(setup);
}

TEST_F(DamageModel, ImpactEffectsPlayAtTheCreatureAndTurnZTowardsTheHit) {
  console::test::RunOnEe([this] {
    Recorder recorder;
    game::SetImpactEffectPlayer(&recorder);
    const DamageTypeTable* table = Table({{4, {Row(0.0f, 7)}}});
    vrk::Creature* c = Spawn(1, 2, 3);
    game::ImpactEffects::PlayForDamageType(c, game::kDamageImpact, table, 0, 0);
    ASSERT_EQ(recorder.positions.size(), 1u);
    EXPECT_EQ(recorder.first, 7u);
    EXPECT_FLOAT_EQ(recorder.positions[0].z, 3.0f);
    // No node list and no origin: nothing starts.
    game::ImpactEffects::PlayForDamageTypeAt(c, game::kDamageImpact, -1, vrk::Vector3(0, 0, 10), nullptr, table, 0, 0);
    EXPECT_TRUE(recorder.frames.empty());
    // Straight above or below the origin: an unrotated frame at the origin.
    const vrk::Vector3 origin(5, 5, 5);
    for (float dz : {10.0f, -10.0f}) {
      game::ImpactEffects::PlayForDamageTypeAt(c, game::kDamageImpact, -1, vrk::Vector3(5, 5, 5 + dz), &origin, table,
                                               0, 0);
    }
    ASSERT_EQ(recorder.frames.size(), 2u);
    for (const vrk::Matrix& m : recorder.frames) {
      EXPECT_FLOAT_EQ(m.m[0][0], 1.0f);
      EXPECT_FLOAT_EQ(m.m[2][2], 1.0f);
      EXPECT_FLOAT_EQ(m.m[3][0], 5.0f);
      EXPECT_FLOAT_EQ(m.m[3][2], 5.0f);
    }
    EXPECT_EQ(recorder.first, 107u);
    // Sideways: +z goes onto the direction of the hit.
    vrk::Matrix m;
    game::ImpactFrame(m, vrk::Vector3(0, 0, 0), vrk::Vector3(0, 10, 0));
    EXPECT_NEAR(m.m[2][0], 0.0f, 1e-6f);
    EXPECT_NEAR(m.m[2][1], 1.0f, 1e-6f);
    EXPECT_NEAR(m.m[2][2], 0.0f, 1e-6f);
    game::SetImpactEffectPlayer(nullptr);
  });
}

// A receiver that keeps what the damage message carried.
struct Seen {
  int calls = 0;
  int32_t type = 0;
  float amount = 0;
  vrk::Creature* attacker = nullptr;
  int32_t sourceId = 0;
  int32_t result = 0;  // written back
} g_seen;

class Receiver : public vrk::Behavior {
 public:
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != game::DamageInfo::kId) return false;
    auto* info = m.Payload<game::DamageInfo>();
    ++g_seen.calls;
    g_seen.type = info->type;
    g_seen.amount = info->amount;
    g_seen.attacker = game::HandleCreature(info->attacker);
    g_seen.sourceId = info->sourceId;
    info->result = g_seen.result;
    info->reply = 30;
    return true;
  }
};
vrk::Behavior* MakeReceiver(vrk::Creature*) { return new Receiver; }

int g_callbacks = 0;
vrk::Creature* g_callbackReceiver = nullptr;
void OnDone(game::GameCallback*&, vrk::Creature* receiver) {
  ++g_callbacks;
  g_callbackReceiver = receiver;
}

TEST_F(DamageModel, SendDamageDeliversTheRecordAndRunsTheSourceForTakenHits) {
  console::test::RunOnEe([] {
    vrk::Creature* target = Spawn(0, 0, 0, &MakeReceiver);
    vrk::Creature* attacker = Spawn(1, 0, 0);
    struct Case {
      int32_t result;
      int callbacks;
      bool withReceiver;
    };
    for (const Case& c : {Case{0, 0, false}, Case{1, 0, false}, Case{2, 1, false}, Case{4, 1, true}}) {
      SCOPED_TRACE(c.result);
      g_seen = Seen();
      g_seen.result = c.result;
      g_callbacks = 0;
      g_callbackReceiver = nullptr;
      auto* source = new game::GameCallback(&OnDone, 55, 0);
      source->AddRef();  // the test's own reference
      game::DamageRequest r;
      r.target = target;
      r.type = game::kDamageFrag;
      r.amount = 12.5f;
      r.attacker = attacker;
      r.source = source;
      const game::DamageOutcome out = game::SendDamage(r);
      EXPECT_TRUE(out.handled);
      EXPECT_EQ(out.reply, 30u);
      EXPECT_EQ(out.result, c.result);
      EXPECT_EQ(g_seen.attacker, attacker);
      EXPECT_EQ(g_seen.sourceId, 55);
      EXPECT_FLOAT_EQ(g_seen.amount, 12.5f);
      EXPECT_EQ(g_callbacks, c.callbacks);
      EXPECT_EQ(g_callbackReceiver, c.withReceiver ? target : nullptr);
      EXPECT_EQ(source->GetReferenceCount(), 1) << "the request's reference is released";
      source->Release();
    }
    // No target: nothing is sent.
    game::DamageRequest none;
    g_seen = Seen();
    EXPECT_FALSE(game::SendDamage(none).handled);
    EXPECT_EQ(g_seen.calls, 0);
  });
}

TEST_F(DamageModel, ArmourMultipliersByClassThroughThePermutationAndRefusedRecords) {
  console::test::RunOnEe([this] {
    // Entry at position p has multipliers p + 0.01 x (word + 1), so each
    // answer names the entry and the word it came from.
    std::vector<tools::ArmorEntry> entries(24);
    for (int p = 0; p < 24; ++p) {
      for (int w = 0; w < 9; ++w) entries[p][w] = static_cast<float>(p) + 0.01f * static_cast<float>(w + 1);
    }
    loader_.held.emplace_back(gametest::ReadNamed(ArmorDatabase::kTuneName, tools::ArmorDatabaseRecord(entries)));
    ArmorDatabase* db = ArmorDatabase::Create();
    ASSERT_TRUE(db->HasData());
    struct Case {
      int32_t armourClass, type;
      float factor;
    };
    const Case cases[] = {
        {3, 1, 0.01f},   // class 3 reads the first entry
        {0, 1, 6.01f},   // class 0 reads position 6
        {0, 9, 6.06f},   // GasHazard reads word 5
        {0, 6, 6.07f},   // Laser reads word 6
        {0, 8, 6.08f},  {0, 10, 6.09f}, {1, 2, 10.02f}, {13, 4, 14.04f}, {14, 5, 13.05f}, {15, 1, 15.01f},
        {23, 3, 23.03f},
        {0, 7, 1.0f},  // ElectroMagnetic has no word
        {24, 1, 1.0f}, {-1, 1, 1.0f}, {0, 0, 1.0f}, {0, 11, 1.0f},
    };
    for (const Case& c : cases) {
      EXPECT_FLOAT_EQ(ArmorDatabase::GetDamageMultiplier(db, c.armourClass, c.type), c.factor)
          << c.armourClass << " " << c.type;
    }
    EXPECT_EQ(db->GetEntry(24), nullptr);
    ArmorDatabase::Destroy();
    EXPECT_FLOAT_EQ(ArmorDatabase::GetDamageMultiplier(nullptr, 0, 1), 1.0f);
    // A record too short for the 24 entries is refused with a report: no
    // entry is read past its end, every multiplier is 1.0.
    tools::TuneRecord shortRecord = tools::ArmorDatabaseRecord(entries);
    shortRecord.data.resize(ArmorDatabase::kBlockBytes - 4);
    vrk::RefPtr<vrk::TuneData> cut = gametest::LoadRecord(shortRecord);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ArmorDatabase::CheckedBlock(cut.Get()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("armour database"), std::string::npos);
    EXPECT_EQ(ArmorDatabase::CheckedBlock(nullptr), nullptr) << "no record: no report, no data";
  });
}

TEST(ObjectKinds, MatchIsOneSidedAndTheIgnoredRangeIs16To19) {
  struct Case {
    int32_t own, other;
    bool match;
  };
  const Case cases[] = {{3, 17, true},  {17, 3, false}, {5, 5, true},   {4, 3, true},   {4, 14, true},
                        {3, 4, true},   {14, 4, true},  {14, 13, false}, {0, 18, true}, {15, 13, true},
                        {7, 1, true},   {13, 0, false}, {18, 0, false}, {1, 3, false},  {2, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(game::ObjectKindsMatch(c.own, c.other), c.match) << c.own << " " << c.other;
  for (int32_t k = 10; k < 25; ++k) EXPECT_EQ(game::IsObjectKindInRange16To19(k), k >= 16 && k <= 19) << k;
  EXPECT_STREQ(game::DamageTypeName(0), "Unknown");
  EXPECT_STREQ(game::DamageTypeName(7), "ElectroMagnetic");
}

vrk::Behavior* MakeAnswering(vrk::Creature*) { return new Receiver; }

TEST_F(DamageModel, BroadcastGroupsReachLiveMembersButTheSender) {
  console::test::RunOnEe([] {
    vrk::Creature* a = Spawn(0, 0, 0, &MakeAnswering);
    vrk::Creature* b = Spawn(0, 0, 0, &MakeAnswering);
    vrk::Creature* gone = Spawn(0, 0, 0, &MakeAnswering);
    for (vrk::Creature* c : {a, b, gone}) EXPECT_TRUE(game::BroadcastGroups::Join(4, c));
    EXPECT_TRUE(game::BroadcastGroups::Join(4, a));  // once only
    EXPECT_FALSE(game::BroadcastGroups::Join(24, a));
    delete gone;
    g_seen = Seen();
    game::DamageInfo info;
    EXPECT_EQ(game::BroadcastGroups::SendToGroup4(vrk::CreatureMessage(game::DamageInfo::kId, 0, &info), a), 1);
    EXPECT_EQ(g_seen.calls, 1);
    EXPECT_EQ(game::BroadcastGroups::GetMemberCount(4), 2);
    game::BroadcastGroups::LeaveAll(b);
    EXPECT_FALSE(game::BroadcastGroups::IsMember(4, b));
  });
}

}  // namespace
