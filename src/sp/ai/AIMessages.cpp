#include "sp/ai/AIMessages.h"

#include <algorithm>
#include <iterator>

namespace sp {

namespace {

using namespace aimsg;

constexpr AIMessageEntry kIndex[] = {
    {kRemoveStandingVolume, "remove the standing volume"},
    {kKilled, "killed"},
    {kEntityQuery, "entity query"},
    {kTransformSet, "transform set"},
    {kRigidBodyNotice, "rigid-body notice"},
    {kDebugStateName, "debug state name"},
    {kEndOfTick, "end of tick"},
    {kMassQuery, "mass query"},
    {kPointListQuery, "point list query"},
    {kOutOfWorld, "out of world / back in world"},
    {kPush, "push"},
    {kProcess, "process"},
    {kSuppliedAnimation, "supplied animation request"},
    {kMotionLaunch, "motion launch"},
    {kTimedTrack, "timed track attached"},
    {kLipSync, "lip-sync"},
    {kAnimationNames, "animation name collection"},
    {kRebuildTracker, "rebuild the target tracker and aim controller"},
    {kReturnToHunt, "return to the hunt"},
    {kAddPoolB, "add to condition pool B"},
    {kAddPoolA, "add to condition pool A"},
    {kDoorWarning, "door warning"},
    {kWakeUp, "wake up"},
    {kAllegianceChanged, "allegiance changed"},
    {kAlertStateChanged, "alert state changed"},
    {kAttackedBy, "attacked by"},
    {kConversationOver, "conversation over"},
    {kConversationPartner, "conversation partner"},
    {kTalkingSequence, "talking animation sequence"},
    {kConversationAnimation, "play one conversation animation"},
    {kWatchKindQuery, "watch-kind query"},
    {kSideQuery, "side query"},
    {kShotOrCover, "shot or cover request"},
    {kGrenadeHeld, "grenade held or released"},
    {kDominationEnded, "domination ended"},
    {kFireEvent, "fire event of an animation"},
    {kFootstepEvent, "footstep event of an animation"},
    {kAlarmRefusal, "alarm refusal query"},
    {kTargetStateQuery, "target state query"},
    {kClassDimensionQuery, "class dimension query"},
    {kVehicleClassQuery, "vehicle class name query"},
    {kWaypointPieces, "waypoint route pieces request"},
    {kBlastRadiusQuery, "blast radius query"},
    {kGrenadeAlert, "grenade alert"},
    {kPoolAQuery, "pool A query"},
    {kPoolBQuery, "pool B query"},
    {kHit, "hit"},
    {kUsePromptQuery, "use-prompt query"},
    {kMuzzleNodeQuery, "muzzle node query"},
    {kTraversalQuery, "traversal behaviour query"},
    {kDominatorQuery, "dominator query"},
    {kBump, "bump (the game's push)"},
    {kStun, "stun"},
    {kWeaponClassQuery, "weapon class query"},
    {kGrenadeOutcome, "grenade outcome notice"},
    {kLobQuery, "lob query"},
    {kWeaponDataQuery, "weapon data query"},
    {kGuardZoneQuery, "guard-zone query"},
    {kAcknowledged, "acknowledged notice"},
    {kEventNotice, "event notice"},
    {kSwarmBarkQuery, "swarm bark query"},
    {kTuneFlagQuery, "tune flag query"},
    {kClassFlagQuery, "class flag query"},
    {kClassFlagAliveQuery, "class flag and alive query"},
    {kBotBarkQuery, "bot bark query"},
    {kSecondClassFlagQuery, "second class flag query"},
    {kPointInGuardZones, "point in guard zones query"},
    {kPointUserQuery, "point user query"},
    {kSightTestQuery, "sight-test query"},
    {kGrenadeCovered, "grenade covered"},
    {kWeaponAttached, "weapon attached to its owner"},
    {kAbort, "abort"},
    {kBusyNotice, "busy notice"},
    {kAboutToSave, "the game is about to be saved"},
    {kGrenadeQueueAgain, "queue again for a grenade reaction"},
    {kVehicleComing, "a vehicle is coming"},
    {kReloadEvent, "reload event of an animation"},
    {kGaitChange, "gait change"},
    {kScriptReleases, "the script releases the creature"},
    {kWakeQuery, "wake query"},
    {kPickupQuery, "pickup query"},
    {kGoToWaypoint, "go to waypoint"},
    {kSetPoolB, "set pool B"},
    {kSetPoolA, "set pool A"},
    {kFollowTarget, "follow target"},
    {kLobTargetNotice, "lob target notice"},
    {kHolsterOrder, "holster order"},
    {kSpreadBombHolds, "a spread bomb takes hold of the creature"},
    {kSpreadBombLets, "the spread bomb lets go"},
    {kDominated, "dominated"},
    {kGrenadeTurn, "your turn to react to a grenade"},
    {kListenForDomination, "listen for domination"},
    {kDominationNotification, "domination notification"},
    {kDeathReport, "death report to the player"},
    {kScriptTakesOver, "a script takes the creature over"},
    {kWeaponChanged, "weapon changed"},
    {kEmplacementNotice, "emplacement controller notice"},
    {kWeaponRequest, "weapon request"},
    {kReviveSignal, "revive signal"},
    {kDeathAnnouncement, "death announcement"},
    {kForceWeaponChoice, "force weapon choice"},
    {kChangeAllegiance, "change allegiance"},
};

// The records shared with the rest of the game carry the same ids.
static_assert(game::IdentifyQuery::kId == kWatchKindQuery && game::ItemKindQuery::kId == kSideQuery);
static_assert(game::HealthQuery::kId == kPoolAQuery && game::BioEnergyQuery::kId == kPoolBQuery);
static_assert(game::DamageInfo::kId == kHit && game::WeaponRecordQuery::kId == kWeaponDataQuery);
static_assert(game::BlastRadiusQuery::kId == kBlastRadiusQuery && game::Hold::kId == kWeaponAttached);
static_assert(game::SetGunState::kId == kHolsterOrder && game::LastBiomodQuery::kId == kTargetStateQuery);
static_assert(game::GrenadeThreatQuery::kId == kGrenadeAlert && game::SwarmQuery::kId == kSwarmBarkQuery);
static_assert(game::DeviceAttached::kId == kListenForDomination && game::ShowOrHide::kId == kDominationNotification);
static_assert(game::AttachPositionQuery::kId == kDominatorQuery && game::GameEvent::kId == kEventNotice);
static_assert(game::CreatureNoticeA::kId == kAllegianceChanged && game::CloakQuery::kId == kSightTestQuery);

constexpr bool Ascending() {
  for (size_t i = 1; i < std::size(kIndex); ++i)
    if (!(kIndex[i - 1].id < kIndex[i].id)) return false;
  return true;
}
static_assert(Ascending(), "the index is kept in id order");
static_assert(std::size(kIndex) == 102);

}  // namespace

const AIMessageEntry* AIMessageIndex() { return kIndex; }

int32_t AIMessageCount() { return static_cast<int32_t>(std::size(kIndex)); }

const char* AIMessageName(uint32_t id) {
  const auto* end = std::end(kIndex);
  const auto* at = std::lower_bound(std::begin(kIndex), end, id,
                                    [](const AIMessageEntry& e, uint32_t v) { return e.id < v; });
  return at != end && at->id == id ? at->name : nullptr;
}

}  // namespace sp
