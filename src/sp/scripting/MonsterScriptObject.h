// The script object of an AI creature ("monsterscript" in campaign): the
// creature-scripting side of an enemy. Every frame it keeps the creature's
// perception sensor, turns the sensor's events into the script's sighting
// event and the log, hears the creature events broadcast near it, runs the
// creature's per-tick AI upkeep (standing volume, body driver, machine gun)
// and looks after the activity it started on the AI's behalf:
//  - a hit starts "gethit"; a hit that empties the health starts "death"
//    with the death animation the core chose: the creature dies, lies as
//    a corpse and is removed;
//  - a creature with nothing else to do is in "defaultidle" (it guards its
//    post); one whose guard post has a radius hides from a hostile noise
//    ("hide"); a creature of the script class "sleeper" starts "dormant"
//    and a hostile noise wakes it, after which it turns to the noise;
//  - a hostile creature seen or heard while the AI is idle is faced
//    ("actorface") and then aimed at with the core's aim controller, the
//    weapon drawn, until it has been out of sight for a while;
//  - a creature that has a patrol route (the point line named after it
//    with "_patrol") walks it as a closed loop ("walkwaypoints"; a class
//    that fires on the move, "walkwaypoints_with_shooting") whenever
//    nothing else occupies it, and answers the route-piece question of
//    "go_home";
//  - a patrolling creature investigates a hostile noise it hears while it
//    is not aiming ("investigatepos_toplevel"), then goes back to its route
//    ("go_home") and walks on from where it rejoined it;
//  - a creature whose class fights from cover, in a region with planner
//    data, fights the creature it faced ("hunt", through "rangehunt")
//    instead of aiming where it stands, and again after a hit reaction; a
//    class that may chase runs after a target that moved out of sight
//    ("chase"), and one that got away is stalked;
//  - the first hostile creature it sees, when the level has an alarm point
//    it reaches, makes it run there and raise the alarm ("gotoalarmpt")
//    before it turns to the intruder;
//  - a class with a recognition range first checks a hostile creature it
//    sees ("investigate_enemy"); one it recognises and reports it goes to
//    ("gotocreature") before it turns to it, one it gives up on is left;
//  - a vehicle driven at it makes it get out of the way
//    ("react_to_vehicle");
//  - the first hostile creature it sees, when a vehicle boarding point
//    ("vehiclepoint") is in reach, makes it run there and give way to the
//    vehicle, which takes over the threat ("gotovehicle");
//  - a class that mans emplacements fights by manning a free one first
//    ("hunt" through "gotoemplacement");
//  - a fatal blast throws a class with a ballistic body through the air
//    ("ballistic", then "death"); a class that comes back is revived where
//    it was placed once its corpse has faded;
//  - a hostile shot passing within its height makes it react
//    ("ReactToNearMiss"); a hostile noise it cannot see the source of
//    makes it watch the source ("watch", heard-something mode); a target
//    it aimed at and lost from sight is stalked ("stalk") where the region
//    has planner data;
//  - a class whose tune names an idle activity and a creature (kSocial)
//    converses with it ("conversation"), follows it ("follow") or tends it
//    while it needs it ("service") whenever nothing else occupies it;
//  - a bystander without a gun panics at gunfire it hears
//    ("civilian_panic") until things have been quiet around it a while;
//  - a class tuned to lie in wait (an ambush time) answers a hostile noise
//    by waiting in cover along the way to it ("investigatepos_toplevel"
//    through "ambush"), or where it stands ("ambush_failsafe") when it
//    finds no way there; seeing the enemy springs the ambush;
//  - a creature that sees a body calls out and checks the place
//    ("ReactToDeadBody", then "investigatepos_toplevel"), once per body;
//  - one bumped by another creature steps aside ("getpushed");
//  - a flash or gas stuns it ("stunned"); on recovering it turns to the
//    one that stunned it, when that one is known and hostile;
//  - one whose EMP reserve runs out is put out of action for good
//    ("disabled").
//  - a live grenade that comes down near it may catch its eye (it asks
//    the grenade to warn those near it); the one the grenade's warning
//    picks dives or runs from it ("react_to_grenade"), kicks it back
//    ("throw_grenade_back") or smothers it ("jump_on_grenade"), then takes
//    in again what it sees.
// A creature without the AI brain gets none of this.
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Vector.h"
#include "foundation/WeakRef.h"
#include "world/regions/NamedPoint.h"
#include "game/scripting/GameScriptTypes.h"
#include "script/NativeType.h"
#include "sp/ai/ScriptEvents.h"

namespace vrk {
class Creature;
}

namespace game {
struct DamageInfo;
struct GameEvent;
}

namespace sp {

class AICore;
class CombatActorStateData;
class PerceptionSensor;

class MonsterScriptObject : public game::MonsterScript, public AIScriptEventSink {
 public:
  // The script events the class declares (by declaration index).
  static constexpr int32_t kEventSighting = 1;
  // Seconds a target may stay unseen before the AI stops aiming at it.
  static constexpr float kForgetTime = 5.0f;

  explicit MonsterScriptObject(vrk::ScriptClass* cls);
  ~MonsterScriptObject() override;

  bool HandleMessage(const vrk::CreatureMessage& message) override;
  void PostScriptEvent(const AIScriptEvent& event) override;

  PerceptionSensor* GetSensor() const { return sensor_; }
  // The activity running on the AI's behalf (null when idle).
  vrk::Behavior* GetActivity() const { return activity_; }
  bool IsAiming() const { return aiming_; }
  bool IsDead() const { return dead_; }
  // A conversation of this creature has ended (its partner is not talked
  // to again).
  void SetConversationOver() { conversationOver_ = true; }
  bool IsConversationOver() const { return conversationOver_; }

