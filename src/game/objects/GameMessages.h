// The game's own creature messages (class 7 game messages, class 10
// multiplayer messages): the payload record of each, its id and dispatch
// mode. A record holds the payload fields in order, each with its natural
// alignment (vectors and matrices on 16 bytes); the id and mode travel in
// the CreatureMessage. Query records preset their answer fields to what an
// unhandled query leaves. Messages without a payload have an id only.
// Damage, push, stun, game events and destroyed notifications are in
// game/objects/DamageMessages.h.
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Matrix.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/DamageMessages.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureMessage.h"

namespace game {

using CreaturePtr = console::Ptr32<vrk::Creature>;

#define VX_GAME_MESSAGE(name, id, mode)          \
  struct name {                                  \
    static constexpr uint32_t kId = id;          \
    static constexpr int32_t kMode = mode;

// Sends a record as its message; true when handled (a null creature
// handles nothing).
template <class Record>
bool SendGameMessage(vrk::Creature* to, Record& record) {
  if (to == nullptr) return false;
  return to->SendMessage(vrk::CreatureMessage(Record::kId, Record::kMode, &record));
}

// ---- supplies and pickups ----
VX_GAME_MESSAGE(GiveAmmunition, 0x70001, 0)
  int32_t ammunitionType = 0;
  int32_t amount = 0;
  uint8_t announce = 0;
  uint8_t markSeen = 0;
  uint8_t taken = 0;  // answer
};
VX_GAME_MESSAGE(AddBioEnergy, 0x70002, 0)
  float amount = 0.0f;
  uint8_t raised = 0;  // answer
};
VX_GAME_MESSAGE(GiveBiomod, 0x70003, 0)
  int32_t biomodType = 0;
  uint8_t given = 0;  // answer
};
VX_GAME_MESSAGE(Heal, 0x70004, 0)
  uint8_t healed = 0;  // answer, first
  float amount = 0.0f;
};
VX_GAME_MESSAGE(PickupByKind, 0x70005, 0)
  int32_t kind = 0;  // 2 health, 3 bio-energy, 4 max-health upgrade, 5 bio-energy capacity upgrade
  float amount = 0.0f;
  uint8_t announce = 0;
  uint8_t markSeen = 0;
  uint8_t taken = 0;  // answer
};
// 0x70008 fills the first key-item record, 0x70007 the second, 0x70006 the
// third.
VX_GAME_MESSAGE(GiveKeyItem, 0x70008, 0)
  static constexpr uint32_t kFirstId = 0x70008;
  static constexpr uint32_t kSecondId = 0x70007;
  static constexpr uint32_t kThirdId = 0x70006;
  vrk::Symbol item;
};
VX_GAME_MESSAGE(GiveWeapon, 0x70009, 0)
  int32_t weaponId = 0;
  uint8_t announce = 0;
  uint8_t markSeen = 0;
  uint8_t taken = 0;  // answer
};
VX_GAME_MESSAGE(WordQuery, 0x7000A, 0)
  uint32_t argument = 0;
  uint32_t answer = 0;
};
VX_GAME_MESSAGE(PickupAnnouncementCue, 0x70097, 1)
  int32_t cue = 0;
};

// ---- hazards and the player's condition ----
VX_GAME_MESSAGE(QuietDeath, 0x70022, 0)
  uint8_t takeOutOfPlay = 0;
  uint8_t secondFlag = 0;
};
// A network reference: a word not set here, then the network id.
struct NetworkReference {
  uint32_t word = 0;
  uint32_t id = 0;
};
VX_GAME_MESSAGE(ForcedDeath, 0x7008F, 0)
  NetworkReference killer;
  NetworkReference second;
};
VX_GAME_MESSAGE(DisplacementPush, 0x7001A, 0)
  vrk::Vector4 displacement;
};
VX_GAME_MESSAGE(Flash, 0x70093, 0)
  vrk::Vector4 blastPosition;
  uint8_t facing = 0;
  int32_t sourceId = 0;
};
VX_GAME_MESSAGE(Wind, 0x70020, 0)
  vrk::Vector4 direction;
  float strength = 0.0f;
};
VX_GAME_MESSAGE(SetActive, 0x70021, 0)
  uint8_t active = 0;
};

