#include "game/player/PlayerContacts.h"

#include <cmath>
#include <vector>

#include "collision/CollisionRegistration.h"
#include "collision/WorldSweep.h"
#include "game/objects/ContactReport.h"
#include "game/objects/DamageMessages.h"
#include "game/objects/GameMessages.h"
#include "game/player/PlayerCarry.h"
#include "game/player/PlayerMovement.h"
#include "game/player/PlayerBehavior.h"
#include "world/creatures/Creature.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

// Walls facing each other: their level normals' dot product is below this.
constexpr float kOpposedDot = -0.99999f;
// A level normal this close to zero has no direction.
constexpr float kLevelEpsilon = 0.0001f;
// The collision query class of the touch sweep: solid geometry.
constexpr uint32_t kSolidClass = 2;
// Recent contacts are kept this much beyond the contact window.
constexpr float kContactGrace = 0.1f;

vrk::Vector3 Normalised(const vrk::Vector3& v) {
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0f ? vrk::Vector3(v.x / length, v.y / length, v.z / length) : vrk::Vector3();
}

bool NearZero(const vrk::Vector3& v) {
  return std::fabs(v.x) <= kLevelEpsilon && std::fabs(v.y) <= kLevelEpsilon && std::fabs(v.z) <= kLevelEpsilon;
}

bool TwoWallsFacing(const vrk::Vector3& a, const vrk::Vector3& b, bool& decided) {
  const vrk::Vector3 la(a.x, a.y, 0.0f), lb(b.x, b.y, 0.0f);
  decided = !NearZero(la) && !NearZero(lb);
  if (!decided) return false;
  const vrk::Vector3 na = Normalised(la), nb = Normalised(lb);
  return na.x * nb.x + na.y * nb.y < kOpposedDot;
}

// Entry `tested` is held: walking the list, an overhang has been met and
// other entries have pushed both ways against it.
bool EntryHeld(const vrk::Vector3* normals, int32_t count, int32_t tested) {
  const vrk::Vector3& n = normals[tested];
  bool overhang = false, towards = false, against = false;
  for (int32_t j = 0; j < count; ++j) {
    if (normals[j].z < 0.0f) overhang = true;
    if (j == tested) continue;
    const float dot = normals[j].x * n.x + normals[j].y * n.y;
    if (dot > 0.0f) towards = true;
    if (dot < 0.0f) against = true;
    if (overhang && towards && against) return true;
  }
  return false;
}

void RememberContact(PlayerData& d, const vrk::Vector3& normal) {
  if (d.recentContactCount == PlayerData::kRecentContactCount) {
    for (int32_t i = 1; i < d.recentContactCount; ++i) d.recentContacts[i - 1] = d.recentContacts[i];
    --d.recentContactCount;
  }
  d.recentContacts[d.recentContactCount++] = RecentContact{d.playerClock, normal};
}

// Every creature the report's contacts touched: the one the player pulls
// is picked up when it can be, the others are told the player pushed them.
// The receivers are chosen first: a push may remove its receiver.
void TouchContactCreatures(PlayerBehavior& player, const ContactRecord* contacts, int32_t count) {
  PlayerData& d = player.Data();
  std::vector<vrk::WeakRef> touched;
  for (int32_t i = 0; i < count; ++i) {
    if (vrk::Creature* c = ContactCreature(contacts[i]); c != nullptr && c != player.GetOwner())
      touched.push_back(c->GetWeakRef());
  }
  if (!touched.empty()) d.touchedObject = touched.front();
  for (vrk::WeakRef& ref : touched) {
    vrk::Creature* c = ref.Get<vrk::Creature>();
    if (c == nullptr) continue;
    if (c == HandleCreature(d.pulledTarget)) {
      if (TryPickUp(player, c)) d.pulledTarget.Reset();
      continue;
    }
    PushMessage push;
    push.pusher = player.GetOwner();
    SendGameMessage(c, push);
  }
}

}  // namespace

