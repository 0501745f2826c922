#include "game/biomods/ElectricalStorm.h"

#include <algorithm>

#include "foundation/Random.h"
#include "game/objects/BroadcastGroups.h"
#include "game/objects/GameMessages.h"
#include "game/objects/SendDamage.h"
#include "game/player/DOPlayer.h"
#include "game/player/PlayerData.h"
#include "game/player/PlayerTune.h"
#include "game/player/PlayerView.h"
#include "world/creatures/Creature.h"
#include "world/creatures/CreatureLists.h"
#include "world/creatures/CreatureSound.h"
#include "world/creatures/LineOfSight.h"
#include "world/environment/VisionMode.h"

namespace game {

namespace {

namespace T = PlayerTuneOffset;

StormSession s_noSession;
StormSession* s_session = nullptr;

// The node whose position is aimed at, and the least camera alignment.
constexpr int32_t kTargetNode = 14;
constexpr float kLeastAlignment = 0.5f;
constexpr int kMaxCandidates = 64;
constexpr int32_t kHostile = 0;
// Creature state bits of a creature the storm leaves alone: not born
// (26), culled by distance or volume (2, 3), suspended (4).
constexpr uint32_t kIgnoredStates = (1u << 26) | (1u << 2) | (1u << 3) | (1u << 4);

void SetStormGroup(bool on) {
  if (vrk::VisionMode* view = vrk::VisionMode::Get()) view->SetLayerE(on);
}

bool IsHostile(vrk::Creature* candidate) {
  AllegianceQuery query;
  query.allegiance = 3;
  SendGameMessage(candidate, query);
  return query.allegiance == kHostile;
}

}  // namespace

void SetStormSession(StormSession* session) { s_session = session; }
StormSession& GetStormSession() { return s_session != nullptr ? *s_session : s_noSession; }
bool HasStormSession() { return s_session != nullptr; }

vrk::Creature* FindStormTarget(vrk::Creature* player, float range) {
  if (player == nullptr) return nullptr;
  StormSession& session = GetStormSession();
  const int32_t group = session.IsNetworked() ? session.GetTeamGroupId() : StormSession::kNoTeamGroup;
  const vrk::Vector4& p = player->GetPosition();
  vrk::Creature* candidates[kMaxCandidates];
  const int n = BroadcastGroups::CollectInRange(group, vrk::Vector3(p.x, p.y, p.z), range, candidates, kMaxCandidates);
  // The camera: its position and first axis (the identity without one).
  vrk::Creature* camera = vrk::GetActiveCameraCreature();
  const vrk::Matrix* m = camera != nullptr ? camera->GetWorldMatrix() : nullptr;
  const vrk::Vector3 eye = m != nullptr ? vrk::Vector3(m->m[3][0], m->m[3][1], m->m[3][2]) : vrk::Vector3();
  const vrk::Vector3 axis = m != nullptr ? vrk::Vector3(m->m[0][0], m->m[0][1], m->m[0][2]) : vrk::Vector3(1, 0, 0);
  float best = kLeastAlignment;
  vrk::Creature* target = nullptr;
  for (int i = 0; i < n; ++i) {
    vrk::Creature* c = candidates[i];
    if (c == player || (c->GetStateWord() & kIgnoredStates) != 0) continue;
    if (!IsHostile(c)) continue;
    const vrk::Vector3 at = c->GetNodePosition(kTargetNode, nullptr);
    const vrk::Vector3 e(at.x - eye.x, at.y - eye.y, at.z - eye.z);
    const float k = e.x * axis.x + e.y * axis.y + e.z * axis.z;
    if (k < best) continue;
    if (!vrk::CanSeeCreature(player, c, nullptr, nullptr, nullptr)) continue;
    target = c;
    best = k;
  }
  return target;
}

ElectricalStorm::ElectricalStorm(const PlayerTune* t, PlayerData* d, vrk::Creature* c)
    : Biomod(t, d, c, T::kStormCost) {
  sequence_.Read(t, T::kStormSequence);
}

vrk::Symbol ElectricalStorm::GetName() const { return vrk::Symbol("ElectricalStorm"); }

void ElectricalStorm::SetActive(bool on, const PlayerTune* t, bool releaseLoop, bool silent) {
  Biomod::SetActive(on, t, releaseLoop, silent);
  if (on) zapTimer = 0.0f;
  SetStormGroup(on);
}

void ElectricalStorm::OnActiveChanged(bool on, const PlayerTune*, bool releaseLoop, bool silent, bool unchanged) {
  on ? sequence_.Start() : sequence_.Stop();
  SwitchSounds(on, releaseLoop, silent, unchanged, T::kStormSounds);
}

void ElectricalStorm::Update(const PlayerTune* t, PlayerData*, vrk::Creature* player, float dt) {
  if (!active || t == nullptr) return;
  zapTimer = std::max(0.0f, zapTimer - dt);
  if (zapTimer > 0.0f) return;
  vrk::Creature* target = FindStormTarget(player, BiomodTuneFloat(*t, T::kStormRange, 0.0f));
  if (target == nullptr) return;
  StormSession& session = GetStormSession();
  const uint32_t handle = session.IsNetworked() ? session.GetCreatureHandle(target) : 0;
  // Without a handle nobody is zapped: the search repeats next frame.
  if (handle == 0) return;
  Zap(target, handle, *t);
  const float lo = BiomodTuneFloat(*t, T::kStormIntervalMin, 0.0f);
  const float hi = std::max(lo, BiomodTuneFloat(*t, T::kStormIntervalMax, 0.0f));
  zapTimer = lo + static_cast<float>(vrk::GetRandom().Next() * (1.0 / 4294967296.0)) * (hi - lo);
}

void ElectricalStorm::Zap(vrk::Creature* target, uint32_t handle, const PlayerTune& t) {
  DamageRequest hit;
  hit.target = target;
  hit.attacker = creature;
  const vrk::Vector4& p = creature != nullptr ? creature->GetPosition() : target->GetPosition();
  hit.position = vrk::Vector3(p.x, p.y, p.z);
  hit.networkIdentity = data != nullptr ? static_cast<uint32_t>(data->persona) : 0;
  hit.type = kDamageHazard;
  hit.amount = t.F(T::kStormHazardDamage);
  SendDamage(hit);
  hit.type = kDamageElectroMagnetic;
  hit.amount = t.F(T::kStormEmDamage);
  SendDamage(hit);
  vrk::PlaySound(t.Name(T::kStormZapSound), nullptr);
  if (data == nullptr || data->doPlayer == nullptr) {
    GetStormSession().SignalKitError(StormSession::kErrNoObject);
    return;
  }
  data->doPlayer->StormPulse(handle);
}

bool ElectricalStorm::PlayActivationAnimation() {
  return creature != nullptr && data != nullptr &&
         PlayPlayerAnimationOn(*creature, *data, vrk::Symbol("biomod_estorm"), 2);
}

}  // namespace game