// ---- identity and classification queries ----
VX_GAME_MESSAGE(IdentifyQuery, 0x70018, 0)
  int32_t identity = 32;    // answer
  vrk::WeakRef creature;  // answer; released by the asker
};
VX_GAME_MESSAGE(ItemKindQuery, 0x70019, 0)
  int32_t kind = 20;  // answer
};
VX_GAME_MESSAGE(AllegianceQuery, 0x7002F, 0)
  int32_t allegiance = 3;  // answer: 1 friendly to the local player, 0 hostile
};
VX_GAME_MESSAGE(ImpactClassQuery, 0x70039, 0)
  int32_t impactClass = 6;  // answer
};
VX_GAME_MESSAGE(BlastRadiusQuery, 0x70031, 0)
  float blastRadius = 0.0f;  // answer
  float outerRadius = 0.0f;  // answer
};
VX_GAME_MESSAGE(OwnerQuery, 0x7003A, 0)
  CreaturePtr owner;  // answer
};
VX_GAME_MESSAGE(MuzzleNodeQuery, 0x7003B, 0)
  int32_t node = -1;  // answer
};
VX_GAME_MESSAGE(DetectabilityQuery, 0x70043, 0)
  int32_t detectable = 0;  // answer
};
VX_GAME_MESSAGE(GunStateQuery, 0x70044, 0)
  int32_t state = 0;  // answer
};
VX_GAME_MESSAGE(WeaponRecordQuery, 0x70048, 0)
  console::Ptr32<const void> weaponRecord;  // answer
};
VX_GAME_MESSAGE(SwarmQuery, 0x70050, 0)
  uint8_t swarmMember = 0;  // answer
};
VX_GAME_MESSAGE(HealthQuery, 0x70034, 0)
  float maximum = 0.0f;  // answer
  float health = 0.0f;   // answer
};
VX_GAME_MESSAGE(BioEnergyQuery, 0x70035, 0)
  float maximum = 0.0f;  // answer
  float energy = 0.0f;   // answer
};
VX_GAME_MESSAGE(LastBiomodQuery, 0x7002B, 0)
  float secondsSince = 0.0f;  // answer
  int32_t biomodType = 0;     // answer
};
VX_GAME_MESSAGE(CloakQuery, 0x7005B, 0)
  int32_t invisible = 0;  // answer
};
VX_GAME_MESSAGE(MayInteractQuery, 0x70024, 0)
  uint8_t mayInteract = 0;  // answer
};
VX_GAME_MESSAGE(MaySleepQuery, 0x70061, 0)
  uint8_t maySleep = 1;  // answer
};

// ---- use, interaction and hacking ----
VX_GAME_MESSAGE(UseKindQuery, 0x70054, 0)
  int32_t useKind = 0;  // answer: 1 own charge, 2 ice pick, 3 climb from the bottom, 4 from the top
};
VX_GAME_MESSAGE(UseInformationQuery, 0x70037, 0)
  CreaturePtr user;
  int32_t targetPart = 0;
  console::Ptr32<void> firstKeyItem;
  console::Ptr32<void> secondKeyItem;
  console::Ptr32<void> prompt;  // the asker's UsePrompt, every limit -1
};
inline constexpr uint32_t kUsableQueryId = 0x70053;  // no payload
VX_GAME_MESSAGE(UseRequest, 0x70067, 0)
  CreaturePtr user;       // null in the query form
  uint8_t query = 0;      // 1 only asks whether the object is usable
  uint8_t playUseSound = 0;  // answer
};
VX_GAME_MESSAGE(KeyItemUse, 0x70068, 0)
  CreaturePtr user;
  console::Ptr32<void> firstKeyItem;
  console::Ptr32<void> secondKeyItem;
  uint32_t word = 0;
};
VX_GAME_MESSAGE(Group16Use, 0x70066, 0)
  CreaturePtr user;
};
VX_GAME_MESSAGE(SeatQuery, 0x70041, 0)
  int32_t targetPart = 0;
  int8_t seat = -1;  // answer
};
VX_GAME_MESSAGE(SeatRequest, 0xA000A, 0)
  int8_t seat = 0;
};
VX_GAME_MESSAGE(CrosshairNotice, 0x7008B, 0)
  CreaturePtr player;
  float seconds = 0.0f;
};
VX_GAME_MESSAGE(HackQuery, 0xA0012, 0)
  float hackTime = 0.0f;  // answer
};
inline constexpr uint32_t kHackCompleteId = 0xA0011;  // no payload

