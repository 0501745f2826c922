// The game message catalogue: every payload's id, dispatch mode and layout
// (fields one after another at their natural alignment), query presets
// kept when nobody answers, and mode-0 delivery deepest behaviour first.
#include <gtest/gtest.h>

#include <cstddef>

#include "GameFixture.h"
#include "game/objects/GameMessages.h"

namespace {

using namespace game;

struct Row {
  const char* name;
  uint32_t id, expectedId;
  int32_t mode, expectedMode;
  size_t size, expectedSize;
};
// "struct": a message may share its name with a function of the game (GiveWeapon).
#define ROW(T, id, mode, size) Row{#T, T::kId, id, T::kMode, mode, sizeof(struct T), size}

TEST(GameMessages, EveryPayloadHasItsIdModeAndLayout) {
  const Row rows[] = {
      ROW(GiveAmmunition, 0x70001, 0, 12), ROW(AddBioEnergy, 0x70002, 0, 8), ROW(GiveBiomod, 0x70003, 0, 8),
      ROW(Heal, 0x70004, 0, 8), ROW(PickupByKind, 0x70005, 0, 12), ROW(GiveKeyItem, 0x70008, 0, 2),
      ROW(GiveWeapon, 0x70009, 0, 8), ROW(WordQuery, 0x7000A, 0, 8), ROW(PickupAnnouncementCue, 0x70097, 1, 4),
      ROW(DamageInfo, 0x70036, 0, 80), ROW(PushMessage, 0x7003F, 0, 4), ROW(StunMessage, 0x70040, 0, 8),
      ROW(QuietDeath, 0x70022, 0, 2), ROW(ForcedDeath, 0x7008F, 0, 16), ROW(DisplacementPush, 0x7001A, 0, 16),
      ROW(Flash, 0x70093, 0, 32), ROW(Wind, 0x70020, 0, 32), ROW(SetActive, 0x70021, 0, 1),
      ROW(IdentifyQuery, 0x70018, 0, 8), ROW(ItemKindQuery, 0x70019, 0, 4), ROW(AllegianceQuery, 0x7002F, 0, 4),
      ROW(ImpactClassQuery, 0x70039, 0, 4), ROW(BlastRadiusQuery, 0x70031, 0, 8), ROW(OwnerQuery, 0x7003A, 0, 4),
      ROW(MuzzleNodeQuery, 0x7003B, 0, 4), ROW(DetectabilityQuery, 0x70043, 0, 4), ROW(GunStateQuery, 0x70044, 0, 4),
      ROW(WeaponRecordQuery, 0x70048, 0, 4), ROW(SwarmQuery, 0x70050, 0, 1), ROW(HealthQuery, 0x70034, 0, 8),
      ROW(BioEnergyQuery, 0x70035, 0, 8), ROW(LastBiomodQuery, 0x7002B, 0, 8), ROW(CloakQuery, 0x7005B, 0, 4),
      ROW(MayInteractQuery, 0x70024, 0, 1), ROW(MaySleepQuery, 0x70061, 0, 1), ROW(UseKindQuery, 0x70054, 0, 4),
      ROW(UseInformationQuery, 0x70037, 0, 20), ROW(UseRequest, 0x70067, 0, 8), ROW(KeyItemUse, 0x70068, 0, 16),
      ROW(Group16Use, 0x70066, 0, 4), ROW(SeatQuery, 0x70041, 0, 8), ROW(SeatRequest, 0xA000A, 0, 1),
      ROW(CrosshairNotice, 0x7008B, 0, 8), ROW(HackQuery, 0xA0012, 0, 4), ROW(OwnerNotice, 0x7007F, 0, 12),
      ROW(Trigger, 0x7001C, 0, 4), ROW(GoneOffNotice, 0x70045, 0, 32), ROW(SpawnedByNotice, 0x7007E, 0, 4),
      ROW(IncomingGrenadeWarning, 0x70046, 0, 8), ROW(GrenadeThreatQuery, 0x70033, 0, 64),
      ROW(GrenadeWarningNotice, 0x7006E, 0, 80), ROW(AllowPush, 0x70023, 0, 1), ROW(KickedNotice, 0x70069, 0, 4),
      ROW(DeviceAttached, 0x70086, 0, 4), ROW(ShowOrHide, 0x70087, 0, 1), ROW(AttachPositionQuery, 0x7003E, 0, 32),
      ROW(AttachmentQuery, 0x70099, 0, 8), ROW(AttachedNotice, 0x70082, 0, 8), ROW(IcePickHandshake, 0x7007D, 0, 12),
      ROW(CarriedPose, 0x70063, 0, 112), ROW(RestNotice, 0x70074, 0, 4), ROW(AttachedModels, 0x70065, 0, 4),
      ROW(Tint, 0x7007B, 0, 16), ROW(SetGunState, 0x70081, 0, 8), ROW(Hold, 0x7005E, 0, 8), ROW(Clan, 0xA0016, 0, 4),
      ROW(Switch, 0x70075, 0, 1), ROW(ShowLocation, 0x70060, 0, 4), ROW(ViewDisplayFlag, 0x7004A, 0, 1),
      ROW(FootstepEvent, 0x70027, 0, 12), ROW(ProximityNotice, 0x7006C, 0, 4), ROW(EnterVehicle, 0xA000B, 0, 32),
      ROW(SeatExchange, 0x7008E, 0, 64), ROW(GameEvent, 0x7004F, 0, 64), ROW(DestroyedNotification, 0x70095, 1, 8),
      ROW(BiomodSwitchedOn, 0x70096, 1, 8), ROW(StateNotice, 0x7000C, 0, 1), ROW(CreatureNoticeA, 0x7000E, 0, 4),
      ROW(CreatureNoticeE, 0x7001E, 0, 4), ROW(NetworkOwnerQuery, 0xA0001, 0, 4), ROW(FlagPickupRequest, 0xA0005, 0, 4),
      ROW(KillAnnouncement, 0xA0014, 0, 24),
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(r.id, r.expectedId);
    EXPECT_EQ(r.mode, r.expectedMode);
    EXPECT_EQ(r.size, r.expectedSize);
  }
  // Heal answers first; the key-item ids fill the records in reverse.
  EXPECT_EQ(offsetof(Heal, healed), 0u);
  EXPECT_EQ(offsetof(Heal, amount), 4u);
  EXPECT_EQ(GiveKeyItem::kThirdId, 0x70006u);
  EXPECT_EQ(offsetof(SeatExchange, seatCreature), 16u);
  EXPECT_EQ(offsetof(SeatExchange, exitPoint), 32u);
  EXPECT_EQ(offsetof(GrenadeThreatQuery, reaction), 52u);
}

class Messages : public gametest::GameTest {};

// Answers the allegiance query with its value and records who answered.
struct AnswerParams {
  int32_t allegiance;
};
std::vector<int32_t> g_order;
class Answering : public vrk::Behavior {
 public:
  void Initialise(const void* p) override { value_ = p ? static_cast<const AnswerParams*>(p)->allegiance : 0; }
  bool HandleMessage(const vrk::CreatureMessage& m) override {
    if (m.GetId() != AllegianceQuery::kId) return false;
    g_order.push_back(value_);
    m.Payload<AllegianceQuery>()->allegiance = value_;
    return value_ >= 0;
  }
  int32_t value_ = 0;
};
vrk::Behavior* MakeAnswering(vrk::Creature*) { return new Answering; }

TEST_F(Messages, QueriesNobodyAnswersKeepTheirPresetsAndModeZeroGoesDeepestFirst) {
  console::test::RunOnEe([] {
    vrk::CreatureSetup setup;
    setup.name = vrk::Symbol("plain");
    auto* plain = new vrk::Creature(setup);
    IdentifyQuery identify;
    ItemKindQuery kind;
    AllegianceQuery allegiance;
    ImpactClassQuery impact;
    MuzzleNodeQuery muzzle;
    SeatQuery seat;
    HackQuery hack;
    MaySleepQuery sleep;
    EXPECT_FALSE(SendGameMessage(plain, identify));
    EXPECT_FALSE(SendGameMessage(plain, kind));
    EXPECT_FALSE(SendGameMessage(plain, allegiance));
    EXPECT_FALSE(SendGameMessage(plain, impact));
    EXPECT_FALSE(SendGameMessage(plain, muzzle));
    EXPECT_FALSE(SendGameMessage(plain, seat));
    EXPECT_FALSE(SendGameMessage(plain, hack));
    EXPECT_FALSE(SendGameMessage(plain, sleep));
    EXPECT_FALSE(SendGameMessage(static_cast<vrk::Creature*>(nullptr), sleep));
    EXPECT_EQ(identify.identity, 32);
    EXPECT_EQ(kind.kind, 20);
    EXPECT_EQ(allegiance.allegiance, 3);
    EXPECT_EQ(impact.impactClass, 6);
    EXPECT_EQ(muzzle.node, -1);
    EXPECT_EQ(seat.seat, -1);
    EXPECT_EQ(hack.hackTime, 0.0f);
    EXPECT_EQ(sleep.maySleep, 1);
    // The state behind the main behaviour sees a mode-0 message first.
    const AnswerParams mainParams{1}, stateParams{0};
    setup.name = vrk::Symbol("layered");
    setup.mainBehavior = &MakeAnswering;
    setup.parameters = &mainParams;
    auto* layered = new vrk::Creature(setup);
    layered->GetMainBehavior()->SetState(&MakeAnswering, &stateParams);
    g_order.clear();
    AllegianceQuery q;
    EXPECT_TRUE(SendGameMessage(layered, q));
    EXPECT_EQ(q.allegiance, 0);
    EXPECT_EQ(g_order, std::vector<int32_t>{0});
    // A state that declines passes it on to the main behaviour.
    const AnswerParams declining{-5};
    layered->GetMainBehavior()->SetState(&MakeAnswering, &declining);
    g_order.clear();
    EXPECT_TRUE(SendGameMessage(layered, q));
    EXPECT_EQ(g_order, (std::vector<int32_t>{-5, 1}));
    EXPECT_EQ(q.allegiance, 1);
  });
}

}  // namespace
