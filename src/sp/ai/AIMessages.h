// The AI's creature messages: every id the AI exchanges has one name here
// (class 7 the game's AI messages, class 9 the device and allegiance
// messages, class 3 the engine's, class 0 the plain notices), and the
// payload records of the messages only the AI speaks. Records the rest of
// the game shares (damage, side and kind queries, weapon queries) are in
// game/objects/GameMessages.h and DamageMessages.h; the names below use
// their ids. A query's reply fields start with the default an unanswered
// query leaves (side 20, watch kind 32, -1 for nodes and pickups).
#pragma once
#include <cstdint>

#include "console/core/Address.h"
#include "foundation/Symbol.h"
#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "game/objects/GameMessages.h"

namespace sp {

// The index: one entry per id, in id order.
struct AIMessageEntry {
  uint32_t id;
  const char* name;
};

namespace aimsg {
inline constexpr uint32_t kRemoveStandingVolume = 0x2;
inline constexpr uint32_t kKilled = 0x4;
inline constexpr uint32_t kEntityQuery = 0x30003;
inline constexpr uint32_t kTransformSet = 0x30005;
inline constexpr uint32_t kRigidBodyNotice = 0x30006;
inline constexpr uint32_t kDebugStateName = 0x3000A;
inline constexpr uint32_t kEndOfTick = 0x3000C;
inline constexpr uint32_t kMassQuery = 0x3000F;
inline constexpr uint32_t kPointListQuery = 0x30011;
inline constexpr uint32_t kOutOfWorld = 0x30012;
inline constexpr uint32_t kPush = 0x30013;
inline constexpr uint32_t kProcess = 0x3001B;
inline constexpr uint32_t kSuppliedAnimation = 0x3001C;
inline constexpr uint32_t kMotionLaunch = 0x3001E;
inline constexpr uint32_t kTimedTrack = 0x30021;
inline constexpr uint32_t kLipSync = 0x30024;
inline constexpr uint32_t kAnimationNames = 0x3002F;
inline constexpr uint32_t kRebuildTracker = 0x3007B;
inline constexpr uint32_t kReturnToHunt = 0x70000;
inline constexpr uint32_t kAddPoolB = 0x70002;
inline constexpr uint32_t kAddPoolA = 0x70004;
inline constexpr uint32_t kDoorWarning = 0x7000B;
inline constexpr uint32_t kWakeUp = 0x7000C;
inline constexpr uint32_t kAllegianceChanged = 0x7000E;
inline constexpr uint32_t kAlertStateChanged = 0x7000F;
inline constexpr uint32_t kAttackedBy = 0x70011;
inline constexpr uint32_t kConversationOver = 0x70012;
inline constexpr uint32_t kConversationPartner = 0x70013;
inline constexpr uint32_t kTalkingSequence = 0x70015;
inline constexpr uint32_t kConversationAnimation = 0x70017;
inline constexpr uint32_t kWatchKindQuery = 0x70018;
inline constexpr uint32_t kSideQuery = 0x70019;
inline constexpr uint32_t kShotOrCover = 0x7001F;
inline constexpr uint32_t kGrenadeHeld = 0x70023;
inline constexpr uint32_t kDominationEnded = 0x70025;
inline constexpr uint32_t kFireEvent = 0x70026;
inline constexpr uint32_t kFootstepEvent = 0x70027;
inline constexpr uint32_t kAlarmRefusal = 0x70029;
inline constexpr uint32_t kTargetStateQuery = 0x7002B;
inline constexpr uint32_t kClassDimensionQuery = 0x7002C;
inline constexpr uint32_t kVehicleClassQuery = 0x7002D;
inline constexpr uint32_t kWaypointPieces = 0x70030;
inline constexpr uint32_t kBlastRadiusQuery = 0x70031;
inline constexpr uint32_t kGrenadeAlert = 0x70033;
inline constexpr uint32_t kPoolAQuery = 0x70034;
inline constexpr uint32_t kPoolBQuery = 0x70035;
inline constexpr uint32_t kHit = 0x70036;
inline constexpr uint32_t kUsePromptQuery = 0x70037;
inline constexpr uint32_t kMuzzleNodeQuery = 0x7003B;
inline constexpr uint32_t kTraversalQuery = 0x7003C;
inline constexpr uint32_t kDominatorQuery = 0x7003E;
// The game's push (game::PushMessage): a creature bumped into this one.
inline constexpr uint32_t kBump = 0x7003F;
inline constexpr uint32_t kStun = 0x70040;
inline constexpr uint32_t kWeaponClassQuery = 0x70043;
inline constexpr uint32_t kGrenadeOutcome = 0x70045;
inline constexpr uint32_t kLobQuery = 0x70047;
inline constexpr uint32_t kWeaponDataQuery = 0x70048;
inline constexpr uint32_t kGuardZoneQuery = 0x70049;
inline constexpr uint32_t kAcknowledged = 0x7004C;
inline constexpr uint32_t kEventNotice = 0x7004F;
inline constexpr uint32_t kSwarmBarkQuery = 0x70050;
inline constexpr uint32_t kTuneFlagQuery = 0x70051;
inline constexpr uint32_t kClassFlagQuery = 0x70052;
inline constexpr uint32_t kClassFlagAliveQuery = 0x70055;
inline constexpr uint32_t kBotBarkQuery = 0x70056;
inline constexpr uint32_t kSecondClassFlagQuery = 0x70057;
inline constexpr uint32_t kPointInGuardZones = 0x70059;
inline constexpr uint32_t kPointUserQuery = 0x7005A;
inline constexpr uint32_t kSightTestQuery = 0x7005B;
inline constexpr uint32_t kGrenadeCovered = 0x7005C;
inline constexpr uint32_t kWeaponAttached = 0x7005E;
inline constexpr uint32_t kAbort = 0x7005F;
inline constexpr uint32_t kBusyNotice = 0x70067;
inline constexpr uint32_t kAboutToSave = 0x7006D;
inline constexpr uint32_t kGrenadeQueueAgain = 0x7006E;
inline constexpr uint32_t kVehicleComing = 0x7006F;
inline constexpr uint32_t kReloadEvent = 0x70071;
inline constexpr uint32_t kGaitChange = 0x70072;
inline constexpr uint32_t kScriptReleases = 0x70073;
inline constexpr uint32_t kWakeQuery = 0x70076;
inline constexpr uint32_t kPickupQuery = 0x70077;
inline constexpr uint32_t kGoToWaypoint = 0x70078;
inline constexpr uint32_t kSetPoolB = 0x7007A;
inline constexpr uint32_t kSetPoolA = 0x7007C;
inline constexpr uint32_t kFollowTarget = 0x7007E;
inline constexpr uint32_t kLobTargetNotice = 0x7007F;
inline constexpr uint32_t kHolsterOrder = 0x70081;
inline constexpr uint32_t kSpreadBombHolds = 0x70082;
inline constexpr uint32_t kSpreadBombLets = 0x70083;
inline constexpr uint32_t kDominated = 0x70084;
inline constexpr uint32_t kGrenadeTurn = 0x70085;
inline constexpr uint32_t kListenForDomination = 0x70086;
inline constexpr uint32_t kDominationNotification = 0x70087;
inline constexpr uint32_t kDeathReport = 0x70088;
inline constexpr uint32_t kScriptTakesOver = 0x70089;
inline constexpr uint32_t kWeaponChanged = 0x7008A;
inline constexpr uint32_t kEmplacementNotice = 0x7008D;
inline constexpr uint32_t kWeaponRequest = 0x70091;
inline constexpr uint32_t kReviveSignal = 0x70092;
inline constexpr uint32_t kDeathAnnouncement = 0x70095;
inline constexpr uint32_t kForceWeaponChoice = 0x70096;
inline constexpr uint32_t kChangeAllegiance = 0x90014;
}  // namespace aimsg

// The whole index (102 entries, ascending ids).
const AIMessageEntry* AIMessageIndex();
int32_t AIMessageCount();
// The name of an id, or null for an id the AI does not exchange.
const char* AIMessageName(uint32_t id);

// ---- payloads the AI alone speaks ----

// 0x7002C: four words of the class data (0x238, 0x234, 0x240, 0x23c).
struct ClassDimensionQuery {
  static constexpr uint32_t kId = aimsg::kClassDimensionQuery;
  static constexpr int32_t kMode = 0;
  int32_t values[4] = {0, 0, 0, 0};  // answer
};
// 0x70049, 0x70051, 0x70052, 0x70055, 0x70057: a yes-or-no answer.
template <uint32_t Id>
struct FlagQuery {
  static constexpr uint32_t kId = Id;
  static constexpr int32_t kMode = 0;
  uint8_t answer = 0;
};
using GuardZoneQuery = FlagQuery<aimsg::kGuardZoneQuery>;
using TuneFlagQuery = FlagQuery<aimsg::kTuneFlagQuery>;
using ClassFlagQuery = FlagQuery<aimsg::kClassFlagQuery>;
using ClassFlagAliveQuery = FlagQuery<aimsg::kClassFlagAliveQuery>;
using SecondClassFlagQuery = FlagQuery<aimsg::kSecondClassFlagQuery>;
// 0x70059: whether a point lies in the creature's guard zones.
struct PointInGuardZonesQuery {
  static constexpr uint32_t kId = aimsg::kPointInGuardZones;
  static constexpr int32_t kMode = 0;
  vrk::Vector4 point;
  uint8_t inside = 0;  // answer
};
// 0x7007A and 0x7007C: a pool's maximum and current value.
template <uint32_t Id>
struct SetPool {
  static constexpr uint32_t kId = Id;
  static constexpr int32_t kMode = 0;
  float maximum = 0.0f;
  float current = 0.0f;
};
using SetPoolA = SetPool<aimsg::kSetPoolA>;
using SetPoolB = SetPool<aimsg::kSetPoolB>;
// 0x70084: the payload creature dominates this one. (0x70086, listen for
// domination, is game::DeviceAttached; 0x70087, the domination
// notification, game::ShowOrHide with 0 dominated and 1 ended; 0x7003E,
// the dominator query, game::AttachPositionQuery.)
struct Dominated {
  static constexpr uint32_t kId = aimsg::kDominated;
  static constexpr int32_t kMode = 0;
  game::CreaturePtr creature;
};
// 0x90014: 0 hostile, 1 friendly.
struct ChangeAllegiance {
  static constexpr uint32_t kId = aimsg::kChangeAllegiance;
  static constexpr int32_t kMode = 0;
  int32_t value = 0;
};
// 0x70091: kind 1 draws, kind 2 sheathes the weapon of the slot kind.
struct WeaponRequest {
  static constexpr uint32_t kId = aimsg::kWeaponRequest;
  static constexpr int32_t kMode = 0;
  int32_t kind = 0;
  int32_t slot = 0;
};
// 0x3001C, the supplied animation request, is the engine's
// FindAnimationPayload (world/creatures/CreatureScriptNatives.h).

// 0x70000: back to the hunt's orders (set: the fight takes its return
// order at once).
struct ReturnToHunt {
  static constexpr uint32_t kId = aimsg::kReturnToHunt;
  static constexpr int32_t kMode = 1;
  uint8_t flag = 0;
};
// 0x7001F: a fighter whose shot this creature blocks asks it to get out of
// the line; the answer: it will take cover from its node.
struct ShotOrCover {
  static constexpr uint32_t kId = aimsg::kShotOrCover;
  static constexpr int32_t kMode = 0;
  uint8_t takesCover = 0;  // answer
};

// 0x70011: the creature was attacked (sent to itself when a reaction ends).
struct AttackedBy {
  static constexpr uint32_t kId = aimsg::kAttackedBy;
  static constexpr int32_t kMode = 1;
  vrk::WeakRef attacker;
  uint8_t sense = 1;
  uint8_t upperBody = 0;
};
// 0x70056: whether the attacker asks for a bot bark (0x70050, the swarm
// bark, is game::SwarmQuery).
struct BotBarkQuery {
  static constexpr uint32_t kId = aimsg::kBotBarkQuery;
  static constexpr int32_t kMode = 0;
  uint8_t answer = 0;
};

// 0x70072: a new gait for the walk under way.
struct GaitChange {
  static constexpr uint32_t kId = aimsg::kGaitChange;
  static constexpr int32_t kMode = 1;
  vrk::Symbol gait;
};

}  // namespace sp