// ---- thrown items, charges, mines and stuck objects ----
VX_GAME_MESSAGE(OwnerNotice, 0x7007F, 0)
  console::Ptr32<vrk::Vector4> first;
  console::Ptr32<vrk::Vector4> second;
  CreaturePtr owner;
};
VX_GAME_MESSAGE(Trigger, 0x7001C, 0)
  int32_t value = 0;
};
VX_GAME_MESSAGE(GoneOffNotice, 0x70045, 0)
  vrk::Vector4 offset;
  CreaturePtr owner;
  CreaturePtr item;
};
VX_GAME_MESSAGE(SpawnedByNotice, 0x7007E, 0)
  CreaturePtr owner;
};
inline constexpr uint32_t kDirectBlastFlagId = 0x7005C;  // no payload
VX_GAME_MESSAGE(IncomingGrenadeWarning, 0x70046, 0)
  uint32_t word = 0;
  uint8_t warned = 0;  // answer
};
VX_GAME_MESSAGE(GrenadeThreatQuery, 0x70033, 0)
  // The creatures near the grenade: creature pointers ending with a null
  // (at most 64).
  console::Ptr32<void> candidates;
  vrk::Vector4 reference;
  vrk::Vector4 direction;
  vrk::WeakRef owner;
  int32_t reaction = 0;  // answer: 1, 2 or 3
};
VX_GAME_MESSAGE(GrenadeWarningNotice, 0x7006E, 0)
  CreaturePtr grenade;
  float radiusSquared = 0.0f;
  vrk::Vector4 direction;
  CreaturePtr owner;
  vrk::Vector4 velocity;
  int32_t reaction = 0;
};
VX_GAME_MESSAGE(AllowPush, 0x70023, 0)
  uint8_t allowed = 0;
};
VX_GAME_MESSAGE(KickedNotice, 0x70069, 0)
  CreaturePtr kickerOwner;
};
inline constexpr uint32_t kKickReleaseNoticeId = 0x70010;  // no payload
inline constexpr uint32_t kSelfDestructId = 0x7000D;       // no payload
VX_GAME_MESSAGE(DeviceAttached, 0x70086, 0)
  CreaturePtr device;
};
VX_GAME_MESSAGE(ShowOrHide, 0x70087, 0)
  uint8_t shown = 0;
};
VX_GAME_MESSAGE(AttachPositionQuery, 0x7003E, 0)
  vrk::Vector4 position;  // answer
  CreaturePtr designated;  // answer, preset null
};
VX_GAME_MESSAGE(AttachmentQuery, 0x70099, 0)
  console::Ptr32<void> attachment;  // the asker's attachment record, answered into
  uint8_t attached = 0;            // answer
};
VX_GAME_MESSAGE(AttachedNotice, 0x70082, 0)
  vrk::WeakRef attacher;
  float seconds = 0.0f;
};
inline constexpr uint32_t kBombGoneNoticeId = 0x70083;  // no payload
VX_GAME_MESSAGE(IcePickHandshake, 0x7007D, 0)
  CreaturePtr barb;
  CreaturePtr host;
  uint8_t accepted = 0;  // answer
};
inline constexpr uint32_t kPopOutId = 0x7001B;        // no payload
inline constexpr uint32_t kTriggerRequestId = 0xA000E;  // no payload

// ---- movers, models and object state ----
inline constexpr uint32_t kStartMovingId = 0x70062;  // no payload
VX_GAME_MESSAGE(CarriedPose, 0x70063, 0)
  vrk::Matrix pose;
  vrk::Vector4 displacement;
  uint32_t words[2] = {0, 0};
  float yawChange = 0.0f;
  uint32_t word = 0;
  float step = 0.0f;
};
VX_GAME_MESSAGE(RestNotice, 0x70074, 0)
  int32_t atRest = 0;
};
VX_GAME_MESSAGE(AttachedModels, 0x70065, 0)
  console::Ptr32<const void> models;  // {model name, word} entries; null removes
};
VX_GAME_MESSAGE(Tint, 0x7007B, 0)
  float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