  // The idle activity of a class: a name word ("conversation", "follow",
  // "service") and the name word of the creature it concerns.
  static constexpr uint32_t kSocialActivity = 0x7F0;
  static constexpr uint32_t kSocialPartner = 0x7F4;
  // How far a shot that struck nothing is taken to carry.
  static constexpr float kShotReach = 2000.0f;
  static constexpr float kHeardWatchTime = 5.0f;

 private:
  AICore* Core() const;
  void Attach(AICore& core);
  void Step(AICore& core, float dt);
  void DeliverPerception(AICore& core);
  void Hear(AICore& core, const vrk::CreatureMessage& message);
  bool TakeHit(AICore& core, const vrk::CreatureMessage& message);
  void React(AICore& core, vrk::Creature* subject, const char* how);
  void Aim(AICore& core, float dt);
  void StopAiming(AICore& core);
  // Starts the ranged fight ("rangehunt") with the creature reacted to,
  // when the class fights from cover; false otherwise.
  bool StartFight(AICore& core);
  void StartDeath(AICore& core);
  // A blast kills a class with a flying body of its own by throwing it.
  bool Throw(AICore& core);
  void StartQuiet(vrk::BehaviorFactory factory, int kind, const void* params);
  bool HearQuietly(AICore& core, vrk::Creature* subject);
  void EndActivity();
  void FindPatrol();
  void StartPatrol(AICore& core, int32_t fromWaypoint);
  void Investigate(AICore& core, const vrk::Vector3& spot);
  void ReturnToPost(AICore& core);
  void AnswerPieces(AICore& core, const vrk::CreatureMessage& message);
  bool CheckStranger(AICore& core, vrk::Creature* subject);
  void TakePendingEvent(AICore& core);
  void GetOutOfTheWay(AICore& core, const vrk::CreatureMessage& message);
  void NoticeGrenade(AICore& core, vrk::Creature* grenade);
  void TakeGrenadeWarning(AICore& core, const vrk::CreatureMessage& message);
  // Near misses, hearing, lost targets and the idle activities (in
  // MonsterSocial.cpp).
  // point: where the shot struck (impact), else where it was fired from.
  bool NearMiss(AICore& core, const vrk::Vector3& point, vrk::Creature* shooter, bool impact);
  bool WatchHeard(AICore& core, vrk::Creature* subject);
  bool StalkLost(AICore& core, vrk::Creature* target);
  // A bystander (no gun of its own) panics at gunfire it hears.
  bool PanicAtGunfire(AICore& core, const game::GameEvent& event, vrk::Creature* shooter);
  void StartSocial(AICore& core);
  void UpdateSocial(AICore& core);
  // Pushes, stuns, bodies, ambushes and disabling (in MonsterReactions.cpp).
  bool AmbushHeard(AICore& core, const vrk::Vector3& spot);
  void StartAmbushFailsafe(AICore& core);
  void GetPushedBy(AICore& core, vrk::Creature* pusher);
  void NoteStun(const vrk::CreatureMessage& message);
  // Starts what the reactions above left pending; true when one started.
  bool StartReaction(AICore& core, float dt);
  void ReactionEnded(AICore& core, int ended);
  bool LookForBodies(AICore& core);
  bool Interruptible() const {
    return activityKind_ == kPatrol || activityKind_ == kInvestigate || activityKind_ == kHome ||
           activityKind_ == kNearMiss || activityKind_ == kWatch || activityKind_ == kStalk ||
           activityKind_ == kSocial || activityKind_ == kIdle || activityKind_ == kAmbush ||
           activityKind_ == kBody;
  }

  PerceptionSensor* sensor_ = nullptr;
  bool attached_ = false;
  vrk::Behavior* activity_ = nullptr;
  enum ActivityKind {
    kNone,
    kFace,
    kHit,
    kDeath,
    kPatrol,
    kInvestigate,
    kHome,
    kAlarm,
    kCheck,
    kGoTo,
    kVehicle,
    kFight,
    kIdle,
    kDormant,
    kHide,
    kNearMiss,
    kWatch,
    kStalk,
    kSocial,
    kPanic,
    kAmbush,
    kBody,
    kPushed,
    kStunned,
    kDisabled,
    kGrenade,
    kBoard
  } activityKind_ = kNone;
  uint32_t conversation_ = 0;
  bool conversationOver_ = false;
  AIScriptEvent pending_;
  bool recognised_ = false;
  bool alarmRaised_ = false;
  bool boarding_ = false;
  vrk::NamedPointList patrol_;
  vrk::WeakRef reactTo_;
  bool aiming_ = false;
  float unseen_ = 0.0f;
  float aimLog_ = 0.0f;
  CombatActorStateData* combat_ = nullptr;
  bool dead_ = false;
  // A stun that arrived since the last step: its seconds, its kind, and
  // whether a flash came with it.
  float stunSeconds_ = 0.0f;
  int32_t stunKind_ = -1;
  bool flashed_ = false;
  vrk::Vector3 stunAt_;
  float bodyLook_ = 0.0f;
  std::vector<vrk::WeakRef> bodiesFound_;
};

// The "monsterscript" native type of campaign: the game's natives of the
// class, with MonsterScriptObject as its objects.
class MonsterScriptType : public vrk::NativeType {
 public:
  MonsterScriptType();
  bool Bind(vrk::ScriptClass* cls) override;
  vrk::ScriptObject* CreateObject(vrk::ScriptClass* cls) override;
};

// Registers the type with the script VM in place of the shared one; false
// without a VM.
bool RegisterMonsterScriptType();

}  // namespace sp