void UpdateWedgedFlag(PlayerData& d, const vrk::Vector3* normals, int32_t count) {
  if (count < 2) return;
  if (count == 2) {
    bool decided = false;
    const bool facing = TwoWallsFacing(normals[0], normals[1], decided);
    if (decided && facing) d.wedged = 1;
    return;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!EntryHeld(normals, count, i)) return;
  }
  d.wedged = 1;
}

void ExpireRecentContacts(PlayerData& d, float window) {
  if (d.recentContactCount >= PlayerData::kRecentContactCount) {
    for (int32_t i = 1; i < d.recentContactCount; ++i) d.recentContacts[i - 1] = d.recentContacts[i];
    --d.recentContactCount;
  }
  int32_t kept = 0;
  for (int32_t i = 0; i < d.recentContactCount; ++i) {
    if (std::fabs(d.playerClock - d.recentContacts[i].time) <= window + kContactGrace) {
      d.recentContacts[kept++] = d.recentContacts[i];
    }
  }
  d.recentContactCount = kept;
}

bool FilterPlayerImpact(PlayerBehavior& player, const vrk::CreatureMessage& message) {
  const auto* post = message.Payload<vrk::IntPost>();
  if (post == nullptr || post->summary == nullptr || post->reaction == nullptr) return false;
  const vrk::CollisionSummary& impact = *post->summary;
  const PlayerTune& t = player.Tune();
  if (impact.featureKind != vrk::CollisionSummary::kSphere || impact.contact.radius != t.F(T::kBodyRadius)) return false;
  const vrk::Vector3& n = impact.normal;
  const float level = std::sqrt(n.x * n.x + n.y * n.y);
  if (level <= kLevelEpsilon) return false;
  // Where the impact touches the body sphere, above the feet.
  const float feet = player.GetOwner()->GetPosition().z;
  const float at = impact.contact.centre.z - n.z * impact.contact.radius - feet;
  if (at > t.F(T::kStepHeight)) return false;
  *post->reaction = vrk::Vector3(n.x / level, n.y / level, 0.0f);
  return true;
}

void JoinCollisionStep(vrk::Creature& creature) {
  if (vrk::GetObjectCollisionModel(&creature) == nullptr) return;
  const uint32_t before = creature.GetStateWord();
  // The step asks the bodies' motion and offers their impacts to the
  // contact filter.
  creature.SetFlagWordBits(uint64_t{vrk::Creature::kAnswersNodeVelocity | vrk::Creature::kAcceptsIntPosts} << 32);
  creature.UpdateProcessLists(before, creature.GetStateWord());
}

void LeaveCollisionStep(vrk::Creature& creature) {
  const uint32_t before = creature.GetStateWord();
  creature.ClearFlagWordBits(uint64_t{vrk::Creature::kAnswersNodeVelocity | vrk::Creature::kAcceptsIntPosts} << 32);
  creature.UpdateProcessLists(before, creature.GetStateWord());
}

void HandMoveToCollisionStep(PlayerBehavior& player) {
  vrk::Creature& creature = *player.GetOwner();
  if ((creature.GetStateWord() & vrk::Creature::kAnswersNodeVelocity) == 0) return;
  const vrk::Vector4 now = creature.GetPosition();
  const vrk::Vector4 orientation = creature.GetOrientation();
  // Turning moves no sphere of the upright bodies: only the way travelled
  // is swept.
  creature.SetPositionOrientation(player.Data().frameStartPosition, orientation);
  creature.SweepToPositionOrientation(now, orientation);
}

bool AnswerStepMotion(vrk::Creature& creature, const vrk::CreatureMessage& message) {
  const auto* query = message.Payload<vrk::NodeVelocityQuery>();
  if (query == nullptr || query->linear == nullptr || query->angular == nullptr || query->previous == nullptr)
    return false;
  creature.GetNodeVelocity(query->node, *query->linear, *query->angular, *query->previous, query->step);
  return true;
}