VX_GAME_MESSAGE(SetGunState, 0x70081, 0)
  int32_t state = 0;
  uint8_t silent = 0;
};
// Mode 1 when puppet weapons send it, 0 otherwise.
VX_GAME_MESSAGE(Hold, 0x7005E, 0)
  uint8_t held = 0;
  CreaturePtr holder;
};
VX_GAME_MESSAGE(Clan, 0xA0016, 0)
  int32_t clan = 0;
};
VX_GAME_MESSAGE(Switch, 0x70075, 0)
  uint8_t on = 0;
};
VX_GAME_MESSAGE(ShowLocation, 0x70060, 0)
  int32_t shown = 0;
};
VX_GAME_MESSAGE(ViewDisplayFlag, 0x7004A, 0)
  uint8_t outOfWorld = 0;
};
VX_GAME_MESSAGE(FootstepEvent, 0x70027, 0)
  int32_t surfaceKey = 0;
  uint32_t word = 0;
  uint8_t play = 0;
};
inline constexpr uint32_t kAcknowledgedPlayerNoticeId = 0x70064;  // nothing read
inline constexpr uint32_t kRefusedPlayerNoticeId = 0x7006B;       // nothing read
VX_GAME_MESSAGE(ProximityNotice, 0x7006C, 0)
  uint32_t word = 0;
};

// ---- vehicles ----
VX_GAME_MESSAGE(EnterVehicle, 0xA000B, 0)
  CreaturePtr vehicle;
  NetworkReference network;
  int8_t seat = 0;
  uint32_t further[4] = {0, 0, 0, 0};
};
VX_GAME_MESSAGE(SeatExchange, 0x7008E, 0)
  CreaturePtr creature;
  int8_t seat = 0;
  console::Ptr32<void> playerData;
  uint8_t keepPosition = 0;
  uint8_t seatExposed = 0;      // answer
  uint8_t secondSeatFlag = 0;   // answer
  CreaturePtr seatCreature;     // answer
  uint8_t exitPointValid = 0;
  vrk::Vector4 exitPoint;
  uint8_t exitFlag = 0;
};
inline constexpr uint32_t kOccupantLeavesId = 0x70090;  // no payload

// ---- events and notices ----
VX_GAME_MESSAGE(BiomodSwitchedOn, 0x70096, 1)
  int32_t biomodType = 0;
  CreaturePtr player;
};
VX_GAME_MESSAGE(StateNotice, 0x7000C, 0)
  uint8_t state = 0;
};
VX_GAME_MESSAGE(CreatureNoticeA, 0x7000E, 0)
  vrk::WeakRef creature;
};
VX_GAME_MESSAGE(CreatureNoticeE, 0x7001E, 0)
  vrk::WeakRef creature;
};

// ---- multiplayer requests and announcements ----
VX_GAME_MESSAGE(NetworkOwnerQuery, 0xA0001, 0)
  int32_t owner = 0;  // answer
};
// A hit on an assault base that its master took: the damage.
VX_GAME_MESSAGE(AssaultBaseHit, 0xA0003, 0)
  float amount = 0.0f;
};
inline constexpr uint32_t kBombPickupRequestId = 0xA0004;        // no payload
VX_GAME_MESSAGE(FlagPickupRequest, 0xA0005, 0)
  int32_t flagIndex = 0;
};
inline constexpr uint32_t kHunterTokenPickupRequestId = 0xA0008;  // no payload
VX_GAME_MESSAGE(KillAnnouncement, 0xA0014, 0)
  NetworkReference killer;
  NetworkReference victim;
  uint8_t enemyKill = 0;
  uint8_t friendlyKill = 0;
  int32_t weaponId = 0;
};

// ---- control state ----
// What a controlled object (a door) answers about its state: status 3 is
// open; the two side values are what DoorSides sets again.
VX_GAME_MESSAGE(ControlStateQuery, 0x70098, 0)
  int32_t status = 0;  // answer
  int32_t first = 0;   // answer
  int32_t second = 0;  // answer
};
// Sets a door's two sides; reset: back to the given state at once.
VX_GAME_MESSAGE(DoorSides, 0x7001D, 0)
  int32_t first = 0;
  int32_t second = 0;
  uint8_t reset = 0;
};
// Engine message 0x30004, broadcast around a cinematic: 0 taken out of
// play, 1 out of the world, 2 back.
VX_GAME_MESSAGE(WorldPresence, 0x30004, 0)
  int32_t presence = 0;
  int32_t unused = 0;
};
// ---- end of control state ----
// ---- animation events sent to the animated creature ----
VX_GAME_MESSAGE(AnimSignal, 0x7008A, 0)
};
VX_GAME_MESSAGE(FireEvent, 0x70026, 0)
};
VX_GAME_MESSAGE(ReloadEvent, 0x70071, 0)
};
VX_GAME_MESSAGE(AnimToggle, 0x7004C, 0)
  uint8_t on = 0;
};
VX_GAME_MESSAGE(AnimStateQuery, 0x70047, 0)
  uint8_t holds = 0;  // answer
};

#undef VX_GAME_MESSAGE

}  // namespace game