bool HandlePlayerContacts(PlayerBehavior& player, const vrk::CreatureMessage& message) {
  int32_t count = 0;
  const ContactRecord* contacts = ContactsOf(message, count);
  if (contacts == nullptr) return false;
  PlayerData& d = player.Data();
  // The step's place: the player does not end up inside what it met. The
  // player keeps its own turn (the view turns it; a glancing hit on a body
  // sphere above the feet must not tip it over).
  if (const vrk::Matrix* pose = vrk::PoseOfSetMatrixPayload(message.payload)) {
    const vrk::Vector3 p(pose->m[3][0], pose->m[3][1], pose->m[3][2]);
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
      player.GetOwner()->SetPosition(vrk::Vector4(p.x, p.y, p.z, 1.0f));
      if (d.anchorActive) SetAnchor(d, p);
    }
  }
  d.contactReported = 1;
  const PlayerTune& t = player.Tune();
  const float feet = player.GetOwner()->GetPosition().z;
  const bool still = d.axisStrafe == 0.0f && d.axisWalk == 0.0f;
  // A still player keeps this report's contacts (the latest five): the same
  // two walls reported every frame stay two entries.
  if (still) d.recentContactCount = 0;
  for (int32_t i = 0; i < count; ++i) {
    const ContactRecord& c = contacts[i];
    const vrk::Vector3 n = Normalised(vrk::Vector3(c.vector.x, c.vector.y, c.vector.z));
    if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) continue;
    if (std::fabs(n.z) <= kWallLimit) d.wallContact = 1;
    if (n.z < -kWallLimit) d.ceilingContact = 1;
    if (c.point.z - feet <= t.F(T::kStepHeight)) {
      d.obstacleContact = 1;
      d.obstacleNormal = n;
      // A rise the move runs into: the run climbs towards its top edge.
      const bool facing = n.x * d.moveDirection.x + n.y * d.moveDirection.y < 0.0f;
      if (c.point.z > feet && std::fabs(n.z) <= kWallLimit && facing) {
        d.stepAssist = 1;
        d.stepAssistPoint = vrk::Vector3(c.point.x, c.point.y, feet + t.F(T::kStepHeight));
      }
    }
    if (still && n.z <= 0.0f) RememberContact(d, n);
  }
  if (still) {
    vrk::Vector3 normals[PlayerData::kRecentContactCount];
    int32_t walls = 0;
    for (int32_t i = 0; i < d.recentContactCount; ++i) {
      if (d.recentContacts[i].normal.z <= 0.0f) normals[walls++] = d.recentContacts[i].normal;
    }
    UpdateWedgedFlag(d, normals, walls);
  }
  TouchContactCreatures(player, contacts, count);
  return true;
}

void SweepTouch(PlayerBehavior& player) {
  PlayerData& d = player.Data();
  if (d.skipTouchSweep) {
    d.skipTouchSweep = 0;
    return;
  }
  vrk::Creature& creature = *player.GetOwner();
  const vrk::Vector4& from = d.frameStartPosition;
  const vrk::Vector4& to = creature.GetPosition();
  const vrk::Vector3 start(from.x, from.y, from.z + kTouchSweepHeight);
  vrk::Vector3 end(to.x, to.y, to.z + kTouchSweepHeight);
  vrk::CollisionSummary hit;
  if (!vrk::CollideLineSegmentAndWorld(start, end, &creature, nullptr, &hit, kTouchSweepMask, kSolidClass)) return;
  vrk::Collideable* owner = hit.owner.get();
  if (owner == nullptr || owner->GetKind() != 3 || owner == &creature) return;
  ContactRecord contact;
  contact.touching = &creature;
  contact.kind = kTouchContactKind;
  contact.point = vrk::Vector4(end.x, end.y, end.z, 1.0f);
  contact.vector = vrk::Vector4(-hit.normal.x, -hit.normal.y, -hit.normal.z, 0.0f);
  static_cast<vrk::Creature*>(owner)->SendMessage(
      vrk::CreatureMessage(vrk::kMsgValuePost, vrk::CreatureMessage::kModeTargeted, &contact));
}

}  // namespace game
